/*
 * Checks and searches tracks of discrete events laid out in time, and fills, merges, searches and
 * copies out buffers of triggered events. A query over a time span first narrows the track to the
 * window first..last, then steps from event to event, paying for each step out of one shared
 * distance until that runs short. The window and the steps rely on events being sorted by start
 * time. Tracks and buffers reach their arrays through stored offsets, which the locate methods
 * check against the size of the record.
 */
#include "kxEventTrack.h"

#include "QVAllocator.h"

#include <cmath>
#include <cstring>

namespace KX {

bool EventTrackDefBase::locateBase(uint32_t size) const
{
    // The size test comes first because the fields read below lie in the header themselves.
    if (size < kHeaderSize || !QVP::isAligned(this, 4))
        return false;
    if (!QVP::rangeFits(this, size, m_events.m_offset, m_numEvents, kEventSize, 4))
        return false;
    // With events present, their array may not overlay the header; an empty track is let off this
    // rule.
    if (m_events.m_offset < kHeaderSize && m_numEvents != 0)
        return false;
    // Must precede the search below: an offset past the end would make size - m_name.m_offset wrap
    // to a huge length.
    if (m_name.m_offset >= size)
        return false;
    // The name must end inside the record.
    return std::memchr(getName(), 0, size - m_name.m_offset) != nullptr;
}

bool EventTrackDefDiscrete::locate(uint32_t size) { return locateBase(size); }

bool EventTrackDefDiscrete::validate() const
{
    if (m_numEvents == 0)
        return false;
    // Summed in double, since rounding in a float sum can exceed the 1e-8 tolerance. Four
    // durations of 0.25 pass; three leave 0.75 and fail.
    double sum = 0.0;
    for (uint32_t i = 0; i < m_numEvents; ++i)
        sum += getEvent(i).m_duration;
    return std::fabs(sum - 1.0) < 1e-8;
}

// Only the end of each event is compared, and inclusively, so a shared boundary goes to the
// earlier event. With events 0 to 0.5 and 0.5 to 1, t = 0.5 gives 0 from startIndex 0, but 1 from
// startIndex 1. A time before the first event or past the last end gives kNone.
uint32_t EventTrackDefDiscrete::getEventIndex(TimeFraction t, uint32_t startIndex) const
{
    if (m_numEvents == 0 || startIndex >= m_numEvents || t < getEvent(0).m_startTime)
        return kNone;
    for (uint32_t i = startIndex; i < m_numEvents; ++i) {
        const EventDefDiscrete& e = getEvent(i);
        if (t <= e.m_startTime + e.m_duration)
            return i;
    }
    return kNone;
}

// Both ends of the range are inclusive, and both results are -1 when no event starts inside it.
// Starts 0.25, 0.5, 0.75 with the range 0.5 to 1 give first 1 and last 2.
void EventTrackDefDiscrete::findFirstAndLastEventsInRange(int32_t& first, int32_t& last, float rangeStart,
                                                          float rangeEnd) const
{
    first = -1;
    last = -1;
    for (uint32_t i = 0; i < m_numEvents; ++i) {
        const float s = getEvent(i).m_startTime;
        if (rangeStart <= s && s <= rangeEnd) {
            first = static_cast<int32_t>(i);
            break;
        }
    }
    if (first < 0)
        return;
    last = first;
    // Scanning down from the end needs only the upper bound: with sorted starts, whatever follows
    // first is already at or past rangeStart.
    for (int32_t i = static_cast<int32_t>(m_numEvents) - 1; i > first; --i) {
        if (getEvent(i).m_startTime <= rangeEnd) {
            last = i;
            break;
        }
    }
}

namespace {
// Pays for one step. The comparison is strict, so an event exactly at the end of the span is not
// reached: 0.5 over a gap of 0.25 leaves 0.25, and a second gap of 0.25 then yields -1 with
// remaining untouched.
int32_t spend(float& remaining, float gap, int32_t candidate)
{
    if (remaining > gap) {
        remaining -= gap;
        return candidate;
    }
    return -1;
}
} // namespace

// An event starting exactly at time counts, at a gap of 0, as long as some distance remains.
int32_t EventTrackDefDiscrete::findNextEventFromTime(float time, float& remaining, bool loop, float rangeStart,
                                                     float rangeEnd, int32_t first, int32_t last) const
{
    if (first < 0 || last < first || uint32_t(last) >= m_numEvents)
        return -1;
    if (getEvent(last).m_startTime < time) {
        if (!loop)
            return -1;
        // The way round is the rest of the range plus the lead-in to the first event. In the range
        // 0 to 1, from time 0.75 to a first event at 0.25, that is 0.25 + 0.25 = 0.5.
        return spend(remaining, (rangeEnd - time) + (getEvent(first).m_startTime - rangeStart), first);
    }
    int32_t candidate = first;
    while (candidate < last && getEvent(candidate).m_startTime < time)
        ++candidate;
    return spend(remaining, getEvent(candidate).m_startTime - time, candidate);
}

// Mirror image of findNextEventFromTime: an event exactly at time counts here too, and wrapping
// leads from the start of the range back to the last event.
int32_t EventTrackDefDiscrete::findPrevEventFromTime(float time, float& remaining, bool loop, float rangeStart,
                                                     float rangeEnd, int32_t first, int32_t last) const
{
    if (first < 0 || last < first || uint32_t(last) >= m_numEvents)
        return -1;
    if (time < getEvent(first).m_startTime) {
        if (!loop)
            return -1;
        return spend(remaining, (time - rangeStart) + (rangeEnd - getEvent(last).m_startTime), last);
    }
    int32_t candidate = last;
    while (candidate > first && getEvent(candidate).m_startTime > time)
        --candidate;
    return spend(remaining, time - getEvent(candidate).m_startTime, candidate);
}

// Measures from one event's start to the next one's, not from the query time. With a single event
// in the window, looping returns to that same event at the cost of the full range length.
int32_t EventTrackDefDiscrete::getNextEvent(int32_t index, float& remaining, bool loop, float rangeStart,
                                            float rangeEnd, int32_t first, int32_t last) const
{
    if (first < 0 || last < first || uint32_t(last) >= m_numEvents || index < first || index > last)
        return -1;
    if (index + 1 <= last)
        return spend(remaining, getEvent(index + 1).m_startTime - getEvent(index).m_startTime, index + 1);
    if (!loop)
        return -1;
    return spend(remaining, (rangeEnd - getEvent(index).m_startTime) + (getEvent(first).m_startTime - rangeStart),
                 first);
}

int32_t EventTrackDefDiscrete::getPrevEvent(int32_t index, float& remaining, bool loop, float rangeStart,
                                            float rangeEnd, int32_t first, int32_t last) const
{
    if (first < 0 || last < first || uint32_t(last) >= m_numEvents || index < first || index > last)
        return -1;
    if (index - 1 >= first)
        return spend(remaining, getEvent(index).m_startTime - getEvent(index - 1).m_startTime, index - 1);
    if (!loop)
        return -1;
    return spend(remaining, (getEvent(index).m_startTime - rangeStart) + (rangeEnd - getEvent(last).m_startTime), last);
}

uint32_t EventTrackDefDiscrete::findEventsBetweenTimes(float time, bool backwards, float delta, bool loop,
                                                       const EventDefDiscrete** out, uint32_t maxEvents,
                                                       float rangeStart, float rangeEnd) const
{
    int32_t first, last;
    findFirstAndLastEventsInRange(first, last, rangeStart, rangeEnd);
    if (first < 0 || maxEvents == 0)
        return 0;
    float remaining = delta;
    int32_t index = backwards ? findPrevEventFromTime(time, remaining, loop, rangeStart, rangeEnd, first, last)
                              : findNextEventFromTime(time, remaining, loop, rangeStart, rangeEnd, first, last);
    uint32_t count = 0;
    // A long delta can list an event once per lap; maxEvents also ends the walk when a range of
    // zero length makes every gap 0.
    while (index >= 0 && count < maxEvents) {
        out[count++] = &getEvent(uint32_t(index));
        index = backwards ? getPrevEvent(index, remaining, loop, rangeStart, rangeEnd, first, last)
                          : getNextEvent(index, remaining, loop, rangeStart, rangeEnd, first, last);
    }
    return count;
}

TriggeredDiscreteEventsBuffer* TriggeredDiscreteEventsBuffer::init(QVP::Memory::Resource& resource, uint32_t numEvents)
{
    const QVP::Memory::Format f = getMemoryRequirements(numEvents);
    void* at = f.size ? resource.alignAndIncrease(f) : nullptr;
    if (!at)
        return nullptr;
    auto* b = static_cast<TriggeredDiscreteEventsBuffer*>(at);
    // The count is stored before relocate(), so that the layout is made with it already in place.
    b->m_numTriggeredEvents = numEvents;
    b->relocate();
    return b;
}

TriggeredDiscreteEventsBuffer* TriggeredDiscreteEventsBuffer::create(QVP::MemoryAllocator* allocator,
                                                                     uint32_t numEvents)
{
    const QVP::Memory::Format f = getMemoryRequirements(numEvents);
    void* block = (allocator && f.size) ? allocator->memAlloc(f.size, f.alignment) : nullptr;
    if (!block)
        return nullptr;
    // Init asks for the same format from the same count, so the block is exactly the size it
    // requests.
    QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
    return init(r, numEvents);
}

bool TriggeredDiscreteEventsBuffer::locate(uint32_t size) const
{
    if (size < sizeof(*this) || !QVP::isAligned(this, 4))
        return false;
    // Without events the offset is not examined.
    if (m_numTriggeredEvents == 0)
        return true;
    return m_triggeredEvents.m_offset >= sizeof(*this) &&
           QVP::rangeFits(this, size, m_triggeredEvents.m_offset, m_numTriggeredEvents, sizeof(TriggeredDiscreteEvent),
                          4);
}

// Returns the index after the copied events, for chaining calls. If the source does not fit,
// nothing is copied and index comes back unchanged, just as for an empty source. In a buffer of 5,
// two events at index 3 return 5; three return 3.
uint32_t TriggeredDiscreteEventsBuffer::fillAt(uint32_t index, const TriggeredDiscreteEventsBuffer* source)
{
    const uint32_t n = source->m_numTriggeredEvents;
    // Testing index first keeps the subtraction from wrapping.
    if (index > m_numTriggeredEvents || n > m_numTriggeredEvents - index)
        return index;
    if (n)
        std::memcpy(getEvents() + index, source->getEvents(), n * sizeof(TriggeredDiscreteEvent));
    return index + n;
}

// The weight belongs to a and its complement to b: 0.75 scales a's events by 0.75 and b's by 0.25.
// The count is left alone, so a larger output keeps its old entries after na + nb.
bool TriggeredDiscreteEventsBuffer::combine(const TriggeredDiscreteEventsBuffer* a,
                                            const TriggeredDiscreteEventsBuffer* b, float weight)
{
    const uint32_t na = a->m_numTriggeredEvents;
    const uint32_t nb = b->m_numTriggeredEvents;
    if (uint64_t(na) + nb > m_numTriggeredEvents)
        return false;
    TriggeredDiscreteEvent* out = getEvents();
    for (uint32_t i = 0; i < na; ++i) {
        out[i] = a->getEvent(i);
        out[i].m_blendWeight *= weight;
    }
    for (uint32_t i = 0; i < nb; ++i) {
        out[na + i] = b->getEvent(i);
        out[na + i].m_blendWeight *= 1.0f - weight;
    }
    return true;
}

namespace {
// Field is a pointer to member, which lets the three searches below share one loop. To find
// further matches, pass the last result plus one as startIndex.
template <typename Field>
int32_t findFrom(const TriggeredDiscreteEventsBuffer& b, uint32_t startIndex, uint32_t value, Field field)
{
    for (uint32_t i = startIndex; i < b.m_numTriggeredEvents; ++i)
        if (b.getEvent(i).*field == value)
            return static_cast<int32_t>(i);
    return TriggeredDiscreteEventsBuffer::kNotFound;
}
} // namespace

int32_t TriggeredDiscreteEventsBuffer::findIndexOfEventWithSourceEventUserData(uint32_t startIndex,
                                                                               uint32_t value) const
{
    return findFrom(*this, startIndex, value, &TriggeredDiscreteEvent::m_sourceEventUserData);
}

int32_t TriggeredDiscreteEventsBuffer::findIndexOfEventWithSourceEventTrackUserData(uint32_t startIndex,
                                                                                    uint32_t value) const
{
    return findFrom(*this, startIndex, value, &TriggeredDiscreteEvent::m_sourceTrackUserData);
}

int32_t TriggeredDiscreteEventsBuffer::findIndexOfEventWithSourceEventTrackRuntimeID(uint32_t startIndex,
                                                                                     uint32_t value) const
{
    return findFrom(*this, startIndex, value, &TriggeredDiscreteEvent::m_sourceTrackRuntimeID);
}

// Writes the count and then 16 bytes per event, packed: three events take 52 bytes. No size is
// passed, so the caller must provide the room.
void TriggeredDiscreteEventsBuffer::copyToOutputBuffer(void* out) const
{
    uint8_t* o = static_cast<uint8_t*>(out);
    std::memcpy(o, &m_numTriggeredEvents, 4);
    if (m_numTriggeredEvents)
        std::memcpy(o + 4, getEvents(), 16ull * m_numTriggeredEvents);
}

} // namespace KX
