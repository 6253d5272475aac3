// One game camera: Init, the finishing steps every update shares, and the
// motion of each family of types over scripted entities on a 20 x 100 rink.
#include "camera_fixture.h"
#include "game/BrevinarCameraInline.h"
#include "game/CameraRink.h"
#include "game/CameraViewBlend.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace camera_test {

namespace {

using namespace camtest;
using C = CBrevinarCamera;

// A camera of `type` following `target`.
struct TestCam : C {
    TestCam(int type, qor::IEntity* target, bool smoothOnStart = true) : C(playtest::HStr("cam"))
    {
        Type = type;
        Target = target;
        SmoothOnStart = smoothOnStart;
    }
};

class Camera : public CCameraTest {
protected:
    CScriptedEntity mPlayer{"CPlayer"};
    CScriptedEntity mKeeper{"CGoalKeeper", {10.0f, 90.0f, 0.0f}};
    CScriptedEntity mPuck{"CPuck", {10.0f, 60.0f, 0.0f}};

    void SetUp() override
    {
        CCameraTest::SetUp();
        mPlayer.mPlayfield = mKeeper.mPlayfield = mPuck.mPlayfield = mRink.get();
    }
};

TEST_F(Camera, ConstructorDefaultsIncludingTheFieldsLeftOpen)
{
    C c(playtest::HStr("x"));
    EXPECT_EQ(c.Eye, V3(0, 10, 0));
    EXPECT_EQ(c.Up, V3(0, 0, 1));
    EXPECT_TRUE(c.UseDefaultUp);
    EXPECT_EQ(c.MaxY, -1.0f);
    EXPECT_EQ(c.FollowDistance, 999999.875f);
    EXPECT_EQ(c.InitialRotation, -1.0f);
    EXPECT_EQ(c.CurrentRotation, 0.0f);
    EXPECT_EQ(c.PointIndex, -1);
    EXPECT_EQ(c.NumStatesToStopWithADekeAndSpin, 20);
    EXPECT_EQ(c.FastBlend, 10);
    EXPECT_TRUE(c.FreezeArmed);
    EXPECT_EQ(c.GroupPoint, V3(22, 55, 0));
    EXPECT_EQ(c.IncrementStart, V3(22, 44, 0));
    EXPECT_EQ(c.IncrementEnd, V3(22, 88, 0));
    EXPECT_FALSE(c.SmoothOnStart);
    EXPECT_EQ(c.TimeMultiplier, 1.0f);
    EXPECT_EQ(c.TravelDirection, 0);
    EXPECT_FALSE(c.IncrementStarted);
}

TEST_F(Camera, TypesThatNeedATargetWriteNothingWithout)
{
    for (int type : {0, 1, 3, 5, 6, 7, 9, 11, 12, 13, 14, 15, 17, 18, 19, 22}) {
        TestCam c(type, nullptr);
        c.Vibration = 100;
        c.Init();
        TView in;
        in.eye = V3(1, 2, 3);
        const TView v = Step(c, 50, 0.0f, in);
        EXPECT_FALSE(v.result) << type;
        EXPECT_EQ(v.eye, V3(1, 2, 3)) << type;
        EXPECT_EQ(v.vibration, V3(9, 9, 9)) << type; // not even the vibration
        EXPECT_EQ(c.VibrationLeft, 100) << type;
        EXPECT_TRUE(c.JustStarted) << type;
    }
    // The two-entity types need the second one too.
    TestCam c(C::eGoalKeeperToPlayer, &mPlayer);
    EXPECT_FALSE(Step(c).result);
}

TEST_F(Camera, VibrationShakesForItsTimeThenStops)
{
    TestCam c(C::eFixed, nullptr);
    c.Vibration = 120;
    c.Init();
    for (int i = 0; i < 3; ++i) {
        const TView v = Step(c);
        for (float f : {v.vibration.x, v.vibration.y, v.vibration.z}) EXPECT_TRUE(f == 0.1f || f == 0.2f) << f;
    }
    EXPECT_EQ(c.VibrationLeft, -30);
    EXPECT_EQ(Step(c).vibration, V3(0, 0, 0));
}

TEST_F(Camera, MaxYLimitsOnlyWhenSetAndSmoothWaitsForTheSecondUpdate)
{
    TestCam c(C::eFixed, nullptr, false);
    c.Eye = V3(5, 80, 3);
    c.Init();
    TView v = Step(c);
    EXPECT_EQ(v.eye.y, 80.0f); // -1: no limit
    EXPECT_FALSE(v.smooth);    // first update after Init without SmoothOnStart
    v = Step(c);
    EXPECT_TRUE(v.smooth);
    c.MaxY = 30.0f;
    EXPECT_EQ(Step(c).eye.y, 30.0f);
    TestCam s(C::eFixed, nullptr, true);
    s.Init();
    EXPECT_TRUE(Step(s).smooth);
}

TEST_F(Camera, RandomizedOrbitStartsAtAWholeAngleEachInit)
{
    TestCam c(C::eRotateTarget, &mPlayer);
    c.SetContext(&mContext);
    c.Randomize = true;
    c.InitialRotation = 500.0f;
    bool differs = false;
    float first = -1.0f;
    for (int i = 0; i < 8; ++i) {
        c.Init();
        EXPECT_GE(c.CurrentRotation, 0.0f);
        EXPECT_LT(c.CurrentRotation, 360.0f);
        EXPECT_EQ(c.CurrentRotation, std::trunc(c.CurrentRotation));
        if (i == 0) first = c.CurrentRotation;
        differs = differs || c.CurrentRotation != first;
    }
    EXPECT_TRUE(differs);
}

TEST_F(Camera, FollowingRotatesItsOffsetsWithTheHeading)
{
    TestCam c(C::eTarget, &mPlayer);
    c.Eye = V3(0, 6, 2);
    c.LookAt = V3(0, -4, 1);
    mPlayer.mRot = Heading(90.0f); // local +y now points to -x
    c.Init();
    const TView v = Step(c);
    EXPECT_TRUE(Near(v.eye, V3(4, 50, 2)));
    EXPECT_TRUE(Near(v.lookAt, V3(14, 50, 1)));
    EXPECT_TRUE(v.smooth);
}

// The defender camera adds its offset after the boards test by 1: an eye
// that passed that test and was then carried past the boards still ends
// inside them by 0.5; an eye that stays clear is left as it is.
TEST_F(Camera, DefenderOffsetPastTheBoardsIsStillBroughtInside)
{
    const struct {
        float added;
        float eyeX;
    } cases[] = {{6.0f, 19.5f}, {-6.0f, 0.5f}, {2.0f, 14.0f}};
    for (const auto& k : cases) {
        TestCam c(C::eTargetDefender, &mPlayer); // the player at x = 10 of 20
        c.Eye = V3(0, 0, 3);
        c.LookAt = V3(0, 0, 0);
        c.AddToEyeAfterRotate = V3(k.added, 0, 0); // added to the target and again to the eye
        c.Init();
        const TView v = Step(c);
        EXPECT_EQ(v.eye, V3(k.eyeX, 50, 3)) << k.added;
    }
}

TEST_F(Camera, SideOffsetMovesTheOffsetsExceptForTheGoalKeeperCamera)
{
    for (int type : {C::eTarget, C::eTargetGoalKeeper}) {
        TestCam c(type, &mPlayer);
        c.Eye = V3(0, 6, 2);
        c.InclineUp = c.Displacement = true;
        c.Init();
        const TView v = Step(c, 50, 2.0f);
        EXPECT_FLOAT_EQ(v.eye.x, type == C::eTarget ? 8.0f : 10.0f);
        EXPECT_FLOAT_EQ(v.lookAt.x, type == C::eTarget ? 8.6f : 10.0f);
    }
}

TEST_F(Camera, MaxDistanceXUsesTheCapWhileTheGameWroteNoDistance)
{
    TestCam c(C::eTargetWithMaxDistanceX, &mPlayer);
    c.MaxDistanceToFollow = 7.0f;
    c.Init();
    EXPECT_FLOAT_EQ(Step(c).eye.y, 57.0f);
    c.FollowDistance = 2.0f;
    EXPECT_FLOAT_EQ(Step(c).eye.y, 54.0f);
}

TEST_F(Camera, DekeFreezesTheViewAndReArmsOnlyAfterLeavingTheDeke)
{
    TestCam c(C::eTarget, &mPlayer);
    c.NumStatesToStopWithADekeAndSpin = 3;
    c.Init();
    TView v = Step(c);
    const V3 held = v.eye;
    mPlayer.mPos = V3(12, 60, 0);
    mPlayer.mState = 3; // deke left
    std::string trace;
    for (int i = 0; i < 9; ++i) {
        v = Step(c, 50, 0.0f, v);
        trace += (v.eye == held ? "H" : "F");
        trace += (v.changed ? "c" : "-");
        if (i == 5) mPlayer.mState = 5; // a spin straight after: still armed off
    }
    // Starting update + 3 frozen, then the changed flag for 3 updates; the
    // spin does not freeze again because the player never left 3..6.
    EXPECT_EQ(trace, "H-H-H-H-FcFcFcF-F-");
    mPlayer.mState = 2;
    v = Step(c, 50, 0.0f, v);
    mPlayer.mState = 6;
    const V3 before = v.eye;
    mPlayer.mPos = V3(12, 70, 0);
    v = Step(c, 50, 0.0f, v);
    EXPECT_EQ(v.eye, before); // re-armed: a new freeze
}

TEST_F(Camera, GamePlayAtTheBoardsPushesTheLookAtInwardUnlessFacingThem)
{
    const struct {
        float heading; // degrees
        bool pushed;
    } cases[] = {{0.0f, true}, {180.0f, true}, {-90.0f, false}, {90.0f, true}};
    for (const auto& k : cases) {
        CScriptedEntity p("CPlayer", {0.6f, 50.0f, 0.0f}); // within 1 of the x = 0 board
        p.mPlayfield = mRink.get();
        p.mRot = Heading(k.heading);
        TestCam c(C::eGamePlay, &p);
        c.Eye = V3(0, 6, 2);
        c.LookAt = V3(0, -4, 0);
        c.Init();
        const TView v = Step(c);
        TestCam plain(C::eTarget, &p);
        plain.Eye = c.Eye;
        plain.LookAt = c.LookAt;
        plain.Init();
        const TView w = Step(plain);
        // m points from the player to the clamped point (+x): look-at x + 2.
        EXPECT_FLOAT_EQ(v.lookAt.x - w.lookAt.x, k.pushed ? 2.0f : 0.0f) << k.heading;
        EXPECT_FLOAT_EQ(v.lookAt.y, w.lookAt.y) << k.heading;
    }
}

TEST_F(Camera, GamePlayRaisesTheRestartBlendForTwentyUpdatesOnEachBorderChange)
{
    TestCam c(C::eGamePlay, &mPlayer);
    c.Init();
    std::string trace;
    const auto run = [&](int n) {
        int raised = 0;
        for (int i = 0; i < n; ++i) raised += Step(c).restartBlend ? 1 : 0;
        return raised;
    };
    EXPECT_EQ(run(5), 0);
    mPlayer.mPos = V3(0.6f, 50.0f, 0.0f);
    EXPECT_EQ(run(30), 20);
    mPlayer.mPos = V3(10.0f, 50.0f, 0.0f);
    EXPECT_EQ(run(30), 20);
}

// A GamePlay camera takes its sprint offsets, and leads the player by the
// side offset as its sprint settings say, from the first sprinting frame;
// every other following camera keeps its normal ones whatever the player does.
TEST_F(Camera, SprintChoosesTheSprintOffsetsAndLeadOnlyForGamePlay)
{
    const struct {
        int type;
        bool leadNormal, leadFast;
        int state;
        V3 eye, lookAt;
    } cases[] = {
        {C::eGamePlay, true, false, 2, {8, 56, 2}, {8.6f, 46, 1}},
        {C::eGamePlay, true, false, 7, {10, 59, 3}, {10, 48, 0.5f}},
        {C::eGamePlay, false, true, 2, {10, 56, 2}, {10, 46, 1}},
        {C::eGamePlay, false, true, 7, {8, 59, 3}, {8.6f, 48, 0.5f}},
        {C::eTarget, true, false, 7, {8, 56, 2}, {8.6f, 46, 1}},
    };
    for (const auto& k : cases) {
        TestCam c(k.type, &mPlayer);
        c.Eye = V3(0, 6, 2);
        c.LookAt = V3(0, -4, 1);
        c.EyeWhenFast = V3(0, 9, 3);
        c.LookAtWhenFast = V3(0, -2, 0.5f);
        c.InclineUp = c.Displacement = k.leadNormal;
        c.InclineUpWhenFast = c.DisplacementWhenFast = k.leadFast;
        c.Init();
        mPlayer.mState = k.state;
        const TView v = Step(c, 50, 2.0f);
        EXPECT_TRUE(Near(v.eye, k.eye)) << k.type << " " << k.state << " " << k.leadNormal;
        EXPECT_TRUE(Near(v.lookAt, k.lookAt)) << k.type << " " << k.state << " " << k.leadNormal;
    }
}

// A following camera's offset settings are public fields the game may write
// while the camera runs: a change after Init shows in the next frame just as
// if it had been made before Init.
TEST_F(Camera, OffsetSettingsChangedAfterInitTakeEffectAtTheNextFrame)
{
    using FSet = void (*)(C&);
    const struct {
        const char* what;
        int type;
        int state;
        bool lead; // before the change
        FSet set;
    } cases[] = {
        {"eye and look-at", C::eTarget, 2, false, [](C& c) { c.Eye = V3(1, 8, 3), c.LookAt = V3(-1, -5, 0); }},
        {"lead", C::eTarget, 2, false, [](C& c) { c.InclineUp = c.Displacement = true; }},
        {"keeper type drops the lead", C::eTarget, 2, true, [](C& c) { c.Type = C::eTargetGoalKeeper; }},
        {"sprint offsets", C::eGamePlay, 7, false,
         [](C& c) { c.EyeWhenFast = V3(0, 12, 4), c.InclineUpWhenFast = c.DisplacementWhenFast = true; }},
        {"defender shift", C::eTargetDefender, 2, false, [](C& c) { c.AddToEyeAfterRotate = V3(3, 0, 1); }},
    };
    for (const auto& k : cases) {
        mPlayer.mState = k.state;
        const auto make = [&] {
            auto c = std::make_unique<TestCam>(k.type, &mPlayer);
            c->Eye = V3(0, 6, 2);
            c->LookAt = V3(0, -4, 1);
            c->EyeWhenFast = V3(0, 9, 3);
            c->InclineUp = c->Displacement = k.lead;
            return c;
        };
        auto after = make(), before = make();
        after->Init();
        const TView old = Step(*after, 50, 2.0f);
        k.set(*after);
        const TView changed = Step(*after, 50, 2.0f);
        k.set(*before);
        before->Init();
        (void)Step(*before, 50, 2.0f);
        const TView expected = Step(*before, 50, 2.0f);
        EXPECT_FALSE(Near(changed.eye, old.eye) && Near(changed.lookAt, old.lookAt)) << k.what;
        EXPECT_EQ(changed.eye, expected.eye) << k.what;
        EXPECT_EQ(changed.lookAt, expected.lookAt) << k.what;
    }
}

TEST_F(Camera, SprintBlendStaysWithinItsRange)
{
    TestCam c(C::eGamePlay, &mPlayer);
    c.Init();
    const int states[] = {7, 7, 7, 2, 2, 7, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    std::string blends;
    for (int s : states) {
        mPlayer.mState = s;
        (void)Step(c);
        EXPECT_GE(c.FastBlend, 0);
        EXPECT_LE(c.FastBlend, 10);
        blends += std::to_string(c.FastBlend) + " ";
    }
    EXPECT_EQ(blends, "9 8 7 8 9 8 9 10 10 10 10 10 10 10 10 10 10 10 10 10 ");
}

TEST_F(Camera, ApproachLiftAndItsZeroReference)
{
    TestCam c(C::eTarget, &mPlayer);
    c.Eye = V3(0, 6, 2);
    c.Init();
    c.ApproachActive = true;
    c.ApproachMaxSqDist = 100.0f;
    c.ApproachSqDist = 25.0f;
    EXPECT_FLOAT_EQ(Step(c).eye.z, 2.75f);
    c.ApproachMaxSqDist = 0.0f;
    EXPECT_FLOAT_EQ(Step(c).eye.z, 2.0f); // no reference: no lift, no NaN
}

TEST_F(Camera, TwoSpringsStepsThroughItsIncrements)
{
    TestCam c(C::eTwoSprings, &mPlayer);
    ASSERT_TRUE(c.AddDistanceTimeForceSmoothIncrement(4.0f, 0.0f, true, false));  // instantaneous, toward
    ASSERT_TRUE(c.AddDistanceTimeForceSmoothIncrement(2.0f, 0.1f, false, false)); // away, over 2 updates
    c.GroupPoint = mPlayer.mPos; // the eye moves with the target from here
    c.Init();
    TView in;
    in.eye = V3(10, 40, 3);
    TView v = Step(c, 50, 0.0f, in);
    EXPECT_TRUE(Near(v.eye, V3(10, 44, 3)));
    EXPECT_TRUE(v.smooth);
    EXPECT_EQ(c.IncrementIndex, 1);
    v = Step(c, 50, 0.0f, v); // starts from (10, 44): k = 0
    EXPECT_TRUE(Near(v.eye, V3(10, 44, 3)));
    EXPECT_FALSE(v.smooth);
    v = Step(c, 50, 0.0f, v); // k = 1, away from the point
    EXPECT_TRUE(Near(v.eye, V3(10, 43, 3)));
    v = Step(c, 50, 0.0f, v); // k = 2: time passes 0.1 s
    EXPECT_TRUE(Near(v.eye, V3(10, 42, 3), 1e-3f));
    EXPECT_EQ(c.IncrementIndex, 2);
    v = Step(c, 50, 0.0f, v); // list done: the view holds
    EXPECT_TRUE(Near(v.eye, V3(10, 42, 3), 1e-3f));
    // Init restarts the list for the player; another target resumes.
    c.Init();
    EXPECT_EQ(c.IncrementIndex, 0);
    c.IncrementIndex = 1;
    c.Target = &mPuck;
    c.Init();
    EXPECT_EQ(c.IncrementIndex, 1);
}

TEST_F(Camera, ChangeTargetKeepsTheOffsetOnlyForTheOffsetTypes)
{
    TestCam k(C::eKeepDistance, nullptr);
    k.Init();
    TView in;
    in.eye = V3(1, 2, 3);
    EXPECT_TRUE(Step(k, 50, 0.0f, in).result); // no offset yet: true, no view
    EXPECT_EQ(Step(k, 50, 0.0f, in).eye, V3(1, 2, 3));
    k.ChangeTarget(V3(12, 45, 4), &mPlayer);
    EXPECT_EQ(k.TargetOffset, V3(2, -5, 4));
    EXPECT_TRUE(k.TargetOffsetSet);
    const TView v = Step(k);
    EXPECT_EQ(v.eye, V3(12, 45, 4));
    EXPECT_EQ(v.lookAt, mPlayer.mPos);
    k.ChangeTarget(V3(0, 0, 0), nullptr);
    EXPECT_EQ(k.Target, nullptr);
    EXPECT_EQ(k.TargetOffset, V3(2, -5, 4));
    EXPECT_TRUE(k.TargetOffsetSet);
    TestCam t(C::eTarget, nullptr);
    t.ChangeTarget(V3(12, 45, 4), &mPlayer);
    EXPECT_FALSE(t.TargetOffsetSet);
}

TEST_F(Camera, OrbitTurnsByTheFrameStepAndStopsWithinAStep)
{
    for (unsigned int ms : {50u, 25u}) {
        TestCam c(C::eRotateTarget, &mPlayer);
        c.InitialRotation = 0.0f;
        c.FinalRotation = 90.0f;
        c.GradesPerFrame = 10.0f;
        c.Init();
        std::string angles;
        for (int i = 0; i < 20; ++i) {
            (void)Step(c, ms);
            angles += std::to_string(static_cast<int>(c.CurrentRotation)) + " ";
        }
        EXPECT_EQ(angles, ms == 50 ? "10 20 30 40 50 60 70 80 80 80 80 80 80 80 80 80 80 80 80 80 "
                                   : "5 10 15 20 25 30 35 40 45 50 55 60 65 70 75 80 80 80 80 80 ");
    }
}

TEST_F(Camera, OrbitEyeAndUpFromTheAngles)
{
    TestCam c(C::eRotateTarget, &mPlayer);
    c.InitialRotation = 90.0f;
    c.FinalRotation = 180.0f;
    c.XRotation = 30.0f;
    c.InitialDistance = 4.0f;
    c.InitialElevation = 2.0f;
    c.Init();
    const TView v = Step(c);
    // eye = P + (d cos A sin B, -d cos A cos B, elevation - d sin A).
    EXPECT_TRUE(Near(v.eye, V3(10.0f + 4.0f * std::cos(0.5235988f), 50.0f, 0.0f), 1e-4f));
    EXPECT_TRUE(Near(v.lookAt, V3(10, 50, 2)));
    EXPECT_TRUE(Near(v.up, V3(0.5f, 0.0f, std::cos(0.5235988f)), 1e-5f));
}

// Away from the axes every entry of the orbit rotation counts: the view is
// the full product Rz(turn)·Rx(tilt) applied to the offsets, to the bit, for
// the orbiting and the point-rotating camera alike, and a player-following
// orbit stands behind the heading the player's rotation gives.
TEST_F(Camera, OrbitViewsAreTheFullRotationProductAtGeneralAngles)
{
    using qor::lPiMultl180Inv;
    const float angles[][2] = {{37.0f, 12.5f}, {-141.0f, 63.0f}, {222.2f, -27.0f}, {301.0f, 88.0f}};
    for (const auto& a : angles) {
        TestCam orbit(C::eRotateTarget, &mPlayer);
        orbit.InitialRotation = a[0];
        orbit.FinalRotation = a[0] + 90.0f;
        orbit.XRotation = a[1];
        orbit.InitialDistance = 4.0f;
        orbit.InitialElevation = 2.0f;
        TestCam point(C::eTargetPointRotating, nullptr);
        point.Point = V3(10, 50, 1);
        point.InitialRotation = a[0] - 30.0f;
        point.FinalRotation = a[0] + 30.0f;
        point.XRotation = a[1];
        point.InitialDistance = 3.0f;
        point.InitialElevation = 5.0f;
        for (TestCam* c : {&orbit, &point}) {
            c->Init();
            const auto r =
                qor::MulMat3(qor::RotZ(c->CurrentRotation * lPiMultl180Inv), qor::RotX(c->XRotation * lPiMultl180Inv));
            const V3 off = qor::MulMat3(r, V3(0.0f, c->CurrentDistance, 0.0f));
            const V3 centre = c == &orbit ? mPlayer.mPos : point.Point;
            const float z = centre.z + c->CurrentElevation;
            const TView v = Step(*c);
            EXPECT_EQ(v.up, qor::MulMat3(r, V3(0, 0, 1))) << a[0] << " " << a[1];
            EXPECT_EQ(v.eye, V3(centre.x - off.x, centre.y - off.y, z - off.z)) << a[0] << " " << a[1];
        }
        TestCam behind(C::eTargetPuckRotating, &mPlayer);
        behind.XRotation = a[1];
        behind.InitialDistance = 4.0f;
        behind.InitialElevation = 2.0f;
        mPlayer.mRot = Heading(a[0]);
        behind.Init();
        const V3 f = qor::QuatRotate(mPlayer.mRot, V3(0, -1, 0));
        const float tiltSin = std::sin(a[1] * lPiMultl180Inv);
        const V3 p = mPlayer.mPos;
        EXPECT_EQ(Step(behind).eye, V3(p.x - 4.0f * f.x, p.y - 4.0f * f.y, p.z + 2.0f - 4.0f * tiltSin)) << a[0];
    }
}

TEST_F(Camera, RotatingWithoutFinalAngleKeepsThePuckAngleAndStaysBehindThePlayer)
{
    TestCam puck(C::eTargetPuckRotating, &mPuck);
    puck.InitialRotation = -1.0f;
    puck.Init();
    (void)Step(puck);
    EXPECT_EQ(puck.CurrentRotation, -1.0f);
    TestCam follow(C::eTargetPuckRotating, &mPlayer);
    follow.InitialDistance = 5.0f;
    mPlayer.mRot = Heading(90.0f); // facing +x
    follow.Init();
    const TView v = Step(follow);
    EXPECT_TRUE(Near(v.eye, V3(5, 50, 10)));
}

TEST_F(Camera, NearWallsSweepsAroundTheCornerAngle)
{
    TestCam c(C::eNearWalls, &mPlayer);
    c.GroupPoint = V3(5, 5, 0);
    c.GradesToRotate = 60.0f;
    c.GradesPerFrame = -5.0f;
    c.InitialRotation = 0.0f;
    c.InitialDistance = 4.0f;
    c.Init();
    float lo = 1000.0f, hi = -1000.0f;
    for (int i = 0; i < 60; ++i) {
        const TView v = Step(c);
        const float a = std::atan2(v.eye.y - 50.0f, v.eye.x - 10.0f) * 57.29578f;
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    EXPECT_NEAR(lo, 15.0f, 0.01f);
    EXPECT_NEAR(hi, 75.0f, 0.01f);
}

TEST_F(Camera, PointRotatingReversesSmoothlyAndSurvivesZeroSteps)
{
    TestCam c(C::eTargetPointRotating, nullptr);
    c.Point = V3(10, 50, 0);
    c.InitialRotation = 0.0f;
    c.FinalRotation = 100.0f;
    c.GradesPerFrame = 2.0f;
    c.SmoothSteps = c.SmoothStep = 4;
    c.Init();
    EXPECT_EQ(c.CurrentRotation, 50.0f);
    EXPECT_EQ(c.StopAngle, 20.0f);
    for (int i = 0; i < 15; ++i) (void)Step(c);
    EXPECT_EQ(c.CurrentRotation, 80.0f);
    std::vector<float> steps;
    float last = c.CurrentRotation;
    for (int i = 0; i < 10; ++i) {
        (void)Step(c);
        steps.push_back(c.CurrentRotation - last);
        last = c.CurrentRotation;
    }
    // Slows 1.5, 1, 0.5, 0, turns, speeds up to the full frame step.
    const std::vector<float> want = {1.5f, 1.0f, 0.5f, 0.0f, -0.5f, -1.0f, -1.5f, -2.0f, -2.0f, -2.0f};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(steps[i], want[i]) << i;

    TestCam z(C::eTargetPointRotating, nullptr);
    z.InitialRotation = 0.0f;
    z.FinalRotation = 10.0f;
    z.GradesPerFrame = 4.0f;
    z.Init();
    for (int i = 0; i < 20; ++i) {
        const TView v = Step(z);
        ASSERT_TRUE(std::isfinite(v.eye.x) && std::isfinite(z.CurrentRotation)) << i;
    }
    EXPECT_GE(z.CurrentRotation, -8.0f);
    EXPECT_LE(z.CurrentRotation, 18.0f);
}

TEST_F(Camera, TwoEntityCamerasAimAlongTheLineOrFromTheGoal)
{
    mRink->mGoalPos = V3(10, 95, 0);
    TestCam c(C::ePlayerToGoalKeeper, &mPlayer);
    c.SecondTarget = &mKeeper;
    c.InitialDistance = 5.0f;
    c.InitialElevation = 3.0f;
    c.Init();
    TView v = Step(c);
    EXPECT_TRUE(Near(v.eye, V3(10, 45, 3))); // beyond the player, away from the keeper
    EXPECT_TRUE(Near(v.lookAt, V3(10, 50, 1.5f)));
    mKeeper.mPos = V3(30, 90, 0); // the goal decides once the keeper is out
    mKeeper.SetEnabled(false);
    c.Init();
    c.LiftHeight = 0.0f;
    v = Step(c);
    EXPECT_TRUE(Near(v.eye, V3(10, 45, 3)));
    EXPECT_TRUE(Near(v.lookAt, V3(10, 50, 1.5f)));
}

// The targets' type names are kept between frames: a camera whose targets
// are exchanged, or handed an entity anew at the address of one it held,
// must see each entity as what it is now, as a camera set up afresh does.
TEST_F(Camera, TargetTypesFollowTheEntitiesHeldNow)
{
    mRink->mGoalPos = V3(10, 95, 0);
    mKeeper.mPos = V3(30, 90, 0);
    mKeeper.SetEnabled(false);
    const auto fresh = [&](int type, qor::IEntity* first, qor::IEntity* second) {
        TestCam f(type, first);
        f.SecondTarget = second;
        f.InitialDistance = 5.0f;
        f.InitialElevation = 3.0f;
        f.InitialRotation = -1.0f;
        f.Init();
        return Step(f);
    };
    const auto same = [](const TView& a, const TView& b) {
        return a.eye == b.eye && a.lookAt == b.lookAt && a.up == b.up;
    };

    TestCam two(C::ePlayerToGoalKeeper, &mPlayer);
    two.SecondTarget = &mKeeper;
    two.InitialDistance = 5.0f;
    two.InitialElevation = 3.0f;
    two.Init();
    EXPECT_TRUE(same(Step(two), fresh(C::ePlayerToGoalKeeper, &mPlayer, &mKeeper)));
    two.Target = &mKeeper; // exchanged without an Init: the keeper now stands first
    two.SecondTarget = &mPlayer;
    const TView swapped = Step(two);
    EXPECT_TRUE(same(swapped, fresh(C::ePlayerToGoalKeeper, &mKeeper, &mPlayer)));
    EXPECT_FALSE(Near(swapped.eye, fresh(C::ePlayerToGoalKeeper, &mPlayer, &mKeeper).eye));

    // One object standing in for a puck, then for a player at the same address.
    CScriptedEntity entity("CPuck", {10.0f, 60.0f, 0.0f});
    entity.mPlayfield = mRink.get();
    entity.mRot = Heading(90.0f);
    TestCam orbit(C::eTargetPuckRotating, &entity);
    orbit.InitialDistance = 5.0f;
    orbit.InitialElevation = 3.0f;
    orbit.InitialRotation = -1.0f;
    orbit.Init();
    const TView asPuck = Step(orbit);
    EXPECT_TRUE(same(asPuck, fresh(C::eTargetPuckRotating, &entity, nullptr)));
    entity.mType = "CPlayer";
    orbit.ChangeTarget(entity.mPos, &entity);
    orbit.CurrentDistance = 5.0f;
    const TView asPlayer = Step(orbit);
    EXPECT_TRUE(same(asPlayer, fresh(C::eTargetPuckRotating, &entity, nullptr)));
    EXPECT_FALSE(Near(asPlayer.eye, asPuck.eye));
}

TEST_F(Camera, TravellingRunsBesideAndCapsItsY)
{
    CScriptedEntity p("CPlayer", {2.0f, 50.0f, 0.0f});
    p.mPlayfield = mRink.get();
    TestCam c(C::eTravelling, &p);
    c.Side = C::eLeft;
    c.ZoomDistance = 25.0f;
    c.MaxY = 70.0f;
    c.Init();
    EXPECT_EQ(c.TravelDirection, 1);
    TView v = Step(c);
    EXPECT_EQ(v.eye.x, 19.5f); // capped at the width, then the 0.5 margin
    EXPECT_EQ(v.eye.y, 50.0f);
    CScriptedEntity centre("CPlayer", {10.0f, 50.0f, 0.0f});
    centre.mPlayfield = mRink.get();
    TestCam d(C::eTravelling, &centre); // MaxY left at -1: the cap still applies
    d.Init();
    v = Step(d);
    EXPECT_EQ(v.eye.x, 10.0f);
    EXPECT_EQ(v.eye.y, 0.5f);
    TestCam s(C::eTravelling, &p);
    s.Side = C::eSelect;
    s.Init();
    EXPECT_EQ(s.TravelDirection, 1); // the far side from x = 2
}

TEST_F(Camera, ShootingCameraTurnsItsOffsetUntilWithinAStep)
{
    TestCam c(C::eShootingCamera, &mPlayer);
    c.MaxDistance = 5.0f;
    c.FinalRotation = 90.0f;
    c.GradesPerFrame = 10.0f;
    c.FinalElevation = 2.0f;
    c.ChangeTarget(V3(10, 55, 2), &mPlayer); // offset (0, 5, 2): angle 0
    c.Init();
    c.ChangeTarget(V3(10, 55, 2), &mPlayer);
    for (int i = 0; i < 30; ++i) (void)Step(c);
    const float angle = std::atan2(-c.TargetOffset.x, c.TargetOffset.y) * 57.29578f;
    EXPECT_NEAR(angle + 180.0f, 90.0f, 10.0f);
    EXPECT_NEAR(std::hypot(c.TargetOffset.x, c.TargetOffset.y), 5.0f, 1e-4f);
    EXPECT_EQ(c.TargetOffset.z, 2.0f);
}

TEST_F(Camera, PlacedCameras)
{
    TestCam fixed(C::eFixed, nullptr);
    fixed.Eye = V3(1, 2, 3);
    fixed.LookAt = V3(4, 5, 6);
    fixed.AddToEyeAfterRotate = V3(0, 0, 1);
    fixed.Init();
    TView in;
    in.up = V3(7, 7, 7);
    TView v = Step(fixed, 50, 0.0f, in);
    EXPECT_EQ(v.eye, V3(1, 2, 4));
    EXPECT_EQ(v.up, V3(7, 7, 7)); // default up: left as it came
    fixed.UseDefaultUp = false;
    EXPECT_EQ(Step(fixed, 50, 0.0f, in).up, V3(0, 0, 1));

    TestCam top(C::eTopView, nullptr);
    top.Eye = V3(5, 6, 99);
    top.LookAt = V3(0, 0, -1);
    top.AddToEyeAfterRotate = V3(0, 0, 30);
    top.FollowPlayer = true; // without a target it stands over Eye
    top.Init();
    v = Step(top);
    EXPECT_EQ(v.eye, V3(5, 6, 30));
    EXPECT_EQ(v.lookAt, V3(5, 6, -1));

    TestCam puck(C::eTargetPuck, &mPuck);
    puck.Eye = V3(15, 0, 4);
    puck.LookAt = V3(0, 1, 0);
    puck.Init();
    v = Step(puck);
    EXPECT_EQ(v.eye, V3(19.0f, 60.0f, 4.0f)); // clamped by 1, look-at shifted alike
    EXPECT_EQ(v.lookAt, V3(4.0f, 61.0f, 0.0f));
}

TEST_F(Camera, IntroFliesAUnitPerUpdateAndArrivesWithinHalfAUnit)
{
    TestCam c(C::eIntro, nullptr);
    ASSERT_TRUE(c.IntroPoints.push_back({0, 0, 0, 10}));
    ASSERT_TRUE(c.IntroPoints.push_back({0, 3.4f, 0, 10}));
    ASSERT_TRUE(c.IntroPoints.push_back({0, 3.4f, 4, 30}));
    c.GradesPerFrame = 1.0f;
    c.Init();
    EXPECT_EQ(c.PointIndex, 1);
    std::string trace;
    for (int i = 0; i < 4; ++i) {
        const TView v = Step(c);
        char b[32];
        std::snprintf(b, sizeof b, "%.1f/%d ", v.eye.y, c.PointIndex);
        trace += b;
    }
    EXPECT_EQ(trace, "1.0/1 2.0/1 3.0/2 3.1/2 ");
    // Arrived at point 1: step = (30 - 10) / ((50 / 50) x 16).
    EXPECT_FLOAT_EQ(c.GradesPerFrame, 1.25f);
    c.PauseIntroCamera();
    EXPECT_TRUE(c.IsPausedIntroCamera());
    const V3 eye = c.Eye;
    const float angle = c.IntroAngle;
    const TView p = Step(c);
    EXPECT_EQ(p.eye, eye);
    EXPECT_EQ(c.IntroAngle, angle);
    EXPECT_EQ(c.PointIndex, 2);
}

TEST_F(Camera, IntroWithoutADirectionStaysAndItsAngleStepIsInFloats)
{
    TestCam one(C::eIntro, nullptr);
    one.Eye = V3(1, 2, 3);
    one.Init(); // no points: nothing read
    EXPECT_EQ(one.Eye, V3(1, 2, 3));
    ASSERT_TRUE(one.IntroPoints.push_back({4, 4, 4, 0}));
    one.Init();
    for (int i = 0; i < 3; ++i) {
        const TView v = Step(one);
        EXPECT_EQ(v.eye, V3(4, 4, 4));
        EXPECT_TRUE(std::isfinite(v.up.x) && std::isfinite(v.lookAt.y));
    }
    TestCam twice(C::eIntro, nullptr);
    ASSERT_TRUE(twice.IntroPoints.push_back({0, 0, 0, 0}));
    ASSERT_TRUE(twice.IntroPoints.push_back({0, 0, 0, 50}));
    ASSERT_TRUE(twice.IntroPoints.push_back({0, 2, 0, 20}));
    twice.Init();
    // At the repeated point the eye stays and arrives; the next step is
    // (20 - 50) / ((50 / 30) x 4), with 50 / 30 taken in floats.
    TView v = Step(twice, 30);
    EXPECT_EQ(v.eye, V3(0, 0, 0));
    EXPECT_EQ(twice.PointIndex, 2);
    EXPECT_FLOAT_EQ(twice.GradesPerFrame, -30.0f / ((50.0f / 30.0f) * 4.0f));
    EXPECT_EQ(twice.IntroAngle, 1.0f);
    // A negative step moves toward the point's angle (20) by its size.
    v = Step(twice, 30);
    EXPECT_FLOAT_EQ(twice.IntroAngle, 5.5f);
    EXPECT_TRUE(std::isfinite(v.eye.y));
}

// Whichever way the path runs (up the rink, across it, back down, climbing
// or diving) and whatever the angle, the picture keeps its ice below.
TEST_F(Camera, IntroKeepsTheIceBelowTheHorizonWhicheverWayItFlies)
{
    TestCam c(C::eIntro, nullptr);
    for (const qor::GVec4<float>& p :
         {qor::GVec4<float>{10, 0, 8, -40}, qor::GVec4<float>{10, 30, 4, -10}, qor::GVec4<float>{2, 32, 9, 20},
          qor::GVec4<float>{18, 5, 2, -25}, qor::GVec4<float>{10, -5, 12, 0}})
        ASSERT_TRUE(c.IntroPoints.push_back(p));
    c.GradesPerFrame = 2.0f;
    c.Init();
    int frames = 0;
    for (; frames < 1000 && !c.HasFinishedIntroCamera(); ++frames) {
        const TView v = Step(c);
        ASSERT_TRUE(IceBelowTheHorizon(v.eye, v.lookAt, v.up)) << "frame " << frames;
    }
    EXPECT_TRUE(c.HasFinishedIntroCamera());
    EXPECT_GT(frames, 40);
}

TEST_F(Camera, IntroRinkWeightsItsViewsAndFinishesAtTheLastOne)
{
    TestCam c(C::eIntroRink, nullptr);
    ASSERT_TRUE(c.RinkPoints.push_back({{0, 0, 0}, {0, 1, 0}, 3.2f, 40.0f}));
    ASSERT_TRUE(c.RinkPoints.push_back({{3.2f, 0, 0}, {0, 1, 0}, 1.2f, 60.0f}));
    c.Init();
    EXPECT_FALSE(c.HasFinishedIntroCamera());
    std::vector<float> xs, fovs;
    for (int i = 0; i < 4; ++i) {
        const TView v = Step(c);
        xs.push_back(v.eye.x);
        fovs.push_back(c.CurrentFOV);
    }
    // Weights 3/3.2, 2/3.2, 1/3.2 on the first view, then the last view.
    EXPECT_FLOAT_EQ(xs[0], 3.2f * (1.0f - 3.0f / 3.2f));
    EXPECT_FLOAT_EQ(xs[1], 3.2f * (1.0f - 2.0f / 3.2f));
    EXPECT_FLOAT_EQ(xs[2], 3.2f * (1.0f - 1.0f / 3.2f));
    EXPECT_EQ(xs[3], 3.2f);
    EXPECT_FLOAT_EQ(fovs[0], 3.0f / 3.2f * 40.0f + (1.0f - 3.0f / 3.2f) * 60.0f);
    EXPECT_TRUE(c.HasFinishedIntroCamera());

    TestCam single(C::eIntroRink, nullptr);
    ASSERT_TRUE(single.RinkPoints.push_back({{1, 2, 3}, {4, 5, 6}, 2.2f, 30.0f}));
    single.Init();
    EXPECT_TRUE(single.HasFinishedIntroCamera());
    EXPECT_EQ(Step(single).eye, V3(1, 2, 3));
    TestCam none(C::eIntroRink, nullptr);
    none.Init();
    EXPECT_TRUE(Step(none).result);
}

TEST_F(Camera, ExternalCameraFinishesAfterTheFortyFirstUpdate)
{
    TestCam c(C::eExternalCamera, nullptr);
    c.Time = 2.0f;
    c.Init();
    int updates = 0;
    while (!c.HasFinishedIntroCamera() && updates < 100) {
        (void)Step(c);
        ++updates;
    }
    EXPECT_EQ(updates, 41);
}

} // namespace

namespace {

using namespace camtest;

class CameraRink : public CCameraTest {};

// The rink's clamp as a walk over the four corners (near left, near right,
// far left, far right), each on the result of the one before, with
// inclusive tests: the form that holds for every rink, however narrow.
V3 FourCornerClamp(float w, float l, const V3& p, float r, bool dropHeight)
{
    constexpr float R = qor::CPlayfield::kCornerRadius;
    float x = std::min(std::max(p.x, r), w - r);
    float y = std::min(std::max(p.y, r), l - r);
    float z = p.z;
    const float reach = std::max(R - r, 0.0f);
    const float cxs[4] = {R, w - R, R, w - R};
    const float cys[4] = {R, R, l - R, l - R};
    for (int k = 0; k < 4; ++k) {
        const bool inX = (k & 1) ? x >= w - R : x <= R;
        const bool inY = (k & 2) ? y >= l - R : y <= R;
        if (!inX || !inY) continue;
        const float dx = x - cxs[k], dy = y - cys[k];
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d > reach) {
            x = cxs[k] + reach * dx / d;
            y = cys[k] + reach * dy / d;
            if (dropHeight) z = 0.0f;
        }
    }
    return {x, y, z};
}

TEST_F(CameraRink, QuickClampAnswersAsTheRinkDoes)
{
    // A grid over and around each rink, corners and board lines included,
    // and values no grid reaches, for the margins the cameras use and those
    // of skaters and the puck (down to none, up to wider than a corner): the
    // rink's clamp, both height forms, gives the four-corner walk's answer
    // and every quick camera form the rink's, bit for bit (a NaN as the same
    // NaN). The rinks: the fixture's, exactly two corners wide; the game's,
    // its corner squares apart; one just past two corners both ways; one
    // narrower than two corners, whose squares overlap.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const auto bits = [](const V3& v) {
        return std::array<std::uint32_t, 3>{std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y),
                                            std::bit_cast<std::uint32_t>(v.z)};
    };
    const auto around = [&](float size) {
        std::vector<float> v{-0.0f,
                             1e30f,
                             -1e30f,
                             inf,
                             -inf,
                             nan,
                             9.999999f,
                             10.000001f,
                             0.49999997f,
                             std::nextafter(size - 10.0f, 0.0f),
                             std::nextafter(size - 10.0f, inf)};
        for (float t = -2.0f; t <= size + 2.0f; t += 0.25f) v.push_back(t);
        return v;
    };
    const std::array<std::array<float, 2>, 3> others{{{44.0f, 114.46f}, {20.0001f, 20.5f}, {15.0f, 60.0f}}};
    std::vector<const qor::CPlayfield*> rinks{mRink.get()};
    std::vector<std::unique_ptr<qor::CPlayfield>> owned;
    for (const auto& size : others) {
        qor::TPlayfieldConfig config;
        config.mWidth = size[0];
        config.mLength = size[1];
        owned.push_back(std::make_unique<qor::CPlayfield>(config, nullptr));
        rinks.push_back(owned.back().get());
    }
    for (const qor::CPlayfield* r : rinks) {
        const std::vector<float> xs = around(r->mWidth), ys = around(r->mLength);
        for (float margin : {0.5f, 1.0f, 0.0f, 3.0f, 10.0f, 12.0f}) {
            for (float x : xs) {
                for (float y : ys) {
                    const V3 p{x, y, 3.0f};
                    const auto rink = bits(r->ClampPositionToLimits(p, margin));
                    const auto kept = bits(r->ClampPositionToLimitsKeepingHeight(p, margin));
                    const auto walked = bits(FourCornerClamp(r->mWidth, r->mLength, p, margin, true));
                    const auto walkedKept = bits(FourCornerClamp(r->mWidth, r->mLength, p, margin, false));
                    const auto quick = bits(qor::CameraClamp(*r, p, margin));
                    const auto quickKept = bits(qor::CameraClampKeepingHeight(*r, p, margin));
                    // Millions of points: the assertions' messages are made
                    // only for one that fails.
                    if (rink == walked && kept == walkedKept && quick == rink && quickKept == kept) continue;
                    ASSERT_EQ(rink, walked) << r->mWidth << " by " << margin << ": " << x << "," << y;
                    ASSERT_EQ(kept, walkedKept) << r->mWidth << " by " << margin << ": " << x << "," << y;
                    ASSERT_EQ(quick, rink) << r->mWidth << " by " << margin << ": " << x << "," << y;
                    ASSERT_EQ(quickKept, kept) << r->mWidth << " by " << margin << ": " << x << "," << y;
                }
            }
        }
    }
}

