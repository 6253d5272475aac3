/*
 * Implements small pose and trajectory tasks: merging, copying, filtering, bind-pose filling and
 * mirroring. The tasks read typed inputs from their parameter slots, build a new attribute in the
 * output's memory, finish its contents and then file it, returning 1, or 0 when a required input
 * or the memory is absent. Inputs are left untouched because changes go into the copy. Channel
 * flags decide which bones count, and several steps keep useful values under unused channels.
 * Mirroring chains the space conversions: local to character space, reflect and exchange, then
 * back to local.
 */
#include "kxCommonTasks.h"

#include "kxAttribDataArrays.h"
#include "kxAttribDataMirroredAnimMapping.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxBlendOps.h"
#include "kxIKMath.h"
#include "kxPoseBuffer.h"
#include "kxRig.h"

#include <cstring>

namespace KX {

namespace {

using QVP::DataBuffer;
// The type tag is checked before the cast, so an empty slot or one holding another kind of
// attribute reads as null. The other slot readers here work the same way.
const AnimRigDef* rigOf(const TaskParameter& p)
{
    const AttribData* a = p.m_attribDataHandle.m_attribData;
    return a && a->m_type == ATTRIB_TYPE_RIG ? static_cast<const AttribDataRig*>(a)->getRig() : nullptr;
}
const AttribDataTransformBuffer* bufferOf(const TaskParameter& p)
{
    const AttribData* a = p.m_attribDataHandle.m_attribData;
    return a && a->m_type == ATTRIB_TYPE_TRANSFORM_BUFFER ? static_cast<const AttribDataTransformBuffer*>(a) : nullptr;
}

// Files the output and hands its handle on.
void file(Dispatcher* d, TaskParameter& out, AttribData* a, const QVP::Memory::Format& f)
{
    // Callers finish the attribute first and file it last, so an early failure leaves the output
    // slot as it was.
    const AttribDataHandle h{a, f};
    d->fileOutput(out.m_attribAddress, h, out.m_lifespan);
    out.m_attribDataHandle = h;
}

// A copy of a transform-buffer attribute in the output's memory.
AttribDataTransformBuffer* copyBuffer(Dispatcher* d, const TaskParameter& out, const AttribDataTransformBuffer* in,
                                      QVP::Memory::Format& f)
{
    // The size is handed back through f because the caller needs it again when filing the copy.
    f = in->getInstanceMemoryRequirements();
    QVP::MemoryAllocator* a = d->allocatorFor(out.m_lifespan);
    void* block = a ? a->memAlloc(f.size, f.alignment) : nullptr;
    if (!block)
        return nullptr;
    // Allocator and reference count arrive with the copied bytes but belong to the input, so they
    // are reset for the new block.
    std::memcpy(block, in, f.size);
    auto* copy = static_cast<AttribDataTransformBuffer*>(block);
    AttribDataTransformBuffer::relocate(copy);
    copy->m_allocator = a;
    copy->m_refCount = 0;
    return copy;
}

// Channels of dst not used get the rig's bind pose. True when the fill ran
// and set dst's full flag; false, with dst untouched, without a bind pose.
bool fillFromBindPose(const AnimRigDef* rig, DataBuffer* dst)
{
    const AttribDataTransformBuffer* bind = rig ? rig->getBindPose() : nullptr;
    const DataBuffer* b = bind ? bind->getTransformBuffer() : nullptr;
    if (!isPosQuat(b))
        return false;
    // Limited by the rig, the destination and the bind pose alike; destination channels beyond the
    // shortest of them stay as they are.
    uint32_t n = boneCount(rig);
    n = n < dst->getLength() ? n : dst->getLength();
    n = n < b->getLength() ? n : b->getLength();
    // The unused channels below n in rising order, found a word of flags at
    // a time: a pose leaves few of them, often none.
    QVP::BitArray* const used = dst->getUsedFlags();
    for (uint32_t w = 0; w * 32 < n; ++w) {
        // Inverting the word turns unused channels into set bits. The loop ends at zero, which
        // also keeps __builtin_clz from being called with 0, where its result is undefined.
        for (uint32_t missing = ~used->m_data[w]; missing != 0;) {
            // Channel 0 of a word is its top bit, so the count of leading zeros is the index
            // within the word. In word 1, three leading zeros mean channel 35.
            const uint32_t c = w * 32 + uint32_t(__builtin_clz(missing));
            // The last word can cover channels past n. With n = 40, word 1 spans 32 to 63, and
            // since channels come in rising order, the first one at 40 or above ends the word.
            if (c >= n)
                break;
            pos(dst, c) = pos(b, c);
            quat(dst, c) = quat(b, c);
            // Drops the channel just handled so that the next pass finds the following one.
            missing &= ~QVP::BitArray::mask(c);
            used->setBit(c);
        }
    }
    // Recounted because the limit n may leave some channels unused even after the fill.
    dst->calculateFullFlag();
    return true;
}

// Produces a true flag in slot 0 and does no other work; a task waiting on that output can then go
// ahead.
uint32_t stageDone(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 1)
        return 0;
    TaskParameter& out = p->m_parameters[0];
    AttribDataBool* b = AttribDataBool::create(p->m_dispatcher->allocatorFor(out.m_lifespan), true, 0);
    if (!b)
        return 0;
    file(p->m_dispatcher, out, b, AttribDataBool::getMemoryRequirements());
    return 1;
}

} // namespace

