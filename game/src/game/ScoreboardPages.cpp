/*
 * Turns a game mode and its score values into a results page: a font slot and up to 14 positioned
 * lines of text, with no drawing done here. BuildScoreboardPage picks the layout and CPageWriter
 * appends the lines in call order, which is therefore the drawing order. Times pass through
 * FormatScoreboardTime, with milliseconds turned into seconds first.
 */
#include "game/ScoreboardPages.h"

#include <cmath>

#include "sal/libc/stringOps.h"

namespace qor {

namespace {

constexpr unsigned kLabelX = 20;
constexpr int kValueBoxWidth = 236;

// Appends lines to a page it refers to but does not own, so the page must outlive the writer. Once
// the page is full, further lines are dropped silently: Next returns null and each caller checks
// for it.
class CPageWriter {
public:
    explicit CPageWriter(TScoreboardPage& page) : mPage(page) {}

    TScoreboardLine* Next(unsigned y)
    {
        if (mPage.mCount >= mPage.mLines.size()) return nullptr;
        TScoreboardLine& line = mPage.mLines[mPage.mCount++];
        line = TScoreboardLine();
        line.mY = y;
        return &line;
    }
    void Label(unsigned y, const char* text)
    {
        if (TScoreboardLine* line = Next(y)) {
            line->mX = kLabelX;
            (void)sal::SPrintf(line->mText, sizeof(line->mText), "%s", text);
        }
    }
    void Value(unsigned y, std::int64_t value)
    {
        if (TScoreboardLine* line = Next(y)) {
            line->mBoxWidth = kValueBoxWidth;
            line->mAlignment = gui::eTextAlignRight;
            (void)sal::SPrintf(line->mText, sizeof(line->mText), "%d", static_cast<int>(value));
        }
    }
    void Row(unsigned y, const char* label, std::int64_t value)
    {
        Label(y, label);
        Value(y, value);
    }
    TScoreboardLine* Centred(unsigned y)
    {
        TScoreboardLine* line = Next(y);
        if (line) line->mAlignment = gui::eTextAlignCenter;
        return line;
    }
    void CentredNumber(unsigned y, const char* format, int value)
    {
        if (TScoreboardLine* line = Centred(y)) (void)sal::SPrintf(line->mText, sizeof(line->mText), format, value);
    }
    void CentredText(unsigned y, const char* format, const char* text)
    {
        if (TScoreboardLine* line = Centred(y)) (void)sal::SPrintf(line->mText, sizeof(line->mText), format, text);
    }

private:
    TScoreboardPage& mPage;
};

// 61500 ms becomes 61.5 s and then "01:01.50".
void TimeOfMs(std::uint32_t ms, char (&out)[9]) { FormatScoreboardTime(static_cast<float>(ms) / 1000.0f, out); }

} // namespace

void FormatScoreboardTime(float seconds, char (&out)[9])
{
    // Keeps the minutes within an int; an unsigned count of milliseconds
    // never comes near it.
    const float t = seconds >= 0.0f ? (seconds < 1.0e9f ? seconds : 1.0e9f) : 0.0f;
    // For t = 61.5: minutes 1, rest 1.5, whole 1, hundredths 50. The casts cut toward zero, so
    // 59.999 gives "00:59.99" and is not rounded up to a minute.
    const int minutes = static_cast<int>(t / 60.0f);
    const float rest = t - static_cast<float>(minutes) * 60.0f;
    const int whole = static_cast<int>(rest);
    const int hundredths = static_cast<int>((rest - std::floor(rest)) * 100.0f);
    (void)sal::SPrintf(out, sizeof(out), "%.2d:%.2d.%.2d", minutes, whole, hundredths);
}

TScoreboardPage BuildScoreboardPage(std::uint32_t mode, const TScoreboardValues& v)
{
    TScoreboardPage page;
    CPageWriter w(page);
    const auto& c = v.mCategories;
    // One buffer serves both times of a page, since CentredText copies the text into its line
    // before the next time is written.
    char time[9];
    switch (mode) {
    case eScoreboardChallenge:
    case eScoreboardEndurance:
        // Seven rows of a label and a value fill the 14 lines exactly; another row would need a
        // larger mLines.
        w.Row(19, "TRICKS", c[0]);
        w.Row(46, "LIVES", c[7]);
        w.Row(75, "ZONE", c[3]);
        // Summed in 64 bits, so adding two large 32-bit categories cannot overflow.
        w.Row(104, "SHOWBOAT", std::int64_t{c[4]} + c[5]);
        w.Row(133, "COMPLETION", std::int64_t{c[8]} + c[9]);
        w.Row(183, "WAVE SCORE", v.mTotalScore);
        // The two modes share this layout and differ only in the run total shown last.
        w.Row(217, "GAME TOTAL", mode == eScoreboardChallenge ? v.mChallengeScore : v.mEnduranceScore);
        break;
    case eScoreboardTimeAttack:
        page.mFont = kScoreboardTimeAttackFont;
        // More lives than the mode starts with would make the count negative.
        w.CentredNumber(20, "ATTEMPTS: %d", v.mLives < 5 ? 5 - v.mLives : 0);
        w.CentredNumber(80, "SHOWBOAT BONUS: %d", v.mShowboatBonus);
        TimeOfMs(v.mWaveClock, time);
        w.CentredText(140, "WAVE TIME: %s", time);
        TimeOfMs(v.mTimeAttackTime, time);
        w.CentredText(200, "GAME TIME: %s", time);
        break;
    default:
        w.CentredNumber(20, "MISSES: %d", c[1]);
        w.CentredNumber(45, "NEAR MISSES: %d", c[2]);
        w.CentredNumber(70, "TRICKS: %d", c[0]);
        w.CentredNumber(95, "GOAL BONUS: %d", c[5]);
        w.CentredNumber(120, "TIME BONUS: %d", c[9]);
        w.CentredNumber(145, "ATTEMPTS BONUS: %d", c[7]);
        w.CentredNumber(170, "COMPLETION BONUS: %d", c[8]);
        w.CentredNumber(195, "WAVE SCORE: %d", v.mTotalScore);
        TimeOfMs(v.mWaveClock, time);
        w.CentredText(220, "WAVE TIME: %s", time);
        break;
    }
    return page;
}

} // namespace qor
