/*
 * Stores duration events for animation tracks in one block of memory: a set, its tracks, then a
 * pool whose event slots the tracks share. A track holds no events itself; it is a singly linked
 * list of pool indices, with -1 ending it. Adding an event takes a slot from the pool and links it
 * at the head, at the tail or by start point. Sizes are computed first, memory is then carved up
 * in the same order, and a track must have its pool set before events can be added. Because links
 * are indices, a moved block needs just its few pointers rebuilt, and a set can be copied into a
 * block sized for its listed events.
 */
#include "kxEventTrackDuration.h"
#include "kxEventTrackDurationAppend.h"

#include "QVAllocator.h"

#include <new>

namespace KX {

namespace {

// Used both for the whole block and for the set at its front, so that the size check in init and
// the first real step start at the same address.
constexpr uint32_t kBlockAlign = alignof(EventTrackDurationSet) > alignof(EventDuration)
                                     ? alignof(EventTrackDurationSet)
                                     : alignof(EventDuration);

// Zero stands for a size that does not fit in 32 bits; the callers that allocate or place memory
// treat it as failure. 4294967295 is kept, 4294967296 gives 0.
uint32_t toU32OrZero(uint64_t v) { return v > UINT32_MAX ? 0 : uint32_t(v); }
} // namespace

// Two events overlap when their midpoints are closer than half their summed durations, going
// either way round a cycle of length n. With n = 4, midpoints 3.9 and 0.1 and durations of 0.3,
// the forward distance is 0.1 + (4 - 3.9) = 0.2, below h = 0.3, so they overlap across the wrap.
// Events that merely touch do not, as the comparison is strict.
bool EventDuration::overlapsWith(const EventDuration* other, float n) const
{
    const float h = 0.5f * m_syncEventSpaceDuration + 0.5f * other->m_syncEventSpaceDuration;
    return forwardDistance(m_syncEventSpaceMidPoint, other->m_syncEventSpaceMidPoint, n) < h ||
           backwardDistance(m_syncEventSpaceMidPoint, other->m_syncEventSpaceMidPoint, n) < h;
}

bool EventDuration::withinRange(const EventDuration* other, float range, float n) const
{
    if (overlapsWith(other, n))
        return true;
    // Subtracting h turns the distance between midpoints into the gap between the events' edges.
    // Midpoints 1 and 2 with durations of 0.5 leave a gap of 0.5, which is within a range of 0.6
    // but not of 0.5.
    const float h = 0.5f * m_syncEventSpaceDuration + 0.5f * other->m_syncEventSpaceDuration;
    return forwardDistance(m_syncEventSpaceMidPoint, other->m_syncEventSpaceMidPoint, n) - h < range ||
           backwardDistance(m_syncEventSpaceMidPoint, other->m_syncEventSpaceMidPoint, n) - h < range;
}

QVP::Memory::Format EventDurationPool::getMemoryRequirements(uint32_t numEvents)
{
    // The product is widened to 64 bits before the sum, so a large event count is caught by
    // toU32OrZero instead of wrapping to a small size.
    return QVP::Memory::Format(toU32OrZero(sizeof(EventDurationPool) + uint64_t(sizeof(EventDuration)) * numEvents),
                               alignof(EventDurationPool));
}

EventDurationPool* EventDurationPool::init(QVP::Memory::Resource& resource, uint32_t numEvents)
{
    const QVP::Memory::Format f = getMemoryRequirements(numEvents);
    // Size zero is refused here, since asking for zero bytes could otherwise pass for a pool that
    // fits.
    void* at = f.size ? resource.alignAndIncrease(f) : nullptr;
    if (!at)
        return nullptr;
    auto* pool = new (at) EventDurationPool();
    // The slots start directly behind the pool object, the layout that getMemoryRequirements
    // counted.
    pool->init(numEvents, reinterpret_cast<EventDuration*>(pool + 1));
    return pool;
}

EventDurationPool* EventDurationPool::create(QVP::MemoryAllocator* allocator, uint32_t numEvents)
{
    const QVP::Memory::Format f = getMemoryRequirements(numEvents);
    void* block = (allocator && f.size) ? allocator->memAlloc(f.size, f.alignment) : nullptr;
    if (!block)
        return nullptr;
    QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
    return init(r, numEvents);
}

void EventDurationPool::init(uint32_t numEvents, EventDuration* events)
{
    m_numEventsMax = numEvents;
    m_numEventsUsed = 0;
    m_events = events;
}

QVP::Memory::Format EventTrackDuration::getMemoryRequirements()
{
    return QVP::Memory::Format(sizeof(EventTrackDuration), alignof(EventTrackDuration));
}

EventTrackDuration* EventTrackDuration::init(QVP::Memory::Resource& resource)
{
    void* at = resource.alignAndIncrease(getMemoryRequirements());
    if (!at)
        return nullptr;
    auto* t = new (at) EventTrackDuration();
    t->init();
    // init() leaves 0 here, so a track that has only been placed differs from one handed out by
    // appendTrack, which runs init() again and keeps the 0.
    t->m_numSyncEvents = kUnset;
    return t;
}

EventTrackDuration* EventTrackDuration::create(QVP::MemoryAllocator* allocator)
{
    const QVP::Memory::Format f = getMemoryRequirements();
    void* block = allocator ? allocator->memAlloc(f.size, f.alignment) : nullptr;
    if (!block)
        return nullptr;
    QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
    return init(r);
}

// Also clears the pool pointer, so the caller has to set the pool again before adding events.
// Slots the old list used are not given back.
void EventTrackDuration::init()
{
    m_pool = nullptr;
    m_numEvents = 0;
    m_runtimeID = kUnset;
    m_userData = kUnset;
    m_numSyncEvents = 0;
    m_eventsListHead = -1;
    m_eventsListTail = -1;
}

// Links a slot already taken from this track's pool; event and index must name the same slot, or
// nothing changes. m_numEvents is left alone, so the caller does the counting.
bool EventTrackDuration::addToTail(EventDuration* event, int32_t index)
{
    if (!m_pool || m_pool->getEvent(index) != event)
        return false;
    if (m_eventsListHead < 0)
        m_eventsListHead = index;
    else if (EventDuration* tail = m_pool->getEvent(m_eventsListTail))
        tail->m_next = index;
    m_eventsListTail = index;
    event->m_next = -1;
    return true;
}

bool EventTrackDuration::addToHead(EventDuration* event, int32_t index)
{
    if (!m_pool || m_pool->getEvent(index) != event)
        return false;
    if (m_eventsListHead < 0) {
        // The first event is both ends of the list; without a tail, a later addToTail would have
        // nothing to link from.
        m_eventsListHead = m_eventsListTail = index;
        event->m_next = -1;
    } else {
        event->m_next = m_eventsListHead;
        m_eventsListHead = index;
    }
    return true;
}

bool EventTrackDuration::addSorted(EventDuration* event, int32_t index)
{
    return addSortedAfter(event, index, nullptr);
}

// Keeps the list in rising start order, with equal starts in the order they were added. Into
// starts 0.1, 0.5, 0.5, a new 0.3 goes before the first 0.5, while a new 0.5 goes to the end. The
// hint lets the walk begin at an event that starts no later than the new one; null walks from the
// head.
bool EventTrackDuration::addSortedAfter(EventDuration* event, int32_t index, const EventDuration* hint)
{
    if (!m_pool || m_pool->getEvent(index) != event)
        return false;
    if (m_eventsListHead < 0)
        return addToTail(event, index);
    // Tracks are built in start order and events mostly arrive in that order,
    // so one starting no earlier than the last event goes at the end without
    // a walk. A NaN last start never compares, and the walk below decides.
    const EventDuration* tail = m_pool->getEvent(m_eventsListTail);
    if (tail && tail->m_syncEventSpaceStartPoint <= event->m_syncEventSpaceStartPoint)
        return addToTail(event, index);
    // The walk finds no place when no event it reaches starts later, and the new event then goes
    // last. When it does insert, the tail stays as it is, because the new event lands ahead of an
    // existing one.
    return insertBeforeLater(event, index, hint) || addToTail(event, index);
}

EventDuration* EventTrackDuration::addEventToTail(const EventDuration& values)
{
    int32_t index;
    EventDuration* e = takeFilled(values, index);
    if (!e)
        return nullptr;
    (void)addToTail(e, index); // the pool handed out this index just now
    ++m_numEvents;
    return e;
}

// Replaces dest's list but keeps dest's pool, which must be set and have room. Events are appended
// in list order without sorting. When the pool runs out, dest keeps the ids and the events copied
// so far.
bool EventTrackDuration::copy(EventTrackDuration& dest) const
{
    dest.m_eventsListHead = -1;
    dest.m_eventsListTail = -1;
    dest.m_numEvents = 0;
    dest.m_runtimeID = m_runtimeID;
    dest.m_userData = m_userData;
    dest.m_numSyncEvents = m_numSyncEvents;
    for (const EventDuration* e = getHead(); e; e = getNext(e)) {
        if (!dest.addEventToTail(*e))
            return false;
    }
    return true;
}

void EventTrackDuration::setProcessedFlags(bool value, EventDuration* from)
{
    for (EventDuration* e = from; e; e = getNext(e))
        e->m_processed = value;
}

namespace {
// The test includes from itself, so to go on after a match, pass the event that follows it. A null
// from gives null.
template <typename Pred> EventDuration* findFrom(EventTrackDuration& t, EventDuration* from, Pred pred)
{
    for (EventDuration* e = from; e; e = t.getNext(e))
        if (pred(e))
            return e;
    return nullptr;
}
} // namespace

EventDuration* EventTrackDuration::findOverlappingEvent(const EventDuration* e, EventDuration* from, float n)
{
    return findFrom(*this, from, [&](const EventDuration* c) { return c->overlapsWith(e, n); });
}

// Nothing skips e, so a search that reaches e in its own list returns it.
EventDuration* EventTrackDuration::findEventWithSameUserData(const EventDuration* e, EventDuration* from)
{
    return findFrom(*this, from, [&](const EventDuration* c) { return c->m_userData == e->m_userData; });
}

EventDuration* EventTrackDuration::findEventWithSameUserDataAndOverlapping(const EventDuration* e, EventDuration* from,
                                                                           float n)
{
    return findFrom(*this, from,
                    [&](const EventDuration* c) { return c->m_userData == e->m_userData && c->overlapsWith(e, n); });
}

EventDuration* EventTrackDuration::findEventWithinRange(const EventDuration* e, EventDuration* from, float range,
                                                        float n)
{
    return findFrom(*this, from, [&](const EventDuration* c) { return c->withinRange(e, range, n); });
}

EventDuration* EventTrackDuration::findEventWithSameUserDataAndWithinRange(const EventDuration* e, EventDuration* from,
                                                                           float range, float n)
{
    return findFrom(*this, from, [&](const EventDuration* c) {
        return c->m_userData == e->m_userData && c->withinRange(e, range, n);
    });
}

// The layout is set, tracks, padding up to the pool's alignment, pool, events. init and relocate
// rely on the same order, so a change here must be made in all three.
QVP::Memory::Format EventTrackDurationSet::getMemoryRequirements(uint32_t numTracks, uint32_t numEvents)
{
    const uint64_t tracksEnd = sizeof(EventTrackDurationSet) + uint64_t(sizeof(EventTrackDuration)) * numTracks;
    const uint64_t size = QVP::alignUp(tracksEnd, alignof(EventDurationPool)) + sizeof(EventDurationPool) +
                          uint64_t(sizeof(EventDuration)) * numEvents;
    return QVP::Memory::Format(toU32OrZero(size), kBlockAlign);
}

EventTrackDurationSet* EventTrackDurationSet::init(QVP::Memory::Resource& resource, uint32_t numTracks,
                                                   uint32_t numEvents)
{
    const QVP::Memory::Format f = getMemoryRequirements(numTracks, numEvents);
    // The whole block is tried on a copy first, so a resource that is too small is left untouched
    // and the steps below do not run out halfway.
    QVP::Memory::Resource probe = resource;
    if (f.size == 0 || !probe.alignAndIncrease(f))
        return nullptr;
    void* at = resource.alignAndIncrease(QVP::Memory::Format(sizeof(EventTrackDurationSet), kBlockAlign));
    auto* set = new (at) EventTrackDurationSet();
    EventTrackDuration* tracks = nullptr;
    for (uint32_t i = 0; i < numTracks; ++i) {
        EventTrackDuration* t = EventTrackDuration::init(resource);
        if (i == 0)
            tracks = t;
    }
    // Without tracks the pointer still goes just behind the set, the same address relocate
    // computes.
    if (!tracks)
        tracks = reinterpret_cast<EventTrackDuration*>(set + 1);
    EventDurationPool* pool = EventDurationPool::init(resource, numEvents);
    set->init(numTracks, tracks, pool);
    // The pool lies behind the tracks, so its address is known only after they have been placed.
    for (uint32_t i = 0; i < numTracks; ++i)
        tracks[i].m_pool = pool;
    return set;
}

EventTrackDurationSet* EventTrackDurationSet::create(QVP::MemoryAllocator* allocator, uint32_t numTracks,
                                                     uint32_t numEvents)
{
    const QVP::Memory::Format f = getMemoryRequirements(numTracks, numEvents);
    void* block = (allocator && f.size) ? allocator->memAlloc(f.size, f.alignment) : nullptr;
    if (!block)
        return nullptr;
    QVP::Memory::Resource r{static_cast<uint8_t*>(block), f};
    EventTrackDurationSet* set = init(r, numTracks, numEvents);
    // init failed before placing anything, and the caller never sees the block, so it is released
    // here.
    if (!set)
        allocator->memFree(block);
    return set;
}

void EventTrackDurationSet::init(uint32_t maxNumTracks, EventTrackDuration* tracks, EventDurationPool* pool)
{
    // The tracks have memory but are not in use yet; appendTrack brings them in one at a time.
    m_numTracks = 0;
    m_maxNumTracks = maxNumTracks;
    m_tracks = tracks;
    m_pool = pool;
}

// Rebuilds the pointers after the block has moved, from the set's own new address. The tracks come
// first, as the pool's place is derived from their end, and m_maxNumTracks is used because unused
// tracks take up space too. Event links are indices and stay valid.
void EventTrackDurationSet::relocate()
{
    m_tracks = reinterpret_cast<EventTrackDuration*>(this + 1);
    m_pool = reinterpret_cast<EventDurationPool*>(
        QVP::alignPtr(reinterpret_cast<uint8_t*>(m_tracks + m_maxNumTracks), alignof(EventDurationPool)));
    m_pool->relocate();
    for (uint32_t i = 0; i < m_maxNumTracks; ++i)
        m_tracks[i].m_pool = m_pool;
}

EventTrackDuration* EventTrackDurationSet::appendTrack()
{
    if (m_numTracks >= m_maxNumTracks)
        return nullptr;
    EventTrackDuration* t = &m_tracks[m_numTracks++];
    t->init();
    // Has to follow init(), which clears the pool.
    t->m_pool = m_pool;
    return t;
}

// Walks the lists rather than reading the pool's use, since slots can be taken without being in
// any track's list, such as those of repeated copies made during a blend.
uint32_t EventTrackDurationSet::countListedEvents() const
{
    uint64_t events = 0;
    for (uint32_t i = 0; i < m_numTracks; ++i)
        for (const EventDuration* e = m_tracks[i].getHead(); e; e = m_tracks[i].getNext(e))
            ++events;
    // A capped count still fails later: that many events exceed 32 bits of size, so
    // getMemoryRequirements reports zero.
    return events > UINT32_MAX ? UINT32_MAX : uint32_t(events);
}

QVP::Memory::Format EventTrackDurationSet::getPackedMemoryRequirements() const
{
    return getMemoryRequirements(m_numTracks, countListedEvents());
}

// Copies the tracks in use and their listed events into a block with no spare room. The result has
// neither a free track nor a free event slot, so further adds to it fail.
EventTrackDurationSet* EventTrackDurationSet::copyAndPack(QVP::Memory::Resource& resource) const
{
    const uint32_t numEvents = countListedEvents();
    const QVP::Memory::Format f = getMemoryRequirements(m_numTracks, numEvents);
    // Alignment is demanded rather than made up with padding, so the packed set begins exactly at
    // the resource's pointer and the size from getPackedMemoryRequirements is enough.
    if (f.size == 0 || !QVP::isAligned(resource.ptr, f.alignment) || resource.format.size < f.size)
        return nullptr;
    EventTrackDurationSet* packed = init(resource, m_numTracks, numEvents);
    if (!packed)
        return nullptr;
    for (uint32_t i = 0; i < m_numTracks; ++i) {
        EventTrackDuration* t = packed->appendTrack();
        if (!m_tracks[i].copy(*t))
            return nullptr; // cannot happen: the pool was sized from these lists
    }
    packed->m_pool->m_numEventsMax = packed->m_pool->m_numEventsUsed;
    return packed;
}

} // namespace KX
