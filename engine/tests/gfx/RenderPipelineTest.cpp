// The render pipeline end to end on a headless context: a graphics root, a
// scene with a camera, the "SceneDraw" layer (the default render service)
// and the "SpriteGui" layer draw one frame into the screen framebuffer, and
// the pixels are read back. Also the light binder on real materials.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderAPI.h"
#include "gal/base/RenderTargetBase.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "gfx/gui/gfxGui.h"
#include "gfx/renderservices/CDefaultRenderService.h"
#include "gfx/renderservices/CNorrupRenderService.h"
#include "gfx/renderservices/CDefaultRenderer.h"
#include "gfx/renderservices/phases/RenderStats.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "sal/display/CReferenceResolution.h"
#include "ObjectFixture.h"
#include "sal/gles/gl.h"
#include "vyn/mem/memory.h"

namespace {
namespace render_pipeline_test {

using namespace qor;
using namespace qor::gfx;
using HStr = THStr;

using TPixel = std::array<int, 4>;

const char kFlatVS[] =
    "attribute vec3 g_vPosData; uniform mat4 g_mObj2World; uniform mat4 g_mWorld2View; void main() { gl_Position = "
    "g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0); }";

// A flat shader: its colour is the instance parameter `colour`, drawn in
// `pass` with the pixel mode `mode`.
std::string FlatShader(const std::string& colour, const std::string& extra, const std::string& programExtra,
                       const std::string& mode, const std::string& pass)
{
    return "{ .Constants { ." + colour + " [ Color 1 [ 1.0 1.0 1.0 1.0 ] ] " + extra +
           " } .Programs { .Flat { .Programable { .Variations { .alphatest_none_fog_none { .FS \"precision mediump "
           "float; uniform vec4 g_v" +
           colour + "; void main() { gl_FragColor = g_v" + colour + "; }\" .VS \"" + kFlatVS +
           "\" } } .Constants [ [ \"" + colour + "\" color 1 ] " + programExtra + " ] } } } .PixelModes { .M { " +
           mode + " } } .Variations [ [ Flat M ] ] .Passes { ." + pass + " (Return +0) } }";
}

// A camera at (0, -10, 1) looking along +y (a quarter turn about x), and
// quads turned to face it.
const char kFacing[] = ".Rotation [ 0.70710678 0 0 0.70710678 ]";

class RenderPipeline : public qortest::CObjectTest {
protected:
    static constexpr int kW = 64, kH = 32;

    void SetUp() override
    {
        qortest::CObjectTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Sprites in screen pixels: the reference resolution is the screen.
        mReference.SetDisplay(mDisplay);
        mReference.SetResolution(kW, kH);
        mApi.Get()->GetGui()->SetReferenceResolution(&mReference);
        mSquare = WriteDoc("sq.geo", qortest::QuadDoc(-1, 1, qortest::Floats({-1, -1, 0}), qortest::Floats({1, 1, 0}),
                                                      qortest::Floats({0, 0, 0, 1.5f})));
        mFlat = WriteDoc("flat.shd", FlatShader("Tint", "", "", "", "DiffuseOpaque"));
        mBlend = WriteDoc("blend.shd", FlatShader("Tint", "", "", ".BlendMode Modulate .DepthWrite 0", "DiffuseBlend"));
        mLit = WriteDoc("lit.shd", FlatShader("LightColor0",
                                              ".LightColor1 [ Color 1 [ 0 0 0 1 ] ] .LightDir0 [ Vec3 1 [ 0 0 0 ] ] "
                                              ".LightPos0 [ Vec3 1 [ 0 0 0 ] ] .LightDir1 [ Vec3 1 [ 0 0 0 ] ] "
                                              ".LightPos1 [ Vec3 1 [ 0 0 0 ] ]",
                                              "[ \"LightColor1\" color 1 ] [ \"LightDir0\" vec3 1 ] "
                                              "[ \"LightPos0\" vec3 1 ] [ \"LightDir1\" vec3 1 ] "
                                              "[ \"LightPos1\" vec3 1 ]",
                                              "", "DiffuseOpaque"));
        mScene = gfxWorld(mWorld).CreateScene(HStr("s"));
        ASSERT_TRUE(mScene.IsOk());
        gfxGui gui = mApi.GetGui();
        gfxGuiLayer scene = gui.CreateLayer(HStr("SceneDraw"), false);
        mDraw = gui.CreateSceneDrawObj(HStr("Render"), HStr("Default"));
        ASSERT_TRUE(mDraw.IsOk() && scene.AddObj(mDraw));
        mDraw.SetScene(mScene);
        gfxGuiLayer sprites = gui.CreateLayer(HStr("SpriteGui"), false);
        mSprites = gui.CreateSpriteBatchObj(HStr("Sprites"));
        ASSERT_TRUE(mSprites.IsOk() && sprites.AddObj(mSprites));
    }
    void TearDown() override
    {
        mSprite.Reset();
        mSprites.Reset();
        // The GUI's layer keeps the draw object: it lets go of scene and camera.
        mDraw.SetScene(gfxScene());
        mDraw.SetCamera(gfxScnCam());
        mDraw.Reset();
        mGroup.Reset();
        mScene.Reset();
        qortest::CObjectTest::TearDown();
    }

