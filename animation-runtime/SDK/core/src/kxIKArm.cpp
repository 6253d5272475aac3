// The two-bone arm solve the gun-aim task moves the hands with: the hand
// reaches a target frame's position and takes its orientation.
#include "kxIKChains.h"
#include "kxIKPose.h"
#include "kxIKTasks.h"

namespace KX {

using namespace ik;

// Solves in the frame of the root joint's parent: bend the middle joint until the hand is at the
// target's distance, swing the root to point it there, then set the hand's orientation. Only
// rotations are written, and unsuitable input leaves the pose untouched.
void TwoBoneArmIKTransforms(const AnimRigDef* rig, int32_t endJointIndex, float weight, const Vector3& hingeAxis,
                            QVP::DataBuffer* pose, const QVP::Matrix34& target)
{
    const uint32_t end = uint32_t(endJointIndex);
    if (!pose || endJointIndex < 0 || !armFitsRig(rig, end) || pose->getLength() < ikJointCount(rig))
        return;
    const uint32_t mid = ikParentOf(rig, end);
    const uint32_t root = ikParentOf(rig, mid);
    const Quat qT0 = target.toQuat();
    const Vector3 T = target.r[3];

    TMat3 K = TMat3::identity();
    Vector3 rootPos = jointPos(pose, root);
    applyAncestors(rig, pose, root, K, rootPos);
    Vector3 D = K.transposed(T - rootPos);
    float dist = length(D);

    const Quat qR = jointQuat(pose, root);
    const Quat qM = jointQuat(pose, mid);
    const Quat qE = jointQuat(pose, end);
    const Vector3 a = rotate(qR, jointPos(pose, mid));
    const Vector3 h = rotate(qR, hingeAxis);
    const Vector3 b = rotate(qR * qM, jointPos(pose, end));
    const float reach = length(a) + length(b);
    // Shortens D and dist together: with bones of 3 and 4, a target at 10 is pulled in to 7 along
    // the same line.
    if (dist > reach) {
        D = D * (reach / dist);
        dist = reach;
    }
    const Quat qh = halfTangentRotation(h, hingeHalfTangent(a, b, h, dist));
    // The bend qh is expressed in the parent's frame, so conjugating by qR carries it into the
    // root joint's own frame.
    const Quat qMNew = conj(qR) * qh * qR * qM;
    const Vector3 En = normalisedOr(a + rotate(qh, b), xAxis());
    const Vector3 Dn = normalisedOr(D, xAxis());
    const Quat qRNew = rotationBetween(En, Dn) * qR;
    const Quat qK = K.toQuat();
    const Quat qT = TMat3::of(qT0).toQuat();
    // Needs the new root and middle rotations, since it cancels them and the ancestors to leave
    // the target's orientation.
    const Quat qENew = conj(qK * qRNew * qMNew) * qT;

    jointQuat(pose, root) = blendRotation(qR, qRNew, weight, true);
    jointQuat(pose, mid) = blendRotation(qM, qMNew, weight, true);
    jointQuat(pose, end) = blendRotation(qE, qENew, weight, true);
}

} // namespace KX
