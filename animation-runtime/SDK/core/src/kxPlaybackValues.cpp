/*
 * Works out where a clip stands on its sync event track for one update, from its own last position
 * or from a parent's position or step, given as time or as sync events. Positions are held in two
 * spaces: real, measured from the start of the track, and adjusted, measured from its start event.
 * The real position is settled first and the adjusted one derived from it. Absolute forms end with
 * a zero delta; delta forms read the previous real fraction, so the previous values must be filled
 * in before they run.
 */
#include "kxPlaybackValues.h"

#include "QVFastMath.h"

#include <cmath>

namespace KX {

namespace {

// The returned fraction is the whole distance in events, not just the part below one. From {1,
// 0.75} to {3, 0.25} gives index 2 and fraction 3.25 - 1.75 = 1.5. A lower index in c is read as
// one pass over the end of the cycle: with n = 4, {3, 0.5} to {0, 0.25} gives index 1 and fraction
// 0.25 + 0.5 = 0.75.
SyncEventPos stepBetween(const SyncEventPos& p, const SyncEventPos& c, uint32_t n)
{
    const float from = float(p.m_index) + p.m_fraction;
    const float to = float(c.m_index) + c.m_fraction;
    if (c.m_index >= p.m_index)
        return {c.m_index - p.m_index, to - from};
    return {c.m_index + n - p.m_index, to + (float(n) - from)};
}

// index + add brought back into the track: around the cycle when wrapping,
// to the end of the last event otherwise. Done in 64 bits so no sum of two
// indices can wrap round to a small one.
SyncEventPos limitedSum(uint32_t index, uint32_t add, float fraction, uint32_t n, bool wrap)
{
    // n must be at least 1, since it is used as a divisor and as n - 1 below. With n = 4, index 3
    // and add 2 the sum is 5: wrapping gives event 1 with the fraction kept, clamping gives {3,
    // 1.0}.
    const uint64_t sum = uint64_t(index) + add;
    if (sum < n)
        return {uint32_t(sum), fraction};
    if (wrap)
        return {uint32_t(sum % n), fraction};
    return {n - 1, 1.0f};
}

// t with 1 taken off while it is above 1 (exactly 1 stays 1); bounded for
// any t.
float foldAboveOne(float t)
{
    // 2.25 becomes 0.25 after two rounds. Eight rounds at most keep the loop short, and fmod deals
    // with what is still above 1. Values of 1 or less, negative ones included, come back
    // unchanged.
    for (int k = 0; k < 8 && t > 1.0f; ++k)
        t -= 1.0f;
    if (t > 1.0f)
        t = std::fmod(t, 1.0f);
    return t;
}

// Call this only once the current values are final: it copies them over the previous ones, so that
// previous and current agree with the zero delta.
void setAbsolute(AttribDataPlaybackPos* p)
{
    p->m_previousPosAdj = p->m_currentPosAdj;
    p->m_previousPosReal = p->m_currentPosReal;
    p->m_setWithAbs = true;
    p->m_delta = 0.0f;
}

// A null u means the caller wants no update record. The value is marked as a fraction of the
// track, so callers must not pass a time in here.
void setUpdate(AttribDataUpdatePlaybackPos* u, bool isAbs, float value)
{
    if (!u)
        return;
    u->m_isFraction = true;
    u->m_isAbs = isAbs;
    u->m_value = value;
}

} // namespace

float toAdjustedFraction(const EventTrackSync* track, float realFraction)
{
    // Event start times are fractions of the track, so they can be subtracted directly. With the
    // start event at 0.25, a real fraction of 0.1 lies before it and gives -0.15, which is why the
    // difference needs wrapping over a period of 1.
    const float o = track->m_syncEvents[track->startEventIndex()].m_startTime;
    return QVP::wrapNonNegative(realFraction - o, 1.0f);
}

void calculateSyncEventIndexDelta(const AttribDataUpdateSyncEventPlaybackPos* previous,
                                  AttribDataUpdateSyncEventPlaybackPos* current, const EventTrackSync* track)
{
    // Both real positions must already be set. They are compared in real space, where indices
    // count from the track's first event whatever the start event is.
    current->m_deltaPos = stepBetween(previous->m_absPosReal, current->m_absPosReal, track->numEvents());
}

void calcPlaybackValuesFromAbsEventPosAdjSpace(const EventTrackSync* track, bool loop, const SyncEventPos& position,
                                               AttribDataUpdateSyncEventPlaybackPos* out, float& adjFraction,
                                               float& adjTime, float& realFraction, float& realTime)
{
    const uint32_t n = track->numEvents();
    // A position inside the track wraps across the start-event offset even
    // when the clip does not loop; one beyond it is clamped unless looping.
    const bool wrap = loop || position.m_index < n;
    // Adding the start event's index turns an adjusted index into a real one. With n = 4 and start
    // event 3, position {2, 0.5} sums to 5 and wraps to {1, 0.5} even without looping, while {5,
    // 0.5} without looping ends at {3, 1.0}. The lines below all build on this result, and
    // position is not read again after it.
    out->m_absPosReal = limitedSum(position.m_index, track->startEventIndex(), position.m_fraction, n, wrap);
    const float d = track->m_duration;
    realFraction = track->getRealPosFractionFromRealSyncEventPos(out->m_absPosReal);
    realTime = realFraction * d;
    adjFraction = toAdjustedFraction(track, realFraction);
    adjTime = adjFraction * d;
    track->convEventInRealSpaceToAdjustedSpace(out->m_absPosReal, out->m_absPosAdj);
}

// Projects the clip's own adjusted position onto the given track and stores the result as the
// previous values. The current values, the deltas and the absolute flags are left as they were.
void calcPreviousPlaybackValuesFromMyAbsSyncEventPos(const EventTrackSync* track, bool loop,
                                                     const AttribDataUpdateSyncEventPlaybackPos* own,
                                                     AttribDataUpdateSyncEventPlaybackPos* out,
                                                     AttribDataPlaybackPos* fractionPos, AttribDataPlaybackPos* timePos)
{
    calcPlaybackValuesFromAbsEventPosAdjSpace(track, loop, own->m_absPosAdj, out, fractionPos->m_previousPosAdj,
                                              timePos->m_previousPosAdj, fractionPos->m_previousPosReal,
                                              timePos->m_previousPosReal);
}

void calcCurrentPlaybackValuesFromParentAbsSyncEventPos(const EventTrackSync* track, bool loop,
                                                        const AttribDataUpdateSyncEventPlaybackPos* parent,
                                                        AttribDataUpdateSyncEventPlaybackPos* out,
                                                        AttribDataPlaybackPos* fractionPos,
                                                        AttribDataPlaybackPos* timePos,
                                                        AttribDataUpdatePlaybackPos* outUpdate)
{
    // The parent's real space is this clip's adjusted space.
    calcPlaybackValuesFromAbsEventPosAdjSpace(track, loop, parent->m_absPosReal, out, fractionPos->m_currentPosAdj,
                                              timePos->m_currentPosAdj, fractionPos->m_currentPosReal,
                                              timePos->m_currentPosReal);
    // The record carries the real fraction, so whoever reads it gets a position that already
    // includes the start event's offset.
    setUpdate(outUpdate, true, fractionPos->m_currentPosReal);
    // These two calls must follow the computation above, because they copy the current values it
    // has just written into the previous ones.
    setAbsolute(fractionPos);
    setAbsolute(timePos);
    out->m_isAbs = true;
    out->m_deltaPos = {0, 0.0f};
}

void calcPlaybackValuesFromParentAbsTimeAdjSpace(const EventTrackSync* track, const AttribDataUpdatePlaybackPos* parent,
                                                 bool /*loop*/, float& adjFraction, float& realFraction, float& adjTime,
                                                 float& realTime, AttribDataUpdateSyncEventPlaybackPos* out,
                                                 AttribDataUpdatePlaybackPos* outUpdate)
{
    const float d = track->m_duration;
    // A parent value given as time is scaled to a fraction here, so the rest works in fractions
    // only.
    float t = parent->m_isFraction ? parent->m_value : parent->m_value * track->m_durationReciprocal;
    // Adding the start event's time undoes what toAdjustedFraction subtracts. With the start event
    // at 0.25, a parent value of 0.9 gives 1.15 and folds to a real 0.15. A sum of exactly 1 is
    // kept as the end of the track. Folding does not depend on looping, as the offset alone can
    // carry a position past the end.
    t = foldAboveOne(t + track->m_syncEvents[track->startEventIndex()].m_startTime);
    realFraction = t;
    realTime = t * d;
    setUpdate(outUpdate, true, realFraction);
    // The event position is looked up from the folded fraction, so the fraction and event forms
    // describe the same place. It has to be filled before its conversion to adjusted space below.
    track->getRealPosInfoFromRealFraction(realFraction, out->m_absPosReal);
    adjFraction = toAdjustedFraction(track, realFraction);
    adjTime = adjFraction * d;
    track->convEventInRealSpaceToAdjustedSpace(out->m_absPosReal, out->m_absPosAdj);
}

namespace {
// Shared ending for a position set outright by time: there is no step to report, so the time,
// fraction and event deltas all become zero. The current values must be in place before the call.
void endAbsoluteTimeUpdate(AttribDataPlaybackPos* fractionPos, AttribDataPlaybackPos* timePos,
                           AttribDataUpdateSyncEventPlaybackPos* out)
{
    setAbsolute(timePos);
    setAbsolute(fractionPos);
    out->m_isAbs = true;
    out->m_deltaPos = {0, 0.0f};
}
} // namespace

void calcCurrentPlaybackValuesFromParentAbsTimeAdjSpace(const EventTrackSync* track,
                                                        const AttribDataUpdatePlaybackPos* parent, bool loop,
                                                        AttribDataPlaybackPos* fractionPos,
                                                        AttribDataPlaybackPos* timePos,
                                                        AttribDataUpdateSyncEventPlaybackPos* out,
                                                        AttribDataUpdatePlaybackPos* outUpdate)
{
    // The out references are bound to the current fields, which endAbsoluteTimeUpdate then copies
    // over the previous ones.
    calcPlaybackValuesFromParentAbsTimeAdjSpace(track, parent, loop, fractionPos->m_currentPosAdj,
                                                fractionPos->m_currentPosReal, timePos->m_currentPosAdj,
                                                timePos->m_currentPosReal, out, outUpdate);
    endAbsoluteTimeUpdate(fractionPos, timePos, out);
}

void calcPreviousPlaybackValuesFromParentAbsTimeAdjSpace(const EventTrackSync* track,
                                                         const AttribDataUpdatePlaybackPos* parent, bool loop,
                                                         AttribDataPlaybackPos* fractionPos,
                                                         AttribDataPlaybackPos* timePos,
                                                         AttribDataUpdateSyncEventPlaybackPos* out,
                                                         AttribDataUpdatePlaybackPos* outUpdate)
{
    // Copying current over previous, as the current form ends, would throw
    // away what this computes; so only the flags and deltas are set.
    calcPlaybackValuesFromParentAbsTimeAdjSpace(track, parent, loop, fractionPos->m_previousPosAdj,
                                                fractionPos->m_previousPosReal, timePos->m_previousPosAdj,
                                                timePos->m_previousPosReal, out, outUpdate);
    fractionPos->m_setWithAbs = timePos->m_setWithAbs = true;
    fractionPos->m_delta = timePos->m_delta = 0.0f;
    out->m_isAbs = true;
    out->m_deltaPos = {0, 0.0f};
}

namespace {
// Fills in what both delta forms derive from the new real position and marks the result as a step,
// not an absolute set. It reads out->m_absPosReal, which the caller must have written, and touches
// neither the previous values nor the deltas.
void finishStep(const EventTrackSync* track, float realFraction, AttribDataPlaybackPos* fractionPos,
                AttribDataPlaybackPos* timePos, AttribDataUpdateSyncEventPlaybackPos* out)
{
    fractionPos->m_currentPosAdj = toAdjustedFraction(track, realFraction);
    timePos->m_currentPosAdj = fractionPos->m_currentPosAdj * track->m_duration;
    track->convEventInRealSpaceToAdjustedSpace(out->m_absPosReal, out->m_absPosAdj);
    timePos->m_setWithAbs = false;
    out->m_isAbs = false;
    fractionPos->m_setWithAbs = false;
}
} // namespace

void calcCurrentPlaybackValuesFromParentDeltaSyncEventPosAdjSpace(
    const EventTrackSync* track, const AttribDataUpdateSyncEventPlaybackPos* parent,
    const AttribDataUpdateSyncEventPlaybackPos* ownPrevious, bool loop, AttribDataPlaybackPos* fractionPos,
    AttribDataPlaybackPos* timePos, AttribDataUpdateSyncEventPlaybackPos* out, AttribDataUpdatePlaybackPos* outUpdate)
{
    const uint32_t n = track->numEvents();
    const SyncEventPos& s = ownPrevious->m_absPosReal;
    // A clip resting at its end stays there. Without this case a parent step of zero events would
    // replace the fraction 1.0 by the parent's own and pull the clip back into its last event.
    if (!loop && s.m_index == n - 1 && s.m_fraction == 1.0f) {
        out->m_absPosReal = {n - 1, 1.0f};
        out->m_deltaPos = {0, 0.0f};
    } else {
        // Only whole events are accumulated; the fraction is taken over from the parent, which
        // keeps both at the same phase within an event. From {1, 0.8}, a parent step of one event
        // and a parent fraction of 0.3 lead to {2, 0.3}.
        out->m_absPosReal = limitedSum(s.m_index, parent->m_deltaPos.m_index, parent->m_absPosReal.m_fraction, n, loop);
        out->m_deltaPos = parent->m_deltaPos;
    }
    const float x = track->getRealPosFractionFromRealSyncEventPos(out->m_absPosReal);
    const float prev = fractionPos->m_previousPosReal;
    fractionPos->m_currentPosReal = x;
    // A smaller new fraction means the end was passed. From 0.9 to 0.2 the delta is 0.2 + 0.1 =
    // 0.3, not -0.7. This relies on the previous real fraction being filled in beforehand.
    fractionPos->m_delta = x >= prev ? x - prev : x + (1.0f - prev);
    timePos->m_currentPosReal = x * track->m_duration;
    timePos->m_delta = fractionPos->m_delta * track->m_duration;
    setUpdate(outUpdate, false, fractionPos->m_delta);
    finishStep(track, x, fractionPos, timePos, out);
}

void calcCurrentPlaybackValuesFromParentDeltaTimeAdjSpace(
    const EventTrackSync* track, const AttribDataUpdatePlaybackPos* parent,
    const AttribDataUpdateSyncEventPlaybackPos* ownPrevious, bool loop, AttribDataPlaybackPos* fractionPos,
    AttribDataPlaybackPos* timePos, AttribDataUpdateSyncEventPlaybackPos* out, AttribDataUpdatePlaybackPos* outUpdate)
{
    const float d = track->m_duration;
    // The step is the same length in real and adjusted space, since the two differ only by an
    // offset, so no start event time is added here.
    const float step = parent->m_isFraction ? parent->m_value : parent->m_value * track->m_durationReciprocal;
    fractionPos->m_delta = step;
    fractionPos->m_currentPosReal = fractionPos->m_previousPosReal + step;
    // From 0.9 with a step of 0.3 the sum is 1.2. Looping lands on 0.2 and keeps the delta of 0.3;
    // otherwise the clip stops at 1.0 and the delta shrinks to the 0.1 really covered. A sum of
    // exactly 1.0 is left alone in both cases.
    if (fractionPos->m_currentPosReal > 1.0f) {
        if (loop) {
            fractionPos->m_currentPosReal = std::fmod(fractionPos->m_currentPosReal, 1.0f);
        } else {
            fractionPos->m_delta = 1.0f - fractionPos->m_previousPosReal;
            fractionPos->m_currentPosReal = 1.0f;
        }
    }
    timePos->m_currentPosReal = fractionPos->m_currentPosReal * d;
    timePos->m_delta = fractionPos->m_delta * d;
    // Sent on after the clamp above, so the record holds the distance moved, not the one asked
    // for.
    setUpdate(outUpdate, false, fractionPos->m_delta);
    track->getRealPosInfoFromRealFraction(fractionPos->m_currentPosReal, out->m_absPosReal);
    // The event step is measured between the two real positions, so the new one must be looked up
    // first.
    out->m_deltaPos = stepBetween(ownPrevious->m_absPosReal, out->m_absPosReal, track->numEvents());
    finishStep(track, fractionPos->m_currentPosReal, fractionPos, timePos, out);
}

} // namespace KX
