/*
 * Implements the physics node tasks for a null back end that simulates nothing, so poses,
 * trajectory deltas, events and masks come from the animation inputs, the controller and the rig's
 * root. A task reads typed inputs by parameter index, creates its output with the allocator for
 * that output's index and files it; it returns 0 when parameters, a required input or memory are
 * lacking. The pre-physics transform task carries a physics state from update to update, and the
 * post-physics one files the resulting pose. The grouper tasks merge a base and an override child,
 * with an integer table choosing per channel.
 */
#include "kxPhysicsTasks.h"

#include "kxAttribDataArrays.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataPhysics.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxIKMath.h"
#include "kxPhysicsNull.h"
#include "kxPoseBuffer.h"
#include "kxRig.h"
#include "kxTaskIO.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KX {

using namespace taskio;
using QVP::DataBuffer;
using QVP::Quat;
using QVP::Vector3;

namespace {

// Gives null for a missing attribute and for a buffer that fails isPosQuat, so callers can read
// position and rotation channels without testing the layout again.
const DataBuffer* poseOf(const Dispatcher::TaskParameters* p, uint32_t index)
{
    const auto* a = inputAs<AttribDataTransformBuffer>(p, index);
    const DataBuffer* b = a ? a->getTransformBuffer() : nullptr;
    return isPosQuat(b) ? b : nullptr;
}

const AnimRigDef* rigOf(const Dispatcher::TaskParameters* p, uint32_t index)
{
    const auto* a = inputAs<AttribDataRig>(p, index);
    return a ? a->getRig() : nullptr;
}

PhysicsRig* physicsRigOf(const Dispatcher::TaskParameters* p, uint32_t index)
{
    const auto* a = inputAs<AttribDataPhysicsRig>(p, index);
    return a ? a->getPhysicsRig() : nullptr;
}

CharacterController* controllerOf(const Dispatcher::TaskParameters* p, uint32_t index)
{
    const auto* a = inputAs<AttribDataCharacterController>(p, index);
    return a ? a->getCharacterController() : nullptr;
}

// A pose buffer of n channels filed under the output parameter, every
// channel unused.
AttribDataTransformBuffer* newPose(Dispatcher::TaskParameters* p, uint32_t index, uint32_t n)
{
    AttribDataTransformBuffer* a = AttribDataTransformBuffer::createPosQuat(allocatorFor(p, index), n);
    if (!a)
        return nullptr;
    DataBuffer* b = a->getTransformBuffer();
    for (uint32_t c = 0; c < n; ++c)
        b->setChannelUnused(c);
    b->calculateFullFlag();
    // Filed before it holds a pose: callers go on writing through the returned pointer, and one
    // that stops early leaves a valid output with every channel unused.
    fileOutput(p, index, a, a->getInstanceMemoryRequirements(), File::kAdd);
    return a;
}

const AttribDataIntArray* channelTable(const Dispatcher::TaskParameters* p, uint32_t index)
{
    return inputAs<AttribDataIntArray>(p, index);
}

// The table's entry for channel i; 0 (the base child) past its end.
int32_t tableEntry(const AttribDataIntArray* table, uint32_t i)
{
    return table && i < table->m_numValues ? table->getValues()[i] : 0;
}

// A rotation matrix's rows as a unit quaternion (identity when degenerate).
Quat matrixQuat(const PhysicsMatrix& m)
{
    QVP::Matrix34 r;
    for (int i = 0; i < 4; ++i)
        r.r[i] = m.m_rows[i];
    const Quat q = r.toQuat();
    const float n2 = q.dot(q);
    // Written as a negated comparison so that a NaN length also ends in the identity.
    if (!(n2 > 0.0f) || !std::isfinite(n2))
        return Quat::identity();
    const float f = 1.0f / std::sqrt(n2);
    return Quat(q.x * f, q.y * f, q.z * f, q.w * f);
}

// Files a delta of no motion straight away. Tasks that then find no usable source can return with
// a valid output in place, and the others overwrite its fields.
AttribDataTrajectoryDeltaTransform* identityDelta(Dispatcher::TaskParameters* p, uint32_t index)
{
    AttribDataTrajectoryDeltaTransform* out =
        AttribDataTrajectoryDeltaTransform::create(allocatorFor(p, index), Quat::identity(), Vector3(0, 0, 0, 0), 0);
    if (out)
        fileOutput(p, index, out, AttribDataTrajectoryDeltaTransform::getMemoryRequirements(), File::kAdd);
    return out;
}

AttribDataBool* marker(Dispatcher::TaskParameters* p, uint32_t index)
{
    AttribDataBool* b = AttribDataBool::create(allocatorFor(p, index), true, 0);
    if (b)
        fileOutput(p, index, b, AttribDataBool::getMemoryRequirements(), File::kAdd);
    return b;
}

// Marks the channels that one child of the grouper owns: table value 1 means the override child, 0
// the base child, and another value neither. With 4 bones, the table {0, 1, 1} and no parent mask,
// the base mask is {1, 0, 0, 1} and the override mask {0, 1, 1, 0}, since channel 3 lies past the
// table's end and counts as 0. A parent mask clears the channels it does not own or does not
// reach.
uint32_t grouperMask(Dispatcher::TaskParameters* p, bool overrideChild)
{
    if (p->m_numParameters < 4)
        return 0;
    const uint32_t n = boneCount(rigOf(p, 0));
    const AttribDataIntArray* table = channelTable(p, 1);
    const auto* parent = inputAs<AttribDataBoolArray>(p, 2);
    AttribDataBoolArray* out = AttribDataBoolArray::create(allocatorFor(p, 3), n);
    if (!out)
        return 0;
    const bool empty = !table || table->m_numValues == 0;
    for (uint32_t i = 0; i < n; ++i) {
        // Without a parent mask the grouper tops the tree and owns every
        // channel.
        const bool inherited = !parent || (i < parent->m_numValues && parent->getValues()[i]);
        // Without a table the base child gets every channel and the override child none; the
        // parent mask is not consulted in this case.
        if (empty)
            out->getValues()[i] = overrideChild ? 0 : 1;
        else if (overrideChild)
            out->getValues()[i] = tableEntry(table, i) == 1 && inherited;
        else
            out->getValues()[i] = tableEntry(table, i) == 0 && inherited;
    }
    fileOutput(p, 3, out, AttribDataBoolArray::getMemoryRequirements(n), File::kAdd);
    return 1;
}

} // namespace

