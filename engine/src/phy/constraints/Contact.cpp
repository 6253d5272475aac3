#include "phy/constraints/Contact.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "numeric/lanes.h"
#include "phy/col/ColVec.h"
#include "phy/constraints/PersistentCPR.h"
#include "phy/constraints/Rigid.h"
#include "phy/world/CGeom.h"

namespace qor::phy {

using namespace col::vec;

CContact::CContact(const TContactSettings* settings, CRigid* a, CRigid* rigidB, CGeom* geomB)
    : mSettings(settings), mBodyA(a), mRigidB(rigidB), mGeomB(geomB), mPairKind(rigidB ? eRigidRigid : eRigidGeom)
{}

namespace {
// Frame of body B: a rigid body's pose or a world geom's parent pose.
TPosQuatPhy FrameB(const CRigid* rigidB, const CGeom* geomB)
{
    return rigidB ? TPosQuatPhy{rigidB->mPos, rigidB->mQuat} : geomB->mPQ;
}
} // namespace

void CContact::TakeManifold(const col::TContactManifold& m)
{
    const float nl = Length(m.mNormal);
    if (nl > 0.0f)
        mManifoldNormal = m.mNormal * (1.0f / nl);
    else if (mNumPoints > 0)
        mManifoldNormal = mPoints[0].mNormal;
    mManifoldDepth = m.mDepth;
    const TPosQuatPhy fb = FrameB(mRigidB, mGeomB);
    mLocalNormalA = RotateInv(mBodyA->mQuat, mManifoldNormal);
    mLocalNormalB = RotateInv(fb.q, mManifoldNormal);
    GVec3<float> ca{0, 0, 0}, cb{0, 0, 0};
    for (unsigned i = 0; i < mNumPoints; ++i) {
        ca = ca + mPoints[i].mLocalA;
        cb = cb + mPoints[i].mLocalB;
    }
    const float inv = mNumPoints > 0 ? 1.0f / static_cast<float>(mNumPoints) : 0.0f;
    mCentroidA = ca * inv;
    mCentroidB = cb * inv;
}

namespace {

// The fields both layouts name alike: the frame, the solver's cache and age.
template <class From, class To> void CopySolved(const From& s, To& r)
{
    r.mTangent1 = s.mTangent1;
    r.mTangent2 = s.mTangent2;
    r.mDepth = s.mDepth;
    r.mVelN = s.mVelN;
    r.mVelT1 = s.mVelT1;
    r.mVelT2 = s.mVelT2;
    r.mRestitutionBias = s.mRestitutionBias;
    r.mImpulseN = s.mImpulseN;
    r.mImpulseT1 = s.mImpulseT1;
    r.mImpulseT2 = s.mImpulseT2;
    r.mMassN = s.mMassN;
    r.mMassT1 = s.mMassT1;
    r.mMassT2 = s.mMassT2;
    std::copy(&s.mK[0][0], &s.mK[0][0] + 9, &r.mK[0][0]);
    r.mFrictionImpulse = s.mFrictionImpulse;
    r.mAge = s.mAge;
}

// The point set keeps what the solver caches on a point; these carry a
// point between the two layouts.
void ToResponse(const TContactPointState& s, TContactPointResponse& r)
{
    r.mPosA = s.mPointA;
    r.mPosB = s.mPointB;
    r.mLocalPosA = s.mLocalA;
    r.mLocalPosB = s.mLocalB;
    r.mPosImpulse = s.mPosImpulse;
    r.mMidPoint = s.mMid;
    r.mNormal = s.mNormal;
    CopySolved(s, r);
}

void FromResponse(const TContactPointResponse& r, const CBasePersistentCPR& set, TContactPointState& s)
{
    s.mPointA = r.mPosA;
    s.mPointB = r.mPosB;
    s.mLocalA = r.mLocalPosA;
    s.mLocalB = r.mLocalPosB;
    s.mPosImpulse = 0.0f;
    s.mMid = r.mMidPoint;
    s.mNormal = r.mNormal;
    // Every point takes the manifold normal, so its body-fixed copies are the set's.
    s.mLocalNormalA = set.mLocalNormalA;
    s.mLocalNormalB = set.mLocalNormalB;
    CopySolved(r, s);
}

// The manifold with a unit normal (a zero one points up).
const col::TContactManifold& UnitNormal(const col::TContactManifold& m, col::TContactManifold& scratch)
{
    const float l2 = LengthSq(m.mNormal);
    if (std::fabs(l2 - 1.0f) <= 1e-5f) return m;
    scratch = m;
    scratch.mNormal = l2 > 0.0f ? m.mNormal * (1.0f / std::sqrt(l2)) : GVec3<float>{0, 0, 1};
    return scratch;
}

} // namespace

void CContact::Reset(const col::TContactManifold& manifold)
{
    col::TContactManifold scratch;
    const col::TContactManifold& m = UnitNormal(manifold, scratch);
    CMatchedPointsPCPR set;
    set.Reset(m, {mBodyA->mPos, mBodyA->mQuat}, FrameB(mRigidB, mGeomB), 0.0f);
    mNumPoints = set.mNumPoints;
    for (unsigned i = 0; i < mNumPoints; ++i) {
        mPoints[i] = TContactPointState{};
        FromResponse(set.mPointArray[i], set, mPoints[i]);
    }
    TakeManifold(m);
}

void CContact::Persist(const col::TContactManifold& manifold, float distance, float normalTolerance)
{
    col::TContactManifold scratch;
    const col::TContactManifold& m = UnitNormal(manifold, scratch);
    CMatchedPointsPCPR set;
    set.mNumPoints = mNumPoints;
    for (unsigned i = 0; i < mNumPoints; ++i) {
        ToResponse(mPoints[i], set.mPointArray[i]);
        // Tags the kept point a match comes from (the position accumulator
        // restarts every step anyway).
        set.mPointArray[i].mPosImpulse = static_cast<float>(i + 1);
    }
    const TPosQuatPhy fb = FrameB(mRigidB, mGeomB);
    set.Persist(m, {mBodyA->mPos, mBodyA->mQuat}, fb, distance, normalTolerance);
    // The new points are made one by one as they are taken: a whole array
    // of them made up front would cost more than the matching.
    union TFresh {
        TFresh() {}
        TContactPointState mAt[kMaxPoints];
    } made;
    TContactPointState* fresh = made.mAt;
    bool matched[kMaxPoints] = {};
    unsigned count = set.mNumPoints;
    for (unsigned i = 0; i < count; ++i) {
        const TContactPointResponse& r = set.mPointArray[i];
        // Only a matched point has aged; a new one may sit on a stale tag.
        if (r.mAge > 0) {
            const auto from = static_cast<unsigned>(r.mPosImpulse) - 1u;
            if (from < mNumPoints) matched[from] = true;
        }
        FromResponse(r, set, *new (&fresh[i]) TContactPointState{});
    }
    // A manifold of one or two points (a hull on a face) cannot hold a body
    // up: points of the last step it left out stay while their two anchors
    // still touch, so a footing builds up over a few steps. Fuller
    // manifolds stand alone; kept points would only over-constrain them.
    const float d2 = distance * distance;
    const unsigned found = count;
    for (unsigned j = 0; j < mNumPoints && count < kMaxPoints && found < 3; ++j) {
        if (matched[j]) continue;
        TContactPointState p = mPoints[j];
        const GVec3<float> wa = Rotate(mBodyA->mQuat, p.mLocalA) + mBodyA->mPos;
        const GVec3<float> wb = Rotate(fb.q, p.mLocalB) + fb.p;
        const GVec3<float> mid = (wa + wb) * 0.5f;
        bool near = false;
        for (unsigned i = 0; i < count && !near; ++i) near = LengthSq(fresh[i].mMid - mid) < d2;
        if (near) continue;
        const float depth = Dot(wb - wa, p.mNormal);
        const GVec3<float> slip = (wb - wa) - p.mNormal * depth;
        if (depth < -distance || LengthSq(slip) > d2) continue;
        p.mPointA = wa;
        p.mPointB = wb;
        p.mMid = mid;
        p.mDepth = depth;
        p.mPosImpulse = 0.0f;
        ++p.mAge;
        new (&fresh[count++]) TContactPointState(p);
    }
    for (unsigned i = 0; i < count; ++i) mPoints[i] = fresh[i];
    mNumPoints = count;
    TakeManifold(m);
}

void CContact::ResetCachedImpulses(bool normal, bool friction)
{
    if (!normal && !friction) return;
    for (unsigned i = 0; i < mNumPoints; ++i) {
        if (normal) mPoints[i].mImpulseN = 0.0f;
        mPoints[i].mImpulseT1 = mPoints[i].mImpulseT2 = 0.0f;
        mPoints[i].mFrictionImpulse = {0, 0, 0};
    }
}

bool CContact::Movable() const { return mBodyA->GetInvMass() > 0.0f || (mRigidB && mRigidB->GetInvMass() > 0.0f); }

GVec3<float> CContact::VelB(const GVec3<float>& p) const
{
    if (mRigidB) return mRigidB->VelAt(p);
    // A world geom that is not being moved stands still.
    if (!(mGeomB->mMoveTime > 0.0f) && !(mGeomB->mLastDt > 0.0f)) return {0, 0, 0};
    return mGeomB->ComputeVelAtGlobalPoint(p);
}

GVec3<float> CContact::LinVelB() const
{
    if (mRigidB) return mRigidB->mVel;
    if (!(mGeomB->mMoveTime > 0.0f) && !(mGeomB->mLastDt > 0.0f)) return {0, 0, 0};
    return mGeomB->ComputeVel();
}

GVec3<float> CContact::VelRel(const GVec3<float>& p) const { return mBodyA->VelAt(p) - VelB(p); }

void CContact::Apply(const GVec3<float>& impulse, const GVec3<float>& p)
{
    mBodyA->ApplyImpulseToVel(impulse, p);
    if (mRigidB) mRigidB->ApplyImpulseToVel(-impulse, p);
}

void CContact::ApplyCachedImpulses_Normal()
{
    if (!Movable()) return;
    for (unsigned i = 0; i < mNumPoints; ++i) {
        const TContactPointState& p = mPoints[i];
        if (p.mAge != 0 && p.mImpulseN != 0.0f) Apply(p.mNormal * p.mImpulseN, p.mMid);
    }
}

void CContact::ApplyCachedImpulses_Normal_Friction()
{
    const int model = mSettings->mFrictionModel;
    if (!Movable() || (model != eFrictionCone && model != eFrictionPyramid)) return;
    for (unsigned i = 0; i < mNumPoints; ++i) {
        const TContactPointState& p = mPoints[i];
        if (p.mAge == 0) continue;
        const GVec3<float> friction =
            model == eFrictionCone ? p.mFrictionImpulse : -(p.mTangent1 * p.mImpulseT1 + p.mTangent2 * p.mImpulseT2);
        Apply(p.mNormal * p.mImpulseN + friction, p.mMid);
    }
}

float CContact::InvEffectiveMass(const GVec3<float>& p, const GVec3<float>& v) const
{
    return Compute_Inv_vKv(p, p, v);
}

float CContact::Compute_Inv_vKv(const GVec3<float>& pointA, const GVec3<float>& pointB, const GVec3<float>& v) const
{
    float k = mBodyA->GetInvMass() * LengthSq(v);
    const GVec3<float> ra = Cross(pointA - mBodyA->mPos, v);
    k += Dot(ra, mBodyA->ApplyInvInertia(ra));
    if (mRigidB) {
        k += mRigidB->GetInvMass() * LengthSq(v);
        const GVec3<float> rb = Cross(pointB - mRigidB->mPos, v);
        k += Dot(rb, mRigidB->ApplyInvInertia(rb));
    }
    return k > 1e-12f ? 1.0f / k : 0.0f;
}

namespace {
GVec3<float> UnitOr0(const GVec3<float>& v)
{
    const float l = Length(v);
    return l > 1e-12f ? v * (1.0f / l) : GVec3<float>{0, 0, 0};
}
} // namespace

float CContact::Compute_Inv_vKv_Variation(const GVec3<float>& pointA, const GVec3<float>& pointB, const GVec3<float>& v,
                                          float a, float b, float c, float d) const
{
    const GVec3<float> ra = UnitOr0(pointA - mBodyA->mPos);
    const GVec3<float> rb = mRigidB ? UnitOr0(pointB - mRigidB->mPos) : GVec3<float>{0, 0, 0};
    if (!mRigidB) b = 0.0f;
    float k = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float ai = Comp(ra, i), bi = Comp(rb, i), vi = Comp(v, i);
        for (int j = 0; j < 3; ++j) {
            const float aj = Comp(ra, j), bj = Comp(rb, j);
            const float kij = i == j ? c * (a + b) - d * (a * (1.0f - ai * ai) + b * (1.0f - bi * bi))
                                     : -d * (a * ai * aj + b * bi * bj);
            k += vi * kij * Comp(v, j);
        }
    }
    return std::fabs(k) > 1e-12f ? 1.0f / k : 0.0f;
}