bool applyBindPose(const AnimRigDef* rig, DataBuffer* buffer)
{
    // The layout is tested here because the fill writes positions and rotations without checking
    // the destination itself.
    return isPosQuat(buffer) && fillFromBindPose(rig, buffer);
}

// Slot 0 holds the rig, slot 1 the output, and from slot 2 on come pairs of a pose and a bool
// mask. A channel is taken when the pose uses it and the mask allows it.
uint32_t TaskNetworkMergePhysicsRigTransformBuffers(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 2)
        return 0;
    const AnimRigDef* rig = rigOf(p->m_parameters[0]);
    TaskParameter& out = p->m_parameters[1];
    AttribDataTransformBuffer* a =
        AttribDataTransformBuffer::createPosQuat(p->m_dispatcher->allocatorFor(out.m_lifespan), boneCount(rig));
    if (!a)
        return 0;
    DataBuffer* dst = a->getTransformBuffer();
    // The fill skips used channels, so all are cleared first to make it reach each one the bind
    // pose covers.
    for (uint32_t c = 0; c < dst->getLength(); ++c)
        dst->setChannelUnused(c);
    fillFromBindPose(rig, dst);
    // Clearing again keeps the bind-pose values in place but marks them unused, so the channels
    // that end up used are the ones a part supplied.
    for (uint32_t c = 0; c < dst->getLength(); ++c)
        dst->setChannelUnused(c);
    // Later pairs overwrite earlier ones where both take a channel.
    for (uint32_t i = 2; i + 1 < p->m_numParameters; i += 2) {
        const AttribDataTransformBuffer* part = bufferOf(p->m_parameters[i]);
        const AttribData* m = p->m_parameters[i + 1].m_attribDataHandle.m_attribData;
        // A pair with a missing or mistyped half is skipped, and the remaining pairs still merge.
        if (!part || !isPosQuat(part->getTransformBuffer()) || !m || m->m_type != ATTRIB_TYPE_BOOL_ARRAY)
            continue;
        const DataBuffer* src = part->getTransformBuffer();
        const auto* mask = static_cast<const AttribDataBoolArray*>(m);
        // Clamped to the shortest of output, pose and mask, so a short mask leaves the later
        // channels to other pairs.
        uint32_t n = dst->getLength() < src->getLength() ? dst->getLength() : src->getLength();
        n = n < mask->m_numValues ? n : mask->m_numValues;
        for (uint32_t c = 0; c < n; ++c) {
            if (!src->hasChannel(c) || !mask->getValues()[c])
                continue;
            pos(dst, c) = pos(src, c);
            quat(dst, c) = quat(src, c);
            dst->setChannelUsed(c);
        }
    }
    dst->calculateFullFlag();
    file(p->m_dispatcher, out, a, a->getInstanceMemoryRequirements());
    return 1;
}

