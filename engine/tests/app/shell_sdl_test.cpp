// The SDL shell: keys as the engine's codes, touch identities, which display
// the engine gets, and whole headless runs (in child processes: a run starts
// and ends the system layer, which the other tests of this program rely on).
#include <gtest/gtest.h>

#include <SDL.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gut/app/modules/GfxDebugMode.h"
#include "gut/camera/CFreeCamera.h"
#include "sal/app/AppViews.h"
#include "sal/app/ShellLog.h"
#include "sal/app/sdl/SdlInput.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/Display.h"
#include "sal/display/egl/WindowDisplay.h"
#include "sal/gles/gl.h"
#include "sal/sdl/SdlLibrary.h"
#include "vyn/app/IApplication.h"
#include "vyn/input/InputDispatcher.h"
#include "quiet_log.h"

// The system's message bus library, which SDL's video start opens, keeps a
// block to the end of the process; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using namespace qor::sal::app::sdl;
using qor::vyn::input::EKeyCode;
constexpr std::uint32_t kNone = qor::vyn::input::eKeyNone;

// Every move of play has a key; the function keys (F1 and F2, the soft
// keys, aside) and W, A, S, D stay with the debug tools.
TEST(ShellSdl, KeysBecomeTheEngineCodes)
{
    struct TCase {
        SDL_Keycode key;
        std::uint32_t code;
    };
    const TCase cases[] = {
        {SDLK_UP, 12},    {SDLK_DOWN, 13},     {SDLK_LEFT, 14},   {SDLK_RIGHT, 15}, {SDLK_RETURN, 16},
        {SDLK_SPACE, 16}, {SDLK_KP_ENTER, 16}, {SDLK_F1, 19},     {SDLK_F2, 20},    {SDLK_ESCAPE, 24},
        {SDLK_b, 30},     {SDLK_q, 31},        {SDLK_e, 32},      {SDLK_z, 33},     {SDLK_c, 34},
        {SDLK_TAB, 35},   {SDLK_LSHIFT, 36},   {SDLK_RSHIFT, 36}, {SDLK_x, 37},     {SDLK_F3, kNone},
        {SDLK_F5, kNone}, {SDLK_F6, kNone},    {SDLK_F7, kNone},  {SDLK_F8, kNone}, {SDLK_F12, kNone},
        {SDLK_w, kNone},  {SDLK_a, kNone},     {SDLK_s, kNone},   {SDLK_d, kNone}};
    for (const TCase& c : cases) EXPECT_EQ(TranslateSdlKey(c.key), static_cast<EKeyCode>(c.code)) << c.key;
}

// With the debug tools on, the graphics debug module's keys go as debug keys
// and the free camera's moves as plain keys, with the codes those read.
TEST(ShellSdl, DebugToolsKeysAreTheDebugModulesCodes)
{
    using qor::CGfxDebugMode;
    using qor::gut::CFreeCamera;
    struct TCase {
        SDL_Keycode key;
        std::uint32_t code, flags;
    };
    const TCase cases[] = {
        {SDLK_F12, qor::vyn::input::eKeyDebugToggle, 1},
        {SDLK_F5, CGfxDebugMode::kKeyFreeController, 1},
        {SDLK_F6, CGfxDebugMode::kKeySkeleton, 1},
        {SDLK_F7, CGfxDebugMode::kKeyRootController, 1},
        {SDLK_F8, CGfxDebugMode::kKeyStartContent, 1},
        {SDLK_w, CFreeCamera::kForwardKey, 0},
        {SDLK_s, CFreeCamera::kBackwardKey, 0},
        {SDLK_a, CFreeCamera::kLeftKey, 0},
        {SDLK_d, CFreeCamera::kRightKey, 0},
        // The hold keys and the game's keys stay with TranslateSdlKey.
        {SDLK_F1, kNone, 0},
        {SDLK_F2, kNone, 0},
        {SDLK_UP, kNone, 0},
        {SDLK_F3, kNone, 0},
    };
    for (const TCase& c : cases) {
        std::uint32_t flags = 7;
        EXPECT_EQ(TranslateSdlDebugKey(c.key, flags), static_cast<EKeyCode>(c.code)) << c.key;
        EXPECT_EQ(flags, c.flags) << c.key;
    }
}

