// Engine service set-up and shut-down: what the configuration decides, what
// a started engine holds, and that a failed start leaves nothing behind.
#include "engine_fixture.h"

#include "anm/api/anmAPI.h"
#include "gut/app/PhysicsSeam.h"
#include "sal/display/IDisplay.h"
#include "sal/display/ReferenceResolution.h"
#include "vyn/dbg/GuiDebug.h"

namespace qor::enginetest {
namespace {

using EngineSetup = CEngineFixture;

TEST_F(EngineSetup, WithoutDisplayEntryTheDefaultsApply)
{
    ASSERT_TRUE(Start(""));
    ASSERT_NE(mEngine.mDisplay, nullptr);
    EXPECT_EQ(mEngine.GetResolution().mAskedWidth, 1024);
    EXPECT_EQ(mEngine.GetResolution().mAskedHeight, 768);
    EXPECT_TRUE(mEngine.mDisplay->GetAutoRotate());
    EXPECT_EQ(mEngine.mDisplay->GetOrientation(), sal::IDisplay::eLandscape);
    // The reference resolution is the display's own size.
    EXPECT_EQ(sal::ReferenceResolution::mReferenceWidth, mEngine.mDisplay->GetWidth());
    EXPECT_EQ(sal::ReferenceResolution::mReferenceHeight, mEngine.mDisplay->GetHeight());
    // The default camera and clear colour.
    EXPECT_FLOAT_EQ(mEngine.mCamera->mFOV, 0.53f);
    EXPECT_FLOAT_EQ(mEngine.mCamera->mNear, 1.0f);
    EXPECT_FLOAT_EQ(mEngine.mCamera->mFar, 2000.0f);
    EXPECT_TRUE(mEngine.mCamera->mVerticalFOV);
    EXPECT_EQ(mEngine.mClearColor, gal::TColor(0.5f, 0.5f, 0.5f, 0.0f));
}

TEST_F(EngineSetup, ValuesOfTheWrongNodeKindKeepTheirDefaults)
{
    ASSERT_TRUE(Start(".Display { .Width 800.0 .Height 600 .EnableAutoRotation false"
                      "           .Reference { .Width 480 .Height -320 } }"
                      ".Camera { .FOV 1 .NEAR 0.5 .FAR \"far\" }"));
    EXPECT_EQ(mEngine.GetResolution().mAskedWidth, 1024) << "a real is no unsigned size";
    EXPECT_EQ(mEngine.GetResolution().mAskedHeight, 600);
    EXPECT_FALSE(mEngine.mDisplay->GetAutoRotate());
    EXPECT_EQ(sal::ReferenceResolution::mReferenceWidth, 480);
    EXPECT_EQ(sal::ReferenceResolution::mReferenceHeight, mEngine.mDisplay->GetHeight()) << "a signed size";
    EXPECT_FLOAT_EQ(mEngine.mCamera->mFOV, 0.53f) << "an integer is no real";
    EXPECT_FLOAT_EQ(mEngine.mCamera->mNear, 0.5f);
    EXPECT_FLOAT_EQ(mEngine.mCamera->mFar, 2000.0f);
}

TEST_F(EngineSetup, CameraAspectIsTheOrientedFrame)
{
    ASSERT_TRUE(Start(""));
    const float w = static_cast<float>(mEngine.mDisplay->GetOrientedWidth());
    const float h = static_cast<float>(mEngine.mDisplay->GetOrientedHeight());
    ASSERT_GT(h, 0.0f);
    EXPECT_FLOAT_EQ(mEngine.mCamera->mAspect, w / h);
}

struct TClearCase {
    const char* name;
    const char* config;
    gal::TColor expected;
};

class EngineClearColor : public CEngineFixture, public ::testing::WithParamInterface<TClearCase> {};

TEST_P(EngineClearColor, ReadsFourRealsOrTheDefault)
{
    ASSERT_TRUE(Start(GetParam().config));
    EXPECT_EQ(mEngine.mClearColor, GetParam().expected);
}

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
    EXPECT_EQ(mEngine.mRenderAPI, mGraphics.Api());
    EXPECT_EQ(mGraphics.mDisplay, mEngine.mDisplay);
    EXPECT_TRUE(anmAPI::IsOk());
    EXPECT_TRUE(phyAPI::IsOk());
    EXPECT_FALSE(mEngine.mDebugDesktop.IsEmpty());
    EXPECT_TRUE(mEngine.mSndDevice.IsOk());
    EXPECT_FALSE(mEngine.mMediaLibrary.IsEmpty());
    EXPECT_EQ(mEngine.mScene->mName, HStrNS("Default"));

