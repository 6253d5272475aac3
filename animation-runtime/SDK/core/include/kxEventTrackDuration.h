// Duration events: the stored definitions (bundle records of type 4) and the
// run-time sets in sync-event space, whose tracks link events of one shared
// pool by index. A set, its tracks, its pool and its events are one block.
#pragma once

#include "kxEventTrack.h"

#include <cstdint>

namespace QVP {
class MemoryAllocator;
}

namespace KX {

struct EventDefDuration {
    float m_startTime; // fraction of the clip
    float m_duration;  // fraction of the clip; 0.9999 or more is the whole clip
    uint32_t m_userData;
};
static_assert(sizeof(EventDefDuration) == 12);

struct EventTrackDefDuration : EventTrackDefBase {
    // False for a record whose events or name lie outside size bytes.
    [[nodiscard]] bool locate(uint32_t size) { return locateBase(size); }
    bool dislocate() { return true; }
    void relocate() {}

    const EventDefDuration* getEvents() const { return reinterpret_cast<const EventDefDuration*>(m_events.get(this)); }
    const EventDefDuration& getEvent(uint32_t i) const { return getEvents()[i]; }
};

class EventDurationPool;
struct EventTrackSync;
struct SyncEventPos;
struct SampledCurveEventsBuffer;

// One event on a ring of N sync events.
struct EventDuration {
    uint32_t m_userData;
    float m_syncEventSpaceStartPoint;
    float m_syncEventSpaceMidPoint;
    float m_syncEventSpaceDuration;
    float m_weight;
    bool m_processed; // scratch flag of the blends; never copied
    int32_t m_next;   // pool index of the next event of the track, -1 at the end

    // Both ways round the ring; touching events do not overlap.
    [[nodiscard]] bool overlapsWith(const EventDuration* other, float numSyncEvents) const;
    [[nodiscard]] bool withinRange(const EventDuration* other, float range, float numSyncEvents) const;
    float getDistanceToEventPosForward(float pos, float numSyncEvents, bool loop) const;
    float getDistanceToEventPosBackwards(float pos, float numSyncEvents, bool loop) const;
    // Whether pos lies in the event, and the part of it still ahead of pos
    // (1 at its start, 0.5 at its mid point, 0 at its end).
    [[nodiscard]] bool liesWithin(float pos, float numSyncEvents, float& remaining, bool loop) const;

    // Start, mid point, length and weight become the blend of e0 and e1 on
    // a ring of numSyncEvents (e0's below a weight of 0.0001, e1's above
    // 0.9999); the mid point moves the shorter way round. User data,
    // processed flag and list link are left alone.
    void blend(const EventDuration* e0, const EventDuration* e1, float numSyncEvents, float weight);
};

// Inline: sampling asks every event of a track each update.
inline float EventDuration::getDistanceToEventPosForward(float pos, float n, bool loop) const
{
    const float m = m_syncEventSpaceMidPoint;
    if (pos >= m)
        return pos - m;
    return loop ? pos + (n - m) : n;
}

inline float EventDuration::getDistanceToEventPosBackwards(float pos, float n, bool loop) const
{
    const float m = m_syncEventSpaceMidPoint;
    if (pos <= m)
        return m - pos;
    return loop ? m + (n - pos) : n;
}

inline bool EventDuration::liesWithin(float pos, float n, float& remaining, bool loop) const
{
    const float length = m_syncEventSpaceDuration;
    const float half = length * 0.5f;
    const float f = getDistanceToEventPosForward(pos, n, loop);
    if (f <= half) {
        remaining = length > 0.0f ? (half - f) / length : 0.0f;
        return true;
    }
    const float b = getDistanceToEventPosBackwards(pos, n, loop);
    if (b <= half) {
        remaining = length > 0.0f ? (half + b) / length : 0.0f;
        return true;
    }
    remaining = 0.0f;
    return false;
}

class EventDurationPool {
public:
    static constexpr int32_t kNoIndex = -1;