// Rewrites every channel of dst: those src has are copied and marked used, all others are marked
// unused. A 4-channel source thus leaves channels 4 and 5 of a 6-channel pose unused, and a null
// source or one of another layout empties the pose.
void copyPoseChannels(DataBuffer* dst, const DataBuffer* src)
{
    if (!isPosQuat(src))
        src = nullptr;
    // A null source makes n 0, which keeps the loop from dereferencing it.
    const uint32_t n = std::min(dst->getLength(), src ? src->getLength() : 0u);
    auto* s = const_cast<DataBuffer*>(src);
    for (uint32_t c = 0; c < dst->getLength(); ++c) {
        if (c < n && src->hasChannel(c)) {
            *dst->getChannel<Vector3>(kPos, c) = *s->getChannel<Vector3>(kPos, c);
            *dst->getChannel<Quat>(kQuat, c) = *s->getChannel<Quat>(kQuat, c);
            dst->setChannelUsed(c);
        } else {
            dst->setChannelUnused(c);
        }
    }
    // Has to come after the loop, once the channel marks are final.
    dst->calculateFullFlag();
}

uint32_t TaskPhysicsUpdateAnimatedTrajectory(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 2)
        return 0;
    const auto* setup = inputAs<AttribDataPhysicsSetup>(p, 0);
    AttribDataTrajectoryDeltaTransform* out = identityDelta(p, 1);
    if (!out)
        return 0;
    const auto* child = inputAs<AttribDataTrajectoryDeltaTransform>(p, 2);
    // The child's delta passes through only when flag 3 is set; otherwise the identity delta
    // already filed stands.
    if (setup && setup->m_flags[3] && child) {
        out->m_deltaAtt = child->m_deltaAtt;
        out->m_deltaPos = child->m_deltaPos;
    }
    return 1;
}

