// The shell's objects as the system reaches them, URL actions, and the
// autorotation rule.
#include "sal/app/AppViews.h"

#include "sal/app/AppDelegate.h"
#include "sal/app/GLView.h"
#include "sal/platform/ShellLog.h"
#include "sal/display/IDisplay.h"
#include "sal/display/ScreenInfo.h"
#include "sal/textinput/TextQuery.h"
#include "sal/platform/DeviceQueries.h"

namespace qor::sal::iPhone {
dtl::delegate<void(bool)> OnDeviceReoriented;
} // namespace qor::sal::iPhone

namespace qor::sal::app {

namespace {
CAppViewController* sController = nullptr;
CGLView* sView = nullptr;
void* sWindow = nullptr;
bool sDebugKeys = false;
} // namespace

void SetDebugKeys(bool on) { sDebugKeys = on; }

bool DebugKeysOn() { return sDebugKeys; }

void SetAppObjects(CAppViewController* controller, CGLView* view, void* window)
{
    sController = controller;
    sView = view;
    sWindow = window;
    // The view's text field answers the system layer's text queries.
    (void)input::SetTextQueryPlatform(view);
}

void LaunchURL(const char* url)
{
    // Nothing from data or the network may make this program start another
    // one: the request is dropped.
    ShellLog("opening addresses outside the program is not offered on this platform (%s)", url ? url : "");
}

void OpenURL(const char* url)
{
    if (sView) sView->OpenURL(url);
}

void OpenHTML(const char* html)
{
    if (sView) sView->OpenHTML(html);
}

} // namespace qor::sal::app

namespace qor::sal::app::iPhone {

void* GetTopWindow() { return sWindow; }
CAppViewController* GetAppViewController() { return sController; }
CGLView* GetAppView() { return sView; }
CGLView* GetGlView() { return sView; }
void* GetAppWindow() { return sWindow; }

bool shouldAutorotateToInterfaceOrientation(IDisplay* display, int orientation)
{
    if (display && !display->GetAutoRotate()) return false;
    if (IsIPadDevice()) return orientation == kLandscapeRight || orientation == kLandscapeLeft;
    if (!display || !input::IsQueryFinished()) return false;
    if (orientation != kLandscapeRight && orientation != kLandscapeLeft) return false;

    // A phone turns its own frame half a turn; the "status bar" orientation
    // (the screen description's landscape side) and the overlay follow.
    const bool right = orientation == kLandscapeRight;
    display->SetVerticalFlip(right);
    TScreenInfo screen = GetScreenInfo();
    screen.mLandscapeLeft = !right;
    SetScreenInfo(screen);
    if (CGLView* view = GetGlView()) view->SubViewUpdateOrientation(orientation);
    input::FinishQuery();
    // A copy: the one told may empty the hook while it runs.
    if (const dtl::delegate<void(bool)> told = sal::iPhone::OnDeviceReoriented) told(right);
    return false;
}

} // namespace qor::sal::app::iPhone
