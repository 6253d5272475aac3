// The SDL shell: keys as the engine's codes, touch identities, which display
// the engine gets, and whole headless runs (in child processes: a run starts
// and ends the system layer, which the other tests of this program rely on).
#include <gtest/gtest.h>

#include <SDL.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sal/app/AppViews.h"
#include "sal/app/ShellLog.h"
#include "sal/app/sdl/SdlInput.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/Display.h"
#include "sal/display/egl/WindowDisplay.h"
#include "sal/gles/gl.h"
#include "sal/sdl/SdlLibrary.h"
#include "vyn/app/IApplication.h"
#include "quiet_log.h"

// The system's message bus library, which SDL's video start opens, keeps a
// block to the end of the process; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using namespace qor::sal::app::sdl;
using qor::vyn::input::EKeyCode;

TEST(ShellSdl, KeysBecomeTheEngineCodes)
{
    struct TCase {
        SDL_Keycode key;
        std::uint32_t code;
    };
    const TCase cases[] = {{SDLK_UP, 12},
                           {SDLK_DOWN, 13},
                           {SDLK_LEFT, 14},
                           {SDLK_RIGHT, 15},
                           {SDLK_RETURN, 16},
                           {SDLK_SPACE, 16},
                           {SDLK_KP_ENTER, 16},
                           {SDLK_F1, 19},
                           {SDLK_F2, 20},
                           {SDLK_ESCAPE, 24},
                           {SDLK_a, qor::vyn::input::eKeyNone},
                           {SDLK_F3, qor::vyn::input::eKeyNone}};
    for (const TCase& c : cases) EXPECT_EQ(TranslateSdlKey(c.key), static_cast<EKeyCode>(c.code)) << c.key;
}

TEST(ShellSdl, FingersAndTheMouseNeverShareATouchId)
{
    EXPECT_NE(FingerTouchId(0), kMouseTouchId);
    EXPECT_NE(FingerTouchId(1), kMouseTouchId);
    EXPECT_NE(FingerTouchId(0), FingerTouchId(1));
    EXPECT_NE(FingerTouchId(-1), kMouseTouchId);
}

TEST(ShellSdl, TheEngineGetsAWindowDisplayOnlyWhileAWindowIsRegistered)
{
    qor::sal::IDisplay* headless = qor::sal::CreateDisplay();
    ASSERT_NE(headless, nullptr);
    EXPECT_EQ(dynamic_cast<qor::sal::CWindowDisplay*>(headless), nullptr);
    qor::sal::DestroyDisplay(headless);

    qor::sal::TNativeWindow window;
    window.mWindow = reinterpret_cast<void*>(0x1234);
    qor::sal::SetNativeWindow(&window);
    ASSERT_NE(qor::sal::GetNativeWindow(), nullptr);
    qor::sal::IDisplay* windowed = qor::sal::CreateDisplay();
    EXPECT_NE(dynamic_cast<qor::sal::CWindowDisplay*>(windowed), nullptr);
    qor::sal::DestroyDisplay(windowed); // never opened: nothing of the window is touched
    qor::sal::SetNativeWindow(nullptr);
    EXPECT_EQ(qor::sal::GetNativeWindow(), nullptr);
}

// A stand-in application for whole runs.
int gUpdates = 0;
int gEnds = 0;
bool gInitOk = true;

class CRunApp : public qor::vyn::app::IApplication {
public:
    bool Init() override { return gInitOk; }
    bool Update() override { return ++gUpdates > 0; }
    void End() override { ++gEnds; }
    const char* GetApplicationName() const override { return "run"; }
};
CRunApp gRunApp;
qor::vyn::app::IApplication* CreateRunApp(int, char**) { return &gRunApp; }

void CountFrames(void* user, std::uint32_t frame, CSdlShell& shell)
{
    *static_cast<std::uint32_t*>(user) = frame;
    if (frame == 2) shell.LoseFocus(); // frames go on without focus
}

// One run of the test application through the shell, the frame hook given.
int RunShell(TFrameHook hook, void* user, const TShellOptions& options)
{
    CSdlShell shell(&CreateRunApp, nullptr);
    shell.SetFrameHook(hook, user);
    char arg0[] = "run";
    char* argv[] = {arg0, nullptr};
    return shell.Run(1, argv, options);
}

