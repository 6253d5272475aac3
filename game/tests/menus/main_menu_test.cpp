// The main menu: the keys it prepares, the loading screens it draws and
// the continue button.
#include "game/menus/ZFMainMenu.h"
#include "menu_fixture.h"

namespace menutest {
namespace {

// Drives one main menu through enter, update and leave, and checks what it leaves in the settings
// and on the one control added here. The menu belongs to the fixture and is built on the base
// class's host, so a test may enter it more than once and see what it carries from visit to visit.
// The button has to exist before a test reads it, because Alpha and Focusable go straight through
// the pointer that the lookup returns.
class MainMenuTest : public MenuTest {
protected:
    MainMenuTest() { Add("touchbutton", "ContinueButton"); }
    CZFMainMenu mMenu{mHost};
};

TEST_F(MainMenuTest, EnteringResetsTheSkatesAndStoresTheCrossSellCount)
{
    // Seeded with 1 so that the 4 read back can only have been written by OnEnter.
    for (const char* key : {"challenge_skate", "timeattack_skate", "endurance_skate"}) mSettings.SetInt(HStr(key), 1);
    mMenu.OnEnter();
    for (const char* key : {"challenge_skate", "timeattack_skate", "endurance_skate"})
        EXPECT_EQ(mSettings.GetInt(HStr(key)), 4) << key;
    EXPECT_STREQ(mSettings.GetString(HStr("more_games_count")), "0");
    EXPECT_TRUE(mHost.mLog.empty()) << "no entry sound";
}

TEST_F(MainMenuTest, EveryUpdateDrawsTheNextLoadingScreenFromOneSequenceAcrossVisits)
{
    // The first four values belong to the first visit and the last four to the second. A sequence
    // restarted on entry would give 0 in fifth place instead of 3.
    const int expected[] = {0, 3, 8, 1, 3, 6, 10, 2};
    std::vector<int> drawn;
    mMenu.OnEnter();
    for (int i = 0; i < 4; ++i) {
        Step(mMenu);
        drawn.push_back(mSettings.GetInt(HStr("loading_id")));
    }
    mMenu.OnLeave();
    mMenu.OnEnter();
    for (int i = 0; i < 4; ++i) {
        Step(mMenu);
        drawn.push_back(mSettings.GetInt(HStr("loading_id")));
    }
    EXPECT_EQ(drawn, std::vector<int>(std::begin(expected), std::end(expected)));
    for (int i = 0; i < 500; ++i) {
        Step(mMenu);
        const int id = mSettings.GetInt(HStr("loading_id"));
        ASSERT_TRUE(id >= 0 && id <= 12) << id;
    }
}

TEST_F(MainMenuTest, TheContinueButtonShowsOnlyForASavedChallengeOrEndurance)
{
    struct TCase {
        bool mChallenge, mEndurance, mTimeAttack;
        bool mShown;
    };
    const TCase cases[] = {
        {false, false, false, false},
        {false, false, true, false},
        {true, false, false, true},
        {false, true, false, true},
    };
    mMenu.OnEnter();
    // The rows share one visit, so the button has to follow the saved flags at each update and not
    // just on entry.
    for (const TCase& c : cases) {
        mModes.mChallenge.mGameSaved = c.mChallenge;
        mModes.mEndurance.mGameSaved = c.mEndurance;
        mModes.mTimeAttack.mGameSaved = c.mTimeAttack;
        Step(mMenu);
        EXPECT_EQ(Alpha("ContinueButton"), c.mShown ? 1.0f : 0.0f);
        EXPECT_EQ(Focusable("ContinueButton"), c.mShown);
    }
}

TEST_F(MainMenuTest, WithoutTheGameModesOnlyTheLoadingScreenIsDrawn)
{
    mHost.mModes = nullptr;
    // Half alpha is neither the 1 of a shown button nor the 0 of a hidden one, so finding it
    // unchanged proves the button was not written.
    SetAlpha("ContinueButton", 0.5f);
    mMenu.OnEnter();
    Step(mMenu);
    EXPECT_EQ(mSettings.GetInt(HStr("loading_id")), 0);
    EXPECT_EQ(Alpha("ContinueButton"), 0.5f);
}

} // namespace
} // namespace menutest
