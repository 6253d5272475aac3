// Touch-screen virtual keys and the shake button.
#include "vyn/input/TouchScreen.h"

#include "sal/input/InputCaps.h"
#include "vyn/input/InputDispatcher.h"

namespace qor::vyn::input {

CTouchScreen gTouchScreen;

bool VirtualKeyButton::mShakeEnabled = false;
float VirtualKeyButton::mShakeThreshold = 0.0f;
float VirtualKeyButton::mShakeRecoveryThreshold = 0.0f;
std::uint32_t VirtualKeyButton::mShakeKeyCode = 0;
bool VirtualKeyButton::mShakeMode = false;

namespace {

void SendKey(std::uint32_t keyCode, EKeyboardEventType kind)
{
    TKeyboardEvent e;
    e.mEvent = kind;
    e.mKey = static_cast<EKeyCode>(keyCode);
    InputDispatcher::SendEvent(TInputEvent(e));
}

// Only touches nearer than this (1000 units, compared squared) count as the
// one that slid away.
constexpr float kNearestLimit = 1000000.0f;

} // namespace

CTouchScreen::CTouchScreen() : mMultitouch(sal::input::IsMultitouchScreenEnabled()) {}

bool CTouchScreen::AddButton(std::uint32_t slot, std::int32_t x, std::int32_t y, std::uint32_t width,
                             std::uint32_t height, std::uint32_t keyCode)
{
    if (slot >= kTouchAreaCount) return false;
    TTouchArea& a = mAreas[slot];
    a = TTouchArea();
    a.mEnabled = true;
    a.mId = slot;
    a.mLeft = x;
    a.mTop = y;
    a.mWidth = width;
    a.mHeight = height;
    // Wrapping 32-bit sums, as the edges of an area at the far end of the
    // coordinate range have always been.
    a.mRight = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + width);
    a.mBottom = static_cast<std::int32_t>(static_cast<std::uint32_t>(y) + height);
    a.mKeyCode = keyCode;
    return true;
}

bool CTouchScreen::RemoveButton(std::uint32_t slot)
{
    if (slot >= kTouchAreaCount || !mAreas[slot].mEnabled) return false;
    if (mAreas[slot].mState) Release(mAreas[slot]);
    mAreas[slot].mEnabled = false;
    return true;
}

void CTouchScreen::RemoveAllButtons()
{
    ClearStatus();
    for (TTouchArea& a : mAreas) a.mEnabled = false;
}

void CTouchScreen::ClearStatus()
{
    ReleaseAllBut(-1);
    mPressedArea = -1;
}

std::int32_t CTouchScreen::FindSlot(std::int32_t x, std::int32_t y) const
{
    for (std::uint32_t i = 0; i < kTouchAreaCount; ++i)
        if (mAreas[i].mEnabled && mAreas[i].Contains(x, y)) return static_cast<std::int32_t>(i);
    return -1;
}

std::int32_t CTouchScreen::GetArea(std::int32_t x, std::int32_t y) const
{
    const std::int32_t slot = FindSlot(x, y);
    return slot < 0 ? -1 : static_cast<std::int32_t>(mAreas[slot].mId);
}

std::int32_t CTouchScreen::NearestTap(std::int32_t x, std::int32_t y) const
{
    float best = kNearestLimit;
    std::int32_t winner = -1;
    for (std::uint32_t i = 0; i < kTouchAreaCount; ++i) {
        const TTouchArea& a = mAreas[i];
        if (!a.mEnabled || !a.mState) continue;
        // In 64 bits: far-apart points must not wrap into a near one.
        const std::int64_t dx = std::int64_t(x) - a.mTouchX;
        const std::int64_t dy = std::int64_t(y) - a.mTouchY;
        const float d = static_cast<float>(dx * dx + dy * dy);
        if (d < best) {
            best = d;
            winner = static_cast<std::int32_t>(i);
        }
    }
    return winner;
}

void CTouchScreen::GenerateKeyEvent(std::uint32_t keyCode, EKeyboardEventType event) { SendKey(keyCode, event); }

void CTouchScreen::AddEvent(const TMouseEvent& event)
{
    if (mEventsCount >= kMaxPendingEvents) return;
    mEvents[mEventsCount++] = event;
}

