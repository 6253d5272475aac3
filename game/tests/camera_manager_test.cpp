// The camera manager: choosing cameras and groups, the blend weight and its
// cuts, the field of view, the side offset, what reaches the engine camera,
// and the authored "cameras.config" run end to end from the package.
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "camera_fixture.h"
#include "game/BrevinarCameraManager.h"
#include "res/CQDFFactory.h"
#include "res/CResManager.h"
#include "vyn/io/FileSystem.h"
#include "vyn/io/PackagerFileSystem.h"

namespace camera_manager_test {

namespace {

using namespace camtest;
using M = qor::CBrevinarCameraManager;
using G = qor::CBrevinarCameraGroup;
using playtest::HStr;

// Each camera carries the one setting its tests turn on: Zoom has .ChangeFOV, Still a .Vibration,
// Keep an .Override. Cycle and Pair give each camera 0.1 s, which is 100 ms, so frames of 50 ms
// reach a hand-over within a few updates. Pair's cameras belong to Shoot alone, so its tests must
// report that condition. Changing a time, an eye or a .NextCamera here changes traces and numbers
// expected below.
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

// A manager over a recording view, with kConfig loaded and both entities on the 20 x 100 rink. The
// manager is given the addresses of the view, the context and the entities, so mView is declared
// ahead of mManager and the manager is dropped first in TearDown.
class CameraManager : public CCameraTest {
protected:
    void SetUp() override
    {
        CCameraTest::SetUp();
        // The view goes in at construction, so the recorder already holds the constructor's
        // look-at when a test body starts. Tests that count calls clear mLines first.
        mManager = std::make_unique<M>(&mView);
        mManager->SetContext(&mContext);
        // Loading makes Follow, the document's default, the current camera before any test asks
        // for one. A failed load is fatal here, and googletest then skips the test body.
        ASSERT_TRUE(mManager->LoadDocument(Doc(kConfig)));
        mPlayer.mPlayfield = mRink.get();
        mKeeper.mPlayfield = mRink.get();
    }
    void TearDown() override
    {
        // The manager goes before the base class resets the rink and tears down the rest of the
        // play fixture, since it was handed pointers to things that live there.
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
    // A single line proves two things: the constructor hands on a view, and loading a document
    // adds no further call.
    ASSERT_EQ(mView.mLines.size(), 1u);
    // The trailing 0 is the time handed on, which makes this view a jump instead of a movement.
    EXPECT_EQ(mView.mLines[0], "look 6.500 58.000 2.000 | 0.500 58.300 1.300 | 0.000 0.000 1.000 | 0");
    EXPECT_EQ(m().mHisteresysLevel, 1u);
    // The side offset starts at 0.25, not at zero; the expected values in the side offset test are
    // eased from this number.
    EXPECT_EQ(m().mOffset.mCurrent, 0.25f);
}

TEST_F(CameraManager, UnknownNamesFallBackToTheDefaultCamera)
{
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Nobody"), &mPlayer, nullptr, false));
    EXPECT_EQ(m().mCurrentCamera->Name, HStr("Follow"));
    // With no document loaded there is no default to fall back to, so even a name that kConfig
    // knows is refused and the current camera stays null. The manager also accepts having no view.
    M bare(nullptr);
    EXPECT_FALSE(bare.SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, false));
    EXPECT_EQ(bare.mCurrentCamera, nullptr);
}

// A load makes its default camera current without Init. A following camera
// made current that way, given its target by the game, frames the player by
// the offsets of its settings from the first frame, as the same camera made
// current through Init does.
TEST_F(CameraManager, LoadedFollowingCameraUsesItsOffsetsWithoutInit)
{
    // The text stops right after ".camera " on purpose: each case appends its camera's name and
    // the closing braces, so the same two cameras load with a different default.
    const std::string cameras = R"({
        .cameras [
            { .Name Play .Type GamePlay .Eye [ 0.0 6.0 2.0 ] .LookAt [ 0.0 -4.0 1.0 ] .InclineUp 1 .Displacement 1
              .EyeWhenFast [ 0.0 9.0 3.0 ] .LookAtWhenFast [ 0.0 -2.0 0.5 ] }
            { .Name Lead .Type Target .Eye [ 0.0 6.0 2.0 ] .LookAt [ 0.0 -4.0 1.0 ] .InclineUp 1 .Displacement 1 }
        ]
        .groups [ ]
        .defaults { .camera )";
    // The player stands at (10, 50, 0). In state 2 the eye offset (0, 6, 2) gives (10, 56, 2), and
    // the side offset of 2 moves it to x = 8; the look-at moves by 1.4, from 10 to 8.6. In state 7
    // the fast offsets (0, 9, 3) and (0, -2, 0.5) give (10, 59, 3) and (10, 48, 0.5) with x left
    // alone.
    const struct {
        const char* camera;
        int state;
        V3 eye, lookAt;
    } cases[] = {
        {"Play", 2, {8, 56, 2}, {8.6f, 46, 1}},
        {"Play", 7, {10, 59, 3}, {10, 48, 0.5f}}, // sprinting: the sprint set, which does not lead
        {"Lead", 2, {8, 56, 2}, {8.6f, 46, 1}},
    };
    for (const auto& k : cases) {
        for (const bool throughInit : {false, true}) {
            mPlayer.mState = k.state;
            CViewRecorder view;
            M man(&view);
            ASSERT_TRUE(man.LoadDocument(Doc(cameras + k.camera + " } }")));
            ASSERT_EQ(man.mCurrentCameraName, HStr(k.camera));
            // The two paths differ only here: one goes through SetCurrentCamera, the other fills
            // in the target of the camera the load made current. Both must frame the player alike.
            if (throughInit)
                ASSERT_TRUE(man.SetCurrentCamera(HStr(k.camera), &mPlayer, nullptr, true));
            else
                man.mCurrentCamera->Target = &mPlayer;
            // Written directly so that the expected shift comes from exactly 2;
            // CalculateCameraOffset would give a value eased from its starting point.
            man.mOffset.mSideOffset = 2.0f;
            EXPECT_TRUE(man.Update(50, G::None));
            // The targets are what the camera asked for, before the blend, so the blend weight has
            // no part in these numbers.
            EXPECT_TRUE(Near(man.mShared.mEyeTarget, k.eye)) << k.camera << " " << k.state << " " << throughInit;
            EXPECT_TRUE(Near(man.mShared.mLookAtTarget, k.lookAt)) << k.camera << " " << k.state << " " << throughInit;
        }
    }
}

TEST_F(CameraManager, OverrideKeepsTheCameraUnlessForced)
{
    // Keep is taken with no targets at all, so the target found on it further down can only have
    // come from the refused request.
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Keep"), nullptr, nullptr, false));
    (void)m().Update(50, G::None);
    // Not taken: false, but the kept camera gets the targets and restarts.
    m().mCurrentCamera->JustStarted = false;
    EXPECT_FALSE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, false));
    EXPECT_EQ(m().mCurrentCamera->Name, HStr("Keep"));
    EXPECT_EQ(m().mCurrentCamera->Target, &mPlayer);
    EXPECT_TRUE(m().mCurrentCamera->JustStarted);
    // Forcing is the way past .Override; the same request without it was turned down just above.
    EXPECT_TRUE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, true));
    EXPECT_EQ(m().mCurrentCamera->Name, HStr("Follow"));
}

