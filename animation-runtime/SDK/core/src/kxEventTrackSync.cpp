/*
 * Stores an animation cycle as events whose starts and durations are fractions of the cycle, and
 * converts between a place in the cycle and an event index plus a fraction through that event.
 * Real indices follow stored order, while adjusted indices count from m_startEventIndex: with
 * start 2 of 3, real 2, 0, 1 become 0, 1, 2. The track should hold at least one event before
 * converting, because the count serves as a divisor and gives the last index.
 */
#include "kxEventTrackSync.h"

#include "QVFastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KX {

namespace {
// A fraction above 1 by rounding is brought back by whole turns.
float wrapAboveOne(float v)
{
    // Whole values land on 1, not 0: 2.0 becomes 1.0, while 1.25 becomes 0.25. Infinity turns into
    // NaN in the subtraction, and the negated range test catches that.
    if (v > 1.0f) {
        v -= std::ceil(v - 1.0f);
        if (!(v >= 0.0f && v <= 1.0f))
            v = 1.0f;
    }
    return v;
}
} // namespace

void EventTrackSync::setReciprocal() { m_durationReciprocal = m_duration > kMinDuration ? 1.0f / m_duration : 0.0f; }

void EventTrackSync::initUnit(float durationSeconds)
{
    m_startEventIndex = 0;
    m_numEvents = 1;
    m_syncEvents[0].m_startTime = 0.0f;
    m_syncEvents[0].m_duration = 1.0f;
    m_duration = durationSeconds;
    setReciprocal();
}

// Returns false only when more than kMaxNumEvents events fall in the clip. The track then holds
// one event spanning the cycle, as it does, with true returned, when no event is found.
bool EventTrackSync::init(TimeFraction clipStart, TimeFraction clipRange, const EventTrackDefDiscrete* source,
                          bool loopable, int32_t startEventIndex, float durationSeconds)
{
    uint32_t count = 0;
    bool refused = false;
    if (source && clipRange > kMinDuration) {
        uint32_t first = source->getEventIndex(clipStart, 0);
        if (first == EventTrackDefDiscrete::kNone)
            first = 0;
        const float clipEnd = clipStart + clipRange;
        for (uint32_t i = first; i < source->getNumEvents(); ++i) {
            const float s = source->getEvent(i).m_startTime;
            // Both clip ends count as inside. With clipStart 0.25 and clipRange 0.5, an event at
            // 0.75 is stored at 1.0.
            if (clipStart <= s && s <= clipEnd) {
                if (count == kMaxNumEvents) {
                    refused = true;
                    break;
                }
                m_syncEvents[count++].m_startTime = (s - clipStart) / clipRange;
            }
        }
    }
    if (refused || count == 0) {
        count = 1;
        m_syncEvents[0].m_startTime = 0.0f;
    }
    for (uint32_t i = 0; i + 1 < count; ++i)
        m_syncEvents[i].m_duration = m_syncEvents[i + 1].m_startTime - m_syncEvents[i].m_startTime;
    const float lastStart = m_syncEvents[count - 1].m_startTime;
    // When looping, the last event runs on to the first event of the next cycle: starts of 0.25
    // and 0.75 give it 0.5. Otherwise it stops at the clip's end with 0.25.
    m_syncEvents[count - 1].m_duration = loopable ? 1.0f - (lastStart - m_syncEvents[0].m_startTime) : 1.0f - lastStart;
    m_numEvents = count;
    int32_t start = startEventIndex % int32_t(count);
    if (start < 0)
        start += int32_t(count);
    m_startEventIndex = uint32_t(start);
    m_duration = durationSeconds;
    setReciprocal();
    return !refused;
}

