/*
 * Passes lens settings, view placement, matrix queries, projection and ray building to a
 * gfx::CScnCam through one counted pointer. The handle keeps no camera state of its own, so copies
 * of it see each other's changes. Most members test the pointer and fall back to a fixed result;
 * those that dereference it directly rely on the caller having checked IsOk. Asking for an
 * animation can create it in the camera.
 */
#pragma once
// The public handle on a camera. On an empty handle setters do nothing,
// numeric queries give 0 (IsVerticalFovAnimation true), copies leave their
// output untouched, projections give the origin ((0, 0, 0, 1) for the
// 4-vector form) and the animation and controller getters give none.
// GetName, GetProj() and the pose queries need a camera.

#include "gfx/api/CScnCam.h"
#include "gfx/api/gfxAnimation.h"
#include "gfx/api/gfxHandle.h"
#include "gfx/api/gfxScnFrame.h"
#include "gfx/api/gfxScnGrp.h"

namespace qor {

class gfxScnCam : public gfxHandle<gfx::CScnCam> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;
    using TVec3f = GVec3<float>;

    gfxScnCam() = default;
    explicit gfxScnCam(gfx::CScnCam* cam) : gfxHandle(cam) {}

    // The name comes back by reference, with no null name to fall back on, so keep a handle to the
    // camera while using it.
    const HashString& GetName() const { return mObject->GetName(); }
    // The camera pointer converts to its CScnFrame base and the frame handle adds a reference of
    // its own, so the camera stays alive through it even after this handle is reset.
    gfxScnFrame GetFrame() const { return gfxScnFrame(mObject); }
    gfxScnGrp GetParentGroup() const { return gfxScnGrp(mObject ? mObject->GetGroup() : nullptr); }

    void SetProjectionFOV(float fov, float aspect, float zNear, float zFar, bool vertical)
    {
        if (mObject) mObject->SetProjectionFOV(fov, aspect, zNear, zFar, vertical);
    }
    void SetFOV(float fov, bool vertical)
    {
        if (mObject) mObject->SetFOV(fov, vertical);
    }
    void SetNear(float zNear)
    {
        if (mObject) mObject->SetNear(zNear);
    }
    void SetFar(float zFar)
    {
        if (mObject) mObject->SetFar(zFar);
    }
    void SetAspect(float aspect)
    {
        if (mObject) mObject->SetAspect(aspect);
    }
    float GetFOV(bool vertical) const { return mObject ? mObject->GetFOV(vertical) : 0.f; }
    // With an empty handle aspect, near and far are all 0, so code that divides by the aspect or
    // by far minus near must check IsOk first.
    float GetAspect() const { return mObject ? mObject->GetAspect() : 0.f; }
    float GetNear() const { return mObject ? mObject->GetNear() : 0.f; }
    float GetFar() const { return mObject ? mObject->GetFar() : 0.f; }
    // Returning a reference leaves nothing to return without a camera; the overload that fills a
    // matrix can be called on an empty handle.
    const GMat4x4<float>& GetProj() const { return mObject->GetProj(); }
    // Initialise out beforehand if it is read whether or not the handle is set.
    void GetProj(GMat4x4<float>& out) const
    {
        if (mObject) mObject->GetProj(out);
    }
    void GetView(GMat4x4<float>& out) const
    {
        if (mObject) mObject->GetView(out);
    }
    void GetWorld2Cam(GMat3x4<float>& out) const
    {
        if (mObject) mObject->GetWorld2Cam(out);
    }
    void GetWorld2View(GMat4x4<float>& out) const
    {
        if (mObject) mObject->GetWorld2View(out);
    }
    void SetVerticalFovAnimation(bool v)
    {
        if (mObject) mObject->SetVerticalFovAnimation(v);
    }
    bool IsVerticalFovAnimation() const { return mObject ? mObject->IsVerticalFovAnimation() : true; }

    gfx::IRootController* GetRootController() const { return mObject ? mObject->GetRootController() : nullptr; }
    // Forwards the raw pointer; the handle itself takes no reference on the controller.
    void SetRootController(gfx::IRootController* c)
    {
        if (mObject) mObject->SetRootController(c);
    }
    // The animations, made on first request (empty when one cannot be made).
    gfxAnimation GetPropAnim() const { return gfxAnimation(mObject ? mObject->CreatePropAnim() : nullptr); }
    // Const protects only the handle's pointer, not the camera behind it, so this const getter can
    // still add an animation to the camera.
    gfxAnimation GetHierarchyAnim() const { return gfxAnimation(mObject ? mObject->CreateHierarchyAnim() : nullptr); }
    // Takes an animation that another camera holds in the same slot; any
    // other empties the slot.
    void SetPropAnim(const gfxAnimation& a)
    {
        if (mObject) mObject->SetPropAnim(a.Get());
    }
    // An empty handle passes null, so SetHierarchyAnim(gfxAnimation()) clears the slot.
    void SetHierarchyAnim(const gfxAnimation& a)
    {
        if (mObject) mObject->SetHierarchyAnim(a.Get());
    }

    void SetView(const TVec3f& eye, const TVec3f& lookAt, const TVec3f& up)
    {
        if (mObject) mObject->SetView(eye, lookAt, up);
    }
    void SetEye(const TVec3f& eye)
    {
        if (mObject) mObject->SetEye(eye);
    }
    void SetLookAt(const TVec3f& p)
    {
        if (mObject) mObject->SetLookAt(p);
    }
    void SetUp(const TVec3f& up)
    {
        if (mObject) mObject->SetUp(up);
    }
    void Rotate(float x, float y, float z)
    {
        if (mObject) mObject->Rotate(x, y, z);
    }
    void Strafe(const TVec3f& v)
    {
        if (mObject) mObject->Strafe(v);
    }
    void FlipRight()
    {
        if (mObject) mObject->FlipRight();
    }
    void GetEye(TVec3f& out) const { mObject->GetEye(out); }
    void GetUp(TVec3f& out) const { mObject->GetUp(out); }
    void GetRight(TVec3f& out) const { mObject->GetRight(out); }
    void GetLookAt(TVec3f& out) const { mObject->GetLookAt(out); }

    // The fallback has w = 1, so a caller that divides by w gets (0, 0, 0), the same point as the
    // 3-vector form, instead of dividing by zero.
    GVec4<float> Project(const GVec4<float>& p) const
    {
        return mObject ? mObject->Project(p) : GVec4<float>{0, 0, 0, 1};
    }
    TVec3f Project(const TVec3f& p) const { return mObject ? mObject->Project(p) : TVec3f{0, 0, 0}; }
    TVec3f UnProject(const TVec3f& p) const { return mObject ? mObject->UnProject(p) : TVec3f{0, 0, 0}; }
    // The origin is also a possible real result, so it cannot serve as a failure sign; IsOk tells
    // the two apart.
    TVec3f UnProjectFromScreen(const GVec2<unsigned>& px) const
    {
        return mObject ? mObject->UnProjectFromScreen(px) : TVec3f{0, 0, 0};
    }
    // The component type picks the overload: GVec2<float> selects this one, GVec2<unsigned> the
    // pixel one. Neither writes origin or dir on an empty handle, so set both first if they are
    // read regardless.
    void CreateRayParams(const GVec2<float>& ndc, TVec3f& origin, TVec3f& dir) const
    {
        if (mObject) mObject->CreateRayParams(ndc, origin, dir);
    }
    void CreateRayParams(const GVec2<unsigned>& px, TVec3f& origin, TVec3f& dir) const
    {
        if (mObject) mObject->CreateRayParams(px, origin, dir);
    }
};

} // namespace qor