TEST(CameraViewBlend, LanesAnswerAsTheScalarForms)
{
    // Random views and weights, with components drawn from values where the
    // forms could part: signed zeros, subnormals and their neighbours, the
    // largest floats (whose blend overflows), infinities and NaN. The lane
    // forms read and store a view as the manager does.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::min(), denorm = std::numeric_limits<float>::denorm_min();
    const float special[] = {0.0f,
                             -0.0f,
                             denorm,
                             -denorm,
                             tiny,
                             -tiny,
                             std::nextafter(tiny, 0.0f),
                             std::nextafter(-tiny, 0.0f),
                             1e-39f,
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(),
                             inf,
                             -inf,
                             nan,
                             1.0f,
                             58.3f};
    std::mt19937 gen(52u);
    std::uniform_int_distribution<int> pick(0, 2 * static_cast<int>(std::size(special)));
    std::uniform_real_distribution<float> plain(-120.0f, 120.0f), weight(0.0f, 1.0f);
    const auto component = [&] {
        const int k = pick(gen);
        return k < static_cast<int>(std::size(special)) ? special[k] : plain(gen) * (k % 3 == 0 ? 1e-37f : 1.0f);
    };
    const auto bits = [](const V3& v) {
        return std::array<std::uint32_t, 3>{std::bit_cast<std::uint32_t>(v.x), std::bit_cast<std::uint32_t>(v.y),
                                            std::bit_cast<std::uint32_t>(v.z)};
    };
    for (int i = 0; i < 200000; ++i) {
        V3 a{component(), component(), component()}, b{component(), component(), component()};
        V3 c{component(), component(), component()};
        const float w = i % 7 == 0 ? special[static_cast<std::size_t>(i / 7) % std::size(special)] : weight(gen);
        V3 lanes{};
        qor::CameraStoreView(lanes, qor::CameraBlendedLanes(qor::CameraViewLanes(a), qor::CameraViewLanes(b), w));
        V3 scalar = qor::CameraBlended(a, b, w);
        // A NaN's payload may differ with the order of an addition; any NaN
        // answers a NaN.
        for (int k = 0; k < 3; ++k) {
            const float l = (&lanes.x)[k], r = (&scalar.x)[k];
            if (std::isnan(r)) {
                ASSERT_TRUE(std::isnan(l)) << i;
                (&lanes.x)[k] = (&scalar.x)[k] = 0.0f;
            }
        }
        ASSERT_EQ(bits(lanes), bits(scalar)) << i << ": w " << w;
        ASSERT_EQ(qor::CameraViewLanesFinite(qor::CameraViewLanes(a), qor::CameraViewLanes(b), qor::CameraViewLanes(c)),
                  qor::CameraViewFinite(a, b, c))
            << i;
        V3 copied{};
        qor::CameraStoreView(copied, qor::CameraViewLanes(c));
        ASSERT_EQ(bits(copied), bits(c)) << i;
    }
}