    // A visual of the square with a shader and parameters.
    std::string Visual(const std::string& name, const std::string& shader, const std::string& params)
    {
        return WriteDoc(name, "{ .Mesh @\"" + mSquare + "\" .Materials { .M { .ShaderType @\"" + shader +
                                  "\" .ShaderParams { " + params + " } } } }");
    }
    // An object node facing the camera at (x, y, z) with one visual.
    static std::string Facing(const std::string& name, float x, float y, float z, const std::string& visual)
    {
        return "." + name + " { .Type 'Object' .Properties { .Position [ " + std::to_string(x) + " " +
               std::to_string(y) + " " + std::to_string(z) + " ] " + kFacing + " } .Visuals { .v @\"" + visual +
               "\" } } ";
    }
    // Loads the group's children into the scene and points the draw object
    // at its camera "cam".
    void Load(const std::string& childs)
    {
        const std::string cam = ".cam { .Type 'Camera' .Properties { .Position [ 0 -10 1 ] " + std::string(kFacing) +
                                " .fov 1.2 .near 0.5 .far 100 } } ";
        mGroup = gfxScnGrp(
            mWorld->CreateGroup(HStr("g"), Doc("{ .Scene { .Childs { " + cam + childs + " } } }"), nullptr, false));
        ASSERT_TRUE(mGroup.IsOk());
        mScene.AddGroup(mGroup);
        CScnFrame* cam0 = mGroup.Get()->FindChild(HStr("cam"), true);
        ASSERT_TRUE(cam0 && cam0->GetType() == eFrameType_Camera);
        mDraw.SetCamera(gfxScnCam(static_cast<CScnCam*>(cam0)));
    }
    CScnFrame* Find(const char* name) { return mGroup.Get()->FindChild(HStr(name), true); }

