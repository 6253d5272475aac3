#pragma once
// The display under a window: the same screen framebuffer as the headless
// display (the engine always draws into the display's own framebuffer), with
// the context made on the native window, and each finished frame copied from
// that framebuffer to the window and shown.
//
// The window layer registers its native handles with SetNativeWindow before
// the engine makes its display; CreateDisplay then makes a window display.
// Without registered handles CreateDisplay makes the headless display.
//
// Showing a frame needs a framebuffer blit (OpenGL ES 3.0, or the
// NV/ANGLE framebuffer-blit extension); a context without one keeps drawing
// into the screen framebuffer and the window stays black (logged once).
// Where the context offers 4x multisampling the window's picture is drawn
// multisampled and resolved into the screen framebuffer before it is shown.

#include "sal/display/egl/Display.h"

namespace qor::sal {

struct TNativeWindow {
    unsigned int mPlatform = 0; // EGL platform enum (0: eglGetDisplay's default)
    void* mDisplay = nullptr;   // native display handle
    void* mWindow = nullptr;    // native window handle
};

// Registers (or with null clears) the native window; copied.
void SetNativeWindow(const TNativeWindow* window);
// The registered window, null when none.
const TNativeWindow* GetNativeWindow();

// A window display when a native window is registered, else null. Made from
// the runtime allocator; DestroyDisplay frees it.
[[nodiscard]] IDisplay* CreateWindowDisplay();

class CWindowDisplay : public CDisplay {
public:
    // Multisampled where the context offers it: the far markings of a
    // moving picture shimmer without.
    explicit CWindowDisplay(const TNativeWindow& window) : mWindow(window) { mWantMultisample = true; }

protected:
    [[nodiscard]] bool _CreateContext(egl::CEGLContext& context, int width, int height) override;
    void _Present() override;

private:
    TNativeWindow mWindow;
    bool mReportedNoBlit = false;
};

} // namespace qor::sal
