// The joint base: frames, relative velocities, impulses with the breaking
// test, position and rotation corrections, the elastic and damping terms
// that act once per step, and the joint's place in the constraint graph.
#include "phy/constraints/Joint.h"

#include <algorithm>
#include <cmath>

#include "phy/constraints/Contact.h"
#include "phy/constraints/Rigid.h"

namespace qor::phy {

using namespace jnt;

namespace {
// Works on two anchor frames, one held in each body's space. SetFramePQ stores the local frames,
// and RecomputeGlobalPQ turns them into the cached global frames and axes that the velocity,
// matrix and impulse methods read, so it has to run again after a body moves. Relative velocity is
// body 2 minus body 1, and a joint impulse p acts as +p on body 1 and -p on body 2, so a positive
// p along the relative velocity reduces it. Limits are kept as impulses per step, while callers
// may speak in forces. Geoms and the world take no impulse; body 2 then takes the whole
// correction.
V3 Comb(const V3 axes[3], float a, float b, float c)
{
    return Add(Add(Scale(axes[0], a), Scale(axes[1], b)), Scale(axes[2], c));
}
bool Any(std::uint32_t flags, std::uint32_t group, std::uint32_t first)
{
    return (flags & FeatureBits(group, first, 3)) != 0;
}
TPosQuatPhy PoseOf(const CRigid& r) { return {r.mPos, r.mQuat}; }
} // namespace

// A joint without mCRS falls back to 1/64 s, so the force and impulse conversions still have a
// step to work with.
float CJoint::Dt() const { return mCRS ? mCRS->GetFixedStep() : 1.0f / 64.0f; }

phyEntity CJoint::GetEntityAPI() { return mCRS ? phyEntity(eEntityJoint, mCRS->GetOwnerBlock(), this) : phyEntity(); }

std::uint32_t CJoint::GetUID() const { return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this)); }

void CJoint::SetBodies(std::int32_t kind, CRigid* first, GWeakObj<CGeom>* geom, CRigid* second)
{
    mKind = kind;
    mBody2 = second;
    mGeomBlock.assign(geom);
    // The pointer is untyped, so mKind alone tells what it points at: a CRigid for two rigids, the
    // geom's object for a geom joint, null otherwise. Kind and pointer must change together.
    mBody1 = kind == eJointTwoRigids ? static_cast<void*>(first)
                                     : (kind == eJointGeomRigid && geom ? static_cast<void*>(geom->mObject) : nullptr);
}

void CJoint::SyncFlags(std::uint32_t flags)
{
    SetFlags(static_cast<int>(flags));
    // Has to follow SetFlags, because the test reads the new mFlags.
    MendUnlessBreaking();
}

void CJoint::MendUnlessBreaking()
{
    // A broken joint is restored only when all six breaking bits are off; a single one left on
    // keeps the broken mask.
    if ((mFlags & FeatureBits(eFeatureBreaking, 0, 6)) == 0) mBrokenMask = 0;
}

void CJoint::SetForceLimits(const V3& force, const V3& torque)
{
    // Impulse = force * step, so a limit of 640 at a step of 1/64 is stored as 10. The stored
    // impulse does not follow a later change of the step.
    SetImpulseLimits(Scale(force, Dt()), Scale(torque, Dt()));
}

void CJoint::SetImpulseLimits(const V3& linear, const V3& angular)
{
    mImpulseLimit[0] = linear.x, mImpulseLimit[1] = linear.y, mImpulseLimit[2] = linear.z;
    mImpulseLimit[3] = angular.x, mImpulseLimit[4] = angular.y, mImpulseLimit[5] = angular.z;
}

void CJoint::SetDamping(const V3& linear, const V3& angular)
{
    mDamping[0] = linear.x, mDamping[1] = linear.y, mDamping[2] = linear.z;
    mDamping[3] = angular.x, mDamping[4] = angular.y, mDamping[5] = angular.z;
}

void CJoint::SetElasticity(const V3& linear, const V3& angular)
{
    mElasticity[0] = linear.x, mElasticity[1] = linear.y, mElasticity[2] = linear.z;
    mElasticity[3] = angular.x, mElasticity[4] = angular.y, mElasticity[5] = angular.z;
}

void CJoint::SetMotorForceLimits(const V3& force, const V3& torque)
{
    const float dt = Dt();
    mMotorImpulseLimit[0] = force.x * dt, mMotorImpulseLimit[1] = force.y * dt, mMotorImpulseLimit[2] = force.z * dt;
    mMotorImpulseLimit[3] = torque.x * dt, mMotorImpulseLimit[4] = torque.y * dt, mMotorImpulseLimit[5] = torque.z * dt;
}

