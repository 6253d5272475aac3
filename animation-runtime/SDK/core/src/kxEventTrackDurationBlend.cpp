// Blending duration events: two events merged on the ring, two tracks
// matched event by event by one of twelve rules, two sets track by track.
#include "QVFastMath.h"
#include "kxEventTrackDuration.h"
#include "kxEventTrackDurationAppend.h"
#include "kxEventTrackSync.h"

#include <initializer_list>
#include <limits>
#include <type_traits>

namespace KX {

namespace {

constexpr float kMinWeight = 0.0001f;
constexpr float kMaxWeight = 0.9999f;

void takeValues(EventDuration& to, const EventDuration& from)
{
    to.m_syncEventSpaceStartPoint = from.m_syncEventSpaceStartPoint;
    to.m_syncEventSpaceMidPoint = from.m_syncEventSpaceMidPoint;
    to.m_syncEventSpaceDuration = from.m_syncEventSpaceDuration;
    to.m_weight = from.m_weight;
}

// EventDuration::blend, inline for the in-sequence rule's loop. Between:
// the caller has found the weight between the two bounds (or NaN) and n
// above 0, as it is for every pair of a blend.
template <bool Between = false>
[[gnu::always_inline]] inline void merge(EventDuration& out, const EventDuration* e0, const EventDuration* e1, float n,
                                         float w)
{
    if constexpr (!Between) {
        if (w < kMinWeight) {
            takeValues(out, *e0);
            return;
        }
        if (w > kMaxWeight) {
            takeValues(out, *e1);
            return;
        }
    }
    const float m0 = e0->m_syncEventSpaceMidPoint;
    const float m1 = e1->m_syncEventSpaceMidPoint;
    const float f = forwardDistance(m0, m1, n);
    const float b = backwardDistance(m0, m1, n);
    float m;
    if (f > b) {
        m = m0 - b * w;
        if (m < 0.0f)
            m += n;
    } else {
        m = m0 + f * w;
        if (m >= n)
            m -= n;
    }
    const float length =
        e0->m_syncEventSpaceDuration + w * (e1->m_syncEventSpaceDuration - e0->m_syncEventSpaceDuration);
    out.m_syncEventSpaceMidPoint = m;
    out.m_syncEventSpaceDuration = length;
    out.m_weight = e0->m_weight + w * (e1->m_weight - e0->m_weight);
    float start = m - 0.5f * length;
    if (start < 0.0f)
        start += n;
    out.m_syncEventSpaceStartPoint = Between || n > 0.0f ? QVP::wrapBelow(start, n) : start;
}

} // namespace

void EventDuration::blend(const EventDuration* e0, const EventDuration* e1, float n, float w)
{
    merge(*this, e0, e1, n, w);
}

namespace {

struct PairSettings {
    float n;
    float weight;
    float threshold;
    uint32_t mode;
};

// Adds v in start order, walking on from last (the event added before, which
// the caller's nearly rising order makes a good place to start) and moving
// last to it.
bool addAfter(EventTrackDuration& out, const EventDuration& v, const EventDuration*& last)
{
    const EventDuration* added = out.addEventSorted(v, last);
    if (!added)
        return false;
    last = added;
    return true;
}

// What a pair gives: a copy of one of its events, or a merged event with the
// user data of the side the weight leans to. Any other mode gives nothing.
bool emitPair(EventTrackDuration& out, const EventDuration* e0, const EventDuration* e1, const PairSettings& s,
              const EventDuration*& last)
{
    const bool first = s.weight <= s.threshold;
    if (s.mode == EventTrackDuration::kModeCopy)
        return addAfter(out, first ? *e0 : *e1, last);
    if (s.mode != EventTrackDuration::kModeMerge)
        return true;
    EventDuration merged{};
    merged.blend(e0, e1, s.n, s.weight);
    merged.m_userData = first ? e0->m_userData : e1->m_userData;
    return addAfter(out, merged, last);
}

void clearProcessed(const EventTrackDuration* t)
{
    for (const EventDuration* e = t->getHead(); e; e = t->getNext(e))
        const_cast<EventDuration*>(e)->m_processed = false;
}

void markProcessed(const EventDuration* e) { const_cast<EventDuration*>(e)->m_processed = true; }

bool addUnprocessed(EventTrackDuration& out, const EventTrackDuration* t)
{
    bool ok = true;
    const EventDuration* last = nullptr;
    for (const EventDuration* e = t->getHead(); e; e = t->getNext(e))
        if (!e->m_processed && !addAfter(out, *e, last))
            ok = false;
    return ok;
}

// The i-th event of t0 is only ever compared with the i-th event of t1.
template <typename Cond>
bool lockStep(EventTrackDuration& out, const EventTrackDuration* t0, const EventTrackDuration* t1,
              const PairSettings& s, bool discardUnmatched, Cond cond)
{
    clearProcessed(t0);
    clearProcessed(t1);
    bool ok = true;
    const EventDuration* last = nullptr;
    const EventDuration* e0 = t0->getHead();
    const EventDuration* e1 = t1->getHead();
    for (; e0 && e1; e0 = t0->getNext(e0), e1 = t1->getNext(e1)) {
        if (!cond(e0, e1))
            continue;
        markProcessed(e0);
        markProcessed(e1);
        ok &= emitPair(out, e0, e1, s, last);
    }
    if (!discardUnmatched) {
        ok &= addUnprocessed(out, t0);
        ok &= addUnprocessed(out, t1);
    }
    return ok;
}

// Every event of t0 is compared with every event of t1; one event can pair
// with several.
template <typename Cond>
bool search(EventTrackDuration& out, const EventTrackDuration* t0, const EventTrackDuration* t1, const PairSettings& s,
            bool discardUnmatched, Cond cond)
{
    clearProcessed(t0);
    clearProcessed(t1);
    bool ok = true;
    const EventDuration* last = nullptr;
    for (const EventDuration* e0 = t0->getHead(); e0; e0 = t0->getNext(e0)) {
        for (const EventDuration* e1 = t1->getHead(); e1; e1 = t1->getNext(e1)) {
            if (!cond(e0, e1))
                continue;
            markProcessed(e0);
            markProcessed(e1);
            ok &= emitPair(out, e0, e1, s, last);
        }
    }
    if (!discardUnmatched) {
        ok &= addUnprocessed(out, t0);
        ok &= addUnprocessed(out, t1);
    }
    return ok;
}

PairSettings settings(const EventTrackDuration* t0, float weight, float threshold, uint32_t mode)
{
    return {float(t0->m_numSyncEvents), weight, threshold, mode};
}

} // namespace

bool EventTrackDuration::blendPassThrough(const EventTrackDuration* t0, const EventTrackDuration* t1)
{
    bool ok = true;
    for (const EventDuration* e = t0->getHead(); e; e = t0->getNext(e))
        ok &= addEventToTail(*e) != nullptr;
    const EventDuration* last = nullptr;
    for (const EventDuration* e = t1->getHead(); e; e = t1->getNext(e))
        ok &= addAfter(*this, *e, last);
    return ok;
}

namespace {

// The in-sequence rule in three steps where its adds can be told apart from
// the list they build: the pairs' events and then the longer track's rest
// are written to the pool in the order the rule adds them, and only then
// linked. Adding each in start order (addEventSorted, from the last added)
// keeps a list without NaN starts sorted, those with equal starts in the
// order they were added; when the pairs' events and the rest each come in
// rising order without NaN, the list is a merge of the two. Otherwise the
// slots are linked one by one as the adds would have linked them. Either
// way the pool's slots, events and links come out as the adds make them.
//
// Taken only for an empty track with a pool, whose inputs' walks stay out of
// the slots this blend fills (an input in the same pool could otherwise see
// them, as it does when added one by one): false, with nothing changed but
// slots past the pool's use, when not taken.
class SequenceInPoolOrder {
public:
    explicit SequenceInPoolOrder(EventTrackDuration& out) : m_out(out), m_pool(out.m_pool) {}

