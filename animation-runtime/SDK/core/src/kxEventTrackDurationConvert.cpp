// Duration events placed in, repeated over and sampled in a sync-event space.
#include "QVFastMath.h"
#include "kxEventTrackCurve.h"
#include "kxEventTrackDuration.h"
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
    for (; pass <= lastPass; ++pass) {
        const float shift = float(double(pass) * double(k) - double(offset));
        bool ended = false;
        for (const EventDuration* e = source->getHead(); e; e = source->getNext(e)) {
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
            last = addEventSorted(values, last);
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
    const uint32_t real = uint32_t((uint64_t(p.m_index) + t) % sn);
    return s->getRealPosFractionFromRealSyncEventPos(real, p.m_fraction) +
           float(uint32_t((uint64_t(p.m_index) + t) / n));
}

} // namespace

bool EventTrackDuration::sample(SampledCurveEventsBuffer* out, const SyncEventPos* pos,
                                const EventTrackSync* syncTrack, bool loop) const
{
    if (!out || !pos || !syncTrack)
        return false;
    const float p = float(pos->m_index) + pos->m_fraction;
    const uint32_t n = m_numSyncEvents;
    bool ok = true;
    for (const EventDuration* e = getHead(); e; e = getNext(e)) {
        float value = 0.0f;
        float r = 0.0f;
        // Without sync events the track has no space for the position to lie in.
        if (n != 0 && e->liesWithin(p, float(n), r, loop)) {
            const float s = e->m_syncEventSpaceStartPoint;
            const float l = e->m_syncEventSpaceDuration;
            const float ds = realCyclePos(syncTrack, s, n);
            const float fe = realCyclePos(syncTrack, s + l, n);
            const float hc = realCyclePos(syncTrack, s + l * (1.0f - r), n);
            if (fe <= hc)
                value = 0.0f;
            else if (ds >= hc || fe - ds <= kMinRange)
                value = 1.0f;
            else
                value = 1.0f - (hc - ds) / (fe - ds);
        }
        SampledCurveEvent sample{};
        sample.m_sourceTrackRuntimeID = m_runtimeID;
        sample.m_sourceTrackUserData = m_userData;
        sample.m_sourceEventUserData = e->m_userData;
        sample.m_value = value;
        sample.m_blendWeight = 1.0f;
        if (!out->addSample(sample))
            ok = false;
    }
    return ok;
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
