#include "phy/constraints/Contact.h"

#include <algorithm>
#include <cmath>

#include "phy/CGeom.h"
#include "phy/CRS.h"
#include "phy/Rigid.h"
#include "phy/col/ColVec.h"

namespace qor::phy {

using namespace col::vec;

CContact::CContact(const TContactSettings* settings, CRigid* a, CRigid* rigidB, CGeom* geomB)
    : mSettings(settings), mBodyA(a), mRigidB(rigidB), mGeomB(geomB), mPairKind(rigidB ? eRigidRigid : eRigidGeom)
{
}

namespace {
// Frame of body B: a rigid body's pose or a world geom's parent pose.
TPosQuatPhy FrameB(const CRigid* rigidB, const CGeom* geomB)
{
    return rigidB ? TPosQuatPhy{rigidB->mPos, rigidB->mQuat} : geomB->mPQ;
}
} // namespace

void CContact::TakePoints(const col::TContactManifold& m, TContactPointState* out, unsigned& count) const
{
    // The deepest points first, at most kMaxPoints of them.
    unsigned order[col::TContactManifold::kMaxPoints];
    const unsigned n = std::min(m.mNumPoints, col::TContactManifold::kMaxPoints);
    for (unsigned i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order, order + n, [&](unsigned x, unsigned y) { return m.mPoints[x].mDepth > m.mPoints[y].mDepth; });
    count = std::min(n, kMaxPoints);
    const TPosQuatPhy fb = FrameB(mRigidB, mGeomB);
    for (unsigned i = 0; i < count; ++i) {
        const col::TContactPoint& p = m.mPoints[order[i]];
        TContactPointState s;
        s.mPointA = p.mPointA;
        s.mPointB = p.mPointB;
        s.mMid = (p.mPointA + p.mPointB) * 0.5f;
        const float nl = Length(p.mNormal);
        s.mNormal = nl > 0.0f ? p.mNormal * (1.0f / nl) : GVec3<float>{0, 0, 1};
        s.mDepth = p.mDepth;
        s.mLocalA = RotateInv(mBodyA->mQuat, p.mPointA - mBodyA->mPos);
        s.mLocalB = RotateInv(fb.q, p.mPointB - fb.p);
        out[i] = s;
    }
}

void CContact::Reset(const col::TContactManifold& m) { TakePoints(m, mPoints, mNumPoints); }

void CContact::Persist(const col::TContactManifold& m, float distance)
{
    TContactPointState fresh[kMaxPoints];
    unsigned count = 0;
    TakePoints(m, fresh, count);
    const float d2 = distance * distance;
    for (unsigned i = 0; i < count; ++i) {
        for (unsigned j = 0; j < mNumPoints; ++j) {
            if (LengthSq(fresh[i].mLocalA - mPoints[j].mLocalA) <= d2) {
                fresh[i].mImpulseN = mPoints[j].mImpulseN;
                fresh[i].mImpulseT1 = mPoints[j].mImpulseT1;
                fresh[i].mImpulseT2 = mPoints[j].mImpulseT2;
                fresh[i].mAge = mPoints[j].mAge + 1;
                break;
            }
        }
    }
    // A manifold of one or two points (a hull on a face) cannot hold a body
    // up: points of the last step it left out stay while their two anchors
    // still touch, so a footing builds up over a few steps. Fuller
    // manifolds stand alone; kept points would only over-constrain them.
    const TPosQuatPhy fb = FrameB(mRigidB, mGeomB);
    const unsigned found = count;
    for (unsigned j = 0; j < mNumPoints && count < kMaxPoints && found < 3; ++j) {
        TContactPointState p = mPoints[j];
        bool matched = false;
        for (unsigned i = 0; i < count && !matched; ++i)
            matched = LengthSq(fresh[i].mLocalA - p.mLocalA) <= d2;
        if (matched)
            continue;
        const GVec3<float> wa = Rotate(mBodyA->mQuat, p.mLocalA) + mBodyA->mPos;
        const GVec3<float> wb = Rotate(fb.q, p.mLocalB) + fb.p;
        const float depth = Dot(wb - wa, p.mNormal);
        const GVec3<float> slip = (wb - wa) - p.mNormal * depth;
        if (depth < -distance || LengthSq(slip) > d2)
            continue;
        p.mPointA = wa;
        p.mPointB = wb;
        p.mMid = (wa + wb) * 0.5f;
        p.mDepth = depth;
        ++p.mAge;
        fresh[count++] = p;
    }
    for (unsigned i = 0; i < count; ++i)
        mPoints[i] = fresh[i];
    mNumPoints = count;
}

void CContact::ResetCachedImpulses(bool normal, bool friction)
{
    for (unsigned i = 0; i < mNumPoints; ++i) {
        if (normal)
            mPoints[i].mImpulseN = 0.0f;
        if (friction)
            mPoints[i].mImpulseT1 = mPoints[i].mImpulseT2 = 0.0f;
    }
}

bool CContact::Movable() const
{
    return mBodyA->GetInvMass() > 0.0f || (mRigidB && mRigidB->GetInvMass() > 0.0f);
}

GVec3<float> CContact::VelB(const GVec3<float>& p) const
{
    if (mRigidB)
        return mRigidB->VelAt(p);
    // A world geom that is not being moved stands still.
    if (!(mGeomB->mMoveTime > 0.0f) && !(mGeomB->mLastDt > 0.0f))
        return {0, 0, 0};
    return mGeomB->ComputeVelAtGlobalPoint(p);
}

void CContact::Apply(const GVec3<float>& impulse, const GVec3<float>& p)
{
    mBodyA->ApplyImpulseToVel(impulse, p);
    if (mRigidB)
        mRigidB->ApplyImpulseToVel(-impulse, p);
}

void CContact::ApplyCachedImpulses_Normal()
{
    if (!Movable())
        return;
    for (unsigned i = 0; i < mNumPoints; ++i) {
        const TContactPointState& p = mPoints[i];
        if (p.mAge != 0 && p.mImpulseN != 0.0f)
            Apply(p.mNormal * p.mImpulseN, p.mMid);
    }
}

float CContact::InvEffectiveMass(const GVec3<float>& p, const GVec3<float>& v) const
{
    float k = mBodyA->GetInvMass() * LengthSq(v);
    const GVec3<float> ra = Cross(p - mBodyA->mPos, v);
    k += Dot(ra, mBodyA->ApplyInvInertia(ra));
    if (mRigidB) {
        k += mRigidB->GetInvMass() * LengthSq(v);
        const GVec3<float> rb = Cross(p - mRigidB->mPos, v);
        k += Dot(rb, mRigidB->ApplyInvInertia(rb));
    }
    return k > 1e-12f ? 1.0f / k : 0.0f;
}

float CContact::ClampFriction(float candidate, float normalImpulse, float staticFriction, float dynamicFriction)
{
    const float staticBound = staticFriction * normalImpulse;
    if (std::fabs(candidate) <= staticBound)
        return candidate;
    const float slide = dynamicFriction * normalImpulse;
    return candidate < 0.0f ? -slide : slide;
}

void CContact::PreSolveVel()
{
    for (unsigned i = 0; i < mNumPoints; ++i) {
        TContactPointState& p = mPoints[i];
        const GVec3<float>& n = p.mNormal;
        p.mMassN = InvEffectiveMass(p.mMid, n);
        const GVec3<float> vrel = mBodyA->VelAt(p.mMid) - VelB(p.mMid);
        const float vn = Dot(vrel, n);
        const GVec3<float> t = vrel - n * vn;
        const float t2 = LengthSq(t);
        // Without sliding any tangent serves: static friction still holds.
        p.mTangent1 = t2 > 1e-6f ? t * (1.0f / std::sqrt(t2)) : AnyPerpendicular(n);
        p.mTangent2 = Cross(n, p.mTangent1);
        p.mMassT1 = InvEffectiveMass(p.mMid, p.mTangent1);
        p.mMassT2 = InvEffectiveMass(p.mMid, p.mTangent2);
        if (p.mAge == 0)
            p.mRestitutionBias = std::fmin(0.0f, mRestitution * vn);
    }
}

void CContact::SolveVel()
{
    // Two bodies that no impulse can move have nothing to solve.
    if (!Movable())
        return;
    for (unsigned i = 0; i < mNumPoints; ++i) {
        TContactPointState& p = mPoints[i];
        const GVec3<float>& n = p.mNormal;
        GVec3<float> vrel = mBodyA->VelAt(p.mMid) - VelB(p.mMid);
        const float bias = p.mAge == 0 ? p.mRestitutionBias : 0.0f;
        const float oldN = p.mImpulseN;
        p.mImpulseN = std::fmax(0.0f, oldN - p.mMassN * (Dot(vrel, n) + bias));
        const float dN = p.mImpulseN - oldN;
        if (dN != 0.0f) {
            Apply(n * dN, p.mMid);
            vrel = mBodyA->VelAt(p.mMid) - VelB(p.mMid);
        }
        const float oldT1 = p.mImpulseT1, oldT2 = p.mImpulseT2;
        p.mImpulseT1 = ClampFriction(oldT1 - p.mMassT1 * Dot(vrel, p.mTangent1), p.mImpulseN, mStaticFriction,
                                     mDynamicFriction);
        p.mImpulseT2 = ClampFriction(oldT2 - p.mMassT2 * Dot(vrel, p.mTangent2), p.mImpulseN, mStaticFriction,
                                     mDynamicFriction);
        const GVec3<float> f = p.mTangent1 * (p.mImpulseT1 - oldT1) + p.mTangent2 * (p.mImpulseT2 - oldT2);
        if (LengthSq(f) > 0.0f)
            Apply(f, p.mMid);
    }
}

void CContact::SolveShock()
{
    if (mNumPoints == 0)
        return;
    CRigid* moving = mBodyA;
    float sign = 1.0f;
    if (mRigidB) {
        if (mRigidB->mLayer == mBodyA->mLayer)
            return;
        if (mRigidB->mLayer > mBodyA->mLayer) {
            moving = mRigidB;
            sign = -1.0f;
        }
    }
    GVec3<float> mid{0, 0, 0}, n{0, 0, 0};
    for (unsigned i = 0; i < mNumPoints; ++i) {
        mid = mid + mPoints[i].mMid;
        n = n + mPoints[i].mNormal;
    }
    mid = mid * (1.0f / static_cast<float>(mNumPoints));
    const float nl = Length(n);
    if (!(nl > 0.0f) || moving->GetInvMass() <= 0.0f)
        return;
    n = n * (sign / nl);
    const GVec3<float> other = moving == mBodyA ? VelB(mid) : mBodyA->VelAt(mid);
    const float s = Dot(moving->VelAt(mid) - other, n);
    if (s >= 0.0f)
        return;
    const GVec3<float> r = Cross(mid - moving->mPos, n);
    const float k = moving->GetInvMass() + Dot(r, moving->ApplyInvInertia(r));
    if (!(k > 0.0f))
        return;
    moving->ApplyImpulseAt(n * (-s / k * mSettings->mShockFactor), moving->mPos);
    moving->AccumulateImpulsesOnVel();
}

void CContact::PreSolvePos()
{
    for (unsigned i = 0; i < mNumPoints; ++i)
        mPoints[i].mPosImpulse = 0.0f;
}

void CContact::SolvePos()
{
    if (!Movable())
        return;
    const float invA = mBodyA->GetInvMass();
    const float invB = mRigidB ? mRigidB->GetInvMass() : 0.0f;
    const TPosQuatPhy fb = FrameB(mRigidB, mGeomB);
    const GVec3<float> corrB = mRigidB ? mRigidB->mPosCorrection : GVec3<float>{0, 0, 0};
    for (unsigned i = 0; i < mNumPoints; ++i) {
        TContactPointState& p = mPoints[i];
        const GVec3<float>& n = p.mNormal;
        const GVec3<float> worldA = Rotate(mBodyA->mQuat, p.mLocalA) + mBodyA->mPos + mBodyA->mPosCorrection;
        const GVec3<float> worldB = Rotate(fb.q, p.mLocalB) + fb.p + corrB;
        const float depth = Dot(worldB - worldA, n);
        const float e = std::fmin(0.2f, std::fmax(0.0f, depth - mSettings->mAllowedPenetration));
        if (e <= 0.0f)
            continue;
        const float m = InvEffectiveMass(worldA, n);
        const float lambda = m * e * mSettings->mPosCorrectionRate;
        p.mPosImpulse += lambda;
        const GVec3<float> push = n * lambda;
        mBodyA->ApplyVariation(push * invA, mBodyA->ApplyInvInertia(Cross(worldA - mBodyA->mPos, push)));
        if (mRigidB)
            mRigidB->ApplyVariation(push * (-invB), mRigidB->ApplyInvInertia(Cross(worldB - mRigidB->mPos, -push)));
    }
}

void CContact::Propagate()
{
    const unsigned steps = mBodyA->mOwner->StepsToFreeze();
    if (!mRigidB) {
        mBodyA->mLayer = 0;
        mLayer = 0;
        if (mBodyA->mFrozen && !mGeomB->IsFrozen())
            mBodyA->UnfreezeSlightly(steps);
        mFrozen = mBodyA->mFrozen;
        return;
    }
    CRigid& a = *mBodyA;
    CRigid& b = *mRigidB;
    // A kinematic body counts as ground for the bodies it carries.
    if (a.IsKinematic())
        a.mLayer = 0;
    if (b.IsKinematic())
        b.mLayer = 0;
    a.mLayer = std::min(a.mLayer, b.mLayer + 1);
    b.mLayer = std::min(b.mLayer, a.mLayer + 1);
    mLayer = std::min(a.mLayer, b.mLayer);
    if (a.mFrozen != b.mFrozen) {
        if (a.mFrozen)
            b.PropagateUnfreezingTo(a, steps);
        else
            a.PropagateUnfreezingTo(b, steps);
    }
    mFrozen = a.mFrozen && b.mFrozen;
}

void CContact::Disconnect(std::uint32_t layer)
{
    const unsigned steps = mBodyA->mOwner->StepsToFreeze();
    mBodyA->mLayer = layer;
    mBodyA->UnfreezeSlightly(steps);
    if (mRigidB) {
        mRigidB->mLayer = layer;
        mRigidB->UnfreezeSlightly(steps);
    }
}

} // namespace qor::phy
