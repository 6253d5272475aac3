/*
 * Blends from a held pose, the state, into a source animation over a fraction of that clip's
 * length. The transforms task copies the previous state, carries it forward by its velocities,
 * moves its root into the character's new frame and eases it towards the source pose. It
 * overwrites the stored state and completion flag, so an update can continue from the one before.
 * The trajectory task spreads the rotation offset over the same ease curve, so the part it adds to
 * the movement matches the part the transforms task takes off the root.
 */
#include "kxClosestAnimTasks.h"

#include "QVFastMath.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxBlendOps.h"
#include "kxIKMath.h"
#include "kxLocalRotations.h"
#include "kxPoseBuffer.h"
#include "kxRig.h"
#include "kxTaskAttribs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KX {

namespace {

using QVP::DataBuffer;
using QVP::Quat;
using QVP::Vector3;

// Blends this short count as instant; both tasks test against it before dividing by the duration.
constexpr float kMinBlendDuration = 0.0001f;

using ik::conj;

// A whole copy of a transform-buffer attribute, filed under the parameter
// (overwriting the stored entry when asked).
AttribDataTransformBuffer* copyPose(Dispatcher* d, TaskParameter& out, const AttribDataTransformBuffer* in,
                                    bool overwrite)
{
    const QVP::Memory::Format f = in->getInstanceMemoryRequirements();
    QVP::MemoryAllocator* a = d->allocatorFor(out.m_lifespan);
    void* block = a ? a->memAlloc(f.size, f.alignment) : nullptr;
    if (!block)
        return nullptr;
    // The byte copy brings along the source's allocator and reference count, so both are replaced
    // below, and relocate runs on the new block before its buffer is used.
    std::memcpy(block, in, f.size);
    auto* copy = static_cast<AttribDataTransformBuffer*>(block);
    AttribDataTransformBuffer::relocate(copy);
    copy->m_allocator = a;
    copy->m_refCount = 0;
    const AttribDataHandle h{copy, f};
    if (overwrite)
        d->overwriteAttribData(out.m_attribAddress, h, out.m_lifespan);
    else
        d->fileOutput(out.m_attribAddress, h, out.m_lifespan);
    out.m_attribDataHandle = h;
    return copy;
}

float blendDuration(const AttribDataClosestAnimSetup* setup, const AttribDataSourceAnimClipInfo* info)
{
    // A fraction of 0.25 on a clip lasting 2.0 gives a blend of 0.5, measured in the same unit as
    // the sample position it is compared with.
    return setup->m_blendDurationFraction * info->m_clipDuration;
}

// Extrapolates the state's channels that it and the rates use by s seconds
// of their velocities.
void integrate(DataBuffer* state, const DataBuffer* rates, float s)
{
    // The rates must hold linear velocity in element 0 and angular velocity in element 1; with
    // another layout, or no rates, the state stays as it was.
    if (!startsPosQuat(state) || !rates || rates->getNumElements() < 2 ||
        rates->getElementDescriptor(0).m_elementType != DataBuffer::kElementPosVel ||
        rates->getElementDescriptor(1).m_elementType != DataBuffer::kElementAngVel)
        return;
    const Vector3* lin = static_cast<const Vector3*>(rates->getElementData(0));
    const Vector3* ang = static_cast<const Vector3*>(rates->getElementData(1));
    Vector3* p = posOf(state);
    Quat* q = quatOf(state);
    const uint32_t n = std::min(state->getLength(), rates->getLength());
    for (uint32_t i = 0; i < n; ++i) {
        if (!state->hasChannel(i) || !rates->hasChannel(i))
            continue;
        p[i] = Vector3(p[i].x + s * lin[i].x, p[i].y + s * lin[i].y, p[i].z + s * lin[i].z, p[i].w);
        // First-order step: q plus half of s times (angular velocity * q). The sum drifts off unit
        // length, hence the renormalising. The position moves linearly, so s = 0.1 at a velocity
        // of 2 adds 0.2.
        const Quat dq = Quat(ang[i].x, ang[i].y, ang[i].z, 0.0f) * q[i];
        const float h = 0.5f * s;
        q[i] = normalisedOrIdentity(Quat(q[i].x + h * dq.x, q[i].y + h * dq.y, q[i].z + h * dq.z, q[i].w + h * dq.w));
    }
}

} // namespace

float closestAnimEase(float t)
{
    // Half a sine wave from -90 to +90 degrees, rescaled to 0..1: 0.25 gives about 0.146, 0.5
    // gives 0.5. Clamping keeps times outside the blend at exactly its ends.
    const float c = std::clamp(t, 0.0f, 1.0f);
    return (QVP::fastSin((c - 0.5f) * QVP::fastmath::kPi) + 1.0f) * 0.5f;
}

