/*
 * Holds the motion state of a rigid body about its centre of mass and keeps the attached geom's
 * pose in step with it. Impulses and position corrections are first gathered in accumulators, then
 * applied together to velocity or pose. Angular response uses a cached world inverse inertia,
 * which must be rebuilt after the orientation changes; SyncAll does that and passes the pose to
 * the geom. The pivot is stored as an offset in body axes, so callers can work with it while the
 * body moves about its centre of mass. Bodies that stay quiet are counted towards freezing, and
 * frozen ones skip integration.
 */
#include "phy/constraints/Rigid.h"

#include <cmath>

#include "phy/base/QuatProduct.h"
#include "phy/col/ColVec.h"
#include "vyn/mem/memory.h"

namespace qor::phy {

using namespace col::vec;
using Q = numeric::TQuaternion<float>;

namespace {
bool Finite(float x) { return std::isfinite(x); }

Q NormalisedOrIdentity(const Q& q)
{
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Written as a negation so that a NaN length also yields the identity.
    if (!(l > 0.0f)) return {0, 0, 0, 1};
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

// q turned by the small rotation vector r (first order).
Q Turned(const Q& q, const GVec3<float>& r)
{
    // Multiplying from the left makes r a world-space rotation. From the identity, r = (0, 0, 0.1)
    // gives (0, 0, 0.05, 1) before scaling, a turn of about 0.0999 rad; without the scaling the
    // length would grow with every step.
    const Q d = quat::Mul(Q{r.x, r.y, r.z, 0.0f}, q);
    return NormalisedOrIdentity(Q{q.x + 0.5f * d.x, q.y + 0.5f * d.y, q.z + 0.5f * d.z, q.w + 0.5f * d.w});
}

// Cofactors over the determinant; the caller must have ruled out a zero det, as SetLocalInertia
// does.
TMat3 Inverse(const TMat3& a, float det)
{
    TMat3 r;
    const auto& m = a.m;
    r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}
} // namespace

TMat3 TMat3::Diagonal(float a, float b, float c)
{
    TMat3 r;
    r.m[0][0] = a;
    r.m[1][1] = b;
    r.m[2][2] = c;
    return r;
}

float TMat3::Determinant() const
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

CRigid::CRigid(IRigidOwner* owner) : mOwner(owner), mWeak(vyn::mem::New<GWeakObj<CRigid>>())
{
    // The body holds its own reference on the weak object, which the destructor releases.
    mWeak->AddRef();
    mWeak->mObject = this;
    mWeak->mEntity = this;
}

CRigid::~CRigid()
{
    // The body owns its geom. The weak object is cleared before the release, since other holders
    // may keep it alive longer than the body.
    if (mGeom) vyn::mem::Delete(mGeom);
    mWeak->Clear();
    mWeak->Release();
}

phyEntity CRigid::GetEntityAPI() { return phyEntity(eEntityRigid, mWeak, this); }

std::uint32_t CRigid::GetUID() const { return mWeak->mUID; }

// Refuses zero, negative, infinite and NaN masses and changes nothing then. With scaleInertia,
// going from mass 2 to 6 triples every inertia entry, and SetLocalInertia renews the inverses.
bool CRigid::SetMass(float mass, bool scaleInertia)
{
    if (!Finite(mass) || !(mass > 0.0f)) return false;
    if (scaleInertia) {
        const float f = mass / mMass;
        TMat3 inertia = mLocalInertia;
        for (auto& row : inertia.m)
            for (float& x : row) x *= f;
        mMass = mass;
        mInvMass = 1.0f / mass;
        (void)SetLocalInertia(inertia);
        return true;
    }
    mMass = mass;
    mInvMass = 1.0f / mass;
    return true;
}

// Checks everything before the first write, so a refused tensor leaves the old inertia and its
// inverses in force.
bool CRigid::SetLocalInertia(const TMat3& inertia)
{
    for (const auto& row : inertia.m)
        for (float x : row)
            if (!Finite(x)) return false;
    const float det = inertia.Determinant();
    // Cubing the largest diagonal entry makes the test independent of units. Diagonal (2, 2, 2)
    // has determinant 8 against a bound of 8e-9 and passes; (1, 1, 0) has 0 and fails.
    float scale = 0.0f;
    for (int i = 0; i < 3; ++i) scale = std::fmax(scale, std::fabs(inertia.m[i][i]));
    // Singular relative to its own size: no rotation could be solved.
    if (!(scale > 0.0f) || !(std::fabs(det) > 1e-9f * scale * scale * scale) || !Finite(det)) return false;
    mLocalInertia = inertia;
    mLocalInvInertia = Inverse(inertia, det);
    UpdateWorldInertia();
    return true;
}

void TransformInertia(TMat3& out, const TMat3& inertia, const TPosQuatPhy& pose, float mass)
{
    const GVec3<float> axes[3] = {Rotate(pose.q, GVec3<float>{1, 0, 0}), Rotate(pose.q, GVec3<float>{0, 1, 0}),
                                  Rotate(pose.q, GVec3<float>{0, 0, 1})};
    // R's columns are the turned axes: (R I R^T)_ij = sum_kl R_ik I_kl R_jl.
    auto r = [&](int i, int k) { return i == 0 ? axes[k].x : (i == 1 ? axes[k].y : axes[k].z); };
    const GVec3<float>& p = pose.p;
    const float pp[3] = {p.x, p.y, p.z};
    const float p2 = LengthSq(p);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) sum += r(i, k) * inertia.m[k][l] * r(j, l);
            // Parallel-axis term: mass 2 at p = (3, 0, 0) adds 18 to the yy and zz entries and
            // nothing to xx.
            out.m[i][j] = sum + mass * ((i == j ? p2 : 0.0f) - pp[i] * pp[j]);
        }
}