TEST_F(CameraManager, GoalKeeperToPlayerTakesItsTargetsSwapped)
{
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Duel"), &mPlayer, &mKeeper, false));
    EXPECT_EQ(m().mCurrentCamera->Target, &mKeeper);
    EXPECT_EQ(m().mCurrentCamera->SecondTarget, &mPlayer);
    // The same two arguments reach Follow in the order given, so the swap belongs to Duel's type
    // and leaves nothing behind for the next camera.
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, &mKeeper, false));
    EXPECT_EQ(m().mCurrentCamera->Target, &mPlayer);
}

TEST_F(CameraManager, BlendWeightGrowsByLevelAndIsCutBySwitches)
{
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, false));
    m().mShared.mHisteresys = 0.5f;
    (void)m().Update(50, G::None);
    // At level 1 an update adds 0.01 to the weight, so 0.5 becomes 0.51. Follow was already
    // current from the load, hence asking for it by name is no switch.
    EXPECT_FLOAT_EQ(m().mShared.mHisteresys, 0.51f); // the name was already seen: no cut
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Still"), nullptr, nullptr, false));
    (void)m().Update(50, G::None);
    EXPECT_FLOAT_EQ(m().mShared.mHisteresys, 0.01f); // a cut, then one step
    // Requesting the current camera again: Init again, no cut.
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Still"), nullptr, nullptr, false));
    (void)m().Update(50, G::None);
    EXPECT_FLOAT_EQ(m().mShared.mHisteresys, 0.02f);
    // The intro camera keeps the weight.
    ASSERT_TRUE(m().SetCurrentCamera(HStr("IntroCamera"), nullptr, nullptr, false));
    (void)m().Update(50, G::None);
    // The name did change here, yet the weight carries on from 0.02 to 0.03 where Still's arrival
    // had sent it back to 0.
    EXPECT_FLOAT_EQ(m().mShared.mHisteresys, 0.03f);

    const struct {
        unsigned int level;
        float end;
    } levels[] = {{0, 1.0f}, {1, 0.96f}, {2, 0.30f}, {3, 0.03f}, {7, 0.0f}};
    // Each level runs 300 updates from 0 with the intro camera still current. The ends for levels
    // 2 and 3 fit steps of 0.001 and 0.0001 (300 x 0.001 = 0.30, 300 x 0.0001 = 0.03), level 7
    // does not grow, and level 1 stops at its first value past 0.95.
    for (const auto& l : levels) {
        m().mHisteresysLevel = l.level;
        m().mShared.mHisteresys = 0.0f;
        for (int i = 0; i < 300; ++i) (void)m().Update(50, G::None);
        EXPECT_NEAR(m().mShared.mHisteresys, l.end, 0.005f) << l.level;
    }
    m().mHisteresysLevel = 1;
    // From 0.949 the first update still adds its 0.01, giving 0.959; the second finds the weight
    // past 0.95 and leaves it. The limit is therefore tested before the step, and the weight may
    // end slightly above it.
    m().mShared.mHisteresys = 0.949f;
    (void)m().Update(50, G::None);
    (void)m().Update(50, G::None);
    EXPECT_FLOAT_EQ(m().mShared.mHisteresys, 0.959f); // past 0.95, then stays
}