TEST(CameraStep, MoreThanAStepAnswersAsTheTruncatedMagnitudes)
{
    // The reference: both magnitudes truncated, then compared.
    const auto reference = [](float r, float s) { return std::fabs(std::trunc(r)) > std::fabs(std::trunc(s)); };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float special[] = {
        0.0f,        -0.0f,       0.5f,        0.99999994f, 1.0f,       1.0000001f,
        2.0f,        -2.5f,       8388607.5f,  8388608.0f,  8388609.0f, 16777215.0f,
        16777216.0f, 16777218.0f, 33554432.0f, 33554436.0f, 1e30f,      std::numeric_limits<float>::max(),
        1e-40f,      inf,         -inf,        nan};
    for (float r : special)
        for (float step : special) {
            EXPECT_EQ(qor::CameraMoreThanAStep(r, step), reference(r, step)) << r << " " << step;
            EXPECT_EQ(qor::CameraMoreThanAStep(std::nextafter(r, inf), step), reference(std::nextafter(r, inf), step))
                << r << " " << step;
        }
    // Random pairs around whole numbers, at every scale up to past 2^25.
    std::mt19937 gen(11u);
    std::uniform_int_distribution<int> scale(0, 26);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> nudge(-2, 2);
    for (int i = 0; i < 200000; ++i) {
        const float whole = std::trunc(std::ldexp(unit(gen), scale(gen)));
        float r = whole, s = std::trunc(std::ldexp(unit(gen), scale(gen))) + (i % 3 == 0 ? unit(gen) : 0.0f);
        for (int k = nudge(gen); k != 0; k += k > 0 ? -1 : 1) r = std::nextafter(r, k > 0 ? inf : -inf);
        if (i % 4 == 0) s = r + static_cast<float>(nudge(gen)); // a step as long as the way, give or take one
        ASSERT_EQ(qor::CameraMoreThanAStep(r, s), reference(r, s)) << r << " " << s;
    }
}