uint32_t TaskSwitchPassThroughTransformBuffers(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 2)
        return 0;
    const AttribDataTransformBuffer* in = bufferOf(p->m_parameters[0]);
    TaskParameter& out = p->m_parameters[1];
    QVP::Memory::Format f;
    // Copies whatever layout the input has; no position-and-rotation check is needed because the
    // contents are not interpreted.
    AttribDataTransformBuffer* copy = in ? copyBuffer(p->m_dispatcher, out, in, f) : nullptr;
    if (!copy)
        return 0;
    file(p->m_dispatcher, out, copy, f);
    return 1;
}

// These stage tasks differ in name alone and share one body.
uint32_t TaskNetworkUpdateCharacterController(Dispatcher::TaskParameters* p) { return stageDone(p); }
uint32_t TaskNetworkUpdatePhysics(Dispatcher::TaskParameters* p) { return stageDone(p); }
uint32_t TaskNetworkUpdateRoot(Dispatcher::TaskParameters* p) { return stageDone(p); }

uint32_t TaskGetBindPoseTransforms(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 2)
        return 0;
    const AnimRigDef* rig = rigOf(p->m_parameters[0]);
    TaskParameter& out = p->m_parameters[1];
    AttribDataTransformBuffer* a =
        AttribDataTransformBuffer::createPosQuat(p->m_dispatcher->allocatorFor(out.m_lifespan), boneCount(rig));
    if (!a)
        return 0;
    DataBuffer* b = a->getTransformBuffer();
    // A new buffer is cleared before the fill, which writes unused channels only. Unlike the
    // merge, the filled channels stay used here. Without a rig or bind pose the output is still
    // filed, with its channels unused.
    for (uint32_t c = 0; c < b->getLength(); ++c)
        b->setChannelUnused(c);
    fillFromBindPose(rig, b);
    file(p->m_dispatcher, out, a, a->getInstanceMemoryRequirements());
    return 1;
}

uint32_t TaskApplyBindPoseTransforms(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 3)
        return 0;
    const AttribDataTransformBuffer* in = bufferOf(p->m_parameters[0]);
    const AnimRigDef* rig = rigOf(p->m_parameters[1]);
    TaskParameter& out = p->m_parameters[2];
    QVP::Memory::Format f;
    // Works on a copy so that other readers of the input pose do not see the filled channels.
    AttribDataTransformBuffer* copy =
        in && isPosQuat(in->getTransformBuffer()) ? copyBuffer(p->m_dispatcher, out, in, f) : nullptr;
    if (!copy)
        return 0;
    // The result is ignored on purpose: without a bind pose the copy goes out equal to the input.
    fillFromBindPose(rig, copy->getTransformBuffer());
    file(p->m_dispatcher, out, copy, f);
    return 1;
}

uint32_t TaskFilterTransforms(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 3)
        return 0;
    const AttribDataTransformBuffer* in = bufferOf(p->m_parameters[0]);
    const AttribData* ids = p->m_parameters[1].m_attribDataHandle.m_attribData;
    TaskParameter& out = p->m_parameters[2];
    QVP::Memory::Format f;
    AttribDataTransformBuffer* copy = in ? copyBuffer(p->m_dispatcher, out, in, f) : nullptr;
    if (!copy)
        return 0;
    // A missing or mistyped id list filters nothing, and the copy passes through whole.
    if (ids && ids->m_type == ATTRIB_TYPE_UINT_ARRAY) {
        const auto* list = static_cast<const AttribDataUIntArray*>(ids);
        DataBuffer* b = copy->getTransformBuffer();
        // Ids beyond the buffer are skipped. Filtering changes the channel flags and leaves the
        // transforms in memory.
        for (uint32_t i = 0; i < list->m_numValues; ++i)
            if (list->getValues()[i] < b->getLength())
                b->setChannelUnused(list->getValues()[i]);
        // A non-empty list turns the full flag off without a recount; an empty one keeps the flag
        // copied from the input.
        if (list->m_numValues != 0)
            b->setFullFlag(false);
    }
    file(p->m_dispatcher, out, copy, f);
    return 1;
}