    // Layers in drawing order: scene, sprites, debug.
    const auto& layers = mEngine.mGui->mLayers;
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0]->mName, HStrNS("SceneDraw"));
    EXPECT_EQ(layers[1]->mName, HStrNS("SpriteGui"));
    EXPECT_EQ(layers[2]->mName, HStrNS("DebugGui"));
    ASSERT_EQ(layers[0]->mObjects.size(), 1u);
    EXPECT_EQ(layers[0]->mObjects[0].get(), mEngine.mSceneDrawObj.Get());
    EXPECT_EQ(mEngine.mSceneDrawObj->mName, HStrNS("Render"));
    EXPECT_EQ(mEngine.mSceneDrawObj->mRenderService, HStrNS("Default"));
    EXPECT_EQ(mEngine.mSceneDrawObj->mCamera.get(), mEngine.mCamera.Get());
    EXPECT_EQ(mEngine.mSceneDrawObj->mScene.get(), mEngine.mScene.Get());
    EXPECT_EQ(layers[1]->mObjects[0].get(), mEngine.mSpriteBatchObj.Get());
    EXPECT_EQ(layers[2]->mObjects[0].get(), mEngine.mDebugObj.Get());
    EXPECT_TRUE(mEngine.mDebugObj->mTextReady);
    EXPECT_EQ(mEngine.mDebugObj->mTextColor, GVec4<float>(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(mEngine.mDebugObj->mTextMode, 1u);
    EXPECT_EQ(mEngine.mDebugObj->mCamera.get(), mEngine.mCamera.Get());
    EXPECT_EQ(vyn::dbg::GetFirstGuiDebugObj(), &mEngine.mDebugObj);

    // Update: periodic, 50 ms, 0x4000; Render: every pass, 0x1000.
    const auto* update = mScheduler.GetInfo(mEngine.mUpdateProcess);
    const auto* render = mScheduler.GetInfo(mEngine.mRenderProcess);
    ASSERT_TRUE(update && render);
    EXPECT_EQ(update->mType, vyn::time::CScheduler::eFixedStep);
    EXPECT_EQ(update->mPeriod, 50u);
    EXPECT_EQ(update->mPriority, 0x4000u);
    EXPECT_EQ(render->mType, vyn::time::CScheduler::eVariableStep);
    EXPECT_EQ(render->mPriority, 0x1000u);
    EXPECT_EQ(mEngine.GetUpdatePeriod(), 50u);
    EXPECT_EQ(mEngine.GetUpdatePriority(), 0x4000u);
}

TEST_F(EngineSetup, EndReleasesEverythingAndDisconnects)
{
    ASSERT_TRUE(Start(""));
    mEngine.End();
    EXPECT_FALSE(mEngine.IsRunning());
    EXPECT_EQ(mEngine.mDisplay, nullptr);
    EXPECT_EQ(mEngine.mRenderAPI, nullptr);
    EXPECT_EQ(mGraphics.mDestroyed, 1);
    EXPECT_TRUE(mEngine.mAPI.IsEmpty());
    EXPECT_TRUE(mEngine.mScene.IsEmpty());
    EXPECT_TRUE(mEngine.mSndAPI.IsEmpty());
    EXPECT_TRUE(mEngine.mDebugDesktop.IsEmpty());
    EXPECT_EQ(vyn::dbg::GetFirstGuiDebugObj(), nullptr);
    EXPECT_FALSE(anmAPI::IsOk()) << "the module this engine made";
    EXPECT_FALSE(phyAPI::IsOk());
    EXPECT_FALSE(Connected(&CEngine::Update));
    EXPECT_FALSE(Connected(&CEngine::Render));
    EXPECT_EQ(mEngine.mScheduler, nullptr);
    EXPECT_EQ(mEngine.GetUpdatePeriod(), 0u);
    mEngine.End(); // twice is harmless
    // And it starts again.
    ASSERT_TRUE(Start(""));
    EXPECT_TRUE(Connected(&CEngine::Update));
}

TEST_F(EngineSetup, EndOnANeverStartedEngineIsHarmless)
{
    CEngine engine;
    engine.End();
    EXPECT_EQ(engine.mDisplay, nullptr);
    EXPECT_FALSE(engine.IsRunning());
}

TEST_F(EngineSetup, NullSchedulerOrResourceManagerFailsWithNothingConnected)
{
    CConfigDoc config("{ }");
    EXPECT_FALSE(mEngine.Init(nullptr, &mResManager, config.mRoot));
    EXPECT_FALSE(mEngine.Init(&mScheduler, nullptr, config.mRoot));
    EXPECT_FALSE(Connected(&CEngine::Update));
    EXPECT_FALSE(Connected(&CEngine::Render));
    EXPECT_EQ(mEngine.mDisplay, nullptr);
    EXPECT_TRUE(Trace().empty());
    ASSERT_EQ(mLog.mLines.size(), 2u);
    EXPECT_NE(mLog.mLines[0].find("CEngine::Init failed"), std::string::npos);
}

// A start that fails part-way is torn down whole, its processes included,
// and the reason is written to the log.
struct TFailCase {
    const char* name;
    const char* config;
    bool failCreate;
};

class EngineFailedStart : public CEngineFixture, public ::testing::WithParamInterface<TFailCase> {};

TEST_P(EngineFailedStart, LeavesNothingBehind)
{
    mGraphics.mFailCreate = GetParam().failCreate;
    EXPECT_FALSE(Start(GetParam().config));
    EXPECT_FALSE(mEngine.IsRunning());
    EXPECT_FALSE(Connected(&CEngine::Update));
    EXPECT_FALSE(Connected(&CEngine::Render));
    EXPECT_EQ(mEngine.mUpdateProcess, CEngine::kNoProcess);
    EXPECT_EQ(mEngine.mDisplay, nullptr);
    EXPECT_EQ(mEngine.mRenderAPI, nullptr);
    EXPECT_EQ(mGraphics.mDestroyed, GetParam().failCreate ? 0 : 1);
    EXPECT_TRUE(mEngine.mAPI.IsEmpty());
    EXPECT_TRUE(mEngine.mScene.IsEmpty());
    EXPECT_EQ(vyn::dbg::GetFirstGuiDebugObj(), nullptr);
    EXPECT_FALSE(anmAPI::IsOk());
    EXPECT_FALSE(phyAPI::IsOk());
    ASSERT_EQ(mLog.mLines.size(), 1u);
    EXPECT_NE(mLog.mLines[0].find("CEngine::Init failed"), std::string::npos);

    // A pass of the scheduler afterwards runs nothing of the engine.
    mScheduler.Update();
    EXPECT_EQ(std::count(Trace().begin(), Trace().end(), "begin"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineFailedStart,
    ::testing::Values(TFailCase{"NoGraphicsDevice", "", true},
                      TFailCase{"PresetWithoutName", ".RenderPreset { .Config { } }", false},
                      TFailCase{"PresetWithBadShadows", ".RenderPreset { .Name 'X' .Config { .Shadows { } } }", false}),
    [](const ::testing::TestParamInfo<TFailCase>& info) { return std::string(info.param.name); });

TEST_F(EngineSetup, WithoutAGraphicsLayerTheEngineRunsWithoutDrawing)
{
    SetEngineGraphics(nullptr);
    ASSERT_TRUE(Start(""));
    EXPECT_EQ(mEngine.mRenderAPI, nullptr);
    // Said once, plainly, rather than left to a blank screen.
    ASSERT_EQ(mLog.mLines.size(), 1u);
    EXPECT_NE(mLog.mLines[0].find("no graphics layer"), std::string::npos) << mLog.mLines[0];
    mEngine.Render(16, mScheduler);
    EXPECT_EQ(qortest::CSeamCalls::Active().Count(mEngine.mScene.Get(), "UpdateForRender"), 1u);
    EXPECT_TRUE(Trace().empty());
}

} // namespace
} // namespace qor::enginetest