// A controller's buttons give the codes of the keys with the same moves.
TEST(ShellSdl, ControllerButtonsBecomeTheEngineCodes)
{
    struct TCase {
        SDL_GameControllerButton button;
        std::uint32_t code;
    };
    const TCase cases[] = {{SDL_CONTROLLER_BUTTON_DPAD_UP, 12},
                           {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 13},
                           {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 14},
                           {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 15},
                           {SDL_CONTROLLER_BUTTON_A, 16},
                           {SDL_CONTROLLER_BUTTON_START, 24},
                           {SDL_CONTROLLER_BUTTON_B, 30},
                           {SDL_CONTROLLER_BUTTON_X, 31},
                           {SDL_CONTROLLER_BUTTON_Y, 32},
                           {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 33},
                           {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 34},
                           {SDL_CONTROLLER_BUTTON_BACK, 35},
                           {SDL_CONTROLLER_BUTTON_GUIDE, kNone},
                           {SDL_CONTROLLER_BUTTON_LEFTSTICK, kNone},
                           {SDL_CONTROLLER_BUTTON_INVALID, kNone}};
    for (const TCase& c : cases)
        EXPECT_EQ(TranslateSdlControllerButton(c.button), static_cast<EKeyCode>(c.code)) << c.button;
    EXPECT_EQ(TranslateSdlKey(SDLK_LSHIFT), kRightTriggerKey);
    EXPECT_EQ(TranslateSdlKey(SDLK_x), kLeftTriggerKey);
}

TEST(ShellSdl, AStickRestsInItsDeadZoneAndReachesFullDeflectionAtItsEnds)
{
    struct TCase {
        std::int32_t axis;
        float deflection;
    };
    const TCase cases[] = {{0, 0.0f},       {6553, 0.0f},    {-6553, 0.0f}, {6554, 0.0f},   {32767, 1.0f},
                           {-32767, -1.0f}, {-32768, -1.0f}, {19660, 0.5f}, {-19660, -0.5f}};
    for (const TCase& c : cases) EXPECT_NEAR(StickDeflection(c.axis), c.deflection, 1e-4f) << c.axis;
}