    bool run(const EventTrackDuration* t0, const EventTrackDuration* t1, float weight, float threshold, uint32_t mode,
             bool discardUnmatched, bool& ok)
    {
        if (!m_pool || !m_pool->m_events || m_out.m_eventsListHead >= 0)
            return false;
        m_events = m_pool->m_events;
        m_first = m_pool->m_numEventsUsed;
        m_used = m_first;
        m_limit = linkableCount(m_pool->m_numEventsMax);
        const float n = float(t0->m_numSyncEvents);
        const bool first = weight <= threshold;
        Walk w0(*this, t0), w1(*this, t1);
        const EventDuration* e0 = w0.head();
        const EventDuration* e1 = w1.head();
        // Rising, and no NaN: each start at or above the one before.
        bool pairsSorted = true;
        float lastStart = -std::numeric_limits<float>::infinity();
        // One loop per kind of pair, the same for every pair.
        auto pairs = [&](auto values) __attribute__((always_inline))
        {
            for (; e0 && e1 && !m_full; e0 = w0.next(e0), e1 = w1.next(e1)) {
                EventDuration* e = take();
                if (!e)
                    break;
                values(*e, e0, e1);
                const float start = e->m_syncEventSpaceStartPoint;
                pairsSorted &= start >= lastStart;
                lastStart = start;
            }
        };
        if (mode != EventTrackDuration::kModeMerge) {
            pairs([&](EventDuration& e, const EventDuration* a, const EventDuration* b) { fill(e, first ? *a : *b); });
        } else {
            // The merged pair; Between as merge takes it.
            auto merging = [&](auto between) __attribute__((always_inline))
            {
                return [&](EventDuration& e, const EventDuration* a, const EventDuration* b) {
                    EventDuration merged{};
                    merge<decltype(between)::value>(merged, a, b, n, weight);
                    merged.m_userData = first ? a->m_userData : b->m_userData;
                    fill(e, merged);
                };
            };
            if (!(weight < kMinWeight) && !(weight > kMaxWeight) && n > 0.0f)
                pairs(merging(std::true_type{}));
            else
                pairs(merging(std::false_type{}));
        }
        if (w0.m_abandon || w1.m_abandon)
            return false;
        const uint32_t rest = m_used;
        bool restSorted = true;
        lastStart = -std::numeric_limits<float>::infinity();
        if (!discardUnmatched && !m_full) {
            // What is left over in the longer track.
            Walk& w = e0 ? w0 : w1;
            for (const EventDuration* e = e0 ? e0 : e1; e && !m_full; e = w.next(e)) {
                EventDuration* to = take();
                if (!to)
                    break;
                fill(*to, *e);
                const float start = to->m_syncEventSpaceStartPoint;
                restSorted &= start >= lastStart;
                lastStart = start;
            }
            if (w.m_abandon)
                return false;
        }
        if (pairsSorted && restSorted) {
            linkMerged(rest);
            m_pool->m_numEventsUsed = m_used;
        } else {
            linkOneByOne();
        }
        m_out.m_numEvents += m_used - m_first;
        ok = !m_full;
        return true;
    }

private:
    // An input's walk by getNext, but leaving the run when it reaches a slot
    // this blend fills.
    struct Walk {
        // A pool other than the output's is not written by the blend, so
        // its use stands where it stood.
        Walk(const SequenceInPoolOrder& s, const EventTrackDuration* t)
            : m_track(t), m_events(t->m_pool ? t->m_pool->m_events : nullptr), m_shared(t->m_pool == s.m_pool),
              m_bound(m_shared ? s.m_first : (t->m_pool ? t->m_pool->m_numEventsUsed : 0)), m_used(s.m_used)
        {}
        const EventDuration* at(int32_t i)
        {
            if (uint32_t(i) < m_bound) // no index below 0 is
                return &m_events[i];
            if (m_shared && i >= 0)
                m_abandon = uint32_t(i) < m_used;
            return nullptr;
        }
        const EventDuration* head() { return at(m_track->m_eventsListHead); }
        const EventDuration* next(const EventDuration* e) { return at(e->m_next); }

