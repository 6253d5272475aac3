// The keyboard device: events and, per key, how much of the last frame the
// key was held.
#include "DeviceQueue.h"
#include "sal/input/InputCaps.h"

namespace qor::vyn::input::Keyboard {

namespace {

detail::TDeviceQueue<TKeyboardEvent> sQueue;
TKeyState sKeyState[kKeyCount];
TKeyBackState sBackState[kKeyCount];
// What queries of codes outside the tracked range read.
const TKeyState kUntracked{};

// Credits the time a key has been down and records its new state.
void Follow(const TKeyboardEvent& e, std::uint32_t time)
{
    if ((e.mEvent != eKeyPressed && e.mEvent != eKeyReleased) || e.mKey >= kKeyCount) return;
    TKeyBackState& b = sBackState[e.mKey];
    if (b.mDown) {
        // A press and release stamped with the same time still count as held.
        const float held = static_cast<float>(time - b.mLastTime);
        b.mHeldTime += held < 0.001f ? 0.001f : held;
    }
    b.mLastTime = time;
    b.mDown = e.mEvent == eKeyPressed;
}

} // namespace

void Init()
{
    for (std::uint32_t k = 0; k < kKeyCount; ++k) {
        sKeyState[k] = TKeyState();
        sBackState[k] = TKeyBackState();
    }
}

void AddPendingEvent(const TKeyboardEvent& event) { sQueue.Add(event); }

std::uint32_t GetEvents(const TKeyboardEvent*& out) { return sQueue.Get(out); }

void SetPendingEventsTime(std::uint32_t time)
{
    sQueue.Stamp(time, [time](const TKeyboardEvent& e) { Follow(e, time); });
}

void Update(std::uint32_t time)
{
    SetPendingEventsTime(time);
    const std::uint32_t last = sQueue.mLastUpdateTime;
    if (!sQueue.Promote(time)) return;
    const float frame = static_cast<float>(time - last);
    for (std::uint32_t k = 0; k < kKeyCount; ++k) {
        TKeyBackState& b = sBackState[k];
        TKeyState& s = sKeyState[k];
        s.mDown = b.mDown;
        float held = b.mHeldTime;
        if (b.mDown) held += static_cast<float>(time - b.mLastTime);
        const float pressed = held / frame;
        s.mPressed = pressed < 0.0f ? 0.0f : (pressed > 1.0f ? 1.0f : pressed);
        b.mLastTime = time;
        b.mHeldTime = 0.0f;
    }
    sQueue.mLastUpdateTime = time;
}

const TKeyState& GetKeyState(EKeyCode key) { return key < kKeyCount ? sKeyState[key] : kUntracked; }

bool IsKeyPressed(EKeyCode key) { return GetKeyState(key).mPressed > 0.0f; }

bool IsKeyPressedNow(EKeyCode key) { return key < kKeyCount && sBackState[key].mDown; }

bool IsKeyReleased(EKeyCode key) { return IsKeyPressed(key) && !IsKeyPressedNow(key); }

bool IsValidKey(EKeyCode key)
{
    const EKeyCode* keys = nullptr;
    const std::uint32_t n = sal::input::EnumValidKeys(keys);
    for (std::uint32_t i = 0; i < n; ++i)
        if (keys[i] == key) return true;
    return false;
}

std::uint32_t GetPendingEventsCount() { return sQueue.mPendingEventsCount; }

std::uint32_t GetLastUpdateTime() { return sQueue.mLastUpdateTime; }

} // namespace qor::vyn::input::Keyboard

namespace qor::vyn::input::detail {

void ResetKeyboard()
{
    Keyboard::sQueue.Reset();
    Keyboard::Init();
}

} // namespace qor::vyn::input::detail
