// The results screen: the result and record texts per mode, the rank text
// of the results, and the events of each mode in their order, each with its
// condition, its texts and the key it consumes, one per visit through the
// pop-up state and back.
#include "challenge_fixture.h"
#include "game/menus/ZFChallengeStats.h"
#include "gui/MultiPicture.h"

namespace menutest {
namespace {

class ChallengeStatsTest : public ChallengeScreenTest {
protected:
    ChallengeStatsTest()
    {
        for (const char* s : {"FirstStar", "SecondStar", "ThirdStar"}) Add("multipicture", s);
        Add("touchbutton", "PlayButton");
        Add("picture", "GreyRect");
        mHost.mTexts = {{"GREAT_WORK!", "GREAT WORK!"}, {"CHALLENGE_%d", "CHALLENGE %d"}};
        // Nothing pending: no skate shown yet, the best level stored.
        for (const char* k : {"challenge_skate", "timeattack_skate", "endurance_skate"}) mSettings.SetInt(HStr(k), 4);
        for (const char* m : {"challenge", "timeattack", "endurance"})
            for (const char* d : {"_rookie", "_pro", "_hardcore"})
                mSettings.SetInt(HStr((std::string("last_") + m + "_stars_achieved" + d).c_str()), 0);
        mHost.mState = "ChallengeStats";
        mStats.OnEnter();
    }

    // One visit of the results state: an update, then, when it opened the
    // pop-up, the way back. The events it fired, by their main text.
    std::vector<std::string> Visits(int n)
    {
        std::vector<std::string> shown;
        for (int i = 0; i < n; ++i) {
            const std::string back = mHost.mState;
            mHost.mLog.clear();
            Step(mStats);
            if (mHost.Count("state ") == 0) continue;
            const std::string alt = Text("unlock_text_alternative");
            shown.push_back(alt != " "                      ? alt
                            : Text("congrats_label") != " " ? Text("congrats_label")
                                                            : Text("unlock_text"));
            mHost.mState = back;
        }
        return shown;
    }
    void Reached(std::uint32_t challenge, std::uint32_t timeAttack)
    {
        mList.mChallenge.mLastChallengeReached[1] = challenge;
        mList.mTimeAttack.mLastChallengeReached[1] = timeAttack;
    }