GVec3<float> CContact::KTimes(const TContactPointState& p, const GVec3<float>& v) const
{
    return {p.mK[0][0] * v.x + p.mK[0][1] * v.y + p.mK[0][2] * v.z,
            p.mK[1][0] * v.x + p.mK[1][1] * v.y + p.mK[1][2] * v.z,
            p.mK[2][0] * v.x + p.mK[2][1] * v.y + p.mK[2][2] * v.z};
}

float CContact::ClampFriction(float candidate, float normalImpulse, float staticFriction, float dynamicFriction)
{
    const float staticBound = staticFriction * normalImpulse;
    if (std::fabs(candidate) <= staticBound) return candidate;
    // Sliding: the impulse takes the dynamic bound of the current normal
    // impulse, so it follows the load as the iterations shift it between
    // the points.
    const float slide = dynamicFriction * normalImpulse;
    return candidate < 0.0f ? -slide : slide;
}

GVec3<float> ComputeCPR_Normal(TContactPointState& p, float, float, float)
{
    const float bias = p.mAge == 0 ? p.mRestitutionBias : 0.0f;
    const float old = p.mImpulseN;
    p.mImpulseN = std::fmax(0.0f, old - p.mMassN * (p.mVelN + bias));
    return p.mNormal * (p.mImpulseN - old);
}

