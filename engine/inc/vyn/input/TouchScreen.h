#pragma once
// Touch-screen virtual keys: rectangles of the screen that act as keys, and
// the shake button (a tilt past a threshold presses a key, a return past a
// second threshold releases it).
//
// A CTouchScreen keeps up to kTouchAreaCount areas and its own queue of
// pointer events, filled during the dispatcher's hand-over and consumed by
// Update in the same frame. Key events it produces are keyboard events
// (type 1, time 0, handled 0, flags 0) sent through the dispatcher, so they
// reach the devices and the application in the next frame. Coordinates are
// those of pointer events after the hand-over: reference units.
//
// VirtualKeyButton is the facade over the one static touch screen
// gTouchScreen and the shake button. Main thread only.

#include <cstdint>

#include "numeric/vector.h"
#include "vyn/input/InputDevices.h"
#include "vyn/InputEvents.h"

namespace qor::vyn::input {

constexpr std::uint32_t kTouchAreaCount = 16;

struct TTouchArea {
    bool mEnabled = false;
    std::uint32_t mId = 0; // the slot it was added under; what GetArea answers
    std::int32_t mLeft = 0;
    std::int32_t mTop = 0;
    std::uint32_t mWidth = 0;
    std::int32_t mRight = 0; // mLeft + mWidth
    std::uint32_t mHeight = 0;
    std::int32_t mBottom = 0; // mTop + mHeight
    std::uint32_t mState = 0; // 0 released, 1 pressed
    std::int32_t mTouchX = 0; // where the pressing touch is, while it stays inside
    std::int32_t mTouchY = 0;
    std::uint32_t mKeyCode = 0;

    // Edges included.
    bool Contains(std::int32_t x, std::int32_t y) const
    {
        return mLeft <= x && x <= mRight && mTop <= y && y <= mBottom;
    }
};

class CTouchScreen {
public:
    // All slots disabled and released, no event queued; multi-touch as the
    // platform declares it.
    CTouchScreen();

    // Fills `slot` (below kTouchAreaCount) with an enabled, released area;
    // false, nothing changed, for a larger slot.
    [[nodiscard]] bool AddButton(std::uint32_t slot, std::int32_t x, std::int32_t y, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t keyCode);
    // Releases the area when pressed (a release event) and disables the slot.
    // False, nothing changed, for a slot out of range or not enabled.
    [[nodiscard]] bool RemoveButton(std::uint32_t slot);
    // ClearStatus, then disables every slot.
    void RemoveAllButtons();
    // Releases every enabled pressed area in slot order (a release event
    // each); the last pressed slot becomes -1.
    void ClearStatus();

    // The id of the first enabled area, in slot order, that holds the point; -1 when none.
    std::int32_t GetArea(std::int32_t x, std::int32_t y) const;
    // The enabled pressed area whose touch point is nearest, nearer than 1000
    // units; on equal distance the lower slot. -1 when none.
    std::int32_t NearestTap(std::int32_t x, std::int32_t y) const;

    // Sends a keyboard event of that code and kind through the dispatcher.
    void GenerateKeyEvent(std::uint32_t keyCode, EKeyboardEventType event);

    // Queues a pointer event; dropped when kMaxPendingEvents are queued.
    void AddEvent(const TMouseEvent& event);
    // Hands every queued event to OnMouseDown, OnMouseUp or OnMouseMove by its
    // action (other actions are skipped), then empties the queue.
    void Update();

    void OnMouseDown(const TMouseEvent& event);
    void OnMouseMove(const TMouseEvent& event);
    void OnMouseUp(const TMouseEvent& event);

    void DrawButtonsStatus() {}

    const TTouchArea& GetSlot(std::uint32_t slot) const { return mAreas[slot]; } // slot < kTouchAreaCount
    std::int32_t GetPressedArea() const { return mPressedArea; }
    std::uint32_t GetEventsCount() const { return mEventsCount; }
    bool IsMultitouch() const { return mMultitouch; }
    // Single-touch behaviour exists for platforms without multi-touch.
    void SetMultitouch(bool multitouch) { mMultitouch = multitouch; }

private:
    void Release(TTouchArea& area);
    // Releases every enabled pressed area except slot `keep` (-1: none kept).
    void ReleaseAllBut(std::int32_t keep);
    // The slot of the first enabled area holding the point, -1 when none.
    std::int32_t FindSlot(std::int32_t x, std::int32_t y) const;

    TTouchArea mAreas[kTouchAreaCount];
    std::int32_t mPressedArea = -1;
    TMouseEvent mEvents[kEventTableSize];
    std::uint32_t mEventsCount = 0;
    bool mMultitouch = true;
};

extern CTouchScreen gTouchScreen;

class VirtualKeyButton {
public:
    [[nodiscard]] static bool AddButton(std::uint32_t slot, std::int32_t x, std::int32_t y, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t keyCode);
    [[nodiscard]] static bool RemoveButton(std::uint32_t slot);
    static void RemoveAllButtons();
    // The platform view calls it when no touch is left on the screen.
    static void ResetTouch();
    static void Update();
    static bool IsEnabled() { return true; }

    // Arms the shake button: a sample whose z is below `threshold` presses
    // `keyCode`, a later one with z at or above `recoveryThreshold` releases it.
    static void EnableShakeButton(float threshold, float recoveryThreshold, std::uint32_t keyCode);
    static void DisableShakeButton();
    // Sends an accelerometer event with the sample, then runs the shake test.
    static void AddAccelerometerEvent(const GVec3<float>& acceleration);
    // Sends a press and then a release of the shake key.
    static void AddAccelerometerEvent();

    static bool mShakeEnabled;
    static float mShakeThreshold;
    static float mShakeRecoveryThreshold;
    static std::uint32_t mShakeKeyCode;
    static bool mShakeMode; // the shake key is pressed
};

} // namespace qor::vyn::input
