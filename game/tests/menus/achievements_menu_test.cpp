// The achievements screens over the keeper: bars, icon alphas and the
// completed count of the grid, the page dots, the touches by state, and the
// detail's texts and large picture for the selected achievement.
#include <cmath>
#include <limits>

#include "achievements_fixture.h"
#include "game/menus/ZFAchievementsMenu.h"
#include "game/menus/ZFWaveStats.h"
#include "gui/MultiPicture.h"
#include "gui/StatsView.h"
#include "gui/widgets/CPicture.h"

namespace menutest {
namespace {

// Members are built before the constructor's body runs, so the menu exists before its controls do;
// they are in place by the time OnEnter is called. Seven rows of six give 42 cells, one for each
// achievement.
class AchievementsMenuTest : public AchievementsTest {
protected:
    AchievementsMenuTest()
    {
        // Seven rows of six icons, bars 100 units long.
        std::string rows;
        // Each row is a name, an empty string and six icon files, numbered row by row from i0 to
        // i41.
        for (int r = 0; r < 7; ++r) {
            rows += "[ 'row' \"\" ";
            for (int c = 0; c < 6; ++c) rows += "@\"ach/i" + std::to_string(r * 6 + c) + ".tex\" ";
            rows += "] ";
        }
        Add("statsview", "AchievementsTable",
            ".width 320 .height 300 .fill_width 100 .fill_height 4 .stats [ " + rows + "]");
        Table()->GenerateSprites();
        for (const char* dot : {"FirstPageDot", "SecondPageDot", "ThirdPageDot"}) Add("multipicture", dot);
        Add("picture", "AchievementBigLabel");
        mHost.mState = "AchievementsMenu";
        mMenu.OnEnter();
    }
    gui::CStatsView* Table() { return As<gui::CStatsView>("AchievementsTable"); }
    // Achievement n sits in row n / 6 and column n % 6: number 20 is row 3, column 2. The first
    // value of the pair is the bar's fill, up to 100 here.
    std::pair<float, float> Bar(std::uint32_t n) { return Table()->GetStats()[n / 6].mBars[n % 6]; }
    // The alpha tells completion: 1 for a completed achievement, 0.25 for the others.
    float IconAlpha(std::uint32_t n) { return Table()->GetStats()[n / 6].mIcons[n % 6].second; }