TEST(CameraTurn, MatchesTheMatrixProductBitForBit)
{
    // Turning an offset by the heading's lanes against the rotation matrix
    // and the matrix product, over random quaternions (unit and not), signed
    // zeros in every place, huge and tiny values and the odd infinity or
    // NaN: every component the same bits (any NaN matches any NaN).
    std::mt19937 rng(7u);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const float specials[] = {0.0f,
                              -0.0f,
                              1.0f,
                              -1.0f,
                              1e-30f,
                              -3e38f,
                              1e-45f,
                              0.5f,
                              std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
    const auto pick = [&](int rare) {
        const unsigned int r = rng() % 100u;
        if (static_cast<int>(r) < rare) return specials[rng() % (sizeof specials / sizeof specials[0])];
        return unit(rng) * (r % 3u == 0u ? 50.0f : 1.0f);
    };
    const auto same = [](float a, float b) {
        return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    };
    for (int i = 0; i < 200000; ++i) {
        const int rare = i < 100000 ? 0 : 25;
        qor::TQuatF q(pick(rare), pick(rare), pick(rare), pick(rare));
        if (i % 2 == 0 && rare == 0) {
            const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            if (n > 0.0f) q = qor::TQuatF(q.x / n, q.y / n, q.z / n, q.w / n);
        }
        const V3 p(pick(rare), pick(rare), pick(rare)), v(pick(rare), pick(rare), pick(rare));
        const qor::CCameraTurn turn(q);
        const V3 m = qor::MulMat3(qor::QuatToMat3(q), v);
        const V3 placed = turn.Placed(p, v), turned = turn.Turned(v);
        const V3 want(p.x + m.x, p.y + m.y, p.z + m.z);
        for (int k = 0; k < 3; ++k) {
            const float got[] = {turned.x, turned.y, turned.z}, ref[] = {m.x, m.y, m.z};
            const float gotP[] = {placed.x, placed.y, placed.z}, refP[] = {want.x, want.y, want.z};
            ASSERT_TRUE(same(got[k], ref[k])) << i << " lane " << k << ": " << got[k] << " vs " << ref[k];
            ASSERT_TRUE(same(gotP[k], refP[k])) << i << " lane " << k << ": " << gotP[k] << " vs " << refP[k];
        }
    }
}

} // namespace

} // namespace camera_test