    // One frame of the GUI into the screen, read back (bottom row first).
    std::vector<std::uint8_t> Frame()
    {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kW * kH * 4), 0);
        gal::CRenderTargetBase* target = mRender->GetRenderTarget();
        EXPECT_NE(target, nullptr);
        if (!target) return {};
        mScene.Get()->UpdateForRender(16);
        EXPECT_TRUE(target->BeginRender());
        target->Clear(gal::TColor(0, 0, 0, 1), 1.0f, 0, 7);
        EXPECT_TRUE(mApi.GetGui().Render());
        target->EndRender(nullptr);
        // The screen is the display's own framebuffer: read it there.
        mDisplay->SetDefaultFBO();
        sal::gles::GL().ReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The pixel where the camera sees world point p.
    TPixel At(const std::vector<std::uint8_t>& image, const GVec3<float>& p) const
    {
        const GVec3<float> ndc = mDraw.GetRenderCamera().Get()->Project(p);
        const int x = static_cast<int>((ndc.x + 1) / 2 * kW), y = static_cast<int>((ndc.y + 1) / 2 * kH);
        EXPECT_TRUE(x >= 0 && x < kW && y >= 0 && y < kH) << p.x << " " << p.y << " " << p.z;
        if (x < 0 || x >= kW || y < 0 || y >= kH || image.empty()) return {-1, -1, -1, -1};
        const std::size_t i = 4 * (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x));
        return {image[i], image[i + 1], image[i + 2], image[i + 3]};
    }
    static bool Near(const TPixel& a, const TPixel& b)
    {
        for (int i = 0; i < 3; ++i)
            if (a[i] < b[i] - 3 || a[i] > b[i] + 3) return false;
        return true;
    }

    // What the sprite batches place their sprites in.
    sal::CReferenceResolution mReference;
    std::string mSquare, mFlat, mBlend, mLit;
    gfxScene mScene;
    gfxScnGrp mGroup;
    gfxGuiSceneDrawObj mDraw;
    gfxGuiSpriteBatchObj mSprites;
    gfxGuiSprite mSprite;
};

const TPixel kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255};

TEST_F(RenderPipeline, AnObjectShowsAndHidesBehindAnOccluderWhileOcclusionIsOn)
{
    const std::string red = Visual("red.vis", mFlat, ".Tint [ 1 0 0 1 ]");
    // A wall of height 5 across x -3..3 at y 0..1, between the camera and
    // the object 20 units away; and a second object off to the side.
    Load(Facing("box", 0, 10, 1, red) + Facing("side", 12, 10, 1, red) +
         ".wall { .Type 'Occluder' .height 5 .silhouette [ [ -3 0 0 ] [ 3 0 0 ] [ 3 1 0 ] [ -3 1 0 ] ] } ");
    // A sprite in the top-left corner: the sprite layer draws over the scene.
    const galTexture green = [this] {
        gal::CTextureBase* t = mRender->GetRenderManager()->CreateTexture(
            HStr("Green"),
            dtl::static_delegate<bool(gal::CResource*, const dtl::any&), &gal::CRenderManager::LoadColoredTexture>(),
            dtl::any(0xFF00FF00u), true);
        return galTexture(t);
    }();
    mSprite = mSprites.CreateSprite();
    ASSERT_TRUE(mSprite.Init(GVec2<float>(0, 0), gfxGuiSpriteDesc(green, 8, 8), 0.0f, GVec4<float>(1, 1, 1, 1),
                             GVec2<float>(1, 1)));
    mSprites.Add(mSprite, false);

    rstat::Set<bool>(rstat::kHints, "EnableOcclusion", false);
    std::vector<std::uint8_t> image = Frame();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(Near(At(image, {0, 10, 1}), kRed)) << "visible without occlusion";
    EXPECT_TRUE(Near(At(image, {12, 10, 1}), kRed));
    EXPECT_TRUE(Near(At(image, {-12, 10, 1}), kBlack));
    const std::size_t topLeft = 4 * (static_cast<std::size_t>(kH - 3) * kW + 2);
    EXPECT_EQ(image[topLeft + 1], 255) << "the sprite layer draws too";

    rstat::Set<bool>(rstat::kHints, "EnableOcclusion", true);
    image = Frame();
    EXPECT_TRUE(Near(At(image, {0, 10, 1}), kBlack)) << "hidden behind the wall";
    EXPECT_TRUE(Near(At(image, {12, 10, 1}), kRed)) << "the wall does not reach it";
    EXPECT_EQ(rstat::Get<int>(rstat::kCounters, "Total_Occluded", -1), 1);

    rstat::Set<bool>(rstat::kHints, "EnableOcclusion", false);
    image = Frame();
    EXPECT_TRUE(Near(At(image, {0, 10, 1}), kRed)) << "back when occlusion is off";
}