void CJoint::SetTargetFrameVel(const V3& linear, const V3& angular)
{
    mTargetVel[0] = linear.x, mTargetVel[1] = linear.y, mTargetVel[2] = linear.z;
    mTargetVel[3] = angular.x, mTargetVel[4] = angular.y, mTargetVel[5] = angular.z;
}

void CJoint::SetBreakForce(float force, float torque)
{
    const float dt = Dt();
    SetBreakImpulse(force * dt, torque * dt);
}

void CJoint::SetBreakImpulse(float linear, float angular)
{
    // Stored squared so that the break test can compare squared lengths without a root. The sign
    // is lost, and zero means that this half never breaks.
    mBreakImpulseSq[0] = linear * linear;
    mBreakImpulseSq[1] = angular * angular;
}

CJoint::V3 CJoint::GetForceLimit() const
{
    const float dt = Dt();
    return {mImpulseLimit[0] / dt, mImpulseLimit[1] / dt, mImpulseLimit[2] / dt};
}

CJoint::V3 CJoint::GetTorqueLimit() const
{
    const float dt = Dt();
    return {mImpulseLimit[3] / dt, mImpulseLimit[4] / dt, mImpulseLimit[5] / dt};
}

// Undoes the square and the step: a stored 4 at 1/64 gives 2 * 64 = 128. Zero stands for no
// threshold, whatever the breaking flags say.
float CJoint::GetBreakForce() const { return mBreakImpulseSq[0] > 0.0f ? std::sqrt(mBreakImpulseSq[0]) / Dt() : 0.0f; }

float CJoint::GetBreakTorque() const { return mBreakImpulseSq[1] > 0.0f ? std::sqrt(mBreakImpulseSq[1]) / Dt() : 0.0f; }

// Leaves `pose` untouched and returns false when body 1 is neither a rigid nor a geom, so callers
// must handle the world themselves.
bool CJoint::Body1Pose(TPosQuatPhy& pose) const
{
    if (const CRigid* r = Rigid1()) {
        pose = PoseOf(*r);
        return true;
    }
    if (const CGeom* g = Geom1()) {
        pose = g->mPQ;
        return true;
    }
    return false;
}

void CJoint::SetFramePQ(const TPosQuatPhy& frame)
{
    if (!HasBodies()) return;
    // Both local frames come from the same global frame, so the joint has no drift at the moment
    // of the call. With body 2 unrotated at (2,0,0) and the frame at (3,0,0), the local position
    // is (1,0,0). The cached global frames are not refreshed here.
    mLocalFrame2 = Compose(Inverse(PoseOf(*mBody2)), frame);
    TPosQuatPhy pose;
    if (Body1Pose(pose))
        mLocalFrame1 = Compose(Inverse(pose), frame);
    else if (mKind == eJointWorldRigid)
        mLocalFrame1 = frame;
}

void CJoint::RecomputeGlobalPQ()
{
    if (!HasBodies()) return;
    mGlobalFrame2 = Compose(PoseOf(*mBody2), mLocalFrame2);
    mGlobalFrame1 = GetFramePQ();
    // The axes follow frame 1, so per-axis stiffness, damping and targets are measured along body
    // 1's side of the joint.
    AxesOf(mGlobalFrame1.q, mAxes);
}

TPosQuatPhy CJoint::GetFramePQ() const
{
    TPosQuatPhy pose;
    if (Body1Pose(pose)) return Compose(pose, mLocalFrame1);
    if (mKind == eJointWorldRigid) return mLocalFrame1;
    return {{0, 0, 0}, {0, 0, 0, 1}};
}

CJoint::V3 CJoint::ComputeVel21() const
{
    // Each side is sampled at its own anchor, which differ once the frames drift. The world adds
    // nothing, as it stands still. Body 2 must exist.
    V3 v = mBody2->VelAt(mGlobalFrame2.p);
    if (const CRigid* r = Rigid1())
        v = Sub(v, r->VelAt(mGlobalFrame1.p));
    else if (const CGeom* g = Geom1())
        v = Sub(v, g->ComputeVelAtGlobalPoint(mGlobalFrame1.p));
    return v;
}

CJoint::V3 CJoint::ComputeVelRot21() const
{
    V3 w = mBody2->mVelRot;
    if (const CRigid* r = Rigid1())
        w = Sub(w, r->mVelRot);
    else if (const CGeom* g = Geom1())
        w = Sub(w, g->ComputeVelRot());
    return w;
}

