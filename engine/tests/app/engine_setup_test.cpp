// Engine service set-up and shut-down: what the configuration decides, what
// a started engine holds, and that a failed start leaves nothing behind.
#include "../anm/player_fixture.h"
#include "engine_fixture.h"
#include "gal/RenderAPI.h"
#include "gfx/api/CWorld.h"
#include "gfx/renderservices/CDefaultRenderService.h"

#include "anm/api/anmAPI.h"
#include "phy/world/Physics.h"
#include "sal/display/IDisplay.h"
#include "sal/display/egl/Display.h"
#include "sal/display/CReferenceResolution.h"
#include "snd/soft/Device.h"
#include "vyn/GuiDebug.h"

namespace qor::enginetest {
namespace {

using EngineSetup = CEngineFixture;

// With no .Display, .Camera or .ClearColor entry to read, the engine supplies the values checked
// here itself. Changing a default means changing these numbers, and the same fall-backs turn up
// again in the wrong-kind and clear-colour tests below.
TEST_F(EngineSetup, WithoutDisplayEntryTheDefaultsApply)
{
    ASSERT_TRUE(Start(""));
    // Asserted rather than expected, because the lines below dereference the display.
    ASSERT_NE(mEngine.GetDisplay(), nullptr);
    EXPECT_EQ(mEngine.GetResolution().mAskedWidth, 1024);
    EXPECT_EQ(mEngine.GetResolution().mAskedHeight, 768);
    EXPECT_TRUE(mEngine.GetDisplay()->GetAutoRotate());
    EXPECT_EQ(mEngine.GetDisplay()->GetOrientation(), sal::IDisplay::eLandscape);
    // The reference resolution is the display's own size.
    EXPECT_EQ(mEngine.GetReferenceResolution().mReferenceWidth, mEngine.GetDisplay()->GetWidth());
    // Comparing with the display rather than with 768 keeps the test right on a display whose real
    // size differs from the asked one.
    EXPECT_EQ(mEngine.GetReferenceResolution().mReferenceHeight, mEngine.GetDisplay()->GetHeight());
    // The default camera and clear colour.
    EXPECT_FLOAT_EQ(mEngine.GetCamera().GetFOV(true), 0.53f);
    EXPECT_FLOAT_EQ(mEngine.GetCamera().GetNear(), 1.0f);
    EXPECT_FLOAT_EQ(mEngine.GetCamera().GetFar(), 2000.0f);
    EXPECT_TRUE(mEngine.GetCamera().IsVerticalFovAnimation()) << "the field of view is vertical";
    EXPECT_EQ(mEngine.GetClearColor(), gal::TColor(0.5f, 0.5f, 0.5f, 0.0f));
}

// Each entry is judged by itself: a value whose node kind does not fit falls back alone, while its
// neighbours are still taken. Good and bad values therefore stand side by side in the same
// dictionaries.
TEST_F(EngineSetup, ValuesOfTheWrongNodeKindKeepTheirDefaults)
{
    ASSERT_TRUE(Start(".Display { .Width 800.0 .Height 600 .EnableAutoRotation false"
                      "           .Reference { .Width 480 .Height -320 } }"
                      ".Camera { .FOV 1 .NEAR 0.5 .FAR \"far\" }"));
    // 800.0 is refused, not converted to 800, so the width stays 1024 while the integer 600 next
    // to it is taken: the engine asks for 1024 by 600.
    EXPECT_EQ(mEngine.GetResolution().mAskedWidth, 1024) << "a real is no unsigned size";
    EXPECT_EQ(mEngine.GetResolution().mAskedHeight, 600);
    EXPECT_FALSE(mEngine.GetDisplay()->GetAutoRotate());
    EXPECT_EQ(mEngine.GetReferenceResolution().mReferenceWidth, 480);
    // -320 is an integer but a negative one, so this height falls back to the display's own height
    // and not to a fixed number, while the width of 480 stands.
    EXPECT_EQ(mEngine.GetReferenceResolution().mReferenceHeight, mEngine.GetDisplay()->GetHeight()) << "a signed size";
    EXPECT_FLOAT_EQ(mEngine.GetCamera().GetFOV(true), 0.53f) << "an integer is no real";
    EXPECT_FLOAT_EQ(mEngine.GetCamera().GetNear(), 0.5f);
    // .FAR holds a string, so the default of 2000 remains. .NEAR is the one camera value taken,
    // which leaves a range of 0.5 to 2000.
    EXPECT_FLOAT_EQ(mEngine.GetCamera().GetFar(), 2000.0f);
}

// "Multisample" asks the headless display for the 4x surface a window has;
// absent or false, it draws plainly.
struct TMultisampleCase {
    const char* config;
    // Serves both as the request and as the expected outcome, since a context that offers
    // multisampling must show it exactly when asked.
    bool asked;
};

// GoogleTest builds a new fixture object for each parameter, so each case starts an engine of its
// own with its own configuration.
class EngineMultisample : public CEngineFixture, public ::testing::WithParamInterface<TMultisampleCase> {};

TEST_P(EngineMultisample, AsksTheHeadlessDisplayForItOnlyWhenSet)
{
    ASSERT_TRUE(Start(GetParam().config));
    // The pointer form of dynamic_cast gives null for another kind of display, which the assertion
    // then reports before the surface is read.
    const auto* display = dynamic_cast<const sal::CDisplay*>(mEngine.GetDisplay());
    ASSERT_NE(display, nullptr) << "a headless display";
    const sal::TGLSurface* surface = display->GetSurface();
    // A machine without OpenGL ES has no surface to inspect, so the case is skipped and does not
    // count as a failure.
    if (!surface) GTEST_SKIP() << "no OpenGL ES context";
    // Only the asking case may be skipped here. When multisampling was not asked for, the checks
    // below still run, so an unwanted multisampled surface fails the test.
    if (GetParam().asked && !surface->mMultisample) GTEST_SKIP() << "this context offers no 4x multisampling";
    EXPECT_EQ(surface->mMultisample, GetParam().asked);
    // OpenGL ES keeps the name 0 for the default framebuffer, so a non-zero name means that a
    // separate framebuffer object exists for the samples. The flag and the object have to agree.
    EXPECT_EQ(surface->mMSFramebuffer != 0u, GetParam().asked);
}

// No name generator is given, so the cases are numbered from 0 in this order, and a failure
// reported for /2 is the one that asks for multisampling.
INSTANTIATE_TEST_SUITE_P(Cases, EngineMultisample,
                         ::testing::Values(TMultisampleCase{"", false},
                                           TMultisampleCase{".Display { .Multisample false }", false},
                                           TMultisampleCase{".Display { .Multisample true }", true}));

TEST_F(EngineSetup, CameraAspectIsTheOrientedFrame)
{
    ASSERT_TRUE(Start(""));
    const float w = static_cast<float>(mEngine.GetDisplay()->GetOrientedWidth());
    const float h = static_cast<float>(mEngine.GetDisplay()->GetOrientedHeight());
    // A zero height would make the expected ratio infinite or NaN, so it stops the test first. A
    // frame of 1024 by 768, for instance, gives an aspect of about 1.333.
    ASSERT_GT(h, 0.0f);
    EXPECT_FLOAT_EQ(mEngine.GetCamera().GetAspect(), w / h);
}

struct TClearCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    const char* config;
    gal::TColor expected;
};

class EngineClearColor : public CEngineFixture, public ::testing::WithParamInterface<TClearCase> {};

TEST_P(EngineClearColor, ReadsFourRealsOrTheDefault)
{
    ASSERT_TRUE(Start(GetParam().config));
    EXPECT_EQ(mEngine.GetClearColor(), GetParam().expected);
}

// There are two levels of fall-back. A wrong container or a count other than four gives the whole
// default, with alpha 0. In a sequence of four, a wrong element is replaced alone by 0.5, alpha
// included: IntegerThird keeps 0.1, 0.2 and 0.4 around a 0.5, and TypedIntegers ends with alpha
// 0.5 where the whole default has 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineClearColor,
    ::testing::Values(TClearCase{"FourReals", ".ClearColor [ 0.1 0.2 0.3 0.4 ]", {0.1f, 0.2f, 0.3f, 0.4f}},
                      TClearCase{"ThreeElements", ".ClearColor [ 0.1 0.2 0.3 ]", {0.5f, 0.5f, 0.5f, 0.0f}},
                      TClearCase{"FiveElements", ".ClearColor [ 0.1 0.2 0.3 0.4 0.5 ]", {0.5f, 0.5f, 0.5f, 0.0f}},
                      TClearCase{"IntegerThird", ".ClearColor [ 0.1 0.2 1 0.4 ]", {0.1f, 0.2f, 0.5f, 0.4f}},
                      TClearCase{"NotAnArray", ".ClearColor 0.25", {0.5f, 0.5f, 0.5f, 0.0f}},
                      TClearCase{"TypedReals", ".ClearColor < 0.1 0.2 0.3 0.4 >", {0.1f, 0.2f, 0.3f, 0.4f}},
                      TClearCase{"TypedIntegers", ".ClearColor < +1 +0 +0 +1 >", {0.5f, 0.5f, 0.5f, 0.5f}},
                      TClearCase{"Dictionary", ".ClearColor { .a 1.0 .b 1.0 .c 1.0 .d 1.0 }", {0.5f, 0.5f, 0.5f, 0.0f}},
                      TClearCase{"Missing", "", {0.5f, 0.5f, 0.5f, 0.0f}}),
    [](const ::testing::TestParamInfo<TClearCase>& info) { return std::string(info.param.name); });

