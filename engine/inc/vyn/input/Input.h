#pragma once
// The input module: ties the devices, the touch-screen keys and the
// dispatcher into the frame.
//
// Frame order: the application base calls GatherPendingEvents with the engine
// clock before the scheduler runs (the dispatcher hands every queued event to
// every handler, and the devices stamp what they took); the game-module
// manager calls Update with the scheduler's time at the end of its update
// (the devices promote their stamped events). Main thread only.

#include <cstdint>

#include "vyn/InputEvents.h"

namespace qor::sal {
class CReferenceResolution;
class IDisplay;
} // namespace qor::sal

namespace qor::vyn::input {

// Registers with the dispatcher, in this order: the keyboard handler (after
// clearing the key states) when `keyboard`, the pointer handler when
// `pointer`, the accelerometer handler when `accelerometer`, and always the
// touch-screen keys' handler. The first registration creates the
// dispatcher's lists. Handlers already registered are not added twice.
void Init(bool keyboard, bool pointer, bool accelerometer);
// Unregisters all four handlers whatever Init was given, then frees the
// dispatcher's lists (queued events are dropped unseen).
void End();
// The hand-over (pointer positions converted for `display`, the one the
// application draws on, and scaled to `reference`, its reference
// resolution), then, in this order: stamps the pointer events, runs the
// touch-screen keys (whose key events are handed over next frame), stamps
// the keyboard and accelerometer events.
void GatherPendingEvents(std::uint32_t time, const sal::IDisplay* display, const sal::CReferenceResolution* reference);
// Promotes the pointer, keyboard and accelerometer events, in that order.
void Update(std::uint32_t time);

// Dispatcher handlers. Each takes events of its own type and ignores others;
// the event is copied, the reference is not kept.
void EventHandlerKeyboardCallback(const TInputEvent& event);         // type 1 to the keyboard
void EventHandlerMouseCallback(const TInputEvent& event);            // type 2 to the pointer
void EventHandlerAccelerometerCallback(const TInputEvent& event);    // type 3 to the accelerometer
void EventHandlerVirtualKeyButtonCallback(const TInputEvent& event); // type 2 to the touch-screen keys

} // namespace qor::vyn::input