uint32_t TaskFilterTrajectoryDelta(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 4)
        return 0;
    TaskParameter& out = p->m_parameters[0];
    const AttribData* inData = p->m_parameters[1].m_attribDataHandle.m_attribData;
    const AttribData* ids = p->m_parameters[2].m_attribDataHandle.m_attribData;
    const AnimRigDef* rig = rigOf(p->m_parameters[3]);
    if (!inData || inData->m_type != ATTRIB_TYPE_TRAJECTORY_DELTA_TRANSFORM)
        return 0;
    const auto* in = static_cast<const AttribDataTrajectoryDeltaTransform*>(inData);
    // Starts from the input's own flag, so a delta filtered earlier stays filtered whatever the
    // list says.
    bool filtered = in->m_filteredOut != 0;
    if (rig && ids && ids->m_type == ATTRIB_TYPE_UINT_ARRAY) {
        const auto* list = static_cast<const AttribDataUIntArray*>(ids);
        // The delta belongs to the trajectory bone, so it is dropped when that bone's index is
        // among the ids.
        for (uint32_t i = 0; i < list->m_numValues; ++i)
            filtered = filtered || list->getValues()[i] == rig->getTrajectoryBoneIndex();
    }
    // A filtered delta becomes no movement at all, identity and zero, so code that ignores the
    // flag still reads a neutral value.
    AttribDataTrajectoryDeltaTransform* d = AttribDataTrajectoryDeltaTransform::create(
        p->m_dispatcher->allocatorFor(out.m_lifespan), filtered ? QVP::Quat::identity() : in->m_deltaAtt,
        filtered ? QVP::Vector3(0, 0, 0) : in->m_deltaPos, 0);
    if (!d)
        return 0;
    d->m_filteredOut = filtered ? 1 : 0;
    file(p->m_dispatcher, out, d, AttribDataTrajectoryDeltaTransform::getMemoryRequirements());
    return 1;
}

// Composes local transforms down the hierarchy. Without rotation, a parent at x = 1 and a child at
// local x = 2 put the child at x = 3. Channel flags are carried over from the local pose.
bool calculateCharSpaceTransforms(const AnimRigDef* rig, const DataBuffer* local, DataBuffer* charSpace)
{
    if (!isPosQuat(local) || !isPosQuat(charSpace))
        return false;
    uint32_t n = boneCount(rig);
    n = n < local->getLength() ? n : local->getLength();
    n = n < charSpace->getLength() ? n : charSpace->getLength();
    const AttribDataTransformBuffer* bindAttrib = rig ? rig->getBindPose() : nullptr;
    const DataBuffer* bind = bindAttrib ? bindAttrib->getTransformBuffer() : nullptr;
    // Unused bones hold their bind pose (its local value) for the children
    // that read them; the walk then composes the used ones.
    for (uint32_t i = 0; i < n; ++i) {
        if (local->hasChannel(i)) {
            charSpace->setChannelUsed(i);
            continue;
        }
        if (isPosQuat(bind) && i < bind->getLength()) {
            pos(charSpace, i) = pos(bind, i);
            quat(charSpace, i) = quat(bind, i);
        }
        charSpace->setChannelUnused(i);
    }
    if (n > 0)
        accumulateBoneRange(rig, 0, n, local, charSpace, true);
    return true;
}

