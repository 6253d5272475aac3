// Whole frames of the "Default" preset on a headless context with the
// effect shaders from data/: a directional light over a ground and a block
// darkens the ground where the block's shadow falls and not beside it
// (skipped where the driver has no depth textures); a mirror in texture
// mode shows a red quad above it where the quad's reflection projects, and
// the reflection's clear colour elsewhere; a mirror's texture leaves out
// the objects it is not read for and keeps those its glass shows, beyond
// the mirror's rectangle too.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../gal/geometry_res_fixture.h"
#include "BinDoc.h"
#include "GLRecorder.h"
#include "PostProcessFixture.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnOccluder.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/spatial/CSpatialNode.h"
#include "gfx/renderservices/CDefaultRenderer.h"
#include "gfx/renderservices/CScaledRenderer.h"
#include "gfx/renderservices/phases/CReflectorsPhase.h"
#include "gfx/renderservices/phases/RenderStats.h"
#include "vyn/mem/memory.h"

namespace {
namespace effect_frame_test {

using namespace pptest;
using namespace qor;
using namespace qor::gfx;
using V3 = GVec3<float>;

class EffectFrame : public CPostProcessTest {
protected:
    // A 2 x 2 quad in the x-y plane with texture coordinates.
    std::string QuadMesh()
    {
        geotest::TGeoDoc d;
        d.mFormat = "0x042";
        d.mSubSets = "[ " + geotest::SubSet("Body", 0, 6, 0, 4) + " ]";
        d.mIndices = geotest::U16s({0, 1, 2, 2, 1, 3});
        geotest::TBytes v;
        for (int i = 0; i < 4; ++i)
            v.F({(i & 1) ? 1.f : -1.f, (i & 2) ? 1.f : -1.f, 0, (i & 1) ? 1.f : 0.f, (i & 2) ? 1.f : 0.f});
        d.mVertices = v.Bin(20);
        d.mMin = geotest::Floats({-1, -1, 0});
        d.mMax = geotest::Floats({1, 1, 0});
        d.mSphere = geotest::Floats({0, 0, 0, 1.5f});
        return WriteDoc("quad.geo", d.Text());
    }
    std::string Visual(const char* name, const std::string& mesh, const std::string& shader)
    {
        return WriteDoc(name, "{ .Mesh @\"" + mesh + "\" .Materials { .M { .ShaderType @\"" + shader + "\" } } }");
    }
    void Load(const std::string& text)
    {
        mDoc = std::make_unique<qortest::CBinDoc>();
        vyn::CMemInputStream in(text.data(), static_cast<unsigned>(text.size()));
        ASSERT_TRUE(res::CTextParser::Load(&in, *mDoc));
        mScene = gfxWorld(mApi->GetWorld()).CreateScene(HStr("frame"));
        mGroup = gfxScnGrp(mApi->GetWorld()->CreateGroup(
            HStr("g"), res::CResLock(static_cast<const res::CRes*>(mDoc.get())), nullptr, false));
        ASSERT_TRUE(mScene.IsOk() && mGroup.IsOk());
        mScene.AddGroup(mGroup);
    }
    // The mirror scene: the ground plane z = 0 is a mirror, and a red quad
    // floats at z = 3 beside the camera's line of sight, drawn in the
    // reflections by the pass `reflectionPass`; the camera looks down at the
    // mirror from behind the quad. Fills the frames and the render data
    // (shadows off, reflections on) of a Default preset.
    struct TMirrorScene {
        std::vector<const CScnFrame*> mObjects, mReflectors;
        TRenderData mData;
    };
    void LoadMirrorScene(const char* reflectionPass, TMirrorScene& out, const char* mirrorSize = "20",
                         const char* glassScale = "10", const std::vector<V3>& extraReds = {})
    {
        LoadMirrorSceneText(reflectionPass, out, [&](const std::string& glass, const std::string& quad) {
            std::string extra;
            for (std::size_t i = 0; i < extraReds.size(); ++i)
                extra += " .red" + std::to_string(i) + " { .Type 'Object' .Properties { .Position [ " +
                         std::to_string(extraReds[i].x) + " " + std::to_string(extraReds[i].y) + " " +
                         std::to_string(extraReds[i].z) + " ] } .Visuals { .r @\"" + quad + "\" } }";
            return "{ .Scene { .Childs { .mirror { .Type 'Reflector' .Properties { .Position [ 0 0 0 ] .Normal [ 0 0 1 "
                   "] "
                   ".Tangent [ 1 0 0 ] .Bitangent [ 0 1 0 ] .Center [ 0 0 0 ] .Width " +
                   std::string(mirrorSize) + " .Height " + mirrorSize +
                   " } .Childs { .glass { .Type 'Object' .Properties { .Scale [ " + glassScale + " " + glassScale +
                   " 1 ] } .Visuals { .g @\"" + glass +
                   "\" } } } } .red { .Type 'Object' "
                   ".Properties { .Position [ 3 0 3 ] } .Visuals { .r @\"" +
                   quad + "\" } }" + extra + " } } }";
        });
    }
    // The same with the scene's text made by `scene` from the glass's and
    // the red quad's visual files: a reflector "mirror" holding an object
    // "glass", and an object "red".
    void LoadMirrorSceneText(const char* reflectionPass, TMirrorScene& out,
                             const std::function<std::string(const std::string&, const std::string&)>& scene)
    {
        Stage("shaders/mirror.shd", "data/pak/shaders/mirror.shd.txt");
        const std::string mesh = QuadMesh();
        const std::string red = WriteDoc(
            "red.shd",
            "{ .Constants { .Tint [ Color 1 [ 1.0 0.0 0.0 1.0 ] ] } .Programs { .Flat { .Programable { .Variations { "
            ".alphatest_none_fog_none { .FS \"precision mediump float; uniform vec4 g_vTint; void main() { "
            "gl_FragColor = g_vTint; }\" .VS \"attribute vec3 g_vPosData; uniform mat4 g_mObj2World; uniform mat4 "
            "g_mWorld2View; void main() { gl_Position = g_mWorld2View * g_mObj2World * vec4(g_vPosData, 1.0); }\" } "
            "} .Constants [ [ \"Tint\" color 1 ] ] } } } .PixelModes { .M { .CullFace None } } .Variations [ [ Flat M "
            "] ] .Passes { .DiffuseOpaque (Return +0) ." +
                std::string(reflectionPass) + " (Return +0) } }");
        const std::string glass = Visual("glass.vis", mesh, mFolder + "shaders/mirror.shd");
        const std::string quad = Visual("red.vis", mesh, red);
        ASSERT_NO_FATAL_FAILURE(Load(scene(glass, quad)));
        CScnFrame* mirror = mGroup.Get()->FindReflector(HStr("mirror"), true);
        CScnFrame* glassFrame = mGroup.Get()->FindChild(HStr("glass"), true);
        CScnFrame* redFrame = mGroup.Get()->FindChild(HStr("red"), true);
        ASSERT_TRUE(mirror && glassFrame && redFrame);
        mScene.Get()->UpdateForRender(16);
        (void)mScene.Get()->GetSpatialMgr()->Update();

        mCamera = dtl::CRefPtr<CScnCam>(mApi->GetWorld()->CreateCamera(HStr("cam"), res::CResLock(), nullptr, false));
        ASSERT_TRUE(mCamera);
        mCamera->SetView(V3{0, -12, 12}, V3{0, 0, 0}, V3{0, 0, 1});
        mCamera->SetProjectionFOV(1.0f, 1.0f, 1.0f, 100.0f, true);

        const CAPI::TPresetEntry* preset = mApi->FindPreset(HStr("Default"));
        ASSERT_NE(nullptr, preset);
        out.mObjects = {glassFrame, redFrame};
        out.mReflectors = {mirror};
        TRenderData& data = out.mData;
        data.Params = preset->second.Params;
        data.Params.Reflection.Enabled = true;
        data.Params.Shadows.ShadowType = TRenderParams::Shadows::eNone;
        data.Objects = dtl::TStrideConstIterator<const CScnFrame*>(out.mObjects.data(), out.mObjects.size());
        data.Reflectors = dtl::TStrideConstIterator<const CScnFrame*>(out.mReflectors.data(), out.mReflectors.size());
        data.Camera = mCamera.get();
        data.SpatialMgr = mScene.Get()->GetSpatialMgr();
    }
    // The pixel of a square `side` x `side` frame drawn through mCamera
    // where the world point `p` lands; fails the test for a point off it.
    Pixel PixelAt(const std::vector<Pixel>& pixels, unsigned side, V3 p) const
    {
        GMat4x4<float> w2v{};
        mCamera->GetWorld2View(w2v);
        float c[4];
        for (unsigned r = 0; r < 4; ++r) c[r] = w2v(r, 0) * p.x + w2v(r, 1) * p.y + w2v(r, 2) * p.z + w2v(r, 3);
        const int x = static_cast<int>((c[0] / c[3] * 0.5f + 0.5f) * static_cast<float>(side));
        const int y = static_cast<int>((c[1] / c[3] * 0.5f + 0.5f) * static_cast<float>(side));
        const int n = static_cast<int>(side);
        EXPECT_TRUE(x >= 0 && x < n && y >= 0 && y < n && pixels.size() == side * side) << x << " " << y;
        if (x < 0 || x >= n || y < 0 || y >= n || pixels.size() != side * side) return Pixel{};
        return pixels[static_cast<unsigned>(y * n + x)];
    }
    void TearDown() override
    {
        for (auto& l : mLights) l->SetSpatialNode(nullptr);
        mLights.clear();
        mLightNodes.clear();
        mCamera.reset();
        mGroup.Reset();
        mScene.Reset();
        mDoc.reset();
        CPostProcessTest::TearDown();
    }
    std::unique_ptr<qortest::CBinDoc> mDoc;
    gfxScene mScene;
    gfxScnGrp mGroup;
    dtl::CRefPtr<CScnCam> mCamera;
    std::vector<dtl::CRefPtr<CScnFrame>> mLights;
    std::vector<std::unique_ptr<CSpatialNode>> mLightNodes;
};

TEST_F(EffectFrame, TheBlockShadowsTheGroundBesideIt)
{
    const TTextureRef probe(mRM->GetTarget(8, 8, HStr("Z32U"), gal::Nearest, gal::Nearest, gal::Clamp, gal::Clamp));
    if (!probe) GTEST_SKIP() << "no depth textures (GL_OES_depth_texture) on this driver";
    mRM->ReleaseTarget(probe.get());

    Stage("shaders/shadow_caster.shd", "data/pak/shaders/shadow_caster.shd.txt");
    Stage("shaders/shadow_receiver.shd", "data/pak/shaders/shadow_receiver.shd.txt");
    const std::string mesh = QuadMesh();
    const std::string caster = Visual("cast.vis", mesh, mFolder + "shaders/shadow_caster.shd");
    const std::string receiver = Visual("recv.vis", mesh, mFolder + "shaders/shadow_receiver.shd");
    ASSERT_NO_FATAL_FAILURE(
        Load("{ .Scene { .Childs { .ground { .Type 'Object' .Properties { .Position [ 0 0 0 ] .Scale [ 10 10 1 ] } "
             ".Visuals { .r @\"" +
             receiver +
             "\" } } .block { .Type 'Object' .Properties { .Position [ 0 0 2 ] } "
             ".Visuals { .c @\"" +
             caster + "\" .r @\"" + receiver + "\" } } } } }"));
    CScnFrame* ground = mGroup.Get()->FindChild(HStr("ground"), true);
    CScnFrame* block = mGroup.Get()->FindChild(HStr("block"), true);
    ASSERT_TRUE(ground && block);
    ground->SetFlags(ground->GetFlags() | kFrameShadowReceiver);
    block->SetFlags(block->GetFlags() | kFrameShadowCaster);
    mScene.Get()->UpdateForRender(16);
    (void)mScene.Get()->GetSpatialMgr()->Update();

    // The light travels down and towards +x: the block's shadow falls on
    // x in [1, 3].
    auto* light = vyn::mem::New<CScnLight>();
    light->SetLightType(eLightType_Directional);
    light->SetDirection(V3{1, 0, -1});
    light->SetEnabled(true);
    mLights.emplace_back(light);
    mLightNodes.push_back(std::make_unique<CSpatialNode>(light));
    light->SetSpatialNode(mLightNodes.back().get());

    mCamera = dtl::CRefPtr<CScnCam>(mApi->GetWorld()->CreateCamera(HStr("cam"), res::CResLock(), nullptr, false));
    ASSERT_TRUE(mCamera);
    mCamera->SetView(V3{0, 0, 20}, V3{0, 0, 0}, V3{0, 1, 0});
    mCamera->SetProjectionFOV(0.9f, 1.0f, 1.0f, 100.0f, true);

    const CAPI::TPresetEntry* preset = mApi->FindPreset(HStr("Default"));
    ASSERT_NE(nullptr, preset);
    TRenderData data;
    data.Params = preset->second.Params;
    data.Params.Reflection.Enabled = false;
    std::vector<const CScnFrame*> objects{ground, block}, lights{light};
    data.Objects = dtl::TStrideConstIterator<const CScnFrame*>(objects.data(), objects.size());
    data.Lights = dtl::TStrideConstIterator<const CScnFrame*>(lights.data(), lights.size());
    data.Camera = mCamera.get();
    data.SpatialMgr = mScene.Get()->GetSpatialMgr();

    const auto pixels = DrawInto(64, 64, [&] { EXPECT_TRUE(preset->second.Renderer->Render(data)); });
    ASSERT_EQ(64u * 64u, pixels.size());
    // Ground x maps to pixel 32 + x * 32 / (20 tan 0.45), about 3.3 a unit.
    auto ground_px = [&](float x) { return pixels[32 * 64 + static_cast<unsigned>(32.0f + x * 3.3f)][0]; };
    EXPECT_NEAR(128, ground_px(2.2f), 3) << "in the block's shadow";
    EXPECT_NEAR(255, ground_px(-3.0f), 2) << "on the other side: lit";
    EXPECT_NEAR(255, ground_px(5.5f), 2) << "past the shadow: lit";
    EXPECT_EQ(0u, mRM->mTargetsInUse.size()) << "the shadow map went back";
}

} // namespace effect_frame_test
} // namespace

