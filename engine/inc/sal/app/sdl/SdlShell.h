#pragma once
// The platform shell on SDL2: the program's loop. It drives the application
// delegate (sal/app/AppDelegate.h) exactly as the phone's platform does:
// launch, the first activation, one frame per display refresh, focus lost and
// gained, minimise and restore (background and foreground), and quit.
//
// With a display (DISPLAY or WAYLAND_DISPLAY set and SDL opening a window)
// the frames run at the display's rate: the window's surface is shown with
// the swap interval of 1. Headless (no display, or asked for) the frames run
// as fast as they can be drawn, on a surfaceless context, for mFrames frames.
//
// Input: mouse and finger events become touches of the platform view (one
// touch id per finger, the mouse's own id; SDL's mouse events made from
// touches are ignored), keys become the engine's key codes, typed text feeds
// the running text query, and game controllers (plugged in at any time) give
// key events and the device's lean (sdl/SdlControllers.h).
//
// With a step (TShellOptions::mStepMs) the engine's clock is the shell's own:
// it starts at 0 when the program starts and advances by the step just before
// each frame, so a frame covers exactly the step.
//
// A failed start is reported and Run returns 1: nothing is retried.
// Main thread only.
#include <cstdint>

#include "sal/app/AppDelegate.h"
#include "sal/app/GLView.h"
#include "sal/app/TextInputDriver.h"
#include "sal/app/sdl/SdlControllers.h"
#include "sal/app/sdl/SdlTextInput.h"

namespace qor::sal::app::sdl {

struct TShellOptions {
    // Frames to run; 0: until the window closes (or SIGINT/SIGTERM). A
    // headless run with 0 frames runs kDefaultHeadlessFrames.
    std::uint32_t mFrames = 0;
    bool mHeadless = false;         // headless even when a display exists
    const char* mPngPath = nullptr; // write the last frame there (PNG); a program that
                                    // starts without a graphics context runs no frame
                                    // and the run answers 1
    int mWidth = 960;               // drawable size in pixels
    int mHeight = 640;
    // Milliseconds the clock advances by before each frame, and by nothing
    // else: every run of the same command then sees the same times and
    // draws the same frames. 0: the clock is the real one.
    std::uint32_t mStepMs = 0;
    // Debug tools: F12 is sent as the debug toggle key, marked as a debug
    // key (bit 0 of the key event's flags). Off: F12 sends nothing unless
    // the application turns the debug keys on (sal/app/AppViews.h).
    bool mDebugKeys = false;
    // Headless frames at most one per this many milliseconds, the loop
    // sleeping on the sockets in between and starting a frame at once when
    // one has something (0: back to back). A run that waits for tools
    // keeps no core busy.
    std::uint32_t mFramePeriodMs = 0;
    // Headless, only the frames that are looked at are drawn: the last one
    // when mPngPath names a file, and those the draw query asks for
    // (CSdlShell::SetDrawQuery). Every other frame runs its update as
    // usual and leaves the drawing and the presentation out, which makes a
    // stepped run's pictures the same as without it at a fraction of the
    // time. Under a window every frame is shown, and drawn.
    bool mDrawWritten = false;
};

constexpr std::uint32_t kDefaultHeadlessFrames = 300;

class CSdlShell;

// The delegate with the platform's idle timer: the screen saver.
class CSdlDelegate : public CAppDelegate {
public:
    using CAppDelegate::CAppDelegate;

protected:
    void SetIdleTimerDisabled(bool disabled) override;
};

// Called after every frame (the frame's number, from 1) while the
// application still runs; a test or tool may post events or read pixels.
using TFrameHook = void (*)(void* user, std::uint32_t frame, CSdlShell& shell);
// Asked before frame `frame` (from 1) of a run with mDrawWritten: true when
// that frame is to be drawn (the frame hook reads its pixels).
using TDrawQuery = bool (*)(void* user, std::uint32_t frame);

class CSdlShell {
public:
    CSdlShell(CAppDelegate::TAppFactory create, CAppDelegate::TParamsFn params);
    ~CSdlShell();
    CSdlShell(const CSdlShell&) = delete;
    CSdlShell& operator=(const CSdlShell&) = delete;

    void SetFrameHook(TFrameHook hook, void* user)
    {
        mHook = hook;
        mHookUser = user;
    }
    void SetDrawQuery(TDrawQuery query, void* user)
    {
        mDrawQuery = query;
        mDrawQueryUser = user;
    }

    // Runs the program with `argc`/`argv` handed to the application factory;
    // answers the process's exit code: 0, or 1 when the start failed or the
    // PNG could not be written (the reason is logged).
    int Run(int argc, char** argv, const TShellOptions& options);

    // Inspection while running (from the frame hook).
    bool IsHeadless() const { return mHeadless; }
    // Frames run (each one updated; with mDrawWritten not each one drawn).
    std::uint32_t GetFramesDrawn() const { return mFrames; }
    // Frames whose drawing a run with mDrawWritten left out.
    std::uint32_t GetFramesSkipped() const { return mSkipped; }
    CAppDelegate& GetDelegate() { return mDelegate; }
    CGLView* GetView() { return mView; }
    // The application the shell started; null before it runs and after it
    // ended.
    vyn::app::IApplication* GetApplication() const;
    // Reads the display's screen framebuffer as RGBA rows, bottom row first
    // (`out` holds width * height * 4 bytes); false without a main display
    // with a context or when the size differs.
    [[nodiscard]] bool ReadFrame(unsigned char* out, int width, int height);
    // Simulated platform events (the SDL loop calls them too).
    void LoseFocus();
    void GainFocus();
    void EnterBackground();
    void EnterForeground();
    void Quit() { mQuit = true; }

private:
    [[nodiscard]] bool OpenWindow(const TShellOptions& options);
    void CloseWindow();
    void PumpEvents();
    [[nodiscard]] bool WriteLastFrame(const char* path);
    // True when the main display has a graphics context to draw into.
    bool HasDrawingContext() const;
    // Whether frame `frame` of a run ending at `limit` is drawn.
    bool DrawsFrame(const TShellOptions& options, std::uint32_t frame, std::uint32_t limit) const;

    CSdlDelegate mDelegate;
    CGLView* mView = nullptr;
    void* mWindow = nullptr; // SDL_Window*
    bool mHeadless = true;
    bool mQuit = false;
    bool mFocused = true;
    bool mBackground = false;
    bool mSdlStarted = false;
    std::uint32_t mFrames = 0;
    int mWidth = 0;
    int mHeight = 0;
    std::uint32_t mSkipped = 0;
    TFrameHook mHook = nullptr;
    void* mHookUser = nullptr;
    TDrawQuery mDrawQuery = nullptr;
    void* mDrawQueryUser = nullptr;
    CSdlTextInput mSdlTextInput;
    CTextInputDriver mTextInput{mSdlTextInput};
    CSdlControllers mControllers;
    std::uintptr_t mMouseTouchId = 0; // nonzero while the mouse button is held
    int mFingersDown = 0;
};

} // namespace qor::sal::app::sdl
