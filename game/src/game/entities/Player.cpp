/*
 * Turns the user's keys into skating, tricks, shots and showboating, one state at a time.
 * OnVirtualKeyEvent stores the held inputs and starts tricks; Update counts down the timers,
 * releases the puck, runs Skate or RunStateRule on a copy of mMoveStep, and lets AdvanceBy apply
 * the result. SetState is the entry side of the same machine: it asks for the animation and, for
 * many states, picks whether root motion or the game logic moves the skater. In the skater's own
 * frame -y is ahead and +x is left, so forward speeds are stored negative.
 */
#include "game/entities/Player.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

#include "game/Playfield.h"
#include "sound/SoundManager.h"
#include "game/entities/HumanEntityStep.h"
#include "game/entities/PlayerWallProbe.h"
#include "game/PlayContext.h"
#include "game/entities/Puck.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/ProviderServices.h"

namespace qor {

namespace {

using HStrNS = CPlayer::HStrNS;

using angles::kPi;
constexpr unsigned int kShowboatSound = 56;
constexpr unsigned int kReleaseAfterMs = 500; // showboat kept at least this long
constexpr unsigned int kHardStopMs = 1000;
constexpr unsigned int kTurnToGoalMs = 1000;
// Compared with mSpeedInput, which the down key makes positive: holding it with 0.8 or more walks,
// anything less runs.
constexpr float kWalkInput = 0.8f;

// Half angles, as a quaternion needs: a quarter turn gives z = w = 0.7071 and faces +x.
TQuatF ZRot(float angle) { return TQuatF(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)); }

// Whether the point ahead of a skater at `pos` facing `rot` is in the
// boards: the test of every update, inline; only a hit goes on to
// CheckWallHitAt, which works the hit out from the same point.
bool ProbeTouchesBoards(const CPlayfield* rink, const GVec3<float>& pos, const TQuatF& rot)
{
    if (!rink) return false;
    GVec3<float> ahead, normal;
    float restitution = 0.0f;
    return rink->Collision(PlayerWallProbe(pos, rot, ahead), normal, restitution);
}

const HStrNS& PuckFreeTrack()
{
    static const vyn::StaticHashString<vyn::CHStrMgrNS> s("PuckFree");
    return s;
}

} // namespace

CPlayer::CPlayer()
{
    SetPos(GVec3<float>(1.0f, 10.0f, 0.0f));
    // Half a turn about z, so the skater starts out facing +y.
    SetInitialRot(TQuatF(0.0f, 0.0f, 1.0f, 0.0f));
    mHeadingRot = mRot;
    mRadius = 0.5f;
    ReadPlayerConfig(res::CResLock(), mStep, mConstants);
    ResetScore();
}

IEntity::HStrNS CPlayer::GetType() const
{
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sType("CPlayer");
    return sType;
}

// The skater's own settings win over the context's. The result may be null, which PublishTimeOut
// accepts.
gui::CSettings* CPlayer::Settings() const
{
    if (mSettings) return mSettings;
    return mContext ? mContext->mSettings : nullptr;
}

// ---------------------------------------------------------------- input

