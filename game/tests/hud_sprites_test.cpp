// The HUD's sprites over the package's input manager and fonts: which
// entries LoadSprites builds and in which batch, the timer layout, the text
// boxes and margins, and what it leaves for the first frame.
#include "hud_fixture.h"

namespace {

using playtest::CHUDTest;
using qor::CBrevinarHUD;
using qor::GVec2;

class HUDSprites : public CHUDTest {};

TEST_F(HUDSprites, EntriesAndTheirBatches)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make();
    enum { kNone, kMark, kTimer } where[HUD::kEntries] = {};
    for (int i = 0; i <= 11; ++i) where[i] = kMark;
    for (int i = 17; i <= 23; ++i) where[i] = i <= 21 && i >= 18 ? kTimer : kMark;
    for (std::uint32_t i = 0; i < HUD::kEntries; ++i) {
        const HUD::TSpriteEntry& e = hud.mSprites[i];
        EXPECT_EQ(e.first.IsOk(), where[i] != kNone) << i;
        if (!e.first.IsOk()) continue;
        EXPECT_EQ(e.first.Get()->GetBatch(), where[i] == kMark ? hud.mMarkBatch.Get() : hud.mTimerBatch.Get()) << i;
        EXPECT_EQ(e.second.first, 0.0f) << i;
        EXPECT_TRUE(e.second.second) << i;
        EXPECT_EQ(e.first.Get()->mColor.w, 0.0f) << i;
    }
    // Panels from atlas entries 10 and 11, controls from their buttons, the
    // glow sprites from the pressed images of controls 1 and 6.
    EXPECT_TRUE(Shows(hud.mSprites[0].first, mInput->mHUDSprites[10]));
    EXPECT_TRUE(Shows(hud.mSprites[1].first, mInput->mHUDSprites[11]));
    for (int c = 0; c < 7; ++c) {
        EXPECT_TRUE(Shows(hud.mSprites[5 + c].first, mInput->mScreenButtons[c].mSprite)) << c;
        EXPECT_EQ(hud.mSprites[5 + c].first.Get()->GetPosition().x, float(mInput->mScreenButtons[c].mVisualX)) << c;
    }
    EXPECT_TRUE(Shows(hud.mSprites[17].first, mInput->mScreenButtons[0].mSwapSprite));
    EXPECT_TRUE(Shows(hud.mSprites[22].first, mInput->mScreenButtons[1].mSwapSprite));
    EXPECT_EQ(hud.mSprites[22].first.Get()->GetPosition().x, float(mInput->mScreenButtons[1].mX));
    EXPECT_TRUE(Shows(hud.mSprites[23].first, mInput->mScreenButtons[6].mSwapSprite));
    EXPECT_EQ(Batch(hud.mTimerBatch)->GetSpriteCount(), 4u) << "the timer digits are added as they are built";
    // The state the first frame starts from.
    for (int p = 0; p <= 12; ++p) EXPECT_EQ(hud.GetHUDAlpha(static_cast<HUD::EHUDPart>(p)), 0.0f) << p;
    EXPECT_STREQ(hud.mTimerText.c_str(), "00:00");
    EXPECT_EQ(hud.mMultFadeStep, HUD::MULT_HIDDEN);
    EXPECT_EQ(hud.GetGlowState(), HUD::GLOW_OFF);
    for (int d = 0; d < 5; ++d) EXPECT_EQ(hud.mNumberSprites[d].size(), 10u);
    EXPECT_EQ(hud.mDigitDescs[4].size(), 5u);
    EXPECT_EQ(hud.mDigitDescs[5].size(), 5u);
    EXPECT_FALSE(hud.mTextDescs[0].mTexture.IsEmpty()) << "the rhythm bonus";
    EXPECT_FALSE(hud.mTextDescs[7].mTexture.IsEmpty()) << "the multiplier's x";
    EXPECT_EQ(mProvider.GetFont(), 0u) << "the provider is left on slot 0";
    // Unloading empties what was built but the glow; the layout stays.
    hud.UnloadSprites();
    for (std::uint32_t i = 0; i < HUD::kEntries; ++i) EXPECT_EQ(hud.mSprites[i].first.IsOk(), i == 22 || i == 23) << i;
    for (int d = 0; d < 5; ++d) EXPECT_TRUE(hud.mNumberSprites[d].empty());
    EXPECT_EQ(hud.mHudTopPos.x, 448.0f);
    hud.LoadSprites();
    EXPECT_TRUE(hud.mSprites[0].first.IsOk()) << "loaded again";
}

