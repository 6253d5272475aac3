// Duration events placed in, repeated over and sampled in a sync-event space.
#include "QVFastMath.h"
#include "kxEventTrackCurve.h"
#include "kxEventTrackDuration.h"
#include "kxEventTrackDurationAppend.h"
#include "kxEventTrackSync.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KX {

namespace {

constexpr float kMinRange = 0.0001f;
// A stored length of at least this much is the whole clip. Compared in
// double precision, so a 32-bit 0.9999 (0.99989998...) is not.
constexpr double kWholeClip = 0.9999;

// The length from w forward to e on a ring of n.
float forwardLength(float w, float e, float n) { return w <= e ? e - w : e + (n - w); }

float reduceOnce(float m, float n) { return m >= n ? m - n : m; }

} // namespace

bool EventTrackDuration::initFromSourceDef(float clipStart, float clipRange, const EventTrackDefDuration* def,
                                           uint32_t runtimeID, const EventTrackSync* syncTrack, EventDurationPool* pool,
                                           bool loop)
{
    m_pool = pool;
    if (!def || !syncTrack)
        return false;
    const float a = clipStart;
    const float b = clipRange;
    const float windowEnd = a + b;
    const float n = float(syncTrack->numEvents());
    const float invB = b > kMinRange ? 1.0f / b : 0.0f;
    auto pos = [&](float t) { return syncTrack->getAdjPosInfoFromRealFraction(t); };

    bool ok = true;
    for (uint32_t i = 0; i < def->getNumEvents(); ++i) {
        const EventDefDuration& stored = def->getEvent(i);
        const float s = stored.m_startTime;
        const float l = stored.m_duration;
        const bool whole = double(l) >= kWholeClip;
        float e = s + l;
        if (e > 1.0f)
            e -= 1.0f;

        float w, d, mid;
        if (a <= s && s <= windowEnd) {
            w = pos((s - a) * invB);
            if (whole) {
                if (loop) {
                    d = n;
                } else {
                    d = pos(1.0f) - w;
                    if (d < n * 0.5f)
                        d = n - d;
                }
            } else {
                const float x = s + l;
                float t;
                if (x > 1.0f && x - 1.0f > a)
                    t = loop ? (x - 1.0f - a) * invB : 1.0f;
                else if (x > windowEnd)
                    t = 1.0f;
                else
                    t = (x - a) * invB;
                d = forwardLength(w, pos(t), n);
            }
            mid = reduceOnce(w + d * 0.5f, n);
        } else if (a <= e && e <= windowEnd) {
            // Cut to begin at the clip's start.
            w = pos(0.0f);
            d = whole ? n : forwardLength(w, pos((e - a) * invB), n);
            mid = reduceOnce(w + d * 0.5f, n);
        } else if ((s < a && e > windowEnd) || (e < s && ((s > windowEnd && e > windowEnd) || (s < a && e < a)))) {
            // The event covers the whole window.
            w = pos(0.0f);
            d = n;
            // w lies in 0..n, so one reduction is enough; exactly n stays n.
            mid = w + n * 0.5f;
            if (mid > n)
                mid -= n;
        } else {
            continue;
        }
        EventDuration values{};
        values.m_userData = stored.m_userData;
        values.m_syncEventSpaceStartPoint = w;
        values.m_syncEventSpaceMidPoint = mid;
        values.m_syncEventSpaceDuration = d;
        values.m_weight = 1.0f;
        if (!addEventSorted(values))
            ok = false;
    }
    m_runtimeID = runtimeID;
    m_userData = def->getUserData();
    m_numSyncEvents = syncTrack->numEvents();
    return ok;
}

