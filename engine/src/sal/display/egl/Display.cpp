/*
 * Draws into framebuffers of its own on an EGL context. InitGL makes the context, looks up the
 * blit and has CreateGLSurface build the screen framebuffer, with a multisampled one beside it
 * where the context allows. Drawing goes to whichever SetDefaultFBO binds; EndRender resolves the
 * samples into the screen framebuffer, calls _Present and binds the drawing target again.
 * TGLSurface holds the GL names and the context, and a null mSurface means there is neither. Sizes
 * come from GetScreenInfo, whose description the constructor already reads.
 */
#include "sal/display/egl/Display.h"

#include <EGL/egl.h>

#include <cstring>
#include <initializer_list>

#include "sal/display/ScreenInfo.h"
#include "sal/display/egl/WindowDisplay.h"
#include "sal/egl/EGLContext.h"
#include "sal/gles/gl.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"

namespace qor::sal {

namespace {

// The read and draw framebuffer targets and the samples limit have the same
// values in OpenGL ES 3 and in the extensions.
constexpr GLenum kReadTarget = GL_READ_FRAMEBUFFER_ANGLE;
constexpr GLenum kDrawTarget = GL_DRAW_FRAMEBUFFER_ANGLE;
constexpr GLenum kMaxSamples = GL_MAX_SAMPLES_ANGLE;
// Four samples or none: fewer leave the far markings shimmering, more cost
// fill rate that a phone-class device does not have.
constexpr GLint kSamples = 4;

using TStorageFn = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);

// OpenGL ES 3 or later: blit and multisampled storage are core.
bool IsES3()
{
    const char* version = reinterpret_cast<const char*>(gles::GL().GetString(GL_VERSION));
    // Only the digit after the prefix counts: "OpenGL ES 3.2" passes, "OpenGL ES 2.0" does not. A
    // matching prefix guarantees that index 10 is within the string, at worst its terminator.
    return version && std::strncmp(version, "OpenGL ES ", 10) == 0 && version[10] >= '3' && version[10] <= '9';
}

// The named entry of the core, or of the first of the extensions (name,
// entry) the context has; null when none.
template <class TFn> TFn LookUp(const char* core, const char* const (&extensions)[2][2])
{
    // eglGetProcAddress may return an address for a function the context does not support, so the
    // version or the extension is checked before each lookup. When the core entry is null, the
    // extensions are still tried.
    void (*fn)() = IsES3() ? eglGetProcAddress(core) : nullptr;
    for (const auto& e : extensions)
        if (!fn && gles::HasExtension(e[0])) fn = eglGetProcAddress(e[1]);
    return reinterpret_cast<TFn>(fn);
}

// Screen size in drawable pixels: points times the render factor, truncated
// toward zero; negative or non-finite products give 0.
int ToPixels(int points, float factor)
{
    const float pixels = static_cast<float>(points) * factor;
    // Written as a negated test so that NaN is caught as well.
    if (!(pixels > 0.0f)) return 0;
    if (pixels >= 2147483647.0f) return 2147483647;
    return static_cast<int>(pixels);
}

} // namespace

// The caller owns the result and gives it back through DestroyDisplay, whichever kind of display
// it is.
IDisplay* CreateDisplay()
{
    // Under a window the display draws there; otherwise headless.
    if (IDisplay* window = CreateWindowDisplay()) return window;
    return vyn::mem::New<CDisplay>();
}

void DestroyDisplay(IDisplay* display) { vyn::mem::Delete(display); }

// During construction the virtual size calls made by UpdateOrientation reach CDisplay's own
// GetWidth and GetHeight, not those of a derived class.
CDisplay::CDisplay()
{
    SetOrientation(eLandscape);
    const TScreenInfo& screen = GetScreenInfo();
    if (screen.mTablet)
        SetVerticalFlip(false);
    else
        SetVerticalFlip(!screen.mLandscapeLeft);
    UpdateOrientation();
}

CDisplay::~CDisplay() { DestroyGLSurface(); }

// On a tablet the two sides are exchanged, here and in GetHeight: 1024 x 768 points at factor 2
// give a width of 1536 and a height of 2048.
int CDisplay::GetWidth() const
{
    const TScreenInfo& screen = GetScreenInfo();
    return screen.mTablet ? ToPixels(screen.mHeightPoints, screen.mRenderFactor)
                          : ToPixels(screen.mWidthPoints, screen.mRenderFactor);
}