TEST_F(RenderPipeline, BlendedQuadsBlendFarthestFirst)
{
    // Half-transparent red behind, half-transparent blue in front, both
    // covering the middle; the nearer one listed first.
    const std::string red = Visual("hred.vis", mBlend, ".Tint [ 1 0 0 0.5 ]");
    const std::string blue = Visual("hblue.vis", mBlend, ".Tint [ 0 0 1 0.5 ]");
    Load(Facing("near", 0, 0, 1, blue) + Facing("far", 0, 5, 1, red));
    // Modulate blending: c = src * a + dst * (1 - a). Red first, then blue:
    // (0.5 * 0.5, 0, 0.5) = (64, 0, 128); the other order would give
    // (128, 0, 64).
    std::vector<std::uint8_t> image = Frame();
    ASSERT_FALSE(image.empty());
    const TPixel mid = At(image, {0, 0, 1});
    EXPECT_TRUE(Near(mid, {64, 0, 128, 0})) << mid[0] << " " << mid[1] << " " << mid[2];

    // Moving the blue quad behind the red one turns the order round.
    Find("near")->GetNode()->SetLocal(GVec3<float>{0, 8, 1}, Find("far")->GetNode()->GetLocalRot());
    image = Frame();
    const TPixel swapped = At(image, {0, 8, 1});
    EXPECT_TRUE(Near(swapped, {128, 0, 64, 0})) << swapped[0] << " " << swapped[1] << " " << swapped[2];
}

// Two opaque quads in one plane: which one shows is decided by the order
// they were made in (the first drawn keeps the depth), never by where their
// records, buffers and states lie in memory. Each round builds the whole
// device and scene again behind a different amount of padding, so every
// address moves.
TEST_F(RenderPipeline, CoplanarOpaqueObjectsDrawInTheOrderTheyWereMadeWhereverTheyLie)
{
    const TPixel kGreen{0, 255, 0, 255};
    for (unsigned round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        if (round > 0) {
            TearDown();
            SetUp();
            ASSERT_FALSE(HasFatalFailure());
        }
        std::vector<void*> padding;
        for (unsigned i = 0; i < round * 3; ++i)
            padding.push_back(vyn::mem::Alloc(24u + 40u * i + 4096u * (round & 1u), vyn::mem::kDefaultCategory));
        const std::string red = Visual("red.vis", mFlat, ".Tint [ 1 0 0 1 ]");
        const std::string green = Visual("green.vis", mFlat, ".Tint [ 0 1 0 1 ]");
        const bool redFirst = round < 4;
        Load(redFirst ? Facing("a", 0, 5, 1, red) + Facing("b", 0, 5, 1, green)
                      : Facing("a", 0, 5, 1, green) + Facing("b", 0, 5, 1, red));
        const std::vector<std::uint8_t> image = Frame();
        ASSERT_FALSE(image.empty());
        const TPixel mid = At(image, {0, 5, 1});
        EXPECT_TRUE(Near(mid, redFirst ? kRed : kGreen)) << mid[0] << " " << mid[1] << " " << mid[2];
        for (void* p : padding) vyn::mem::Free(p);
    }
}