GVec3<float> ComputeCPR_FrictionPyramid2(TContactPointState& p, float increment, float bound)
{
    const float n = p.mImpulseN;
    const float old1 = p.mImpulseT1, old2 = p.mImpulseT2;
    p.mImpulseT1 = CContact::ClampFriction(old1 + p.mVelT1 * p.mMassT1, n, bound, increment);
    p.mImpulseT2 = CContact::ClampFriction(old2 + p.mVelT2 * p.mMassT2, n, bound, increment);
    // The accumulated values count against the tangents.
    return -(p.mTangent1 * (p.mImpulseT1 - old1) + p.mTangent2 * (p.mImpulseT2 - old2));
}

GVec3<float> ComputeCPR_FrictionCone(TContactPointState& p, float increment, float bound)
{
    const GVec3<float>& t = p.mTangent1;
    const GVec3<float> kt{p.mK[0][0] * t.x + p.mK[0][1] * t.y + p.mK[0][2] * t.z,
                          p.mK[1][0] * t.x + p.mK[1][1] * t.y + p.mK[1][2] * t.z,
                          p.mK[2][0] * t.x + p.mK[2][1] * t.y + p.mK[2][2] * t.z};
    const float d = Dot(t, kt);
    if (std::fabs(d) <= 1e-6f) return {0, 0, 0};
    const float stop = p.mVelT1 / d;
    const float held = Length(p.mFrictionImpulse);
    const GVec3<float> old = p.mFrictionImpulse;
    p.mFrictionImpulse = p.mFrictionImpulse - t * stop;
    if (stop + held <= bound * p.mImpulseN) return p.mFrictionImpulse - old;
    // Sliding: the impulse takes the dynamic bound of the current normal
    // impulse along the direction it would stop the sliding in, so it
    // follows the load as the iterations shift it between the points.
    const float length = Length(p.mFrictionImpulse);
    p.mFrictionImpulse =
        length > 0.0f ? p.mFrictionImpulse * (increment * p.mImpulseN / length) : GVec3<float>{0, 0, 0};
    return p.mFrictionImpulse - old;
}