void CJoint::ApplyJointImpulse(const V3& p)
{
    mBody2->ApplyImpulseAt(Scale(p, -1.0f), mGlobalFrame2.p);
    mBody2->AccumulateImpulsesOnVel();
    if (CRigid* r = Rigid1()) {
        r->ApplyImpulseAt(p, mGlobalFrame1.p);
        r->AccumulateImpulsesOnVel();
    }
    // The test sees this one impulse, not a sum over calls, and runs after it has been applied. A
    // threshold of 2 is stored as 4, so p = (2,0,0) already breaks. Any one of the three linear
    // bits arms it, and a linear break releases rotation as well.
    if (Any(mFlags, eFeatureBreaking, 0) && mBreakImpulseSq[0] > 0.0f && Dot(p, p) >= mBreakImpulseSq[0])
        mBrokenMask |= eDOFPos | eDOFRot;
}

void CJoint::ApplyJointTwist(const V3& l)
{
    // Twist is written directly here, so immovable bodies have to be skipped by hand.
    if (!mBody2->IsImmovable()) mBody2->mTwist = Sub(mBody2->mTwist, l);
    mBody2->AccumulateImpulsesOnVel();
    if (CRigid* r = Rigid1()) {
        if (!r->IsImmovable()) r->mTwist = Add(r->mTwist, l);
        r->AccumulateImpulsesOnVel();
    }
    // An angular break frees rotation only; the position part of the joint goes on holding.
    if (Any(mFlags, eFeatureBreaking, 3) && mBreakImpulseSq[1] > 0.0f && Dot(l, l) >= mBreakImpulseSq[1])
        mBrokenMask |= eDOFRot;
}

void CJoint::ApplyJointDisplacement(const V3& d)
{
    const float f = mParams->mJointLinearFactor;
    if (CRigid* r = Rigid1()) {
        // Two rigids share the correction equally, whatever their masses: d = 0.1 with a factor of
        // 1 moves body 1 by +0.05 and body 2 by -0.05.
        const V3 h = Scale(d, 0.5f * f);
        r->ApplyVariation(h, {0, 0, 0});
        mBody2->ApplyVariation(Scale(h, -1.0f), {0, 0, 0});
    } else if (mKind != eJointNoBody) {
        mBody2->ApplyVariation(Scale(d, -f), {0, 0, 0});
    }
}

void CJoint::ApplyJointRotation(const Q& q)
{
    if (mKind == eJointNoBody) return;
    CRigid* r = Rigid1();
    // With two rigids each takes half the turn. For q.x = 0.01 and a factor of 1 the full turn is
    // about 0.02, so each body gets 0.01 in opposite senses. This holds for small rotations, where
    // q.w is close to 1.
    const float s = (r ? 0.5f : 1.0f) * mParams->mJointAngularFactor;
    // dq = (a, ~1) turns by 2|a|: as a rotation vector it is 2a.
    const V3 turn = Scale(V3{q.x, q.y, q.z}, 2.0f * s);
    if (r) r->ApplyVariation({0, 0, 0}, turn);
    mBody2->ApplyVariation({0, 0, 0}, Scale(turn, -1.0f));
}

void CJoint::ApplyJointLinearElasticityAndDamping()
{
    // One set bit switches the term on for all three axes; an axis is left out by giving it a zero
    // coefficient.
    const bool elastic = Any(mFlags, eFeatureElasticity, 0);
    const bool damped = Any(mFlags, eFeatureDamping, 0);
    if (!elastic && !damped) return;
    float e[3] = {0, 0, 0};
    if (elastic) {
        const V3 d = Sub(mGlobalFrame2.p, mGlobalFrame1.p);
        const float target[3] = {mTargetPQ.p.x, mTargetPQ.p.y, mTargetPQ.p.z};
        // Spring force per axis is (offset - target) * stiffness. An offset of 0.2 with target 0
        // and stiffness 100 gives 20, which becomes an impulse of 0.3125 at a step of 1/64. Being
        // positive, it pulls body 1 towards frame 2.
        for (int i = 0; i < 3; ++i) e[i] = (Dot(d, mAxes[i]) - target[i]) * mElasticity[i];
    }
    if (damped) {
        const V3 u = ComputeVel21();
        for (int i = 0; i < 3; ++i) e[i] += Dot(u, mAxes[i]) * mDamping[i];
    }
    // Passing through ApplyJointImpulse means that a strong spring or damper can also break the
    // joint.
    ApplyJointImpulse(Scale(Comb(mAxes, e[0], e[1], e[2]), Dt()));
}

