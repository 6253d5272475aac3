// The orbiting, travelling and two-entity cameras: RotateTarget,
// TargetPuckRotating, NearWalls, TargetPointRotating, GoalKeeperToPlayer,
// PlayerToGoalKeeper, Travelling, TravellingPuck, Centered, KeepDistance and
// ShootingCamera.
#include <algorithm>
#include <cmath>

#include "GIDs/GameGID.h"
#include "game/BrevinarCamera.h"
#include "game/BrevinarCameraInline.h"
#include "game/CameraRink.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"

namespace qor {

namespace {

GVec3<float> Minus(const GVec3<float>& a, const GVec3<float>& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Rates are given for 50 ms: at ms 50 the factor is 1 and the full rate comes back, at 16 it is
// 0.32, and at 0 nothing moves.
float FrameStep(float perFrame, unsigned int ms) { return perFrame * (static_cast<float>(ms) * 0.02f); }

// RotZ and RotX with the sine and cosine taken in one call: the same
// matrices, bit for bit.
GMat3x3<float> TurnZ(float radians)
{
    float s, c;
    CameraSinCos(radians, s, c);
    return GMat3x3<float>{{c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f}};
}

GMat3x3<float> TiltX(float radians)
{
    float s, c;
    CameraSinCos(radians, s, c);
    return GMat3x3<float>{{1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c}};
}

// The orbit's rotation: about z by the orbit angle after tilting about x,
// Rz·Rx written out. The terms the two matrices' zeros and ones leave are
// the product's own (a product by 1 and a sum with a zero product are
// exact), so every entry has the full product's value; only a zero entry
// may differ from it in its sign. Inlined: as a call its matrix went
// through memory whole though each rule reads only two of its columns.
[[gnu::always_inline]] inline GMat3x3<float> OrbitRotation(TRotationMemo& turn, TRotationMemo& tilt, float rotationDeg,
                                                           float xRotationDeg)
{
    const GMat3x3<float>& z = turn.Get(rotationDeg * lPiMultl180Inv, TurnZ);
    const GMat3x3<float>& x = tilt.Get(xRotationDeg * lPiMultl180Inv, TiltX);
    // The matrices are row-major, so the cosine and sine of the turn sit at 0 and 3, those of the
    // tilt at 4 and 7. With no turn and no tilt the result's second column is (0, 1, 0) and its
    // third (0, 0, 1); the callers read the line of sight and the up vector from these two.
    const float c = z.m[0], s = z.m[3], cx = x.m[4], sx = x.m[7];
    return GMat3x3<float>{{c, -(s * cx), s * sx, s, c * cx, -(c * sx), 0.0f, sx, cx}};
}

// m·(0, 0, 1) and m·(0, d, 0): a column, taken as the product's nonzero
// term (the same value, as above).
GVec3<float> ThirdColumn(const GMat3x3<float>& m) { return {m.m[2], m.m[5], m.m[8]}; }
GVec3<float> SecondColumnTimes(const GMat3x3<float>& m, float d) { return {m.m[1] * d, m.m[4] * d, m.m[7] * d}; }

} // namespace

// The pose is built from the elevation, distance and rotation held on entry, and each of them is
// then stepped for the next update. Without a target position it returns an empty frame before
// writing eye, lookAt or up.
CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateRotateTarget(bool useEntityPosition, GVec3<float>& eye,
                                                                  GVec3<float>& lookAt, GVec3<float>& up,
                                                                  unsigned int ms)
{
    GVec3<float> p;
    if (!GetTargetPosition(useEntityPosition, p)) return {};
    const float elevation = CurrentElevation;
    lookAt = GVec3<float>(p.x, p.y, p.z + elevation);
    // The direction of the step comes from the sign of IncElevationPerFrame, not from which side
    // FinalElevation lies on, so the two have to be set to agree. Distance and rotation below
    // follow the same rule.
    if (CameraMoreThanAStep(CurrentElevation - FinalElevation, IncElevationPerFrame))
        CurrentElevation += FrameStep(IncElevationPerFrame, ms);
    const GMat3x3<float> r = OrbitRotation(mTurn, mTilt, CurrentRotation, XRotation);
    up = ThirdColumn(r);
    const float d = CurrentDistance;
    if (CameraMoreThanAStep(CurrentDistance - MaxDistance, IncDistancePerFrame))
        CurrentDistance += FrameStep(IncDistancePerFrame, ms);
    // The eye stands d back along the rotated y axis. At rotation 0, distance 10 and XRotation -30
    // the column is (0, 0.87, -0.5), which puts the eye 8.7 toward lower y and 5 above the look-at
    // point, so a negative tilt raises the camera.
    const GVec3<float> orbit = Minus(GVec3<float>(p.x, p.y, p.z + elevation), SecondColumnTimes(r, d));
    // A FinalRotation of exactly -1 means there is no angle to turn to. A puck is then viewed from
    // the orbit at the rotation it has, and another target from a place set by its own heading;
    // CurrentRotation stays as it is in both cases.
    if (FinalRotation != -1.0f) {
        eye = orbit;
        if (CameraMoreThanAStep(CurrentRotation - FinalRotation, GradesPerFrame))
            CurrentRotation += FrameStep(GradesPerFrame, ms);
    } else if (TargetIs(gid_CPuck)) {
        eye = orbit;
    } else {
        // Behind the target along its heading.
        GVec3<float> pos;
        TQuatF q;
        (void)GetTargetPositionAndRotation(useEntityPosition, pos, q);
        // q applied to (0, -1, 0): the heading matrix's second column
        // negated (as above, the same value).
        const GMat3x3<float> h = QuatToMat3(q);
        const GVec3<float> f{-h.m[1], -h.m[4], -h.m[7]};
        // The tilt's sine, as the orbit rotation above just made it.
        const float tiltSin = mTilt.Get(XRotation * lPiMultl180Inv, TiltX).m[7];
        // The tilt changes just the height here: the heading's x and y keep the full distance,
        // without the tilt's cosine. At distance 10 and XRotation -30 the eye is 5 higher, while
        // an upright target still has it 10 away on the ice.
        eye = GVec3<float>(p.x - d * f.x, p.y - d * f.y, p.z + elevation - d * tiltSin);
    }
    // Added after the rotation, so this offset lies along the rink's axes and does not turn with
    // the orbit.
    eye = CameraPlus(eye, AddToEyeAfterRotate);
    return Finish(eye, ms, true);
}

// The eye swings on a level arc around the target, on the side that faces away from the walls
// GroupPoint is near. GroupPoint selects the arc; the arc's centre is the target.
CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateNearWalls(bool useEntityPosition, GVec3<float>& eye,
                                                               GVec3<float>& lookAt, GVec3<float>& up, unsigned int ms)
{
    GVec3<float> p;
    TQuatF q;
    if (!GetTargetPositionAndRotation(useEntityPosition, p, q)) return {};
    lookAt = p;
    const CPlayfield* rink = Rink();
    const float width = rink ? rink->mWidth : 0.0f;
    const float length = rink ? rink->mLength : 0.0f;
    const bool low = GroupPoint.x < 10.0f;
    const bool high = !low && GroupPoint.x > width - 10.0f;
    // The base angle points from the nearby wall or corner into the rink. On a rink 30 wide and 60
    // long, GroupPoint (5, 5) gives 45 degrees, toward higher x and y, and (5, 30) gives 0,
    // straight along x. Away from both end walls, whatever is not near x = 0 gets 180, the middle
    // included.
    float base;
    if (GroupPoint.y < 10.0f)
        base = low ? 45.0f : high ? 135.0f : 90.0f;
    else if (GroupPoint.y > length - 10.0f)
        base = low ? 315.0f : high ? 225.0f : 270.0f;
    else
        base = low ? 0.0f : 180.0f;
    // CurrentRotation swings between -GradesToRotate and 0, and adding half the range centres the
    // arc on the base. With GradesToRotate 60, rotation 0 gives base - 30 and rotation -60 gives
    // base + 30; the sign of GradesPerFrame turns at either end.
    const float a = (base - (GradesToRotate * 0.5f + CurrentRotation)) * lPiMultl180Inv;
    float sa, ca;
    CameraSinCos(a, sa, ca);
    eye = GVec3<float>(p.x + CurrentDistance * ca, p.y + CurrentDistance * sa, p.z);
    up = GVec3<float>(0.0f, 0.0f, 1.0f);
    eye.z += AddToEyeAfterRotate.z;
    // Eye and look-at point rise by the same amount, which keeps the line of sight level. The x
    // and y of AddToEyeAfterRotate are not used by this camera.
    lookAt.z += AddToEyeAfterRotate.z;
    CurrentRotation += FrameStep(GradesPerFrame, ms);
    if (-CurrentRotation >= GradesToRotate || CurrentRotation >= 0.0f) GradesPerFrame = -GradesPerFrame;
    if (CurrentDistance < MaxDistance) CurrentDistance += IncDistancePerFrame;
    return Finish(eye, ms, true);
}

// Orbits the fixed Point, swinging between InitialRotation and FinalRotation. It needs no target,
// and like the rotating target camera it draws the values held on entry before stepping them.
CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateTargetPointRotating(GVec3<float>& eye, GVec3<float>& lookAt,
                                                                         GVec3<float>& up, unsigned int ms)
{
    const float elevation = CurrentElevation;
    const float distance = CurrentDistance;
    lookAt = GVec3<float>(Point.x, Point.y, Point.z + elevation);
    if (CurrentElevation < FinalElevation) CurrentElevation += FrameStep(IncElevationPerFrame, ms);
    const GMat3x3<float> r = OrbitRotation(mTurn, mTilt, CurrentRotation, XRotation);
    if (CurrentDistance < MaxDistance) CurrentDistance += FrameStep(IncDistancePerFrame, ms);
    up = ThirdColumn(r);
    eye = Minus(GVec3<float>(Point.x, Point.y, Point.z + elevation), SecondColumnTimes(r, distance));

    // A reversal needs at least one step to spread over.
    const int n = SmoothSteps > 0 ? SmoothSteps : 1;
    // Full steps are taken while the rotation is further than StopAngle from both ends. With ends
    // 0 and 90 and a StopAngle of 10 that is between 10 and 80; outside it the eased reversal
    // below takes over.
    if (CurrentRotation + StopAngle < FinalRotation && CurrentRotation - StopAngle > InitialRotation) {
        CurrentRotation += FrameStep(GradesPerFrame, ms);
    } else {
        // SmoothStep counts down to 0, the direction flips there, and it counts up again while the
        // flag is set. From SmoothStep 4 with n = 4 and the flag down, the moves are 3/4, 2/4, 1/4
        // and 0 of GradesPerFrame, then 1/4, 2/4, 3/4 and 4/4 the other way. That nets one whole
        // step back, which is what carries the rotation out of the slow zone.
        if (SmoothStep == 0) {
            GradesPerFrame = -GradesPerFrame;
            *mReversalChanged = true;
            SmoothStep = 1;
        } else if (!*mReversalChanged) {
            --SmoothStep;
        } else {
            ++SmoothStep;
            if (SmoothStep >= n) *mReversalChanged = false;
        }
        CurrentRotation += static_cast<float>(SmoothStep) * GradesPerFrame / static_cast<float>(n);
    }
    eye = CameraPlus(eye, AddToEyeAfterRotate);
    return Finish(eye, ms, true);
}

// The eye goes on the line from the second entity through the target, CurrentDistance beyond the
// target, so both lie ahead of it. With the target at (10, 10), the second at (10, 30) and
// distance 5, the eye is at (10, 5) before the elevation is added.
CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateTwoEntities(bool useEntityPosition, GVec3<float>& eye,
                                                                 GVec3<float>& lookAt, GVec3<float>& up,
                                                                 unsigned int ms)
{
    if (!Target || !SecondTarget) return {};
    GVec3<float> p;
    (void)GetTargetPosition(useEntityPosition, p);
    // If Rink() gives nothing, the second entity's playfield is used. With neither, the goal falls
    // back to the origin and the eye is not clamped.
    const CPlayfield* rink = Rink() ? Rink() : SecondTarget->mPlayfield;
    const GVec3<float> goal = rink ? rink->mGoalPos : GVec3<float>(0.0f, 0.0f, 0.0f);
    const HStrNS& player = gid_CPlayer;
    const HStrNS& keeper = gid_CGoalKeeper;
    const HStrNS& firstType = TypeOf(0, Target);
    const HStrNS& secondType = TypeOf(1, SecondTarget);
    // A keeper that is not enabled gives no useful line, so the goal position takes its place,
    // whichever of the two entities the keeper is.
    const bool playerThenIdleKeeper = firstType == player && secondType == keeper && !SecondTarget->mEnabled;
    const bool idleKeeperThenPlayer = firstType == keeper && !Target->mEnabled && secondType == player;
    GVec3<float> second;
    (void)GetPointingToPosition(useEntityPosition, second);
    GVec3<float> v;
    if (playerThenIdleKeeper)
        v = Minus(p, goal);
    else if (idleKeeperThenPlayer)
        v = Minus(goal, second);
    else
        v = Minus(p, second);
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Two entities at one place give no line: the eye stays over the target.
    const GVec3<float> o =
        len > 0.0f ? GVec3<float>(CurrentDistance * v.x / len, CurrentDistance * v.y / len, CurrentDistance * v.z / len)
                   : GVec3<float>(0.0f, 0.0f, 0.0f);
    const float elevation = CurrentElevation;
    // These two steps count updates and do not depend on ms.
    if (CurrentDistance < MaxDistance) CurrentDistance += IncDistancePerFrame;
    if (FinalElevation > CurrentElevation) CurrentElevation += IncElevationPerFrame;
    up = GVec3<float>(0.0f, 0.0f, 1.0f);
    // The eye is anchored to the entity's own mPos; useEntityPosition affects just the two ends of
    // the line.
    const GVec3<float>& t = Target->mPos;
    const GVec3<float> e{t.x + o.x, t.y + o.y, t.z + o.z + elevation};
    const bool eyeClear = rink && CameraEyeClear(*rink, e, 1.0f);
    eye = rink && !eyeClear ? rink->ClampPositionToLimitsKeepingHeight(e, 1.0f) : e;
    lookAt = GVec3<float>(t.x, t.y, t.z + 0.5f * e.z);
    // For a disabled keeper the height looked at is half that of the clamped eye, without the
    // target's own height. LiftHeight is added after this, so it raises the eye and tips the view
    // downward.
    if (playerThenIdleKeeper || idleKeeperThenPlayer) lookAt.z = 0.5f * eye.z;
    eye.z += LiftHeight;
    return Finish(eye, ms, true, eyeClear);
}

CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateTravelling(bool useEntityPosition, GVec3<float>& eye,
                                                                GVec3<float>& lookAt, GVec3<float>& up, unsigned int ms)
{
    GVec3<float> p;
    if (!GetTargetPosition(useEntityPosition, p)) return {};
    const CPlayfield* rink = Rink();
    lookAt = p;
    up = GVec3<float>(0.0f, 0.0f, 1.0f);
    // The x of this sum is overwritten in each case of the switch below, so AddToEyeAfterRotate
    // has effect here through y and z alone.
    eye = CameraPlus(p, AddToEyeAfterRotate);
    const auto rightSide = [&] { eye.x = std::max(p.x - ZoomDistance, 0.0f); };
    const auto leftSide = [&] {
        eye.x = p.x + ZoomDistance;
        if (rink) eye.x = std::min(eye.x, rink->mWidth);
    };
    switch (TravelDirection) {
    case 0: rightSide(); break;
    case 1: leftSide(); break;
    // Direction 2 takes the side with more room and changes over at the middle. On a rink 30 wide
    // with ZoomDistance 12, a target at x 20 puts the eye at 8 and one at x 10 puts it at 22.
    case 2:
        if (!rink || p.x >= rink->mWidth * 0.5f)
            rightSide();
        else
            leftSide();
        break;
    default: eye.x = 0.0f; break;
    }
    eye.y = std::min(eye.y, MaxY);
    return Finish(eye, ms, true);
}

CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateCentered(bool useEntityPosition, GVec3<float>& eye,
                                                              GVec3<float>& lookAt, GVec3<float>& up, unsigned int ms)
{
    GVec3<float> p;
    if (!GetTargetPosition(useEntityPosition, p)) return {};
    const CPlayfield* rink = Rink();
    lookAt = p;
    up = GVec3<float>(0.0f, 0.0f, 1.0f);
    const float width = rink ? rink->mWidth : 0.0f;
    const float length = rink ? rink->mLength : 0.0f;
    // The eye stays at mid-length on one side edge, x = 0 for eRight and the full width otherwise.
    // It follows the target in height alone, while the look-at point follows it fully.
    eye = CameraPlus(GVec3<float>(Side == eRight ? 0.0f : width, length * 0.5f, p.z), AddToEyeAfterRotate);
    return Finish(eye, ms, true);
}

CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateKeepDistance(bool useEntityPosition, GVec3<float>& eye,
                                                                  GVec3<float>& lookAt, GVec3<float>& up,
                                                                  unsigned int ms)
{
    // Until an offset has been set there is no place to keep, so eye, lookAt and up go on as the
    // caller passed them.
    if (!TargetOffsetSet) return Finish(eye, ms, true);
    GVec3<float> p;
    if (!GetTargetPosition(useEntityPosition, p)) return {};
    lookAt = p;
    eye = CameraPlus(p, TargetOffset);
    bool eyeClear = false;
    if (const CPlayfield* rink = Rink()) {
        eyeClear = CameraEyeClear(*rink, eye, 1.0f);
        // The clamp moves this update's eye but not TargetOffset, so the full distance returns
        // once the target leaves the edge.
        if (!eyeClear) eye = rink->ClampPositionToLimitsKeepingHeight(eye, 1.0f);
    }
    up = GVec3<float>(0.0f, 0.0f, 1.0f);
    return Finish(eye, ms, true, eyeClear);
}

CBrevinarCamera::TCameraFrame CBrevinarCamera::UpdateShooting(bool useEntityPosition, GVec3<float>& eye,
                                                              GVec3<float>& lookAt, GVec3<float>& up, unsigned int ms)
{
    GVec3<float> p;
    if (!GetTargetPosition(useEntityPosition, p)) return {};
    lookAt = p;
    up = GVec3<float>(0.0f, 0.0f, 1.0f);
    // The eye uses the offset as the last update left it; the changes made to TargetOffset below
    // show from the next update on.
    eye = CameraPlus(p, TargetOffset);
    GVec3<float>& o = TargetOffset;
    const float h = std::sqrt(o.x * o.x + o.y * o.y);
    // An offset straight above the target has no horizontal direction to divide by, so distance,
    // height and heading all stay as they are.
    if (h == 0.0f) return Finish(eye, ms, true);
    const float ux = o.x / h, uy = o.y / h;
    float hp = h;
    const float ds = FrameStep(IncDistancePerFrame, ms);
    if (CameraMoreThanAStep(h - MaxDistance, ds)) {
        // hp carries the new length on to the turn below, which rebuilds x and y from the unit
        // direction. Using h there would undo this step.
        hp = h < MaxDistance ? h + ds : h - ds;
        o.x = ux * hp;
        o.y = uy * hp;
    }
    const float es = FrameStep(IncElevationPerFrame, ms);
    if (CameraMoreThanAStep(FinalElevation - o.z, es)) o.z += FinalElevation > o.z ? es : -es;
    const float angle = mOffsetHeading.Get(ux, uy);
    const float turn = FrameStep(GradesPerFrame, ms);
    // The offset points from the target to the eye, so adding 180 degrees gives the way the camera
    // faces, and that is what FinalRotation is compared with. The sign of GradesPerFrame decides
    // which way it turns.
    if (CameraMoreThanAStep(angle + 180.0f - FinalRotation, turn)) {
        const GVec3<float> u = MulMat3(mTurn.Get(turn * lPiMultl180Inv, TurnZ), GVec3<float>(ux, uy, 0.0f));
        o.x = hp * u.x;
        o.y = hp * u.y;
    }
    return Finish(eye, ms, true);
}

} // namespace qor
