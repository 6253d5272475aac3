// The keyboard, pointer and accelerometer devices and the input module that
// feeds them: what is kept, when it is stamped and promoted, and how much of
// a frame each key was held. Time comes from the engine clock, driven here.
#include <gtest/gtest.h>

#include "input_fixture.h"
#include "sal/display/IDisplay.h"
#include "vyn/time/ManualTimeSource.h"
#include "vyn/time/clock.h"

using namespace qor::vyn::input;
using qor::vyn::time::CManualTimeSource;
using qor::vyn::time::CScopedTimeSource;
using qortest::CEventLog;
using qortest::Key;
using qortest::Touch;

namespace {

// Fixture for the device tests. Time stands still unless a test moves mClock, so every stamp and
// held fraction can be worked out exactly. A test calls Init with the devices it wants, queues
// events with Send, advances the clock, then calls Frame, or the gather and the update apart when
// it looks at the state between them.
class InputDevices : public qortest::CInputTest {
protected:
    CManualTimeSource mClock;
    // Must stay below mClock: members are built in order of declaration and destroyed in reverse,
    // so the clock exists for as long as the scope that refers to it.
    CScopedTimeSource mScope{mClock};

    // The clock counts from its first reading: fix that at 0 ms.
    void SetUp() override
    {
        CInputTest::SetUp();
        (void)Now();
    }

    // The engine clock now, as the application's frame reads it.
    static std::uint32_t Now() { return static_cast<std::uint32_t>(qor::vyn::time::GetCurrentMili()); }

