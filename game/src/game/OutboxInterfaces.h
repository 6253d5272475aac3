#pragma once
// The community outbox as its users see it: the game modes and the
// achievement keeper queue leaderboard reports and requests, achievement
// progress reports and usage metrics; the set-up screen queues the player's
// nick change. Nothing is sent here: the outbox sends later, one item at a
// time.
#include <cstdint>

#include "game/GameModeIds.h"
#include "vyn/strings/HashString.h"

namespace qor {

class IModeOutbox {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~IModeOutbox() = default;
    // The leaderboard id of a challenge number at a difficulty; `ownBackEnd`
    // names the own back end's board rather than the game service's.
    [[nodiscard]] virtual HStrNS GetLeaderboardName(ELeaderboardType type, std::uint32_t challenge,
                                                    std::uint32_t difficulty, bool ownBackEnd) = 0;
    // `score`: decimal text. `ownBackEnd`: the own back end's board rather
    // than the game service's.
    virtual void QueueLeaderboardReport(const HStrNS& board, const char* score, bool ownBackEnd) = 0;
    virtual void QueueLeaderboardRequest(ELeaderboardType type, std::uint32_t challenge, std::uint32_t difficulty) = 0;
    virtual void QueueMetric(const char* category, const char* name, const char* parameter) = 0;
    // A progress report (a percentage) of achievement `achievement` for the
    // own back end (`ownBackEnd`) or the game service; the outbox keeps one
    // pending report per achievement and community, the larger value.
    virtual void QueueAchievementReport(std::uint32_t achievement, float percent, bool ownBackEnd) = 0;
};

class INickOutbox {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~INickOutbox() = default;
    virtual void QueueChangeUserNick(const HStrNS& nick) = 0;
};

} // namespace qor
