/*
 * Runs the goalkeeper as a state machine stepped by AIUpdate, which reads the player's state and
 * distance, picks a state and leaves the movement in mMoveStep. SetState does the entry work of a
 * state: animation values, the request, and flags that later updates read. Two remembered player
 * states let AIUpdate notice the start of a shooting approach, and mFinished keeps the result from
 * being judged twice. SetPlayer has to come first, since AIUpdate returns early without a player;
 * the puck is needed only for dives.
 */
#include "game/entities/GoalKeeper.h"

#include <cmath>
#include <cstdlib>

#include "game/PlayContext.h"
#include "game/Playfield.h"
#include "game/entities/Player.h"
#include "game/entities/Puck.h"

namespace qor {

CGoalKeeper::CGoalKeeper() { mRadius = 0.5f; }

void CGoalKeeper::SetPlayer(CPlayer* player)
{
    mUser = player;
    mPlayer = player;
}

CGoalKeeper::HStrNS CGoalKeeper::GetType() const { return HStrNS("CGoalKeeper"); }

bool CGoalKeeper::VoicesAllowed() const { return !mContext || mContext->mGoalkeeperVoices; }

void CGoalKeeper::Restart()
{
    IOpponent::Restart();
    mBlocksPuck = false;
}

void CGoalKeeper::Control(const char* name, float value) { SetStateMachineValue(HStrNS(name), value); }

void CGoalKeeper::FacePlayer()
{
    // With both at the same x and y there is no direction to turn to, so the old rotation stays.
    if (!mUser || (mUser->mPos.x == mPos.x && mUser->mPos.y == mPos.y)) return;
    SetRot(TargetFaceRot(mUser->mPos));
}

float CGoalKeeper::SqrDistancePlane() const
{
    if (!mUser) return 0.0f;
    const float dx = mUser->mPos.x - mPos.x, dy = mUser->mPos.y - mPos.y;
    return dx * dx + dy * dy;
}

// The null test matters: SqrDistancePlane gives 0 without a player, which would otherwise read as
// within range. The limit 4.84 is 2.2 squared.
bool CGoalKeeper::IsGoingToTackle() const { return mUser && SqrDistancePlane() < kSqrDistanceToCheck; }

// Treats the keeper as an upright cylinder, ignoring z. A point offset by 0.24 in x and 0.32 in y
// has d = 0.4, inside the radius of 0.5, and gives the normal (0.6, 0.8, 0). When the result is
// false, normal and factor are left untouched.
bool CGoalKeeper::Collision(GVec3<float> point, GVec3<float>& normal, float& factor) const
{
    if (!mBlocksPuck) return false;
    const float dx = point.x - mPos.x, dy = point.y - mPos.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d > mRadius) return false;
    // On the axis the puck is sent back down the rink, toward the player.
    normal = d > 0.0f ? GVec3<float>(dx / d, dy / d, 0.0f) : GVec3<float>(0.0f, -1.0f, 0.0f);
    factor = 0.3f;
    return true;
}

void CGoalKeeper::GetHeightAndAngle(float& height, float& angle) const
{
    height = mUser && SquareDistToPlayer() > 2.6f * 2.6f ? 1.0f : 0.0f;
    angle = 0.5f;
    if (!mPuck) return;
    const GVec3<float> f = QuatRotate(mRot, GVec3<float>(0.0f, -1.0f, 0.0f));
    float ux = mPuck->mPos.x - mPos.x, uy = mPuck->mPos.y - mPos.y;
    const float len = std::sqrt(ux * ux + uy * uy);
    if (len > 0.0f) {
        ux /= len;
        uy /= len;
    }
    // Signed angle in degrees from the facing direction to the puck, counter-clockwise positive.
    // An unturned keeper faces -y, so a puck at offset (1, -1) gives 45 and thus angle 1; within 3
    // degrees either way it counts as the middle, 0.5.
    const float a = std::atan2(uy * f.x - ux * f.y, ux * f.x + uy * f.y) * 180.0f / 3.14159265f;
    angle = a > 3.0f ? 1.0f : a < -3.0f ? 0.0f : 0.5f;
}

