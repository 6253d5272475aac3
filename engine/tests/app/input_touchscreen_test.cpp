// Touch-screen virtual keys and the shake button: which touches press and
// release which areas, and the key events that come of it.
#include <gtest/gtest.h>

#include <string>

#include "input_fixture.h"
#include "sal/display/IDisplay.h"
#include "sal/display/DisplayBase.h"
#include "sal/display/CReferenceResolution.h"

using namespace qor::vyn::input;
using qortest::CEventLog;
using qortest::Touch;

namespace {

// Feeds made-up touches and accelerometer samples to the virtual keys and checks the key events
// that come out. The tests queue touches on mScreen, let Update turn them into presses and
// releases of areas, and have the dispatcher deliver the resulting key events to mLog, where
// SentKeys reads them as text. mScreen belongs to the fixture, but the dispatcher, the shake
// button and gTouchScreen are process-wide, so the base set-up resets them before the handler is
// added. The last test goes through the dispatcher's queue and the input module instead of
// mScreen.
class TouchScreen : public qortest::CInputTest {
protected:
    CTouchScreen mScreen;
    CEventLog mLog;

    void SetUp() override
    {
        qortest::CInputTest::SetUp();
        // Registered after the base set-up, because ResetInput frees the event handlers and would
        // drop this one.
        InputDispatcher::RegisterEventHandler(mLog.Handler());
    }

