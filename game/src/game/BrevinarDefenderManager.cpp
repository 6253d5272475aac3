/*
 * Decides, once per update, which defenders go for the player. Update steps the defenders, keeps
 * the pause between attacks and then makes the choice, unless the player is missing or in a state
 * that suspends play. In one mode a single attacker is picked and may be exchanged for a better
 * placed one; in the other two, a list of front and back candidates is built and its first entry
 * sent. Both ways rest on the squared distance to the player and on whether a defender is in front
 * of or behind him, and they act by setting defender states.
 */
#include "game/BrevinarDefenderManager.h"

#include <cmath>

#include "game/GameDocs.h"
#include "game/Report.h"
#include "game/WaveRecords.h"
#include "game/entities/Defender.h"
#include "game/entities/Player.h"
#include "vyn/strings/HashString.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

constexpr unsigned kMinTimeInState = 200; // ms before a defender may be chosen

bool InPauseSet(EZFHumanState s)
{
    switch (s) {
    case HS_Shot:
    case HS_NoShoot:
    case HS_Celebrate:
    case HS_Defeat:
    case HS_WallHit:
    case HS_Checked:
    case HS_GameOver:
    case HS_CheckMissed: return true;
    default: return false;
    }
}

bool InNoChoiceSet(EZFHumanState s) { return InPauseSet(s) && s != HS_NoShoot && s != HS_CheckMissed; }

// The minimum time in a state keeps a defender who has just changed state from being picked again
// at once: at 150 ms he is passed over, at 200 he counts.
bool ExcludedOne(const CDefender* d)
{
    const EZFHumanState s = d->mState;
    return s == HS_WallHit || s == HS_Stop || s == HS_CheckMissed || s == HS_GetUp || d->mTimeInState < kMinTimeInState;
}

// Wider than the test for a single attacker: a defender already checking, celebrating or dejected
// is left out of the lists too.
bool ExcludedAll(const CDefender* d)
{
    switch (d->mState) {
    case HS_Check:
    case HS_WallHit:
    case HS_Stop:
    case HS_CheckMissed:
    case HS_GetUp:
    case HS_ApproachCelebrate:
    case HS_Celebration:
    case HS_ApproachDefeat:
    case HS_Dejected: return true;
    default: return d->mTimeInState < kMinTimeInState;
    }
}

// Before the first pair nearer than `e`: farthest first, equal distances in
// arrival order.
void InsertFarthestFirst(dtl::svector<CBrevinarDefenderManager::TEntry>& list,
                         const CBrevinarDefenderManager::TEntry& e)
{
    // The list runs from the largest distance down: a binary search for the
    // first pair nearer than `e`.
    std::uint32_t lo = 0, hi = list.size();
    // Equal distances move lo past them, which keeps arrival order. For 9, 4, 4, 1 and a new 4,
    // mid 2 moves lo to 3, mid 3 moves hi to 3, and the entry goes in before the 1.
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (list[mid].first < e.first)
            hi = mid;
        else
            lo = mid + 1;
    }
    (void)list.insert(list.begin() + lo, e);
}

} // namespace

// Height is left out and no root is taken, so results must be compared with squared radii. The
// player must not be null.
float CBrevinarDefenderManager::SqrDistance(const CDefender* d) const
{
    const float dx = d->mPos.x - mPlayer->mPos.x, dy = d->mPos.y - mPlayer->mPos.y;
    return dx * dx + dy * dy;
}

float CBrevinarDefenderManager::PlayerAngle(const CDefender* d) const
{
    return mPlayer->GetAngleBetweenMeAndDefender(d->mPos);
}