TEST_F(EngineSetup, AStartedEngineHoldsItsPartsAndProcesses)
{
    ASSERT_TRUE(Start(""));
    EXPECT_TRUE(mEngine.IsRunning());
    EXPECT_EQ(mEngine.GetRenderAPI(), mGraphics.Api());
    EXPECT_EQ(mGraphics.mDisplay, mEngine.GetDisplay());
    ASSERT_NE(mEngine.GetAnimation(), nullptr);
    // The module can be reached directly and through the animation parts, and both ways have to
    // lead to the same object.
    EXPECT_EQ(mEngine.GetAnimationParts()->GetAPI(), mEngine.GetAnimation());
    EXPECT_TRUE(mEngine.GetPhysics().IsOk());
    EXPECT_TRUE(mEngine.GetDebugDesktop().IsOk());
    EXPECT_TRUE(mEngine.GetSndDevice().IsOk());
    EXPECT_FALSE(mEngine.GetMediaLibrary().IsEmpty());
    // The graphics root with its manager, world and GUI; the scene and the
    // camera come from the world.
    ASSERT_TRUE(mEngine.GetAPI().IsOk());
    EXPECT_EQ(mEngine.GetAPI().Get()->GetRenderAPI(), mEngine.GetRenderAPI());
    // The engine hands out the manager, world and GUI itself as well as through the graphics root.
    // These checks would catch a second set made beside the root's own.
    EXPECT_EQ(mEngine.GetManager(), mEngine.GetAPI().GetManager());
    EXPECT_EQ(mEngine.GetWorld(), mEngine.GetAPI().GetWorld());
    EXPECT_EQ(mEngine.GetGfxGui(), mEngine.GetAPI().GetGui());
    EXPECT_TRUE(mEngine.GetScene().GetName() == HStrNS("Default"));
    EXPECT_EQ(mEngine.GetScene().GetParentWorld(), mEngine.GetWorld());
    EXPECT_TRUE(mEngine.GetCamera().GetName() == HStrNS("Camera"));

    // Layers in drawing order: scene, sprites, debug; one object each.
    struct TLayer {
        const char* name;
        gfx::CGuiObj* obj;
        const char* objName;
        std::uint32_t kind;
    };
    // The position in this table is the layer's index in the GUI, so a change in drawing order or
    // an added layer has to be made here too.
    const TLayer expected[] = {
        {"SceneDraw", mEngine.GetSceneDrawObj().Get(), "Render", gfx::CGuiObj::eSceneDraw},
        {"SpriteGui", mEngine.GetSpriteBatchObj().Get(), "SpriteGui", gfx::CGuiObj::eSpriteBatch},
        {"DebugGui", mEngine.GetDebugObj().Get(), "", gfx::CGuiObj::eDebugObj},
    };
    // Must hold before the loop, which fetches layers 0 to 2 and reads as many rows of the table.
    ASSERT_EQ(mEngine.GetGfxGui().GetNumLayers(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        const gfxGuiLayer layer = mEngine.GetGfxGui().GetLayerByIdx(i);
        EXPECT_TRUE(layer.GetName() == HStrNS(expected[i].name)) << expected[i].name;
        ASSERT_EQ(layer.GetNumObject(), 1u) << expected[i].name;
        const gfxGuiObj obj = layer.GetObjectByIdx(0);
        // Without this, a null handle in the engine would match a null object in the layer and the
        // comparison below would pass.
        ASSERT_NE(expected[i].obj, nullptr) << expected[i].name;
        EXPECT_EQ(obj.Get(), expected[i].obj) << expected[i].name;
        EXPECT_TRUE(obj.GetName() == HStrNS(expected[i].objName)) << expected[i].name;
        EXPECT_EQ(obj.Get()->GetType(), expected[i].kind) << expected[i].name;
        EXPECT_TRUE(obj.IsEnabled());
    }
    // The scene-drawing object draws the scene from the camera through the
    // render service "Default".
    EXPECT_EQ(mEngine.GetSceneDrawObj().GetRenderCamera(), mEngine.GetCamera());
    EXPECT_EQ(mEngine.GetSceneDrawObj().GetCullCamera(), mEngine.GetCamera());
    EXPECT_EQ(mEngine.GetSceneDrawObj().GetScene(), mEngine.GetScene());
    // The class of the object is tested because a handle that is merely valid would not tell which
    // render service made it.
    EXPECT_NE(dynamic_cast<gfx::CDefaultRenderService*>(mEngine.GetSceneDrawObj().Get()), nullptr)
        << "drawn through the \"Default\" service";
    ASSERT_TRUE(mRenderer);
    // Draws once by hand into the API's own target, without a scheduler pass. The renderer's
    // camera is read only after this call has succeeded.
    EXPECT_TRUE(mEngine.GetSceneDrawObj().Render(mEngine.GetRenderAPI()->GetRenderTarget()));
    EXPECT_EQ(mRenderer->mCamera, mEngine.GetCamera().Get()) << "through the current preset's renderer";
    // The sprite batch waits with the modes of a fresh batch.
    EXPECT_EQ(mEngine.GetSpriteBatchObj().Get()->GetBlendMode(), 0u);
    // Debug text: built-in font 0, white with alpha 0, mode 1; the camera.
    gfx::CGuiDebugObj* debug = mEngine.GetDebugObj().Get();
    EXPECT_EQ(debug->GetTextHandler().GetFontType(), gfx::CGuiTextHandler::font8By13);
    EXPECT_EQ(debug->GetTextHandler().GetStrokeColor(), GVec4<float>(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(debug->GetTextHandler().GetStroke(), gfx::CGuiTextHandler::strokeOutline);
    EXPECT_EQ(debug->GetCamera(), mEngine.GetCamera().Get());
    // The global list holds the address of the engine's own member, not of a copy. It must be
    // emptied before the engine goes away, which the End and failed-start tests check.
    EXPECT_EQ(vyn::dbg::GetFirstGuiDebugObj(), &mEngine.GetDebugObj());

    // Render: every pass, 0x1000. The scene's logic update is no process of
    // the engine's: the application's logic step calls it.
    const auto* render = mScheduler.GetInfo(mEngine.GetRenderProcess());
    // The process is looked up by the identifier the engine keeps, and a null result stops the
    // test before its type and priority are read.
    ASSERT_TRUE(render);
    EXPECT_EQ(render->mType, vyn::time::CScheduler::eVariableStep);
    EXPECT_EQ(render->mPriority, 0x1000u);
    EXPECT_EQ(mEngine.GetRenderPriority(), 0x1000u);
}

TEST_F(EngineSetup, EndReleasesEverythingAndDisconnects)
{
    ASSERT_TRUE(Start(""));
    mEngine.End();
    EXPECT_FALSE(mEngine.IsRunning());
    EXPECT_EQ(mEngine.GetDisplay(), nullptr);
    EXPECT_EQ(mEngine.GetRenderAPI(), nullptr);
    // An exact count: the render API has to be destroyed once, neither left alive nor destroyed
    // again.
    EXPECT_EQ(mGraphics.mDestroyed, 1);
    EXPECT_FALSE(mEngine.GetAPI().IsOk());
    EXPECT_FALSE(mEngine.GetScene().IsOk());
    EXPECT_FALSE(mEngine.GetGfxGui().IsOk());
    EXPECT_FALSE(mEngine.GetSceneDrawObj().IsOk());
    EXPECT_TRUE(mEngine.GetSndAPI().IsEmpty());
    EXPECT_FALSE(mEngine.GetDebugDesktop().IsOk());
    EXPECT_EQ(vyn::dbg::GetFirstGuiDebugObj(), nullptr);
    EXPECT_EQ(mEngine.GetAnimation(), nullptr) << "the module this engine made";
    // The parts object stays after End and only its link to the module is cleared, so code that
    // still holds the parts finds null there.
    ASSERT_NE(mEngine.GetAnimationParts(), nullptr);
    EXPECT_EQ(mEngine.GetAnimationParts()->GetAPI(), nullptr);
    EXPECT_FALSE(mEngine.GetPhysics().IsOk());
    EXPECT_FALSE(Connected(&CEngine::Render));
    EXPECT_EQ(mEngine.GetScheduler(), nullptr);
    // With no render process left, the priority reads 0 instead of the 0x1000 of a started engine.
    EXPECT_EQ(mEngine.GetRenderPriority(), 0u);
    mEngine.End(); // twice is harmless
    // And it starts again.
    ASSERT_TRUE(Start(""));
    // The same engine object is started again on the same scheduler, so End must have left it in a
    // state from which Init can connect Render anew.
    EXPECT_TRUE(Connected(&CEngine::Render));
}

// The engine's camera and an animation playing on it are gone once End
// returns, before the animation module the engine made ends: nothing the
// engine kept (its debug-drawing object holds the camera too) outlives it.
TEST_F(EngineSetup, EndFreesTheCameraAndTheAnimationPlayingOnIt)
{
    ASSERT_TRUE(Start(""));
    // A reference to the engine's own handle. A copy could keep the camera alive past End and
    // spoil the count of live frames below.
    gfxScnCam& camera = mEngine.GetCamera();
    ASSERT_TRUE(camera.IsOk());
    const std::vector<float> fovs = {0.5f, 1.0f, 1.5f, 2.0f};
    // The child node bears the name "Camera", the one the engine's camera has, and carries the Fov
    // property that the four values animate.
    const anmtest::HNode head{"Root", {}, {anmtest::HNode{"Camera", {{"Fov", anmtest::U(0)}}}}};
    codectest::CTestAnim zoom;
    ASSERT_TRUE(playertest::LoadAnim(
        codectest::AnimDoc(anmtest::Props(10, 4), anmtest::HeadArray({head}),
                           codectest::D({{"Fov", codectest::RawBlock<float>("RawFloatSample", fovs, {0})}}),
                           codectest::D({})),
        zoom, mEngine.GetAnimationParts(), anmtest::FileOf("zoom")));
    // Makes sure the animation really plays on the camera. If it had been refused, the rest would
    // pass without testing the order of release.
    ASSERT_GT(camera.GetPropAnim().SetAnimation(playertest::RefOf(zoom), playertest::Info()), 0);

    // Held by the test itself, because the world has to be asked for its frames after End has let
    // go of the engine's parts.
    const gfxWorld world = mEngine.GetWorld();
    mEngine.End();
    EXPECT_FALSE(mEngine.GetDebugObj().IsOk());
    EXPECT_EQ(world.Get()->GetLiveFrameCount(), 0u) << "the camera outlived the engine";
}

TEST_F(EngineSetup, EndOnANeverStartedEngineIsHarmless)
{
    // A separate engine on which Init was never called, so End meets nothing but the members'
    // initial state.
    CEngine engine;
    engine.End();
    EXPECT_EQ(engine.GetDisplay(), nullptr);
    EXPECT_FALSE(engine.IsRunning());
}

TEST_F(EngineSetup, NullSchedulerOrResourceManagerFailsWithNothingConnected)
{
    CConfigDoc config("{ }");
    EXPECT_FALSE(mEngine.Init(nullptr, &mResManager, config.mRoot));
    // Each pointer is null in turn with the other one valid, so neither check can hide behind the
    // other.
    EXPECT_FALSE(mEngine.Init(&mScheduler, nullptr, config.mRoot));
    EXPECT_FALSE(Connected(&CEngine::Render));
    EXPECT_EQ(mEngine.GetDisplay(), nullptr);
    EXPECT_TRUE(Trace().empty());
    // One line for each of the two refused calls.
    ASSERT_EQ(mLog.mLines.size(), 2u);
    EXPECT_NE(mLog.mLines[0].find("CEngine::Init failed"), std::string::npos);
}

// A start that fails part-way is torn down whole, its processes included,
// and the reason is written to the log.
struct TFailCase {
    const char* name;
    const char* config;
    // Makes the fixture's graphics layer refuse to create a render API, which no configuration
    // text here does.
    bool failCreate;
};

class EngineFailedStart : public CEngineFixture, public ::testing::WithParamInterface<TFailCase> {};

TEST_P(EngineFailedStart, LeavesNothingBehind)
{
    // Has to be set before Start, since the render API is created during it.
    mGraphics.mFailCreate = GetParam().failCreate;
    EXPECT_FALSE(Start(GetParam().config));
    EXPECT_FALSE(mEngine.IsRunning());
    EXPECT_FALSE(Connected(&CEngine::Render));
    EXPECT_EQ(mEngine.GetRenderProcess(), CEngine::kNoProcess);
    EXPECT_EQ(mEngine.GetDisplay(), nullptr);
    EXPECT_EQ(mEngine.GetRenderAPI(), nullptr);
    // Shows how far each start came. With failCreate there was no API to destroy, so the count is
    // 0; a bad preset is found after the API was made, so that one has to be destroyed once.
    EXPECT_EQ(mGraphics.mDestroyed, GetParam().failCreate ? 0 : 1);
    EXPECT_FALSE(mEngine.GetAPI().IsOk());
    EXPECT_FALSE(mEngine.GetScene().IsOk());
    EXPECT_EQ(vyn::dbg::GetFirstGuiDebugObj(), nullptr);
    EXPECT_EQ(mEngine.GetAnimation(), nullptr);
    EXPECT_FALSE(mEngine.GetPhysics().IsOk());
    ASSERT_EQ(mLog.mLines.size(), 1u);
    EXPECT_NE(mLog.mLines[0].find("CEngine::Init failed"), std::string::npos);

    // A pass of the scheduler afterwards runs nothing of the engine.
    mScheduler.Update();
    // Counts the "begin" entries in the trace: a render process left in the scheduler would start
    // a frame on the torn-down engine.
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "begin"), 0);
}

// The first case fails at the graphics device, the other two at the render preset, so the teardown
// is tested from an early and from a later point.
INSTANTIATE_TEST_SUITE_P(Cases, EngineFailedStart,
                         ::testing::Values(TFailCase{"NoGraphicsDevice", "", true},
                                           TFailCase{"PresetWithoutName", ".RenderPreset { .Config { } }", false},
                                           TFailCase{"PresetWithBadShadows",
                                                     ".RenderPreset { .Name 'X' .Config { .Shadows { } } }", false}),
                         [](const ::testing::TestParamInfo<TFailCase>& info) { return std::string(info.param.name); });

TEST_F(EngineSetup, WithoutAGraphicsLayerTheEngineRunsWithoutDrawing)
{
    CConfigDoc config("{ }");
    CEngine engine;
    // Init is called directly on a local engine, and it must succeed: a lacking graphics layer is
    // no failed start, unlike a layer that cannot create its API.
    ASSERT_TRUE(engine.Init(&mScheduler, &mResManager, config.mRoot));
    EXPECT_EQ(engine.GetRenderAPI(), nullptr);
    // Said once, plainly, rather than left to a blank screen.
    ASSERT_EQ(mLog.mLines.size(), 1u);
    EXPECT_NE(mLog.mLines[0].find("no graphics layer"), std::string::npos) << mLog.mLines[0];
    // No render API, so no graphics root and nothing made of it.
    EXPECT_FALSE(engine.GetAPI().IsOk());
    EXPECT_FALSE(engine.GetScene().IsOk());
    EXPECT_FALSE(engine.GetGfxGui().IsOk());
    EXPECT_FALSE(engine.GetSceneDrawObj().IsOk());
    EXPECT_EQ(vyn::dbg::GetFirstGuiDebugObj(), nullptr);
    // Frames still run sound and the game's callbacks.
    engine.Render(16, mScheduler);
    // Render and UpdateScene are called by hand, once each, so the sound device's count of exactly
    // 1 does not depend on scheduler timing.
    engine.UpdateScene(MakeStepRecord(50));
    EXPECT_EQ(static_cast<snd::CDevice*>(engine.GetSndDevice().Get())->GetUpdateCount(), 1u);
    // Still empty after a whole frame, so nothing was drawn.
    EXPECT_TRUE(Trace().empty());
}

} // namespace
} // namespace qor::enginetest