int CDisplay::GetHeight() const
{
    const TScreenInfo& screen = GetScreenInfo();
    return screen.mTablet ? ToPixels(screen.mWidthPoints, screen.mRenderFactor)
                          : ToPixels(screen.mHeightPoints, screen.mRenderFactor);
}

// There is a single mode, index 0, and it always has the present size.
bool CDisplay::GetVideoModeInfo(int i, int& width, int& height, EPixelFormat& format)
{
    if (i != 0) return false;
    width = GetWidth();
    height = GetHeight();
    format = ePixelFormatRGBA8888;
    return true;
}

// The format argument is not compared; only the size decides between mode 0 and -1.
int CDisplay::FindVideoMode(unsigned int width, unsigned int height, EPixelFormat)
{
    const int w = GetWidth();
    const int h = GetHeight();
    return (w >= 0 && h >= 0 && static_cast<unsigned int>(w) == width && static_cast<unsigned int>(h) == height) ? 0
                                                                                                                 : -1;
}

bool CDisplay::_CreateContext(egl::CEGLContext& context, int width, int height)
{
    // A side of zero or less becomes 1, so the cast cannot turn a negative size into a huge one.
    const unsigned w = width > 0 ? static_cast<unsigned>(width) : 1u;
    const unsigned h = height > 0 ? static_cast<unsigned>(height) : 1u;
    if (!QOR_CHECK(context.InitHeadless(w, h), "failed to make the OpenGL ES context: %s", context.LastError()))
        return false;
    return QOR_CHECK(context.MakeCurrent(), "failed to make the OpenGL ES context current");
}

void CDisplay::_Present()
{
    // Headless: nothing is shown; the frame stays in the screen framebuffer
    // for read-back once the drawing has finished.
    gles::GL().Finish();
}

// The arguments are ignored, as the size comes from GetWidth and GetHeight. On failure mSurface is
// null again, and the former surface is gone as well.
bool CDisplay::InitGL(int, int)
{
    // A new context replaces the old one: give the old surface and context up
    // first, so that nothing leaks across a context loss.
    DestroyGLSurface();

    const int width = GetWidth();
    const int height = GetHeight();
    if (!QOR_CHECK(width > 0 && height > 0, "the screen has no size (%d x %d)", width, height)) return false;

    auto* surface = vyn::mem::New<TGLSurface>();
    if (!surface) return false;
    surface->mContext = vyn::mem::New<egl::CEGLContext>();
    // mSurface is not set yet, so DestroyGLSurface would not find these two objects; they are
    // freed here instead.
    if (!surface->mContext || !_CreateContext(*surface->mContext, width, height)) {
        vyn::mem::Delete(surface->mContext);
        vyn::mem::Delete(surface);
        return false;
    }
    mSurface = surface;
    static const char* const kBlits[2][2] = {{"GL_NV_framebuffer_blit", "glBlitFramebufferNV"},
                                             {"GL_ANGLE_framebuffer_blit", "glBlitFramebufferANGLE"}};
    // The lookup asks GL for its version and extensions, so it needs the context that
    // _CreateContext made current. It has to come before CreateGLSurface, since CreateMultisample
    // gives up without a blit.
    mBlit = LookUp<TBlitFn>("glBlitFramebuffer", kBlits);
    if (!CreateGLSurface()) {
        DestroyGLSurface();
        return false;
    }
    return true;
}

