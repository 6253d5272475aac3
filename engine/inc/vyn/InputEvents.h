#pragma once
// Input event records: what producers (touch handlers, the accelerometer
// callback, the touch-screen keys) send to the input dispatcher and what every
// event handler receives. Plain records in the runtime core, so that code
// below the input devices (the debug desktop) can read them.
//
// Three forms share one header of two 32-bit words, the type word first and
// the time stamp second. A receiver reads `GetType()` and then takes the form
// it names (`AsKeyboard`, `AsMouse`, `AsAccelerometer`); taking a form of
// another type is outside the contract. A record of any other type word
// carries nothing and every device ignores it.
//
// Events are plain values: copy them field by field (by assignment), never by
// a count of words, since the pointer form holds a pointer-sized touch id.

#include <cstdint>

#include "sal/KeyCodes.h"

namespace qor::vyn::input {

// The kind of a record, its first word.
enum EInputEventType : std::uint32_t {
    eInputNone = 0,
    eInputKeyboard = 1,
    eInputMouse = 2,
    eInputAccelerometer = 3,
};

enum EKeyboardEventType : std::uint32_t {
    eKeyEventNone = 0,
    eKeyPressed = 1,
    eKeyReleased = 2,
    eKeyCharacter = 3, // mKey holds the character code
};

enum EMouseAction : std::uint32_t {
    eMouseNone = 0,
    eMousePress = 1,   // touch began
    eMouseRelease = 2, // touch ended or was cancelled
    eMouseMove = 3,
};

// The common header of every form.
struct TInputEventHeader {
    std::uint32_t mType = eInputNone;
    std::uint32_t mTime = 0;
};

struct TKeyboardEvent {
    std::uint32_t mType = eInputKeyboard;
    std::uint32_t mTime = 0; // ms; set when the keyboard device stamps it
    EKeyboardEventType mEvent = eKeyEventNone;
    EKeyCode mKey = eKeyNone;   // the key, or the character for eKeyCharacter
    std::uint32_t mHandled = 0; // a receiver that takes the event writes 1
    std::uint32_t mFlags = 0;   // bit 0: a debug key the application may act on
};

struct TMouseEvent {
    std::uint32_t mType = eInputMouse;
    std::uint32_t mTime = 0; // ms; set when the pointer device stamps it
    std::uint32_t mAction = eMouseNone;
    // As sent: drawable pixels. After the dispatcher's hand-over: reference
    // resolution units of the turned frame.
    std::int32_t mX = 0;
    std::int32_t mY = 0;
    std::uint32_t mButton = 0;   // 1 first touch of its batch, 2 second, 0 further ones and moves
    std::uint32_t mButtons = 0;  // 1 one touch held, 3 two or more
    std::uintptr_t mTouchId = 0; // identity of the platform touch; same for all events of one touch
};

struct TAccelerometerEvent {
    std::uint32_t mType = eInputAccelerometer;
    std::uint32_t mTime = 0; // ms; set when the accelerometer device stamps it
    float mX = 0.0f;         // in units of gravity, as the platform reports them
    float mY = 0.0f;
    float mZ = 0.0f;
};

// One event of any form. Default: type 0, every field of every form zero.
struct TInputEvent {
    // The pointer form is the largest: zeroing it zeroes the others' fields.
    TInputEvent() : mMouse() { mMouse.mType = eInputNone; }
    TInputEvent(const TKeyboardEvent& e) : mKeyboard(e) {}
    TInputEvent(const TMouseEvent& e) : mMouse(e) {}
    TInputEvent(const TAccelerometerEvent& e) : mAccelerometer(e) {}

    std::uint32_t GetType() const { return mHeader.mType; }
    std::uint32_t GetTime() const { return mHeader.mTime; }

    const TKeyboardEvent& AsKeyboard() const { return mKeyboard; }
    const TMouseEvent& AsMouse() const { return mMouse; }
    const TAccelerometerEvent& AsAccelerometer() const { return mAccelerometer; }
    TKeyboardEvent& AsKeyboard() { return mKeyboard; }
    TMouseEvent& AsMouse() { return mMouse; }
    TAccelerometerEvent& AsAccelerometer() { return mAccelerometer; }

    // The forms share their first two words, so the header may be read
    // whichever form is held.
    union {
        TInputEventHeader mHeader;
        TKeyboardEvent mKeyboard;
        TMouseEvent mMouse;
        TAccelerometerEvent mAccelerometer;
    };
};

static_assert(sizeof(TMouseEvent) >= sizeof(TKeyboardEvent) && sizeof(TMouseEvent) >= sizeof(TAccelerometerEvent),
              "the default event zeroes the largest form");

} // namespace qor::vyn::input
