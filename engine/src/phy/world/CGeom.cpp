/*
 * Keeps one collision shape placed in the world: its pose, the move it is making and the bounding
 * volume that follows from both. A shape point passes through mS2P into the geom's frame and then
 * through mPQ into the world. MovePQ sets a target and a time and SyncMoved walks towards it,
 * while SetPQ and ChangePivot jump and cancel the move. These changes end in SetDirtyBV, which
 * voids the cached volume and tells the universe holding the geom, if there is one. The phyGeom
 * methods at the end reach the same geom through a handle.
 */
#include "phy/world/CGeom.h"

#include <cmath>

#include "phy/base/QuatProduct.h"
#include "phy/col/ColVec.h"
#include "vyn/mem/memory.h"

namespace qor::phy {

using col::vec::operator+;
using col::vec::operator-;
using col::vec::operator*;
using Q = numeric::TQuaternion<float>;

// The quaternion must have unit length, as the formula does not divide by its norm. With q = (0,
// 0, 0.7071, 0.7071), a quarter turn about z, m(0, 0) is 0 and m(1, 0) is 1, so x turns into y.
// The translation goes into column 3.
GMat3x4<float> ToMatrix(const TPosQuatPhy& pq)
{
    const float x = pq.q.x, y = pq.q.y, z = pq.q.z, w = pq.q.w;
    GMat3x4<float> m{};
    m(0, 0) = 1 - 2 * (y * y + z * z);
    m(0, 1) = 2 * (x * y - z * w);
    m(0, 2) = 2 * (x * z + y * w);
    m(1, 0) = 2 * (x * y + z * w);
    m(1, 1) = 1 - 2 * (x * x + z * z);
    m(1, 2) = 2 * (y * z - x * w);
    m(2, 0) = 2 * (x * z - y * w);
    m(2, 1) = 2 * (y * z + x * w);
    m(2, 2) = 1 - 2 * (x * x + y * y);
    m(0, 3) = pq.p.x;
    m(1, 3) = pq.p.y;
    m(2, 3) = pq.p.z;
    return m;
}

namespace {

float Dot4(const Q& a, const Q& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

Q ScaledToUnit(const Q& a)
{
    const float s = 1.0f / std::sqrt(Dot4(a, a));
    return {a.x * s, a.y * s, a.z * s, a.w * s};
}

GMat3x4<float> Compose(const GMat3x4<float>& a, const GMat3x4<float>& b)
{
    GMat3x4<float> m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = j == 3 ? a(i, 3) : 0.0f;
            for (int k = 0; k < 3; ++k) s += a(i, k) * b(k, j);
            m(i, j) = s;
        }
    return m;
}

} // namespace

TPosQuatPhy Blend(const TPosQuatPhy& a, const TPosQuatPhy& b, float f)
{
    Q qb = b.q;
    // Negating qb keeps the rotation and picks the shorter arc. It also keeps the dot product at
    // zero or above, so for unit inputs the mix never gets shorter than 0.7071 and ScaledToUnit
    // has a length to divide by.
    if (Dot4(a.q, qb) < 0.0f) qb = {-qb.x, -qb.y, -qb.z, -qb.w};
    const Q q{a.q.x + (qb.x - a.q.x) * f, a.q.y + (qb.y - a.q.y) * f, a.q.z + (qb.z - a.q.z) * f,
              a.q.w + (qb.w - a.q.w) * f};
    return {a.p + (b.p - a.p) * f, ScaledToUnit(q)};
}

GVec3<float> RotationVelocity(const Q& a, const Q& b, float t)
{
    float d = Dot4(a, b);
    // q and -q are one rotation: an angle of pi here would be a phantom spin.
    if (std::fabs(std::fabs(d) - 1.0f) <= 1e-6f) return {0, 0, 0};
    d = std::fmin(1.0f, std::fmax(-1.0f, d));
    float angle = 2.0f * std::acos(d);
    const Q r = quat::Mul(b, quat::Conj(a));
    GVec3<float> axis = GVec3<float>{r.x, r.y, r.z} * (1.0f / std::sqrt(1.0f - d * d));
    // Beyond half a turn the other way round is shorter: d = -0.7071 gives 270 degrees, which
    // becomes 90 about the opposite axis.
    if (angle > 3.14159265f) {
        angle = 2.0f * 3.14159265f - angle;
        axis = -axis;
    }
    return axis * (angle / t);
}

CGeom::CGeom(IShape* shape, const TPosQuatPhy& s2p)
    : mShape(shape), mS2P(s2p), mS2PMatrix(ToMatrix(s2p)), mPQ{{0, 0, 0}, {0, 0, 0, 1}}, mPrevPQ(mPQ), mTargetPQ(mPQ),
      mWeak(vyn::mem::New<GWeakObj<CGeom>>())
{
    mWeak->AddRef();
    mWeak->mObject = this;
    mWeak->mEntity = this;
    mCOP = TCollidableObjectParams::Defaults(mWeak->mUID);
    mBV = col::GAABB<3u>{{0, 0, 0}, {0, 0, 0}};
}

CGeom::~CGeom()
{
    mWeak->Clear();
    mWeak->Release();
}

CGeomManagedShape::~CGeomManagedShape()
{
    if (mManager) (void)mManager->ReleaseShape(mShapeId);
}

void CGeom::Init(IEntity* parent, const TPosQuatPhy& pose, int flags)
{
    mParent = parent;
    mPQ = mPrevPQ = pose;
    mFlags = flags;
    mLastDt = mMoveTime = 0.0f;
    mDirtyBV = true;
}

IGeomHost* CGeom::GetHost() const
{
    return mParent && mParent->GetEntityType() == eEntityUniverse ? static_cast<IGeomHost*>(mParent) : nullptr;
}

namespace {
// The world files geoms by their enabled state and flags: a change takes
// the geom out and puts it back.
template <class T> void Refile(CGeom& g, T& field, T value)
{
    // RemoveEntity must run while the old value is in place, since it reads mFlags to decide
    // whether the boundary count drops; AddEntity then files by the new value. With the field
    // written first, a geom just given eBoundary would lower a count it never raised.
    if (field == value) return;
    IGeomHost* host = g.GetHost();
    if (host) host->RemoveEntity(&g);
    field = value;
    if (host) host->AddEntity(&g);
}
} // namespace

void CGeom::SetEnabled(bool enabled) { Refile(*this, mEnabled, enabled); }

void CGeom::SetFlags(int flags) { Refile(*this, mFlags, flags); }

void CGeom::SetDirtyBV()
{
    // The mark comes before the notice, because the universe may call GetBV at once and would
    // otherwise include the old volume.
    mDirtyBV = true;
    if (IGeomHost* host = GetHost()) host->NotifyEntityDirtyBV(this);
}

bool CGeom::IsFrozen() const
{
    if (mParent && mParent->GetEntityType() == eEntityRigid)
        return static_cast<const IGeomCarrier*>(mParent)->IsFrozen();
    return mMoveTime <= 0.0f;
}

GMat3x4<float> CGeom::GetTransformS2W() const { return Compose(ToMatrix(mPQ), mS2PMatrix); }

GMat3x4<float> CGeom::TrailTransformS2W(float f) const
{
    TPosQuatPhy pose = mPQ;
    if (mLastDt > 0.0f) pose = f <= 0.0f ? mPrevPQ : (f >= 1.0f ? mPQ : Blend(mPrevPQ, mPQ, f));
    return Compose(ToMatrix(pose), mS2PMatrix);
}

TPosQuatPhy CGeom::PredictPQ(float dt) const
{
    if (!(mMoveTime > 0.0f)) return mPQ;
    const float f = dt / mMoveTime;
    return f <= 0.0f ? mPQ : (f >= 1.0f ? mTargetPQ : Blend(mPQ, mTargetPQ, f));
}

GMat3x4<float> CGeom::PredictTransformS2W(float dt) const { return Compose(ToMatrix(PredictPQ(dt)), mS2PMatrix); }

GVec3<float> CGeom::PredictCenterCCD(float dt) const
{
    if (!GetHost()) return PredictPos(dt);
    return col::vec::ToWorld(PredictTransformS2W(dt), mShape->ComputeLocalCoM());
}

void CGeom::ComputeVelAndVelRot(GVec3<float>& v, GVec3<float>& w) const
{
    // A rigid parent's own velocities win, then the pending move, then the last step taken. A move
    // from x = 0 to x = 3 in 0.5 gives 6.
    if (mParent && mParent->GetEntityType() == eEntityRigid) {
        const auto* rigid = static_cast<const IGeomCarrier*>(mParent);
        v = rigid->GetVel();
        w = rigid->GetVelRot();
        return;
    }
    if (mMoveTime > 0.0f) {
        v = (mTargetPQ.p - mPQ.p) * (1.0f / mMoveTime);
        w = RotationVelocity(mPQ.q, mTargetPQ.q, mMoveTime);
    } else if (mLastDt > 0.0f) {
        v = (mPQ.p - mPrevPQ.p) * (1.0f / mLastDt);
        w = RotationVelocity(mPrevPQ.q, mPQ.q, mLastDt);
    } else {
        v = w = {0, 0, 0};
    }
}

GVec3<float> CGeom::ComputeVel() const
{
    GVec3<float> v, w;
    ComputeVelAndVelRot(v, w);
    return v;
}

GVec3<float> CGeom::ComputeVelRot() const
{
    GVec3<float> v, w;
    ComputeVelAndVelRot(v, w);
    return w;
}

float CGeom::ComputeVelUpperBound() const
{
    GVec3<float> v, w;
    ComputeVelAndVelRot(v, w);
    return std::sqrt(col::vec::LengthSq(v) + col::vec::LengthSq(w));
}

GVec3<float> CGeom::ComputeVelAtGlobalPoint(const GVec3<float>& p) const
{
    GVec3<float> v, w;
    ComputeVelAndVelRot(v, w);
    return v + col::vec::Cross(w, p - mPQ.p);
}

void CGeom::ComputeBV(col::TSimpleBV3& out) const
{
    // A moving geom gets a sphere swept over the rest of its move, since turning on the way does
    // not change a sphere. Centres within 0.001 of each other (1e-6 squared) collapse to one
    // sphere; a resting geom gets a box.
    if (mMoveTime > 0.0f) {
        const GVec3<float> c0 = PredictCenterCCD(0.0f), c1 = PredictCenterCCD(mMoveTime);
        if (col::vec::LengthSq(c0 - c1) <= 1e-6f)
            out = col::GSphere<3u>{c1, mShape->mOuterRadius};
        else
            out = col::TSweptSphere3{c0, c1, mShape->mOuterRadius};
        return;
    }
    col::GAABB<3u> box;
    mShape->ComputeAABB(GetTransformS2W(), box);
    out = box;
}

const col::TSimpleBV3& CGeom::GetBV()
{
    if (mDirtyBV) {
        ComputeBV(mBV);
        mDirtyBV = false;
    }
    return mBV;
}

// Cuts the swept sphere down to the part between t0 and t1: with mMoveTime 2, times 0.5 and 1 keep
// the path from a quarter to a half. Other volumes come back whole.
col::TSimpleBV3 CGeom::PredictBV(float t0, float t1)
{
    (void)GetBV();
    if (mMoveTime > 0.0f && mBV.GetKind() == col::TSimpleBV3::eSweptSphere) {
        const col::TSweptSphere3& s = mBV.Swept();
        const float a = std::fmin(std::fmax(t0, 0.0f), mMoveTime);
        const float b = t1 < t0 ? t0 : std::fmin(t1, mMoveTime);
        const GVec3<float> pa = s.mP0 + (s.mP1 - s.mP0) * (a / mMoveTime);
        const GVec3<float> pb = s.mP0 + (s.mP1 - s.mP0) * (b / mMoveTime);
        if (col::vec::LengthSq(pa - pb) <= 1e-6f) return col::GSphere<3u>{pb, s.mRadius};
        return col::TSweptSphere3{pa, pb, s.mRadius};
    }
    return mBV;
}

bool CGeom::ProjectSphereSet(unsigned count, const GVec3<float>* centres, unsigned radiusCount, const float* radii,
                             col::TProjectionData* out) const
{
    return mShape->ProjectSphereSet(GetTransformS2W(), count, centres, radiusCount, radii, out);
}

void CGeom::ChangePivot(const TPosQuatPhy& pose)
{
    // The shape's world placement is taken from the old mPQ and mS2P before either changes, then
    // expressed in the new frame. Without rotation, a shape at x = 1 whose pivot moves to x = 3
    // gets mS2P.p.x = -2 and stays put.
    const GVec3<float> worldPos = mPQ.p + Rotate(mPQ.q, mS2P.p);
    const Q worldRot = quat::Mul(mPQ.q, mS2P.q);
    mS2P.p = RotateInv(pose.q, worldPos - pose.p);
    mS2P.q = ScaledToUnit(quat::Mul(quat::Conj(pose.q), worldRot));
    mS2PMatrix = ToMatrix(mS2P);
    mPQ = mPrevPQ = pose;
    mLastDt = mMoveTime = 0.0f;
    SetDirtyBV();
}

void CGeom::SyncMoved(float dt)
{
    mPrevPQ = mPQ;
    if (mMoveTime > 0.0f) {
        mLastDt = dt;
        if (dt < mMoveTime) {
            // Shortening mMoveTime along with the distance keeps the speed even: 0 to 10 in 1 with
            // dt 0.25 stands at 2.5 with 0.75 left, and 7.5 / 0.75 is 10 again.
            mPQ = Blend(mPQ, mTargetPQ, dt / mMoveTime);
            mMoveTime -= dt;
        } else {
            mPQ = mTargetPQ;
            mMoveTime = 0.0f;
        }
    } else {
        mLastDt = 0.0f;
    }
    SetDirtyBV();
}

void CGeom::SetPQ(const TPosQuatPhy& pose)
{
    mPQ = mPrevPQ = pose;
    mLastDt = mMoveTime = 0.0f;
    SetDirtyBV();
}

// Leaves mPQ where it is; SyncMoved brings it to the target. The time must be above zero for the
// target to be followed.
void CGeom::MovePQ(const TPosQuatPhy& pose, float time)
{
    mTargetPQ = pose;
    mMoveTime = time;
    SetDirtyBV();
}

CGeom* CGeom::GetImp(const phyGeom& handle) { return handle.Get(); }

} // namespace qor::phy