    // One frame as the application runs it: the gather at the clock, then the
    // devices' promotion at the same time.
    void Frame()
    {
        // Both calls read the same time, because nothing advances the clock between them. The
        // gather comes first so that events sent since the last frame are already pending in the
        // devices when Update promotes them.
        GatherPendingEvents(Now(), qor::sal::IDisplay::GetMainDisplay(), nullptr);
        Update(Now());
    }
    void Send(const TInputEvent& e) { InputDispatcher::SendEvent(e); }
};

// Each touch carries its index as x, so x = 510 in the last slot shows that the first 511 were
// kept and the 9 later ones dropped. The application's own handler has no such limit and sees all
// 520.
TEST_F(InputDevices, PointerKeepsTheFirst511TouchesOfAFrameWhileTheApplicationGetsAll)
{
    Init(true, true, true);
    CEventLog app;
    InputDispatcher::RegisterEventHandler(app.Handler());
    for (int i = 0; i < 520; ++i) Send(Touch(eMouseMove, i, 0));
    mClock.AdvanceMili(16);
    Frame();

    const TMouseEvent* events = nullptr;
    ASSERT_EQ(Mouse::GetEvents(events), 511u);
    EXPECT_EQ(events[0].mX, 0);
    EXPECT_EQ(events[510].mX, 510);
    EXPECT_EQ(events[510].mTime, 16u);
    EXPECT_EQ(app.mEvents.size(), 520u);
}

// Follows one event of each kind through its two steps: the gather at 100 ms stamps it and makes
// it pending, and the update at 120 ms makes it current.
TEST_F(InputDevices, EventsAreStampedAtTheGatherAndPromotedAtTheNextLaterUpdate)
{
    Init(true, true, true);
    mClock.AdvanceMili(100);
    Send(Touch(eMousePress, 5, 6));
    Send(Key(eKeyPressed, eKeyOk));
    TAccelerometerEvent tilt;
    tilt.mZ = -1.0f;
    Send(tilt);

    GatherPendingEvents(Now(), qor::sal::IDisplay::GetMainDisplay(), nullptr);
    EXPECT_EQ(Mouse::GetPendingEventsCount(), 1u);
    EXPECT_EQ(Keyboard::GetPendingEventsCount(), 1u);
    EXPECT_EQ(Accelerometer::GetPendingEventsCount(), 1u);
    const TMouseEvent* touches = nullptr;
    EXPECT_EQ(Mouse::GetEvents(touches), 0u) << "nothing is current before the promotion";

    // Moving the clock between the gather and the update makes the two times differ, so the checks
    // below can tell which of them ended up in the events.
    mClock.AdvanceMili(20);
    Update(Now());
    ASSERT_EQ(Mouse::GetEvents(touches), 1u);
    EXPECT_EQ(touches[0].mTime, 100u) << "the stamp is the gather's time, not the promotion's";
    const TKeyboardEvent* keys = nullptr;
    ASSERT_EQ(Keyboard::GetEvents(keys), 1u);
    EXPECT_EQ(keys[0].mTime, 100u);
    const TAccelerometerEvent* samples = nullptr;
    ASSERT_EQ(Accelerometer::GetEvents(samples), 1u);
    EXPECT_EQ(samples[0].mZ, -1.0f);
    EXPECT_EQ(Mouse::GetLastUpdateTime(), 120u);
}

// The press is promoted at 40 ms. The release is gathered at 40 ms too, and an update at that same
// time must leave both lists as they are. Only the update at 50 ms makes the release current.
TEST_F(InputDevices, AnUpdateThatIsNotLaterPromotesNothing)
{
    Init(true, true, true);
    mClock.AdvanceMili(40);
    Send(Key(eKeyPressed, eKeyLeft));
    Frame();
    Send(Key(eKeyReleased, eKeyLeft));
    GatherPendingEvents(Now(), qor::sal::IDisplay::GetMainDisplay(), nullptr);
    Update(Now()); // same time as the previous promotion

    const TKeyboardEvent* keys = nullptr;
    ASSERT_EQ(Keyboard::GetEvents(keys), 1u);
    EXPECT_EQ(keys[0].mEvent, eKeyPressed) << "the previous list stays current";
    EXPECT_EQ(Keyboard::GetPendingEventsCount(), 1u) << "the release stays pending";
    // The two queries look at different moments: GetKeyState gives the result of the last
    // promotion, while IsKeyPressedNow also takes the pending release into account.
    EXPECT_TRUE(Keyboard::GetKeyState(eKeyLeft).mDown);
    EXPECT_FALSE(Keyboard::IsKeyPressedNow(eKeyLeft)) << "the stamped release already counts as now";

    mClock.AdvanceMili(10);
    Update(Now());
    ASSERT_EQ(Keyboard::GetEvents(keys), 1u);
    EXPECT_EQ(keys[0].mEvent, eKeyReleased);
}

// Held fraction of the last promoted frame, for the timings of a key within
// a frame from 1000 to 1040 ms.
struct THeldCase {
    const char* name;
    int pressAt;   // ms into the frame, -1: no press
    int releaseAt; // ms into the frame, -1: no release
    // Expected mPressed: time held divided by the length of the frame, 40 ms here.
    float pressed;
    // Whether the key is still down when the frame ends.
    bool down;
};

TEST_F(InputDevices, KeyboardReportsHowMuchOfTheFrameAKeyWasHeld)
{
    // Pressed at 30 and never released, the key is held for 10 of 40 ms, which is 0.25. From 5 to
    // 20 it is 15 of 40, or 0.375. A press and release with the same stamp would come to zero, so
    // it counts as 0.001 ms: the tap is still seen as pressed.
    const THeldCase cases[] = {
        {"pressed 10 ms before the end", 30, -1, 0.25f, true},
        {"pressed and released at once", 20, 20, 0.001f / 40.0f, false},
        {"held 15 ms", 5, 20, 15.0f / 40.0f, false},
        {"not touched", -1, -1, 0.0f, false},
    };
    for (const THeldCase& c : cases) {
        SCOPED_TRACE(c.name);
        qortest::ResetInput();
        Init(true, true, true);
        // The cases share one clock, so it is set back before each. The Frame at 1000 ms then
        // fixes the start of the measured frame, and the Update after the loop ends it at 1040 ms.
        mClock.SetNanoseconds(0);
        mClock.AdvanceMili(1000);
        Frame();
        for (int at = 0; at <= 40; at += 5) {
            // The press is sent before the release, so in the case where both fall on the same
            // step they arrive in the right order. An entry of -1 never matches, as the steps
            // start at 0.
            if (at == c.pressAt) Send(Key(eKeyPressed, eKeyRsk));
            if (at == c.releaseAt) Send(Key(eKeyReleased, eKeyRsk));
            // Gathering at every 5 ms step gives each event the time at which it was sent. A
            // single gather at the end would stamp them all 1040.
            GatherPendingEvents(Now(), qor::sal::IDisplay::GetMainDisplay(), nullptr);
            // The last step does not advance the clock, so the final gather and the Update both
            // happen at 1040 ms.
            if (at < 40) mClock.AdvanceMili(5);
        }
        Update(Now());
        const TKeyState& s = Keyboard::GetKeyState(eKeyRsk);
        EXPECT_FLOAT_EQ(s.mPressed, c.pressed);
        EXPECT_EQ(s.mDown, c.down);
        // IsKeyPressed asks whether the key was held at some point in the frame, IsKeyPressedNow
        // whether it is down at the end, and IsKeyReleased whether it was held but is up again.
        EXPECT_EQ(Keyboard::IsKeyPressed(eKeyRsk), c.pressed > 0.0f);
        EXPECT_EQ(Keyboard::IsKeyPressedNow(eKeyRsk), c.down);
        EXPECT_EQ(Keyboard::IsKeyReleased(eKeyRsk), c.pressed > 0.0f && !c.down);
        End();
    }
}

// The second frame, from 100 to 133 ms, has no events at all. The key's down state has to carry
// over from the frame before and fill the whole of it, giving 1.0.
TEST_F(InputDevices, AKeyHeldThroughTheNextFrameIsFullyPressed)
{
    Init(true, false, false);
    mClock.AdvanceMili(100);
    Send(Key(eKeyPressed, eKeyOk));
    Frame();
    mClock.AdvanceMili(33);
    Frame();
    EXPECT_FLOAT_EQ(Keyboard::GetKeyState(eKeyOk).mPressed, 1.0f);
    EXPECT_TRUE(Keyboard::GetKeyState(eKeyOk).mDown);
    EXPECT_FALSE(Keyboard::IsKeyReleased(eKeyOk));
}

// Events with codes that have no tracked state still reach the event list, so all three are
// counted, but they must not mark a key as down.
TEST_F(InputDevices, UntrackedKeyCodesTravelButChangeNoKeyState)
{
    Init(true, false, false);
    mClock.AdvanceMili(50);
    Send(Key(eKeyPressed, 69));
    Send(Key(eKeyPressed, eKeyNone));
    Send(Key(eKeyCharacter, 'a'));
    Frame();
    const TKeyboardEvent* keys = nullptr;
    EXPECT_EQ(Keyboard::GetEvents(keys), 3u);
    for (std::uint32_t k = 0; k < kKeyCount; ++k)
        EXPECT_FALSE(Keyboard::IsKeyPressedNow(static_cast<EKeyCode>(k))) << k;
    EXPECT_FALSE(Keyboard::IsKeyPressed(static_cast<EKeyCode>('a')));
    // Queries of codes past the table read as a key never pressed.
    for (std::uint32_t code : {69u, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Keyboard::GetKeyState(static_cast<EKeyCode>(code)).mPressed, 0.0f);
        EXPECT_FALSE(Keyboard::IsKeyPressedNow(static_cast<EKeyCode>(code)));
        EXPECT_FALSE(Keyboard::IsKeyReleased(static_cast<EKeyCode>(code)));
    }
}

// Calls the three device callbacks directly, without the dispatcher. Each gets all four records,
// the last one empty, and must keep just the one of its own kind: 12 calls leave 3 pending events.
TEST_F(InputDevices, EachDeviceTakesOnlyItsOwnForm)
{
    TKeyboardEvent key = Key(eKeyPressed, eKeyOk);
    TMouseEvent touch = Touch(eMousePress, 1, 2);
    TAccelerometerEvent tilt;
    TInputEvent none;
    for (const TInputEvent& e : {TInputEvent(key), TInputEvent(touch), TInputEvent(tilt), none}) {
        EventHandlerKeyboardCallback(e);
        EventHandlerMouseCallback(e);
        EventHandlerAccelerometerCallback(e);
    }
    EXPECT_EQ(Keyboard::GetPendingEventsCount(), 1u);
    EXPECT_EQ(Mouse::GetPendingEventsCount(), 1u);
    EXPECT_EQ(Accelerometer::GetPendingEventsCount(), 1u);
}

TEST_F(InputDevices, ValidKeysAreThePlatformsSeven)
{
    int valid = 0;
    // Adds one for each valid code in the table. A total of seven, together with the seven codes
    // checked below, means that no other code in the table is valid.
    for (std::uint32_t k = 0; k < kKeyCount; ++k) valid += Keyboard::IsValidKey(static_cast<EKeyCode>(k));
    EXPECT_EQ(valid, 7);
    for (std::uint32_t k : {12u, 13u, 14u, 15u, 16u, 19u, 20u})
        EXPECT_TRUE(Keyboard::IsValidKey(static_cast<EKeyCode>(k)));
    EXPECT_FALSE(Keyboard::IsValidKey(eKeyEsc));
}

// Only the second switch of Init is on, which brings two handlers. A repeated Init must not add
// them again, or each touch would be handled twice.
TEST_F(InputDevices, ModuleRegistersItsHandlersOnceAndEndRemovesThemAll)
{
    Init(false, true, false);
    EXPECT_EQ(InputDispatcher::GetHandlerCount(), 2u) << "pointer and touch-screen keys";
    Init(false, true, false);
    EXPECT_EQ(InputDispatcher::GetHandlerCount(), 2u);
    Send(Touch(eMousePress, 1, 1));
    Send(Key(eKeyPressed, eKeyOk));
    mClock.AdvanceMili(10);
    Frame();
    // The pointer was updated in this frame, so the empty keyboard list below comes from the
    // missing handler and not from a frame that did not run.
    EXPECT_EQ(Mouse::GetLastUpdateTime(), 10u);
    const TKeyboardEvent* keys = nullptr;
    EXPECT_EQ(Keyboard::GetEvents(keys), 0u) << "no keyboard handler was registered";

    End();
    // End frees the dispatcher's lists, so the touch sent next is dropped at once and the
    // following Frame has nothing to deliver.
    EXPECT_FALSE(InputDispatcher::HasLists());
    Send(Touch(eMousePress, 1, 1));
    mClock.AdvanceMili(10);
    Frame();
    const TMouseEvent* touches = nullptr;
    EXPECT_EQ(Mouse::GetEvents(touches), 0u) << "nothing reaches the devices after End";
}

} // namespace
