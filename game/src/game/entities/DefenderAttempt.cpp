// A defender's check attempt: body contact with the player, near misses,
// landed checks, and the dodges the player makes past it.
#include <cmath>
#include <cstdlib>

#include "game/Playfield.h"
#include "game/entities/Defender.h"
#include "game/entities/PercentDraw.h"
#include "game/entities/Player.h"

namespace qor {

namespace {

// Indices into mSkeleton and mPlayerSkeleton, so the order is fixed. The first six are the frames
// SampleFrames fills, and the first eight, through kShin, are all that mPlayerSkeleton holds. The
// points from kNeck on exist for the defender alone.
enum EPoint {
    kHead,
    kRightArm,
    kLeftArm,
    kRightLeg,
    kLeftLeg,
    kHips,
    kChest,
    kShin,
    kNeck,
    kUpperChest,
    kBelly,
    kLeftThigh,
    kFeet
};

// One defender point with the squared distance under which it touches a player point: 0.09 means
// closer than 0.3.
struct TPair {
    int mDefender;
    float mSqrBound;
};

// The frames of a skater stand-in: offsets along its local left (+x) and up,
// used while the scene object offers no named frames.
void SampleFrames(const CHumanEntity& s, GVec3<float> (&out)[6])
{
    // The rotation moves the points in the ice plane alone. Heights are added straight to the
    // position's z, so a tilted skater still samples upright.
    const GVec3<float> left = QuatRotate(s.mRot, GVec3<float>(1.0f, 0.0f, 0.0f));
    const auto at = [&](float side, float up) {
        return GVec3<float>(s.mPos.x + left.x * side, s.mPos.y + left.y * side, s.mPos.z + up);
    };
    out[kHead] = at(0.0f, 1.75f);
    out[kRightArm] = at(-0.3f, 1.4f);
    out[kLeftArm] = at(0.3f, 1.4f);
    out[kRightLeg] = at(-0.15f, 0.45f);
    out[kLeftLeg] = at(0.15f, 0.45f);
    out[kHips] = at(0.0f, 1.0f);
}

GVec3<float> Mid(GVec3<float> a, GVec3<float> b)
{
    return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
}

// A point 15 percent of the way from the skater's position to his head; with the head 1.75 up it
// lies about 0.26 above the ice.
GVec3<float> Shin(GVec3<float> pos, GVec3<float> head)
{
    return {pos.x + 0.15f * (head.x - pos.x), pos.y + 0.15f * (head.y - pos.y), pos.z + 0.15f * (head.z - pos.z)};
}

float Sq3(GVec3<float> a, GVec3<float> b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

bool Touches(GVec3<float> p, const GVec3<float>* d, const TPair* pairs, int n)
{
    for (int i = 0; i < n; ++i)
        if (Sq3(p, d[pairs[i].mDefender]) < pairs[i].mSqrBound) return true;
    return false;
}

} // namespace

// Samples both bodies for PlayerFailsToAvoidDefender, which reads nothing but these arrays, so
// this has to run after the skaters moved and before the contact test. Points without a frame are
// halved out of the sampled ones: the chest lies at (1.0 + 1.75) / 2 = 1.375 and the neck at
// 1.5625. Refilling also restores the heights that a type 1 contact test flattens.
void CDefender::FillSkeletonStructure()
{
    GVec3<float> f[6];
    SampleFrames(*this, f);
    for (int i = 0; i < 6; ++i) mSkeleton[i] = f[i];
    mSkeleton[kChest] = Mid(f[kHips], f[kHead]);
    mSkeleton[kShin] = Shin(mPos, f[kHead]);
    mSkeleton[kNeck] = Mid(mSkeleton[kChest], f[kHead]);
    mSkeleton[kUpperChest] = Mid(mSkeleton[kChest], mSkeleton[kNeck]);
    mSkeleton[kBelly] = Mid(f[kHips], mSkeleton[kChest]);
    mSkeleton[kLeftThigh] = Mid(f[kLeftLeg], f[kHips]);
    mSkeleton[kFeet] = mPos;
    if (!mUser) return;
    SampleFrames(*mUser, f);
    for (int i = 0; i < 6; ++i) mPlayerSkeleton[i] = f[i];
    mPlayerSkeleton[kChest] = Mid(f[kHips], f[kHead]);
    mPlayerSkeleton[kShin] = Shin(mUser->mPos, f[kHead]);
}

// True on body contact. Each player point is held against its own list of defender points, the
// shins last because their test may first alter the defender's points. A squared distance of 4 or
// more between the skaters answers at once.
bool CDefender::PlayerFailsToAvoidDefender()
{
    if (mUser && GetDistanceWithPlayer() >= kBodyReachSq) return false;
    static constexpr TPair kHeadPairs[] = {{kHead, 0.09f}, {kRightArm, 0.09f}, {kLeftArm, 0.09f}, {kChest, 0.16f}};
    static constexpr TPair kArmPairs[] = {
        {kHead, 0.04f}, {kRightArm, 0.04f}, {kLeftArm, 0.04f}, {kChest, 0.09f}, {kHips, 0.09f}};
    static constexpr TPair kLowPairs[] = {
        {kLeftLeg, 0.04f}, {kRightLeg, 0.04f}, {kHips, 0.09f}, {kChest, 0.09f}, {kShin, 0.01f}};
    static constexpr TPair kChestPairs[] = {{kRightArm, 0.04f}, {kLeftArm, 0.04f}, {kLeftLeg, 0.04f},
                                            {kRightLeg, 0.04f}, {kHips, 0.09f},    {kChest, 0.09f}};
    static constexpr TPair kShinPairs[] = {
        {kHead, 0.0225f},       {kRightArm, 0.0225f}, {kLeftArm, 0.0225f},  {kLeftLeg, 0.01f}, {kRightLeg, 0.01f},
        {kHips, 0.01f},         {kChest, 0.01f},      {kShin, 0.0225f},     {kFeet, 0.0225f},  {kNeck, 0.0225f},
        {kUpperChest, 0.0225f}, {kBelly, 0.0225f},    {kLeftThigh, 0.0225f}};
    const GVec3<float>* p = mPlayerSkeleton;
    const GVec3<float>* d = mSkeleton;
    if (Touches(p[kHead], d, kHeadPairs, 4) || Touches(p[kRightArm], d, kArmPairs, 5) ||
        Touches(p[kLeftArm], d, kArmPairs, 5) || Touches(p[kLeftLeg], d, kLowPairs, 5) ||
        Touches(p[kRightLeg], d, kLowPairs, 5) || Touches(p[kHips], d, kLowPairs, 5) ||
        Touches(p[kChest], d, kChestPairs, 6))
        return true;
    // A low check reaches the player's shins whatever the height.
    if (CurrentCheckType() == 1.0f)
        for (int i : {kHead, kRightArm, kLeftArm, kLeftLeg, kRightLeg, kHips, kChest, kShin})
            mSkeleton[i].z = p[kShin].z;
    // The loop above writes into mSkeleton itself, so the lowered heights stay until
    // FillSkeletonStructure runs again. Neck, upper chest, belly, left thigh and feet keep their
    // own heights.
    return Touches(p[kShin], d, kShinPairs, 13);
}

// Reacts to contact outside a regular attempt, at most once while mNearMissDone is set. The
// defender needs a check of the wanted type, 0 or 1; without one nothing happens and the flag
// stays clear. In the shot area the contact counts as a landed check instead of a near miss.
void CDefender::LaunchNearMiss(bool typeZero)
{
    if (mNearMissDone || !mUser || mUser->mState == HS_Checked || mChecks.empty()) return;
    if (!PlayerFailsToAvoidDefender()) return;
    const float want = typeZero ? 0.0f : 1.0f;
    for (std::uint32_t i = 0; i < mChecks.size(); ++i) {
        if (mChecks[i].mType != want) continue;
        if (mInShotArea) {
            mUser->mMoveStep.x = mUser->mMoveStep.y = 0.0f;
            mUser->BeChecked(this, CurrentCheckType());
        } else {
            mUser->NearMiss(this, want);
            mUser->OnDefenderCheckEnd(true);
        }
        mNearMissDone = true;
        return;
    }
}

void CDefender::NearMissInAttempt(GVec3<float>& v)
{
    mUser->NearMiss(this, CurrentCheckType());
    mUser->OnDefenderCheckEnd(true);
    Stop(v);
    SetState(HS_CheckMissed);
}

// Stop comes first because the player's step is copied from v: both skaters halt together. The
// state is left alone; mHasChecked is what keeps later steps of this attempt standing still.
void CDefender::LandCheck(GVec3<float>& v)
{
    Stop(v);
    mUser->mMoveStep.x = v.x;
    mUser->mMoveStep.y = v.y;
    mUser->BeChecked(this, CurrentCheckType());
    mHasChecked = true;
}

// Picks the first check of that type. If the defender has none, the current check stays, so
// callers can't rely on the type having changed.
void CDefender::SetCurrentCheckOfType(float type)
{
    for (std::uint32_t i = 0; i < mChecks.size(); ++i)
        if (mChecks[i].mType == type) {
            mCurrentCheck = i;
            return;
        }
}

bool CDefender::IsPlayerInValidDekeDistance() const
{
    const float d = GetDistanceWithPlayer();
    return mDekeMinRadiusSq < d && d < mDekeMaxRadiusSq;
}

bool CDefender::IsPlayerInValidSpinDistance() const
{
    const float d = GetDistanceWithPlayer();
    return mSpinMinRadiusSq < d && d < mSpinMaxRadiusSq;
}

// These bounds also meet the squared distance, whatever their names say: 1.58 and 2.82 admit about
// 1.26 to 1.68.
bool CDefender::IsPlayerInValidHardStopDistance() const
{
    const float d = GetDistanceWithPlayer();
    return mHardStopMinRadius < d && d < mHardStopMaxRadius;
}

// Takes the lowest minimum and the highest maximum of the three windows, so gaps between them
// count too. With the defaults the range is 1.14 to 2.82, and a squared distance of 1.5 passes
// although it lies in no single window.
bool CDefender::CheckIfValidDodge() const
{
    const float d = GetDistanceWithPlayer();
    const float lo = std::fmin(mDekeMinRadiusSq, std::fmin(mSpinMinRadiusSq, mHardStopMinRadius));
    const float hi = std::fmax(mDekeMaxRadiusSq, std::fmax(mSpinMaxRadiusSq, mHardStopMaxRadius));
    return lo < d && d < hi && CheckIfDodge();
}

// Counts steps in a row in which the player got farther away; a step nearer or an equal distance
// starts the count again. From 4.0, the readings 4.1 and 4.2 give true for n = 2. Each call stores
// its reading, so call it once per step, after StartAttempt has set the first distance.
bool CDefender::DistanceHasIncreasedXTimes(unsigned n)
{
    const float d = GetDistanceWithPlayer();
    if (d < mLastSqrDistance) {
        mLastSqrDistance = d;
        mDistanceIncreases = 0;
        return false;
    }
    if (d > mLastSqrDistance) {
        mLastSqrDistance = d;
        ++mDistanceIncreases;
    } else {
        mDistanceIncreases = 0;
    }
    return mDistanceIncreases >= n;
}

// Degrees between the two headings, 0 to 180. It is also 0 without a player or with a heading of
// no length, which callers can't tell from skating the same way.
float CDefender::AreWeLookingToSamePoint() const
{
    if (!mUser) return 0.0f;
    const GVec3<float> a = Heading();
    const GVec3<float> b = mUser->Forward();
    const float la = std::sqrt(a.x * a.x + a.y * a.y), lb = std::sqrt(b.x * b.x + b.y * b.y);
    if (!(la > 0.0f) || !(lb > 0.0f)) return 0.0f;
    const float dot = (a.x * b.x + a.y * b.y) / (la * lb);
    // Rounding can push the cosine just past 1, where acos would give NaN; hence the clamp.
    return std::fabs(std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot)))) * 57.2957795f;
}