namespace {

// What a camera draws from the context of play over a run of steps, for one
// seed.
std::vector<float> Turns(std::uint32_t seed)
{
    qor::CPlayContext context(seed);
    qor::CBrevinarCamera camera(playtest::HStr("turning"));
    camera.SetContext(&context);
    camera.Type = qor::CBrevinarCamera::eRotateTarget;
    std::vector<float> drawn;
    for (int i = 0; i < 16; ++i) {
        camera.RandomizeRotation();
        drawn.push_back(camera.CurrentRotation);
    }
    return drawn;
}

// The eyes a vibrating fixed camera hands the view: its eye moved by the
// shake it draws each step.
std::vector<float> ShakenEyes(std::uint32_t seed)
{
    qor::CPlayContext context(seed);
    qor::CBrevinarCamera camera(playtest::HStr("shaking"));
    camera.SetContext(&context);
    camera.Type = qor::CBrevinarCamera::eFixed;
    camera.Eye = qor::GVec3<float>(5.0f, 20.0f, 3.0f);
    camera.Vibration = 16 * 50;
    camera.Init();
    std::vector<float> eyes;
    for (int i = 0; i < 16; ++i) {
        const camtest::TView v = camtest::Step(camera);
        EXPECT_TRUE(v.result && !(v.vibration == qor::GVec3<float>(0.0f, 0.0f, 0.0f))) << "step " << i << " shakes";
        for (float f : {v.eye.x + v.vibration.x, v.eye.y + v.vibration.y, v.eye.z + v.vibration.z}) eyes.push_back(f);
    }
    return eyes;
}

// A camera's random turn and its shake are drawn from the context of play:
// one seed draws them the same way every time, another seed otherwise.
TEST(CameraDraws, FollowTheContextsSeed)
{
    const struct {
        const char* mName;
        std::vector<float> (*mDraws)(std::uint32_t seed);
    } cases[] = {{"rotation", &Turns}, {"shake", &ShakenEyes}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.mDraws(1), c.mDraws(1)) << c.mName;
        EXPECT_NE(c.mDraws(1), c.mDraws(2)) << c.mName;
        EXPECT_EQ(c.mDraws(5), c.mDraws(5)) << c.mName;
        EXPECT_NE(c.mDraws(5), c.mDraws(6)) << c.mName;
    }
    for (float r : Turns(7)) EXPECT_TRUE(r >= 0.0f && r < 360.0f) << r;
}

} // namespace