void CRigid::SetInertiaFromGeom()
{
    if (!mGeom) return;
    const GMat3x3<float> in = mGeom->mShape->ComputeLocalInertia(mMass);
    TMat3 t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t.m[i][j] = in(i, j);
    TMat3 body;
    TransformInertia(body, t, mGeom->mS2P, mMass);
    (void)SetLocalInertia(body);
}

// Takes the geom's current pose as the pivot and moves the body origin to the shape's centre of
// mass. The pose is copied first because ChangePivot comes last. Inertia is not touched here;
// SetInertiaFromGeom does that.
void CRigid::SetGeom(CGeom* geom)
{
    mGeom = geom;
    if (!geom) return;
    geom->mParent = this;
    const TPosQuatPhy pivot = geom->mPQ;
    mQuat = NormalisedOrIdentity(pivot.q);
    mPos = ToWorld(geom->GetTransformS2W(), geom->mShape->ComputeLocalCoM());
    mPivotOffset = RotateInv(mQuat, pivot.p - mPos);
    geom->ChangePivot({mPos, mQuat});
}

// com is given relative to the pivot, in the body's present axes. The pivot keeps its world
// position while the centre of mass moves.
void CRigid::ChangeCoM(const TPosQuatPhy& com)
{
    const GVec3<float> pivot = mPos + Rotate(mQuat, mPivotOffset);
    mPivotOffset = -RotateInv(com.q, com.p);
    // Needs the old orientation, so it has to come before mQuat is replaced.
    mPos = pivot + Rotate(mQuat, com.p);
    mQuat = NormalisedOrIdentity(quat::Mul(mQuat, com.q));
    if (mGeom) mGeom->ChangePivot({mPos, mQuat});
    SetInertiaFromGeom();
    // Still needed after SetInertiaFromGeom, which does nothing without a geom although mQuat has
    // changed.
    UpdateWorldInertia();
}

TPosQuatPhy CRigid::GetPivotPose() const { return {mPos + Rotate(mQuat, mPivotOffset), mQuat}; }

// Inverse of GetPivotPose: gives the centre of mass pose that puts the pivot at the given place.
TPosQuatPhy CRigid::CoMPoseForPivot(const TPosQuatPhy& pivot) const
{
    return {pivot.p - Rotate(pivot.q, mPivotOffset), pivot.q};
}

// The owner carries out the switch, so a change of state needs a valid mOwner; asking for the
// present state does nothing.
void CRigid::SetKinematic(bool kinematic)
{
    if (kinematic == IsKinematic()) return;
    if (kinematic)
        mOwner->MakeKinematic(this);
    else
        mOwner->MakeDynamic(this);
}

// Call this after any change of mQuat or mLocalInvInertia, or AccumulateImpulsesOnVel turns twists
// into spin with a stale tensor.
void CRigid::UpdateWorldInertia()
{
    // R * invI * R^T, column by column.
    TMat3 r;
    for (int j = 0; j < 3; ++j) {
        const GVec3<float> e = Unit(j);
        const GVec3<float> col = Rotate(mQuat, mLocalInvInertia * RotateInv(mQuat, e));
        r.m[0][j] = col.x;
        r.m[1][j] = col.y;
        r.m[2][j] = col.z;
    }
    mWorldInvInertia = r;
}

// Shifts the geom's pose into mPrevPQ before writing the new one. A second call without motion in
// between makes both equal and loses the previous pose.
void CRigid::SyncAll()
{
    UpdateWorldInertia();
    if (!mGeom) return;
    mGeom->mPrevPQ = mGeom->mPQ;
    mGeom->mPQ = {mPos, mQuat};
    mGeom->mDirtyBV = true;
}

// Gives the geom the pose it would reach after dt at the present velocity; the body itself does
// not move.
void CRigid::PredictGeom(float dt)
{
    if (!mGeom) return;
    mGeom->mTargetPQ = {mPos + mVel * dt, LengthSq(mVelRot) > 0.0f ? Turned(mQuat, mVelRot * dt) : mQuat};
    mGeom->mMoveTime = dt;
    mGeom->mDirtyBV = true;
}

