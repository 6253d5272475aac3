// The slide shoot meter: the hold rule, the success time, sprint pressed
// again, and the state it starts and restarts with.
#include <string>

#include "GIDs/GameGID.h"
#include "game/SlideShootMeter.h"
#include "play_fixture.h"

namespace {

using qor::CQVSlideShootMeter;

class SlideShootMeter : public playtest::CPlayTest {
protected:
    // The meter started on an area and running, as when shooting begins.
    void Start()
    {
        mMeter.StartUp(&mArea, true);
        mMeter.mActive = true;
    }
    void Key(const qor::TGameGid& key, bool down)
    {
        (void)mMeter.OnVirtualKeyEvent(key, down ? qor::gid_Press : qor::gid_Release, 1.0f);
    }
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) mMeter.Update(qor::MakeStepRecord(50));
    }
    qor::TShootArea mArea;
    CQVSlideShootMeter mMeter;
};

TEST_F(SlideShootMeter, ConstructedClearedAndInactiveMeterChangesNothing)
{
    EXPECT_EQ(mMeter.mHoldTime, 0u);
    EXPECT_FALSE(mMeter.mSprintReleased);
    EXPECT_FALSE(mMeter.mHolding);
    EXPECT_FALSE(mMeter.IsSuccessTime());
    // Not active: presses and updates leave every result cleared.
    mMeter.StartUp(&mArea, true);
    Key(qor::gid_showboat, true);
    Key(qor::gid_sprint, true);
    Steps(3);
    Key(qor::gid_sprint, false);
    Steps(3);
    Key(qor::gid_sprint, true);
    Steps(20);
    EXPECT_EQ(mMeter.mHoldTime, 0u);
    EXPECT_FALSE(mMeter.mHolding);
    EXPECT_FALSE(mMeter.mShotDecided);
    EXPECT_FALSE(mMeter.HasBeenSprintButtonPressedInsideArea());
    EXPECT_FALSE(mMeter.DisplayShootAreaScore());
}

TEST_F(SlideShootMeter, HoldCountsFiftyPerStepAndSucceedsAtFiveHundred)
{
    const struct {
        int steps;
        std::uint32_t held;
        bool success;
    } cases[] = {{1, 50, false}, {5, 250, false}, {9, 450, false}, {10, 500, true}, {12, 600, true}};
    for (const auto& c : cases) {
        Start();
        Key(qor::gid_sprint, true); // sprint held throughout, never again
        Key(qor::gid_showboat, true);
        Steps(c.steps);
        EXPECT_EQ(mMeter.mHoldTime, c.held) << c.steps;
        EXPECT_EQ(mMeter.IsSuccessTime(), c.success) << c.steps;
        EXPECT_EQ(mMeter.DisplayShootAreaScore(), c.success) << c.steps;
        EXPECT_TRUE(mMeter.mHolding);
        EXPECT_FALSE(mMeter.mShotDecided);
        Key(qor::gid_showboat, false);
    }
}

TEST_F(SlideShootMeter, HoldGrowsByTheStepHandedToIt)
{
    const struct {
        std::uint32_t stepMs;
        int steps;
        std::uint32_t held;
        bool success;
    } cases[] = {{25, 19, 475, false}, {25, 20, 500, true}, {100, 4, 400, false}, {100, 5, 500, true}};
    for (const auto& c : cases) {
        Start();
        Key(qor::gid_showboat, true);
        for (int i = 0; i < c.steps; ++i) mMeter.Update(qor::MakeStepRecord(c.stepMs));
        EXPECT_EQ(mMeter.mHoldTime, c.held) << c.stepMs << " ms x " << c.steps;
        EXPECT_EQ(mMeter.IsSuccessTime(), c.success) << c.stepMs << " ms x " << c.steps;
        Key(qor::gid_showboat, false);
    }
}

TEST_F(SlideShootMeter, ReleasingShowboatDecidesAndKeepsTheTime)
{
    Start();
    Key(qor::gid_sprint, true);
    Key(qor::gid_showboat, true);
    Steps(4);
    Key(qor::gid_showboat, false);
    Steps(1);
    EXPECT_TRUE(mMeter.mShotDecided);
    EXPECT_FALSE(mMeter.mHolding);
    EXPECT_EQ(mMeter.mHoldTime, 200u) << "the release step adds no time";
    Steps(3);
    EXPECT_EQ(mMeter.mHoldTime, 200u);
    // A new hold clears the decision and adds to the time kept.
    Key(qor::gid_showboat, true);
    Steps(1);
    EXPECT_FALSE(mMeter.mShotDecided);
    EXPECT_EQ(mMeter.mHoldTime, 250u);
    // Restart ends the hold and the decision, the time stays; StartUp clears it.
    mMeter.mShotDecided = true;
    mMeter.Restart();
    EXPECT_FALSE(mMeter.mHolding);
    EXPECT_FALSE(mMeter.mShotDecided);
    EXPECT_EQ(mMeter.mHoldTime, 250u);
    mMeter.StartUp(&mArea, false);
    EXPECT_EQ(mMeter.mHoldTime, 0u);
    EXPECT_FALSE(mMeter.mActive);
}

TEST_F(SlideShootMeter, SprintPressedAgainDecides)
{
    Start();
    Key(qor::gid_sprint, true);
    Steps(5);
    EXPECT_FALSE(mMeter.HasBeenSprintButtonPressedInsideArea()) << "held since the start is not 'again'";
    EXPECT_FALSE(mMeter.mShotDecided);
    Key(qor::gid_sprint, false);
    Steps(1);
    EXPECT_FALSE(mMeter.HasBeenSprintButtonPressedInsideArea());
    Key(qor::gid_sprint, true);
    EXPECT_TRUE(mMeter.HasBeenSprintButtonPressedInsideArea());
    Steps(1);
    EXPECT_TRUE(mMeter.mShotDecided) << "no hold: pressing sprint again decides";
    // During a hold, sprint again decides and the hold goes on counting.
    Start();
    Key(qor::gid_sprint, false);
    Key(qor::gid_showboat, true);
    Steps(2);
    Key(qor::gid_sprint, true);
    Steps(1);
    EXPECT_TRUE(mMeter.mShotDecided);
    EXPECT_TRUE(mMeter.mHolding);
    EXPECT_EQ(mMeter.mHoldTime, 150u);
    // A touch is always taken.
    EXPECT_TRUE(mMeter.OnMouseEvent(qor::vyn::input::TMouseEvent{}));
}

} // namespace
