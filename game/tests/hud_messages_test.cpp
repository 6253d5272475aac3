// The HUD's message labels: what ShowMessage builds for each label, hiding
// them, and the mended cases (a label shown again keeps its pictures
// opaque; a changed number redraws on its own frame).
#include "hud_fixture.h"

namespace {

using playtest::CHUDTest;
using qor::CBrevinarHUD;

// Each test sends text through Show to ShowMessage and then reads the state it left in the HUD:
// glyph sprites in mNumberSprites, a picture, alpha and rebuild flag per label in mSprites, and
// the stored text and target alpha in mLabels. The helpers go through mHUD, so Make has to run
// first. Without Frames no time passes, so a check right after Show sees the label before its fade
// has started.
class HUDMessages : public CHUDTest {
protected:
    // The order differs from ShowMessage: hold, target and speed come before the box and font, so
    // that tests with a flight can leave the last two at their defaults.
    void Show(HUD::EHUDLabel label, const char* text, V2 at = V2(100, 50), float hold = 0.0f, V2 target = V2(0, 0),
              V2 speed = V2(0, 0), V2 box = V2(400, 96), unsigned font = 7)
    {
        mHUD->ShowMessage(label, HStr(text), at, box, font, hold, target, speed);
    }
    // The label's enum value is its offset from kLabelEntry. In the entry, first is the picture,
    // second.first the current alpha and second.second the request to rebuild the batch.
    HUD::TSpriteEntry& Own(int label) { return mHUD->mSprites[HUD::kLabelEntry + label]; }
    // Reads through the slot's sprite without a check, so the slot must be filled; a test confirms
    // that with Slots first where the count matters.
    float SlotX(int display, int slot) { return mHUD->mNumberSprites[display][slot].first.Get()->GetPosition().x; }
    // The display number is not the label number: the score is display 1, the multiplier 3 and the
    // shot score 4. Transparent glyphs count too, since the test is whether a sprite exists.
    int Slots(int display)
    {
        int n = 0;
        for (const auto& s : mHUD->mNumberSprites[display]) n += s.first.IsOk() ? 1 : 0;
        return n;
    }
    // Frames until the label's alpha reaches its target (at most a second).
    void Settle(int label)
    {
        // The comparison is exact, so it needs the fade to land on its target value. If it
        // doesn't, the loop gives up after 70 frames (about 1.17 s) without failing, so callers
        // assert the settled state themselves.
        for (int i = 0; i < 70 && Own(label).second.first != mHUD->mLabels[label].mAlpha; ++i) Frames(1);
    }
};

TEST_F(HUDMessages, DigitLabelsPlaceTheirGlyphs)
{
    if (IsSkipped() || HasFatalFailure()) return;
    // The two widths take both branches of mHighRes, because the narrow layout sets digits 5 units
    // closer together.
    for (const float width : {960.0f, 700.0f}) {
        HUD& hud = Make(width);
        const float w = hud.mDigitDescs[1][0].mWidth;
        // For a glyph 30 wide, "1230" placed at x 100 would stand at 100, 130, 160, 190 on the
        // large layout and at 100, 125, 150, 175 on the small one.
        const float advance = hud.mHighRes ? w : w - 5.0f;
        Show(HUD::HUD_LABEL_SCORE, "1230");
        ASSERT_EQ(Slots(1), 4) << width;
        const unsigned digits[4] = {1, 2, 3, 0};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(SlotX(1, i), 100.0f + float(i) * advance) << width << " " << i;
            EXPECT_TRUE(Shows(hud.mNumberSprites[1][i].first, hud.mDigitDescs[1][digits[i]])) << i;
            // New digits start transparent; the label's alpha, still 0 here, brings them in over
            // the following frames.
            EXPECT_EQ(hud.mNumberSprites[1][i].first.Get()->mColor.w, 0.0f);
        }
        // The shot score uses list 2, and its own item 0 for the advance.
        Show(HUD::HUD_LABEL_SHOT_SCORE, "75");
        EXPECT_TRUE(Shows(hud.mNumberSprites[4][0].first, hud.mDigitDescs[2][7]));
        EXPECT_FLOAT_EQ(SlotX(4, 1), 100.0f + (hud.mDigitDescs[2][0].mWidth - (hud.mHighRes ? 0.0f : 5.0f)));
        EXPECT_TRUE(hud.mShotScoreShown);
        EXPECT_EQ(hud.mShowboatMovement[1].mCurrentPos.x, hud.mShowboatBonusPos.x);
        // The multiplier: the first character is the "x" glyph whatever it
        // is, its sizes recorded per slot.
        Show(HUD::HUD_LABEL_MULTIPLIER, "x12");
        EXPECT_EQ(Slots(3), 3);
        EXPECT_TRUE(Shows(hud.mNumberSprites[3][0].first, hud.mTextDescs[7]));
        EXPECT_TRUE(Shows(hud.mNumberSprites[3][2].first, hud.mDigitDescs[1][2]));
        EXPECT_EQ(hud.mDigitSizes[0].x, hud.mTextDescs[7].mWidth);
        EXPECT_EQ(hud.mDigitSizes[2].y, hud.mDigitDescs[1][2].mHeight);
        // The "1" is swallowed as the "x" glyph, so "2" is the one digit recorded and lands in
        // slot 1.
        Show(HUD::HUD_LABEL_MULTIPLIER, "12");
        EXPECT_TRUE(Shows(hud.mNumberSprites[3][0].first, hud.mTextDescs[7]));
        EXPECT_TRUE(Shows(hud.mNumberSprites[3][1].first, hud.mDigitDescs[1][2]));
        EXPECT_EQ(hud.mNumberDigits[3].size(), 1u);
        // A text longer than the slots is cut, never written past them.
        Show(HUD::HUD_LABEL_SCORE, "123456789012345");
        EXPECT_EQ(hud.mNumberDigits[1].size(), 10u);
        Show(HUD::HUD_LABEL_MULTIPLIER, "x123456789012");
        EXPECT_EQ(hud.mNumberDigits[3].size(), 9u) << "the x and nine digits fill the ten slots";
        Frames(2);
    }
}