namespace {
namespace effect_frame_test {

TEST_F(EffectFrame, AMirrorInTextureModeShowsTheReflection)
{
    TMirrorScene scene;
    ASSERT_NO_FATAL_FAILURE(LoadMirrorScene("ReflectionOpaque", scene));
    TRenderData& data = scene.mData;
    data.Params.Reflection.Render2Texure = true;
    data.Params.Reflection.Scale = 0.5f; // a texture apart in size from the target
    CRenderer* renderer = mApi->FindPreset(HStr("Default"))->second.Renderer.get();

    const auto pixels = DrawInto(64, 64, [&] { EXPECT_TRUE(renderer->Render(data)); });
    ASSERT_EQ(64u * 64u, pixels.size());
    // Where a world point lands on the 64 x 64 target.
    auto at = [&](V3 p) { return PixelAt(pixels, 64, p); };
    const Pixel image = at(V3{3, 0, -3}); // the red quad's mirror image
    EXPECT_GT(image[0], 200) << "the reflection of the red quad";
    EXPECT_LT(image[1], 40);
    const Pixel elsewhere = at(V3{-5, -3, 0});
    EXPECT_NEAR(128, elsewhere[0], 3) << "the reflection's clear colour";
    EXPECT_NEAR(128, elsewhere[1], 3);
    EXPECT_EQ(0u, mRM->mTargetsInUse.size()) << "the reflection texture went back";
}

TEST_F(EffectFrame, AMirrorTextureLeavesOutWhatItsGlassDoesNotShow)
{
    // A 1 x 1 mirror under an 8 x 8 glass; the camera sees the reflections
    // of the quads through z = 0 at 0.8 times their x, 0.8 times their y
    // less 2.4. The quad at x = 3 shows in the glass well beside the
    // mirror's rectangle (x from 1.6 to 3.2); those at x = +-9 land at
    // +-6.4 to +-8, off the glass but on screen.
    TMirrorScene scene;
    ASSERT_NO_FATAL_FAILURE(LoadMirrorScene("ReflectionOpaque", scene, "1", "4", {V3{9, 0, 3}, V3{-9, 0, 3}}));
    TRenderData& data = scene.mData;
    data.Params.Reflection.Render2Texure = true;
    data.Params.Reflection.Scale = 0.5f;
    CRenderer* renderer = mApi->FindPreset(HStr("Default"))->second.Renderer.get();
    std::vector<CScnFrame*> beside;
    for (const char* name : {"red0", "red1"}) beside.push_back(mGroup.Get()->FindChild(HStr(name), true));
    ASSERT_TRUE(beside[0] && beside[1]);

    const auto frame = [&](std::size_t& draws) {
        std::vector<Pixel> pixels = DrawInto(128, 128, [&] {
            qortest::CGLRecorder rec(true);
            EXPECT_TRUE(renderer->Render(data));
            draws = 0;
            for (const std::string& c : rec.Calls()) draws += c.rfind("DrawElements(", 0) == 0 ? 1 : 0;
        });
        return pixels;
    };
    std::size_t draws = 0, hiddenDraws = 0, wholeDraws = 0;
    const auto pixels = frame(draws);
    // The reference: the same frame with every reflection texture drawn
    // from the whole reflected view.
    rstat::Set<bool>(rstat::kHints, "ReflectionFootprint", false);
    const auto reference = frame(wholeDraws);
    rstat::Set<bool>(rstat::kHints, "ReflectionFootprint", true);
    // The same frame with the quads beside the glass hidden from every view.
    for (CScnFrame* f : beside) f->SetFlags(f->GetFlags() & ~kFrameVisible);
    (void)frame(hiddenDraws);
    for (CScnFrame* f : beside) f->SetFlags(f->GetFlags() | kFrameVisible);
    ASSERT_EQ(128u * 128u, pixels.size());
    ASSERT_EQ(reference.size(), pixels.size());
    int differing = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) differing += pixels[i] != reference[i] ? 1 : 0;
    EXPECT_EQ(0, differing) << "pixels unlike the frame drawn from the whole reflected view";
    EXPECT_EQ(hiddenDraws, draws) << "the quads beside the glass were drawn into the reflection";
    EXPECT_EQ(hiddenDraws + 2, wholeDraws) << "the whole view draws the quads beside the glass";