TEST_F(CameraManager, RestartBlendAndChangedFlagsCutWhenTheyChange)
{
    // Follow is current since the load, so this sets the count on the same camera that the next
    // line takes with its target.
    m().mCurrentCamera->NumStatesToStopWithADekeAndSpin = 2;
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, false));
    (void)m().Update(50, G::None);
    mPlayer.mState = 4; // deke: freeze 2, then changed for 2
    std::string weights;
    for (int i = 0; i < 7; ++i) {
        // Starting each frame from 0.5 makes a cut easy to tell: a cut frame ends near 0.01, any
        // other near 0.51, and the test for less than 0.1 separates them.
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
    // The counter rises by one an update and stops at 20, so the last five of these 25 updates
    // change nothing: 0.6 - 0.005 x 20 = 0.5.
    for (int i = 0; i < 25; ++i) (void)m().Update(50, G::None);
    EXPECT_EQ(m().mShared.mFOVCounter, 20u);
    EXPECT_FLOAT_EQ(m().mShared.mTargetFOV, 0.5f);
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Follow"), &mPlayer, nullptr, false));
    // Follow has no .ChangeFOV, so the counter walks back down by one an update instead of
    // dropping to zero. Five updates take it from 20 to 15 and the target to 0.525.
    for (int i = 0; i < 5; ++i) (void)m().Update(50, G::None);
    EXPECT_EQ(m().mShared.mFOVCounter, 15u);
    EXPECT_FLOAT_EQ(m().mShared.mTargetFOV, 0.6f - 0.005f * 15.0f);
    ASSERT_TRUE(m().SetCurrentCamera(HStr("IntroCamera"), nullptr, nullptr, false));
    (void)m().Update(50, G::None); // the first update jumps (no SmoothOnStart)
    (void)m().Update(50, G::None);
    EXPECT_EQ(m().mShared.mTargetFOV, 0.9f);
    const float before = m().mShared.mFOV;
    // A field of view and a look-at each record a line, so after clearing, one line means that the
    // look-at came alone.
    mView.mLines.clear();
    (void)m().Update(0, G::None); // no time: no field of view, a jump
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
    // The shake is the gap between the eye handed on and the manager's own eye. The manager keeps
    // its eye without the shake, so one frame's offset does not enter the next frame's blend.
    const V3 d{mView.mLastEye.x - m().mShared.mEye.x, mView.mLastEye.y - m().mShared.mEye.y,
               mView.mLastEye.z - m().mShared.mEye.z};
    for (float f : {d.x, d.y, d.z}) EXPECT_TRUE(std::fabs(f - 0.1f) < 1e-5f || std::fabs(f - 0.2f) < 1e-5f) << f;
    EXPECT_EQ(mView.mLastMs, 50);
}

TEST_F(CameraManager, ExternalCameraNeverTouchesTheEngineCamera)
{
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Outside"), nullptr, nullptr, false));
    // The lists are cleared after the camera is taken, so what is counted belongs to the updates.
    // They report success all the same: true here does not mean that the view was told anything.
    mView.mLines.clear();
    mView.mCurrentCalls = 0;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(m().Update(50, G::None));
    EXPECT_TRUE(mView.mLines.empty());
    EXPECT_EQ(mView.mCurrentCalls, 0);
}

