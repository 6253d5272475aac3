/*
 * Gives the IK tasks their output pose and their access to parameters. A task first has its output
 * created from the input pose and filed, then edits joints in that output, using applyAncestors to
 * carry local frames up the hierarchy. The parameter readers return a fallback, null or false when
 * the attribute is absent, so optional inputs need no checks of their own. An empty m_attrib means
 * that no output was made; m_matchesRig tells whether the input had the rig's layout.
 */
#include "kxIKPose.h"

#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxIKChains.h"
#include "kxPoseBuffer.h"
#include "kxRig.h"
#include "kxTaskAttribs.h"

#include <algorithm>
#include <cstring>

namespace KX::ik {

namespace {

using QVP::DataBuffer;

} // namespace

TIKOutput createOutputPose(Dispatcher* d, TaskParameter& out, const AnimRigDef* rig,
                           const AttribDataTransformBuffer* in)
{
    const uint32_t n = ikJointCount(rig);
    TIKOutput r{nullptr, nullptr, false};
    QVP::MemoryAllocator* allocator = d->allocatorFor(out.m_lifespan);
    DataBuffer* src = in ? const_cast<AttribDataTransformBuffer*>(in)->getTransformBuffer() : nullptr;
    if (isPosQuat(src) && src->getLength() == n) {
        // The same layout as the rig's pose: the output is the input's bytes,
        // offsets and used flags included, in a block of exactly that size.
        const QVP::Memory::Format f = in->getInstanceMemoryRequirements();
        void* block = allocator ? allocator->memAlloc(f.size, f.alignment) : nullptr;
        if (!block)
            return r;
        // The copy also brings over the input's allocator and reference count, so both are
        // replaced before the output is filed. Relocation has to come before getTransformBuffer is
        // used on the copy.
        std::memcpy(block, in, f.size);
        auto* a = static_cast<AttribDataTransformBuffer*>(block);
        (void)AttribDataTransformBuffer::relocate(a);
        a->m_allocator = allocator;
        a->m_refCount = 0;
        fileOutput(d, out, a, f);
        return TIKOutput{a, a->getTransformBuffer(), true};
    }
    AttribDataTransformBuffer* a = AttribDataTransformBuffer::createPosQuat(allocator, n, 0);
    if (!a)
        return r;
    fileOutput(d, out, a, a->getInstanceMemoryRequirements());
    DataBuffer* o = a->getTransformBuffer();
    r.m_attrib = a;
    r.m_pose = o;
    // Another shape: the joints both have, channel by channel.
    for (uint32_t j = 0; j < n; ++j) {
        // Every joint gets a defined value first. With a rig of 5 joints and an input of 3, joints
        // 3 and 4 stay at identity and unused.
        jointPos(o, j) = Vector3(0, 0, 0);
        jointQuat(o, j) = Quat::identity();
        o->setChannelUnused(j);
    }
    if (isPosQuat(src)) {
        const uint32_t m = std::min(n, src->getLength());
        for (uint32_t j = 0; j < m; ++j) {
            jointPos(o, j) = jointPos(src, j);
            jointQuat(o, j) = jointQuat(src, j);
            if (src->hasChannel(j))
                o->setChannelUsed(j);
        }
    }
    // Has to follow the last change to the used flags, which it sums up.
    o->calculateFullFlag();
    return r;
}

TIKOutput createTaskOutputPose(Dispatcher::TaskParameters* p, uint32_t poseIndex, uint32_t rigIndex, uint32_t outIndex,
                               const AnimRigDef*& rig)
{
    rig = rigParam(p, rigIndex);
    // rig is already set at this point, even when no output can be made.
    if (outIndex >= p->m_numParameters)
        return TIKOutput{nullptr, nullptr, false};
    return createOutputPose(p->m_dispatcher, p->m_parameters[outIndex], rig,
                            paramAs<AttribDataTransformBuffer>(p, poseIndex));
}

// Starts at the parent, so the joint's own transform has to be in M and p already if it is wanted.
// For parents 5 to 2 to 0 only joint 2 is applied, as joint 0 is left out.
void applyAncestors(const AnimRigDef* rig, DataBuffer* pose, uint32_t joint, TMat3& M, Vector3& p)
{
    const uint32_t n = std::min(ikJointCount(rig), pose ? pose->getLength() : 0u);
    uint32_t j = ikParentOf(rig, joint);
    // The step limit ends the walk even if the parent links form a loop, and j < n stops it at an
    // index outside the pose.
    for (uint32_t steps = 0; steps < n && j != 0 && j < n; ++steps) {
        const TMat3 R = TMat3::of(jointQuat(pose, j));
        p = R * p + jointPos(pose, j);
        M = R * M;
        j = ikParentOf(rig, j);
    }
}

float floatParam(const Dispatcher::TaskParameters* p, uint32_t index, float fallback)
{
    const AttribDataFloat* a = paramAs<AttribDataFloat>(p, index);
    return a ? a->m_value : fallback;
}

Vector3 vector3Param(const Dispatcher::TaskParameters* p, uint32_t index, const Vector3& fallback)
{
    const AttribDataVector3* a = paramAs<AttribDataVector3>(p, index);
    return a ? a->m_value : fallback;
}

Quat vector4Param(const Dispatcher::TaskParameters* p, uint32_t index, const Quat& fallback)
{
    const AttribDataVector4* a = paramAs<AttribDataVector4>(p, index);
    return a ? a->m_value : fallback;
}

const AnimRigDef* rigParam(const Dispatcher::TaskParameters* p, uint32_t index)
{
    const AttribDataRig* a = paramAs<AttribDataRig>(p, index);
    return a ? a->getRig() : nullptr;
}

bool trajectoryDeltaParam(const Dispatcher::TaskParameters* p, uint32_t index, Quat& rotation, Vector3& translation)
{
    const AttribDataTrajectoryDeltaTransform* a = paramAs<AttribDataTrajectoryDeltaTransform>(p, index);
    // The outputs are left untouched here, so they may be read only after a true result.
    if (!a)
        return false;
    rotation = a->m_deltaAtt;
    translation = a->m_deltaPos;
    return true;
}

} // namespace KX::ik
