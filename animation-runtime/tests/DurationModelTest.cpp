// The duration-event repetition, in-sequence blend and sampling add and walk
// events through locals rather than one call per event. Each is compared
// here with the plain form it replaces (written out below on the public
// interface: the sorted add as it was, getHead and getNext, addSample) over random
// tracks: the pools must come out byte for byte the same (events, links,
// counts), and so must the samples.
#include "KxDurationFixture.h"

#include "QVFastMath.h"
#include "kxEventTrackCurve.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace duration_model_test {

namespace {

using KX::EventDuration;
using KX::EventDurationPool;
using KX::EventTrackDuration;
using KX::EventTrackDurationSet;

// --- The plain forms -------------------------------------------------------

float reduceOnce(float m, float n) { return m >= n ? m - n : m; }

// The sorted add as it was: an event taken from the pool goes after the last
// one starting no later (the tail without a walk when it starts no earlier),
// the walk starting after the hint when the hint starts no later.
EventDuration* modelAddEventSorted(EventTrackDuration& t, const EventDuration& values, const EventDuration* hint)
{
    int32_t index;
    EventDuration* event = t.takeFilled(values, index);
    if (!event)
        return nullptr;
    EventDurationPool* pool = t.m_pool;
    auto toTail = [&] {
        if (t.m_eventsListHead < 0)
            t.m_eventsListHead = index;
        else
            pool->getEvent(t.m_eventsListTail)->m_next = index;
        t.m_eventsListTail = index;
        event->m_next = -1;
    };
    const EventDuration* tail = t.m_eventsListHead < 0 ? nullptr : pool->getEvent(t.m_eventsListTail);
    if (t.m_eventsListHead < 0 || (tail && tail->m_syncEventSpaceStartPoint <= event->m_syncEventSpaceStartPoint)) {
        toTail();
    } else {
        EventDuration* prev = nullptr;
        EventDuration* e = t.getHead();
        if (hint && hint->m_syncEventSpaceStartPoint <= event->m_syncEventSpaceStartPoint) {
            prev = pool->getEvent(pool->indexOf(hint));
            e = prev ? t.getNext(prev) : t.getHead();
        }
        bool placed = false;
        for (; e; prev = e, e = t.getNext(e)) {
            if (e->m_syncEventSpaceStartPoint > event->m_syncEventSpaceStartPoint) {
                if (!prev) {
                    event->m_next = t.m_eventsListHead;
                    t.m_eventsListHead = index;
                } else {
                    event->m_next = prev->m_next;
                    prev->m_next = index;
                }
                placed = true;
                break;
            }
        }
        if (!placed)
            toTail();
    }
    ++t.m_numEvents;
    return event;
}

bool modelCopyRepeat(EventTrackDuration& t, const EventTrackDuration* source, uint32_t numSyncEvents,
                     EventDurationPool* pool, bool loop, uint32_t offset)
{
    t.m_pool = pool;
    if (!source || !source->getHead() || source->m_numSyncEvents == 0)
        return false;
    const uint32_t k = source->m_numSyncEvents;
    const uint32_t m = numSyncEvents;
    const float mf = float(m);
    const float span = float((uint64_t(m) + k / 2) / k * k);
    float limit = mf;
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
            last = modelAddEventSorted(t, values, last);
            if (!last) {
                ok = false;
                ended = true;
                break;
            }
        }
        if (ended)
            break;
    }
    t.m_runtimeID = source->m_runtimeID;
    t.m_userData = source->m_userData;
    t.m_numSyncEvents = m;
    return ok;
}

bool modelAdd(EventTrackDuration& out, const EventDuration& v, const EventDuration*& last)
{
    const EventDuration* added = modelAddEventSorted(out, v, last);
    if (!added)
        return false;
    last = added;
    return true;
}

