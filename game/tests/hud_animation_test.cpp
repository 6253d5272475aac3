// The message labels frame by frame: fades at 2 per second, the centred
// label's cap, hold timers, the flights of the gained labels, the
// multiplier's time-out with its blink, swelling and sound, and the shot
// score's slide.
#include "hud_fixture.h"

namespace {

using playtest::CHUDTest;

class HUDAnimation : public CHUDTest {
protected:
    void Show(HUD::EHUDLabel label, const char* text, V2 at = V2(100, 50), float hold = 0.0f, V2 target = V2(0, 0),
              V2 speed = V2(0, 0))
    {
        mHUD->ShowMessage(label, HStr(text), at, V2(400, 96), 7, hold, target, speed);
    }
    float A(int label) { return mHUD->mSprites[HUD::kLabelEntry + label].second.first; }
    void TimeLeft(int ms) { mSettings->SetInt(HStr("multiplier_time_out"), ms); }
};

TEST_F(HUDAnimation, FadesCapAndHoldTimers)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    const float dt = 0.05f;
    Show(HUD::HUD_LABEL_ACTION, "DEKE!", V2(300, 200), 2.0f);
    Show(HUD::HUD_LABEL_CENTERED, "WAVE 1");
    Frames(5, dt);
    EXPECT_NEAR(A(4), 0.5f, 1e-5f) << "2 per second";
    EXPECT_NEAR(hud.mSprites[HUD::kActionCompanion].second.first, 0.5f, 1e-5f) << "the companion moves alike";
    Frames(20, dt);
    EXPECT_EQ(A(4), 1.0f);
    EXPECT_NEAR(A(0), 0.9f, 1e-6f) << "the centred label stops at 0.9";
    EXPECT_TRUE(hud.mSprites[HUD::kLabelEntry].second.second) << "and keeps the batch rebuilding";
    // The text batch draws the centred label, then the action companion and
    // the action word.
    auto drawn = Drawn(hud.mTextBatch);
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0], hud.mSprites[HUD::kLabelEntry].first.Get());
    EXPECT_EQ(drawn[1], hud.mSprites[HUD::kActionCompanion].first.Get());
    EXPECT_EQ(drawn[2], hud.mSprites[HUD::kLabelEntry + 4].first.Get());
    EXPECT_NEAR(drawn[0]->mColor.w, 0.9f, 1e-6f);
    // The hold counts from the label's first processed frame: 25 frames of
    // 0.05 s have passed, 1.25 s; at 2 s the label goes, even while the
    // centred label keeps the batch rebuilding.
    Frames(14, dt);
    EXPECT_EQ(hud.mLabels[4].mAlpha, 1.0f);
    Frames(3, dt);
    EXPECT_EQ(hud.mLabels[4].mAlpha, 0.0f) << "hidden by its hold timer";
    EXPECT_EQ(hud.mLabelDuration[4], 0.0f);
    EXPECT_LE(hud.mLabelElapsed[4], 2 * dt) << "counted again from 0";
    Frames(10, dt);
    EXPECT_EQ(A(4), 0.0f);
    // dt 0 moves nothing.
    Show(HUD::HUD_LABEL_ACTION, "ZONE");
    Frames(3, 0.0f);
    EXPECT_EQ(A(4), 0.0f);
    // While shooting, the centred label stands still and is not drawn.
    hud.mShootingPhase = true;
    const float centred = A(0);
    Frames(3, dt);
    EXPECT_EQ(A(0), centred);
    for (auto* s : Drawn(hud.mTextBatch)) EXPECT_NE(s, hud.mSprites[HUD::kLabelEntry].first.Get());
}

