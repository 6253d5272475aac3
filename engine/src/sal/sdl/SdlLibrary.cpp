// SDL2 loaded on first use (see SdlLibrary.h).
#include "sal/sdl/SdlLibrary.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qor::sal {

namespace {

constexpr const char* kLibraryName = "libSDL2-2.0.so.0";

std::mutex gLoadMutex;
std::atomic<void*> gHandle{nullptr};
bool gTried = false;       // under gLoadMutex
char gLoadError[512] = {}; // written once, under gLoadMutex, before gTried is read as set
std::atomic<bool> gFailed{false};

// The library, opened on the first call that needs it (`load`), else only
// when it already is in the process: opened by us, or by the program itself
// (one that links SDL2 too, whose SDL state these calls then report). Opened
// once: a library that failed to load is not tried again.
void* Library(bool load)
{
    void* handle = gHandle.load(std::memory_order_acquire);
    if (handle) return handle;
    std::lock_guard<std::mutex> lock(gLoadMutex);
    handle = gHandle.load(std::memory_order_relaxed);
    if (handle) return handle;
    if (!load) {
        // Loads nothing: only a library already there is found.
        handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (handle)
            gHandle.store(handle, std::memory_order_release);
        else
            (void)dlerror(); // not an error of the program's
        return handle;
    }
    if (gTried) return handle;
    gTried = true;
    // Local: its symbols, and those of the libraries it brings, stay out of
    // the look-ups of every library loaded after it.
    handle = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        std::snprintf(gLoadError, sizeof gLoadError, "%s could not be loaded: %s", kLibraryName, why ? why : "");
        gFailed.store(true, std::memory_order_release);
    }
    gHandle.store(handle, std::memory_order_release);
    return handle;
}

} // namespace

bool SdlIsLoaded() { return Library(false) != nullptr; }

} // namespace qor::sal

