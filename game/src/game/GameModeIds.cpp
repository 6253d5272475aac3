/*
 * Converts between the service, menu and leaderboard numberings and checks raw numbers before they
 * become enumerators. Endurance and time attack swap numbers between the service and the other
 * two, so a plain cast would pick the wrong mode.
 */
#include "game/GameModeIds.h"

namespace qor {

bool GameModeFromNumber(std::uint32_t number, EGameMode& out)
{
    // Relies on the wave test being the last mode and on numbers without gaps: 3 passes, 4 is
    // refused.
    if (number > ToNumber(EGameMode::WaveTest)) return false;
    out = static_cast<EGameMode>(number);
    return true;
}

bool DifficultyFromNumber(std::uint32_t number, EDifficulty& out)
{
    if (number >= kDifficultyCount) return false;
    out = static_cast<EDifficulty>(number);
    return true;
}

bool MenuModeIdOf(EGameMode mode, EMenuModeId& out)
{
    switch (mode) {
    case EGameMode::Challenge: out = EMenuModeId::Challenge; return true;
    case EGameMode::Endurance: out = EMenuModeId::Endurance; return true;
    case EGameMode::TimeAttack: out = EMenuModeId::TimeAttack; return true;
    case EGameMode::WaveTest: return false;
    }
    // Reached only by a value that is no enumerator.
    return false;
}

bool GameModeOfMenuId(std::int32_t id, EGameMode& out)
{
    // Id 2 gives endurance, whose service number is 1; a negative id falls to the default.
    switch (id) {
    case static_cast<std::int32_t>(EMenuModeId::Challenge): out = EGameMode::Challenge; return true;
    case static_cast<std::int32_t>(EMenuModeId::TimeAttack): out = EGameMode::TimeAttack; return true;
    case static_cast<std::int32_t>(EMenuModeId::Endurance): out = EGameMode::Endurance; return true;
    default: return false;
    }
}

bool LeaderboardTypeOf(EGameMode mode, ELeaderboardType& out)
{
    switch (mode) {
    case EGameMode::Challenge: out = ELeaderboardType::Challenge; return true;
    case EGameMode::Endurance: out = ELeaderboardType::Endurance; return true;
    case EGameMode::TimeAttack: out = ELeaderboardType::TimeAttack; return true;
    case EGameMode::WaveTest: return false;
    }
    return false;
}

} // namespace qor
