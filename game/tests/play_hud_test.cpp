// Play's face of the HUD over the drawn HUD of the package: the places play
// names land on the layout's positions, the switches play sets reach the
// HUD's own flags, and labels beyond the HUD's eight are passed over.
#include <gtest/gtest.h>

#include "game/PlayHUDAdapter.h"
#include "hud_fixture.h"

namespace {

using qor::CPlayHUDAdapter;
using qor::IPlayHUD;

class PlayHUD : public playtest::CHUDTest {
protected:
    // The adapter over a new HUD of the packaged layout (it owns the HUD).
    CPlayHUDAdapter& MakeAdapter(float width)
    {
        mAdapter.reset();
        mAdapter = std::make_unique<CPlayHUDAdapter>(new HUD(mInput.get(), Services(width), &mResManager));
        return *mAdapter;
    }
    void TearDown() override
    {
        mAdapter.reset();
        CHUDTest::TearDown();
    }
    std::unique_ptr<CPlayHUDAdapter> mAdapter;
};

TEST_F(PlayHUD, PlacesLandOnTheLayoutsPositions)
{
    if (IsSkipped() || HasFatalFailure()) return;
    for (float width : {960.0f, 640.0f}) {
        CPlayHUDAdapter& a = MakeAdapter(width);
        const HUD& hud = *a.GetHUD();
        ASSERT_EQ(a.IsLargeScreen(), width == 960.0f);
        // The time-out messages' boxes are doubled by play on the large
        // layout; their positions are doubled here to match.
        const float k = a.IsLargeScreen() ? 2.0f : 1.0f;
        const struct {
            IPlayHUD::EPlace place;
            V2 position;
            V2 box;
        } cases[] = {
            {IPlayHUD::WaveTitle, hud.mWaveTitlePos, hud.mWaveTitleSize},
            {IPlayHUD::Score, hud.mScorePos, V2(0, 0)},
            {IPlayHUD::Bonus, hud.mShowboatBonusPos, V2(0, 0)},
            {IPlayHUD::Result, hud.mCenteredMessagePos, V2(0, 0)},
            {IPlayHUD::TimeExpired, V2(hud.mTimeExpiredPos.x * k, hud.mTimeExpiredPos.y * k), hud.mTimeExpiredSize},
            {IPlayHUD::OutOfBounds, V2(hud.mOutOfBoundsPos.x * k, hud.mOutOfBoundsPos.y * k), hud.mOutOfBoundsSize},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(int(c.place));
            EXPECT_EQ(a.PlacePosition(c.place).x, c.position.x);
            EXPECT_EQ(a.PlacePosition(c.place).y, c.position.y);
            EXPECT_EQ(a.GetBox(c.place).x, c.box.x);
            EXPECT_EQ(a.GetBox(c.place).y, c.box.y);
        }
        // The score's digits start where the layout puts the score.
        a.ShowMessage(HUD::HUD_LABEL_SCORE, "120", IPlayHUD::Score, V2(60, 25), 1);
        ASSERT_FALSE(hud.mNumberSprites[1].empty());
        ASSERT_TRUE(hud.mNumberSprites[1][0].first.IsOk());
        EXPECT_EQ(hud.mNumberSprites[1][0].first.Get()->GetPosition().x, hud.mScorePos.x);
        EXPECT_EQ(hud.mNumberSprites[1][0].first.Get()->GetPosition().y, hud.mScorePos.y);
        a.ShowMessage(HUD::HUD_LABEL_CENTERED, "time expired", IPlayHUD::TimeExpired, V2(200, 40), 7);
        EXPECT_TRUE(hud.mLabels[0].mText == HStr("TIME EXPIRED"));
        EXPECT_EQ(hud.mLabels[0].mAlpha, 1.0f);
        a.HideMessage(HUD::HUD_LABEL_CENTERED);
        EXPECT_EQ(hud.mLabels[0].mAlpha, 0.0f);
        // Beyond the eight labels nothing happens.
        a.ShowMessage(8, "lost", IPlayHUD::Result, V2(10, 10), 7);
        a.HideMessage(99);
    }
}

TEST_F(PlayHUD, PlaySwitchesAndPointsReachTheHUD)
{
    if (IsSkipped() || HasFatalFailure()) return;
    EXPECT_TRUE(MakeAdapter(640.0f).IsWideDisplay());
    EXPECT_FALSE(MakeAdapter(480.0f).IsWideDisplay()) << "wider than 480, not 480 itself";
    CPlayHUDAdapter& b = MakeAdapter(640.0f);
    HUD& h = *b.GetHUD();

    const struct {
        std::uint32_t asked;
        HUD::EGlowStates got;
    } glows[] = {{0, HUD::GLOW_OFF}, {1, HUD::GLOW_PULSE}, {2, HUD::GLOW_ON}, {7, HUD::GLOW_ON}};
    for (const auto& g : glows) {
        b.SetGlowState(g.asked);
        EXPECT_EQ(h.GetGlowState(), g.got) << g.asked;
    }
    h.mLabelElapsed[HUD::HUD_LABEL_MULTIPLIER] = 1.5f;
    h.mLabelDuration[HUD::HUD_LABEL_MULTIPLIER] = 2.0f;
    b.SetMultiplierPhase(4);
    EXPECT_EQ(h.mMultFadeStep, 4u);
    EXPECT_EQ(b.GetMultiplierPhase(), 4u);
    EXPECT_EQ(h.mLabelElapsed[HUD::HUD_LABEL_MULTIPLIER], 0.0f) << "a new phase times afresh";
    EXPECT_EQ(h.mLabelDuration[HUD::HUD_LABEL_MULTIPLIER], 2.0f) << "the hold time stays";
    b.SetMultiplierHold(true);
    EXPECT_TRUE(h.mMultCountdownHeld);
    b.SetShowboatPanel(true, true);
    EXPECT_TRUE(h.mShotScoreShown);
    EXPECT_TRUE(h.mShowboatMoving);
    b.SetShowboatPanel(false, false);
    EXPECT_FALSE(h.mShotScoreShown || h.mShowboatMoving);
    b.SetShooting(true);
    EXPECT_TRUE(h.mShootingPhase);

    EXPECT_EQ(b.GetPoint("patchMessagePos").x, h.mPatchMessagePos.x);
    EXPECT_EQ(b.GetPoint("patchBonusSpeed").y, h.mPatchBonusSpeed.y);
    EXPECT_EQ(b.GetPoint("noSuchPos").x, 0.0f);
    EXPECT_EQ(b.GetPoint(nullptr).y, 0.0f);

    // A flying message keeps its own target and speed.
    qor::TPatchMessage m;
    m.mLabel = HUD::HUD_LABEL_SCORE_GAINED;
    m.mText = "250";
    m.mPosition = V2(300, 200);
    m.mSize = V2(60, 25);
    m.mFontSlot = 1;
    m.mTime = 2.0f;
    m.mTarget = V2(40, 20);
    m.mSpeed = V2(500, 300);
    b.ShowFlyingMessage(m);
    EXPECT_EQ(h.mScoreGainedMove.mStart.x, 300.0f);
    EXPECT_EQ(h.mScoreGainedMove.mTarget.y, 20.0f);
    EXPECT_EQ(h.mScoreGainedMove.mSpeed.x, 500.0f);
    m.mLabel = -1;
    b.ShowFlyingMessage(m);
}

} // namespace