bool calculateLocalSpaceTransforms(const AnimRigDef* rig, const DataBuffer* charSpace, DataBuffer* local)
{
    if (!isPosQuat(local) || !isPosQuat(charSpace))
        return false;
    uint32_t n = boneCount(rig);
    n = n < local->getLength() ? n : local->getLength();
    n = n < charSpace->getLength() ? n : charSpace->getLength();
    // Runs from the highest index down so that a parent is still in character space when its
    // children read it. This is what lets both arguments be the same buffer, as the mirror task
    // does; a rising loop would hand children a parent already made local.
    for (uint32_t i = n; i-- > 0;) {
        if (!charSpace->hasChannel(i)) {
            // Unused bones end as identity at the origin. Their character-space value has by then
            // been read by children with higher indices.
            pos(local, i) = QVP::Vector3(0, 0, 0, 0);
            quat(local, i) = QVP::Quat::identity();
            local->setChannelUnused(i);
            continue;
        }
        const uint32_t parent = rig->getParentBoneIndex(i);
        // A bone without a parent, or whose parent does not have a lower index, keeps its
        // character-space value as its local one.
        if (parent != AnimRigDef::kNoParent && parent < i) {
            const QVP::Quat inv = ik::conj(quat(charSpace, parent));
            const QVP::Vector3& pi = pos(charSpace, i);
            const QVP::Vector3& pp = pos(charSpace, parent);
            // Inverse of the composition: subtract the parent's position, then undo its rotation.
            // With an unrotated parent at x = 1, a child at x = 3 becomes local x = 2. The results
            // are held in temporaries because the write may land on the value being read.
            const QVP::Vector3 r = quatRotate(inv, QVP::Vector3(pi.x - pp.x, pi.y - pp.y, pi.z - pp.z, pi.w));
            const QVP::Quat q = inv * quat(charSpace, i);
            pos(local, i) = QVP::Vector3(r.x, r.y, r.z, pi.w);
            quat(local, i) = q;
        } else {
            const QVP::Vector3 p = pos(charSpace, i);
            const QVP::Quat q = quat(charSpace, i);
            pos(local, i) = p;
            quat(local, i) = q;
        }
        local->setChannelUsed(i);
    }
    return true;
}

} // namespace KX

namespace KX {

namespace {
// Mirrors across the plane at right angles to the axis. The position flips along that axis, while
// the rotation flips its two other vector parts: for axis 0, (1, 2, 3) becomes (-1, 2, 3), turns
// about x stay and turns about y or z reverse. An axis above 2 changes nothing.
void reflect(uint32_t axis, QVP::Vector3& p, QVP::Quat& q)
{
    switch (axis) {
    case 0:
        p.x = -p.x;
        q.y = -q.y;
        q.z = -q.z;
        break;
    case 1:
        p.y = -p.y;
        q.x = -q.x;
        q.z = -q.z;
        break;
    case 2:
        p.z = -p.z;
        q.x = -q.x;
        q.y = -q.y;
        break;
    default: break;
    }
}
const AttribDataMirroredAnimMapping* mappingOf(const TaskParameter& p)
{
    const AttribData* a = p.m_attribDataHandle.m_attribData;
    return a && a->m_type == ATTRIB_TYPE_ANIM_MIRRORED_MAPPING ? static_cast<const AttribDataMirroredAnimMapping*>(a)
                                                               : nullptr;
}
const AttribDataUIntArray* idsOf(const TaskParameter& p)
{
    const AttribData* a = p.m_attribDataHandle.m_attribData;
    return a && a->m_type == ATTRIB_TYPE_UINT_ARRAY ? static_cast<const AttribDataUIntArray*>(a) : nullptr;
}
} // namespace

void subTaskMirrorTransformsWithMapping(uint32_t boneCount, uint32_t axis, const AttribDataMirroredAnimMapping* mapping,
                                        DataBuffer* buffer)
{
    if (!isPosQuat(buffer))
        return;
    const uint32_t n = boneCount < buffer->getLength() ? boneCount : buffer->getLength();
    // Reflection comes first and moves a used bone's transform to the other side; the mapping then
    // exchanges transforms between bones. The caller passes character space, so all bones share
    // one mirror plane. Without a mapping the bones are reflected and keep their own slots.
    for (uint32_t c = 0; c < n; ++c)
        if (buffer->hasChannel(c))
            reflect(axis, pos(buffer, c), quat(buffer, c));
    // The layout was checked above, so the exchange cannot refuse it.
    if (mapping)
        (void)mapping->exchangeBoneTransforms(buffer);
}

uint32_t TaskMirrorTransforms(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 5)
        return 0;
    const AnimRigDef* rig = rigOf(p->m_parameters[0]);
    const AttribDataMirroredAnimMapping* mapping = mappingOf(p->m_parameters[1]);
    const AttribDataUIntArray* keep = idsOf(p->m_parameters[2]);
    const AttribDataTransformBuffer* in = bufferOf(p->m_parameters[3]);
    TaskParameter& out = p->m_parameters[4];
    // Pose and mapping are required, since the mapping also supplies the mirror axis. The keep
    // list is optional.
    if (!in || !mapping || !isPosQuat(in->getTransformBuffer()))
        return 0;
    QVP::Memory::Format f;
    AttribDataTransformBuffer* copy = copyBuffer(p->m_dispatcher, out, in, f);
    if (!copy)
        return 0;
    const DataBuffer* src = in->getTransformBuffer();
    DataBuffer* dst = copy->getTransformBuffer();
    // Both buffers are position-and-quaternion (checked above, and the copy
    // has the input's layout), which is all the conversions refuse.
    (void)calculateCharSpaceTransforms(rig, src, dst);
    // Must sit between the two conversions: reflecting local values would mirror each bone in its
    // own parent's frame instead of the character's.
    subTaskMirrorTransformsWithMapping(boneCount(rig), mapping->m_axis, mapping, dst);
    (void)calculateLocalSpaceTransforms(rig, dst, dst);
    // Kept bones get their original local transform back. This follows the return to local space
    // because the input is local too. Their children keep mirrored local values, now relative to
    // an unmirrored parent.
    for (uint32_t i = 0; keep && i < keep->m_numValues; ++i) {
        const uint32_t c = keep->getValues()[i];
        if (c < dst->getLength() && c < src->getLength() && dst->hasChannel(c)) {
            pos(dst, c) = pos(src, c);
            quat(dst, c) = quat(src, c);
        }
    }
    // The exchange and conversions may have changed which channels are used, so the flag copied
    // from the input is recounted.
    dst->calculateFullFlag();
    file(p->m_dispatcher, out, copy, f);
    return 1;
}

