// The frame's presentation of play (OnRender) on a loaded game module
// without graphics: the settings it writes, the labels and switches it
// gives a recording HUD, and when the HUD is drawn in full.
#include <gtest/gtest.h>

#include "game/RenderHUD.h"
#include "game_module_fixture.h"
#include "play_test_access.h"

namespace play_render_test {

namespace {

using namespace gametest;

class CRecRenderHUD : public IRenderHUD {
public:
    struct TLabel {
        std::string mText, mPlace, mTarget;
        GVec2<float> mBox{0.0f, 0.0f};
        std::uint32_t mFont = 0;
    };
    void ShowMessage(std::uint32_t label, const char* text, const char* place, GVec2<float> box, std::uint32_t font,
                     float, const char* target, const char*) override
    {
        mLabels[label] = TLabel{text, place ? place : "", target ? target : "", box, font};
        ++mShows;
    }
    void HideMessage(std::uint32_t label) override { mLabels.erase(label); }
    void HideInGameMessages() override { ++mHides; }
    void SetHUDAlpha(std::uint32_t part, float alpha) override { mAlpha[part] = alpha; }
    float GetHUDAlpha(std::uint32_t part) const override { return part < kParts ? mAlpha[part] : 0.0f; }
    void SetGlowState(std::uint32_t s) override { mGlow = s; }
    void SetMessagePhase(std::uint32_t p) override { mPhase = p; }
    std::uint32_t GetMessagePhase() const override { return mPhase; }
    void SetTimerText(const char* t) override { mTimer = t; }
    void SetShown(const TShown& s) override { mShown = s; }
    TShown GetShown() const override { return mShown; }
    bool IsHighRes() const override { return mHighRes; }
    bool IsWideDisplay() const override { return mWide; }
    void Render(float) override { ++mRenders; }
    void AddTimerSprites(float) override { ++mTimerOnly; }