namespace {

// Where a repetition stands: the pass, the list index of the next source
// event in it, the bound on starts, and the event added last.
struct RepeatState {
    uint64_t pass;
    int32_t at;
    float limit;
    const EventDuration* last;
};

// The passes while every event goes simply at the end of dest: it starts
// at or after 0, no earlier than dest's tail, and the pool has room. The
// output's list ends, count and pool use are kept in locals and written
// back at the end; only for a source in another pool than dest's (so the
// source's list and use count cannot change as events are added). True
// when the repetition is done; false with st at the first event the
// general passes must take on (st as it was when nothing was added).
template <bool Loop>
[[gnu::always_inline]] inline bool repeatInOrder(EventTrackDuration& dest, const EventTrackDuration* source,
                                                 RepeatState& st, uint64_t lastPass, uint32_t k, uint32_t offset,
                                                 float mf)
{
    EventDurationPool* pool = dest.m_pool;
    EventDuration* events = pool->m_events;
    int32_t* link;
    int32_t tailIndex = dest.m_eventsListTail;
    float tailStart;
    if (dest.m_eventsListHead < 0) {
        link = &dest.m_eventsListHead;
        // An empty list takes any start but NaN, which the general add
        // places the same way.
        tailStart = -std::numeric_limits<float>::infinity();
    } else {
        EventDuration* tail = pool->getEvent(tailIndex);
        if (!tail)
            return false;
        link = &tail->m_next;
        tailStart = tail->m_syncEventSpaceStartPoint;
    }
    const EventDurationPool* sp = source->m_pool;
    const EventDuration* se = sp->m_events;
    const uint32_t sourceUsed = sp->m_numEventsUsed;
    const uint32_t runBound = linkableCount(sourceUsed);
    uint32_t used = pool->m_numEventsUsed;
    const uint32_t room = linkableCount(pool->m_numEventsMax);
    const uint32_t first = used;
    EventDuration* out = &events[used];
    bool done = true;
    // Each event added links to the slot after it, where the next one goes;
    // the last is closed off at the end. The list's old end is linked to
    // the first slot now and put back if nothing is added.
    const int32_t oldLink = *link;
    *link = int32_t(first);
    for (; st.pass <= lastPass; ++st.pass, st.at = source->m_eventsListHead) {
        const float shift = float(double(st.pass) * double(k) - double(offset));
        // The list by its links, read by pointer while each event links to
        // the one after it in the pool (below the largest index a link can
        // name; the outer walk takes any other link).
        const float limit = st.limit;
        for (int32_t i = st.at; i >= 0 && uint32_t(i) < sourceUsed;) {
            const EventDuration* e = se + i;
            for (;;) {
                const float start = e->m_syncEventSpaceStartPoint + shift;
                if (start >= limit)
                    goto end;
                float length = e->m_syncEventSpaceDuration;
                const float end = start + length;
                if (!(end < 0.0f)) { // an event ending before 0 gives nothing
                    if (start < 0.0f || used >= room || !(tailStart <= start)) {
                        st.at = i;
                        done = false;
                        goto end;
                    }
                    if (!Loop && end >= mf)
                        length = mf - start;
                    out->m_userData = e->m_userData;
                    out->m_syncEventSpaceStartPoint = start;
                    out->m_syncEventSpaceMidPoint = reduceOnce(start + length * 0.5f, mf);
                    out->m_syncEventSpaceDuration = length;
                    out->m_weight = e->m_weight;
                    out->m_processed = false;
                    ++used;
                    out->m_next = int32_t(used);
                    tailStart = start;
                    ++out;
                }
                const int32_t link = e->m_next;
                if (uint32_t(link) != uint32_t(i) + 1u || uint32_t(link) >= runBound) {
                    i = link;
                    break;
                }
                i = link;
                ++e;
            }
        }
    }
end:
    if (used != first) {
        events[used - 1].m_next = -1;
        st.last = &events[used - 1];
        pool->m_numEventsUsed = used;
        dest.m_numEvents += used - first;
        dest.m_eventsListTail = int32_t(used - 1);
    } else {
        *link = oldLink;
    }
    return done;
}

// copyRepeat's passes from st on, adding through out; false when the pool
// ran out. The source list is walked by index with its pool and event
// array in locals; the pool's use count and each link are read where
// getNext would read them (the output may share the source's pool), and the
// head once per pass. Loop is fixed for a whole repetition.
template <bool Loop>
[[gnu::always_inline]] inline bool repeatPasses(const EventTrackDuration* source, DurationAppender& out, RepeatState st,
                                                uint64_t lastPass, uint32_t k, uint32_t offset, float mf, float span)
{
    const EventDurationPool* sp = source->m_pool;
    const EventDuration* se = sp->m_events;
    float limit = st.limit;
    const EventDuration* last = st.last;
    for (uint64_t pass = st.pass; pass <= lastPass; ++pass) {
        const float shift = float(double(pass) * double(k) - double(offset));
        for (int32_t i = pass == st.pass ? st.at : source->m_eventsListHead;
             i >= 0 && uint32_t(i) < sp->m_numEventsUsed; i = nextIndex(i, se[i].m_next)) {
            const EventDuration& e = se[i];
            float start = e.m_syncEventSpaceStartPoint + shift;
            if (start >= limit)
                return true;
            float length = e.m_syncEventSpaceDuration;
            const float end = start + length;
            if (end < 0.0f)
                continue;
            if (start < 0.0f) {
                // The event straddles position 0.
                if (Loop && start + span < limit) {
                    start += span;
                    limit = start;
                } else {
                    start = 0.0f;
                    length = end;
                }
            } else if (!Loop && end >= mf) {
                length = mf - start;
            }
            EventDuration values{};
            values.m_userData = e.m_userData;
            values.m_syncEventSpaceStartPoint = start;
            values.m_syncEventSpaceMidPoint = reduceOnce(start + length * 0.5f, mf);
            values.m_syncEventSpaceDuration = length;
            values.m_weight = e.m_weight;
            // Each pass adds in rising start order: walk on from the last.
            last = out.add(values, last);
            if (!last)
                return false;
        }
    }
    return true;
}

template <bool Loop>
bool repeat(EventTrackDuration& dest, const EventTrackDuration* source, RepeatState st, uint64_t lastPass, uint32_t k,
            uint32_t offset, float mf, float span)
{
    EventDurationPool* pool = dest.m_pool;
    if (source != &dest && pool && pool->m_events && source->m_pool != pool &&
        repeatInOrder<Loop>(dest, source, st, lastPass, k, offset, mf))
        return true;
    DurationAppender out(dest);
    return repeatPasses<Loop>(source, out, st, lastPass, k, offset, mf, span);
}

} // namespace

