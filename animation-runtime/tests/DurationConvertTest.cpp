/*
 * Checks the steps before and after a blend: turning stored events, given as fractions of a
 * source, into spans in sync-event space, repeating a track to fill a larger space, and reading
 * values from a set at a position. Stored events are start, length and user data, while expected
 * ones are user data, start, mid point, length and weight. The tests share one pattern for
 * failure: running out of events, tracks or sample room returns false and leaves what did fit in
 * place. Tracks draw their events from a pool that is handed to them or belongs to their set, and
 * a bare track is set up with init before use.
 */
#include "KxDurationFixture.h"

#include "kxEventTrackCurve.h"

#include <cmath>
#include <limits>

namespace duration_convert_test {

namespace {

using KX::EventTrackDuration;
using kxtest::DurationValues;

// Keeps the stored bytes together with the typed pointer into them. The pointer holds only while
// those bytes stay in place, so the struct has to outlive every conversion that reads def.
struct StoredDef {
    kxtest::StoredBytes bytes;
    const KX::EventTrackDefDuration* def = nullptr;
};

StoredDef storedDef(uint32_t userData, const std::vector<kxtest::EventWords>& events)
{
    StoredDef s{kxtest::writeEventTrack(userData, events, "dur"), nullptr};
    auto* d = reinterpret_cast<KX::EventTrackDefDuration*>(s.bytes.data());
    // The bytes have to pass locate before the definition is read through the pointer.
    EXPECT_TRUE(d->locate(s.bytes.size));
    s.def = d;
    return s;
}

class DurationConvert : public kxtest::DurationFixture {};

TEST_F(DurationConvert, StoredEventsIntoSyncEventSpace)
{
    struct Case {
        const char* name;
        float clipStart, clipRange;
        bool loop;
        std::vector<kxtest::EventWords> stored;
        std::vector<DurationValues> want;
    };
    // With four equal sync events a fraction of the clip times 4 is the position. An event from
    // 0.25 over the whole source starts at 1; looping, it has length 4 and its mid point is 1 + 2
    // = 3, while without looping it ends at 4 and has length 3. In a window the fraction is taken
    // inside it first: 0.1 to 0.3 cut to the window [0.2, 0.7] covers 0 to 0.2 of the clip, so
    // positions 0 to 0.8. The event from 0.9 with length 0.8 wraps round to 0.7 and so covers
    // [0.2, 0.5] whole.
    const Case cases[] = {
        {"whole clip, looping: length N", 0, 1, true, {{0.25f, 1.0f, 7}}, {{7, 1, 3, 4, 1}}},
        {"whole clip, not looping: pos(1) - pos(start)", 0, 1, false, {{0.25f, 1.0f, 7}}, {{7, 1, 2.5f, 3, 1}}},
        {"whole clip, not looping: N minus a short rest", 0, 1, false, {{0.75f, 1.0f, 7}}, {{7, 3, 0.5f, 3, 1}}},
        {"a 32-bit 0.9999 is not the whole clip", 0, 1, true, {{0.25f, 0.9999f, 7}}, {{7, 1, 2.9998f, 3.9996f, 1}}},
        {"inside the clip, sorted by start",
         0,
         1,
         true,
         {{0.5f, 0.25f, 1}, {0.125f, 0.125f, 2}},
         {{2, 0.5f, 0.75f, 0.5f, 1}, {1, 2, 2.5f, 1, 1}}},
        {"running over the end of a looping clip wraps", 0, 1, true, {{0.875f, 0.25f, 3}}, {{3, 3.5f, 0, 1, 1}}},
        {"running over the end of a clip that stops is cut there",
         0,
         1,
         false,
         {{0.875f, 0.25f, 3}},
         {{3, 3.5f, 3.75f, 0.5f, 1}}},
        {"window [0.2, 0.7]: one cut to the clip's start, one left out",
         0.2f,
         0.5f,
         true,
         {{0.1f, 0.2f, 1}, {0.8f, 0.1f, 2}},
         {{1, 0, 0.4f, 0.8f, 1}}},
        {"window [0.2, 0.5]: an event over the source's end covers it",
         0.2f,
         0.3f,
         true,
         {{0.9f, 0.8f, 5}},
         {{5, 0, 2, 4, 1}}},
        {"window [0.6, 0.8]: one end beyond, one before: left out", 0.6f, 0.2f, true, {{0.9f, 0.6f, 5}}, {}},
        {"an event around the whole window", 0.4f, 0.2f, true, {{0.1f, 0.8f, 6}}, {{6, 0, 2, 4, 1}}},
    };
    const KX::EventTrackSync sync = evenTrack(4);
    for (const Case& c : cases) {
        StoredDef d = storedDef(42, c.stored);
        KX::EventDurationPool* pool = makePool(8);
        EventTrackDuration t;
        t.init();
        // The runtime id comes from the caller and the track's user data from the stored
        // definition, which is why the checks below expect 9 and 42 in each case, also where no
        // event is left.
        EXPECT_TRUE(t.initFromSourceDef(c.clipStart, c.clipRange, d.def, 9, &sync, pool, c.loop)) << c.name;
        expectValues(t, c.want, c.name);
        EXPECT_EQ(t.m_runtimeID, 9u) << c.name;
        EXPECT_EQ(t.m_userData, 42u) << c.name;
        EXPECT_EQ(t.m_numSyncEvents, 4u) << c.name;
    }
}

TEST_F(DurationConvert, SetConversionAndAFullPool)
{
    StoredDef a = storedDef(1, {{0.0f, 0.25f, 1}, {0.5f, 0.25f, 2}});
    StoredDef b = storedDef(2, {{0.25f, 0.25f, 3}});
    const KX::EventTrackDefDuration* defs[] = {a.def, b.def};
    // Ids and definitions run in parallel, so the second id goes to the track made from the second
    // definition.
    const uint32_t ids[] = {10, 11};
    const KX::EventTrackSync sync = evenTrack(4);

    KX::EventTrackDurationSet* set = makeSet(2, 3);
    ASSERT_TRUE(set->initFromSourceDef(0, 1, false, 2, defs, &sync, true, ids));
    ASSERT_EQ(set->getNumTracks(), 2u);
    EXPECT_EQ(set->getTrack(1)->m_runtimeID, 11u);
    EXPECT_EQ(set->getTrack(1)->m_numEvents, 1u);

    KX::EventTrackDurationSet* small = makeSet(2, 2);
    EXPECT_FALSE(small->initFromSourceDef(0, 1, false, 2, defs, &sync, true, ids)) << "pool of 2 for 3 events";
    // The two events of the first definition use up the pool, and the third, from the second
    // definition, is the one that finds no room.
    EXPECT_EQ(small->getPool()->m_numEventsUsed, 2u);

    KX::EventTrackDurationSet* oneTrack = makeSet(1, 3);
    EXPECT_FALSE(oneTrack->initFromSourceDef(0, 1, false, 2, defs, &sync, true, ids)) << "room for one track of two";
    EXPECT_EQ(oneTrack->getNumTracks(), 1u);
}

TEST_F(DurationConvert, Repetition)
{
    struct Case {
        const char* name;
        uint32_t k, m, offset;
        bool loop;
        std::vector<DurationValues> source, want;
    };
    // Copies lie K apart and are moved back by the offset. For K 2, M 4 and offset 1 the event at
    // 0.5 falls at -0.5, 1.5 and 3.5. When looping, the one at -0.5 is moved on by 4 to 3.5 and
    // takes the place of the last copy, so two events remain and not three; without looping it
    // keeps only its part from 0 to 0.5. The offset 0xFFFFFFFE is a multiple of 2 and gives the
    // same positions as 0.
    const Case cases[] = {
        {"K 2 onto 5, looping: the last mid point wraps",
         2,
         5,
         0,
         true,
         {{1, 0.5f, 1, 1, 0.5f}},
         {{1, 0.5f, 1, 1, 0.5f}, {1, 2.5f, 3, 1, 0.5f}, {1, 4.5f, 0, 1, 0.5f}}},
        {"K 2 onto 5, not looping: cut at M",
         2,
         5,
         0,
         false,
         {{1, 0.5f, 1, 1, 1}},
         {{1, 0.5f, 1, 1, 1}, {1, 2.5f, 3, 1, 1}, {1, 4.5f, 4.75f, 0.5f, 1}}},
        {"offset, looping: the straddling event moves to the end",
         2,
         4,
         1,
         true,
         {{1, 0.5f, 1, 1, 1}},
         {{1, 1.5f, 2, 1, 1}, {1, 3.5f, 0, 1, 1}}},
        {"offset, not looping: the straddling event is cut at 0",
         2,
         4,
         1,
         false,
         {{1, 0.5f, 1, 1, 1}},
         {{1, 0, 0.25f, 0.5f, 1}, {1, 1.5f, 2, 1, 1}, {1, 3.5f, 3.75f, 0.5f, 1}}},
        {"an offset of whole cycles only",
         2,
         4,
         0xFFFFFFFE,
         true,
         {{1, 0.5f, 1, 1, 1}},
         {{1, 0.5f, 1, 1, 1}, {1, 2.5f, 3, 1, 1}}},
        {"same space",
         4,
         4,
         0,
         true,
         {{1, 0, 0.5f, 1, 1}, {2, 2, 2.5f, 1, 1}},
         {{1, 0, 0.5f, 1, 1}, {2, 2, 2.5f, 1, 1}}},
    };
    for (const Case& c : cases) {
        KX::EventTrackDurationSet* src = makeSet(1, 4);
        addTrack(src, 5, 6, c.k, c.source);
        KX::EventDurationPool* pool = makePool(16);
        EventTrackDuration t;
        t.init();
        EXPECT_TRUE(t.copyRepeat(src->getTrack(0), c.m, pool, c.loop, c.offset)) << c.name;
        expectValues(t, c.want, c.name);
        EXPECT_EQ(t.m_runtimeID, 5u);
        EXPECT_EQ(t.m_userData, 6u);
        EXPECT_EQ(t.m_numSyncEvents, c.m);
    }
}

TEST_F(DurationConvert, RepetitionRefusals)
{
    KX::EventTrackDurationSet* src = makeSet(3, 4);
    EventTrackDuration* empty = addTrack(src, 5, 6, 2, {});
    KX::EventDurationPool* pool = makePool(2);
    EventTrackDuration t;
    t.init();
    // A mark that shows whether a refused call writes the ids. The refusal leaves them alone but
    // has already set the track's pool.
    t.m_runtimeID = 77;
    EXPECT_FALSE(t.copyRepeat(empty, 4, pool, true, 0));
    EXPECT_EQ(t.m_runtimeID, 77u);
    EXPECT_EQ(t.m_pool, pool);

    EventTrackDuration* noSpace = addTrack(src, 5, 6, 0, {{1, 0, 0.5f, 1, 1}});
    EXPECT_FALSE(t.copyRepeat(noSpace, 4, pool, true, 0)) << "a source without sync events";
    EXPECT_EQ(t.getHead(), nullptr);

    // Three copies into a pool of two: the two that fit, and false.
    EventTrackDuration* one = addTrack(src, 5, 6, 1, {{1, 0, 0.5f, 1, 1}});
    EXPECT_FALSE(t.copyRepeat(one, 3, pool, true, 0));
    // Both events of the pool were still there for this call, so the two refusals before it took
    // none.
    EXPECT_EQ(t.m_numEvents, 2u);
}

// Hostile event values and counts never make the walk run long.
TEST_F(DurationConvert, RepetitionIsBounded)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    // Covers NaN, infinities of both signs, a negative length and a start so far below 0 that
    // adding whole cycles cannot bring it back.
    const DurationValues hostile[] = {{1, nan, nan, nan, 1}, {1, -inf, 0, inf, 1}, {1, 0, 0, -inf, 1},
                                      {1, inf, 0, 1, 1},     {1, 0, 0, -5, 1},     {1, -1e30f, 0, 1, 1}};
    for (const DurationValues& v : hostile) {
        KX::EventTrackDurationSet* src = makeSet(1, 1);
        addTrack(src, 5, 6, 1, {v});
        // Offset 1 is the one run without looping; 0 and the largest offset run with it.
        for (uint32_t offset : {0u, 1u, 0xFFFFFFFFu}) {
            KX::EventDurationPool* pool = makePool(64);
            EventTrackDuration t;
            t.init();
            // True is the stronger check here. A walk that kept adding events would empty the pool
            // of 64 and return false, whereas the count below cannot pass the pool's size in any
            // event.
            EXPECT_TRUE(t.copyRepeat(src->getTrack(0), 16, pool, offset != 1, offset));
            EXPECT_LE(t.m_numEvents, 64u);
        }
    }
}

TEST_F(DurationConvert, Sampling)
{
    struct Case {
        const char* name;
        std::vector<float> syncLengths;
        DurationValues event;
        float pos;
        float want;
    };
    // The uneven lengths show that progress is measured in clip time. The event from 0.5 to 1.5
    // runs from 0.05 to 0.1 + 0.2 = 0.3 of the clip, and position 1 is at 0.1, so 0.05 of 0.25 has
    // passed and the value is 1 - 0.2 = 0.8. Measured in sync-event space it would be 0.5.
    const std::vector<float> even = {0.25f, 0.25f, 0.25f, 0.25f};
    const std::vector<float> uneven = {0.1f, 0.4f, 0.1f, 0.4f};
    const Case cases[] = {
        {"at the start", even, {1, 1, 2, 2, 1}, 1.0f, 1.0f},
        {"half way", even, {1, 1, 2, 2, 1}, 2.0f, 0.5f},
        {"three quarters", even, {1, 1, 2, 2, 1}, 2.5f, 0.25f},
        {"outside", even, {1, 1, 2, 2, 1}, 0.5f, 0.0f},
        {"across the end of the cycle", even, {1, 3.5f, 0, 1, 1}, 0.0f, 0.5f},
        {"measured in real time over uneven sync events", uneven, {1, 0.5f, 1, 1, 1}, 1.0f, 0.8f},
    };
    for (const Case& c : cases) {
        const KX::EventTrackSync sync = syncTrack(c.syncLengths);
        KX::EventTrackDurationSet* set = makeSet(1, 1);
        addTrack(set, 5, 6, 4, {c.event});
        KX::SampledCurveEventsBuffer* out = KX::SampledCurveEventsBuffer::create(&mHeap, 4);
        mBlocks.push_back(out);
        // A position is passed as a whole sync event index and the fraction within that event, so
        // 2.5 becomes 2 and 0.5.
        const KX::SyncEventPos pos{uint32_t(std::floor(c.pos)), c.pos - std::floor(c.pos)};
        EXPECT_TRUE(set->sample(out, &pos, &sync, true)) << c.name;
        // One sample is expected even where the position lies outside the event; such an event
        // reports the value 0 and is not left out.
        ASSERT_EQ(out->getNumSamples(), 1u) << c.name;
        const KX::SampledCurveEvent& s = out->getSample(0);
        EXPECT_NEAR(s.m_value, c.want, 1e-5f) << c.name;
        EXPECT_EQ(s.m_sourceTrackRuntimeID, 5u);
        EXPECT_EQ(s.m_sourceTrackUserData, 6u);
        EXPECT_EQ(s.m_sourceEventUserData, 1u);
        EXPECT_EQ(s.m_blendWeight, 1.0f);
    }
}

TEST_F(DurationConvert, SamplingFillsOnlyTheBufferItIsGiven)
{
    const KX::EventTrackSync sync = evenTrack(4);
    KX::EventTrackDurationSet* set = makeSet(2, 3);
    addTrack(set, 5, 6, 4, {{1, 0, 0.5f, 1, 1}, {2, 2, 2.5f, 1, 1}});
    addTrack(set, 7, 8, 4, {{3, 1, 1.5f, 1, 1}});
    KX::SampledCurveEventsBuffer* out = KX::SampledCurveEventsBuffer::create(&mHeap, 2);
    mBlocks.push_back(out);
    // At the adjusted fraction 0.375 (position 1.5): only the second track's event.
    EXPECT_FALSE(set->sample(out, 0.375f, &sync, true)) << "three samples into room for two";
    ASSERT_EQ(out->getNumSamples(), 2u);
    EXPECT_EQ(out->getSample(0).m_value, 0.0f);
    EXPECT_EQ(out->getSample(1).m_value, 0.0f);

    KX::SampledCurveEventsBuffer* room = KX::SampledCurveEventsBuffer::create(&mHeap, 64);
    mBlocks.push_back(room);
    EXPECT_TRUE(set->sample(room, 0.375f, &sync, true));
    ASSERT_EQ(room->getNumSamples(), 3u);
    // The second track's event covers 1 to 2, and position 1.5 is half way through it.
    EXPECT_NEAR(room->getSample(2).m_value, 0.5f, 1e-6f);
    EXPECT_EQ(room->getSample(2).m_sourceTrackRuntimeID, 7u);

    // A track without sync events gives zero samples for each event.
    set->getTrack(1)->m_numSyncEvents = 0;
    // Sampling appends after the samples already there. Without this reset the third sample would
    // still be the 0.5 from the call before.
    room->m_numSamples = 0;
    EXPECT_TRUE(set->sample(room, 0.375f, &sync, true));
    EXPECT_EQ(room->getSample(2).m_value, 0.0f);

    // A set without tracks samples nothing and succeeds at any fraction;
    // without a sync track any set fails.
    KX::EventTrackDurationSet* empty = makeSet(0, 0);
    ASSERT_NE(empty, nullptr);
    // The last two fractions lie outside 0 to 1, which must not matter when there is no track to
    // sample.
    for (const float f : {0.0f, 0.375f, 1.0f, 2.5f, -0.25f}) {
        room->m_numSamples = 0;
        EXPECT_TRUE(empty->sample(room, f, &sync, true)) << f;
        EXPECT_EQ(room->getNumSamples(), 0u) << f;
    }
    EXPECT_FALSE(empty->sample(room, 0.375f, nullptr, true));
    EXPECT_FALSE(set->sample(room, 0.375f, nullptr, true));
}

} // namespace

} // namespace duration_convert_test
