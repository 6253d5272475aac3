#pragma once
// The display on EGL: one video mode of the screen's size (format 2), the
// OpenGL ES 2.0 context, and "the screen": a framebuffer object owned by the
// display, with a colour renderbuffer and a depth-stencil renderbuffer of
// the drawable size, that SetDefaultFBO binds. A headless frame drawn there
// is read back with glReadPixels while it is bound.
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
// context and the GL object names. The four multisample handles stay 0 and
// mMultisample false (multisampling is never switched on).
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
    // Binds the screen's framebuffer; nothing without a surface.
    void SetDefaultFBO() override;
    // Binds the colour renderbuffer and presents it (_Present).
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

    TGLSurface* mSurface = nullptr;
};

} // namespace qor::sal