TEST_F(HUDAnimation, GainedLabelsFlyToTheirTargets)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    const float dt = 0.1f;
    // Label 7 waits for the score-gained label to have been built.
    Show(HUD::HUD_LABEL_MULT_GAINED, "x2", V2(400, 300), 0.1f, V2(20, 100), V2(600, 300));
    Frames(3, dt);
    EXPECT_EQ(A(7), 0.0f);
    // Score gained: right and up; a target to the left is not followed.
    const struct {
        V2 start, target, after;
    } cases[] = {{{100, 300}, {200, 100}, {160, 200}}, {{300, 300}, {100, 100}, {300, 200}}};
    for (const auto& c : cases) {
        Show(HUD::HUD_LABEL_SCORE_GAINED, "50", c.start, 0.0f, c.target, V2(600, 1000));
        Frames(5, dt);
        ASSERT_EQ(A(6), 1.0f);
        hud.HideMessage(HUD::HUD_LABEL_SCORE_GAINED);
        Frames(1, dt);
        EXPECT_NEAR(hud.mScoreGainedMove.mCurrent.x, c.after.x, 1e-3f) << c.start.x;
        EXPECT_NEAR(hud.mScoreGainedMove.mCurrent.y, c.after.y, 1e-3f) << c.start.x;
        const float w = hud.mDigitDescs[1][0].mWidth;
        EXPECT_NEAR(hud.mNumberSprites[0][1].first.Get()->GetPosition().x, c.after.x + w, 1e-3f)
            << "the slots follow a full glyph apart";
        Frames(5, dt);
    }
    // Multiplier gained: left and up, hidden by its hold; 380 units at 600
    // a second take longer than its half-second fade, so it hurries to land
    // on its target as it vanishes, and stays there; a target below is not
    // followed. Shown again, it starts from its start.
    Show(HUD::HUD_LABEL_MULT_GAINED, "x3", V2(400, 100), 0.1f, V2(20, 300), V2(600, 300));
    Frames(8, dt);
    EXPECT_EQ(hud.mLabels[7].mAlpha, 0.0f) << "hidden by its hold time";
    EXPECT_LT(hud.mMultGainedMove.mCurrent.x, 400.0f);
    const auto drawnX = [&] { return hud.mNumberSprites[2][0].first.Get()->GetPosition().x; };
    float last = drawnX();
    for (int i = 0; i < 10; ++i) {
        Frames(1, dt);
        EXPECT_LE(drawnX(), last) << "never back towards its start, frame " << i;
        EXPECT_GE(drawnX(), 20.0f) << "never past its target, frame " << i;
        last = drawnX();
    }
    EXPECT_EQ(A(7), 0.0f);
    EXPECT_EQ(hud.mMultGainedMove.mCurrent.x, 20.0f) << "on its target";
    EXPECT_EQ(hud.mMultGainedMove.mCurrent.y, 100.0f);
    EXPECT_EQ(drawnX(), 20.0f);
    Show(HUD::HUD_LABEL_MULT_GAINED, "x3", V2(400, 100), 0.1f, V2(20, 300), V2(600, 300));
    EXPECT_EQ(drawnX(), 400.0f) << "shown again";
    Frames(1, dt);
    EXPECT_EQ(drawnX(), 400.0f) << "fading in where it starts";
}

TEST_F(HUDAnimation, MultiplierTimeOutSteps)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    const struct {
        std::uint32_t from;
        int left;
        bool held;
        std::uint32_t to;
    } cases[] = {
        {HUD::MULT_COUNTING, 3001, false, HUD::MULT_COUNTING},
        {HUD::MULT_COUNTING, 3000, false, HUD::MULT_WARNING},
        {HUD::MULT_COUNTING, 0, false, HUD::MULT_WARNING},
        {HUD::MULT_WARNING, 1001, false, HUD::MULT_WARNING},
        {HUD::MULT_WARNING, 1000, false, HUD::MULT_LAST_SECOND},
        {HUD::MULT_LAST_SECOND, 1, false, HUD::MULT_LAST_SECOND},
        {HUD::MULT_LAST_SECOND, -5, false, HUD::MULT_LAST_SECOND},
        {HUD::MULT_LAST_SECOND, 0, false, HUD::MULT_EXPIRING},
        {HUD::MULT_COUNTING, 0, true, HUD::MULT_COUNTING},
        {HUD::MULT_LAST_SECOND, 0, true, HUD::MULT_LAST_SECOND},
        {HUD::MULT_STEADY, 0, false, HUD::MULT_STEADY},
        {HUD::MULT_HIDDEN, 0, false, HUD::MULT_HIDDEN},
        {9, 5000, false, HUD::MULT_EXPIRING},
    };
    for (const auto& c : cases) {
        hud.mMultFadeStep = c.from;
        hud.mMultCountdownHeld = c.held;
        TimeLeft(c.left);
        hud.ShowInGameMessages(0.0f);
        EXPECT_EQ(hud.mMultFadeStep, c.to) << c.from << " " << c.left << " " << c.held;
    }
}

