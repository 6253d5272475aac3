// The continue screen: each entry available exactly while its mode has a
// saved game.
#include "game/menus/ZFContinueGameModes.h"
#include "gui/TouchButton.h"
#include "menu_fixture.h"

namespace menutest {
namespace {

// Builds a button, a picture and a label per mode and checks the three as one unit, since the
// screen switches them together.
class ContinueTest : public MenuTest {
protected:
    ContinueTest()
    {
        for (const char* mode : {"Challenge", "Endurance"}) {
            Add("touchbutton", std::string(mode) + "Button");
            Add("picture", std::string(mode) + "Picture");
            Add("label", std::string(mode) + "Label");
        }
    }
    void ExpectEntry(const std::string& mode, bool available)
    {
        SCOPED_TRACE(mode);
        // An entry without a saved game is faded to 0.2, not hidden, and its button and picture
        // also lose the focus.
        const float alpha = available ? 1.0f : 0.2f;
        for (const char* part : {"Button", "Picture", "Label"}) EXPECT_EQ(Alpha(mode + part), alpha) << part;
        EXPECT_EQ(Focusable(mode + "Button"), available);
        EXPECT_EQ(Focusable(mode + "Picture"), available);
        EXPECT_EQ(As<gui::CTouchButton>(mode + "Button")->IsEnabled(), available);
        EXPECT_EQ(Get(mode + "Button")->GetPropertyBool(kMenuPropEnabled), available);
    }
    CZFContinueGameModes mScreen{mHost};
};

TEST_F(ContinueTest, EachEntryFollowsItsModesSavedGameFromTheNextUpdate)
{
    struct TCase {
        bool mChallenge, mEndurance;
    };
    // The last row repeats the first after both entries were open, so closing an entry again is
    // covered as well as opening it.
    const TCase cases[] = {{false, false}, {false, true}, {true, false}, {true, true}, {false, false}};
    // Entered once for all rows: the flags change between updates, and a single Step must pick
    // them up.
    mScreen.OnEnter();
    for (const TCase& c : cases) {
        mModes.mChallenge.mGameSaved = c.mChallenge;
        mModes.mEndurance.mGameSaved = c.mEndurance;
        Step(mScreen);
        ExpectEntry("Challenge", c.mChallenge);
        ExpectEntry("Endurance", c.mEndurance);
    }
}

TEST_F(ContinueTest, AMissingButtonOrPictureLeavesTheScreenButTheSoundStillPlays)
{
    for (const char* missing : {"endurancebutton", "challengepicture"}) {
        SCOPED_TRACE(missing);
        // Held here and put back at the end of the pass, so each pass lacks just one control.
        auto kept = std::move(mHost.mControls[missing]);
        mHost.mControls.erase(missing);
        // 0.7 is neither of the two values the screen writes, so keeping it shows the entries were
        // left alone.
        SetAlpha("ChallengeLabel", 0.7f);
        mHost.mLog.clear();
        mScreen.OnEnter();
        Step(mScreen, 5);
        EXPECT_EQ(Alpha("ChallengeLabel"), 0.7f);
        EXPECT_EQ(mHost.Count("sound sound/wav/menu_option.wav"), 1u);
        mHost.mControls[missing] = std::move(kept);
    }
    // Labels are optional.
    mHost.mControls.erase("endurancelabel");
    Step(mScreen);
    // The label still held 0.7 from the loop, so 0.2 proves the update wrote the entries with a
    // label gone.
    EXPECT_EQ(Alpha("ChallengeLabel"), 0.2f);
}

} // namespace
} // namespace menutest
