#pragma once
// A camera: a frame whose hierarchy root carries the pose (columns of the
// rotation are the image's right, up and backward axes; the translation is
// the eye; it looks along -Z) and which adds a perspective projection
// (right-handed, clip z from -1 at near to +1 at far).
//
// Document keys under "Properties": "fov" (horizontal, radians), "near",
// "far" and optional "aspectratio" (the aspect at which "fov" was authored:
// the camera then keeps the vertical extent). A document camera without a
// numeric "fov", "near" or "far" is refused. A camera made without a
// document keeps the identity projection until someone sets one.
//
// Geometry is not checked: equal near and far, a zero field of view or a
// look-at point on the eye give non-finite matrices.
//
// Main thread only.

#include "gfx/api/CScnAnim.h"
#include "gfx/api/CScnFrame.h"
#include "gfx/api/IRootController.h"
#include "gfx/math/utils.h"

namespace qor::sal {
class IDisplay;
}

namespace qor::gfx {

// Width over height of the display's drawing frame; 1.5 without one.
float GetDisplayAspectRatio(const sal::IDisplay* display);

class CScnCam : public CScnFrame {
public:
    CScnCam();
    ~CScnCam() override;

    // Makes the hierarchy root named rootName, links it under parent when
    // given, runs the frame initialisation and reads the projection from doc
    // when doc is not empty. False when the frame was refused or doc lacks a
    // projection key.
    [[nodiscard]] bool Init(const THStr& name, const THStr& rootName, const res::CResLock& doc, CHierarchyNode* parent,
                            CWorld* world, bool skipVisuals);

    void SetProjectionFOV(float fov, float aspect, float zNear, float zFar, bool vertical);
    void SetFOV(float fov, bool vertical) { SetProjectionFOV(fov, mAspect, mNear, mFar, vertical); }
    void SetNear(float zNear) { SetProjectionFOV(mFov, mAspect, zNear, mFar, mVertical); }
    void SetFar(float zFar) { SetProjectionFOV(mFov, mAspect, mNear, zFar, mVertical); }
    void SetAspect(float aspect) { SetProjectionFOV(mFov, aspect, mNear, mFar, mVertical); }
    // The angle about the asked axis, converted through the aspect ratio
    // when the stored one is about the other axis.
    float GetFOV(bool vertical) const;
    float GetAspect() const { return mAspect; }
    float GetNear() const { return mNear; }
    float GetFar() const { return mFar; }
    bool IsVertical() const { return mVertical; }
    const GMat4x4<float>& GetProj() const { return mProjection; }
    void GetProj(GMat4x4<float>& out) const { out = mProjection; }
    // Turns the image a quarter clockwise (clip x' = y, y' = -x); kept across
    // later projection changes, four calls restore it.
    void FlipRight();
    // How animated "fov" values apply (as vertical angles through the
    // animated aspect ratio, or as horizontal ones); kept for the animation
    // binding.
    void SetVerticalFovAnimation(bool vertical) { mVerticalFovAnimation = vertical; }
    bool IsVerticalFovAnimation() const { return mVerticalFovAnimation; }

    void SetView(const TVec3f& eye, const TVec3f& lookAt, const TVec3f& up);
    void SetEye(const TVec3f& eye);
    // Aims at point, keeping the eye, with the current up axis as the hint.
    void SetLookAt(const TVec3f& point);
    void SetUp(const TVec3f& up);
    // Turns about the camera's own X, then Y, then Z axis (radians,
    // counter-clockwise positive); the eye stays.
    void Rotate(float x, float y, float z);
    // Moves the eye along the camera's own axes (positive z is backwards).
    void Strafe(const TVec3f& offset);