TEST_F(CameraManager, CameraWithoutItsTargetLeavesTheViewStill)
{
    // Asking for a camera without its target succeeds; it is the update that answers false, and
    // the eye must then stay exactly where it was.
    ASSERT_TRUE(m().SetCurrentCamera(HStr("Follow"), nullptr, nullptr, false));
    const V3 eye = m().mShared.mEye;
    EXPECT_FALSE(m().Update(50, G::None));
    EXPECT_EQ(m().mShared.mEye, eye);
    ASSERT_FALSE(mView.mLines.empty()); // still told where to look
}

TEST_F(CameraManager, ViewThatOverflowsIsRefusedWhole)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad component in the eye, the look-at or the up is enough to refuse the whole view. The
    // last case marks the other side: 3e38 is still below the largest float, about 3.4e38, and
    // 1e-40 lies under the smallest normal one but is finite.
    struct TCase {
        V3 eye, lookAt, up;
        bool taken;
    } cases[] = {
        {{inf, 5, 5}, {5, 10, 0}, {0, 0, 1}, false},
        {{5, 5, 5}, {5, nan, 0}, {0, 0, 1}, false},
        {{5, 5, 5}, {5, 10, 0}, {0, 0, -inf}, false},
        {{5, 5, 3e38f}, {-3e38f, 10, 0}, {0, 1e-40f, 1}, true}, // huge and subnormal are finite
    };
    for (const bool shaking : {false, true}) {
        for (const TCase& c : cases) {
            ASSERT_TRUE(m().SetCurrentCamera(HStr("Still"), nullptr, nullptr, true));
            qor::CBrevinarCamera* still = m().FindCamera(HStr("Still"));
            still->Vibration = still->VibrationLeft = shaking ? 1000 : 0;
            // The pose is written into the camera after it is taken, since the request has to come
            // first and the update then reads these fields.
            still->Eye = c.eye;
            still->LookAt = c.lookAt;
            still->Up = c.up;
            // Without this the camera's own Up would not be used, and the case with an infinite up
            // would not test anything.
            still->UseDefaultUp = false;
            // Nine distinct numbers mark the old targets. A refused view must leave them all,
            // including the two vectors that were finite, so a partial write shows at once.
            m().mShared.mEyeTarget = V3(1, 2, 3);
            m().mShared.mLookAtTarget = V3(4, 5, 6);
            m().mShared.mUpTarget = V3(7, 8, 9);
            EXPECT_EQ(m().Update(50, G::None), c.taken);
            EXPECT_EQ(m().mShared.mEyeTarget, c.taken ? c.eye : V3(1, 2, 3));
            EXPECT_EQ(m().mShared.mLookAtTarget, c.taken ? c.lookAt : V3(4, 5, 6));
            EXPECT_EQ(m().mShared.mUpTarget, c.taken ? c.up : V3(7, 8, 9));
            EXPECT_TRUE(std::isfinite(mView.mLastEye.x) && std::isfinite(mView.mLastEye.z));
            // A refused view is handed on without the shake drawn for it.
            if (!c.taken) EXPECT_EQ(mView.mLastEye, m().mShared.mEye);
            // The opposite check: when the view is taken, the shake must reach the eye handed on,
            // or the comparison for refused views would hold with no shake at all.
            if (c.taken && shaking) EXPECT_NE(mView.mLastEye, m().mShared.mEye);
        }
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
    // At a weight of 0.5 toward 0 the result is half of `from`. Half of 1.5e-38 is 0.75e-38, below
    // the smallest normal float of about 1.18e-38, so it becomes zero; half of 2.5e-38 is
    // 1.25e-38, still normal, and is kept.
    struct TCase {
        float from, blended;
    } cases[] = {
        {1.5e-38f, 0.0f}, {-1.5e-38f, -0.0f}, {1e-40f, 0.0f}, {2.5e-38f, 0.5f * 2.5e-38f}, {3.0f, 1.5f},
    };
    for (const TCase& c : cases) {
        // Both the look-at and the weight are set again for each case because the update
        // overwrites them.
        m().mShared.mLookAt.z = c.from;
        m().mShared.mHisteresys = 0.49f; // one step of 0.01 before the blend
        ASSERT_TRUE(m().Update(50, G::None));
        EXPECT_EQ(m().mShared.mLookAt.z, c.blended) << c.from;
        // 0.0f and -0.0f compare equal, so the line above cannot see the sign of a zero; this one
        // can.
        EXPECT_EQ(std::signbit(m().mShared.mLookAt.z), std::signbit(c.blended)) << c.from;
        EXPECT_NE(std::fpclassify(m().mShared.mLookAt.z), FP_SUBNORMAL) << c.from;
    }
}

