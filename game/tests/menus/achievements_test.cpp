// The achievement keeper: storing and reporting, increases to the target,
// counts set outright, percentages, the counter's rounding, the completion
// list and its announcement by state and configuration, downloads from a
// fake community module, and stored values that are no sound percentage.
#include <cmath>
#include <limits>

#include "achievements_fixture.h"
#include "gui/MultiPicture.h"

namespace menutest {
namespace {

using TDown = TDownloadedAchievement;

TEST_F(AchievementsTest, RecordsNameTheirIdsTitlesAndGridPlaces)
{
    mHost.mTexts = {{"ACHIEVEMENT_1", "Close call"}, {"DESCRIPTION_42", "Rate the game"}};
    // The fourth argument gives the game service ids their "_HD" suffix. The fixture's mKeeper is
    // made without it, and the two are compared below.
    CZFAchievements keeper(mHost, &mOutbox, true, true);
    const auto* first = keeper.GetAchievement(0);
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->mWyndellId.c_str(), "ZF_Close_call");
    EXPECT_STREQ(first->mGameCenterId.c_str(), "ZF_Close_call_HD");
    EXPECT_STREQ(first->mTitle.c_str(), "Close call");
    const auto* last = keeper.GetAchievement(41);
    ASSERT_TRUE(last);
    EXPECT_STREQ(last->mDescription.c_str(), "Rate the game");
    EXPECT_STREQ(last->mTitle.c_str(), "ACHIEVEMENT_42");
    // Rows and columns count from 0, six to a row: 41 is row 6, column 5, and 13 is row 2, column
    // 1.
    EXPECT_EQ(last->mRow, 6u);
    EXPECT_EQ(last->mColumn, 5u);
    EXPECT_EQ(keeper.GetAchievement(13)->mRow, 2u);
    EXPECT_EQ(keeper.GetAchievement(13)->mColumn, 1u);
    // The table ends at 41, so 42 is the first number without a record.
    EXPECT_EQ(keeper.GetAchievement(42), nullptr);

