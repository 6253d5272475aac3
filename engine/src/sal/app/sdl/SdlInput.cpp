// SDL key codes as the engine's.
#include "sal/app/sdl/SdlInput.h"

#include <SDL.h>

namespace qor::sal::app::sdl {

vyn::input::EKeyCode TranslateSdlKey(std::int32_t sdlKey)
{
    using namespace vyn::input;
    switch (sdlKey) {
    case SDLK_UP: return static_cast<EKeyCode>(12);
    case SDLK_DOWN: return static_cast<EKeyCode>(13);
    case SDLK_LEFT: return eKeyLeft;
    case SDLK_RIGHT: return eKeyRight;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE: return eKeyOk;
    case SDLK_F1: return eKeyLsk;
    case SDLK_F2: return eKeyRsk;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK: return eKeyEsc;
    default: return eKeyNone;
    }
}

} // namespace qor::sal::app::sdl
