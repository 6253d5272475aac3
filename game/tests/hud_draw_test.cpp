// The HUD's per-frame drawing: part alphas, the controls' opacity and
// pictures by what is pressed and enabled, the glow and its rates, the
// timer digits, and what the mark and timer batches hold after a refill.
#include "GIDs/GameGID.h"
#include "hud_fixture.h"

namespace {

using playtest::CHUDTest;
using qor::CBrevinarHUD;

// Takes controls by number, 1 to 6. Control c has its button at index c of mScreenButtons, its HUD
// part at 5 + c and its sprite at the same entry of mSprites, so control 1 is part 6 and control 6
// is part 11.
class HUDDraw : public CHUDTest {
protected:
    qor::TScreenVButton& Button(int c) { return mInput->mScreenButtons[c]; }
    // Takes a plain int so that a test can loop over parts and also ask for numbers that are no
    // part at all.
    float Alpha(int part) const { return mHUD->GetHUDAlpha(static_cast<HUD::EHUDPart>(part)); }
};

TEST_F(HUDDraw, PartAlphasClampAndIgnoreUnknownParts)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    hud.SetHUDAlpha(HUD::HUD_PART_PANEL_1, 1.7f);
    EXPECT_EQ(Alpha(1), 1.0f);
    hud.SetHUDAlpha(HUD::HUD_PART_PANEL_1, -0.5f);
    EXPECT_EQ(Alpha(1), 0.0f);
    // 13 is one past the timer's part, 12, and -1 is below the first. Setting them is dropped and
    // reading them gives 0 rather than the 0.5 just passed.
    hud.SetHUDAlpha(static_cast<HUD::EHUDPart>(13), 0.5f);
    hud.SetHUDAlpha(static_cast<HUD::EHUDPart>(-1), 0.5f);
    EXPECT_EQ(Alpha(13), 0.0f);
    EXPECT_EQ(Alpha(-1), 0.0f);
    hud.SetHUDAlpha(HUD::HUD_PART_TIMER, 0.25f);
    EXPECT_EQ(Alpha(12), 0.25f) << "the timer's alpha is its first digit's";
    // The timer is one part but four sprites, entries 18 to 21, and its alpha has to reach each of
    // them.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(hud.mSprites[18 + k].first.Get()->mColor.w, 0.25f);
    EXPECT_EQ(Batch(hud.mTimerBatch)->GetSpriteCount(), 0u) << "setting the timer's alpha empties its batch";
    // The lives number is rendered again only when its setting changed.
    hud.SetHUDAlpha(HUD::HUD_PART_LIVES, 1.0f);
    // The sprite's address serves as the sign of a new rendering: the same pointer after an alpha
    // change means that the old sprite was recoloured.
    const qor::gfx::CGuiSprite* lives = hud.mSprites[HUD::HUD_PART_LIVES].first.Get();
    hud.SetHUDAlpha(HUD::HUD_PART_LIVES, 0.5f);
    EXPECT_EQ(hud.mSprites[HUD::HUD_PART_LIVES].first.Get(), lives);
    EXPECT_EQ(lives->mColor.w, 0.5f);
    mSettings->SetString(HStr("life_count"), "2");
    // The alpha is the same 0.5 as before, so the new sprite can come from nothing but the changed
    // setting.
    hud.SetHUDAlpha(HUD::HUD_PART_LIVES, 0.5f);
    EXPECT_NE(hud.mSprites[HUD::HUD_PART_LIVES].first.Get(), lives);
    EXPECT_STREQ(hud.mLastLivesText.c_str(), "2");
}

