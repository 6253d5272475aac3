// Rotation parts: the locked part, the swing alignment with the locked and
// cone swings, and the locked and limited twists measured about frame 2's X
// after the swing. Every rotation is taken along the shorter arc.
#include <cmath>

#include "phy/constraints/Contact.h"
#include "phy/constraints/JointParts.h"
#include "phy/constraints/JointScalars.h"
#include "phy/constraints/Rigid.h"

namespace qor::phy {

using namespace jnt;

namespace {
// Gives the rotation that takes frame 1 onto frame 2 in world space: q2 times the conjugate of q1.
// A quaternion and its negative are the same rotation, so Shorter picks the one that turns by at
// most half a turn.
Q Relative(const CJoint& j) { return Shorter(Mul(j.mGlobalFrame2.q, Conj(j.mGlobalFrame1.q))); }
// A tiny, negative, infinite or NaN k gives 0, so a row with no usable effective mass produces no
// impulse instead of a huge one. NaN fails the first comparison.
float InvOrZero(float k) { return k > 1e-12f && std::isfinite(k) ? 1.0f / k : 0.0f; }
} // namespace

// Prepares the values that SolveVel reads: the angular error split along the three joint axes, and
// the inverse of the 3x3 effective mass between those axes.
void CLockRotJointImp::PreSolveVel()
{
    CJoint& j = *mJoint;
    const V3 rho = RotationVector(Relative(j));
    TMat33 jm, b;
    j.ComputeMatrixJ(jm);
    for (int r = 0; r < 3; ++r) {
        mError[r] = Dot(rho, j.mAxes[r]);
        for (int c = 0; c < 3; ++c) b.m[r][c] = CJoint::Project(jm, j.mAxes[r], j.mAxes[c]);
    }
    // The rows are coupled, so the block is inverted as a whole; directions that cannot turn are
    // dropped rather than divided by zero.
    InvertDroppingSingular(b, 3, mInvK);
}

void CLockRotJointImp::SolveVel()
{
    CJoint& j = *mJoint;
    const float beta = j.mParams->mJointVelBiasRate;
    const V3 w = j.ComputeVelRot21();
    float b[3];
    // The target is w = -beta * error, so the velocity itself carries away part of the error. With
    // beta 0.2 and an error of 0.1, the wanted speed on that axis is -0.02.
    for (int a = 0; a < 3; ++a) b[a] = Dot(j.mAxes[a], w) + beta * mError[a];
    V3 p{0, 0, 0};
    for (int a = 0; a < 3; ++a) {
        const float l = -(mInvK.m[a][0] * b[0] + mInvK.m[a][1] * b[1] + mInvK.m[a][2] * b[2]);
        // The clamp bounds the impulse of this one call, axis by axis. Entries 3 to 5 of
        // mImpulseLimit are the angular ones, and nothing is summed over calls.
        p = Add(p, Scale(j.mAxes[a], Clamp(l, -j.mImpulseLimit[3 + a], j.mImpulseLimit[3 + a])));
    }
    j.ApplyJointTwist(Scale(p, -1.0f));
}

void CLockRotJointImp::SolvePos()
{
    CJoint& j = *mJoint;
    if (j.mParams->mJointAngularFactor == 0.0f) return;
    // The frames must be refreshed before Relative reads them, because earlier position
    // corrections may have moved the bodies.
    j.RecomputeGlobalPQ();
    j.ApplyJointRotation(Relative(j));
}

// Builds mAlign, the shortest turn from the joint's first axis to frame 2's X, and refreshes
// mAxes2. The twist parts read both results, so this has to run before MeasureTwist.
void CBaseSwingJointImp::RecomputeAlignTwist()
{
    const CJoint& j = *mJoint;
    AxesOf(j.mGlobalFrame2.q, mAxes2);
    const V3& x = j.mAxes[0];
    // Rounding can push the dot product of two unit vectors just past 1, which would make a square
    // root below take a negative number.
    const float d = Clamp(Dot(x, mAxes2[0]), -1.0f, 1.0f);
    const V3 c = Cross(x, mAxes2[0]);
    const float cc = Dot(c, c);
    // cc is the squared sine of the angle. Below 0.0002, about 0.8 degrees from parallel or
    // opposite, the cross product is too short to give a reliable axis.
    if (cc >= 0.0002f) {
        // Half-angle formulas avoid trigonometric calls: sin(a/2) = sqrt((1-d)/2) and cos(a/2) =
        // sqrt((1+d)/2). Dividing by the length of c normalises the axis. At 90 degrees d is 0 and
        // |c| is 1, so s and w are both 0.7071.
        const float s = std::sqrt((1.0f - d) * 0.5f) / std::sqrt(cc);
        mAlign = {c.x * s, c.y * s, c.z * s, std::sqrt((d + 1.0f) * 0.5f)};
    } else {
        mAlign = d > 0.0f ? Q{0, 0, 0, 1} : Q{0, 1, 0, 0};
    }
}

// Works like the full lock but with two rows, on joint axes 1 and 2, which leaves the twist about
// axis 0 to another part.
void CLockSwingJointImp::PreSolveVel()
{
    CJoint& j = *mJoint;
    RecomputeAlignTwist();
    const V3 rho = RotationVector(mAlign);
    mError[0] = Dot(rho, j.mAxes[1]);
    mError[1] = Dot(rho, j.mAxes[2]);
    TMat33 jm, b;
    j.ComputeMatrixJ(jm);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 2; ++c) b.m[r][c] = CJoint::Project(jm, j.mAxes[1 + r], j.mAxes[1 + c]);
    InvertDroppingSingular(b, 2, mInvK);
}

