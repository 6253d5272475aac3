#pragma once
// The public handle on a scene group. Empty handles do nothing and give
// false, empty handles or the null name.

#include "gfx/api/CScnGrp.h"
#include "gfx/api/gfxAnimation.h"
#include "gfx/api/gfxScnFrame.h"
#include "res/CResRef.h"

namespace qor {

class gfxScene;
class gfxScnCam;
class gfxScnLight;
class gfxScnObj;
class gfxScnOccluder;
class gfxScnReflector;

class gfxScnGrp : public gfxHandle<gfx::CScnGrp> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;

    gfxScnGrp() = default;
    explicit gfxScnGrp(gfx::CScnGrp* group) : gfxHandle(group) {}

    HashString GetName() const { return mObject ? mObject->GetName() : HashString(); }
    gfxScnFrame GetFrame() const { return gfxScnFrame(mObject); }
    gfxScene GetParentScene() const;
    void RemoveFromScene();
    // False when the handle is empty or an entry was refused.
    [[nodiscard]] bool AddFrames(const res::CResRef& doc, bool skipVisuals);
    bool IsVisible() const { return mObject && (mObject->GetFlags() & gfx::kFrameVisible); }
    bool IsEnabled() const { return mObject && (mObject->GetFlags() & gfx::kFrameEnabled); }
    void SetVisible(bool on)
    {
        if (mObject) mObject->SetVisible(on);
    }
    void SetEnabled(bool on)
    {
        if (mObject) mObject->SetEnabled(on);
    }
    void SetShadowCast(bool on)
    {
        if (mObject) mObject->SetShadowCast(on);
    }
    void SetShadowRecv(bool on)
    {
        if (mObject) mObject->SetShadowRecv(on);
    }
    void SetCullable(bool on)
    {
        if (mObject) mObject->SetCullable(on);
    }
    void SetTransparentLayer(unsigned char layer)
    {
        if (mObject) mObject->SetTransparentLayer(layer);
    }
    // The group's scene animations, made on first request.
    gfxAnimation GetHierarchyAnim() const { return gfxAnimation(mObject ? mObject->CreateHierarchyAnim() : nullptr); }
    gfxAnimation GetPropAnim() const { return gfxAnimation(mObject ? mObject->CreatePropAnim() : nullptr); }

    gfxScnDummy FindDummy(const HashString& name, bool recursive) const
    {
        return gfxScnDummy(mObject ? mObject->FindDummy(name, recursive) : nullptr);
    }
    gfxScnFrame FindFirst(gfx::EFrameType type) const
    {
        return gfxScnFrame(mObject ? mObject->FindFirst(type) : nullptr);
    }
    gfxScnFrame FirstFrame() const { return gfxScnFrame(mObject ? mObject->FirstFrame() : nullptr); }
    gfxScnFrame NextFrame(const gfxScnFrame& frame) const
    {
        return gfxScnFrame(mObject ? mObject->NextFrame(frame.Get()) : nullptr);
    }
    gfxScnDummy CreateDummy(const HashString& name, const res::CResRef& doc, bool skipVisuals);
    [[nodiscard]] bool AddDummy(gfxScnDummy& dummy);
    void ReleaseDummy(const gfxScnDummy& dummy)
    {
        if (mObject) mObject->ReleaseDummy(dummy.Get());
    }
    // The released dummy's handle takes its reference before the unlink.
    gfxScnDummy ReleaseDummy(const HashString& name);
    void ReleaseFrames()
    {
        if (mObject) mObject->ReleaseFrames();
    }

    // Cameras, lights, occluders and reflectors, as dummies are (their
    // handles' headers define the handles these return).
    gfxScnCam FindCamera(const HashString& name, bool recursive) const;
    gfxScnLight FindLight(const HashString& name, bool recursive) const;
    gfxScnCam CreateCamera(const HashString& name, const res::CResRef& doc, bool skipVisuals);
    gfxScnLight CreateLight(const HashString& name, const res::CResRef& doc, bool skipVisuals);
    [[nodiscard]] bool AddCamera(gfxScnCam& camera);
    [[nodiscard]] bool AddLight(gfxScnLight& light);
    void ReleaseCamera(const gfxScnCam& camera);
    void ReleaseLight(const gfxScnLight& light);
    gfxScnCam ReleaseCamera(const HashString& name);
    gfxScnLight ReleaseLight(const HashString& name);
    gfxScnOccluder FindOccluder(const HashString& name, bool recursive) const;
    gfxScnReflector FindReflector(const HashString& name, bool recursive) const;
    gfxScnOccluder CreateOccluder(const HashString& name, const res::CResRef& doc, bool skipVisuals);
    gfxScnReflector CreateReflector(const HashString& name, const res::CResRef& doc, bool skipVisuals);
    // False when either handle is empty.
    [[nodiscard]] bool AddOccluder(gfxScnOccluder& occluder);
    [[nodiscard]] bool AddReflector(gfxScnReflector& reflector);
    void ReleaseOccluder(const gfxScnOccluder& occluder);
    void ReleaseReflector(const gfxScnReflector& reflector);
    // The released frame's handle takes its reference before the unlink.
    gfxScnOccluder ReleaseOccluder(const HashString& name);
    gfxScnReflector ReleaseReflector(const HashString& name);

    // Objects. The picking forms start from the largest finite distance, so
    // any hit counts (also for an empty handle); point is not written.
    gfxScnObj FindObject(const HashString& name, bool recursive) const;
    gfxScnObj CreateObject(const HashString& name, const res::CResRef& doc, bool skipVisuals);
    gfxScnObj CreateDbgObject(const HashString& name, const res::CResRef& anim);
    [[nodiscard]] bool AddObject(gfxScnObj& object);
    void ReleaseObject(const gfxScnObj& object);
    gfxScnObj SelectObj(const GVec3<float>& origin, const GVec3<float>& direction, float& distance,
                        GVec3<float>& point);
    bool TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& direction, float& distance,
                                 GVec3<float>& point);
    unsigned GetPolyCount() const { return mObject ? mObject->GetPolyCount() : 0; }
};

} // namespace qor