TContactPointRows* CContact::Rows()
{
    if (mPoolRows) return mPoolRows;
    if (mOwnRows.empty()) mOwnRows.resize(kMaxPoints);
    return mOwnRows.data();
}

void CContact::PreSolveVel()
{
    mAveragedBiasDone = false;
    const bool pyramid = mSettings->mFrictionModel == eFrictionPyramid;
    TContactPointRows* rows = pyramid ? Rows() : nullptr;
    // The bodies' data read once: the points' stores (floats all) would
    // otherwise make every use read them again.
    const CRigid& a = *mBodyA;
    const bool moveA = !a.IsImmovable(), moveB = mRigidB && !mRigidB->IsImmovable();
    const TMat3 inertiaA = a.mWorldInvInertia;
    const TMat3 inertiaB = mRigidB ? mRigidB->mWorldInvInertia : TMat3{};
    const GVec3<float> posA = a.mPos;
    const GVec3<float> posB = mRigidB ? mRigidB->mPos : GVec3<float>{0, 0, 0};
    const float invMass = a.GetInvMass() + (mRigidB ? mRigidB->GetInvMass() : 0.0f);
    // Each body's I^-1 v, zero for a body no impulse moves.
    auto turnOfA = [&](const GVec3<float>& v) { return moveA ? inertiaA * v : GVec3<float>{0, 0, 0}; };
    auto turnOfB = [&](const GVec3<float>& v) { return moveB ? inertiaB * v : GVec3<float>{0, 0, 0}; };
    for (unsigned i = 0; i < mNumPoints; ++i) {
        TContactPointState& p = mPoints[i];
        const GVec3<float>& n = p.mNormal;
        // K, column by column: K v = (1/mA + 1/mB) v + (I_A (rA x v)) x rA + (I_B (rB x v)) x rB.
        const GVec3<float> ra = p.mMid - posA;
        const GVec3<float> rb = mRigidB ? p.mMid - posB : GVec3<float>{0, 0, 0};
        for (int j = 0; j < 3; ++j) {
            const GVec3<float> e = Unit(j);
            GVec3<float> col = e * invMass + Cross(turnOfA(Cross(ra, e)), ra);
            if (mRigidB) col = col + Cross(turnOfB(Cross(rb, e)), rb);
            for (int r = 0; r < 3; ++r) p.mK[r][j] = Comp(col, r);
        }
        const GVec3<float> kTimesN = KTimes(p, n);
        const float kn = Dot(n, kTimesN);
        p.mMassN = kn > 1e-12f ? 1.0f / kn : 0.0f;
        const GVec3<float> vrel = VelRel(p.mMid);
        p.mVelN = Dot(vrel, n);
        if (pyramid) {
            const GVec3<float> t = vrel - n * p.mVelN;
            const float t2 = LengthSq(t);
            p.mTangent1 = t2 > 1e-6f ? t * (1.0f / std::sqrt(t2)) : AnyPerpendicular(n);
            p.mTangent2 = Cross(n, p.mTangent1);
            p.mVelT1 = Dot(vrel, p.mTangent1);
            p.mVelT2 = Dot(vrel, p.mTangent2);
            const float k1 = Dot(p.mTangent1, KTimes(p, p.mTangent1));
            const float k2 = Dot(p.mTangent2, KTimes(p, p.mTangent2));
            p.mMassT1 = std::fabs(k1) > 1e-6f ? 1.0f / k1 : 0.0f;
            p.mMassT2 = std::fabs(k2) > 1e-6f ? 1.0f / k2 : 0.0f;
            // Positions and inertia stay put through the velocity
            // iterations: what each direction needs is read here once.
            const GVec3<float> dirs[3] = {n, p.mTangent1, p.mTangent2};
            for (int k = 0; k < 3; ++k) {
                const GVec3<float> armA = Cross(ra, dirs[k]);
                const GVec3<float> armB = mRigidB ? Cross(rb, dirs[k]) : GVec3<float>{0, 0, 0};
                const GVec3<float> turnA = turnOfA(armA);
                const GVec3<float> turnB = mRigidB ? turnOfB(armB) : GVec3<float>{0, 0, 0};
                for (int c = 0; c < 3; ++c) {
                    rows[i].mDir[c][k] = Comp(dirs[k], c);
                    rows[i].mArmA[c][k] = Comp(armA, c);
                    rows[i].mArmB[c][k] = Comp(armB, c);
                    rows[i].mTurnA[k][c] = Comp(turnA, c);
                    rows[i].mTurnB[k][c] = Comp(turnB, c);
                }
            }
            p.mCouplingTN[0] = Dot(p.mTangent1, kTimesN);
            p.mCouplingTN[1] = Dot(p.mTangent2, kTimesN);
            p.mGeomVelB = mRigidB ? GVec3<float>{0, 0, 0} : VelB(p.mMid);
        }
        if (p.mAge == 0) p.mRestitutionBias = std::fmin(0.0f, mRestitution * p.mVelN);
    }
}

