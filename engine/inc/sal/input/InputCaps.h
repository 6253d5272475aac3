#pragma once
// Input capabilities this platform declares: a multi-touch screen and seven
// valid key codes.

#include <cstdint>

#include "sal/KeyCodes.h"

namespace qor::sal::input {

using vyn::input::EKeyCode;

bool IsTouchScreenEnabled();      // true
bool IsMultitouchScreenEnabled(); // true
// Sets `out` to the platform's list of valid key codes (12, 13, 14, 15, 19,
// 20, 16; static storage) and returns its length, 7.
std::uint32_t EnumValidKeys(const EKeyCode*& out);
// A platform key code as the engine's code: unchanged.
EKeyCode TranslateKeyCode(std::uint32_t platformKey);

} // namespace qor::sal::input
