#pragma once
// The platform-independent base of displays: video-mode bookkeeping,
// orientation, vertical flip and the rotation they give, and the conversion
// of input points from the device frame into the frame the engine draws in.
//
// Rotation (mRotation) is how the engine frame is turned against the device:
//   orientation set and not the native one:  flip ? 3 : 1 (quarter turns)
//   otherwise:                               flip ? 2 : 0
// The native orientation comes from the screen size: landscape when the
// height is below the width, else portrait.
//
// Constructing a display base makes it the main display when there is none;
// destroying the main display clears the main display.

#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "sal/display/IDisplay.h"

namespace qor::sal {

class CDisplayBase : public IDisplay {
public:
    CDisplayBase();
    ~CDisplayBase() override;
    CDisplayBase(const CDisplayBase&) = delete;
    CDisplayBase& operator=(const CDisplayBase&) = delete;

    void SetPos(int, int) override {}
    void Resize(int, int) override {}
    void* LockBackBuffer() override { return nullptr; }
    void UnlockBackBuffer() override {}
    int GetCurrentStride() override { return 0; }
    void SetDefaultFBO() override {}
    void ResolveFrame() override {}
    void SetMultisample(bool) override {}
    bool HasGLCapability(int, int) const override { return false; }
    [[nodiscard]] bool InitGL(int, int) override { return false; }
    bool ReleaseGL() override { return false; }
    bool HasSoftwareCapability() const override { return false; }
    [[nodiscard]] bool InitSoftware() override { return false; }
    bool GetVideoModeInfo(int, int&, int&, EPixelFormat&) override { return false; }
    int GetVideoModeCount() override { return 0; }
    // mVideoMode = i, then the platform's _SetVideoMode(i).
    [[nodiscard]] bool SetVideoMode(int i) override;
    void BeginRender() override {}
    void EndRender() override {}
    // -1 without modes; else the first mode of that width and height whose
    // format equals `format` (any format for eAnyFormat); -1 when none.
    int FindVideoMode(unsigned int width, unsigned int height, EPixelFormat format) override;
    // Reads the current mode's info: width = GetWidth() when it equals the
    // mode's width, else -1; height likewise; true when neither is -1.
    [[nodiscard]] bool Validate(int& width, int& height) override;
    // FindVideoMode, then SetVideoMode of it; false when no mode matches.
    [[nodiscard]] bool SetCustomVideoMode(unsigned int width, unsigned int height, EPixelFormat format) override;
    // Store the value, then UpdateOrientation.
    void SetOrientation(EOrientation orientation) override;
    EOrientation GetOrientation() const override { return mOrientation; }
    void SetVerticalFlip(bool flip) override;
    bool GetVerticalFlip() const override { return mVerticalFlip; }
    // GetWidth() when the native orientation is the drawing one, else GetHeight().
    int GetOrientedWidth() const override;
    int GetOrientedHeight() const override;
    bool GetAutoRotate() const override { return mAutoRotate; }
    void SetAutoRotate(bool autoRotate) override { mAutoRotate = autoRotate; }

    virtual void Swap() {}

    // A point of the device frame (pixels of a GetWidth() x GetHeight()
    // screen) to the engine's turned frame. A zero-sized screen leaves the
    // point unchanged.
    GVec2<float> ConvertInputPoint(GVec2<float> p) const;
    // A point already given in the turned frame, only rescaled.
    GVec2<float> ConvertPretransformedPoint(GVec2<float> p) const;
    // The per-axis factors that rescaling multiplies by ((1, 1) when the
    // frame is not turned or the screen has no size), for a caller that
    // converts many points at once.
    GVec2<float> GetPretransformScale() const;

    // Recomputes the native orientation, the rotation and its matrix.
    void UpdateOrientation();

    int GetRotation() const { return mRotation; }
    EOrientation GetNativeOrientation() const { return mNativeOrientation; }
    const GMat4x4<float>& GetRotationMatrix() const { return mRotationMatrix; }
    int GetVideoMode() const { return mVideoMode; }

protected:
    [[nodiscard]] virtual bool _SetVideoMode(int i) = 0;

    int mVideoMode = -1;
    EOrientation mNativeOrientation = ePortrait;
    EOrientation mOrientation = eOrientationNone;
    bool mVerticalFlip = false;
    int mRotation = 0;
    GMat4x4<float> mRotationMatrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    bool mAutoRotate = true;
};

} // namespace qor::sal