// May return false with some objects already made; InitGL then calls DestroyGLSurface, which
// deletes them.
bool CDisplay::CreateGLSurface()
{
    if (!mSurface || !mSurface->mContext || !mSurface->mContext->IsValid()) return false;
    const auto& gl = gles::GL();
    TGLSurface& s = *mSurface;

    // Zero stands for no object, and DestroyGLSurface skips such names.
    s.mMSFramebuffer = s.mMSColorBuffer = s.mMSDepthBuffer = s.mMSStencilBuffer = 0;
    s.mMultisample = false;

    gl.GenFramebuffers(1, &s.mFramebuffer);
    gl.GenRenderbuffers(1, &s.mColorBuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, s.mFramebuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, s.mColorBuffer);

    // The drawable: eight bits per channel where the context offers them.
    const GLenum colorFormat = gles::HasExtension("GL_OES_rgb8_rgba8") ? GL_RGBA8_OES : GL_RGBA4;
    gl.RenderbufferStorage(GL_RENDERBUFFER, colorFormat, GetWidth(), GetHeight());
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, s.mColorBuffer);

    // The size is read back from the color buffer, and the depth, stencil and multisampled buffers
    // and the blit all use it. That keeps the attachments equal in size even if the storage
    // differs from what was asked.
    GLint w = 0;
    GLint h = 0;
    gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
    gl.GetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
    s.mWidth = w;
    s.mHeight = h;

    gl.GenRenderbuffers(1, &s.mDepthBuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, s.mDepthBuffer);
    // One packed buffer serves both attachment points and mStencilBuffer is not generated;
    // CreateMultisample takes a zero there as the sign of the packed format.
    if (gles::HasExtension("GL_OES_packed_depth_stencil")) {
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, s.mWidth, s.mHeight);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.mDepthBuffer);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.mDepthBuffer);
    } else {
        // Without packing: depth and stencil in renderbuffers of their own.
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, s.mWidth, s.mHeight);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, s.mDepthBuffer);
        gl.GenRenderbuffers(1, &s.mStencilBuffer);
        gl.BindRenderbuffer(GL_RENDERBUFFER, s.mStencilBuffer);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, s.mWidth, s.mHeight);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.mStencilBuffer);
    }

    gl.BindFramebuffer(GL_FRAMEBUFFER, s.mFramebuffer);
    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (!QOR_CHECK(status == GL_FRAMEBUFFER_COMPLETE, "failed to make complete framebuffer object %x",
                   static_cast<unsigned>(status)))
        return false;
    // A refusal is no failure of the surface: mMultisample stays false and drawing goes straight
    // to the screen framebuffer.
    s.mMultisample = CreateMultisample(s, colorFormat);
    SetDefaultFBO();
    return true;
}

// Builds the multisampled framebuffer at the size of the screen one, so CreateGLSurface must have
// stored mWidth and mHeight first. True means it is complete; false means drawing has to do
// without it.
bool CDisplay::CreateMultisample(TGLSurface& s, unsigned int colorFormat)
{
    static const char* const kStorages[2][2] = {
        {"GL_ANGLE_framebuffer_multisample", "glRenderbufferStorageMultisampleANGLE"},
        {"GL_NV_framebuffer_multisample", "glRenderbufferStorageMultisampleNV"}};
    if (!mWantMultisample || !mBlit) return false;
    const auto storage = LookUp<TStorageFn>("glRenderbufferStorageMultisample", kStorages);
    if (!storage) return false;
    const auto& gl = gles::GL();
    GLint most = 0;
    gl.GetIntegerv(kMaxSamples, &most);
    // A context that does not know the limit raises an error and leaves it at 0. A limit of 2 is
    // refused, 4 or more passes.
    if (gl.GetError() != GL_NO_ERROR || most < kSamples) return false;

    gl.GenFramebuffers(1, &s.mMSFramebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, s.mMSFramebuffer);
    // Makes one buffer and attaches it at the given points. The sample count is the same for each,
    // as a complete framebuffer requires.
    const auto attach = [&](unsigned int& buffer, GLenum format, std::initializer_list<GLenum> points) {
        gl.GenRenderbuffers(1, &buffer);
        gl.BindRenderbuffer(GL_RENDERBUFFER, buffer);
        storage(GL_RENDERBUFFER, kSamples, format, s.mWidth, s.mHeight);
        for (GLenum point : points) gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, buffer);
    };
    // Depth and stencil as the screen framebuffer has them.
    attach(s.mMSColorBuffer, colorFormat, {GL_COLOR_ATTACHMENT0});
    if (s.mStencilBuffer == 0) {
        attach(s.mMSDepthBuffer, GL_DEPTH24_STENCIL8_OES, {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT});
    } else {
        attach(s.mMSDepthBuffer, GL_DEPTH_COMPONENT16, {GL_DEPTH_ATTACHMENT});
        attach(s.mMSStencilBuffer, GL_STENCIL_INDEX8, {GL_STENCIL_ATTACHMENT});
    }
    const bool made = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Storage that ran out of memory raises an error flag, so completeness alone is not taken as
    // proof.
    const bool clean = gl.GetError() == GL_NO_ERROR;
    if (made && clean) return true;
    // Refused: nothing of the attempt stays, nor its errors for the
    // engine's own checks to find.
    gl.BindFramebuffer(GL_FRAMEBUFFER, s.mFramebuffer);
    gl.DeleteFramebuffers(1, &s.mMSFramebuffer);
    for (unsigned int* b : {&s.mMSColorBuffer, &s.mMSDepthBuffer, &s.mMSStencilBuffer})
        if (*b) gl.DeleteRenderbuffers(1, b);
    // Cleared so that DestroyGLSurface does not delete the names a second time.
    s.mMSFramebuffer = s.mMSColorBuffer = s.mMSDepthBuffer = s.mMSStencilBuffer = 0;
    // GL may hold several error flags and GetError clears one per call. The bound ends the loop
    // even if the context keeps reporting errors.
    for (int i = 0; i < 8; ++i)
        if (gl.GetError() == GL_NO_ERROR) break;
    return false;
}