    auto at = [&](V3 p) { return PixelAt(pixels, 128, p); };
    const Pixel image = at(V3{2.7f, -2.1f, 0}); // in the glass, beside the mirror's rectangle
    EXPECT_GT(image[0], 200) << "the reflection of the red quad at x = 3";
    EXPECT_LT(image[1], 40);
    EXPECT_EQ(0u, mRM->mTargetsInUse.size()) << "the reflection texture went back";
}

// Cutting a reflected view's frames to a footprint: objects whose box lies
// beside it go; occluders stay wherever they are (the whole view's walls
// decide what is hidden), as do objects that are not culled by their box.
TEST_F(EffectFrame, AFootprintCutKeepsOccludersAndUncullableObjects)
{
    Stage("shaders/mirror.shd", "data/pak/shaders/mirror.shd.txt");
    const std::string quad = Visual("q.vis", QuadMesh(), mFolder + "shaders/mirror.shd");
    ASSERT_NO_FATAL_FAILURE(
        Load("{ .Scene { .Childs { .in { .Type 'Object' .Properties { .Position [ 0 0 -10 ] } .Visuals { .q @\"" +
             quad + "\" } } .out { .Type 'Object' .Properties { .Position [ 6 0 -10 ] } .Visuals { .q @\"" + quad +
             "\" } } .loose { .Type 'Object' .Properties { .Position [ -6 0 -10 ] } .Visuals { .q @\"" + quad +
             "\" } } .wall { .Type 'Occluder' .height 3 .silhouette [ [ 6 -10 -10 ] [ 8 -10 -10 ] ] } } } }"));
    CScnFrame* in = mGroup.Get()->FindChild(HStr("in"), true);
    CScnFrame* out = mGroup.Get()->FindChild(HStr("out"), true);
    CScnFrame* loose = mGroup.Get()->FindChild(HStr("loose"), true);
    CScnFrame* wall = mGroup.Get()->FindOccluder(HStr("wall"), true);
    ASSERT_TRUE(in && out && loose && wall);
    mScene.Get()->UpdateForRender(16);
    (void)mScene.Get()->GetSpatialMgr()->Update();
    ASSERT_TRUE(in->GetSpatialNode() && out->GetSpatialNode() && loose->GetSpatialNode());
    ASSERT_TRUE(in->GetFlags() & kFrameCullable);
    loose->SetFlags(loose->GetFlags() & ~kFrameCullable);

    // Looking down -z; the side planes keep |x| <= 0.3 (-z), |y| <= -z.
    const GMat4x4<float> cull{{1 / 0.3f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -1, 0}};
    dtl::vector<const CScnFrame*> frames, kept;
    for (const CScnFrame* f : {in, out, wall, loose}) ASSERT_TRUE(frames.push_back(f));
    ASSERT_TRUE(kept.push_back(nullptr)); // appended after what the list holds
    ASSERT_TRUE(CReflectorsPhase::CutToFootprint(frames, cull, kept));
    const std::vector<const CScnFrame*> got(kept.data(), kept.data() + kept.size());
    EXPECT_EQ((std::vector<const CScnFrame*>{nullptr, in, wall, loose}), got);
    loose->SetFlags(loose->GetFlags() | kFrameCullable);
}

// A reflection texture as large as the picture (scale 1), the picture
// cleared by the caller before Render (as the post-process renderer does):
// the texture's depth is not the picture's, and the glass shows the
// reflection.
TEST_F(EffectFrame, AScaleOneTextureInsideAClearedPictureOfItsSize)
{
    TMirrorScene scene;
    ASSERT_NO_FATAL_FAILURE(LoadMirrorScene("ReflectionOpaque", scene));
    TRenderData& data = scene.mData;
    data.Params.Reflection.Render2Texure = true;
    data.Params.Reflection.Scale = 1.0f;
    CRenderer* renderer = mApi->FindPreset(HStr("Default"))->second.Renderer.get();
    const auto pixels = DrawInto(64, 64, [&] { EXPECT_TRUE(renderer->Render(data)); });
    ASSERT_EQ(64u * 64u, pixels.size());
    auto at = [&](V3 p) { return PixelAt(pixels, 64, p); };
    const Pixel image = at(V3{3, 0, -3});
    EXPECT_GT(image[0], 200) << "the reflection of the red quad " << image[0] << " " << image[1] << " " << image[2];
    const Pixel elsewhere = at(V3{-5, -3, 0});
    EXPECT_NEAR(128, elsewhere[0], 3) << "the reflection's clear colour";
}

// Glass 2 above its mirror's plane, seen in the bottom rows of the picture;
// its reflected places and the thin mirror's rectangle lie below the screen
// by more than the footprint's margin, so the glass reads the texture's
// clamped bottom row, where the full view shows a thin red quad hanging
// above the mirror, its box in the picture's bottom rows alone.
TEST_F(EffectFrame, AGlassReadingTheClampedEdgeOfAnOffScreenFootprint)
{
    TMirrorScene scene;
    ASSERT_NO_FATAL_FAILURE(
        LoadMirrorSceneText("ReflectionOpaque", scene, [](const std::string& glass, const std::string& quad) {
            return "{ .Scene { .Childs { .mirror { .Type 'Reflector' .Properties { .Position [ 0 0 0 ] .Normal [ 0 0 1 "
                   "] "
                   ".Tangent [ 1 0 0 ] .Bitangent [ 0 1 0 ] .Center [ 0 -11 0 ] .Width 20 .Height 0.2 } .Childs { "
                   ".glass { "
                   ".Type 'Object' .Properties { .Position [ 0 -8.8 2 ] .Scale [ 1 0.5 1 ] } .Visuals { .g @\"" +
                   glass +
                   "\" } } } } .red { .Type 'Object' .Properties { .Position [ 0 -6.5 6 ] .Scale [ 1 0.1 1 ] } "
                   ".Visuals { .r @\"" +
                   quad + "\" } } } } }";
        }));
    TRenderData& data = scene.mData;
    data.Params.Reflection.Render2Texure = true;
    data.Params.Reflection.Scale = 0.5f;
    CRenderer* renderer = mApi->FindPreset(HStr("Default"))->second.Renderer.get();
    const auto pixels = DrawInto(128, 128, [&] { EXPECT_TRUE(renderer->Render(data)); });
    ASSERT_EQ(128u * 128u, pixels.size());
    auto at = [&](V3 p) { return PixelAt(pixels, 128, p); };
    const Pixel g = at(V3{0, -8.5f, 2}); // the glass, near the picture's bottom
    EXPECT_GT(g[0], 200) << "glass reads the clamped bottom row: " << g[0] << " " << g[1] << " " << g[2];
    EXPECT_LT(g[1], 40);
}

} // namespace effect_frame_test
} // namespace