    CZFChallengeStats mStats{mHost, res::CResLock()};
};

TEST_F(ChallengeStatsTest, RankTextsOfTheResults)
{
    struct TRank {
        std::uint32_t mRank;
        const char* mResults;
        const char* mMenu;
    };
    for (const TRank& c : {TRank{0, "-", "-"}, TRank{999, "999", "999"}, TRank{1000, "1K+", "1K+"},
                           TRank{1050, "1.0K+", "1K+"}, TRank{2000, "2.0K+", "2K+"}, TRank{1500, "1.5K+", "1.5K+"},
                           TRank{10500, "10K+", "10K+"}, TRank{1000000, "1M+", "1M+"}, TRank{2000000, "2.0M+", "2M+"},
                           TRank{999999, "999K+", "999K+"}, TRank{4294967295u, "429M+", "429M+"}}) {
        EXPECT_STREQ(CZFChallengeStats::GetPlayerRank(c.mRank).c_str(), c.mResults) << c.mRank;
        EXPECT_STREQ(RankText(c.mRank, ERankRule::Menu).c_str(), c.mMenu) << c.mRank;
    }
    char key[40] = "last_challenge_stars_achieved";
    mSettings.SetInt(HStr("last_challenge_stars_achieved_hardcore"), 2);
    EXPECT_EQ(mStats.GetSkateData(key, sizeof key, 2), 2);
    EXPECT_STREQ(key, "last_challenge_stars_achieved_hardcore");
    char shortKey[8] = "abc";
    (void)mStats.GetSkateData(shortKey, sizeof shortKey, 7);
    EXPECT_STREQ(shortKey, "abc_roo") << "cut to the buffer; other difficulties are rookie";
}

TEST_F(ChallengeStatsTest, ResultTextsPerMode)
{
    Records("{ .challenge { .records [ [ ] [ 0 8000 ] [ ] ] } .timeattack { .records [ [ ] [ 83450 ] [ ] ] }"
            "  .endurance { .records [ 0 31000 0 ] } }");
    Reached(1, 0);
    mSettings.SetInt(HStr("last_challenge_reached"), 1);
    mSettings.SetInt(HStr("last_timeattack_challenge_reached"), 0);
    mList.mChallenge.mAccumulatedScore = 1234;
    mList.mTimeAttack.mAccumulatedTime = 90500;
    mList.mEndurance.mAccumulatedScore = 777;
    mSettings.SetInt(HStr("endurance_current_wave"), 12);
    struct TCase {
        int mMode, mChallenge;
        const char* mState;
        const char* mTitle;
        const char* mScore;
        const char* mBest;
        const char* mWhich;
        unsigned mStars; // lit stars of the record's level
    };
    for (const TCase& c : {TCase{0, 1, "ChallengeStats", "CHALLENGE_COMPLETED", "1234", "8000", "CHALLENGE 2", 2},
                           TCase{1, 0, "ChallengeStats", "", "01:30.50", "01:23.44", "CHALLENGE 1", 3},
                           TCase{2, 0, "ChallengeStats", "ENDURANCE_MODE", "777", "31000", "ENDURANCE", 2},
                           TCase{2, 0, "FinishEnduranceStatsFailed", "", "777", "31000", "LAST_WAVE:_12", 2}}) {
        mSettings.SetString(HStr("main_big_label"), "");
        SetMode(c.mMode, 1.0f, c.mChallenge);
        mHost.mState = c.mState;
        Step(mStats);
        SCOPED_TRACE(testing::Message() << c.mMode << " " << c.mState);
        EXPECT_EQ(Text("main_big_label"), c.mTitle);
        EXPECT_EQ(Text("current_score"), c.mScore);
        EXPECT_EQ(Text("personal_best_score"), c.mBest);
        EXPECT_EQ(Text("current_challenge"), c.mWhich);
        unsigned lit = 0;
        for (const char* s : {"FirstStar", "SecondStar", "ThirdStar"})
            lit += As<gui::CMultiPicture>(s)->GetShownSlide();
        EXPECT_EQ(lit, c.mStars);
        EXPECT_EQ(Alpha("GreyRect"), 0.0f) << "no event: the veil clears";
        EXPECT_EQ(mHost.Count("state "), 0u);
        EXPECT_TRUE(Focusable("PlayButton"));
    }
}

TEST_F(ChallengeStatsTest, ABetterSkateLevelIsAnnouncedOnce)
{
    // Challenge 0 at pro: the record 8000 is level 1; stored before: 3.
    Records("{ .challenge { .records [ [ ] [ 8000 ] [ ] ] } }");
    Reached(0, 0);
    mSettings.SetInt(HStr("last_challenge_reached"), 0);
    mSettings.SetInt(HStr("last_challenge_stars_achieved_pro"), 3);
    mList.mChallenge.mAccumulatedScore = 8000;
    SetMode(0, 1.0f, 0);
    Step(mStats);
    EXPECT_EQ(mHost.Count("state finishchallengestatspopup"), 1u);
    EXPECT_EQ(Alpha("GreyRect"), 1.0f);
    EXPECT_EQ(Text("congrats_label"), "GREAT WORK!");
    EXPECT_EQ(Text("score_data"), "8000 points!");
    EXPECT_EQ(Text("unlock_text"), "ONLY 2000 MORE UNTIL 3 STARS!");
    EXPECT_EQ(Text("unlock_text_alternative"), " ");
    EXPECT_EQ(Int("challenge_skate"), 1);
    EXPECT_EQ(Int("last_challenge_stars_achieved_pro"), 1);
    mHost.mState = "ChallengeStats";
    EXPECT_TRUE(Visits(2).empty()) << "consumed";
    EXPECT_EQ(Alpha("GreyRect"), 0.0f);
}

TEST_F(ChallengeStatsTest, EventsComeInEachModesOrder)
{
    Records("{ .challenge { .records [ [ ] [ 8000 4000 ] [ ] ] } .timeattack { .records [ [ ] [ 83450 ] [ ] ] }"
            "  .endurance { .records [ 0 60000 0 ] } }");
    // Challenge: a better level, team 5, challenge 2 open, endurance, pro.
    Reached(1, 1);
    mSettings.SetInt(HStr("last_challenge_reached"), 0);
    mSettings.SetInt(HStr("last_timeattack_challenge_reached"), 0);
    mSettings.SetInt(HStr("last_challenge_stars_achieved_pro"), 3);
    mSettings.SetTReal(HStr("last_unlocked_team"), 5.0f);
    mSettings.SetTReal(HStr("last_unlocked_team_backup"), 4.0f);
    mList.mChallengeUnlockNotice = true;
    mList.mChallenge.mLastDifficultyUnlocked = 1;
    mHost.mTexts["TOMAHAWKS_UNLOCK"] = "TOMAHAWKS UNLOCKED!";
    SetMode(0, 1.0f, 0);
    std::vector<std::string> order = Visits(3);
    EXPECT_EQ(order, (std::vector<std::string>{"GREAT WORK!", "TOMAHAWKS UNLOCKED!", "TOMAHAWKS UNLOCKED!"}))
        << "the team stays pending until the pop-up marks it shown";
    mSettings.SetTReal(HStr("last_unlocked_team_backup"), 5.0f);
    order = Visits(5);
    EXPECT_EQ(order,
              (std::vector<std::string>{"CHALLENGE 2 UNLOCKED!", "ENDURANCE_UNLOCK", "PRO_DIFFICULTY_UNLOCKED!"}));
    EXPECT_EQ(Int("endurance_unlocked"), 2);
    EXPECT_EQ(mSettings.GetTReal(HStr("new_challenge_unlocked")), 1.0f);
    EXPECT_EQ(mSettings.GetTReal(HStr("selected_pro_challenge")), 1.0f);
    EXPECT_FALSE(mList.mChallengeUnlockNotice);

    // Time attack: the unlocked challenge first, then the level (83.45 s is
    // level 0 at the 85 s threshold), then the difficulty.
    mSettings.SetInt(HStr("last_timeattack_stars_achieved_pro"), 4);
    mList.mTimeAttackUnlockNotice = true;
    mList.mTimeAttack.mLastDifficultyUnlocked = 2;
    SetMode(1, 1.0f, 0);
    order = Visits(4);
    EXPECT_EQ(order,
              (std::vector<std::string>{"CHALLENGE 2 UNLOCKED!", "FANTASTIC!", "HARDCORE_DIFFICULTY_UNLOCKED!"}));
    EXPECT_EQ(mSettings.GetTReal(HStr("selected_challenge")), 1.0f);
    EXPECT_EQ(Int("timeattack_skate"), 0);

    // Endurance after a failed run: the pop-up of failed runs, the level of
    // the record (60000: level 0) and the pro difficulty.
    mSettings.SetInt(HStr("last_endurance_stars_achieved_pro"), 2);
    mList.mEnduranceUnlockNotice = true;
    mList.mEndurance.mDifficulty = 0;
    mList.mEndurance.mLastDifficultyUnlocked = 1;
    SetMode(2, 1.0f);
    mHost.mState = "FinishEnduranceStatsFailed";
    mHost.mLog.clear();
    Step(mStats);
    EXPECT_EQ(mHost.Count("state finishchallengestatspopupfailed"), 1u);
    EXPECT_EQ(Text("congrats_label"), "FANTASTIC!");
    EXPECT_EQ(Text("unlock_text"), "BRAG_TO_YOUR_FRIENDS!");
    mHost.mState = "FinishEnduranceStatsFailed";
    order = Visits(2);
    EXPECT_EQ(order, (std::vector<std::string>{"PRO_DIFFICULTY_UNLOCKED!"}));
    EXPECT_EQ(mHost.mState, "FinishEnduranceStatsFailed");
    EXPECT_FALSE(mList.mEnduranceUnlockNotice);
}

TEST_F(ChallengeStatsTest, ConditionsOfTheUnlockEvents)
{
    Reached(0, 0);
    SetMode(0, 0.0f, 0);
    mSettings.SetInt(HStr("last_challenge_reached"), 0);
    // Team announcements off by the configuration.
    qor::guitest::CTextDoc off("{ .Unlocks [ { .Enabled 0 } ] }");
    CZFChallengeStats quiet(mHost, off.Root()(HStr("Unlocks")));
    quiet.OnEnter();
    EXPECT_FALSE(quiet.AreUnlocksEnabled());
    mSettings.SetTReal(HStr("last_unlocked_team"), 3.0f);
    Step(quiet);
    EXPECT_EQ(mHost.Count("state "), 0u);
    // On: an unnamed team number gives the empty text.
    mSettings.SetTReal(HStr("last_unlocked_team"), 9.0f);
    Step(mStats);
    EXPECT_EQ(mHost.Count("state "), 1u);
    EXPECT_EQ(Text("unlock_text"), "");

    // Challenge 2 (reached 1) with the endurance mode already shown (3):
    // endurance is not unlocked again.
    mSettings.SetTReal(HStr("last_unlocked_team_backup"), 9.0f);
    mSettings.SetInt(HStr("endurance_unlocked"), 3);
    Reached(0, 0);
    mList.mChallenge.mLastChallengeReached[0] = 1;
    mHost.mState = "ChallengeStats";
    EXPECT_EQ(Visits(3), (std::vector<std::string>{"CHALLENGE 2 UNLOCKED!"}));
    EXPECT_EQ(Int("endurance_unlocked"), 3);
    EXPECT_EQ(mSettings.GetTReal(HStr("selected_rookie_challenge")), 1.0f);

    // Endurance at difficulty 1: the hardcore announcement fires in any
    // state until the pop-up marks it shown.
    SetMode(2, 1.0f);
    mList.mEndurance.mDifficulty = 1;
    mList.mEndurance.mLastDifficultyUnlocked = 2;
    mHost.mState = "FinishChallengeStatsPopUp";
    mHost.mLog.clear();
    Step(mStats);
    EXPECT_EQ(Text("unlock_text_alternative"), "HARDCORE_DIFFICULTY_UNLOCKED!");
    mSettings.SetInt(HStr("hardcore_popup_state"), 1);
    mHost.mState = "ChallengeStats";
    EXPECT_TRUE(Visits(1).empty());
}

// In time attack the score line is the run's time, and what the next stars
// need is the time still to gain, as a time text.
TEST_F(ChallengeStatsTest, TimeAttackNamesTheTimeStillToGain)
{
    Records("{ .timeattack { .records [ [ ] [ 92000 ] [ ] ] } }"); // within 95 s: level 2
    Reached(0, 0);
    mSettings.SetInt(HStr("last_timeattack_challenge_reached"), 0);
    mList.mTimeAttack.mAccumulatedTime = 92000;
    mSettings.SetInt(HStr("last_timeattack_stars_achieved_pro"), 4);
    SetMode(1, 1.0f, 0);
    Step(mStats);
    EXPECT_EQ(Int("timeattack_skate"), 2);
    EXPECT_EQ(Text("score_data"), "01:32.00 points!");
    EXPECT_EQ(Text("unlock_text"), "ONLY 00:02.00 MORE UNTIL 2 STARS!") << "92 s against the 90 s of level 1";
}

} // namespace
} // namespace menutest
