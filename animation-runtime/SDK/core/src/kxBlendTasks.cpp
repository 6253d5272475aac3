/*
 * Blends two animation inputs into a new output for the task dispatcher, as whole poses or as
 * single trajectory deltas. The pose tasks hand blendPoses an operation, the delta tasks hand
 * blendDeltas a rotation mode, a position mode and a feather flag, and one pass-through task
 * copies a pose unblended. A task finds its inputs by parameter position, takes memory from the
 * allocator for the output's lifespan and files the result on the dispatcher. It returns 0 when
 * parameters, inputs or memory are lacking.
 */
#include "kxBlendTasks.h"

#include "kxAttribDataArrays.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxBlendOps.h"
#include "kxIKMath.h"
#include "kxRig.h"
#include "kxTaskAttribs.h"
#include "kxTrajectoryBlendWeight.h"

#include <cstring>

namespace KX {

namespace {

using QVP::DataBuffer;
using QVP::Quat;
using QVP::Vector3;

using BlendFn = bool (*)(DataBuffer*, const DataBuffer*, DataBuffer*, float);
using FeatherFn = bool (*)(DataBuffer*, const DataBuffer*, DataBuffer*, float, uint32_t, const float*);

// Files the pose only when creation succeeds, so on null the caller can leave with nothing
// registered.
AttribDataTransformBuffer* newPose(Dispatcher::TaskParameters* p, TaskParameter& out, uint32_t n)
{
    QVP::Memory::Format format;
    AttribDataTransformBuffer* a =
        AttribDataTransformBuffer::createPosQuat(p->m_dispatcher->allocatorFor(out.m_lifespan), n, format);
    if (a)
        fileOutput(p->m_dispatcher, out, a, format);
    return a;
}

// Exactly one of plain and feathered is expected to be non-null, and feathered decides the layout:
// sources at 0 and 1, alpha at 2, then the output at 3, or weights at 3 and the output at 4.
uint32_t blendPoses(Dispatcher::TaskParameters* p, BlendFn plain, FeatherFn feathered)
{
    const uint32_t outIndex = feathered ? 4 : 3;
    if (p->m_numParameters <= outIndex)
        return 0;
    const auto* s0 = paramAs<AttribDataTransformBuffer>(p, 0);
    auto* s1 = paramAs<AttribDataTransformBuffer>(p, 1);
    const auto* alpha = paramAs<AttribDataFloat>(p, 2);
    const auto* weights = feathered ? paramAs<AttribDataFloatArray>(p, 3) : nullptr;
    if (!s0 || !s1 || !alpha || (feathered && !weights))
        return 0;
    const DataBuffer* b0 = s0->getTransformBuffer();
    AttribDataTransformBuffer* out = newPose(p, p->m_parameters[outIndex], b0->getLength());
    if (!out)
        return 0;
    // The operations refuse buffers that are not pos-quat; the output is
    // then left as created.
    if (feathered)
        (void)feathered(out->getTransformBuffer(), b0, s1->getTransformBuffer(), alpha->m_value, weights->m_numValues,
                        weights->getValues());
    else
        (void)plain(out->getTransformBuffer(), b0, s1->getTransformBuffer(), alpha->m_value);
    // The operation's own result is dropped, so 1 means that an output was filed, not that a blend
    // took place.
    return 1;
}

using ik::negated;

enum class DeltaRot { Interp, Add };
enum class DeltaPos { Interp, Add, Slerp };

// Unlike the pose tasks, the output is parameter 0 and the deltas start at 1. A feathered call
// needs six parameters, since weights and rig follow alpha at 4 and 5.
uint32_t blendDeltas(Dispatcher::TaskParameters* p, DeltaRot rot, DeltaPos pos, bool feathered)
{
    if (p->m_numParameters < (feathered ? 6u : 4u))
        return 0;
    const auto* d0 = paramAs<AttribDataTrajectoryDeltaTransform>(p, 1);
    auto* d1 = paramAs<AttribDataTrajectoryDeltaTransform>(p, 2);
    const auto* alpha = paramAs<AttribDataFloat>(p, 3);
    if (!d0 || !d1 || !alpha)
        return 0;
    float w = trajectoryBlendWeight(alpha->m_value);
    if (feathered) {
        const auto* weights = paramAs<AttribDataFloatArray>(p, 4);
        const auto* rigAttrib = paramAs<AttribDataRig>(p, 5);
        const AnimRigDef* rig = rigAttrib ? rigAttrib->getRig() : nullptr;
        if (!weights || !rig)
            return 0;
        w = featheredTrajectoryBlendWeight(alpha->m_value, weights, rig);
    }

    TaskParameter& outParam = p->m_parameters[0];
    AttribDataTrajectoryDeltaTransform* out = AttribDataTrajectoryDeltaTransform::create(
        p->m_dispatcher->allocatorFor(outParam.m_lifespan), Quat::identity(), Vector3(0, 0, 0, 0), 0);
    if (!out)
        return 0;
    // Filed before the filter checks, so when both inputs are filtered out the output still
    // exists, as an identity rotation and zero offset flagged as filtered.
    fileOutput(p->m_dispatcher, outParam, out, AttribDataTrajectoryDeltaTransform::getMemoryRequirements());
    out->m_filteredOut = 0;
    const bool f0 = d0->m_filteredOut != 0, f1 = d1->m_filteredOut != 0;
    if (f0 && f1) {
        out->m_filteredOut = 1;
        return 1;
    }
    // With one delta filtered out, the other is copied whole: w is not applied, so the motion does
    // not fade with the blend weight.
    if (f0 || f1) {
        const AttribDataTrajectoryDeltaTransform* keep = f0 ? d1 : d0;
        out->m_deltaAtt = keep->m_deltaAtt;
        out->m_deltaPos = keep->m_deltaPos;
        return 1;
    }
    const Quat& q0 = d0->m_deltaAtt;
    Quat& q1 = d1->m_deltaAtt;
    // q and -q are the same rotation, so a negative dot product means the long way round. Flipping
    // q1 and d selects the short arc: d = -0.8 becomes 0.8. q1 is a reference, so the flip also
    // changes the second input's stored delta.
    if (rot == DeltaRot::Interp) {
        float d = q0.dot(q1);
        if (d < 0.0f) {
            q1 = negated(q1);
            d = -d;
        }
        out->m_deltaAtt = Quat::fastSlerp(q0, q1, w, d);
    } else {
        // The dot product of the identity with q1 is just q1.w, hence the same sign test on that
        // component. The slerp then takes the weighted part of q1's rotation, which is multiplied
        // onto q0.
        float d = q1.w;
        if (d < 0.0f) {
            q1 = negated(q1);
            d = -d;
        }
        out->m_deltaAtt = Quat::fastSlerp(Quat::identity(), q1, w, d) * q0;
    }
    const Vector3& p0 = d0->m_deltaPos;
    const Vector3& p1 = d1->m_deltaPos;
    // With p0.x = 2, p1.x = 6 and w = 0.25, Interp gives 2 + 0.25 * 4 = 3 and Add gives 2 + 0.25 *
    // 6 = 3.5.
    switch (pos) {
    case DeltaPos::Interp:
        out->m_deltaPos = Vector3(p0.x + w * (p1.x - p0.x), p0.y + w * (p1.y - p0.y), p0.z + w * (p1.z - p0.z), 0.0f);
        break;
    case DeltaPos::Add: out->m_deltaPos = Vector3(p0.x + w * p1.x, p0.y + w * p1.y, p0.z + w * p1.z, 0.0f); break;
    case DeltaPos::Slerp:
        out->m_deltaPos.slerp(p0, p1, w);
        out->m_deltaPos.w = 0.0f;
        break;
    }
    return 1;
}

} // namespace

uint32_t TaskBlend2TransformBuffsAddAttAddPos(Dispatcher::TaskParameters* p)
{
    return blendPoses(p, BlendOpsBase::addQuatAddPosPartial, nullptr);
}
uint32_t TaskBlend2TransformBuffsAddAttInterpPos(Dispatcher::TaskParameters* p)
{
    return blendPoses(p, BlendOpsBase::addQuatLeavePosPartial, nullptr);
}
uint32_t TaskBlend2TransformBuffsInterpAttAddPos(Dispatcher::TaskParameters* p)
{
    return blendPoses(p, BlendOpsBase::interpQuatAddPosPartial, nullptr);
}
uint32_t TaskBlend2TransformBuffsInterpAttInterpPos(Dispatcher::TaskParameters* p)
{
    return blendPoses(p, BlendOpsBase::interpQuatInterpPosPartial, nullptr);
}
uint32_t TaskFeatherBlend2TransformBuffsAddAttAddPos(Dispatcher::TaskParameters* p)
{
    return blendPoses(p, nullptr, BlendOpsBase::addQuatAddPosPartialFeathered);
}
uint32_t TaskFeatherBlend2TransformBuffsAddAttInterpPos(Dispatcher::TaskParameters* p)
{
    return blendPoses(p, nullptr, BlendOpsBase::addQuatLeavePosPartialFeathered);
}
uint32_t TaskFeatherBlend2TransformBuffsInterpAttAddPos(Dispatcher::TaskParameters* p)
{
    return blendPoses(p, nullptr, BlendOpsBase::interpQuatAddPosPartialFeathered);
}
uint32_t TaskFeatherBlend2TransformBuffsInterpAttInterpPos(Dispatcher::TaskParameters* p)
{
    return blendPoses(p, nullptr, BlendOpsBase::interpQuatInterpPosPartialFeathered);
}

uint32_t TaskBlend2OptPassThroughTransformBuffs(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 2)
        return 0;
    const auto* in = paramAs<AttribDataTransformBuffer>(p, 0);
    if (!in)
        return 0;
    TaskParameter& out = p->m_parameters[1];
    // The whole attribute block, then its internal references re-pointed
    // at the copy.
    const QVP::Memory::Format f = in->getInstanceMemoryRequirements();
    QVP::MemoryAllocator* a = p->m_dispatcher->allocatorFor(out.m_lifespan);
    void* block = a ? a->memAlloc(f.size, f.alignment) : nullptr;
    if (!block)
        return 0;
    std::memcpy(block, in, f.size);
    auto* copy = static_cast<AttribDataTransformBuffer*>(block);
    AttribDataTransformBuffer::relocate(copy);
    // The raw copy also brought over the source's allocator and reference count; both are replaced
    // so that the new block is tied to the allocator it came from.
    copy->m_allocator = a;
    copy->m_refCount = 0;
    fileOutput(p->m_dispatcher, out, copy, f);
    return 1;
}

