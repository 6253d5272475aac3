// Duration-event sets made from a clip's stored tracks, blended, mirrored,
// and sampled next to combined or mirrored sampled events.
#include "kxDurationEventTasks.h"

#include "kxAttribDataDefs.h"
#include "kxAttribDataMirroredAnimMapping.h"
#include "kxAttribDataSourceEventTracks.h"
#include "kxAttribDataValues.h"
#include "kxDurationEventBlend.h"
#include "kxEventTasks.h"
#include "kxMirrorSampledEvents.h"
#include "kxTaskIO.h"

namespace KX {

using namespace taskio;

namespace {

using Mapping = AttribDataMirroredAnimMapping;
using DurationSet = AttribDataDurationEventTrackSet;
using Samples = LocalCurveSamples<kMaxSampledDurationEvents>;

// The node's duration events at a clip fraction, into the local buffer.
void sampleDuration(Samples& local, const DurationSet* set, const AttribDataSyncEventTrack* track,
                    const AttribDataPlaybackPos* at, bool loop)
{
    // Samples past the local buffer's room are dropped: the rest still count.
    if (set && track && at && local.m_buffer)
        (void)set->getSet()->sample(local.m_buffer, at->m_currentPosAdj, &track->m_syncEventTrack, loop);
}

// A packed copy of a set from allocator, owned by it.
DurationSet* packedCopy(QVP::MemoryAllocator* allocator, const DurationSet* in, QVP::Memory::Format& f)
{
    // The caller gets this size back because it needs the same one when it files the copy as an
    // output.
    f = in->getPackedInstanceMemoryRequirements();
    // No allocator or a size of zero leaves the block null, which ends in a null result just as a
    // failed allocation does.
    void* block = allocator && f.size ? allocator->memAlloc(f.size, f.alignment) : nullptr;
    if (!block)
        return nullptr;
    QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
    DurationSet* copy = in->copyAndPack(r);
    if (!copy) {
        allocator->memFree(block);
        return nullptr;
    }
    // The copy has to name the allocator its block came from, because DispatcherBasic gives an
    // attribute back through the allocator stored in it.
    copy->m_allocator = allocator;
    // Nobody holds the copy yet, which matches the zero passed to create by the other tasks here.
    copy->m_refCount = 0;
    return copy;
}

} // namespace

// Rewrites the runtime id and user data of each track in place, so it must be given a set the
// caller owns and never a task's input. Without a mapping the set is left as it is.
void subTaskMirrorDurationEvents(DurationSet* set, const Mapping* mapping)
{
    if (!set || !mapping)
        return;
    EventTrackDurationSet* s = set->getSet();
    for (uint32_t i = 0; i < s->getNumTracks(); ++i) {
        EventTrackDuration* t = s->getTrack(i);
        t->m_runtimeID = mapping->mirrorTrackID(t->m_runtimeID);
        t->m_userData = mapping->mirrorEventUserData(t->m_userData);
    }
}

// Sizes the new set by a first pass over the track definitions, then fills it from them. The
// source, the clip info and the sync track are required; a missing loop flag counts as false. As
// in the other tasks here, 0 means no output was filed and 1 means it was.
uint32_t TaskInitEventTrackDurationSetFromSource(Dispatcher::TaskParameters* p)
{
    const auto* source = inputAs<AttribDataSourceDurationEventTrackSet>(p, 1);
    const bool loop = valueOr<AttribDataBool>(p, 2, false);
    const auto* clip = inputAs<AttribDataSourceAnimClipInfo>(p, 4);
    const auto* syncTrack = inputAs<AttribDataSyncEventTrack>(p, 5);
    if (!source || !clip || !syncTrack)
        return 0;
    const uint32_t numTracks = source->m_numTracks;
    // The definitions resolved once, in temporary memory that lives for the
    // update; each stored event gives at most one run-time event.
    QVP::MemoryAllocator* temp = p->m_dispatcher->getTempMemoryAllocator();
    // Stays null for a source without tracks, which still yields a valid set with zero tracks; the
    // later frees are guarded for that case.
    const EventTrackDefDuration** defs = nullptr;
    if (numTracks) {
        defs = temp ? static_cast<const EventTrackDefDuration**>(
                          temp->memAlloc(sizeof(void*) * size_t(numTracks), alignof(void*)))
                    : nullptr;
        if (!defs)
            return 0;
    }
    // Summed in 64 bits so that a total too large for the 32-bit pool size is noticed below
    // instead of wrapping to a small one. Definitions with 3 and 5 events and one that is not
    // found give a pool of 8 for three tracks.
    uint64_t numEvents = 0;
    for (uint32_t i = 0; i < numTracks; ++i) {
        defs[i] = sourceTrack<EventTrackDefDuration>(source, i, Manager::kAsset_EventTrackDuration);
        numEvents += defs[i] ? defs[i]->getNumEvents() : 0;
    }
    DurationSet* out =
        numEvents <= UINT32_MAX ? DurationSet::create(allocatorFor(p, 0), numTracks, uint32_t(numEvents), 0) : nullptr;
    if (!out) {
        if (defs)
            temp->memFree(defs);
        return 0;
    }
    // A track whose definition is no longer registered stays in the set,
    // empty, so positions of the others keep their meaning. The set was
    // sized for every source event, so its pool cannot run out.
    (void)out->getSet()->initFromSourceDef(clip->m_clipStartFraction, clip->m_clipRangeFraction, loop, numTracks, defs,
                                           &syncTrack->m_syncEventTrack, loop, source->getTrackRuntimeIDs());
    if (defs)
        temp->memFree(defs);
    fileOutput(p, 0, out, DurationSet::getMemoryRequirements(numTracks, uint32_t(numEvents)), File::kAdd);
    return 1;
}

// Files a set with no tracks and no events. TaskBlend2DurationEventTrackSets gives no output when
// an input set is absent, so an empty set lets a blend go ahead where a branch has no duration
// events.
uint32_t TaskInitEmptyEventTrackDurationSet(Dispatcher::TaskParameters* p)
{
    if (p->m_numParameters < 1)
        return 0;
    DurationSet* out = DurationSet::create(allocatorFor(p, 0), 0, 0, 0);
    if (!out)
        return 0;
    fileOutput(p, 0, out, DurationSet::getMemoryRequirements(0, 0), File::kAdd);
    return 1;
}

uint32_t TaskBlend2DurationEventTrackSets(Dispatcher::TaskParameters* p)
{
    const DurationSet* a = inputAs<DurationSet>(p, 1);
    const DurationSet* b = inputAs<DurationSet>(p, 2);
    const auto* syncTrack = inputAs<AttribDataSyncEventTrack>(p, 3);
    const float w = valueOr<AttribDataFloat>(p, 4, 0.0f);
    DurationBlendSettings s;
    s.matchingOp = valueOr<AttribDataUInt>(p, 5, 0u);
    // Parameters 6 and 7 are optional, so the count is checked before they are read. Leaving the
    // loop flag out means looping.
    s.loop = p->m_numParameters > 6 ? valueOr<AttribDataBool>(p, 6, true) : true;
    s.offset = p->m_numParameters > 7 ? valueOr<AttribDataUInt>(p, 7, 0u) : 0u;
    if (!a || !b || !syncTrack)
        return 0;
    // Clamps to the range 0 to 1: 1.3 becomes 1 and -0.2 becomes 0. A NaN fails both comparisons
    // and also becomes 0.
    s.weight = w > 1.0f ? 1.0f : (w > 0.0f ? w : 0.0f);
    s.threshold = 0.5f;
    s.discardUnmatched = false;
    s.mode = EventTrackDuration::kModeMerge;
    s.range = 1.0f;
    // The estimate can fall short for the search rules; the blend grows its
    // pool until every event fits, or fails here rather than lose events.
    DurationSet* out = createBlendedDurationEventTrackSet(allocatorFor(p, 0), 0, a->getSet(), b->getSet(),
                                                          &syncTrack->m_syncEventTrack, s);
    if (!out)
        return 0;
    // The size is asked of the finished set because the blend may have enlarged the pool beyond
    // its first estimate.
    fileOutput(p, 0, out, out->getInstanceMemoryRequirements(), File::kAdd);
    return 1;
}

// Here the input is parameter 0 and the output parameter 1, unlike the other tasks in this file,
// which write to 0. Without a mapping the output is an unmirrored copy.
uint32_t TaskMirrorDurationEvents(Dispatcher::TaskParameters* p)
{
    const DurationSet* in = inputAs<DurationSet>(p, 0);
    const auto* mapping = inputAs<Mapping>(p, 2);
    if (!in || p->m_numParameters < 2)
        return 0;
    QVP::Memory::Format f;
    // The input may have other readers, so the mirroring is done on a copy of it.
    DurationSet* copy = packedCopy(allocatorFor(p, 1), in, f);
    if (!copy)
        return 0;
    subTaskMirrorDurationEvents(copy, mapping);
    fileOutput(p, 1, copy, f, File::kAdd);
    return 1;
}

// Merges two sampled-event buffers and adds samples taken from a duration-event set at the
// playback position. Both buffers are required, but the set, sync track and position are not: if
// one is absent no duration samples are taken and the task is a plain combine.
uint32_t TaskCombine2SampledEventsBuffersAndSampleDurationEvents(Dispatcher::TaskParameters* p)
{
    auto* a = inputAs<AttribDataSampledEvents>(p, 1);
    auto* b = inputAs<AttribDataSampledEvents>(p, 2);
    const DurationSet* set = inputAs<DurationSet>(p, 3);
    const auto* syncTrack = inputAs<AttribDataSyncEventTrack>(p, 4);
    const auto* at = inputAs<AttribDataPlaybackPos>(p, 5);
    const float w = valueOr<AttribDataFloat>(p, 6, 0.0f);
    const bool loop = p->m_numParameters > 7 ? valueOr<AttribDataBool>(p, 7, true) : true;
    if (!a || !b)
        return 0;
    Samples local;
    sampleDuration(local, set, syncTrack, at, loop);
    const uint32_t numDuration = local.m_buffer ? local.m_buffer->getNumSamples() : 0;
    const uint64_t events = uint64_t(numDiscrete(a)) + numDiscrete(b);
    // Room is needed for the sum of the three sources: 2 and 3 curve samples with 4 duration
    // samples make 9. The 64-bit sum lets the check below catch a total that does not fit.
    const uint64_t samples = uint64_t(numCurve(a)) + numCurve(b) + numDuration;
    if (events > UINT32_MAX || samples > UINT32_MAX)
        return 0;
    AttribDataSampledEvents* out =
        AttribDataSampledEvents::create(allocatorFor(p, 0), uint32_t(events), uint32_t(samples), 0);
    if (!out)
        return 0;
    LocalCurveSamples<0> none;
    TriggeredDiscreteEventsBuffer emptyDiscrete{0, {0}};
    // The output was sized for both inputs and the duration samples, so
    // none of the three fills can run out of room.
    (void)out->getDiscreteBuffer()->combine(a->getDiscreteBuffer() ? a->getDiscreteBuffer() : &emptyDiscrete,
                                            b->getDiscreteBuffer() ? b->getDiscreteBuffer() : &emptyDiscrete, 1.0f - w);
    // The duration samples are added after the combine and so do not go through its weight. With w
    // at 0.25 the two inputs are combined with 0.75.
    SampledCurveEventsBuffer* curve = out->getCurveBuffer();
    (void)curve->combine(a->getCurveBuffer() ? a->getCurveBuffer() : none.m_buffer,
                         b->getCurveBuffer() ? b->getCurveBuffer() : none.m_buffer, 1.0f - w);
    if (numDuration)
        (void)curve->add(local.m_buffer);
    fileOutput(p, 0, out, AttribDataSampledEvents::getMemoryRequirements(uint32_t(events), uint32_t(samples)),
               File::kAdd);
    return 1;
}

// Gathers the child's events and freshly taken duration samples in one new buffer and mirrors that
// buffer. Only the child is required; without a mapping the mirror step gets null tables with a
// count of zero.
uint32_t TaskMirrorSampledAndSampleDurationEvents(Dispatcher::TaskParameters* p)
{
    auto* child = inputAs<AttribDataSampledEvents>(p, 1);
    const DurationSet* set = inputAs<DurationSet>(p, 2);
    const auto* syncTrack = inputAs<AttribDataSyncEventTrack>(p, 3);
    const auto* at = inputAs<AttribDataPlaybackPos>(p, 4);
    const bool loop = p->m_numParameters > 5 ? valueOr<AttribDataBool>(p, 5, true) : true;
    const auto* mapping = inputAs<Mapping>(p, 6);
    if (!child)
        return 0;
    Samples local;
    sampleDuration(local, set, syncTrack, at, loop);
    const uint32_t numDuration = local.m_buffer ? local.m_buffer->getNumSamples() : 0;
    // A single count needs no overflow check, unlike the curve samples, which add two sources.
    const uint32_t events = numDiscrete(child);
    const uint64_t samples = uint64_t(numCurve(child)) + numDuration;
    if (samples > UINT32_MAX)
        return 0;
    AttribDataSampledEvents* out = AttribDataSampledEvents::create(allocatorFor(p, 0), events, uint32_t(samples), 0);
    if (!out)
        return 0;
    if (child->getDiscreteBuffer())
        out->getDiscreteBuffer()->fillAt(0, child->getDiscreteBuffer());
    LocalCurveSamples<0> none;
    // Every sample, the child's and the duration ones, at half weight; the
    // output was sized for both.
    (void)out->getCurveBuffer()->combine(child->getCurveBuffer() ? child->getCurveBuffer() : none.m_buffer,
                                         local.m_buffer, 0.5f);
    // Mirroring comes after the merge so that the duration samples have their ids swapped along
    // with the child's. The output is both source and destination, which leaves the child's own
    // buffers untouched.
    const MirrorIdPair* tracks =
        mapping ? reinterpret_cast<const MirrorIdPair*>(mapping->m_trackIDMappings.get(mapping)) : nullptr;
    const MirrorIdPair* userData =
        mapping ? reinterpret_cast<const MirrorIdPair*>(mapping->m_eventIDMappings.get(mapping)) : nullptr;
    if (!subTaskMirrorSampledEvents(out, out, tracks, mapping ? mapping->m_numTrackIDMappings : 0, userData,
                                    mapping ? mapping->m_numEventIDMappings : 0))
        return 0;
    fileOutput(p, 0, out, AttribDataSampledEvents::getMemoryRequirements(events, uint32_t(samples)), File::kAdd);
    return 1;
}

} // namespace KX
