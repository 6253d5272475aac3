// The camera manager: choosing cameras and groups, the blend weight and its
// cuts, the field of view, the side offset, what reaches the engine camera,
// and the authored "cameras.config" run end to end from the package.
#include <cmath>
#include <limits>
#include <string>

#include "camera_fixture.h"
#include "game/BrevinarCameraManager.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"

namespace {

using namespace camtest;
using M = qor::CBrevinarCameraManager;
using G = qor::CBrevinarCameraGroup;
using playtest::HStr;

const char* const kConfig = R"({
    .cameras [
        { .Name Follow .Type Target .SmoothOnStart 1 .Eye [ 0.0 6.0 2.0 ] .LookAt [ 0.0 -4.0 1.0 ] }
        { .Name Zoom .Type Target .SmoothOnStart 1 .ChangeFOV 1 .Eye [ 0.0 6.0 2.0 ] }
        { .Name Still .Type Fixed .SmoothOnStart 1 .Eye [ 5.0 5.0 5.0 ] .LookAt [ 5.0 10.0 0.0 ] .Vibration 100 }
        { .Name Keep .Type Fixed .Override 1 .Eye [ 1.0 1.0 1.0 ] }
        { .Name IntroCamera .Type Intro .GradesPerFrame 1.0 .TimeMultiplier 1.0
          .Points [ [ 10.0 0.0 5.0 0.0 ] [ 10.0 40.0 5.0 0.0 ] ] }
        { .Name Duel .Type GoalKeeperToPlayer }
        { .Name Outside .Type ExternalCamera .Time 1.0 }
        { .Name G1 .Type Fixed .SmoothOnStart 1 .Eye [ 1.0 0.0 0.0 ] }
        { .Name G2 .Type Fixed .SmoothOnStart 1 .Eye [ 2.0 0.0 0.0 ] }
        { .Name G3 .Type Fixed .SmoothOnStart 1 .Eye [ 3.0 0.0 0.0 ] }
    ]
    .groups [
        { .Name Cycle .Start G1 .cameras [
            { .Name G1 .Time 0.1 .NextCamera G2 .ActiveCondition None }
            { .Name G2 .Time 0.1 .NextCamera G3 .ActiveCondition None }
            { .Name G3 .Time 0.1 .NextCamera G1 .ActiveCondition None } ] }
        { .Name Pair .Start G1 .cameras [
            { .Name G1 .Time 0.1 .NextCamera G2 .ActiveCondition Shoot }
            { .Name G2 .Time 0.1 .NextCamera G1 .ActiveCondition Shoot } ] }
    ]
    .defaults { .camera Follow }
})";

class CameraManager : public CCameraTest {
protected:
    void SetUp() override
    {
        CCameraTest::SetUp();
        M::lCamHisteresysSlow = false;
        mManager = std::make_unique<M>(&mView);
        ASSERT_TRUE(mManager->LoadDocument(Doc(kConfig)));
        mPlayer.mPlayfield = mRink.get();
        mKeeper.mPlayfield = mRink.get();
    }
    void TearDown() override
    {
        mManager.reset();
        CCameraTest::TearDown();
    }
    M& m() { return *mManager; }
    CViewRecorder mView;
    std::unique_ptr<M> mManager;
    CScriptedEntity mPlayer{"CPlayer"};
    CScriptedEntity mKeeper{"CGoalKeeper", {10.0f, 90.0f, 0.0f}};
};

TEST_F(CameraManager, ConstructionSetsTheInitialView)
{
    ASSERT_EQ(mView.mLines.size(), 1u);
    EXPECT_EQ(mView.mLines[0], "look 6.500 58.000 2.000 | 0.500 58.300 1.300 | 0.000 0.000 1.000 | 0");
    EXPECT_EQ(m().mHisteresysLevel, 1u);
    EXPECT_EQ(m().mOffset.mCurrent, 0.25f);
    EXPECT_EQ(M::mInstance, mManager.get());
}

