// Sampled events combined and mirrored, and the sync-event tasks of mirror
// nodes.
#include "kxAttribDataEvents.h"
#include "kxAttribDataMirroredAnimMapping.h"
#include "kxAttribDataValues.h"
#include "kxEventTasks.h"
#include "kxMirrorSampledEvents.h"
#include "kxPlaybackValues.h"
#include "kxTaskIO.h"

namespace KX {

using namespace taskio;

namespace {

using UpdatePos = AttribDataUpdatePlaybackPos;
using SyncPos = AttribDataUpdateSyncEventPlaybackPos;
using PlayPos = AttribDataPlaybackPos;
using Mapping = AttribDataMirroredAnimMapping;

const MirrorIdPair* trackPairs(const Mapping* m)
{
    return m ? reinterpret_cast<const MirrorIdPair*>(m->m_trackIDMappings.get(m)) : nullptr;
}
const MirrorIdPair* eventPairs(const Mapping* m)
{
    return m ? reinterpret_cast<const MirrorIdPair*>(m->m_eventIDMappings.get(m)) : nullptr;
}
static_assert(sizeof(Mapping::SimpleMapping) == sizeof(MirrorIdPair));

// The child's track with its events' user data exchanged through the
// mapping. The user data are taken from the child first: the copy leaves
// them out, and remapping what the copy left would lose every event's own.
AttribDataSyncEventTrack* mirrorSyncTrack(Dispatcher::TaskParameters* p, const AttribDataSyncEventTrack* child,
                                          const Mapping* mapping)
{
    auto* out = createFixed<AttribDataSyncEventTrack>(p, 0, File::kAdd);
    if (!out)
        return nullptr;
    EventTrackSync& t = out->m_syncEventTrack;
    t.copyClipTrack(&child->m_syncEventTrack);
    out->m_startEventOffset = child->m_startEventOffset;
    for (uint32_t i = 0; i < EventTrackSync::kMaxNumEvents; ++i) {
        const uint32_t user = child->m_syncEventTrack.m_syncEvents[i].m_userData;
        t.m_syncEvents[i].m_userData = mirrorId(user, eventPairs(mapping), mapping ? mapping->m_numEventIDMappings : 0);
    }
    return out;
}

} // namespace

uint32_t TaskCombine2SampledEventsBuffers(Dispatcher::TaskParameters* p)
{
    auto* a = inputAs<AttribDataSampledEvents>(p, 1);
    auto* b = inputAs<AttribDataSampledEvents>(p, 2);
    const float w = valueOr<AttribDataFloat>(p, 3, 0.0f);
    if (!a || !b || p->m_numParameters < 3)
        return 0;
    const uint64_t events = uint64_t(numDiscrete(a)) + numDiscrete(b);
    const uint64_t samples = uint64_t(numCurve(a)) + numCurve(b);
    if (events > UINT32_MAX || samples > UINT32_MAX)
        return 0;
    AttribDataSampledEvents* out =
        AttribDataSampledEvents::create(allocatorFor(p, 0), uint32_t(events), uint32_t(samples), 0);
    if (!out)
        return 0;
    // Buffers that lack a half combine as empty ones (as init lays out an
    // empty buffer: no capacity, no samples).
    TriggeredDiscreteEventsBuffer emptyDiscrete{0, {0}};
    SampledCurveEventsBuffer emptyCurve{0, {0}, 0};
    const TriggeredDiscreteEventsBuffer* da = a->getDiscreteBuffer() ? a->getDiscreteBuffer() : &emptyDiscrete;
    const TriggeredDiscreteEventsBuffer* db = b->getDiscreteBuffer() ? b->getDiscreteBuffer() : &emptyDiscrete;
    const SampledCurveEventsBuffer* ca = a->getCurveBuffer() ? a->getCurveBuffer() : &emptyCurve;
    const SampledCurveEventsBuffer* cb = b->getCurveBuffer() ? b->getCurveBuffer() : &emptyCurve;
    // The output was sized for both inputs: neither combine runs out of room.
    // An output sized for nothing is laid out empty already; most updates
    // pass no events and most clips have no curves.
    if (events)
        (void)out->getDiscreteBuffer()->combine(da, db, 1.0f - w);
    if (samples)
        (void)out->getCurveBuffer()->combine(ca, cb, 1.0f - w);
    fileOutput(p, 0, out, AttribDataSampledEvents::getMemoryRequirements(uint32_t(events), uint32_t(samples)),
               File::kAdd);
    return 1;
}

uint32_t TaskMirrorSampledEvents(Dispatcher::TaskParameters* p)
{
    auto* child = inputAs<AttribDataSampledEvents>(p, 1);
    const auto* mapping = inputAs<Mapping>(p, 2);
    if (!child)
        return 0;
    const uint32_t events = numDiscrete(child);
    const uint32_t samples = numCurve(child);
    AttribDataSampledEvents* out = AttribDataSampledEvents::create(allocatorFor(p, 0), events, samples, 0);
    if (!out)
        return 0;
    if (!subTaskMirrorSampledEvents(child, out, trackPairs(mapping), mapping ? mapping->m_numTrackIDMappings : 0,
                                    eventPairs(mapping), mapping ? mapping->m_numEventIDMappings : 0))
        return 0;
    fileOutput(p, 0, out, AttribDataSampledEvents::getMemoryRequirements(events, samples), File::kAdd);
    return 1;
}

uint32_t TaskMirrorSyncEvents(Dispatcher::TaskParameters* p)
{
    const auto* child = inputAs<AttribDataSyncEventTrack>(p, 1);
    if (!child)
        return 0;
    return mirrorSyncTrack(p, child, inputAs<Mapping>(p, 2)) ? 1 : 0;
}

uint32_t TaskMirrorSyncEventsAndOffset(Dispatcher::TaskParameters* p)
{
    const auto* child = inputAs<AttribDataSyncEventTrack>(p, 1);
    const uint32_t offset = valueOr<AttribDataUInt>(p, 2, 0u);
    if (!child)
        return 0;
    AttribDataSyncEventTrack* out = mirrorSyncTrack(p, child, inputAs<Mapping>(p, 3));
    if (!out)
        return 0;
    EventTrackSync& t = out->m_syncEventTrack;
    t.m_startEventIndex = uint32_t((uint64_t(child->m_syncEventTrack.startEventIndex()) + offset) % t.numEvents());
    return 1;
}

uint32_t TaskMirrorApplySyncOffsetViaSyncEventPos(Dispatcher::TaskParameters* p)
{
    const SyncPos* parent = inputAs<SyncPos>(p, 0);
    const auto* trackAttr = inputAs<AttribDataSyncEventTrack>(p, 3);
    const SyncPos* previous = inputAs<SyncPos>(p, 4);
    const uint32_t offset = valueOr<AttribDataUInt>(p, 7, 0u);
    if (!parent || !trackAttr || p->m_numParameters < 7)
        return 0;
    PlayPos* time = createFixed<PlayPos>(p, 1, File::kAdd);
    PlayPos* fraction = createFixed<PlayPos>(p, 2, File::kAdd);
    SyncPos* sync = createFixed<SyncPos>(p, 5, File::kOverwrite);
    UpdatePos* child = createFixed<UpdatePos>(p, 6, File::kOverwrite);
    if (!time || !fraction || !sync || !child)
        return 0;
    const EventTrackSync* track = &trackAttr->m_syncEventTrack;
    constexpr bool kLoop = true; // a mirror's offset always wraps round the cycle
    sync->m_isAbs = parent->m_isAbs;
    sync->m_absPosAdj = parent->m_absPosAdj;
    sync->m_absPosReal = parent->m_absPosReal;
    sync->m_deltaPos = parent->m_deltaPos;
    // The offset counts whole cycles for nothing (the position always
    // wraps), and the sum is held below 2^32 so it cannot wrap to a small one.
    const uint64_t sum = uint64_t(parent->m_absPosReal.m_index) + offset % track->numEvents();
    sync->m_absPosReal.m_index = sum > UINT32_MAX ? UINT32_MAX : uint32_t(sum);
    sync->m_absPosAdj.m_index = sync->m_absPosReal.m_index;
    // Each step reads a copy of the position it then rewrites.
    if (parent->m_isAbs || !previous) {
        const SyncPos shifted = *sync;
        calcCurrentPlaybackValuesFromParentAbsSyncEventPos(track, kLoop, &shifted, sync, fraction, time, child);
        return 1;
    }
    SyncPos own = *sync;
    calcPreviousPlaybackValuesFromMyAbsSyncEventPos(track, kLoop, &own, sync, fraction, time);
    const SyncPos asParent = *sync;
    calcCurrentPlaybackValuesFromParentDeltaSyncEventPosAdjSpace(track, &asParent, previous, kLoop, fraction, time,
                                                                 sync, child);
    return 1;
}

uint32_t TaskMirrorApplySyncOffsetViaTimePos(Dispatcher::TaskParameters* p)
{
    const UpdatePos* parent = inputAs<UpdatePos>(p, 0);
    const auto* trackAttr = inputAs<AttribDataSyncEventTrack>(p, 3);
    const SyncPos* previous = inputAs<SyncPos>(p, 4);
    const uint32_t offset = valueOr<AttribDataUInt>(p, 7, 0u);
    if (!parent || !trackAttr || p->m_numParameters < 7)
        return 0;
    PlayPos* time = createFixed<PlayPos>(p, 1, File::kAdd);
    PlayPos* fraction = createFixed<PlayPos>(p, 2, File::kAdd);
    SyncPos* sync = createFixed<SyncPos>(p, 5, File::kOverwrite);
    UpdatePos* child = createFixed<UpdatePos>(p, 6, File::kOverwrite);
    if (!time || !fraction || !sync || !child)
        return 0;
    const EventTrackSync* track = &trackAttr->m_syncEventTrack;
    constexpr bool kLoop = true;
    if (!parent->m_isAbs && previous) {
        SyncPos prev = *previous;
        const SyncPos own = prev;
        calcPreviousPlaybackValuesFromMyAbsSyncEventPos(track, kLoop, &own, &prev, fraction, time);
        // A step is the same whatever the offset: the child keeps the shift
        // it was placed with.
        calcCurrentPlaybackValuesFromParentDeltaTimeAdjSpace(track, parent, &prev, kLoop, fraction, time, sync, child);
        return 1;
    }
    calcCurrentPlaybackValuesFromParentAbsTimeAdjSpace(track, parent, kLoop, fraction, time, sync, child);
    // An absolute place is shifted by the offset in whole events, as the
    // sync-event form shifts its child; this node's own positions are not.
    SyncEventPos shifted = sync->m_absPosReal;
    shifted.m_index = uint32_t((uint64_t(shifted.m_index) + offset) % track->numEvents());
    child->m_value = track->getRealPosFractionFromRealSyncEventPos(shifted);
    return 1;
}

} // namespace KX
