// Adding many events to one duration track in a row, as the repetitions and
// blends do: each add is exactly EventTrackDuration::addEventSorted, but the
// pool's use, the list's ends and the tail's start are kept in locals as
// well as written through, so that a store into an event (whose fields the
// compiler cannot tell from the track's and the pool's) does not make every
// add read them back.
#pragma once

#include "kxEventTrackDuration.h"

namespace KX {

// How far b lies after (forward) or before (backward) a on a cycle of
// length n.
inline float forwardDistance(float a, float b, float n) { return b >= a ? b - a : b + (n - a); }
inline float backwardDistance(float a, float b, float n) { return b <= a ? a - b : a + (n - b); }

// n, capped at the largest index a link can name (links are signed).
inline uint32_t linkableCount(uint32_t n) { return n < uint32_t(INT32_MAX) ? n : uint32_t(INT32_MAX); }

// The index after i in a list of events: link, read from event i. Lists
// are mostly built in start order, which runs through the pool in order, so
// the link is mostly i + 1. Taking that as a branch the processor predicts,
// rather than as the loaded value, lets a walk go on before the load of the
// link is done (a walk is otherwise a chain of dependent loads); the result
// is the link either way.
[[gnu::always_inline]] inline int32_t nextIndex(int32_t i, int32_t link)
{
    if (__builtin_expect(uint32_t(link) == uint32_t(i) + 1u, 1)) {
        uint32_t n = uint32_t(i);
        // Opaque, so that the compiler keeps the branch rather than
        // selecting the loaded value.
        __asm__ volatile("" : "+r"(n));
        return int32_t(n + 1u);
    }
    return link;
}

// Inline: the appender reaches it for every event added out of start order.
inline bool EventTrackDuration::insertBeforeLater(EventDuration* event, int32_t index, const EventDuration* hint)
{
    // In start order nothing ahead of an event starting no later than this
    // one starts later, so the walk can begin after it.
    EventDurationPool* pool = m_pool;
    EventDuration* events = pool->m_events;
    const float start = event->m_syncEventSpaceStartPoint;
    EventDuration* prev = nullptr;
    int32_t at = m_eventsListHead;
    if (hint && hint->m_syncEventSpaceStartPoint <= start) {
        prev = pool->getEvent(pool->indexOf(hint));
        at = prev ? prev->m_next : m_eventsListHead;
    }
    // The walk of getNext, with the pool held in locals and the next index
    // predicted.
    for (; at >= 0 && uint32_t(at) < pool->m_numEventsUsed; prev = &events[at], at = nextIndex(at, events[at].m_next)) {
        if (events[at].m_syncEventSpaceStartPoint > start) {
            if (prev) {
                event->m_next = prev->m_next;
                prev->m_next = index;
            } else {
                event->m_next = m_eventsListHead;
                m_eventsListHead = index;
            }
            return true;
        }
    }
    return false;
}

class DurationAppender {
public:
    // The track's pool may be null: every add then fails, as addEventSorted.
    explicit DurationAppender(EventTrackDuration& track) : m_track(track) { reload(); }

    // addEventSorted(values, hint).
    [[gnu::always_inline]] EventDuration* add(const EventDuration& values, const EventDuration* hint)
    {
        if (!m_fast)
            return m_track.addEventSorted(values, hint);
        if (m_used >= m_limit)
            return nullptr;
        const int32_t index = int32_t(m_used++);
        m_pool->m_numEventsUsed = m_used;
        EventDuration* e = &m_events[index];
        const float start = values.m_syncEventSpaceStartPoint;
        e->m_userData = values.m_userData;
        e->m_syncEventSpaceStartPoint = start;
        e->m_syncEventSpaceMidPoint = values.m_syncEventSpaceMidPoint;
        e->m_syncEventSpaceDuration = values.m_syncEventSpaceDuration;
        e->m_weight = values.m_weight;
        e->m_processed = false;
        e->m_next = -1;
        ++m_track.m_numEvents;
        if (!m_tail) {
            // An empty list (a list with a head always has a valid tail here).
            m_track.m_eventsListHead = index;
        } else if (m_tailStart <= start) {
            m_tail->m_next = index;
        } else if (m_track.insertBeforeLater(e, index, hint)) {
            return e;
        } else {
            m_tail->m_next = index;
        }
        m_track.m_eventsListTail = index;
        m_tail = e;
        m_tailStart = start;
        return e;
    }

private:
    // The locals from the track and pool as they are now. The fast path
    // needs a pool with events and a list that is empty or has a valid tail;
    // anything else goes through addEventSorted itself.
    [[gnu::always_inline]] void reload()
    {
        m_pool = m_track.m_pool;
        m_fast = false;
        if (!m_pool || !m_pool->m_events)
            return;
        m_events = m_pool->m_events;
        m_used = m_pool->m_numEventsUsed;
        // takeEvent's two bounds as one.
        m_limit = linkableCount(m_pool->m_numEventsMax);
        if (m_track.m_eventsListHead < 0) {
            m_tail = nullptr;
        } else {
            m_tail = m_pool->getEvent(m_track.m_eventsListTail);
            if (!m_tail)
                return;
            m_tailStart = m_tail->m_syncEventSpaceStartPoint;
        }
        m_fast = true;
    }

    EventTrackDuration& m_track;
    EventDurationPool* m_pool = nullptr;
    EventDuration* m_events = nullptr;
    uint32_t m_used = 0;
    uint32_t m_limit = 0;
    // The list's last event, null while the list is empty.
    EventDuration* m_tail = nullptr;
    float m_tailStart = 0.0f;
    bool m_fast = false;
};

// getNext(e) for an event e of track at index i, by nextIndex.
[[gnu::always_inline]] inline const EventDuration* nextEvent(const EventDurationPool* pool, int32_t& i,
                                                             const EventDuration* e)
{
    i = nextIndex(i, e->m_next);
    return pool->getEvent(i);
}

} // namespace KX
