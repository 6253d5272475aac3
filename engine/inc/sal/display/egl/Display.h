#pragma once
// The display on EGL: one video mode of the screen's size (format 2), the
// OpenGL ES 2.0 context, and "the screen": a framebuffer object owned by the
// display, with a colour renderbuffer and a depth-stencil renderbuffer of
// the drawable size. A display that asks for multisampling (the window's
// does) and whose context offers 4x (OpenGL ES 3, or the ANGLE/NV
// multisample and blit extensions) draws into a second, 4x multisampled
// framebuffer of the same size that SetDefaultFBO binds, and ResolveFrame
// copies it into the screen framebuffer; otherwise it draws into the screen
// framebuffer itself. The headless display asks for none unless
// SetMultisample asks; either way what it shows is read back with
// glReadPixels from the screen framebuffer.
//
// Headless by default: the context is made without a window surface. A
// window display derives from CDisplay and replaces the two extension
// points, _CreateContext (make the context on its native window) and
// _Present (show the finished frame).
//
// No GL call is made without a current context: every entry that touches GL
// first checks that InitGL succeeded; a failure is reported through the
// failed-check notice and answered with false.

#include "sal/display/DisplayBase.h"

namespace qor::sal::egl {
class CEGLContext;
} // namespace qor::sal::egl

namespace qor::sal {

// The OpenGL surface record: the colour renderbuffer's size in pixels, the
// context and the GL object names. The multisample handles are 0 and
// mMultisample false when the display asked for no multisampling or the
// context offers no 4x.
struct TGLSurface {
    int mWidth = 0;
    int mHeight = 0;
    egl::CEGLContext* mContext = nullptr;
    unsigned int mFramebuffer = 0;
    unsigned int mColorBuffer = 0;
    unsigned int mDepthBuffer = 0; // packed depth-stencil, or depth only when packing is missing
    unsigned int mMSFramebuffer = 0;
    unsigned int mMSColorBuffer = 0;
    unsigned int mMSDepthBuffer = 0;
    unsigned int mMSStencilBuffer = 0;
    bool mMultisample = false;
    unsigned int mStencilBuffer = 0; // separate stencil when packed depth-stencil is missing
};

class CDisplay : public CDisplayBase {
public:
    // Landscape; vertical flip false on a tablet, and on a phone true unless
    // the screen is turned landscape left.
    CDisplay();
    // Releases the surface and the context.
    ~CDisplay() override;

    // The screen's size in points times the render factor, truncated; width
    // and height swapped on a tablet.
    int GetWidth() const override;
    int GetHeight() const override;

    bool HasGLCapability(int, int) const override { return true; }
    // The arguments are not used. Makes the context (a previous one and its
    // surface are released first), makes it current and builds the surface.
    // False when the context cannot be made or made current, or the
    // framebuffer is incomplete; nothing of the attempt is kept.
    [[nodiscard]] bool InitGL(int major, int minor) override;
    // Binds the default framebuffer and its renderbuffers again (as after a
    // context loss) and returns true; frees nothing. False without a surface.
    bool ReleaseGL() override;
    // Binds the framebuffer the engine draws into (the multisampled one when
    // there is one); nothing without a surface.
    void SetDefaultFBO() override;
    // Copies the multisampled picture into the screen framebuffer and binds
    // that; nothing without a multisampled surface.
    void ResolveFrame() override;
    void SetMultisample(bool want) override { mWantMultisample = want; }
    // Resolves the picture, presents it (_Present) and binds the drawing
    // framebuffer again.
    void EndRender() override;

    // Mode 0: GetWidth(), GetHeight(), format 2.
    bool GetVideoModeInfo(int i, int& width, int& height, EPixelFormat& format) override;
    int GetVideoModeCount() override { return 1; }
    // 0 when the size is the display's own (format not compared), else -1.
    int FindVideoMode(unsigned int width, unsigned int height, EPixelFormat format) override;

    void CreateBackBuffer(int, int) {}
    void AddVideoMode() {}
    void AddGLVideoMode() {}

    // The surface, null until InitGL succeeds.
    const TGLSurface* GetSurface() const { return mSurface; }
    bool HasContext() const { return mSurface != nullptr; }

protected:
    [[nodiscard]] bool _SetVideoMode(int) override { return true; }

    // Extension points of a window display.
    // Makes `context` for a drawable of width x height and makes it current.
    [[nodiscard]] virtual bool _CreateContext(egl::CEGLContext& context, int width, int height);
    // Shows the finished frame; headless: waits for the drawing to finish.
    virtual void _Present();

    // Builds the screen framebuffer of the drawable size on the current
    // context. False (GL objects deleted again) when it is incomplete.
    [[nodiscard]] bool CreateGLSurface();
    // Deletes the GL objects and the context, frees the surface record.
    void DestroyGLSurface();

    // glBlitFramebuffer or its extension form; null when the context has
    // neither (then nothing is multisampled, nor shown in a window).
    using TBlitFn = void (*)(int, int, int, int, int, int, int, int, unsigned int, unsigned int);
    TBlitFn mBlit = nullptr;
    // Copies the whole colour picture of framebuffer `from` into `to` with
    // mBlit, the scissor test off for it and put back after; `to` is left
    // bound for reading and drawing.
    void CopyPicture(unsigned int from, unsigned int to);
    // Whether the next surface is multisampled where the context can.
    bool mWantMultisample = false;
    TGLSurface* mSurface = nullptr;

private:
    // The 4x multisampled framebuffer beside the screen one, in `colorFormat`;
    // false (nothing of it kept) when the context cannot make it.
    bool CreateMultisample(TGLSurface& s, unsigned int colorFormat);
};

} // namespace qor::sal
