// SDL2's text input.
#include "sal/app/sdl/SdlTextInput.h"

#include <SDL.h>

namespace qor::sal::app::sdl {

void CSdlTextInput::StartTextInput() { SDL_StartTextInput(); }

void CSdlTextInput::StopTextInput() { SDL_StopTextInput(); }

// SDL reads the local rectangle during the call, so it can end with this function; the fields
// match one to one, without scaling.
void CSdlTextInput::SetTextInputRect(const TTextInputRect& rect)
{
    SDL_Rect r;
    r.x = rect.mX;
    r.y = rect.mY;
    r.w = rect.mWidth;
    r.h = rect.mHeight;
    SDL_SetTextInputRect(&r);
}

} // namespace qor::sal::app::sdl