void CTouchScreen::Update()
{
    for (std::uint32_t i = 0; i < mEventsCount; ++i) {
        const TMouseEvent& e = mEvents[i];
        switch (e.mAction) {
        case eMousePress: OnMouseDown(e); break;
        case eMouseRelease: OnMouseUp(e); break;
        case eMouseMove: OnMouseMove(e); break;
        default: break;
        }
    }
    mEventsCount = 0;
}

void CTouchScreen::Release(TTouchArea& area)
{
    area.mState = 0;
    GenerateKeyEvent(area.mKeyCode, eKeyReleased);
}

void CTouchScreen::ReleaseAllBut(std::int32_t keep)
{
    for (std::uint32_t i = 0; i < kTouchAreaCount; ++i) {
        TTouchArea& a = mAreas[i];
        if (a.mEnabled && a.mState && static_cast<std::int32_t>(i) != keep) Release(a);
    }
}

void CTouchScreen::OnMouseDown(const TMouseEvent& e)
{
    const std::int32_t slot = FindSlot(e.mX, e.mY);
    mPressedArea = slot;
    // One finger at a time: a new touch ends whatever another one held.
    if (!mMultitouch) ReleaseAllBut(slot);
    if (slot < 0) return;
    TTouchArea& a = mAreas[slot];
    if (a.mState) return; // a second finger on a held area
    a.mState = 1;
    a.mTouchX = e.mX;
    a.mTouchY = e.mY;
    GenerateKeyEvent(a.mKeyCode, eKeyPressed);
}

void CTouchScreen::OnMouseMove(const TMouseEvent& e)
{
    const std::int32_t slot = FindSlot(e.mX, e.mY);
    if (!mMultitouch) {
        ReleaseAllBut(slot);
        return;
    }
    // Sliding off into empty screen keeps the area pressed.
    if (slot < 0) return;
    TTouchArea& a = mAreas[slot];
    if (a.mState) {
        a.mTouchX = e.mX;
        a.mTouchY = e.mY;
        return;
    }
    // The touch slid into an area it did not press: the area it left is the
    // pressed one whose touch was nearest. The area slid into stays released.
    const std::int32_t left = NearestTap(e.mX, e.mY);
    if (left >= 0) Release(mAreas[left]);
}

void CTouchScreen::OnMouseUp(const TMouseEvent& e)
{
    if (!mMultitouch) {
        ReleaseAllBut(-1);
        return;
    }
    // A touch that ends outside the area it pressed leaves it pressed until
    // the platform resets the touches.
    const std::int32_t slot = FindSlot(e.mX, e.mY);
    if (slot >= 0 && mAreas[slot].mState) Release(mAreas[slot]);
}

bool VirtualKeyButton::AddButton(std::uint32_t slot, std::int32_t x, std::int32_t y, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t keyCode)
{
    return gTouchScreen.AddButton(slot, x, y, width, height, keyCode);
}

bool VirtualKeyButton::RemoveButton(std::uint32_t slot) { return gTouchScreen.RemoveButton(slot); }

void VirtualKeyButton::RemoveAllButtons() { gTouchScreen.RemoveAllButtons(); }

void VirtualKeyButton::ResetTouch() { gTouchScreen.ClearStatus(); }

void VirtualKeyButton::Update() { gTouchScreen.Update(); }

void VirtualKeyButton::EnableShakeButton(float threshold, float recoveryThreshold, std::uint32_t keyCode)
{
    mShakeEnabled = true;
    mShakeThreshold = threshold;
    mShakeRecoveryThreshold = recoveryThreshold;
    mShakeKeyCode = keyCode;
    mShakeMode = false;
}

void VirtualKeyButton::DisableShakeButton() { mShakeEnabled = false; }

void VirtualKeyButton::AddAccelerometerEvent(const GVec3<float>& a)
{
    TAccelerometerEvent e;
    e.mX = a.x;
    e.mY = a.y;
    e.mZ = a.z;
    InputDispatcher::SendEvent(TInputEvent(e));
    if (!mShakeEnabled) return;
    if (!mShakeMode && a.z < mShakeThreshold) {
        mShakeMode = true;
        SendKey(mShakeKeyCode, eKeyPressed);
    }
    if (mShakeMode && a.z >= mShakeRecoveryThreshold) {
        mShakeMode = false;
        SendKey(mShakeKeyCode, eKeyReleased);
    }
}

void VirtualKeyButton::AddAccelerometerEvent()
{
    SendKey(mShakeKeyCode, eKeyPressed);
    SendKey(mShakeKeyCode, eKeyReleased);
}

} // namespace qor::vyn::input