bool modelInSequence(EventTrackDuration& out, const EventTrackDuration* t0, const EventTrackDuration* t1, float weight,
                     float threshold, uint32_t mode, bool discardUnmatched)
{
    const float n = float(t0->m_numSyncEvents);
    bool ok = true;
    const EventDuration* last = nullptr;
    const EventDuration* e0 = t0->getHead();
    const EventDuration* e1 = t1->getHead();
    for (; e0 && e1; e0 = t0->getNext(e0), e1 = t1->getNext(e1)) {
        const bool first = weight <= threshold;
        if (mode == EventTrackDuration::kModeCopy) {
            ok &= modelAdd(out, first ? *e0 : *e1, last);
        } else if (mode == EventTrackDuration::kModeMerge) {
            EventDuration merged{};
            merged.blend(e0, e1, n, weight);
            merged.m_userData = first ? e0->m_userData : e1->m_userData;
            ok &= modelAdd(out, merged, last);
        }
    }
    if (!discardUnmatched) {
        for (; e0; e0 = t0->getNext(e0))
            ok &= modelAdd(out, *e0, last);
        for (; e1; e1 = t1->getNext(e1))
            ok &= modelAdd(out, *e1, last);
    }
    return ok;
}

float modelRealCyclePos(const KX::EventTrackSync* s, float x, uint32_t n)
{
    const uint32_t index = QVP::truncToUnsigned(x);
    const float fraction = x - float(index);
    const uint32_t sn = s->numEvents();
    const uint32_t t = s->startEventIndex();
    const uint32_t real = uint32_t((uint64_t(index) + t) % sn);
    return s->getRealPosFractionFromRealSyncEventPos(real, fraction) + float(uint32_t((uint64_t(index) + t) / n));
}

bool modelSample(const EventTrackDuration& t, KX::SampledCurveEventsBuffer* out, const KX::SyncEventPos* pos,
                 const KX::EventTrackSync* syncTrack, bool loop)
{
    const float p = float(pos->m_index) + pos->m_fraction;
    const uint32_t n = t.m_numSyncEvents;
    bool ok = true;
    for (const EventDuration* e = t.getHead(); e; e = t.getNext(e)) {
        float value = 0.0f;
        float r = 0.0f;
        if (n != 0 && e->liesWithin(p, float(n), r, loop)) {
            const float s = e->m_syncEventSpaceStartPoint;
            const float l = e->m_syncEventSpaceDuration;
            const float ds = modelRealCyclePos(syncTrack, s, n);
            const float fe = modelRealCyclePos(syncTrack, s + l, n);
            const float hc = modelRealCyclePos(syncTrack, s + l * (1.0f - r), n);
            if (fe <= hc)
                value = 0.0f;
            else if (ds >= hc || fe - ds <= 0.0001f)
                value = 1.0f;
            else
                value = 1.0f - (hc - ds) / (fe - ds);
        }
        if (!out->addSample({t.m_runtimeID, t.m_userData, e->m_userData, value, 1.0f}))
            ok = false;
    }
    return ok;
}

bool modelCombine(KX::SampledCurveEventsBuffer* out, const KX::SampledCurveEventsBuffer* a,
                  const KX::SampledCurveEventsBuffer* b, float weight)
{
    const uint32_t na = a->getNumSamples();
    const uint32_t nb = b->getNumSamples();
    if (uint64_t(na) + nb > out->m_capacity)
        return false;
    KX::SampledCurveEvent* o = out->getSamples();
    for (uint32_t i = 0; i < na; ++i) {
        o[i] = a->getSample(i);
        o[i].m_blendWeight *= weight;
    }
    for (uint32_t i = 0; i < nb; ++i) {
        o[na + i] = b->getSample(i);
        o[na + i].m_blendWeight *= 1.0f - weight;
    }
    out->m_numSamples = na + nb;
    return true;
}

// --- Random tracks and exact comparison ------------------------------------

uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Every event the pool handed out, field by field (floats by their bits),
// the use count and the track's list ends and count.
void expectSamePools(const EventTrackDuration& a, const EventTrackDuration& b, const char* what)
{
    ASSERT_EQ(a.m_pool->m_numEventsUsed, b.m_pool->m_numEventsUsed) << what;
    for (uint32_t i = 0; i < a.m_pool->m_numEventsUsed; ++i) {
        const EventDuration& x = a.m_pool->m_events[i];
        const EventDuration& y = b.m_pool->m_events[i];
        ASSERT_EQ(x.m_userData, y.m_userData) << what << " event " << i;
        ASSERT_EQ(bits(x.m_syncEventSpaceStartPoint), bits(y.m_syncEventSpaceStartPoint)) << what << " event " << i;
        ASSERT_EQ(bits(x.m_syncEventSpaceMidPoint), bits(y.m_syncEventSpaceMidPoint)) << what << " event " << i;
        ASSERT_EQ(bits(x.m_syncEventSpaceDuration), bits(y.m_syncEventSpaceDuration)) << what << " event " << i;
        ASSERT_EQ(bits(x.m_weight), bits(y.m_weight)) << what << " event " << i;
        ASSERT_EQ(x.m_processed, y.m_processed) << what << " event " << i;
        ASSERT_EQ(x.m_next, y.m_next) << what << " event " << i;
    }
    EXPECT_EQ(a.m_eventsListHead, b.m_eventsListHead) << what;
    EXPECT_EQ(a.m_eventsListTail, b.m_eventsListTail) << what;
    EXPECT_EQ(a.m_numEvents, b.m_numEvents) << what;
    EXPECT_EQ(a.m_runtimeID, b.m_runtimeID) << what;
    EXPECT_EQ(a.m_userData, b.m_userData) << what;
    EXPECT_EQ(a.m_numSyncEvents, b.m_numSyncEvents) << what;
}

class DurationModel : public kxtest::DurationFixture {
protected:
    std::mt19937 mRng{20261216};

    uint32_t below(uint32_t n) { return uint32_t(mRng() % n); }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(mRng); }

    // A track in a sync-event space of k, its events added in start order
    // (the way the run time builds them), with now and then an event that
    // starts before 0, runs past k, has no length, repeats a start or has a
    // NaN start. Events drawn in rising order mostly go on the end, so the
    // list runs through the pool in order; others are linked in between.
    void fill(EventTrackDuration* t, uint32_t k, uint32_t count, bool rising = false)
    {
        t->m_runtimeID = below(4);
        t->m_userData = below(4);
        t->m_numSyncEvents = k;
        const float kf = float(k);
        float previous = 0.0f;
        for (uint32_t i = 0; i < count; ++i) {
            EventDuration e{};
            e.m_userData = below(6);
            const uint32_t kind = below(16);
            float start = rising ? kf * (float(i) + uniform(0.0f, 1.0f)) / float(count) : uniform(0.0f, kf);
            float length = uniform(0.0f, kf * 0.3f);
            if (kind == 0)
                start = -uniform(0.0f, 1.0f);
            else if (kind == 1)
                length = 0.0f;
            else if (kind == 2)
                start = previous;
            else if (kind == 3)
                length = kf - uniform(0.0f, 0.1f);
            else if (kind == 4 && below(4) == 0)
                start = std::numeric_limits<float>::quiet_NaN();
            previous = start;
            e.m_syncEventSpaceStartPoint = start;
            e.m_syncEventSpaceDuration = length;
            e.m_syncEventSpaceMidPoint = reduceOnce(start + 0.5f * length, kf);
            e.m_weight = uniform(0.0f, 1.0f);
            (void)t->addEventSorted(e);
        }
    }

    // Two pools of the same size, for the fast and the plain form.
    std::pair<EventDurationPool*, EventDurationPool*> pools(uint32_t events)
    {
        return {makePool(events), makePool(events)};
    }
};

