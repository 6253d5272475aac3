/*
 * Samples animation clips into pose buffers and turns trajectory sources into the root motion of
 * one update. Each public task only forwards to one of two shared bodies; the sampling entries
 * differ in the function table, decoder and parameter layout they pass. Both bodies read typed
 * parameters, create the result with the allocator for the output's lifespan, fill it and file it
 * in the output parameter. They return 1 once the output is filed and 0 when they stop without
 * one.
 */
#include "kxClipTasks.h"

#include "kxAnimSourceZNA.h"
#include "kxAnimSourceZNB.h"
#include "kxAnimSourceZNC.h"
#include "kxAnimSourceZND.h"
#include "kxAttribDataDefs.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxRig.h"
#include "kxRigToAnimMap.h"
#include "kxTaskAttribs.h"
#include "kxTrajectoryDelta.h"

namespace KX {

namespace {

using ComputeFn = void (*)(const AnimSourceBase*, float, const AnimRigDef*, const RigToAnimMap*, uint32_t,
                           const uint16_t*, QVP::DataBuffer*, QVP::MemoryAllocator*);

// The znb and znc tasks take the rig as parameter 2, the map as 3 and the
// output as 4; the zna and znd tasks have no rig parameter, so their map is
// parameter 2 and their output 3.
uint32_t sampleTransforms(Dispatcher::TaskParameters* p, const AnimSourceFunctionTable* format, ComputeFn compute,
                          bool withRig)
{
    const uint32_t mapIndex = withRig ? 3 : 2, outIndex = mapIndex + 1;
    // The output has the highest index used here, so this one test covers every parameter: five
    // are needed with a rig, four without.
    if (p->m_numParameters < outIndex + 1)
        return 0;
    float time;
    // A playback position is preferred and a plain float is the fallback; with neither there is no
    // time to sample at and nothing is filed.
    if (const auto* pos = paramAs<AttribDataPlaybackPos>(p, 0))
        time = pos->m_currentPosAdj;
    else if (const auto* f = paramAs<AttribDataFloat>(p, 0))
        time = f->m_value;
    else
        return 0;
    const auto* source = paramAs<AttribDataSourceAnim>(p, 1);
    const auto* rigAttrib = withRig ? paramAs<AttribDataRig>(p, 2) : nullptr;
    const auto* mapAttrib = paramAs<AttribDataRigToAnimMap>(p, mapIndex);
    const AnimSourceBase* clip = source ? source->getAnimation() : nullptr;
    const RigToAnimMap* map = mapAttrib ? mapAttrib->getRigToAnimMap() : nullptr;
    // The format's decoder is called straight, so the clip must be one it
    // located: another format's bytes would be read by the wrong layout.
    if (!clip || !map || clip->functionTable() != format)
        return 0;
    TaskParameter& out = p->m_parameters[outIndex];
    // The pose is sized by the map's rig channel count, not by anything read from the clip.
    const uint32_t n = mapAttrib->m_numRigChannels;
    QVP::Memory::Format poseFormat;
    AttribDataTransformBuffer* a =
        AttribDataTransformBuffer::createPosQuat(p->m_dispatcher->allocatorFor(out.m_lifespan), n, poseFormat);
    if (!a)
        return 0;
    // The rig is null for the formats whose tasks have no rig parameter. Working memory comes from
    // the temporary allocator, apart from the output's own.
    compute(clip, time, rigAttrib ? rigAttrib->getRig() : nullptr, map, 0, nullptr, a->getTransformBuffer(),
            p->m_dispatcher->getTempMemoryAllocator());
    // poseFormat was declared without a value, so it is createPosQuat that has to set it before it
    // is filed with the buffer.
    fileOutput(p->m_dispatcher, out, a, poseFormat);
    return 1;
}

// Parameter 0 is the output; 1 to 5 are the source, sampling info, backwards flag, playback
// position and looped flag. A missing source or position does not fail the task: it still files an
// identity delta marked filtered out.
uint32_t updateDeltaTrajectory(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 1)
        return 0;
    TrajectoryDelta delta{QVP::Quat::identity(), QVP::Vector3(0, 0, 0, 0), true};
    const auto* sourceAttrib = paramAs<AttribDataTrajectorySource>(p, 1);
    const auto* pos = paramAs<AttribDataPlaybackPos>(p, 4);
    if (sourceAttrib && sourceAttrib->getTrajectorySource() && pos) {
        TrajectoryDeltaInputs in{};
        in.source = sourceAttrib->getTrajectorySource();
        if (const auto* info = paramAs<AttribDataTrajectorySamplingInfo>(p, 2)) {
            in.clipStart = {info->m_startAtt, info->m_startPos};
            in.clipEnd = {info->m_endAtt, info->m_endPos};
        } else {
            // Without sampling info both clip ends sit at the origin, so a looped update gains no
            // clip travel: with identity rotations, x going from 9 to 1 gives (0 - 9) + (1 - 0) =
            // -8, the plain difference.
            in.clipStart = in.clipEnd = {QVP::Quat::identity(), QVP::Vector3(0, 0, 0, 0)};
        }
        // Both flags are optional, and an absent one counts as false.
        const auto* backwards = paramAs<AttribDataBool>(p, 3);
        const auto* looped = paramAs<AttribDataBool>(p, 5);
        in.playBackwards = backwards && backwards->m_value;
        in.loopedOnUpdate = looped && looped->m_value;
        in.previousTime = pos->m_previousPosAdj;
        in.currentTime = pos->m_currentPosAdj;
        in.setWithAbs = pos->m_setWithAbs != 0;
        delta = computeTrajectoryDelta(in);
    }
    TaskParameter& out = p->m_parameters[0];
    AttribDataTrajectoryDeltaTransform* d = AttribDataTrajectoryDeltaTransform::create(
        p->m_dispatcher->allocatorFor(out.m_lifespan), delta.m_deltaAtt, delta.m_deltaPos, 0);
    if (!d)
        return 0;
    d->m_filteredOut = delta.m_filteredOut ? 1 : 0;
    fileOutput(p->m_dispatcher, out, d, AttribDataTrajectoryDeltaTransform::getMemoryRequirements());
    return 1;
}

} // namespace