    static QVP::Memory::Format getMemoryRequirements(uint32_t numEvents);
    // Null when the resource or allocator has no room.
    [[nodiscard]] static EventDurationPool* init(QVP::Memory::Resource& resource, uint32_t numEvents);
    [[nodiscard]] static EventDurationPool* create(QVP::MemoryAllocator* allocator, uint32_t numEvents);
    void init(uint32_t numEvents, EventDuration* events);
    void relocate() { m_events = reinterpret_cast<EventDuration*>(this + 1); }

    // The index of a fresh event, or kNoIndex when the pool is full.
    int32_t takeEvent()
    {
        if (m_numEventsUsed >= m_numEventsMax || m_numEventsUsed >= uint32_t(INT32_MAX))
            return kNoIndex;
        return int32_t(m_numEventsUsed++);
    }
    EventDuration* getEvent(int32_t index)
    {
        return (index >= 0 && uint32_t(index) < m_numEventsUsed) ? &m_events[index] : nullptr;
    }
    const EventDuration* getEvent(int32_t index) const
    {
        return (index >= 0 && uint32_t(index) < m_numEventsUsed) ? &m_events[index] : nullptr;
    }
    int32_t indexOf(const EventDuration* e) const { return int32_t(e - m_events); }

    uint32_t m_numEventsMax;
    uint32_t m_numEventsUsed;
    EventDuration* m_events;
};

class EventTrackDuration {
public:
    static constexpr uint32_t kUnset = 0xFFFFFFFF;

    static QVP::Memory::Format getMemoryRequirements();
    [[nodiscard]] static EventTrackDuration* init(QVP::Memory::Resource& resource);
    [[nodiscard]] static EventTrackDuration* create(QVP::MemoryAllocator* allocator);
    void init();

    // Link an event already taken from the pool at index into the list; the
    // callers count m_numEvents. False for an index the pool never handed out.
    [[nodiscard]] bool addToTail(EventDuration* event, int32_t index);
    [[nodiscard]] bool addToHead(EventDuration* event, int32_t index);
    // In front of the first event that starts strictly later.
    [[nodiscard]] bool addSorted(EventDuration* event, int32_t index);
    // The same place, found by walking on from hint (an event of this track,
    // or null) when hint starts no later than event: what a caller adding
    // events in nearly rising order passes the event it added last.
    [[nodiscard]] bool addSortedAfter(EventDuration* event, int32_t index, const EventDuration* hint);
    // addSortedAfter's walk for a list with a head: links event in front of
    // the first event that starts strictly later; false, linking nothing,
    // when none does (the event then belongs at the end).
    bool insertBeforeLater(EventDuration* event, int32_t index, const EventDuration* hint);
    // Takes an event from the pool, fills it from values (next and the
    // processed flag excepted), counts it and links it in start order; null
    // when the pool is full. hint as for addSortedAfter.
    EventDuration* addEventSorted(const EventDuration& values, const EventDuration* hint = nullptr);
    EventDuration* addEventToTail(const EventDuration& values);
    // A fresh event of the pool at index, filled from values with next and
    // the processed flag cleared; null when there is no pool or it is full.
    EventDuration* takeFilled(const EventDuration& values, int32_t& index);

    // Copies this track into dest, whose pool must be set. False when
    // dest's pool runs out (dest then holds the events that fitted).
    [[nodiscard]] bool copy(EventTrackDuration& dest) const;
    void setProcessedFlags(bool value, EventDuration* from);

    EventDuration* getHead() { return m_pool ? m_pool->getEvent(m_eventsListHead) : nullptr; }
    const EventDuration* getHead() const { return m_pool ? m_pool->getEvent(m_eventsListHead) : nullptr; }
    EventDuration* getNext(const EventDuration* e) { return m_pool->getEvent(e->m_next); }
    const EventDuration* getNext(const EventDuration* e) const { return m_pool->getEvent(e->m_next); }

