// The title: the white cover fades away, the prompt blinks.
#include "game/menus/ZFTitleMenu.h"
#include "menu_fixture.h"

namespace menutest {
namespace {

// The constructor body adds the controls after mTitle is already built, so the menu has to look
// them up later than its own construction.
class TitleMenuTest : public MenuTest {
protected:
    TitleMenuTest()
    {
        Add("staticrect", "WhiteRect");
        Add("touchbutton", "PressToPlayButton");
    }
    CZFTitleMenu mTitle{mHost};
};

TEST_F(TitleMenuTest, TheCoverClearsWithinASecondAndAFaintCoverDipsBelowZeroForOneUpdate)
{
    struct TCase {
        float mStart;
        std::vector<float> mWritten; // after each update, checked to 1e-5
    };
    // Each update takes 0.05 off: 0.03 goes to -0.02 and is then set to 0, while 0.12 passes 0.07
    // and 0.02 before it dips to -0.03.
    const TCase cases[] = {
        {0.03f, {-0.02f, 0.0f, 0.0f}},
        {0.12f, {0.07f, 0.02f, -0.03f, 0.0f}},
    };
    for (const TCase& c : cases) {
        SetAlpha("WhiteRect", c.mStart);
        mTitle.OnEnter();
        for (float expected : c.mWritten) {
            Step(mTitle);
            EXPECT_NEAR(Alpha("WhiteRect"), expected, 1e-5f);
        }
    }
    SetAlpha("WhiteRect", 1.0f);
    Step(mTitle, 19);
    EXPECT_GT(Alpha("WhiteRect"), 0.0f);
    Step(mTitle);
    EXPECT_LT(Alpha("WhiteRect"), 0.0f) << "the twentieth fade in single precision lands just below 0";
    Step(mTitle);
    EXPECT_EQ(Alpha("WhiteRect"), 0.0f);
    Step(mTitle, 40);
    EXPECT_EQ(Alpha("WhiteRect"), 0.0f) << "never raised again";
}

TEST_F(TitleMenuTest, ThePromptHoldsSevenUpdatesThenSixEveryCycleAndReenteringRestartsTheHold)
{
    // Counts the updates that leave the prompt at full alpha. The update that first dims it is
    // used up as well, but not counted.
    auto heldRun = [&] {
        int held = 0;
        while (true) {
            Step(mTitle);
            if (Alpha("PressToPlayButton") != 1.0f) return held;
            ++held;
        }
    };
    // Ends on the snap back to 1, one update after alpha has reached 0 or less.
    auto fadeOut = [&] {
        while (Alpha("PressToPlayButton") > 0.0f) Step(mTitle);
        Step(mTitle);
    };
    mTitle.OnEnter();
    EXPECT_EQ(heldRun(), 7);
    fadeOut();
    EXPECT_EQ(Alpha("PressToPlayButton"), 1.0f);
    EXPECT_EQ(heldRun(), 6) << "the snap-back update counted towards the hold";
    mTitle.OnLeave();
    // heldRun left the prompt partly dimmed, so it is made full by hand; a hold of seven then
    // shows that the count restarted.
    SetAlpha("PressToPlayButton", 1.0f);
    mTitle.OnEnter();
    EXPECT_EQ(heldRun(), 7);
}

TEST_F(TitleMenuTest, AMissingControlLeavesTheOtherAnimated)
{
    mHost.mControls.erase("whiterect");
    mTitle.OnEnter();
    // Seven updates hold, so the eighth is the first that dims the prompt.
    Step(mTitle, 8);
    EXPECT_LT(Alpha("PressToPlayButton"), 1.0f);
    EXPECT_TRUE(mHost.mLog.empty()) << "no sound, no action";
}

} // namespace
} // namespace menutest
