// The tasks of the transit by sync events: its clock on its own blended
// track (from the parent's time or sync-event position), the count of
// events run through and the eased weight, and its track (the blend of its
// children's, or its one child's re-based by a kept start offset).
#include "kxAttribDataDefs.h"
#include "kxAttribDataValues.h"
#include "kxPlaybackValues.h"
#include "kxTaskIO.h"
#include "kxTimeTasks.h"
#include "kxTransitionTasks.h"

namespace KX {

using namespace taskio;

namespace {

using SyncPos = AttribDataUpdateSyncEventPlaybackPos;
using UpdatePos = AttribDataUpdatePlaybackPos;
using PlayPos = AttribDataPlaybackPos;
using Def = AttribDataTransitSyncEventsDef;

// Folds event index and fraction into one number, so event 2 at 0.25 becomes 2.25 and two
// positions can be compared and subtracted.
float position(const SyncEventPos& p) { return float(p.m_index) + p.m_fraction; }

// Tasks 88 and 89 differ only in how the parent's update moves the clock.
template <typename Parent, typename Absolute, typename Step>
uint32_t updateTime(Dispatcher::TaskParameters* p, Absolute absolute, Step step)
{
    const Parent* parent = inputAs<Parent>(p, 0);
    const auto* track = inputAs<AttribDataSyncEventTrack>(p, 3);
    const Def* def = inputAs<Def>(p, 4);
    // Index 11 is written below, hence at least twelve parameters. The previous position (5) and
    // previous state (7) may be null; each has its own fallback further down.
    if (!parent || !track || !def || p->m_numParameters < 12)
        return 1;
    const SyncPos* previous = inputAs<SyncPos>(p, 5);
    const auto* previousState = inputAs<AttribDataTransitSyncEvents>(p, 7);
    const bool reversing = def->m_reversible && valueOr<AttribDataBool>(p, 10, false);
    PlayPos* time = createFixed<PlayPos>(p, 1, File::kAdd);
    PlayPos* fraction = createFixed<PlayPos>(p, 2, File::kAdd);
    SyncPos* sync = createFixed<SyncPos>(p, 6, File::kOverwrite);
    auto* state = createFixed<AttribDataTransitSyncEvents>(p, 8, File::kOverwrite);
    auto* weight = createFixed<AttribDataFloat>(p, 9, File::kOverwrite);
    UpdatePos* children = createFixed<UpdatePos>(p, 11, File::kOverwrite);
    if (!time || !fraction || !sync || !state || !weight || !children)
        return 1;
    const EventTrackSync* t = &track->m_syncEventTrack;
    // An absolute update, or one with no previous position to step from, places the clock afresh
    // and restarts the count of events at 0.
    if (parent->m_isAbs || !previous) {
        absolute(t, parent, fraction, time, sync, children);
        state->m_transitionEventCount = 0.0f;
    } else {
        // Both are copies, so the previous update's attribute is not changed. The previous
        // playback values have to be worked out first, because the step that follows starts from
        // prev.
        SyncPos own = *previous, prev = *previous;
        calcPreviousPlaybackValuesFromMyAbsSyncEventPos(t, true, &own, &prev, fraction, time);
        step(t, parent, &prev, fraction, time, sync, children);
        // Has to follow the step: the count is taken from the distance between the previous
        // position and the one the step has just put in sync.
        updateTransitSyncEventsCount(previousState, state, previous, sync, *t, reversing);
    }
    // Reads the count set in either branch above and also fills the completed and reversed flags
    // of state, so it comes last.
    weight->m_value = updateWeightingFromTransitionEventCount(def->m_durationInEvents, state);
    return 1;
}

} // namespace

// Turns the count of events into a weight and sets both flags on every path. A duration of 0
// completes at once, which also keeps the division below from dividing by 0. A count exactly equal
// to the duration is still eased; only a larger one completes. With a duration of 2, a count of 1
// gives t = 0.5 and a weight of about 0.5.
float updateWeightingFromTransitionEventCount(float duration, AttribDataTransitSyncEvents* state)
{
    state->m_completed = 0;
    state->m_reversed = 0;
    if (duration == 0.0f) {
        state->m_completed = 1;
        return 1.0f;
    }
    const float t = state->m_transitionEventCount / duration;
    if (t > 1.0f) {
        state->m_completed = 1;
        return 1.0f;
    }
    // Only a reversing transition can bring a positive duration here, by counting below 0. The -1
    // lies outside the range of a blend weight; TaskTransitSyncEventsBlendSyncEventTracks clamps
    // it to 0.
    if (t < 0.0f) {
        state->m_completed = 1;
        state->m_reversed = 1;
        return -1.0f;
    }
    return transitionWeight(t);
}

// Adds the events run through since the previous update, or takes them off when reversing. Without
// a previous state the count starts from 0.
void updateTransitSyncEventsCount(const AttribDataTransitSyncEvents* previous, AttribDataTransitSyncEvents* current,
                                  const SyncPos* previousPos, const SyncPos* currentPos, const EventTrackSync& track,
                                  bool reversing)
{
    const float p = position(previousPos->m_absPosAdj);
    const float c = position(currentPos->m_absPosAdj);
    const float n = float(track.m_numEvents);
    float advance = 0.0f;
    // A position that went down is read as one wrap past the end of the track: with 4 events, 3.5
    // to 0.25 advances 0.25 + 0.5 = 0.75. A drop from a position at or beyond the event count adds
    // nothing.
    if (p <= c)
        advance = c - p;
    else if (p < n)
        advance = c + (n - p);
    const float before = previous ? previous->m_transitionEventCount : 0.0f;
    current->m_transitionEventCount = reversing ? before - advance : before + advance;
}

uint32_t reduceStartEventIndex(int32_t offset, uint32_t numEvents)
{
    if (numEvents == 0)
        return 0;
    // The remainder keeps the sign of the offset, so n is added and the remainder taken again: -5
    // with 4 events gives -1, then 3. In 64 bits neither the sum nor a large event count
    // overflows.
    const int64_t n = int64_t(numEvents);
    return uint32_t(((int64_t(offset) % n) + n) % n);
}

uint32_t TaskTransitSyncEventsUpdateTimeViaTimePos(Dispatcher::TaskParameters* p)
{
    return updateTime<UpdatePos>(
        p,
        [](const EventTrackSync* t, const UpdatePos* parent, PlayPos* fraction, PlayPos* time, SyncPos* sync,
           UpdatePos* children) {
            calcCurrentPlaybackValuesFromParentAbsTimeAdjSpace(t, parent, true, fraction, time, sync, children);
        },
        [](const EventTrackSync* t, const UpdatePos* parent, const SyncPos* prev, PlayPos* fraction, PlayPos* time,
           SyncPos* sync, UpdatePos* children) {
            calcCurrentPlaybackValuesFromParentDeltaTimeAdjSpace(t, parent, prev, true, fraction, time, sync, children);
        });
}

uint32_t TaskTransitSyncEventsUpdateTimeViaSyncEventPos(Dispatcher::TaskParameters* p)
{
    return updateTime<SyncPos>(
        p,
        [](const EventTrackSync* t, const SyncPos* parent, PlayPos* fraction, PlayPos* time, SyncPos* sync,
           UpdatePos* children) {
            // This helper takes sync ahead of the two clocks, unlike the one used for a time
            // parent, so the lambda reorders its arguments.
            calcCurrentPlaybackValuesFromParentAbsSyncEventPos(t, true, parent, sync, fraction, time, children);
        },
        [](const EventTrackSync* t, const SyncPos* parent, const SyncPos* prev, PlayPos* fraction, PlayPos* time,
           SyncPos* sync, UpdatePos* children) {
            calcCurrentPlaybackValuesFromParentDeltaSyncEventPosAdjSpace(t, parent, prev, true, fraction, time, sync,
                                                                         children);
        });
}

uint32_t TaskTransitSyncEventsBlendSyncEventTracks(Dispatcher::TaskParameters* p)
{
    const auto* source = inputAs<AttribDataSyncEventTrack>(p, 1);
    const auto* dest = inputAs<AttribDataSyncEventTrack>(p, 2);
    auto* out = createFixed<AttribDataSyncEventTrack>(p, 0, File::kOverwrite);
    if (!out || !source || !dest)
        return 1;
    // A missing weight counts as 0, and the rest is clamped: the -1 of a reversed transition
    // becomes 0, and 1.5 becomes 1.
    float w = 0.0f;
    if (const auto* weight = p->m_numParameters >= 4 ? inputAs<AttribDataFloat>(p, 3) : nullptr)
        w = weight->m_value >= 0.0f ? (weight->m_value < 1.0f ? weight->m_value : 1.0f) : 0.0f;
    out->m_syncEventTrack.blendClipTracks(&source->m_syncEventTrack, &dest->m_syncEventTrack, w, 0);
    // The blended track counts its events from 0; the source's own start index is kept beside it
    // in m_startEventOffset.
    out->m_syncEventTrack.m_startEventIndex = 0;
    out->m_startEventOffset = source->m_syncEventTrack.m_startEventIndex;
    return 1;
}

uint32_t TaskTransitSyncEventsPassThroughSyncEventTrack(Dispatcher::TaskParameters* p)
{
    const auto* child = inputAs<AttribDataSyncEventTrack>(p, 1);
    const Def* def = inputAs<Def>(p, 2);
    auto* out = createFixed<AttribDataSyncEventTrack>(p, 0, File::kOverwrite);
    if (!out || !child || p->m_numParameters < 5)
        return 1;
    const auto* kept = inputAs<AttribDataUInt>(p, 3);
    uint32_t offset = 0;
    // With a kept offset, parameter 4 is pointed at the same attribute as parameter 3, so no new
    // one is made and the definition is not consulted again.
    if (kept) {
        // The offset attribute goes on unchanged from update to update.
        p->m_parameters[4].m_attribDataHandle = p->m_parameters[3].m_attribDataHandle;
        offset = kept->m_value;
    } else {
        auto* fresh = createFixed<AttribDataUInt>(p, 4, File::kOverwrite);
        // Chosen once, when no offset has been kept yet. It still applies to this update if the
        // attribute to keep it in could not be created.
        offset = def && !def->m_usingDestinationStartEventIndex ? def->m_destinationStartEventOffset : 0;
        if (fresh)
            fresh->m_value = offset;
    }
    // Copy first: the event count is read from the copy, and the copy's start index is then
    // replaced. The offset is taken as signed, so a stored -1 on a track of 3 events starts at
    // event 2.
    out->m_syncEventTrack.copyClipTrack(&child->m_syncEventTrack);
    out->m_syncEventTrack.m_startEventIndex = reduceStartEventIndex(int32_t(offset), out->m_syncEventTrack.m_numEvents);
    return 1;
}

} // namespace KX
