// Stored discrete event tracks (bundle records of type 3) with the header all
// event-track records share, the searches over a playback step, and the
// buffer of events triggered in one update.
//
// A stored record: u32 event count, an unread u32, the name's offset, the
// track's user data, the events' offset; events (12 bytes each) at 20 and
// the NUL-terminated name after them. Offsets stay offsets once located.
#pragma once

#include "QVMemory.h"
#include "QVRelocatable.h"

#include <cstdint>

namespace QVP {
class MemoryAllocator;
}

namespace KX {

// A position on a clip's normalised timeline, 0 at its start and 1 at its end.
using TimeFraction = float;

struct EventTrackDefBase {
    static constexpr uint32_t kHeaderSize = 20;
    static constexpr uint32_t kEventSize = 12;

    uint32_t m_numEvents;
    uint32_t m_unused; // present in every record, never read
    QVP::Offset32<const char> m_name;
    uint32_t m_userData;
    QVP::Offset32<uint8_t> m_events;

    const char* getName() const { return m_name.get(this); }
    uint32_t getNumEvents() const { return m_numEvents; }
    uint32_t getUserData() const { return m_userData; }

protected:
    // Checks the header, the event array and the name against the size
    // bytes the record may use.
    [[nodiscard]] bool locateBase(uint32_t size) const;
};
static_assert(sizeof(EventTrackDefBase) == EventTrackDefBase::kHeaderSize);

struct EventDefDiscrete {
    float m_startTime; // fraction of the clip
    float m_duration;  // fraction of the clip
    uint32_t m_userData;
};
static_assert(sizeof(EventDefDiscrete) == 12);

struct EventTrackDefDiscrete : EventTrackDefBase {
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    // False for a record whose events or name lie outside size bytes.
    [[nodiscard]] bool locate(uint32_t size);
    bool dislocate() { return true; }
    void relocate() {}

    const EventDefDiscrete* getEvents() const { return reinterpret_cast<const EventDefDiscrete*>(m_events.get(this)); }
    const EventDefDiscrete& getEvent(uint32_t i) const { return getEvents()[i]; }

    // True when the track has events whose durations add up to 1 (within 1e-8).
    [[nodiscard]] bool validate() const;
    // The first event from startIndex on that ends at or after t; kNone when
    // t is before the first event or there is none.
    uint32_t getEventIndex(TimeFraction t, uint32_t startIndex) const;
    // The first and last events whose starts lie in [rangeStart, rangeEnd];
    // both -1 when none.
    void findFirstAndLastEventsInRange(int32_t& first, int32_t& last, float rangeStart, float rangeEnd) const;
    // The event first reached from time in the direction of play, spending
    // the gap from remaining (strictly more than the gap is needed); -1 when
    // none is reached. first and last come from findFirstAndLastEventsInRange.
    int32_t findNextEventFromTime(float time, float& remaining, bool loop, float rangeStart, float rangeEnd,
                                  int32_t first, int32_t last) const;
    int32_t findPrevEventFromTime(float time, float& remaining, bool loop, float rangeStart, float rangeEnd,
                                  int32_t first, int32_t last) const;
    int32_t getNextEvent(int32_t index, float& remaining, bool loop, float rangeStart, float rangeEnd, int32_t first,
                         int32_t last) const;
    int32_t getPrevEvent(int32_t index, float& remaining, bool loop, float rangeStart, float rangeEnd, int32_t first,
                         int32_t last) const;
    // Writes at most maxEvents pointers to the events passed over in one
    // step of delta from time, in the order they were passed; returns how
    // many were written.
    uint32_t findEventsBetweenTimes(float time, bool backwards, float delta, bool loop, const EventDefDiscrete** out,
                                    uint32_t maxEvents, float rangeStart, float rangeEnd) const;
};

struct TriggeredDiscreteEvent {
    uint32_t m_sourceTrackRuntimeID;
    uint32_t m_sourceTrackUserData;
    uint32_t m_sourceEventUserData;
    float m_blendWeight;
};
static_assert(sizeof(TriggeredDiscreteEvent) == 16);

// A count and the events right behind it; the reference is an offset, so the
// block can be moved or stored as it is.
struct TriggeredDiscreteEventsBuffer {
    static constexpr int32_t kNotFound = -1;

    uint32_t m_numTriggeredEvents;
    QVP::Offset32<TriggeredDiscreteEvent> m_triggeredEvents;

    // Inline: every update sizes several sampled-event outputs.
    static QVP::Memory::Format getMemoryRequirements(uint32_t numEvents)
    {
        const uint64_t size =
            sizeof(TriggeredDiscreteEventsBuffer) + uint64_t(sizeof(TriggeredDiscreteEvent)) * numEvents;
        return QVP::Memory::Format(size > UINT32_MAX ? 0 : uint32_t(size), 4);
    }
    // Null when the resource or allocator has no room.
    [[nodiscard]] static TriggeredDiscreteEventsBuffer* init(QVP::Memory::Resource& resource, uint32_t numEvents);
    [[nodiscard]] static TriggeredDiscreteEventsBuffer* create(QVP::MemoryAllocator* allocator, uint32_t numEvents);
    void relocate() { m_triggeredEvents.m_offset = m_numTriggeredEvents ? sizeof(*this) : 0; }
    // Checks a stored buffer against size bytes.
    [[nodiscard]] bool locate(uint32_t size) const;
    bool dislocate() { return true; }

    uint32_t getNumTriggeredEvents() const { return m_numTriggeredEvents; }
    TriggeredDiscreteEvent* getEvents() { return m_triggeredEvents.get(this); }
    const TriggeredDiscreteEvent* getEvents() const { return m_triggeredEvents.get(this); }
    TriggeredDiscreteEvent& getEvent(uint32_t i) { return getEvents()[i]; }
    const TriggeredDiscreteEvent& getEvent(uint32_t i) const { return getEvents()[i]; }

    // Copies source's events to positions index.. and returns index plus
    // their count; copies nothing and returns index when they do not fit.
    uint32_t fillAt(uint32_t index, const TriggeredDiscreteEventsBuffer* source);
    // This = a's events (weights × weight) then b's (× 1 − weight). False,
    // and nothing written, when they do not fit in this buffer's count.
    [[nodiscard]] bool combine(const TriggeredDiscreteEventsBuffer* a, const TriggeredDiscreteEventsBuffer* b,
                               float weight);
    int32_t findIndexOfEventWithSourceEventUserData(uint32_t startIndex, uint32_t value) const;
    int32_t findIndexOfEventWithSourceEventTrackUserData(uint32_t startIndex, uint32_t value) const;
    int32_t findIndexOfEventWithSourceEventTrackRuntimeID(uint32_t startIndex, uint32_t value) const;
    uint32_t getOutputBufferSize() const { return 4 + 16 * m_numTriggeredEvents; }
    void copyToOutputBuffer(void* out) const;
};

} // namespace KX