void CGoalKeeper::SelectSideToMove()
{
    if (mUser) {
        const float px = mUser->mPos.x - kGoalX, py = mUser->mPos.y - kGoalY;
        const float len = std::sqrt(px * px + py * py);
        const float theta = len > 0.0f ? std::asin(std::fmax(-1.0f, std::fmin(1.0f, px / len))) : 0.0f;
        const float phi = theta + 0.174533f;
        const float gx = mPos.x - mUser->mPos.x, gy = mPos.y - mUser->mPos.y;
        // Each side tests only for leaving it. With the player on the goal's centre line theta is
        // 0 and phi about 10 degrees; for a keeper 10 further up the rink, mSidestep turns on at
        // an x offset below about -1.76 and off above 1.76, so small moves in between do not flip
        // it.
        if (!mSidestep && gx * -std::cos(phi) + gy * -std::sin(phi) > 0.0f)
            mSidestep = true;
        else if (mSidestep && gx * std::cos(phi) - gy * std::sin(phi) > 0.0f)
            mSidestep = false;
    }
    Control("Sidestep", mSidestep ? 1.0f : 0.0f);
}

void CGoalKeeper::SetNervousAndSpeed()
{
    if (mApproachSpeed <= 0.0f) {
        Control("Speed", 0.0f);
        Control("Nervous", 0.0f);
        return;
    }
    if (mReactionPhase == 0) {
        const float d2 = SqrDistancePlane();
        // The first measurement becomes the reference, and later ones are ratios of squared
        // distances: going from 100 to 25 makes r 0.25, nervousness 0.75 and speed 0.875. A player
        // further off than the reference makes nervousness negative.
        if (mReferenceSqDistance == 0.0f) mReferenceSqDistance = d2;
        // A first measurement on top of the player: as near as it gets.
        const float r = mReferenceSqDistance > 0.0f ? d2 / mReferenceSqDistance : 0.0f;
        mNervousValue = 1.0f - r;
        mSpeedValue = (1.0f - r) * 0.5f + 0.5f;
    }
    Control("Speed", mSpeedValue);
    Control("Nervous", mNervousValue);
}

void CGoalKeeper::ReactToNearestDefender(GVec3<float>& v)
{
    v.y = -mApproachSpeed;
    SetNervousAndSpeed();
    mReacting = true;
    FacePlayer();
}

// Needs mUser, which AIUpdate has already tested. The check takes precedence over edging out.
void CGoalKeeper::ReactToPlayerAndNearestDefender(GVec3<float>& v)
{
    if (SquareDistToPlayer() < kSqrDistanceToCheck)
        SetState(HS_Check);
    else if (mUser->mState == HS_ShootApproach)
        ReactToNearestDefender(v);
}

void CGoalKeeper::CheckStateCelebrateAndDefeat()
{
    const EZFHumanState s = mUser->mState;
    if (s == HS_Checked || s == HS_CheckMissed || s == HS_GameOver)
        SetState(HS_Celebrate);
    else if (s == HS_Celebrate)
        SetState(HS_Defeat);
}

void CGoalKeeper::AIUpdate()
{
    // Starts from the previous movement, so a branch that leaves v alone carries it on.
    GVec3<float> v = mMoveStep;
    if (!mUser) return;
    // A running check is left to end first: it goes to HS_Idle, which clears mFinished, and the
    // next update celebrates if the player is still HS_Checked.
    if (!mFinished && mState != HS_Check) CheckStateCelebrateAndDefeat();
    const EZFHumanState ps = mUser->mState;
    switch (mState) {
    case HS_Idle:
        if (mPlayfield && mPlayfield->mLength * 0.5f <= mUser->mPos.y)
            SetState(HS_Ready);
        else
            v.x = v.y = 0.0f;
        break;
    case HS_Ready:
        // These are the player's states at the end of the last two updates, so the edge shows one
        // update after HS_ShootApproach is first recorded, and for that update only. Choosing
        // HS_Sprint does not end the case; the tests below can still replace it in the same step.
        if (mPrevPlayerState != HS_ShootApproach && mLastPlayerState == HS_ShootApproach && mDoSprint &&
            mUser->IsNearestDefenderAwayFromXYards(20.0f))
            SetState(HS_Sprint);
        FacePlayer();
        if (ps == HS_Celebrate || ps == HS_Defeat || ps == HS_WallHit || ps == HS_Checked || ps == HS_GameOver) {
            v.x = v.y = 0.0f;
            break;
        }
        if (ps == HS_Shot) {
            SetState(SquareDistToPlayer() < kSqrDistanceToCheck ? HS_Check : HS_MissSave);
            break;
        }
        ReactToPlayerAndNearestDefender(v);
        break;
    case HS_Sprint:
        FacePlayer();
        if (mUser->CanBeIntercepted() || ps == HS_Checked) {
            v.x = v.y = 0.0f;
            break;
        }
        if (ps == HS_Shot) {
            SetState(SquareDistToPlayer() < kSqrDistanceToCheck ? HS_Check : HS_MissSave);
            break;
        }
        if (SquareDistToPlayer() < kSqrDistanceToCheck) {
            SetState(HS_Check);
        } else {
            FacePlayer();
            v.y = -mApproachSpeed;
        }
        break;
    case HS_Check:
        v.y = -mCheckSpeed;
        FacePlayer();
        if (SquareDistToPlayer() < kSqrDistanceToCheck) {
            mUser->BeChecked(this, 1.0f);
            mCheckLanded = true;
        } else if (ps == HS_Checked && mTimeInState > 25) {
            SetState(HS_Idle);
        }
        break;
    case HS_Celebrate:
    case HS_Defeat:
    case HS_Save:
    case HS_MissSave: v.x = v.y = 0.0f; break;
    default: break;
    }
    mPrevPlayerState = mLastPlayerState;
    mLastPlayerState = mUser->mState;
    mMoveStep = v;
}