TEST_F(HUDMessages, WordLabelsAndTheCentredMessage)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    // The item is the index in both picture lists, 4 for the word and 5 for its companion. "deke!"
    // and "zone" show that neither lower case nor a missing exclamation mark prevents a match.
    const struct {
        const char* text;
        int item; // -1: empty pictures
    } words[] = {{"NEAR MISS!", 0}, {"deke!", 1}, {"zone", 4}, {"HARDSTOP!", 3}, {"JUMP!", -1}};
    for (const auto& w : words) {
        Show(HUD::HUD_LABEL_ACTION, w.text);
        // Shows is false for a null sprite, so an unknown word must still build a sprite, one with
        // the size and coordinates of a default descriptor.
        const qor::gfxGuiSpriteDesc none;
        EXPECT_TRUE(Shows(Own(4).first, w.item < 0 ? none : hud.mDigitDescs[4][w.item])) << w.text;
        EXPECT_TRUE(Shows(hud.mSprites[HUD::kActionCompanion].first, w.item < 0 ? none : hud.mDigitDescs[5][w.item]))
            << w.text;
    }
    Show(HUD::HUD_LABEL_RHYTHM_BONUS, "RYTHM BONUS!!");
    EXPECT_TRUE(Shows(Own(5).first, hud.mTextDescs[0]));
    EXPECT_TRUE(hud.mLabels[5].mText == HStr("RYTHM BONUS!!"));
    // The centred message is rendered on the spot (upper-cased, in the font
    // asked for), halved on the 960-wide screen.
    Show(HUD::HUD_LABEL_CENTERED, "goal!!");
    EXPECT_TRUE(hud.mLabels[0].mText == HStr("GOAL!!"));
    ASSERT_TRUE(Own(0).first.IsOk());
    const float height = Own(0).first.Get()->mSize.y;
    EXPECT_GT(height, 0.0f);
    // Make destroys the previous HUD, so the reference hud dangles from here on; Own stays valid
    // because it reads mHUD.
    Make(640);
    Show(HUD::HUD_LABEL_CENTERED, "GOAL!!");
    EXPECT_NEAR(Own(0).first.Get()->mSize.y, 2.0f * height, 1.0f) << "the same font, not halved";
}

