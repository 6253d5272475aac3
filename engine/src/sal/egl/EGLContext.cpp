/*
 * Opens an OpenGL ES 2.0 context through EGL, either headless or on a native window, and releases
 * it again. Both init paths start with End, pick a display, configuration and surface, and meet in
 * CreateContext, which leaves the context current on the calling thread. Each handle is stored in
 * its member as soon as it exists, so when a later step fails, Fail can release it through End.
 * End leaves the display itself initialised, since the headless one is shared.
 */
#include "sal/egl/EGLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "sal/gles/gl.h"

namespace qor::sal::egl {

namespace {

// EGL displays are process-wide and expensive to bring up (the software
// rasteriser compiles its pipeline once), so each kind is initialised once and
// shared by every context of the process.
EGLDisplay HeadlessDisplay(bool& surfaceless)
{
    static EGLDisplay sDisplay = EGL_NO_DISPLAY;
    static bool sSurfaceless = false;
    static bool sTried = false;
    if (!sTried) {
        // Set before the attempt, so a failure is remembered too and later calls return
        // EGL_NO_DISPLAY at once.
        sTried = true;
        // Asked without a display, EGL lists its client extensions, or returns null if it has none
        // to report.
        const char* clientExt = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (clientExt && std::strstr(clientExt, "EGL_MESA_platform_surfaceless") && getPlatformDisplay) {
            EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) {
                sDisplay = d;
                sSurfaceless = true;
            }
        }
        // Also reached when the surfaceless display exists but fails to initialise. sSurfaceless
        // then stays false, which makes InitHeadless create a pbuffer.
        if (sDisplay == EGL_NO_DISPLAY) {
            EGLDisplay d = eglGetDisplay(EGL_DEFAULT_DISPLAY);
            if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) sDisplay = d;
        }
    }
    surfaceless = sSurfaceless;
    return sDisplay;
}

} // namespace

bool CEGLContext::Fail(const char* why)
{
    // End clears mError, so the reason is stored after it.
    End();
    mError = why;
    return false;
}

bool CEGLContext::CreateContext(void* config)
{
    // The bound API is per-thread state that decides which kind of context eglCreateContext makes.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return Fail("OpenGL ES is not offered by EGL");
    const EGLint attribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext ctx = eglCreateContext(mDisplay, static_cast<EGLConfig>(config), EGL_NO_CONTEXT, attribs);
    if (ctx == EGL_NO_CONTEXT) return Fail("cannot create an OpenGL ES 2.0 context");
    // MakeCurrent refuses a null mContext, so this comes first.
    mContext = ctx;
    if (!MakeCurrent()) return Fail("cannot make the OpenGL ES context current");
    return true;
}

bool CEGLContext::InitHeadless(unsigned width, unsigned height)
{
    End();
    bool surfaceless = false;
    EGLDisplay d = HeadlessDisplay(surfaceless);
    if (d == EGL_NO_DISPLAY) return Fail("no EGL display");
    mDisplay = d;
    mHeadless = true;
    const char* ext = eglQueryString(d, EGL_EXTENSIONS);
    const bool noSurface = surfaceless && ext && std::strstr(ext, "EGL_KHR_surfaceless_context");
    // A surface mask of 0 accepts any configuration. Leaving the attribute out would not, as its
    // default asks for window support.
    const EGLint cfgAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE,
                                 noSurface ? 0 : EGL_PBUFFER_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig can succeed with no match, hence the test of count.
    if (!eglChooseConfig(d, cfgAttribs, &config, 1, &count) || count < 1) {
        return Fail("no EGL configuration for OpenGL ES 2.0");
    }
    if (!noSurface) {
        // A zero side is raised to 1: a request for 0 by 720 gives a 1 by 720 pbuffer.
        const EGLint pb[] = {EGL_WIDTH, static_cast<EGLint>(width ? width : 1), EGL_HEIGHT,
                             static_cast<EGLint>(height ? height : 1), EGL_NONE};
        EGLSurface s = eglCreatePbufferSurface(d, config, pb);
        if (s == EGL_NO_SURFACE) return Fail("cannot create a pbuffer surface");
        mSurface = s;
    }
    return CreateContext(config);
}

bool CEGLContext::InitWindow(unsigned platform, void* nativeDisplay, void* nativeWindow)
{
    End();
    EGLDisplay d = EGL_NO_DISPLAY;
    // Platform 0 takes the plain eglGetDisplay route. Any other value needs the extension
    // function, and without it d stays EGL_NO_DISPLAY and the init fails below.
    if (platform != 0) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay) d = getPlatformDisplay(platform, nativeDisplay, nullptr);
    } else {
        d = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(nativeDisplay));
    }
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return Fail("no EGL display for the window");
    mDisplay = d;
    mHeadless = false;
    const EGLint cfgAttribs[] = {EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT,
                                 EGL_SURFACE_TYPE,
                                 EGL_WINDOW_BIT,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(d, cfgAttribs, &config, 1, &count) || count < 1) {
        return Fail("no EGL configuration for a window");
    }
    EGLSurface s = eglCreateWindowSurface(d, config, reinterpret_cast<EGLNativeWindowType>(nativeWindow), nullptr);
    if (s == EGL_NO_SURFACE) return Fail("cannot create a window surface");
    mSurface = s;
    return CreateContext(config);
}

bool CEGLContext::MakeCurrent()
{
    if (!mContext) return false;
    // Without a surface the context is made current on none, which InitHeadless allows only where
    // EGL_KHR_surfaceless_context is listed.
    EGLSurface s = mSurface ? static_cast<EGLSurface>(mSurface) : EGL_NO_SURFACE;
    // Whatever the call's outcome, the state remembered may not be this context's.
    gles::ForgetState();
    return eglMakeCurrent(mDisplay, s, s, static_cast<EGLContext>(mContext)) == EGL_TRUE;
}

bool CEGLContext::SwapBuffers()
{
    if (!mContext) return false;
    // Nothing to show when headless, so this counts as success.
    if (mHeadless || !mSurface) return true;
    return eglSwapBuffers(mDisplay, static_cast<EGLSurface>(mSurface)) == EGL_TRUE;
}

void CEGLContext::End()
{
    // A new context may come at the address of this one: nothing remembered of
    // it may be taken for the new one's.
    gles::ForgetState();
    if (mDisplay) {
        // EGL puts off destroying a context that is still current, so it is released first.
        // Another context that is current stays so.
        if (mContext && eglGetCurrentContext() == static_cast<EGLContext>(mContext)) {
            eglMakeCurrent(mDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        if (mContext) eglDestroyContext(mDisplay, static_cast<EGLContext>(mContext));
        if (mSurface) eglDestroySurface(mDisplay, static_cast<EGLSurface>(mSurface));
    }
    mContext = nullptr;
    mSurface = nullptr;
    mDisplay = nullptr;
    mHeadless = false;
    mError = "";
}

bool CEGLContext::HasExtension(const char* name) const
{
    // False may also mean that this context is not the current one, not just that the extension is
    // absent.
    if (!mContext || eglGetCurrentContext() != static_cast<EGLContext>(mContext)) return false;
    return gles::HasExtension(name);
}

} // namespace qor::sal::egl
