// The arithmetic shared by the time-update tasks of clips, blends and
// transitions: an update from the parent (absolute or a step, in time or in
// sync events) becomes one clip's playback values (fraction and seconds, real
// and adjusted, previous, current and delta) and the sync-event position the
// clip passes on to its children.
//
// Every function reads the track through its bounded accessors (an event
// count held to 1..16, a start event below it), so any track contents give
// positions inside the track. No function allocates or fails.
#pragma once

#include "kxAttribDataValues.h"
#include "kxEventTrackSync.h"

namespace KX {

// current->m_deltaPos = the step, in events, from previous to current (both
// their m_absPosReal); a current position below the previous one wrapped.
void calculateSyncEventIndexDelta(const AttribDataUpdateSyncEventPlaybackPos* previous,
                                  AttribDataUpdateSyncEventPlaybackPos* current, const EventTrackSync* track);

// The playback values of an adjusted sync-event position. A position inside
// the track wraps across the start-event offset; one beyond it wraps when
// looping and is held at the end of the last event otherwise.
void calcPlaybackValuesFromAbsEventPosAdjSpace(const EventTrackSync* track, bool loop, const SyncEventPos& position,
                                               AttribDataUpdateSyncEventPlaybackPos* out, float& adjFraction,
                                               float& adjTime, float& realFraction, float& realTime);

void calcPreviousPlaybackValuesFromMyAbsSyncEventPos(const EventTrackSync* track, bool loop,
                                                     const AttribDataUpdateSyncEventPlaybackPos* own,
                                                     AttribDataUpdateSyncEventPlaybackPos* out,
                                                     AttribDataPlaybackPos* fractionPos,
                                                     AttribDataPlaybackPos* timePos);

// An absolute update has no step: previous = current, deltas 0.
void calcCurrentPlaybackValuesFromParentAbsSyncEventPos(const EventTrackSync* track, bool loop,
                                                        const AttribDataUpdateSyncEventPlaybackPos* parent,
                                                        AttribDataUpdateSyncEventPlaybackPos* out,
                                                        AttribDataPlaybackPos* fractionPos,
                                                        AttribDataPlaybackPos* timePos,
                                                        AttribDataUpdatePlaybackPos* outUpdate);

// An absolute time (or fraction) is always brought into one cycle; loop is
// not read.
void calcPlaybackValuesFromParentAbsTimeAdjSpace(const EventTrackSync* track, const AttribDataUpdatePlaybackPos* parent,
                                                 bool loop, float& adjFraction, float& realFraction, float& adjTime,
                                                 float& realTime, AttribDataUpdateSyncEventPlaybackPos* out,
                                                 AttribDataUpdatePlaybackPos* outUpdate);

void calcCurrentPlaybackValuesFromParentAbsTimeAdjSpace(const EventTrackSync* track,
                                                        const AttribDataUpdatePlaybackPos* parent, bool loop,
                                                        AttribDataPlaybackPos* fractionPos,
                                                        AttribDataPlaybackPos* timePos,
                                                        AttribDataUpdateSyncEventPlaybackPos* out,
                                                        AttribDataUpdatePlaybackPos* outUpdate);

// Nothing calls this one. It leaves the previous values as computed from the
// parent's absolute time, the current values untouched, and marks the
// positions as set absolutely with no step.
void calcPreviousPlaybackValuesFromParentAbsTimeAdjSpace(const EventTrackSync* track,
                                                         const AttribDataUpdatePlaybackPos* parent, bool loop,
                                                         AttribDataPlaybackPos* fractionPos,
                                                         AttribDataPlaybackPos* timePos,
                                                         AttribDataUpdateSyncEventPlaybackPos* out,
                                                         AttribDataUpdatePlaybackPos* outUpdate);

// The clip advances by the parent's whole-event step and takes the parent's
// fraction within the event; a non-looping clip at its very end stays there.
void calcCurrentPlaybackValuesFromParentDeltaSyncEventPosAdjSpace(
    const EventTrackSync* track, const AttribDataUpdateSyncEventPlaybackPos* parent,
    const AttribDataUpdateSyncEventPlaybackPos* ownPrevious, bool loop, AttribDataPlaybackPos* fractionPos,
    AttribDataPlaybackPos* timePos, AttribDataUpdateSyncEventPlaybackPos* out, AttribDataUpdatePlaybackPos* outUpdate);

// A step that carries a non-looping clip past its end stops it at fraction 1
// with the step shortened to what was left.
void calcCurrentPlaybackValuesFromParentDeltaTimeAdjSpace(
    const EventTrackSync* track, const AttribDataUpdatePlaybackPos* parent,
    const AttribDataUpdateSyncEventPlaybackPos* ownPrevious, bool loop, AttribDataPlaybackPos* fractionPos,
    AttribDataPlaybackPos* timePos, AttribDataUpdateSyncEventPlaybackPos* out, AttribDataUpdatePlaybackPos* outUpdate);

// A real clip fraction made relative to the start event: the start fraction
// subtracted, then 1 added while below 0.
float toAdjustedFraction(const EventTrackSync* track, float realFraction);

} // namespace KX