TEST_F(HUDMessages, SameTextRebuildsNothingAndMultReset)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    Show(HUD::HUD_LABEL_MULT_GAINED, "x1");
    EXPECT_STREQ(hud.mLabels[7].mText.c_str(), "x1");
    EXPECT_EQ(hud.mLabels[7].mAlpha, 0.0f) << "x1 only stores the text";
    EXPECT_EQ(Slots(2), 0);
    // The fourth argument is the hold, followed by the target and the speed; the flight starts at
    // the label's own place, x 400.
    Show(HUD::HUD_LABEL_MULT_GAINED, "x2", V2(400, 300), 1.0f, V2(20, 100), V2(600, 300));
    EXPECT_EQ(Slots(2), 2);
    EXPECT_EQ(hud.mMultGainedMove.mStart.x, 400.0f);
    // Same text: no new sprites.
    const qor::gfx::CGuiSprite* slot = hud.mNumberSprites[1][0].first.Get();
    Show(HUD::HUD_LABEL_SCORE, "5");
    slot = hud.mNumberSprites[1][0].first.Get();
    Show(HUD::HUD_LABEL_SCORE, "5");
    EXPECT_EQ(hud.mNumberSprites[1][0].first.Get(), slot);
    // The score gained is rebuilt even with its text unchanged: a fresh
    // flight from the new place.
    Show(HUD::HUD_LABEL_SCORE_GAINED, "50", V2(300, 300), 1.0f, V2(20, 60), V2(600, 500));
    const qor::gfx::CGuiSprite* gained = hud.mNumberSprites[0][0].first.Get();
    Show(HUD::HUD_LABEL_SCORE_GAINED, "50", V2(320, 310), 1.0f, V2(20, 60), V2(600, 500));
    EXPECT_NE(hud.mNumberSprites[0][0].first.Get(), gained);
    EXPECT_EQ(hud.mScoreGainedMove.mStart.x, 320.0f);
    // The rebuild flag makes the next frame put the new sprites into the text batch.
    EXPECT_TRUE(Own(6).second.second);
}

TEST_F(HUDMessages, ShownAgainFullyShownKeepsItsPicturesOpaque)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    const struct {
        HUD::EHUDLabel label;
        const char* text;
        int display; // -1: the label's own sprite
    } cases[] = {
        {HUD::HUD_LABEL_ACTION, "DEKE!", -1}, {HUD::HUD_LABEL_SCORE, "120", 1}, {HUD::HUD_LABEL_MULTIPLIER, "x3", 3}};
    // A steady multiplier does not blink, so its alpha can settle at 1 like the other two.
    hud.mMultFadeStep = HUD::MULT_STEADY;
    for (const auto& c : cases) {
        Show(c.label, c.text);
        Settle(c.label);
        ASSERT_EQ(Own(c.label).second.first, 1.0f) << c.text;
        Show(c.label, c.text);
        // Fetched after the second Show, so this is the picture now on display, whether or not the
        // call replaced it. It is checked before and after a frame, so a drop to transparent at
        // either point is caught.
        const qor::gfx::CGuiSprite* picture =
            c.display < 0 ? Own(c.label).first.Get() : hud.mNumberSprites[c.display][0].first.Get();
        EXPECT_EQ(picture->mColor.w, 1.0f) << c.text << ": still visible";
        Frames(1);
        EXPECT_EQ(picture->mColor.w, 1.0f) << c.text;
    }
}