// Derives the trajectory delta from where the physics rig's root is now relative to the
// controller's world transform, which serves as the previous root.
uint32_t TaskPhysicsUpdatePhysicalTrajectoryPostPhysics(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 4)
        return 0;
    AttribDataTrajectoryDeltaTransform* out = identityDelta(p, 3);
    if (!out)
        return 0;
    const PhysicsRig* rig = physicsRigOf(p, 0);
    const CharacterController* controller = controllerOf(p, 1);
    // Without a rig the identity delta stays and the task still succeeds.
    if (!rig)
        return 1;
    const auto* blend = inputAs<AttribDataFloat>(p, 4);
    const PhysicsMatrix current = rig->getRoot(nullptr, blend ? blend->m_value : 1.0f);
    // With no controller the previous root is the identity, so the delta equals the rig's root
    // transform itself.
    const PhysicsMatrix previous = controller ? controller->m_worldTransform : PhysicsMatrix::identity();
    const Quat prevQ = matrixQuat(previous);
    const Quat inv = ik::conj(prevQ);
    const Vector3& a = current.m_rows[3];
    const Vector3& b = previous.m_rows[3];
    // Turns the world displacement into the previous root's frame: if that root's x axis points
    // along world y, a world move of (0, 2, 0) becomes (2, 0, 0).
    out->m_deltaPos = ik::rotateByProduct(inv, Vector3(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f));
    // The inverse goes on the left to match the position above, giving the turn as seen from the
    // previous root. The product is normalised again below, with the identity for a zero length.
    const Quat rel = inv * matrixQuat(current);
    const float n2 = rel.dot(rel);
    out->m_deltaAtt =
        n2 > 0.0f ? Quat(rel.x / std::sqrt(n2), rel.y / std::sqrt(n2), rel.z / std::sqrt(n2), rel.w / std::sqrt(n2))
                  : Quat::identity();
    return 1;
}

