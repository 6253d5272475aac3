#pragma once
// How SDL's input becomes the platform's: key codes and touch identities.
#include <cstdint>

#include "vyn/input/InputEvents.h"

namespace qor::sal::app::sdl {

// The engine's key code for an SDL key code (SDL_Keycode): arrows 12 (up),
// 13 (down), 14 (left), 15 (right); Return, keypad Enter and Space 16 (ok);
// F1 19 and F2 20 (the soft keys); Escape and the Android-style back key 24.
// eKeyNone for every other key.
vyn::input::EKeyCode TranslateSdlKey(std::int32_t sdlKey);

// The touch identity of the mouse while its button is held, and of an SDL
// finger; they never collide.
constexpr std::uintptr_t kMouseTouchId = 2;
inline std::uintptr_t FingerTouchId(std::int64_t finger) { return (static_cast<std::uintptr_t>(finger) << 1) | 1u; }

} // namespace qor::sal::app::sdl