TEST_F(HUDMessages, ChangedNumberRedrawsOnItsOwnFrame)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    Show(HUD::HUD_LABEL_SCORE, "100");
    Settle(HUD::HUD_LABEL_SCORE);
    // Settle stops on the frame that reaches the target; two more let the rebuild flag drop, or
    // the redraw below could be owed to the old fade.
    Frames(2);
    ASSERT_FALSE(Own(1).second.second) << "settled: nothing asks for a rebuild";
    Show(HUD::HUD_LABEL_SCORE, "250");
    Frames(1);
    const auto drawn = Drawn(hud.mTextBatch);
    // The score is the sole label shown, so its three digits are the whole batch. The assertion is
    // fatal because the loop below indexes all three.
    ASSERT_EQ(drawn.size(), 3u) << "the new digits are in the batch on this frame";
    const unsigned want[3] = {2, 5, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(drawn[i], hud.mNumberSprites[1][i].first.Get());
        EXPECT_TRUE(Shows(hud.mNumberSprites[1][i].first, hud.mDigitDescs[1][want[i]])) << i;
    }
    // Settled numbers, the points gained flown and gone: frames rebuild
    // nothing (the batch keeps what it holds).
    Show(HUD::HUD_LABEL_SCORE_GAINED, "50", V2(300, 300), 0.2f, V2(20, 60), V2(600, 500));
    hud.mMultFadeStep = HUD::MULT_STEADY;
    Show(HUD::HUD_LABEL_MULTIPLIER, "x2");
    // 90 frames are 1.5 s, enough for the points to fly and fade to 0, as the next check confirms.
    Frames(90);
    EXPECT_EQ(Own(6).second.first, 0.0f);
    // Emptied by hand to expose a rebuild: had either of the next two frames refilled the batch,
    // the count would not stay 0.
    hud.mTextBatch.Clear();
    Frames(2);
    EXPECT_EQ(Batch(hud.mTextBatch)->GetSpriteCount(), 0u);
    // A blinking multiplier keeps it rebuilding.
    hud.mMultFadeStep = HUD::MULT_WARNING;
    // 2000 lies between the last-second limit of 1000 and the warning limit of 3000, so the
    // multiplier stays in the warning step.
    mSettings->SetInt(HStr("multiplier_time_out"), 2000);
    Frames(1);
    // Three digits of "250", two glyphs of "x2" and two of "50": a label faded to 0 still has its
    // sprites put in the batch.
    EXPECT_EQ(Batch(hud.mTextBatch)->GetSpriteCount(), 7u) << "the score, x2, and the gone points at alpha 0";
}