namespace {
namespace effect_frame_test {

// Hides what the inner renderer is from the scaled renderer.
class CForward : public CRenderer {
public:
    CForward(IGraphicsRoot* api, const dtl::CRefPtr<CRenderer>& inner) : CRenderer(api), mInner(inner) {}
    bool Render(const TRenderData& data) override { return mInner->Render(data); }
    dtl::CRefPtr<CRenderer> mInner;
};

TEST_F(EffectFrame, AroundTheDefaultRendererAnInPlaceMirrorDrawsAsWithAnyInnerRenderer)
{
    TMirrorScene scene;
    ASSERT_NO_FATAL_FAILURE(LoadMirrorScene("ReflectionTest", scene));
    TRenderData& data = scene.mData;
    data.Params.Reflection.Render2Texure = false; // drawn into the picture itself

    const dtl::CRefPtr<CRenderer> plain(vyn::mem::New<CDefaultRenderer>(mApi.get()));
    auto direct = dtl::CRefPtr<CScaledRenderer>(vyn::mem::New<CScaledRenderer>(mApi.get(), plain));
    auto wrapped = dtl::CRefPtr<CScaledRenderer>(vyn::mem::New<CScaledRenderer>(
        mApi.get(), dtl::CRefPtr<CRenderer>(vyn::mem::New<CForward>(mApi.get(), plain))));
    direct->SetScale(0.5f);
    wrapped->SetScale(0.5f);
    const auto reference = DrawInto(64, 64, [&] { EXPECT_TRUE(wrapped->Render(data)); });
    const auto frame = DrawInto(64, 64, [&] { EXPECT_TRUE(direct->Render(data)); });
    ASSERT_EQ(64u * 64u, reference.size());
    ASSERT_EQ(reference.size(), frame.size());
    int reds = 0, differing = 0, redLost = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const bool isRed = reference[i][0] > 200 && reference[i][1] < 40;
        reds += isRed ? 1 : 0;
        differing += frame[i] != reference[i] ? 1 : 0;
        redLost += isRed && frame[i] != reference[i] ? 1 : 0;
    }
    EXPECT_GT(reds, 0) << "the reference shows the red quad";
    EXPECT_EQ(0, differing) << "pixels unlike the picture drawn around another inner renderer, " << redLost
                            << " of them red in the reference (of " << reds << ")";

