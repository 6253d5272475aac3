#pragma once
// Chooses, update by update, which of the wave's defenders goes for the
// player: it moves chosen defenders into their attacking states, sends
// others back, grants or withdraws each one's permission to check, and
// paces attack launches by a configured pause (section "defender_manager"
// of "brevinar.config"). It also answers which defender is nearest to the
// player. It never owns the defenders.
#include <cstdint>

#include "dtl/pair.h"
#include "dtl/vector.h"
#include "gut/app/StepRecord.h"
#include "res/CResLock.h"

namespace qor::res {
class CResManager;
}

namespace qor {

class CDefender;
class CPlayer;
class CPlayfield;

class CBrevinarDefenderManager {
public:
    enum EAttackMode : std::int32_t { All = 0, AllButCheckNearest = 1, OneDefender = 2 };
    using TEntry = dtl::pair<float, CDefender*>;

    CBrevinarDefenderManager() = default;

    void AddDefender(CDefender* defender) { (void)mDefenders.push_back(defender); }
    void Init();
    void InitWave();
    // Reads `section`: a key missing or of another kind keeps the value the
    // manager has and is reported; so is a difficulty beyond 2 (read as 2).
    void ReadConstants(const res::CResLock& section, unsigned difficulty);
    void LoadConstants(res::CResManager* manager, unsigned difficulty);
    // One step: the defenders move by the record's step, and the pause
    // between attacks grows by its length.
    void Update(const TStepRecord& step);
    [[nodiscard]] CDefender* NearestDefenderToPlayer() const;
    [[nodiscard]] float GetNearestDefenderSquareDistance() const;
    [[nodiscard]] bool IsDefenderInsideAttackArea() const;

    // Steps of the choice, open for tests.
    void GetDefenderCandidatesToAttack(int& back, int& front) const;
    [[nodiscard]] int SearchAttackingEntity() const;
    void DoEntitiesAttack(int front, int back);
    void ExchangeEntities(int attacker, int front, int back);
    void DoAllEntitiesAttack();
    // The side of the player `d` stands on, by his angle to it
    // (CPlayer::GetAngleBetweenMeAndDefender): 1 in front (below 180
    // degrees), -1 behind (180 or more), 0 when the angle is no number.
    // `right` is the player's Right(), taken once for a whole pass.
    [[nodiscard]] int PlayerSide(const CDefender* d, GVec3<float> right) const;

    dtl::svector<CDefender*> mDefenders;
    CPlayer* mPlayer = nullptr;
    CPlayfield* mPlayfield = nullptr;
    EAttackMode mAttackMode = OneDefender;
    bool mDefendersCanAvoidDefenders = false;
    bool mReadyToAttack = true;
    float mTimeSinceAttack = 0.0f;
    float mTimeBetweenAttacks = 0.0f;
    // Rebuilt by every selection of the modes All and AllButCheckNearest
    // (farthest first); their storage is kept for the manager's life.
    dtl::svector<TEntry> mAttackingFront;
    dtl::svector<TEntry> mAttackingBack;
    dtl::svector<TEntry> mAttacking;

private:
    void ChooseEntityToAttackAndDoIt();
    void SendToAttack(CDefender* d);
    [[nodiscard]] float SqrDistance(const CDefender* d) const;
    [[nodiscard]] float PlayerAngle(const CDefender* d) const;
};

} // namespace qor