TEST(ShellSdl, FingersAndTheMouseNeverShareATouchId)
{
    EXPECT_NE(FingerTouchId(0), kMouseTouchId);
    EXPECT_NE(FingerTouchId(1), kMouseTouchId);
    EXPECT_NE(FingerTouchId(0), FingerTouchId(1));
    EXPECT_NE(FingerTouchId(-1), kMouseTouchId);
    EXPECT_NE(kMouseSecondaryId, kMouseTouchId);
    for (std::int64_t finger : {0, 1, 2, -1}) EXPECT_NE(FingerTouchId(finger), kMouseSecondaryId) << finger;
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

// A run that draws only the frames asked for: the display tells the
// application, frame by frame, whether the frame is wanted; the last one is
// when a picture is to be written, and every frame is again once the run
// ends. Without the option every frame is wanted.
class CWantedApp : public qor::vyn::app::IApplication {
public:
    bool Init() override
    {
        mDisplay = qor::sal::CreateDisplay();
        return mDisplay != nullptr;
    }
    bool Update() override
    {
        mWanted += mDisplay->IsFrameWanted() ? '+' : '-';
        return true;
    }
    void End() override
    {
        mWantedAfter = mDisplay->IsFrameWanted();
        qor::sal::DestroyDisplay(mDisplay);
        mDisplay = nullptr;
    }
    const char* GetApplicationName() const override { return "wanted"; }
    qor::sal::IDisplay* GetDisplay() const override { return mDisplay; }
    qor::sal::IDisplay* mDisplay = nullptr;
    std::string mWanted;
    bool mWantedAfter = false;
};
CWantedApp gWantedApp;
qor::vyn::app::IApplication* CreateWantedApp(int, char**) { return &gWantedApp; }

bool ThirdAndFifth(void*, std::uint32_t frame) { return frame == 3 || frame == 5; }

std::string WantedFrames(bool drawWritten, bool query)
{
    qor::sal::app::SetShellLogSink(&qor::apptest::Quiet);
    gWantedApp.mWanted.clear();
    CSdlShell shell(&CreateWantedApp, nullptr);
    if (query) shell.SetDrawQuery(&ThirdAndFifth, nullptr);
    TShellOptions options = Headless(6);
    options.mDrawWritten = drawWritten;
    char arg0[] = "wanted";
    char* argv[] = {arg0, nullptr};
    if (shell.Run(1, argv, options) != 0) return "the run failed";
    const std::uint32_t skipped =
        static_cast<std::uint32_t>(std::count(gWantedApp.mWanted.begin(), gWantedApp.mWanted.end(), '-'));
    if (shell.GetFramesSkipped() != skipped) return "the skipped frames miscounted";
    return gWantedApp.mWanted + (gWantedApp.mWantedAfter ? "" : " and still not wanted after the run");
}

// Each run in a process of its own, as the other whole runs; the frames
// wanted come back on its error output.
TEST(ShellSdlRun, ARunDrawingTheWrittenFramesWantsOnlyThoseItIsAskedFor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        bool drawWritten, query;
        const char* wanted;
    } cases[] = {{false, true, "\\+\\+\\+\\+\\+\\+"}, {true, true, "--\\+-\\+-"}, {true, false, "------"}};
    for (const auto& c : cases) {
        const auto run = [&c] {
            std::fprintf(stderr, "wanted %s.\n", WantedFrames(c.drawWritten, c.query).c_str());
            std::exit(0);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), std::string("wanted ") + c.wanted + "\\.");
    }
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

// A game controller plugged in while the program runs, on SDL's virtual
// joystick (the dummy video gives no window; SDL still runs for the events).
// The application writes what reaches the engine to the standard error
// stream: K<code>+ / K<code>- for keys, T<y in tenths of gravity> for tilt.
class CInputLogApp : public qor::vyn::app::IApplication {
public:
    bool Init() override
    {
        qor::vyn::input::InputDispatcher::RegisterEventHandler(qor::dtl::bind_method<&CInputLogApp::OnInput>(this));
        return true;
    }
    bool Update() override
    {
        qor::vyn::input::InputDispatcher::GatherPendingEvents(nullptr, nullptr);
        return true;
    }
    void End() override
    {
        qor::vyn::input::InputDispatcher::UnregisterEventHandler(qor::dtl::bind_method<&CInputLogApp::OnInput>(this));
    }
    const char* GetApplicationName() const override { return "inputlog"; }
    void OnInput(const qor::vyn::input::TInputEvent& event)
    {
        char entry[32] = {};
        if (event.GetType() == qor::vyn::input::eInputKeyboard) {
            const auto& k = event.AsKeyboard();
            std::snprintf(entry, sizeof entry, "K%u%c ", static_cast<unsigned>(k.mKey),
                          k.mEvent == qor::vyn::input::eKeyPressed ? '+' : '-');
        } else if (event.GetType() == qor::vyn::input::eInputAccelerometer) {
            const auto& a = event.AsAccelerometer();
            // A still device: gravity's whole weight between y and z.
            const bool still = std::fabs(a.mY * a.mY + a.mZ * a.mZ - 1.0f) < 1e-4f && a.mX == 0.0f && a.mZ < 0.0f;
            std::snprintf(entry, sizeof entry, "T%d%s ", static_cast<int>(std::lround(a.mY * 10.0f)), still ? "" : "?");
        }
        mLog += entry;
    }
    std::string mLog;
};
CInputLogApp gInputLogApp;
qor::vyn::app::IApplication* CreateInputLogApp(int, char**) { return &gInputLogApp; }

