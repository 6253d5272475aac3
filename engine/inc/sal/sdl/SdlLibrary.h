#pragma once
// SDL2 is loaded when the program first asks it for something, not when the
// program starts: a headless run that plays no sound never loads it, nor the
// window-system, sound-server and codec libraries it links (dozens of them,
// whose loading and symbol look-ups cost more than the rest of the start).
//
// The SDL functions the engine calls are defined here with SDL's own names
// and forward to the library, opened on the first call that needs it. Calls
// that only ask about SDL's state (SDL_WasInit, SDL_GetError, the current
// drivers, SDL_PollEvent) and SDL_Quit / SDL_QuitSubSystem answer as an SDL
// that was never started would, without loading it (in a program that
// links SDL2 itself they are that SDL's answers). When the library cannot be
// loaded every call fails as SDL's own would (SDL_Init answers -1) and
// SDL_GetError says why.

namespace qor::sal {

// True once SDL2 is in the process (loaded by us or by the program).
bool SdlIsLoaded();

} // namespace qor::sal