TEST_F(HUDMessages, HidingLabels)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    Show(HUD::HUD_LABEL_ACTION, "ZONE");
    Settle(HUD::HUD_LABEL_ACTION);
    // The colour is cleared while the entry's alpha stays 1, so the opaque colour below can come
    // only from HideMessage.
    Own(4).first.SetColor(qor::GVec4<float>(1, 1, 1, 0));
    hud.HideMessage(HUD::HUD_LABEL_ACTION);
    EXPECT_EQ(Own(4).first.Get()->mColor.w, 1.0f) << "a fully shown label is made opaque to fade out";
    EXPECT_EQ(hud.mLabels[4].mAlpha, 0.0f);
    EXPECT_TRUE(hud.mSprites[HUD::kActionCompanion].second.second);
    // Caught while fading in: no colour restored; the shot score stays shown.
    Show(HUD::HUD_LABEL_SHOT_SCORE, "30");
    // Writing the alpha directly stands for a label halfway through its fade, without running
    // frames.
    Own(3).second.first = 0.5f;
    hud.HideMessage(HUD::HUD_LABEL_SHOT_SCORE);
    EXPECT_TRUE(hud.mShotScoreShown);
    EXPECT_EQ(hud.mNumberSprites[4][0].first.Get()->mColor.w, 0.0f);
    // At full alpha the same call does clear mShotScoreShown, which sets this case apart from the
    // one above.
    Own(3).second.first = 1.0f;
    hud.HideMessage(HUD::HUD_LABEL_SHOT_SCORE);
    EXPECT_FALSE(hud.mShotScoreShown);
    // Everything at once.
    Show(HUD::HUD_LABEL_CENTERED, "WAVE 1");
    // These frames put the message into the text batch; otherwise the empty batch below would
    // prove nothing.
    Frames(3);
    hud.HideInGameMessages();
    EXPECT_EQ(Batch(hud.mTextBatch)->GetSpriteCount(), 0u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(Own(k).second.first, 0.0f) << k;
        EXPECT_EQ(hud.mLabels[k].mAlpha, 0.0f) << k;
        // The shot score, label 3, is the exception: its rebuild flag is left unset.
        EXPECT_EQ(Own(k).second.second, k != 3) << k;
    }
    // Unloading clears the texts; showing again after loading works.
    hud.UnloadSprites();
    for (int k = 0; k < 8; ++k) EXPECT_TRUE(hud.mLabels[k].mText.IsEmpty());
    hud.LoadSprites();
    Show(HUD::HUD_LABEL_SCORE, "7");
    EXPECT_EQ(Slots(1), 1);
}

TEST_F(HUDMessages, LabelSpritesOfTheTopBarFollowTheirSettings)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    // Loading forgets the texts rendered, so the first call renders again.
    hud.CreateLabelSprites(qor::gui::CTextGen(), &mContext, HStr("current_wave"), HUD::HUD_PART_WAVE, V2(0, 0), 1.0f);
    EXPECT_STREQ(hud.mLastWaveText.c_str(), "1");
    const qor::gfx::CGuiSprite* wave = hud.mSprites[HUD::HUD_PART_WAVE].first.Get();
    ASSERT_NE(wave, nullptr);
    // The text is compared with mLastWaveText. As it is still "1", the new place (9, 9) is ignored
    // and the alpha 0.7 alone is applied.
    hud.CreateLabelSprites(qor::gui::CTextGen(), &mContext, HStr("current_wave"), HUD::HUD_PART_WAVE, V2(9, 9), 0.7f);
    EXPECT_EQ(hud.mSprites[HUD::HUD_PART_WAVE].first.Get(), wave) << "unchanged text: no new sprite";
    EXPECT_FLOAT_EQ(wave->mColor.w, 0.7f);
    EXPECT_EQ(wave->GetPosition().x, 0.0f) << "nor a new place";
    // Another key only applies the alpha.
    const qor::gfx::CGuiSprite* panel = hud.mSprites[HUD::HUD_PART_PANEL_1].first.Get();
    hud.CreateLabelSprites(qor::gui::CTextGen(), &mContext, HStr("score"), HUD::HUD_PART_PANEL_1, V2(0, 0), 0.4f);
    EXPECT_EQ(hud.mSprites[HUD::HUD_PART_PANEL_1].first.Get(), panel);
    EXPECT_FLOAT_EQ(hud.GetHUDAlpha(HUD::HUD_PART_PANEL_1), 0.4f);
    mSettings->SetString(HStr("current_wave"), "2");
    hud.CreateLabelSprites(qor::gui::CTextGen(), &mContext, HStr("current_wave"), HUD::HUD_PART_WAVE, V2(5, 6), 1.0f);
    EXPECT_STREQ(hud.mLastWaveText.c_str(), "2");
    // Read from the entry again, because the pointer wave belongs to the sprite that the new text
    // replaced.
    EXPECT_EQ(hud.mSprites[HUD::HUD_PART_WAVE].first.Get()->GetPosition().x, 5.0f) << "rendered and placed anew";
}

} // namespace
