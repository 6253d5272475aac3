// The challenge menu: locks and stars over the records, the play button's
// rest, the record texts per mode, the lock icon after an unlock, the
// remembered challenge per difficulty, and the rankings over a fake
// outbox and community module.
#include <cmath>
#include <limits>

#include "game/menus/ZFChallengeMenu.h"
#include "gui/MultiPicture.h"
#include "gui/SliderChooser.h"
#include "challenge_fixture.h"

namespace menutest {
namespace {

// Drives CZFChallengeMenu over a real CZFGameModes list, with the leaderboard outbox and community
// module replaced by fakes that answer from public fields. A test sets mode and difficulty in the
// settings, calls OnEnter, centres a chooser option and steps the menu, then reads the outcome
// from the named controls and from the keys the menu wrote back. Steps count 50 ms each, so the
// number of steps decides which delay has run out. Locks and record texts come from the list's
// progress and records, while ranking controls depend on both fakes together.
class CFakeBoards final : public IMenuLeaderboards {
public:
    bool ExistsLeaderboard(const TLeaderboardKey& key, bool gameService) const override
    {
        // Existence can be refused in two ways: by a key that differs from mKey, or by mExists
        // alone. The second leaves the row count at mRows, so a caller that looks only at rows
        // would wrongly light a ranking.
        return Held(key, gameService) && mExists;
    }
    std::uint32_t GetLeaderboardRowsCount(const TLeaderboardKey& key, bool gameService) const override
    {
        return Held(key, gameService) ? mRows : 0u;
    }
    bool IsLeaderboardBeingLoaded(const TLeaderboardKey&, bool) const override { return mLoading; }
    std::uint32_t GetPlayerRank(const TLeaderboardKey&, bool gameService) const override
    {
        // The two defaults differ, 3 and 1500, so a mix-up of friends and world would show in the
        // texts as "3" against "1.5K+".
        return gameService ? mFriendRank : mWorldRank;
    }
    // Only records the key. Nothing gets loaded in response, so the answers of the other methods
    // stay as the test set them.
    void QueueLeaderboardRequest(const TLeaderboardKey& key) override { mRequests.push_back(key); }

    bool Held(const TLeaderboardKey& key, bool gameService) const
    {
        // All three parts of the key must match, which makes a request for the wrong board number
        // look like a board that is not held. The flag then picks mFriends or mWorld, so either
        // side can be missing on its own.
        return key.mMode == mKey.mMode && key.mChallenge == mKey.mChallenge && key.mDifficulty == mKey.mDifficulty &&
               (gameService ? mFriends : mWorld);
    }

    TLeaderboardKey mKey;
    bool mExists = true, mFriends = true, mWorld = true, mLoading = false;
    std::uint32_t mRows = 5, mFriendRank = 3, mWorldRank = 1500;
    std::vector<TLeaderboardKey> mRequests;
};

class CFakeCommunities final : public ICommunityUsers {
public:
    std::uint32_t GetCommunityCount() const override { return static_cast<std::uint32_t>(mTypes.size()); }
    // The index must be below GetCommunityCount; it goes to the vector unchecked.
    HStrNS GetCommunityType(std::uint32_t index) const override { return HStrNS(mTypes[index].c_str()); }
    bool GetMyUserNick(std::uint32_t, HStrNS&) const override { return false; }
    std::vector<std::string> mTypes{"GCenter", "wyndell"};
};

class ChallengeMenuTest : public MenuTest {
protected:
    // Members are built before this body runs, so mMenu already exists when the controls are
    // added. It can find them from its first call on, not in its own constructor.
    ChallengeMenuTest()
    {
        mList.SetSettings(&mSettings);
        mList.SetHost(&mTeams);
        mHost.mModes = &mList;
        std::string options;
        // One option for each of the ten challenges in ChallengeListText, so an option's index is
        // also its challenge index.
        for (int i = 0; i < 10; ++i) options += "@\"c" + std::to_string(i) + ".tex\" ";
        Add("sliderchooser", "WaveChooser", ".options [ " + options + "]");
        for (const char* s : {"FirstStar", "SecondStar", "ThirdStar", "SkateTrophy"}) Add("multipicture", s);
        Add("picture", "StarContainer");
        Add("touchbutton", "PlayButton");
        // The icon starts hidden and its alpha is animated, so a new alpha is reached over time.
        // The unlock test relies on this gap between the start and the end of the fade.
        Add("picture", "LockIcon", ".alpha 0 .animation { .alpha [ linear 500 ] }");
        for (const char* r : {"FriendRankingIcon", "GCNotAvailablePicture", "FriendRankingLabel", "WorldRankingButton",
                              "LeaderboardNotAvailablePicture", "WorldRankingLabel"})
            Add("picture", r);
        mHost.mState = "ChallengeMenu";
        // The text with "%d" takes a score such as 8000; the bare prefix suits a time text such as
        // 01:23.44.
        mHost.mTexts = {{"SCORE:_%d", "SCORE: %d"}, {"SCORE:_", "SCORE: "}};
    }
    ~ChallengeMenuTest() override { mList.SetHost(nullptr); }

