// Time tasks of clip nodes with sync events and of two-way sync-event
// blends, and the tasks that build, blend and scale sync event tracks.
#include "kxPlaybackValues.h"
#include "kxAttribDataSourceEventTracks.h"
#include "kxTaskIO.h"
#include "kxTimeTasks.h"

#include <cmath>

namespace KX {

using namespace taskio;

namespace {

using UpdatePos = AttribDataUpdatePlaybackPos;
using SyncPos = AttribDataUpdateSyncEventPlaybackPos;
using PlayPos = AttribDataPlaybackPos;

// An integer part taken from a float that may be negative, huge or NaN: the
// index is held to 0..limit (indices past a track's events read as its end).
SyncEventPos splitPosition(float p, uint32_t limit)
{
    if (!(p > 0.0f))
        return {0, 0.0f};
    if (p >= float(limit))
        return {limit, 0.0f};
    const float whole = std::floor(p);
    return {uint32_t(whole), p - whole};
}

// The first-update position of a node started from its playback init (or
// from event 0 without it).
SyncPos firstSyncPos(const EventTrackSync& track, const AttribDataPlaybackPosInit* init)
{
    SyncPos s{};
    s.m_isAbs = true;
    if (init && init->m_initWithDurationFraction)
        track.getAdjPosInfoFromAdjFraction(init->m_startValue, s.m_absPosAdj);
    else if (init)
        s.m_absPosAdj = splitPosition(init->m_startValue, track.numEvents());
    track.convEventInAdjustedSpaceToRealSpace(s.m_absPosAdj, s.m_absPosReal, 0);
    return s;
}

void setAnimSampleAbsolute(PlayPos* sample, const PlayPos* time, const AttribDataSourceAnimClipInfo* clip,
                           bool backwards)
{
    const float v = calcAnimSamplePos(time->m_currentPosReal, clip, backwards);
    sample->m_currentPosAdj = sample->m_previousPosAdj = v;
    sample->m_currentPosReal = sample->m_previousPosReal = v;
    sample->m_delta = 0.0f;
    sample->m_setWithAbs = true;
}

void setAnimSampleStep(PlayPos* sample, const PlayPos* time, const AttribDataSourceAnimClipInfo* clip, bool backwards)
{
    calcPreviousAnimSamplePos(sample, time, clip, backwards);
    calcCurrentAnimSamplePos(sample, time, clip, backwards);
    sample->m_setWithAbs = false;
}

// The five outputs of a clip node's time task, created in parameter order.
// looped is null when the task names one of the shared flags instead.
struct ClipOutputs {
    PlayPos* time;
    SyncPos* sync;
    PlayPos* sample;
    PlayPos* fraction;
    AttribDataBool* looped;
};

// Whether a clip's step wrapped is read within its update only (by the
// clip's trajectory task) unless a host keeps it: rather than a flag made in
// the temporary heap for every clip and update, such an output names one of
// two flags made once and never written again, owned by no allocator (as
// definition data is), so that nothing counts references on them.
AttribDataBool* sharedFlag(bool value)
{
    struct Flags {
        alignas(AttribDataBool) uint8_t blocks[2][sizeof(AttribDataBool)];
        AttribDataBool* flags[2];
        Flags()
        {
            for (uint32_t i = 0; i < 2; ++i) {
                QVP::Memory::Resource r{blocks[i], AttribDataBool::getMemoryRequirements()};
                flags[i] = AttribDataBool::place(r, 0);
                flags[i]->m_value = uint8_t(i);
            }
        }
    };
    static Flags shared;
    return shared.flags[value ? 1 : 0];
}

} // namespace

float calcAnimSamplePos(float t, const AttribDataSourceAnimClipInfo* clip, bool backwards)
{
    return clip ? clip->sampleTime(t, backwards) : t;
}

void calcCurrentAnimSamplePos(PlayPos* out, const PlayPos* time, const AttribDataSourceAnimClipInfo* clip,
                              bool backwards)
{
    out->m_currentPosAdj = out->m_currentPosReal = calcAnimSamplePos(time->m_currentPosReal, clip, backwards);
}

void calcPreviousAnimSamplePos(PlayPos* out, const PlayPos* time, const AttribDataSourceAnimClipInfo* clip,
                               bool backwards)
{
    out->m_previousPosAdj = out->m_previousPosReal = calcAnimSamplePos(time->m_previousPosReal, clip, backwards);
}

void subTaskUpdateDeltaTimeOnSyncEventsNode(const SyncPos* previous, const AttribDataSyncEventTrack* trackAttr,
                                            bool loop, PlayPos* timePos, SyncPos* syncPos, PlayPos* fractionPos,
                                            const UpdatePos* parent, const AttribDataPlaybackPosInit* init,
                                            UpdatePos* childUpdate)
{
    const EventTrackSync* track = &trackAttr->m_syncEventTrack;
    // A copy: the step rewrites the previous position, and the input belongs
    // to the last update.
    SyncPos prev = previous ? *previous : firstSyncPos(*track, init);
    const SyncPos own = prev;
    calcPreviousPlaybackValuesFromMyAbsSyncEventPos(track, loop, &own, &prev, fractionPos, timePos);
    calcCurrentPlaybackValuesFromParentDeltaTimeAdjSpace(track, parent, &prev, loop, fractionPos, timePos, syncPos,
                                                         childUpdate);
}

namespace {

// Parameters 2..6 of task 0 and 1..6 of task 1 differ only in where the time
// position sits; both create time, sync, sample, fraction and looped.
bool createClipOutputs(Dispatcher::TaskParameters* p, uint32_t timeAt, ClipOutputs& o)
{
    o.time = createFixed<PlayPos>(p, timeAt, File::kOverwrite);
    o.sync = createFixed<SyncPos>(p, 3, File::kOverwrite);
    o.sample = createFixed<PlayPos>(p, 4, File::kOverwrite);
    o.fraction = createFixed<PlayPos>(p, 5, File::kOverwrite);
    // An output of lifespan 0 is handed on and never filed: the shared
    // flag, false as a fresh one is, stands for it.
    if (p->m_numParameters > 6 && p->m_parameters[6].m_lifespan == 0) {
        o.looped = nullptr;
        p->m_parameters[6].m_attribDataHandle = AttribDataBool::handleOf(sharedFlag(false));
        return o.time && o.sync && o.sample && o.fraction;
    }
    o.looped = createFixed<AttribDataBool>(p, 6, File::kAdd);
    return o.time && o.sync && o.sample && o.fraction && o.looped;
}

void setLooped(Dispatcher::TaskParameters* p, ClipOutputs& o, bool value)
{
    if (o.looped)
        o.looped->m_value = value;
    else
        p->m_parameters[6].m_attribDataHandle = AttribDataBool::handleOf(sharedFlag(value));
}

} // namespace

uint32_t TaskAnimSyncEventsUpdateTimePos(Dispatcher::TaskParameters* p)
{
    // The count first: every read below is then known to be in range.
    if (p->m_numParameters < 11)
        return 0;
    const UpdatePos* parent = inputAs<UpdatePos>(p, 0);
    const SyncPos* previous = inputAs<SyncPos>(p, 1);
    const bool loop = valueOr<AttribDataBool>(p, 7, false);
    const bool backwards = valueOr<AttribDataBool>(p, 8, false);
    const auto* clip = inputAs<AttribDataSourceAnimClipInfo>(p, 9);
    const auto* track = inputAs<AttribDataSyncEventTrack>(p, 10);
    const auto* init = p->m_numParameters >= 12 ? inputAs<AttribDataPlaybackPosInit>(p, 11) : nullptr;
    ClipOutputs o{};
    if (!parent || !track || !createClipOutputs(p, 2, o))
        return 0;
    if (parent->m_isAbs) {
        calcCurrentPlaybackValuesFromParentAbsTimeAdjSpace(&track->m_syncEventTrack, parent, loop, o.fraction, o.time,
                                                           o.sync, nullptr);
        setAnimSampleAbsolute(o.sample, o.time, clip, backwards);
        setLooped(p, o, false);
        return 1;
    }
    subTaskUpdateDeltaTimeOnSyncEventsNode(previous, track, loop, o.time, o.sync, o.fraction, parent, init, nullptr);
    setAnimSampleStep(o.sample, o.time, clip, backwards);
    setLooped(p, o, o.fraction->m_currentPosReal < o.fraction->m_previousPosReal);
    return 1;
}

uint32_t TaskAnimSyncEventsUpdateSyncEventPos(Dispatcher::TaskParameters* p)
{
    // Fewer parameters leave the track out: nothing to do, as without it.
    if (p->m_numParameters < 11)
        return 0;
    const SyncPos* parent = inputAs<SyncPos>(p, 0);
    const SyncPos* previous = inputAs<SyncPos>(p, 2);
    const bool loop = valueOr<AttribDataBool>(p, 7, false);
    const bool backwards = valueOr<AttribDataBool>(p, 8, false);
    const auto* clip = inputAs<AttribDataSourceAnimClipInfo>(p, 9);
    const auto* trackAttr = inputAs<AttribDataSyncEventTrack>(p, 10);
    ClipOutputs o{};
    if (!parent || !trackAttr || !createClipOutputs(p, 1, o))
        return 0;
    const EventTrackSync* track = &trackAttr->m_syncEventTrack;
    if (parent->m_isAbs) {
        calcCurrentPlaybackValuesFromParentAbsSyncEventPos(track, loop, parent, o.sync, o.fraction, o.time, nullptr);
        setAnimSampleAbsolute(o.sample, o.time, clip, backwards);
        setLooped(p, o, false);
        return 1;
    }
    SyncPos prev{};
    if (previous) {
        prev = *previous;
    } else {
        // The position the parent stepped from, brought into this track.
        const uint32_t n = track->numEvents();
        float from =
            float(parent->m_absPosReal.m_index) + parent->m_absPosReal.m_fraction - parent->m_deltaPos.m_fraction;
        if (from < 0.0f)
            from = loop ? from + float(n) : 0.0f;
        prev.m_isAbs = true;
        prev.m_absPosAdj = splitPosition(from, n);
        track->limitToSyncEventSpace(prev.m_absPosAdj, loop);
        track->convEventInAdjustedSpaceToRealSpace(prev.m_absPosAdj, prev.m_absPosReal, 0);
    }
    const SyncPos own = prev;
    calcPreviousPlaybackValuesFromMyAbsSyncEventPos(track, loop, &own, &prev, o.fraction, o.time);
    calcCurrentPlaybackValuesFromParentDeltaSyncEventPosAdjSpace(track, parent, &prev, loop, o.fraction, o.time, o.sync,
                                                                 nullptr);
    setAnimSampleStep(o.sample, o.time, clip, backwards);
    setLooped(p, o, o.fraction->m_currentPosReal < o.fraction->m_previousPosReal);
    return 1;
}

uint32_t TaskBlend2SyncEventsUpdateTimeViaTimePos(Dispatcher::TaskParameters* p)
{
    const UpdatePos* parent = inputAs<UpdatePos>(p, 0);
    const bool loop = valueOr<AttribDataBool>(p, 3, false);
    const auto* track = inputAs<AttribDataSyncEventTrack>(p, 4);
    const SyncPos* previous = inputAs<SyncPos>(p, 5);
    const auto* init = p->m_numParameters >= 9 ? inputAs<AttribDataPlaybackPosInit>(p, 8) : nullptr;
    if (!parent || !track || p->m_numParameters < 8)
        return 0;
    PlayPos* time = createFixed<PlayPos>(p, 1, File::kAdd);
    PlayPos* fraction = createFixed<PlayPos>(p, 2, File::kAdd);
    SyncPos* sync = createFixed<SyncPos>(p, 6, File::kOverwrite);
    UpdatePos* children = createFixed<UpdatePos>(p, 7, File::kOverwrite);
    if (!time || !fraction || !sync || !children)
        return 0;
    if (parent->m_isAbs)
        calcCurrentPlaybackValuesFromParentAbsTimeAdjSpace(&track->m_syncEventTrack, parent, loop, fraction, time, sync,
                                                           nullptr);
    else
        subTaskUpdateDeltaTimeOnSyncEventsNode(previous, track, loop, time, sync, fraction, parent, init, children);
    return 1;
}

uint32_t TaskBlend2SyncEventsUpdateTimeViaSyncEventPos(Dispatcher::TaskParameters* p)
{
    const SyncPos* parent = inputAs<SyncPos>(p, 0);
    const auto* trackAttr = inputAs<AttribDataSyncEventTrack>(p, 3);
    const bool loop = valueOr<AttribDataBool>(p, 4, false);
    const SyncPos* previous = inputAs<SyncPos>(p, 5);
    if (!parent || !trackAttr || p->m_numParameters < 8)
        return 0;
    PlayPos* time = createFixed<PlayPos>(p, 1, File::kAdd);
    PlayPos* fraction = createFixed<PlayPos>(p, 2, File::kAdd);
    SyncPos* sync = createFixed<SyncPos>(p, 6, File::kOverwrite);
    UpdatePos* children = createFixed<UpdatePos>(p, 7, File::kOverwrite);
    if (!time || !fraction || !sync || !children)
        return 0;
    const EventTrackSync* track = &trackAttr->m_syncEventTrack;
    if (!parent->m_isAbs && previous) {
        SyncPos prev = *previous;
        const SyncPos own = prev;
        calcPreviousPlaybackValuesFromMyAbsSyncEventPos(track, loop, &own, &prev, fraction, time);
        calcCurrentPlaybackValuesFromParentDeltaSyncEventPosAdjSpace(track, parent, &prev, loop, fraction, time, sync,
                                                                     children);
    } else {
        calcCurrentPlaybackValuesFromParentAbsSyncEventPos(track, loop, parent, sync, fraction, time, children);
    }
    return 1;
}

uint32_t TaskInitSyncEventTrackFromDiscreteEventTrack(Dispatcher::TaskParameters* p)
{
    const auto* set = inputAs<AttribDataSourceDiscreteEventTrackSet>(p, 1);
    const uint32_t trackIndex = valueOr<AttribDataUInt>(p, 2, 0u);
    const uint32_t startIndex = valueOr<AttribDataUInt>(p, 3, 0u);
    const auto* clip = inputAs<AttribDataSourceAnimClipInfo>(p, 4);
    const bool loop = valueOr<AttribDataBool>(p, 5, false);
    const auto* init = p->m_numParameters >= 7 ? inputAs<AttribDataPlaybackPosInit>(p, 6) : nullptr;
    if (!clip)
        return 0;
    auto* out = createFixed<AttribDataSyncEventTrack>(p, 0, File::kAdd);
    if (!out)
        return 0;
    // Start index and adjustment summed in 64 bits, then reduced by a
    // multiple of every event count 1..16 (their least common multiple) so
    // the track's own true modulus gets an int32 that means the same event.
    constexpr int64_t kEveryCount = 720720;
    int64_t start = int64_t(startIndex) + (init ? init->m_adjustStartEventIndex : 0);
    start %= kEveryCount;
    // A set without the named track (or an unregistered one) gives the
    // one-event track init builds from no source; a source of too many
    // events gives that track too (init's false), which is what plays.
    const auto* source = sourceTrack<EventTrackDefDiscrete>(set, trackIndex, Manager::kAsset_EventTrackDiscrete);
    (void)out->m_syncEventTrack.init(clip->m_clipStartFraction, clip->m_clipRangeFraction, source, loop, int32_t(start),
                                     clip->m_clipDuration);
    return 1;
}

uint32_t TaskInitUnitLengthSyncEventTrack(Dispatcher::TaskParameters* p)
{
    auto* out = createFixed<AttribDataSyncEventTrack>(p, 0, File::kAdd);
    if (!out)
        return 0;
    out->m_syncEventTrack.initUnit(1.0f);
    return 1;
}

uint32_t TaskBlend2SyncEventTracks(Dispatcher::TaskParameters* p)
{
    const auto* t0 = inputAs<AttribDataSyncEventTrack>(p, 1);
    const auto* t1 = inputAs<AttribDataSyncEventTrack>(p, 2);
    const uint32_t startIndex = valueOr<AttribDataUInt>(p, 3, 0u);
    float w = valueOr<AttribDataFloat>(p, 4, 0.0f);
    const auto* init = p->m_numParameters >= 6 ? inputAs<AttribDataPlaybackPosInit>(p, 5) : nullptr;
    if (!t0 || !t1)
        return 0;
    auto* out = createFixed<AttribDataSyncEventTrack>(p, 0, File::kOverwrite);
    if (!out)
        return 0;
    w = w > 1.0f ? 1.0f : (w > 0.0f ? w : 0.0f);
    EventTrackSync& track = out->m_syncEventTrack;
    track.blendClipTracks(&t0->m_syncEventTrack, &t1->m_syncEventTrack, w, 0);
    // A true modulus: a negative adjustment counts back from the last event.
    const int64_t n = track.numEvents();
    const int64_t start = int64_t(startIndex) + (init ? init->m_adjustStartEventIndex : 0);
    track.m_startEventIndex = uint32_t(((start % n) + n) % n);
    return 1;
}

uint32_t TaskScaleUpdateSyncEventTrack(Dispatcher::TaskParameters* p)
{
    const auto* child = inputAs<AttribDataSyncEventTrack>(p, 1);
    float s = valueOr<AttribDataFloat>(p, 2, 1.0f);
    if (!child)
        return 0;
    auto* out = createFixed<AttribDataSyncEventTrack>(p, 0, File::kAdd);
    if (!out)
        return 0;
    if (!(s > EventTrackSync::kMinDuration))
        s = EventTrackSync::kMinDuration;
    EventTrackSync& track = out->m_syncEventTrack;
    track.copyClipTrack(&child->m_syncEventTrack);
    track.m_duration = child->m_syncEventTrack.m_duration / s;
    // The track's own rule: no reciprocal for a duration that counts as zero.
    track.m_durationReciprocal = track.m_duration > EventTrackSync::kMinDuration ? 1.0f / track.m_duration : 0.0f;
    return 1;
}

} // namespace KX