bool EventTrackDuration::copyRepeat(const EventTrackDuration* source, uint32_t numSyncEvents, EventDurationPool* pool,
                                    bool loop, uint32_t offset)
{
    m_pool = pool;
    if (!source || !source->getHead() || source->m_numSyncEvents == 0)
        return false;
    const uint32_t k = source->m_numSyncEvents;
    const uint32_t m = numSyncEvents;
    const float mf = float(m);
    const float span = float((uint64_t(m) + k / 2) / k * k);

    // Whole passes in which every event ends before 0 give nothing; start
    // after them, so a large offset costs no time. maxEnd is never below 0,
    // so without an offset there is nothing to skip and no walk to make.
    float maxEnd = 0.0f;
    for (const EventDuration* e = offset ? source->getHead() : nullptr; e; e = source->getNext(e)) {
        const float end = e->m_syncEventSpaceStartPoint + e->m_syncEventSpaceDuration;
        if (end > maxEnd)
            maxEnd = end;
    }
    uint64_t pass = 0;
    const double behind = double(offset) - double(maxEnd);
    if (behind > 0.0)
        pass = uint64_t(behind / double(k));
    // Past these passes every start lies at or above m: a bound for any
    // event values, NaN and infinite ones included.
    const uint64_t lastPass = pass + uint64_t(m) / k + 4;

    const RepeatState st{pass, source->m_eventsListHead, mf, nullptr};
    const bool ok = loop ? repeat<true>(*this, source, st, lastPass, k, offset, mf, span)
                         : repeat<false>(*this, source, st, lastPass, k, offset, mf, span);
    m_runtimeID = source->m_runtimeID;
    m_userData = source->m_userData;
    m_numSyncEvents = m;
    return ok;
}