// Pairs events by adjusted index, repeating the shorter track, and rebuilds the starts as running
// sums so that events stay contiguous. Both sources need at least one event, as their counts are
// divisors.
void EventTrackSync::blendClipTracks(const EventTrackSync* source0, const EventTrackSync* source1, float weight,
                                     uint32_t eventOffset1)
{
    // Either source may be this track.
    const EventTrackSync s0 = *source0;
    const EventTrackSync s1 = *source1;
    const uint32_t a = s0.numEvents();
    const uint32_t b = s1.numEvents();
    const uint32_t n = std::max(a, b);
    float total = 0.0f;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t j = uint32_t((uint64_t(i) + s0.startEventIndex()) % a);
        const uint32_t k = uint32_t((uint64_t(i) + eventOffset1 + s1.startEventIndex()) % b);
        // Scaling by a / n makes repeats share the cycle: one event of duration 1 used twice
        // counts as 0.5 each time.
        const float da = s0.m_syncEvents[j].m_duration * float(a) / float(n);
        const float db = s1.m_syncEvents[k].m_duration * float(b) / float(n);
        const float d = da + weight * (db - da);
        m_syncEvents[i].m_startTime = total;
        m_syncEvents[i].m_duration = d;
        total += d;
    }
    // Repeats can miss a total of 1 when n is not a multiple of a count: 0.25 and 0.75 over three
    // events give (0.25 + 0.75 + 0.25) * 2 / 3 = 0.83. A NaN total fails this test.
    if (total > 0.0f && std::isfinite(total)) {
        for (uint32_t i = 0; i < n; ++i) {
            m_syncEvents[i].m_startTime /= total;
            m_syncEvents[i].m_duration /= total;
        }
    } else {
        // Durations that add up to nothing cannot be normalised: even steps.
        for (uint32_t i = 0; i < n; ++i) {
            m_syncEvents[i].m_startTime = float(i) / float(n);
            m_syncEvents[i].m_duration = 1.0f / float(n);
        }
    }
    m_numEvents = n;
    // Repeating a track lengthens it: a one-event clip of 1 s matched to two events counts as 2 s.
    // Blended at weight 0.5 with a two-event clip of 1.5 s, it gives 1.75 s.
    const float durA = s0.m_duration * float(n) / float(a);
    const float durB = s1.m_duration * float(n) / float(b);
    m_duration = durA + weight * (durB - durA);
    // The last event absorbs the rounding error of the sums so that the track ends at 1.
    EventDefDiscrete& last = m_syncEvents[n - 1];
    if (last.m_startTime > 1.0f)
        last.m_startTime = 1.0f;
    last.m_duration = std::max(1.0f - last.m_startTime, 0.0f);
    setReciprocal();
}

void EventTrackSync::copyClipTrack(const EventTrackSync* source)
{
    if (source == this)
        return;
    m_startEventIndex = source->m_startEventIndex;
    m_numEvents = source->m_numEvents;
    for (uint32_t i = 0; i < kMaxNumEvents; ++i) {
        m_syncEvents[i].m_startTime = source->m_syncEvents[i].m_startTime;
        m_syncEvents[i].m_duration = source->m_syncEvents[i].m_duration;
    }
    m_duration = source->m_duration;
    m_durationReciprocal = source->m_durationReciprocal;
}

// Expects realIndex below the event count. Subtracting from the count avoids a negative step in
// unsigned arithmetic: with start 2 of 3, real 0 gives 3 - 2 = 1.
uint32_t EventTrackSync::toAdjustedIndex(uint32_t realIndex) const
{
    const uint32_t s = startEventIndex();
    return realIndex >= s ? realIndex - s : numEvents() - (s - realIndex);
}

void EventTrackSync::realPosFromRealFraction(TimeFraction f, bool fromAdjusted, uint32_t& index, float& fraction) const
{
    const uint32_t n = numEvents();
    const EventDefDiscrete* ev = m_syncEvents;
    // Before the first event lies the tail of the last one. With starts 0.25 and 0.75 and
    // durations of 0.5, f = 0.1 gives (0.5 - 0.15) / 0.5 = 0.7 of event 1.
    if (f < ev[0].m_startTime) {
        index = n - 1;
        const float lastDuration = ev[n - 1].m_duration;
        // For adjusted callers the last event must really cross the cycle's end, lasting exactly
        // until the first event starts again. If it does not, f is held at the last event's end.
        const bool wrapsAround = !fromAdjusted || std::fabs(lastDuration - ev[0].m_startTime -
                                                            (1.0f - ev[n - 1].m_startTime)) < kMinDuration;
        if (!wrapsAround || lastDuration < kMinDuration)
            fraction = 1.0f;
        else
            fraction = (lastDuration - (ev[0].m_startTime - f)) / lastDuration;
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // The first event whose end reaches f wins, so a shared boundary belongs to the earlier
        // event: with starts 0 and 0.5, f = 0.5 is event 0 at fraction 1.
        if (ev[i].m_startTime + ev[i].m_duration >= f) {
            index = i;
            fraction =
                ev[i].m_duration < kMinDuration ? 1.0f : wrapAboveOne((f - ev[i].m_startTime) / ev[i].m_duration);
            return;
        }
    }
    index = n - 1;
    fraction = 1.0f;
}

