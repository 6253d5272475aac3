// The display under a native window: context on the window, and each frame
// copied from the screen framebuffer to the window.
#include "sal/display/egl/WindowDisplay.h"

#include <cstdio>

#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::sal {

namespace {
TNativeWindow sWindow;
bool sHasWindow = false;
} // namespace

void SetNativeWindow(const TNativeWindow* window)
{
    sHasWindow = window != nullptr;
    sWindow = window ? *window : TNativeWindow();
}

const TNativeWindow* GetNativeWindow() { return sHasWindow ? &sWindow : nullptr; }

IDisplay* CreateWindowDisplay()
{
    if (!sHasWindow) return nullptr;
    return vyn::mem::New<CWindowDisplay>(sWindow);
}

bool CWindowDisplay::_CreateContext(egl::CEGLContext& context, int, int)
{
    if (!QOR_CHECK(context.InitWindow(mWindow.mPlatform, mWindow.mDisplay, mWindow.mWindow),
                   "failed to make the OpenGL ES context on the window: %s", context.LastError()))
        return false;
    return QOR_CHECK(context.MakeCurrent(), "failed to make the OpenGL ES context current");
}

void CWindowDisplay::_Present()
{
    if (!mSurface || !mSurface->mContext) return;
    if (!mBlit) {
        if (!mReportedNoBlit) {
            mReportedNoBlit = true;
            std::fprintf(stderr, "qorhockey: this OpenGL ES context cannot copy frames to the window\n");
        }
        // A frame that cannot be shown is lost; the next one tries again.
        (void)mSurface->mContext->SwapBuffers();
        return;
    }
    CopyPicture(mSurface->mFramebuffer, 0);
    (void)mSurface->mContext->SwapBuffers(); // as above: a lost frame only
}

} // namespace qor::sal
