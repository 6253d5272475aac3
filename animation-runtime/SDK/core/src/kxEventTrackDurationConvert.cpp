// Duration events placed in, repeated over and sampled in a sync-event space.
#include "QVFastMath.h"
#include "kxEventTrackCurve.h"
#include "kxEventTrackDuration.h"
#include "kxEventTrackDurationAppend.h"
#include "kxEventTrackSync.h"

#include <cmath>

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
                                           uint32_t runtimeID, const EventTrackSync* syncTrack,
                                           EventDurationPool* pool, bool loop)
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
        } else if ((s < a && e > windowEnd) ||
                   (e < s && ((s > windowEnd && e > windowEnd) || (s < a && e < a)))) {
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

bool EventTrackDuration::copyRepeat(const EventTrackDuration* source, uint32_t numSyncEvents,
                                    EventDurationPool* pool, bool loop, uint32_t offset)
{
    m_pool = pool;
    if (!source || !source->getHead() || source->m_numSyncEvents == 0)
        return false;
    const uint32_t k = source->m_numSyncEvents;
    const uint32_t m = numSyncEvents;
    const float mf = float(m);
    const float span = float((uint64_t(m) + k / 2) / k * k);
    float limit = mf;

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

    bool ok = true;
    const EventDuration* last = nullptr;
    DurationAppender out(*this);
    for (; pass <= lastPass; ++pass) {
        const float shift = float(double(pass) * double(k) - double(offset));
        bool ended = false;
        int32_t at = source->m_eventsListHead;
        for (const EventDuration* e = source->getHead(); e; e = nextEvent(source->m_pool, at, e)) {
            float start = e->m_syncEventSpaceStartPoint + shift;
            if (start >= limit) {
                ended = true;
                break;
            }
            float length = e->m_syncEventSpaceDuration;
            const float end = start + length;
            if (end < 0.0f)
                continue;
            if (start < 0.0f) {
                // The event straddles position 0.
                if (loop && start + span < limit) {
                    start += span;
                    limit = start;
                } else {
                    start = 0.0f;
                    length = end;
                }
            } else if (!loop && end >= mf) {
                length = mf - start;
            }
            EventDuration values{};
            values.m_userData = e->m_userData;
            values.m_syncEventSpaceStartPoint = start;
            values.m_syncEventSpaceMidPoint = reduceOnce(start + length * 0.5f, mf);
            values.m_syncEventSpaceDuration = length;
            values.m_weight = e->m_weight;
            // Each pass adds in rising start order: walk on from the last.
            last = out.add(values, last);
            if (!last) {
                ok = false;
                ended = true;
                break;
            }
        }
        if (ended)
            break;
    }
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

// One sample per listed event of t into samples[count..capacity), as
// getNext walks the list and addSample writes; the new count, with full set
// when an event found no room. Loop and the presence of sync events are
// fixed for a whole track, so each has its own loop.
template <bool Loop, bool HasSyncEvents>
uint32_t sampleTrack(const EventTrackDuration& t, SampledCurveEvent* samples, uint32_t count, uint32_t capacity,
                     float p, const EventTrackSync* syncTrack, bool& full)
{
    const EventDurationPool* pool = t.m_pool;
    const EventDuration* events = pool->m_events;
    const uint32_t n = t.m_numSyncEvents;
    const float nf = float(n);
    const float np = nf - p;
    const uint32_t runtimeID = t.m_runtimeID;
    const uint32_t userData = t.m_userData;
    for (int32_t i = t.m_eventsListHead; i >= 0 && uint32_t(i) < pool->m_numEventsUsed;
         i = nextIndex(i, events[i].m_next)) {
        const EventDuration& e = events[i];
        // Without sync events the track has no space for the position to lie in.
        float value = 0.0f;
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
            float r = 0.0f;
            if ((std::fabs(p - m) <= half || far <= half) && e.liesWithin(p, nf, r, Loop))
                value = valueWithin(e, r, n, syncTrack);
        }
        if (count >= capacity) {
            // What follows would be dropped as well.
            full = true;
            break;
        }
        samples[count++] = {runtimeID, userData, e.m_userData, value, 1.0f};
    }
    return count;
}

} // namespace

bool EventTrackDuration::sample(SampledCurveEventsBuffer* out, const SyncEventPos* pos,
                                const EventTrackSync* syncTrack, bool loop) const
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
                                              const EventTrackDefDuration* const* defs,
                                              const EventTrackSync* syncTrack, bool loop,
                                              const uint32_t* runtimeIDs)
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
    const SyncEventPos pos = split(syncTrack->getAdjPosInfoFromAdjFraction(fraction));
    return sample(out, &pos, syncTrack, loop);
}

} // namespace KX
