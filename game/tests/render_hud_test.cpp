// The packaged HUD behind the face the frame's presentation of play draws
// through: layout points named by their "hud.config" keys, the moving
// label's target and speed, the four switches, the message phase and the
// display's width.
#include "game/BrevinarRenderHUD.h"
#include "hud_fixture.h"

namespace {

using playtest::CHUDTest;

using RenderHUD = CHUDTest;

TEST_F(RenderHUD, LabelsTakeTheirPlacesFromTheLayoutByKey)
{
    HUD& hud = Make(960.0f);
    qor::CBrevinarRenderHUD face(hud);
    EXPECT_EQ(face.Point("scoreFinalPos"), V2(24, 64));
    EXPECT_EQ(face.Point("noSuchKey"), V2(0, 0));
    EXPECT_EQ(face.Point(nullptr), V2(0, 0));
    face.ShowMessage(6, "120", "scoreGainedPos", V2(120, 50), 12, 2.0f, "scoreFinalPos", "scoreGainedSpeed");
    EXPECT_EQ(hud.mLabels[6].mText, HStr("120"));
    EXPECT_EQ(hud.mScoreGainedMove.mCurrent, V2(440, 300));
    EXPECT_EQ(hud.mScoreGainedMove.mTarget, V2(24, 64));
    EXPECT_EQ(hud.mScoreGainedMove.mSpeed, V2(600, 500));
    face.HideMessage(6);
    EXPECT_EQ(hud.mLabels[6].mAlpha, 0.0f);
    // Labels, parts and glow states past the HUD's are passed over.
    face.ShowMessage(8, "X", "scoreFinalPos", V2(1, 1), 1, 0.0f, nullptr, nullptr);
    face.SetHUDAlpha(13, 1.0f);
    EXPECT_EQ(face.GetHUDAlpha(13), 0.0f);
    face.SetGlowState(7);
}

TEST_F(RenderHUD, SwitchesPhaseTimerAndDisplayWidth)
{
    HUD& hud = Make(960.0f);
    qor::CBrevinarRenderHUD face(hud);
    EXPECT_TRUE(face.IsHighRes());
    EXPECT_TRUE(face.IsWideDisplay());
    face.SetShown({true, false, true, true});
    EXPECT_TRUE(hud.mControlsShown);
    EXPECT_FALSE(hud.mTopBarShown);
    EXPECT_TRUE(hud.mTimerShown);
    EXPECT_TRUE(hud.mTimerWarning);
    const qor::IRenderHUD::TShown back = face.GetShown();
    EXPECT_TRUE(back.mPlayParts && !back.mTimerAllowed && back.mTimerWanted && back.mTimerWarning);
    hud.mLabelElapsed[2] = 0.7f;
    face.SetMessagePhase(5);
    EXPECT_EQ(face.GetMessagePhase(), 5u);
    EXPECT_EQ(hud.mLabelElapsed[2], 0.0f) << "the phase starts its timing afresh";
    face.SetTimerText("45:67");
    EXPECT_EQ(hud.mTimerText, HStr("45:67"));
    face.SetHUDAlpha(0, 0.5f);
    EXPECT_FLOAT_EQ(face.GetHUDAlpha(0), 0.5f);

    HUD& small = Make(961.0f);
    qor::CBrevinarRenderHUD other(small);
    EXPECT_FALSE(other.IsHighRes()) << "exactly 960 pixels";
    EXPECT_TRUE(other.IsWideDisplay());
    HUD& narrow = Make(480.0f);
    EXPECT_FALSE(qor::CBrevinarRenderHUD(narrow).IsWideDisplay());
}

} // namespace