TEST_F(CameraManager, UnknownNamesFallBackToTheDefaultCamera)
{
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Nobody"), &mPlayer, nullptr, false));
    EXPECT_EQ(m().mCurrentCamera->Name, HStr("Follow"));
    M bare(nullptr);
    EXPECT_FALSE(bare.SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, false));
    EXPECT_EQ(bare.mCurrentCamera, nullptr);
}

TEST_F(CameraManager, OverrideKeepsTheCameraUnlessForced)
{
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Keep"), nullptr, nullptr, false));
    (void)m().Update(50, G::None);
    // Not taken: false, but the kept camera gets the targets and restarts.
    m().mCurrentCamera->JustStarted = false;
    EXPECT_FALSE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, false));
    EXPECT_EQ(m().mCurrentCamera->Name, HStr("Keep"));
    EXPECT_EQ(m().mCurrentCamera->Target, &mPlayer);
    EXPECT_TRUE(m().mCurrentCamera->JustStarted);
    EXPECT_TRUE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, true));
    EXPECT_EQ(m().mCurrentCamera->Name, HStr("Follow"));
}

TEST_F(CameraManager, GoalKeeperToPlayerTakesItsTargetsSwapped)
{
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Duel"), &mPlayer, &mKeeper, false));
    EXPECT_EQ(m().mCurrentCamera->Target, &mKeeper);
    EXPECT_EQ(m().mCurrentCamera->SecondTarget, &mPlayer);
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, &mKeeper, false));
    EXPECT_EQ(m().mCurrentCamera->Target, &mPlayer);
}

TEST_F(CameraManager, BlendWeightGrowsByLevelAndIsCutBySwitches)
{
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, false));
    m().mShared.mHisteresys = 0.5f;
    (void)m().Update(50, G::None);
    EXPECT_FLOAT_EQ(m().mShared.mHisteresys, 0.51f);   // the name was already seen: no cut
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Still"), nullptr, nullptr, false));
    (void)m().Update(50, G::None);
    EXPECT_FLOAT_EQ(m().mShared.mHisteresys, 0.01f);   // a cut, then one step
    // Requesting the current camera again: Init again, no cut.
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Still"), nullptr, nullptr, false));
    (void)m().Update(50, G::None);
    EXPECT_FLOAT_EQ(m().mShared.mHisteresys, 0.02f);
    // The intro camera keeps the weight.
    ASSERT_TRUE(m().SetCurrentCamera(HStr("IntroCamera"), nullptr, nullptr, false));
    (void)m().Update(50, G::None);
    EXPECT_FLOAT_EQ(m().mShared.mHisteresys, 0.03f);

    const struct {
        unsigned int level;
        float end;
    } levels[] = {{0, 1.0f}, {1, 0.96f}, {2, 0.30f}, {3, 0.03f}, {7, 0.0f}};
    for (const auto& l : levels) {
        m().mHisteresysLevel = l.level;
        m().mShared.mHisteresys = 0.0f;
        for (int i = 0; i < 300; ++i) (void)m().Update(50, G::None);
        EXPECT_NEAR(m().mShared.mHisteresys, l.end, 0.005f) << l.level;
    }
    m().mHisteresysLevel = 1;
    m().mShared.mHisteresys = 0.949f;
    (void)m().Update(50, G::None);
    (void)m().Update(50, G::None);
    EXPECT_FLOAT_EQ(m().mShared.mHisteresys, 0.959f);   // past 0.95, then stays
}

TEST_F(CameraManager, RestartBlendAndChangedFlagsCutWhenTheyChange)
{
    m().mCurrentCamera->NumStatesToStopWithADekeAndSpin = 2;
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, false));
    (void)m().Update(50, G::None);
    mPlayer.mState = 4;   // deke: freeze 2, then changed for 2
    std::string weights;
    for (int i = 0; i < 7; ++i) {
        m().mShared.mHisteresys = 0.5f;
        (void)m().Update(50, G::None);
        weights += m().mShared.mHisteresys < 0.1f ? "C" : "-";
    }
    // The changed flag rises after the freeze (cut) and falls (cut).
    EXPECT_EQ(weights, "---C-C-");
}

