#pragma once
// Where the camera manager sends its view: the engine camera made current,
// its vertical field of view, and the root interpolator that moves it. The
// engine's implementation is CEngineCameraView; tests record the calls.

#include "gfx/api/gfxScnCam.h"
#include "gut/anm/CRootInterpolator.h"
#include "numeric/vector.h"

namespace qor {

class CEngine;

class ICameraView {
public:
    virtual ~ICameraView() = default;
    // Makes the engine camera the one the scene is drawn with.
    virtual void MakeCurrent() = 0;
    virtual void SetFOV(float fov, bool vertical) = 0;
    // Moves the camera to look from `eye` at `lookAt` over `ms` milliseconds.
    virtual void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& lookAt, const GVec3<float>& up, int ms) = 0;
};

// The engine's camera moved by a root interpolator. On construction the
// camera gets a root interpolator when it has no root controller, and a
// scene group "Camera Group" when it belongs to none. A null engine gives
// a view that ignores every call.
class CEngineCameraView final : public ICameraView {
public:
    explicit CEngineCameraView(CEngine* engine);
    void MakeCurrent() override;
    void SetFOV(float fov, bool vertical) override { mSceneCamera.SetFOV(fov, vertical); }
    void SetToLookAt(const GVec3<float>& eye, const GVec3<float>& lookAt, const GVec3<float>& up, int ms) override
    {
        mRootInterp.SetToLookAt(eye, lookAt, up, ms);
    }

private:
    CEngine* mEngine;
    gfxScnCam mSceneCamera;
    gutRootInterp mRootInterp;
};

} // namespace qor
