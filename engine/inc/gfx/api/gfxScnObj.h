/*
 * Gives access to a gfx::CScnObj: its visuals, frame flags, bounds, controllers, property
 * animation and physics. The on/off switches and the transparent layer all go through the private
 * Has and Set, which treat the object's flags as one word of masked fields. Some getters create
 * what they return on first need, while others only report what is there, so the choice of getter
 * can change the object. The state belongs to the object and is shared by all handles to it.
 */
#pragma once
// The public handle on a scene object. An empty handle answers every query
// with its empty value (false, 0, -1, null, the null name, an empty handle,
// a contribution scale of 1) and does nothing.

#include <cfloat>

#include "gfx/api/CPhysicsBindings.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/gfxAnimLayerList.h"
#include "gfx/api/gfxAnimation.h"
#include "gfx/api/gfxHandle.h"
#include "gfx/api/gfxScnFrame.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxVisual.h"

namespace qor {

class gfxScnObj : public gfxHandle<gfx::CScnObj> {
public:
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;

    gfxScnObj() = default;
    explicit gfxScnObj(gfx::CScnObj* object) : gfxHandle(object) {}

    HashString GetName() const { return mObject ? mObject->GetName() : HashString(); }
    gfxScnFrame GetFrame() const { return gfxScnFrame(mObject); }
    gfxScnGrp GetParentGroup() const { return gfxScnGrp(mObject ? mObject->GetGroup() : nullptr); }

    // The 0 for an empty handle lets a loop over the visuals run no times without a separate
    // check.
    int GetNumVisuals() const { return mObject ? mObject->GetNumVisuals() : 0; }
    gfxVisual GetVisual(int index) const { return gfxVisual(mObject ? mObject->GetVisual(index) : nullptr); }
    HashString GetVisualId(int index) const { return mObject ? mObject->GetVisualId(index) : HashString(); }
    // Test for -1 before using the result as an index in GetVisual, SetVisual or RemoveVisual.
    int FindVisual(const HashString& id) const { return mObject ? mObject->FindVisual(id) : -1; }
    [[nodiscard]] bool SetVisualViews(const HashString& id, std::uint8_t views)
    {
        return mObject && mObject->SetVisualViews(id, views);
    }
    // An empty visual is refused here, before the object is asked. The temporary CRefPtr holds its
    // own reference, so the visual stays alive for the whole call.
    [[nodiscard]] bool AddVisual(const HashString& id, const gfxVisual& visual)
    {
        return mObject && visual.IsOk() && mObject->AddVisual(id, dtl::CRefPtr<gfx::CVisual>(visual.Get()));
    }
    // False leaves open which step failed: an empty object handle, an empty visual or a refusal by
    // the object. This form replaces by position, the next one by id.
    [[nodiscard]] bool SetVisual(int index, const gfxVisual& visual)
    {
        return mObject && visual.IsOk() && mObject->SetVisual(index, dtl::CRefPtr<gfx::CVisual>(visual.Get()));
    }
    [[nodiscard]] bool SetVisual(const HashString& id, const gfxVisual& visual)
    {
        return mObject && visual.IsOk() && mObject->SetVisual(id, dtl::CRefPtr<gfx::CVisual>(visual.Get()));
    }
    [[nodiscard]] bool RemoveVisual(int index) { return mObject && mObject->RemoveVisual(index); }
    [[nodiscard]] bool RemoveVisual(const HashString& id) { return mObject && mObject->RemoveVisual(id); }
    void SendVisualToBack(int index)
    {
        if (mObject) mObject->SendVisualToBack(index);
    }
    void SendVisualToBack(const HashString& id)
    {
        if (mObject) mObject->SendVisualToBack(id);
    }
    void ResetFromRes(const res::CResRef& doc)
    {
        if (mObject) mObject->ResetFromRes(doc);
    }

    // Each of these queries also answers false for an empty handle, so "not visible" does not
    // prove that an object exists.
    bool IsVisible() const { return Has(gfx::kFrameVisible); }
    bool IsShadowCast() const { return Has(gfx::kFrameShadowCaster); }
    bool IsShadowRecv() const { return Has(gfx::kFrameShadowReceiver); }
    bool IsCullable() const { return Has(gfx::kFrameCullable); }
    bool IsEnabled() const { return Has(gfx::kFrameEnabled); }
    bool IsStatic() const { return Has(gfx::kObjStatic); }
    // Recursive: the object and every object of its subtree, nested
    // hierarchies included.
    void SetVisible(bool on, bool recursive) { Set(gfx::kFrameVisible, on ? gfx::kFrameVisible : 0u, recursive); }
    // The setters pass the flag itself for on and 0 for off. Set clears the flag first, so 0
    // switches it off and the other flags keep their values.
    void SetShadowCast(bool on, bool recursive)
    {
        Set(gfx::kFrameShadowCaster, on ? gfx::kFrameShadowCaster : 0u, recursive);
    }
    void SetShadowRecv(bool on, bool recursive)
    {
        Set(gfx::kFrameShadowReceiver, on ? gfx::kFrameShadowReceiver : 0u, recursive);
    }
    void SetCullable(bool on, bool recursive) { Set(gfx::kFrameCullable, on ? gfx::kFrameCullable : 0u, recursive); }
    void SetAlignBones(bool on, bool recursive)
    {
        Set(gfx::kObjBonesFaceCamera, on ? gfx::kObjBonesFaceCamera : 0u, recursive);
    }
    void SetEnabled(bool on, bool recursive) { Set(gfx::kFrameEnabled, on ? gfx::kFrameEnabled : 0u, recursive); }
    void SetStatic(bool on, bool recursive) { Set(gfx::kObjStatic, on ? gfx::kObjStatic : 0u, recursive); }
    // Only the low four bits of layer count.
    void SetTransparentLayer(unsigned char layer, bool recursive)
    {
        // The whole mask is passed as the field to clear, since OR alone would mix layers: going
        // from 5 to 2 would give 7. The second mask keeps an oversized layer out of neighbouring
        // flags; layer 19 (binary 10011) is stored as 3.
        Set(gfx::kFrameLayerMask, (static_cast<unsigned>(layer) << gfx::kFrameLayerShift) & gfx::kFrameLayerMask,
            recursive);
    }

