// The HUD end to end over the package's input manager and fonts: frames at
// 1/60 s while the test writes the display flags, the timer text and the
// multiplier's time left, each frame's batches checked as they were
// filled; and one frame drawn headless and read back, on the 960-wide
// reference screen and on a narrower one.
#include <cstdio>

#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/base/RenderTargetBase.h"
#include "hud_fixture.h"
#include "sal/display/CReferenceResolution.h"

namespace {

using playtest::CHUDTest;

class HUDEndToEnd : public CHUDTest {
protected:
    void SetUp() override
    {
        CHUDTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The HUD's sprites are placed in the reference screen, stretched
        // over the target, at single resolution.
        mReference.mKeepAspect = false;
        mReference.mDoubleResolutionSprites = false;
        Reference(960, 640);
        mGui.Get()->SetReferenceResolution(&mReference);
        mContext.mReference = &mReference;
    }
    void TearDown() override
    {
        if (mGui.IsOk()) mGui.Get()->SetReferenceResolution(nullptr);
        mContext.mReference = nullptr;
        CHUDTest::TearDown();
    }
    void Reference(int w, int h) { mReference.SetResolution(w, h); }
    // The three batches drawn over black into a target of w x h pixels
    // (the reference screen scaled to it); RGBA rows, the top row first.
    std::vector<std::uint8_t> Draw(int w, int h)
    {
        qor::gal::CRenderManager* manager = mApi->GetRenderManager();
        qor::gal::CRenderTargetBase* target = mApi->GetRenderTarget();
        qor::gal::CTextureBase* color =
            manager->GetTarget(w, h, HStr("R8G8B8A8"), qor::gal::EFilterType(0), qor::gal::EFilterType(0),
                               qor::gal::EWrapType(0), qor::gal::EWrapType(0));
        if (!target || !color) return {};
        EXPECT_TRUE(target->PushViewport());
        target->SetColorTarget(color);
        EXPECT_TRUE(target->Validate());
        target->Clear(qor::gal::TColor(0, 0, 0, 1), 1.0f, 0, 3);
        for (const qor::gfxGuiSpriteBatchObj* b : {&mHUD->mMarkBatch, &mHUD->mTimerBatch, &mHUD->mTextBatch})
            EXPECT_TRUE(b->Get()->Render(target));
        const std::vector<std::uint8_t> bottomUp = ReadTexture(color, w, h);
        target->SetColorTarget(nullptr);
        EXPECT_TRUE(target->PopViewport());
        manager->ReleaseTarget(color);
        std::vector<std::uint8_t> rows(bottomUp.size());
        const std::size_t row = std::size_t(w) * 4;
        for (int y = 0; y < h && !bottomUp.empty(); ++y)
            std::copy_n(bottomUp.begin() + std::ptrdiff_t(std::size_t(h - 1 - y) * row), row,
                        rows.begin() + std::ptrdiff_t(std::size_t(y) * row));
        return rows;
    }
    qor::sal::CReferenceResolution mReference;
};

TEST_F(HUDEndToEnd, FramesAsTheGameDrivesThem)
{
    if (IsSkipped() || HasFatalFailure()) return;
    HUD& hud = Make(960);
    hud.mTopBarShown = hud.mTimerShown = hud.mControlsShown = true;
    hud.ShowMessage(HUD::HUD_LABEL_CENTERED, HStr("WAVE 1"), hud.mWaveTitlePos, hud.mWaveTitleSize, 7, 0, V2(0, 0),
                    V2(0, 0));
    hud.ShowMessage(HUD::HUD_LABEL_MULTIPLIER, HStr("x2"), hud.mMultiplierFinalPos, V2(0, 0), 1, 0, V2(0, 0), V2(0, 0));
    hud.mMultFadeStep = HUD::MULT_COUNTING;
    const float dt = 1.0f / 60.0f;
    const int markOrder[13] = {0, 1, 2, 3, 4, 5, 6, 22, 7, 8, 9, 10, 11};
    int warningFrame = -1, lastSecondFrame = -1, expiringFrame = -1, hiddenFrame = -1;
    for (int f = 1; f <= 150; ++f) {
        // The game's writes: the wave time left and the multiplier's.
        const int left = 6000 - f * 40; // milliseconds of the wave
        char timer[8];
        std::snprintf(timer, sizeof timer, "%02d:%02d", left / 1000, left % 1000 / 10);
        hud.mTimerText = HStr(timer);
        hud.mTimerWarning = left <= 5000;
        mSettings->SetInt(HStr("multiplier_time_out"), f <= 60 ? 3400 - f * 50 : 0);
        const std::uint32_t before = hud.mMultFadeStep;
        hud.Render(dt);
        const std::uint32_t step = hud.mMultFadeStep;
        if (before != step) {
            if (step == HUD::MULT_WARNING) warningFrame = f;
            if (step == HUD::MULT_LAST_SECOND) lastSecondFrame = f;
            if (step == HUD::MULT_EXPIRING) expiringFrame = f;
            if (step == HUD::MULT_HIDDEN) hiddenFrame = f;
        }

        // The mark batch: entries 0 to 11 with the glow after control 1,
        // each in white at its entry's alpha but the separator, red while
        // the timer warns.
        const auto mark = Drawn(hud.mMarkBatch);
        if (!mark.empty()) {
            ASSERT_EQ(mark.size(), 13u) << f;
            for (int i = 0; i < 13; ++i) {
                const int e = markOrder[i];
                ASSERT_EQ(mark[i], hud.mSprites[e].first.Get()) << f << " " << i;
                EXPECT_FLOAT_EQ(mark[i]->mColor.w, hud.mSprites[e].second.first) << f << " " << e;
                EXPECT_EQ(mark[i]->mColor.y, e == 4 && hud.mTimerWarning ? 0.0f : 1.0f) << f << " " << e;
            }
        }
        EXPECT_NEAR(hud.GetHUDAlpha(HUD::HUD_PART_PANEL_0), std::min(1.0f, 1.1f * dt * float(f)), 1e-4f) << f;
        for (int p = 6; p <= 11; ++p) EXPECT_EQ(hud.GetHUDAlpha(static_cast<HUD::EHUDPart>(p)), 1.0f) << f;

        // The timer batch: this frame's digits, fading in at 2 per second.
        const auto digits = Drawn(hud.mTimerBatch);
        ASSERT_EQ(digits.size(), 4u) << f;
        const char at[4] = {timer[0], timer[1], timer[3], timer[4]};
        for (int k = 0; k < 4; ++k) {
            EXPECT_TRUE(Shows(hud.mSprites[18 + k].first, mInput->mHUDSprites[HUD::GetNumber(at[k])])) << f;
            EXPECT_EQ(digits[k], hud.mSprites[18 + k].first.Get());
            EXPECT_NEAR(digits[k]->mColor.w, std::min(1.0f, 2.0f * dt * float(f)), 1e-4f) << f;
        }

        // The text batch: the centred label rising to 0.9, then the
        // multiplier's "x" and digit at its alpha (transparent once hidden).
        const auto text = Drawn(hud.mTextBatch);
        ASSERT_EQ(text.size(), 3u) << f;
        EXPECT_EQ(text[0], hud.mSprites[HUD::kLabelEntry].first.Get());
        EXPECT_NEAR(text[0]->mColor.w, std::min(0.9f, 2.0f * dt * float(f)), 1e-4f) << f;
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(text[1 + i], hud.mNumberSprites[3][i].first.Get());
            const float a = step == HUD::MULT_HIDDEN ? 0.0f : hud.mSprites[HUD::kLabelEntry + 2].second.first;
            EXPECT_FLOAT_EQ(text[1 + i]->mColor.w, a) << f;
        }
    }
    // 3400 - 50f: at most 3000 from frame 8, 1000 from frame 48, 0 from 61;
    // the expired multiplier then fades at 4 per second.
    EXPECT_EQ(warningFrame, 8);
    EXPECT_EQ(lastSecondFrame, 48);
    EXPECT_EQ(expiringFrame, 61);
    EXPECT_GT(hiddenFrame, expiringFrame);
    ASSERT_EQ(mSound.mPlayed.size(), 1u);
    EXPECT_EQ(mSound.mPlayed[0].first, 50u);
}

