// The packaged HUD behind the face the frame's presentation of play draws
// through: layout points named by their "hud.config" keys, the moving
// label's target and speed, the four switches, the message phase and the
// display's width.
#include "game/BrevinarGame.h"
#include "game/BrevinarRenderHUD.h"
#include "game/PlayHUDAdapter.h"
#include "hud_fixture.h"
#include "play_test_access.h"

namespace {

using playtest::CHUDTest;

using RenderHUD = CHUDTest;

// The checks go both ways: what the face returns, and what its calls leave in the HUD's own
// members, which the test reads directly.
TEST_F(RenderHUD, LabelsTakeTheirPlacesFromTheLayoutByKey)
{
    HUD& hud = Make(960.0f);
    qor::CBrevinarRenderHUD face(hud);
    EXPECT_EQ(face.Point("scoreFinalPos"), V2(24, 64));
    // A key the layout lacks and a null key both give the origin, so a caller cannot tell a
    // missing point from one placed at (0, 0).
    EXPECT_EQ(face.Point("noSuchKey"), V2(0, 0));
    EXPECT_EQ(face.Point(nullptr), V2(0, 0));
    // Label 6 is the moving one. Its target key resolves to the same (24, 64) that Point gave
    // above, and its speed key to (600, 500), both kept in mScoreGainedMove.
    face.ShowMessage(6, "120", "scoreGainedPos", V2(120, 50), 12, 2.0f, "scoreFinalPos", "scoreGainedSpeed");
    EXPECT_EQ(hud.mLabels[6].mText, HStr("120"));
    EXPECT_EQ(hud.mScoreGainedMove.mCurrent, V2(440, 300));
    EXPECT_EQ(hud.mScoreGainedMove.mTarget, V2(24, 64));
    EXPECT_EQ(hud.mScoreGainedMove.mSpeed, V2(600, 500));
    // Hiding shows up as an alpha of zero on the label.
    face.HideMessage(6);
    EXPECT_EQ(hud.mLabels[6].mAlpha, 0.0f);
    // Labels, parts and glow states past the HUD's are passed over.
    face.ShowMessage(8, "X", "scoreFinalPos", V2(1, 1), 1, 0.0f, nullptr, nullptr);
    // The 1.0 written to part 13 is dropped, so reading that part back gives 0 and not the value
    // just set.
    face.SetHUDAlpha(13, 1.0f);
    EXPECT_EQ(face.GetHUDAlpha(13), 0.0f);
    // There is no value to compare here: the call only has to return.
    face.SetGlowState(7);
}

TEST_F(RenderHUD, SwitchesPhaseTimerAndDisplayWidth)
{
    HUD& hud = Make(960.0f);
    qor::CBrevinarRenderHUD face(hud);
    EXPECT_TRUE(face.IsHighRes());
    EXPECT_TRUE(face.IsWideDisplay());
    // The fields run mPlayParts, mTimerAllowed, mTimerWanted, mTimerWarning. The lone false ties
    // mTimerAllowed to mTopBarShown, while mPlayParts reaches mControlsShown and mTimerWanted
    // reaches mTimerShown.
    face.SetShown({true, false, true, true});
    EXPECT_TRUE(hud.mControlsShown);
    EXPECT_FALSE(hud.mTopBarShown);
    EXPECT_TRUE(hud.mTimerShown);
    EXPECT_TRUE(hud.mTimerWarning);
    // The switches are read back through the face too, so the mapping has to hold in both
    // directions.
    const qor::IRenderHUD::TShown back = face.GetShown();
    EXPECT_TRUE(back.mPlayParts && !back.mTimerAllowed && back.mTimerWanted && back.mTimerWarning);
    // A time other than zero is planted first; without it the reset made by SetMessagePhase could
    // not be seen.
    hud.mLabelElapsed[2] = 0.7f;
    face.SetMessagePhase(5);
    EXPECT_EQ(face.GetMessagePhase(), 5u);
    EXPECT_EQ(hud.mLabelElapsed[2], 0.0f) << "the phase starts its timing afresh";
    face.SetTimerText("45:67");
    EXPECT_EQ(hud.mTimerText, HStr("45:67"));
    face.SetHUDAlpha(0, 0.5f);
    EXPECT_FLOAT_EQ(face.GetHUDAlpha(0), 0.5f);

    // One pixel more than 960 ends high resolution but not the wide display, so the two answers
    // follow different rules.
    HUD& small = Make(961.0f);
    qor::CBrevinarRenderHUD other(small);
    EXPECT_FALSE(other.IsHighRes()) << "exactly 960 pixels";
    EXPECT_TRUE(other.IsWideDisplay());
    HUD& narrow = Make(480.0f);
    EXPECT_FALSE(qor::CBrevinarRenderHUD(narrow).IsWideDisplay());
}

// Each load gives the module a new drawn HUD: the frame's face is made
// over that same HUD (what OnRender writes reaches the HUD play drives) and
// goes with it; a stand-in HUD with nothing drawn leaves a face adopted
// apart alone.
TEST_F(RenderHUD, TheFramesFaceIsOverTheAdoptedHUDOfEachLoad)
{
    if (IsSkipped() || HasFatalFailure()) return;
    qor::CBrevinarGame game;
    // Two loads with different clock texts: the second pass fails if the face still writes to the
    // HUD of the first load.
    for (const char* clock : {"45:67", "12:03"}) {
        // The test keeps a plain pointer so it can look into the adapter's HUD after the game has
        // taken it, and never deletes it.
        auto* adapter = new qor::CPlayHUDAdapter(new HUD(mInput.get(), Services(960.0f), &mResManager));
        game.AdoptHUD(adapter);
        // An assert and not an expect, because the next line dereferences the face.
        ASSERT_NE(qor::TPlayTestAccess::RenderHUD(game), nullptr) << clock;
        qor::TPlayTestAccess::RenderHUD(game)->SetTimerText(clock);
        EXPECT_EQ(adapter->GetHUD()->mTimerText, HStr(clock));
        qor::TPlayTestAccess::RenderHUD(game)->SetShown({true, true, true, false});
        EXPECT_TRUE(adapter->GetHUD()->mTopBarShown && adapter->GetHUD()->mControlsShown) << clock;
    }
    game.AdoptHUD(nullptr);
    EXPECT_EQ(qor::TPlayTestAccess::RenderHUD(game), nullptr) << "the face goes with its HUD";

    // Every method is empty or returns a zero value, since this face is only ever compared by
    // address.
    struct CStandIn final : qor::IRenderHUD {
        void ShowMessage(std::uint32_t, const char*, const char*, qor::GVec2<float>, std::uint32_t, float, const char*,
                         const char*) override
        {}
        void HideMessage(std::uint32_t) override {}
        void HideInGameMessages() override {}
        void SetHUDAlpha(std::uint32_t, float) override {}
        float GetHUDAlpha(std::uint32_t) const override { return 0.0f; }
        void SetGlowState(std::uint32_t) override {}
        void SetMessagePhase(std::uint32_t) override {}
        std::uint32_t GetMessagePhase() const override { return 0; }
        void SetTimerText(const char*) override {}
        void SetShown(const TShown&) override {}
        TShown GetShown() const override { return {}; }
        bool IsHighRes() const override { return false; }
        bool IsWideDisplay() const override { return false; }
        void Render(float) override {}
        void AddTimerSprites(float) override {}
    };
    auto* standIn = new CStandIn();
    game.AdoptRenderHUD(standIn);
    game.AdoptHUD(new qor::CPlayHUDAdapter(new HUD(mInput.get(), Services(960.0f), &mResManager)));
    EXPECT_NE(qor::TPlayTestAccess::RenderHUD(game), standIn) << "a drawn HUD brings its own face";
    // Clears the HUD and the face that came with it, so the next case starts with neither.
    game.AdoptHUD(nullptr);
    game.AdoptRenderHUD(standIn = new CStandIn());
    // This HUD implements the play interface directly and is no CPlayHUDAdapter, so it holds no
    // drawn HUD for a face to be made over.
    struct CNoDrawing final : qor::IPlayHUD {
        void ShowMessage(std::uint32_t, const char*, EPlace, qor::GVec2<float>, std::uint32_t) override {}
        void HideMessage(std::uint32_t) override {}
        void SetGlowState(std::uint32_t) override {}
        void SetMultiplierPhase(std::uint32_t) override {}
        std::uint32_t GetMultiplierPhase() const override { return 0; }
        void SetMultiplierHold(bool) override {}
        void SetShowboatPanel(bool, bool) override {}
        void SetShooting(bool) override {}
        bool IsLargeScreen() const override { return false; }
        qor::GVec2<float> GetBox(EPlace) const override { return {0.0f, 0.0f}; }
        bool IsWideDisplay() const override { return false; }
        qor::GVec2<float> GetPoint(const char*) const override { return {0.0f, 0.0f}; }
        void ShowFlyingMessage(const qor::TPatchMessage&) override {}
    };
    game.AdoptHUD(new CNoDrawing());
    EXPECT_EQ(qor::TPlayTestAccess::RenderHUD(game), standIn);
    // The same null that removed the face earlier leaves this one, because it was adopted by its
    // own call and did not come with a HUD.
    game.AdoptHUD(nullptr);
    EXPECT_EQ(qor::TPlayTestAccess::RenderHUD(game), standIn) << "a face adopted apart stays";
}

} // namespace
