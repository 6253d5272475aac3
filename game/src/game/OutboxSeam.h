#pragma once
// The community outbox as the game modes and the achievement keeper use
// it: leaderboard reports and requests, achievement progress reports and
// usage metrics, queued to be sent later. The outbox is not
// part of the game yet: until it is, the seam queues nothing and names no
// leaderboard.
#include <cstdint>

#include "game/GameModeIds.h"
#include "vyn/strings/HashString.h"

namespace qor {

class IModeOutbox {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~IModeOutbox() = default;
    // The leaderboard id of a challenge number at a difficulty; `tablet`
    // asks for the tablet's board.
    [[nodiscard]] virtual HStrNS GetLeaderboardName(ELeaderboardType type, std::uint32_t challenge,
                                                    std::uint32_t difficulty, bool tablet) = 0;
    // `score`: decimal text. `community`: the game service's board rather
    // than the own back end's.
    virtual void QueueLeaderboardReport(const HStrNS& board, const char* score, bool community) = 0;
    virtual void QueueLeaderboardRequest(ELeaderboardType type, std::uint32_t challenge, std::uint32_t difficulty) = 0;
    virtual void QueueMetric(const char* category, const char* name, const char* parameter) = 0;
    // A progress report (a percentage) of achievement `achievement` for the
    // own back end (`ownBackEnd`) or the game service; the outbox keeps one
    // pending report per achievement and community, the larger value.
    virtual void QueueAchievementReport(std::uint32_t achievement, float percent, bool ownBackEnd) = 0;
};

class COutboxSeam final : public IModeOutbox {
public:
    [[nodiscard]] HStrNS GetLeaderboardName(ELeaderboardType, std::uint32_t, std::uint32_t, bool) override
    {
        return HStrNS();
    }
    void QueueLeaderboardReport(const HStrNS&, const char*, bool) override {}
    void QueueLeaderboardRequest(ELeaderboardType, std::uint32_t, std::uint32_t) override {}
    void QueueMetric(const char*, const char*, const char*) override {}
    void QueueAchievementReport(std::uint32_t, float, bool) override {}
};

// The outbox as the set-up screen uses it: the player's nick change, queued
// to be sent later. Until the outbox is part of the game the seam queues
// nothing.
class INickOutbox {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~INickOutbox() = default;
    virtual void QueueChangeUserNick(const HStrNS& nick) = 0;
};

class CNickOutboxSeam final : public INickOutbox {
public:
    void QueueChangeUserNick(const HStrNS&) override {}
};

} // namespace qor
