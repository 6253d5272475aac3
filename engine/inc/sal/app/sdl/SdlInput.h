#pragma once
// How SDL's input becomes the platform's: key codes, game-controller buttons
// and sticks, and touch identities.
#include <cstdint>

#include "vyn/InputEvents.h"

namespace qor::sal::app::sdl {

// The engine's key code for an SDL key code (SDL_Keycode): arrows 12 (up),
// 13 (down), 14 (left), 15 (right); Return, keypad Enter and Space 16 (ok);
// F1 19 and F2 20 (the soft keys); Escape and the Android-style back key 24;
// B 30, Q 31, E 32, Z 33, C 34, Tab 35, either Shift 36 and X 37 (the moves
// of play that the touch screen has buttons for). eKeyNone for every other
// key: F1 and F2 aside, the function keys and W, A, S, D stay free for the
// debug tools.
vyn::input::EKeyCode TranslateSdlKey(std::int32_t sdlKey);

// With the debug tools on, the keys they take before TranslateSdlKey, with
// the flag word to send: the debug keys (flag bit 0) F12 31 (the graphics
// debug module's toggle), F5 64 (its free camera) and F6 54 (the selected
// object's debug skeleton); and without the flag the free camera's moves
// W 44, S 54, A 53, D 55. eKeyNone (flags 0) for every other key, F1 and F2
// (the hold keys) among them.
vyn::input::EKeyCode TranslateSdlDebugKey(std::int32_t sdlKey, std::uint32_t& flags);

// The engine's key code for a game-controller button (SDL_GameControllerButton):
// the d-pad as the arrows (12 to 15), A 16 (ok), B 30, X 31, Y 32, the left
// and right shoulders 33 and 34, Back 35, Start 24 (escape); eKeyNone for the
// others (the guide button, the stick clicks).
vyn::input::EKeyCode TranslateSdlControllerButton(std::int32_t button);

// The key codes of the right and left triggers (pulled past half their
// travel): 36 and 37, the keys of Shift and X.
constexpr vyn::input::EKeyCode kRightTriggerKey = static_cast<vyn::input::EKeyCode>(36);
constexpr vyn::input::EKeyCode kLeftTriggerKey = static_cast<vyn::input::EKeyCode>(37);

// A stick axis (SDL's -32768 to 32767) as a deflection from -1 to 1, with a
// dead zone of a fifth of the travel around the centre (worn sticks rest off
// it) and the rest of the travel stretched to the full range.
float StickDeflection(std::int32_t axisValue);

// The touch identity of the mouse while its button is held, of its
// secondary button (debug tools only), and of an SDL finger; they never
// collide.
constexpr std::uintptr_t kMouseTouchId = 2;
constexpr std::uintptr_t kMouseSecondaryId = 4;
inline std::uintptr_t FingerTouchId(std::int64_t finger) { return (static_cast<std::uintptr_t>(finger) << 1) | 1u; }

} // namespace qor::sal::app::sdl