namespace {
// The sliding direction of a relative velocity, zero without sliding.
void TakeSlide(TContactPointState& p, const GVec3<float>& vrel)
{
    p.mVelN = Dot(vrel, p.mNormal);
    const GVec3<float> t = vrel - p.mNormal * p.mVelN;
    const float t2 = LengthSq(t);
    p.mTangent1 = t2 > 1e-6f ? t * (1.0f / std::sqrt(t2)) : GVec3<float>{0, 0, 0};
    p.mVelT1 = Dot(vrel, p.mTangent1);
}
} // namespace

void CContact::SolveVelMain()
{
    const int model = mSettings->mFrictionModel;
    const int order = mSettings->mVelSolveOrder;
    auto friction = [&](TContactPointState& p, const GVec3<float>& vrel) -> GVec3<float> {
        if (model == eFrictionPyramid) {
            p.mVelT1 = Dot(vrel, p.mTangent1);
            p.mVelT2 = Dot(vrel, p.mTangent2);
            return ComputeCPR_FrictionPyramid2(p, mDynamicFriction, mStaticFriction);
        }
        if (model == eFrictionCone) return ComputeCPR_FrictionCone(p, mDynamicFriction, mStaticFriction);
        return {0, 0, 0};
    };
    if (order == 2 && model == eFrictionPyramid) {
        SolveVelPyramidPredicted();
        return;
    }
    if (order == 1 || order == 2) {
        for (unsigned i = 0; i < mNumPoints; ++i) {
            TContactPointState& p = mPoints[i];
            GVec3<float> vrel = VelRel(p.mMid);
            if (order == 1 && model == eFrictionCone) TakeSlide(p, vrel);
            p.mVelN = Dot(vrel, p.mNormal);
            const GVec3<float> normal = ComputeCPR_Normal(p, 0.0f, 0.0f, 0.0f);
            if (order == 2) {
                // The relative velocity the normal impulse is about to leave.
                vrel = vrel + KTimes(p, normal);
                if (model == eFrictionCone) TakeSlide(p, vrel);
            }
            const GVec3<float> impulse = normal + friction(p, vrel);
            if (LengthSq(impulse) > 0.0f) Apply(impulse, p.mMid);
        }
        return;
    }
    if (order != 3) return;
    for (unsigned i = 0; i < mNumPoints; ++i) {
        TContactPointState& p = mPoints[i];
        p.mVelN = Dot(VelRel(p.mMid), p.mNormal);
        const GVec3<float> normal = ComputeCPR_Normal(p, 0.0f, 0.0f, 0.0f);
        if (LengthSq(normal) > 0.0f) Apply(normal, p.mMid);
    }
    for (unsigned i = 0; i < mNumPoints; ++i) {
        TContactPointState& p = mPoints[i];
        const GVec3<float> vrel = VelRel(p.mMid);
        if (model == eFrictionCone) TakeSlide(p, vrel);
        const GVec3<float> f = friction(p, vrel);
        if (LengthSq(f) > 0.0f) Apply(f, p.mMid);
    }
}

namespace {

using numeric::TLanes4;

// A row of four lanes as stored: one aligned load where the lanes are a
// register (the rows are 16-byte aligned), which the compiler would
// otherwise assemble from three narrower loads and two shuffles.
inline TLanes4 Row(const float (&r)[4])
{
#if QOR_NUMERIC_LANES_SSE
    return {_mm_load_ps(r)};
#else
    return numeric::Lanes(r[0], r[1], r[2], r[3]);
#endif
}

// a - b in each lane, as a + (-b), which IEEE subtraction is.
inline TLanes4 LanesSub(TLanes4 a, TLanes4 b)
{
    return numeric::LanesAdd(a, numeric::LanesXor(b, numeric::LanesSplat(-0.0f)));
}

// x0 r0 + x1 r1 + x2 r2 in each lane, summed in that order, with x the
// lanes of `x` spread.
inline TLanes4 Combine(const float (&r)[3][4], TLanes4 x)
{
    using namespace numeric;
    return LanesAdd(
        LanesAdd(LanesMul(Row(r[0]), LanesPick<0, 0, 0, 0>(x)), LanesMul(Row(r[1]), LanesPick<1, 1, 1, 1>(x))),
        LanesMul(Row(r[2]), LanesPick<2, 2, 2, 2>(x)));
}

} // namespace

// The default pass (normal first, friction from the predicted velocity,
// pyramid): the rules of the general pass on the projections PreSolveVel
// prepared, every impulse written straight into the velocities.
void CContact::SolveVelPyramidPredicted()
{
    if (mRigidB)
        SolvePyramidPoints<true>();
    else
        SolvePyramidPoints<false>();
}

