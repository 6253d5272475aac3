// A program that links SDL2 itself, beside the engine that loads it only when
// first needed: the engine's SDL calls that only ask about SDL's state (and
// load nothing) answer for the SDL the program runs.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "sal/sdl/SdlLibrary.h"

namespace {

TEST(SdlLinked, StateQueriesAnswerForTheSdlTheProgramLinks)
{
    EXPECT_TRUE(qor::sal::SdlIsLoaded()) << "in the process from the start";

    // A failure SDL reports through SDL_GetError, of a call the engine does
    // not make.
    SDL_AudioSpec spec;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    ASSERT_EQ(SDL_LoadWAV_RW(SDL_RWFromConstMem("junkjunk", 8), 1, &spec, &buffer, &length), nullptr);
    EXPECT_STRNE(SDL_GetError(), "");

    // Audio started and stopped by calls the engine does not make.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_AudioInit("dummy"), 0) << SDL_GetError();
    const char* driver = SDL_GetCurrentAudioDriver();
    ASSERT_NE(driver, nullptr);
    EXPECT_STREQ(driver, "dummy");
    SDL_AudioQuit();
    EXPECT_EQ(SDL_GetCurrentAudioDriver(), nullptr);

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVENTS), static_cast<Uint32>(SDL_INIT_EVENTS));
    SDL_Quit();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
}

} // namespace
