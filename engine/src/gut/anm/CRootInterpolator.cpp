/*
 * Moves a frame's node to a target pose over a given time. The setters store a target position and
 * rotation, each with its own milliseconds left, and Update covers a share of the remaining way
 * from wherever the node stands, so no start pose is kept. Once a time has run out, each update
 * puts the node right on the target. gutRootInterp is a handle that forwards to such a controller
 * and does without it when empty.
 */
#include "gut/anm/CRootInterpolator.h"

#include <cmath>

#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScnFrame.h"
#include "vyn/mem/memory.h"

namespace qor {

using gfx::TQuatf;
using gfx::TVec3f;

namespace {

TVec3f Cross(const TVec3f& a, const TVec3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// `v` at unit length; false (v left) when it has no usable length.
bool Normalise(TVec3f& v)
{
    const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // Written as a negated comparison so that a NaN length is refused too; the second test refuses
    // a length that overflowed to infinity.
    if (!(n > 1e-12f) || !std::isfinite(n)) return false;
    v = {v.x / n, v.y / n, v.z / n};
    return true;
}

TQuatf NormaliseQuat(const TQuatf& q)
{
    const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return n > 0.0f ? TQuatf{q.x / n, q.y / n, q.z / n, q.w / n} : gfx::kIdentityQuat;
}

// The fraction of the remaining way that an update of ms covers, counting
// the time down.
float Step(int ms, int& left)
{
    if (ms < left) {
        // A share of what is left gives an even speed: with 100 ms left and updates of 25, the
        // shares are 25/100, 25/75, 25/50 and then 1, each a quarter of the whole way.
        const float f = static_cast<float>(ms) / static_cast<float>(left);
        left -= ms;
        return f;
    }
    // Also the path for a time of 0, which makes the pose jump to its target in one update.
    left = 0;
    return 1.0f;
}

} // namespace

void CRootInterpolator::RegisterFrame(gfx::CScnFrame* frame)
{
    mFrame = frame;
    gfx::CHierarchyNode* node = frame ? frame->GetNode() : nullptr;
    if (!node) return;
    // The node's present pose becomes the target with no time left, so the node stays put until a
    // setter gives a new one.
    mPos = node->GetGlobal().mPos;
    mRot = node->GetGlobalRot();
    mPosTime = 0;
    mRotTime = 0;
}

void CRootInterpolator::Update(int ms)
{
    gfx::CHierarchyNode* node = mFrame ? mFrame->GetNode() : nullptr;
    if (!node) return;
    const TVec3f p = node->GetGlobal().mPos;
    const float f = Step(ms, mPosTime);
    const float k = 1.0f - f;
    node->SetGlobalPos(TVec3f{k * p.x + f * mPos.x, k * p.y + f * mPos.y, k * p.z + f * mPos.z});

    const TQuatf q = node->GetGlobalRot();
    const float g = Step(ms, mRotTime);
    TQuatf r = mRot;
    // A quaternion and its negative are the same rotation; a negative dot product means the blend
    // would go the long way round, so the target's sign is flipped.
    if (q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w < 0.0f) r = {-r.x, -r.y, -r.z, -r.w};
    // A component-wise blend shortens the quaternion, so it is brought back to unit length before
    // the node gets it.
    node->SetGlobalRot(NormaliseQuat(
        TQuatf{q.x + g * (r.x - q.x), q.y + g * (r.y - q.y), q.z + g * (r.z - q.z), q.w + g * (r.w - q.w)}));
}

void CRootInterpolator::SetPos(const TVec3f& position, int ms)
{
    mPos = position;
    mPosTime = ms;
}

void CRootInterpolator::SetRot(const TQuatf& rotation, int ms)
{
    mRot = rotation;
    mRotTime = ms;
}

void CRootInterpolator::SetPosRot(const TVec3f& position, const TQuatf& rotation, int ms)
{
    SetPos(position, ms);
    SetRot(rotation, ms);
}

void CRootInterpolator::SetToLookAt(const TVec3f& eye, const TVec3f& target, const TVec3f& up, int ms)
{
    // The view matrix of this pose, inverted, is the pose itself: its
    // rotation has the columns X, Y, Z and its translation is the eye.
    TVec3f z{eye.x - target.x, eye.y - target.y, eye.z - target.z};
    const bool hasZ = Normalise(z);
    TVec3f x = Cross(up, z);
    // With the eye on the target, or up parallel to the view direction, there are no axes to
    // build: the former target rotation stays, while the position and both times are still set
    // below.
    if (hasZ && Normalise(x)) {
        // Already of unit length, since z and x are unit vectors at right angles.
        const TVec3f y = Cross(z, x);
        GMat3x3<float> m;
        m(0, 0) = x.x, m(1, 0) = x.y, m(2, 0) = x.z;
        m(0, 1) = y.x, m(1, 1) = y.y, m(2, 1) = y.z;
        m(0, 2) = z.x, m(1, 2) = z.y, m(2, 2) = z.z;
        mRot = NormaliseQuat(gfx::MatrixToQuat(m));
    }
    mPos = eye;
    mPosTime = ms;
    mRotTime = ms;
}

// A controller of another class gives an empty handle, so a handle that holds something can be
// used as a CRootInterpolator.
gutRootInterp::gutRootInterp(gfx::IRootController* controller)
    : gfxHandle(controller && controller->GetType() == CRootInterpolator::GetClassType() ? controller : nullptr)
{}

CRootInterpolator* gutRootInterp::CreateRootController() { return vyn::mem::New<CRootInterpolator>(); }

void gutRootInterp::SetPos(const TVec3f& position, int ms)
{
    if (mObject) Interp()->SetPos(position, ms);
}

void gutRootInterp::SetRot(const TQuatf& rotation, int ms)
{
    if (mObject) Interp()->SetRot(rotation, ms);
}

void gutRootInterp::SetPosRot(const TVec3f& position, const TQuatf& rotation, int ms)
{
    if (mObject) Interp()->SetPosRot(position, rotation, ms);
}

void gutRootInterp::SetToLookAt(const TVec3f& eye, const TVec3f& target, const TVec3f& up, int ms)
{
    if (mObject) Interp()->SetToLookAt(eye, target, up, ms);
}

TVec3f gutRootInterp::GetPos() const { return mObject ? Interp()->GetPos() : TVec3f{0.0f, 0.0f, 0.0f}; }

TQuatf gutRootInterp::GetRot() const { return mObject ? Interp()->GetRot() : gfx::kIdentityQuat; }

void gutRootInterp::GetPosRot(TVec3f& position, TQuatf& rotation) const
{
    // On an empty handle both outputs keep what the caller had in them.
    if (!mObject) return;
    position = Interp()->GetPos();
    rotation = Interp()->GetRot();
}

} // namespace qor