void EventTrackSync::getRealPosInfoFromRealFraction(TimeFraction f, uint32_t& index, float& fraction) const
{
    realPosFromRealFraction(f, false, index, fraction);
}

void EventTrackSync::getRealPosInfoFromRealFraction(TimeFraction f, SyncEventPos& pos) const
{
    getRealPosInfoFromRealFraction(f, pos.m_index, pos.m_fraction);
}

float EventTrackSync::getRealPosInfoFromRealFraction(TimeFraction f) const
{
    SyncEventPos p;
    getRealPosInfoFromRealFraction(f, p);
    return float(p.m_index) + p.m_fraction;
}

void EventTrackSync::getAdjPosInfoFromRealFraction(TimeFraction f, uint32_t& index, float& fraction) const
{
    realPosFromRealFraction(f, false, index, fraction);
    index = toAdjustedIndex(index);
}

void EventTrackSync::getAdjPosInfoFromRealFraction(TimeFraction f, SyncEventPos& pos) const
{
    getAdjPosInfoFromRealFraction(f, pos.m_index, pos.m_fraction);
}

float EventTrackSync::getAdjPosInfoFromRealFraction(TimeFraction f) const
{
    SyncEventPos p;
    getAdjPosInfoFromRealFraction(f, p);
    return float(p.m_index) + p.m_fraction;
}

void EventTrackSync::getAdjPosInfoFromAdjFraction(TimeFraction f, uint32_t& index, float& fraction) const
{
    // The exact ends are settled first because boundaries go to the earlier event. With starts 0
    // and 0.5 and start event 1, f = 0 would become real 0.5 and read as the end of the adjusted
    // cycle.
    if (f == 1.0f) {
        index = numEvents() - 1;
        fraction = 1.0f;
        return;
    }
    if (f == 0.0f) {
        index = 0;
        fraction = 0.0f;
        return;
    }
    float real = f + m_syncEvents[startEventIndex()].m_startTime;
    if (real > 1.0f)
        real -= 1.0f;
    realPosFromRealFraction(real, true, index, fraction);
    index = toAdjustedIndex(index);
}

void EventTrackSync::getAdjPosInfoFromAdjFraction(TimeFraction f, SyncEventPos& pos) const
{
    getAdjPosInfoFromAdjFraction(f, pos.m_index, pos.m_fraction);
}

float EventTrackSync::getAdjPosInfoFromAdjFraction(TimeFraction f) const
{
    SyncEventPos p;
    getAdjPosInfoFromAdjFraction(f, p);
    return float(p.m_index) + p.m_fraction;
}

// A whole position is the start of an event, so 2.0 is event 2 at fraction 0. A position equal to
// the event count therefore gives an index past the last event, which the real-space lookup pins
// to the end and the adjusted lookup wraps.
void EventTrackSync::decode(float pos, uint32_t& index, float& fraction) const
{
    // A negative (or NaN) position is the start of the track.
    index = QVP::truncToUnsigned(pos);
    fraction = pos > 0.0f ? pos - float(index) : 0.0f;
}

TimeFraction EventTrackSync::getRealPosFractionFromRealSyncEventPos(uint32_t index, float fraction) const
{
    if (index >= numEvents()) {
        index = numEvents() - 1;
        fraction = 1.0f;
    }
    const EventDefDiscrete& e = m_syncEvents[index];
    // An event crossing the cycle's end can pass 1: start 0.75, duration 0.5 and fraction 0.75
    // make 1.125, returned as 0.125.
    return wrapAboveOne(e.m_startTime + fraction * e.m_duration);
}

TimeFraction EventTrackSync::getRealPosFractionFromRealSyncEventPos(const SyncEventPos& pos) const
{
    return getRealPosFractionFromRealSyncEventPos(pos.m_index, pos.m_fraction);
}

TimeFraction EventTrackSync::getRealPosFractionFromRealSyncEventPos(float pos) const
{
    uint32_t i;
    float f;
    decode(pos, i, f);
    return getRealPosFractionFromRealSyncEventPos(i, f);
}