uint32_t TaskClosestAnimTransforms(Dispatcher::TaskParameters* p)
{
    // Slots 1, 11 and 14 are written: pose, state and completion flag. Velocity scale (8), rates
    // (9) and trajectory delta (12) may be empty; the other inputs are required.
    if (p->m_numParameters < 15)
        return 0;
    Dispatcher* d = p->m_dispatcher;
    const auto* source = paramAs<AttribDataTransformBuffer>(p, 0);
    const auto* rigAttrib = paramAs<AttribDataRig>(p, 2);
    const auto* update = paramAs<AttribDataUpdatePlaybackPos>(p, 3);
    const auto* info = paramAs<AttribDataSourceAnimClipInfo>(p, 4);
    const auto* samplePos = paramAs<AttribDataPlaybackPos>(p, 5);
    const auto* offset = paramAs<AttribDataVector4>(p, 6);
    const auto* setup = paramAs<AttribDataClosestAnimSetup>(p, 7);
    const auto* velocityScale = paramAs<AttribDataFloat>(p, 8);
    const auto* rates = paramAs<AttribDataTransformBuffer>(p, 9);
    const auto* prevState = paramAs<AttribDataTransformBuffer>(p, 10);
    const auto* delta = paramAs<AttribDataTrajectoryDeltaTransform>(p, 12);
    const auto* completeIn = paramAs<AttribDataBool>(p, 13);
    const AnimRigDef* rig = rigAttrib ? rigAttrib->getRig() : nullptr;
    if (!source || !rig || !update || !info || !samplePos || !offset || !setup || !prevState || !completeIn ||
        !startsPosQuat(source->getTransformBuffer()))
        return 0;

    // Steps 1 and 3: the new state starts as a whole copy of the previous.
    AttribDataTransformBuffer* stateAttrib = copyPose(d, p->m_parameters[11], prevState, true);
    if (!stateAttrib)
        return 0;
    DataBuffer* state = stateAttrib->getTransformBuffer();
    bool complete = completeIn->m_value != 0;
    TaskParameter& flagOut = p->m_parameters[14];
    // State and flag are both stored before the output pose is chosen, so the early returns below
    // still leave them for a later update.
    AttribDataBool* flag = AttribDataBool::create(d->allocatorFor(flagOut.m_lifespan), complete, 0);
    if (!flag)
        return 0;
    const AttribDataHandle flagHandle{flag, AttribDataBool::getMemoryRequirements()};
    d->overwriteAttribData(flagOut.m_attribAddress, flagHandle, flagOut.m_lifespan);
    flagOut.m_attribDataHandle = flagHandle;

    const float v = velocityScale ? velocityScale->m_value : setup->m_defaultVelocityScale;
    // Seconds to extrapolate: the scale shrinks or stretches the update time, and zero or less
    // freezes the state.
    const float s = v * update->m_value;
    if (s > 0.0f)
        integrate(state, rates ? rates->getTransformBuffer() : nullptr, s);

    TaskParameter& out = p->m_parameters[1];
    const float D = blendDuration(setup, info);
    float g = 0.0f;
    // An incoming true flag skips this test, so a finished blend stays finished even if the sample
    // position goes back. With D = 0.5, position 0.2 gives g = 0.4, and 0.5 or more completes.
    if (!complete) {
        if (D > kMinBlendDuration)
            g = samplePos->m_currentPosReal / D;
        if (D <= kMinBlendDuration || g >= 1.0f)
            complete = true;
    }
    if (complete) {
        // The flag object is already filed, so the change goes through the pointer that its handle
        // holds.
        flag->m_value = 1;
        return copyPose(d, out, source, false) ? 1 : 0;
    }

    // Re-root the state into the frame the character has just moved into.
    const uint32_t R = rig->getCharacterRootBoneIndex();
    const bool rootInState = startsPosQuat(state) && R < state->getLength();
    if (rootInState && delta) {
        // Applies the inverse of the character's movement: subtract the delta position, then turn
        // back by the delta rotation. With no turn, a root at x = 3 and a step of 1 gives x = 2.
        // Without this the held pose would be dragged along with the character.
        const Quat tinv = conj(delta->m_deltaAtt);
        Vector3& pR = posOf(state)[R];
        Quat& qR = quatOf(state)[R];
        qR = tinv * qR;
        const Vector3 r = quatRotate(
            tinv, Vector3(pR.x - delta->m_deltaPos.x, pR.y - delta->m_deltaPos.y, pR.z - delta->m_deltaPos.z, 0.0f));
        pR = Vector3(r.x, r.y, r.z, pR.w);
    }
    // The ease weight would be zero here, so the re-rooted state goes out unblended.
    if (g <= 0.0f)
        return copyPose(d, out, stateAttrib, false) ? 1 : 0;

    const float K = closestAnimEase(g);
    DataBuffer* src = const_cast<AttribDataTransformBuffer*>(source)->getTransformBuffer();
    const uint32_t n = src->getLength();
    AttribDataTransformBuffer* outAttrib = AttribDataTransformBuffer::createPosQuat(d->allocatorFor(out.m_lifespan), n);
    if (!outAttrib)
        return 0;
    fileOutput(d, out, outAttrib, AttribDataTransformBuffer::getPosQuatMemoryRequirements(n));
    DataBuffer* o = outAttrib->getTransformBuffer();
    // This blends channels in their parents' space. The root is redone below because its offset
    // and re-rooting apply in character space.
    if (!BlendOpsBase::interpQuatInterpPosPartial(o, state, src, K) || !rootInState || R >= n)
        return 1;

    // The root bone in character space: from the re-rooted state towards
    // the source's root turned by what is left of the offset.
    Vector3 ap(0, 0, 0, 0);
    Quat aq = Quat::identity();
    (void)accumulateTransform(int(R), src, rig, ap, aq);
    const Quat& off = offset->m_value;
    // The offset still to be taken off: all of it at K = 0, none at K = 1. An offset of 40 degrees
    // at K = 0.25 leaves about 30.
    const Quat r = Quat::fastSlerp(off, Quat::identity(), K, off.w);
    Quat nq = r * aq;
    const Vector3 np = quatRotate(r, ap);
    const Quat qR = quatOf(state)[R];
    const Vector3 pR = posOf(state)[R];
    float c = qR.dot(nq);
    // q and -q are the same rotation; flipping the sign makes the blend take the shorter arc.
    if (c < 0.0f) {
        nq = Quat(-nq.x, -nq.y, -nq.z, -nq.w);
        c = -c;
    }
    float w0 = 1.0f - K, w1 = K;
    // Spherical weights are used when the dot product is below about 0.95. Closer rotations keep
    // the linear weights, which avoids dividing by a tiny sine. For a dot of 0.5 and K = 0.5,
    // theta is 60 degrees and both weights are about 0.577.
    if (1.0 - double(c) > double(0.05f)) {
        const float theta = QVP::fastArccos(c);
        const float st = QVP::fastSin(theta);
        w0 = QVP::fastSin((1.0f - K) * theta) / st;
        w1 = QVP::fastSin(K * theta) / st;
    }
    const Quat bq = normalisedOrIdentity(
        Quat(w0 * qR.x + w1 * nq.x, w0 * qR.y + w1 * nq.y, w0 * qR.z + w1 * nq.z, w0 * qR.w + w1 * nq.w));
    const Vector3 bp(pR.x + K * (np.x - pR.x), pR.y + K * (np.y - pR.y), pR.z + K * (np.z - pR.z), 0.0f);
    // Back into the parent's space of the blended pose; a root without a
    // parent stays in character space.
    Vector3 pp(0, 0, 0, 0);
    Quat pq = Quat::identity();
    const uint32_t parent = rig->getParentBoneIndex(R);
    // Reads the blended output, not the source, because the root will be composed on top of those
    // blended parents. It therefore has to follow the pose blend.
    if (parent != AnimRigDef::kNoParent)
        (void)accumulateTransform(int(parent), o, rig, pp, pq);
    const Quat pinv = conj(pq);
    quatOf(o)[R] = pinv * bq;
    const Vector3 lp = quatRotate(pinv, Vector3(bp.x - pp.x, bp.y - pp.y, bp.z - pp.z, 0.0f));
    posOf(o)[R] = Vector3(lp.x, lp.y, lp.z, posOf(o)[R].w);
    o->setChannelUsed(R);
    return 1;
}