void CLockSwingJointImp::SolveVel()
{
    CJoint& j = *mJoint;
    const float beta = j.mParams->mJointVelBiasRate;
    const V3 w = j.ComputeVelRot21();
    const float b0 = Dot(j.mAxes[1], w) + beta * mError[0];
    const float b1 = Dot(j.mAxes[2], w) + beta * mError[1];
    const float ly = Clamp(-(mInvK.m[0][0] * b0 + mInvK.m[0][1] * b1), -j.mImpulseLimit[4], j.mImpulseLimit[4]);
    const float lz = Clamp(-(mInvK.m[1][0] * b0 + mInvK.m[1][1] * b1), -j.mImpulseLimit[5], j.mImpulseLimit[5]);
    j.ApplyJointTwist(Scale(Add(Scale(j.mAxes[1], ly), Scale(j.mAxes[2], lz)), -1.0f));
}

void CLockSwingJointImp::SolvePos()
{
    CJoint& j = *mJoint;
    if (j.mParams->mJointAngularFactor == 0.0f) return;
    j.RecomputeGlobalPQ();
    // mAlign still holds the value from before the bodies moved, so it is rebuilt from the
    // refreshed frames and then applied as the whole correction.
    RecomputeAlignTwist();
    j.ApplyJointRotation(mAlign);
}

void CConeSwingJointImp::SetLimits(std::uint32_t axes, float min, float)
{
    // Either swing bit sets the one cone angle, so the cone is round and the last call wins. The
    // second limit is ignored.
    if (axes & (eDOFRotY | eDOFRotZ)) mConeAngle = min;
}

void CConeSwingJointImp::PreSolveVel()
{
    CJoint& j = *mJoint;
    RecomputeAlignTwist();
    mActive = false;
    const V3 rho = RotationVector(mAlign);
    const float theta = std::sqrt(Dot(rho, rho));
    // With no swing there is no direction, so a fixed unit vector avoids a division by zero.
    const V3 n = theta > 0.0f ? Scale(rho, 1.0f / theta) : V3{0, 0, 1};
    // The limit along n is a blend of the three per-axis limits weighted by how far n leans on
    // each. If n lies along axis 1, the bound is simply mImpulseLimit[4].
    const float bound = std::fabs(Dot(n, j.mAxes[0])) * j.mImpulseLimit[3] +
                        std::fabs(Dot(n, j.mAxes[1])) * j.mImpulseLimit[4] +
                        std::fabs(Dot(n, j.mAxes[2])) * j.mImpulseLimit[5];
    mImpulseMin = -bound;
    mImpulseMax = bound;
    if (std::fabs(mConeAngle) <= 1e-6f) {
        mError = theta;
        return;
    }
    if (theta < mConeAngle) return;
    // Only the excess is corrected: a swing of 0.6 in a cone of 0.5 gives an error of 0.1.
    mError = theta - mConeAngle;
    // With the upper bound at zero the row can push the swing back into the cone but never hold it
    // from returning.
    mImpulseMax = 0.0f;
    mActive = true;
    mAxis = Add(Add(Scale(j.mAxes[0], Dot(n, j.mAxes[0])), Scale(j.mAxes[1], Dot(n, j.mAxes[1]))),
                Scale(j.mAxes[2], Dot(n, j.mAxes[2])));
    TMat33 jm;
    j.ComputeMatrixJ(jm);
    mInvK = InvOrZero(CJoint::Project(jm, mAxis, mAxis));
}

void CConeSwingJointImp::SolveVel()
{
    if (!mActive) return;
    CJoint& j = *mJoint;
    const float beta = j.mParams->mJointVelBiasRate;
    const float l = Clamp(-(Dot(mAxis, j.ComputeVelRot21()) + beta * mError) * mInvK, mImpulseMin, mImpulseMax);
    j.ApplyJointTwist(Scale(mAxis, -l));
}