// Records the player's dodge in flags that are set here but never cleared here, so a dodge is
// remembered after his state has moved on. Dekes and spins into nearby boards are left out.
void CDefender::GetEvassions()
{
    if (!mUser) return;
    const EZFHumanState s = mUser->mState;
    const bool left = s == HS_DekeLeft || s == HS_SpinLeft;
    const bool right = s == HS_DekeRight || s == HS_SpinRight;
    if (mPlayfield && (left || right)) {
        // The clamp moving the defender by more than 1.0 marks him as close to the limits. The
        // rink is then probed 3.01 beyond the clamped point in that same direction to get the
        // wall's normal.
        const GVec3<float> c = mPlayfield->ClampPositionToLimits(mPos, 3.0f);
        const float ux = mPos.x - c.x, uy = mPos.y - c.y, uz = mPos.z - c.z;
        const float len = std::sqrt(ux * ux + uy * uy + uz * uz);
        GVec3<float> n;
        float factor = 0.0f;
        if (len > 1.0f &&
            mPlayfield->Collision(GVec3<float>(c.x + 3.01f * ux / len, c.y + 3.01f * uy / len, c.z + 3.01f * uz / len),
                                  n, factor)) {
            const GVec3<float> f = mUser->Forward();
            float w = std::atan2(f.y, f.x) * 57.2957795f;
            if (w < 0.0f) w += 360.0f;
            // The normal selects the half circle of player headings for which the dodge runs into
            // the wall. With normal (1, 0), a left dodge at heading 90 degrees (+y) goes toward
            // -x, against the normal, and is ignored; a right dodge at that heading counts.
            bool ignore = false;
            if (n.y == 0.0f && n.x > 0.0f)
                ignore = left ? w < 180.0f : w > 180.0f;
            else if (n.y == 0.0f && n.x < 0.0f)
                ignore = left ? w > 180.0f : w < 180.0f;
            else if (n.y > 0.0f && n.x > 0.0f)
                ignore = left ? (w > 135.0f && w < 315.0f) : (w < 135.0f || w > 315.0f);
            else if (n.y > 0.0f && n.x < 0.0f)
                ignore = left ? (w > 45.0f && w < 225.0f) : (w < 45.0f || w > 225.0f);
            else if (n.y > 0.0f && n.x == 0.0f)
                ignore = left ? (w > 90.0f && w < 270.0f) : (w < 90.0f || w > 270.0f);
            if (ignore) return;
        }
    }
    if (s == HS_SpinLeft || s == HS_SpinRight) mPlayerSpun = true;
    if (s == HS_DekeLeft || s == HS_DekeRight) mPlayerDeked = true;
    if (s == HS_HardStop && !mPlayerHardStopped) {
        // A hard stop counts only when the two directions cross roughly sideways, within 45
        // degrees of 90 or 270: 100 counts, 170 does not.
        const float a = mUser->GetAngleBetweenMyDirectionAndDefenderDirection(this);
        if ((a > 45.0f && a < 135.0f) || (a > 225.0f && a < 315.0f)) mPlayerHardStopped = true;
    }
}

