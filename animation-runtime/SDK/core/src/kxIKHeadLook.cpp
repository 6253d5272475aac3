// Head look: a chain of joints turned in one pass from its root to its end
// so that a line of sight fixed to the end joint aims at a target.
#include "QVAllocator.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxIKAim.h"
#include "kxIKChains.h"
#include "kxIKPose.h"
#include "kxIKTasks.h"
#include "kxTaskAttribs.h"

namespace KX {

uint32_t TaskHeadLookTransforms(Dispatcher::TaskParameters* p)
{
    using namespace ik;
    enum : uint32_t {
        kInPose = 0,
        kInDelta = 1,
        kInWeight = 2,
        kInTarget = 3,
        kInChain = 4,
        kInSetup = 5,
        kInRig = 6,
        kOutPose = 7,
    };
    const AnimRigDef* rig = nullptr;
    const TIKOutput out = createTaskOutputPose(p, kInPose, kInRig, kOutPose, rig);
    if (!out.m_attrib)
        return 0;
    const AttribDataHeadLookSetup* setup = paramAs<AttribDataHeadLookSetup>(p, kInSetup);
    const AttribDataHeadLookChain* chain = paramAs<AttribDataHeadLookChain>(p, kInChain);
    THeadLookJoints joints;
    if (!out.m_matchesRig || !setup || !chain || !resolveHeadLookChain(rig, *chain, joints))
        return 1;
    QVP::DataBuffer* pose = out.m_pose;
    const uint32_t n = joints.m_count;

    const float weight = floatParam(p, kInWeight, setup->m_defaultBlendWeight);
    Vector3 target = vector3Param(p, kInTarget, setup->m_defaultTarget);
    Quat dq;
    Vector3 dp;
    if (setup->m_updateTargetByDeltas && trajectoryDeltaParam(p, kInDelta, dq, dp))
        target = undoDelta(dq, dp, target);

    // The working links, root first; the temporary allocator's block goes
    // back before the task returns.
    QVP::MemoryAllocator* temp = p->m_dispatcher->getTempMemoryAllocator();
    uint32_t* jointOf = nullptr;
    TAimLink* links = gatherChainLinks(temp, rig, pose, joints.m_end, n, 0, jointOf);
    if (!links)
        return 1;

    TMat3 M = TMat3::identity();
    Vector3 origin(0, 0, 0);
    applyAncestors(rig, pose, joints.m_root, M, origin);

    // The eye and the end joint's orientation in the root's parent frame.
    Vector3 eye = setup->m_endEffectorOffset;
    TMat3 Re = TMat3::identity();
    for (uint32_t k = n; k-- > 0;) {
        const TMat3 R = TMat3::of(links[k].m_rotation);
        eye = R * eye + links[k].m_position;
        Re = R * Re;
    }
    const Vector3 t = M.transposed(target - origin);
    aimPass(links, n, t, eye, Re * setup->m_pointingVector, setup->m_bias);

    for (uint32_t k = n; k-- > 0;)
        jointQuat(pose, jointOf[k]) = aimBlend(jointQuat(pose, jointOf[k]), links[k].m_rotation, weight);
    temp->memFree(links);
    return 1;
}

} // namespace KX