TEST_F(DurationModel, RepetitionMatchesThePlainForm)
{
    for (int round = 0; round < 600; ++round) {
        const uint32_t k = 1 + below(5);
        EventTrackDurationSet* src = makeSet(1, 40);
        EventTrackDuration* source = src->appendTrack();
        fill(source, k, below(25), below(2) == 0);
        const uint32_t m = 1 + below(12);
        const bool loop = below(2) == 0;
        const uint32_t offset = below(3) == 0 ? below(9) : 0;
        // Room for everything, or a pool that runs out part of the way.
        const uint32_t room = below(3) == 0 ? below(20) : 2 * source->m_numEvents * (m / k + 2) + 4;
        auto [fastPool, plainPool] = pools(room);
        // Now and then the source lies in the output's own pool (as much of
        // it as fits), ahead of what the repetition adds.
        const EventTrackDuration* fastSource = source;
        const EventTrackDuration* plainSource = source;
        EventTrackDuration sharedFast, sharedPlain;
        if (below(4) == 0) {
            sharedFast.init();
            sharedPlain.init();
            sharedFast.m_pool = fastPool;
            sharedPlain.m_pool = plainPool;
            (void)source->copy(sharedFast);
            (void)source->copy(sharedPlain);
            fastSource = &sharedFast;
            plainSource = &sharedPlain;
        }
        // Now and then the output track already holds events of its own.
        EventTrackDuration fast, plain;
        fast.init();
        plain.init();
        if (below(4) == 0) {
            fast.m_pool = fastPool;
            plain.m_pool = plainPool;
            const uint32_t count = below(3);
            const std::mt19937 saved = mRng;
            fill(&fast, m, count);
            mRng = saved;
            fill(&plain, m, count);
        }
        const bool got = fast.copyRepeat(fastSource, m, fastPool, loop, offset);
        const bool want = modelCopyRepeat(plain, plainSource, m, plainPool, loop, offset);
        ASSERT_EQ(got, want) << "round " << round;
        expectSamePools(fast, plain, "repetition");
        if (HasFatalFailure())
            FAIL() << "round " << round;
    }
}

TEST_F(DurationModel, InSequenceBlendMatchesThePlainForm)
{
    for (int round = 0; round < 600; ++round) {
        const uint32_t n = 1 + below(6);
        EventTrackDurationSet* in = makeSet(2, 60);
        EventTrackDuration* t0 = in->appendTrack();
        EventTrackDuration* t1 = in->appendTrack();
        fill(t0, n, below(30));
        fill(t1, n, below(30));
        const float weights[] = {0.0f, 0.00005f, 0.3f, 0.5f, 0.9f, 0.99995f, 1.0f};
        const float weight = weights[below(7)];
        const float threshold = below(2) ? 0.5f : weight;
        const uint32_t mode = below(8) == 0 ? 2 : below(2); // copy, merge, or one that gives nothing
        const bool discardUnmatched = below(3) == 0;
        const uint32_t room = below(3) == 0 ? below(30) : 64;
        const uint32_t sharedCase = below(4);
        auto [fastPool, plainPool] = pools(sharedCase ? room + 64 : room);
        // Now and then one input lies in the output's own pool, ahead of what
        // the blend adds (as a repeated copy does); and now and then its last
        // event links on to a slot the blend is about to fill, as only
        // damaged data has it: the walk then reads what was added there.
        const EventTrackDuration* fast0 = t0;
        const EventTrackDuration* fast1 = t1;
        const EventTrackDuration* plain0 = t0;
        const EventTrackDuration* plain1 = t1;
        EventTrackDuration sharedFast, sharedPlain;
        if (sharedCase) {
            const EventTrackDuration* source = sharedCase == 1 ? t0 : t1;
            const uint32_t ahead = below(3);
            for (auto [copy, pool] : {std::pair{&sharedFast, fastPool}, std::pair{&sharedPlain, plainPool}}) {
                copy->init();
                copy->m_pool = pool;
                (void)source->copy(*copy);
                if (sharedCase == 3 && copy->m_eventsListTail >= 0)
                    pool->m_events[copy->m_eventsListTail].m_next = int32_t(pool->m_numEventsUsed + ahead);
            }
            (sharedCase == 1 ? fast0 : fast1) = &sharedFast;
            (sharedCase == 1 ? plain0 : plain1) = &sharedPlain;
        }
        EventTrackDuration fast, plain;
        fast.init();
        plain.init();
        fast.m_pool = fastPool;
        plain.m_pool = plainPool;
        fast.m_numSyncEvents = plain.m_numSyncEvents = n;
        const bool got = fast.blendInSequence(fast0, fast1, weight, threshold, mode, discardUnmatched);
        const bool want = modelInSequence(plain, plain0, plain1, weight, threshold, mode, discardUnmatched);
        ASSERT_EQ(got, want) << "round " << round;
        expectSamePools(fast, plain, "in sequence");
        if (HasFatalFailure())
            FAIL() << "round " << round;
    }
}