float MeasureTwist(const CJoint& joint, const CBaseSwingJointImp& swing, Q* twist)
{
    // Frame 1 is first swung so that its X lies on frame 2's X; what then remains between the
    // frames is the twist. The result is the negated angle: a remaining turn of +0.3 about X2
    // returns -0.3. The optional output quaternion is not negated.
    const Q q1s = Mul(swing.mAlign, joint.mGlobalFrame1.q);
    const Q t = Shorter(Mul(joint.mGlobalFrame2.q, Conj(q1s)));
    if (twist) *twist = t;
    return -Dot(RotationVector(t), swing.mAxes2[0]);
}

void CLockTwistJointImp::PreSolveVel()
{
    CJoint& j = *mJoint;
    // Uses mAlign and mAxes2 as the swing part left them, so the swing's PreSolveVel must have run
    // first in this step.
    mError = MeasureTwist(j, *mSwing);
    TMat33 jm;
    j.ComputeMatrixJ(jm);
    const V3& x2 = mSwing->mAxes2[0];
    mInvK = InvOrZero(CJoint::Project(jm, x2, x2));
}

void CLockTwistJointImp::SolveVel()
{
    CJoint& j = *mJoint;
    const V3& x2 = mSwing->mAxes2[0];
    const float beta = j.mParams->mJointVelBiasRate;
    const float l =
        Clamp((Dot(x2, j.ComputeVelRot21()) - beta * mError) * mInvK, -j.mImpulseLimit[3], j.mImpulseLimit[3]);
    j.ApplyJointTwist(Scale(x2, l));
}

void CLockTwistJointImp::SolvePos()
{
    CJoint& j = *mJoint;
    if (j.mParams->mJointAngularFactor == 0.0f) return;
    j.RecomputeGlobalPQ();
    mSwing->RecomputeAlignTwist();
    Q t;
    MeasureTwist(j, *mSwing, &t);
    j.ApplyJointRotation(t);
}

void CLimitTwistJointImp::SetLimits(std::uint32_t axes, float min, float max)
{
    if (axes & eDOFRotX) {
        mMin = min;
        mMax = max;
    }
}

void CLimitTwistJointImp::PreSolveVel()
{
    CJoint& j = *mJoint;
    // Feature bits are laid out per axis, and offset 3 selects the twist axis.
    const bool limit = (j.mFlags & (1u << (eFeatureLimit + 3))) != 0;
    const bool motor = (j.mFlags & (1u << (eFeatureMotor + 3))) != 0;
    mActive = false;
    mImpulseMin = -j.mImpulseLimit[3];
    mImpulseMax = j.mImpulseLimit[3];
    if (!limit) {
        if (!motor) return;
        mError = 0.0f;
    } else {
        const float tau = MeasureTwist(j, *mSwing);
        // Equal limits act as a lock: the error may have either sign and the impulse keeps both
        // directions.
        if (std::fabs(mMin - mMax) <= 1e-6f) {
            mError = tau - mMin;
        } else if (mMin >= tau) {
            // At or below the minimum the impulse may only be positive. With mMin -0.5 and tau
            // -0.6 the error is -0.1, which SolveVel turns into a push of positive sign.
            mError = tau - mMin;
            mImpulseMin = 0.0f;
        } else if (mMax <= tau) {
            mError = tau - mMax;
            mImpulseMax = 0.0f;
        } else if (motor) {
            // Inside the range a motor runs with no position error and is bounded only by the
            // impulse limit.
            mError = 0.0f;
        } else {
            return;
        }
    }
    mActive = true;
    TMat33 jm;
    j.ComputeMatrixJ(jm);
    const V3& x2 = mSwing->mAxes2[0];
    mInvK = InvOrZero(CJoint::Project(jm, x2, x2));
}

void CLimitTwistJointImp::SolveVel()
{
    if (!mActive) return;
    CJoint& j = *mJoint;
    const V3& x2 = mSwing->mAxes2[0];
    float b = Dot(x2, j.ComputeVelRot21()) - j.mParams->mJointVelBiasRate * mError;
    // Subtracting the target makes the row settle at the motor speed instead of at rest. At a
    // limit the one-sided clamp still applies, so the motor cannot drive further out.
    if (j.mFlags & (1u << (eFeatureMotor + 3))) b -= j.mTargetVel[3];
    j.ApplyJointTwist(Scale(x2, Clamp(b * mInvK, mImpulseMin, mImpulseMax)));
}

} // namespace qor::phy