void CJoint::ApplyJointAngularElasticityAndDamping()
{
    const bool elastic = Any(mFlags, eFeatureElasticity, 3);
    const bool damped = Any(mFlags, eFeatureDamping, 3);
    if (!elastic && !damped) return;
    float e[3] = {0, 0, 0};
    if (elastic) {
        // r is the rotation that takes frame 1 to frame 2. Removing the target from it leaves the
        // error, which is zero when r equals the target.
        const Q r = Mul(mGlobalFrame2.q, Conj(mGlobalFrame1.q));
        const V3 rho = RotationVector(Mul(r, Conj(mTargetPQ.q)));
        for (int i = 0; i < 3; ++i) e[i] = Dot(rho, mAxes[i]) * mElasticity[3 + i];
    }
    if (damped) {
        const V3 w = ComputeVelRot21();
        for (int i = 0; i < 3; ++i) e[i] += Dot(w, mAxes[i]) * mDamping[3 + i];
    }
    ApplyJointTwist(Scale(Comb(mAxes, e[0], e[1], e[2]), Dt()));
}

// K maps a joint impulse to the change it makes in the relative anchor velocity. Two bodies of
// mass 2 with no lever arm give 0.5 + 0.5 = 1 on the diagonal. Only rigids contribute, and the
// global frames must be current.
void CJoint::ComputeMatrixK(TMat33& k) const
{
    k = TMat33{};
    auto add = [&k](const CRigid& b, const V3& r) {
        const float im = b.GetInvMass();
        // K += m^-1 I - [r]x I^-1 [r]x, column by column: -[r]x I^-1 (r x e).
        for (int c = 0; c < 3; ++c) {
            const V3 e{c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f};
            const V3 col = Cross(b.ApplyInvInertia(Cross(r, e)), r);
            k.m[0][c] += col.x + (c == 0 ? im : 0.0f);
            k.m[1][c] += col.y + (c == 1 ? im : 0.0f);
            k.m[2][c] += col.z + (c == 2 ? im : 0.0f);
        }
    };
    add(*mBody2, Sub(mGlobalFrame2.p, mBody2->mPos));
    if (const CRigid* r = Rigid1()) add(*r, Sub(mGlobalFrame1.p, r->mPos));
}

// The angular counterpart of K: the sum of the inverse inertias, mapping a twist to the change in
// relative spin. No lever arm enters.
void CJoint::ComputeMatrixJ(TMat33& j) const
{
    j = TMat33{};
    auto add = [&j](const CRigid& b) {
        for (int c = 0; c < 3; ++c) {
            const V3 col = b.ApplyInvInertia(V3{c == 0 ? 1.0f : 0.0f, c == 1 ? 1.0f : 0.0f, c == 2 ? 1.0f : 0.0f});
            j.m[0][c] += col.x, j.m[1][c] += col.y, j.m[2][c] += col.z;
        }
    };
    add(*mBody2);
    if (const CRigid* r = Rigid1()) add(*r);
}

// Gives r · (m s), the entry of m for row direction r and column direction s, which lets a matrix
// be read along joint axes.
float CJoint::Project(const TMat33& m, const V3& r, const V3& s)
{
    const V3 ms{m.m[0][0] * s.x + m.m[0][1] * s.y + m.m[0][2] * s.z,
                m.m[1][0] * s.x + m.m[1][1] * s.y + m.m[1][2] * s.z,
                m.m[2][0] * s.x + m.m[2][1] * s.y + m.m[2][2] * s.z};
    return Dot(r, ms);
}

void CJoint::Propagate()
{
    if (!HasBodies()) return;
    // Unlike Dt, this has no fallback, so a joint with bodies needs mCRS set.
    const unsigned steps = mCRS->StepsToFreeze();
    CRigid& b = *mBody2;
    CRigid* a = Rigid1();
    if (!a) {
        // Geoms and the world stand as the ground does.
        b.mLayer = std::min<std::uint32_t>(b.mLayer, 1u);
        mLayer = b.mLayer;
        mFrozen = b.mFrozen;
        return;
    }
    if (a->IsKinematic()) a->mLayer = 0;
    if (b.IsKinematic()) b.mLayer = 0;
    // Layers of linked bodies may differ by at most one. With a = 5 and b = 2, a drops to 3, b
    // stays at 2 and the joint takes 2.
    a->mLayer = std::min(a->mLayer, b.mLayer + 1);
    b.mLayer = std::min(b.mLayer, a->mLayer + 1);
    mLayer = std::min(a->mLayer, b.mLayer);
    // When just one body is frozen, the awake one passes its unfreezing on.
    if (a->mFrozen != b.mFrozen) {
        if (a->mFrozen)
            b.PropagateUnfreezingTo(*a, steps);
        else
            a->PropagateUnfreezingTo(b, steps);
    }
    // Read after the propagation, which may have changed either body's state.
    mFrozen = a->mFrozen && b.mFrozen;
}