// Returns 1 for a defender in front of the player and -1 for one behind. The angle is measured
// from the player's right: with right (1, 0), a defender at (0, 5) from him has sine 1 and is in
// front, one at (0, -5) has sine -1 and is behind.
int CBrevinarDefenderManager::PlayerSide(const CDefender* d, GVec3<float> right) const
{
    // The sine and cosine of the player's angle, as the player computes them
    // before the arctangent.
    const GVec3<float> p = mPlayer->mPos;
    float dx = d->mPos.x - p.x, dy = d->mPos.y - p.y;
    const float dz = d->mPos.z - p.z;
    const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A defender on the player's exact spot is not divided by zero; sine and edge are then both 0,
    // and the player's own angle decides.
    if (len > 0.0f) {
        dx /= len;
        dy /= len;
    }
    const float sine = right.x * dy - right.y * dx, cosine = right.x * dx + right.y * dy;
    // More than a thousandth of a radian away from 0 and 180 degrees, the
    // sine's sign decides as the angle would; nearer, the angle's own
    // rounding decides.
    const float edge = 1e-3f * std::fabs(cosine);
    if (sine > edge) return 1;
    if (sine < -edge) return -1;
    const float a = PlayerAngle(d);
    // The 0 is reached just when the angle is not a number, as both comparisons then fail; callers
    // take such a defender as neither front nor back.
    return a < 180.0f ? 1 : a >= 180.0f ? -1 : 0;
}

void CBrevinarDefenderManager::Init()
{
    for (CDefender* d : mDefenders) d->SetState(HS_Idle);
}

void CBrevinarDefenderManager::InitWave()
{
    mReadyToAttack = true;
    mTimeSinceAttack = 0.0f;
}

void CBrevinarDefenderManager::ReadConstants(const res::CResLock& section, unsigned difficulty)
{
    // The value indexes a three-number array below, so a larger one is reported and lowered to 2
    // first.
    if (difficulty > 2) {
        ReportPlayProblem("defender_manager: difficulty %u read as 2", difficulty);
        difficulty = 2;
    }
    float t[3] = {};
    // Each setting is checked on its own: a malformed one is reported and keeps its previous
    // value, while the others are still taken.
    const bool timesOk = ReadNumbers3(section(HStrNS("Time_BetweenAttacks")), t);
    if (timesOk)
        mTimeBetweenAttacks = t[difficulty];
    else
        ReportPlayProblem("brevinar.config: defender_manager.Time_BetweenAttacks is not three numbers; kept");

    const res::CResLock mode = section(HStrNS("Choose_AttackMode"));
    const HStrNS m = mode.GetType() == res::eId ? mode.AsStrId(HStrNS()) : HStrNS();
    if (m == HStrNS("OneDefender"))
        mAttackMode = OneDefender;
    else if (m == HStrNS("AllButCheckNearest"))
        mAttackMode = AllButCheckNearest;
    else if (m == HStrNS("All"))
        mAttackMode = All;
    else
        ReportPlayProblem("brevinar.config: defender_manager.Choose_AttackMode is not a known mode; kept");

    const res::CResLock avoid = section(HStrNS("Boolean_DefendersCanAvoidDefenders"));
    const HStrNS a = avoid.GetType() == res::eId ? avoid.AsStrId(HStrNS()) : HStrNS();
    if (a == HStrNS("Yes"))
        mDefendersCanAvoidDefenders = true;
    else if (a == HStrNS("No"))
        mDefendersCanAvoidDefenders = false;
    else
        ReportPlayProblem(
            "brevinar.config: defender_manager.Boolean_DefendersCanAvoidDefenders is not Yes or No; kept");
}

void CBrevinarDefenderManager::LoadConstants(res::CResManager* manager, unsigned difficulty)
{
    ReadConstants(LoadGameConfigSection(manager, "defender_manager"), difficulty);
}

void CBrevinarDefenderManager::Update(const TStepRecord& step)
{
    if (!mPlayer) {
        for (CDefender* d : mDefenders) d->Update(step);
        return;
    }
    // Defenders go on moving while the player is in one of these states, but the attack timer
    // stands still and nobody is chosen.
    if (InPauseSet(mPlayer->mState)) {
        for (CDefender* d : mDefenders) d->Update(step);
        return;
    }
    mTimeSinceAttack += static_cast<float>(step.mStepMs) * 0.001f;
    // An attack under way clears the ready flag and restarts the timer; the flag returns once more
    // than mTimeBetweenAttacks seconds have passed. The mAttacking flags are read before the
    // defenders step, so an attack begun in this update's step is noticed in the next one.
    if (mReadyToAttack) {
        for (const CDefender* d : mDefenders)
            if (d->mAttacking) {
                mReadyToAttack = false;
                mTimeSinceAttack = 0.0f;
                break;
            }
    } else if (mTimeSinceAttack > mTimeBetweenAttacks) {
        mTimeSinceAttack = 0.0f;
        mReadyToAttack = true;
    }
    for (CDefender* d : mDefenders) d->Update(step);
    // The player was in none of these states before the defenders stepped, so this catches a state
    // that changed during their updates.
    if (InNoChoiceSet(mPlayer->mState)) return;
    ChooseEntityToAttackAndDoIt();
}