    // Runs the queued touches through the screen and returns the key events
    // it sent, as "+16" (press) and "-16" (release).
    std::string Run(std::initializer_list<TMouseEvent> touches)
    {
        // The whole batch is queued before the single Update, so the touches count as those of one
        // frame and act in the order given.
        for (const TMouseEvent& t : touches) mScreen.AddEvent(t);
        mScreen.Update();
        return SentKeys();
    }
    // Delivers what waits in the dispatcher and reads it back from mLog. The log is emptied first,
    // so a call reports what was sent since the previous one. Events of other types stay in mLog
    // for the caller but are left out of the text.
    std::string SentKeys()
    {
        mLog.mEvents.clear();
        InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
        std::string keys;
        for (const TInputEvent& e : mLog.mEvents) {
            if (e.GetType() != eInputKeyboard) continue;
            const TKeyboardEvent& k = e.AsKeyboard();
            EXPECT_EQ(k.mTime, 0u);
            EXPECT_EQ(k.mHandled, 0u);
            EXPECT_EQ(k.mFlags, 0u);
            if (!keys.empty()) keys += ' ';
            keys += (k.mEvent == eKeyPressed ? '+' : k.mEvent == eKeyReleased ? '-' : '?') + std::to_string(k.mKey);
        }
        return keys;
    }
};

// Both edges belong to the area: 10 + 100 gives a right edge of 110 and 20 + 50 a bottom edge of
// 70, so (110, 70) still hits while x = 111 and x = 9 miss.
TEST_F(TouchScreen, AnAreaIsPressedAndReleasedByTouchesOnItsEdges)
{
    ASSERT_TRUE(mScreen.AddButton(3, 10, 20, 100, 50, 16));
    EXPECT_EQ(mScreen.GetSlot(3).mRight, 110);
    EXPECT_EQ(mScreen.GetSlot(3).mBottom, 70);
    EXPECT_EQ(Run({Touch(eMousePress, 110, 70)}), "+16");
    EXPECT_EQ(mScreen.GetPressedArea(), 3);
    EXPECT_EQ(Run({Touch(eMouseRelease, 60, 40)}), "-16");
    EXPECT_EQ(mScreen.GetSlot(3).mState, 0u);
    EXPECT_EQ(Run({Touch(eMousePress, 111, 70), Touch(eMousePress, 9, 20)}), "") << "just outside";
}

// The areas span 0..100 and 50..150 on both axes, so (75, 75) lies in both. Slot 2 wins over slot
// 5 although it was added later: the slot number decides, not the order of adding.
TEST_F(TouchScreen, TheLowerSlotTakesAPressOnOverlappingAreas)
{
    EXPECT_TRUE(mScreen.AddButton(5, 0, 0, 100, 100, 20));
    EXPECT_TRUE(mScreen.AddButton(2, 50, 50, 100, 100, 19));
    EXPECT_EQ(mScreen.GetArea(75, 75), 2);
    EXPECT_EQ(Run({Touch(eMousePress, 75, 75)}), "+19");
}

// Each case: areas A (slot 0, key 14, 0..100) and B (slot 1, key 15, 200..300)
// on one row, then a sequence of touches.
struct TTouchCase {
    const char* name;
    std::vector<TMouseEvent> touches;
    const char* keys;
    bool resetAfter;
    const char* keysAfterReset;
};

// With multi-touch, a slide off an area does not press the one it enters, so A into B gives "+14
// -14" and no "+15". A touch that ends on empty screen releases nothing, which leaves key 14 held
// until ClearStatus sends its release.
TEST_F(TouchScreen, TouchesPressSlideAndReleaseAreas)
{
    const TTouchCase cases[] = {
        {"press then slide to empty screen and end there",
         {Touch(eMousePress, 50, 50), Touch(eMouseMove, 150, 50), Touch(eMouseRelease, 150, 50)},
         "+14",
         true,
         "-14"},
        {"press in A, slide into B", {Touch(eMousePress, 50, 50), Touch(eMouseMove, 250, 50)}, "+14 -14", false, ""},
        {"a second finger on a held area",
         {Touch(eMousePress, 50, 50, 1), Touch(eMousePress, 60, 60, 2)},
         "+14",
         false,
         ""},
        {"moving inside keeps it pressed",
         {Touch(eMousePress, 50, 50), Touch(eMouseMove, 90, 10), Touch(eMouseRelease, 90, 10)},
         "+14 -14",
         false,
         ""},
        {"two fingers, two keys",
         {Touch(eMousePress, 50, 50, 1), Touch(eMousePress, 250, 50, 2), Touch(eMouseRelease, 250, 50, 2)},
         "+14 +15 -15",
         true,
         "-14"},
        {"actions other than press, release and move are skipped", {Touch(7, 50, 50), Touch(0, 50, 50)}, "", false, ""},
    };
    for (const TTouchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each case, since some cases end with an area still held.
        mScreen = CTouchScreen();
        EXPECT_TRUE(mScreen.AddButton(0, 0, 0, 100, 100, eKeyLeft));
        EXPECT_TRUE(mScreen.AddButton(1, 200, 0, 100, 100, eKeyRight));
        for (const TMouseEvent& t : c.touches) mScreen.AddEvent(t);
        mScreen.Update();
        EXPECT_EQ(SentKeys(), c.keys);
        EXPECT_EQ(mScreen.GetEventsCount(), 0u);
        if (c.resetAfter) {
            mScreen.ClearStatus();
            EXPECT_EQ(SentKeys(), c.keysAfterReset);
            EXPECT_EQ(mScreen.GetPressedArea(), -1);
        }
    }
}

TEST_F(TouchScreen, ASlideReleasesOnlyTheNearestPressedAreaWithin1000Units)
{
    EXPECT_TRUE(mScreen.AddButton(0, 0, 0, 100, 100, 1));
    EXPECT_TRUE(mScreen.AddButton(1, 200, 0, 100, 100, 2));
    EXPECT_TRUE(mScreen.AddButton(2, 2000, 0, 100, 100, 3));
    EXPECT_TRUE(mScreen.AddButton(3, 400, 0, 100, 100, 4));
    // Sets up three held areas, each under its own touch id; slot 3 stays unpressed.
    Run({Touch(eMousePress, 50, 50, 1), Touch(eMousePress, 250, 50, 2), Touch(eMousePress, 2050, 50, 3)});
    EXPECT_EQ(mScreen.NearestTap(240, 50), 1);
    EXPECT_EQ(mScreen.NearestTap(150, 50), 0) << "equal distance: the lower slot";
    EXPECT_EQ(mScreen.NearestTap(-5000, 50), -1) << "nothing within 1000 units";
    // At x = 450 the held area nearest to the touch is slot 1 (200..300), so key 2 is released.
    // Slot 3 lies under the finger but is not pressed by a slide.
    EXPECT_EQ(Run({Touch(eMouseMove, 450, 50, 2)}), "-2");
    // Far-apart points must not wrap around into a near one.
    EXPECT_EQ(mScreen.NearestTap(2147483647, -2147483647 - 1), -1);
}

// Here the press at 250 first releases key 1 and then presses key 2. A release at (900, 900),
// outside both areas, still ends the held key, whereas with multi-touch a release on empty screen
// leaves it down.
TEST_F(TouchScreen, WithoutMultiTouchEachTouchEndsWhatOthersHeld)
{
    mScreen.SetMultitouch(false);
    EXPECT_TRUE(mScreen.AddButton(0, 0, 0, 100, 100, 1));
    EXPECT_TRUE(mScreen.AddButton(1, 200, 0, 100, 100, 2));
    EXPECT_EQ(Run({Touch(eMousePress, 50, 50), Touch(eMousePress, 250, 50)}), "+1 -1 +2");
    EXPECT_EQ(Run({Touch(eMouseMove, 150, 50)}), "-2");
    EXPECT_EQ(Run({Touch(eMousePress, 50, 50), Touch(eMouseRelease, 900, 900)}), "+1 -1");
}

TEST_F(TouchScreen, SlotsOutOfRangeOrEmptyAreRefused)
{
    EXPECT_FALSE(mScreen.AddButton(16, 0, 0, 10, 10, 1));
    EXPECT_FALSE(mScreen.RemoveButton(16));
    EXPECT_FALSE(mScreen.RemoveButton(4));
    // A refused call must not leave a half-filled slot behind.
    for (std::uint32_t i = 0; i < kTouchAreaCount; ++i) EXPECT_FALSE(mScreen.GetSlot(i).mEnabled);

    EXPECT_TRUE(mScreen.AddButton(4, 0, 0, 10, 10, 9));
    Run({Touch(eMousePress, 5, 5)});
    // Removal sends the release itself, without an Update. Otherwise the key would stay down with
    // no area left to release it.
    EXPECT_TRUE(mScreen.RemoveButton(4));
    EXPECT_EQ(SentKeys(), "-9") << "a pressed area is released as it goes";
    EXPECT_EQ(mScreen.GetArea(5, 5), -1);

    EXPECT_TRUE(mScreen.AddButton(0, 0, 0, 10, 10, 7));
    EXPECT_TRUE(mScreen.AddButton(1, 20, 0, 10, 10, 8));
    Run({Touch(eMousePress, 5, 5, 1), Touch(eMousePress, 25, 5, 2)});
    mScreen.RemoveAllButtons();
    EXPECT_EQ(SentKeys(), "-7 -8");
    EXPECT_FALSE(mScreen.GetSlot(0).mEnabled);
}

// No Update runs between the adds, so nothing empties the queue: 600 moves leave a count of 511.
TEST_F(TouchScreen, ItsQueueDropsThe512thEventOfAFrame)
{
    for (int i = 0; i < 600; ++i) mScreen.AddEvent(Touch(eMouseMove, i, 0));
    EXPECT_EQ(mScreen.GetEventsCount(), 511u);
}

TEST_F(TouchScreen, TheShakeButtonPressesPastTheThresholdAndReleasesPastTheRecovery)
{
    VirtualKeyButton::EnableShakeButton(-1.5f, -0.5f, 20);
    std::string keys;
    std::size_t samples = 0;
    for (float z : {-1.0f, -1.6f, -1.2f, -0.4f}) {
        VirtualKeyButton::AddAccelerometerEvent(qor::GVec3<float>(0.1f, 0.2f, z));
        const std::string sent = SentKeys();
        // Counted per sample, because SentKeys empties the log on its next call.
        samples += mLog.CountOf(eInputAccelerometer);
        ASSERT_EQ(mLog.mEvents.front().GetType(), eInputAccelerometer) << "the sample goes first";
        EXPECT_EQ(mLog.mEvents.front().AsAccelerometer().mZ, z);
        keys += (sent.empty() ? "." : sent) + " ";
    }
    EXPECT_EQ(keys, ". +20 . -20 ");
    EXPECT_EQ(samples, 4u);

    VirtualKeyButton::DisableShakeButton();
    VirtualKeyButton::AddAccelerometerEvent(qor::GVec3<float>(0, 0, -3.0f));
    EXPECT_EQ(SentKeys(), "");
    // The call without a sample sends a press and a release at once. It works with the shake
    // button disabled and still uses key 20 from the earlier set-up.
    VirtualKeyButton::AddAccelerometerEvent();
    EXPECT_EQ(SentKeys(), "+20 -20");
}

// The whole road: a touch the platform queues in drawable pixels lands on an
// area given in reference units; its key reaches the keyboard and the
// application one frame later.
TEST_F(TouchScreen, AQueuedTouchPressesAVirtualKeyThatArrivesTheNextFrame)
{
    // A portrait screen of 320 x 480, which becomes 480 x 320 in landscape. The 960 x 640
    // reference doubles both axes: (100, 50) turns into (480 - 50, 100) = (430, 100) and then
    // (860, 200).
    struct CPhone : qor::sal::CDisplayBase {
        int GetWidth() const override { return 320; }
        int GetHeight() const override { return 480; }
        bool _SetVideoMode(int) override { return true; }
    } phone;
    phone.SetOrientation(qor::sal::IDisplay::eLandscape);
    qor::sal::CReferenceResolution reference(&phone);
    reference.SetResolution(960, 640);

    Init(true, true, true);
    InputDispatcher::UnregisterEventHandler(mLog.Handler());
    InputDispatcher::RegisterEventHandler(mLog.Handler()); // the application comes after the input module
    // (100, 50) drawable is (430, 100) landscape, (860, 200) in reference units.
    ASSERT_TRUE(VirtualKeyButton::AddButton(0, 850, 190, 20, 20, eKeyOk));
    InputDispatcher::SendEvent(Touch(eMousePress, 100, 50));

    mLog.mEvents.clear();
    // The gather converts and delivers the touch, and Update then presses the area. Its key event
    // is queued too late for this gather, so the log holds just the mouse event.
    GatherPendingEvents(10, &phone, &reference);
    Update(10);
    ASSERT_EQ(mLog.mEvents.size(), 1u);
    EXPECT_EQ(mLog.mEvents[0].AsMouse().mX, 860);
    EXPECT_EQ(mLog.mEvents[0].AsMouse().mY, 200);
    const TMouseEvent* touches = nullptr;
    ASSERT_EQ(Mouse::GetEvents(touches), 1u);
    EXPECT_EQ(touches[0].mX, 860);
    // VirtualKeyButton works on the process-wide gTouchScreen, not on the fixture's mScreen.
    EXPECT_EQ(gTouchScreen.GetSlot(0).mState, 1u);
    EXPECT_FALSE(Keyboard::IsKeyPressedNow(eKeyOk));

    mLog.mEvents.clear();
    // The second gather delivers the key queued during the previous Update, and only now does the
    // keyboard report it as pressed.
    GatherPendingEvents(20, &phone, &reference);
    Update(20);
    ASSERT_EQ(mLog.CountOf(eInputKeyboard), 1u);
    EXPECT_EQ(mLog.mEvents[0].AsKeyboard().mKey, eKeyOk);
    EXPECT_TRUE(Keyboard::IsKeyPressedNow(eKeyOk));

    VirtualKeyButton::RemoveAllButtons();
}

} // namespace