TEST_F(HUDAnimation, MultiplierFadesBlinksSwellsAndSoundsOnce)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    float& a = hud.mSprites[HUD::kLabelEntry + 2].second.first;
    const struct {
        std::uint32_t step;
        float from;
        bool rising, fadingOut;
        float want;
    } cases[] = {
        {HUD::MULT_COUNTING, 0.5f, true, true, 0.75f},   {HUD::MULT_COUNTING, 0.5f, false, true, 0.25f},
        {HUD::MULT_WARNING, 1.0f, true, true, 0.48f},    {HUD::MULT_WARNING, 0.2f, true, false, 0.72f},
        {HUD::MULT_LAST_SECOND, 1.0f, true, true, 0.0f}, {HUD::MULT_STEADY, 0.1f, false, true, 1.0f},
        {HUD::MULT_HIDDEN, 0.3f, true, true, 0.3f},      {7, 0.3f, true, true, 0.3f},
    };
    for (const auto& c : cases) {
        hud.mMultFadeStep = c.step;
        a = c.from;
        hud.mMultFadingOut = c.fadingOut;
        hud.mMultFadingIn = !c.fadingOut;
        hud.FadeMultipliers(0.05f, HUD::HUD_LABEL_MULTIPLIER, c.rising);
        EXPECT_NEAR(a, c.want, 1e-5f) << c.step << " " << c.from;
    }
    hud.FadeMultipliers(0.05f, HUD::HUD_LABEL_SCORE, true);
    EXPECT_NEAR(a, 0.3f, 1e-6f) << "other labels: nothing";
    // Expiring: the sound plays once, the texts go, the multiplier swells
    // and, once transparent, hides.
    Show(HUD::HUD_LABEL_MULTIPLIER, "x4");
    hud.mMultFadeStep = HUD::MULT_STEADY;
    Frames(2);
    hud.mMultFadeStep = HUD::MULT_EXPIRING;
    const float width = hud.mDigitSizes[1].x;
    Frames(10, 0.02f);
    ASSERT_EQ(mSound.mPlayed.size(), 1u);
    EXPECT_EQ(mSound.mPlayed[0].first, 50u);
    EXPECT_EQ(mSound.mPlayed[0].second, 1.0f);
    EXPECT_TRUE(hud.mLabels[2].mText.IsEmpty());
    EXPECT_NEAR(hud.mDigitSizes[1].x, width + 10 * 50.0f * 0.02f, 1e-3f);
    EXPECT_NEAR(hud.mNumberSprites[3][1].first.Get()->mSize.x, hud.mDigitSizes[1].x, 1e-3f);
    Frames(20, 0.02f);
    EXPECT_EQ(hud.mMultFadeStep, HUD::MULT_HIDDEN);
    EXPECT_EQ(a, 0.0f);
    EXPECT_EQ(mSound.mPlayed.size(), 1u);
    // Counting clears the flag; the next expiry sounds again. Without a
    // sound service it is marked played all the same.
    hud.mMultFadeStep = HUD::MULT_COUNTING;
    TimeLeft(5000);
    Frames(1);
    EXPECT_FALSE(hud.mTimeOutSoundPlayed);
    hud.mServices.mSound = nullptr;
    hud.mMultFadeStep = HUD::MULT_EXPIRING;
    hud.FadeMultipliers(0.02f, HUD::HUD_LABEL_MULTIPLIER, false);
    EXPECT_TRUE(hud.mTimeOutSoundPlayed);
    EXPECT_EQ(mSound.mPlayed.size(), 1u);
}

TEST_F(HUDAnimation, ShotScoreSlides)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    const float dt = 0.1f;
    Show(HUD::HUD_LABEL_SHOT_SCORE, "125");
    hud.mShootingPhase = true; // the phase keeps the batch rebuilding
    const V2 start = hud.mShowboatMovement[0].mCurrentPos;
    hud.mShowboatMoving = true;
    Frames(1, dt);
    const auto& m = hud.mShowboatMovement[0];
    EXPECT_NEAR(m.mCurrentPos.x, start.x + 3 * m.mSpeed.x * dt, 1e-3f) << "three digits, three steps";
    EXPECT_NEAR(m.mCurrentPos.y, start.y - 3 * m.mSpeed.y * dt, 1e-3f) << "movement 0 rises";
    EXPECT_NEAR(A(3), 0.6f, 1e-5f) << "fades in at 6 per second";
    const float x1 = hud.mNumberSprites[4][1].first.Get()->GetPosition().x;
    EXPECT_NEAR(x1 - hud.mNumberSprites[4][0].first.Get()->GetPosition().x, hud.mDigitDescs[2][2].mWidth, 1e-3f);
    hud.mShowboatMoving = false;
    Frames(1, dt);
    EXPECT_EQ(hud.mNumberSprites[4][1].first.Get()->GetPosition().x, x1) << "not moving: the digits stay";
    // After a miss: the grey digits, movement 1 sinks, the fast fade-out.
    hud.mShowboatIndex = 1;
    hud.mShowboatMoving = true;
    hud.mShotScoreShown = false;
    const float y = hud.mShowboatMovement[1].mCurrentPos.y;
    Frames(1, dt);
    EXPECT_TRUE(Shows(hud.mNumberSprites[4][0].first, hud.mDigitDescs[3][1]));
    EXPECT_GT(hud.mShowboatMovement[1].mCurrentPos.y, y);
    EXPECT_NEAR(A(3), 1.0f - 0.7f, 1e-5f);
}

} // namespace
