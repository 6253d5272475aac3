#pragma once
// The ranking controls of the challenge screens: the game service's friends
// board ("FriendRankingIcon", "GCNotAvailablePicture", "FriendRankingLabel",
// "player_GC_rank") and the own back end's world board
// ("WorldRankingButton", "LeaderboardNotAvailablePicture",
// "WorldRankingLabel", "player_global_rank"). A side is lit when the
// community module serves its community and the outbox holds its board,
// loaded and not empty; otherwise it shows its unavailable look.
#include <cstddef>
#include <cstdint>

#include "game/CommunityUsers.h"
#include "game/menus/MenuLeaderboards.h"
#include "game/menus/MenuHost.h"

namespace qor::gui {
class CSettings;
}

namespace qor {

// The difficulty "selected_difficulty" holds (0 rookie, 1 pro, 2 hardcore);
// a value that is no difficulty (negative, not a number, past hardcore, no
// settings) reads as kOtherDifficulty, never as a wrapped number.
inline constexpr std::uint32_t kOtherDifficulty = 0xffffffffu;
[[nodiscard]] std::uint32_t SelectedDifficulty(const gui::CSettings* settings);

// A translated score text: its first "%d" takes the score and "%%" is one
// "%"; any other "%" is copied as it is, so a translation's text never
// chooses what the formatter reads. Cut to `size` with its terminator.
void FormatScoreText(const char* format, std::uint32_t score, char* out, std::size_t size);

class CChallengeRankings {
public:
    using HStrNS = IMenuHost::HStrNS;
    using TRankText = HStrNS (*)(std::uint32_t rank);

    // `boards`, `community`: null takes the outbox's stand-in (no board)
    // and the registered community module (none yet). Not owned.
    CChallengeRankings(IMenuHost& host, IMenuLeaderboards* boards, ICommunityUsers* community)
        : mHost(host), mBoards(boards), mCommunity(community)
    {}

    // Sets both sides for the board of `mode`, `challenge` (0-based, -1 for
    // endurance) and `difficulty`, the rank written with `rankText`.
    // Nothing without a community module.
    void Show(std::uint32_t mode, int challenge, std::uint32_t difficulty, TRankText rankText);
    // Null when the screen was given none.
    [[nodiscard]] IMenuLeaderboards* Boards() { return mBoards; }

private:
    void ShowSide(const TLeaderboardKey& key, bool gameService, bool served, TRankText rankText, const char* iconName,
                  const char* pictureName, const char* labelName, const char* rankKey);

    IMenuHost& mHost;
    IMenuLeaderboards* mBoards;
    ICommunityUsers* mCommunity;
};

// The rank as a short text: "-" for 0, the number up to 999, then thousands
// ("K+") and millions ("M+") with at most three characters of the number.
// From 1 to 10 the challenge menu takes one character when the number has
// no tenths (1050: "1K+"); the results take one only for exactly 1 (1050:
// "1.0K+").
enum class ERankRule { Menu, Results };
[[nodiscard]] IMenuHost::HStrNS RankText(std::uint32_t rank, ERankRule rule);

} // namespace qor