TEST_F(DurationModel, SamplingMatchesThePlainForm)
{
    constexpr uint32_t kRoom = 48;
    alignas(16) uint8_t fastBytes[sizeof(KX::SampledCurveEventsBuffer) + 20 * kRoom + 16];
    alignas(16) uint8_t plainBytes[sizeof(fastBytes)];
    for (int round = 0; round < 1500; ++round) {
        const uint32_t n = below(8) == 0 ? 0 : 1 + below(6);
        EventTrackDurationSet* set = makeSet(1, 40);
        EventTrackDuration* t = set->appendTrack();
        fill(t, n ? n : 1, below(40), below(2) == 0);
        t->m_numSyncEvents = n;
        std::vector<float> lengths(1 + below(6));
        for (float& l : lengths)
            l = 1.0f / float(lengths.size());
        const KX::EventTrackSync sync = syncTrack(lengths, below(uint32_t(lengths.size())));
        // Positions anywhere on the ring, at its ends and at event ends.
        const float nf = float(n ? n : 1);
        float at = uniform(0.0f, nf);
        const uint32_t where = below(5);
        if (where == 0)
            at = 0.0f;
        else if (where == 1)
            at = std::nextafter(nf, 0.0f);
        else if (where == 2 && t->getHead())
            at = t->getHead()->m_syncEventSpaceStartPoint + t->getHead()->m_syncEventSpaceDuration;
        if (!(at >= 0.0f))
            at = 0.0f;
        const KX::SyncEventPos pos{QVP::truncToUnsigned(at), at - float(QVP::truncToUnsigned(at))};
        const bool loop = below(2) == 0;
        // A buffer that holds every sample, or one that fills part of the way.
        const uint32_t capacity = below(3) == 0 ? below(10) : kRoom;
        const uint32_t already = capacity ? below(capacity < 3 ? capacity : 3) : 0;
        QVP::Memory::Resource fr{fastBytes, QVP::Memory::Format(sizeof(fastBytes), 16)};
        QVP::Memory::Resource pr{plainBytes, QVP::Memory::Format(sizeof(plainBytes), 16)};
        KX::SampledCurveEventsBuffer* fast = KX::SampledCurveEventsBuffer::init(fr, capacity);
        KX::SampledCurveEventsBuffer* plain = KX::SampledCurveEventsBuffer::init(pr, capacity);
        ASSERT_TRUE(fast && plain);
        for (uint32_t i = 0; i < already; ++i) {
            ASSERT_TRUE(fast->addSample({9, 9, i, 0.5f, 1.0f}));
            ASSERT_TRUE(plain->addSample({9, 9, i, 0.5f, 1.0f}));
        }
        const bool got = t->sample(fast, &pos, &sync, loop);
        const bool want = modelSample(*t, plain, &pos, &sync, loop);
        ASSERT_EQ(got, want) << "round " << round;
        ASSERT_EQ(fast->getNumSamples(), plain->getNumSamples()) << "round " << round;
        for (uint32_t i = 0; i < fast->getNumSamples(); ++i) {
            const KX::SampledCurveEvent& x = fast->getSample(i);
            const KX::SampledCurveEvent& y = plain->getSample(i);
            ASSERT_EQ(x.m_sourceTrackRuntimeID, y.m_sourceTrackRuntimeID) << "round " << round << " sample " << i;
            ASSERT_EQ(x.m_sourceTrackUserData, y.m_sourceTrackUserData) << "round " << round << " sample " << i;
            ASSERT_EQ(x.m_sourceEventUserData, y.m_sourceEventUserData) << "round " << round << " sample " << i;
            ASSERT_EQ(bits(x.m_value), bits(y.m_value)) << "round " << round << " sample " << i;
            ASSERT_EQ(bits(x.m_blendWeight), bits(y.m_blendWeight)) << "round " << round << " sample " << i;
        }
    }
}