    std::map<std::uint32_t, TLabel> mLabels;
    float mAlpha[kParts] = {};
    std::uint32_t mGlow = 9, mPhase = 0;
    std::string mTimer;
    TShown mShown;
    bool mHighRes = false, mWide = false;
    int mRenders = 0, mTimerOnly = 0, mHides = 0, mShows = 0;
};

class PlayRender : public CGameModuleTest {
protected:
    void SetUp() override
    {
        CGameModuleTest::SetUp();
        mRender = new CRecRenderHUD();
        mGame->AdoptRenderHUD(mRender);
    }
    std::string Setting(const char* key) const { return mSettings->GetString(HStr(key)); }
    CRecRenderHUD* mRender = nullptr;
};

TEST(WaveClock, SecondsAndHundredthsOfTheTimeLeft)
{
    const struct {
        std::uint32_t ms;
        const char* text;
    } cases[] = {{45678, "45:67"}, {125000, "125:00"}, {0, "00:00"}, {9999, "09:99"}, {8005, "08:00"}};
    for (const auto& c : cases) EXPECT_EQ(qor::WaveClockText(c.ms), c.text) << c.ms;
}

TEST_F(PlayRender, TheScoreFeedbackShowsForTwoSecondsOfWaveClock)
{
    const struct {
        std::uint32_t feedback, clock;
        float alpha;
    } cases[] = {{10000, 10000, 1.0f}, {10000, 12000, 1.0f}, {10000, 12001, 0.0f}, {0, 0, 0.0f}, {0, 500, 0.0f}};
    for (const auto& c : cases) {
        TPlayTestAccess::SetScoreFeedbackTime(*mGame, c.feedback);
        TPlayTestAccess::SetWaveClock(*mGame, c.clock);
        mGame->OnRender(16);
        EXPECT_EQ(mSettings->GetTReal(HStr("score_feedback_alpha")), c.alpha) << c.feedback << " " << c.clock;
    }
}

// The multiplier is truncated; a change shows label 2 and restarts the
// phase; the clock counts down the wave time less the play time, and a
// spent wave reads 00:00.
TEST_F(PlayRender, MultiplierAndClockBecomeSettingsAndLabels)
{
    mGame->SetState(qor::EPlayState::Skating);
    Player().mMultiplier = 1.9f;
    mRender->mPhase = 3;
    TPlayTestAccess::SetWaveClock(*mGame, 20000);
    TPlayTestAccess::SetShootClock(*mGame, 5678);
    mGame->OnRender(16);
    EXPECT_EQ(Setting("wave_multiplier"), "x1");
    EXPECT_EQ(Setting("wave_multiplier_move"), "x1");
    ASSERT_TRUE(mRender->mLabels.count(2));
    EXPECT_EQ(mRender->mLabels[2].mText, "x1");
    EXPECT_EQ(mRender->mLabels[2].mPlace, "multiplierFinalPos");
    EXPECT_EQ(mRender->mLabels[2].mBox.x, 40.0f);
    EXPECT_EQ(Setting("wave_clock"), "45:67");
    EXPECT_EQ(mRender->mTimer, "45:67");
    TPlayTestAccess::SetWaveClock(*mGame, 70000);
    TPlayTestAccess::SetShootClock(*mGame, 0);
    mGame->OnRender(16);
    EXPECT_EQ(Setting("wave_clock"), "00:00");
    EXPECT_TRUE(mRender->mShown.mTimerWarning) << "time spent";
}

// With 8 s or less left the timer is wanted in any mode and warns; with
// more only time attack ("mode_id" 1) wants it; it is not allowed in the
// intro, the announcement, the replays or the defeat.
TEST_F(PlayRender, TheTimerIsWantedInTimeAttackOrWhenTimeRunsOut)
{
    const struct {
        std::uint32_t state, left;
        int mode;
        bool wanted, warning, allowed;
    } cases[] = {
        {2, 30000, 0, false, false, true}, {2, 30000, 1, true, false, true}, {2, 8000, 0, true, true, true},
        {3, 8001, 2, false, false, true},  {1, 5000, 0, true, true, false},  {9, 30000, 1, true, false, false},
        {12, 1000, 0, true, true, false},
    };
    for (const auto& c : cases) {
        mGame->SetState(static_cast<qor::EPlayState>(c.state));
        mSettings->SetInt(HStr("mode_id"), c.mode);
        TPlayTestAccess::SetWaveClock(*mGame, mGame->Snapshot().mWaveTime - c.left);
        TPlayTestAccess::SetShootClock(*mGame, 0);
        mGame->OnRender(16);
        SCOPED_TRACE(testing::Message() << "state " << c.state << " left " << c.left << " mode " << c.mode);
        EXPECT_EQ(mRender->mShown.mTimerWanted, c.wanted);
        EXPECT_EQ(mRender->mShown.mTimerWarning, c.warning);
        EXPECT_EQ(mRender->mShown.mTimerAllowed, c.allowed);
        EXPECT_EQ(mRender->mShown.mPlayParts, c.state >= 2 && c.state <= 4);
        EXPECT_EQ(mRender->mAlpha[0], 1.0f);
    }
}

// The HUD is drawn in full in the play screens, while paused and from
// state 7 on whatever the screen; otherwise only its timer. Outside the
// play screens a visible HUD is switched off.
TEST_F(PlayRender, TheHUDIsDrawnInFullInPlayScreensAndFromStateSeven)
{
    const struct {
        const char* screen;
        std::uint32_t state;
        bool full;
    } cases[] = {{"Game", 2, true},       {"GamePopup", 1, true}, {"GamePaused", 2, true},  {"GameReplay", 7, true},
                 {"GameReplay", 9, true}, {"Results", 1, false},  {"GameReplay", 6, false}, {"Defeat", 13, true}};
    for (const auto& c : cases) {
        mServices.mStateName = c.screen;
        mGame->SetState(static_cast<qor::EPlayState>(c.state));
        mRender->mAlpha[5] = 1.0f;
        const int renders = mRender->mRenders, timer = mRender->mTimerOnly;
        mGame->OnRender(40);
        SCOPED_TRACE(testing::Message() << c.screen << " " << c.state);
        EXPECT_EQ(mRender->mRenders - renders, c.full ? 1 : 0);
        EXPECT_EQ(mRender->mTimerOnly - timer, c.full ? 0 : 1);
        const bool play = std::string(c.screen) == "Game" || std::string(c.screen) == "GamePopup";
        if (!play) {
            EXPECT_FALSE(mRender->mShown.mPlayParts);
            EXPECT_EQ(mRender->mGlow, 0u);
            EXPECT_EQ(mRender->mPhase, 4u);
        }
    }
}

// A pause hides the in-game messages; the first play frame after it shows
// the total and the multiplier again, once.
TEST_F(PlayRender, AfterAPauseTheTotalAndMultiplierShowAgainOnce)
{
    mGame->SetState(qor::EPlayState::Skating);
    Player().IncreaseScore(120, PSC_Tricks);
    mServices.mStateName = "GamePaused";
    const int hides = mRender->mHides;
    mGame->OnRender(16);
    EXPECT_EQ(mRender->mHides, hides + 1);
    mRender->mLabels.clear();
    mServices.mStateName = "Game";
    mGame->OnRender(16);
    ASSERT_TRUE(mRender->mLabels.count(1));
    EXPECT_EQ(mRender->mLabels[1].mPlace, "miscScorePos");
    EXPECT_EQ(mRender->mLabels[1].mText, std::to_string(Player().GetTotalScore()));
    EXPECT_TRUE(mRender->mLabels.count(2));
    mRender->mLabels.clear();
    mGame->OnRender(16);
    EXPECT_FALSE(mRender->mLabels.count(1));
}

// A new feedback in play shows the action label once: a "ZONE" hides the
// multiplier gain, another feedback shows it; the feedback is consumed and
// its kind picks the sound.
TEST_F(PlayRender, ANewFeedbackShowsTheActionLabelOnce)
{
    const struct {
        const char* text;
        std::uint8_t kind;
        bool multGain;
        int sound;
    } cases[] = {{"ZONE", 3, false, 58}, {"SPIN", 0, true, 57}, {"NEAR MISS!", 1, false, 33}};
    mGame->SetState(qor::EPlayState::Skating);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Player().IncreaseScore(50, PSC_Tricks);
        Player().SetScoreFeedback(c.text);
        Player().mScoreFeedbackPending = true;
        Player().mScoreFeedbackKind = c.kind;
        mRender->mLabels.clear();
        mServices.mSounds.clear();
        mGame->OnRender(16);
        EXPECT_EQ(Setting("bonus_action_label"), c.text);
        ASSERT_TRUE(mRender->mLabels.count(4));
        EXPECT_EQ(mRender->mLabels[4].mText, c.text);
        EXPECT_EQ(mRender->mLabels.count(7) == 1, c.multGain);
        EXPECT_FALSE(Player().mScoreFeedbackPending);
        EXPECT_EQ(mServices.mSounds, std::vector<int>{c.sound});
        mServices.mSounds.clear();
        mGame->OnRender(16);
        EXPECT_TRUE(mServices.mSounds.empty()) << "once per feedback";
    }
}

// The centred messages by play state; "GAME OVER" gets the large box of the
// goal's and the miss's words on a display wider than 480 pixels while
// other labels keep their normal size.
TEST_F(PlayRender, CentredMessagesByPlayState)
{
    const struct {
        std::uint32_t state;
        const char* message;
    } cases[] = {{5, "GOAL!!"}, {6, "MISS!!"}, {7, "MISS!!"}, {12, "GAME OVER"}};
    mRender->mWide = true;
    for (const auto& c : cases) {
        mGame->SetState(static_cast<qor::EPlayState>(c.state));
        mGame->OnRender(16);
        EXPECT_EQ(Setting("in_game_messages"), c.message) << c.state;
    }
    ASSERT_TRUE(mRender->mLabels.count(0));
    EXPECT_EQ(mRender->mLabels[0].mText, "GAME OVER");
    EXPECT_EQ(mRender->mLabels[0].mBox.x, 460.0f);
    EXPECT_EQ(mRender->mLabels[0].mFont, 7u);
    EXPECT_EQ(mRender->mLabels[2].mBox.x, 40.0f) << "not high resolution";
}

} // namespace

} // namespace play_render_test