    // Three large pictures for 42 achievements, so numbers from 3 up have none. The document is
    // declared before the menu because the menu's constructor takes its root.
    qor::guitest::CTextDoc mList{"{ .achievements_icons [ @\"big/a0.tex\" @\"big/a1.tex\" @\"big/a2.tex\" ] }"};
    CZFAchievementsMenu mMenu{mHost, &mKeeper, mList.Root()};
};

TEST_F(AchievementsMenuTest, TheGridShowsBarsIconsAndTheCompletedCount)
{
    // Ten completed achievements, the odd ones at exactly 100 and the even ones at 250, so a value
    // above the target must count once and fill the bar no further than 100.
    for (std::uint32_t n = 0; n < 10; ++n) Store(n, n % 2 ? 100.0f : 250.0f);
    struct TCase {
        std::uint32_t mNumber;
        float mStored, mFill, mAlpha;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values at the edges: 99.99998 stays incomplete although its bar looks full, NaN and a
    // negative value give an empty bar, and 3.0e38 counts as completed. With the ten above, that
    // makes the eleven expected below.
    for (const TCase& c :
         {TCase{20, 99.99998f, 99.99998f, 0.25f}, TCase{21, 50.0f, 50.0f, 0.25f}, TCase{22, 0.0f, 0.0f, 0.25f},
          TCase{23, nan, 0.0f, 0.25f}, TCase{24, -40.0f, 0.0f, 0.25f}, TCase{41, 3.0e38f, 100.0f, 1.0f}})
        Store(c.mNumber, c.mStored);
    Step(mMenu);
    EXPECT_STREQ(mSettings.GetString(HStr("total_completed")), "11") << "ten and the huge one";
    EXPECT_EQ(Bar(1), std::make_pair(100.0f, 1.0f));
    EXPECT_EQ(Bar(2), std::make_pair(100.0f, 1.0f)) << "more than the target: a full bar";
    EXPECT_EQ(IconAlpha(2), 1.0f);
    // The stored field is not read in this loop, hence the zeros; fill and alpha are what is
    // compared.
    for (const TCase& c : {TCase{20, 0, 99.99998f, 0.25f}, TCase{21, 0, 50.0f, 0.25f}, TCase{22, 0, 0.0f, 0.25f},
                           TCase{23, 0, 0.0f, 0.25f}, TCase{24, 0, 0.0f, 0.25f}, TCase{41, 0, 100.0f, 1.0f}}) {
        EXPECT_FLOAT_EQ(Bar(c.mNumber).first, c.mFill) << c.mNumber;
        EXPECT_EQ(IconAlpha(c.mNumber), c.mAlpha) << c.mNumber;
    }
    EXPECT_TRUE(Focusable("AchievementsTable"));

    // The dots show the table's page.
    Table()->SetPropertyTReal(gui::CStatsView::ePropVisiblePage, 2.0f, true);
    // The dots follow the table's page on an update, not at the moment the property is set. All
    // three get the same slide number.
    Step(mMenu);
    for (const char* dot : {"FirstPageDot", "SecondPageDot", "ThirdPageDot"})
        EXPECT_EQ(As<gui::CMultiPicture>(dot)->GetShownSlide(), 2u) << dot;

    // Without the keeper nothing is complete; the screen still runs.
    CZFAchievementsMenu empty(mHost, nullptr, mList.Root());
    Step(empty);
    EXPECT_STREQ(mSettings.GetString(HStr("total_completed")), "0");
}

TEST_F(AchievementsMenuTest, TheDetailShowsTheSelectedAchievement)
{
    // Texts are numbered from 1 while the selection counts from 0, so selection 2 reads
    // ACHIEVEMENT_3. A text that is not listed here comes back as its own key, which is what the
    // titles ACHIEVEMENT_1 and ACHIEVEMENT_42 show.
    mHost.mTexts = {{"ACHIEVEMENT_3", "Ninja skating"}, {"DESCRIPTION_3", "Finish without a check"}};
    Step(mMenu);
    mHost.mState = "AchievementsPopup";
    struct TCase {
        float mSelected;
        const char* mTitle;
        const char* mPicture; // "" when it stays
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The selection is stored as a real and cut to a whole number: 2.7 picks achievement 2. The
    // last valid number, 41, has a title but no picture; 42, a negative, NaN and 1.0e30 leave both
    // empty.
    for (const TCase& c : {TCase{2.7f, "Ninja skating", "big/a2.tex"}, TCase{0.0f, "ACHIEVEMENT_1", "big/a0.tex"},
                           TCase{41.0f, "ACHIEVEMENT_42", ""}, // beyond the icon list
                           TCase{42.0f, "", ""}, TCase{-1.0f, "", ""}, TCase{nan, "", ""}, TCase{1.0e30f, "", ""}}) {
        // Title and picture are cleared before each case, so a value left by the case before
        // cannot pass for this one's.
        mSettings.SetString(HStr("achievement_text"), "");
        mSettings.SetTReal(HStr("achievement_selected"), c.mSelected);
        Get("AchievementBigLabel")->SetPropertyStrId(gui::CPicture::ePropFile, HStr(""));
        Step(mMenu);
        SCOPED_TRACE(c.mSelected);
        EXPECT_STREQ(mSettings.GetString(HStr("achievement_text")), c.mTitle);
        EXPECT_EQ(CFakeMenuHost::Lower(Get("AchievementBigLabel")->GetPropertyStrId(gui::CPicture::ePropFile).c_str()),
                  c.mPicture);
    }
    // The loop ended on an unusable selection, so a valid one is set again before the description
    // is read.
    mSettings.SetTReal(HStr("achievement_selected"), 2.0f);
    Step(mMenu);
    EXPECT_STREQ(mSettings.GetString(HStr("achievement_description")), "Finish without a check");
    EXPECT_FALSE(Focusable("AchievementsTable")) << "the grid takes no touches under the detail";
    mHost.mState = "AchievementsMenu";
    Step(mMenu);
    EXPECT_TRUE(Focusable("AchievementsTable"));
}

TEST_F(AchievementsMenuTest, EntrySoundAndIconList)
{
    Step(mMenu, 5);
    EXPECT_EQ(mHost.Count("sound sound/wav/menu_option.wav"), 1u);
    EXPECT_EQ(mMenu.GetIconFiles().size(), 3u);
    // A number where the icon array should be gives an empty list, and the menu is still
    // constructed.
    qor::guitest::CTextDoc bad("{ .achievements_icons 5 }");
    CZFAchievementsMenu none(mHost, &mKeeper, bad.Root());
    EXPECT_EQ(none.GetIconFiles().size(), 0u);
    EXPECT_STREQ(mMenu.GetName().c_str(), "AchievementsMenu");
}

// The wave statistics announce a completed achievement on every update,
// from the first, and sound once, in the fifth update of 50 ms.
TEST_F(AchievementsTest, WaveStatisticsAnnounceAndSound)
{
    CZFWaveStats stats(mHost, &mKeeper);
    EXPECT_STREQ(stats.GetName().c_str(), "WaveStats");
    // Both are set to 0 so that one increase, which reaches their target of 1, completes them and
    // puts them on the list, number 9 first.
    Store(9, 0.0f);
    Store(10, 0.0f);
    mKeeper.IncreaseProgress(9);
    mKeeper.IncreaseProgress(10);
    mHost.mState = "ShowWaveResults";
    stats.OnEnter();
    // One update announces one achievement: the list goes from two to one, and the text shown is
    // that of number 9, the first completed.
    Step(stats);
    EXPECT_STREQ(mSettings.GetString(HStr("achievement_name")), "ACHIEVEMENT_10: 100%");
    EXPECT_EQ(mKeeper.GetCompletedList().size(), 1u);
    // The second update takes the remaining achievement. The later ones find an empty list, yet
    // the sound still comes at the fifth.
    for (int update = 2; update <= 6; ++update) {
        Step(stats);
        EXPECT_EQ(mHost.Count("sound sound/wav/menu_option.wav"), update >= 5 ? 1u : 0u) << update;
    }
    EXPECT_EQ(mKeeper.GetCompletedList().size(), 0u);
    EXPECT_EQ(mHost.Count("action launchachievements"), 2u);
    // Entering again starts the count of updates afresh, so five more bring the second sound
    // although nothing is left to announce.
    stats.OnEnter();
    Step(stats, 5);
    EXPECT_EQ(mHost.Count("sound sound/wav/menu_option.wav"), 2u) << "once per visit";
    CZFWaveStats none(mHost, nullptr);
    // Without a keeper the update has nothing to announce and must simply return.
    Step(none);
}

} // namespace
} // namespace menutest
