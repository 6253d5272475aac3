#pragma once
// The results pages the rink scoreboard shows after a won wave, one per game
// mode, as lines of text placed in the 256 x 256 bitmap. The texts are
// English and drawn as they stand (no translation).
//
//   kind      box        alignment  x
//   label     256 x 64   left       20
//   value     236 x 64   right      0    (its right edge 20 in from the bitmap's)
//   centred   256 x 64   centre     0
#include <array>
#include <cstdint>

#include "gui/base/TextTypes.h"

namespace qor {

// The game modes, as the game-mode provider numbers them; any other value
// shows the wave-test page.
enum EScoreboardMode : std::uint32_t {
    eScoreboardChallenge = 0,
    eScoreboardEndurance = 1,
    eScoreboardTimeAttack = 2,
    eScoreboardWaveTest = 3,
};

// The font slots the pages use (the start-up fills them).
constexpr std::uint32_t kScoreboardFont = 11;
constexpr std::uint32_t kScoreboardTimeAttackFont = 8;

// What a page shows: the player's ten score categories and total, the wave
// clock, the lives, the setting "showboat_bonus" and the run totals of the
// game modes.
struct TScoreboardValues {
    std::array<std::int32_t, 10> mCategories{};
    std::int32_t mTotalScore = 0;
    std::uint32_t mWaveClock = 0; // ms
    std::int32_t mLives = 0;
    std::int32_t mShowboatBonus = 0;
    std::int32_t mChallengeScore = 0;  // "accumulated_score" of "challenge"
    std::int32_t mEnduranceScore = 0;  // "accumulated_score" of "endurance"
    std::uint32_t mTimeAttackTime = 0; // "accumulated_time" of "timeattack", ms
};

struct TScoreboardLine {
    char mText[128] = {};
    unsigned mX = 0;
    unsigned mY = 0;
    int mBoxWidth = 256;
    gui::ETextAlignment mAlignment = gui::eTextAlignLeft;
};

// Height of every line's box.
constexpr int kScoreboardLineHeight = 64;

struct TScoreboardPage {
    std::uint32_t mFont = kScoreboardFont;
    unsigned mCount = 0;
    std::array<TScoreboardLine, 14> mLines{};
};

// The page of `mode`, its lines in drawing order (a label before its value:
// a value's block overlaps its label).
TScoreboardPage BuildScoreboardPage(std::uint32_t mode, const TScoreboardValues& values);

// The time text of t seconds: "MM:SS.hh" (minutes, seconds, hundredths, each
// at least two digits, all truncated, in single precision), cut to 8
// characters from 100 minutes on. Negative and NaN times read as 0.
void FormatScoreboardTime(float seconds, char (&out)[9]);

} // namespace qor