namespace {

SyncEventPos split(float x)
{
    const uint32_t index = QVP::truncToUnsigned(x);
    return {index, x - float(index)};
}

// An adjusted sync-event position as a real clip fraction plus the number of
// whole cycles it lies past the start.
float realCyclePos(const EventTrackSync* s, float x, uint32_t n)
{
    const SyncEventPos p = split(x);
    const uint32_t sn = s->numEvents();
    const uint32_t t = s->startEventIndex();
    const uint64_t a = uint64_t(p.m_index) + t;
    // Positions lie within a cycle or two of the start: the quotients then
    // come without a division.
    const uint32_t real = uint32_t(a < sn ? a : (a < 2ull * sn ? a - sn : a % sn));
    const uint32_t cycles = uint32_t(a < n ? 0 : (a < 2ull * n ? 1 : a / n));
    return s->getRealPosFractionFromRealSyncEventPos(real, p.m_fraction) + float(cycles);
}

// The value of the sample of an event that p lies in, r the part of the
// event still ahead of p (liesWithin): that part in the clip's real time.
float valueWithin(const EventDuration& e, float r, uint32_t n, const EventTrackSync* syncTrack)
{
    const float s = e.m_syncEventSpaceStartPoint;
    const float l = e.m_syncEventSpaceDuration;
    const float ds = realCyclePos(syncTrack, s, n);
    const float fe = realCyclePos(syncTrack, s + l, n);
    const float hc = realCyclePos(syncTrack, s + l * (1.0f - r), n);
    if (fe <= hc)
        return 0.0f;
    if (ds >= hc || fe - ds <= kMinRange)
        return 1.0f;
    return 1.0f - (hc - ds) / (fe - ds);
}

// The value of the sample of an event that passed sampleTrack's quick
// test: liesWithin asked in full, and valueWithin when p does lie in it.
// Out of line, as few events get here: the loop then keeps its values in
// registers across the call it does not make.
template <bool Loop>
[[gnu::noinline]] float valueIfWithin(const EventDuration& e, float p, float nf, uint32_t n,
                                      const EventTrackSync* syncTrack)
{
    float r = 0.0f;
    return e.liesWithin(p, nf, r, Loop) ? valueWithin(e, r, n, syncTrack) : 0.0f;
}

static_assert(offsetof(SampledCurveEvent, m_sourceTrackUserData) == 4 &&
              offsetof(SampledCurveEvent, m_sourceEventUserData) == 8 && offsetof(SampledCurveEvent, m_value) == 12 &&
              offsetof(SampledCurveEvent, m_blendWeight) == 16);

#if defined(__SSE2__)
// The mid point and length of an event, the two floats side by side.
[[gnu::always_inline]] inline __m128 midAndLength(const EventDuration& e)
{
    double pair;
    std::memcpy(&pair, &e.m_syncEventSpaceMidPoint, 8);
    return _mm_castpd_ps(_mm_set_sd(pair));
}

// sampleTrack's quick test for four events, lane by lane in the same float
// operations: a bit set for each that passes it.
template <bool Loop>
[[gnu::always_inline]] inline int quickTest4(const EventDuration& e0, const EventDuration& e1, const EventDuration& e2,
                                             const EventDuration& e3, __m128 p, __m128 np, __m128 nf)
{
    const __m128 lo = _mm_unpacklo_ps(midAndLength(e0), midAndLength(e1));
    const __m128 hi = _mm_unpacklo_ps(midAndLength(e2), midAndLength(e3));
    const __m128 m = _mm_movelh_ps(lo, hi);
    const __m128 half = _mm_mul_ps(_mm_movehl_ps(hi, lo), _mm_set1_ps(0.5f));
    const __m128 near = _mm_andnot_ps(_mm_set1_ps(-0.0f), _mm_sub_ps(p, m));
    __m128 far = nf;
    if constexpr (Loop) {
        const __m128 after = _mm_cmpgt_ps(p, m);
        far = _mm_or_ps(_mm_and_ps(after, _mm_add_ps(m, np)), _mm_andnot_ps(after, _mm_add_ps(p, _mm_sub_ps(nf, m))));
    }
    return _mm_movemask_ps(_mm_or_ps(_mm_cmple_ps(near, half), _mm_cmple_ps(far, half)));
}
#endif

// The sample {runtime id, user data, the event's user data, value, 1}: ids
// is the first eight bytes, valueWords the last eight.
[[gnu::always_inline]] inline void writeSample(SampledCurveEvent* at, uint64_t ids, const EventDuration& e,
                                               uint64_t valueWords)
{
    uint8_t* out = reinterpret_cast<uint8_t*>(at);
    std::memcpy(out, &ids, 8);
    std::memcpy(out + 8, &e.m_userData, 4);
    std::memcpy(out + 12, &valueWords, 8);
}

// One sample per listed event of t into samples[count..capacity), as
// getNext walks the list and addSample writes; the new count, with full set
// when an event found no room. Loop and the presence of sync events are
// fixed for a whole track, so each has its own loop. The pool is only read
// here, so its use count is read once.
template <bool Loop, bool HasSyncEvents>
uint32_t sampleTrack(const EventTrackDuration& t, SampledCurveEvent* samples, uint32_t count, uint32_t capacity,
                     float p, const EventTrackSync* syncTrack, bool& full)
{
    const EventDurationPool* pool = t.m_pool;
    const EventDuration* events = pool->m_events;
    const uint32_t used = pool->m_numEventsUsed;
    // Four in a row are taken from the array below the largest index a link
    // can name; the links take the rest.
    const uint32_t runBound = linkableCount(used);
    const uint32_t n = t.m_numSyncEvents;
    const float nf = float(n);
    const float np = nf - p;
    // The track's ids, the first eight bytes of every sample, as one store;
    // so too a value of 0 with the weight of 1 behind it.
    uint32_t idWords[2] = {t.m_runtimeID, t.m_userData};
    uint64_t ids;
    std::memcpy(&ids, idWords, 8);
    const float zeroWords[2] = {0.0f, 1.0f};
    uint64_t zeroValue;
    std::memcpy(&zeroValue, zeroWords, 8);
#if defined(__SSE2__)
    const __m128 p4 = _mm_set1_ps(p);
    const __m128 np4 = _mm_set1_ps(np);
    const __m128 nf4 = _mm_set1_ps(nf);
#endif
    // The sample of one event, the quick test and the rest asked one by one.
    auto one = [&](const EventDuration& e) __attribute__((always_inline))
    {
        // Without sync events the track has no space for the position to lie in.
        uint64_t valueWords = zeroValue;
        if constexpr (HasSyncEvents) {
            // Most events lie away from p. liesWithin measures p's distance
            // to the mid point both ways round and finds p within when one
            // is at most half the length: on the near side that distance is
            // |p - m| exactly, on the far side it is the sum below (or the
            // ring's length when not looping). Only an event that passes
            // this is asked in full (NaN passes nothing, nor lies within).
            const float m = e.m_syncEventSpaceMidPoint;
            const float half = e.m_syncEventSpaceDuration * 0.5f;
            const float far = Loop ? (p > m ? m + np : p + (nf - m)) : nf;
            if (__builtin_expect(std::fabs(p - m) <= half || far <= half, 0)) {
                const float words[2] = {valueIfWithin<Loop>(e, p, nf, n, syncTrack), 1.0f};
                std::memcpy(&valueWords, words, 8);
            }
        }
        writeSample(samples + count++, ids, e, valueWords);
    };
    int32_t i = t.m_eventsListHead;
    while (i >= 0 && uint32_t(i) < used) {
        if (count >= capacity) {
            // What follows would be dropped as well.
            full = true;
            break;
        }
#if defined(__SSE2__)
        // The next four events of the list, when it has four more and the
        // buffer room for their samples, are tested together; when none
        // passes, each has the sample of an event p does not lie in. Four
        // that lie one after the other in the pool, each linked to the next
        // (as a list built in start order mostly runs), are taken straight
        // from the array; others by their links.
        if constexpr (HasSyncEvents) {
            if (capacity - count >= 4) {
                auto four = [&](const EventDuration& e0, const EventDuration& e1, const EventDuration& e2,
                                const EventDuration& e3) __attribute__((always_inline))
                {
                    if (quickTest4<Loop>(e0, e1, e2, e3, p4, np4, nf4) == 0) {
                        SampledCurveEvent* out = samples + count;
                        writeSample(out, ids, e0, zeroValue);
                        writeSample(out + 1, ids, e1, zeroValue);
                        writeSample(out + 2, ids, e2, zeroValue);
                        writeSample(out + 3, ids, e3, zeroValue);
                        count += 4;
                    } else {
                        one(e0);
                        one(e1);
                        one(e2);
                        one(e3);
                    }
                };
                const uint32_t u = uint32_t(i);
                const EventDuration* e = events + u;
                if (u + 3 < runBound && uint32_t(e[0].m_next) == u + 1 && uint32_t(e[1].m_next) == u + 2 &&
                    uint32_t(e[2].m_next) == u + 3) {
                    four(e[0], e[1], e[2], e[3]);
                    i = nextIndex(i + 3, e[3].m_next);
                    continue;
                }
                const int32_t j1 = nextIndex(i, e->m_next);
                if (j1 >= 0 && uint32_t(j1) < used) {
                    const int32_t j2 = nextIndex(j1, events[j1].m_next);
                    if (j2 >= 0 && uint32_t(j2) < used) {
                        const int32_t j3 = nextIndex(j2, events[j2].m_next);
                        if (j3 >= 0 && uint32_t(j3) < used) {
                            four(*e, events[j1], events[j2], events[j3]);
                            i = nextIndex(j3, events[j3].m_next);
                            continue;
                        }
                    }
                }
            }
        }
#endif
        one(events[i]);
        i = nextIndex(i, events[i].m_next);
    }
    return count;
}

} // namespace