        const EventTrackDuration* m_track;
        const EventDuration* m_events;
        bool m_shared;
        uint32_t m_bound;
        // The pool's use as the one-by-one adds would have left it.
        const uint32_t& m_used;
        bool m_abandon = false;
    };

    // The next slot, null once the pool is full. The pool's use is written
    // once the slots are linked.
    EventDuration* take()
    {
        if (m_used >= m_limit) {
            m_full = true;
            return nullptr;
        }
        return &m_events[m_used++];
    }

    static void fill(EventDuration& e, const EventDuration& v)
    {
        e.m_userData = v.m_userData;
        e.m_syncEventSpaceStartPoint = v.m_syncEventSpaceStartPoint;
        e.m_syncEventSpaceMidPoint = v.m_syncEventSpaceMidPoint;
        e.m_syncEventSpaceDuration = v.m_syncEventSpaceDuration;
        e.m_weight = v.m_weight;
        e.m_processed = false;
        e.m_next = -1;
    }

    // Slots [m_first, rest) and [rest, m_used), each in rising start order
    // without NaN: an event of the second goes in front of the first event
    // of the first that starts later.
    void linkMerged(uint32_t rest)
    {
        int32_t* link = &m_out.m_eventsListHead;
        uint32_t a = m_first, b = rest;
        uint32_t last = m_first;
        auto append = [&](uint32_t i) __attribute__((always_inline))
        {
            *link = int32_t(i);
            link = &m_events[i].m_next;
            last = i;
        };
        if (a < rest && b < m_used) {
            float sa = m_events[a].m_syncEventSpaceStartPoint;
            float sb = m_events[b].m_syncEventSpaceStartPoint;
            for (;;) {
                if (sb < sa) {
                    append(b);
                    if (++b == m_used)
                        break;
                    sb = m_events[b].m_syncEventSpaceStartPoint;
                } else {
                    append(a);
                    if (++a == rest)
                        break;
                    sa = m_events[a].m_syncEventSpaceStartPoint;
                }
            }
        }
        // One side is done: the other follows in its order.
        const uint32_t to = a < rest ? rest : m_used;
        for (uint32_t i = a < rest ? a : b; i < to; ++i)
            append(i);
        *link = -1;
        if (m_used != m_first)
            m_out.m_eventsListTail = int32_t(last);
    }