    EXPECT_EQ(keeper.__SearchByWyndellName(HStr("zfh_check_alley_x")), 37u) << "ids are case-insensitive";
    EXPECT_EQ(keeper.__SearchByGameCenterName(HStr("ZF_Broken_Ice_HD")), 40u);
    // A keeper knows one form of each game service id: with the suffix on, the plain name is not
    // found.
    EXPECT_EQ(keeper.__SearchByGameCenterName(HStr("ZF_Broken_Ice")), CZFAchievements::kNone);
    EXPECT_EQ(mKeeper.__SearchByGameCenterName(HStr("ZF_Broken_Ice")), 40u) << "a phone's ids have no suffix";
}

// One increase adds 100 divided by the target and stops at 100. The steps are added up as floats,
// so the sum can end just short of the target.
TEST_F(AchievementsTest, IncreasesStoreReportAndListAtTheTarget)
{
    struct TCase {
        std::uint32_t mNumber; // its target
        int mIncreases;
        float mStored;
        std::uint32_t mCounter;
        bool mListed;
    };
    // Thirty steps of 100 / 30 add up to 99.99998, so achievement 38 is not yet complete and needs
    // a 31st, which is cut to 100. The counter rounds and reads 30 both times. Five hundred steps
    // of 0.2 fall short in the same way.
    for (const TCase& c : {TCase{9, 1, 100.0f, 1, true},             // target 1
                           TCase{1, 1, 33.333332f, 1, false},        // target 3
                           TCase{1, 2, 66.66666f, 2, false},         //
                           TCase{1, 3, 100.0f, 3, true},             //
                           TCase{38, 30, 99.99998f, 30, false},      // target 30: rounding
                           TCase{38, 31, 100.0f, 30, true},          //
                           TCase{11, 500, 99.99999f, 500, false}}) { // target 500
        // A new keeper starts with an empty completed list, but the settings are shared by all the
        // cases, so the stored value has to be reset as well.
        CZFAchievements keeper(mHost, &mOutbox, true);
        Store(c.mNumber, 0.0f);
        mOutbox.mReports.clear();
        for (int i = 0; i < c.mIncreases; ++i) keeper.IncreaseProgress(c.mNumber);
        SCOPED_TRACE(testing::Message() << c.mNumber << " x" << c.mIncreases);
        EXPECT_FLOAT_EQ(Stored(c.mNumber), c.mStored);
        EXPECT_EQ(keeper.GetProgressCounter(c.mNumber), c.mCounter);
        EXPECT_EQ(keeper.GetCompletedList().size(), c.mListed ? 1u : 0u);
        EXPECT_EQ(keeper.CheckIfCompleted(c.mNumber), c.mStored >= 100.0f);
        // Every increase reports to the own back end, then the game service.
        ASSERT_EQ(mOutbox.mReports.size(), 2u * static_cast<std::size_t>(c.mIncreases));
        EXPECT_TRUE(mOutbox.mReports[0].mOwnBackEnd);
        EXPECT_FALSE(mOutbox.mReports[1].mOwnBackEnd);
        EXPECT_FLOAT_EQ(mOutbox.mReports.back().mPercent, c.mStored);
    }

    // A completed achievement keeps its value and queues nothing.
    Store(9, 0.0f);
    // Target 1, so this single increase completes it.
    mKeeper.IncreaseProgress(9);
    mOutbox.mReports.clear();
    mKeeper.IncreaseProgress(9);
    mKeeper.SetProgress(9, 0.0f);
    // Neither a further increase nor a count of 0 moves a completed value, and the achievement is
    // not listed a second time.
    EXPECT_EQ(Stored(9), 100.0f);
    EXPECT_EQ(mOutbox.mReports.size(), 0u);
    EXPECT_EQ(mKeeper.GetCompletedList().size(), 1u);
}

TEST_F(AchievementsTest, SetCountsAndPercentages)
{
    // Above the target: stored and reported above 100, not listed, frozen.
    mKeeper.SetProgress(6, 7.0f);
    // The target is 5, so a count of 7 is 7 / 5, or 140 percent. A count set outright is not cut
    // to 100 as an increase is.
    EXPECT_FLOAT_EQ(Stored(6), 140.0f);
    ASSERT_EQ(mOutbox.mReports.size(), 2u);
    EXPECT_FLOAT_EQ(mOutbox.mReports[1].mPercent, 140.0f);
    EXPECT_EQ(mKeeper.GetCompletedList().size(), 0u);
    mKeeper.SetProgress(6, 2.0f);
    // A count of 2 would be 40 percent, but 140 already counts as completed and stays.
    EXPECT_FLOAT_EQ(Stored(6), 140.0f);
    // The stored percentage divided by 100, with no upper limit at 1.
    EXPECT_FLOAT_EQ(mKeeper.GetProgressNormalized(6), 1.4f);

    // Exactly the target lists it.
    mKeeper.SetProgress(7, 50.0f);
    // Fifty is the target of achievement 7, so the value is exactly 100. The 140 percent above was
    // not listed, which leaves one entry.
    EXPECT_EQ(mKeeper.GetCompletedList().size(), 1u);

    // Percentages overwrite even a completed value; without sending, nothing
    // is queued.
    mOutbox.mReports.clear();
    // Unlike SetProgress, this takes a percentage and not a count, and it is not held back by
    // completion: 140 drops to 40.
    mKeeper.SetPercentProgress(6, 40.0f);
    EXPECT_FLOAT_EQ(Stored(6), 40.0f);
    EXPECT_EQ(mOutbox.mReports.size(), 2u);
    mKeeper.SetPercentProgressWithoutSending(6, 12.5f);
    EXPECT_FLOAT_EQ(Stored(6), 12.5f);
    // Still the two reports from the call before.
    EXPECT_EQ(mOutbox.mReports.size(), 2u);
    EXPECT_EQ(mKeeper.GetCompletedList().size(), 1u) << "percentages never list";

    // The counter rounds from six tenths up (target 25).
    struct TCount {
        float mStored;
        std::uint32_t mCount;
    };
    // With target 25, 10.4 percent is 2.6 steps and counts as 3, while 10.36 percent is 2.59 steps
    // and counts as 2. Rounding at one half would give 3 for both.
    for (const TCount& c : {TCount{10.4f, 3}, TCount{10.36f, 2}, TCount{0.0f, 0}, TCount{100.0f, 25}}) {
        Store(0, c.mStored);
        EXPECT_EQ(mKeeper.GetProgressCounter(0), c.mCount) << c.mStored;
    }
}

// ShowFirst takes the oldest entry off the completed list and announces it, depending on the
// host's state and the switch given to the keeper.
TEST_F(AchievementsTest, ShowFirstAnnouncesByStateAndConfiguration)
{
    Add("multipicture", "InGameIcons");
    mHost.mTexts = {{"ACHIEVEMENT_10", "Easy money"}, {"ACHIEVEMENT_2", "Hat trick"}};
    struct TCase {
        const char* mState;
        bool mShow;
        bool mShown;
        std::size_t mLeft;
    };
    // Two achievements are waiting in each case. In the main menu both stay on the list for a
    // later state; with the switch off the list is emptied and nothing is shown.
    for (const TCase& c : {TCase{"Game", true, true, 1}, TCase{"ShowWaveResults", true, true, 1},
                           TCase{"MainMenu", true, false, 2}, TCase{"Game", false, false, 0}}) {
        CZFAchievements keeper(mHost, &mOutbox, c.mShow);
        // The settings keep the values of the case before. Without the reset both achievements
        // would already be complete, and neither would be listed again.
        Store(9, 0.0f);
        Store(1, 0.0f);
        keeper.IncreaseProgress(9);
        keeper.SetProgress(1, 3.0f);
        mHost.mState = c.mState;
        mHost.mLog.clear();
        mSettings.SetString(HStr("achievement_name"), "");
        // Slide 0 is the starting point, so slide 9 afterwards proves the change. The slide number
        // is the achievement's number.
        As<gui::CMultiPicture>("InGameIcons")->SetShownSlide(0);
        EXPECT_TRUE(keeper.ShowFirst());
        SCOPED_TRACE(c.mState);
        EXPECT_EQ(keeper.GetCompletedList().size(), c.mLeft);
        EXPECT_EQ(mHost.Count("action launchachievements"), c.mShown ? 1u : 0u);
        EXPECT_STREQ(mSettings.GetString(HStr("achievement_name")), c.mShown ? "Easy money: 100%" : "");
        EXPECT_EQ(As<gui::CMultiPicture>("InGameIcons")->GetShownSlide(), c.mShown ? 9u : 0u);
    }
    // The oldest first, one per call; an empty list does nothing.
    mHost.mState = "Game";
    CZFAchievements keeper(mHost, &mOutbox, true);
    Store(1, 0.0f);
    Store(9, 0.0f);
    // Number 1 is completed before number 9, the reverse of the cases above, so the order of the
    // announcements comes from completion and not from the number.
    keeper.SetProgress(1, 3.0f);
    keeper.IncreaseProgress(9);
    mHost.mControls.clear(); // without the icons only the picture is skipped
    (void)keeper.ShowFirst();
    EXPECT_STREQ(mSettings.GetString(HStr("achievement_name")), "Hat trick: 100%");
    (void)keeper.ShowFirst();
    (void)keeper.ShowFirst();
    // The third call finds the list empty: the last name stays, and the count of actions below
    // stays at two.
    EXPECT_STREQ(mSettings.GetString(HStr("achievement_name")), "Easy money: 100%");
    EXPECT_EQ(mHost.Count("action"), 2u);
}

TEST_F(AchievementsTest, TheConfigurationsEnabledEntryDecides)
{
    struct TCase {
        const char* mDoc;
        bool mDefault;
        bool mEnabled;
    };
    // The first element with an Enabled entry decides: in the second case the 1 wins over the
    // later 0. As an integer, 1 is on while 0 and 2 are off; a value of another type is on.
    // Without such an entry, or without an array, the default given by the caller holds.
    for (const TCase& c :
         {TCase{"{ .e [ { .Enabled 0 } ] }", true, false},
          TCase{"{ .e [ { .Other 1 } { .Enabled 1 } { .Enabled 0 } ] }", false, true},
          TCase{"{ .e [ { .Enabled 2 } ] }", true, false},
          TCase{"{ .e [ { .Enabled false } ] }", false, true}, // not an integer: on
          TCase{"{ .e [ { .Enabled 0.0 } ] }", false, true}, TCase{"{ .e [ { .Other 0 } ] }", false, false},
          TCase{"{ .e 0 }", true, true}, TCase{"{ }", true, true}}) {
        qor::guitest::CTextDoc doc(c.mDoc);
        EXPECT_EQ(ReadEnabledEntry(doc.Root()(HStr("e")), c.mDefault), c.mEnabled) << c.mDoc;
    }
}

class AchievementsDownloadTest : public AchievementsTest {
protected:
    // The base fixture's keeper has no communities, so Download has its lists to read only once
    // they are set here.
    AchievementsDownloadTest() { mKeeper.SetCommunities(&mCommunities); }
    CFakeAchievementCommunities mCommunities;
};

TEST_F(AchievementsDownloadTest, TheOwnBackEndAloneReplacesLocalValues)
{
    mCommunities.mTypes = {"wyndell"};
    // A negative index means that there is no such community, which leaves the own back end alone.
    mCommunities.mGameCenterIndex = -1;
    // The third field says whether the entry is bound and is true when left out. Ids are matched
    // without regard to case, and an id outside the table is passed over.
    mCommunities.mLists = {{TDown{HStr("ZF_Close_call"), 12.0f}, TDown{HStr("zf_hat_trick"), 5.0f, false},
                            TDown{HStr("unknown"), 50.0f}, TDown{HStr("ZF_Jackpot"), 40.0f}}};
    Store(0, 80.0f);
    Store(1, 66.0f);
    // Completed and listed before the download, so that the emptied list can be checked
    // afterwards.
    mKeeper.IncreaseProgress(9);
    // With a single community, true leaves the downloaded flag as it was and false sets it. The
    // values are taken over either way.
    mKeeper.Download(true);
    EXPECT_FLOAT_EQ(Stored(0), 12.0f) << "a lower value replaces the local one";
    EXPECT_FLOAT_EQ(Stored(1), 66.0f) << "unbound entries are skipped";
    EXPECT_FLOAT_EQ(Stored(11), 40.0f);
    EXPECT_FALSE(mKeeper.IsDownloaded()) << "kept when asked to";
    EXPECT_EQ(mKeeper.GetCompletedList().size(), 0u) << "completed before a download: not announced";
    mKeeper.Download(false);
    EXPECT_TRUE(mKeeper.IsDownloaded());

    // The rating achievement at exactly 1 stays, and only the own back end
    // hears of it.
    Store(41, 1.0f);
    mOutbox.mReports.clear();
    // The downloaded 0 would normally replace the local value, as 12 replaced 80 above.
    mCommunities.mLists = {{TDown{HStr("ZF_Brevinar_Fan"), 0.0f}}};
    mKeeper.Download(false);
    EXPECT_FLOAT_EQ(Stored(41), 1.0f);
    // One report instead of the usual pair, carrying the local 1 back to the own back end.
    ASSERT_EQ(mOutbox.mReports.size(), 1u);
    EXPECT_TRUE(mOutbox.mReports[0].mOwnBackEnd);
    EXPECT_FLOAT_EQ(mOutbox.mReports[0].mPercent, 1.0f);
}

TEST_F(AchievementsDownloadTest, BothCommunitiesMergeTheirLargerValue)
{
    struct TCase {
        float mOwn, mGameCenter, mStored;
        bool mReported;
    };
    // The larger value is stored and reported: 60.5 over 40, and 70 over 20. The pair 60.2 and
    // 60.9 lies less than one percent apart, so the own back end's value is kept and nothing is
    // reported. A value of 300 is cut to 100 before it is stored.
    for (const TCase& c : {TCase{40.0f, 60.5f, 60.5f, true}, TCase{60.2f, 60.9f, 60.2f, false},
                           TCase{70.0f, 20.0f, 70.0f, true}, TCase{300.0f, 20.0f, 100.0f, true}}) {
        // A new keeper per case starts with its downloaded flag clear, so the flag checked below
        // comes from this download.
        CZFAchievements keeper(mHost, &mOutbox, true);
        keeper.SetCommunities(&mCommunities);
        mCommunities.mLists = {{TDown{HStr("ZF_Ace_Of_Spades"), c.mOwn}},
                               {TDown{HStr("ZF_Ace_Of_Spades"), c.mGameCenter}}};
        mOutbox.mReports.clear();
        keeper.Download(true);
        SCOPED_TRACE(testing::Message() << c.mOwn << " " << c.mGameCenter);
        EXPECT_FLOAT_EQ(Stored(4), c.mStored);
        EXPECT_TRUE(keeper.IsDownloaded()) << "both lists set the flag";
        ASSERT_EQ(mOutbox.mReports.size(), c.mReported ? 2u : 0u);
        if (c.mReported) EXPECT_FLOAT_EQ(mOutbox.mReports[1].mPercent, c.mStored);
    }
    // Without the own back end's list nothing is merged.
    CZFAchievements keeper(mHost, &mOutbox, true);
    keeper.SetCommunities(&mCommunities);
    // The own back end now refuses its list. The game service's list still holds 20 for this
    // achievement from the last case, so the local 3 would change if it were used by itself.
    mCommunities.mBound = {false, true};
    Store(4, 3.0f);
    keeper.Download(false);
    EXPECT_FLOAT_EQ(Stored(4), 3.0f);
    EXPECT_FALSE(keeper.IsDownloaded());
}

// Numbers outside the table read and write nothing past the records; values
// that are no sound percentage are clamped before any conversion.
TEST_F(AchievementsTest, UnsoundNumbersAndStoredValuesAreHarmless)
{
    // The first number past the table, one far outside it, and the largest, which would wrap to 0
    // if a range check added one to it.
    for (std::uint32_t n : {42u, 1000u, 0xffffffffu}) {
        mKeeper.IncreaseProgress(n);
        mKeeper.SetProgress(n, 3.0f);
        mKeeper.SetPercentProgress(n, 50.0f);
        mKeeper.SetPercentProgressWithoutSending(n, 50.0f);
        mKeeper.__SetAchievement(n, 1.0f);
        EXPECT_EQ(mKeeper.GetProgress(n), 0.0f);
        EXPECT_EQ(mKeeper.GetProgressCounter(n), 0u);
        EXPECT_FALSE(mKeeper.CheckIfCompleted(n));
    }
    // None of the calls above may have landed on a valid record, so all of them still read 0.
    for (std::uint32_t n = 0; n < CZFAchievements::kCount; ++n) EXPECT_EQ(Stored(n), 0.0f) << n;
    EXPECT_TRUE(mOutbox.mReports.empty());
    EXPECT_TRUE(mKeeper.GetCompletedList().size() == 0);

    struct TCase {
        float mStored;
        float mRead;
        std::uint32_t mCounter; // target 500
    };
    const float inf = std::numeric_limits<float>::infinity();
    // NaN and values below 0 read as 0, and infinity and 3.0e38 as the upper limit of 1000000
    // percent. Against a target of 500 that limit gives 1000000 / 100 * 500 = 5000000 steps, which
    // still fits the counter.
    for (const TCase& c : {TCase{std::numeric_limits<float>::quiet_NaN(), 0.0f, 0}, TCase{-50.0f, 0.0f, 0},
                           TCase{-inf, 0.0f, 0}, TCase{inf, CZFAchievements::kMaxStoredPercent, 5000000},
                           TCase{3.0e38f, CZFAchievements::kMaxStoredPercent, 5000000}}) {
        // Written straight to the settings, since the keeper's own setters are not what is tested
        // here.
        Store(11, c.mStored);
        EXPECT_EQ(mKeeper.GetProgress(11), c.mRead) << c.mStored;
        EXPECT_EQ(mKeeper.GetProgressCounter(11), c.mCounter) << c.mStored;
    }
    // A negative value increases from 0; a huge one counts as completed.
    Store(11, -50.0f);
    mKeeper.IncreaseProgress(11);
    // One step towards 500 is 0.2 percent, counted from 0 and not from -50.
    EXPECT_FLOAT_EQ(Stored(11), 0.2f);
    Store(9, std::numeric_limits<float>::quiet_NaN());
    mKeeper.IncreaseProgress(9);
    // NaN reads as 0, and with target 1 a single increase completes the achievement and lists it.
    EXPECT_EQ(Stored(9), 100.0f);
    // Replaced after the achievement was listed, so the announcement has to bring infinity down to
    // the limit before it writes the percentage as text.
    Store(9, inf);
    ASSERT_EQ(mKeeper.GetCompletedList().size(), 1u);
    (void)mKeeper.ShowFirst();
    EXPECT_STREQ(mSettings.GetString(HStr("achievement_name")), "ACHIEVEMENT_10: 1000000%");
}

} // namespace
} // namespace menutest