TEST_F(CameraManager, SmoothSettingAndReachedPosition)
{
    // The size is compared because a lookup that inserts on a miss would leave an empty camera
    // under the unknown name.
    const std::size_t count = m().mCameras.size();
    m().SetCameraSmooth(HStr("Nobody"), true); // unknown: nothing inserted
    EXPECT_EQ(m().mCameras.size(), count);
    // Keep has no .SmoothOnStart in kConfig, so a true afterwards comes from this call.
    m().SetCameraSmooth(HStr("Keep"), true);
    EXPECT_TRUE(m().FindCamera(HStr("Keep"))->SmoothOnStart);
    m().mShared.mEye = V3(0, 0, 0);
    // Reached means closer than 1 to the target: 0.99 counts, exactly 1.0 does not.
    m().mShared.mEyeTarget = V3(0.99f, 0, 0);
    EXPECT_TRUE(m().CurrentCameraHasReachedPosition());
    m().mShared.mEyeTarget = V3(1.0f, 0, 0);
    EXPECT_FALSE(m().CurrentCameraHasReachedPosition());
}

TEST_F(CameraManager, GroupsHandOverAndCut)
{
    // An unknown group is refused outright; there is no default to stand in for it, as there is
    // for cameras.
    EXPECT_FALSE(m().SetCurrentGroup(HStr("Nobody"), &mPlayer, nullptr));
    ASSERT_TRUE(m().SetCurrentGroup(HStr("Cycle"), &mPlayer, nullptr));
    EXPECT_EQ(m().mCurrentCamera->Name, HStr("G1"));
    // The same group again changes nothing, targets included.
    ASSERT_TRUE(m().SetCurrentGroup(HStr("Cycle"), &mKeeper, nullptr));
    EXPECT_EQ(m().mCurrentGroup->mTargetEntity, &mPlayer);
    std::string names;
    // G1 is current before the first frame, so it shows for three frames: 0, 50 and 100 ms do not
    // exceed 100, and the fourth frame switches. G2 shows for four, because the frame that
    // switches to it leaves its time at 0 and three more follow before the limit is passed.
    for (int i = 0; i < 10; ++i) {
        m().mShared.mHisteresys = 0.5f;
        (void)m().Update(50, G::None);
        names += std::string(m().mCurrentCamera->Name.c_str()) + (m().mShared.mHisteresys < 0.1f ? "* " : " ");
    }
    // The first frame sees a new name and cuts. A camera stays while its
    // stays add up to no more than 0.1 s; the switching frame counts 0.
    EXPECT_EQ(names, "G1* G1 G1 G2* G2 G2 G2 G3* G3 G3 ");
    EXPECT_EQ(m().mCurrentCamera->GroupPoint, m().mCurrentGroup->mGroupPoint);
    // G3 came in on the eighth frame and has 100 ms by now, which is not more than its 0.1 s.
    // Without the force the next frame would keep it, so the move to G1 is due to this call.
    m().ForceCameraChangeInAGroup();
    (void)m().Update(50, G::None);
    EXPECT_EQ(m().mCurrentCamera->Name, HStr("G1"));
    // Leaving for a single camera resets the group.
    G* cycle = m().mCurrentGroup;
    // The group pointer was taken beforehand because this call sets mCurrentGroup to null. The
    // group itself lives on, reset to index -1 and no elapsed time, so that choosing it again
    // begins with its start camera.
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
    // push_back answers with a null pointer when it fails, so each addition is checked before the
    // list is used.
    ASSERT_NE(names.push_back(HStr("G1")), nullptr);
    ASSERT_NE(names.push_back(HStr("G2")), nullptr);
    // From G1 the next is G2, which is listed, so the group steps on to G3 and returns that name.
    // The camera is current as soon as the call returns, with no update in between.
    EXPECT_EQ(m().ForceAvoiACamera(50, G::None, names), HStr("G3"));
    EXPECT_EQ(m().mCurrentCamera->Name, HStr("G3"));
    // Every camera of the condition listed: the group keeps its camera.
    ASSERT_TRUE(m().SetCurrentGroup(HStr("Pair"), &mPlayer, nullptr));
    (void)m().Update(50, G::Shoot);
    const M::HStrNS kept = m().mCurrentCamera->Name;
    // Capturing starts just before the call under test. The same list of G1 and G2 covers the
    // whole of Pair, so there is nowhere to step to: the call must end, keep the camera and log
    // the group's name.
    playtest::CLogCapture log;
    EXPECT_EQ(m().ForceAvoiACamera(50, G::Shoot, names), kept);
    EXPECT_TRUE(log.Has({"Pair", "keeps"}));
}