// Spends one attempt and resets what CheckAttempt tracks. The distance stored here is the baseline
// for DistanceHasIncreasedXTimes. Inside the shot area no stumble is drawn, so the generator
// advances by one draw less.
void CDefender::StartAttempt()
{
    mEvadedSinceCheck = false;
    if (mAttemptsLeft > 0) --mAttemptsLeft;
    mEvaded = mCheckRequested = mHasChecked = mEvadedAway = false;
    SetAnimRootFollow(true);
    mMoving = true;
    mDistanceIncreases = 0;
    mLastSqrDistance = GetDistanceWithPlayer();
    mAttacking = false;
    mStumbleWhenTackle = mInShotArea ? false : DrawPercent(mProbabilityStumble, Draw());
    // The test for an empty list also keeps the modulo from dividing by zero.
    if (!mChecks.empty()) mCurrentCheck = static_cast<unsigned>(Draw()) % mChecks.size();
    mAfterWallCheck = false;
}

// One step of the HS_Check state. It handles a player already down, then commits to the check or
// tries the boards, then tests contact, a growing distance and dodges in that order. A contact
// therefore wins over a dodge made in the same step. After a call that may leave HS_Check the step
// ends, so no later branch acts on the old state.
void CDefender::CheckAttempt(GVec3<float>& v)
{
    if (!mUser) return;
    // Remembers a dodge for the whole attempt, while mEvaded below follows the current step.
    mEvadedSinceCheck = mEvadedSinceCheck || CheckIfDodge();
    if (mCheckRequested) mAttacking = false;
    if (mUser->mState == HS_Checked || mUser->mState == HS_GameOver) {
        // After a type 1 check the defender waits twice mTimeGetUp before rising: 1000 ms means he
        // stays for more than 2000.
        if (CurrentCheckType() == 1.0f) {
            if (static_cast<float>(mTimeInState) > 2.0f * mTimeGetUp) SetState(HS_GetUp);
        } else {
            ToPatrol();
        }
        return;
    }
    if (!mCheckRequested) {
        const GVec3<float> pc = mPlayfield ? mPlayfield->ClampPositionToLimits(mUser->mPos, 2.0f) : mUser->mPos;
        // A moved clamp means the player is within 2.0 of the limits. No check is requested then,
        // so this branch is tried again on the next step.
        if (pc.x != mUser->mPos.x || pc.y != mUser->mPos.y) {
            FollowBehavior(v);
            if (mState != HS_Check) return;
            if (!mPlayerHardStopped && IsWallHitPossible(v, 3.0f)) {
                // The setting loses its fraction before the comparison. A roll above it forces
                // type 0; otherwise the drawn check is kept.
                if (RollPercent(Draw()) > std::trunc(mHighChecksWhenHitWall)) SetCurrentCheckOfType(0.0f);
                SetState(HS_WallCheck);
                return;
            }
            if (IsWallHitPossible(v, 2.0f)) {
                SetState(HS_CheckMissed);
                return;
            }
        } else {
            // The type has to be settled before it is sent as "CheckType", and that goes out ahead
            // of the request that uses it.
            if (mUser->GetAngleBetweenMeAndDefender(mPos) > 180.0f) SetCurrentCheckOfType(1.0f);
            Control("CheckType", CurrentCheckType());
            Request("Check");
            mCheckRequested = true;
        }
    }
    if (CurrentCheckType() == 0.0f) {
        WallHit(v, 0.5f);
        if (mState != HS_Check) return;
    }
    if (PlayerFailsToAvoidDefender()) {
        const EZFHumanState ps = mUser->mState;
        // In the shot area, or while the player showboats or prepares a shot, contact lands at
        // once. Otherwise only the last attempt can land: with two left before StartAttempt, the
        // first leaves 1 and becomes a near miss, the second leaves 0. A stumble, an earlier hit
        // or a type 0 check within 15 degrees of the player's direction also misses.
        if (mInShotArea || ps == HS_Showboat || ps == HS_ShootApproach || ps == HS_RaiseStick)
            LandCheck(v);
        else if (mAttemptsLeft != 0 || mStumbleWhenTackle || mHasChecked)
            NearMissInAttempt(v);
        else if (CurrentCheckType() == 0.0f && AreWeLookingToSamePoint() < 15.0f)
            NearMissInAttempt(v);
        else
            LandCheck(v);
        return;
    }
    if (DistanceHasIncreasedXTimes(2)) {
        // mEvaded still holds the previous step's answer here, since it is updated further down.
        if (mEvaded) mEvadedAway = true;
        mUser->OnDefenderCheckEnd(!mEvadedSinceCheck);
        SetState(HS_CheckMissed);
        return;
    }
    if (IsPlayerInValidDekeDistance() || IsPlayerInValidSpinDistance() || IsPlayerInValidHardStopDistance()) {
        GetEvassions();
        mEvaded = CheckIfDodge();
        // Leaves without steering, so the defender keeps his course and the player gets past.
        if (mEvaded) return;
    } else {
        GetEvassions();
        mEvaded = false;
    }
    if (mHasChecked) {
        Stop(v);
        return;
    }
    const EZFHumanState ps = mUser->mState;
    // Once the check is requested or the player is dodging, the course is fixed; only an
    // uncommitted defender goes on steering.
    if (mCheckRequested || ps == HS_DekeLeft || ps == HS_DekeRight || ps == HS_SpinLeft || ps == HS_SpinRight ||
        ps == HS_HardStop)
        return;
    FollowBehavior(v);
}

} // namespace qor
