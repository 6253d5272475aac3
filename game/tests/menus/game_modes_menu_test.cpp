// The game modes menu: the endurance lock and its reveal, the difficulty
// locks per mode, and the mode and lives a difficulty state stores.
#include "game/menus/ZFGameModesMenu.h"
#include "gui/TouchButton.h"
#include "menu_fixture.h"

namespace menutest {
namespace {

// The menu works from the host's state name, the progress in mModes and the endurance_unlocked
// key. A test sets these, steps the menu and checks the controls through the helpers below.
class GameModesMenuTest : public MenuTest {
protected:
    GameModesMenuTest()
    {
        for (const char* b :
             {"ChallengeButton", "TimeAttackButton", "EnduranceButton", "RookieButton", "ProButton", "HardcoreButton"})
            Add("touchbutton", b);
        // Animated alphas, as the layout has them: a shown value set at once
        // leaves the stored one; a written value glides.
        Add("picture", "EndurancePicture", ".animation { .alpha [ linear 500 ] }");
        Add("label", "EnduranceLabel", ".animation { .alpha [ linear 500 ] }");
        // Starts invisible, so a locked entry passes only if the menu itself shows the lock.
        Add("picture", "EnduranceLock", ".alpha 0");
        for (const char* p : {"RookieButtonPicture", "ProButtonPicture", "HardcoreButtonPicture"}) Add("picture", p);
        mHost.mState = "GameModes";
    }
    bool Enabled(const char* b) { return As<gui::CTouchButton>(b)->IsEnabled(); }
    // Locked and disabled are separate: a locked difficulty is dimmed and out of the focus but
    // stays enabled, while the locked endurance entry is disabled.
    bool Locked(const char* b) { return As<gui::CTouchButton>(b)->IsDimmed(); }
    bool ShowsEnduranceLocked()
    {
        // Reads the shown alpha, not the stored one, because the locked look is set at once and
        // leaves the stored value as it was.
        return !Enabled("EnduranceButton") && ShownAlpha("EnduranceLock") == 1.0f &&
               ShownAlpha("EndurancePicture") == 0.2f && !Focusable("EndurancePicture") &&
               ShownAlpha("EnduranceLabel") == 0.2f;
    }
    int Unlocked() { return mSettings.GetInt(HStr("endurance_unlocked")); }
    void SetUnlocked(int v) { mSettings.SetInt(HStr("endurance_unlocked"), v); }

