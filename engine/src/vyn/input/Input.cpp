// The input module: handler registration and the frame's gather and update.
#include "vyn/input/Input.h"

#include "DeviceQueue.h"
#include "dtl/delegate.h"
#include "vyn/input/InputDevices.h"
#include "vyn/input/InputDispatcher.h"
#include "vyn/input/TouchScreen.h"

namespace qor::vyn::input {

namespace {

// Each call builds an equal delegate for the same function, which is how End finds the entries
// that Init registered.
template <void (*Fn)(const TInputEvent&)> TInputEventHandler HandlerOf()
{
    return dtl::static_delegate<void(const TInputEvent&), Fn>();
}

} // namespace

void EventHandlerKeyboardCallback(const TInputEvent& event)
{
    if (event.GetType() == eInputKeyboard) Keyboard::AddPendingEvent(event.AsKeyboard());
}

void EventHandlerMouseCallback(const TInputEvent& event)
{
    if (event.GetType() == eInputMouse) Mouse::AddPendingEvent(event.AsMouse());
}

void EventHandlerAccelerometerCallback(const TInputEvent& event)
{
    if (event.GetType() == eInputAccelerometer) Accelerometer::AddPendingEvent(event.AsAccelerometer());
}

void EventHandlerVirtualKeyButtonCallback(const TInputEvent& event)
{
    // The touch screen keeps its own copy of the pointer events, apart from the Mouse queue, and
    // works through it in VirtualKeyButton::Update.
    if (event.GetType() == eInputMouse) gTouchScreen.AddEvent(event.AsMouse());
}

void Init(bool keyboard, bool pointer, bool accelerometer)
{
    if (keyboard) {
        Keyboard::Init();
        InputDispatcher::RegisterEventHandler(HandlerOf<&EventHandlerKeyboardCallback>());
    }
    if (pointer) InputDispatcher::RegisterEventHandler(HandlerOf<&EventHandlerMouseCallback>());
    if (accelerometer) InputDispatcher::RegisterEventHandler(HandlerOf<&EventHandlerAccelerometerCallback>());
    // Registered whatever the flags say, so the dispatcher's lists are set up even when all three
    // are false. The key events that touch areas send still reach the Keyboard device only if
    // keyboard was true.
    InputDispatcher::RegisterEventHandler(HandlerOf<&EventHandlerVirtualKeyButtonCallback>());
}

void End()
{
    // Removing a handler that Init did not register changes nothing, so the flags need not be
    // remembered.
    InputDispatcher::UnregisterEventHandler(HandlerOf<&EventHandlerKeyboardCallback>());
    InputDispatcher::UnregisterEventHandler(HandlerOf<&EventHandlerMouseCallback>());
    InputDispatcher::UnregisterEventHandler(HandlerOf<&EventHandlerAccelerometerCallback>());
    InputDispatcher::UnregisterEventHandler(HandlerOf<&EventHandlerVirtualKeyButtonCallback>());
    // This frees the event queue too: events not yet gathered are lost, and SendEvent drops new
    // ones until a handler is registered again.
    InputDispatcher::FreeEventHandlers();
}

void GatherPendingEvents(std::uint32_t time, const sal::IDisplay* display, const sal::CReferenceResolution* reference)
{
    // Must come before the stamping, as the handlers fill the device queues here and those records
    // should carry this frame's time.
    InputDispatcher::GatherPendingEvents(display, reference);
    Mouse::SetPendingEventsTime(time);
    // The keys' own events go to the dispatcher and are handed over next frame.
    VirtualKeyButton::Update();
    Keyboard::SetPendingEventsTime(time);
    Accelerometer::SetPendingEventsTime(time);
}

void Update(std::uint32_t time)
{
    Mouse::Update(time);
    Keyboard::Update(time);
    Accelerometer::Update(time);
}

// Empties the device queues and clears the key states and last update times. Events still queued
// in the dispatcher and the state of the touch areas stay as they are.
void ResetDevices()
{
    detail::ResetKeyboard();
    detail::ResetMouse();
    detail::ResetAccelerometer();
}

} // namespace qor::vyn::input