// Builds this update's physics state in three steps: carry over the previous state, seed the pose
// if the counter is still 0, then, if there is a rig, take the controller's root and the chosen
// pose. The state is filed before these steps, so a return without a rig still leaves a usable
// output.
uint32_t TaskPhysicsUpdateTransformsPrePhysics(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 12)
        return 0;
    const AnimRigDef* rig = rigOf(p, 0);
    const auto* setup = inputAs<AttribDataPhysicsSetup>(p, 4);
    // The set-up is tested first, so without one not even the marker is filed.
    if (!setup || !marker(p, 3))
        return 0;
    const uint32_t n = boneCount(rig);
    AttribDataPhysicsState* state = AttribDataPhysicsState::create(allocatorFor(p, 6), n, 0);
    if (!state)
        return 0;
    fileOutput(p, 6, state, AttribDataPhysicsState::getMemoryRequirements(n), File::kAdd);

    // The pose to work from: the child's, the merged physics pose when the
    // set-up hands the root to the controller without its flag, or the bind
    // pose.
    const bool useInput = setup->m_flags[3] != 0;
    const DataBuffer* pose = nullptr;
    // Inputs 12 and 13 need at least 14 parameters. With fewer, pose stays null, and copying it
    // marks every channel of the state unused.
    if (useInput && p->m_numParameters >= 14)
        pose = setup->m_rootControlMethod != 1 && setup->m_flags[2] == 0 ? poseOf(p, 13) : poseOf(p, 12);
    else if (!useInput && rig && rig->getBindPose())
        pose = rig->getBindPose()->getTransformBuffer();

    DataBuffer* statePose = state->getTransforms()->getTransformBuffer();
    if (const auto* previous = inputAs<AttribDataPhysicsState>(p, 5)) {
        auto* prev = const_cast<AttribDataPhysicsState*>(previous);
        // When the whole state cannot be copied, its scalar fields are carried over one by one and
        // the pose starts again from the chosen one. Dropping a field here would lose it, notably
        // the counter and the rig reference flag tested below.
        if (!AttribDataPhysicsState::copy(prev, state)) {
            state->m_rootTransform = prev->m_rootTransform;
            state->m_lastPhysicsTimeStep = prev->m_lastPhysicsTimeStep;
            state->m_previousPhysicsTimeStep = prev->m_previousPhysicsTimeStep;
            state->m_reserved = prev->m_reserved;
            state->m_referencesPhysicsRig = prev->m_referencesPhysicsRig;
            state->m_rootControlledByPhysics = prev->m_rootControlledByPhysics;
            copyPoseChannels(statePose, pose);
        }
    }
    // m_reserved serves as a counter carried with the state, tested before it is raised. Seeding
    // here matters when there is no physics rig, because the copy at the end is then not reached.
    if (state->m_reserved++ == 0)
        copyPoseChannels(statePose, pose);

    PhysicsRig* physicsRig = physicsRigOf(p, 1);
    if (!physicsRig)
        return 1;
    // The null back end simulates nothing: the rig is referenced once and
    // the state keeps the controller's root and the animated pose.
    if (!state->m_referencesPhysicsRig) {
        physicsRig->addReference();
        // The flag travels with the state, so the next update does not add a second reference.
        state->m_referencesPhysicsRig = 1;
    }
    if (const CharacterController* c = controllerOf(p, 2)) {
        // A controller takes the root over: its world transform replaces the one carried from the
        // previous state. Without a controller the carried root stays.
        state->m_rootControlledByPhysics = 0;
        // A raw byte copy sized by the destination, so both transforms must keep the same layout.
        std::memcpy(&state->m_rootTransform, &c->m_worldTransform, sizeof(state->m_rootTransform));
    }
    // With a rig the carried pose is replaced on each update, so the state follows the animation.
    copyPoseChannels(statePose, pose);
    return 1;
}

uint32_t TaskPhysicsUpdateTransformsPostPhysics(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 7)
        return 0;
    const AnimRigDef* rig = rigOf(p, 0);
    AttribDataTransformBuffer* out = newPose(p, 3, boneCount(rig));
    if (!out)
        return 0;
    // Without a physics rig the output stays as newPose filed it, every channel unused, and the
    // task still succeeds.
    if (!physicsRigOf(p, 1))
        return 1;
    const auto* setup = inputAs<AttribDataPhysicsSetup>(p, 6);
    const DataBuffer* from = nullptr;
    // Flag 3 picks the child's pose, as in the pre-physics task, and otherwise the bind pose is
    // used. If the picked one is missing, from stays null and the output has no used channel.
    if (setup && setup->m_flags[3])
        from = poseOf(p, 7);
    else if (rig && rig->getBindPose())
        from = rig->getBindPose()->getTransformBuffer();
    // The null rig writes nothing back over the pose.
    copyPoseChannels(out->getTransformBuffer(), from);
    return 1;
}

// Files an events attribute created with zero counts, so the output exists although nothing is
// simulated.
uint32_t TaskPhysicsSampledEventsBuffer(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 1)
        return 0;
    AttribDataSampledEvents* out = AttribDataSampledEvents::create(allocatorFor(p, 0), 0, 0, 0);
    if (!out)
        return 0;
    fileOutput(p, 0, out, AttribDataSampledEvents::getMemoryRequirements(0, 0), File::kAdd);
    return 1;
}