uint32_t TaskSampleTransformsFromAnimSourceZND(Dispatcher::TaskParameters* p)
{
    // The table and the decoder must belong to the same format, since the table comparison in
    // sampleTransforms is what guards the direct decoder call.
    return sampleTransforms(p, &AnimSourceZND::m_functionTable, AnimSourceZND::computeAtTime, false);
}

uint32_t TaskSampleTransformsFromAnimSourceZNA(Dispatcher::TaskParameters* p)
{
    return sampleTransforms(p, &AnimSourceZNA::m_functionTable, AnimSourceZNA::computeAtTime, false);
}

uint32_t TaskSampleTransformsFromAnimSourceZNB(Dispatcher::TaskParameters* p)
{
    return sampleTransforms(p, &AnimSourceZNB::m_functionTable, AnimSourceZNB::computeAtTime, true);
}

uint32_t TaskSampleTransformsFromAnimSourceZNC(Dispatcher::TaskParameters* p)
{
    return sampleTransforms(p, &AnimSourceZNC::m_functionTable, AnimSourceZNC::computeAtTime, true);
}

// The delta tasks of every format are one: the format's own sampling is
// reached through the trajectory source's function.
uint32_t TaskUpdateDeltaTrajectoryFromTrajectorySourceZND(Dispatcher::TaskParameters* p)
{
    return updateDeltaTrajectory(p);
}

uint32_t TaskUpdateDeltaTrajectoryFromTrajectorySourceZNA(Dispatcher::TaskParameters* p)
{
    return updateDeltaTrajectory(p);
}

uint32_t TaskUpdateDeltaTrajectoryFromTrajectorySourceZNB(Dispatcher::TaskParameters* p)
{
    return updateDeltaTrajectory(p);
}

uint32_t TaskUpdateDeltaTrajectoryFromTrajectorySourceZNC(Dispatcher::TaskParameters* p)
{
    return updateDeltaTrajectory(p);
}

} // namespace KX
