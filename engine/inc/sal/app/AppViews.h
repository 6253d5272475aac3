#pragma once
// The platform shell's objects as the rest of the system reaches them, the
// few platform actions engine and game code may ask for, and the rule by
// which the application answers the platform's autorotation question.
//
// The shell registers its view controller, view and window while it runs
// (SetAppObjects); each getter answers null when none is registered. The
// registered view also becomes the platform of the system layer's text
// query (sal/textinput/TextQuery.h).
// Main thread only.
#include "dtl/delegate.h"

namespace qor::sal {
class IDisplay;
}

namespace qor::sal::app {

class CAppViewController;
class CGLView;

// Registers the shell's objects (any may be null); `window` is the
// platform's window handle (null headless).
void SetAppObjects(CAppViewController* controller, CGLView* view, void* window);

// Asks the platform to open `url` outside the program. This platform opens
// nothing: the request is logged and dropped.
void LaunchURL(const char* url);
// Shows the page at `url`, or the HTML text, over the frame (through the
// platform view, which shows nothing on this platform and logs so).
void OpenURL(const char* url);
void OpenHTML(const char* html);

// Debug keys: while on, the shell sends F12 as the debug toggle key, marked
// as a debug key (bit 0 of the key event's flags); off, F12 sends nothing.
// The shell sets it from its options when a run starts; the application
// turns it on once its settings ask for the debug tools, which it reads
// after the shell has started. Off at first.
void SetDebugKeys(bool on);
bool DebugKeysOn();

} // namespace qor::sal::app

namespace qor::sal::app::iPhone {

void* GetTopWindow();
CAppViewController* GetAppViewController();
CGLView* GetAppView();
CGLView* GetGlView();
void* GetAppWindow();

// UIInterfaceOrientation values the rule uses.
constexpr int kLandscapeRight = 3;
constexpr int kLandscapeLeft = 4;

// The answer to "may the platform turn the view to `orientation`?", for the
// view showing `display` (null: no display yet). A phone never lets it: it
// turns its own frame by the display's vertical flip and answers no; a
// tablet lets either landscape through; with the display's auto-rotation
// off nothing is allowed.
bool shouldAutorotateToInterfaceOrientation(IDisplay* display, int orientation);

} // namespace qor::sal::app::iPhone

namespace qor::sal::iPhone {

// Told of a half turn of a phone: true when now landscape right. Empty at
// start. A delegate, so that the one told can be an object: whoever binds an
// object here empties it again before the object ends.
extern dtl::delegate<void(bool landscapeRight)> OnDeviceReoriented;

} // namespace qor::sal::iPhone