TEST_F(CameraManager, SideOffsetFromSteeringPositionAndHeading)
{
    // Heading about z: 90 degrees turns the facing (-y) to +x.
    const struct {
        // The rink is 20 wide, so x = 10 is its centre line. The target depends on position,
        // heading, steering and state together; a row changes a few of them and states the result
        // before easing.
        float x, heading, steering;
        int state;
        float target;
    } cases[] = {
        {10.0f, 90.0f, 0.0f, 2, -0.25f},  // across the rink, no steering: 0 becomes -0.25
        {10.0f, 180.0f, 0.0f, 2, 0.25f},  // on the centre line heading +y
        {10.0f, 0.0f, 0.0f, 2, -0.25f},   // heading -y
        {5.0f, 180.0f, 0.0f, 2, 0.5f},    // left of centre heading +y: 0.75, limited to 0.5
        {10.0f, 180.0f, 0.9f, 2, 0.9f},   // hard right follows the input
        {10.0f, 180.0f, 0.6f, 5, 0.5f},   // steering right while spinning left
        {10.0f, 180.0f, -0.6f, 4, -0.5f}, // steering left while deking right
        {10.0f, 180.0f, 0.3f, 7, 0.25f},  // sprinting: as without steering
    };
    for (const auto& c : cases) {
        mPlayer.mPos = V3(c.x, 50.0f, 0.0f);
        mPlayer.mRot = Heading(c.heading);
        mPlayer.mSteering = c.steering;
        mPlayer.mState = c.state;
        // This puts the current offset back to 0.25. Without it each case would ease from where
        // the previous one ended and the expected value below would not hold.
        m().InitCameraOffset();
        m().CalculateCameraOffset(&mPlayer);
        EXPECT_FLOAT_EQ(m().mOffset.mTarget, c.target) << c.x << " " << c.heading << " " << c.steering;
        // One call moves a tenth of the way to the target. For the target 0.9 that is 0.25 + 0.65
        // x 0.1 = 0.315, and the side offset is four times that, 1.26.
        EXPECT_FLOAT_EQ(m().mOffset.mCurrent, 0.25f + (c.target - 0.25f) * 0.1f);
        EXPECT_FLOAT_EQ(m().mOffset.mSideOffset, m().mOffset.mCurrent * 4.0f);
    }
    for (int i = 0; i < 200; ++i) m().CalculateCameraOffset(&mPlayer);
    EXPECT_LE(m().mOffset.mSideOffset, 4.0f);
    EXPECT_GE(m().mOffset.mSideOffset, -4.0f);
}

// A group of every kind of hand-over: random starts and draws, runs of each
// condition, a run of one camera, a named next camera outside its run, and a
// group camera that is no camera (the default one stands in for it, taken
// again every frame).
const char* const kHandOverConfig = R"({
    .cameras [
        { .Name Follow .Type Target .SmoothOnStart 1 .Eye [ 0.0 6.0 2.0 ] .LookAt [ 0.0 -4.0 1.0 ] }
        { .Name Zoom .Type GamePlay .SmoothOnStart 1 .ChangeFOV 1 .InclineUp 1 .Displacement 1 }
        { .Name Still .Type Fixed .Eye [ 5.0 5.0 5.0 ] .LookAt [ 5.0 10.0 0.0 ] .Vibration 100 }
        { .Name IntroCamera .Type Intro .GradesPerFrame 1.0 .TimeMultiplier 1.0
          .Points [ [ 10.0 0.0 5.0 0.0 ] [ 10.0 40.0 5.0 0.0 ] ] }
        { .Name A .Type Fixed .SmoothOnStart 1 .Eye [ 1.0 0.0 0.0 ] }
        { .Name B .Type Fixed .Eye [ 2.0 0.0 0.0 ] }
        { .Name C .Type Target .SmoothOnStart 1 .Eye [ 0.0 9.0 3.0 ] }
    ]
    .groups [
        { .Name Mix .cameras [
            { .Name A .Time 0.1 .NextCamera Random .ActiveCondition None }
            { .Name B .Time 0.05 .NextCamera C .ActiveCondition None }
            { .Name C .Time 0.15 .NextCamera Random .ActiveCondition None }
            { .Name Follow .Time 0.1 .NextCamera Random .ActiveCondition NearWalls }
            { .Name Still .Time 0.2 .NextCamera Follow .ActiveCondition NearWalls }
            { .Name Zoom .Time 0.1 .NextCamera Ghost .ActiveCondition Shoot }
            { .Name Ghost .Time 0.1 .NextCamera A .ActiveCondition Shoot }
            { .Name IntroCamera .Time 0.1 .NextCamera Random .ActiveCondition FarWalls } ] }
        { .Name Cycle .Start A .cameras [
            { .Name A .Time 0.1 .NextCamera B .ActiveCondition None }
            { .Name B .Time 0.1 .NextCamera C .ActiveCondition None }
            { .Name C .Time 0.1 .NextCamera A .ActiveCondition Shoot } ] }
    ]
    .defaults { .camera Follow }
})";