TEST_F(HUDDraw, ControlAlphasByPressedAndEnabled)
{
    if (IsSkipped() || HasFatalFailure()) return;
    // Parts 6 to 11 (controls 1 to 6); -1 stands for "unchanged" (0.5, set
    // before the frame).
    const struct {
        const char* name;
        bool shown, one, six, showboat;
        int disabled; // a control (1-6) made disabled, or 0
        float want[6];
    } cases[] = {
        {"hidden", false, true, false, true, 0, {0, 0, 0, 0, 0, 0}},
        {"none pressed", true, false, false, true, 0, {1, 1, 1, 1, 1, 1}},
        {"disabled", true, false, true, true, 3, {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 1}},
        {"six pressed", true, false, true, true, 0, {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 1}},
        {"one pressed", true, true, false, true, 0, {1, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}},
        {"one and six", true, true, true, true, 0, {1, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f}},
        {"one without showboat", true, true, false, false, 0, {0.3f, -1, -1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        HUD& hud = Make();
        // 0.5 is none of the values the rules give (0, 0.3 and 1), so a control that was left
        // alone can be told from one that was set.
        for (int p = 6; p <= 11; ++p) hud.SetHUDAlpha(static_cast<HUD::EHUDPart>(p), 0.5f);
        hud.mControlsShown = c.shown;
        Button(1).mPressed = c.one;
        Button(6).mPressed = c.six;
        mInput->SetButtonEnabled(qor::gid_showboat, c.showboat);
        if (c.disabled) mInput->SetButtonEnabled(Button(c.disabled).mKey, false);
        // One short frame is enough to reach the full values, so these alphas are set at once and
        // do not fade.
        hud.AddHUDSprites(1.0f / 60.0f);
        for (int i = 0; i < 6; ++i) {
            float want = c.want[i];
            if (c.disabled == i + 1) want = 0.3f;
            EXPECT_FLOAT_EQ(Alpha(6 + i), want < 0 ? 0.5f : want) << c.name << " control " << i + 1;
        }
        // The input belongs to the fixture and outlives the case; a button left pressed or
        // disabled would change the cases that follow.
        Button(1).mPressed = Button(6).mPressed = false;
        mInput->SetButtonEnabled(qor::gid_showboat, true);
        if (c.disabled) mInput->SetButtonEnabled(Button(c.disabled).mKey, true);
    }
}

TEST_F(HUDDraw, ControlPictures)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    // Compares the control's sprite with its button's mSwapSprite, the image shown while pressed.
    auto pressedImage = [&](int c) { return Shows(hud.mSprites[5 + c].first, Button(c).mSwapSprite); };
    // The presses build up from here: controls 3 and 6 stay held to the end of the test, and each
    // step changes one condition. The frames have a length of 0, as choosing a picture takes no
    // time.
    Button(3).mPressed = true;
    hud.AddHUDSprites(0.0f);
    EXPECT_TRUE(pressedImage(3));
    Button(6).mPressed = true;
    hud.AddHUDSprites(0.0f);
    EXPECT_FALSE(pressedImage(3)) << "control 6 held: control 3 shows its normal image";
    EXPECT_TRUE(pressedImage(6)) << "control 1 enabled and not pressed";
    Button(1).mPressed = true;
    hud.AddHUDSprites(0.0f);
    EXPECT_FALSE(pressedImage(6));
    EXPECT_FALSE(pressedImage(1)) << "control 1 always shows its normal image";
    // Control 1 disabled: control 6's pressed image waits for the shooting
    // phase to end.
    Button(1).mPressed = false;
    mInput->SetButtonEnabled(Button(1).mKey, false);
    hud.mShootingPhase = true;
    hud.AddHUDSprites(0.0f);
    EXPECT_FALSE(pressedImage(6));
    hud.mShootingPhase = false;
    hud.AddHUDSprites(0.0f);
    EXPECT_TRUE(pressedImage(6));
}

TEST_F(HUDDraw, TopBarAndMarkBatchOrder)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    const float dt = 0.1f;
    hud.mTopBarShown = true;
    hud.AddHUDSprites(dt);
    // Without the timer, panel 0 and the separator (part 4) are hidden and panel 1 is full; with
    // it they change places. Panel 1 goes at once, while the other two fade in: after one frame of
    // 0.1 s panel 0 is at 0.11, 1.1 per second, and the separator at 0.2, 2 per second.
    const float noTimer[6] = {0, 1, 1, 1, 0, 1};
    for (int p = 0; p < 6; ++p) EXPECT_FLOAT_EQ(Alpha(p), noTimer[p]) << p;
    hud.mTimerShown = true;
    hud.AddHUDSprites(dt);
    const float timer[6] = {0.11f, 0, 1, 1, 0.2f, 1};
    for (int p = 0; p < 6; ++p) EXPECT_FLOAT_EQ(Alpha(p), timer[p]) << p;
    // The refill: entries 0 to 11, the glow sprite after control 1, the
    // separator red while the timer warns.
    hud.mTimerWarning = true;
    hud.AddHUDSprites(dt);
    const auto drawn = Drawn(hud.mMarkBatch);
    ASSERT_EQ(drawn.size(), 13u);
    // Entry 22 is the glow sprite. It is in the batch even with the glow off, which makes thirteen
    // sprites out of twelve parts.
    const int order[13] = {0, 1, 2, 3, 4, 5, 6, 22, 7, 8, 9, 10, 11};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(drawn[i], hud.mSprites[order[i]].first.Get()) << i;
    EXPECT_EQ(drawn[4]->mColor.x, 1.0f);
    EXPECT_EQ(drawn[4]->mColor.y, 0.0f) << "the separator is red";
    // The second frame with the timer shown: 0.2 + 0.2. The warning changes the colour and leaves
    // the fade running.
    EXPECT_FLOAT_EQ(drawn[4]->mColor.w, 0.4f);
    EXPECT_EQ(drawn[0]->mColor.y, 1.0f);
    // Nothing changed (panel 0 at 1, glow off): the batch keeps its sprites.
    hud.SetHUDAlpha(HUD::HUD_PART_PANEL_0, 1.0f);
    hud.AddHUDSprites(dt);
    // The flag of entry 0 asks for a refill of the mark batch. With it down and the batch emptied
    // by hand, a sprite count of 0 after the next frame proves that no refill took place.
    hud.mSprites[0].second.second = false;
    hud.mMarkBatch.Clear();
    hud.AddHUDSprites(dt);
    EXPECT_EQ(Batch(hud.mMarkBatch)->GetSpriteCount(), 0u) << "no refill without a change";
    Button(4).mPressed = true;
    hud.AddHUDSprites(dt);
    EXPECT_EQ(Batch(hud.mMarkBatch)->GetSpriteCount(), 13u) << "a pressed control forces the refill";
}