TEST_F(RenderPipeline, EachLightsColourGoesWithThatLightAndUnchangedFramesLeaveObjectsClean)
{
    const std::string lit = Visual("lit.vis", mLit, "");
    Load(Facing("box", 0, 10, 1, lit) +
         ".sun { .Type 'Light' .Properties { .Direction [ 0 0 -1 ] .Color [ 0 1 0 ] } } "
         ".lamp { .Type 'Light' .Properties { .Position [ 0 9 1 ] .Color [ 1 0 0 ] } } ");
    auto* sun = static_cast<CScnLight*>(Find("sun"));
    auto* lamp = static_cast<CScnLight*>(Find("lamp"));
    ASSERT_TRUE(sun && lamp && sun->GetType() == eFrameType_Light);
    // The lamp was made after the sun; it is a point light in reach.
    lamp->SetLightType(eLightType_Point);
    lamp->SetRangeMax(10.f);
    lamp->SetIntensity(0.5f);
    sun->SetEnabled(true);
    lamp->SetEnabled(true);
    TRenderParams params = mApi.Get()->FindPreset(HStr("Default"))->second.Params;
    params.Lighting.LightsPerObject = 2;
    CAPI::CRenderPreset preset{mApi.Get()->FindPreset(HStr("Default"))->second.Renderer, params};
    mApi.Get()->AddPreset(HStr("Default"), preset);

    std::vector<std::uint8_t> image = Frame();
    ASSERT_FALSE(image.empty());
    auto* box = static_cast<CScnObj*>(Find("box"));
    const CMaterial* material = box->GetVisual(0)->GetMaterial(0);
    const gal::CShaderInstance* instance = material->GetInstance();
    auto value = [&](const char* name, const CPropType* type) -> const void* {
        const int slot = instance->Find(CPropDef(TPropName(name), type));
        return slot < 0 ? nullptr : instance->GetParams().mRaw.value(static_cast<std::uint32_t>(slot));
    };
    const CPropType* color = PropTypeOf<gal::TColor>();
    const CPropType* vec3 = PropTypeOf<GVec3<float>>();
    // Light 0 is the sun (directional), light 1 the lamp (a position).
    EXPECT_EQ(*static_cast<const gal::TColor*>(value("LightColor0", color)), gal::TColor(0, 1, 0, 1));
    EXPECT_EQ(*static_cast<const GVec3<float>*>(value("LightDir0", vec3)), (GVec3<float>{0, 0, -1}));
    EXPECT_EQ(*static_cast<const gal::TColor*>(value("LightColor1", color)), gal::TColor(0.5f, 0, 0, 0.5f))
        << "the lamp's colour, times its intensity, beside the lamp's position";
    EXPECT_EQ(*static_cast<const GVec3<float>*>(value("LightPos1", vec3)), (GVec3<float>{0, 9, 1}));
    EXPECT_EQ(*static_cast<const GVec3<float>*>(value("LightPos0", vec3)), (GVec3<float>{0, 0, 0}))
        << "nothing else written";
    EXPECT_TRUE(Near(At(image, {0, 10, 1}), {0, 255, 0, 255})) << "drawn with the bound colour";

    // Nothing changed: the next frame writes nothing, so the object and its
    // visual stay clean and the spatial index refreshes nothing.
    (void)Frame();
    const gal::CShaderInstance* before = box->GetVisual(0)->GetMaterial(0)->GetInstance();
    sun->SetDiffuse(gal::TColor(0, 1, 0, 1));
    box->UpdateForRender(0, 0);
    CSpatialMgr* spatial = mScene.Get()->GetSpatialMgr();
    ASSERT_TRUE(spatial->Update());
    (void)Frame();
    EXPECT_FALSE(box->IsDirty());
    EXPECT_FALSE(box->GetVisual(0)->IsDirty());
    EXPECT_TRUE(spatial->GetDirtyNodes().empty()) << "no refresh queued by the binder";
    EXPECT_EQ(box->GetVisual(0)->GetMaterial(0)->GetInstance(), before);

    // A changed light is written.
    sun->SetDiffuse(gal::TColor(0, 0, 1, 1));
    image = Frame();
    EXPECT_TRUE(Near(At(image, {0, 10, 1}), {0, 0, 255, 255}));
}

} // namespace render_pipeline_test
} // namespace