bool EventTrackDuration::sample(SampledCurveEventsBuffer* out, const SyncEventPos* pos, const EventTrackSync* syncTrack,
                                bool loop) const
{
    if (!out || !pos || !syncTrack)
        return false;
    if (!m_pool)
        return true;
    const float p = float(pos->m_index) + pos->m_fraction;
    SampledCurveEvent* samples = out->getSamples();
    const uint32_t capacity = out->m_capacity;
    const uint32_t count = out->m_numSamples;
    bool full = false;
    if (m_numSyncEvents == 0)
        out->m_numSamples = sampleTrack<false, false>(*this, samples, count, capacity, p, syncTrack, full);
    else if (loop)
        out->m_numSamples = sampleTrack<true, true>(*this, samples, count, capacity, p, syncTrack, full);
    else
        out->m_numSamples = sampleTrack<false, true>(*this, samples, count, capacity, p, syncTrack, full);
    return !full;
}

bool EventTrackDurationSet::initFromSourceDef(float clipStart, float clipRange, bool /*unused*/, uint32_t numTracks,
                                              const EventTrackDefDuration* const* defs, const EventTrackSync* syncTrack,
                                              bool loop, const uint32_t* runtimeIDs)
{
    bool ok = numTracks <= m_maxNumTracks && defs && runtimeIDs;
    const uint32_t count = numTracks <= m_maxNumTracks ? numTracks : m_maxNumTracks;
    m_numTracks = 0;
    for (uint32_t i = 0; defs && runtimeIDs && i < count; ++i) {
        EventTrackDuration* t = appendTrack();
        if (!defs[i]) {
            ok = false;
            continue;
        }
        if (!t->initFromSourceDef(clipStart, clipRange, defs[i], runtimeIDs[i], syncTrack, m_pool, loop))
            ok = false;
    }
    return ok;
}

bool EventTrackDurationSet::sample(SampledCurveEventsBuffer* out, const SyncEventPos* pos,
                                   const EventTrackSync* syncTrack, bool loop) const
{
    bool ok = true;
    for (uint32_t i = 0; i < m_numTracks; ++i)
        if (!m_tracks[i].sample(out, pos, syncTrack, loop))
            ok = false;
    return ok;
}

bool EventTrackDurationSet::sample(SampledCurveEventsBuffer* out, TimeFraction fraction,
                                   const EventTrackSync* syncTrack, bool loop) const
{
    if (!syncTrack)
        return false;
    // A clip without duration events still has its (empty) set sampled
    // every update: finding the sync-event position would walk the sync
    // track for nothing.
    if (m_numTracks == 0)
        return true;
    const SyncEventPos pos = split(syncTrack->getAdjPosInfoFromAdjFraction(fraction));
    return sample(out, &pos, syncTrack, loop);
}

} // namespace KX