void CJoint::Disconnect(std::uint32_t layer)
{
    if (!HasBodies()) return;
    const unsigned steps = mCRS->StepsToFreeze();
    // Overwrites the layer instead of taking a minimum, so a distance gained through this joint
    // does not linger. Waking both bodies lets them react to the lost link.
    mBody2->mLayer = layer;
    mBody2->UnfreezeSlightly(steps);
    if (CRigid* a = Rigid1()) {
        a->mLayer = layer;
        a->UnfreezeSlightly(steps);
    }
}

} // namespace qor::phy

namespace qor::phy::jnt {

// Inverts the leading n by n block, n at most 3, and returns how many rows were kept. Dropped rows
// and columns stay zero in `out`, so they yield no impulse.
unsigned InvertDroppingSingular(const TMat33& b, unsigned n, TMat33& out)
{
    out = TMat33{};
    float largest = 0.0f;
    for (unsigned i = 0; i < n; ++i) largest = std::max(largest, b.m[i][i]);
    // Written as a negated comparison so that a NaN would fail it too.
    if (!(largest > 1e-20f) || !std::isfinite(largest)) return 0;
    unsigned keep[3];
    unsigned k = 0;
    // Rows are judged against the largest diagonal: for (2, 1, 1e-7) the bar is 2e-6, so the third
    // is dropped.
    for (unsigned i = 0; i < n; ++i)
        if (b.m[i][i] > 1e-6f * largest) keep[k++] = i;
    while (k > 0) {
        float s[3][3];
        for (unsigned i = 0; i < k; ++i)
            for (unsigned j = 0; j < k; ++j) s[i][j] = b.m[keep[i]][keep[j]];
        float inv[3][3] = {};
        float det = 0.0f, scale = 1.0f;
        for (unsigned i = 0; i < k; ++i) scale *= s[i][i];
        if (k == 1) {
            det = s[0][0];
            inv[0][0] = 1.0f / det;
        } else if (k == 2) {
            det = s[0][0] * s[1][1] - s[0][1] * s[1][0];
            inv[0][0] = s[1][1] / det, inv[0][1] = -s[0][1] / det;
            inv[1][0] = -s[1][0] / det, inv[1][1] = s[0][0] / det;
        } else {
            const float c00 = s[1][1] * s[2][2] - s[1][2] * s[2][1];
            const float c01 = s[1][2] * s[2][0] - s[1][0] * s[2][2];
            const float c02 = s[1][0] * s[2][1] - s[1][1] * s[2][0];
            det = s[0][0] * c00 + s[0][1] * c01 + s[0][2] * c02;
            inv[0][0] = c00 / det;
            inv[1][0] = c01 / det;
            inv[2][0] = c02 / det;
            inv[0][1] = (s[0][2] * s[2][1] - s[0][1] * s[2][2]) / det;
            inv[1][1] = (s[0][0] * s[2][2] - s[0][2] * s[2][0]) / det;
            inv[2][1] = (s[0][1] * s[2][0] - s[0][0] * s[2][1]) / det;
            inv[0][2] = (s[0][1] * s[1][2] - s[0][2] * s[1][1]) / det;
            inv[1][2] = (s[0][2] * s[1][0] - s[0][0] * s[1][2]) / det;
            inv[2][2] = (s[0][0] * s[1][1] - s[0][1] * s[1][0]) / det;
        }
        // Comparing with the product of the diagonal makes the test independent of scale. A 2x2
        // block of ones has det 0 against 1 and fails, so the infinities from dividing by zero are
        // never copied out.
        if (std::fabs(det) > 1e-5f * std::fabs(scale) && std::isfinite(det)) {
            for (unsigned i = 0; i < k; ++i)
                for (unsigned j = 0; j < k; ++j) out.m[keep[i]][keep[j]] = inv[i][j];
            return k;
        }
        // Drop the weakest row and try the rest.
        unsigned weakest = 0;
        // On a tie the earlier row goes, since only a strictly smaller diagonal replaces it.
        for (unsigned i = 1; i < k; ++i)
            if (s[i][i] < s[weakest][weakest]) weakest = i;
        for (unsigned i = weakest; i + 1 < k; ++i) keep[i] = keep[i + 1];
        --k;
    }
    return 0;
}

} // namespace qor::phy::jnt
