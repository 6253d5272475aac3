// The two-bone IK solve: root and mid joint turned so that the end joint
// reaches the target, with optional swivel, reference axis and end-joint
// orientation, blended with the input by a weight.
#include "kxAttribDataIK.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxIKChains.h"
#include "kxIKPose.h"
#include "kxIKTasks.h"
#include "kxTaskAttribs.h"

namespace KX {

namespace {

using namespace ik;

} // namespace

// Works out the three joints in order: the mid hinge sets the distance from root to end, then the
// root swings the end onto the line to the target and twists about that line, then the end joint
// makes up its orientation. Only these three rotations are written. Returns 0 when there is no
// output attribute; when rig, setup or chain do not fit, it returns 1 and leaves the output pose
// as createTaskOutputPose gave it.
uint32_t TaskTwoBoneIKTransforms(Dispatcher::TaskParameters* p)
{
    enum : uint32_t {
        kInPose = 0,
        kInDelta = 1,
        kInTarget = 2,
        kInOrientation = 3,
        kInSwivel = 4,
        kInWeight = 5,
        kInSwivelOrientationWeight = 6,
        kInSetup = 7,
        kInChain = 8,
        kInRig = 9,
        kOutPose = 10,
    };
    const AnimRigDef* rig = nullptr;
    const TIKOutput out = createTaskOutputPose(p, kInPose, kInRig, kOutPose, rig);
    if (!out.m_attrib)
        return 0;
    const AttribDataTwoBoneIKSetup* setup = paramAs<AttribDataTwoBoneIKSetup>(p, kInSetup);
    const AttribDataTwoBoneIKChain* chain = paramAs<AttribDataTwoBoneIKChain>(p, kInChain);
    TTwoBoneIKJoints joints;
    if (!out.m_matchesRig || !setup || !chain || !resolveTwoBoneIKChain(rig, *setup, *chain, joints))
        return 1;
    QVP::DataBuffer* pose = out.m_pose;

    Vector3 T = vector3Param(p, kInTarget, setup->m_defaultEffectorTarget);
    Quat O = vector4Param(p, kInOrientation, setup->m_defaultTargetOrientation);
    const float sigma = floatParam(p, kInSwivel, setup->m_defaultSwivelAngle);
    const float weight = floatParam(p, kInWeight, setup->m_defaultBlendWeight);
    const float omega = floatParam(p, kInSwivelOrientationWeight, setup->m_defaultSwivelOrientationWeight);
    Vector3 H0 = setup->m_midJointRotationAxis;
    Vector3 R0 = setup->m_midJointReferenceAxis;
    // Both axes are negated together, so the rotation between them, and with it the reference
    // twist below, stays the same.
    if (setup->m_flipMidJointRotationDirection) {
        H0 = -H0;
        R0 = -R0;
    }

    Quat dq;
    Vector3 dp;
    if (setup->m_updateTargetByDeltas && trajectoryDeltaParam(p, kInDelta, dq, dp)) {
        T = undoDelta(dq, dp, T);
        O = conj(dq) * O;
    }

    // The frame of the root joint's parent in character space: the solve frame.
    TMat3 M = TMat3::identity();
    Vector3 rootPos = jointPos(pose, joints.m_root);
    applyAncestors(rig, pose, joints.m_root, M, rootPos);
    Vector3 d = M.transposed(T - rootPos);
    float dist = length(d);

    const Quat qr = jointQuat(pose, joints.m_root);
    const Quat qm = jointQuat(pose, joints.m_mid);
    const Quat qe = jointQuat(pose, joints.m_end);
    const Quat Pq = M.toQuat();

    const Vector3 a = rotate(qr, jointPos(pose, joints.m_mid));
    const Vector3 h = rotate(qr, H0);
    const Quat qrm = qr * qm;
    const Vector3 b = rotate(qrm, jointPos(pose, joints.m_end));
    const Vector3 R = setup->m_globalReferenceAxis ? M.transposed(R0) : R0;

    const float reach = length(a) + length(b);
    // A target out of reach is pulled in along its own line: with bones of 3 and 2 and a target at
    // 10, d is halved and dist becomes 5.
    if (reach < dist) {
        d = d * (reach / dist);
        dist = reach;
    }

    const Quat qh = halfTangentRotation(h, hingeHalfTangent(a, b, h, dist));
    // Chosen so that qr * qmNew equals qh * qrm: the hinge turn is made in the solve frame, before
    // the root itself is turned.
    const Quat qmNew = qm * conj(qrm) * qh * qrm;

    const Vector3 E = a + rotate(qh, b);
    const Vector3 En = normalisedOr(E, xAxis());
    const Vector3 Dn = normalisedOr(d, xAxis());
    const Quat qd = rotationBetween(En, Dn);

    Vector3 tau(0, 0, 0);
    // A zero reference axis means no reference twist. Otherwise only the part of the rotation
    // along Dn is kept, since a turn about Dn cannot move the end off the target line.
    if (length2(R) > 0.0f) {
        const Vector3 rho = rotationVector(rotationBetween(rotate(qd, h), R));
        tau = Dn * dot(rho, Dn);
    }
    const Quat qs = fromRotationVector(Dn * sigma + tau);
    Quat qrNew = qs * qd * qr;

    Quat qeNew = qe;
    if (setup->m_keepEndEffOrientation || setup->m_matchTargetOrientation) {
        // The orientation target in character space: the end joint's own
        // when it keeps its orientation (the input's chain, composed).
        const Quat qG = setup->m_keepEndEffOrientation ? Pq * qr * qm * qe : TMat3::of(O).toQuat();
        // This changes qrNew, so it has to come before the end joint's rotation is derived from it
        // below.
        if (omega > 0.0f) {
            const Quat qGs = conj(Pq) * qG;
            const Quat delta = qGs * conj(qrNew * qmNew * qe);
            const Vector3 rho2 = rotationVector(delta);
            qrNew = fromRotationVector(Dn * (omega * dot(rho2, Dn))) * qrNew;
        }
        qeNew = conj(Pq * qrNew * qmNew) * qG;
    }

    jointQuat(pose, joints.m_root) = blendRotation(qr, qrNew, weight, true);
    jointQuat(pose, joints.m_mid) = blendRotation(qm, qmNew, weight, true);
    jointQuat(pose, joints.m_end) = blendRotation(qe, qeNew, weight, true);
    return 1;
}

} // namespace KX
