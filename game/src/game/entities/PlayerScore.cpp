// The attempt's score of the user's skater: ten categories, the multiplier
// and its time-outs, the feedback text for the HUD, and the award of the
// last trick when a defender's check ends.
#include <cstdint>
#include <cstdio>

#include "game/entities/Player.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

// The category is used as an index into mScores, so both ends are checked; PSC_Count itself is
// already out of range.
bool ValidCategory(EPlayerScoreCategories category) { return category >= 0 && category < PSC_Count; }

} // namespace

// The bounds ascend and are exclusive, and the first one above the value wins: 4.9 gives "5", 5
// gives "10" and 300 gives "300+". NaN is below no bound and also ends at "300+". The names are
// literals, so the pointer stays valid.
const char* GameplayBucket(float minutes)
{
    static const struct {
        float mBelow;
        const char* mName;
    } sBuckets[] = {{1, "1"}, {2, "2"}, {5, "5"}, {10, "10"}, {20, "20"}, {60, "60"}, {300, "300"}};
    for (const auto& b : sBuckets)
        if (minutes < b.mBelow) return b.mName;
    return "300+";
}

void CPlayer::IncreaseScore(unsigned int points, EPlayerScoreCategories category)
{
    if (ValidCategory(category)) mScores[category] += points;
}

unsigned int CPlayer::GetScore(EPlayerScoreCategories category) const
{
    return ValidCategory(category) ? mScores[category] : 0u;
}

unsigned int CPlayer::GetTotalScore() const
{
    unsigned int total = 0;
    for (unsigned int s : mScores) total += s;
    return total;
}

void CPlayer::SetSetting(gui::CSettings* settings, const char* key, int value)
{
    if (settings) settings->SetInt(HStrNS(key), value);
}

void CPlayer::ResetScore()
{
    for (unsigned int& s : mScores) s = 0;
    ResetScoreMultiplier();
    // OnDefenderCheckEnd takes HS_Skate to mean that no trick was made, so a check ending right
    // after a reset scores nothing.
    mLastTrick = HS_Skate;
    mMultiplierTimeOutShown = 0;
    mLastTrickTime = 0;
    PublishTimeOut(Settings(), 0);
    mMultiplierFrozen = false;
}

void CPlayer::ResetScoreMultiplier()
{
    mMultiplierTimeOut = 0;
    PublishTimeOut(Settings(), 0);
    mMultiplier = 1.0f;
}

// The multiplier grows by one at a time, 1, 2, 3, and each rise gives it a full time-out again.
void CPlayer::IncreaseScoreMultiplier()
{
    mMultiplier += 1.0f;
    RestartMultiplierTimeOut();
}

// Two values restart together: the time-out itself and the one last shown, which is also published
// to the settings at once.
void CPlayer::RestartMultiplierTimeOut()
{
    mMultiplierTimeOut = kMultiplierTimeOut;
    mMultiplierTimeOutShown = kMultiplierTimeOutShown;
    PublishTimeOut(Settings(), kMultiplierTimeOutShown);
}

void CPlayer::SetScoreFeedback(const char* text)
{
    // A text longer than the buffer is cut but still terminated, and null becomes an empty text.
    std::snprintf(mScoreFeedback, sizeof mScoreFeedback, "%s", text ? text : "");
    mScoreFeedbackPending = true;
}

void CPlayer::QueueGameplayMetric(gui::CSettings* settings, unsigned int value)
{
    if (!mReports) return;
    // Without settings the length counts as 0 and falls in bucket "1". A length of 6000 gives 6000
    // / 1200 = 5, which falls in bucket "10".
    const float length = settings ? settings->GetTReal(HStrNS("gameplay_length")) : 0.0f;
    char parameter[16];
    std::snprintf(parameter, sizeof parameter, "%u", value);
    mReports->QueueMetric("Gameplay", GameplayBucket(length / 1200.0f), parameter);
}

// Scores the last trick with the multiplier as it stands and raises the multiplier only
// afterwards: at 3, a spin adds 3 * 250 = 750 points and leaves the multiplier at 4. A last trick
// outside the table adds no points and gives no feedback, but still raises the multiplier.
void CPlayer::ScoreTrick(gui::CSettings* settings)
{
    struct TTrick {
        unsigned int mPoints;
        const char* mText;
        std::uint8_t mKind;
        int mAchievement;
        const char* mSetting;
    };
    TTrick t;
    switch (mLastTrick) {
    case HS_DekeLeft:
    case HS_DekeRight: t = {100, "DEKE!", 1, 12, "AchvHelper_JOAT_Deke"}; break;
    case HS_SpinLeft:
    case HS_SpinRight: t = {250, "SPIN-O-RAMA!", 2, 13, "AchvHelper_JOAT_Spin"}; break;
    case HS_HardStop: t = {500, "HARDSTOP!", 3, 14, "AchvHelper_JOAT_HardStop"}; break;
    default: IncreaseScoreMultiplier(); return;
    }
    const unsigned int p = static_cast<unsigned int>(mMultiplier * static_cast<float>(t.mPoints));
    mScores[PSC_Tricks] += p;
    mLastPoints = p;
    SetScoreFeedback(t.mText);
    mScoreFeedbackKind = t.mKind;
    Progress(t.mAchievement);
    SetSetting(settings, t.mSetting, 1);
    // A hard stop has no side, so it sets neither the left nor the right helper.
    if (mLastTrick != HS_HardStop) {
        const bool right = mLastTrick == HS_DekeRight || mLastTrick == HS_SpinRight;
        SetSetting(settings, right ? "AchvHelper_RightDequesSpins" : "AchvHelper_LeftDequesSpins", 1);
    }
    IncreaseScoreMultiplier();
    // A spin reports its base points, the others what they scored.
    const bool spin = mLastTrick == HS_SpinLeft || mLastTrick == HS_SpinRight;
    const unsigned int metric = spin ? 250u : p;
    if (metric != 0) QueueGameplayMetric(settings, metric);
}

void CPlayer::OnDefenderCheckEnd(bool nearMiss)
{
    gui::CSettings* settings = Settings();
    // The range test depends on the order of the state enum: a state inserted between
    // HS_ShootApproach and HS_WallHit would also be kept from scoring here.
    if (mState == HS_Checked || (mState >= HS_ShootApproach && mState <= HS_WallHit)) return;
    // A near miss needs no trick before it. It restarts the multiplier's time-out but does not
    // raise the multiplier.
    if (nearMiss) {
        mScores[PSC_Tricks] += static_cast<unsigned int>(mMultiplier * 50.0f);
        mLastPoints = 50;
        SetScoreFeedback("NEAR MISS!");
        mScoreFeedbackKind = 0;
        RestartMultiplierTimeOut();
        return;
    }
    // Without a trick there is nothing to score and nothing to multiply,
    // however early in the clock the check ends.
    if (mLastTrick == HS_Skate) return;
    // Signed: a trick at the start of the clock is recent too.
    const std::int64_t since = static_cast<std::int64_t>(mTime) - static_cast<std::int64_t>(mLastTrickTime);
    // The window is exclusive: a trick exactly kTrickWindow old no longer counts. A trick time
    // ahead of the clock gives a negative age and still counts as recent.
    if (since >= static_cast<std::int64_t>(kTrickWindow)) return;
    ScoreTrick(settings);
}

} // namespace qor