uint32_t TaskPhysicsGetOutputMask(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 2)
        return 0;
    const auto* in = inputAs<AttribDataBoolArray>(p, 0);
    // A missing mask fails the task before anything is filed; otherwise the mask is passed on
    // unchanged under its own output.
    if (!in)
        return 0;
    AttribDataBoolArray* out = AttribDataBoolArray::create(allocatorFor(p, 1), in->m_numValues);
    if (!out)
        return 0;
    std::copy(in->getValues(), in->getValues() + in->m_numValues, out->getValues());
    fileOutput(p, 1, out, AttribDataBoolArray::getMemoryRequirements(in->m_numValues), File::kAdd);
    return 1;
}

// Merges the two children's poses channel by channel. The base pose is required and tested before
// the output is created, while the override is optional: a channel assigned to it falls back to
// the base when the override is missing or too short. With the table {0, 1, 1} and a 2-channel
// override, channels 0 and 2 come from the base and channel 1 from the override.
uint32_t TaskPhysicsGrouperUpdateTransforms(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 6)
        return 0;
    const DataBuffer* base = poseOf(p, 4);
    const DataBuffer* over = poseOf(p, 5);
    if (!base)
        return 0;
    AttribDataTransformBuffer* outAttrib = newPose(p, 2, boneCount(rigOf(p, 0)));
    if (!outAttrib)
        return 0;
    DataBuffer* out = outAttrib->getTransformBuffer();
    const AttribDataIntArray* table = channelTable(p, 3);
    // The base's length is the limit: channels beyond it keep the unused mark from newPose, even
    // where the override has them.
    const uint32_t n = std::min(out->getLength(), base->getLength());
    for (uint32_t i = 0; i < n; ++i) {
        const bool fromOverride = tableEntry(table, i) == 1 && over && i < over->getLength();
        auto* src = const_cast<DataBuffer*>(fromOverride ? over : base);
        *out->getChannel<Vector3>(kPos, i) = *src->getChannel<Vector3>(kPos, i);
        *out->getChannel<Quat>(kQuat, i) = *src->getChannel<Quat>(kQuat, i);
        // The values are copied either way, so the mark has to follow the source for an unused
        // channel to stay unused.
        if (src->hasChannel(i))
            out->setChannelUsed(i);
        else
            out->setChannelUnused(i);
    }
    // Refreshed last because the loop has changed the marks since newPose computed the flag.
    out->calculateFullFlag();
    return 1;
}

uint32_t TaskPhysicsGrouperUpdateTransformsPrePhysics(Dispatcher::TaskParameters* p)
{
    // Hard keyframing the unconverted children onto the null rig does
    // nothing: the marker is all that is left to file.
    if (p->m_numParameters < 5)
        return 0;
    // Succeeds only if the marker could be created.
    return marker(p, 2) ? 1 : 0;
}

uint32_t TaskPhysicsGrouperUpdateTrajectory(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 2)
        return 0;
    const auto* in = inputAs<AttribDataTrajectoryDeltaTransform>(p, 0);
    // Tested before the output is made, so a missing input files nothing, not even an identity
    // delta.
    if (!in)
        return 0;
    AttribDataTrajectoryDeltaTransform* out = identityDelta(p, 1);
    if (!out)
        return 0;
    out->m_deltaAtt = in->m_deltaAtt;
    out->m_deltaPos = in->m_deltaPos;
    return 1;
}

// Both mask tasks read the same table, so a channel whose entry is 0 or 1 never belongs to both
// children; a parent mask can leave it with neither.
uint32_t TaskPhysicsGrouperGetOutputMaskBase(Dispatcher::TaskParameters* p) { return grouperMask(p, false); }
uint32_t TaskPhysicsGrouperGetOutputMaskOverride(Dispatcher::TaskParameters* p) { return grouperMask(p, true); }

} // namespace KX
