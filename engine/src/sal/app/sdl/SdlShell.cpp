// The platform shell on SDL2: window or headless run, the frame loop, and
// SDL's events as the platform's life-cycle calls, touches, keys and text.
#include "sal/app/sdl/SdlShell.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "sal/NetPlatform.h"
#include "sal/System.h"
#include "sal/app/AppViews.h"
#include "sal/app/GLView.h"
#include "sal/app/PngWriter.h"
#include "sal/platform/ShellLog.h"
#include "sal/app/sdl/SdlInput.h"
#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/Display.h"
#include "sal/display/egl/WindowDisplay.h"
#include "sal/gles/gl.h"
#include "vyn/app/IApplication.h"
#include "vyn/input/InputDispatcher.h"
#include "vyn/mem/memory.h"
#include "vyn/time/ManualTimeSource.h"
#include "vyn/time/clock.h"

namespace qor::sal::app::sdl {

namespace {

constexpr unsigned int kEglPlatformX11 = 0x31D5;     // EGL_PLATFORM_X11_KHR
constexpr unsigned int kEglPlatformWayland = 0x31D8; // EGL_PLATFORM_WAYLAND_KHR

bool HasDisplayServer()
{
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

SDL_Window* AsWindow(void* w) { return static_cast<SDL_Window*>(w); }

// A run without a window starts nothing of SDL (see sal/sdl/SdlLibrary.h):
// SIGINT and SIGTERM become its quit request here, as SDL's event loop makes
// them one for a run with a window.
volatile std::sig_atomic_t gQuitSignal = 0;

void OnQuitSignal(int) { gQuitSignal = 1; }

// The quit handlers of a run without a window, each only where the process
// has none of its own (as SDL does); the ones found are put back at the end,
// also when an exception leaves the run.
struct TQuitSignals {
    struct sigaction mOld[2];
    bool mSet[2] = {false, false};
    TQuitSignals() = default;
    TQuitSignals(const TQuitSignals&) = delete;
    TQuitSignals& operator=(const TQuitSignals&) = delete;
    ~TQuitSignals() { Remove(); }
    void Install()
    {
        const int signals[2] = {SIGINT, SIGTERM};
        for (int i = 0; i < 2; ++i) {
            struct sigaction now;
            if (sigaction(signals[i], nullptr, &mOld[i]) != 0 || mOld[i].sa_handler != SIG_DFL ||
                (mOld[i].sa_flags & SA_SIGINFO))
                continue;
            now = {};
            now.sa_handler = &OnQuitSignal;
            sigemptyset(&now.sa_mask);
            mSet[i] = sigaction(signals[i], &now, nullptr) == 0;
        }
    }
    void Remove()
    {
        const int signals[2] = {SIGINT, SIGTERM};
        for (int i = 0; i < 2; ++i)
            if (mSet[i]) (void)sigaction(signals[i], &mOld[i], nullptr);
        mSet[0] = mSet[1] = false;
    }
};

// The display the running application draws on, when it is one of this
// platform's; null before the application runs or without a display.
CDisplay* AppDisplay()
{
    vyn::app::IApplication* app = iPhone::mApp;
    return app ? dynamic_cast<CDisplay*>(app->GetDisplay()) : nullptr;
}

// Tells the running application's display whether the coming frame is
// drawn.
void SetFrameWanted(bool wanted)
{
    vyn::app::IApplication* app = iPhone::mApp;
    if (IDisplay* display = app ? app->GetDisplay() : nullptr) display->SetFrameWanted(wanted);
}

// Whether the frame just made was drawn: the application draws a frame it
// was told is not wanted when something needs its picture, and says so.
bool WasFrameDrawn(bool asked)
{
    vyn::app::IApplication* app = iPhone::mApp;
    const IDisplay* display = app ? app->GetDisplay() : nullptr;
    return asked || (display && display->IsFrameWanted());
}

} // namespace

void CSdlDelegate::SetIdleTimerDisabled(bool disabled)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    if (disabled)
        SDL_DisableScreenSaver();
    else
        SDL_EnableScreenSaver();
}

CSdlShell::CSdlShell(CAppDelegate::TAppFactory create, CAppDelegate::TParamsFn params) : mDelegate(create, params) {}

CSdlShell::~CSdlShell() { CloseWindow(); }

bool CSdlShell::OpenWindow(const TShellOptions& options)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        ShellLog("no window (%s): running headless", SDL_GetError());
        return false;
    }
    // Only Wayland needs the OpenGL flag (it makes the EGL window SDL hands
    // over); the context itself is made by the display through EGL.
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool wayland = driver && SDL_strcmp(driver, "wayland") == 0;
    const Uint32 flags =
        static_cast<Uint32>(SDL_WINDOW_SHOWN) | (wayland ? static_cast<Uint32>(SDL_WINDOW_OPENGL) : 0u);
    SDL_Window* window = SDL_CreateWindow("Qorvane hockey", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          options.mWidth, options.mHeight, flags);
    if (!window) {
        ShellLog("no window (%s): running headless", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    TNativeWindow native;
    bool known = SDL_GetWindowWMInfo(window, &info) == SDL_TRUE;
    if (known && info.subsystem == SDL_SYSWM_X11) {
        native.mPlatform = kEglPlatformX11;
        native.mDisplay = info.info.x11.display;
        native.mWindow = reinterpret_cast<void*>(info.info.x11.window);
    } else if (known && info.subsystem == SDL_SYSWM_WAYLAND && info.info.wl.egl_window) {
        native.mPlatform = kEglPlatformWayland;
        native.mDisplay = info.info.wl.display;
        native.mWindow = info.info.wl.egl_window;
    } else {
        known = false;
    }
    if (!known) {
        ShellLog("the window system is not one the display can draw on: running headless");
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    SetNativeWindow(&native);
    mWindow = window;
    // SDL starts its text input with the video on desktops; it runs here only
    // while a text field edits (the driver starts it then).
    SDL_StopTextInput();
    return true;
}

void CSdlShell::CloseWindow()
{
    SetNativeWindow(nullptr);
    if (mWindow) {
        mTextInput.Stop();
        SDL_DestroyWindow(AsWindow(mWindow));
        mWindow = nullptr;
    }
    mControllers.CloseAll();
    if (mSdlStarted) {
        SDL_Quit();
        mSdlStarted = false;
    }
}

void CSdlShell::LoseFocus()
{
    if (!mFocused) return;
    mFocused = false;
    mDelegate.WillResignActive();
}

void CSdlShell::GainFocus()
{
    if (mFocused) return;
    mFocused = true;
    mDelegate.DidBecomeActive();
}

void CSdlShell::EnterBackground()
{
    if (mBackground) return;
    LoseFocus();
    mBackground = true;
    mDelegate.DidEnterBackground();
}

void CSdlShell::EnterForeground()
{
    if (!mBackground) return;
    mBackground = false;
    mDelegate.WillEnterForeground();
    GainFocus();
}

void CSdlShell::PumpEvents()
{
    if (gQuitSignal) {
        gQuitSignal = 0;
        mQuit = true;
    }
    if (!mSdlStarted) return;
    const float factor = GetScreenInfo().mRenderFactor;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (mControllers.OnEvent(e)) continue;
        switch (e.type) {
        case SDL_QUIT: mQuit = true; break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_LOST: LoseFocus(); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: GainFocus(); break;
            case SDL_WINDOWEVENT_MINIMIZED: EnterBackground(); break;
            case SDL_WINDOWEVENT_RESTORED: EnterForeground(); break;
            case SDL_WINDOWEVENT_CLOSE: mQuit = true; break;
            default: break;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION: {
            // Touches arrive as finger events; SDL's mouse copies of them are
            // dropped so that no touch is seen twice.
            const Uint32 which = e.type == SDL_MOUSEMOTION ? e.motion.which : e.button.which;
            if (which == SDL_TOUCH_MOUSEID || !mView) break;
            TTouch touch;
            touch.mId = kMouseTouchId;
            if (e.type == SDL_MOUSEMOTION) {
                if (!mMouseTouchId) break;
                touch.mX = static_cast<float>(e.motion.x) / factor;
                touch.mY = static_cast<float>(e.motion.y) / factor;
                mView->TouchesMoved(&touch, 1);
                break;
            }
            touch.mX = static_cast<float>(e.button.x) / factor;
            touch.mY = static_cast<float>(e.button.y) / factor;
            // The debug tools read the right button as the pointer's bit 1
            // (the free camera's speed-up, the orbit's zoom with the left).
            if (e.button.button == SDL_BUTTON_RIGHT && DebugKeysOn()) {
                touch.mId = kMouseSecondaryId;
                mView->SecondaryButton(touch, e.type == SDL_MOUSEBUTTONDOWN, mMouseTouchId != 0);
                break;
            }
            if (e.button.button != SDL_BUTTON_LEFT) break;
            if (e.type == SDL_MOUSEBUTTONDOWN && !mMouseTouchId) {
                mMouseTouchId = kMouseTouchId;
                mView->TouchesBegan(&touch, 1);
            } else if (e.type == SDL_MOUSEBUTTONUP && mMouseTouchId) {
                mMouseTouchId = 0;
                mView->TouchesEnded(&touch, 1, 1 + mFingersDown);
            }
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            if (!mView) break;
            TTouch touch;
            touch.mId = FingerTouchId(e.tfinger.fingerId);
            touch.mX = e.tfinger.x * static_cast<float>(mWidth) / factor;
            touch.mY = e.tfinger.y * static_cast<float>(mHeight) / factor;
            const int held = mFingersDown + (mMouseTouchId ? 1 : 0);
            if (e.type == SDL_FINGERDOWN) {
                ++mFingersDown;
                mView->TouchesBegan(&touch, 1);
            } else if (e.type == SDL_FINGERMOTION) {
                mView->TouchesMoved(&touch, 1);
            } else {
                if (mFingersDown > 0) --mFingersDown;
                mView->TouchesEnded(&touch, 1, held > 0 ? held : 1);
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const SDL_Keycode key = e.key.keysym.sym;
            if (mView && mView->IsEditing()) {
                // The text field has the keyboard: no key reaches the engine.
                if (e.type == SDL_KEYDOWN) {
                    if (key == SDLK_BACKSPACE)
                        (void)mTextInput.OnEditKey(*mView, eTextEditBackspace);
                    else if (key == SDLK_RETURN || key == SDLK_KP_ENTER)
                        (void)mTextInput.OnEditKey(*mView, eTextEditReturn);
                }
                break;
            }
            if (e.key.repeat) break;
            std::uint32_t flags = 0;
            vyn::input::EKeyCode code = DebugKeysOn() ? TranslateSdlDebugKey(key, flags) : vyn::input::eKeyNone;
            if (code == vyn::input::eKeyNone) code = TranslateSdlKey(key);
            if (code == vyn::input::eKeyNone) break;
            vyn::input::TKeyboardEvent k;
            k.mEvent = e.type == SDL_KEYDOWN ? vyn::input::eKeyPressed : vyn::input::eKeyReleased;
            k.mKey = code;
            k.mFlags = flags;
            vyn::input::InputDispatcher::SendEvent(vyn::input::TInputEvent(k));
            break;
        }
        case SDL_TEXTINPUT:
            if (mView) (void)mTextInput.OnText(*mView, e.text.text);
            break;
        default: break;
        }
    }
    // A controller's stick leans the device as the phone's accelerometer
    // would, at its rate.
    TTiltSample tilt;
    if (mControllers.TakeTilt(static_cast<std::uint64_t>(vyn::time::GetCurrentMili()), tilt))
        mDelegate.DidAccelerate(tilt.mX, tilt.mY, tilt.mZ);
    // The platform keyboard shows while a field edits, placed over it.
    if (mWindow && mView) mTextInput.Sync(*mView);
}

bool CSdlShell::ReadFrame(unsigned char* out, int width, int height)
{
    auto* display = AppDisplay();
    if (!out || !display || !display->HasContext()) return false;
    const TGLSurface* surface = display->GetSurface();
    if (surface->mWidth != width || surface->mHeight != height) return false;
    auto& gl = gles::GL();
    // A multisampled picture is read from its resolved copy.
    display->SetDefaultFBO();
    display->ResolveFrame();
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    const bool read = gl.GetError() == GL_NO_ERROR;
    display->SetDefaultFBO();
    return read;
}

vyn::app::IApplication* CSdlShell::GetApplication() const { return iPhone::mApp; }

bool CSdlShell::HasDrawingContext() const
{
    const auto* display = AppDisplay();
    return display && display->HasContext();
}

bool CSdlShell::DrawsFrame(const TShellOptions& options, std::uint32_t frame, std::uint32_t limit) const
{
    if (!options.mDrawWritten || mWindow) return true;
    if (frame == limit && options.mPngPath && *options.mPngPath) return true;
    return mDrawQuery && mDrawQuery(mDrawQueryUser, frame);
}

bool CSdlShell::WriteLastFrame(const char* path)
{
    auto* display = AppDisplay();
    if (!display || !display->HasContext()) {
        ShellLog("no frame to write to %s: the engine has no display", path);
        return false;
    }
    const int width = display->GetSurface()->mWidth;
    const int height = display->GetSurface()->mHeight;
    const unsigned long long bytes =
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height) * 4u;
    if (width <= 0 || height <= 0 || bytes > (256ull << 20)) {
        ShellLog("no frame to write to %s: the screen has no usable size", path);
        return false;
    }
    auto* pixels =
        static_cast<unsigned char*>(vyn::mem::Alloc(static_cast<unsigned int>(bytes), vyn::mem::kDefaultCategory));
    const bool read = pixels && ReadFrame(pixels, width, height);
    const bool written = read && WritePng(path, pixels, width, height, true);
    if (pixels) vyn::mem::Free(pixels);
    if (!written) ShellLog("the last frame could not be written to %s", path);
    return written;
}

int CSdlShell::Run(int argc, char** argv, const TShellOptions& options)
{
    mWidth = options.mWidth > 0 ? options.mWidth : 960;
    mHeight = options.mHeight > 0 ? options.mHeight : 640;
    mQuit = false;
    mFrames = 0;
    mSkipped = 0;
    SetDebugKeys(options.mDebugKeys);
    // A signal caught after an earlier run's last look is not this run's.
    gQuitSignal = 0;

    // A stepped run keeps real time out from the start: the application's
    // clocks read this source from their first reading on.
    vyn::time::CManualTimeSource steppedClock;
    vyn::time::ITimeSource* realClock = options.mStepMs ? vyn::time::SetTimeSource(&steppedClock) : nullptr;
    // SDL starts only for a window: a run without one has no events to read
    // and leaves SDL unloaded (its sound loads it when it first plays).
    TQuitSignals quitSignals;
    mHeadless = true;
    if (!options.mHeadless && HasDisplayServer()) {
        // SDL's event loop also turns SIGINT and SIGTERM into a quit request.
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        mSdlStarted = SDL_Init(SDL_INIT_EVENTS) == 0;
        if (!mSdlStarted) ShellLog("SDL did not start (%s): no input", SDL_GetError());
        // Controllers are welcome, not needed: without them the keys and the
        // pointer still play.
        if (mSdlStarted && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            ShellLog("no game controllers (%s)", SDL_GetError());
        if (mSdlStarted) mHeadless = !OpenWindow(options);
    }
    if (!mSdlStarted) quitSignals.Install();

    // The screen: points with a render factor of 2 (a double-density phone)
    // when the size allows, so that the game's layout in points fits.
    TScreenInfo screen;
    const bool dense = mWidth % 2 == 0 && mHeight % 2 == 0;
    screen.mRenderFactor = dense ? 2.0f : 1.0f;
    screen.mWidthPoints = dense ? mWidth / 2 : mWidth;
    screen.mHeightPoints = dense ? mHeight / 2 : mHeight;
    screen.mTablet = false;
    screen.mLandscapeLeft = true;
    SetScreenInfo(screen);

    mView = vyn::mem::New<CGLView>(screen.mRenderFactor);
    SetAppObjects(&mDelegate.GetViewController(), mView, mWindow);
    mDelegate.SetArguments(argc, argv);

    // Launch, then the first activation creates the application.
    mDelegate.DidFinishLaunching();
    mFocused = true;
    mDelegate.DidBecomeActive();

    int result = 0;
    const bool wantsPng = options.mPngPath && *options.mPngPath;
    if (mDelegate.HasStartFailed() || !iPhone::mApp) {
        ShellLog("the program could not start: %s", mDelegate.GetStartFailure());
        result = 1;
    } else if (wantsPng && !HasDrawingContext()) {
        // Frames without a graphics context draw nothing: running them
        // would only end in a blank or missing picture.
        ShellLog("no frame can be written to %s: the program started without a graphics device", options.mPngPath);
        result = 1;
        mDelegate.WillTerminate();
        vyn::app::IApplication* app = iPhone::mApp;
        iPhone::mApp = nullptr;
        if (mView) mView->SetReferenceResolution(nullptr); // it goes with the application
        app->End();
    } else {
        const std::uint32_t limit = options.mFrames ? options.mFrames : (mHeadless ? kDefaultHeadlessFrames : 0u);
        SDL_DisplayMode mode;
        int rate = 60;
        if (mWindow && SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(AsWindow(mWindow)), &mode) == 0 &&
            mode.refresh_rate > 0)
            rate = mode.refresh_rate;
        // The display period, under a window only.
        const Uint64 frequency = mWindow ? SDL_GetPerformanceFrequency() : 1u;
        const Uint64 period = frequency / static_cast<Uint64>(rate);
        Uint64 next = mWindow ? SDL_GetPerformanceCounter() : 0u;
        const auto headlessPeriod = std::chrono::milliseconds(mWindow ? 0u : options.mFramePeriodMs);
        auto headlessNext = std::chrono::steady_clock::now();
        bool lastDrawn = true;
        while (!mQuit && (limit == 0 || mFrames < limit)) {
            PumpEvents();
            if (mQuit) break;
            if (!mDelegate.GetViewController().IsAnimating()) {
                // In the background nothing is ticked; wait for the return
                // (or, without SDL's events, for a quit signal).
                if (mSdlStarted)
                    SDL_WaitEventTimeout(nullptr, 100);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            // The display link: one refresh per display period under a
            // window (the swap also waits for it), back to back headless.
            if (mWindow) {
                const Uint64 now = SDL_GetPerformanceCounter();
                if (now < next) {
                    SDL_Delay(static_cast<Uint32>((next - now) * 1000u / frequency));
                    continue;
                }
                next = (now - next > period * 4) ? now + period : next + period;
            } else if (headlessPeriod.count() > 0) {
                // Paced headless frames: asleep on the sockets until the
                // next is due; what arrives starts it at once. A signal ends
                // the wait, and the loop's next turn sees the quit.
                const auto now = std::chrono::steady_clock::now();
                if (now < headlessNext) {
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(headlessNext - now).count();
                    if (!sal::CNetPlatform::Wait(static_cast<int>(left)) &&
                        std::chrono::steady_clock::now() < headlessNext)
                        continue;
                }
                headlessNext = std::chrono::steady_clock::now() + headlessPeriod;
            }
            if (options.mStepMs) steppedClock.AdvanceMili(options.mStepMs);
            // The sockets' run loop turns once per frame, as the main run
            // loop does between display refreshes: what arrived is there
            // for the socket manager's pass in this frame's update.
            sal::CNetPlatform::Pump();
            // The display is asked anew each frame: the application may
            // have made its display since the last one.
            const bool draw = DrawsFrame(options, mFrames + 1, limit);
            SetFrameWanted(draw);
            if (mDelegate.GetViewController().Refresh()) {
                ++mFrames;
                lastDrawn = WasFrameDrawn(draw);
                if (!lastDrawn) ++mSkipped;
                if (mHook) mHook(mHookUser, mFrames, *this);
            }
            // What the update sent, kept to leave together, leaves now.
            sal::CNetPlatform::Flush();
        }
        SetFrameWanted(true);
        mDelegate.WillTerminate();
        if (wantsPng && !lastDrawn) {
            // A run ended before its last frame (a quit) whose final frame
            // went undrawn has no picture of it to write.
            ShellLog("the last frame was not drawn: nothing is written to %s", options.mPngPath);
            result = 1;
        } else if (wantsPng && !WriteLastFrame(options.mPngPath)) {
            result = 1;
        }
        // A desktop program leaves by itself: the application ends (the
        // game's exit handler saves its data) and then the system layer.
        vyn::app::IApplication* app = iPhone::mApp;
        iPhone::mApp = nullptr;
        if (mView) mView->SetReferenceResolution(nullptr); // it goes with the application
        app->End();
    }
    sal::End();
    if (realClock) (void)vyn::time::SetTimeSource(realClock);

    SetAppObjects(nullptr, nullptr, nullptr);
    vyn::mem::Delete(mView);
    mView = nullptr;
    CloseWindow();
    quitSignals.Remove();
    return result;
}

} // namespace qor::sal::app::sdl
