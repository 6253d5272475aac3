// Gun aim: the spine and a gun it carries turned in one aiming pass so that
// the barrel line meets the target, then the arms bent so that the hands
// keep their hold on the gun.
#include "QVAllocator.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxIKAim.h"
#include "kxIKChains.h"
#include "kxIKPose.h"
#include "kxIKTasks.h"
#include "kxTaskAttribs.h"

namespace KX {

namespace {

using namespace ik;

// A rotation-and-translation frame; A * B applies B first.
struct TXform {
    TMat3 m_R;
    Vector3 m_t;

    static TXform translation(const Vector3& t) { return TXform{TMat3::identity(), t}; }
    TXform operator*(const TXform& b) const { return TXform{m_R * b.m_R, m_R * b.m_t + m_t}; }
    QVP::Matrix34 toMatrix34() const
    {
        QVP::Matrix34 m;
        m.r[0] = m_R.c[0];
        m.r[1] = m_R.c[1];
        m.r[2] = m_R.c[2];
        m.r[3] = m_t;
        for (Vector3& r : m.r)
            r.w = 0.0f;
        return m;
    }
};

// The general inverse; false when the rotation part is singular.
bool inverse(const TXform& x, TXform& out)
{
    const Vector3& c0 = x.m_R.c[0];
    const Vector3& c1 = x.m_R.c[1];
    const Vector3& c2 = x.m_R.c[2];
    const float det = dot(c0, cross(c1, c2));
    if (det == 0.0f || !std::isfinite(det))
        return false;
    // The rows of the inverse are the cross products of the columns.
    const float f = 1.0f / det;
    const Vector3 r0 = cross(c1, c2) * f;
    const Vector3 r1 = cross(c2, c0) * f;
    const Vector3 r2 = cross(c0, c1) * f;
    TMat3 inv;
    inv.c[0] = Vector3(r0.x, r1.x, r2.x);
    inv.c[1] = Vector3(r0.y, r1.y, r2.y);
    inv.c[2] = Vector3(r0.z, r1.z, r2.z);
    out = TXform{inv, -(inv * x.m_t)};
    return true;
}

TXform localOf(QVP::DataBuffer* pose, uint32_t j) { return TXform{TMat3::of(jointQuat(pose, j)), jointPos(pose, j)}; }

// frame carried into character space through joint and its ancestors
// (joint 0 excluded); frame itself when joint is none.
TXform toCharacterSpace(const AnimRigDef* rig, QVP::DataBuffer* pose, uint32_t joint, const TXform& frame)
{
    if (joint == 0 || (joint & 0x80000000u) || joint >= ikJointCount(rig))
        return frame;
    TXform x = localOf(pose, joint) * frame;
    applyAncestors(rig, pose, joint, x.m_R, x.m_t);
    return x;
}

} // namespace

uint32_t TaskGunAimTransforms(Dispatcher::TaskParameters* p)
{
    enum : uint32_t {
        kInPose = 0,
        kInDelta = 1,
        kInTarget = 2,
        kInWeight = 3,
        kInChain = 4,
        kInRig = 5,
        kOutPose = 6,
    };
    const AnimRigDef* rig = nullptr;
    const TIKOutput out = createTaskOutputPose(p, kInPose, kInRig, kOutPose, rig);
    if (!out.m_attrib)
        return 0;
    const AttribDataGunAimIKChain* chain = paramAs<AttribDataGunAimIKChain>(p, kInChain);
    const AttribDataVector3* targetAttrib = paramAs<AttribDataVector3>(p, kInTarget);
    if (!out.m_matchesRig || !chain || !targetAttrib || !gunAimIKChainFitsRig(rig, *chain))
        return 1;
    QVP::DataBuffer* pose = out.m_pose;
    Vector3 target = targetAttrib->m_value;
    const float weight = floatParam(p, kInWeight, 1.0f);

    const TXform G = toCharacterSpace(rig, pose, chain->m_gunJointIndex, TXform::translation(chain->m_gunPivotOffset));
    const TXform S = toCharacterSpace(rig, pose, chain->m_spineEndJointIndex, TXform::translation(Vector3(0, 0, 0)));
    TXform Sinv;
    // A spine end without a frame to aim from: nothing sensible to turn.
    if (!inverse(S, Sinv))
        return 1;
    const TXform Grel = Sinv * G;
    const TXform barrelFromPivot = TXform::translation(chain->m_barrelOffset - chain->m_gunPivotOffset);
    const Vector3 pointing = normalisedOr(chain->m_pointingVector, xAxis());

    const uint32_t n = countGAIKChainJoints(rig, chain->m_spineEndJointIndex, chain->m_spineRootJointIndex);
    QVP::MemoryAllocator* temp = p->m_dispatcher->getTempMemoryAllocator();
    uint32_t* jointOf = nullptr;
    TAimLink* links = gatherChainLinks(temp, rig, pose, chain->m_spineEndJointIndex, n, 1, jointOf);
    if (!links)
        return 1;

    Quat dq;
    Vector3 dp;
    if (chain->m_updateTargetByDeltas && trajectoryDeltaParam(p, kInDelta, dq, dp))
        target = undoDelta(dq, dp, target);

    TXform M = TXform::translation(Vector3(0, 0, 0));
    applyAncestors(rig, pose, chain->m_spineRootJointIndex, M.m_R, M.m_t);

    // The barrel frame in the spine root's parent frame, then in character space.
    TXform barrel = Grel * barrelFromPivot;
    for (uint32_t k = n; k-- > 0;)
        barrel = TXform{TMat3::of(links[k].m_rotation), links[k].m_position} * barrel;
    TXform barrelInv;
    if (!inverse(M * barrel, barrelInv)) {
        temp->memFree(links);
        return 1;
    }
    const TXform H1 = barrelInv * toCharacterSpace(rig, pose, chain->m_primaryArmEndJointIndex,
                                                   TXform::translation(Vector3(0, 0, 0)));
    const TXform H2 = chain->m_useSecondaryArm
                          ? barrelInv * toCharacterSpace(rig, pose, chain->m_secondaryArmEndJointIndex,
                                                         TXform::translation(Vector3(0, 0, 0)))
                          : H1;

    // The gun is the chain's last link, turning about its pivot.
    links[n].m_rotation = Grel.m_R.toQuat();
    links[n].m_position = Grel.m_t;
    const Vector3 t = M.m_R.transposed(target - M.m_t);
    aimPass(links, n + 1, t, barrel.m_t, barrel.m_R * pointing, chain->m_bias);
    const TXform gun{TMat3::of(links[n].m_rotation), Grel.m_t};

    for (uint32_t k = n; k-- > 0;)
        jointQuat(pose, jointOf[k]) = aimBlend(jointQuat(pose, jointOf[k]), links[k].m_rotation, weight);

    TXform barrelNew = gun * barrelFromPivot;
    for (uint32_t k = n; k-- > 0;)
        barrelNew = localOf(pose, jointOf[k]) * barrelNew;
    barrelNew = M * barrelNew;
    temp->memFree(links);

    // Both hand targets before either arm moves.
    const QVP::Matrix34 primaryTarget = (barrelNew * H1).toMatrix34();
    const QVP::Matrix34 secondaryTarget = (barrelNew * H2).toMatrix34();
    const Vector3 primaryHinge =
        chain->m_flipPrimaryHinge ? -chain->m_primaryArmHingeAxis : chain->m_primaryArmHingeAxis;
    TwoBoneArmIKTransforms(rig, int32_t(chain->m_primaryArmEndJointIndex), weight, primaryHinge, pose, primaryTarget);
    if (chain->m_useSecondaryArm) {
        const Vector3 secondaryHinge =
            chain->m_flipSecondaryHinge ? -chain->m_secondaryArmHingeAxis : chain->m_secondaryArmHingeAxis;
        TwoBoneArmIKTransforms(rig, int32_t(chain->m_secondaryArmEndJointIndex), weight, secondaryHinge, pose,
                               secondaryTarget);
    }
    return 1;
}

} // namespace KX
