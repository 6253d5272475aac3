#pragma once
// The public handle on a scene frame: one pointer, one reference. Every
// operation on an empty handle does nothing: getters leave their outputs
// unwritten, queries give false, the null name or an empty handle.
//
// Transforms come in floats and in 17.15 fixed point; a fixed form converts
// every component and then behaves as its float form.

#include "gfx/api/CScnDummy.h"
#include "gfx/api/gfxHandle.h"
#include "numeric/fixedpoint.h"
#include "numeric/posquat.h"
#include "res/CResRef.h"

namespace qor {

class gfxScnDummy;
class gfxScnGrp;
class gfxFrameDbgInfo;

class gfxScnFrame : public gfxHandle<gfx::CScnFrame> {
public:
    using eType = gfx::EFrameType;
    using HashString = vyn::HashString<vyn::CHStrMgrNS>;
    using TFix = numeric::TFixedPoint<15u, int>;

    gfxScnFrame() = default;
    explicit gfxScnFrame(gfx::CScnFrame* frame) : gfxHandle(frame) {}

    eType GetType() const;
    HashString GetName() const;
    HashString GetBoneName() const;
    bool GetAnimable() const;
    void SetAnimable(bool animable, bool recursive);

    gfxScnFrame GetParent() const;
    gfxScnFrame GetFirstChild() const;
    gfxScnFrame GetNextSibling() const;
    gfxScnFrame FindChild(const HashString& name, bool recursive) const;
    gfxScnFrame FindChild(eType type) const;
    gfxScnFrame FindNextChild(const gfxScnFrame& after, eType type) const;
    // Moves child under this frame; false when refused (empty handles, or a
    // link that would put a frame below itself).
    [[nodiscard]] bool Link(const gfxScnFrame& child);
    void UnLink();
    gfxScnFrame AddChild(const HashString& name, const GMat3x4<float>& m);
    void ResetFromRes(const res::CResRef& doc);

    operator gfxScnDummy() const;
    operator gfxScnGrp() const;

    void GetLocalPos(GVec3<float>& out) const;
    void GetLocalRot(numeric::TQuaternion<float>& out) const;
    void GetLocalPosRot(GPosQuat<float>& out) const;
    void GetLocalTransform(GMat3x4<float>& out) const;
    void SetLocalPos(const GVec3<float>& pos);
    void SetLocalRot(const numeric::TQuaternion<float>& rot);
    void SetLocalPosRot(const GPosQuat<float>& pq);
    void SetLocalPosRot(const GVec3<float>& pos, const numeric::TQuaternion<float>& rot);
    void SetLocalTransform(const GMat3x4<float>& m);
    void GetPos(GVec3<float>& out) const;
    void GetRot(numeric::TQuaternion<float>& out) const;
    void GetPosRot(GPosQuat<float>& out) const;
    void GetTransform(GMat3x4<float>& out) const;
    void SetPos(const GVec3<float>& pos);
    void SetRot(const numeric::TQuaternion<float>& rot);
    void SetPosRot(const GPosQuat<float>& pq);
    void SetPosRot(const GVec3<float>& pos, const numeric::TQuaternion<float>& rot);
    void SetTransform(const GMat3x4<float>& m);
    void GetScale(GVec3<float>& out) const;
    void SetScale(const GVec3<float>& scale);

    void GetLocalPos(GVec3<TFix>& out) const;
    void GetLocalPosRot(GPosQuat<TFix>& out) const;
    void GetLocalTransform(GMat3x4<TFix>& out) const;
    void SetLocalPos(const GVec3<TFix>& pos);
    void SetLocalRot(const numeric::TQuaternion<TFix>& rot);
    void SetLocalPosRot(const GPosQuat<TFix>& pq);
    void SetLocalPosRot(const GVec3<TFix>& pos, const numeric::TQuaternion<TFix>& rot);
    void SetLocalTransform(const GMat3x4<TFix>& m);
    void GetPos(GVec3<TFix>& out) const;
    void GetPosRot(GPosQuat<TFix>& out) const;
    void GetTransform(GMat3x4<TFix>& out) const;
    void SetPos(const GVec3<TFix>& pos);
    void SetRot(const numeric::TQuaternion<TFix>& rot);
    void SetPosRot(const GPosQuat<TFix>& pq);
    void SetPosRot(const GVec3<TFix>& pos, const numeric::TQuaternion<TFix>& rot);
    void SetTransform(const GMat3x4<TFix>& m);
    void GetScale(GVec3<TFix>& out) const;
    void SetScale(const GVec3<TFix>& scale);

    // Opens the frame's inspector, or rebuilds it when it is open.
    void CreateDbgInspector() const;
    // The frame's debug info (opened the first time); empty for an empty
    // handle.
    gfxFrameDbgInfo CreateDbgInfo() const;

private:
    gfx::CHierarchyNode* Node() const { return mObject ? mObject->GetNode() : nullptr; }
};

// A dummy frame's handle.
class gfxScnDummy : public gfxHandle<gfx::CScnDummy> {
public:
    gfxScnDummy() = default;
    explicit gfxScnDummy(gfx::CScnDummy* dummy) : gfxHandle(dummy) {}
    vyn::HashString<vyn::CHStrMgrNS> GetName() const;
    gfxScnGrp GetParentGroup() const;
    gfxScnFrame GetFrame() const { return gfxScnFrame(mObject); }
};

} // namespace qor