TEST_F(CameraManager, FieldOfViewByCounterAndForTheIntro)
{
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Zoom"), &mPlayer, nullptr, false));
    for (int i = 0; i < 25; ++i) (void)m().Update(50, G::None);
    EXPECT_EQ(m().mShared.mFOVCounter, 20u);
    EXPECT_FLOAT_EQ(m().mShared.mTargetFOV, 0.5f);
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, false));
    for (int i = 0; i < 5; ++i) (void)m().Update(50, G::None);
    EXPECT_EQ(m().mShared.mFOVCounter, 15u);
    EXPECT_FLOAT_EQ(m().mShared.mTargetFOV, 0.6f - 0.005f * 15.0f);
    ASSERT_TRUE(m().SetCurrentCamera(HStr("IntroCamera"), nullptr, nullptr, false));
    (void)m().Update(50, G::None);   // the first update jumps (no SmoothOnStart)
    (void)m().Update(50, G::None);
    EXPECT_EQ(m().mShared.mTargetFOV, 0.9f);
    const float before = m().mShared.mFOV;
    mView.mLines.clear();
    (void)m().Update(0, G::None);   // no time: no field of view, a jump
    EXPECT_EQ(m().mShared.mFOV, before);
    ASSERT_EQ(mView.mLines.size(), 1u);
    EXPECT_EQ(mView.mLastMs, 0);
}

TEST_F(CameraManager, VibrationIsAddedToTheEyeHandedOn)
{
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Still"), nullptr, nullptr, true));
    (void)m().Update(50, G::None);
    m().ForceUpdateWithoutSmoothness();
    (void)m().Update(50, G::None);
    const V3 d{mView.mLastEye.x - m().mShared.mEye.x, mView.mLastEye.y - m().mShared.mEye.y,
               mView.mLastEye.z - m().mShared.mEye.z};
    for (float f : {d.x, d.y, d.z}) EXPECT_TRUE(std::fabs(f - 0.1f) < 1e-5f || std::fabs(f - 0.2f) < 1e-5f) << f;
    EXPECT_EQ(mView.mLastMs, 50);
}

TEST_F(CameraManager, ExternalCameraNeverTouchesTheEngineCamera)
{
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Outside"), nullptr, nullptr, false));
    mView.mLines.clear();
    mView.mCurrentCalls = 0;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(m().Update(50, G::None));
    EXPECT_TRUE(mView.mLines.empty());
    EXPECT_EQ(mView.mCurrentCalls, 0);
}

TEST_F(CameraManager, CameraWithoutItsTargetLeavesTheViewStill)
{
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Follow"), nullptr, nullptr, false));
    const V3 eye = m().mShared.mEye;
    EXPECT_FALSE(m().Update(50, G::None));
    EXPECT_EQ(m().mShared.mEye, eye);
    ASSERT_FALSE(mView.mLines.empty());   // still told where to look
}

TEST_F(CameraManager, ViewThatOverflowsIsRefusedWhole)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct TCase {
        V3 eye, lookAt, up;
        bool taken;
    } cases[] = {
        {{inf, 5, 5}, {5, 10, 0}, {0, 0, 1}, false},
        {{5, 5, 5}, {5, nan, 0}, {0, 0, 1}, false},
        {{5, 5, 5}, {5, 10, 0}, {0, 0, -inf}, false},
        {{5, 5, 3e38f}, {-3e38f, 10, 0}, {0, 1e-40f, 1}, true},   // huge and subnormal are finite
    };
    for (const TCase& c : cases) {
        ASSERT_TRUE(m().SetCurrentCamera(HStr("Still"), nullptr, nullptr, true));
        qor::CBrevinarCamera* still = m().FindCamera(HStr("Still"));
        still->Vibration = still->VibrationLeft = 0;
        still->Eye = c.eye;
        still->LookAt = c.lookAt;
        still->Up = c.up;
        still->UseDefaultUp = false;
        m().mShared.mEyeTarget = V3(1, 2, 3);
        EXPECT_EQ(m().Update(50, G::None), c.taken);
        EXPECT_EQ(m().mShared.mEyeTarget, c.taken ? c.eye : V3(1, 2, 3));
        EXPECT_TRUE(std::isfinite(mView.mLastEye.x) && std::isfinite(mView.mLastEye.z));
    }
}