void CRigid::ResetAccumulators() { mImpulse = mTwist = mPosCorrection = mRotCorrection = {0, 0, 0}; }

void CRigid::ApplyImpulseAt(const GVec3<float>& impulse, const GVec3<float>& point)
{
    if (IsImmovable()) return;
    mImpulse = mImpulse + impulse;
    // The lever arm runs from the centre of mass, so an impulse through mPos adds no twist.
    mTwist = mTwist + Cross(point - mPos, impulse);
}

void CRigid::AccumulateImpulsesOnVel()
{
    if (!IsImmovable()) {
        mVel = mVel + mImpulse * mInvMass;
        mVelRot = mVelRot + mWorldInvInertia * mTwist;
    }
    // Cleared for immovable bodies too, so nothing is left over for a later call.
    mImpulse = mTwist = {0, 0, 0};
}

void CRigid::ApplyVariation(const GVec3<float>& translation, const GVec3<float>& rotation)
{
    if (IsImmovable()) return;
    mPosCorrection = mPosCorrection + translation;
    mRotCorrection = mRotCorrection + rotation;
}

void CRigid::ApplyCorrections()
{
    if (!IsKinematic()) {
        mPos = mPos + mPosCorrection;
        if (LengthSq(mRotCorrection) > 0.0f) mQuat = Turned(mQuat, mRotCorrection);
    }
    mPosCorrection = mRotCorrection = {0, 0, 0};
}

// Dividing by 1 + drag * dt keeps damping stable for large steps: drag 2 with dt 0.5 halves the
// velocity, and no positive drag can reverse it.
void CRigid::IntegrateVel(float dt, const GVec3<float>& gravity, float linearDrag, float angularDrag)
{
    if (IsKinematic() || mFrozen) return;
    mVel = (mVel + gravity * dt) * (1.0f / (1.0f + linearDrag * dt));
    mVelRot = mVelRot * (1.0f / (1.0f + angularDrag * dt));
}

// Kinematic bodies are moved here as well, though IntegrateVel leaves their velocity alone.
void CRigid::IntegratePos(float dt)
{
    if (mFrozen) return;
    mPos = mPos + mVel * dt;
    if (LengthSq(mVelRot) > 0.0f) mQuat = Turned(mQuat, mVelRot * dt);
}

// Ignores its argument and uses the body's own step time, or mFallbackTime when that is not
// positive.
void CRigid::IntegratePosCCD(float) { IntegratePos(mStepTime > 0.0f ? mStepTime : mFallbackTime); }

// Limits are squared speeds. Speed 10 with maxLinSq 25 is scaled by sqrt(25 / 100) = 0.5 to 5,
// direction unchanged.
void CRigid::ClampVelocities(float maxLinSq, float maxAngSq)
{
    const float l = LengthSq(mVel);
    if (l > maxLinSq) mVel = mVel * std::sqrt(maxLinSq / l);
    const float a = LengthSq(mVelRot);
    if (a > maxAngSq) mVelRot = mVelRot * std::sqrt(maxAngSq / a);
}

float CRigid::ComputeMotion() const { return LengthSq(mVel) + LengthSq(mVelRot); }

float CRigid::ComputeKineticEnergy() const
{
    // Spin is turned into body axes, where the inertia tensor stays constant.
    const GVec3<float> lw = RotateInv(mQuat, mVelRot);
    return 0.5f * mMass * LengthSq(mVel) + 0.5f * Dot(lw, mLocalInertia * lw);
}

float CRigid::ComputePotentialEnergy(const GVec3<float>& gravity) const { return -mMass * Dot(gravity, mPos); }

// Counts quiet steps in a row up to cap; one step at or above threshold starts over. Freezing
// itself is left to the caller.
void CRigid::CountRest(float threshold, unsigned cap)
{
    if (mFrozen || IsKinematic()) return;
    if (!mCanFreeze || ComputeMotion() >= threshold)
        mRestSteps = 0;
    else if (mRestSteps < cap)
        ++mRestSteps;
}

void CRigid::Freeze()
{
    mFrozen = true;
    mVel = mVelRot = {0, 0, 0};
}

void CRigid::Unfreeze()
{
    mFrozen = false;
    mRestSteps = 0;
}

// Wakes the body but leaves it six quiet steps short of stepsToFreeze: 60 gives 54, and 6 or less
// gives 0. A body that is awake keeps its count.
void CRigid::UnfreezeSlightly(unsigned stepsToFreeze)
{
    if (!mFrozen) return;
    mFrozen = false;
    mRestSteps = stepsToFreeze > 6 ? stepsToFreeze - 6 : 0;
}

// Only an awake, non-kinematic body wakes its neighbour.
void CRigid::PropagateUnfreezingTo(CRigid& other, unsigned stepsToFreeze) const
{
    if (!mFrozen && !IsKinematic()) other.UnfreezeSlightly(stepsToFreeze);
}

} // namespace qor::phy