// Combining two sample buffers copies them whole when the output overlaps
// neither; the result must be the per-sample loop's, and an output that is
// one of its inputs keeps to that loop.
TEST_F(DurationModel, CombiningSamplesMatchesThePlainForm)
{
    constexpr uint32_t kRoom = 40;
    constexpr size_t kBytes = sizeof(KX::SampledCurveEventsBuffer) + 20 * kRoom + 16;
    alignas(16) uint8_t bytes[4][kBytes];
    for (int round = 0; round < 400; ++round) {
        KX::SampledCurveEventsBuffer* buf[4];
        for (int i = 0; i < 4; ++i) {
            QVP::Memory::Resource r{bytes[i], QVP::Memory::Format(kBytes, 16)};
            buf[i] = KX::SampledCurveEventsBuffer::init(r, kRoom);
            ASSERT_NE(buf[i], nullptr);
        }
        // a and b, and the same values again for the plain form.
        const uint32_t na = below(20), nb = below(20);
        for (uint32_t i = 0; i < na + nb; ++i) {
            const KX::SampledCurveEvent e{below(9), below(9), below(9), uniform(0.0f, 1.0f), uniform(0.0f, 1.0f)};
            ASSERT_TRUE(buf[i < na ? 0 : 1]->addSample(e));
        }
        const float weight = uniform(-0.5f, 1.5f);
        const bool inPlace = below(3) == 0;
        KX::SampledCurveEventsBuffer* a = buf[0];
        KX::SampledCurveEventsBuffer* b = buf[1];
        std::memcpy(bytes[3], bytes[0], kBytes);
        KX::SampledCurveEventsBuffer* aCopy = reinterpret_cast<KX::SampledCurveEventsBuffer*>(bytes[3]);
        KX::SampledCurveEventsBuffer* fast = inPlace ? a : buf[2];
        const bool got = fast->combine(a, b, weight);
        // The plain form on copies: a's copy is its own output when in place.
        alignas(16) uint8_t plainBytes[kBytes];
        QVP::Memory::Resource pr{plainBytes, QVP::Memory::Format(kBytes, 16)};
        KX::SampledCurveEventsBuffer* plain = inPlace ? aCopy : KX::SampledCurveEventsBuffer::init(pr, kRoom);
        const bool want = modelCombine(plain, aCopy, b, weight);
        ASSERT_EQ(got, want) << "round " << round;
        ASSERT_EQ(fast->getNumSamples(), plain->getNumSamples()) << "round " << round;
        for (uint32_t i = 0; i < fast->getNumSamples(); ++i) {
            const KX::SampledCurveEvent& x = fast->getSample(i);
            const KX::SampledCurveEvent& y = plain->getSample(i);
            ASSERT_EQ(x.m_sourceEventUserData, y.m_sourceEventUserData) << "round " << round << " sample " << i;
            ASSERT_EQ(bits(x.m_value), bits(y.m_value)) << "round " << round << " sample " << i;
            ASSERT_EQ(bits(x.m_blendWeight), bits(y.m_blendWeight)) << "round " << round << " sample " << i;
        }
    }
}

} // namespace

// A track whose tail names the slot the pool hands out next (stale, as only
// damaged data has it): the added event must end the list, as it always did,
// not link to itself.
TEST_F(DurationModel, AStaleTailNeverLinksTheNewEventToItself)
{
    auto [fast, plain] = pools(4);
    EventTrackDuration a{}, b{};
    EventDuration v{};
    v.m_syncEventSpaceStartPoint = 0.25f;
    for (auto [t, pool] : {std::pair{&a, fast}, std::pair{&b, plain}}) {
        t->init();
        t->m_pool = pool;
        ASSERT_NE(modelAddEventSorted(*t, v, nullptr), nullptr);
        t->m_eventsListTail = 1; // the next slot
    }
    v.m_syncEventSpaceStartPoint = 0.5f;
    const EventDuration* added = a.addEventSorted(v);
    ASSERT_NE(added, nullptr);
    ASSERT_NE(modelAddEventSorted(b, v, nullptr), nullptr);
    EXPECT_EQ(added->m_next, -1);
    expectSamePools(a, b, "stale tail");
}

} // namespace duration_model_test