TEST_F(HUDSprites, TimerDigitsFromWidthGapAndStride)
{
    if (IsSkipped() || HasFatalFailure()) return;
    const float w = mInput->mHUDSprites[0].mWidth;
    ASSERT_EQ(w, 8.0f) << "the packaged atlas' digit cells";
    const struct {
        GVec2<float> top, offset;
        float gap, stride;
        float x[4], y;
    } cases[] = {
        {{448, 8}, {32, 16}, 0, 4, {464, 472, 484, 492}, 24}, // the packaged layout
        {{100, 10}, {60, 5}, 2, 4, {144, 150, 160, 166}, 15},
        {{0, 0}, {0, 0}, 8, 8, {-16, -16, -16, -16}, 0}, // full overlap
    };
    for (const auto& c : cases) {
        HUD hud(mInput.get(), Services(960), &mResManager);
        hud.mHudTopPos = c.top;
        hud.mHudTimerOffset = c.offset;
        hud.mHudTimerNumberGap = c.gap;
        hud.mHudSeparatorStride = c.stride;
        hud.LoadSprites();
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(hud.mSprites[18 + k].first.Get()->GetPosition().x, c.x[k]) << c.top.x << " " << k;
            EXPECT_EQ(hud.mSprites[18 + k].first.Get()->GetPosition().y, c.y) << c.top.x << " " << k;
        }
    }
}

TEST_F(HUDSprites, TextBoxesAndMargins)
{
    const struct {
        GVec2<float> box;
        float scale;
        bool high;
        int w, h;
    } boxes[] = {
        {{130, 25}, 1.5f, false, 195, 37},  {{120, 25}, 1.5f, false, 180, 37}, {{130, 25}, 1.5f, true, 390, 75},
        {{123, 25}, 1.0f, true, 246, 50},   {{20, 30}, 1.0f, false, 20, 30},   {{20, 30}, 1.0f, true, 40, 60},
        {{10.9f, 3.3f}, 1.0f, true, 21, 6}, // doubled before truncation
    };
    for (const auto& b : boxes) {
        const GVec2<int> got = CBrevinarHUD::TextBox(b.box, b.scale, b.high);
        EXPECT_EQ(got.x, b.w) << b.box.x << " " << b.scale << " " << b.high;
        EXPECT_EQ(got.y, b.h) << b.box.x << " " << b.scale << " " << b.high;
    }
    if (IsSkipped() || HasFatalFailure()) return;
    // The glow words carry a margin of 6 over the plain ones (the glow
    // itself keeps the text's size), halved in high resolution; the rhythm
    // bonus is never halved.
    for (const float width : {960.0f, 640.0f}) {
        HUD& hud = Make(width);
        const float k = hud.mHighRes ? 0.5f : 1.0f;
        for (int i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(hud.mDigitDescs[5][i].mWidth - hud.mDigitDescs[4][i].mWidth, 6.0f * k) << width << " " << i;
            EXPECT_FLOAT_EQ(hud.mDigitDescs[5][i].mHeight - hud.mDigitDescs[4][i].mHeight, 6.0f * k) << width;
        }
        for (int d = 0; d < 10; ++d) {
            EXPECT_EQ(hud.mDigitDescs[1][d].mWidth, hud.mDigitDescs[2][d].mWidth) << "lists 1 and 2 alike";
            EXPECT_EQ(hud.mDigitDescs[1][d].mHeight, hud.mDigitDescs[3][d].mHeight) << "the grey list sized alike";
            EXPECT_FALSE(hud.mDigitDescs[1][d].mTexture.IsEmpty());
            EXPECT_TRUE(hud.mDigitDescs[1][d].mTexture.Get() != hud.mDigitDescs[2][d].mTexture.Get());
        }
        // The high-resolution descriptors are half of what the doubled box
        // and the larger font gave: at most the box itself.
        const GVec2<int> n = CBrevinarHUD::TextBox(hud.mHudNumberSize, 1.0f, hud.mHighRes);
        EXPECT_LE(hud.mDigitDescs[1][0].mWidth * (hud.mHighRes ? 2.0f : 1.0f), float(n.x) + 5.0f + 1.0f) << width;
    }
}

TEST_F(HUDSprites, ShortAtlasAndMissingButtonsSkipTheirEntries)
{
    if (IsSkipped() || HasFatalFailure()) return;
    mInput->mHUDSprites.clear();
    (void)mInput->mHUDSprites.resize(10, qor::gfxGuiSpriteDesc());
    mInput->mScreenButtons[3] = qor::TScreenVButton();
    HUD& hud = Make();
    EXPECT_FALSE(hud.mSprites[0].first.IsOk());
    EXPECT_FALSE(hud.mSprites[1].first.IsOk());
    EXPECT_FALSE(hud.mSprites[8].first.IsOk()) << "the missing control";
    EXPECT_TRUE(hud.mSprites[7].first.IsOk());
    Frames(3); // frames over the gaps draw what there is
    // Without any input manager nothing of it is built, and frames run.
    HUD bare(nullptr, Services(960), &mResManager);
    bare.LoadSprites();
    for (int i = 0; i <= 11; ++i)
        if (i != HUD::HUD_PART_LIVES && i != HUD::HUD_PART_WAVE && i != HUD::HUD_PART_SEPARATOR)
            EXPECT_FALSE(bare.mSprites[i].first.IsOk()) << i;
    bare.Render(0.1f);
}

} // namespace
