#pragma once
// The three polled input devices: keyboard, pointer (mouse or touch) and
// accelerometer. Each is a set of functions over fixed static tables.
//
// Event flow of a device: the dispatcher's hand-over gives it the events of
// its type (its pending table, in arrival order, not yet stamped); the same
// frame's gather stamps them with the frame time; the next Update whose time
// is later than the previous promotion makes them the current list, which
// GetEvents returns until the next promotion.
//
// A pending table holds at most kMaxPendingEvents events; further events are
// dropped silently until the next promotion empties it. Nothing allocates.
// Times are unsigned 32-bit milliseconds of the engine clock. Main thread only.

#include <cstdint>

#include "vyn/InputEvents.h"

namespace qor::vyn::input {

// Records per event table; one of them is never used.
constexpr std::uint32_t kEventTableSize = 512;
constexpr std::uint32_t kMaxPendingEvents = kEventTableSize - 1;

// What the queries read: the last promoted frame of one key.
struct TKeyState {
    float mPressed = 0.0f; // fraction 0..1 of that frame during which the key was down
    bool mDown = false;    // down at the end of that frame
};

// The running record of one key between promotions.
struct TKeyBackState {
    float mHeldTime = 0.0f;      // ms credited as held since the last promotion
    bool mDown = false;          // down as far as the stamped events say
    std::uint32_t mLastTime = 0; // ms of the key's last change or of the last promotion
};

namespace Keyboard {
// Clears every key's state and running record.
void Init();
// Takes one event into the pending table (no type check); dropped when full.
void AddPendingEvent(const TKeyboardEvent& event);
// Sets `out` to the current list and returns its length.
std::uint32_t GetEvents(const TKeyboardEvent*& out);
// Stamps the pending events not yet stamped with `time`, and follows their
// presses and releases of tracked keys.
void SetPendingEventsTime(std::uint32_t time);
// Promotes the pending events and computes each key's held fraction of the
// frame since the previous promotion. Nothing when `time` is not later than
// the previous promotion.
void Update(std::uint32_t time);

// Key queries. A code outside 0..kKeyCount-1 reads as a key never pressed.
const TKeyState& GetKeyState(EKeyCode key);
bool IsKeyPressed(EKeyCode key);    // down at some time during the last promoted frame
bool IsKeyPressedNow(EKeyCode key); // down according to the latest stamped event
bool IsKeyReleased(EKeyCode key);   // down during the last frame and up now
// True when the platform declares the code valid.
bool IsValidKey(EKeyCode key);

// Counts for inspection and tests.
std::uint32_t GetPendingEventsCount();
std::uint32_t GetLastUpdateTime();
} // namespace Keyboard

namespace Mouse {
void AddPendingEvent(const TMouseEvent& event);
std::uint32_t GetEvents(const TMouseEvent*& out);
void SetPendingEventsTime(std::uint32_t time);
void Update(std::uint32_t time);
std::uint32_t GetPendingEventsCount();
std::uint32_t GetLastUpdateTime();
} // namespace Mouse

namespace Accelerometer {
[[nodiscard]] bool Init(); // nothing to do; true
void End();                // nothing to do
void AddPendingEvent(const TAccelerometerEvent& event);
std::uint32_t GetEvents(const TAccelerometerEvent*& out);
void SetPendingEventsTime(std::uint32_t time);
void Update(std::uint32_t time);
std::uint32_t GetPendingEventsCount();
std::uint32_t GetLastUpdateTime();
} // namespace Accelerometer

// Puts every device back to its start state (empty tables, time 0, keys up).
// For tests: the devices are process-wide statics.
void ResetDevices();

} // namespace qor::vyn::input
