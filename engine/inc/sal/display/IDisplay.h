#pragma once
// The system layer's model of the screen the engine draws on: its size, its
// video modes, how the engine's frame is turned against the device
// (orientation and vertical flip), the OpenGL ES drawing surface with its
// framebuffer, and the conversion of input points into the turned frame.
//
// IDisplay is the interface, CDisplayBase (sal/display/DisplayBase.h) the
// platform-independent base and CDisplay (sal/display/egl/Display.h) the
// display on EGL. One display is the main display, reachable from anywhere.

namespace qor::sal {

class IDisplay {
public:
    // 0 not set, 1 portrait (height at least width), 2 landscape (width greater).
    enum EOrientation : int { eOrientationNone = 0, ePortrait = 1, eLandscape = 2 };
    // Pixel formats of video modes; eAnyFormat given to FindVideoMode matches any.
    enum EPixelFormat : int {
        ePixelFormatUnknown = 0,
        ePixelFormatRGB565 = 1,
        ePixelFormatRGBA8888 = 2,
        ePixelFormatRGB888 = 3,
        eAnyFormat = 4
    };

    virtual ~IDisplay() = default;

    virtual void SetPos(int x, int y) = 0;
    virtual void Resize(int width, int height) = 0;
    // Size of the device's screen in pixels.
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void* LockBackBuffer() = 0;
    virtual void UnlockBackBuffer() = 0;
    virtual int GetCurrentStride() = 0;
    // Binds the framebuffer of the display's own drawing surface, so that
    // drawing goes to the screen again. Nothing when there is no surface.
    virtual void SetDefaultFBO() = 0;
    // Where the display's surface is multisampled: copies the drawn picture
    // into its single-sampled framebuffer (the one shown and read back) and
    // leaves that one bound. Nothing otherwise.
    virtual void ResolveFrame() = 0;
    // Whether the next InitGL draws into a 4x multisampled surface where the
    // context offers one (without, it draws plainly). A window's display asks
    // for it unless told otherwise, a headless one only when told; a display
    // without GL ignores it.
    virtual void SetMultisample(bool want) = 0;
    virtual bool HasGLCapability(int major, int minor) const = 0;
    // Opens the OpenGL ES context and the drawing surface; false (and no GL
    // call made without a context) when either fails.
    [[nodiscard]] virtual bool InitGL(int major, int minor) = 0;
    virtual bool ReleaseGL() = 0;
    virtual bool HasSoftwareCapability() const = 0;
    [[nodiscard]] virtual bool InitSoftware() = 0;
    // Width, height and format of video mode i; false (outputs untouched) for no such mode.
    virtual bool GetVideoModeInfo(int i, int& width, int& height, EPixelFormat& format) = 0;
    virtual int GetVideoModeCount() = 0;
    [[nodiscard]] virtual bool SetVideoMode(int i) = 0;
    virtual void BeginRender() = 0;
    // Presents the frame drawn into the default framebuffer.
    virtual void EndRender() = 0;
    // Index of the mode of that size and format, -1 when none.
    virtual int FindVideoMode(unsigned int width, unsigned int height, EPixelFormat format) = 0;
    [[nodiscard]] virtual bool Validate(int& width, int& height) = 0;
    [[nodiscard]] virtual bool SetCustomVideoMode(unsigned int width, unsigned int height, EPixelFormat format) = 0;
    virtual void SetOrientation(EOrientation orientation) = 0;
    virtual EOrientation GetOrientation() const = 0;
    virtual void SetVerticalFlip(bool flip) = 0;
    virtual bool GetVerticalFlip() const = 0;
    // Size of the frame the engine draws in (the screen turned to the orientation).
    virtual int GetOrientedWidth() const = 0;
    virtual int GetOrientedHeight() const = 0;
    virtual bool GetAutoRotate() const = 0;
    virtual void SetAutoRotate(bool autoRotate) = 0;

    // Whether the frame being made will be looked at. A headless run that
    // writes only some of its frames turns it off for the others: the
    // engine then runs such a frame's update and leaves its drawing out.
    // On unless turned off.
    void SetFrameWanted(bool wanted) { mFrameWanted = wanted; }
    bool IsFrameWanted() const { return mFrameWanted; }

    // The main display (null when none).
    static void SetMainDisplay(IDisplay* display);
    static IDisplay* GetMainDisplay();

private:
    bool mFrameWanted = true;
};

// The main display; null at start.
extern IDisplay* sDisplayBase;

// Makes the platform display (which thereby becomes the main display when
// there is none) from the runtime allocator; null when memory runs out.
[[nodiscard]] IDisplay* CreateDisplay();
// Destroys and frees a display made by CreateDisplay; null is ignored.
void DestroyDisplay(IDisplay* display);

} // namespace qor::sal
