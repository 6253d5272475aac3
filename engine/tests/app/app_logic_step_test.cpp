// The application's logic step: input devices, game states, modules and the
// scene's logic update, in that order, each handed the step's record; what a
// module asks for during its step is animated by the same step's scene
// update.
#include "../files/TempFolder.h"
#include "gamestate_fixture.h"
#include "gfx/api/gfxScene.h"
#include "gut/app/DeviceGraphics.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "sal/display/ScreenInfo.h"
#include "sal/egl/EGLContext.h"
#include "sal/platform/Folders.h"

namespace gstest {
namespace {

using qor::CGameStates;

// Notes the state current when the scene is updated, and the step it is
// updated by.
struct CSceneProbe {
    CGameStates* mStates = nullptr;
    TLog* mLog = nullptr;
    void OnUpdate(qor::gfxScene, int step)
    {
        mLog->push_back(std::string("scene:") + mStates->GetCurrentStateName().c_str() + " " + std::to_string(step));
    }
};

class AppLogicStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qor::sal::egl::CEGLContext probe;
        if (!probe.InitHeadless(16, 16)) GTEST_SKIP() << "no headless OpenGL ES 2.0 context: " << probe.LastError();
        qor::sal::TScreenInfo screen;
        screen.mWidthPoints = 64;
        screen.mHeightPoints = 32;
        screen.mRenderFactor = 1.0f;
        qor::sal::SetScreenInfo(screen);
        ASSERT_TRUE(mData.Ok() && mSave.Ok());
        EXPECT_TRUE(qor::sal::SetAppReadPath(mData.Path().c_str()));
        EXPECT_TRUE(qor::sal::SetAppWritePath(mSave.Path().c_str()));
        mApp = qor::vyn::mem::New<qor::CGameApp>(&mGraphics);
        ASSERT_NE(mApp, nullptr);
        ASSERT_TRUE(mApp->Init());
        ASSERT_TRUE(mApp->GetEngine()->GetScene().IsOk());

        // "first" leaves for "second" on its clock's first second (0); "go"
        // leads on to "third".
        mStates = qor::vyn::mem::New<CGameStates>(nullptr, mApp->GetModuleManager());
        mApp->RegisterService(mStates);
        ASSERT_TRUE(mStates->AddState("first").mActions.push_back({Name("clock"), Name("second"), 0}));
        ASSERT_TRUE(mStates->AddState("second").mActions.push_back({Name("go"), Name("third"), 0}));
        mStates->AddState("third");

        mProbe = qor::vyn::mem::New<CTestModule>("Probe", &mLog);
        mProbe->mOnUpdate = [this] {
            mProbe->Note(mStates->GetCurrentStateName().c_str());
            (void)mStates->RaiseAction("go");
        };
        qor::CGameModuleManager& modules = *mApp->GetModuleManager();
        modules.EnableModule(modules.AddGameModule(mProbe));

        mScene = CSceneProbe{mStates, &mLog};
        mApp->GetEngine()->GetScene().RegisterPreUpdate(qor::gfxScene::TListener(&mScene, &CSceneProbe::OnUpdate));
    }
    void TearDown() override
    {
        if (mApp) {
            mApp->GetEngine()->GetScene().UnRegisterPreUpdate(
                qor::gfxScene::TListener(&mScene, &CSceneProbe::OnUpdate));
            mApp->End();
        }
        EXPECT_TRUE(qor::sal::SetAppReadPath(nullptr));
        EXPECT_TRUE(qor::sal::SetAppWritePath(nullptr));
    }

    qor::vyn::time::CManualTimeSource mClock;
    qor::vyn::time::CScopedTimeSource mClockScope{mClock};
    CTempFolder mData, mSave;
    qor::CDeviceGraphics mGraphics;
    qor::CGameApp* mApp = nullptr;
    CGameStates* mStates = nullptr;
    CTestModule* mProbe = nullptr;
    CSceneProbe mScene;
    TLog mLog;
};

TEST_F(AppLogicStepTest, AModulesRequestIsAnimatedByTheSameStepsSceneUpdate)
{
    ASSERT_TRUE(mStates->SetState("first"));
    mLog.clear();
    mApp->RunLogicStep(qor::MakeStepRecord(50, 7));
    // The states' clock ran before the module (it saw "second"), and the
    // scene update after it saw the state the module asked for, by the
    // step's length.
    EXPECT_EQ(mLog, (TLog{"Probe:second", "scene:third 50"}));
    EXPECT_EQ(mProbe->mLastStep.mStepNumber, 7u);
    EXPECT_EQ(mStates->GetStateClock(), 0);
}

TEST_F(AppLogicStepTest, TheSchedulerRunsTheLogicStepOncePerPeriod)
{
    ASSERT_TRUE(mStates->SetState("first"));
    mApp->GetScheduler().SetTimePaused(true);
    mLog.clear();
    mApp->UpdateStep(50);
    // The frame's own scene update (for drawing) may follow; the logic step
    // comes first.
    ASSERT_GE(mLog.size(), 2u);
    EXPECT_EQ(TLog(mLog.begin(), mLog.begin() + 2), (TLog{"Probe:second", "scene:third 50"}));
    const std::uint32_t first = mProbe->mLastStep.mStepNumber;

    mApp->UpdateStep(100);
    EXPECT_EQ(mProbe->mUpdates, 3);
    EXPECT_EQ(mProbe->mLastStep.mStepMs, 50u);
    EXPECT_EQ(mProbe->mLastStep.mStepNumber, first + 2);
    EXPECT_EQ(mStates->GetStateClock(), 100);
}

} // namespace
} // namespace gstest
