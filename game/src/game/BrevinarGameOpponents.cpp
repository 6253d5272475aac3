// Every use the game module makes of the defenders, the goalkeeper and the
// defender manager, kept here so that wiring them in touches this file
// alone. Until those classes are part of the game, loading makes none of
// them (LoadGoalkeeper and LoadDefenders report so), the pointers stay null
// and each operation below finds nothing to act on.
#include "game/BrevinarGame.h"
#include "game/Report.h"
#include "game/entities/Player.h"

namespace qor {

void CBrevinarGame::LoadGoalkeeper()
{
    mGoalKeeper = nullptr;
    ReportPlayProblem("game: no goalkeeper is made; the goal is empty");
}

void CBrevinarGame::LoadDefenders()
{
    mDefenders.clear();
    ReportPlayProblem("game: no defenders are made; the rink is open");
}

void CBrevinarGame::__OpponentsRestartSetup() {}

void CBrevinarGame::__OpponentsUpdate(std::uint32_t elapsedMs) { (void)elapsedMs; }

void CBrevinarGame::__OpponentsShotAreaFlags() {}

void CBrevinarGame::__OpponentsDelete()
{
    // Nothing was made (see LoadDefenders); the lists only need emptying.
    mDefenders.clear();
    mGoalKeeper = nullptr;
    mDefenderManager = nullptr;
    for (IEntity*& d : mIntroDefenders) d = nullptr;
    mIntroDefenderCount = 0;
}

void CBrevinarGame::__SetOpponentVoices(bool defenders, bool goalkeeper)
{
    (void)defenders;
    (void)goalkeeper;
}

void CBrevinarGame::__GoalkeeperSetState(EZFHumanState state) { (void)state; }

void CBrevinarGame::__GoalkeeperDive() {}

void CBrevinarGame::__GoalkeeperCheckSpeed(float speed) { (void)speed; }

bool CBrevinarGame::__GoalkeeperEnabled() const { return false; }

CHumanEntity* CBrevinarGame::__GoalkeeperSkater() const { return nullptr; }

void CBrevinarGame::__TellPlayerNearestDefender()
{
    if (mPlayer) mPlayer->SetNearestDefender(nullptr, nullptr);
}

void CBrevinarGame::__GoalAchievements() {}

} // namespace qor

namespace qor {

void CBrevinarGame::__OpponentsStartupWave(const TWaveData& data) { (void)data; }

void CBrevinarGame::__OpponentsLinkPaths() {}

void CBrevinarGame::__OpponentsWaveEnd() { mDefenderManager = nullptr; }

void CBrevinarGame::__OpponentsWaveBegin() {}

} // namespace qor
