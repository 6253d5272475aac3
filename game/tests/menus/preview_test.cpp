// The game preview: the opponent's name, logo and radial backdrop, the
// blinking prompt.
#include "game/menus/ZFGamePreview.h"
#include "gui/MultiPicture.h"
#include "menu_fixture.h"

namespace menutest {
namespace {

// Plays the preview screen against a chosen opponent and reads back the team name from the
// settings and the slides of the logo and the backdrop. The team names come from a small
// configuration handed over at construction, whereas the opponent is looked up through the game
// modes while the screen runs. A test therefore sets the opponent first and then steps the screen
// once to see the result.
class PreviewTest : public MenuTest {
protected:
    PreviewTest()
    {
        Add("multipicture", "PreviewTeamLogo");
        Add("multipicture", "PreviewRadial");
        Add("touchbutton", "TapToBegin");
    }
    // The wave test plays the team after the player's.
    void Opponent(std::uint32_t team, std::uint32_t teams = 4)
    {
        mTeams.mTeams = teams;
        // Stores the team before the opponent, wrapping round: opponent 0 of 4 gives (0 + 3) % 4 =
        // 3. Adding the team count before subtracting keeps the unsigned value from running below
        // zero.
        mSettings.SetTReal(HStr("selected_team"), static_cast<float>((team + teams - 1) % teams));
        ASSERT_EQ(mModes.GetCurrentModeOpponentTeam(), team);
    }
    unsigned Slide(const char* name) { return As<gui::CMultiPicture>(name)->GetShownSlide(); }
    std::string TeamName() { return mSettings.GetString(HStr("team_name")); }

    // The third team has a rink flag and no name, which is why opponent 2 is expected with an
    // empty name and radial slide 1.
    guitest::CTextDoc mConfig{"{ .teams [ { .name Irons } { .name Kodiaks } { .rink_flag 1 } { .name Redtails } ] }"};
};

TEST_F(PreviewTest, TheOpponentsNameLogoAndRadialFollowTheCurrentMode)
{
    CZFGamePreview preview(mHost, mConfig.Root());
    ASSERT_EQ(preview.GetTeamNames().size(), 4u);
    struct TCase {
        std::uint32_t mOpponent;
        const char* mName;
        unsigned mRadial;
    };
    // Opponent 0 comes after the flagged team to show that the radial goes back to slide 0.
    const TCase cases[] = {{1, "kodiaks", 0}, {3, "redtails", 0}, {2, "", 1}, {0, "irons", 0}};
    preview.OnEnter();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mOpponent);
        Opponent(c.mOpponent);
        Step(preview);
        EXPECT_STRCASEEQ(TeamName().c_str(), c.mName);
        EXPECT_EQ(Slide("PreviewTeamLogo"), c.mOpponent);
        EXPECT_EQ(Slide("PreviewRadial"), c.mRadial);
    }
}

TEST_F(PreviewTest, AnOpponentBeyondTheNamedTeamsIsNamedASpaceAndGetsNoLogo)
{
    CZFGamePreview preview(mHost, mConfig.Root());
    preview.OnEnter();
    // Puts slide 3 on the logo first, so that it can be seen to stay when team 6 of 8 has no entry
    // among the four names.
    Opponent(3);
    Step(preview);
    Opponent(6, 8);
    Step(preview);
    EXPECT_EQ(TeamName(), " ");
    EXPECT_EQ(Slide("PreviewTeamLogo"), 3u) << "the last logo shown stays";
    EXPECT_EQ(Slide("PreviewRadial"), 0u);
}

TEST_F(PreviewTest, WithoutTeamsTheScreenStaysAsOpenedButTheSoundPlays)
{
    // The list may be absent, of the wrong type or empty, and all three count as no teams.
    for (const char* config : {"{ }", "{ .teams 3 }", "{ .teams [ ] }"}) {
        SCOPED_TRACE(config);
        guitest::CTextDoc doc(config);
        CZFGamePreview preview(mHost, doc.Root());
        EXPECT_TRUE(preview.GetTeamNames().empty());
        mHost.mLog.clear();
        preview.OnEnter();
        Step(preview, 40);
        EXPECT_EQ(mHost.Count("sound sound/wav/menu_option.wav"), 1u);
        EXPECT_STREQ(mSettings.GetString(HStr("team_name")), "");
        EXPECT_EQ(Alpha("TapToBegin"), 1.0f) << "no blinking";
    }
}

TEST_F(PreviewTest, ThePromptHoldsElevenUpdatesAndReenteringRestartsIt)
{
    CZFGamePreview preview(mHost, mConfig.Root());
    Opponent(1);
    for (int visit = 0; visit < 2; ++visit) {
        // The first visit ends with the prompt already fading, and only an exact 1 is held, so the
        // alpha is put back by hand.
        SetAlpha("TapToBegin", 1.0f);
        preview.OnEnter();
        int held = 0;
        // The twelfth update starts the fade, since a hold of 500 ms lasts 500 / 50 + 1 = 11
        // updates. Getting 11 again on the second visit shows that entering clears the timer.
        for (Step(preview); Alpha("TapToBegin") == 1.0f; Step(preview)) ++held;
        EXPECT_EQ(held, 11);
        preview.OnLeave();
    }
}

} // namespace
} // namespace menutest
