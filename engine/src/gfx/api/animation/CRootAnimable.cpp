/*
 * Moves an object through the world by the root displacement of its animation controller.
 * RegisterFrame takes the object's world pose as the start; each Update composes the displacement
 * onto the stored pose, lets Synchronize give way to a pose set from outside, and writes the
 * result to the node. The handle class at the end gives callers read access to that pose.
 */
#include "gfx/api/animation/CRootAnimable.h"

#include <cmath>

#include "gfx/api/CScnObj.h"
#include "vyn/mem/memory.h"

namespace qor::gfx {

namespace {

constexpr float kMoved = 0.001f;

bool Differs(float a, float b) { return std::fabs(a - b) > kMoved; }

TQuatf Normalised(const TQuatf& q)
{
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A quaternion of length 0 has no direction to keep, so it becomes the identity instead of a
    // division by zero.
    return n > 0.0f ? TQuatf{q.x / n, q.y / n, q.z / n, q.w / n} : kIdentityQuat;
}

} // namespace

void CRootAnimable::RegisterFrame(CScnFrame* frame)
{
    CScnObj* object = frame && frame->GetType() == eFrameType_Object ? static_cast<CScnObj*>(frame) : nullptr;
    // Registering the same object again must not reset the pose gathered so far.
    if (object == mObj) return;
    mObj = object;
    CHierarchyNode* node = object ? object->GetNode() : nullptr;
    if (!node) {
        mPos = TVec3f{0.0f, 0.0f, 0.0f};
        mRot = kIdentityQuat;
        return;
    }
    mPos = node->GetGlobal().mPos;
    mRot = node->GetGlobalRot();
}

CScnFrame* CRootAnimable::GetFrame() { return mObj; }
const CScnFrame* CRootAnimable::GetFrame() const { return mObj; }

void CRootAnimable::Update(int ms)
{
    (void)ms;
    IAnimController* controller = mObj ? mObj->GetAnimController() : nullptr;
    CHierarchyNode* node = mObj ? mObj->GetNode() : nullptr;
    if (!controller || !node) return;
    TAffinef pose;
    pose.mRot = QuatToMatrix(mRot);
    pose.mPos = mPos;
    GMat3x4<float> d;
    controller->GetRootDisplacement(d);
    const TAffinef next = Compose(pose, FromMat3x4(d));
    TVec3f position = next.mPos;
    // The rotation feeds the next update, so without normalising, the rounding of repeated matrix
    // conversions would build up.
    TQuatf rotation = Normalised(MatrixToQuat(next.mRot));
    Synchronize(position, rotation);
    node->SetGlobal(position, rotation);
}

// mPos and mRot still hold the last recorded pose when the node is compared with them. If (0, 0,
// 0) was recorded, the animation asks for (0, 0, 1) and the node now stands at (5, 0, 0), then (5,
// 0, 0) is kept and this step's movement is dropped. Position and rotation are judged separately.
void CRootAnimable::Synchronize(TVec3f& position, TQuatf& rotation)
{
    // The object's world pose is compared, so objects under a parent are
    // judged where they are drawn, as the pose is recorded and written.
    CHierarchyNode* node = mObj ? mObj->GetNode() : nullptr;
    if (node) {
        const TVec3f p = node->GetGlobal().mPos;
        const TQuatf q = node->GetGlobalRot();
        if (Differs(p.x, mPos.x) || Differs(p.y, mPos.y) || Differs(p.z, mPos.z)) position = p;
        if (Differs(q.x, mRot.x) || Differs(q.y, mRot.y) || Differs(q.z, mRot.z) || Differs(q.w, mRot.w)) rotation = q;
    }
    mPos = position;
    mRot = rotation;
}

} // namespace qor::gfx

namespace qor {

namespace {

// Other controller types become null here, which is what makes the unchecked cast in AnimableOf
// valid.
gfx::IRootController* OnlyAnimables(gfx::IRootController* c)
{
    return c && c->GetType() == gfx::CRootAnimable::GetClassType() ? c : nullptr;
}

const gfx::CRootAnimable* AnimableOf(gfx::IRootController* c) { return static_cast<const gfx::CRootAnimable*>(c); }

} // namespace

gfxRootAnimable::gfxRootAnimable(gfx::IRootController* controller) : gfxHandle(OnlyAnimables(controller)) {}

gfx::IRootController* gfxRootAnimable::CreateRootController() { return vyn::mem::New<gfx::CRootAnimable>(); }

gfx::TVec3f gfxRootAnimable::GetPos() const
{
    return mObject ? AnimableOf(mObject)->GetPos() : gfx::TVec3f{0.0f, 0.0f, 0.0f};
}

gfx::TQuatf gfxRootAnimable::GetRot() const { return mObject ? AnimableOf(mObject)->GetRot() : gfx::kIdentityQuat; }

void gfxRootAnimable::GetPosRot(gfx::TVec3f& position, gfx::TQuatf& rotation) const
{
    position = GetPos();
    rotation = GetRot();
}

} // namespace qor