    EventDuration* findOverlappingEvent(const EventDuration* e, EventDuration* from, float numSyncEvents);
    EventDuration* findEventWithSameUserData(const EventDuration* e, EventDuration* from);
    EventDuration* findEventWithSameUserDataAndOverlapping(const EventDuration* e, EventDuration* from,
                                                           float numSyncEvents);
    EventDuration* findEventWithinRange(const EventDuration* e, EventDuration* from, float range, float numSyncEvents);
    EventDuration* findEventWithSameUserDataAndWithinRange(const EventDuration* e, EventDuration* from, float range,
                                                           float numSyncEvents);

    // Conversion, repetition and sampling in a sync-event space
    // (kxEventTrackDurationConvert.cpp).

    // Fills this empty track from a stored definition, placing each event of
    // the source clip in the sync-event space of the window [clipStart,
    // clipStart + clipRange] that syncTrack was built for. False when pool
    // ran out (the track then holds the events that fitted).
    [[nodiscard]] bool initFromSourceDef(float clipStart, float clipRange, const EventTrackDefDuration* def,
                                         uint32_t runtimeID, const EventTrackSync* syncTrack, EventDurationPool* pool,
                                         bool loop);
    // This empty track becomes source laid end to end over numSyncEvents sync
    // events, shifted back by offset. False, with only the pool set, when
    // source has no events or no sync events; false also when pool ran out
    // (the track then holds the events that fitted).
    [[nodiscard]] bool copyRepeat(const EventTrackDuration* source, uint32_t numSyncEvents, EventDurationPool* pool,
                                  bool loop, uint32_t offset);
    // Appends one sample per event: the part of the event still ahead of
    // pos, in the clip's real time (0 for every event of a track without
    // sync events). Samples that do not fit in out are dropped and the
    // result is false.
    [[nodiscard]] bool sample(SampledCurveEventsBuffer* out, const SyncEventPos* pos, const EventTrackSync* syncTrack,
                              bool loop) const;

    // Blending (kxEventTrackDurationBlend.cpp). Matching operations, the
    // values of the node's duration-event matching attribute:
    enum MatchingOp : uint32_t {
        kPassThrough = 0,
        kInSequence = 1,
        kSameUserData = 2,
        kOnOverlap = 3,
        kWithinRange = 4,
        kInSequenceSameUserDataOnOverlap = 5,
        kInSequenceSameUserDataWithinRange = 6,
        kInSequenceSameUserData = 7,
        kInSequenceOnOverlap = 8,
        kInSequenceWithinRange = 9,
        kSameUserDataOnOverlap = 10,
        kSameUserDataWithinRange = 11,
    };
    // Pair output modes: a copy of one event of a pair, or a merged event.
    static constexpr uint32_t kModeCopy = 0;
    static constexpr uint32_t kModeMerge = 1;