    bool HasSkining() const { return mObject && mObject->IsSkinned(); }
    // Points at the object's own box, not a copy, so do not use it after the last reference to the
    // object is gone.
    const gfx::TAABB* GetAABB() const { return mObject ? &mObject->GetAABB() : nullptr; }
    // Copies the sphere out, unlike GetAABB. On false neither centre nor radius has been written.
    bool GetBSphere(GVec3<float>& centre, float& radius) const
    {
        if (!mObject) return false;
        centre = mObject->GetBSphere().mCenter;
        radius = mObject->GetBSphere().mRadius;
        return true;
    }
    gfxUserData* GetUserData() const { return mObject ? mObject->GetUserData() : nullptr; }
    void SetUserData(gfxUserData* data)
    {
        if (mObject) mObject->SetUserData(data);
    }
    void SetContributionScaleFactor(float scale)
    {
        if (mObject) mObject->SetContributionScale(scale);
    }
    float GetContributionScaleFactor() const { return mObject ? mObject->GetContributionScale() : 1.0f; }

    // Only reports the current controller, null included; GetHierarchyAnim is the getter that asks
    // the object to create one.
    gfx::IAnimController* GetAnimController() const { return mObject ? mObject->GetAnimController() : nullptr; }
    void SetAnimController(gfx::IAnimController* controller)
    {
        if (mObject) mObject->SetAnimController(controller);
    }
    // Not const because it may give the object a default controller. Call GetAnimController to
    // look without that effect.
    gfxAnimLayerList GetHierarchyAnim()
    {
        return gfxAnimLayerList(mObject ? mObject->CreateDefaultAnimController(false) : nullptr);
    }
    // Uses the same object setter as SetAnimController, so the list and a custom controller share
    // one slot and the later call wins. An empty list passes null.
    void SetHierarchyAnim(const gfxAnimLayerList& list)
    {
        if (mObject) mObject->SetAnimController(list.Get());
    }
    gfx::IRootController* GetRootController() const { return mObject ? mObject->GetRootController() : nullptr; }
    void SetRootController(gfx::IRootController* controller)
    {
        if (mObject) mObject->SetRootController(controller);
    }
    // Asks the object to create the animation if needed, so calling it merely to test for one can
    // leave one behind.
    gfxAnimation GetPropAnim() { return gfxAnimation(mObject ? mObject->CreatePropAnim() : nullptr); }
    void SetPropAnim(const gfxAnimation& anim)
    {
        if (mObject) mObject->SetPropAnim(anim.Get());
    }
    // Creates the bindings on demand; to find out whether physics is present without adding it,
    // use HasPhysics.
    gfxPhysics GetPhysics() { return gfxPhysics(mObject ? mObject->CreatePhysicsBindings() : nullptr); }
    bool HasPhysics() const { return mObject && mObject->GetPhysics(); }
    void DestroyPhysics()
    {
        if (mObject) mObject->DestroyPhysics();
    }

    // dist starts at the largest float whatever the handle; point is not
    // written.
    bool TestNearestRayCollision(const GVec3<float>& origin, const GVec3<float>& dir, float& dist, GVec3<float>& point)
    {
        (void)point;
        // Set before the null check, so an empty handle returns false with dist at FLT_MAX. A
        // limit the caller stored in dist is overwritten and does not shorten the ray.
        dist = FLT_MAX;
        return mObject && mObject->TestNearestRayCollision(origin, dir, dist);
    }

private:
    // With a mask of several bits this is true when at least one is set; the callers here pass one
    // named flag each.
    bool Has(unsigned bit) const { return mObject && (mObject->GetFlags() & bit) != 0; }
    // Replaces the field selected by bit with value and leaves the rest alone. Value must lie
    // inside bit, because it is ORed in unmasked. For flags 1010, bit 0110 and value 0100 in
    // binary, clearing gives 1000 and the result is 1100.
    void Set(unsigned bit, unsigned value, bool recursive)
    {
        // Needed before either branch, as both dereference the object; the recursive one hands
        // mask and value to SetFlagsRec so that each object's other flags can be kept.
        if (!mObject) return;
        if (recursive)
            mObject->SetFlagsRec(bit, value, 1u);
        else
            mObject->SetFlags((mObject->GetFlags() & ~bit) | value);
    }
};

} // namespace qor
