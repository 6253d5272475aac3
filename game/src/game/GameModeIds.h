#pragma once
// The three numberings of the game modes and the difficulties, each a typed
// enumeration, with the converters between them.
//
//   mode (service)   "mode_id" (menus)   leaderboard type
//   0 challenge      0                   0
//   1 endurance      2                   2
//   2 time attack    1                   1
//   3 wave test      none                none
//
// A number read from outside (a setting, a saved block) becomes a mode or a
// difficulty only through the converters, which refuse what is out of range.
#include <cstdint>

namespace qor {

enum class EGameMode : std::uint32_t { Challenge = 0, Endurance = 1, TimeAttack = 2, WaveTest = 3 };

// The menu setting "mode_id" and the loading screen's layout.
enum class EMenuModeId : std::int32_t { Challenge = 0, TimeAttack = 1, Endurance = 2 };

// The community outbox's challenge type of a leaderboard.
enum class ELeaderboardType : std::uint32_t { Challenge = 0, TimeAttack = 1, Endurance = 2 };

enum class EDifficulty : std::uint32_t { Rookie = 0, Pro = 1, Hardcore = 2 };

inline constexpr std::uint32_t kDifficultyCount = 3;
// Trophy (skate) levels: 0 the best to 3; kSkateNone when none is reached.
inline constexpr std::uint32_t kSkateLevelCount = 4;
inline constexpr std::uint32_t kSkateNone = 4;

[[nodiscard]] constexpr std::uint32_t ToNumber(EGameMode mode) { return static_cast<std::uint32_t>(mode); }
[[nodiscard]] constexpr std::uint32_t ToNumber(EDifficulty d) { return static_cast<std::uint32_t>(d); }

// False, `out` unchanged, for a number that names no mode.
[[nodiscard]] bool GameModeFromNumber(std::uint32_t number, EGameMode& out);
// False, `out` unchanged, above hardcore.
[[nodiscard]] bool DifficultyFromNumber(std::uint32_t number, EDifficulty& out);
// The wave test has no menu id and no leaderboard: false, `out` unchanged.
[[nodiscard]] bool MenuModeIdOf(EGameMode mode, EMenuModeId& out);
[[nodiscard]] bool GameModeOfMenuId(std::int32_t id, EGameMode& out);
[[nodiscard]] bool LeaderboardTypeOf(EGameMode mode, ELeaderboardType& out);

} // namespace qor