// The rot and pos arguments are placed after DeltaRot:: and DeltaPos::, so they must be enumerator
// names.
#define KX_DELTA_BLEND(name, rot, pos, feathered)                                                                      \
    uint32_t name(Dispatcher::TaskParameters* p) { return blendDeltas(p, DeltaRot::rot, DeltaPos::pos, feathered); }
KX_DELTA_BLEND(TaskBlend2TrajectoryDeltaTransformsAddAttAddPos, Add, Add, false)
KX_DELTA_BLEND(TaskBlend2TrajectoryDeltaTransformsAddAttInterpPos, Add, Interp, false)
KX_DELTA_BLEND(TaskBlend2TrajectoryDeltaTransformsAddAttSlerpPos, Add, Slerp, false)
KX_DELTA_BLEND(TaskBlend2TrajectoryDeltaTransformsInterpAttAddPos, Interp, Add, false)
KX_DELTA_BLEND(TaskBlend2TrajectoryDeltaTransformsInterpAttInterpPos, Interp, Interp, false)
KX_DELTA_BLEND(TaskBlend2TrajectoryDeltaTransformsInterpAttSlerpPos, Interp, Slerp, false)
KX_DELTA_BLEND(TaskFeatherBlend2TrajectoryDeltaTransformsAddAttAddPos, Add, Add, true)
KX_DELTA_BLEND(TaskFeatherBlend2TrajectoryDeltaTransformsAddAttInterpPos, Add, Interp, true)
KX_DELTA_BLEND(TaskFeatherBlend2TrajectoryDeltaTransformsAddAttSlerpPos, Add, Slerp, true)
KX_DELTA_BLEND(TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttAddPos, Interp, Add, true)
KX_DELTA_BLEND(TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttInterpPos, Interp, Interp, true)
KX_DELTA_BLEND(TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttSlerpPos, Interp, Slerp, true)
#undef KX_DELTA_BLEND

} // namespace KX