namespace {
namespace render_pipeline_test {

TEST_F(RenderPipeline, TheLightServiceDrawsSortedObjectsLastInAscendingOrder)
{
    // The light service draws in the pass "Diffuse" alone.
    gfxGuiObj(mDraw).Enable(false);
    const gfxGuiSceneDrawObj norrup = mApi.GetGui().CreateSceneDrawObj(HStr("Light"), HStr("NorrupRender"));
    ASSERT_TRUE(norrup.IsOk());
    ASSERT_TRUE(mApi.GetGui().FindLayer(HStr("SceneDraw")).AddObj(norrup));
    norrup.SetScene(mScene);
    const std::string shader =
        WriteDoc("diffuse.shd", FlatShader("Tint", "", "", ".BlendMode Modulate .DepthWrite 0", "Diffuse"));
    const std::string red = Visual("dred.vis", shader, ".Tint [ 1 0 0 0.5 ]");
    const std::string blue = Visual("dblue.vis", shader, ".Tint [ 0 0 1 0.5 ]");
    Load(Facing("near", 0, 0, 1, blue) + Facing("far", 0, 5, 1, red));
    norrup.SetCamera(mDraw.GetRenderCamera());

    auto* nearObj = static_cast<CScnObj*>(Find("near"));
    auto* farObj = static_cast<CScnObj*>(Find("far"));
    // Red sorted before blue whatever their depth: red, then blue over it.
    farObj->SetUserData(vyn::mem::New<gfxSortUserData>(1u));
    nearObj->SetUserData(vyn::mem::New<gfxSortUserData>(2u));
    std::vector<std::uint8_t> image = Frame();
    ASSERT_FALSE(image.empty());
    TPixel mid = At(image, {0, 0, 1});
    EXPECT_TRUE(Near(mid, {64, 0, 128, 0})) << mid[0] << " " << mid[1] << " " << mid[2];

    farObj->SetUserData(vyn::mem::New<gfxSortUserData>(3u));
    image = Frame();
    mid = At(image, {0, 0, 1});
    EXPECT_TRUE(Near(mid, {128, 0, 64, 0})) << "blue first now: " << mid[0] << " " << mid[1] << " " << mid[2];

    // An object without sort data is drawn before every sorted one.
    farObj->SetUserData(nullptr);
    image = Frame();
    mid = At(image, {0, 0, 1});
    EXPECT_TRUE(Near(mid, {64, 0, 128, 0})) << mid[0] << " " << mid[1] << " " << mid[2];
    norrup.SetScene(gfxScene());
    norrup.SetCamera(gfxScnCam());
}

} // namespace render_pipeline_test
} // namespace

namespace {
namespace render_pipeline_test {

TEST_F(RenderPipeline, CullingUsesTheCullCameraAndItsFarDistance)
{
    const std::string red = Visual("cred.vis", mFlat, ".Tint [ 1 0 0 1 ]");
    Load(Facing("box", 0, 10, 1, red) +
         ".back { .Type 'Camera' .Properties { .Position [ 0 -10 1 ] .Rotation [ -0.70710678 0 0 0.70710678 ] "
         ".fov 1.2 .near 0.5 .far 100 } } ");
    auto* service = dynamic_cast<CDefaultRenderService*>(mDraw.Get());
    ASSERT_NE(service, nullptr);
    std::vector<std::uint8_t> image = Frame();
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(Near(At(image, {0, 10, 1}), kRed));

    // Culled 15 units out, the box 20 units away is dropped; the camera's own
    // projection is as it was.
    service->SetCullFarDistance(15.f);
    image = Frame();
    EXPECT_TRUE(Near(At(image, {0, 10, 1}), kBlack));
    EXPECT_FLOAT_EQ(mDraw.GetRenderCamera().Get()->GetFar(), 100.f);
    service->SetCullFarDistance(0.f);

    // A cull camera looking the other way: the render camera would see the
    // box, but culling decides.
    mDraw.SetCullCamera(gfxScnCam(static_cast<CScnCam*>(Find("back"))));
    image = Frame();
    EXPECT_TRUE(Near(At(image, {0, 10, 1}), kBlack));
    EXPECT_EQ(rstat::Get<int>(rstat::kCounters, "Total_Objects", -1), 0);

    // Without a render camera nothing is drawn and nothing failed.
    mDraw.SetRenderCamera(gfxScnCam());
    EXPECT_TRUE(mDraw.Render(mRender->GetRenderTarget()));
}

} // namespace render_pipeline_test
} // namespace