TEST_F(HUDEndToEnd, DrawnFrameShowsTheLayout)
{
    if (IsSkipped() || HasFatalFailure()) return;
    for (const int width : {960, 720}) {
        Reference(width, 640);
        HUD& hud = Make(float(width));
        EXPECT_EQ(hud.mHighRes, width == 960);
        hud.mTopBarShown = hud.mTimerShown = hud.mControlsShown = true;
        hud.ShowMessage(HUD::HUD_LABEL_CENTERED, HStr("WAVE 1"), hud.mWaveTitlePos, hud.mWaveTitleSize, 7, 0, V2(0, 0),
                        V2(0, 0));
        Frames(90);
        const int w = width / 2, h = 320; // half the reference screen
        const std::vector<std::uint8_t> px = Draw(w, h);
        if (px.empty()) GTEST_SKIP() << "no colour target";
        auto at = [&](float x, float y) {
            const std::size_t i = (std::size_t(int(y / 2)) * std::size_t(w) + std::size_t(int(x / 2))) * 4;
            return std::array<int, 3>{px[i], px[i + 1], px[i + 2]};
        };
        auto lit = [&](float x, float y) {
            const auto c = at(x, y);
            return c[0] + c[1] + c[2] > 40;
        };
        // The top bar: panel 0 (blue) at its anchor.
        const auto panel = at(hud.mHudTopPos.x + 32, hud.mHudTopPos.y + 4);
        EXPECT_GT(panel[2], panel[0] + 30) << width << ": the blue panel at the anchor";
        EXPECT_FALSE(lit(hud.mHudTopPos.x + 32, hud.mHudTopPos.y + 40)) << width << ": nothing below it";
        // Every control where the input manager puts it.
        for (int c = 1; c <= 6; ++c) {
            const qor::TScreenVButton& b = mInput->mScreenButtons[c];
            // The buttons are placed for 960 units: one past a narrower
            // screen's edge is not on it.
            if (float(b.mVisualX) + 40 >= float(width)) continue;
            EXPECT_TRUE(lit(float(b.mVisualX) + 40, float(b.mVisualY) + 40)) << width << " control " << c;
            // Each shows the icon of its action: white strokes over its
            // coloured face, not an empty square.
            int icon = 0, face = 0;
            for (float y = float(b.mVisualY); y < float(b.mVisualY) + b.mSprite.mHeight; y += 2)
                for (float x = float(b.mVisualX); x < float(b.mVisualX) + b.mSprite.mWidth; x += 2) {
                    const auto p = at(x, y);
                    icon += p[0] > 200 && p[1] > 200 && p[2] > 200 ? 1 : 0;
                    face += p[2] > p[0] + 60 ? 1 : 0;
                }
            EXPECT_GT(icon, 40) << width << " control " << c << ": no icon";
            EXPECT_GT(face, 200) << width << " control " << c << ": no face around the icon";
        }
        // The centred label inside its place, nothing far right of it.
        int bright = 0;
        const V2 pos = hud.mWaveTitlePos;
        for (float y = pos.y; y < pos.y + 60; y += 2)
            for (float x = pos.x; x < pos.x + 300; x += 2) bright += lit(x, y) ? 1 : 0;
        EXPECT_GT(bright, 20) << width << ": the centred label is drawn where hud.config puts it";
        // Nothing at the right edge, when the place it shows in (half its
        // box on the large layout) ends before it.
        const float shown = hud.mHighRes ? hud.mWaveTitleSize.x * 0.5f : hud.mWaveTitleSize.x;
        if (pos.x + shown < float(width) - 20) EXPECT_FALSE(lit(float(width) - 20, 300)) << width;
    }
}

} // namespace
