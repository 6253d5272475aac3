#pragma once
// The community outbox's leaderboards as the challenge screens read them:
// whether a board is held for a mode, challenge number (1-based, 0 for
// endurance) and difficulty, on the game service's side or the own back
// end's, and the player's rank on it; and the request that fetches one.
// The community outbox answers it; a screen given none shows the rankings
// as unavailable.
#include <cstdint>

namespace qor {

struct TLeaderboardKey {
    std::uint32_t mMode = 0; // 0 challenge, 1 time attack, 2 endurance
    std::uint32_t mChallenge = 0;
    std::uint32_t mDifficulty = 0;
};

class IMenuLeaderboards {
public:
    virtual ~IMenuLeaderboards() = default;
    // `gameService`: the game service's board rather than the own back
    // end's.
    [[nodiscard]] virtual bool ExistsLeaderboard(const TLeaderboardKey& key, bool gameService) const = 0;
    [[nodiscard]] virtual std::uint32_t GetLeaderboardRowsCount(const TLeaderboardKey& key, bool gameService) const = 0;
    [[nodiscard]] virtual bool IsLeaderboardBeingLoaded(const TLeaderboardKey& key, bool gameService) const = 0;
    // The player's rank on a held board; 0 when unranked.
    [[nodiscard]] virtual std::uint32_t GetPlayerRank(const TLeaderboardKey& key, bool gameService) const = 0;
    virtual void QueueLeaderboardRequest(const TLeaderboardKey& key) = 0;
};

} // namespace qor
