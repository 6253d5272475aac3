/*
 * Fills the two ranking sides of the challenge screens and turns difficulty, score and rank values
 * into what those screens need. Show finds out which communities are present, builds one board key
 * and runs ShowSide once per side; ShowSide reads the boards, writes the rank text to the settings
 * and sets the look of the controls. The text helpers keep no state, and RankText has the
 * signature of a rank formatter plus a rule, so a caller wraps it to pass it to Show.
 */
#include "game/menus/ChallengeRankings.h"

#include <cstdio>

#include "game/menus/MenuFrame.h"
#include "gui/base/CControl.h"
#include "gui/game/Settings.h"

namespace qor {

std::uint32_t SelectedDifficulty(const gui::CSettings* settings)
{
    const float v = settings ? settings->GetTReal(IMenuHost::HStrNS("selected_difficulty")) : 0.0f;
    // Written as a negated comparison so that a NaN fails it too. The range test must come before
    // the cast, because converting a float that does not fit an unsigned integer is undefined; 2.7
    // passes and becomes 2.
    if (!(v >= 0.0f) || v >= 3.0f) return kOtherDifficulty;
    return static_cast<std::uint32_t>(v);
}

void FormatScoreText(const char* format, std::uint32_t score, char* out, std::size_t size)
{
    if (size == 0) return;
    std::size_t n = 0;
    bool filled = false;
    // The bound keeps one byte for the terminator, so a size of 1 yields an empty string.
    for (const char* c = format; *c && n + 1 < size; ++c) {
        if (c[0] == '%' && c[1] == '%') {
            out[n++] = '%';
            ++c;
        } else if (c[0] == '%' && c[1] == 'd' && !filled) {
            char number[16];
            const int length = std::snprintf(number, sizeof number, "%u", score);
            // A number that does not fit is cut after its leading digits, like the rest of the
            // text.
            for (int i = 0; i < length && n + 1 < size; ++i) out[n++] = number[i];
            filled = true;
            ++c;
        } else {
            out[n++] = *c;
        }
    }
    out[n] = '\0';
}

IMenuHost::HStrNS RankText(std::uint32_t rank, ERankRule rule)
{
    using HStrNS = IMenuHost::HStrNS;
    if (rank == 0) return HStrNS("-");
    // The number of thousands or millions is cut, never rounded, to one to
    // three characters: its whole part and, below ten, a tenth. The digits
    // are those of rank / unit written with six decimals (the float's error
    // stays far below the sixth decimal), taken straight from the integer.
    char text[16];
    char* out = text;
    // Digits come out lowest first, so they are buffered and written backwards; ten places hold
    // the largest 32-bit value. The do-while writes "0" for zero.
    const auto digits = [&](std::uint32_t v) {
        char reversed[10];
        int n = 0;
        do {
            reversed[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (n) *out++ = reversed[--n];
    };
    if (rank < 1000) {
        digits(rank);
        *out = '\0';
        return HStrNS(text);
    }
    const bool thousands = rank < 1000000;
    const std::uint32_t unit = thousands ? 1000u : 1000000u;
    const std::uint32_t whole = rank / unit;
    // Dividing the remainder by a tenth of the unit gives 0 to 9, cut: 1999 leaves 999, and 999 /
    // 100 is 9, so the text is "1.9K+".
    const std::uint32_t tenth = rank % unit / (unit / 10);
    digits(whole);
    // At most three characters of the number (a billion and more: "429M+").
    if (out - text > 3) out = text + 3;
    // Exactly 1000 or 1000000 drops the tenth under both rules; 2000 reads "2K+" for Menu but
    // "2.0K+" for Results.
    const bool exact = rank % unit == 0 && whole == 1;
    if (whole < 10 && !exact && !(rule == ERankRule::Menu && tenth == 0)) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + tenth);
    }
    *out++ = thousands ? 'K' : 'M';
    *out++ = '+';
    *out = '\0';
    return HStrNS(text);
}

void CChallengeRankings::ShowSide(const TLeaderboardKey& key, bool gameService, bool served, TRankText rankText,
                                  const char* iconName, const char* pictureName, const char* labelName,
                                  const char* rankKey)
{
    gui::CControl* icon = mHost.FindControl(HStrNS(iconName));
    gui::CControl* picture = mHost.FindControl(HStrNS(pictureName));
    // Without both of these controls the whole side is skipped, its rank setting included; a
    // missing label is tolerated below.
    if (!icon || !picture) return;
    // The null test comes first and guards the calls after it. Since lit requires ready, the rank
    // lookup below can also rely on mBoards being set.
    const bool ready = mBoards && mBoards->ExistsLeaderboard(key, gameService) &&
                       mBoards->GetLeaderboardRowsCount(key, gameService) != 0 &&
                       !mBoards->IsLeaderboardBeingLoaded(key, gameService);
    const bool lit = served && ready;
    // An unlit side leaves the rank setting at its earlier text; the label is made transparent
    // instead.
    if (lit)
        if (gui::CSettings* settings = mHost.GetSettings())
            settings->SetString(HStrNS(rankKey), rankText(mBoards->GetPlayerRank(key, gameService)).c_str());
    SetMenuFocusable(icon, lit);
    SetMenuAlpha(icon, lit ? 1.0f : 0.3f);
    SetMenuAlpha(picture, lit ? 0.0f : 1.0f);
    SetMenuAlpha(mHost.FindControl(HStrNS(labelName)), lit ? 1.0f : 0.0f);
}

void CChallengeRankings::Show(std::uint32_t mode, int challenge, std::uint32_t difficulty, TRankText rankText)
{
    if (!mCommunity) return;
    bool ownBackEnd = false;
    bool gameService = false;
    const std::uint32_t count = mCommunity->GetCommunityCount();
    for (std::uint32_t i = 0; i < count; ++i) {
        const HStrNS type = mCommunity->GetCommunityType(i);
        // The flags only ever turn on, so the order of the communities and repeated types make no
        // difference.
        ownBackEnd = ownBackEnd || type == HStrNS("wyndell");
        gameService = gameService || type == HStrNS("GCenter");
    }
    TLeaderboardKey key;
    key.mMode = mode;
    key.mChallenge = static_cast<std::uint32_t>(challenge) + 1u; // -1 (endurance) asks for 0
    key.mDifficulty = difficulty;
    ShowSide(key, true, gameService, rankText, "FriendRankingIcon", "GCNotAvailablePicture", "FriendRankingLabel",
             "player_GC_rank");
    ShowSide(key, false, ownBackEnd, rankText, "WorldRankingButton", "LeaderboardNotAvailablePicture",
             "WorldRankingLabel", "player_global_rank");
}

} // namespace qor
