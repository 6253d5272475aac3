// How a defender steers: pursuit and prediction, following a point near the
// player, the two attack decisions, the patrols, flight and the boards.
#include <cmath>

#include "game/Playfield.h"
#include "game/WaveRecords.h"
#include "game/entities/Defender.h"
#include "game/entities/Player.h"

namespace qor {

namespace {

using angles::kPi;
constexpr float kTwoPi = 2.0f * kPi;
// Both the turn per call and the tolerance of SegmentBehavior; being equal, they let the turn
// finish without swinging past its target.
constexpr float kTwelveDegrees = 0.2094395f;
constexpr float kBankLimit = 0.2617994f; // 15 degrees

// fmod keeps the sign of its argument, so negative results are lifted by a full turn: -90 degrees
// becomes 270.
float Wrap2Pi(float a)
{
    a = std::fmod(a, kTwoPi);
    return a < 0.0f ? a + kTwoPi : a;
}

// The signed difference b - a brought into (-pi, pi].
float AngleDiff(float a, float b)
{
    // Wrapping first picks the shorter way round: from 350 to 10 degrees, -340 wraps to 20.
    float d = Wrap2Pi(b - a);
    return d > kPi ? d - kTwoPi : d;
}

float PlaneSq(GVec3<float> a, GVec3<float> b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

float FullSq(GVec3<float> a, GVec3<float> b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

// Where atan2(cross, dot) lies against +-15 degrees: 0 within, 1 beyond on
// the positive side, -1 beyond on the negative side. Turning ahead by less
// than 14.6 or more than 15.6 degrees is told by the tangent alone (the
// arctangent is monotonic and exact to an ulp, so the answer is the same);
// the rest asks the arctangent.
int BankSide(float cross, float dot)
{
    // (Far from the subnormal range, where the products would round coarsely.)
    if (dot > 1e-30f) {
        const float c = std::fabs(cross);
        if (c <= 0.26f * dot) return 0;
        if (c >= 0.28f * dot) return cross > 0.0f ? 1 : -1;
    }
    const float angle = std::atan2(cross, dot);
    if (angle > kBankLimit) return 1;
    return angle < -kBankLimit ? -1 : 0;
}

// A rotation about z by `a`. Since forward is -y, a = 0 faces 270 degrees, and a direction angle
// needs 90 degrees added.
TQuatF TurnZ(float a) { return TQuatF(0.0f, 0.0f, std::sin(a * 0.5f), std::cos(a * 0.5f)); }

} // namespace

GVec3<float> CDefender::Heading() const
{
    // The second column of the rotation matrix, negated: (0, -1, 0) turned
    // by the rotation, in the ice plane.
    const TQuatF& q = mRot;
    return GVec3<float>(-2.0f * (q.x * q.y - q.w * q.z), -(1.0f - 2.0f * (q.x * q.x + q.z * q.z)), 0.0f);
}

float CDefender::HeadingAngle() const
{
    const GVec3<float> h = Heading();
    return Wrap2Pi(std::atan2(h.y, h.x));
}

void CDefender::FacePoint(GVec3<float> point)
{
    // A point on the defender has no direction: keep facing as before.
    if (point.x == mPos.x && point.y == mPos.y) return;
    // The new rotation is a pure turn about z, so any tilt is dropped.
    SetRot(TurnZ(GetAngleBetweenMeAndVector(point)));
}

// Turns only; the speed in v is left to the caller.
void CDefender::PursuitBehavior()
{
    if (mUser) FacePoint(mUser->mPos);
}

// Moves the follow point sideways along the player's local x, the sign depending on which side of
// him the defender stands. It adds to the present mFollowPos and needs a player, which both
// callers have checked.
void CDefender::ShiftFollowPosForDodge()
{
    const float e = mUser->GetAngleBetweenMeAndDefender(mPos);
    const float offset = (e < 90.0f || e > 270.0f) ? -mDistanceToOneSide : mDistanceToOneSide;
    const GVec3<float> side = QuatRotate(mUser->mRot, GVec3<float>(1.0f, 0.0f, 0.0f));
    mFollowPos =
        GVec3<float>(mFollowPos.x + offset * side.x, mFollowPos.y + offset * side.y, mFollowPos.z + offset * side.z);
}

void CDefender::PredictBehavior()
{
    if (!mUser) return;
    const bool shifted = Dodged() && mDistanceToOneSide != 0.0f && mState != HS_TurnToAttack;
    if (shifted) ShiftFollowPosForDodge();
    // Where the player will be after one step, moved aside when he dodged.
    const GVec3<float> step = QuatRotate(mUser->mRot, mUser->mMoveStep);
    const GVec3<float> base = shifted ? mFollowPos : mUser->mPos;
    // The step is a velocity: (0, -8, 0) over 0.05 s aims 0.4 ahead of the base point.
    FacePoint(GVec3<float>(base.x + step.x * mStep.mStepSeconds, base.y + step.y * mStep.mStepSeconds, base.z));
}

// Places mFollowPos ahead of the player, sets a speed that suits the defender's side of him, and
// turns toward the point. In HS_TurnToAttack it may instead switch to HS_Skate and leave v
// untouched.
void CDefender::FollowBehavior(GVec3<float>& v)
{
    if (!mUser) return;
    const bool behind = IsDefenderInBackOfPlayer();
    if (mState == HS_TurnToAttack) {
        const float dx = mUser->mPos.x - mPos.x;
        const float dy = mUser->mPos.y - mPos.y;
        const float m = std::sqrt(dx * dx + dy * dy);
        const GVec3<float> h = Heading();
        const float angle = m > 0.0f ? std::acos(std::fmax(-1.0f, std::fmin(1.0f, (h.x * dx + h.y * dy) / m))) : 0.0f;
        if (angle < 5.0f * kPi / 180.0f || m < mMinDistanceToForcePatrolAttackSq) {
            SetState(HS_Skate);
            return;
        }
        // m cannot be 0 here: that case was given angle 0 and has already returned.
        mFollowPos.x += dx / m;
        mFollowPos.y += dy / m;
    } else if (!mHasChecked && !mEvadedAway) {
        const float dist = std::sqrt(PlaneSq(mPos, mUser->mPos));
        const bool sprint = mUser->mState == HS_Sprint;
        // The lead grows with the distance. At 4 units from a sprinting player the point lies 8
        // ahead of him when the defender is behind, and 3 ahead otherwise.
        const float k = behind ? (sprint ? 2.0f : 1.0f) : (sprint ? 0.75f : 0.5f);
        const GVec3<float> f = mUser->Forward();
        mFollowPos = GVec3<float>(mUser->mPos.x + f.x * k * dist, mUser->mPos.y + f.y * k * dist, mUser->mPos.z);
    }
    const EZFHumanState ps = mUser->mState;
    // From behind, the speed depends on the player's state, and states not listed keep the v
    // passed in. From the front the defender takes the player's own step plus a tenth, unless the
    // player is dodging.
    if (behind) {
        if (ps == HS_Skate)
            v.y = -mSpeedApproachRun;
        else if (ps == HS_Sprint)
            v.y = -mSpeedApproachSprint;
        else if (ps == HS_Showboat || ps == HS_ShootApproach)
            v.y = -mSpeedApproachShowboating;
    } else if (ps != HS_DekeLeft && ps != HS_DekeRight && ps != HS_SpinLeft && ps != HS_SpinRight &&
               ps != HS_HardStop) {
        const GVec3<float> p = mUser->mMoveStep;
        v = GVec3<float>(p.x * 1.1f, p.y * 1.1f, p.z * 1.1f);
    }
    // The shift comes before the clamp below, so a point moved aside still ends up within the
    // limits.
    if (Dodged() && mDistanceToOneSide != 0.0f && mState != HS_TurnToAttack) ShiftFollowPosForDodge();
    // A beaten defender keeps his rotation, though v has already been set.
    if (mEvaded) return;
    if (mPlayfield) mFollowPos = mPlayfield->ClampPositionToLimitsKeepingHeight(mFollowPos, 0.5f);
    FacePoint(mFollowPos);
}

// Chooses between checking, facing the player and following him, by rings of squared distance.
// Requires a player. Forward speeds are negative, so `v.y > playerY` means slower than the player.
void CDefender::ThinkHowToAttackPlayerInsideArea(GVec3<float>& v)
{
    const float playerY = mUser->mMoveStep.y;
    bool side = false;
    if (mInShotArea) {
        const float e = mUser->GetAngleBetweenMeAndDefender(mPos);
        // Within 45 degrees of 0 or 180 seen from the player, the defender heads straight for him
        // instead of for a point ahead.
        side = e < 45.0f || e > 315.0f || (e > 135.0f && e < 225.0f);
        if (GoalKeeperHoldsArea(PlaneSq(mUser->mPos, mPos))) {
            SetState(HS_Wait);
            return;
        }
    }
    const float r = GetSqrCheckRadius();
    const float a = GetDistanceWithPlayer();
    const bool behind = IsDefenderInBackOfPlayer();
    // Without a current check r is 0 and this branch is never taken. With r = 25 it begins below a
    // squared distance of 2.
    if (a < 0.08f * r) {
        PursuitBehavior();
        if (mCheckInsideArea) {
            if (mMayCheck) {
                if (HasCheck() && ISeePlayer() < 85.0f) SetState(HS_Check);
                return;
            }
            if (!behind) {
                PursuitBehavior();
                return;
            }
            // Raises the speed to the player's but never lowers it: -5 against -7 becomes -7,
            // while -9 stays.
            if (v.y > playerY) v.y = playerY;
        } else if (mInShotArea) {
            v.y = a < mToBeKeptWithPlayerSq ? playerY * 0.5f : playerY;
        } else {
            v.y = -mSpeedReachArea;
        }
        return;
    }
    if (a < mInterceptionRadius * mInterceptionRadius) {
        if (side)
            PursuitBehavior();
        else
            FollowBehavior(v);
        // This close, the defender keeps the player's pace or just faces him, and returns before
        // the faster speed below applies.
        if (a < mToBeKeptWithPlayerSq) {
            if (behind)
                v.y = playerY;
            else
                PursuitBehavior();
            return;
        }
    } else if (a < mAwarenessRadius * mAwarenessRadius) {
        if (side)
            PursuitBehavior();
        else
            FollowBehavior(v);
    } else {
        FollowBehavior(v);
        return;
    }
    // Has to follow the steering, because FollowBehavior writes v.y too.
    v.y = mInShotArea ? -mSpeedShootGame : -mSpeedReachArea;
}

// Like the inside version, but the reach for a check depends on the side. Requires a player.
void CDefender::ThinkHowToAttackPlayerOutsideArea(GVec3<float>& v)
{
    const bool behind = IsDefenderInBackOfPlayer();
    float f = behind ? 0.15f : 1.0f;
    // With r = 10 the squared reach is 1.5 from behind, 10 from the front and 17.5 from the front
    // for a type 1 check.
    if (CurrentCheckType() == 1.0f && !behind) f *= 1.75f;
    const float r = GetSqrCheckRadius();
    const float c = GetDistanceWithPlayer();
    const float playerY = mUser->mMoveStep.y;
    if (c < f * r) {
        PredictBehavior();
        if (!mMayCheck && behind) {
            if (v.y > playerY) v.y = playerY;
            return;
        }
        // Near the shot area a new check is held back unless the player is already very close.
        if (mMayCheck && mDistanceToShotArea < mToAreaWhereDefendersCannotCheckSq && c > mToBeKeptWithPlayerSq) {
            if (!behind)
                PursuitBehavior();
            else
                v.y = playerY;
            return;
        }
        // Reached from behind only with mMayCheck; from the front the check does not wait for it.
        if (HasCheck() && ISeePlayer() < 85.0f) SetState(HS_Check);
        return;
    }
    float speed;
    if (c < mInterceptionRadius * mInterceptionRadius) {
        speed = mSpeedTackle;
    } else if (c < mAwarenessRadius * mAwarenessRadius) {
        speed = mSpeedRun;
    } else {
        if (behind)
            FollowBehavior(v);
        else
            SetState(HS_Idle);
        return;
    }
    FollowBehavior(v);
    v.y = -speed;
}

// Beyond 15 degrees off the wanted direction the defender leans into the turn and slows to half. A
// zero direction yields angle 0 and counts as straight ahead.
void CDefender::SetBankingAndVelocity(GVec3<float> direction, GVec3<float>& v)
{
    const GVec3<float> h = Heading();
    const float cross = h.x * direction.y - h.y * direction.x, dot = h.x * direction.x + h.y * direction.y;
    const int side = BankSide(cross, dot);
    if (side != 0) {
        Control("Banking", side > 0 ? 0.0f : 1.0f);
        Control("Speed", 0.5f);
        v.y = -mSpeedFollowPolyline * 0.5f;
    } else {
        Control("Banking", 0.5f);
        Control("Speed", 1.0f);
        v.y = -mSpeedFollowPolyline;
    }
}

// Follows a path by moving mFollowPos one unit per call toward the current point and turning to
// it, which rounds off the corners.
void CDefender::PolylineBehavior(GVec3<float>& v)
{
    const std::uint32_t n = PathPointCount();
    if (n == 0) return;
    if (mPathPoint >= n) mPathPoint = 0;
    const GVec3<float> p = mPath->mPoints[mPathPoint];
    if (FullSq(mPos, p) < kSqrDistanceToReachAPathPoint) {
        // A closed path wraps around and an open one is walked back and forth: with four points,
        // 2, 3, 2, 1, 0, 1. The index n - 2 relies on at least two points, as HasPath demands.
        if (mPath->mClosed) {
            mPathPoint = (mPathPoint + 1) % n;
        } else if (mPathForward) {
            if (mPathPoint + 1 >= n) {
                mPathForward = false;
                mPathPoint = n - 2;
            } else {
                ++mPathPoint;
            }
        } else if (mPathPoint == 0) {
            mPathForward = true;
            mPathPoint = 1;
        } else {
            --mPathPoint;
        }
    }
    const GVec3<float> target = mPath->mPoints[mPathPoint];
    GVec3<float> d(target.x - mFollowPos.x, target.y - mFollowPos.y, target.z - mFollowPos.z);
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // With the follow point exactly on the target there is nothing to normalise, and d stays zero.
    if (len > 0.0f) {
        d = GVec3<float>(d.x / len, d.y / len, d.z / len);
        mFollowPos = GVec3<float>(mFollowPos.x + d.x, mFollowPos.y + d.y, mFollowPos.z + d.z);
    }
    SetBankingAndVelocity(d, v);
    FacePoint(mFollowPos);
}

// Patrols by straight legs and turns on the spot. Phase 0 skates, 1 and 3 stop and measure the
// turn, 2 turns by twelve degrees per call and returns to 0. InitPositionToBeFollowed starts at 3,
// so the first leg begins with a turn.
void CDefender::SegmentBehavior(GVec3<float>& v)
{
    const std::uint32_t n = PathPointCount();
    if (n == 0) return;
    if (mPathPoint >= n) mPathPoint = 0;
    const GVec3<float> p = mPath->mPoints[mPathPoint];
    switch (mSegmentPhase) {
    case 0:
        if (FullSq(mPos, p) >= 4.0f) {
            Control("Speed", 1.0f);
            v.y = -mSpeedFollowLine;
            // Having strayed from the line by more than twelve degrees, he stops and aims anew.
            if (std::fabs(AngleDiff(HeadingAngle(), mSegmentTargetAngle)) > kTwelveDegrees) mSegmentPhase = 1;
        } else {
            mMoving = false;
            SetAnimRootFollow(false);
            Request("Idle");
            Control("Speed", 0.0f);
            Stop(v);
            mPathPoint = (mPathPoint + 1) % n;
            mSegmentPhase = 1;
            FacePoint(p);
        }
        break;
    case 1:
    case 3:
        Stop(v);
        mSegmentTargetAngle = Wrap2Pi(std::atan2(p.y - mPos.y, p.x - mPos.x));
        mSegmentAngle = HeadingAngle();
        mMoving = false;
        SetAnimRootFollow(false);
        Request("Idle");
        mSegmentPhase = 2;
        break;
    default: {
        Stop(v);
        const float diff = AngleDiff(mSegmentAngle, mSegmentTargetAngle);
        // A turn from 0 to 30 degrees goes 12, 24, and on the third call the remaining 6 snap to
        // 30.
        if (std::fabs(diff) <= kTwelveDegrees) {
            mSegmentAngle = mSegmentTargetAngle;
            mSegmentPhase = 0;
            mMoving = true;
            SetAnimRootFollow(false);
            Request("Move");
        } else {
            mSegmentAngle = Wrap2Pi(mSegmentAngle + (diff > 0.0f ? kTwelveDegrees : -kTwelveDegrees));
        }
        // The quarter turn converts a direction angle into a rotation whose forward is -y.
        SetRot(TurnZ(mSegmentAngle + kPi * 0.5f));
        break;
    }
    }
}

// Each call aims slightly toward local +x, about 2.9 degrees, so the flight is a gentle curve.
void CDefender::FleeBehavior(GVec3<float>& v)
{
    v.y = -mSpeedRun;
    const GVec3<float> ahead = QuatRotate(mRot, GVec3<float>(0.1f, -2.0f, 0.0f));
    FacePoint(GVec3<float>(mPos.x + ahead.x, mPos.y + ahead.y, mPos.z + ahead.z));
}

// Probes one point `distance` ahead. Below mSpeedRun, standing or gliding backward, no wall hit is
// possible.
bool CDefender::IsWallHitPossible(const GVec3<float>& v, float distance) const
{
    if (!mPlayfield || -v.y < mSpeedRun) return false;
    const GVec3<float> h = Heading();
    GVec3<float> normal;
    float factor = 0.0f;
    return mPlayfield->Collision(GVec3<float>(mPos.x + h.x * distance, mPos.y + h.y * distance, mPos.z), normal,
                                 factor);
}

void CDefender::WallHit(GVec3<float>& v, float distance)
{
    if (mWallHitDone || !mPlayfield || -v.y < mSpeedRun) return;
    const GVec3<float> h = Heading();
    GVec3<float> n;
    float factor = 0.0f;
    if (!mPlayfield->Collision(GVec3<float>(mPos.x + h.x * distance, mPos.y + h.y * distance, 0.0f), n, factor)) return;
    const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (len > 0.0f) n = GVec3<float>(n.x / len, n.y / len, n.z / len);
    // Measures the heading against the reversed normal, so 0 is head-on. Heading 60 degrees into a
    // wall with normal (-1, 0) gives 60 and sends 1.
    const float angle = std::atan2(h.x * n.y - h.y * n.x, -(h.x * n.x + h.y * n.y)) * 180.0f / kPi;
    Control("WallhitAngle", angle < -45.0f ? 0.0f : angle > 45.0f ? 1.0f : 0.5f);
    SetState(HS_WallHit);
    // Set after SetState, so it holds whatever the state's entry actions do to it.
    mWallHitDone = true;
}

// Turns the player's direction into a control value between 0 and 1, mirrored for left and right.
// A player straight along +y (90 degrees) gives (90 + 22.5) / 45 = 2.5, sector 2, and with dx = 0
// the value 0.2.
float CDefender::CalculateWallCheckAngle() const
{
    if (!mUser) return 0.0f;
    const float dx = mUser->mPos.x - mPos.x;
    const float dy = mUser->mPos.y - mPos.y;
    const float g = std::atan2(dy, dx) * 180.0f / kPi;
    const float s = (g + 22.5f) / 45.0f;
    // Converting a negative float to unsigned is undefined, so directions below -22.5 degrees are
    // put into sector 0.
    const unsigned sector = s > 0.0f ? static_cast<unsigned>(s) : 0u;
    const bool right = dx >= 0.0f;
    if (sector <= 1) return right ? 0.0f : 1.0f;
    if (sector == 2) return right ? 0.2f : 0.8f;
    return right ? 0.4f : 0.6f;
}

void CDefender::InitPositionToBeFollowed()
{
    // A two-point path is patrolled by segments: begin at the nearer end and leave mFollowPos
    // alone.
    if (PathPointCount() == 2) {
        const float d0 = FullSq(mPos, mPath->mPoints[0]);
        const float d1 = std::fmin(FullSq(mPos, mPath->mPoints[1]), 999999.0f);
        mPathPoint = d1 < d0 ? 1u : 0u;
        mSegmentPhase = 3;
        return;
    }
    if (mUser) {
        const GVec3<float> f = mUser->Forward();
        mFollowPos = GVec3<float>(mUser->mPos.x + 4.0f * f.x, mUser->mPos.y + 4.0f * f.y, mUser->mPos.z + 4.0f * f.z);
        mPlayerPosAtFollowStart = mUser->mPos;
    }
    const std::uint32_t n = PathPointCount();
    const unsigned start = mStartPoint > 0.0f ? static_cast<unsigned>(mStartPoint) : 0u;
    // A start beyond the path wraps: 7 on five points begins at 2. Without a path the modulo would
    // divide by zero.
    mPathPoint = n == 0 ? 0u : start % n;
}

} // namespace qor
