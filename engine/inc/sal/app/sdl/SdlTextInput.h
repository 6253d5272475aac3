#pragma once
// SDL2's text input as the platform's (TextInputDriver.h): SDL_StartTextInput,
// SDL_StopTextInput and SDL_SetTextInputRect. The shell calls it only while
// SDL's video is up (a window is open); typed text then arrives as
// SDL_TEXTINPUT events. Main thread only.
#include "sal/app/TextInputDriver.h"

namespace qor::sal::app::sdl {

class CSdlTextInput : public ITextInputBackend {
public:
    void StartTextInput() override;
    void StopTextInput() override;
    void SetTextInputRect(const TTextInputRect& rect) override;
};

} // namespace qor::sal::app::sdl
