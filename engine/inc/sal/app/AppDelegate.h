#pragma once
// The platform shell's application life cycle: the bridge between the
// platform's events (launch, focus gained and lost, background and
// foreground, termination, display refreshes, tilt samples) and the engine.
//
// CAppDelegate holds no game logic. At launch it starts the system layer; on
// the first activation it creates the application through the factory it was
// given (the game's IApplication::Create), checks that it initialised and
// starts the display link; from then on every display-link frame runs one
// application frame. Focus changes become system events (eEventFocus with
// "AppHasFocus") and pause or resume the audio output.
//
// A start that fails is torn down (an application that did not initialise is
// ended) and reported once; it is not tried again: HasStartFailed() tells the
// platform loop to leave with the reason.
//
// CAppViewController is the display link: while animating, every
// mAnimationFrameInterval-th display refresh (Refresh) draws a frame.
//
// Main thread only.
#include <cstdint>

namespace qor::vyn::app {
class IApplication;
} // namespace qor::vyn::app

namespace qor::sal {
class CComFacebook;
// Unused here; kept so the game can hand its social-network object over.
void RegisterFacebook(CComFacebook* facebook);
} // namespace qor::sal

namespace qor::sal::iPhone {

// Optional hooks a game may set; this game sets none.
extern void (*OnLoseFocus)();
extern void (*OnGainFocus)();
extern void (*OnForeground)();
extern void (*OnBackground)();
// Keep the screen saver (screen dimming and locking) off; true at start.
extern bool gDisableIdleTimer;

// Receiver of notification callbacks. This platform has no notification
// service: registering keeps the listener and reports that nothing will come.
class IRemoteNotificationsListener {
public:
    virtual ~IRemoteNotificationsListener() = default;
    virtual void OnRegisterSucceeded(const void* deviceToken) = 0;
    virtual void OnRegisterFailed(const char* error) = 0;
    virtual void OnRemoteNotification(const void* notification) = 0;
    virtual void OnLocalNotification(const void* notification) = 0;
};
extern IRemoteNotificationsListener* sPushNotificationsListener;
void RegisterRemoteNotificationsListener(IRemoteNotificationsListener* listener);

} // namespace qor::sal::iPhone

namespace qor::sal::app::iPhone {

// The running application; null until it started.
extern vyn::app::IApplication* mApp;

} // namespace qor::sal::app::iPhone

namespace qor::sal::app {

class CAppDelegate;

// The display link.
class CAppViewController {
public:
    explicit CAppViewController(CAppDelegate* delegate) : mAppDelegate(delegate) {}

    void StartAnimation();
    void StopAnimation();
    // A value below 1 is ignored; otherwise stored, and a running link
    // restarts with it.
    void SetAnimationFrameInterval(int interval);
    // One display refresh: while animating, every interval-th refresh calls
    // DrawFrame. Answers whether a frame was drawn.
    bool Refresh();
    // OnTick of the delegate.
    void DrawFrame();

    bool IsAnimating() const { return mAnimating; }
    int GetAnimationFrameInterval() const { return mAnimationFrameInterval; }

    bool mAnimating = false;
    int mAnimationFrameInterval = 1;
    int mRefreshes = 0; // display refreshes since the link (re)started
    CAppDelegate* mAppDelegate = nullptr;
};

class CAppDelegate {
public:
    using TAppFactory = vyn::app::IApplication* (*)(int argc, char** argv);
    using TParamsFn = void (*)(bool& defaultLogger, bool& defaultProfiler);

    // `create` and `params` are the game's IApplication::Create and
    // GetParams (a test may hand its own). Null `params` leaves both flags false.
    CAppDelegate(TAppFactory create, TParamsFn params);
    virtual ~CAppDelegate() = default;
    CAppDelegate(const CAppDelegate&) = delete;
    CAppDelegate& operator=(const CAppDelegate&) = delete;

    // The process arguments handed to `create`; none until the shell sets
    // them. `argv` is the caller's and must outlive the delegate.
    void SetArguments(int argc, char** argv)
    {
        mArgC = argc;
        mArgV = argv;
    }
    // Launch: the idle timer, then InitQorvaneBase.
    void DidFinishLaunching();
    // GetParams, then the system layer's start (sal::Init).
    void InitQorvaneBase();
    // Creates and checks the application; false when the start failed.
    [[nodiscard]] bool InitQorvaneApplication();
    // First activation: starts the application (once); later ones post the
    // focus event "AppHasFocus" = true. Then the audio output is enabled.
    void DidBecomeActive();
    // Audio output disabled, focus event "AppHasFocus" = false, the hook.
    void WillResignActive();
    // The display link stops, then the hook.
    void DidEnterBackground();
    // The hook, then the display link starts again.
    void WillEnterForeground();
    // The display link stops; the application is not ended here.
    void WillTerminate();
    // One frame: Update of the running application; the idle timer is
    // refreshed every 256 ticks.
    void OnTick();
    // A tilt sample (in units of gravity), dropped while no application runs.
    void DidAccelerate(double x, double y, double z);

    CAppViewController& GetViewController() { return mViewController; }
    bool HasStartFailed() const { return mStartFailed; }
    // Why the start failed ("" when it did not).
    const char* GetStartFailure() const { return mStartFailure; }
    std::uint32_t GetLoopState() const { return mLoopState; }
    bool GetDefaultLogger() const { return mDefaultLogger; }
    bool GetDefaultProfiler() const { return mDefaultProfiler; }

protected:
    // The platform's idle timer; nothing by default.
    virtual void SetIdleTimerDisabled(bool disabled) { (void)disabled; }

private:
    void PostFocus(bool hasFocus);

    TAppFactory mCreate = nullptr;
    TParamsFn mParams = nullptr;
    int mArgC = 0;
    char** mArgV = nullptr;
    CAppViewController mViewController{this};
    bool mDefaultLogger = false;
    bool mDefaultProfiler = false;
    bool mStartFailed = false;
    const char* mStartFailure = "";
    std::uint32_t mLoopState = 0;
};

} // namespace qor::sal::app
