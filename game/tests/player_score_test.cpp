// The user's skater's score: the multiplier's two time-outs and their
// publication, trick points by multiplier, the 3000 ms window, the states
// in which a check end counts, the gameplay metric's buckets, the showboat
// bonus, and the guarded categories.
#include "player_setup.h"

namespace player_score_test {

namespace {

using namespace qor;
using namespace playertest;

class PlayerScore : public CPlayerTest {};

TEST_F(PlayerScore, TimeOutsFallAndArePublishedEveryUpdate)
{
    mPlayer->CHumanEntity::SetState(HS_Idle);
    mPlayer->IncreaseScoreMultiplier();
    EXPECT_EQ(mPlayer->mMultiplier, 2.0f);
    EXPECT_EQ(mPlayer->mMultiplierTimeOut, 5000u);
    EXPECT_EQ(mPlayer->mMultiplierTimeOutShown, 5200u);
    EXPECT_EQ(TimeOutSetting(), 5200);
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPlayer->mMultiplierTimeOut, 4950u);
    EXPECT_EQ(TimeOutSetting(), 5150);
    // Frozen, both stand still.
    mPlayer->mMultiplierFrozen = true;
    Updates(5);
    EXPECT_EQ(mPlayer->mMultiplierTimeOut, 4950u);
    EXPECT_EQ(TimeOutSetting(), 5150);
    mPlayer->mMultiplierFrozen = false;
    // At 50 or less the multiplier falls back; the shown one runs 200 ms longer.
    Updates(98);
    EXPECT_EQ(mPlayer->mMultiplierTimeOut, 50u);
    EXPECT_EQ(mPlayer->mMultiplier, 2.0f);
    mPlayer->Update(qor::MakeStepRecord(50));
    EXPECT_EQ(mPlayer->mMultiplierTimeOut, 0u);
    EXPECT_EQ(mPlayer->mMultiplier, 1.0f);
    EXPECT_EQ(TimeOutSetting(), 200) << "published after the reset wrote 0";
    Updates(4);
    EXPECT_EQ(mPlayer->mMultiplierTimeOutShown, 0u);
    EXPECT_EQ(TimeOutSetting(), 0);

