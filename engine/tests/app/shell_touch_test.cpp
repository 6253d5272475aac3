// Touches on the platform view: the pointer events they become and when the
// touch-screen keys are reset.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "input_fixture.h"
#include "sal/display/IDisplay.h"
#include "sal/app/GLView.h"
#include "sal/platform/DeviceQueries.h"

namespace {

using qor::sal::app::CGLView;
using qor::sal::app::TTouch;
using namespace qor::vyn::input;

// Fixture for tests that call the view's touch methods directly and then compare what the input
// dispatcher delivers. The view queues events, so nothing reaches mLog until Sent() gathers them.
class ShellTouch : public qortest::CInputTest {
protected:
    void SetUp() override
    {
        CInputTest::SetUp();
        InputDispatcher::RegisterEventHandler(mLog.Handler());
    }
    void TearDown() override
    {
        // The render factor is global and outlives the view that set it. A test that builds its
        // view with 2.0 would otherwise leave doubled positions to the tests after it.
        qor::sal::app::iPhone::SetiOSRenderFactor(1.0f);
        CInputTest::TearDown();
    }
    // The queued pointer events, as sent (no main display, no reference
    // resolution: the hand-over keeps the positions).
    std::vector<TMouseEvent> Sent()
    {
        // Clearing first limits the result to this gather, so a test can call Sent() after each
        // step and see that step's events alone.
        mLog.mEvents.clear();
        InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
        std::vector<TMouseEvent> out;
        for (const auto& e : mLog.mEvents)
            if (e.GetType() == eInputMouse) out.push_back(e.AsMouse());
        return out;
    }
    qortest::CEventLog mLog;
};

TEST_F(ShellTouch, TouchesBeforeTheApplicationStartedAreDropped)
{
    // Init() is deliberately not called: it is what makes the view start accepting touches.
    CGLView view;
    const TTouch t{7, 10.0f, 10.0f};
    view.TouchesBegan(&t, 1);
    view.TouchesMoved(&t, 1);
    view.TouchesEnded(&t, 1, 1);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ShellTouch, ButtonsCountWithinOneCallAndMovesCarryNoButton)
{
    CGLView view;
    view.Init();
    const TTouch three[3] = {{1, 1.0f, 2.0f}, {2, 3.0f, 4.0f}, {3, 5.0f, 6.0f}};
    view.TouchesBegan(three, 3);
    std::vector<TMouseEvent> e = Sent();
    ASSERT_EQ(e.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(e[i].mType, eInputMouse);
        EXPECT_EQ(e[i].mAction, eMousePress);
        // The button follows the touch's index in the call: the first gets 1, the second 2 and the
        // third 0. The mask is 3 in all three events, so it covers the whole call and does not
        // build up from one touch to the next.
        EXPECT_EQ(e[i].mButton, i == 0 ? 1u : i == 1 ? 2u : 0u);
        EXPECT_EQ(e[i].mButtons, 3u);
        EXPECT_EQ(e[i].mTouchId, three[i].mId);
        EXPECT_EQ(e[i].mX, 1 + 2 * i);
        EXPECT_EQ(e[i].mY, 2 + 2 * i);
    }
    view.TouchesMoved(three, 2);
    e = Sent();
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].mAction, eMouseMove);
    EXPECT_EQ(e[0].mButton, 0u);
    EXPECT_EQ(e[1].mButton, 0u);

    // A finger alone in its call while others are held: button 1, buttons 1.
    const TTouch lone{9, 0.0f, 0.0f};
    view.TouchesBegan(&lone, 1);
    e = Sent();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].mButton, 1u);
    EXPECT_EQ(e[0].mButtons, 1u);
}

TEST_F(ShellTouch, PositionsArePointsTruncatedThenScaledByTheRenderFactor)
{
    CGLView view(2.0f);
    view.Init();
    EXPECT_FLOAT_EQ(qor::sal::app::iPhone::GetiOSRenderFactor(), 2.0f);
    const TTouch t{1, 100.7f, 50.2f};
    view.TouchesBegan(&t, 1);
    const std::vector<TMouseEvent> e = Sent();
    ASSERT_EQ(e.size(), 1u);
    // 100.7 is cut to 100 and then doubled to 200; scaling first would give 201. The y value comes
    // out as 100 in either order, so x is the one that proves the order.
    EXPECT_EQ(e[0].mX, 200);
    EXPECT_EQ(e[0].mY, 100);
}

