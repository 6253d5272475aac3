// Dynamic visuals: a clone owns its geometry and materials, so editing one
// never changes the other.
#include <gtest/gtest.h>

#include "gfx/api/CMaterial.h"
#include "gfx/api/gfxVisual.h"
#include "gfx/visuals/CVisualDyn.h"
#include "ObjectFixture.h"

namespace {
namespace dyn_visual_test {

using namespace qor;
using namespace qor::gfx;

namespace {

using V3 = GVec3<float>;
using TGeoRef = dtl::CRefPtrConst<gal::CGeometry>;

class DynVisual : public qortest::CObjectTest {};

std::vector<V3> Triangles(const galMesh& mesh)
{
    std::vector<V3> out;
    if (!mesh.Lock()) return out;
    const galMeshData data = mesh.LockedData();
    const gal::CGeometryBuffer::TRange* range = mesh.mGeometry->GetRange();
    const unsigned first = range ? range->mFirstVertex : 0u;
    for (unsigned i = 0; i < data.IdxCount(); ++i) out.push_back(data.Positions()[data.Indices()[i] - first]);
    (void)mesh.Unlock();
    return out;
}

} // namespace

TEST_F(DynVisual, CloneOwnsItsGeometryAndMaterials)
{
    dtl::CRefPtr<CVisual> source = Visual(mQuad);
    ASSERT_TRUE(source);
    // Another visual of the same mesh file shares its geometry.
    dtl::CRefPtr<CVisual> sibling = Visual(mQuad);
    ASSERT_TRUE(sibling);
    const std::vector<V3> before = Triangles(source->GetGeometry());
    ASSERT_EQ(before.size(), 6u);

    gfxVisual handle(source.get());
    gfxVisual clone = handle.Clone();
    ASSERT_TRUE(clone.IsOk());
    CVisual* copy = clone.Get();
    EXPECT_EQ(copy->GetType(), CVisualDyn::GetClassType());
    EXPECT_EQ(copy->GetFlags(), source->GetFlags());
    EXPECT_TRUE(copy->GetFlags() & CVisual::kRayTestsTriangles);
    ASSERT_EQ(copy->GetMaterialCount(), source->GetMaterialCount());

    // Same triangles, indices rebased onto the copy's own vertices.
    const galMesh mesh = clone.GetMesh();
    ASSERT_NE(mesh.mWritable, nullptr);
    EXPECT_NE(mesh.mGeometry.get(), source->GetGeometry().mGeometry.get());
    EXPECT_EQ(Triangles(mesh), before);

    // The copy's material draws the copy's geometry; the source's does not.
    const CMaterial* mine = copy->GetMaterial(0);
    const CMaterial* theirs = source->GetMaterial(0);
    ASSERT_TRUE(mine->GetParam<TGeoRef>(0) && theirs->GetParam<TGeoRef>(0));
    EXPECT_EQ(mine->GetParam<TGeoRef>(0)->get(), mesh.mGeometry.get());
    EXPECT_EQ(theirs->GetParam<TGeoRef>(0)->get(), source->GetGeometry().mGeometry.get());
    EXPECT_NE(mine->GetInstance(), theirs->GetInstance());
    EXPECT_EQ(mine->GetVisual(), copy);
    EXPECT_EQ(mine->GetSubsets().size(), theirs->GetSubsets().size());

    // Rewriting the copy changes neither the source nor its sibling.
    galMesh writable = clone.GetMesh();
    ASSERT_TRUE(writable.Lock());
    {
        galMeshData data = writable.LockedData();
        auto pos = data.Positions();
        for (unsigned v = 0; v < pos.size(); ++v) pos[v] = V3{7, 7, 7};
    }
    EXPECT_TRUE(writable.Unlock());
    EXPECT_EQ(Triangles(source->GetGeometry()), before);
    EXPECT_EQ(Triangles(sibling->GetGeometry()), before);
    EXPECT_EQ(Triangles(clone.GetMesh())[0], (V3{7, 7, 7}));
    EXPECT_EQ(copy->GetBBox().mMax, (V3{7, 7, 7}));

    // Editing the source's material leaves the copy's alone, and the other way round.
    const std::uint32_t gloss = theirs->Find(CPropDef(THStr("Gloss"), PropTypeOf<float>()));
    ASSERT_NE(gloss, CPropTable::INVALID_PROPERTY);
    ASSERT_TRUE(source->GetMaterial(0)->SetParam(gloss, 0.9f));
    EXPECT_EQ(*mine->GetParam<float>(gloss), 0.5f);
    ASSERT_TRUE(copy->GetMaterial(0)->SetParam(gloss, 0.1f));
    EXPECT_EQ(*theirs->GetParam<float>(gloss), 0.9f);

    // A clone of a clone is independent as well; an empty handle clones to nothing.
    gfxVisual again = clone.Clone();
    ASSERT_TRUE(again.IsOk());
    EXPECT_EQ(Triangles(again.GetMesh())[0], (V3{7, 7, 7}));
    EXPECT_FALSE(gfxVisual().Clone().IsOk());
}

} // namespace dyn_visual_test
} // namespace