uint32_t TaskMirrorTrajectoryDelta(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 5)
        return 0;
    TaskParameter& out = p->m_parameters[0];
    const AttribDataMirroredAnimMapping* mapping = mappingOf(p->m_parameters[1]);
    const AttribDataUIntArray* keep = idsOf(p->m_parameters[2]);
    const AnimRigDef* rig = rigOf(p->m_parameters[3]);
    const AttribData* inData = p->m_parameters[4].m_attribDataHandle.m_attribData;
    if (!inData || inData->m_type != ATTRIB_TYPE_TRAJECTORY_DELTA_TRANSFORM)
        return 0;
    const auto* in = static_cast<const AttribDataTrajectoryDeltaTransform*>(inData);
    const bool filtered = in->m_filteredOut != 0;
    // A filtered delta is replaced by no movement, whatever values it still stores.
    QVP::Quat q = filtered ? QVP::Quat::identity() : in->m_deltaAtt;
    QVP::Vector3 v = filtered ? QVP::Vector3(0, 0, 0) : in->m_deltaPos;
    bool kept = false;
    // Listing the trajectory bone among the kept ids exempts the whole delta from mirroring;
    // without a rig the bone cannot be identified and nothing is exempt.
    for (uint32_t i = 0; rig && keep && i < keep->m_numValues; ++i)
        kept = kept || keep->getValues()[i] == rig->getTrajectoryBoneIndex();
    // The delta is a single transform, so one reflection is enough and no space conversion is
    // needed. On axis 0 a step of (0.5, 0, 1) becomes (-0.5, 0, 1). Without a mapping there is no
    // axis, and the delta passes unchanged.
    if (!filtered && !kept && mapping)
        reflect(mapping->m_axis, v, q);
    AttribDataTrajectoryDeltaTransform* d =
        AttribDataTrajectoryDeltaTransform::create(p->m_dispatcher->allocatorFor(out.m_lifespan), q, v, 0);
    if (!d)
        return 0;
    d->m_filteredOut = filtered ? 1 : 0;
    file(p->m_dispatcher, out, d, AttribDataTrajectoryDeltaTransform::getMemoryRequirements());
    return 1;
}

} // namespace KX
