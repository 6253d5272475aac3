/*
 * Drives an opposing skater with a state machine that patrols a path, chases the player, checks,
 * falls, gets up and reacts to the end of the play. LoadConstants comes first: it turns the
 * section's speeds into distances per step and draws the random decisions that the states later
 * consult. AIUpdate then runs once per step, reacts to the player's state, and lets the current
 * state change a copy of the movement that is stored back at the end. SetState does the entry work
 * of a state, such as animation requests and flags, so states must be changed through it.
 */
#include "game/entities/Defender.h"

#include <cmath>
#include <cstdlib>

#include "game/PlayContext.h"
#include "game/entities/PercentDraw.h"
#include "game/entities/Player.h"

namespace qor {

namespace {

// The longest wait in HS_GetUp, in milliseconds, for the animation event that normally ends it.
constexpr unsigned kGetUpWaitMs = 2400;

float Sq(float v) { return v * v; }

} // namespace

CDefender::CDefender() { mRadius = 0.5f; }

CDefender::~CDefender() { mChecks.clear(); }

void CDefender::SetPlayer(CPlayer* player)
{
    mUser = player;
    mPlayer = player;
}

void CDefender::LoadConstants(unsigned difficulty, const TDefenderSection& s)
{
    // There are three difficulty columns; a higher number uses the last one.
    const unsigned d = difficulty < 3 ? difficulty : 2;
    // The section gives speeds per second; the defender moves by the step.
    const float perStep = mStep.mStepSeconds;
    mSpeedFollowLine = s.mSpeedFollowLine * perStep;
    mSpeedFollowPolyline = s.mSpeedFollowPolyline * perStep;
    mSpeedRun = s.mSpeedRun * perStep;
    mSpeedTackle = s.mSpeedTackle * perStep;
    mSpeedShootGame = s.mSpeedShootGame * perStep;
    mHighChecksWhenHitWall = s.mHighChecksWhenHitWall;
    // Limits are stored squared so that they can be compared with squared distances without a
    // square root. A limit of 3 is kept as 9.
    mMinDistanceToForcePatrolAttackSq = Sq(s.mMinDistanceToForcePatrolAttack);
    // A rate of decay: damping x 2 x 0.05 x ln 100 per step.
    mDampingFactor = s.mDamping * 0.4605170f;

    // Gathers the column of this difficulty from one source as a whole: the defender's own table
    // when it has one, otherwise the section's rows.
    float col[kDefenderRowCount];
    for (std::uint32_t r = 0; r < kDefenderRowCount; ++r)
        col[r] = mHasOwnDifficultyValues ? mDifficultyValues[r][d] : s.mRows[r][d];
    const float attempts = col[eRowAttemptsToCheck];
    // The fraction is dropped and one is added, so 2.7 gives 3 attempts and zero, a negative value
    // or NaN gives 1. The cap keeps the conversion and the addition within the unsigned range.
    mAttemptsToCheck =
        (attempts > 0.0f ? (attempts < 4.0e9f ? static_cast<unsigned>(attempts) : 4000000000u) : 0u) + 1u;
    mAttemptsLeft = mAttemptsToCheck;
    mSpeedReachArea = col[eRowReachAreaSpeed] * perStep;
    mSpeedApproachRun = col[eRowApproachWhenRun] * perStep;
    mSpeedApproachSprint = col[eRowApproachWhenSprint] * perStep;
    mSpeedApproachShowboating = col[eRowApproachWhenShowboating] * perStep;
    mDistanceToOneSide = col[eRowToOneSideWhenChecking];
    mToAreaWhereDefendersCannotCheckSq = Sq(col[eRowNoCheckDistance]);
    mToBeKeptWithPlayerSq = Sq(col[eRowKeptWithPlayerDistance]);
    mSpinMinRadiusSq = Sq(col[eRowSpinMinRadius]);
    mDekeMinRadiusSq = Sq(col[eRowDekeMinRadius]);
    mSpinMaxRadiusSq = Sq(col[eRowSpinMaxRadius]);
    mDekeMaxRadiusSq = Sq(col[eRowDekeMaxRadius]);
    mProbabilityStumble = col[eRowStumbleWhenTackle];
    // The hard-stop band is compared with the squared distance as written.
    mHardStopMinRadius = col[eRowHardStopMinRadius];
    mHardStopMaxRadius = col[eRowHardStopMaxRadius];
    // The row is in seconds and the result in milliseconds on top of a fixed 2400: 1.5 seconds
    // gives 3900.
    mTimeGetUp = col[eRowGetUpTime] * 1000.0f + 2400.0f;

    // These answers are drawn when the constants are loaded and then kept as flags, so the states
    // do not draw again at each step. Moving or adding a draw changes the results of the ones
    // after it.
    mCanEnterIntoArea = DrawPercent(col[eRowCanEnterIntoArea], Draw());
    mCheckInsideArea = DrawPercent(col[eRowCheckInsideArea], Draw());
    mStumbleWhenTackle = DrawPercent(mProbabilityStumble, Draw());

    // Emptied first so that loading again does not append to the old checks. The minimum distance
    // depends on the difficulty, the maximum does not.
    mChecks.clear();
    for (std::uint32_t i = 0; i < s.mChecks.size(); ++i) {
        const TDefenderCheckDef& c = s.mChecks[i];
        (void)mChecks.push_back(TCheck(c.mType, Sq(c.mDistanceMax), Sq(c.mDistanceMin[d])));
    }
    // Without any kind of check the defender never checks.
    mCurrentCheck = mChecks.empty() ? kNoCheck : static_cast<unsigned>(Draw()) % mChecks.size();
}

CDefender::HStrNS CDefender::GetType() const { return HStrNS("CDefender"); }

bool CDefender::VoicesAllowed() const
{
    // A missing context does not silence the voices, but a missing player does. Just the defender
    // recorded as nearest to the player may speak.
    return (!mContext || mContext->mDefenderVoices) && mUser && mUser->mNearestDefender == this;
}

void CDefender::StartupTracks()
{
    CHumanEntity::StartupTracks();
    // AIUpdate takes these events to learn when a fallen defender may leave HS_GetUp, so without
    // them it waits for the timeout.
    if (ISkaterAnimation* anim = Animation()) anim->TrackEvents(HStrNS("Footsteps"));
}

std::uint32_t CDefender::PathPointCount() const
{
    // A path of one point counts as none, so callers see either 0 or at least 2.
    const std::uint32_t n = mPath ? mPath->mPoints.size() : 0u;
    return n >= 2 ? n : 0u;
}

void CDefender::RootMotion(bool on)
{
    // Leaving root motion also ends an evasion, which lets AIUpdate update mForward again. Turning
    // it on leaves the flag as it is.
    if (!on) mEvaded = false;
    SetAnimRootFollow(on);
}

void CDefender::Request(const char* name) { (void)SendStateMachineRequest(name, true); }

bool CDefender::RequestAccepted(const char* name) { return SendStateMachineRequest(name, true); }

void CDefender::Control(const char* name, float value)
{
    // The name is recognised by its first letters: "Sp" updates the speed copy and "B" the banking
    // copy. A new control name that begins the same way would overwrite them. The copies are kept
    // even when no animation is loaded.
    if (name[0] == 'S' && name[1] == 'p') mSpeedControl = value;
    if (name[0] == 'B') mBankingControl = value;
    // Without an animation there is no one to tell (and no name to intern).
    if (IsAnimationLoaded()) SetStateMachineValue(HStrNS(name), value);
}

void CDefender::Brake(GVec3<float>& v) const
{
    // Removes a fixed share of the speed at each call. A section damping of 0.5 gives a factor of
    // about 0.23, so about 77 percent remains. The z part is not touched.
    v.x *= 1.0f - mDampingFactor;
    v.y *= 1.0f - mDampingFactor;
}

void CDefender::ToPatrol()
{
    const std::uint32_t n = PathPointCount();
    if (n == 0)
        SetState(HS_Idle);
    else
        SetState(n <= 2 ? HS_FollowSegment : HS_FollowPolyline);
}

void CDefender::SetState(EZFHumanState state)
{
    // Asking for the current state does nothing, so its flags and animation requests are not
    // started over.
    if (state == mState) return;
    // Kept from before the change because several entries below depend on where the defender came
    // from.
    const EZFHumanState previous = mState;
    mNearMissDone = false;
    CHumanEntity::SetState(state);
    // These flags describe events within one state and must not carry over into the next.
    mHasChecked = mEvadedAway = mPlayerDeked = mPlayerSpun = mPlayerHardStopped = false;
    if (state != HS_WallHit && state != HS_Skate && state != HS_WallCheck) {
        mAttacking = false;
        mAfterWallCheck = false;
    }
    switch (state) {
    case HS_Idle:
        RootMotion(false);
        Request("Idle");
        mMoving = false;
        break;
    case HS_Skate:
        mMoveRequested = false;
        RootMotion(false);
        Control("Speed", 0.5f);
        // Coming from HS_GetUp or HS_Flee, no "Move" request is sent and mMoveRequested stays
        // false, which ChaseStep tests.
        if (previous != HS_GetUp && previous != HS_Flee) mMoveRequested = RequestAccepted("Move");
        InitPositionToBeFollowed();
        mMoving = true;
        PursuitBehavior();
        mAttacking = true;
        mAfterWallCheck = false;
        break;
    case HS_Check: StartAttempt(); break;
    case HS_WallHit:
        RootMotion(false);
        Request("WallHit");
        // Remembered beyond this state: the next HS_GetUp may use it to choose its direction and
        // then clears it.
        mAfterWallHit = true;
        mAttacking = false;
        break;
    case HS_EnterRink:
        mEvaded = false;
        RootMotion(true);
        (void)SetStateMachineState("NoCheck|Movement|EnterRink");
        mMoving = true;
        break;
    case HS_FollowPolyline:
        RootMotion(false);
        // A path with exactly two points belongs to HS_FollowSegment, which sets its own start.
        if (PathPointCount() > 2) {
            Control("Speed", 0.5f);
            InitPositionToBeFollowed();
        }
        mMoving = true;
        mPathForward = true;
        break;
    case HS_FollowSegment:
        if (PathPointCount() == 2) InitPositionToBeFollowed();
        mEvaded = false;
        break;
    case HS_Stop:
        RootMotion(false);
        Request("Stop");
        mMoving = false;
        break;
    case HS_CheckMissed:
        mEvaded = false;
        ++mEndedAttempts;
        break;
    case HS_GetUp: {
        mEvaded = false;
        RootMotion(true);
        float dir;
        const bool checked = mUser && mUser->mState == HS_Checked;
        if ((mInShotArea && CurrentCheckType() == 1.0f) || (!mInShotArea && checked)) {
            dir = 1.0f;
        } else if (mAfterWallCheck) {
            dir = 0.8f;
            mAfterWallCheck = false;
        } else if (mAfterWallHit) {
            dir = 1.0f;
            mAfterWallHit = false;
        } else {
            const float a = mUser ? std::fabs(GetAngleBetweenPlayer()) : 0.0f;
            // The angle to the player picks the animation variant: 30 degrees gives 0, 90 gives
            // 0.2 and 150 gives 0.4. The absolute value makes left and right alike.
            dir = a < 45.0f ? 0.0f : a < 135.0f ? 0.2f : 0.4f;
        }
        Control("PlayerDirection", dir);
        Request("GetUp");
        mMoving = false;
        // Permission has to be earned anew on each fall; AIUpdate grants it when an event with
        // user data 1 arrives in this state.
        mGetUpAllowed = false;
        mHasGotUp = true;
        break;
    }
    case HS_Flee:
        // From HS_Skate the movement and its follow position carry on, so nothing is requested
        // again.
        if (previous != HS_Skate) {
            RootMotion(false);
            Request("Move");
            InitPositionToBeFollowed();
            mMoving = true;
        }
        break;
    case HS_ApproachCelebrate:
    case HS_ApproachDefeat:
    case HS_Celebration:
    case HS_Dejected:
        mActionStarted = false;
        // The wait before the animation starts is a multiple of 100 ms. AIUpdate and EnterLeadIn
        // count it down by the step.
        mActionDelay = static_cast<unsigned>(Draw(4)) * 100u;
        SetAnimRootFollow(false);
        mMoving = state == HS_ApproachCelebrate || state == HS_ApproachDefeat;
        break;
    case HS_TurnToAttack: {
        RootMotion(false);
        Control("Speed", 0.5f);
        if ((!mHasGotUp || mWallHitDone || mAfterWallHit) && previous != HS_FollowPolyline &&
            previous != HS_FollowSegment)
            Request("Move");
        const GVec3<float> h = Heading();
        // Aims at a point four heading lengths in front. From (10, 20) with heading (0, -1) that
        // is (10, 16).
        mFollowPos = GVec3<float>(mPos.x + 4.0f * h.x, mPos.y + 4.0f * h.y, mPos.z + 4.0f * h.z);
        if (mUser) mPlayerPosAtFollowStart = mUser->mPos;
        mMoving = true;
        break;
    }
    case HS_WallCheck:
        Control("CheckType", CurrentCheckType());
        Control("CheckAngle", CalculateWallCheckAngle());
        Request("WCheck");
        mStumbleWhenTackle = false;
        mCheckRequested = true;
        mAfterWallCheck = true;
        // While this is set, AIUpdate leaves mForward alone, so the direction from before the
        // check is kept.
        mEvaded = true;
        SetAnimRootFollow(true);
        mMoving = true;
        mAttacking = false;
        break;
    case HS_Wait:
        // From HS_Idle the defender already stands still with the right animation, so a second
        // request is left out.
        if (previous != HS_Idle) {
            RootMotion(false);
            Request("Idle");
            mMoving = false;
        }
        break;
    default: break;
    }
}

void CDefender::Restart()
{
    if (HasPath()) InitPositionToBeFollowed();
    IOpponent::Restart();
    mHasGotUp = false;
    mAttemptsLeft = mAttemptsToCheck;
    mPathForward = true;
    mEndedAttempts = 0;
    mPathPoint = 0;
    // Each restart draws a new kind of check; an empty list keeps kNoCheck, which also avoids a
    // division by zero.
    mCurrentCheck = mChecks.empty() ? kNoCheck : static_cast<unsigned>(Draw()) % mChecks.size();
    mActionStarted = mRestAfterWallHit = mMoveRequested = false;
}

void CDefender::EnterLeadIn(EZFHumanState state, GVec3<float>& v)
{
    // Each approach state has one final state, and both ways out of this method use it.
    const EZFHumanState next = state == HS_ApproachCelebrate ? HS_Celebration : HS_Dejected;
    if (mStopRequested) {
        SetState(next);
        return;
    }
    Brake(v);
    // Forward movement is negative y, so this is true once braking has brought the speed below 0.1
    // per step.
    if (v.y > -0.1f) {
        mActionDelay = 0;
        mActionStarted = false;
        SetState(next);
        return;
    }
    // With a step of 20 ms, a delay of 300 ms is used up after 15 calls and the animation starts
    // on the 16th. mActionStarted keeps it from being requested again.
    if (mActionDelay >= mStep.mStepMs) {
        mActionDelay -= mStep.mStepMs;
    } else if (!mActionStarted) {
        SetAnimRootFollow(true);
        if (state == HS_ApproachCelebrate) {
            Control("CelebrationType", 0.0f);
            Request("Celebration");
        } else {
            const int pick = Draw(3);
            Control("CelebrationType", pick == 1 ? 0.25f : pick == 2 ? 0.5f : 0.0f);
            Request("Defeat");
        }
        mActionStarted = true;
        mMoving = false;
    }
}

void CDefender::AIUpdate()
{
    // The body points only matter within reach of the player.
    if (!mUser || GetDistanceWithPlayer() < kBodyReachSq) FillSkeletonStructure();
    // The states work on this copy, which replaces mMoveStep at the end. A state that does not
    // touch it keeps the movement of the last step.
    GVec3<float> v = mMoveStep;
    if (ISkaterAnimation* anim = Animation()) {
        const int n = anim->TakeEvents(mTrackEvents, kMaxTrackEvents, HStrNS("Footsteps"));
        for (int i = 0; i < n; ++i)
            if (mTrackEvents[i].mEventUserData == 1 && mState == HS_GetUp) mGetUpAllowed = true;
    }
    // Reacts to the outcome of the play: the defender celebrates when the player has fallen or
    // lost and is dejected after a shot or a celebration. The states listed first are left to
    // finish on their own, and the two final states are among them so that they are not entered
    // again.
    if (mUser && !mActionStarted) {
        switch (mState) {
        case HS_Celebrate:
        case HS_WallHit:
        case HS_GameOver:
        case HS_EnterRink:
        case HS_Stop:
        case HS_CheckMissed:
        case HS_GetUp:
        case HS_ApproachCelebrate:
        case HS_Celebration:
        case HS_ApproachDefeat:
        case HS_Dejected: break;
        default:
            switch (mUser->mState) {
            case HS_Defeat:
            case HS_WallHit:
            case HS_Checked:
            case HS_GameOver:
            case HS_CheckMissed: SetState(HS_Celebration); break;
            case HS_Shot:
            case HS_NoShoot:
            case HS_Celebrate: SetState(HS_Dejected); break;
            default: break;
            }
        }
    }
    // The facing follows the heading except during an evasion, when the last direction is kept.
    if (!mEvaded) mForward = Heading();

    // Read after the reaction above, so a state entered there is already run in this same step.
    switch (mState) {
    case HS_Idle:
        LaunchNearMiss(false);
        Stop(v);
        if (HasPath())
            ToPatrol();
        else if (mUser)
            PursuitBehavior();
        break;
    case HS_Skate:
    case HS_TurnToAttack: ChaseStep(v); break;
    case HS_Check: CheckAttempt(v); break;
    case HS_WallHit:
    case HS_WallCheck:
        LaunchNearMiss(true);
        Stop(v);
        if (static_cast<float>(mTimeInState) > mTimeGetUp) SetState(HS_GetUp);
        break;
    case HS_FollowPolyline:
        LaunchNearMiss(false);
        if (!HasPath()) {
            SetState(HS_Idle);
            break;
        }
        PolylineBehavior(v);
        Control("Speed", 1.0f);
        v.y = -mSpeedRun;
        break;
    case HS_FollowSegment:
        LaunchNearMiss(false);
        if (!HasPath()) {
            SetState(HS_Idle);
            break;
        }
        SegmentBehavior(v);
        Control("Speed", 1.0f);
        break;
    case HS_Stop:
        LaunchNearMiss(false);
        Stop(v);
        // HS_Stop lasts a single update before the defender goes back to its path, or to HS_Idle
        // without one.
        ToPatrol();
        break;
    case HS_CheckMissed:
        LaunchNearMiss(true);
        if (CurrentCheckType() == 0.0f) {
            WallHit(v, 0.5f);
            // WallHit can change the state. The new state must then be left as it is, without the
            // stop and the timeout of the missed check.
            if (mState != HS_CheckMissed) break;
            Stop(v);
            if (static_cast<float>(mTimeInState) > mTimeGetUp) {
                SetState(HS_Idle);
                // Set after SetState and read by ChaseStep, which then skates straight ahead as
                // long as no "Move" request was accepted.
                mRestAfterWallHit = true;
            }
        } else if (static_cast<float>(mTimeInState) > mTimeGetUp) {
            SetState(HS_GetUp);
        }
        break;
    case HS_GetUp:
        LaunchNearMiss(true);
        Stop(v);
        // Ends on the animation event or, should none arrive, after 2400 ms, so the defender
        // cannot stay down for good.
        if (mGetUpAllowed || mTimeInState > kGetUpWaitMs) {
            if (!HasPath())
                SetState(HS_Skate);
            else
                SetState(PathPointCount() == 2 ? HS_FollowSegment : HS_FollowPolyline);
        }
        break;
    case HS_Flee:
        LaunchNearMiss(true);
        FleeBehavior(v);
        Control("Speed", 1.0f);
        break;
    case HS_ApproachCelebrate:
    case HS_ApproachDefeat: EnterLeadIn(mState, v); break;
    case HS_Celebration:
    case HS_Dejected:
        Stop(v);
        if (mActionDelay >= mStep.mStepMs) {
            mActionDelay -= mStep.mStepMs;
        } else if (!mActionStarted) {
            const bool celebrate = mState == HS_Celebration;
            SetAnimRootFollow(!celebrate);
            // One random bit picks between two animation variants: 0.5 or 1 for a celebration,
            // 0.75 or 1 for a defeat.
            const bool low = (Draw() & 1) != 0;
            Control("CelebrationType", celebrate ? (low ? 0.5f : 1.0f) : (low ? 0.75f : 1.0f));
            Request(celebrate ? "Celebration" : "Defeat");
            mActionStarted = true;
            mMoving = false;
        }
        break;
    case HS_Wait:
        LaunchNearMiss(false);
        Stop(v);
        break;
    default: break;
    }
    mMoveStep = v;
}

void CDefender::ChaseStep(GVec3<float>& v)
{
    // Skating straight ahead needs no player, so this case comes before the test for one.
    if (!mMoveRequested && mRestAfterWallHit) {
        v.y = -mSpeedRun;
        return;
    }
    if (!mUser) return;
    GetEvassions();
    // Once an evasion was seen it stays noted, and CheckIfDodge is no longer called until the flag
    // is cleared elsewhere.
    mEvadedSinceCheck = mEvadedSinceCheck || CheckIfDodge();
    // The play is decided in these states, so the chase stops steering and leaves the movement
    // unchanged.
    switch (mUser->mState) {
    case HS_Shot:
    case HS_Celebrate:
    case HS_Defeat:
    case HS_WallHit:
    case HS_Checked:
    case HS_GameOver: return;
    default: break;
    }
    // Inside the shot area the defender gives way to a goalkeeper who is about to tackle, and
    // slows down instead of attacking.
    if (mInShotArea && GoalKeeperGoingToTackle()) {
        Brake(v);
        return;
    }
    // Full running speed is the default and is set before the attack methods, which receive the
    // movement by reference and can still change it.
    v.y = -mSpeedRun;
    if (mUser->mState == HS_ShootApproach || mUser->mState == HS_RaiseStick) {
        // Decided by the draw in LoadConstants, so a defender does not change its mind from step
        // to step. One that may not enter goes to HS_Idle.
        if (mCanEnterIntoArea)
            ThinkHowToAttackPlayerInsideArea(v);
        else
            SetState(HS_Idle);
    } else {
        ThinkHowToAttackPlayerOutsideArea(v);
    }
    Control("Speed", 1.0f);
    Control("Banking", 0.5f);
}

} // namespace qor