TEST_F(CameraManager, BlendSettlesSubnormalComponentsToZero)
{
    // Still looks at z = 0: the blend toward it from just above the smallest
    // normal float would leave a subnormal, which becomes a zero of its sign;
    // a normal result is the blend exactly.
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Still"), nullptr, nullptr, true));
    qor::CBrevinarCamera* still = m().FindCamera(HStr("Still"));
    still->Vibration = still->VibrationLeft = 0;
    (void)m().Update(50, G::None);
    struct TCase {
        float from, blended;
    } cases[] = {
        {1.5e-38f, 0.0f},
        {-1.5e-38f, -0.0f},
        {1e-40f, 0.0f},
        {2.5e-38f, 0.5f * 2.5e-38f},
        {3.0f, 1.5f},
    };
    for (const TCase& c : cases) {
        m().mShared.mLookAt.z = c.from;
        m().mShared.mHisteresys = 0.49f;   // one step of 0.01 before the blend
        ASSERT_TRUE(m().Update(50, G::None));
        EXPECT_EQ(m().mShared.mLookAt.z, c.blended) << c.from;
        EXPECT_EQ(std::signbit(m().mShared.mLookAt.z), std::signbit(c.blended)) << c.from;
        EXPECT_NE(std::fpclassify(m().mShared.mLookAt.z), FP_SUBNORMAL) << c.from;
    }
}

TEST_F(CameraManager, SmoothSettingAndReachedPosition)
{
    const std::size_t count = m().mCameras.size();
    m().SetCameraSmooth(HStr("Nobody"), true);   // unknown: nothing inserted
    EXPECT_EQ(m().mCameras.size(), count);
    m().SetCameraSmooth(HStr("Keep"), true);
    EXPECT_TRUE(m().FindCamera(HStr("Keep"))->SmoothOnStart);
    m().mShared.mEye = V3(0, 0, 0);
    m().mShared.mEyeTarget = V3(0.99f, 0, 0);
    EXPECT_TRUE(m().CurrentCameraHasReachedPosition());
    m().mShared.mEyeTarget = V3(1.0f, 0, 0);
    EXPECT_FALSE(m().CurrentCameraHasReachedPosition());
}

TEST_F(CameraManager, GroupsHandOverAndCut)
{
    EXPECT_FALSE(m().SetCurrentGroup(HStr("Nobody"), &mPlayer, nullptr));
    ASSERT_TRUE(m().SetCurrentGroup(HStr("Cycle"), &mPlayer, nullptr));
    EXPECT_EQ(m().mCurrentCamera->Name, HStr("G1"));
    // The same group again changes nothing, targets included.
    ASSERT_TRUE(m().SetCurrentGroup(HStr("Cycle"), &mKeeper, nullptr));
    EXPECT_EQ(m().mCurrentGroup->mTargetEntity, &mPlayer);
    std::string names;
    for (int i = 0; i < 10; ++i) {
        m().mShared.mHisteresys = 0.5f;
        (void)m().Update(50, G::None);
        names += std::string(m().mCurrentCamera->Name.c_str()) + (m().mShared.mHisteresys < 0.1f ? "* " : " ");
    }
    // The first frame sees a new name and cuts. A camera stays while its
    // stays add up to no more than 0.1 s; the switching frame counts 0.
    EXPECT_EQ(names, "G1* G1 G1 G2* G2 G2 G2 G3* G3 G3 ");
    EXPECT_EQ(m().mCurrentCamera->GroupPoint, m().mCurrentGroup->mGroupPoint);
    m().ForceCameraChangeInAGroup();
    (void)m().Update(50, G::None);
    EXPECT_EQ(m().mCurrentCamera->Name, HStr("G1"));
    // Leaving for a single camera resets the group.
    G* cycle = m().mCurrentGroup;
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, true));
    EXPECT_EQ(m().mCurrentGroup, nullptr);
    EXPECT_EQ(cycle->mCurrentIndex, -1);
    EXPECT_EQ(cycle->mElapsed, 0u);
    EXPECT_FALSE(m().HasFinishedCamera());
}