TEST_F(HUDDraw, GlowStatesAndRates)
{
    if (IsSkipped() || HasFatalFailure()) return;
    const float dt = 0.1f;
    // glow0 and glow1 are the alphas of entries 22 and 23. A pulse in play gains 2 x 0.1 x 2.5 =
    // 0.5; while shooting it gains 1.2 x 0.1 twice in each of two frames, 0.48. The count follows
    // the shooting phase and not the glow: 16 sprites while shooting, even with the glow off, and
    // 13 otherwise.
    const struct {
        const char* name;
        HUD::EGlowStates state;
        bool shooting, six;
        int frames;
        float glow0, glow1;
        unsigned drawn; // sprites in the mark batch
    } cases[] = {
        {"off", HUD::GLOW_OFF, true, false, 2, 0, 0, 16},
        {"pulse", HUD::GLOW_PULSE, false, false, 2, 0.5f, 0, 13},              // 2.5 per second
        {"pulse shooting", HUD::GLOW_PULSE, true, false, 2, 0.48f, 0.48f, 16}, // 1.2, twice a refill
        {"on", HUD::GLOW_ON, false, false, 1, 1, 0, 13},
        {"on shooting", HUD::GLOW_ON, true, false, 2, 1, 0.48f, 16},
        {"on shooting, six held", HUD::GLOW_ON, true, true, 2, 1, 1, 16},
    };
    for (const auto& c : cases) {
        HUD& hud = Make();
        hud.mShootingPhase = c.shooting;
        Button(6).mPressed = c.six;
        hud.SetGlowState(c.state);
        for (int i = 0; i < c.frames; ++i) {
            // Forces a refill in every frame, so the sprite count and the fade steps do not depend
            // on whether the glow state itself asks for one.
            hud.mSprites[0].second.second = true;
            hud.AddHUDSprites(dt);
        }
        EXPECT_NEAR(hud.mSprites[22].second.first, c.glow0, 1e-5f) << c.name;
        EXPECT_NEAR(hud.mSprites[23].second.first, c.glow1, 1e-5f) << c.name;
        EXPECT_EQ(Batch(hud.mMarkBatch)->GetSpriteCount(), c.drawn) << c.name;
        Button(6).mPressed = false;
    }
    // A pulse turns at 1 and comes back.
    HUD& hud = Make();
    hud.SetGlowState(HUD::GLOW_PULSE);
    // Four frames of 0.25 reach exactly 1, where the direction turns; the fifth frame then goes
    // down to 0.75. No refill is forced here, so the pulse keeps itself going.
    for (int i = 0; i < 4; ++i) hud.AddHUDSprites(dt);
    EXPECT_NEAR(hud.mSprites[22].second.first, 1.0f, 1e-5f);
    EXPECT_FALSE(hud.mGlowRising);
    hud.AddHUDSprites(dt);
    EXPECT_NEAR(hud.mSprites[22].second.first, 0.75f, 1e-5f);
}

TEST_F(HUDDraw, TimerDigitsFollowTheTextAndFadeIn)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    hud.mTopBarShown = hud.mTimerShown = true;
    hud.mTimerText = HStr("07:53");
    // Called directly, without AddHUDSprites: it converts the text, gives the four sprites their
    // digit images, fades them and fills the timer batch in one go. The first step is 0.1 s at 2
    // per second, hence 0.2.
    hud.AddTimerSprites(0.1f);
    const unsigned want[4] = {0, 7, 5, 3};
    const auto drawn = Drawn(hud.mTimerBatch);
    ASSERT_EQ(drawn.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(Shows(hud.mSprites[18 + k].first, mInput->mHUDSprites[want[k]])) << k;
        EXPECT_EQ(drawn[k], hud.mSprites[18 + k].first.Get());
        EXPECT_FLOAT_EQ(drawn[k]->mColor.w, 0.2f);
    }
    hud.mTimerWarning = true;
    // Ten more steps of 0.2 would lead to 2.2, so the alpha must be held at 1 for the exact
    // comparison to pass.
    for (int i = 0; i < 10; ++i) hud.AddTimerSprites(0.1f);
    EXPECT_EQ(Alpha(12), 1.0f);
    EXPECT_EQ(Drawn(hud.mTimerBatch)[0]->mColor.y, 0.0f) << "red while the timer warns";
    // At full alpha and the same text nothing is refilled.
    hud.mTimerBatch.Clear();
    hud.AddTimerSprites(0.1f);
    EXPECT_EQ(Batch(hud.mTimerBatch)->GetSpriteCount(), 0u);
    // Hiding is immediate: a fade at the same rate would leave 0.8 after this one frame.
    hud.mTimerShown = false;
    hud.AddTimerSprites(0.1f);
    EXPECT_EQ(Alpha(12), 0.0f);
}

} // namespace