TShellOptions Headless(std::uint32_t frames)
{
    TShellOptions options;
    options.mHeadless = true;
    options.mFrames = frames;
    options.mWidth = 32;
    options.mHeight = 16;
    return options;
}

int HeadlessRun(bool initOk, std::uint32_t frames)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    qor::sal::app::SetShellLogSink(&qor::apptest::Quiet);
    gInitOk = initOk;
    std::uint32_t seen = 0;
    const int result = RunShell(&CountFrames, &seen, Headless(frames));
    // Exit code: the run's result, then the frames, updates and ends seen.
    const bool clean = qor::sal::app::iPhone::mApp == nullptr && qor::sal::app::iPhone::GetGlView() == nullptr;
    return result * 100 + (seen == frames && gUpdates == static_cast<int>(frames) ? 10 : 0) + gEnds + (clean ? 0 : 50);
}

TEST(ShellSdlRun, AHeadlessRunDrawsItsFramesWithOrWithoutFocusAndEndsTheApplication)
{
    EXPECT_EXIT(std::exit(HeadlessRun(true, 5)), ::testing::ExitedWithCode(11), "");
}

// A run without a window neither starts SDL nor loads it; SIGINT and SIGTERM
// end it as SDL's quit request ends a run with a window: the frame under way
// is the last, the application ends, the run answers 0, and the signal's
// handler is the process's own again. Exit code: the result, then 10 for
// the frames, the ends, 20 when SDL was loaded, 50 when a handler stayed.
int gQuitSignal = 0;

void RaiseOnFrame(void* user, std::uint32_t frame, CSdlShell&)
{
    *static_cast<std::uint32_t*>(user) = frame;
    if (frame == 3) std::raise(gQuitSignal);
}

int SignalledRun(int signal)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    qor::sal::app::SetShellLogSink(&qor::apptest::Quiet);
    gInitOk = true;
    gQuitSignal = signal;
    std::uint32_t seen = 0;
    const int result = RunShell(&RaiseOnFrame, &seen, Headless(1000));
    struct sigaction now = {};
    const bool restored = sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL;
    return result * 100 + (seen == 3 ? 10 : 0) + gEnds + (qor::sal::SdlIsLoaded() ? 20 : 0) + (restored ? 0 : 50);
}

TEST(ShellSdlRun, AHeadlessRunLoadsNoSdlAndEndsOnSigintOrSigterm)
{
    // Each run in a fresh program, where nothing has loaded SDL yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(SignalledRun(SIGINT)), ::testing::ExitedWithCode(11), "");
    EXPECT_EXIT(std::exit(SignalledRun(SIGTERM)), ::testing::ExitedWithCode(11), "");
}

// A signal caught after a run's last look for one (here in its last frame)
// is that run's: a later run in the same process does not take it for its
// own quit request, also one with SDL started (the window asked for, which
// SDL's dummy video cannot give: the run goes on without one). Exit code: 1
// for the first run's frames, 10 for the second's, 50 when a run failed.
struct TLateSignal {
    std::uint32_t mSeen = 0;
    std::uint32_t mRaiseAt = 0;
};

void RaiseAtTheLastFrame(void* user, std::uint32_t frame, CSdlShell&)
{
    auto* late = static_cast<TLateSignal*>(user);
    late->mSeen = frame;
    if (frame == late->mRaiseAt) std::raise(SIGINT);
}

int RunsAfterALateSignal()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("DISPLAY", ":0", 1);
    qor::sal::app::SetShellLogSink(&qor::apptest::Quiet);
    gInitOk = true;
    int code = 0;
    for (const bool headless : {true, false}) {
        TLateSignal late;
        late.mRaiseAt = headless ? 3 : 0;
        TShellOptions options = Headless(headless ? 3 : 4);
        options.mHeadless = headless;
        if (RunShell(&RaiseAtTheLastFrame, &late, options) != 0) code = 50;
        if (late.mSeen == options.mFrames) code += headless ? 1 : 10;
    }
    return code;
}

TEST(ShellSdlRun, ASignalCaughtAfterARunsLastFrameDoesNotEndTheNextRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RunsAfterALateSignal()), ::testing::ExitedWithCode(11), "");
}

TEST(ShellSdlRun, AFailedStartEndsTheApplicationAndTheRunAnswersOne)
{
    EXPECT_EXIT(std::exit(HeadlessRun(false, 5)), ::testing::ExitedWithCode(101), "");
}