// SDL's own virtual-joystick calls, from the library the engine loaded.
template <class TFunction> TFunction SdlCall(const char* name)
{
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    return library ? reinterpret_cast<TFunction>(dlsym(library, name)) : nullptr;
}

struct TPadScript {
    int mDevice = -1;
    SDL_Joystick* mJoystick = nullptr;
    bool mFailed = false;
};

// Frame 2 plugs the controller in; 4 holds A, the right trigger and the
// stick right; 6 lets A go and eases the stick to 0.8 of its travel; 8
// holds B; 10 pulls the controller out, all but A still held.
void PlayPad(void* user, std::uint32_t frame, CSdlShell&)
{
    auto* pad = static_cast<TPadScript*>(user);
    static const auto attach = SdlCall<decltype(&SDL_JoystickAttachVirtual)>("SDL_JoystickAttachVirtual");
    static const auto detach = SdlCall<decltype(&SDL_JoystickDetachVirtual)>("SDL_JoystickDetachVirtual");
    static const auto open = SdlCall<decltype(&SDL_JoystickOpen)>("SDL_JoystickOpen");
    static const auto close = SdlCall<decltype(&SDL_JoystickClose)>("SDL_JoystickClose");
    static const auto button = SdlCall<decltype(&SDL_JoystickSetVirtualButton)>("SDL_JoystickSetVirtualButton");
    static const auto axis = SdlCall<decltype(&SDL_JoystickSetVirtualAxis)>("SDL_JoystickSetVirtualAxis");
    if (!attach || !detach || !open || !close || !button || !axis) {
        pad->mFailed = true;
        return;
    }
    switch (frame) {
    case 2:
        pad->mDevice = attach(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
        pad->mJoystick = pad->mDevice >= 0 ? open(pad->mDevice) : nullptr;
        pad->mFailed = pad->mJoystick == nullptr;
        break;
    case 4:
        (void)button(pad->mJoystick, SDL_CONTROLLER_BUTTON_A, 1);
        (void)axis(pad->mJoystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
        (void)axis(pad->mJoystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
        break;
    case 6:
        (void)button(pad->mJoystick, SDL_CONTROLLER_BUTTON_A, 0);
        (void)axis(pad->mJoystick, SDL_CONTROLLER_AXIS_LEFTX, 26214);
        break;
    case 8: (void)button(pad->mJoystick, SDL_CONTROLLER_BUTTON_B, 1); break;
    case 10:
        close(pad->mJoystick);
        pad->mFailed = detach(pad->mDevice) != 0;
        break;
    default: break;
    }
}

int ControllerRun()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("DISPLAY", ":0", 1);
    qor::sal::app::SetShellLogSink(&qor::apptest::Quiet);
    TPadScript pad;
    CSdlShell shell(&CreateInputLogApp, nullptr);
    shell.SetFrameHook(&PlayPad, &pad);
    TShellOptions options;
    options.mFrames = 24;
    options.mStepMs = 50;
    options.mWidth = 32;
    options.mHeight = 16;
    char arg0[] = "pad";
    char* argv[] = {arg0, nullptr};
    const int result = shell.Run(1, argv, options);
    std::fprintf(stderr, "[%s]\n", gInputLogApp.mLog.c_str());
    return result != 0 || pad.mFailed ? 1 : 0;
}

TEST(ShellSdlRun, AControllerPluggedInWhilePlayingGivesKeysAndTiltAndLetsGoWhenPulledOut)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Held keys go down once and up once (the trigger and B by the pull);
    // the stick leans the device by half the gravity at its end (three
    // eighths at 0.8 of its travel, past the dead zone), one sample a step;
    // pulled out, it settles over eight samples at rest and stops.
    EXPECT_EXIT(std::exit(ControllerRun()), ::testing::ExitedWithCode(0),
                "\\[K36\\+ K16\\+ T5 T5 K16- T4 T4 K30\\+ T4 T4 K36- K30- T0 T0 T0 T0 T0 T0 T0 T0 \\]");
}

} // namespace
