#pragma once
// The engine's key codes (EKeyCode, kKeyCount), which the platform's input
// capabilities translate into and every keyboard event carries. They sit in
// the runtime core with the event records (vyn/InputEvents.h), so that the
// platform layer and the debug desktop read them without the input devices;
// they keep the input module's namespace.

#include <cstdint>

namespace qor::vyn::input {

// A key code. The keyboard device tracks codes 0 to kKeyCount - 1; any other
// code (eKeyNone among them) is carried but changes no key state.
enum EKeyCode : std::uint32_t {
    eKeyLeft = 14,
    eKeyRight = 15,
    eKeyOk = 16,
    eKeyLsk = 19,
    eKeyRsk = 20,
    eKeyEsc = 24,
    // The graphics debug module's toggle; acted on only as a debug key (bit
    // 0 of the event's flags), which the shell sends for F12 when debug
    // tools are on.
    eKeyDebugToggle = 31,
    eKeyNone = 0xFFFFFFFFu,
};

constexpr std::uint32_t kKeyCount = 69;

} // namespace qor::vyn::input