// Each lane sums in the order of the scalar form this pass replaced, d . v
// + (rA x d) . wA - (rB x d) . wB for the speeds, (n dN + t1 d1) + t2 d2
// for the impulse, so the results are the same to the bit. The bodies'
// velocities stay in lanes while the points take their turns (the bodies
// are distinct, so each point still sees every impulse before it) and are
// stored once at the end.
template <bool kRigidB> void CContact::SolvePyramidPoints()
{
    using namespace numeric;
    CRigid& a = *mBodyA;
    CRigid* b = mRigidB;
    const bool moveA = !a.IsImmovable();
    const bool moveB = kRigidB && !b->IsImmovable();
    const TLanes4 imA = LanesSplat(a.mInvMass);
    const TLanes4 imB = LanesSplat(kRigidB ? b->mInvMass : 0.0f);
    const float dynamicFriction = mDynamicFriction, staticFriction = mStaticFriction;
    TLanes4 velA = LoadLanes3(a.mVel), rotA = LoadLanes3(a.mVelRot);
    TLanes4 velB = LanesSplat(0.0f), rotB = LanesSplat(0.0f);
    if constexpr (kRigidB) {
        velB = LoadLanes3(b->mVel);
        rotB = LoadLanes3(b->mVelRot);
    }
    const TContactPointRows* row = mPoolRows ? mPoolRows : Rows();
    for (unsigned i = 0; i < mNumPoints; ++i, ++row) {
        TContactPointState& p = mPoints[i];
        const TContactPointRows& r = *row;
        // (w x r) . d = w . (r x d): the three directions' relative speeds
        // from the arms PreSolveVel crossed, one a lane.
        const TLanes4 lin = LanesSub(velA, kRigidB ? velB : LoadLanes3(p.mGeomVelB));
        TLanes4 along = LanesAdd(Combine(r.mDir, lin), Combine(r.mArmA, rotA));
        if constexpr (kRigidB) along = LanesSub(along, Combine(r.mArmB, rotB));
        const GVec3<float> speed = LanesXyz(along);
        p.mVelN = speed.x;
        const float bias = p.mAge == 0 ? p.mRestitutionBias : 0.0f;
        const float oldN = p.mImpulseN;
        p.mImpulseN = std::fmax(0.0f, oldN - p.mMassN * (p.mVelN + bias));
        const float dN = p.mImpulseN - oldN;
        // Friction sees the velocity the normal impulse is about to leave.
        p.mVelT1 = speed.y + dN * p.mCouplingTN[0];
        p.mVelT2 = speed.z + dN * p.mCouplingTN[1];
        const float old1 = p.mImpulseT1, old2 = p.mImpulseT2;
        p.mImpulseT1 = ClampFriction(old1 + p.mVelT1 * p.mMassT1, p.mImpulseN, staticFriction, dynamicFriction);
        p.mImpulseT2 = ClampFriction(old2 + p.mVelT2 * p.mMassT2, p.mImpulseN, staticFriction, dynamicFriction);
        // The accumulated friction counts against the tangents.
        const float d1 = old1 - p.mImpulseT1, d2 = old2 - p.mImpulseT2;
        if (dN == 0.0f && d1 == 0.0f && d2 == 0.0f) continue;
        const TLanes4 steps = Lanes(dN, d1, d2, 0.0f);
        const TLanes4 impulse = LanesAdd(LanesAdd(LanesMul(LoadLanes3(p.mNormal), LanesPick<0, 0, 0, 0>(steps)),
                                                  LanesMul(LoadLanes3(p.mTangent1), LanesPick<1, 1, 1, 1>(steps))),
                                         LanesMul(LoadLanes3(p.mTangent2), LanesPick<2, 2, 2, 2>(steps)));
        if (moveA) {
            velA = LanesAdd(velA, LanesMul(impulse, imA));
            rotA = LanesAdd(LanesAdd(LanesAdd(rotA, LanesMul(Row(r.mTurnA[0]), LanesPick<0, 0, 0, 0>(steps))),
                                     LanesMul(Row(r.mTurnA[1]), LanesPick<1, 1, 1, 1>(steps))),
                            LanesMul(Row(r.mTurnA[2]), LanesPick<2, 2, 2, 2>(steps)));
        }
        if (moveB) {
            velB = LanesSub(velB, LanesMul(impulse, imB));
            rotB = LanesSub(rotB, Combine(r.mTurnB, steps));
        }
    }
    if (moveA) {
        StoreLanes3(a.mVel, velA);
        StoreLanes3(a.mVelRot, rotA);
    }
    if (moveB) {
        StoreLanes3(b->mVel, velB);
        StoreLanes3(b->mVelRot, rotB);
    }
}

void CContact::SolveVelBias()
{
    const int method = mSettings->mPenetrationMethod;
    const float rate = mSettings->mVelBiasRate;
    if (method == 1) {
        for (unsigned i = 0; i < mNumPoints; ++i) {
            TContactPointState& p = mPoints[i];
            const float old = p.mImpulseN;
            p.mImpulseN = std::fmax(0.0f, old + rate * p.mDepth * p.mMassN);
            if (p.mImpulseN != old) Apply(p.mNormal * (p.mImpulseN - old), p.mMid);
        }
    } else if (method == 2 && !mAveragedBiasDone) {
        // Kept in no cache, the normal rule cannot take this impulse back:
        // given on every pass it would add up and throw a resting body off,
        // so it is given once a step.
        mAveragedBiasDone = true;
        GVec3<float> mid{0, 0, 0};
        float depth = 0.0f;
        for (unsigned i = 0; i < mNumPoints; ++i) {
            mid = mid + mPoints[i].mMid;
            depth += mPoints[i].mDepth;
        }
        const float inv = 1.0f / static_cast<float>(mNumPoints);
        mid = mid * inv;
        depth *= inv;
        const float mu = Compute_Inv_vKv(mid, mid, mManifoldNormal);
        Apply(mManifoldNormal * (rate * depth * mu), mid);
    }
}

