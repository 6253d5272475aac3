// The rink scoreboard as the game module drives it: one results page of the
// current mode when a won wave's goal replay ends, its values from the
// player, the clock, the lives and the run, and the score feedback stamp
// that the frame's presentation reads.
#include <gtest/gtest.h>

#include <string>

#include "game_module_fixture.h"
#include "play_test_access.h"

namespace play_scoreboard_test {

namespace {

using namespace gametest;

class PlayScoreboard : public CGameModuleTest {
protected:
    // A goal scored, then the goal replay run to its end.
    void WinTheWave()
    {
        Player().IncreaseScore(300, PSC_GoalBonus);
        Player().IncreaseScore(200, PSC_AttemptsBonus);
        Player().IncreaseScore(1000, PSC_CompletionBonus);
        Player().IncreaseScore(120, PSC_TimeBonus);
        TPlayTestAccess::SetWaveClock(*mGame, 61500);
        mGame->SetState(qor::EPlayState::GoalReplay);
        ASSERT_TRUE(StepUntil(qor::EPlayState::WaveComplete, 800));
    }
    std::string Lines() const
    {
        std::string out;
        const TScoreboardPage& page = TPlayTestAccess::LastScoreboardPage(*mGame);
        for (unsigned i = 0; i < page.mCount; ++i) out += std::string(page.mLines[i].mText) + "|";
        return out;
    }
};

// The wave test draws its page once, after "WAVECOMPLETE": goal, time,
// attempts and completion bonuses, the total and the wave's time.
TEST_F(PlayScoreboard, AWonWaveTestWaveDrawsTheWaveTestPageOnce)
{
    mServices.mMode = 3;
    WinTheWave();
    EXPECT_EQ(mGame->Snapshot().mScoreboardPagesBuilt, 1u);
    EXPECT_EQ(mServices.Count("WAVECOMPLETE"), 1);
    const std::string lines = Lines();
    for (const char* want : {"GOAL BONUS: 300|", "TIME BONUS: 120|", "ATTEMPTS BONUS: 200|", "COMPLETION BONUS: 1000|",
                             "WAVE SCORE: 1620|", "WAVE TIME: 01:01.50|", "MISSES: 0|"})
        EXPECT_NE(lines.find(want), std::string::npos) << want << " in " << lines;
    Steps(20);
    EXPECT_EQ(mGame->Snapshot().mScoreboardPagesBuilt, 1u) << "the wave-complete state draws nothing more";
}

// Another mode's page takes the run's total the load took over.
TEST_F(PlayScoreboard, TheChallengePageShowsTheRunsTotal)
{
    mServices.mMode = 0;
    mGame->SetAccumulatedScore(9876);
    WinTheWave();
    const std::string lines = Lines();
    EXPECT_NE(lines.find("GAME TOTAL|9876|"), std::string::npos) << lines;
    EXPECT_NE(lines.find("SHOWBOAT|300|"), std::string::npos) << "showboat and goal bonus: " << lines;
}

// A stored feedback text is a setting, stamped with the wave clock; the
// frame's presentation shows it for two seconds of wave clock.
TEST_F(PlayScoreboard, AScoreFeedbackIsStampedWithTheWaveClock)
{
    TPlayTestAccess::SetWaveClock(*mGame, 4000);
    mGame->ShowScoreFeedback("SPIN!");
    EXPECT_STREQ(mSettings->GetString(HStr("score_feedback")), "SPIN!");
    EXPECT_EQ(mGame->Snapshot().mScoreFeedbackTime, 4000u);
    TPlayTestAccess::SetWaveClock(*mGame, 6000);
    mGame->OnRender(16);
    EXPECT_EQ(mSettings->GetTReal(HStr("score_feedback_alpha")), 1.0f);
    TPlayTestAccess::SetWaveClock(*mGame, 6001);
    mGame->OnRender(16);
    EXPECT_EQ(mSettings->GetTReal(HStr("score_feedback_alpha")), 0.0f);
}

} // namespace

} // namespace play_scoreboard_test