// Each function: the library's own, found once; `fallback` when the library
// is not there (or not loaded yet, for a call that `opens` it only when true).
#define QOR_SDL_FORWARD(opens, fallback, name, ...)                                                                    \
    using TFunction = decltype(&::name);                                                                               \
    static std::atomic<TFunction> sFunction{nullptr};                                                                  \
    TFunction function = sFunction.load(std::memory_order_acquire);                                                    \
    if (!function) {                                                                                                   \
        void* library = qor::sal::Library(opens);                                                                      \
        if (!library) return fallback;                                                                                 \
        function = reinterpret_cast<TFunction>(dlsym(library, #name));                                                 \
        if (!function) return fallback;                                                                                \
        sFunction.store(function, std::memory_order_release);                                                          \
    }                                                                                                                  \
    return function(__VA_ARGS__)

extern "C" {

// --- Start and stop --------------------------------------------------------
int SDL_Init(Uint32 flags) { QOR_SDL_FORWARD(true, -1, SDL_Init, flags); }
int SDL_InitSubSystem(Uint32 flags) { QOR_SDL_FORWARD(true, -1, SDL_InitSubSystem, flags); }
void SDL_QuitSubSystem(Uint32 flags) { QOR_SDL_FORWARD(false, , SDL_QuitSubSystem, flags); }
void SDL_Quit(void) { QOR_SDL_FORWARD(false, , SDL_Quit); }
Uint32 SDL_WasInit(Uint32 flags) { QOR_SDL_FORWARD(false, 0u, SDL_WasInit, flags); }
SDL_bool SDL_SetHint(const char* name, const char* value)
{
    QOR_SDL_FORWARD(true, SDL_FALSE, SDL_SetHint, name, value);
}

const char* SDL_GetError(void)
{
    if (!qor::sal::Library(false)) return qor::sal::gFailed.load(std::memory_order_acquire) ? qor::sal::gLoadError : "";
    QOR_SDL_FORWARD(false, "", SDL_GetError);
}

// The C library's own, as SDL2's are on this platform.
char* SDL_getenv(const char* name) { return std::getenv(name); }
int SDL_strcmp(const char* a, const char* b) { return std::strcmp(a, b); }

// --- Events and time -------------------------------------------------------
int SDL_PollEvent(SDL_Event* event) { QOR_SDL_FORWARD(false, 0, SDL_PollEvent, event); }
int SDL_WaitEventTimeout(SDL_Event* event, int timeout)
{
    QOR_SDL_FORWARD(true, 0, SDL_WaitEventTimeout, event, timeout);
}
Uint64 SDL_GetPerformanceCounter(void) { QOR_SDL_FORWARD(true, 0u, SDL_GetPerformanceCounter); }
Uint64 SDL_GetPerformanceFrequency(void) { QOR_SDL_FORWARD(true, 1u, SDL_GetPerformanceFrequency); }
void SDL_Delay(Uint32 ms) { QOR_SDL_FORWARD(true, , SDL_Delay, ms); }

// --- Video -----------------------------------------------------------------
const char* SDL_GetCurrentVideoDriver(void) { QOR_SDL_FORWARD(false, nullptr, SDL_GetCurrentVideoDriver); }
SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, Uint32 flags)
{
    QOR_SDL_FORWARD(true, nullptr, SDL_CreateWindow, title, x, y, w, h, flags);
}
void SDL_DestroyWindow(SDL_Window* window) { QOR_SDL_FORWARD(true, , SDL_DestroyWindow, window); }
SDL_bool SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info)
{
    QOR_SDL_FORWARD(true, SDL_FALSE, SDL_GetWindowWMInfo, window, info);
}
int SDL_GetWindowDisplayIndex(SDL_Window* window) { QOR_SDL_FORWARD(true, -1, SDL_GetWindowDisplayIndex, window); }
int SDL_GetCurrentDisplayMode(int index, SDL_DisplayMode* mode)
{
    QOR_SDL_FORWARD(true, -1, SDL_GetCurrentDisplayMode, index, mode);
}
void SDL_EnableScreenSaver(void) { QOR_SDL_FORWARD(true, , SDL_EnableScreenSaver); }
void SDL_DisableScreenSaver(void) { QOR_SDL_FORWARD(true, , SDL_DisableScreenSaver); }
void SDL_StartTextInput(void) { QOR_SDL_FORWARD(true, , SDL_StartTextInput); }
void SDL_StopTextInput(void) { QOR_SDL_FORWARD(true, , SDL_StopTextInput); }
void SDL_SetTextInputRect(const SDL_Rect* rect) { QOR_SDL_FORWARD(true, , SDL_SetTextInputRect, rect); }

// --- Game controllers ------------------------------------------------------
SDL_GameController* SDL_GameControllerOpen(int index) { QOR_SDL_FORWARD(true, nullptr, SDL_GameControllerOpen, index); }
void SDL_GameControllerClose(SDL_GameController* controller)
{
    QOR_SDL_FORWARD(false, , SDL_GameControllerClose, controller);
}
SDL_Joystick* SDL_GameControllerGetJoystick(SDL_GameController* controller)
{
    QOR_SDL_FORWARD(true, nullptr, SDL_GameControllerGetJoystick, controller);
}
SDL_JoystickID SDL_JoystickInstanceID(SDL_Joystick* joystick)
{
    QOR_SDL_FORWARD(true, -1, SDL_JoystickInstanceID, joystick);
}

// --- Audio -----------------------------------------------------------------
const char* SDL_GetCurrentAudioDriver(void) { QOR_SDL_FORWARD(false, nullptr, SDL_GetCurrentAudioDriver); }
SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowed_changes)
{
    QOR_SDL_FORWARD(true, 0u, SDL_OpenAudioDevice, device, iscapture, desired, obtained, allowed_changes);
}
void SDL_PauseAudioDevice(SDL_AudioDeviceID dev, int pause_on)
{
    QOR_SDL_FORWARD(true, , SDL_PauseAudioDevice, dev, pause_on);
}
void SDL_CloseAudioDevice(SDL_AudioDeviceID dev) { QOR_SDL_FORWARD(true, , SDL_CloseAudioDevice, dev); }

} // extern "C"
