// A clip node's events of one update: the discrete events its fraction
// position passed over, one sample per curve track at the new position,
// and (in the second form) its duration events sampled there too.
#include "kxAttribDataDefs.h"
#include "kxAttribDataSourceEventTracks.h"
#include "kxAttribDataValues.h"
#include "kxDurationEventTasks.h"
#include "kxEventTasks.h"
#include "kxTaskIO.h"

namespace KX {

using namespace taskio;

namespace {

struct EventGroup {
    uint32_t firstSlot;
    uint32_t count;
    uint32_t runtimeID;
    uint32_t trackUserData;
};

struct SampleInputs {
    const AttribDataSourceDiscreteEventTrackSet* discrete;
    const AttribDataSourceCurveEventTrackSet* curve;
    const AttribDataPlaybackPos* fraction;
    const AttribDataSourceAnimClipInfo* clip;
    bool loop;
    bool backwards;
    // Duration events (the second form only).
    const AttribDataDurationEventTrackSet* duration;
    const AttribDataSyncEventTrack* syncTrack;
};

uint32_t sampleClipEvents(Dispatcher::TaskParameters* p, const SampleInputs& in)
{
    if (!in.fraction || !in.clip || p->m_numParameters == 0)
        return 0;
    float prev = in.fraction->m_previousPosAdj;
    float cur = in.fraction->m_currentPosAdj;
    if (in.backwards) {
        prev = 1.0f - prev;
        cur = 1.0f - cur;
    }
    const float s = in.clip->m_clipStartFraction;
    const float e = in.clip->m_clipEndFraction;
    const float r = in.clip->m_clipRangeFraction;
    const float from = s + prev * r;
    const float now = s + cur * r;
    float span = r * in.fraction->m_delta;
    // Playing forwards within one pass, the window ends at this update's
    // position itself, where the next window starts: from + r * delta can
    // round below it, and an event between the two was found by neither.
    if (!in.backwards && in.fraction->m_delta < 1.0f && now >= from)
        span = now - from;

    // Both arrays are bounded: the search is told the room left, and a
    // track that would need a 25th group is not searched at all.
    const EventDefDiscrete* slots[kMaxSampledDiscreteEvents];
    EventGroup groups[kMaxSampledEventGroups];
    uint32_t numFound = 0;
    uint32_t numGroups = 0;
    const uint32_t numDiscreteTracks = numSourceTracks(in.discrete);
    for (uint32_t i = 0; i < numDiscreteTracks && numFound < kMaxSampledDiscreteEvents; ++i) {
        if (numGroups == kMaxSampledEventGroups)
            break;
        const auto* track = sourceTrack<EventTrackDefDiscrete>(in.discrete, i, Manager::kAsset_EventTrackDiscrete);
        if (!track)
            continue;
        const uint32_t n = track->findEventsBetweenTimes(from, in.backwards, span, in.loop, slots + numFound,
                                                         kMaxSampledDiscreteEvents - numFound, s, e);
        if (n == 0)
            continue;
        groups[numGroups++] = {numFound, n, sourceRuntimeID(in.discrete, i), track->getUserData()};
        numFound += n;
    }

    LocalCurveSamples<kMaxSampledDurationEvents> durationSamples;
    // Samples past the local buffer's room are dropped: the rest still count.
    if (in.duration && in.syncTrack && durationSamples.m_buffer)
        (void)in.duration->getSet()->sample(durationSamples.m_buffer, now, &in.syncTrack->m_syncEventTrack, in.loop);
    const uint32_t numDuration = durationSamples.m_buffer ? durationSamples.m_buffer->getNumSamples() : 0;

    const uint32_t numCurveTracks = numSourceTracks(in.curve);
    const uint64_t numSamples = uint64_t(numCurveTracks) + numDuration;
    if (numSamples > UINT32_MAX)
        return 0;
    AttribDataSampledEvents* out =
        AttribDataSampledEvents::create(allocatorFor(p, 0), numFound, uint32_t(numSamples), 0);
    if (!out)
        return 0;
    TriggeredDiscreteEventsBuffer* discrete = out->getDiscreteBuffer();
    for (uint32_t g = 0; g < numGroups; ++g)
        for (uint32_t k = 0; k < groups[g].count; ++k) {
            const uint32_t slot = groups[g].firstSlot + k;
            discrete->getEvent(slot) = {groups[g].runtimeID, groups[g].trackUserData, slots[slot]->m_userData, 1.0f};
        }
    // The output holds a sample per curve track and every duration sample:
    // neither fill runs out of room.
    SampledCurveEventsBuffer* curve = out->getCurveBuffer();
    for (uint32_t j = 0; j < numCurveTracks; ++j)
        if (const auto* track = sourceTrack<EventTrackDefCurve>(in.curve, j, Manager::kAsset_EventTrackCurve))
            (void)curve->sampleCurveTrackAndAddToBuffer(track, now, sourceRuntimeID(in.curve, j));
    if (numDuration)
        (void)curve->add(durationSamples.m_buffer);
    fileOutput(p, 0, out, AttribDataSampledEvents::getMemoryRequirements(numFound, uint32_t(numSamples)), File::kAdd);
    return 1;
}

} // namespace

uint32_t TaskSampleEventsFromSourceTracks(Dispatcher::TaskParameters* p)
{
    SampleInputs in{};
    in.discrete = inputAs<AttribDataSourceDiscreteEventTrackSet>(p, 1);
    in.curve = inputAs<AttribDataSourceCurveEventTrackSet>(p, 2);
    in.fraction = inputAs<AttribDataPlaybackPos>(p, 3);
    in.clip = inputAs<AttribDataSourceAnimClipInfo>(p, 4);
    in.loop = valueOr<AttribDataBool>(p, 5, false);
    in.backwards = valueOr<AttribDataBool>(p, 6, false);
    return sampleClipEvents(p, in);
}

uint32_t TaskSampleEventsFromSourceTracksIncDurationEvents(Dispatcher::TaskParameters* p)
{
    SampleInputs in{};
    in.duration = inputAs<AttribDataDurationEventTrackSet>(p, 1);
    in.discrete = inputAs<AttribDataSourceDiscreteEventTrackSet>(p, 2);
    in.curve = inputAs<AttribDataSourceCurveEventTrackSet>(p, 3);
    in.fraction = inputAs<AttribDataPlaybackPos>(p, 4);
    in.clip = inputAs<AttribDataSourceAnimClipInfo>(p, 5);
    in.loop = valueOr<AttribDataBool>(p, 6, false);
    in.backwards = valueOr<AttribDataBool>(p, 7, false);
    in.syncTrack = inputAs<AttribDataSyncEventTrack>(p, 8);
    return sampleClipEvents(p, in);
}

} // namespace KX
