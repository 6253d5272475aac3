// The input manager's mapping: touches, keys and tilt into virtual key
// events, and the enabled state of the virtual buttons.
#include "game/InputManager.h"

#include <cmath>

#include "GIDs/GameGID.h"

namespace qor {

using vyn::input::TAccelerometerEvent;
using vyn::input::TKeyboardEvent;
using vyn::input::TMouseEvent;

// False also when push_back returns null, so a caller has to check the result before relying on
// receiving events.
bool CInputManager::RegisterListener(IInputListener* listener)
{
    if (!listener) return false;
    return mListeners.push_back(listener) != nullptr;
}

bool CInputManager::Send(const HStrNS& key, const HStrNS& event, float value)
{
    bool accepted = false;
    // The call stands left of the ||, so every listener gets the event even after an earlier one
    // accepted it; swapping the operands would stop delivery at the first acceptance. Indexing
    // with a fresh size() also copes with a listener being added during the loop.
    for (std::uint32_t i = 0; i < mListeners.size(); ++i)
        accepted = mListeners[i]->OnVirtualKeyEvent(key, event, value) || accepted;
    return accepted;
}

bool CInputManager::OnMouseEvent(const TMouseEvent& event)
{
    // One list of 9 pointers, 7 screen buttons and then 2 image-less ones, so both kinds share the
    // hit test and the release handling below.
    TScreenVButton* records[kScreenButtons + kNoImageButtons];
    for (std::uint32_t i = 0; i < kScreenButtons; ++i) records[i] = &mScreenButtons[i];
    for (std::uint32_t j = 0; j < kNoImageButtons; ++j) records[kScreenButtons + j] = &mNoImageButtons[j];

    if (event.mAction == vyn::input::eMousePress) {
        for (TScreenVButton* b : records) {
            TVirtualButton* entry = Mutable(b->mKey);
            if (!entry || !entry->mEnabled) continue;
            // Signed, and wide enough that x + width cannot wrap.
            const std::int64_t x = event.mX, y = event.mY;
            // The left and top edges belong to the button, the right and bottom ones do not: with
            // x 100 and width 50, touches at 100 to 149 hit and 150 misses. There is no break
            // after a hit, so overlapping buttons are all pressed by one touch.
            if (x < std::int64_t(b->mX) || x >= std::int64_t(b->mX) + b->mWidth || y < std::int64_t(b->mY) ||
                y >= std::int64_t(b->mY) + b->mHeight)
                continue;
            b->mTouchId = event.mTouchId;
            entry->mValue = 1.0f;
            // The record counts as pressed only if a listener accepted the press; otherwise the
            // release of this touch is not sent for it.
            b->mPressed = Send(b->mKey, gid_Press, 1.0f);
        }
    } else if (event.mAction == vyn::input::eMouseRelease) {
        for (TScreenVButton* b : records) {
            // Matching the touch id instead of the position releases a button even when the finger
            // has slid off it, and keeps a second finger from releasing it. The enabled flag is
            // not tested, so a button disabled while held still gets its release.
            if (!b->mPressed || b->mTouchId != event.mTouchId) continue;
            if (TVirtualButton* entry = Mutable(b->mKey)) entry->mValue = 0.0f;
            if (Send(b->mKey, gid_Release, 0.0f)) b->mPressed = false;
        }
    }
    return true;
}

bool CInputManager::OnKeyboardEvent(const TKeyboardEvent& event)
{
    for (std::uint32_t i = 0; i < mKeyButtons.size(); ++i) {
        TKeyVButton& k = mKeyButtons[i];
        // Goes on after a match, since several records may share one key code and each sends its
        // own event.
        if (k.mKeyCode != static_cast<std::uint32_t>(event.mKey)) continue;
        TVirtualButton* entry = Mutable(k.mKey);
        if (event.mEvent == vyn::input::eKeyPressed) {
            if (!entry || !entry->mEnabled) continue;
            if (k.mKey == gid_showboat) mScreenButtons[HUD_SCREEN_BUTTON_1].mPressed = true;
            k.mPressed = true;
            entry->mValue = 1.0f;
            (void)Send(k.mKey, gid_Press, 1.0f);
        } else if (event.mEvent == vyn::input::eKeyReleased) {
            // Releases skip the enabled test that presses pass, so a key disabled while held does
            // not stay down.
            if (k.mKey == gid_showboat) mScreenButtons[HUD_SCREEN_BUTTON_1].mPressed = false;
            k.mPressed = false;
            if (entry) entry->mValue = 0.0f;
            (void)Send(k.mKey, gid_Release, 0.0f);
        }
    }
    return true;
}

bool CInputManager::OnAccelerometerEvent(const TAccelerometerEvent& event)
{
    const float raw[3] = {event.mX, event.mY, event.mZ};
    // Low-pass filter giving equal weight to the old value and the new sample: from 0, a steady
    // 0.8 yields 0.4, 0.6, 0.7 and so on, which damps jitter at the price of some lag.
    for (int k = 0; k < 3; ++k) mFilteredAcceleration[k] = 0.5f * mFilteredAcceleration[k] + 0.5f * raw[k];
    for (std::uint32_t i = 0; i < mAccelerometerButtons.size(); ++i) {
        const TAccelerometerVButton& a = mAccelerometerButtons[i];
        // The axis indexes the three filtered values, so anything above 2 must be skipped before
        // the read.
        if (a.mAxis > 2) continue;
        const float v = mFilteredAcceleration[a.mAxis];
        // Orientation 0 swaps the side of the axis a record answers to. A tilt to the other side,
        // or of exactly 0, sends nothing.
        const bool p = mDisplayOrientation == 0 ? !a.mPositive : a.mPositive;
        if (!((v > 0.0f && p) || (v < 0.0f && !p))) continue;
        // Multiplying by the magnitude squares the value but keeps its sign: -0.5 becomes -0.25,
        // softening small tilts.
        const float w = a.mSquare ? v * std::fabs(v) : v;
        // With factor 1, a tilt of -0.37 on the negative side gives q = -0.3 and is sent as 0.3,
        // so with a positive factor both sides report a positive strength.
        const float s = w * a.mFactor;
        // Tenths, toward zero, held to -1..1.
        const float q = s < -1.0f ? -1.0f : s > 1.0f ? 1.0f : static_cast<float>(static_cast<int>(s * 10.0f)) * 0.1f;
        (void)Send(a.mKey, gid_Press, p ? q : -q);
    }
    return true;
}

void CInputManager::SetButtonEnabled(const HStrNS& key, bool on)
{
    TVirtualButton* entry = Mutable(key);
    if (!entry) return;
    // While showboat stays active its own flag is held true, so presses still get through, and the
    // requested state goes only into the flag IsButtonEnabled reports.
    if (ShowboatStaysActive(key)) {
        entry->mEnabled = true;
        entry->mReportedEnabled = on;
    } else {
        entry->mEnabled = on;
    }
}

void CInputManager::RenderControls(vyn::dbg::IGuiDebugObj& debug) const
{
    auto draw = [&](const TScreenVButton& b) {
        if (!IsButtonEnabled(b.mKey)) return;
        debug.DrawBox2D(vyn::dbg::IGuiDebugObj::Vec2(float(b.mX), float(b.mY)),
                        vyn::dbg::IGuiDebugObj::Vec2(float(b.mX) + float(b.mWidth), float(b.mY) + float(b.mHeight)),
                        vyn::dbg::IGuiDebugObj::Vec4(0, 0, 1, 1), vyn::dbg::IGuiDebugObj::Vec4(0, 0, 0.8f, 0.7f));
    };
    // Starts at 1 to leave out the pause button at index 0.
    for (int i = HUD_SCREEN_BUTTON_1; i <= HUD_SCREEN_BUTTON_6; ++i) draw(mScreenButtons[i]);
    for (const TScreenVButton& b : mNoImageButtons) draw(b);
}

} // namespace qor