// A frame whose group keeps its camera skips the comparison of the group's
// camera with the current one once a frame has found them the same. Random
// runs of every call and of frames of every pace and condition must give
// what the same runs give when every frame compares: the same cameras,
// views, blend weights and random draws.
TEST_F(CameraManager, HandOverShortcutMatchesComparingEveryFrame)
{
    // eKinds counts the kinds and must stay last, because the random choice below uses it as its
    // limit. A kind added before it is drawn without further change, but needs a case in the
    // switch, where the default stands for ePause.
    enum EKind : int {
        eFrame,
        eGroup,
        eCamera,
        eForce,
        eAvoid,
        eLoad,
        eRefusedLoad,
        eSmooth,
        eNoSmooth,
        eOffset,
        eResetOffset,
        ePause,
        eKinds
    };
    // One call with its inputs drawn in advance, so that both runs replay the same list. A field
    // can serve several kinds: `force` is also the value for smoothing and chooses between pause
    // and unpause, and `name` indexes the cameras, or the groups after a modulo.
    struct TOp {
        int kind;
        unsigned int ms;
        int condition, name, state;
        bool force;
        unsigned int mask;
    };
    // Late and Extra come from the second document, so requests for them are unknown until an
    // eLoad has run; Nobody is in neither document. The lists thus mix hits and misses.
    const char* const groups[] = {"Mix", "Cycle", "Late", "Nobody"};
    const char* const cameras[] = {"Follow", "Zoom", "Still", "IntroCamera", "A", "B", "C", "Extra", "Nobody"};
    // 50 appears three times so that ordinary frames prevail, while 0 tries a frame without time
    // and 1000 one longer than any stay in these groups.
    const unsigned int paces[] = {0, 16, 50, 50, 50, 120, 1000};
    const qor::res::CResLock model = Doc(kHandOverConfig);
    const qor::res::CResLock more = Doc(R"({
        .cameras [ { .Name Extra .Type Fixed .SmoothOnStart 1 .Eye [ 4.0 4.0 4.0 ] } ]
        .groups [ { .Name Late .Start Extra .cameras [
            { .Name Extra .Time 0.1 .NextCamera Random .ActiveCondition None }
            { .Name B .Time 0.05 .NextCamera Random .ActiveCondition None } ] } ]
        .defaults { .camera Extra } })");
    const qor::res::CResLock refused = Doc("{ .cameras [ ] }");

    // One run of the calls; `everyFrame` makes every frame compare.
    const auto run = [&](const std::vector<TOp>& ops, bool everyFrame, int& shortcuts) {
        // Each run has its own context with the same seed, so random hand-overs can differ only if
        // the two runs draw a different number of times.
        qor::CPlayContext context(99u);
        CViewRecorder view;
        M man(&view);
        man.SetContext(&context);
        CScriptedEntity player("CPlayer"), keeper("CGoalKeeper", {10.0f, 90.0f, 0.0f});
        player.mPlayfield = keeper.mPlayfield = mRink.get();
        EXPECT_TRUE(man.LoadDocument(model));
        std::vector<std::string> trace;
        unsigned int step = 0;
        for (const TOp& op : ops) {
            // Position and heading follow from the step number alone, so both runs see the same
            // skater. x stays within 0.5 to 19.5 and y within 5 to 94, inside the 20 x 100 rink.
            player.mPos =
                V3(0.5f + static_cast<float>((step * 7) % 20), 5.0f + static_cast<float>((step * 13) % 90), 0);
            player.mRot = Heading(static_cast<float>((step * 37) % 360));
            player.mState = op.state;
            player.mSteering = static_cast<float>(op.condition) * 0.3f - 0.5f;
            ++step;
            const auto condition = static_cast<G::EActivationCondition>(op.condition);
            std::string line = std::to_string(op.kind) + ":";
            switch (op.kind) {
            case eFrame:
                // Clearing the flag makes this frame compare. The count is taken after that and
                // before the update, so it holds the frames that begin with the comparison already
                // settled, and stays 0 for the run that always compares.
                if (everyFrame) man.mHandOverChecked = false;
                if (man.mHandOverChecked) ++shortcuts;
                line += std::to_string(man.Update(op.ms, condition));
                break;
            case eGroup:
                line += std::to_string(man.SetCurrentGroup(HStr(groups[op.name % 4]), &player, &keeper));
                break;
            case eCamera:
                line += std::to_string(man.SetCurrentCamera(HStr(cameras[op.name]), &player, &keeper, op.force));
                break;
            case eForce: man.ForceCameraChangeInAGroup(); break;
            case eAvoid: {
                qor::dtl::vector<M::HStrNS> avoided;
                // Bit i of the mask lists the camera at index i, for the first seven names. A mask
                // of 5, bits 0 and 2, lists Follow and Still; 127 lists all seven.
                for (int i = 0; i < 7; ++i)
                    if ((op.mask >> i & 1u) != 0u) (void)avoided.push_back(HStr(cameras[i]));
                line += man.ForceAvoiACamera(op.ms, condition, avoided).c_str();
                break;
            }
            case eLoad: line += std::to_string(man.LoadDocument(more)); break;
            case eRefusedLoad: line += std::to_string(man.LoadDocument(refused)); break;
            case eSmooth: man.SetCameraSmooth(HStr(cameras[op.name]), op.force); break;
            case eNoSmooth: man.ForceUpdateWithoutSmoothness(); break;
            case eOffset: man.CalculateCameraOffset(&player); break;
            case eResetOffset: man.InitCameraOffset(); break;
            default:
                if (op.force)
                    man.PauseIntroCamera();
                else
                    man.UnpauseIntroCamera();
                break;
            }
            char state[160];
            // %a prints a float exactly, so a difference in the last bit shows. Drawing a number
            // here exposes the random sequence itself: a run that had drawn once more or less
            // would print another value from then on. -9 means no group, apart from the -1 of a
            // group that has been reset.
            std::snprintf(state, sizeof state, " %s %s %s %d %u %a %a %a %d",
                          man.mCurrentCamera ? man.mCurrentCamera->Name.c_str() : "-", man.mCurrentCameraName.c_str(),
                          man.mCurrentGroupName.c_str(), man.mCurrentGroup ? man.mCurrentGroup->mCurrentIndex : -9,
                          man.mCurrentGroup ? man.mCurrentGroup->mElapsed : 0u, man.mShared.mHisteresys,
                          man.mShared.mEye.x, man.mShared.mFOV, context.Draw());
            trace.push_back(line + state);
        }
        // The calls the view received go after the lines of the operations, so an index below the
        // number of operations names the operation where the runs part.
        trace.insert(trace.end(), view.mLines.begin(), view.mLines.end());
        return trace;
    };

    playtest::CLogCapture log; // the avoided lists and the refused load report
    for (const unsigned int seed : {1u, 2u, 3u, 4u}) {
        // The standard fixes the numbers mt19937 gives for a seed, and taking them modulo a limit
        // instead of through a distribution keeps the lists the same with any library, so a
        // failing seed can be run again.
        std::mt19937 rng(seed);
        std::vector<TOp> ops;
        for (int i = 0; i < 600; ++i) {
            TOp op{};
            const unsigned int pick = rng() % 24;
            // Of the 24 values, 0 and the twelve from eKinds up are frames, 13 in 24. Runs of
            // frames between other calls are what let the shortcut be taken.
            op.kind = pick < static_cast<unsigned int>(eKinds) ? static_cast<int>(pick) : eFrame;
            op.ms = paces[rng() % 7];
            // The condition mostly holds for a while, as play's does.
            op.condition = rng() % 5 == 0 ? static_cast<int>(rng() % 4) : (i / 40) % 4;
            // One time in five the condition is random; otherwise it changes every 40 operations,
            // long enough for a group to settle in a run of cameras.
            op.name = static_cast<int>(rng() % 9);
            op.state = static_cast<int>(rng() % 12);
            op.force = rng() % 2 == 0;
            op.mask = rng() % 128;
            ops.push_back(op);
        }
        int shortcuts = 0, none = 0;
        const std::vector<std::string> fast = run(ops, false, shortcuts);
        const std::vector<std::string> plain = run(ops, true, none);
        // The lengths must agree before the loop indexes both traces, and a different length
        // already means that the view was called a different number of times.
        ASSERT_EQ(fast.size(), plain.size()) << seed;
        for (std::size_t i = 0; i < fast.size(); ++i) ASSERT_EQ(fast[i], plain[i]) << "seed " << seed << " line " << i;
        // If the flag were not set, both runs would compare on each frame and agree without
        // testing anything; this bound rules that out.
        EXPECT_GT(shortcuts, 40) << seed; // the shortcut was taken, and often
    }
}

TEST_F(CameraManager, IntroPauseOnlyForTheIntroCamera)
{
    // Follow is current here, and pausing must leave no mark. The intro camera has to be taken
    // before the same call has an effect.
    m().PauseIntroCamera();
    EXPECT_FALSE(m().IsPausedIntroCamera());
    ASSERT_TRUE(m().SetCurrentCamera(HStr("IntroCamera"), nullptr, nullptr, false));
    m().PauseIntroCamera();
    EXPECT_TRUE(m().IsPausedIntroCamera());
    m().UnpauseIntroCamera();
    EXPECT_FALSE(m().IsPausedIntroCamera());
}

} // namespace

} // namespace camera_manager_test