TEST_F(CameraManager, ForceAvoidStepsPastListedCamerasAndIsBounded)
{
    ASSERT_TRUE(m().SetCurrentGroup(HStr("Cycle"), &mPlayer, nullptr));
    qor::dtl::vector<M::HStrNS> names;
    ASSERT_NE(names.push_back(HStr("G1")), nullptr);
    ASSERT_NE(names.push_back(HStr("G2")), nullptr);
    EXPECT_EQ(m().ForceAvoiACamera(50, G::None, names), HStr("G3"));
    EXPECT_EQ(m().mCurrentCamera->Name, HStr("G3"));
    // Every camera of the condition listed: the group keeps its camera.
    ASSERT_TRUE(m().SetCurrentGroup(HStr("Pair"), &mPlayer, nullptr));
    (void)m().Update(50, G::Shoot);
    const M::HStrNS kept = m().mCurrentCamera->Name;
    playtest::CLogCapture log;
    EXPECT_EQ(m().ForceAvoiACamera(50, G::Shoot, names), kept);
    EXPECT_TRUE(log.Has({"Pair", "keeps"}));
}

TEST_F(CameraManager, SideOffsetFromSteeringPositionAndHeading)
{
    // Heading about z: 90 degrees turns the facing (-y) to +x.
    const struct {
        float x, heading, steering;
        int state;
        float target;
    } cases[] = {
        {10.0f, 90.0f, 0.0f, 2, -0.25f},    // across the rink, no steering: 0 becomes -0.25
        {10.0f, 180.0f, 0.0f, 2, 0.25f},    // on the centre line heading +y
        {10.0f, 0.0f, 0.0f, 2, -0.25f},     // heading -y
        {5.0f, 180.0f, 0.0f, 2, 0.5f},      // left of centre heading +y: 0.75, limited to 0.5
        {10.0f, 180.0f, 0.9f, 2, 0.9f},     // hard right follows the input
        {10.0f, 180.0f, 0.6f, 5, 0.5f},     // steering right while spinning left
        {10.0f, 180.0f, -0.6f, 4, -0.5f},   // steering left while deking right
        {10.0f, 180.0f, 0.3f, 7, 0.25f},    // sprinting: as without steering
    };
    for (const auto& c : cases) {
        mPlayer.mPos = V3(c.x, 50.0f, 0.0f);
        mPlayer.mRot = Heading(c.heading);
        mPlayer.mSteering = c.steering;
        mPlayer.mState = c.state;
        m().InitCameraOffset();
        m().CalculateCameraOffset(&mPlayer);
        EXPECT_FLOAT_EQ(m().mOffset.mTarget, c.target) << c.x << " " << c.heading << " " << c.steering;
        EXPECT_FLOAT_EQ(m().mOffset.mCurrent, 0.25f + (c.target - 0.25f) * 0.1f);
        EXPECT_FLOAT_EQ(m().mOffset.mSideOffset, m().mOffset.mCurrent * 4.0f);
    }
    for (int i = 0; i < 200; ++i) m().CalculateCameraOffset(&mPlayer);
    EXPECT_LE(m().mOffset.mSideOffset, 4.0f);
    EXPECT_GE(m().mOffset.mSideOffset, -4.0f);
}

TEST_F(CameraManager, IntroPauseOnlyForTheIntroCamera)
{
    m().PauseIntroCamera();
    EXPECT_FALSE(m().IsPausedIntroCamera());
    ASSERT_TRUE(m().SetCurrentCamera(HStr("IntroCamera"), nullptr, nullptr, false));
    m().PauseIntroCamera();
    EXPECT_TRUE(m().IsPausedIntroCamera());
    m().UnpauseIntroCamera();
    EXPECT_FALSE(m().IsPausedIntroCamera());
}

} // namespace