    // Fills this empty track with the blend of t0 and t1, first bringing
    // them into one sync-event space by repetition (from pool, which also
    // takes the output). An unknown matching operation gives the ids and no
    // events. Every rule below returns false when this track's pool ran out
    // (the track then holds what fitted); the inputs' processed flags are
    // overwritten.
    [[nodiscard]] bool blend(const EventTrackDuration* t0, const EventTrackDuration* t1, float weight, float threshold,
                             uint32_t matchingOp, bool discardUnmatched, uint32_t mode, EventDurationPool* pool,
                             bool loop, float range, uint32_t offset);
    [[nodiscard]] bool blendPassThrough(const EventTrackDuration* t0, const EventTrackDuration* t1);
    [[nodiscard]] bool blendInSequence(const EventTrackDuration* t0, const EventTrackDuration* t1, float weight,
                                       float threshold, uint32_t mode, bool discardUnmatched);
    [[nodiscard]] bool blendInSequenceSameUserData(const EventTrackDuration* t0, const EventTrackDuration* t1,
                                                   float weight, float threshold, uint32_t mode, bool discardUnmatched);
    [[nodiscard]] bool blendInSequenceOnOverlap(const EventTrackDuration* t0, const EventTrackDuration* t1,
                                                float weight, float threshold, uint32_t mode, bool discardUnmatched);
    [[nodiscard]] bool blendInSequenceWithinRange(const EventTrackDuration* t0, const EventTrackDuration* t1,
                                                  float weight, float threshold, uint32_t mode, bool discardUnmatched,
                                                  float range);
    [[nodiscard]] bool blendInSequenceSameUserDataOnOverlap(const EventTrackDuration* t0, const EventTrackDuration* t1,
                                                            float weight, float threshold, uint32_t mode,
                                                            bool discardUnmatched);
    [[nodiscard]] bool blendInSequenceSameUserDataWithinRange(const EventTrackDuration* t0,
                                                              const EventTrackDuration* t1, float weight,
                                                              float threshold, uint32_t mode, bool discardUnmatched,
                                                              float range);
    [[nodiscard]] bool blendSameUserData(const EventTrackDuration* t0, const EventTrackDuration* t1, float weight,
                                         float threshold, uint32_t mode, bool discardUnmatched);
    [[nodiscard]] bool blendOnOverlap(const EventTrackDuration* t0, const EventTrackDuration* t1, float weight,
                                      float threshold, uint32_t mode, bool discardUnmatched);
    [[nodiscard]] bool blendWithinRange(const EventTrackDuration* t0, const EventTrackDuration* t1, float weight,
                                        float threshold, uint32_t mode, bool discardUnmatched, float range);
    [[nodiscard]] bool blendSameUserDataOnOverlap(const EventTrackDuration* t0, const EventTrackDuration* t1,
                                                  float weight, float threshold, uint32_t mode, bool discardUnmatched);
    [[nodiscard]] bool blendSameUserDataWithinRange(const EventTrackDuration* t0, const EventTrackDuration* t1,
                                                    float weight, float threshold, uint32_t mode, bool discardUnmatched,
                                                    float range);

    EventDurationPool* m_pool;
    uint32_t m_numEvents;
    uint32_t m_runtimeID;
    uint32_t m_userData;
    uint32_t m_numSyncEvents;
    int32_t m_eventsListHead;
    int32_t m_eventsListTail;
};

// Inline, as the blends and repetitions add events one at a time: the values
// a caller has just built are copied straight into the pool.
inline EventDuration* EventTrackDuration::takeFilled(const EventDuration& values, int32_t& index)
{
    index = m_pool ? m_pool->takeEvent() : EventDurationPool::kNoIndex;
    EventDuration* e = m_pool ? m_pool->getEvent(index) : nullptr;
    if (!e)
        return nullptr;
    e->m_userData = values.m_userData;
    e->m_syncEventSpaceStartPoint = values.m_syncEventSpaceStartPoint;
    e->m_syncEventSpaceMidPoint = values.m_syncEventSpaceMidPoint;
    e->m_syncEventSpaceDuration = values.m_syncEventSpaceDuration;
    e->m_weight = values.m_weight;
    e->m_processed = false;
    e->m_next = -1;
    return e;
}

inline EventDuration* EventTrackDuration::addEventSorted(const EventDuration& values, const EventDuration* hint)
{
    int32_t index;
    EventDuration* e = takeFilled(values, index);
    if (!e)
        return nullptr;
    // The common case inline, as addSortedAfter decides it: the first event,
    // or one starting no earlier than the tail goes at the end.
    if (m_eventsListHead < 0) {
        m_eventsListHead = index;
        m_eventsListTail = index;
    } else if (EventDuration* tail = m_pool->getEvent(m_eventsListTail);
               tail && tail->m_syncEventSpaceStartPoint <= e->m_syncEventSpaceStartPoint) {
        tail->m_next = index;
        e->m_next = -1; // a stale tail may be the slot just handed out
        m_eventsListTail = index;
    } else {
        (void)addSortedAfter(e, index, hint); // the pool handed out this index just now
    }
    ++m_numEvents;
    return e;
}

class EventTrackDurationSet {
public:
    static QVP::Memory::Format getMemoryRequirements(uint32_t numTracks, uint32_t numEvents);
    // Lays out the set, numTracks empty tracks and a pool of numEvents; null
    // when the resource or allocator has no room.
    [[nodiscard]] static EventTrackDurationSet* init(QVP::Memory::Resource& resource, uint32_t numTracks,
                                                     uint32_t numEvents);
    [[nodiscard]] static EventTrackDurationSet* create(QVP::MemoryAllocator* allocator, uint32_t numTracks,
                                                       uint32_t numEvents);
    void init(uint32_t maxNumTracks, EventTrackDuration* tracks, EventDurationPool* pool);
    // Repairs the pointers of a set whose block was copied whole.
    void relocate();
    // A packed copy at the resource's position: exactly the tracks in use
    // and the events in their lists. Null when the resource has no room.
    EventTrackDurationSet* copyAndPack(QVP::Memory::Resource& resource) const;
    // The memory a packed copy needs.
    QVP::Memory::Format getPackedMemoryRequirements() const;
    // Events in the lists of the tracks in use.
    uint32_t countListedEvents() const;
    // The next empty track, counted in; null when every track is in use.
    EventTrackDuration* appendTrack();