void CContact::SolveVelDefaultPass()
{
    if (Movable() && mNumPoints > 0) SolveVelPyramidPredicted();
}

void CContact::SolveVel()
{
    // Two bodies that no impulse can move, or a contact without points,
    // have nothing to solve.
    if (!Movable() || mNumPoints == 0) return;
    SolveVelMain();
    SolveVelBias();
}

void CContact::SolveShock()
{
    if (mNumPoints == 0) return;
    CRigid* moving = mBodyA;
    float sign = 1.0f;
    if (mRigidB) {
        if (mRigidB->mLayer == mBodyA->mLayer) return;
        if (mRigidB->mLayer > mBodyA->mLayer) {
            moving = mRigidB;
            sign = -1.0f;
        }
    }
    if (moving->GetInvMass() <= 0.0f) return;
    GVec3<float> mid{0, 0, 0};
    for (unsigned i = 0; i < mNumPoints; ++i) mid = mid + mPoints[i].mMid;
    mid = mid * (1.0f / static_cast<float>(mNumPoints));
    const GVec3<float> n = mManifoldNormal * sign;
    const GVec3<float> other = moving == mBodyA ? VelB(mid) : mBodyA->VelAt(mid);
    const float s = Dot(moving->VelAt(mid) - other, n);
    if (s >= 0.0f) return;
    const GVec3<float> r = Cross(mid - moving->mPos, n);
    const float k = moving->GetInvMass() + Dot(r, moving->ApplyInvInertia(r));
    if (!(k > 0.0f)) return;
    moving->ApplyImpulseAt(n * (-s / k * mSettings->mShockFactor), moving->mPos);
    moving->AccumulateImpulsesOnVel();
}

void CContact::PreSolvePos()
{
    for (unsigned i = 0; i < mNumPoints; ++i) mPoints[i].mPosImpulse = 0.0f;
}

void CContact::PositionShares(float& wA, float& wB) const
{
    if (!mRigidB) {
        wA = 1.0f;
        wB = 0.0f;
        return;
    }
    if (mBodyA->mLayer == mRigidB->mLayer) {
        const float a = mBodyA->GetInvMass(), b = mRigidB->GetInvMass();
        const float sum = a + b;
        wA = sum > 0.0f ? a / sum : 0.0f;
        wB = sum > 0.0f ? b / sum : 0.0f;
        return;
    }
    const float high = 0.5f * (1.0f + mSettings->mLayerBias);
    const float low = 0.5f * (1.0f - mSettings->mLayerBias);
    const bool aHigher = mBodyA->mLayer > mRigidB->mLayer;
    wA = aHigher ? high : low;
    wB = aHigher ? low : high;
}

void CContact::PushDeep(float wA, float wB)
{
    const float h = mManifoldDepth + Dot(mManifoldNormal, (mRigidB ? mRigidB->mPosCorrection : GVec3<float>{0, 0, 0}) -
                                                              mBodyA->mPosCorrection);
    if (!(h > mSettings->mAllowedPenetration)) return;
    const GVec3<float> push = mManifoldNormal * (mSettings->mPosCorrectionRate * (h - mSettings->mAllowedPenetration));
    mBodyA->ApplyVariation(push * wA, {0, 0, 0});
    if (mRigidB) mRigidB->ApplyVariation(push * (-wB), {0, 0, 0});
}

void CContact::CorrectAlong(const GVec3<float>& worldA, const GVec3<float>& worldB, const GVec3<float>& nu, float error,
                            float& accumulator, float wA, float wB)
{
    const TContactSettings& s = *mSettings;
    const float m = Compute_Inv_vKv_Variation(worldA, worldB, nu, wA, wB, s.mPosLinearFactor, s.mPosAngularFactor);
    const float old = accumulator;
    accumulator = std::fmax(0.0f, old + m * error * s.mPosCorrectionRate);
    const GVec3<float> delta = nu * (accumulator - old);
    if (!(LengthSq(delta) > 0.0f)) return;
    // A point at its body's centre turns nothing.
    mBodyA->ApplyVariation(delta * (s.mPosLinearFactor * wA),
                           Cross(UnitOr0(worldA - mBodyA->mPos), delta) * (s.mPosAngularFactor * wA));
    if (mRigidB)
        mRigidB->ApplyVariation(delta * (-s.mPosLinearFactor * wB),
                                Cross(UnitOr0(worldB - mRigidB->mPos), delta) * (-s.mPosAngularFactor * wB));
}