namespace qor {

bool phyGeom::Destroy()
{
    phy::CGeom* g = Get();
    if (!g) return false;
    // A geom carried by a rigid body has no host and cannot be destroyed from here. RemoveEntity
    // needs the geom whole, as it reads its flags and proxy.
    phy::IGeomHost* host = g->GetHost();
    if (!host) return false;
    host->RemoveEntity(g);
    // The geom's own reference goes with it; this handle's last.
    mBlock.reset();
    vyn::mem::Delete(g);
    return true;
}

GPosQuat<float> phyGeom::GetPQ() const { return IsOk() ? Get()->mPQ : GPosQuat<float>{{0, 0, 0}, {0, 0, 0, 1}}; }
void phyGeom::SetPQ(const GPosQuat<float>& pose) const
{
    if (IsOk()) Get()->SetPQ(pose);
}
void phyGeom::MovePQ(const GPosQuat<float>& pose, float time) const
{
    if (IsOk()) Get()->MovePQ(pose, time);
}
void phyGeom::SyncMoved(float dt) const
{
    if (IsOk()) Get()->SyncMoved(dt);
}
int phyGeom::GetFlags() const { return IsOk() ? Get()->mFlags : 0; }
void phyGeom::SetFlags(int flags) const
{
    if (IsOk()) Get()->SetFlags(flags);
}
void phyGeom::SetEnabled(bool enabled) const
{
    if (IsOk()) Get()->SetEnabled(enabled);
}
void phyGeom::SetMaterial(int material) const
{
    if (IsOk()) Get()->mMaterial = material;
}
int phyGeom::GetMaterial() const { return IsOk() ? Get()->mMaterial : 0; }
phyGeom phyGeom::As(phy::IShape::EType type) const
{
    return IsOk() && Get()->mShape->GetType() == type ? *this : phyGeom();
}

} // namespace qor