bool CPlayer::OnVirtualKeyEvent(HStrNS key, HStrNS event, float value)
{
    if (!mInputEnabled) return false;
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sPress("Press"), sRelease("Release");
    const bool press = event == sPress;
    if (!press && event != sRelease) return false;
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sUp("up"), sDown("down"), sLeft("left"), sRight("right"),
        sSprint("sprint"), sBrake("brake"), sShowboat("showboat");
    // A release clears only the sign its own key set.
    if (key == sUp) {
        if (press)
            mSpeedInput = -value;
        else if (mSpeedInput < 0.0f)
            mSpeedInput = 0.0f;
    } else if (key == sDown) {
        if (press)
            mSpeedInput = value;
        else if (mSpeedInput > 0.0f)
            mSpeedInput = 0.0f;
    } else if (key == sLeft) {
        if (press)
            mTurnInput = -value;
        else if (mTurnInput < 0.0f)
            mTurnInput = 0.0f;
    } else if (key == sRight) {
        if (press)
            mTurnInput = value;
        else if (mTurnInput > 0.0f)
            mTurnInput = 0.0f;
    } else if (key == sSprint) {
        mSprintHeld = press;
    } else if (key == sBrake) {
        mBrakeHeld = press;
    } else if (key == sShowboat) {
        mShowboatHeld = press;
    } else {
        static const struct {
            HStrNS mKey;
            EZFHumanState mState;
        } sTricks[] = {{HStrNS("ldeke"), HS_DekeLeft},
                       {HStrNS("rdeke"), HS_DekeRight},
                       {HStrNS("lspin"), HS_SpinLeft},
                       {HStrNS("rspin"), HS_SpinRight}};
        // Tricks begin on the press alone. The release is accepted without effect, while a press
        // that cannot start a trick returns false.
        for (const auto& t : sTricks) {
            if (key != t.mKey) continue;
            if (!press) return true;
            if (mPaused || mState != HS_Skate || mDodgeCooldown != 0) return false;
            // Counted in updates, not milliseconds: Update takes one off each time.
            mDodgeCooldown = mConstants.mDodgeWait;
            SetState(t.mState);
            return true;
        }
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- turning

GVec3<float> CPlayer::Forward() const { return QuatRotate(mRot, GVec3<float>(0.0f, -1.0f, 0.0f)); }

GVec3<float> CPlayer::Right() const { return QuatRotate(mRot, GVec3<float>(-1.0f, 0.0f, 0.0f)); }

void CPlayer::IncreaseRot(float angle) { (void)TurnBy(angle); }

bool CPlayer::StopAtShowboatLimit(float angle)
{
    // No further than facing straight along -x or +x.
    const GVec3<float> f = Forward();
    // The angle away from +y. The clamp keeps rounding from pushing f.y past 1, where acos gives
    // NaN.
    const float alpha = std::acos(std::clamp(f.y, -1.0f, 1.0f));
    // Positive turns go from +y towards -x. At alpha = 1.5 a turn of 0.1 would reach 1.6, past
    // pi/2, so the skater is set facing exactly -x.
    if (angle > 0.0f && f.x < 0.0f && alpha + angle > kPi * 0.5f) {
        SetRot(ZRot(1.5f * kPi));
        return true;
    }
    if (angle < 0.0f && f.x > 0.0f && alpha - angle > kPi * 0.5f) {
        SetRot(ZRot(0.5f * kPi));
        return true;
    }
    return false;
}

TQuatF CPlayer::TurnBy(float angle)
{
    // The showboat's limit out of line, so the turn of every other update
    // inlines into the steering.
    if (mState == HS_Showboat && StopAtShowboatLimit(angle)) [[unlikely]]
        return mRot;
    // The sine and cosine are worked out again only when the angle's bits change; while the same
    // steering is held, each update turns by the same angle.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(angle);
    if (bits != mTurnBits) [[unlikely]] {
        mTurnBits = bits;
        mTurnSin = std::sin(angle * 0.5f);
        mTurnCos = std::cos(angle * 0.5f);
    }
    // ZRot(angle), its sine and cosine kept.
    const TQuatF r = QuatMul(mRot, TQuatF(0.0f, 0.0f, mTurnSin, mTurnCos));
    mRot = r;
    // Handed back so the caller can probe the boards with the turned pose directly.
    return r;
}

// Backwards means facing any amount towards -y; straight sideways does not count.
bool CPlayer::IsLookingBackwards() const { return Forward().y < 0.0f; }

bool CPlayer::CanBeIntercepted() const
{
    switch (mState) {
    case HS_ShootApproach:
    case HS_Shot:
    case HS_Celebrate:
    case HS_Defeat:
    case HS_WallHit:
    case HS_Checked:
    case HS_GameOver: return false;
    default: return true;
    }
}

void CPlayer::SetShootParameters(const CHumanEntity* goalkeeper, float goalkeeperSpeed)
{
    // Stays 0 without a goalkeeper; the branches below test the pointer before relying on it.
    float d = 0.0f;
    if (goalkeeper) {
        const float dx = goalkeeper->mPos.x - mPos.x, dy = goalkeeper->mPos.y - mPos.y,
                    dz = goalkeeper->mPos.z - mPos.z;
        d = std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // A goalkeeper standing still within 5 units is judged first, by side alone. Otherwise the
    // distance picks the value: a moving, enabled goalkeeper 6 units away gives 0.2 and a flat
    // shot.
    if (goalkeeper && d < 5.0f && goalkeeperSpeed == 0.0f)
        mShootDistance = goalkeeper->mPos.x > mPos.x ? 0.6f : 0.0f;
    else if (!goalkeeper || !goalkeeper->mEnabled || d <= 2.1f)
        mShootDistance = 0.0f;
    else if (d <= 2.6f)
        mShootDistance = 0.8f;
    else if (d <= 5.0f)
        mShootDistance = 0.6f;
    else if (d <= 7.0f)
        mShootDistance = 0.2f;
    else if (d <= 9.0f)
        mShootDistance = 0.4f;
    else
        mShootDistance = 0.0f;
    // An exact comparison works here, since every branch assigns a literal. Only the value 0 lifts
    // the puck in ReleasePuck.
    mLiftShot = mShootDistance == 0.0f;
    Value("ShootDistance", mShootDistance);
}

// ---------------------------------------------------------------- update

void CPlayer::ReleasePuck(const GVec3<float>& step)
{
    ISkaterAnimation* anim = Animation();
    if (!anim) return;
    const int n = anim->TakeEvents(mTrackEvents, kMaxTrackEvents, PuckFreeTrack());
    for (int i = 0; i < n && i < kMaxTrackEvents; ++i) {
        const gutSMEvent& e = mTrackEvents[i];
        // Events count only while the puck is still attached.
        if (e.mName != PuckFreeTrack() || !mPuck || !mPuck->mAttached) continue;
        mPuck->SetFollowPlayerStick(false);
        mPuck->StoreActionRecord();
        if (e.mEventUserData != 0) {
            // Dropped: it keeps half the skater's speed (20 steps a second).
            const GVec3<float> v = QuatRotate(mRot, step);
            // Steps become units per second: 0.3 units in one step gives 0.5 * 20 * 0.3 = 3.
            mPuck->mVelocity = GVec3<float>(0.5f * 20.0f * v.x, 0.5f * 20.0f * v.y, 0.5f * 20.0f * v.z);
            continue;
        }
        const GVec3<float> d(mShotTarget.x - mPuck->mPos.x, mShotTarget.y - mPuck->mPos.y,
                             mShotTarget.z - mPuck->mPos.z);
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A target where the puck already is: it is dropped there.
        if (!(len > 0.0f)) {
            mPuck->mVelocity = GVec3<float>(0.0f, 0.0f, 0.0f);
            continue;
        }
        // Only x and y aim at the target; height comes from the lift alone. An offset of (3, 4, 0)
        // has length 5 and gives 0.6 and 0.8 of kShotSpeed.
        mPuck->mVelocity = GVec3<float>(kShotSpeed * d.x / len, kShotSpeed * d.y / len, mLiftShot ? kLiftSpeed : 0.0f);
    }
}

void CPlayer::SendValue(const char* name, float value) { SetStateMachineValue(HStrNS(name), value); }

void CPlayer::PublishTimeOut(gui::CSettings* settings, unsigned int value)
{
    static const vyn::StaticHashString<vyn::CHStrMgrNS> sKey("multiplier_time_out");
    if (settings) settings->SetInt(sKey, static_cast<int>(value));
}

// The true result tells Update to let mHeadingRot follow the new rotation.
inline bool CPlayer::Skate(GVec3<float>& s)
{
    const TPlayerConstants& c = mConstants;
    const bool walk = mSpeedInput >= kWalkInput;
    const TQuatF rot = Steer(s, walk ? c.mWalkSteer : c.mRunSteer);
    // Set even when a key changes the state just below, so the new state's speed begins with the
    // next update.
    s.y = -(walk ? c.mWalkSpeed : c.mRunSpeed);
    if (mSprintHeld)
        SetState(HS_Sprint);
    else if (mShowboatHeld && mShowboatAllowed && !IsLookingBackwards())
        SetState(HS_Showboat);
    else if (mBrakeHeld)
        SetState(HS_HardStop);
    if (ProbeTouchesBoards(mPlayfield, mPos, rot)) CheckWallHitAt(rot);
    // 0.5 is upright: a turn input of -1 gives 0.1 and +1 gives 0.9.
    mBanking = std::clamp(mTurnInput + 0.5f, 0.1f, 0.9f);
    // The animation's request and controls, tested once (this state runs
    // nearly every update).
    if (Animation()) {
        // Sent until the animation accepts it once, then not again until Restart clears the flag.
        if (!mMoveRequested) mMoveRequested = SendStateMachineRequest("Move", false);
        SendValue("Speed", walk ? 0.25f : 0.7f);
        SendValue("Banking", mBanking);
    }
    return true;
}

void CPlayer::Update(const TStepRecord& step)
{
    // ShowboatBonus and the interpolator read the step from mStep, so it is stored before the
    // rules run.
    mStep = step;
    // A working copy. ReleasePuck runs before the rules change it, so a dropped puck inherits the
    // previous update's movement.
    GVec3<float> s = mMoveStep;
    if (mDodgeCooldown > 0) --mDodgeCooldown;
    if (mMultiplierTimeOut > 0 && !mMultiplierFrozen) {
        // A time-out of 50 ms with a 50 ms step is not greater, so the multiplier resets now
        // instead of resting at 0.
        if (mMultiplierTimeOut > step.mStepMs)
            mMultiplierTimeOut -= step.mStepMs;
        else
            ResetScoreMultiplier();
    }
    if (mMultiplierTimeOutShown > 0 && !mMultiplierFrozen) {
        // Stops at 0 rather than wrapping, and that 0 is published once before the countdown ends.
        mMultiplierTimeOutShown = mMultiplierTimeOutShown < step.mStepMs ? 0u : mMultiplierTimeOutShown - step.mStepMs;
        // The settings service is looked up only when something is published.
        PublishTimeOut(Settings(), mMultiplierTimeOutShown);
    }
    if (Animation()) ReleasePuck(s);
    // Skating, the state of nearly every update, runs inline here; every
    // other state through RunStateRule.
    if (mState == HS_Skate ? Skate(s) : RunStateRule(s)) mHeadingRot = mRot;
    // Written back before AdvanceBy, which moves the skater by mMoveStep unless root motion leads.
    mMoveStep = s;
    // The same level again changes nothing: asked only when it would.
    if (mCurrentLOD != 0 && GetLODCount() != 0) SetCurrentLOD(0);
    AdvanceBy(mStep.mStepMs);
}

// Turns and sidesteps by the held input and returns the resulting rotation for the boards test.
TQuatF CPlayer::Steer(GVec3<float>& s, float steer)
{
    const float h = mTurnInput;
    if (h != 0.0f) {
        // Right input is positive while right is -x, hence the minus; the turn below is negated
        // for the same reason.
        s.x = -mConstants.mRunStrafe * h;
        return TurnBy(-steer * h);
    }
    Damp(s.x);
    return mRot;
}

void CPlayer::SendBanking()
{
    mBanking = std::clamp(mTurnInput + 0.5f, 0.1f, 0.9f);
    if (Animation()) SendValue("Banking", mBanking);
}

bool CPlayer::TurnTowardGoal(GVec3<float>& s)
{
    const GVec3<float> goal = mPlayfield ? mPlayfield->mGoalPos : GVec3<float>(0.0f, 0.0f, 0.0f);
    // Once facing, the rotation is set afresh each update and s is left alone. Returning false
    // also leaves mHeadingRot as it was.
    if (mFacingGoal) {
        SetRot(TargetFaceRot(goal));
        return false;
    }
    float dx = goal.x - mPos.x, dy = goal.y - mPos.y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // With the skater exactly on the goal there is no direction to divide out; the turn then ends
    // at once.
    if (len > 0.0f) {
        dx /= len;
        dy /= len;
    }
    const GVec3<float> f = Forward();
    const float off = std::acos(std::clamp(f.x * dx + f.y * dy, -1.0f, 1.0f));
    const float steer = mConstants.mShootGameSteer;
    // The last bit, no larger than one steering step, is taken in one go, so the turn cannot swing
    // past the goal. After a second in the state it is finished the same way, however much is
    // left.
    if (mTimeInState < kTurnToGoalMs && len > 0.0f && off > steer) {
        const GVec3<float> r = Right();
        // A positive dot product puts the goal on the right, which is a negative turn about z.
        IncreaseRot(dx * r.x + dy * r.y >= 0.0f ? -steer : steer);
    } else {
        mFacingGoal = true;
        SetRot(TargetFaceRot(goal));
    }
    // Straight ahead with no sidestep, so the approach follows the turn.
    s = GVec3<float>(0.0f, -mConstants.mShootGameSpeed, s.z);
    return true;
}

void CPlayer::ShowboatBonus()
{
    // Never 0, because the loop below would then not end.
    const unsigned int interval = mMultiplier > 250.0f ? 1u : static_cast<unsigned int>(250.0f / mMultiplier);
    // The bonus clock runs along mTimeInState, so a long step pays every interval it passed. At
    // multiplier 4 the interval is 62 ms, and by 300 ms four of them have paid 80.
    while (mShowboatBonusClock + interval < mTimeInState) {
        mShowboatBonusClock += interval;
        mShowboatBonus += 20;
    }
    // With 50 ms steps the unsigned countdown cannot drop below 0: the subtraction needs at least
    // 50 left. From 250 it takes five updates to reach 0, and the sixth plays the sound.
    if (mShowboatSoundCountdown > 49) {
        mShowboatSoundCountdown -= mStep.mStepMs;
        return;
    }
    if (mSound) mSound->PlayInGameSound(kShowboatSound, 1.0f);
    mShowboatSoundCountdown = mMultiplier > 3.0f ? 83u : static_cast<unsigned int>(250.0f / mMultiplier);
}

// Returns whether mHeadingRot should follow the skater's rotation; tricks and misses that return
// false keep the heading from before.
bool CPlayer::RunStateRule(GVec3<float>& s)
{
    const TPlayerConstants& c = mConstants;
    const bool showboatOffered = mShowboatHeld && mShowboatAllowed;
    // Skating is Skate's, run by Update before this.
    switch (mState) {
    case HS_Idle:
        Damp(s.x);
        Damp(s.y);
        return true;
    case HS_DekeLeft:
    case HS_DekeRight:
        Damp(s.y);
        if (static_cast<float>(mTimeInState) < c.mDekeTime) {
            s.x = mState == HS_DekeLeft ? c.mDekeStrafe : -c.mDekeStrafe;
        } else {
            // Cleared because SetState(HS_Skate) ends root following, and AdvanceBy applies s in
            // this same update.
            s.x = 0.0f;
            SetState(HS_Skate);
        }
        Value("Banking", 0.5f);
        return true;
    case HS_SpinLeft:
    case HS_SpinRight:
        if (static_cast<float>(mTimeInState) >= c.mSpinTime) {
            s.x = 0.0f;
            SetState(HS_Skate);
        }
        Value("Banking", 0.5f);
        // The spin turns the body only, so the heading held before it is kept.
        return false;
    case HS_Sprint: {
        const TQuatF rot = Steer(s, c.mSprintSteer);
        if (showboatOffered && !IsLookingBackwards())
            SetState(HS_Showboat);
        else if (!mSprintHeld)
            SetState(HS_Skate);
        // Sprint speed also holds for the update that leaves the sprint.
        s.y = -c.mSprintSpeed;
        if (ProbeTouchesBoards(mPlayfield, mPos, rot)) CheckWallHitAt(rot);
        if (Animation()) SendValue("Speed", 1.0f);
        SendBanking();
        return true;
    }
    case HS_HardStop:
        // Halved on every update: 0.4, 0.2, 0.1 and so on.
        s.x *= 0.5f;
        s.y *= 0.5f;
        // Letting go early does not cut the stop short; it lasts at least kHardStopMs, and longer
        // while the brake is held.
        if (!mBrakeHeld && mTimeInState >= kHardStopMs) {
            SetState(HS_Skate);
            Request("Move");
        }
        return true;
    case HS_Showboat: {
        const TQuatF rot = Steer(s, c.mShowboatSteer);
        // A quick tap still shows kReleaseAfterMs of showboating. Leaving this way unfreezes the
        // multiplier and resets it.
        if (!mShowboatHeld && mTimeInState >= kReleaseAfterMs) {
            SetState(HS_Skate);
            Request("Move");
            mMultiplierFrozen = false;
            ResetScoreMultiplier();
        }
        s.y = -c.mShowboatSpeed;
        if (ProbeTouchesBoards(mPlayfield, mPos, rot)) CheckWallHitAt(rot);
        ShowboatBonus();
        Value("Speed", 0.25f);
        Value("Banking", 0.5f);
        return true;
    }
    case HS_ShootApproach:
    case HS_RaiseStick: {
        const bool turning = TurnTowardGoal(s);
        Value("Speed", 0.7f);
        return turning;
    }
    case HS_Shot:
        Damp(s.x);
        Damp(s.y);
        return true;
    case HS_NoShoot: return true;
    case HS_MissLeft:
    case HS_MissRight:
        if (static_cast<float>(mTimeInState) >= c.mNearMissTime) SetState(HS_Skate);
        return false;
    case HS_Checked:
        Damp(s.x);
        Damp(s.y);
        return false;
    case HS_GameOver:
        if (mTimeInState >= kReleaseAfterMs) Request("Defeat");
        return false;
    default: return false;
    }
}

// ---------------------------------------------------------------- states

void CPlayer::SetState(EZFHumanState state)
{
    // First, so the state number and its zeroed clock are in place before the entry actions below.
    CHumanEntity::SetState(state);
    switch (state) {
    case HS_Idle:
        SetAnimRootFollow(false);
        Request("Idle");
        break;
    case HS_Skate: SetAnimRootFollow(false); break;
    case HS_DekeLeft:
    case HS_DekeRight:
    case HS_SpinLeft:
    case HS_SpinRight: {
        static const char* const sNames[] = {"DekeLeft", "DekeRight", "SpinLeft", "SpinRight"};
        SetAnimRootFollow(true);
        // The table follows the enum's order from HS_DekeLeft on, so HS_SpinRight (6) reads entry
        // 3. Renumbering these states would break it.
        Request(sNames[state - HS_DekeLeft]);
        mLastTrick = state;
        mLastTrickTime = mTime;
        break;
    }
    case HS_HardStop:
        Request("HardStop");
        mLastTrick = state;
        mLastTrickTime = mTime;
        break;
    case HS_Showboat:
        // One of 0, 0.3, 0.6 or 0.9.
        Value("ShowboatType", static_cast<float>(Draw(4)) * 0.3f);
        Request("Showboat");
        mMultiplierFrozen = true;
        mShowboatBonus = 0;
        // Starts level with mTimeInState, which was just set to 0.
        mShowboatBonusClock = 0;
        mShowboatSoundCountdown = 0;
        break;
    case HS_ShootApproach:
        Request("Move");
        Value("Banking", 0.5f);
        mMultiplierFrozen = true;
        // Makes TurnTowardGoal turn gradually again for this approach.
        mFacingGoal = false;
        Value("RaiseSpeed", 0.4f);
        break;
    case HS_RaiseStick:
        Request(mShowboatAtShot ? "ShowboatRaise" : "Raise");
        mStickRaised = true;
        break;
    case HS_Shot:
    case HS_NoShoot:
        SetAnimRootFollow(true);
        Request(state == HS_Shot ? "Shot" : "NoShoot");
        break;
    case HS_Celebrate: {
        const float middle = mPlayfield ? mPlayfield->mWidth * 0.5f : 0.0f;
        // Within 5 units of the rink's middle all eight celebrations can be drawn, nearer the
        // sides only the first four. Type 5 is sent as 0.625.
        mCelebrationType = std::fabs(mPos.x - middle) < 5.0f ? Draw(8) : Draw(4);
        Value("CelebrationType", static_cast<float>(mCelebrationType) * 0.125f);
        Request("Goal");
        break;
    }
    case HS_Defeat: Request("NoGoal"); break;
    case HS_WallHit:
        SetAnimRootFollow(true);
        (void)SendStateMachineRequest("WallHit", false);
        // Stays small until Restart sets 0.5 again.
        mRadius = 0.2f;
        break;
    case HS_MissLeft:
    case HS_MissRight:
        SetAnimRootFollow(true);
        Request(state == HS_MissLeft ? "MissLeft" : "MissRight");
        break;
    case HS_Checked: SetAnimRootFollow(true); break;
    case HS_GameOver:
        SetAnimRootFollow(true);
        Value("CelebrationType", static_cast<float>(Draw(2)));
        Request("Idle");
        break;
    case HS_BarrierHit:
    case HS_TimeUp:
        Request("NoGoal");
        // The nested call replaces the state, so the skater ends up in HS_Checked and RunStateRule
        // never sees these two.
        SetState(HS_Checked);
        break;
    default: break;
    }
}

void CPlayer::Restart()
{
    // The base goes first because it enters the initial state through this class's SetState; the
    // resets below then have the last word.
    CHumanEntity::Restart();
    // The restarted state machine has dropped its requests, so Skate has to ask for "Move" again.
    mMoveRequested = false;
    mTurnInput = 0.0f;
    mSpeedInput = 0.0f;
    mRadius = 0.5f;
    mSprintHeld = mBrakeHeld = mShowboatHeld = false;
    mStickRaised = false;
    ResetScore();
    mScoreFeedbackPending = false;
    mShowboatAllowed = false;
    if (mPuck) mPuck->SetFollowPlayerStick(true);
}

void CPlayer::StartupTracks()
{
    CHumanEntity::StartupTracks();
    // ReleasePuck takes its events from this track, which the base does not register.
    if (ISkaterAnimation* anim = Animation()) anim->TrackEvents(PuckFreeTrack());
}

void CPlayer::ReplayUpdate(float time)
{
    CHumanEntity::ReplayUpdate(time);
    SetCurrentLOD(0);
    // A replay never releases the puck: its records say where it is.
    if (ISkaterAnimation* anim = Animation()) (void)anim->TakeEvents(mTrackEvents, kMaxTrackEvents, PuckFreeTrack());
}

} // namespace qor