void CContact::SolvePos()
{
    if (!Movable() || mNumPoints == 0) return;
    float wA = 0.0f, wB = 0.0f;
    PositionShares(wA, wB);
    const TContactSettings& s = *mSettings;
    const int method = s.mPenetrationMethod;

    // Deeper than a shape's inner sphere the pass's linearisation breaks
    // down: such contacts, and every contact under method 3, are pushed.
    const float h = mManifoldDepth + Dot(mManifoldNormal, (mRigidB ? mRigidB->mPosCorrection : GVec3<float>{0, 0, 0}) -
                                                              mBodyA->mPosCorrection);
    bool deep = h > std::fmax(0.0f, mBodyA->mGeom->mShape->mInnerRadius - s.mRadiusMargin);
    if (mRigidB) deep = deep || h > std::fmax(0.0f, mRigidB->mGeom->mShape->mInnerRadius - s.mRadiusMargin);
    if (deep || method == 3) {
        PushDeep(wA, wB);
        return;
    }
    if (method < 4 || method > 7) return;

    const TPosQuatPhy fb = FrameB(mRigidB, mGeomB);
    const TPosQuatPhy fa{mBodyA->mPos, mBodyA->mQuat};
    auto toWorldA = [&](const GVec3<float>& l) { return Rotate(fa.q, l) + fa.p; };
    auto toWorldB = [&](const GVec3<float>& l) { return Rotate(fb.q, l) + fb.p; };
    const GVec3<float> centroidA = toWorldA(mCentroidA);
    const GVec3<float> centroidB = toWorldB(mCentroidB);
    if (method == 4 || method == 5) {
        const GVec3<float> nu =
            method == 4 ? mManifoldNormal : (Rotate(fa.q, mLocalNormalA) + Rotate(fb.q, mLocalNormalB)) * 0.5f;
        const float e = std::clamp(Dot(centroidB - centroidA, nu) - s.mAllowedPenetration, 0.0f, 0.2f);
        CorrectAlong(centroidA, centroidB, nu, e, mPoints[0].mPosImpulse, wA, wB);
        return;
    }
    for (unsigned i = 0; i < mNumPoints; ++i) {
        TContactPointState& p = mPoints[i];
        const GVec3<float> worldA = toWorldA(p.mLocalA);
        const GVec3<float> worldB = toWorldB(p.mLocalB);
        const GVec3<float> nu =
            method == 6 ? p.mNormal : (Rotate(fa.q, p.mLocalNormalA) + Rotate(fb.q, p.mLocalNormalB)) * 0.5f;
        const float di = Dot(worldB - worldA, nu);
        const float dc = Dot(centroidB - centroidA, nu);
        const float e = std::clamp(2.0f * di - dc - s.mAllowedPenetration, 0.0f, 0.2f);
        CorrectAlong(worldA, worldB, nu, e, p.mPosImpulse, wA, wB);
    }
}

void CContact::PreventTunnelingVel(float, float toi, const GVec3<float>& predictedA, const GVec3<float>&)
{
    const TContactSettings& s = *mSettings;
    CRigid& a = *mBodyA;
    for (unsigned i = 0; i < mNumPoints; ++i) {
        const GVec3<float>& n = mPoints[i].mNormal;
        a.mStepTime = std::fmin(a.mStepTime, toi);
        if (mRigidB) mRigidB->mStepTime = std::fmin(mRigidB->mStepTime, toi);
        const GVec3<float> vb = mRigidB ? mRigidB->mVel : LinVelB();
        const float vn = Dot(a.mVel - vb, n);
        if (!(vn < 0.0f)) continue;
        const float gap = mRigidB ? Dot(a.mPos - mRigidB->mPos, n) - (a.mGeom->mShape->mInnerRadius - s.mRadiusMargin) -
                                        (mRigidB->mGeom->mShape->mInnerRadius - s.mRadiusMargin)
                                  : Dot(a.mPos - predictedA, n) + s.mRadiusMargin;
        const float closing = std::fmax(0.0f, -gap / vn);
        if (closing < s.mTunnelTimeThreshold) {
            if (a.IsImmovable() && (!mRigidB || mRigidB->IsImmovable())) continue;
            if (mRigidB) {
                // 90 % of the approach goes, shared by inverse mass: a light
                // fast body stops at a heavy one rather than knocking it on.
                const float ia = a.GetInvMass(), ib = mRigidB->GetInvMass();
                const float wa = ia + ib > 0.0f ? ia / (ia + ib) : 0.5f;
                if (!a.IsImmovable()) {
                    a.mVel = a.mVel - n * (0.9f * wa * vn);
                    a.mVelRot = a.mVelRot * 0.9f;
                }
                if (!mRigidB->IsImmovable()) {
                    mRigidB->mVel = mRigidB->mVel + n * (0.9f * (1.0f - wa) * vn);
                    mRigidB->mVelRot = mRigidB->mVelRot * 0.9f;
                }
            } else {
                a.mVel = a.mVel - n * (0.9f * vn);
                a.mVelRot = a.mVelRot * 0.9f;
            }
        } else {
            a.mFallbackTime = std::fmin(a.mFallbackTime, closing);
            if (mRigidB) mRigidB->mFallbackTime = std::fmin(mRigidB->mFallbackTime, closing);
        }
    }
}

void CContact::Propagate()
{
    const unsigned steps = mBodyA->mOwner->StepsToFreeze();
    if (!mRigidB) {
        mBodyA->mLayer = 0;
        mLayer = 0;
        if (mBodyA->mFrozen && !mGeomB->IsFrozen()) mBodyA->UnfreezeSlightly(steps);
        mFrozen = mBodyA->mFrozen;
        return;
    }
    CRigid& a = *mBodyA;
    CRigid& b = *mRigidB;
    // A kinematic body counts as ground for the bodies it carries.
    if (a.IsKinematic()) a.mLayer = 0;
    if (b.IsKinematic()) b.mLayer = 0;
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