    // The shown time-out: 49 or less goes straight to 0, published once more.
    struct {
        unsigned mShown, mWant;
    } cases[] = {{49, 0}, {1, 0}, {50, 0}, {51, 1}, {120, 70}};
    for (const auto& c : cases) {
        mPlayer->mMultiplierTimeOutShown = c.mShown;
        mSettings->SetInt(HStr("multiplier_time_out"), 999);
        mPlayer->Update(qor::MakeStepRecord(50));
        EXPECT_EQ(mPlayer->mMultiplierTimeOutShown, c.mWant) << c.mShown;
        EXPECT_EQ(TimeOutSetting(), static_cast<int>(c.mWant)) << c.mShown;
    }
}

TEST_F(PlayerScore, TrickPointsByMultiplier)
{
    struct {
        const char* mWhat;
        EZFHumanState mTrick;
        bool mNearMiss;
        float mMultiplier;
        unsigned mPoints, mLast;
        float mAfter;
        const char* mText;
        unsigned mKind;
        int mAchievement;
        const char* mSetting;
    } cases[] = {
        {"near miss", HS_Skate, true, 2.5f, 125, 50, 2.5f, "NEAR MISS!", 0, -1, nullptr},
        {"left deke", HS_DekeLeft, false, 1.0f, 100, 100, 2.0f, "DEKE!", 1, 12, "AchvHelper_LeftDequesSpins"},
        {"right deke", HS_DekeRight, false, 1.5f, 150, 150, 2.5f, "DEKE!", 1, 12, "AchvHelper_RightDequesSpins"},
        {"right spin", HS_SpinRight, false, 2.0f, 500, 500, 3.0f, "SPIN-O-RAMA!", 2, 13, "AchvHelper_JOAT_Spin"},
        {"hard stop", HS_HardStop, false, 1.5f, 750, 750, 2.5f, "HARDSTOP!", 3, 14, "AchvHelper_JOAT_HardStop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mWhat);
        mPlayer->ResetScore();
        mPlayer->mTime = 10000;
        mPlayer->CHumanEntity::SetState(HS_Skate);
        if (c.mTrick != HS_Skate) mPlayer->SetState(c.mTrick);
        mPlayer->mMultiplier = c.mMultiplier;
        mReports.mProgress.clear();
        mPlayer->mTime += 1000;
        mPlayer->OnDefenderCheckEnd(c.mNearMiss);
        EXPECT_EQ(mPlayer->GetScore(PSC_Tricks), c.mPoints);
        EXPECT_EQ(mPlayer->mLastPoints, c.mLast);
        EXPECT_EQ(mPlayer->mMultiplier, c.mAfter);
        EXPECT_STREQ(mPlayer->GetScoreFeedback(), c.mText);
        EXPECT_TRUE(mPlayer->mScoreFeedbackPending);
        EXPECT_EQ(mPlayer->mScoreFeedbackKind, c.mKind);
        EXPECT_EQ(TimeOutSetting(), 5200);
        if (c.mAchievement >= 0) EXPECT_EQ(mReports.mProgress, std::vector<int>{c.mAchievement});
        if (c.mSetting) EXPECT_EQ(mSettings->GetInt(HStr(c.mSetting)), 1);
    }
}

TEST_F(PlayerScore, TheTrickWindowAndTheStatesThatIgnoreChecks)
{
    // A trick scores again at every check end within 3000 ms of its start.
    mPlayer->mTime = 20000;
    mPlayer->CHumanEntity::SetState(HS_Skate);
    mPlayer->SetState(HS_DekeLeft);
    mPlayer->CHumanEntity::SetState(HS_Skate);
    mPlayer->mTime = 21000;
    mPlayer->OnDefenderCheckEnd(false);
    mPlayer->OnDefenderCheckEnd(false);
    EXPECT_EQ(mPlayer->GetScore(PSC_Tricks), 100u + 200u);
    EXPECT_EQ(mPlayer->mMultiplier, 3.0f);
    mPlayer->mTime = 22999;
    mPlayer->OnDefenderCheckEnd(false);
    EXPECT_EQ(mPlayer->mMultiplier, 4.0f);
    mPlayer->mTime = 23000;
    mPlayer->OnDefenderCheckEnd(false);
    EXPECT_EQ(mPlayer->mMultiplier, 4.0f) << "3000 ms after the trick it no longer counts";

    // A trick at the start of the clock is recent for the first 3000 ms.
    mPlayer->ResetScore();
    mPlayer->mTime = 0;
    mPlayer->SetState(HS_SpinLeft);
    mPlayer->mTime = 1500;
    mPlayer->OnDefenderCheckEnd(false);
    EXPECT_EQ(mPlayer->GetScore(PSC_Tricks), 250u);

    // Without any trick an early check end raises nothing.
    mPlayer->ResetScore();
    mPlayer->mTime = 500;
    mPlayer->OnDefenderCheckEnd(false);
    EXPECT_EQ(mPlayer->mMultiplier, 1.0f);
    EXPECT_EQ(mPlayer->GetTotalScore(), 0u);

    // Down, at the boards or shooting, a check end changes nothing at all.
    for (EZFHumanState s :
         {HS_Checked, HS_WallHit, HS_ShootApproach, HS_RaiseStick, HS_Shot, HS_NoShoot, HS_Celebrate, HS_Defeat}) {
        mPlayer->ResetScore();
        mPlayer->mScoreFeedbackPending = false;
        mPlayer->mLastTrick = HS_DekeLeft;
        mPlayer->mLastTrickTime = mPlayer->mTime;
        mPlayer->CHumanEntity::SetState(s);
        mPlayer->OnDefenderCheckEnd(true);
        mPlayer->OnDefenderCheckEnd(false);
        EXPECT_EQ(mPlayer->GetTotalScore(), 0u) << s;
        EXPECT_EQ(mPlayer->mMultiplier, 1.0f) << s;
        EXPECT_FALSE(mPlayer->mScoreFeedbackPending) << s;
    }
}

TEST_F(PlayerScore, GameplayMetricBuckets)
{
    struct {
        float mLength; // the setting, 1200 per bucket unit
        const char* mBucket;
    } cases[] = {{0, "1"},      {1199, "1"},   {1200, "2"},     {5999, "5"},      {11999, "10"},
                 {23999, "20"}, {71999, "60"}, {359999, "300"}, {360000, "300+"}, {1e9f, "300+"}};
    for (const auto& c : cases) EXPECT_STREQ(GameplayBucket(c.mLength / 1200.0f), c.mBucket) << c.mLength;

    // A scored deke queues its points; a spin its base 250; a near miss nothing.
    mSettings->SetTReal(HStr("gameplay_length"), 400000.0f);
    mPlayer->mTime = 5000;
    mPlayer->SetState(HS_DekeRight);
    mPlayer->mMultiplier = 2.0f;
    mPlayer->OnDefenderCheckEnd(false);
    mPlayer->SetState(HS_SpinLeft);
    mPlayer->OnDefenderCheckEnd(false);
    mPlayer->CHumanEntity::SetState(HS_Skate);
    mPlayer->OnDefenderCheckEnd(true);
    EXPECT_EQ(mReports.mMetrics, (std::vector<std::string>{"Gameplay 300+ 200", "Gameplay 300+ 250"}));
}

TEST_F(PlayerScore, CategoriesTotalsAndReset)
{
    mPlayer->IncreaseScore(10, PSC_ScorePatches);
    mPlayer->IncreaseScore(5, PSC_TimeBonus);
    mPlayer->IncreaseScore(7, static_cast<EPlayerScoreCategories>(10));
    mPlayer->IncreaseScore(7, static_cast<EPlayerScoreCategories>(-1));
    EXPECT_EQ(mPlayer->GetScore(PSC_ScorePatches), 10u);
    EXPECT_EQ(mPlayer->GetScore(static_cast<EPlayerScoreCategories>(10)), 0u);
    EXPECT_EQ(mPlayer->GetTotalScore(), 15u);
    mPlayer->IncreaseScoreMultiplier();
    mPlayer->mMultiplierFrozen = true;
    mPlayer->ResetScore();
    EXPECT_EQ(mPlayer->GetTotalScore(), 0u);
    EXPECT_EQ(mPlayer->mMultiplier, 1.0f);
    EXPECT_EQ(TimeOutSetting(), 0);
    EXPECT_FALSE(mPlayer->mMultiplierFrozen);
    EXPECT_EQ(mPlayer->mLastTrick, HS_Skate);

    // The feedback text is cut to 49 characters.
    const std::string longText(80, 'x');
    mPlayer->SetScoreFeedback(longText.c_str());
    EXPECT_EQ(std::string(mPlayer->GetScoreFeedback()), std::string(49, 'x'));
}

TEST_F(PlayerScore, ShowboatBonusGrowsWithTheMultiplier)
{
    mPlayer->mShowboatAllowed = true;
    mPlayer->mShowboatHeld = true;
    mPlayer->mMultiplier = 2.0f; // 125 ms per 20 points
    mPlayer->SetState(HS_Showboat);
    Updates(11); // the rule last saw 500 ms in the state
    EXPECT_EQ(mPlayer->mShowboatBonus, 3 * 20);
    EXPECT_EQ(mPlayer->GetCurrentShowboatBonus(), 60);
    EXPECT_EQ(mPlayer->mMultiplierTimeOutShown, 0u);
    mPlayer->CHumanEntity::SetState(HS_Skate);
    EXPECT_EQ(mPlayer->GetCurrentShowboatBonus(), 0);
    EXPECT_EQ(mPlayer->mShowboatBonus, 60);
}

} // namespace

} // namespace player_score_test