namespace {
namespace render_pipeline_test {

TEST_F(RenderPipeline, SpritesLandWhereTheReferenceResolutionSaysAndBatchInAddOrder)
{
    // A reference resolution of half the screen: a reference unit is two
    // pixels each way.
    mReference.SetResolution(kW / 2, kH / 2);
    auto solid = [this](const char* name, std::uint32_t rgba) {
        return galTexture(mRender->GetRenderManager()->CreateTexture(
            HStr(name),
            dtl::static_delegate<bool(gal::CResource*, const dtl::any&), &gal::CRenderManager::LoadColoredTexture>(),
            dtl::any(rgba), true));
    };
    const galTexture red = solid("Red", 0xFF0000FFu), green = solid("Green", 0xFF00FF00u);
    auto sprite = [this](const galTexture& t, float x) {
        gfxGuiSprite s = mSprites.CreateSprite();
        EXPECT_TRUE(
            s.Init(GVec2<float>(x, 2), gfxGuiSpriteDesc(t, 4, 4), 0.0f, GVec4<float>(1, 1, 1, 1), GVec2<float>(1, 1)));
        return s;
    };
    gfxGuiSprite a = sprite(red, 2), b = sprite(green, 10), c = sprite(red, 18);
    auto batches = [] {
        const unsigned id = vyn::Stats_FindOrCreate<int>(vyn::TStatName("gfx_Draw"), vyn::TStatName("SpriteBatches"));
        return id == vyn::kStatInvalid ? -1 : vyn::Stats_Get<int>(id);
    };
    // The screen pixel at (x, y), y counted down from the top row.
    auto at = [](const std::vector<std::uint8_t>& image, int x, int y) -> TPixel {
        const std::size_t i = 4 * (static_cast<std::size_t>(kH - 1 - y) * kW + static_cast<std::size_t>(x));
        if (i + 3 >= image.size()) return {-1, -1, -1, -1};
        return {image[i], image[i + 1], image[i + 2], image[i + 3]};
    };
    const struct {
        const char* order;
        std::vector<gfxGuiSprite*> sprites;
        int runs;
    } cases[] = {
        {"red, green, red: three runs", {&a, &b, &c}, 3},
        {"red, red, green: the red ones share a run", {&a, &c, &b}, 2},
        {"green, red, red", {&b, &a, &c}, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.order);
        mSprites.Clear();
        for (gfxGuiSprite* s : k.sprites) mSprites.Add(*s, false);
        const std::vector<std::uint8_t> image = Frame();
        ASSERT_FALSE(image.empty());
        EXPECT_EQ(batches(), k.runs) << "the frame's count: the frame statistics restart as each frame begins";
        // Reference x 2..6, 10..14 and 18..22, y 2..6: pixels 4..12, 20..28
        // and 36..44 across, 4..12 down.
        EXPECT_TRUE(Near(at(image, 4, 4), kRed));
        EXPECT_TRUE(Near(at(image, 11, 11), kRed));
        EXPECT_TRUE(Near(at(image, 3, 5), kBlack)) << "left of the first sprite";
        EXPECT_TRUE(Near(at(image, 5, 12), kBlack)) << "below the first sprite";
        EXPECT_TRUE(Near(at(image, 12, 5), kBlack)) << "right of the first sprite";
        EXPECT_TRUE(Near(at(image, 20, 4), {0, 255, 0, 255}));
        EXPECT_TRUE(Near(at(image, 43, 11), kRed));
        EXPECT_TRUE(Near(at(image, 44, 11), kBlack));
    }
}

} // namespace render_pipeline_test
} // namespace
