/*
 * Gives access to a scene frame: its place in the tree, its local and global pose, and its scale,
 * in float and in fixed point. Tree calls go through mObject and pose calls through Node(), each
 * tested for null first. The pose is kept in float by the node, so the fixed-point forms convert
 * at the edge, with F towards float and X towards fixed point. Setters convert and then call the
 * float overload, while getters convert what the node returns. A getter that finds no node leaves
 * its output as it was.
 */
#include "gfx/api/gfxScnFrame.h"

#include "gfx/api/CFrameDbg.h"
#include "gfx/api/gfxScnGrp.h"
#include "res/CResLock.h"

namespace qor {

using gfx::TAffinef;
using gfx::TQuatf;
using gfx::TVec3f;
using TFix = gfxScnFrame::TFix;

namespace {

// The F overloads turn fixed point into float and the X overloads do the reverse. The vector,
// quaternion and matrix forms apply the scalar form to each component.
float F(TFix v) { return v.ToFloat(); }
TFix X(float v) { return TFix::FromFloat(v); }
TVec3f F(const GVec3<TFix>& v) { return {F(v.x), F(v.y), F(v.z)}; }
GVec3<TFix> X(const TVec3f& v) { return {X(v.x), X(v.y), X(v.z)}; }
TQuatf F(const numeric::TQuaternion<TFix>& q) { return {F(q.x), F(q.y), F(q.z), F(q.w)}; }
numeric::TQuaternion<TFix> X(const TQuatf& q) { return {X(q.x), X(q.y), X(q.z), X(q.w)}; }
GMat3x4<float> F(const GMat3x4<TFix>& m)
{
    GMat3x4<float> out;
    // A 3x4 matrix has 12 elements, copied index by index, so the layout is the same on both
    // sides.
    for (unsigned i = 0; i < 12; ++i) out.m[i] = F(m.m[i]);
    return out;
}
GMat3x4<TFix> X(const GMat3x4<float>& m)
{
    GMat3x4<TFix> out;
    for (unsigned i = 0; i < 12; ++i) out.m[i] = X(m.m[i]);
    return out;
}

} // namespace

// A null handle reports the plain frame type, so the type alone does not tell an empty handle from
// a real frame.
gfxScnFrame::eType gfxScnFrame::GetType() const { return mObject ? mObject->GetType() : gfx::eFrameType_Frame; }
gfxScnFrame::HashString gfxScnFrame::GetName() const { return mObject ? mObject->GetName() : HashString(); }
gfxScnFrame::HashString gfxScnFrame::GetBoneName() const
{
    if (!mObject) return HashString();
    // The node's name comes first; a frame without a node falls back to its own name.
    return Node() ? Node()->GetName() : mObject->GetName();
}
bool gfxScnFrame::GetAnimable() const { return mObject && mObject->GetAnimable(); }
void gfxScnFrame::SetAnimable(bool animable, bool recursive)
{
    if (mObject) mObject->SetAnimable(animable, recursive);
}

gfxScnFrame gfxScnFrame::GetParent() const { return gfxScnFrame(mObject ? mObject->GetParent() : nullptr); }
gfxScnFrame gfxScnFrame::GetFirstChild() const { return gfxScnFrame(mObject ? mObject->GetChild() : nullptr); }
gfxScnFrame gfxScnFrame::GetNextSibling() const { return gfxScnFrame(mObject ? mObject->GetNextSibling() : nullptr); }
gfxScnFrame gfxScnFrame::FindChild(const HashString& name, bool recursive) const
{
    return gfxScnFrame(mObject ? mObject->FindChild(name, recursive) : nullptr);
}
gfxScnFrame gfxScnFrame::FindChild(eType type) const
{
    return gfxScnFrame(mObject ? mObject->FindChild(type) : nullptr);
}
gfxScnFrame gfxScnFrame::FindNextChild(const gfxScnFrame& after, eType type) const
{
    // Only this frame is tested for null. An empty "after" handle is passed on as a null pointer.
    return gfxScnFrame(mObject ? mObject->FindNextChild(after.mObject, type) : nullptr);
}

bool gfxScnFrame::Link(const gfxScnFrame& child)
{
    // Both ends are needed: an empty parent or child handle makes the link fail with nothing
    // changed.
    if (!mObject || !child.mObject) return false;
    // Held for the move: the old link may hold the child's only reference.
    const gfxScnFrame hold(child);
    return mObject->Link(hold.mObject);
}

void gfxScnFrame::UnLink()
{
    if (mObject) mObject->UnLink();
}

gfxScnFrame gfxScnFrame::AddChild(const HashString& name, const GMat3x4<float>& m)
{
    return gfxScnFrame(mObject ? mObject->AddChild(name, m) : nullptr);
}

void gfxScnFrame::ResetFromRes(const res::CResRef& doc)
{
    if (mObject) mObject->ResetFromRes(res::CResLock(doc));
}

// The conversions ask the frame itself what it is, through AsDummy or AsGrp. A null answer gives
// an empty handle, so the caller tests the result.
gfxScnFrame::operator gfxScnDummy() const { return gfxScnDummy(mObject ? mObject->AsDummy() : nullptr); }
gfxScnFrame::operator gfxScnGrp() const { return gfxScnGrp(mObject ? mObject->AsGrp() : nullptr); }

void gfxScnFrame::GetLocalPos(GVec3<float>& out) const
{
    // Without a node, "out" keeps the caller's value. This holds for the pose and scale getters
    // below, so a caller that needs a known value sets it beforehand.
    if (Node()) out = Node()->GetLocalPos();
}
void gfxScnFrame::GetLocalRot(numeric::TQuaternion<float>& out) const
{
    if (Node()) out = Node()->GetLocalRot();
}
void gfxScnFrame::GetLocalPosRot(GPosQuat<float>& out) const
{
    if (Node()) out = GPosQuat<float>(Node()->GetLocalPos(), Node()->GetLocalRot());
}
void gfxScnFrame::GetLocalTransform(GMat3x4<float>& out) const
{
    // Built from rotation and position only; the node's scale is not put into this matrix.
    if (Node()) out = gfx::ToMat3x4(TAffinef{gfx::QuatToMatrix(Node()->GetLocalRot()), Node()->GetLocalPos()});
}
void gfxScnFrame::SetLocalPos(const GVec3<float>& pos)
{
    // SetLocal takes position and rotation together, so the current rotation is read back and
    // passed in unchanged. SetLocalRot does the same with the position.
    if (Node()) Node()->SetLocal(pos, Node()->GetLocalRot());
}
void gfxScnFrame::SetLocalRot(const numeric::TQuaternion<float>& rot)
{
    if (Node()) Node()->SetLocal(Node()->GetLocalPos(), rot);
}
// The parts are handed to the two-argument form, so both ways of setting a pose end in the same
// node call.
void gfxScnFrame::SetLocalPosRot(const GPosQuat<float>& pq) { SetLocalPosRot(pq.p, pq.q); }
void gfxScnFrame::SetLocalPosRot(const GVec3<float>& pos, const numeric::TQuaternion<float>& rot)
{
    if (Node()) Node()->SetLocal(pos, rot);
}
void gfxScnFrame::SetLocalTransform(const GMat3x4<float>& m)
{
    // The matrix goes through FromMat3x4 into the node's own affine form, the reverse of the
    // ToMat3x4 step in the getters.
    if (Node()) Node()->SetLocal(gfx::FromMat3x4(m));
}
void gfxScnFrame::GetPos(GVec3<float>& out) const
{
    if (Node()) out = Node()->GetGlobal().mPos;
}
void gfxScnFrame::GetRot(numeric::TQuaternion<float>& out) const
{
    if (Node()) out = Node()->GetGlobalRot();
}
void gfxScnFrame::GetPosRot(GPosQuat<float>& out) const
{
    // Position comes from the global transform and rotation from GetGlobalRot, the same sources as
    // in GetPos and GetRot, so the three agree.
    if (Node()) out = GPosQuat<float>(Node()->GetGlobal().mPos, Node()->GetGlobalRot());
}
void gfxScnFrame::GetTransform(GMat3x4<float>& out) const
{
    if (Node()) out = gfx::ToMat3x4(Node()->GetGlobal());
}
void gfxScnFrame::SetPos(const GVec3<float>& pos)
{
    if (Node()) Node()->SetGlobalPos(pos);
}
void gfxScnFrame::SetRot(const numeric::TQuaternion<float>& rot)
{
    if (Node()) Node()->SetGlobalRot(rot);
}
void gfxScnFrame::SetPosRot(const GPosQuat<float>& pq) { SetPosRot(pq.p, pq.q); }
void gfxScnFrame::SetPosRot(const GVec3<float>& pos, const numeric::TQuaternion<float>& rot)
{
    if (Node()) Node()->SetGlobal(pos, rot);
}
void gfxScnFrame::SetTransform(const GMat3x4<float>& m)
{
    if (Node()) Node()->SetGlobal(gfx::FromMat3x4(m));
}
void gfxScnFrame::GetScale(GVec3<float>& out) const
{
    if (Node()) out = Node()->GetScale();
}
void gfxScnFrame::SetScale(const GVec3<float>& scale)
{
    if (Node()) Node()->SetScale(scale);
}

// Fixed-point forms: convert, then the float form.
void gfxScnFrame::GetLocalPos(GVec3<TFix>& out) const
{
    if (Node()) out = X(Node()->GetLocalPos());
}
void gfxScnFrame::GetLocalPosRot(GPosQuat<TFix>& out) const
{
    if (Node()) out = GPosQuat<TFix>(X(Node()->GetLocalPos()), X(Node()->GetLocalRot()));
}
void gfxScnFrame::GetLocalTransform(GMat3x4<TFix>& out) const
{
    // The float form leaves its output untouched when there is no node. Without this test, a
    // matrix that nothing had filled would be converted and written to "out".
    if (!Node()) return;
    GMat3x4<float> m;
    GetLocalTransform(m);
    out = X(m);
}
// F yields a float vector, so overload resolution picks the float form and the call does not come
// back here. The other fixed-point setters rely on the same rule.
void gfxScnFrame::SetLocalPos(const GVec3<TFix>& pos) { SetLocalPos(F(pos)); }
void gfxScnFrame::SetLocalRot(const numeric::TQuaternion<TFix>& rot) { SetLocalRot(F(rot)); }
void gfxScnFrame::SetLocalPosRot(const GPosQuat<TFix>& pq) { SetLocalPosRot(F(pq.p), F(pq.q)); }
void gfxScnFrame::SetLocalPosRot(const GVec3<TFix>& pos, const numeric::TQuaternion<TFix>& rot)
{
    SetLocalPosRot(F(pos), F(rot));
}
void gfxScnFrame::SetLocalTransform(const GMat3x4<TFix>& m) { SetLocalTransform(F(m)); }
void gfxScnFrame::GetPos(GVec3<TFix>& out) const
{
    // Converted straight from the node, without a float temporary to fill first, so the one test
    // for a node is enough.
    if (Node()) out = X(Node()->GetGlobal().mPos);
}
void gfxScnFrame::GetPosRot(GPosQuat<TFix>& out) const
{
    if (Node()) out = GPosQuat<TFix>(X(Node()->GetGlobal().mPos), X(Node()->GetGlobalRot()));
}
void gfxScnFrame::GetTransform(GMat3x4<TFix>& out) const
{
    // The global transform becomes a float matrix first, and only then are its 12 elements
    // converted.
    if (Node()) out = X(gfx::ToMat3x4(Node()->GetGlobal()));
}
void gfxScnFrame::SetPos(const GVec3<TFix>& pos) { SetPos(F(pos)); }
void gfxScnFrame::SetRot(const numeric::TQuaternion<TFix>& rot) { SetRot(F(rot)); }
void gfxScnFrame::SetPosRot(const GPosQuat<TFix>& pq) { SetPosRot(F(pq.p), F(pq.q)); }
void gfxScnFrame::SetPosRot(const GVec3<TFix>& pos, const numeric::TQuaternion<TFix>& rot)
{
    SetPosRot(F(pos), F(rot));
}
void gfxScnFrame::SetTransform(const GMat3x4<TFix>& m) { SetTransform(F(m)); }
void gfxScnFrame::GetScale(GVec3<TFix>& out) const
{
    if (Node()) out = X(Node()->GetScale());
}
void gfxScnFrame::SetScale(const GVec3<TFix>& scale) { SetScale(F(scale)); }

vyn::HashString<vyn::CHStrMgrNS> gfxScnDummy::GetName() const
{
    return mObject ? mObject->GetName() : vyn::HashString<vyn::CHStrMgrNS>();
}

gfxScnGrp gfxScnDummy::GetParentGroup() const { return gfxScnGrp(mObject ? mObject->GetGroup() : nullptr); }

void gfxScnFrame::CreateDbgInspector() const
{
    // The result is dropped on purpose; the cast to void marks that.
    if (mObject) (void)mObject->CreateDbgInspector();
}

gfxFrameDbgInfo gfxScnFrame::CreateDbgInfo() const
{
    return gfxFrameDbgInfo(mObject ? mObject->CreateDbgInfo() : nullptr);
}

} // namespace qor
