// The debug camera controllers on scripted mouse and key sequences, and the
// poses they write to the engine's camera.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine_fixture.h"
#include "gfx/api/TransformMath.h"
#include "gut/camera/CArcBallCamera.h"
#include "gut/camera/CEditCamera.h"
#include "gut/camera/CFreeCamera.h"
#include "gut/camera/CPropController.h"
#include "numeric/vecmath.h"
#include "vyn/time/ManualTimeSource.h"

namespace qor {
namespace {

using vyn::input::TKeyboardEvent;
using vyn::input::TMouseEvent;
using V3 = GVec3<float>;
using Q = numeric::TQuaternion<float>;

// The touch id defaults to 7, so scripted events count as one finger unless a step passes another
// id, as the orbit script does with 9 for a second finger.
TMouseEvent Mouse(std::uint32_t action, int x, int y, std::uint32_t buttons, std::uintptr_t touch = 7)
{
    TMouseEvent e;
    e.mAction = action;
    e.mX = x;
    e.mY = y;
    e.mButtons = buttons;
    e.mTouchId = touch;
    return e;
}
TMouseEvent Move(int x, int y, std::uint32_t buttons, std::uintptr_t touch = 7)
{
    return Mouse(vyn::input::eMouseMove, x, y, buttons, touch);
}
TMouseEvent Press(int x, int y, std::uint32_t buttons) { return Mouse(vyn::input::eMousePress, x, y, buttons); }
TMouseEvent Release(int x, int y, std::uint32_t buttons) { return Mouse(vyn::input::eMouseRelease, x, y, buttons); }

TKeyboardEvent Key(vyn::input::EKeyCode key, bool down)
{
    TKeyboardEvent e;
    e.mEvent = down ? vyn::input::eKeyPressed : vyn::input::eKeyReleased;
    e.mKey = key;
    return e;
}

// Compares component by component with an absolute tolerance, so a failure names the axis that is
// off; what says which quantity was being checked.
void ExpectNear(const V3& a, const V3& b, float tol, const char* what)
{
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// Rotations compared up to the sign of the quaternion.
void ExpectSameRotation(const Q& a, const Q& b, float tol, const char* what)
{
    // For unit quaternions this is the cosine of half the angle between the rotations, and q and
    // -q give the same absolute value. The error grows with the square of the angle: about angle²
    // / 8, so a tol of 1e-3 still accepts roughly 0.09 rad and 1e-5 roughly 0.009 rad.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tol) << what;
}

// ---- Orbit camera input (no engine needed) ------------------------------------

struct TArcStep {
    TMouseEvent mEvent;
    // The value OnMouse must return for this event. A step that only records a start position
    // expects false, although it changes the state of the drag.
    bool mConsumed;
};

struct TArcCase {
    const char* mName;
    float mMinDistance; // applied before the script
    std::vector<TArcStep> mSteps;
    // Expected values after the whole script has run, in radians for the angles; the steps in
    // between are checked only through their return values.
    float mYaw, mPitch, mDistance;
    // Expected mode at the end: 2 once a drag with button mask 1 has begun, 1 for mask 3, and 0
    // when no move has started a drag.
    std::int32_t mDragMode;
};

// Runs each script on a fresh camera, checking the return value of OnMouse at every step and the
// angles, distance and drag mode at the end. No engine is attached, so this covers only how input
// becomes orbit state, not the pose written to a camera.
TEST(ArcBallCameraInput, ScriptedDrags)
{
    using vyn::input::eMouseMove;
    // Turning uses 0.01 rad per pixel: from (5,5) to (15,25) is 10 and 20 pixels, giving yaw 0.1
    // and pitch 0.2. Zooming uses a tenth of the minimum distance per pixel: with minimum 10, 10
    // pixels down add 10 to the starting 10, while 50 pixels up would reach -40 and stop at 10. In
    // the second-finger case the yaw must be 0.1; had the stray move at x = 50 replaced the last
    // position, the final move would have turned by -0.4.
    const std::vector<TArcCase> cases = {
        {"the first move only records the start", 10.0f, {{Move(5, 5, 1), false}}, 0.0f, 0.0f, 10.0f, 2},
        {"a drag right raises the yaw, down the pitch",
         10.0f,
         {{Move(5, 5, 1), false}, {Move(15, 25, 1), true}},
         0.1f,
         0.2f,
         10.0f,
         2},
        {"the pitch stops at the limit",
         10.0f,
         {{Move(0, 0, 1), false}, {Move(0, 100000, 1), true}},
         0.0f,
         1.5707964f,
         10.0f,
         2},
        {"and at the lower limit",
         10.0f,
         {{Move(0, 0, 1), false}, {Move(0, -100000, 1), true}},
         0.0f,
         -1.5707964f,
         10.0f,
         2},
        {"a two-finger drag down moves away by a tenth of the minimum distance per pixel",
         10.0f,
         {{Move(0, 0, 3), false}, {Move(0, 10, 3), true}},
         0.0f,
         0.0f,
         20.0f,
         1},
        {"zooming in stops at the minimum distance",
         10.0f,
         {{Move(0, 0, 3), false}, {Move(0, -50, 3), true}},
         0.0f,
         0.0f,
         10.0f,
         1},
        {"with minimum distance 0 zooming changes nothing",
         0.0f,
         {{Move(0, 0, 3), false}, {Move(0, 40, 3), true}},
         0.0f,
         0.0f,
         10.0f,
         1},
        {"another finger moving alone is ignored and keeps the drag",
         10.0f,
         {{Move(0, 0, 1), false}, {Move(50, 50, 1, 9), false}, {Move(10, 0, 1), true}},
         0.1f,
         0.0f,
         10.0f,
         2},
        {"switching from rotate to zoom starts a new drag",
         10.0f,
         {{Move(0, 0, 1), false}, {Move(10, 0, 1), true}, {Move(10, 0, 3), false}, {Move(10, 10, 3), true}},
         0.1f,
         0.0f,
         20.0f,
         1},
        {"a release ends the drag; the next move starts over",
         10.0f,
         {{Move(0, 0, 1), false},
          {Release(0, 0, 0), true},
          {Release(0, 0, 0), false},
          {Move(30, 0, 1), false},
          {Move(40, 0, 1), true}},
         0.1f,
         0.0f,
         10.0f,
         2},
        {"presses are ignored", 10.0f, {{Press(0, 0, 1), false}}, 0.0f, 0.0f, 10.0f, 0},
        {"a move with no buttons ends the drag",
         10.0f,
         {{Move(0, 0, 1), false}, {Move(5, 0, 0), false}, {Move(10, 0, 1), false}},
         0.0f,
         0.0f,
         10.0f,
         2},
    };
    for (const TArcCase& c : cases) {
        SCOPED_TRACE(c.mName);
        // A new camera for each case, since the yaw, pitch, distance and drag state carry over
        // from one event to the next.
        CArcBallCamera cam;
        // The cases rely on the camera's starting distance of 10: a minimum of 10 or 0 leaves it
        // alone, so the expected distances count from 10.
        cam.SetMinDistance(c.mMinDistance);
        // The steps must run in order, because each move is measured against the position recorded
        // by an earlier one. The index in the message tells which step of the script broke.
        for (size_t i = 0; i < c.mSteps.size(); ++i)
            EXPECT_EQ(cam.OnMouse(c.mSteps[i].mEvent), c.mSteps[i].mConsumed) << "step " << i;
        EXPECT_FLOAT_EQ(cam.GetYaw(), c.mYaw);
        EXPECT_FLOAT_EQ(cam.GetPitch(), c.mPitch);
        EXPECT_FLOAT_EQ(cam.GetDistance(), c.mDistance);
        EXPECT_EQ(cam.GetDragMode(), c.mDragMode);
        EXPECT_FALSE(cam.OnKeyboard(Key(vyn::input::eKeyOk, true))) << "keys are never consumed";
    }
}

TEST(ArcBallCameraInput, DistanceRules)
{
    CArcBallCamera cam;
    EXPECT_FALSE(cam.Init(nullptr));
    EXPECT_EQ(cam.GetEngine(), nullptr);
    // The camera starts at distance 10, below the new minimum, so the distance is pulled up to 25
    // at once rather than at the next zoom or update.
    cam.SetMinDistance(25.0f);
    EXPECT_FLOAT_EQ(cam.GetDistance(), 25.0f) << "raising the minimum raises the distance";
    cam.SetMinDistance(5.0f);
    EXPECT_FLOAT_EQ(cam.GetDistance(), 25.0f) << "lowering it keeps the distance";
    // The minimum is 5 by now, so a request for 2 ends at 5, while the 40 requested next is taken
    // as it is.
    cam.SetDistance(2.0f);
    EXPECT_FLOAT_EQ(cam.GetDistance(), 5.0f);
    cam.SetDistance(40.0f);
    EXPECT_FLOAT_EQ(cam.GetDistance(), 40.0f);
    EXPECT_FALSE(cam.InitFromTarget(nullptr, V3(1, 2, 3), 1.0f));
    // The mask of the last move is remembered even for a first move that only records the start,
    // and End clears it.
    cam.OnMouse(Move(0, 0, 3));
    EXPECT_EQ(cam.GetLastMoveButtons(), 3);
    cam.End();
    EXPECT_EQ(cam.GetLastMoveButtons(), 0);
}

// Drives the four controllers with no engine behind them: Update has to return without touching a
// camera. The results of Init differ, true for the free camera and false for the edit camera, yet
// both still accept input afterwards.
TEST(CameraCtrlWithoutEngine, UpdatesDoNothing)
{
    gut::CFreeCamera free;
    EXPECT_TRUE(free.Init(nullptr));
    EXPECT_TRUE(free.OnKeyboard(Key(gut::CFreeCamera::kForwardKey, true)));
    free.Update(16);
    CPropController prop;
    prop.Update(16);
    CArcBallCamera orbit;
    orbit.Update(16);
    CEditCamera edit;
    EXPECT_FALSE(edit.Init(nullptr));
    edit.Update(16);
    // The edit camera returns true for its very first move when buttons are down, unlike the orbit
    // camera, which returns false until it has a start position.
    EXPECT_TRUE(edit.OnMouse(Move(10, 10, 3))) << "a dolly drag is taken but moves nothing";
    EXPECT_EQ(edit.GetPosition(), V3(0, 0, 0));
}

// ---- Prop controller (its target set by a subclass: the class has no setters)

class CTestProp : public CPropController {
public:
    // Writes the protected target directly, which UpdatePos and UpdateRot steer towards. The
    // rotation is stored as given, so callers pass a unit quaternion.
    void SetTarget(const V3& p, const Q& q)
    {
        mTargetPosition = p;
        mTargetRotation = q;
    }
    // Gives the controller a spin it did not compute itself, so a test can tell a velocity that
    // was left alone from one that was reset to zero.
    void SetAngularVelocity(const V3& w) { mAngularVelocity = w; }
};

// Checks the velocity rule: four times the position error is wanted, the change per step is
// limited to 100 * dt, and the speed to 10. In the speed case one step of 0.1 s already allows a
// change of 10, so the remaining steps show that the speed stays there; after 20 steps the
// position is only 20 of the 1000 units along.
TEST(PropController, PositionStepsAreLimited)
{
    struct TCase {
        const char* mName;
        V3 mTarget;
        float mDt;
        int mSteps;
        V3 mVelocity; // after the steps
    };
    const TCase cases[] = {
        // desired 4 * 100 = 400, limited to dt * 100 = 1 per step.
        {"acceleration limit", V3(100, 0, 0), 0.01f, 1, V3(1, 0, 0)},
        {"acceleration limit, three steps", V3(0, -100, 0), 0.01f, 3, V3(0, -3, 0)},
        // the speed limit of 10 once accelerated
        {"speed limit", V3(0, 0, 1000), 0.1f, 20, V3(0, 0, 10)},
        // close to the target: desired 4 * 0.1 = 0.4, within one step's change of 10
        {"small error taken at once", V3(0.1f, 0, 0), 0.1f, 1, V3(0.4f, 0, 0)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        CTestProp prop;
        prop.SetTarget(c.mTarget, Q(0, 0, 0, 1));
        V3 pos(0, 0, 0);
        V3 expectPos(0, 0, 0);
        for (int i = 0; i < c.mSteps; ++i) {
            prop.UpdatePos(pos, c.mDt);
            // Adds up the velocity read after the step, so the position has to move with the new
            // velocity, not the previous one. For the three-step case that is -(1 + 2 + 3) * 0.01
            // = -0.06; using the old velocity would give -0.03.
            expectPos = numeric::Add(expectPos, numeric::Scale(prop.GetLinearVelocity(), c.mDt));
        }
        ExpectNear(prop.GetLinearVelocity(), c.mVelocity, 1e-4f, "velocity");
        ExpectNear(pos, expectPos, 1e-4f, "position moves by dt times the velocity");
    }
}

TEST(PropController, RotationTurnsTowardsTheTargetAndRestsWithinTolerance)
{
    // A quaternion holds half the turning angle, hence 0.5 for a turn of 1 rad.
    const Q target = Q(0, 0, std::sin(0.5f), std::cos(0.5f)); // 1 rad about Z
    {
        CTestProp prop;
        prop.SetTarget(V3(0, 0, 0), target);
        Q q(0, 0, 0, 1);
        prop.UpdateRot(q, 0.01f);
        // desired 2 rad/s about +Z, limited to 0.5 per step
        ExpectNear(prop.GetAngularVelocity(), V3(0, 0, 0.5f), 1e-3f, "first step");
        EXPECT_GT(q.z, 0.0f) << "turns towards +Z";
        // 2000 steps of 0.01 s make 20 s of simulated time for the rotation to settle. The check
        // that follows allows about 0.09 rad, wider than the offset of 0.015 rad at which the
        // cases below expect the controller to rest.
        for (int i = 0; i < 2000; ++i) prop.UpdateRot(q, 0.01f);
        ExpectSameRotation(q, target, 1e-3f, "settles on the target");
    }
    struct TCase {
        const char* mName;
        Q mRotation;
    };
    const float a = 0.015f; // 0.0075 in the quaternion's vector part
    // The two cases lie on either side of the 1 rad target, at 0.985 and 1.015 rad. The second has
    // its signs flipped, so its components are far from the target's although the rotation is
    // close; it passes only if the controller treats q and -q as equal.
    const TCase rest[] = {
        {"within tolerance", Q(0, 0, std::sin(0.5f - a * 0.5f), std::cos(0.5f - a * 0.5f))},
        {"the negated quaternion", Q(0, 0, -std::sin(0.5f + a * 0.5f), -std::cos(0.5f + a * 0.5f))},
    };
    for (const TCase& c : rest) {
        SCOPED_TRACE(c.mName);
        CTestProp prop;
        prop.SetTarget(V3(0, 0, 0), target);
        // A non-zero spin makes the check meaningful: applied over the 0.1 s step it would visibly
        // turn q, and clearing it would show in the velocity.
        prop.SetAngularVelocity(V3(1, 2, 3));
        Q q = c.mRotation;
        prop.UpdateRot(q, 0.1f);
        // Compared exactly, without a tolerance: within the rest range the quaternion must not
        // even be normalised or negated.
        EXPECT_EQ(q, c.mRotation) << "the rotation is left untouched";
        EXPECT_EQ(prop.GetAngularVelocity(), V3(1, 2, 3)) << "and so is the angular velocity";
    }
}

// ---- Controllers on the engine's camera ---------------------------------------

class CameraCtrl : public enginetest::CEngineFixture {
protected:
    void SetUp() override
    {
        CEngineFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be tested here
        // before the engine is used.
        if (IsSkipped()) return;
        ASSERT_TRUE(Start(""));
        ASSERT_TRUE(mEngine.GetCamera().IsOk());
    }
    gfxScnCam& Camera() { return mEngine.GetCamera(); }
    V3 Eye()
    {
        V3 e(0, 0, 0);
        Camera().GetEye(e);
        return e;
    }
    // GetLookAt gives a unit direction, not the point looked at: the orbit test expects the same
    // negated direction whatever the target's position is.
    V3 Look()
    {
        V3 l(0, 0, 0);
        Camera().GetLookAt(l);
        return l;
    }
    V3 Up()
    {
        V3 u(0, 0, 0);
        Camera().GetUp(u);
        return u;
    }
    Q Rot()
    {
        Q q(0, 0, 0, 1);
        Camera().GetFrame().GetRot(q);
        return q;
    }
};

// Turns the orbit camera by mouse, lets Update write the pose, and compares the engine's camera
// with a position computed from the yaw and pitch the controller reports. The pixel counts become
// radians at 0.01 each, so 400 pixels give a yaw of 4 rad, beyond a half turn.
TEST_F(CameraCtrl, OrbitCameraLooksAtItsTarget)
{
    struct TCase {
        const char* mName;
        float mYawPixels, mPitchPixels;
        V3 mTarget;
    };
    const TCase cases[] = {
        {"level, along +X", 0, 0, V3(0, 0, 0)},
        {"turned and raised", 120, 60, V3(1, 2, 3)},
        {"below the target", -250, -90, V3(-4, 0, 1)},
        {"yaw past a half turn", 400, 30, V3(0, 0, 0)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        CArcBallCamera cam;
        ASSERT_TRUE(cam.Init(&mEngine));
        cam.SetTarget(c.mTarget);
        // The first move only sets the start at (0,0); the second then carries the full pixel
        // offset of the case.
        cam.OnMouse(Move(0, 0, 1));
        cam.OnMouse(Move(static_cast<int>(c.mYawPixels), static_cast<int>(c.mPitchPixels), 1));
        cam.Update(0);
        const float yaw = cam.GetYaw(), pitch = cam.GetPitch();
        // Unit vector from the target to the eye: yaw turns from +X towards +Y and pitch lifts
        // towards +Z. With both at 0 the eye is 10 units along +X, looking back along -X.
        const V3 dir(std::cos(pitch) * std::cos(yaw), std::cos(pitch) * std::sin(yaw), std::sin(pitch));
        ExpectNear(Eye(), numeric::Add(c.mTarget, numeric::Scale(dir, 10.0f)), 1e-4f, "eye");
        ExpectNear(Look(), numeric::Scale(dir, -1.0f), 1e-5f, "looks at the target");
        EXPECT_GT(Up().z, 0.0f) << "no roll: up stays above the horizon";
        // Up must also be perpendicular to the view; together with the check above this rules out
        // a tilted or skewed frame.
        EXPECT_NEAR(numeric::Dot(Up(), Look()), 0.0f, 1e-5f);
    }
}

// At a pitch of a quarter turn the view is parallel to the Z axis, so Z can no longer serve to
// derive the up vector; it has to come from the yaw. The 70 pixels give a yaw of 0.7 rad, so up is
// about (-0.765, -0.644, 0) and an error in either component shows.
TEST_F(CameraCtrl, OrbitCameraAtThePitchLimitLooksStraightDown)
{
    CArcBallCamera cam;
    ASSERT_TRUE(cam.Init(&mEngine));
    cam.OnMouse(Move(0, 0, 1));
    cam.OnMouse(Move(70, 100000, 1));
    cam.Update(0);
    const float yaw = cam.GetYaw();
    ExpectNear(Look(), V3(0, 0, -1), 1e-5f, "straight down");
    ExpectNear(Up(), V3(-std::cos(yaw), -std::sin(yaw), 0), 1e-5f, "up along the horizontal");
}

TEST_F(CameraCtrl, OrbitCameraDistanceFromTheCameraAndTheFarPlane)
{
    Camera().SetView(V3(0, -30, 0), V3(0, 0, 0), V3(0, 0, 1));
    CArcBallCamera cam;
    ASSERT_TRUE(cam.InitFromTarget(&mEngine, V3(0, 0, 0), 2.0f));
    EXPECT_FLOAT_EQ(cam.GetDistance(), 30.0f) << "taken from the camera";
    // The eye is still at (0,-30,0), only 1 unit from this target, so the minimum of 2 takes over.
    ASSERT_TRUE(cam.InitFromTarget(&mEngine, V3(0, -29, 0), 2.0f));
    EXPECT_FLOAT_EQ(cam.GetDistance(), 2.0f) << "at least the minimum";
    // yaw and pitch survive InitFromTarget, not Init
    cam.OnMouse(Move(0, 0, 1));
    cam.OnMouse(Move(10, 0, 1));
    ASSERT_TRUE(cam.InitFromTarget(&mEngine, V3(0, 0, 0), 2.0f));
    EXPECT_FLOAT_EQ(cam.GetYaw(), 0.1f);
    ASSERT_TRUE(cam.Init(&mEngine));
    EXPECT_FLOAT_EQ(cam.GetYaw(), 0.0f);
    EXPECT_FLOAT_EQ(cam.GetDistance(), 10.0f);

    // Init has put the distance back to 10, beyond the new far plane of 5. Update shortens the
    // stored distance too, not just the pose, which is why GetDistance reports 5 afterwards.
    Camera().SetFar(5.0f);
    cam.Update(0);
    EXPECT_FLOAT_EQ(cam.GetDistance(), 5.0f) << "the far plane bounds the distance";
    ExpectNear(Eye(), V3(5, 0, 0), 1e-5f, "placed at the clamped distance");
}

TEST_F(CameraCtrl, PropControllerMovesTheCamera)
{
    Camera().GetFrame().SetPosRot(V3(10, 0, 0), Q(0, 0, 0, 1));
    CTestProp prop;
    EXPECT_FALSE(prop.Init(nullptr));
    ASSERT_TRUE(prop.Init(&mEngine));
    prop.SetTarget(V3(0, 0, 0), Q(0, 0, std::sin(0.5f), std::cos(0.5f)));
    // Update takes milliseconds: 100 is a step of 0.1 s for the limits.
    prop.Update(100);
    // desired -40, limited to 10 per step: speed 10, moved 1.
    ExpectNear(Eye(), V3(9, 0, 0), 1e-4f, "pulled towards the target");
    EXPECT_GT(Rot().z, 0.0f) << "and turned towards its rotation";
}

TEST_F(CameraCtrl, EditCameraRoundTripKeepsACameraWithoutRoll)
{
    // Each row is an eye position and the point it looks at. No row looks straight up or down,
    // where the +Z passed as up would be parallel to the view.
    const V3 views[][2] = {
        {V3(0, -10, 2), V3(0, 0, 2)},
        {V3(3, 4, 5), V3(0, 0, 0)},
        {V3(-7, 2, -1), V3(1, 1, 4)},
        {V3(1, 1, 1), V3(-5, 3, 1)},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(::testing::Message() << "eye " << v[0].x << "," << v[0].y << "," << v[0].z);
        Camera().SetView(v[0], v[1], V3(0, 0, 1));
        const Q before = Rot();
        const V3 eye = Eye();
        CEditCamera cam;
        ASSERT_TRUE(cam.Init(&mEngine));
        EXPECT_NEAR(cam.GetAttitude(), 0.0f, 1e-5f);
        ExpectNear(cam.GetPosition(), eye, 1e-5f, "position read");
        // Moves the engine's camera away between reading and writing. Without this the comparisons
        // below would pass even if Update wrote nothing.
        Camera().SetView(V3(50, 50, 50), V3(0, 0, 0), V3(0, 0, 1));
        cam.Update(0);
        ExpectSameRotation(Rot(), before, 1e-5f, "rotation written back");
        ExpectNear(Eye(), eye, 1e-5f, "position written back");
    }
    // Zero angles look along +Y with +Z up.
    CEditCamera zero;
    EXPECT_FALSE(zero.Init(nullptr));
    ASSERT_TRUE(zero.Init(&mEngine));
    zero.End();
    ASSERT_TRUE(zero.Init(&mEngine));
    Camera().SetView(V3(0, 0, 0), V3(0, 1, 0), V3(0, 0, 1));
    // Init reads the pose again on each call, so the angles belong to the view set just before and
    // not to the one from the earlier Init.
    ASSERT_TRUE(zero.Init(&mEngine));
    EXPECT_NEAR(zero.GetHeading(), 0.0f, 1e-5f);
    EXPECT_NEAR(zero.GetBank(), 0.0f, 1e-5f);
}

// One long drag session on a single camera: each expected position builds on the previous events,
// so the steps cannot be reordered. Update is not called in between; the drags change the
// controller's own position and angles, and the engine's camera keeps the view from which right
// and look were taken.
TEST_F(CameraCtrl, EditCameraDrags)
{
    Camera().SetView(V3(0, 0, 0), V3(0, 1, 0), V3(0, 0, 1));
    CEditCamera cam;
    ASSERT_TRUE(cam.Init(&mEngine));
    V3 right(0, 0, 0);
    Camera().GetRight(right);
    const V3 look = Look();

    // Pan: right vector by dx, ground-plane forward by dy.
    cam.OnMouse(Press(0, 0, 1));
    // Panning moves 0.01 units per pixel, so 100 pixels give 1 unit and the 50 pixels below give
    // 0.5. The moves are measured from the last event, not from the press.
    EXPECT_TRUE(cam.OnMouse(Move(100, 0, 1)));
    ExpectNear(cam.GetPosition(), numeric::Scale(right, 1.0f), 1e-5f, "pan along the right vector");
    EXPECT_TRUE(cam.OnMouse(Move(100, 50, 1)));
    ExpectNear(cam.GetPosition(),
               numeric::Add(numeric::Scale(right, 1.0f), numeric::Scale(numeric::Cross(right, V3(0, 0, 1)), 0.5f)),
               1e-5f, "pan in the ground plane");
    // The vertical key turns the dy pan into height.
    EXPECT_FALSE(cam.OnKeyboard(Key(CEditCamera::kVerticalKey, true)));
    const V3 before = cam.GetPosition();
    // From y = 50 to y = 150 is 100 pixels, hence exactly one unit of height; x stays at 100 so
    // that no sideways pan mixes in.
    cam.OnMouse(Move(100, 150, 1));
    ExpectNear(cam.GetPosition(), numeric::Add(before, V3(0, 0, 1)), 1e-5f, "straight up");
    EXPECT_FALSE(cam.OnKeyboard(Key(CEditCamera::kVerticalKey, false)));
    // Two fingers dolly back along the view when dragging down.
    const V3 beforeDolly = cam.GetPosition();
    // The button mask changes from 1 to 3 without a release, and the move still counts in full:
    // 100 pixels down move back by one length of the view direction.
    EXPECT_TRUE(cam.OnMouse(Move(100, 250, 3)));
    ExpectNear(cam.GetPosition(), numeric::Sub(beforeDolly, look), 1e-5f, "dolly");
    // A release ends the drag and is consumed once.
    EXPECT_TRUE(cam.OnMouse(Release(100, 250, 0)));
    EXPECT_FALSE(cam.IsDragging());
    EXPECT_FALSE(cam.OnMouse(Release(100, 250, 0)));
    EXPECT_FALSE(cam.OnMouse(Move(0, 0, 0))) << "a move without buttons and no drag";

    // The rotate key turns heading and bank, wrapping with their sign kept.
    EXPECT_FALSE(cam.OnKeyboard(Key(CEditCamera::kRotateKey, true)));
    const V3 kept = cam.GetPosition();
    cam.OnMouse(Move(0, 0, 0));
    cam.OnMouse(Move(-7000, 7000, 1));
    // 7000 pixels at 0.001 rad make 7 rad, more than a full turn, so heading and bank wrap to
    // about -0.717 and 0.717. The factor is widened from its float value because 0.001f and 0.001
    // differ slightly, and the wrapped result has to match to float precision.
    const double step = 7000.0 * double(0.001f);
    EXPECT_FLOAT_EQ(cam.GetHeading(), static_cast<float>(std::fmod(-step, double(6.2831855f))));
    EXPECT_FLOAT_EQ(cam.GetBank(), static_cast<float>(std::fmod(step, double(6.2831855f))));
    // Shows that a negative heading is not shifted into the range from 0 to a full turn, which
    // would give about 5.566.
    EXPECT_LT(cam.GetHeading(), 0.0f);
    EXPECT_EQ(cam.GetPosition(), kept) << "turning does not move";
    EXPECT_FALSE(cam.OnKeyboard(Key(vyn::input::eKeyOk, true))) << "keys are never consumed";
}

// Adds a driven clock to the camera fixture, because the free camera takes its elapsed time from
// the time source and not from the argument of Update. The clock is installed after the engine has
// started and released before it is torn down.
class FreeCamera : public CameraCtrl {
protected:
    void SetUp() override
    {
        CameraCtrl::SetUp();
        if (IsSkipped()) return;
        mTime = std::make_unique<vyn::time::CScopedTimeSource>(mSource);
        Camera().SetView(V3(0, 0, 0), V3(0, 1, 0), V3(0, 0, 1));
    }
    void TearDown() override
    {
        // Has no effect when SetUp was skipped and the pointer is still empty; TearDown runs in
        // that case too.
        mTime.reset();
        CameraCtrl::TearDown();
    }
    // Runs one update of ms milliseconds after the camera's clock has started.
    void Step(gut::CFreeCamera& cam, unsigned ms)
    {
        // The clock has to advance before Update, which measures the time since its previous call.
        // The 0 passed to Update shows that its argument does not drive the movement.
        mSource.AdvanceMili(ms);
        cam.Update(0);
    }
    vyn::time::CManualTimeSource mSource{1000000000ull};
    std::unique_ptr<vyn::time::CScopedTimeSource> mTime;
};

// Holds keys for half a second at the normal speed of 4 units per second, which gives 2 units, or
// 20 with the secondary button down.
TEST_F(FreeCamera, KeysMoveByTheElapsedTime)
{
    using gut::CFreeCamera;
    struct TCase {
        const char* mName;
        std::vector<vyn::input::EKeyCode> mHeld;
        std::uint32_t mButtons; // pressed before moving (bit 1: fast)
        V3 mMove;               // over 500 ms, looking along +Y
    };
    // Left of a camera looking along +Y with +Z up is -X.
    const TCase cases[] = {
        {"forward", {CFreeCamera::kForwardKey}, 0, V3(0, 2, 0)},
        {"backward", {CFreeCamera::kBackwardKey}, 0, V3(0, -2, 0)},
        {"forward and backward cancel", {CFreeCamera::kForwardKey, CFreeCamera::kBackwardKey}, 0, V3(0, 0, 0)},
        {"left and right cancel", {CFreeCamera::kLeftKey, CFreeCamera::kRightKey}, 0, V3(0, 0, 0)},
        {"right", {CFreeCamera::kRightKey}, 0, V3(2, 0, 0)},
        {"left", {CFreeCamera::kLeftKey}, 0, V3(-2, 0, 0)},
        {"the secondary button speeds up ten times", {CFreeCamera::kForwardKey}, 2, V3(0, 20, 0)},
        {"nothing held", {}, 0, V3(0, 0, 0)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        // The engine's camera is shared by the cases and keeps the position the previous one moved
        // it to, so it is put back to the origin before Init.
        Camera().SetView(V3(0, 0, 0), V3(0, 1, 0), V3(0, 0, 1));
        CFreeCamera cam;
        ASSERT_TRUE(cam.Init(&mEngine));
        cam.Update(0); // starts the clock
        for (vyn::input::EKeyCode key : c.mHeld) EXPECT_TRUE(cam.OnKeyboard(Key(key, true)));
        // Mouse events are passed on (false) even when they change the state, whereas key events
        // are consumed.
        if (c.mButtons) EXPECT_FALSE(cam.OnMouse(Press(0, 0, c.mButtons)));
        Step(cam, 500);
        ExpectNear(Eye(), c.mMove, 1e-4f, "moved");
        ExpectNear(Look(), V3(0, 1, 0), 1e-5f, "still looking along +Y");
    }
}

// Follows mouse look through its stages: moves with the primary button down only gather pixels,
// and the next Update turns the view by 0.01 rad for each. This is why a Step comes between the
// mouse events and the checks of the view.
TEST_F(FreeCamera, MouseLookAndConsumedEvents)
{
    gut::CFreeCamera cam;
    ASSERT_TRUE(cam.Init(&mEngine));
    EXPECT_TRUE(cam.OnKeyboard(Key(vyn::input::eKeyOk, true))) << "keys it does not use are consumed too";
    EXPECT_TRUE(cam.OnKeyboard(Key(vyn::input::eKeyOk, false)));
    // Moves without the primary button do not turn.
    EXPECT_FALSE(cam.OnMouse(Move(500, 500, 0)));
    Step(cam, 16);
    ExpectNear(Look(), V3(0, 1, 0), 1e-6f, "no turn");
    // Dragging right turns the view right (towards +X), down tilts it down.
    EXPECT_FALSE(cam.OnMouse(Press(100, 100, 1)));
    EXPECT_TRUE(cam.IsLooking());
    EXPECT_FALSE(cam.OnMouse(Move(150, 100, 1)));
    EXPECT_FALSE(cam.OnMouse(Move(200, 100, 1))); // gathered: 100 px = 1 rad
    // Both 50-pixel moves are applied in this one update; the 16 ms do not scale the turn.
    Step(cam, 16);
    ExpectNear(Look(), V3(std::sin(1.0f), std::cos(1.0f), 0), 1e-5f, "turned right by 1 rad");
    ExpectNear(Up(), V3(0, 0, 1), 1e-5f, "up kept");
    EXPECT_FALSE(cam.OnMouse(Move(200, 130, 1)));
    Step(cam, 16);
    // 30 pixels down give 0.3 rad, so the z of the view direction is about -0.296.
    EXPECT_NEAR(Look().z, -std::sin(0.3f), 1e-5f) << "tilted down by 0.3 rad";
    EXPECT_FALSE(cam.OnMouse(Release(200, 130, 0)));
    EXPECT_FALSE(cam.IsLooking());
    const V3 look = Look();
    cam.OnMouse(Move(400, 400, 0));
    Step(cam, 16);
    ExpectNear(Look(), look, 1e-6f, "released: no more turning");
    // Init resets the speeds, flags and pending turns.
    cam.OnMouse(Press(0, 0, 3));
    // Mask 3 holds both buttons: the primary one starts looking and the secondary one sets the
    // fast flag, so the Init that follows has both to clear.
    EXPECT_TRUE(cam.IsFast());
    ASSERT_TRUE(cam.Init(&mEngine));
    EXPECT_FALSE(cam.IsFast());
    EXPECT_FALSE(cam.IsLooking());
    EXPECT_FLOAT_EQ(cam.GetMoveSpeed(), 4.0f);
    EXPECT_TRUE(gut::CFreeCamera().Init(nullptr)) << "always true";
}

} // namespace
} // namespace qor