TimeFraction EventTrackSync::getRealPosFractionFromAdjSyncEventPos(uint32_t index, float fraction) const
{
    if (numEvents() == 0)
        return 0.0f;
    // An adjusted index past the last event is a later cycle's event: it wraps
    // like every other (an event running across the end of the cycle samples
    // inside the cycle, not at its end). Summed wide so no index wraps 32 bits.
    const uint32_t real = static_cast<uint32_t>((uint64_t(index) + startEventIndex()) % numEvents());
    return getRealPosFractionFromRealSyncEventPos(real, fraction);
}

TimeFraction EventTrackSync::getRealPosFractionFromAdjSyncEventPos(const SyncEventPos& pos) const
{
    return getRealPosFractionFromAdjSyncEventPos(pos.m_index, pos.m_fraction);
}

TimeFraction EventTrackSync::getRealPosFractionFromAdjSyncEventPos(float pos) const
{
    uint32_t i;
    float f;
    decode(pos, i, f);
    return getRealPosFractionFromAdjSyncEventPos(i, f);
}

TimeFraction EventTrackSync::getAdjPosFractionFromAdjSyncEventPos(uint32_t index, float fraction) const
{
    // Times before the start event belong to the later part of the adjusted cycle: with that event
    // at 0.5, real 0.25 gives -0.25 and then 0.75.
    float r = getRealPosFractionFromAdjSyncEventPos(index, fraction) - m_syncEvents[startEventIndex()].m_startTime;
    if (r < 0.0f)
        r += 1.0f;
    return r;
}

TimeFraction EventTrackSync::getAdjPosFractionFromAdjSyncEventPos(const SyncEventPos& pos) const
{
    return getAdjPosFractionFromAdjSyncEventPos(pos.m_index, pos.m_fraction);
}

TimeFraction EventTrackSync::getAdjPosFractionFromAdjSyncEventPos(float pos) const
{
    uint32_t i;
    float f;
    decode(pos, i, f);
    return getAdjPosFractionFromAdjSyncEventPos(i, f);
}

float EventTrackSync::convEventInRealSpaceToAdjustedSpace(float pos) const
{
    return QVP::wrapNonNegative(pos - float(startEventIndex()), float(numEvents()));
}

void EventTrackSync::convEventInRealSpaceToAdjustedSpace(const SyncEventPos& in, SyncEventPos& out) const
{
    const uint32_t s = startEventIndex();
    const uint32_t n = numEvents();
    const uint32_t index = in.m_index % n;
    out.m_index = index >= s ? index - s : n - (s - index);
    out.m_fraction = in.m_fraction;
}

float EventTrackSync::convEventInAdjustedSpaceToRealSpace(float pos, uint32_t eventOffset) const
{
    return QVP::wrapBelow(float(startEventIndex()) + pos + float(eventOffset), float(numEvents()));
}

void EventTrackSync::convEventInAdjustedSpaceToRealSpace(const SyncEventPos& in, SyncEventPos& out,
                                                         uint32_t eventOffset) const
{
    out.m_index = uint32_t((uint64_t(startEventIndex()) + in.m_index + eventOffset) % numEvents());
    out.m_fraction = in.m_fraction;
}

// Returns true when pos is at or past the end. Without looping it is held at n, the same place the
// SyncEventPos overload writes as index n - 1 with fraction 1.
bool EventTrackSync::limitToSyncEventSpace(float& pos, bool loop) const
{
    const float n = float(numEvents());
    if (pos < n)
        return false;
    pos = loop ? QVP::wrapBelow(pos, n) : n;
    return true;
}

bool EventTrackSync::limitToSyncEventSpace(SyncEventPos& pos, bool loop) const
{
    const uint32_t n = numEvents();
    if (pos.m_index < n)
        return false;
    if (loop) {
        pos.m_index %= n;
    } else {
        pos.m_index = n - 1;
        pos.m_fraction = 1.0f;
    }
    return true;
}

// The buffer needs 4 + 12 * n bytes, so 40 for three events. The fixed 12 ties this layout to the
// size of the stored event type, and memcpy allows an unaligned buffer.
void EventTrackSync::copyToOutputBuffer(void* out) const
{
    uint8_t* o = static_cast<uint8_t*>(out);
    const uint32_t n = numEvents();
    std::memcpy(o, &n, 4);
    std::memcpy(o + 4, m_syncEvents, 12ull * n);
}

} // namespace KX