// Does nothing without a surface, so the destructor and InitGL can call it at any stage, also
// after a half-finished CreateGLSurface.
void CDisplay::DestroyGLSurface()
{
    if (!mSurface) return;
    TGLSurface& s = *mSurface;
    // GL objects are deleted only while their context is current.
    if (s.mContext && s.mContext->IsValid() && s.mContext->MakeCurrent()) {
        const auto& gl = gles::GL();
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
        if (s.mFramebuffer) gl.DeleteFramebuffers(1, &s.mFramebuffer);
        if (s.mMSFramebuffer) gl.DeleteFramebuffers(1, &s.mMSFramebuffer);
        const GLuint buffers[] = {s.mColorBuffer,   s.mDepthBuffer,   s.mStencilBuffer,
                                  s.mMSColorBuffer, s.mMSDepthBuffer, s.mMSStencilBuffer};
        for (GLuint b : buffers)
            if (b) gl.DeleteRenderbuffers(1, &b);
    }
    // The context goes after the GL objects that needed it current, and before the surface that
    // holds the pointer to it.
    vyn::mem::Delete(s.mContext);
    vyn::mem::Delete(mSurface);
    mSurface = nullptr;
}

// Deletes nothing: it binds the screen framebuffer, not the multisampled one, and attaches its
// depth buffer again. The depth renderbuffer stays bound afterwards.
bool CDisplay::ReleaseGL()
{
    if (!mSurface) return false;
    const auto& gl = gles::GL();
    gl.BindFramebuffer(GL_FRAMEBUFFER, mSurface->mFramebuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, mSurface->mColorBuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, mSurface->mDepthBuffer);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, mSurface->mDepthBuffer);
    return true;
}

void CDisplay::SetDefaultFBO()
{
    if (!mSurface) return;
    gles::GL().BindFramebuffer(GL_FRAMEBUFFER,
                               mSurface->mMultisample ? mSurface->mMSFramebuffer : mSurface->mFramebuffer);
}

// Needs a surface and a non-null mBlit, which ResolveFrame checks. Only color is copied; depth and
// stencil stay behind.
void CDisplay::CopyPicture(unsigned int from, unsigned int to)
{
    auto& gl = gles::GL();
    // The blit obeys the scissor test; the engine's state is put back after.
    const bool scissor = gl.IsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
    if (scissor) gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(kReadTarget, from);
    gl.BindFramebuffer(kDrawTarget, to);
    // Resolving samples requires equal source and destination rectangles, so this blit can never
    // scale.
    mBlit(0, 0, mSurface->mWidth, mSurface->mHeight, 0, 0, mSurface->mWidth, mSurface->mHeight, GL_COLOR_BUFFER_BIT,
          GL_NEAREST);
    // GL_FRAMEBUFFER sets the read and the draw target together, which ends the split made for the
    // blit.
    gl.BindFramebuffer(GL_FRAMEBUFFER, to);
    if (scissor) gl.Enable(GL_SCISSOR_TEST);
}

// Without multisampling the picture is already in the screen framebuffer and nothing is copied.
void CDisplay::ResolveFrame()
{
    if (!mSurface || !mSurface->mMultisample || !mBlit) return;
    CopyPicture(mSurface->mMSFramebuffer, mSurface->mFramebuffer);
}

void CDisplay::EndRender()
{
    if (!mSurface) return;
    // A frame nobody looks at is neither resolved nor shown.
    if (!IsFrameWanted()) {
        SetDefaultFBO();
        return;
    }
    // The resolve must precede _Present, or the screen framebuffer would still hold an older
    // picture. It also leaves that framebuffer bound, so SetDefaultFBO afterwards turns drawing
    // back to the multisampled one for the next frame.
    ResolveFrame();
    gles::GL().BindRenderbuffer(GL_RENDERBUFFER, mSurface->mColorBuffer);
    _Present();
    SetDefaultFBO();
}

} // namespace qor::sal
