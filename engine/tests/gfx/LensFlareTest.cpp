// Lens flares: the quads written for a source at the centre of the screen,
// at its edge, off screen and behind the camera, the game's switch, the
// texture grid, inspection edits and refused documents.
#include <gtest/gtest.h>

#include <string>

#include "dtl/any.h"
#include "gfx/api/CMaterial.h"
#include "gfx/visuals/CVisualFactory.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "gfx/visuals/LensFlareHelper.h"
#include "ObjectFixture.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"

namespace {
namespace lens_flare_test {

using namespace qor;
using namespace qor::gfx;

namespace {

using V3 = GVec3<float>;
using RGBA = GVec4<unsigned char>;
constexpr std::uint32_t kW = 64, kH = 32;
constexpr GMat4x4<float> kIdentity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
// w = -z: points with positive z lie behind the eye.
constexpr GMat4x4<float> kPerspective{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0}};

const char* const kFlares = ".flares [ { .pos 0 .size 0.25 .color [ 1 0.5 0 1 ] .texture_index 0 } "
                            "{ .pos 1 .size 0.5 .color [ 0 0 1 0.5 ] .texture_index 5 } ]";

class LensFlare : public qortest::CObjectTest {
protected:
    void TearDown() override
    {
        LensFlareHelper::EnableLensFlares();
        qortest::CObjectTest::TearDown();
    }
    std::string Doc(const std::string& rest, bool materials = true) const
    {
        return std::string("{ .Type 'visLENSFLARE' ") +
               (materials ? ".Materials { .Glow { .ShaderType @\"" + mShader + "\" } } " : "") + rest + " }";
    }
    // An object at `at` carrying a flare visual built from the document.
    gfxScnObj Source(const std::string& doc, const V3& at)
    {
        const std::string file = WriteDoc("flare" + std::to_string(mFiles++) + ".vis", doc);
        gfxScnObj obj =
            Object("{ .Type 'Object' .Properties { .Position [ " + std::to_string(at.x) + " " + std::to_string(at.y) +
                   " " + std::to_string(at.z) + " ] } .Visuals { .f " + Ref(file) + " } }");
        return obj;
    }
    static CVisualLensFlare* Flare(const gfxScnObj& obj)
    {
        return obj.IsOk() ? static_cast<CVisualLensFlare*>(obj.GetVisual(0).Get()) : nullptr;
    }
    struct TQuad {
        V3 v0, v3;
        RGBA color;
    };
    static TQuad Quad(const CVisualLensFlare* f, std::uint32_t i)
    {
        const galMesh mesh = f->GetGeometry();
        TQuad q{};
        if (!mesh.Lock()) return q;
        const galMeshData data = mesh.LockedData();
        q.v0 = data.Positions()[4 * i];
        q.v3 = data.Positions()[4 * i + 3];
        q.color = data.Colors()[4 * i];
        (void)mesh.Unlock();
        return q;
    }
    int mFiles = 0;
};

} // namespace

TEST_F(LensFlare, QuadsAtCentreEdgeOffScreenAndBehindTheCamera)
{
    const std::string doc = Doc(std::string(kFlares) + " .size [ 1 2 3 ] .texture_columns 4 .texture_rows 2");
    struct Case {
        const char* what;
        V3 at;
        const GMat4x4<float>* m;
        V3 first0, first3; // corners of the flare at the source
        RGBA color0;
        V3 second0; // first corner of the flare at the centre
        unsigned char alpha1;
    };
    const Case cases[] = {
        // k = 1: twice the size, full alpha, every flare on the centre.
        {"centre", {0, 0, 0}, &kIdentity, {28, 20, 0.1f}, {36, 12, 0.1f}, {255, 127, 0, 255}, {24, 24, 0.1f}, 127},
        // At H from the centre k = 0: half the centre size, transparent.
        {"edge", {1, 0, 0}, &kIdentity, {62, 18, 0.1f}, {66, 14, 0.1f}, {255, 127, 0, 0}, {28, 20, 0.1f}, 0},
        {"off screen", {3, 0, 0}, &kIdentity, {126, 18, 0.1f}, {130, 14, 0.1f}, {255, 127, 0, 0}, {28, 20, 0.1f}, 0},
        // Behind the eye: nothing shows, whatever the projection says.
        {"behind", {0, 0, 5}, &kPerspective, {32, 16, 0.1f}, {32, 16, 0.1f}, {255, 127, 0, 0}, {32, 16, 0.1f}, 0},
    };
    for (const Case& c : cases) {
        gfxScnObj obj = Source(doc, c.at);
        CVisualLensFlare* f = Flare(obj);
        ASSERT_TRUE(f) << c.what;
        EXPECT_TRUE(f->Update(0.f));
        ASSERT_TRUE(f->WriteQuads(*c.m, kW, kH)) << c.what;
        const TQuad first = Quad(f, 0), second = Quad(f, 1);
        EXPECT_EQ(first.v0, c.first0) << c.what;
        EXPECT_EQ(first.v3, c.first3) << c.what;
        EXPECT_EQ(first.color, c.color0) << c.what;
        EXPECT_EQ(second.v0, c.second0) << c.what;
        EXPECT_EQ(second.color.w, c.alpha1) << c.what;
        // The volume follows the source.
        EXPECT_EQ(f->GetBSphere().mCenter, c.at) << c.what;
        EXPECT_EQ(f->GetBSphere().mRadius, 3.f) << c.what;
    }

    // The game's switch collapses every quad and makes it transparent.
    gfxScnObj obj = Source(doc, {0, 0, 0});
    CVisualLensFlare* f = Flare(obj);
    ASSERT_TRUE(f);
    LensFlareHelper::DisableLensFlares();
    EXPECT_FALSE(LensFlareHelper::AreLensFlaresEnabled());
    ASSERT_TRUE(f->WriteQuads(kIdentity, kW, kH));
    EXPECT_EQ(Quad(f, 0).v0, (V3{32, 16, 0.1f}));
    EXPECT_EQ(Quad(f, 0).v3, (V3{32, 16, 0.1f}));
    EXPECT_EQ(Quad(f, 0).color.w, 0);
    LensFlareHelper::EnableLensFlares();
    EXPECT_TRUE(LensFlareHelper::AreLensFlaresEnabled());

    // Own matrices: identity view, pixels to clip space.
    const GMat3x4<float>* world = nullptr;
    const GMat3x4<float>* view = nullptr;
    const GMat4x4<float>* projection = nullptr;
    f->GetTransformMatrices(world, view, projection);
    ASSERT_TRUE(view && projection);
    EXPECT_EQ((*projection)(0, 0), 2.f / kW);
    EXPECT_EQ((*projection)(1, 3), 1.f);
    EXPECT_EQ(f->GetFlags() & 0xFu, 0xBu);
}

TEST_F(LensFlare, TextureGridCountsAndRebuildAfterContextLoss)
{
    gfxScnObj obj =
        Source(Doc(std::string(kFlares) + " .size [ 1 1 1 ] .texture_columns 4 .texture_rows 2"), {0, 0, 0});
    CVisualLensFlare* f = Flare(obj);
    ASSERT_TRUE(f);
    const galMesh mesh = f->GetGeometry();
    ASSERT_TRUE(mesh.Lock());
    {
        const galMeshData data = mesh.LockedData();
        // Cell 5 of a 4 x 2 grid: row 1, column 1.
        EXPECT_EQ(data.TexCoords(0)[4], (GVec2<float>{0.25f, 1.f}));
        EXPECT_EQ(data.TexCoords(0)[7], (GVec2<float>{0.5f, 0.5f}));
        EXPECT_EQ(data.Indices()[6], 4);
        EXPECT_EQ(data.Indices()[10], 7);
    }
    (void)mesh.Unlock();

    // The geometry's loader runs again after a context loss: the material
    // keeps one subset to draw, not the old one beside the new.
    CMaterial* glow = f->GetMaterial(f->GetMaterialCount() - 1);
    ASSERT_EQ(glow->GetSubsets().size(), 1u);
    ASSERT_TRUE(f->RegenerateGeometry(const_cast<gal::CGeometry*>(mesh.mGeometry.get()), dtl::any()));
    EXPECT_EQ(glow->GetSubsets().size(), 1u);
    EXPECT_EQ(glow->GetSubsets()[0], f->GetSubset());
    EXPECT_EQ(mesh.mGeometry->GetSubSet(f->GetSubset()).GetVertexCount(), 8u);

    // Inspection: an edited count is limited to ten; entries not marked
    // modified are not applied.
    CPropTable table;
    ASSERT_TRUE(f->GetProperties(table));
    ASSERT_EQ(table.GetSize(), 2u + 5u * 2u);
    EXPECT_EQ(*table.GetValueAs<THStr>(2), THStr("Flare [0]"));
    *table.GetValueAs<float>(2 + 5 + 1) = 0.75f; // flare 1's "Pos", marked modified
    *table.GetValueAs<std::uint32_t>(1) = 12;
    ASSERT_TRUE(f->SetProperties(table));
    EXPECT_EQ(f->GetFlareCount(), 10u);
    EXPECT_EQ(f->GetFlare(1).pos, 0.75f);
    EXPECT_EQ(f->GetFlare(0).size, 0.25f);

    // A document with twelve flares keeps them.
    std::string twelve = ".flares [ ";
    for (int i = 0; i < 12; ++i) twelve += "{ .pos 0 .size 0.1 .color [ 1 1 1 1 ] .texture_index 0 } ";
    gfxScnObj many = Source(Doc(twelve + "] .size [ 1 1 1 ]"), {0, 0, 0});
    ASSERT_TRUE(Flare(many));
    EXPECT_EQ(Flare(many)->GetFlareCount(), 12u);
}

TEST_F(LensFlare, BadDocumentsAreRefused)
{
    const std::string bad[] = {
        Doc(".flares [ { .pos 0 .size 0.25 .color [ 1 1 1 1 ] } ] .size [ 1 1 1 ]"), // no texture_index
        Doc(".flares [ { .pos 0 .size 0.25 .color [ 1 1 1 1 ] .texture_index 8 } ] .size [ 1 1 1 ] "
            ".texture_columns 4 .texture_rows 2"),                                                    // past the grid
        Doc(".flares [ { .pos 0 .size 0.25 .color [ 1 1 1 1 ] .texture_index 1 } ] .size [ 1 1 1 ]"), // 1 x 1 grid
        Doc(".flares [ ] .size [ 1 1 1 ] .texture_columns 0 .texture_rows 2"),
        Doc(".flares [ ] .size [ 1 1 1 ] .texture_columns 4 .texture_rows 5000"),
        Doc(std::string(kFlares) + " .texture_columns 4 .texture_rows 2"), // no size
        Doc(".size [ 1 1 1 ]"),                                            // no flares
        Doc(std::string(kFlares) + " .size [ 1 1 1 ]", false),             // no material
    };
    qortest::CNoticeRecorder notices;
    int n = 0;
    for (const std::string& text : bad) {
        const std::string file = WriteDoc("bad" + std::to_string(n++) + ".vis", text);
        EXPECT_FALSE(Visual(file)) << text;
        EXPECT_EQ(CVisualFactory<CVisualLensFlare>::Get().GetLiveCount(), 0u) << text;
    }
}

} // namespace lens_flare_test
} // namespace