    void SetMode(int mode, float difficulty)
    {
        // Modes are 0 challenge, 1 time attack, 2 endurance; difficulties are 0 rookie, 1 pro, 2
        // hardcore. The difficulty is stored as a real, which lets a test pass values that are no
        // difficulty at all, NaN included.
        mSettings.SetInt(HStr("mode_id"), mode);
        mSettings.SetTReal(HStr("selected_difficulty"), difficulty);
    }
    void Centre(int option)
    {
        auto* chooser = As<gui::CSliderChooser>("WaveChooser");
        // An option spans one whole unit, so adding 0.5 lands in its middle: Centre(3) selects
        // 3.5.
        chooser->SetPropertyTReal(gui::CSliderChooser::ePropSelectedOption, static_cast<float>(option) + 0.5f, true);
        chooser->OnRender(0);
    }
    bool Locked(unsigned option) { return As<gui::CSliderChooser>("WaveChooser")->GetOption(option)->mLocked; }
    unsigned Slide(const char* name) { return As<gui::CMultiPicture>(name)->GetShownSlide(); }
    std::string Text(const char* key) { return mSettings.GetString(HStr(key)); }
    int Int(const char* key) { return mSettings.GetInt(HStr(key)); }

    // Declaration order matters from here on: mList reads mListDoc while being built, and mMenu
    // takes the addresses of both fakes. Destruction runs in reverse, so the menu goes before what
    // it points to.
    qor::guitest::CTextDoc mListDoc{ChallengeListText().c_str()};
    CZFGameModes mList{mListDoc.Root(), nullptr};
    CFakeBoards mBoards;
    CFakeCommunities mCommunities;
    CZFChallengeMenu mMenu{mHost, &mBoards, &mCommunities};
};

TEST_F(ChallengeMenuTest, RankTextsAndTimeTexts)
{
    struct TRank {
        std::uint32_t mRank;
        const char* mText;
    };
    // Rank 0 means no rank. From 1000 on the value is cut, not rounded, to thousands or millions:
    // 1999 gives 1.9K+. The decimal appears only for a single leading digit and only when it is
    // not zero, so 1050 gives 1K+ and 10500 gives 10K+.
    for (const TRank& c :
         {TRank{0, "-"}, TRank{1, "1"}, TRank{999, "999"}, TRank{1000, "1K+"}, TRank{1050, "1K+"}, TRank{1500, "1.5K+"},
          TRank{1999, "1.9K+"}, TRank{10500, "10K+"}, TRank{25000, "25K+"}, TRank{250000, "250K+"},
          TRank{999999, "999K+"}, TRank{1000000, "1M+"}, TRank{3200000, "3.2M+"}})
        EXPECT_STREQ(CZFChallengeMenu::GetPlayerRank(c.mRank).c_str(), c.mText) << c.mRank;

    struct TTime {
        std::uint32_t mMs;
        const char* mText;
    };
    // Exactly 125000 ms stands for no record and shows as zero, while 125001 is a real time. 83450
    // ends in .44 because the float nearest to 83.45 lies just below it and the hundredths are
    // cut, not rounded.
    for (const TTime& c : {TTime{125000, "00:00.00"}, TTime{83500, "01:23.50"}, TTime{83450, "01:23.44"},
                           TTime{0, "00:00.00"}, TTime{59990, "00:59.99"}, TTime{125001, "02:05.00"}})
        EXPECT_STREQ(CZFChallengeMenu::RecordTimeText(c.mMs).c_str(), c.mText) << c.mMs;
    EXPECT_STREQ(CZFChallengeMenu::ConvertTimeToStrId(125.0f).c_str(), "02:05.00") << "only the menu's record is none";
    // Converting NaN or infinity to an integer is undefined in C++, so such input must be caught
    // first. The check asks only for the usual eight characters, not for a certain text.
    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_EQ(std::strlen(CZFChallengeMenu::ConvertTimeToStrId(bad).c_str()), 8u);

    // The count is the number of leading characters to keep; a count beyond the end returns the
    // whole text.
    EXPECT_STREQ(CZFChallengeMenu::GetCharNumber(HStr("01:23.50"), 2).c_str(), "01");
    EXPECT_STREQ(CZFChallengeMenu::GetCharNumber(HStr("ab"), 5).c_str(), "ab");
}

TEST_F(ChallengeMenuTest, StarsFollowTheSkateLevel)
{
    struct TCase {
        std::uint32_t mLevel;
        unsigned mFirst, mSecond, mThird;
    };
    // Level 0 is the best and slide 1 is the earned star. The first star needs level 2 or better,
    // the second level 1, the third level 0; levels 3 and 4 both earn none.
    for (const TCase& c :
         {TCase{0, 1, 1, 1}, TCase{1, 1, 1, 0}, TCase{2, 1, 0, 0}, TCase{3, 0, 0, 0}, TCase{4, 0, 0, 0}}) {
        CZFChallengeMenu::SetStarSystem(Get("FirstStar"), Get("SecondStar"), Get("ThirdStar"), c.mLevel);
        EXPECT_EQ(Slide("FirstStar"), c.mFirst) << c.mLevel;
        EXPECT_EQ(Slide("SecondStar"), c.mSecond) << c.mLevel;
        EXPECT_EQ(Slide("ThirdStar"), c.mThird) << c.mLevel;
    }
    // Without the third star nothing changes.
    CZFChallengeMenu::SetStarSystem(Get("FirstStar"), Get("SecondStar"), nullptr, 0);
    // The loop ended at level 4 with this star on slide 0. Level 0 would have moved it to 1, so
    // the 0 proves that the call did nothing.
    EXPECT_EQ(Slide("FirstStar"), 0u);
}

TEST_F(ChallengeMenuTest, LocksStarsAndRecordsPerModeFollowTheProgress)
{
    // Index 1 is pro. The two modes get different progress, so a lock taken from the wrong mode
    // would show.
    mList.mChallenge.mLastChallengeReached[1] = 2;
    mList.mTimeAttack.mLastChallengeReached[1] = 0;
    // Pro: challenge 1 scored 8000 (level 1); time-attack challenge 0 took
    // 83.45 s (within 85 s: level 0).
    qor::guitest::CTextDoc records("{ .challenge { .records [ [ ] [ 0 8000 ] [ ] ] }"
                                   "  .timeattack { .records [ [ ] [ 83450 ] [ ] ] } }");
    // In the block the outer list goes by difficulty and the inner one by challenge, whereas the
    // getters below take the challenge first.
    ASSERT_TRUE(mList.UnSerialize(records.Root(), 414.0f));
    ASSERT_EQ(mList.GetChallengeTotalScore(1, 1), 8000u);
    ASSERT_EQ(mList.GetTimeAttackTotalTime(0, 1), 83450u);
    SetMode(0, 1);
    mMenu.OnEnter();
    EXPECT_EQ(Int("challenge_skate"), 4);
    Centre(1);
    Step(mMenu);
    for (unsigned o = 0; o < 10; ++o) EXPECT_EQ(Locked(o), o > 2) << o;
    EXPECT_EQ(Int("real_challenge_selected"), 1);
    // 8000 passes 7000 but not 10000, which is level 1. The trophy's slide is the level itself,
    // and two of the three stars are earned.
    EXPECT_EQ(Slide("SkateTrophy"), 1u);
    EXPECT_EQ(Slide("SecondStar"), 1u);
    EXPECT_EQ(Slide("ThirdStar"), 0u);
    // The level is also kept under a key named after mode and difficulty; time attack and
    // endurance write their own keys further down.
    EXPECT_EQ(Int("last_challenge_stars_achieved_pro"), 1);
    EXPECT_EQ(Int("last_challenge_reached"), 2);
    EXPECT_EQ(Text("hiscore_score"), "SCORE: 8000");
    EXPECT_EQ(Alpha("StarContainer"), 1.0f);

    // A locked challenge dims the stars and keeps the play button off.
    Centre(3);
    // Twenty steps are a full second, well past the rest the play button waits for, so only the
    // lock can be keeping it off.
    Step(mMenu, 20);
    EXPECT_EQ(Alpha("FirstStar"), 0.5f);
    EXPECT_FALSE(Focusable("PlayButton"));
    EXPECT_EQ(ShownAlpha("PlayButton"), 0.5f);
    EXPECT_EQ(Slide("SkateTrophy"), 4u) << "no record";

    // The wave test opens all ten and keeps the stars lit.
    mHost.mState = "WaveTestMenu";
    // No OnEnter comes between, so a plain step must work out the locks again from the current
    // state.
    Step(mMenu);
    for (unsigned o = 0; o < 10; ++o) EXPECT_FALSE(Locked(o)) << o;
    EXPECT_EQ(Alpha("FirstStar"), 1.0f);

    // Time attack: its own progress and the record as a time text.
    mHost.mState = "ChallengeMenu";
    SetMode(1, 1);
    Centre(0);
    Step(mMenu);
    // This option was open a moment ago in challenge mode, where pro had reached 2; time attack
    // has reached only 0.
    EXPECT_TRUE(Locked(1));
    EXPECT_EQ(Text("hiscore_score"), "SCORE: 01:23.44");
    EXPECT_EQ(Int("last_timeattack_stars_achieved_pro"), 0);
    EXPECT_EQ(Int("last_stars_achieved"), 0);

    // Endurance: no choice; the record and the play button always on.
    SetMode(2, 2);
    // One step is enough: endurance does not wait for the chooser to rest.
    Step(mMenu);
    EXPECT_TRUE(Focusable("PlayButton"));
    EXPECT_EQ(Alpha("PlayButton"), 1.0f);
    EXPECT_EQ(Text("hiscore_score"), "SCORE: 0");
    // No endurance record was loaded, and a score of 0 is under the lowest threshold of 10000,
    // hence level 4.
    EXPECT_EQ(Int("last_endurance_stars_achieved_hardcore"), 4);

    // A translation fills its first "%d" only; any other "%" stays text.
    mHost.mTexts["SCORE:_%d"] = "%s%n %d %d%% %";
    Step(mMenu);
    // The first "%d" becomes 0, the second stays, and "%%" shrinks to one "%". Passing this text
    // to printf as a format would make "%s" and "%n" use arguments that do not exist.
    EXPECT_EQ(Text("hiscore_score"), "%s%n 0 %d% %");
}

TEST_F(ChallengeMenuTest, ThePlayButtonWaitsForTheChooserToRest)
{
    SetMode(0, 0);
    mMenu.OnEnter();
    Centre(0);
    Step(mMenu, 7); // 350 ms at rest
    EXPECT_FALSE(Focusable("PlayButton"));
    // The eighth step brings the rest to exactly 400 ms, and that already counts as enough.
    Step(mMenu); // 400 ms
    EXPECT_TRUE(Focusable("PlayButton"));
    EXPECT_EQ(Alpha("PlayButton"), 1.0f);
    // A touch on the chooser turns it off at once.
    auto* chooser = As<gui::CSliderChooser>("WaveChooser");
    chooser->OnMousePress(10, 10);
    Step(mMenu);
    EXPECT_FALSE(Focusable("PlayButton"));
    // The press sets the count back to zero, so the button needs the whole 400 ms again.
    EXPECT_EQ(mMenu.GetChooserRestTime(), 0u);
    EXPECT_EQ(ShownAlpha("PlayButton"), 0.5f);
}

TEST_F(ChallengeMenuTest, TheLockIconShowsOneSecondThenFadesAndClearsItsKeyPerMode)
{
    struct TCase {
        int mMode;
        const char* mKey;
        const char* mSound;
    };
    for (const TCase& c : {TCase{0, "new_challenge_unlocked", "ingame 49 1.0"},
                           TCase{1, "new_timeattack_challenge", "sound sound/wav/menu_option.wav 1.0"}}) {
        SCOPED_TRACE(c.mKey);
        mHost.mLog.clear();
        SetMode(c.mMode, 0);
        mSettings.SetTReal(HStr(c.mKey), 1.0f);
        mMenu.OnEnter();
        // Twenty steps make 1000 ms, the last moment at which the icon is still fully shown and
        // the chooser blocked. The fade, the sound and the chooser's release all come with the
        // next step.
        Step(mMenu, 20);
        const std::size_t sounds = mHost.Count(c.mSound); // the menu sound is the time attack's
        EXPECT_EQ(ShownAlpha("LockIcon"), 1.0f);
        EXPECT_FALSE(Focusable("WaveChooser"));
        EXPECT_FALSE(mMenu.IsLockFadeStarted());
        Step(mMenu);
        EXPECT_TRUE(mMenu.IsLockFadeStarted());
        EXPECT_TRUE(Focusable("WaveChooser"));
        // Alpha already reads the target of 0 although the fade has only just begun, which is why
        // the key can still be set below.
        EXPECT_EQ(Alpha("LockIcon"), 0.0f);
        EXPECT_EQ(mHost.Count(c.mSound), sounds + 1);
        // The key stays until the icon has faded.
        Step(mMenu);
        EXPECT_EQ(mSettings.GetTReal(HStr(c.mKey)), 1.0f);
        // Forces the alpha to 0 at once in place of waiting out the fade; the next step then finds
        // the icon gone and clears the key.
        Get("LockIcon")->SetPropertyTReal(kMenuPropAlpha, 0.0f, true);
        Step(mMenu);
        EXPECT_EQ(mSettings.GetTReal(HStr(c.mKey)), 0.0f);
        Step(mMenu, 10);
        EXPECT_EQ(ShownAlpha("LockIcon"), 0.0f);
        EXPECT_EQ(mHost.Count(c.mSound), sounds + 1) << "once per unlock";
        mMenu.OnLeave();
    }
    // Leaving once the fade started clears the challenge key, whatever the
    // mode.
    SetMode(1, 0);
    mSettings.SetTReal(HStr("new_timeattack_challenge"), 1.0f);
    mSettings.SetTReal(HStr("new_challenge_unlocked"), 1.0f);
    mMenu.OnEnter();
    // The shortest run that starts the fade: 1000 ms on show plus one step.
    Step(mMenu, 21);
    mMenu.OnLeave();
    EXPECT_EQ(mSettings.GetTReal(HStr("new_challenge_unlocked")), 0.0f);
    EXPECT_EQ(mSettings.GetTReal(HStr("new_timeattack_challenge")), 1.0f);
}

TEST_F(ChallengeMenuTest, TheChallengeIsRememberedPerDifficulty)
{
    struct TCase {
        float mDifficulty;
        const char* mKey;
    };
    for (const TCase& c : {TCase{0, "selected_rookie_challenge"}, TCase{1, "selected_pro_challenge"},
                           TCase{2, "selected_hardcore_challenge"}}) {
        SetMode(0, c.mDifficulty);
        mSettings.SetTReal(HStr(c.mKey), 4.0f);
        mMenu.OnEnter();
        EXPECT_EQ(mSettings.GetTReal(HStr("selected_challenge")), 4.0f) << c.mKey;
        // Stands for the player choosing another challenge. OnEnter copied the difficulty's key
        // into "selected_challenge", and OnLeave must copy the new value back.
        mSettings.SetTReal(HStr("selected_challenge"), 6.0f);
        mMenu.OnLeave();
        EXPECT_EQ(mSettings.GetTReal(HStr(c.mKey)), 6.0f) << c.mKey;
    }
    // A difficulty that is none reads the rookie key and writes nothing,
    // and never converts a value that has no number.
    for (float bad : {7.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        // Reading falls back to rookie but writing does not, so the 9 set below is dropped and the
        // rookie key keeps its 2.
        SetMode(0, bad);
        mSettings.SetTReal(HStr("selected_rookie_challenge"), 2.0f);
        mMenu.OnEnter();
        EXPECT_EQ(mSettings.GetTReal(HStr("selected_challenge")), 2.0f);
        mSettings.SetTReal(HStr("selected_challenge"), 9.0f);
        mMenu.OnLeave();
        EXPECT_EQ(mSettings.GetTReal(HStr("selected_rookie_challenge")), 2.0f);
        Step(mMenu);
    }
}

TEST_F(ChallengeMenuTest, TheLeaderboardRequestGoesOutOncePerEntryFromTheGame)
{
    SetMode(0, 2);
    mSettings.SetInt(HStr("from_game"), 1);
    mMenu.OnEnter();
    Centre(0);
    Step(mMenu, 4);
    EXPECT_TRUE(mBoards.mRequests.empty()) << "before 200 ms";
    // Ten further steps must add one request in total, not one per step.
    Step(mMenu, 10);
    ASSERT_EQ(mBoards.mRequests.size(), 1u);
    EXPECT_EQ(mBoards.mRequests[0].mMode, 0u);
    // Boards are numbered one above the challenge, so option 0 asks for board 1 and number 0 is
    // left for endurance.
    EXPECT_EQ(mBoards.mRequests[0].mChallenge, 1u);
    EXPECT_EQ(mBoards.mRequests[0].mDifficulty, 2u);
    // Clearing this key is what keeps the second entry below from asking again.
    EXPECT_EQ(Int("from_game"), 0);
    mMenu.OnEnter();
    Step(mMenu, 10);
    EXPECT_EQ(mBoards.mRequests.size(), 1u) << "from_game 0 asks nothing";
}

TEST_F(ChallengeMenuTest, RankingControlsAreLitOnlyForAServedCommunityWithAHeldBoard)
{
    struct TCase {
        const char* mName;
        std::vector<std::string> mCommunities;
        bool mExists, mLoading;
        std::uint32_t mRows;
        bool mFriendsLit, mWorldLit;
    };
    // A side is lit only if its community is served and its board exists, has rows and is not
    // loading; each later row breaks one of these. The lower-case "gcenter" shows that letter case
    // does not matter for that name.
    const TCase cases[] = {
        {"both served and held", {"GCenter", "wyndell"}, true, false, 5, true, true},
        {"no game service", {"wyndell"}, true, false, 5, false, true},
        {"no own back end", {"gcenter"}, true, false, 5, true, false},
        {"no communities", {}, true, false, 5, false, false},
        {"board not held", {"GCenter", "wyndell"}, false, false, 5, false, false},
        {"board empty", {"GCenter", "wyndell"}, true, false, 0, false, false},
        {"board loading", {"GCenter", "wyndell"}, true, true, 5, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        mCommunities.mTypes = c.mCommunities;
        mBoards.mExists = c.mExists;
        mBoards.mLoading = c.mLoading;
        mBoards.mRows = c.mRows;
        // The marker text shows whether a rank was written: an unlit side must leave its key
        // alone.
        mSettings.SetString(HStr("player_GC_rank"), "old");
        mSettings.SetString(HStr("player_global_rank"), "old");
        // Time attack, challenge 3 (board 4), hardcore.
        mBoards.mKey = TLeaderboardKey{1, 4, 2};
        mMenu.IsComAvailable(1, 3, 2);
        EXPECT_EQ(Alpha("FriendRankingIcon"), c.mFriendsLit ? 1.0f : 0.3f);
        EXPECT_EQ(Focusable("FriendRankingIcon"), c.mFriendsLit);
        EXPECT_EQ(Alpha("GCNotAvailablePicture"), c.mFriendsLit ? 0.0f : 1.0f);
        EXPECT_EQ(Alpha("FriendRankingLabel"), c.mFriendsLit ? 1.0f : 0.0f);
        EXPECT_EQ(Text("player_GC_rank"), c.mFriendsLit ? "3" : "old");
        EXPECT_EQ(Alpha("WorldRankingButton"), c.mWorldLit ? 1.0f : 0.3f);
        EXPECT_EQ(Focusable("WorldRankingButton"), c.mWorldLit);
        EXPECT_EQ(Alpha("LeaderboardNotAvailablePicture"), c.mWorldLit ? 0.0f : 1.0f);
        EXPECT_EQ(Alpha("WorldRankingLabel"), c.mWorldLit ? 1.0f : 0.0f);
        EXPECT_EQ(Text("player_global_rank"), c.mWorldLit ? "1.5K+" : "old");
    }
    // Endurance asks for board 0.
    mCommunities.mTypes = {"GCenter", "wyndell"};
    // Assigning into mBoards keeps its address, so the menu's pointer stays good while the fields
    // return to their defaults.
    mBoards = CFakeBoards();
    mBoards.mKey = TLeaderboardKey{2, 0, 0};
    // Endurance passes -1 as its challenge, and the usual plus one turns that into board 0.
    mMenu.IsComAvailable(2, -1, 0);
    EXPECT_EQ(Alpha("WorldRankingButton"), 1.0f);
}

TEST_F(ChallengeMenuTest, WithoutTheOutboxTheRankingsShowUnavailable)
{
    // Both communities are served by default, so the missing outbox alone must account for the
    // unavailable rankings.
    CZFChallengeMenu menu(mHost, nullptr, &mCommunities);
    SetMode(0, 0);
    menu.OnEnter();
    Step(menu, 10);
    EXPECT_EQ(Alpha("FriendRankingIcon"), 0.3f);
    EXPECT_FALSE(Focusable("WorldRankingButton"));
    EXPECT_EQ(Alpha("LeaderboardNotAvailablePicture"), 1.0f);
}

} // namespace
} // namespace menutest