TEST_F(ShellTouch, LiftingTheLastFingerResetsTheTouchScreenKeysAndLiftingOneOfTwoDoesNot)
{
    CGLView view;
    view.Init();
    ASSERT_TRUE(gTouchScreen.AddButton(0, 0, 0, 100, 100, eKeyOk));
    const TTouch a{1, 10.0f, 10.0f}, b{2, 20.0f, 20.0f};
    // The key is pressed on the touch screen directly, not through the view, so slot 0 is held
    // before any finger is lifted.
    gTouchScreen.OnMouseDown(qortest::Touch(eMousePress, 10, 10, 1));
    ASSERT_EQ(gTouchScreen.GetSlot(0).mState, 1u);

    // The last argument counts the touches on the view including those being lifted: 2 with one
    // ending leaves one down, while 1 with one ending leaves none.
    view.TouchesEnded(&a, 1, 2); // b is still down
    EXPECT_EQ(gTouchScreen.GetSlot(0).mState, 1u);
    view.TouchesEnded(&b, 1, 1); // the last one
    // Checked before Sent(), which shows that the reset happens inside TouchesEnded and does not
    // wait for the queued releases to be delivered.
    EXPECT_EQ(gTouchScreen.GetSlot(0).mState, 0u);
    const std::vector<TMouseEvent> e = Sent();
    int releases = 0;
    for (const auto& m : e) releases += m.mAction == eMouseRelease;
    EXPECT_EQ(releases, 2);
}

TEST_F(ShellTouch, AReleaseReportsTheTouchesStillHeld)
{
    CGLView view;
    view.Init();
    const TTouch a{1, 1.0f, 1.0f}, b{2, 2.0f, 2.0f}, c{3, 3.0f, 3.0f};
    struct TCase {
        const TTouch* mTouch;
        // Touches on the view before this lift. The mask comes from what remains: 3 leaves two and
        // gives 3, 2 leaves one and gives 1, 1 leaves none and gives 0.
        int mViewTouches;
        std::uint32_t mButtons;
    };
    // Three held, then lifted one by one: the first button comes free only
    // with the last one.
    const TCase cases[] = {{&a, 3, 3u}, {&b, 2, 1u}, {&c, 1, 0u}};
    for (const TCase& k : cases) {
        view.TouchesEnded(k.mTouch, 1, k.mViewTouches);
        const std::vector<TMouseEvent> e = Sent();
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0].mAction, eMouseRelease);
        EXPECT_EQ(e[0].mButtons, k.mButtons) << k.mViewTouches;
    }
}

// The mouse's secondary button (debug tools): its own press and release with
// button 2, and bit 1 in every touch event while it is down.
TEST_F(ShellTouch, TheSecondaryButtonIsBitOneWhileItIsDown)
{
    CGLView view;
    const TTouch right{4, 10.0f, 20.0f}, left{2, 30.0f, 40.0f};
    view.SecondaryButton(right, true, false); // before the application started: dropped
    EXPECT_TRUE(Sent().empty());
    // The dropped press must leave no state behind, or the first press after Init() would count as
    // a repeat and send nothing.
    EXPECT_FALSE(view.IsSecondaryDown());
    view.Init();
    struct TStep {
        const char* what;
        std::function<void()> act;
        // Three values per event in one flat list; an empty list means the step must send nothing.
        std::vector<std::uint32_t> expected; // action, button, buttons of each event
    };
    // The steps share one view and depend on their order. With the secondary button down, a left
    // press reports 1 + 2 = 3. The last argument of SecondaryButton says whether the left button
    // is held, which is why the first release still reports 1. Repeating a press or release
    // changes nothing and sends nothing.
    const TStep steps[] = {
        {"right down", [&] { view.SecondaryButton(right, true, false); }, {eMousePress, 2u, 2u}},
        {"right down again", [&] { view.SecondaryButton(right, true, false); }, {}},
        {"left down", [&] { view.TouchesBegan(&left, 1); }, {eMousePress, 1u, 3u}},
        {"drag", [&] { view.TouchesMoved(&left, 1); }, {eMouseMove, 0u, 3u}},
        {"right up, left held", [&] { view.SecondaryButton(right, false, true); }, {eMouseRelease, 2u, 1u}},
        {"drag", [&] { view.TouchesMoved(&left, 1); }, {eMouseMove, 0u, 1u}},
        {"left up", [&] { view.TouchesEnded(&left, 1, 1); }, {eMouseRelease, 1u, 0u}},
        {"right up again", [&] { view.SecondaryButton(right, false, false); }, {}},
    };
    for (const TStep& step : steps) {
        step.act();
        const std::vector<TMouseEvent> e = Sent();
        std::vector<std::uint32_t> got;
        for (const TMouseEvent& m : e) got.insert(got.end(), {m.mAction, m.mButton, m.mButtons});
        EXPECT_EQ(got, step.expected) << step.what;
        // Button 2 marks the secondary button's own events, which must carry the id and position
        // passed in; the left touch uses different values so a mix-up would show.
        if (!e.empty() && step.expected[1] == 2u) {
            EXPECT_EQ(e[0].mTouchId, right.mId) << step.what;
            EXPECT_EQ(e[0].mX, 10) << step.what;
            EXPECT_EQ(e[0].mY, 20) << step.what;
        }
    }
}

} // namespace
