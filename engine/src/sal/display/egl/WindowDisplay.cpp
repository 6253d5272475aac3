// The display under a native window: context on the window, and each frame
// copied from the screen framebuffer to the window.
#include "sal/display/egl/WindowDisplay.h"

#include <EGL/egl.h>

#include <cstdio>
#include <cstring>

#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::sal {

namespace {
TNativeWindow sWindow;
bool sHasWindow = false;

constexpr GLenum kReadFramebuffer = 0x8CA8;
constexpr GLenum kDrawFramebuffer = 0x8CA9;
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
    auto& gl = gles::GL();
    if (!mBlit) {
        if (!mReportedNoBlit) {
            mReportedNoBlit = true;
            std::fprintf(stderr, "qorhockey: this OpenGL ES context cannot copy frames to the window\n");
        }
        // A frame that cannot be shown is lost; the next one tries again.
        (void)mSurface->mContext->SwapBuffers();
        return;
    }
    // The blit obeys the scissor test; the engine's state is put back after.
    const bool scissor = gl.IsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissor) gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(kReadFramebuffer, mSurface->mFramebuffer);
    gl.BindFramebuffer(kDrawFramebuffer, 0);
    mBlit(0, 0, mSurface->mWidth, mSurface->mHeight, 0, 0, mSurface->mWidth, mSurface->mHeight, GL_COLOR_BUFFER_BIT,
          GL_NEAREST);
    (void)mSurface->mContext->SwapBuffers(); // as above: a lost frame only
    if (scissor) gl.Enable(GL_SCISSOR_TEST);
}

} // namespace qor::sal