    void GetEye(TVec3f& out) const;
    void GetUp(TVec3f& out) const;
    // The left of the image (-X).
    void GetRight(TVec3f& out) const;
    // The unit viewing direction (-Z), not a point.
    void GetLookAt(TVec3f& out) const;
    void GetWorld2Cam(GMat3x4<float>& out) const;
    void GetView(GMat4x4<float>& out) const;
    void GetWorld2View(GMat4x4<float>& out) const;

    // World to clip, no division.
    GVec4<float> Project(const GVec4<float>& p) const;
    // World to normalised device coordinates.
    TVec3f Project(const TVec3f& p) const;
    // Normalised device coordinates to world.
    TVec3f UnProject(const TVec3f& ndc) const;
    // A pixel of the world's display (top left is (0, 0)) on the near plane;
    // (0, 0, 0) with a notice without display.
    TVec3f UnProjectFromScreen(const GVec2<unsigned>& px) const;
    // A ray from the eye through a point given in normalised device
    // coordinates, or through a pixel of the world's display (outputs
    // untouched without one).
    void CreateRayParams(const GVec2<float>& ndc, TVec3f& origin, TVec3f& direction) const;
    void CreateRayParams(const GVec2<unsigned>& px, TVec3f& origin, TVec3f& direction) const;

    // Advances the hierarchy animation (when bound), then the root
    // controller, then the property animation (when bound); only the first
    // argument is used.
    void Update(int time, int lead) override;

    // Offers the animatable values "fov" (the horizontal angle, converted
    // when the stored one is vertical) and "aspectratio", in that order, as
    // two float entries at the range's end.
    void AddAnimProps(CPropRange& range) override;
    // When any entry of range was modified (the flags are then cleared):
    // with vertical-FOV animation the first value over the second becomes
    // the vertical angle, else the first value the horizontal angle; the
    // stored aspect, near and far stay. A range of fewer than two float
    // entries changes nothing.
    void OnAnimUpdate(CPropRange& range) override;

    // Takes a reference on controller and registers this camera with it.
    // A controller bound to another camera is taken from it (that camera
    // lets go of its reference); one bound to this camera or to a frame
    // that is no camera is kept without registering. The previous
    // controller is unregistered (when bound here) and released. Null
    // drops the controller.
    void SetRootController(IRootController* controller);
    IRootController* GetRootController() const { return mRootController.get(); }
    // The camera's animations, made and bound to its root on first use; null
    // when one cannot be made.
    [[nodiscard]] CScnAnim* CreateHierarchyAnim();
    [[nodiscard]] CScnAnim* CreatePropAnim();
    // Takes an animation that another camera holds in the same slot (moving
    // it and rebinding it to this camera's root); anything else empties the
    // slot. The animation held before is ended and released.
    void SetHierarchyAnim(CScnAnim* anim) { SetAnim(anim, &CScnCam::mHierAnim); }
    void SetPropAnim(CScnAnim* anim) { SetAnim(anim, &CScnCam::mPropAnim); }
    CScnAnim* GetHierarchyAnimPtr() const { return mHierAnim.get(); }
    CScnAnim* GetPropAnimPtr() const { return mPropAnim.get(); }

private:
    // The display of the world that made the camera; null without one.
    const sal::IDisplay* GetDisplay() const;
    void SetAnim(CScnAnim* anim, TAnimSlot CScnCam::*slot);
    static void DropAnim(TAnimSlot& slot);
    TAffinef GetPose() const;
    void SetPose(const GMat3x3<float>& rot, const TVec3f& eye);

    ECoordSystemType mCoordSystem = eCoordSystem_RightHanded;
    GMat4x4<float> mProjection;
    GMat4x4<float> mPostProjection;
    float mFov = 0.f;
    float mAspect = 0.f;
    float mNear = 0.f;
    float mFar = 0.f;
    bool mVertical = false;
    bool mVerticalFovAnimation = true;
    TAnimSlot mHierAnim;
    TAnimSlot mPropAnim;
    dtl::CRefPtr<IRootController> mRootController;
};

} // namespace qor::gfx
