// The application life cycle between the platform and the engine.
#include "sal/app/AppDelegate.h"

#include "numeric/vector.h"
#include "sal/System.h"
#include "sal/app/AppViews.h"
#include "sal/audio/AudioOut.h"
#include "sal/app/GLView.h"
#include "sal/platform/ShellLog.h"
#include "sal/event/SysEvents.h"
#include "sal/platform/DeviceQueries.h"
#include "vyn/app/IApplication.h"
#include "vyn/input/TouchScreen.h"
#include "vyn/ptable/CPropDef.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::sal {
void RegisterFacebook(CComFacebook*) {}
} // namespace qor::sal

namespace qor::sal::iPhone {

void (*OnLoseFocus)() = nullptr;
void (*OnGainFocus)() = nullptr;
void (*OnForeground)() = nullptr;
void (*OnBackground)() = nullptr;
bool gDisableIdleTimer = true;
IRemoteNotificationsListener* sPushNotificationsListener = nullptr;

void RegisterRemoteNotificationsListener(IRemoteNotificationsListener* listener)
{
    sPushNotificationsListener = listener;
    app::ShellLog("notifications are not offered on this platform; none will arrive");
}

} // namespace qor::sal::iPhone

namespace qor::sal::app::iPhone {
vyn::app::IApplication* mApp = nullptr;
} // namespace qor::sal::app::iPhone

namespace qor::sal::app {

// --- display link ---

void CAppViewController::StartAnimation()
{
    if (mAnimating) return;
    mAnimating = true;
    mRefreshes = 0;
}

void CAppViewController::StopAnimation() { mAnimating = false; }

void CAppViewController::SetAnimationFrameInterval(int interval)
{
    if (interval < 1) return;
    mAnimationFrameInterval = interval;
    if (mAnimating) {
        StopAnimation();
        StartAnimation();
    }
}

bool CAppViewController::Refresh()
{
    if (!mAnimating) return false;
    if (++mRefreshes < mAnimationFrameInterval) return false;
    mRefreshes = 0;
    DrawFrame();
    return true;
}

void CAppViewController::DrawFrame()
{
    if (mAppDelegate) mAppDelegate->OnTick();
}

// --- delegate ---

CAppDelegate::CAppDelegate(TAppFactory create, TParamsFn params) : mCreate(create), mParams(params) {}

void CAppDelegate::DidFinishLaunching()
{
    if (sal::iPhone::gDisableIdleTimer) SetIdleTimerDisabled(true);
    InitQorvaneBase();
}

void CAppDelegate::InitQorvaneBase()
{
    if (mParams) mParams(mDefaultLogger, mDefaultProfiler);
    sal::Init(mDefaultLogger, mDefaultProfiler, 1280, 2);
}

bool CAppDelegate::InitQorvaneApplication()
{
    using iPhone::mApp;
    vyn::app::IApplication* app = mCreate ? mCreate(mArgC, mArgV) : nullptr;
    if (!app) {
        mViewController.StopAnimation();
        mStartFailed = true;
        mStartFailure = "the game could not build its application";
        ShellLog("start failed: %s", mStartFailure);
        return false;
    }
    if (!app->Init()) {
        // What the failed start built is torn down rather than left behind.
        app->End();
        mViewController.StopAnimation();
        mStartFailed = true;
        mStartFailure = "the application did not initialise";
        ShellLog("start failed: %s", mStartFailure);
        return false;
    }
    mApp = app;
    if (CGLView* view = iPhone::GetGlView()) {
        view->SetReferenceResolution(app->GetReferenceResolution());
        view->Init();
    }
    mViewController.StartAnimation();
    return true;
}

void CAppDelegate::PostFocus(bool hasFocus)
{
    CPropTable params;
    // The parameters need the property registry (started with the runtime
    // core by the application); without it the event still tells of a change.
    if (CPropDef::mHolder) params.Add<bool>(TPropName("AppHasFocus"), hasFocus);
    AddEvent(eEventFocus, params);
}

void CAppDelegate::DidBecomeActive()
{
    gAudioWanted = true;
    if (iPhone::mApp) {
        PostFocus(true);
        if (sal::iPhone::OnGainFocus) sal::iPhone::OnGainFocus();
    } else if (!mStartFailed) {
        // A failed start is not tried again: it would fail the same way.
        // A failure is recorded (HasStartFailed) and reported by the shell.
        (void)InitQorvaneApplication();
    }
    if (gAudioOut) gAudioOut->Enable();
}

void CAppDelegate::WillResignActive()
{
    gAudioWanted = false;
    if (gAudioOut) gAudioOut->Disable();
    PostFocus(false);
    if (sal::iPhone::OnLoseFocus) sal::iPhone::OnLoseFocus();
}

void CAppDelegate::DidEnterBackground()
{
    mViewController.StopAnimation();
    if (sal::iPhone::OnBackground) sal::iPhone::OnBackground();
}

void CAppDelegate::WillEnterForeground()
{
    if (sal::iPhone::OnForeground) sal::iPhone::OnForeground();
    mViewController.StartAnimation();
}

void CAppDelegate::WillTerminate() { mViewController.StopAnimation(); }

void CAppDelegate::OnTick()
{
    if (iPhone::mApp) static_cast<void>(iPhone::mApp->Update()); // the platform, not the frame, ends the loop
    ++mLoopState;
    if ((mLoopState & 0xFFu) == 0) {
        // Asked again now and then so that the platform keeps honouring it.
        if (sal::iPhone::gDisableIdleTimer) {
            SetIdleTimerDisabled(false);
            SetIdleTimerDisabled(true);
        } else {
            SetIdleTimerDisabled(false);
        }
    }
}

void CAppDelegate::DidAccelerate(double x, double y, double z)
{
    if (!iPhone::mApp) return;
    float fx = static_cast<float>(x);
    float fy = static_cast<float>(y);
    const float fz = static_cast<float>(z);
    if (iPhone::IsIPadDevice() && iPhone::IsLandscapeLeft()) {
        fx = -fx;
        fy = -fy;
    }
    // The touch-screen keys send the sample as the accelerometer event and
    // then test it for a shake: sending it here as well would deliver every
    // sample twice.
    vyn::input::VirtualKeyButton::AddAccelerometerEvent(GVec3<float>(fx, fy, fz));
}

} // namespace qor::sal::app
