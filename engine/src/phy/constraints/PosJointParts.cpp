// Position parts: the locked part holds frame 2's origin on frame 1's; the
// full part (shared with the full rotation part) builds one row per axis at
// or beyond a limit or driven by a motor. Rows are solved afresh every
// iteration and clamped by the joint's impulse limits; nothing accumulates.
#include <cmath>

#include "phy/constraints/Contact.h"
#include "phy/constraints/JointParts.h"
#include "phy/constraints/JointScalars.h"
#include "phy/constraints/Rigid.h"

namespace qor::phy {

using namespace jnt;

namespace {
// Points from frame 1's origin to frame 2's, in world space; the error signs below follow from
// this direction.
V3 Rel(const CJoint& j) { return Sub(j.mGlobalFrame2.p, j.mGlobalFrame1.p); }
V3 Mul33(const TMat33& m, const V3& b)
{
    return {m.m[0][0] * b.x + m.m[0][1] * b.y + m.m[0][2] * b.z, m.m[1][0] * b.x + m.m[1][1] * b.y + m.m[1][2] * b.z,
            m.m[2][0] * b.x + m.m[2][1] * b.y + m.m[2][2] * b.z};
}
} // namespace

// Measures the error and inverts the mass matrix once; SolveVel reuses both in each iteration.
void CLockPosJointImp::PreSolveVel()
{
    CJoint& j = *mJoint;
    const V3 d = Rel(j);
    TMat33 k, b;
    j.ComputeMatrixK(k);
    for (int r = 0; r < 3; ++r) {
        mError[r] = Dot(d, j.mAxes[r]);
        // Expresses K in the joint axes, so that the impulses come out per axis and can be clamped
        // against mImpulseLimit.
        for (int c = 0; c < 3; ++c) b.m[r][c] = CJoint::Project(k, j.mAxes[r], j.mAxes[c]);
    }
    InvertDroppingSingular(b, 3, mInvK);
}

void CLockPosJointImp::SolveVel()
{
    CJoint& j = *mJoint;
    const float beta = j.mParams->mJointVelBiasRate;
    const V3 u = j.ComputeVel21();
    // The velocity to cancel is the relative one plus a share beta of the position error. An error
    // of 0.1 with beta 2 adds 0.2.
    const V3 b{Dot(j.mAxes[0], u) + beta * mError[0], Dot(j.mAxes[1], u) + beta * mError[1],
               Dot(j.mAxes[2], u) + beta * mError[2]};
    const V3 l = Mul33(mInvK, b);
    // Each axis is clamped alone after the coupled solve; the others are not solved again when one
    // hits its limit.
    const float lx = Clamp(-l.x, -j.mImpulseLimit[0], j.mImpulseLimit[0]);
    const float ly = Clamp(-l.y, -j.mImpulseLimit[1], j.mImpulseLimit[1]);
    const float lz = Clamp(-l.z, -j.mImpulseLimit[2], j.mImpulseLimit[2]);
    const V3 p = Add(Add(Scale(j.mAxes[0], lx), Scale(j.mAxes[1], ly)), Scale(j.mAxes[2], lz));
    j.ApplyJointImpulse(Scale(p, -1.0f));
}

void CLockPosJointImp::SolvePos()
{
    CJoint& j = *mJoint;
    // A zero factor turns position correction off.
    if (j.mParams->mJointLinearFactor == 0.0f) return;
    j.RecomputeGlobalPQ();
    j.ApplyJointDisplacement(Rel(j));
}

CFullAxesJointImp::CFullAxesJointImp(CJoint& joint, bool rotation)
    : mJoint(&joint), mRotation(rotation), mDOF(rotation ? eDOFRot : eDOFPos)
{}

// Position axes use bits 0 to 2 and rotation axes bits 16 to 18, so one mask can be offered to
// both kinds of part and each takes its own bits.
void CFullAxesJointImp::SetLimits(std::uint32_t axes, float min, float max)
{
    const unsigned shift = mRotation ? 16u : 0u;
    for (unsigned a = 0; a < 3; ++a)
        if (axes & (1u << (a + shift))) {
            mMin[a] = min;
            mMax[a] = max;
        }
}

// Merges both masks and lists the chosen axes in rising order. Bits 0 and 2 on a position part
// give the list 0, 2; bits of the other kind are dropped from the result.
std::uint32_t CFullAxesJointImp::SetDOF(std::uint32_t first, std::uint32_t second)
{
    const unsigned shift = mRotation ? 16u : 0u;
    const std::uint32_t m = (first | second) & (mRotation ? eDOFRot : eDOFPos);
    mNumAxes = 0;
    for (unsigned a = 0; a < 3; ++a)
        if (m & (1u << (a + shift))) mAxisList[mNumAxes++] = static_cast<std::uint16_t>(a);
    mDOF = m;
    return m;
}

// Offsets along the joint axes; for rotation, the vector of the turn from frame 1 to frame 2 is
// projected instead.
void CFullAxesJointImp::Measure(float rel[3]) const
{
    const CJoint& j = *mJoint;
    const V3 v = mRotation ? RotationVector(Mul(j.mGlobalFrame2.q, Conj(j.mGlobalFrame1.q))) : Rel(j);
    for (int a = 0; a < 3; ++a) rel[a] = Dot(v, j.mAxes[a]);
}

// Adds a row only for an axis that is locked, at a limit or driven. With motors false the impulse
// bounds stay untouched, as SolvePos does not use them.
void CFullAxesJointImp::AddRowIfNeeded(unsigned a, const float rel[3], bool motors)
{
    const std::uint32_t flags = mJoint->mFlags;
    const unsigned axis = a + (mRotation ? 3u : 0u);
    const bool limit = (flags & (1u << (eFeatureLimit + axis))) != 0;
    const bool motor = motors && (flags & (1u << (eFeatureMotor + axis))) != 0;
    float error = 0.0f;
    // Equal bounds lock the axis, so the impulse may act both ways.
    if (limit && std::fabs(mMin[a] - mMax[a]) <= 1e-6f) {
        error = rel[a] - mMin[a];
    } else if (limit && mMin[a] >= rel[a]) {
        error = rel[a] - mMin[a];
        if (motors) mImpulseMin[a] = 0.0f;
    } else if (limit && mMax[a] <= rel[a]) {
        // Past a bound the impulse may only push back. With a maximum of 1 and rel 1.2 the error
        // is 0.2 and the upper impulse bound becomes 0.
        error = rel[a] - mMax[a];
        if (motors) mImpulseMax[a] = 0.0f;
    } else if (!motor) {
        return;
    }
    const unsigned n = mNumRows;
    // Errors and directions are stored by row, impulse bounds by axis; mRowAxis links the two.
    mRowAxis[n] = static_cast<std::uint16_t>(a);
    mError[n] = error;
    mRows[n] = mJoint->mAxes[a];
    mNumRows = static_cast<std::uint16_t>(n + 1);
}

void CFullAxesJointImp::PreSolveVel()
{
    CJoint& j = *mJoint;
    const unsigned off = mRotation ? 3u : 0u;
    float rel[3];
    Measure(rel);
    mNumRows = 0;
    for (unsigned a = 0; a < 3; ++a) {
        // The bounds are reset to the full range each time, since AddRowIfNeeded may have closed
        // one side in an earlier step.
        mError[a] = 0.0f;
        mImpulseMin[a] = -j.mImpulseLimit[off + a];
        mImpulseMax[a] = j.mImpulseLimit[off + a];
    }
    for (unsigned i = 0; i < mNumAxes; ++i) AddRowIfNeeded(mAxisList[i], rel, true);
    if (mNumRows == 0) return;
    TMat33 k, b;
    if (mRotation)
        j.ComputeMatrixJ(k);
    else
        j.ComputeMatrixK(k);
    for (unsigned r = 0; r < mNumRows; ++r)
        for (unsigned c = 0; c < mNumRows; ++c) b.m[r][c] = CJoint::Project(k, mRows[r], mRows[c]);
    InvertDroppingSingular(b, mNumRows, mInvK);
}

void CFullAxesJointImp::SolveVel()
{
    if (mNumRows == 0) return;
    CJoint& j = *mJoint;
    const unsigned off = mRotation ? 3u : 0u;
    const float beta = j.mParams->mJointVelBiasRate;
    const V3 u = mRotation ? j.ComputeVelRot21() : j.ComputeVel21();
    float b[3] = {0, 0, 0};
    for (unsigned r = 0; r < mNumRows; ++r) {
        const unsigned a = mRowAxis[r];
        float jr = Dot(mRows[r], u);
        // A motor drives the relative velocity to its target instead of to zero.
        if (j.mFlags & (1u << (eFeatureMotor + off + a))) jr -= j.mTargetVel[off + a];
        b[r] = -(beta * mError[r] + jr);
    }
    V3 p{0, 0, 0};
    for (unsigned r = 0; r < mNumRows; ++r) {
        float l = 0.0f;
        for (unsigned c = 0; c < mNumRows; ++c) l += mInvK.m[r][c] * b[c];
        const unsigned a = mRowAxis[r];
        l = Clamp(l, mImpulseMin[a], mImpulseMax[a]);
        p = Add(p, Scale(mRows[r], l));
    }
    if (mRotation)
        j.ApplyJointTwist(Scale(p, -1.0f));
    else
        j.ApplyJointImpulse(Scale(p, -1.0f));
}

// Reuses the row arrays with fresh frames, so another SolveVel needs PreSolveVel first: mInvK
// still belongs to the former rows.
void CFullPosJointImp::SolvePos()
{
    CJoint& j = *mJoint;
    j.RecomputeGlobalPQ();
    float rel[3];
    Measure(rel);
    mNumRows = 0;
    for (unsigned a = 0; a < 3; ++a) mError[a] = 0.0f;
    for (unsigned i = 0; i < mNumAxes; ++i) AddRowIfNeeded(mAxisList[i], rel, false);
    if (mNumRows == 0 || j.mParams->mJointLinearFactor == 0.0f) return;
    V3 d{0, 0, 0};
    for (unsigned r = 0; r < mNumRows; ++r) d = Add(d, Scale(mRows[r], mError[r]));
    j.ApplyJointDisplacement(d);
}

} // namespace qor::phy
