// The input dispatcher: registration, the queue, the order of the hand-over
// and the conversion of touch positions into the display's turned frame and
// reference units.
#include <gtest/gtest.h>

#include "input_fixture.h"
#include "sal/display/IDisplay.h"
#include "sal/display/DisplayBase.h"
#include "sal/display/CReferenceResolution.h"

using namespace qor::vyn::input;
using qor::sal::CDisplayBase;
using qor::sal::CReferenceResolution;
using qor::sal::IDisplay;
using qortest::CEventLog;
using qortest::Key;
using qortest::Touch;

namespace {

// A screen of a fixed size; the first one made becomes the main display.
class CFixedDisplay : public CDisplayBase {
public:
    CFixedDisplay(int width, int height) : mWidth(width), mHeight(height) {}
    int GetWidth() const override { return mWidth; }
    int GetHeight() const override { return mHeight; }

protected:
    // Accepts any mode and leaves the size as the constructor set it.
    bool _SetVideoMode(int) override { return true; }

private:
    int mWidth, mHeight;
};

class InputDispatcherTest : public qortest::CInputTest {};

// Where a touch sent at drawable (100, 50) arrives, per screen set-up.
struct TConversionCase {
    const char* name;
    int width, height; // the device's screen; 0: no display
    bool landscape;    // the engine draws landscape
    bool flip;
    int refWidth, refHeight; // 0: no reference resolution
    // The touch as the device reports it, in the unturned pixels of its screen.
    int x, y;                // sent
    // The position the handler should receive, after turning, clamping and scaling.
    int expectX, expectY;
};

TEST_F(InputDispatcherTest, TouchPositionsArriveInTheTurnedFrameInReferenceUnits)
{
    // On a 320x480 screen drawn as landscape, x becomes 480 - y and y becomes the old x: (100, 50)
    // gives (430, 100). With the flip, x becomes y and y becomes 320 - x: (50, 220). A 960x640
    // reference is twice the oriented 480x320, so (430, 100) doubles to (860, 200). For y = 500
    // the turn gives 480 - 500 = -20, which is clamped to 0. The tablet's screen is already wider
    // than high and is not turned.
    const TConversionCase cases[] = {
        {"portrait phone drawing landscape", 320, 480, true, false, 480, 320, 100, 50, 430, 100},
        {"the same turned the other way", 320, 480, true, true, 480, 320, 100, 50, 50, 220},
        {"reference twice the oriented size", 320, 480, true, false, 960, 640, 100, 50, 860, 200},
        {"landscape tablet, no turn", 1024, 768, true, false, 1024, 768, 100, 50, 100, 50},
        {"a point turned past the edge lands on it", 320, 480, true, false, 0, 0, 100, 500, 0, 100},
        {"no display: unchanged", 0, 0, false, false, 480, 320, 100, 50, 100, 50},
        {"no reference resolution", 320, 480, true, false, 0, 0, 7, 9, 471, 7},
    };
    for (const TConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFixedDisplay* display = nullptr;
        if (c.width) {
            display = new CFixedDisplay(c.width, c.height);
            // Holds only if the previous case deleted its display, since a new one becomes the
            // main display just when there is none.
            ASSERT_EQ(IDisplay::GetMainDisplay(), display);
            display->SetOrientation(c.landscape ? IDisplay::eLandscape : IDisplay::eOrientationNone);
            display->SetVerticalFlip(c.flip);
        }
        CReferenceResolution reference(display);
        // Without this call the reference object is still passed on but has no resolution set, and
        // positions stay in oriented pixels.
        if (c.refWidth) reference.SetResolution(c.refWidth, c.refHeight);

        CEventLog log;
        InputDispatcher::RegisterEventHandler(log.Handler());
        InputDispatcher::SendEvent(Touch(eMousePress, c.x, c.y));
        InputDispatcher::GatherPendingEvents(display, &reference);
        ASSERT_EQ(log.mEvents.size(), 1u);
        EXPECT_EQ(log.mEvents[0].AsMouse().mX, c.expectX);
        EXPECT_EQ(log.mEvents[0].AsMouse().mY, c.expectY);

        // In the case without a screen this deletes a null pointer, which does nothing.
        delete display;
        EXPECT_EQ(IDisplay::GetMainDisplay(), nullptr);
        // The log lives for one turn of the loop. Its handler has to go with it, or the next case
        // would hand events to an object that no longer exists.
        InputDispatcher::FreeEventHandlers();
    }
}

// Uses a turned screen and a doubled reference, a set-up in which a touch would be both turned and
// scaled, to show that the other two kinds skip the conversion.
TEST_F(InputDispatcherTest, KeyboardAndAccelerometerEventsPassUnchanged)
{
    CFixedDisplay display(320, 480);
    display.SetOrientation(IDisplay::eLandscape);
    CReferenceResolution reference(&display);
    reference.SetResolution(960, 640);
    CEventLog log;
    InputDispatcher::RegisterEventHandler(log.Handler());
    TKeyboardEvent key = Key(eKeyPressed, eKeyOk);
    key.mFlags = 1;
    TAccelerometerEvent tilt;
    tilt.mX = 0.25f;
    tilt.mY = -0.5f;
    tilt.mZ = -1.0f;
    InputDispatcher::SendEvent(key);
    InputDispatcher::SendEvent(tilt);
    InputDispatcher::GatherPendingEvents(&display, &reference);
    ASSERT_EQ(log.mEvents.size(), 2u);
    const TKeyboardEvent& k = log.mEvents[0].AsKeyboard();
    EXPECT_EQ(k.mType, eInputKeyboard);
    EXPECT_EQ(k.mKey, eKeyOk);
    EXPECT_EQ(k.mEvent, eKeyPressed);
    EXPECT_EQ(k.mFlags, 1u);
    const TAccelerometerEvent& a = log.mEvents[1].AsAccelerometer();
    EXPECT_EQ(a.mX, 0.25f);
    EXPECT_EQ(a.mY, -0.5f);
    EXPECT_EQ(a.mZ, -1.0f);
}

// The touch id needs more than 32 bits: stored in a narrower field, 0x7fff12345678 would come out
// as 0x12345678. It has to be as wide as a pointer all the way through the queue.
TEST_F(InputDispatcherTest, PointerEventsKeepEveryFieldIncludingAWideTouchId)
{
    CEventLog log;
    InputDispatcher::RegisterEventHandler(log.Handler());
    TMouseEvent touch = Touch(eMouseRelease, -3, 4, std::uintptr_t(0x7fff12345678ull));
    touch.mButton = 2;
    touch.mButtons = 3;
    InputDispatcher::SendEvent(touch);
    InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
    ASSERT_EQ(log.mEvents.size(), 1u);
    const TMouseEvent& m = log.mEvents[0].AsMouse();
    EXPECT_EQ(m.mAction, eMouseRelease);
    EXPECT_EQ(m.mX, -3) << "without a display nothing clamps the position";
    EXPECT_EQ(m.mY, 4);
    EXPECT_EQ(m.mButton, 2u);
    EXPECT_EQ(m.mButtons, 3u);
    EXPECT_EQ(m.mTouchId, std::uintptr_t(0x7fff12345678ull));
}

// The record is not dropped: the handler is still called once, but with type 0 and cleared fields.
// The x of 1 that was sent must not show through, hence the check for 0.
TEST_F(InputDispatcherTest, AnUnknownFormIsHandedOverAsAnEmptyRecord)
{
    CEventLog log;
    InputDispatcher::RegisterEventHandler(log.Handler());
    TInputEvent odd(Touch(eMousePress, 1, 2));
    // Overwrites the type after construction, because building the record from a touch marks it as
    // a touch.
    odd.mHeader.mType = 9;
    InputDispatcher::SendEvent(odd);
    InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
    ASSERT_EQ(log.mEvents.size(), 1u);
    EXPECT_EQ(log.mEvents[0].GetType(), 0u);
    EXPECT_EQ(log.mEvents[0].AsMouse().mX, 0);
}

// Each event goes to all handlers before the next event is taken. Going handler by handler would
// give {1, 10}, {1, 20}, {2, 10}, {2, 20} instead.
TEST_F(InputDispatcherTest, HandlersRunInRegistrationOrderForEachEventInArrivalOrder)
{
    std::vector<std::pair<int, std::int32_t>> calls;
    struct TRecorder {
        int id;
        std::vector<std::pair<int, std::int32_t>>* calls;
        // Notes which handler ran and the x of the touch, which serves as the event's number.
        void On(const TInputEvent& e) { calls->emplace_back(id, e.AsMouse().mX); }
    } a{1, &calls}, b{2, &calls};
    InputDispatcher::RegisterEventHandler({&a, &TRecorder::On});
    InputDispatcher::RegisterEventHandler({&b, &TRecorder::On});
    InputDispatcher::SendEvent(Touch(eMousePress, 10, 0));
    InputDispatcher::SendEvent(Touch(eMouseMove, 20, 0));
    InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
    const std::vector<std::pair<int, std::int32_t>> expected = {{1, 10}, {2, 10}, {1, 20}, {2, 20}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(InputDispatcher::GetPendingCount(), 0u);
}

// The second registration of the same handler is ignored, so the count stays at 2 and not 3, and a
// single unregister is enough to silence it. The other handler keeps receiving events.
TEST_F(InputDispatcherTest, RegisteringTwiceKeepsOneEntryThatOneUnregisterRemoves)
{
    CEventLog log, other;
    InputDispatcher::RegisterEventHandler(log.Handler());
    InputDispatcher::RegisterEventHandler(other.Handler());
    InputDispatcher::RegisterEventHandler(log.Handler());
    EXPECT_EQ(InputDispatcher::GetHandlerCount(), 2u);
    InputDispatcher::UnregisterEventHandler(log.Handler());
    EXPECT_EQ(InputDispatcher::GetHandlerCount(), 1u);
    InputDispatcher::UnregisterEventHandler(log.Handler()); // not registered: nothing
    InputDispatcher::SendEvent(Touch(eMousePress, 1, 1));
    InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
    EXPECT_TRUE(log.mEvents.empty());
    EXPECT_EQ(other.mEvents.size(), 1u);
}

// The lists exist only from the first registration until FreeEventHandlers. Outside that time,
// sending, gathering and unregistering must all be harmless, and an event sent then is lost rather
// than kept for a later handler.
TEST_F(InputDispatcherTest, WithoutListsEventsAreDroppedAndNothingIsHandedOver)
{
    InputDispatcher::UnregisterEventHandler(CEventLog().Handler());
    InputDispatcher::SendEvent(Touch(eMousePress, 1, 1));
    InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
    // Registering now creates the lists. The gather that follows would deliver the touch sent
    // above if it had been stored anywhere.
    CEventLog log;
    InputDispatcher::RegisterEventHandler(log.Handler());
    InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
    EXPECT_TRUE(log.mEvents.empty());

    // Freeing drops what is still queued, unseen.
    InputDispatcher::SendEvent(Touch(eMousePress, 1, 1));
    InputDispatcher::FreeEventHandlers();
    EXPECT_FALSE(InputDispatcher::HasLists());
    // Starts again with new lists, which must not contain the touch that was queued before the
    // free.
    InputDispatcher::RegisterEventHandler(log.Handler());
    InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
    EXPECT_TRUE(log.mEvents.empty());
}

// A handler that answers every touch with a key event, as a producer
// reacting inside the hand-over would.
struct TEcho {
    int seen = 0;
    void On(const TInputEvent& e)
    {
        ++seen;
        // Answers touches only. If it answered key events as well, each hand-over would queue as
        // many new events as it delivered and the queue would never run empty.
        if (e.GetType() == eInputMouse) InputDispatcher::SendEvent(Key(eKeyPressed, eKeyOk));
    }
};

// The first gather delivers just the 40 touches that were queued when it began, although 40 key
// events are added while it runs. The second delivers those keys, which brings the count to 80,
// and nothing new is queued.
TEST_F(InputDispatcherTest, EventsSentDuringTheHandOverWaitForTheNextOne)
{
    TEcho echo;
    InputDispatcher::RegisterEventHandler({&echo, &TEcho::On});
    // Enough touches that the echoes make the queue move to new storage.
    for (int i = 0; i < 40; ++i) InputDispatcher::SendEvent(Touch(eMouseMove, i, 0));
    InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
    EXPECT_EQ(echo.seen, 40);
    EXPECT_EQ(InputDispatcher::GetPendingCount(), 40u);
    InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
    EXPECT_EQ(echo.seen, 80);
    EXPECT_EQ(InputDispatcher::GetPendingCount(), 0u);
}

// A gather empties the queue but keeps its memory, so after the first burst a frame with the same
// number of events needs no allocation.
TEST_F(InputDispatcherTest, TheQueueKeepsItsStorageFromFrameToFrame)
{
    CEventLog log;
    InputDispatcher::RegisterEventHandler(log.Handler());
    for (int i = 0; i < 100; ++i) InputDispatcher::SendEvent(Touch(eMouseMove, i, 0));
    InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
    // Read after the gather, when the queue is already empty, so a queue that released its memory
    // on emptying would fail the capacity check below.
    const auto* storage = InputDispatcher::mPendingEvents->data();
    const std::uint32_t capacity = InputDispatcher::mPendingEvents->capacity();
    EXPECT_GE(capacity, 100u);
    for (int i = 0; i < 100; ++i) InputDispatcher::SendEvent(Touch(eMouseMove, i, 0));
    InputDispatcher::GatherPendingEvents(qor::sal::IDisplay::GetMainDisplay(), nullptr);
    // The second burst is as large as the first and fits the capacity already there, so neither
    // the address nor the capacity may change.
    EXPECT_EQ(InputDispatcher::mPendingEvents->data(), storage);
    EXPECT_EQ(InputDispatcher::mPendingEvents->capacity(), capacity);
    EXPECT_EQ(log.mEvents.size(), 200u);
}

} // namespace