void CGoalKeeper::SetState(EZFHumanState state)
{
    CHumanEntity::SetState(state);
    switch (state) {
    case HS_Idle:
        SetAnimRootFollow(false);
        Control("Nervous", 0.0f);
        Control("Speed", 0.0f);
        (void)SendStateMachineRequest("Idle", true);
        mSpeedValue = 0.5f;
        mFinished = false;
        break;
    case HS_Ready:
        SetAnimRootFollow(false);
        Control("Nervous", 0.0f);
        Control("Speed", 0.5f);
        if (ISkaterAnimation* anim = Animation()) anim->CancelAllRequests();
        (void)SendStateMachineRequest("Ready", true);
        mHomePos = mPos;
        mReactionPhase = 0;
        mFinished = false;
        break;
    case HS_Sprint:
        SetAnimRootFollow(false);
        Control("Speed", 1.0f);
        (void)SendStateMachineRequest("Sprint", true);
        mHomePos = mPos;
        mReactionPhase = 0;
        mFinished = false;
        break;
    case HS_Check: {
        SetAnimRootFollow(true);
        Control("GKCheckAngle", 0.5f);
        const EZFHumanState ps = mUser ? mUser->mState : HS_Idle;
        // A check begun after the shot has left plays as a miss; without a player it counts as an
        // ordinary check.
        const bool miss = ps == HS_Shot || ps == HS_Celebrate || ps == HS_ApproachCelebrate || ps == HS_Celebration;
        (void)SendStateMachineRequest(miss ? "CheckMiss" : "Check", true);
        mCheckLanded = false;
        mFinished = false;
        break;
    }
    case HS_Celebrate:
        SetAnimRootFollow(true);
        Control("CelebrationType", static_cast<float>(Draw(3)) * 0.5f);
        (void)SendStateMachineRequest("NoGoal", true);
        mFinished = true;
        break;
    case HS_Defeat:
        SetAnimRootFollow(true);
        Control("DefeatType", static_cast<float>(Draw(2)));
        (void)SendStateMachineRequest("Goal", true);
        mFinished = true;
        break;
    case HS_Save:
    case HS_MissSave: {
        // Cleared ahead of the puck test, so even a dive without a puck lets a later update judge
        // the result.
        mFinished = false;
        // Without a puck there is nothing to dive at.
        if (!mPuck) break;
        SetAnimRootFollow(false);
        float height = 0.0f, angle = 0.5f;
        GetHeightAndAngle(height, angle);
        if (state == HS_Save) {
            // A save takes its height from the puck, low only at exactly 0; the height from
            // GetHeightAndAngle depends on the player's distance and serves a miss.
            Control("StopHeight", mPuck->mPos.z == 0.0f ? 0.0f : 1.0f);
            Control("StopAngle", angle);
            (void)SendStateMachineRequest("Save", true);
        } else {
            Control("MissHeight", height);
            Control("MissAngle", angle);
            (void)SendStateMachineRequest("Miss", true);
        }
        break;
    }
    default: break;
    }
}

} // namespace qor