    // Any other order: each slot linked as addEventSorted links it, the
    // pool's use standing where it stood when that add ran.
    void linkOneByOne()
    {
        const EventDuration* hint = nullptr;
        for (uint32_t i = m_first; i < m_used; ++i) {
            EventDuration* e = &m_events[i];
            const int32_t index = int32_t(i);
            m_pool->m_numEventsUsed = i + 1;
            if (m_out.m_eventsListHead < 0) {
                m_out.m_eventsListHead = index;
                m_out.m_eventsListTail = index;
            } else {
                EventDuration* tail = &m_events[m_out.m_eventsListTail];
                if (tail->m_syncEventSpaceStartPoint <= e->m_syncEventSpaceStartPoint) {
                    tail->m_next = index;
                    m_out.m_eventsListTail = index;
                } else if (!m_out.insertBeforeLater(e, index, hint)) {
                    tail->m_next = index;
                    m_out.m_eventsListTail = index;
                }
            }
            hint = e;
        }
    }

    EventTrackDuration& m_out;
    EventDurationPool* m_pool;
    EventDuration* m_events = nullptr;
    uint32_t m_first = 0;
    uint32_t m_used = 0;
    uint32_t m_limit = 0;
    bool m_full = false;
};

} // namespace

bool EventTrackDuration::blendInSequence(const EventTrackDuration* t0, const EventTrackDuration* t1, float weight,
                                         float threshold, uint32_t mode, bool discardUnmatched)
{
    if (mode == kModeMerge || mode == kModeCopy) {
        bool ok = true;
        if (SequenceInPoolOrder(*this).run(t0, t1, weight, threshold, mode, discardUnmatched, ok))
            return ok;
    }
    const PairSettings s = settings(t0, weight, threshold, mode);
    bool ok = true;
    const EventDuration* last = nullptr;
    // emitPair and addAfter as written out below, adding through one
    // appender: the rule blends every pair of two whole tracks each update.
    DurationAppender out(*this);
    auto add = [&](const EventDuration& v) __attribute__((always_inline))
    {
        const EventDuration* added = out.add(v, last);
        if (!added)
            return false;
        last = added;
        return true;
    };
    const bool first = s.weight <= s.threshold;
    const EventDuration* e0 = t0->getHead();
    const EventDuration* e1 = t1->getHead();
    // One loop per pair output mode, the mode being the same for every pair.
    if (s.mode == kModeMerge && e0 && e1) {
        // The walks of getNext by nextIndex (a list with a head has a pool).
        const EventDurationPool* p0 = t0->m_pool;
        const EventDurationPool* p1 = t1->m_pool;
        int32_t i0 = t0->m_eventsListHead, i1 = t1->m_eventsListHead;
        for (; e0 && e1; e0 = nextEvent(p0, i0, e0), e1 = nextEvent(p1, i1, e1)) {
            EventDuration merged{};
            merge(merged, e0, e1, s.n, s.weight);
            merged.m_userData = first ? e0->m_userData : e1->m_userData;
            ok &= add(merged);
        }
    } else {
        for (; e0 && e1; e0 = t0->getNext(e0), e1 = t1->getNext(e1))
            if (s.mode == kModeCopy)
                ok &= add(first ? *e0 : *e1);
    }
    if (!discardUnmatched) {
        // What is left over in the longer track.
        for (; e0; e0 = t0->getNext(e0))
            ok &= add(*e0);
        for (; e1; e1 = t1->getNext(e1))
            ok &= add(*e1);
    }
    return ok;
}

namespace {
bool sameUserData(const EventDuration* a, const EventDuration* b) { return a->m_userData == b->m_userData; }
} // namespace

bool EventTrackDuration::blendInSequenceSameUserData(const EventTrackDuration* t0, const EventTrackDuration* t1,
                                                     float weight, float threshold, uint32_t mode,
                                                     bool discardUnmatched)
{
    return lockStep(*this, t0, t1, settings(t0, weight, threshold, mode), discardUnmatched, sameUserData);
}

bool EventTrackDuration::blendInSequenceOnOverlap(const EventTrackDuration* t0, const EventTrackDuration* t1,
                                                  float weight, float threshold, uint32_t mode, bool discardUnmatched)
{
    const float n = float(t0->m_numSyncEvents);
    return lockStep(*this, t0, t1, settings(t0, weight, threshold, mode), discardUnmatched,
                    [n](const EventDuration* a, const EventDuration* b) { return a->overlapsWith(b, n); });
}

bool EventTrackDuration::blendInSequenceWithinRange(const EventTrackDuration* t0, const EventTrackDuration* t1,
                                                    float weight, float threshold, uint32_t mode, bool discardUnmatched,
                                                    float range)
{
    const float n = float(t0->m_numSyncEvents);
    return lockStep(*this, t0, t1, settings(t0, weight, threshold, mode), discardUnmatched,
                    [n, range](const EventDuration* a, const EventDuration* b) { return a->withinRange(b, range, n); });
}

bool EventTrackDuration::blendInSequenceSameUserDataOnOverlap(const EventTrackDuration* t0,
                                                              const EventTrackDuration* t1, float weight,
                                                              float threshold, uint32_t mode, bool discardUnmatched)
{
    const float n = float(t0->m_numSyncEvents);
    return lockStep(
        *this, t0, t1, settings(t0, weight, threshold, mode), discardUnmatched,
        [n](const EventDuration* a, const EventDuration* b) { return sameUserData(a, b) && a->overlapsWith(b, n); });
}

bool EventTrackDuration::blendInSequenceSameUserDataWithinRange(const EventTrackDuration* t0,
                                                                const EventTrackDuration* t1, float weight,
                                                                float threshold, uint32_t mode, bool discardUnmatched,
                                                                float range)
{
    const float n = float(t0->m_numSyncEvents);
    return lockStep(*this, t0, t1, settings(t0, weight, threshold, mode), discardUnmatched,
                    [n, range](const EventDuration* a, const EventDuration* b) {
                        return sameUserData(a, b) && a->withinRange(b, range, n);
                    });
}

bool EventTrackDuration::blendSameUserData(const EventTrackDuration* t0, const EventTrackDuration* t1, float weight,
                                           float threshold, uint32_t mode, bool discardUnmatched)
{
    return search(*this, t0, t1, settings(t0, weight, threshold, mode), discardUnmatched, sameUserData);
}

bool EventTrackDuration::blendOnOverlap(const EventTrackDuration* t0, const EventTrackDuration* t1, float weight,
                                        float threshold, uint32_t mode, bool discardUnmatched)
{
    const float n = float(t0->m_numSyncEvents);
    return search(*this, t0, t1, settings(t0, weight, threshold, mode), discardUnmatched,
                  [n](const EventDuration* a, const EventDuration* b) { return a->overlapsWith(b, n); });
}

bool EventTrackDuration::blendWithinRange(const EventTrackDuration* t0, const EventTrackDuration* t1, float weight,
                                          float threshold, uint32_t mode, bool discardUnmatched, float range)
{
    const float n = float(t0->m_numSyncEvents);
    return search(*this, t0, t1, settings(t0, weight, threshold, mode), discardUnmatched,
                  [n, range](const EventDuration* a, const EventDuration* b) { return a->withinRange(b, range, n); });
}

bool EventTrackDuration::blendSameUserDataOnOverlap(const EventTrackDuration* t0, const EventTrackDuration* t1,
                                                    float weight, float threshold, uint32_t mode, bool discardUnmatched)
{
    const float n = float(t0->m_numSyncEvents);
    return search(
        *this, t0, t1, settings(t0, weight, threshold, mode), discardUnmatched,
        [n](const EventDuration* a, const EventDuration* b) { return sameUserData(a, b) && a->overlapsWith(b, n); });
}

bool EventTrackDuration::blendSameUserDataWithinRange(const EventTrackDuration* t0, const EventTrackDuration* t1,
                                                      float weight, float threshold, uint32_t mode,
                                                      bool discardUnmatched, float range)
{
    const float n = float(t0->m_numSyncEvents);
    return search(*this, t0, t1, settings(t0, weight, threshold, mode), discardUnmatched,
                  [n, range](const EventDuration* a, const EventDuration* b) {
                      return sameUserData(a, b) && a->withinRange(b, range, n);
                  });
}

namespace {

// dest becomes source repeated over numSyncEvents; a source without events
// still gives a track in that space (with source's ids) for the rule to run
// on. False only when the pool ran out.
bool repeatInto(EventTrackDuration& dest, const EventTrackDuration* source, uint32_t numSyncEvents,
                EventDurationPool* pool, bool loop, uint32_t offset)
{
    dest.init();
    if (dest.copyRepeat(source, numSyncEvents, pool, loop, offset))
        return true;
    const bool hadEvents = source->getHead() != nullptr && source->m_numSyncEvents != 0;
    dest.m_runtimeID = source->m_runtimeID;
    dest.m_userData = source->m_userData;
    dest.m_numSyncEvents = numSyncEvents;
    return !hadEvents;
}

} // namespace

bool EventTrackDuration::blend(const EventTrackDuration* t0, const EventTrackDuration* t1, float weight,
                               float threshold, uint32_t matchingOp, bool discardUnmatched, uint32_t mode,
                               EventDurationPool* pool, bool loop, float range, uint32_t offset)
{
    m_pool = pool;
    const uint32_t k0 = t0->m_numSyncEvents;
    const uint32_t k1 = t1->m_numSyncEvents;
    // Repeated copies live in records local to this blend; their events stay
    // in the pool, unused once the blend is done.
    EventTrackDuration r0, r1;
    bool ok = true;
    if (k0 > k1) {
        ok &= repeatInto(r1, t1, k0, pool, loop, offset);
        t1 = &r1;
    } else if (k0 < k1) {
        ok &= repeatInto(r0, t0, k1, pool, loop, 0);
        t0 = &r0;
        if (offset != 0) {
            ok &= repeatInto(r1, t1, k1, pool, loop, offset);
            t1 = &r1;
        }
    }
    m_runtimeID = t0->m_runtimeID;
    m_userData = t0->m_userData;
    m_numSyncEvents = k0 > k1 ? k0 : k1;
    if (!ok)
        return false;

    switch (matchingOp) {
    case kPassThrough: return blendPassThrough(t0, t1);
    case kInSequence: return blendInSequence(t0, t1, weight, threshold, mode, discardUnmatched);
    case kSameUserData: return blendSameUserData(t0, t1, weight, threshold, mode, discardUnmatched);
    case kOnOverlap: return blendOnOverlap(t0, t1, weight, threshold, mode, discardUnmatched);
    case kWithinRange: return blendWithinRange(t0, t1, weight, threshold, mode, discardUnmatched, range);
    case kInSequenceSameUserDataOnOverlap:
        return blendInSequenceSameUserDataOnOverlap(t0, t1, weight, threshold, mode, discardUnmatched);
    case kInSequenceSameUserDataWithinRange:
        return blendInSequenceSameUserDataWithinRange(t0, t1, weight, threshold, mode, discardUnmatched, range);
    case kInSequenceSameUserData: return blendInSequenceSameUserData(t0, t1, weight, threshold, mode, discardUnmatched);
    case kInSequenceOnOverlap: return blendInSequenceOnOverlap(t0, t1, weight, threshold, mode, discardUnmatched);
    case kInSequenceWithinRange:
        return blendInSequenceWithinRange(t0, t1, weight, threshold, mode, discardUnmatched, range);
    case kSameUserDataOnOverlap: return blendSameUserDataOnOverlap(t0, t1, weight, threshold, mode, discardUnmatched);
    case kSameUserDataWithinRange:
        return blendSameUserDataWithinRange(t0, t1, weight, threshold, mode, discardUnmatched, range);
    default: return true; // ids and no events
    }
}

void EventTrackDurationSet::estimateBlendRequirements(const EventTrackDurationSet* set0,
                                                      const EventTrackDurationSet* set1, uint32_t numSyncEvents,
                                                      uint32_t& numTracks, uint32_t& numEvents)
{
    uint64_t tracks = 0;
    uint64_t events = 0;
    for (const EventTrackDurationSet* set : {set0, set1}) {
        if (!set)
            continue;
        tracks += set->m_numTracks;
        for (uint32_t i = 0; i < set->m_numTracks; ++i) {
            const EventTrackDuration& t = set->m_tracks[i];
            // A track without sync events is repeated as if it had one.
            const uint32_t k = t.m_numSyncEvents ? t.m_numSyncEvents : 1;
            events += 2ull * t.m_numEvents * (numSyncEvents / k + 1ull);
        }
    }
    numTracks = tracks > UINT32_MAX ? UINT32_MAX : uint32_t(tracks);
    numEvents = events > UINT32_MAX ? UINT32_MAX : uint32_t(events);
}

namespace {

bool sameIds(const EventTrackDuration& a, const EventTrackDuration& b)
{
    return a.m_userData == b.m_userData && a.m_runtimeID == b.m_runtimeID;
}

const EventTrackDuration* firstWithIds(const EventTrackDurationSet* set, const EventTrackDuration& t)
{
    for (uint32_t i = 0; i < set->getNumTracks(); ++i)
        if (sameIds(*set->getTrack(i), t))
            return set->getTrack(i);
    return nullptr;
}

// Whether a track of set0 chose set1's track j as its partner: some track of
// set0 has its ids and no earlier track of set1 does. This replaces a fixed
// array of matched flags, so set1 may hold any number of tracks.
bool matchedInSet1(const EventTrackDurationSet* set0, const EventTrackDurationSet* set1, uint32_t j)
{
    const EventTrackDuration& t1 = *set1->getTrack(j);
    return firstWithIds(set0, t1) && firstWithIds(set1, t1) == &t1;
}

bool repeatable(const EventTrackDuration& t) { return t.getHead() && t.m_numSyncEvents != 0; }

} // namespace

bool EventTrackDurationSet::blend(const EventTrackDurationSet* set0, const EventTrackDurationSet* set1,
                                  const EventTrackSync* syncTrack, float weight, float threshold, uint32_t matchingOp,
                                  bool discardUnmatched, uint32_t mode, bool loop, float range, uint32_t offset)
{
    if (!set0 || !set1 || !syncTrack)
        return false;
    const uint32_t m = syncTrack->numEvents();
    bool ok = true;
    for (uint32_t i = 0; i < set0->getNumTracks(); ++i) {
        const EventTrackDuration& t0 = *set0->getTrack(i);
        const EventTrackDuration* t1 = firstWithIds(set1, t0);
        if (!t1 && !repeatable(t0))
            continue; // a track without events adds no output track
        EventTrackDuration* out = appendTrack();
        if (!out)
            return false;
        if (t1)
            ok &=
                out->blend(&t0, t1, weight, threshold, matchingOp, discardUnmatched, mode, m_pool, loop, range, offset);
        else
            ok &= out->copyRepeat(&t0, m, m_pool, loop, 0);
    }
    for (uint32_t j = 0; j < set1->getNumTracks(); ++j) {
        const EventTrackDuration& t1 = *set1->getTrack(j);
        if (!repeatable(t1) || matchedInSet1(set0, set1, j))
            continue;
        EventTrackDuration* out = appendTrack();
        if (!out)
            return false;
        ok &= out->copyRepeat(&t1, m, m_pool, loop, offset);
    }
    return ok;
}

} // namespace KX