void CBrevinarDefenderManager::ChooseEntityToAttackAndDoIt()
{
    if (mAttackMode == All || mAttackMode == AllButCheckNearest) {
        DoAllEntitiesAttack();
        return;
    }
    int back = -1, front = -1;
    // Back comes before front here, but front before back in the two calls below. All are plain
    // ints, so a swap would compile unnoticed.
    GetDefenderCandidatesToAttack(back, front);
    const int attacker = SearchAttackingEntity();
    if (attacker >= 0)
        ExchangeEntities(attacker, front, back);
    else
        DoEntitiesAttack(front, back);
}

// Gives the index of the nearest defender on each side, or -1. A front one must also be within his
// own awareness radius, while a back one counts at any distance. On equal distances the earlier
// defender stays.
void CBrevinarDefenderManager::GetDefenderCandidatesToAttack(int& back, int& front) const
{
    back = front = -1;
    if (!mPlayer) return;
    float bestFront = 1e9f, bestBack = 1e9f;
    const GVec3<float> right = mPlayer->Right();
    for (std::uint32_t i = 0; i < mDefenders.size(); ++i) {
        const CDefender* d = mDefenders[i];
        if (ExcludedOne(d)) continue;
        const float dist = SqrDistance(d);
        // The player's side only when the distance leaves a choice.
        if (!(dist < bestFront && dist < d->mAwarenessRadius * d->mAwarenessRadius) && !(dist < bestBack)) continue;
        const int side = PlayerSide(d, right);
        if (dist < bestFront && side > 0 && dist < d->mAwarenessRadius * d->mAwarenessRadius) {
            bestFront = dist;
            front = static_cast<int>(i);
        } else if (dist < bestBack && side < 0) {
            bestBack = dist;
            back = static_cast<int>(i);
        }
    }
}

int CBrevinarDefenderManager::SearchAttackingEntity() const
{
    for (std::uint32_t i = 0; i < mDefenders.size(); ++i) {
        const EZFHumanState s = mDefenders[i]->mState;
        if (s == HS_Skate || s == HS_Check || s == HS_TurnToAttack) return static_cast<int>(i);
    }
    return -1;
}

// A defender with a path goes through the turning state first; one without starts skating at once.
void CBrevinarDefenderManager::SendToAttack(CDefender* d) { d->SetState(d->HasPath() ? HS_TurnToAttack : HS_Skate); }

void CBrevinarDefenderManager::DoEntitiesAttack(int front, int back)
{
    const int chosen = front >= 0 ? front : back;
    if (chosen >= 0) SendToAttack(mDefenders[chosen]);
}

void CBrevinarDefenderManager::ExchangeEntities(int attacker, int front, int back)
{
    CDefender* a = mDefenders[attacker];
    // The attacker is kept while he is within check range or in front of the player. This also
    // means a front candidate cannot be the attacker himself, so just the back index is compared
    // with him below.
    if (SqrDistance(a) < a->GetSqrCheckRadius() || PlayerSide(a, mPlayer->Right()) > 0) return;
    int next = -1;
    if (front >= 0)
        next = front;
    else if (back >= 0 && back != attacker)
        next = back;
    if (next < 0) return;
    if (a->mState == HS_Skate) {
        const std::uint32_t n = a->PathPointCount();
        // A replaced skater goes back to what his path allows: no points leave him idle, one or
        // two make a segment, three or more a polyline.
        a->SetState(n == 0 ? HS_Idle : n <= 2 ? HS_FollowSegment : HS_FollowPolyline);
    } else if (a->mState == HS_Check || a->mState == HS_TurnToAttack) {
        a->SetState(HS_GetUp);
    }
    SendToAttack(mDefenders[next]);
}