uint32_t TaskClosestAnimTrajectoryDelta(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 7)
        return 0;
    const auto* src = paramAs<AttribDataTrajectoryDeltaTransform>(p, 1);
    const auto* info = paramAs<AttribDataSourceAnimClipInfo>(p, 2);
    const auto* samplePos = paramAs<AttribDataPlaybackPos>(p, 3);
    const auto* offset = paramAs<AttribDataVector4>(p, 4);
    const auto* setup = paramAs<AttribDataClosestAnimSetup>(p, 5);
    const auto* complete = paramAs<AttribDataBool>(p, 6);
    if (!src || !info || !samplePos || !offset || !setup || !complete)
        return 0;
    TaskParameter& outParam = p->m_parameters[0];
    AttribDataTrajectoryDeltaTransform* out = AttribDataTrajectoryDeltaTransform::create(
        p->m_dispatcher->allocatorFor(outParam.m_lifespan), src->m_deltaAtt, src->m_deltaPos, 0);
    if (!out)
        return 0;
    out->m_filteredOut = src->m_filteredOut;
    fileOutput(p->m_dispatcher, outParam, out, AttribDataTrajectoryDeltaTransform::getMemoryRequirements());
    // Once the blend is complete the source movement passes through without any further turn.
    if (complete->m_value)
        return 1;
    const float D = blendDuration(setup, info);
    // Share of the offset that falls in this update, as the difference of two ease values. Going
    // from 0.25 to 0.5 of the blend gives 0.5 - 0.146 = 0.354, about 14 degrees of a 40 degree
    // offset. An instant blend takes the whole offset at once.
    const float step = D <= kMinBlendDuration ? 1.0f
                                              : closestAnimEase(samplePos->m_currentPosReal / D) -
                                                    closestAnimEase(samplePos->m_previousPosReal / D);
    const Quat& off = offset->m_value;
    out->m_deltaAtt = src->m_deltaAtt * Quat::fastSlerp(Quat::identity(), off, step, off.w);
    return 1;
}

} // namespace KX