    // Converts numTracks definitions into this set's tracks (see
    // EventTrackDuration::initFromSourceDef). False when the set has fewer
    // tracks than numTracks (the others are left out), a definition is null,
    // or the pool ran out.
    [[nodiscard]] bool initFromSourceDef(float clipStart, float clipRange, bool unused, uint32_t numTracks,
                                         const EventTrackDefDuration* const* defs, const EventTrackSync* syncTrack,
                                         bool loop, const uint32_t* runtimeIDs);
    // Samples every track in order at pos (or at the adjusted clip fraction);
    // false when out could not take every sample.
    [[nodiscard]] bool sample(SampledCurveEventsBuffer* out, const SyncEventPos* pos, const EventTrackSync* syncTrack,
                              bool loop) const;

    // The matching operations and pair output modes of a set's blend are
    // its tracks' (EventTrackDuration::MatchingOp, kModeCopy, kModeMerge).
    [[nodiscard]] bool sample(SampledCurveEventsBuffer* out, TimeFraction fraction, const EventTrackSync* syncTrack,
                              bool loop) const;

    // Track and event counts for the output of a blend of set0 and set1 into
    // numSyncEvents sync events. The event count allows each input event two
    // repeated copies and one output; a search rule that pairs one event
    // with several can need more, which blend reports (counts past 32 bits
    // saturate).
    static void estimateBlendRequirements(const EventTrackDurationSet* set0, const EventTrackDurationSet* set1,
                                          uint32_t numSyncEvents, uint32_t& numTracks, uint32_t& numEvents);
    // Appends to this empty set: set0's tracks in order (blended with the
    // first track of set1 with the same runtime id and user data, else
    // repeated over the sync track's events), then set1's tracks that no
    // track of set0 matched, repeated with offset. Any number of tracks in
    // either set. False when this set's tracks or pool ran out: the set is
    // then incomplete and must not be used (see createBlendedDurationSet).
    [[nodiscard]] bool blend(const EventTrackDurationSet* set0, const EventTrackDurationSet* set1,
                             const EventTrackSync* syncTrack, float weight, float threshold, uint32_t matchingOp,
                             bool discardUnmatched, uint32_t mode, bool loop, float range, uint32_t offset);

    void copyToOutputBuffer(void*) const {}
    uint32_t getOutputBufferSize() const { return 0; }

    uint32_t getNumTracks() const { return m_numTracks; }
    EventTrackDuration* getTrack(uint32_t i) { return i < m_numTracks ? &m_tracks[i] : nullptr; }
    const EventTrackDuration* getTrack(uint32_t i) const { return i < m_numTracks ? &m_tracks[i] : nullptr; }
    EventDurationPool* getPool() const { return m_pool; }

    uint32_t m_numTracks;
    EventTrackDuration* m_tracks;
    uint32_t m_maxNumTracks;
    EventDurationPool* m_pool;
};

} // namespace KX