    CZFGameModesMenu mMenu{mHost};
};

TEST_F(GameModesMenuTest, AFreshGameShowsEnduranceLockedInEveryUpdateWhateverTheKeySays)
{
    // No challenge has been reached, so not even the keys 2 and 3, which matter once one has, may
    // open the entry, and the menu must leave the key unchanged.
    for (int key : {0, 2, 3}) {
        SCOPED_TRACE(key);
        SetUnlocked(key);
        mMenu.OnEnter();
        // Checked after each of the 30 updates, past the point where a due reveal would come, so
        // even a single update with the entry open fails.
        for (int update = 1; update <= 30; ++update) {
            Step(mMenu);
            ASSERT_TRUE(ShowsEnduranceLocked()) << "update " << update;
        }
        EXPECT_EQ(Unlocked(), key);
        EXPECT_EQ(mHost.Count("ingame"), 0u);
    }
}

TEST_F(GameModesMenuTest, TheRevealWaitsOneSecondInGameModesThenHappensOnceAndLaterVisitsShowItOpen)
{
    // Progress in one difficulty slot is enough. Key 2 marks the reveal as due, and 3, stored when
    // it happens, as done.
    mModes.mChallenge.mLastChallengeReached[0] = 1;
    SetUnlocked(2);
    mMenu.OnEnter();
    // Twenty updates bring the wait to exactly 1000 and the entry is still locked; the reveal
    // comes with the next update in this state.
    Step(mMenu, 20);
    EXPECT_TRUE(ShowsEnduranceLocked());
    EXPECT_EQ(mMenu.GetUnlockTime(), 1000u);
    // A difficulty state pauses the wait; it does not restart it.
    mHost.mState = "ChallengeDifficulty";
    Step(mMenu, 5);
    EXPECT_EQ(mMenu.GetUnlockTime(), 1000u);
    mHost.mState = "GameModes";
    Step(mMenu);
    EXPECT_EQ(mHost.Count("ingame 49 1.0"), 1u);
    EXPECT_TRUE(Enabled("EnduranceButton"));
    EXPECT_EQ(ShownAlpha("EnduranceLock"), 0.0f);
    EXPECT_EQ(Alpha("EndurancePicture"), 1.0f) << "written, so it fades in";
    EXPECT_EQ(Alpha("EnduranceLabel"), 1.0f);
    EXPECT_TRUE(Focusable("EndurancePicture"));
    EXPECT_EQ(Unlocked(), 3);
    Step(mMenu, 30);
    EXPECT_EQ(mHost.Count("ingame"), 1u) << "once";

    // The next visit opens the entry in the entry-sound update.
    Add("touchbutton", "EnduranceButton");
    Add("picture", "EnduranceLock");
    // Closed by hand before the new visit, so an open button below can only be the menu's doing.
    EnableMenuButton(Get("EnduranceButton"), false);
    mMenu.OnLeave();
    mMenu.OnEnter();
    // Four updates leave the button closed and the fifth opens it, with no second wait of 1000.
    Step(mMenu, 4);
    EXPECT_FALSE(Enabled("EnduranceButton"));
    Step(mMenu);
    EXPECT_TRUE(Enabled("EnduranceButton"));
    EXPECT_EQ(ShownAlpha("EnduranceLock"), 0.0f);
}

TEST_F(GameModesMenuTest, LeavingTheMenuRestartsTheRevealWait)
{
    mModes.mChallenge.mLastChallengeReached[0] = 2;
    SetUnlocked(2);
    mMenu.OnEnter();
    // Fifteen updates leave the wait short of its end. Had they been kept, six more would reveal
    // the entry; after re-entering it takes the full twenty-one.
    Step(mMenu, 15);
    mMenu.OnLeave();
    mMenu.OnEnter();
    EXPECT_EQ(mMenu.GetUnlockTime(), 0u);
    Step(mMenu, 20);
    EXPECT_EQ(Unlocked(), 2);
    Step(mMenu);
    EXPECT_EQ(Unlocked(), 3);
}

TEST_F(GameModesMenuTest, EachDifficultyStateLocksByItsModeAndStoresModeAndLives)
{
    // The highest difficulty differs per mode, 2, 1 and 0, so a lock read from the wrong mode
    // shows up.
    mModes.mChallenge.mLastDifficultyUnlocked = 2;
    mModes.mTimeAttack.mLastDifficultyUnlocked = 1;
    mModes.mEndurance.mLastDifficultyUnlocked = 0;
    struct TCase {
        const char* mState;
        const char* mChosen;
        int mMode;
        const char* mLives;
        bool mProOpen, mHardcoreOpen;
    };
    const TCase cases[] = {
        {"ChallengeDifficulty", "ChallengeButton", 0, "4", true, true},
        {"TimeAttackDifficulty", "TimeAttackButton", 1, "4", true, false},
        {"EnduranceDifficulty", "EnduranceButton", 2, "5", false, false},
    };
    // One visit serves all rows, so each state must undo what the previous one disabled or locked.
    mMenu.OnEnter();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mState);
        mHost.mState = c.mState;
        Step(mMenu);
        for (const char* b : {"ChallengeButton", "TimeAttackButton", "EnduranceButton"})
            EXPECT_EQ(Enabled(b), std::string(b) != c.mChosen) << b;
        EXPECT_EQ(mSettings.GetInt(HStr("mode_id")), c.mMode);
        EXPECT_STREQ(mSettings.GetString(HStr("life_count")), c.mLives);
        const bool open[3] = {true, c.mProOpen, c.mHardcoreOpen};
        const char* buttons[3] = {"RookieButton", "ProButton", "HardcoreButton"};
        const char* locks[3] = {"RookieButtonPicture", "ProButtonPicture", "HardcoreButtonPicture"};
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(Locked(buttons[d]), !open[d]) << buttons[d];
            EXPECT_EQ(Focusable(buttons[d]), open[d]) << buttons[d];
            EXPECT_EQ(Alpha(locks[d]), open[d] ? 0.0f : 1.0f) << locks[d];
            EXPECT_TRUE(Enabled(buttons[d])) << "locks never disable a difficulty";
        }
    }
}

TEST_F(GameModesMenuTest, CheckLocksOfAnUnknownModeLocksProAndHardcoreAndSkipsAPairWithAMissingControl)
{
    // Progress 2 would open all three difficulties for mode 0, so the locks below come from the
    // unknown mode.
    mModes.mChallenge.mLastDifficultyUnlocked = 2;
    mMenu.CheckLocks(3);
    EXPECT_FALSE(Locked("RookieButton"));
    EXPECT_TRUE(Locked("ProButton"));
    EXPECT_TRUE(Locked("HardcoreButton"));

    mHost.mControls.erase("hardcorebuttonpicture");
    mMenu.CheckLocks(0);
    EXPECT_FALSE(Locked("ProButton"));
    EXPECT_TRUE(Locked("HardcoreButton")) << "its pair is incomplete, so it is left as it was";
}

TEST_F(GameModesMenuTest, AMissingModeButtonLeavesTheModeButtonsButStillStoresTheChoice)
{
    mHost.mControls.erase("timeattackbutton");
    // Enabled beforehand, since this state would otherwise disable the chosen button; staying
    // enabled shows the mode buttons are switched all together or not at all.
    EnableMenuButton(Get("ChallengeButton"), true);
    mHost.mState = "ChallengeDifficulty";
    mMenu.OnEnter();
    Step(mMenu);
    EXPECT_TRUE(Enabled("ChallengeButton"));
    EXPECT_EQ(mSettings.GetInt(HStr("mode_id")), 0);
}

} // namespace
} // namespace menutest