void CBrevinarDefenderManager::DoAllEntitiesAttack()
{
    if (!mReadyToAttack || !mPlayer) return;
    (void)mAttackingFront.resize(0);
    (void)mAttackingBack.resize(0);
    (void)mAttacking.resize(0);
    const GVec3<float> right = mPlayer->Right();
    for (CDefender* d : mDefenders) {
        // Set before the exclusions, so a ban on checking from an earlier choice is lifted for
        // excluded defenders as well.
        d->mMayCheck = true;
        if (ExcludedAll(d)) continue;
        const float dist = SqrDistance(d);
        const bool near = dist < d->mAwarenessRadius * d->mAwarenessRadius;
        // From behind, a defender needs at least one ended attempt, no path and a state other than
        // waiting; his distance does not matter.
        const bool backCandidate = d->mEndedAttempts > 0 && d->mState != HS_Wait && !d->HasPath();
        // The player's side only for a defender either list could take.
        if (!near && !backCandidate) continue;
        const int side = PlayerSide(d, right);
        if (side > 0 && near) InsertFarthestFirst(mAttackingFront, TEntry(dist, d));
        if (side < 0 && backCandidate) InsertFarthestFirst(mAttackingBack, TEntry(dist, d));
    }
    // Front entries go before back ones, each group farthest first. Squared distances 4 and 9 in
    // front and 25 behind give 9, 4, 25, so the one at 9 is sent.
    for (const TEntry& e : mAttackingFront) (void)mAttacking.push_back(e);
    for (const TEntry& e : mAttackingBack) (void)mAttacking.push_back(e);
    if (mAttacking.empty()) return;
    CDefender* first = mAttacking[0].second;
    if (first->mState != HS_Skate && first->mState != HS_TurnToAttack) SendToAttack(first);
    // With nobody in front, one defender from behind is enough: the rest are told to wait, except
    // those already idle or waiting.
    if (mAttackingFront.empty())
        for (std::uint32_t i = 1; i < mAttacking.size(); ++i) {
            CDefender* d = mAttacking[i].second;
            if (d->mState != HS_Idle && d->mState != HS_Wait) d->SetState(HS_Wait);
        }
    if (mAttackMode != AllButCheckNearest) return;
    // In this mode the nearest listed defender alone keeps the right to check. For 9, 4, 25 that
    // is the second entry; on a tie the earlier one has it.
    std::uint32_t nearest = 0;
    for (std::uint32_t i = 0; i < mAttacking.size(); ++i) {
        if (mAttacking[i].second->mState == HS_Check) return;
        if (mAttacking[i].first < mAttacking[nearest].first) nearest = i;
    }
    for (std::uint32_t i = 0; i < mAttacking.size(); ++i) mAttacking[i].second->mMayCheck = i == nearest;
}

// Looks at all defenders whatever their state, and returns null without a player or when there are
// no defenders.
CDefender* CBrevinarDefenderManager::NearestDefenderToPlayer() const
{
    if (!mPlayer) return nullptr;
    CDefender* best = nullptr;
    float bestDist = 1e9f;
    for (CDefender* d : mDefenders) {
        const float dist = SqrDistance(d);
        if (dist < bestDist) {
            bestDist = dist;
            best = d;
        }
    }
    return best;
}

// Uses the defender recorded on the player and includes height, unlike the flat distance used for
// choosing. With no player or no recorded defender, 1e8 stands for far away.
float CBrevinarDefenderManager::GetNearestDefenderSquareDistance() const
{
    if (!mPlayer || !mPlayer->mNearestDefenderEntity) return 1e8f;
    const GVec3<float> a = mPlayer->mPos, b = mPlayer->mNearestDefenderEntity->mPos;
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
}

bool CBrevinarDefenderManager::IsDefenderInsideAttackArea() const
{
    int back = -1, front = -1;
    GetDefenderCandidatesToAttack(back, front);
    // A back candidate has no distance limit, so an eligible defender behind the player makes this
    // true however far off he is. Without a player both indices stay -1 and the answer is false.
    return back >= 0 || front >= 0;
}

} // namespace qor