    // The device's calls around the default renderer: the picture's clear
    // comes after the reflection texture's drawing (the device is back on
    // the picture when it clears) and, for a mirror drawn in place, before
    // anything is drawn into the picture.
    for (const bool toTexture : {true, false}) {
        data.Params.Reflection.Render2Texure = toTexture;
        std::vector<std::string> calls;
        (void)DrawInto(64, 64, [&] {
            qortest::CGLRecorder rec(true);
            EXPECT_TRUE(direct->Render(data));
            calls = rec.Calls();
        });
        const auto is = [](const std::string& c, const char* name) { return c.rfind(name, 0) == 0; };
        std::size_t lastClear = calls.size(), firstDraw = calls.size();
        std::vector<std::size_t> binds;
        std::string text;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (is(calls[i], "Clear(")) lastClear = i;
            if (is(calls[i], "BindFramebuffer(")) binds.push_back(i);
            if ((is(calls[i], "DrawElements(") || is(calls[i], "DrawArrays(")) && firstDraw == calls.size())
                firstDraw = i;
            if (is(calls[i], "Clear(") || is(calls[i], "BindFramebuffer(") || is(calls[i], "Draw"))
                text += calls[i] + "\n";
        }
        ASSERT_LT(lastClear, calls.size()) << text;
        ASSERT_GE(binds.size(), 2u) << text;
        EXPECT_GT(lastClear, binds[binds.size() - 2]) << "texture mode " << toTexture << "\n" << text;
        if (!toTexture) EXPECT_LT(lastClear, firstDraw) << text;
    }
}

} // namespace effect_frame_test
} // namespace
