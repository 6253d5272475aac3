// SDL2 loaded on first use: the calls that only ask about SDL's state answer
// as an SDL never started would and load nothing; the first call that needs
// SDL loads it, and from then on every call is SDL's own.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "sal/sdl/SdlLibrary.h"

namespace {

// Exit code: 0 when every step held, else the number of the first that did not.
int LoadOnFirstNeed()
{
    if (qor::sal::SdlIsLoaded()) return 1;
    SDL_Event event;
    if (SDL_WasInit(SDL_INIT_EVERYTHING) != 0 || SDL_GetCurrentAudioDriver() != nullptr ||
        SDL_GetCurrentVideoDriver() != nullptr || SDL_PollEvent(&event) != 0 || std::strcmp(SDL_GetError(), "") != 0)
        return 2;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_Quit();
    if (qor::sal::SdlIsLoaded()) return 3;

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 4;
    if (!qor::sal::SdlIsLoaded()) return 5;
    if (SDL_WasInit(SDL_INIT_AUDIO) != SDL_INIT_AUDIO) return 6;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "dummy") != 0) return 7;
    if (SDL_SetHint("QOR_TEST_HINT", "1") != SDL_TRUE) return 8;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return 9;
    SDL_Quit();
    return 0;
}

TEST(SdlLibrary, QueriesLoadNothingAndTheFirstCallThatNeedsSdlLoadsIt)
{
    // A fresh program: nothing has loaded SDL in it yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(LoadOnFirstNeed()), ::testing::ExitedWithCode(0), "");
}

} // namespace
