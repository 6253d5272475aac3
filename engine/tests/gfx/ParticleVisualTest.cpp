// The particle-system visual on a graphics root: built from its document
// through the manager's factory, refused documents leave nothing behind,
// and its own geometry holds one quad per live particle after each commit.
#include <gtest/gtest.h>

#include <string>

#include "gal/GeometryBatcher.h"
#include "sal/gles/gl.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/CMaterial.h"
#include "gfx/visuals/CVisualFactory.h"
#include "gfx/visuals/CVisualPS.h"
#include "ObjectFixture.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"
#include "vyn/utils/CRandGenerator.h"

namespace {
namespace particle_visual_test {

using namespace qor;
using namespace qor::gfx;

namespace {

// Both ends of pair 0 are the same and no other key is enabled, so the property keeps the value v
// for the whole life whatever number is drawn.
std::string Const(const std::string& v)
{
    return "{ .values [ [ " + v + " " + v + " ] [ 0 0 ] [ 0 0 ] [ 0 0 ] ] .enabled [ 0 0 0 ] }";
}

// Everything random is pinned: the area is a single point, and lifetime, speed and burst size have
// equal ends. Ten emissions of 3 particles a second rise along y at speed 1 and live for 5
// seconds, which the position and count checks below depend on.
const std::string kEmitter =
    ".emitter { .emissions_per_second 10 .particles_per_emission [ 3 3 ] .emmision_area_min [ 0 0 0 ] "
    ".emmision_area_max [ 0 0 0 ] .particles { .lifetime [ 5 5 ] .start_speed [ 1 1 ] .direction [ 0 1 0 ] "
    ".dir_rand_x [ 0 0 ] .dir_rand_y [ 0 0 ] .dir_rand_z [ 0 0 ] .size " +
    Const("0.25") +
    " .color { .values [ [ [ 1 1 1 ] [ 1 1 1 ] ] "
    "[ [ 0 0 0 ] [ 0 0 0 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] [ [ 0 0 0 ] [ 0 0 0 ] ] ] .enabled [ 0 0 0 ] } .alpha " +
    Const("1") + " .acceleration " + Const("0") + " .rotation_speed " + Const("0") + " } }";

class ParticleVisual : public qortest::CObjectTest {
protected:
    // The document declares a single material entry, Spark, on the fixture's shader. The caller's
    // text lands beside .Materials, so its .material has to name that entry.
    std::string PSDoc(const std::string& rest) const
    {
        return "{ .Type 'visPS' .Materials { .Spark { .ShaderType @\"" + mShader + "\" } } " + rest + " }";
    }
};

} // namespace

TEST_F(ParticleVisual, DocumentsBuildTheVisualOrAreRefused)
{
    const std::string ok =
        WriteDoc("ps.vis", PSDoc(kEmitter + " .max_particles 250 .gravity 0 .sorting_type 7 .material 'Spark'"));
    dtl::CRefPtr<CVisual> visual = Visual(ok);
    ASSERT_TRUE(visual);
    EXPECT_EQ(visual->GetType(), CVisualPS::GetClassType());
    auto* ps = static_cast<CVisualPS*>(visual.get());
    // The document asks for 250 particles and sorting type 7. Neither is refused: the count is
    // held to 100 and the sorting falls back to none.
    EXPECT_EQ(ps->GetParticleList()->GetMaxParticles(), 100u);
    EXPECT_EQ(ps->GetParticleList()->GetSortingType(), CParticleList::eNoSorting);
    ASSERT_EQ(ps->GetMaterialCount(), 1u);
    ASSERT_EQ(ps->GetMaterial(0)->GetSubsets().size(), 1u);
    // The visual's one material covers exactly one subset, the one that the generated quads are
    // written to.
    EXPECT_EQ(ps->GetMaterial(0)->GetSubsets()[0], ps->GetSubset());
    EXPECT_EQ(ps->GetFlags() & 0x7u, 0x7u);

    // The visual's inspection table: the emitter's entries, then the
    // list's; a size edit moves the bounds' margin at once.
    CPropTable table;
    ASSERT_TRUE(ps->GetProperties(table));
    ASSERT_EQ(table.GetSize(), 76u);
    // The margin is half the particle size: 0.25 / 2 here, and 2 / 2 = 1 after the edit below
    // raises the size's upper end.
    EXPECT_EQ(ps->GetParticleList()->GetMargin().x, 0.125f);
    ASSERT_TRUE(table.GetValueAs<float>(14)); // the size group's "Value 0 Max"
    *table.GetValueAs<float>(14) = 2.f;
    // Writing to the table only changes the table's copy; the list sees the new size when the
    // properties are set back.
    ASSERT_TRUE(ps->SetProperties(table));
    EXPECT_EQ(ps->GetParticleList()->GetMargin(), (GVec3<float>{1.f, 1.f, 1.f}));
    EXPECT_EQ(ps->GetParticleList()->GetMaxParticles(), 100u);
    // The visual has to go before the refused documents are tried, or the live count below would
    // never be 0.
    visual.reset();

    // Each text departs from a working document in one respect. Besides the marked rows, these are
    // a missing particle limit, a missing gravity and a gravity that is not a number.
    const std::string refused[] = {
        PSDoc(kEmitter + " .max_particles 10 .gravity 0 .sorting_type 0 .material 'Other'"),   // no such entry
        PSDoc(kEmitter + " .max_particles 10 .gravity 0 .sorting_type 0 .material \"Spark\""), // not an id
        PSDoc(kEmitter + " .gravity 0 .sorting_type 0 .material 'Spark'"),
        PSDoc(kEmitter + " .max_particles 10 .sorting_type 0 .material 'Spark'"),
        PSDoc(kEmitter + " .max_particles 10 .gravity 'down' .sorting_type 0 .material 'Spark'"),
        PSDoc(".max_particles 10 .gravity 0 .sorting_type 0 .material 'Spark'"), // no emitter
    };
    qortest::CNoticeRecorder notices;
    int n = 0;
    for (const std::string& text : refused) {
        const std::string file = WriteDoc("bad" + std::to_string(n++) + ".vis", text);
        EXPECT_FALSE(Visual(file)) << text;
        EXPECT_EQ(CVisualFactory<CVisualPS>::Get().GetLiveCount(), 0u) << text;
    }
}

TEST_F(ParticleVisual, EachCommitWritesOneQuadPerLiveParticle)
{
    // This puts the shared generator back to its starting state, so the draws do not depend on the
    // tests that ran before.
    vyn::utils::gRand.Reset();
    const std::string file =
        WriteDoc("ps.vis", PSDoc(kEmitter + " .max_particles 4 .gravity 0 .sorting_type 0 .material 'Spark'"));
    gfxScnObj obj = Object("{ .Type 'Object' .Visuals { .fx " + Ref(file) + " } }");
    ASSERT_TRUE(obj.IsOk());
    auto* ps = static_cast<CVisualPS*>(obj.GetVisual(0).Get());
    ASSERT_TRUE(ps && ps->GetType() == CVisualPS::GetClassType());

    // At 10 emissions a second, a step of 0.1 is just enough for one burst of 3.
    EXPECT_TRUE(ps->Update(0.1f));
    EXPECT_TRUE(ps->Update(0.1f)); // a second burst of 3 finds one free slot
    ASSERT_EQ(ps->GetParticleList()->GetCount(), 4u);
    const TAABB box = ps->GetBBox();
    // The first burst has moved for both steps, 0.2 at speed 1, and half the size of 0.25 is added
    // as margin.
    EXPECT_FLOAT_EQ(box.mMax.y, 0.2f + 0.125f);

    gal::CRenderTargetBase* target = mRender->GetRenderTarget();
    // This target comes from the manager and is handed back with ReleaseTarget near the end, after
    // it has been taken off the render target.
    gal::CTextureBase* color = mRender->GetRenderManager()->GetTarget(
        16, 16, THStr("R8G8B8A8"), gal::EFilterType(0), gal::EFilterType(0), gal::EWrapType(0), gal::EWrapType(0));
    ASSERT_TRUE(target && color);
    EXPECT_TRUE(target->PushViewport());
    target->SetColorTarget(color);
    EXPECT_TRUE(target->Validate());
    target->Clear(gal::TColor(0.f, 0.f, 1.f, 1.f), 1.f, 0u, 7u);
    EXPECT_TRUE(target->BeginBlock(mPass));
    // Both camera matrices are identities, so particle positions serve directly as clip space and
    // the pixel checks can be worked out by hand.
    target->SetWorld2Cam(GMat3x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}});
    target->SetCam2View(GMat4x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}});
    const CScnObj* objects[] = {obj.Get()};
    // No time passes in this update, so the four particles stay where they are and the positions
    // compared below still hold.
    obj.Get()->UpdateForRender(0, 0);
    ASSERT_EQ(ps->GetParticleList()->GetCount(), 4u);
    (void)obj.Get()->GetPasses();
    EXPECT_TRUE(CScnObj::Commit(objects, objects + 1, mPass, target, CScnObj::TKeyDelegate()));
    // Generated geometry is never replayed from kept draws.
    EXPECT_FALSE(obj.Get()->DrawsKept());
    const galMesh mesh = ps->GetGeometry();
    const gal::CGeometry* geometry = mesh.mGeometry.get();
    ASSERT_TRUE(geometry);
    const gal::CSubSet& subset = geometry->GetSubSet(ps->GetSubset());
    // Four particles with 4 vertices and 6 indices each give 16 and 24.
    EXPECT_EQ(subset.GetVertexCount(), 16u);
    EXPECT_EQ(subset.GetIndexCount(), 24u);
    // The vertex data is read only between Lock and Unlock.
    ASSERT_TRUE(mesh.Lock());
    const galMeshData data = mesh.LockedData();
    const auto pos = data.Positions();
    const CParticle* p = ps->GetParticleList()->GetParticle(0);
    // Vertices 0 to 3 belong to the first particle. Vertex 0 lies 0.25 to its left and vertex 3
    // lies 0.25 above it.
    EXPECT_FLOAT_EQ(pos[0].x, p->mPosition.x - 0.25f);
    EXPECT_FLOAT_EQ(pos[3].y, p->mPosition.y + 0.25f);
    // Vertex 5 belongs to the second quad, so this also shows that colours are written beyond the
    // first particle. White with an alpha of 1 becomes 255 in each channel.
    EXPECT_EQ(data.Colors()[5], (GVec4<unsigned char>{255, 255, 255, 255}));
    EXPECT_TRUE(mesh.Unlock());
    EXPECT_EQ(target->GetBatcher()->GetQueued(), 1u);
    target->EndBlock();
    // Drawn headless: the quads (clip space here) cover the centre of the
    // 16 x 16 target, which no longer shows the blue it was cleared to, and
    // leave its corner clear.
    auto pixel = [](int x, int y) {
        // ReadPixels reads the framebuffer bound at that moment, so these calls have to come
        // before the colour target is detached.
        GVec4<unsigned char> px{};
        sal::gles::GL().ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &px);
        return px;
    };
    const GVec4<unsigned char> blue{0, 0, 255, 255};
    // The centre of pixel (8, 9) is at about (0.06, 0.19) in clip space. The first burst's quads
    // run from -0.25 to 0.25 in x and from -0.05 to 0.45 in y, so they cover it.
    EXPECT_NE(pixel(8, 9), blue);
    EXPECT_EQ(pixel(0, 0), blue);
    EXPECT_EQ(pixel(15, 15), blue);
    target->SetColorTarget(nullptr);
    EXPECT_TRUE(target->PopViewport());
    mRender->GetRenderManager()->ReleaseTarget(color);

    // Particles that all expire leave an empty subset at the next commit.
    EXPECT_TRUE(ps->Update(10.f));
    EXPECT_EQ(ps->GetParticleList()->GetCount(), 0u);
    // The geometry is generated directly here, without a whole commit. The pointer taken earlier
    // still refers to the same geometry, which is rewritten in place.
    ps->GenerateGeometry(target);
    EXPECT_EQ(geometry->GetSubSet(ps->GetSubset()).GetIndexCount(), 0u);
}

} // namespace particle_visual_test
} // namespace