// An application without a graphics context cannot give a frame: asked for
// one, the run says so (on the standard error stream), runs no frame and
// answers 1. Exit code: the result, then the frames seen, then the ends.
int PictureRunWithoutGraphics(const char* png)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    qor::sal::app::SetShellLogSink(nullptr);
    gInitOk = true;
    std::uint32_t seen = 0;
    TShellOptions options;
    options.mHeadless = true;
    options.mFrames = 5;
    options.mPngPath = png;
    const int result = RunShell(&CountFrames, &seen, options);
    return result * 100 + static_cast<int>(seen) * 10 + gEnds;
}

TEST(ShellSdlRun, APictureAskedOfAProgramWithoutGraphicsFailsWithoutRunningFrames)
{
    const std::string png = "/tmp/qor_shell_never_" + std::to_string(getpid()) + ".png";
    EXPECT_EXIT(std::exit(PictureRunWithoutGraphics(png.c_str())), ::testing::ExitedWithCode(101),
                "without a graphics device");
    EXPECT_NE(access(png.c_str(), F_OK), 0);
}

// An application that draws like the engine does: a display of its own,
// each frame cleared in the display's framebuffer and presented.
class CDrawApp : public qor::vyn::app::IApplication {
public:
    bool Init() override
    {
        mDisplay = qor::sal::CreateDisplay();
        return mDisplay && mDisplay->InitGL(2, 0);
    }
    bool Update() override
    {
        auto& gl = qor::sal::gles::GL();
        mDisplay->SetDefaultFBO();
        gl.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        mDisplay->EndRender();
        return true;
    }
    void End() override
    {
        mWindowed = dynamic_cast<qor::sal::CWindowDisplay*>(mDisplay) != nullptr;
        qor::sal::DestroyDisplay(mDisplay);
        mDisplay = nullptr;
    }
    const char* GetApplicationName() const override { return "draw"; }
    qor::sal::IDisplay* GetDisplay() const override { return mDisplay; }
    qor::sal::IDisplay* mDisplay = nullptr;
    bool mWindowed = false;
};
CDrawApp gDrawApp;
qor::vyn::app::IApplication* CreateDrawApp(int, char**) { return &gDrawApp; }

// Exit code: 0 when the PNG was written, 3 when it was written under a window.
int DrawRun(bool headless, const std::string& png)
{
    qor::sal::app::SetShellLogSink(&qor::apptest::Quiet);
    CSdlShell shell(&CreateDrawApp, nullptr);
    TShellOptions options;
    options.mHeadless = headless;
    options.mFrames = 3;
    options.mWidth = 32;
    options.mHeight = 16;
    options.mPngPath = png.c_str();
    char arg0[] = "draw";
    char* argv[] = {arg0, nullptr};
    if (shell.Run(1, argv, options) != 0) return 10;
    std::ifstream in(png, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Signature and a 32 x 16 header; the pixels are checked by the PNG tests.
    if (bytes.size() < 33 || bytes[1] != 'P' || bytes[19] != 32 || bytes[23] != 16) return 20;
    return gDrawApp.mWindowed ? 3 : 0;
}

bool HasEgl()
{
    qor::sal::IDisplay* display = qor::sal::CreateDisplay();
    const bool ok = display && display->InitGL(2, 0);
    qor::sal::DestroyDisplay(display);
    return ok;
}

// These runs make OpenGL contexts, whose driver threads do not survive a
// fork: each death test starts the program afresh.
TEST(ShellSdlRun, AHeadlessFrameIsReadBackFromTheScreenFramebuffer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!HasEgl()) GTEST_SKIP() << "no EGL";
    const std::string png = "/tmp/qor_shell_headless_" + std::to_string(getpid()) + ".png";
    EXPECT_EXIT(std::exit(DrawRun(true, png)), ::testing::ExitedWithCode(0), "");
    std::remove(png.c_str());
}

TEST(ShellSdlRun, UnderADisplayTheFramesGoToAWindow)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string png = "/tmp/qor_shell_window_" + std::to_string(getpid()) + ".png";
    EXPECT_EXIT(std::exit(DrawRun(false, png)), ::testing::ExitedWithCode(3), "");
    std::remove(png.c_str());
}

} // namespace
