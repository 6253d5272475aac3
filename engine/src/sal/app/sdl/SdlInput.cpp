// SDL key codes and controller buttons as the engine's key codes.
#include "sal/app/sdl/SdlInput.h"

#include <SDL.h>

namespace qor::sal::app::sdl {

namespace {
// Stateless lookups that turn SDL's keys, controller buttons and stick values into what the
// engine's input takes. The shell tries the debug table first when debug keys are on, then the
// ordinary one; eKeyNone means no match. Keyboard and controller share codes, so B on either sends
// 30.
constexpr vyn::input::EKeyCode Code(std::uint32_t code) { return static_cast<vyn::input::EKeyCode>(code); }
} // namespace

vyn::input::EKeyCode TranslateSdlKey(std::int32_t sdlKey)
{
    using namespace vyn::input;
    switch (sdlKey) {
    case SDLK_UP: return Code(12);
    case SDLK_DOWN: return Code(13);
    case SDLK_LEFT: return eKeyLeft;
    case SDLK_RIGHT: return eKeyRight;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE: return eKeyOk;
    case SDLK_F1: return eKeyLsk;
    case SDLK_F2: return eKeyRsk;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return eKeyEsc;
    case SDLK_b: return Code(30);
    case SDLK_q: return Code(31);
    case SDLK_e: return Code(32);
    case SDLK_z: return Code(33);
    case SDLK_c: return Code(34);
    case SDLK_TAB: return Code(35);
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return kRightTriggerKey;
    case SDLK_x: return kLeftTriggerKey;
    default: return eKeyNone;
    }
}

// F6 and S both give code 54 and differ only in flags, so the caller must pass both on.
vyn::input::EKeyCode TranslateSdlDebugKey(std::int32_t sdlKey, std::uint32_t& flags)
{
    using namespace vyn::input;
    flags = 1u;
    switch (sdlKey) {
    case SDLK_F12: return eKeyDebugToggle;
    case SDLK_F5: return Code(64);
    case SDLK_F6: return Code(54);
    // The graphics debug module's root controller and start content.
    case SDLK_F7: return Code(46);
    case SDLK_F8: return Code(61);
    default: break;
    }
    // Cleared for unmatched keys too: the shell then tries TranslateSdlKey but still sends these
    // flags with its code.
    flags = 0u;
    switch (sdlKey) {
    case SDLK_w: return Code(44);
    case SDLK_s: return Code(54);
    case SDLK_a: return Code(53);
    case SDLK_d: return Code(55);
    default: return eKeyNone;
    }
}

// CSdlControllers::Key drops codes outside 12 to 37, so a new button needs a code in that range.
vyn::input::EKeyCode TranslateSdlControllerButton(std::int32_t button)
{
    using namespace vyn::input;
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Code(12);
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Code(13);
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return eKeyLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return eKeyRight;
    case SDL_CONTROLLER_BUTTON_A: return eKeyOk;
    case SDL_CONTROLLER_BUTTON_B: return Code(30);
    case SDL_CONTROLLER_BUTTON_X: return Code(31);
    case SDL_CONTROLLER_BUTTON_Y: return Code(32);
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return Code(33);
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Code(34);
    case SDL_CONTROLLER_BUTTON_BACK: return Code(35);
    case SDL_CONTROLLER_BUTTON_START: return eKeyEsc;
    default: return eKeyNone;
    }
}

// Maps a raw axis value to -1 to 1 with a dead zone in the middle: 16384 is about 0.5 of the
// travel and gives (0.5 - 0.2) / 0.8, about 0.375.
float StickDeflection(std::int32_t axisValue)
{
    constexpr float kDeadZone = 0.2f;
    float d = static_cast<float>(axisValue) / 32767.0f;
    if (d > 1.0f) d = 1.0f;
    // The axis reaches -32768, which divides to slightly below -1.
    if (d < -1.0f) d = -1.0f;
    const float magnitude = d < 0.0f ? -d : d;
    // Must be exactly zero: CSdlControllers compares the steer with 0.0f to tell when the stick
    // has come to rest.
    if (magnitude <= kDeadZone) return 0.0f;
    // Stretching the remaining travel makes the result grow from 0 at the dead zone's edge instead
    // of jumping to 0.2.
    const float stretched = (magnitude - kDeadZone) / (1.0f - kDeadZone);
    return d < 0.0f ? -stretched : stretched;
}

} // namespace qor::sal::app::sdl
