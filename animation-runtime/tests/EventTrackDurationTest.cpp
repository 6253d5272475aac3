/*
 * Checks duration events, which lie on a ring of sync events, first singly for overlap and
 * distance and then as lists kept by tracks. The tracks of a set draw their events from one shared
 * pool and link them in order of start, so list order and pool order can differ. A set lives in a
 * single block that can be packed into a smaller one and moved as bytes, after which relocate()
 * has to run before its lists are walked. The stored track definition at the end is a separate
 * type, located in place from its record.
 */
#include "KxRecordWriters.h"

#include "QVAllocator.h"
#include "kxEventTrackDuration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace event_track_duration_test {

namespace {

using KX::EventDuration;
using KX::EventTrackDuration;
using KX::EventTrackDurationSet;

// Builds an event from its midpoint and length, with the start derived as mid - length / 2 unless
// one is given. A negative start argument means none was given, yet the derived start may be
// negative: ev(0.5, 1.5) starts at -0.25, which is left for the ring arithmetic to wrap.
EventDuration ev(float mid, float length, uint32_t user = 0, float start = -1.0f)
{
    EventDuration e{};
    e.m_userData = user;
    e.m_syncEventSpaceMidPoint = mid;
    e.m_syncEventSpaceDuration = length;
    e.m_syncEventSpaceStartPoint = start >= 0.0f ? start : mid - 0.5f * length;
    e.m_weight = 1.0f;
    e.m_next = -1;
    return e;
}

TEST(DurationEvents, RingTests)
{
    struct Case {
        const char* name;
        EventDuration a, b;
        float range;
        bool overlaps, within;
    };
    // All on a ring of 8. The touching pair spans 1 to 3 and 3 to 5, a gap of 0, and the range has
    // to be greater than the gap to count. The pair across the end spans 6.75 to 8.25 and 7.75 to
    // 9.25, sharing 0.5. The pair that is apart has a gap of 3 either way round, between the tried
    // ranges 2 and 3.5.
    const Case cases[] = {
        {"touching ends do not overlap", ev(2, 2), ev(4, 2), 0.001f, false, true},
        {"touching, zero range", ev(2, 2), ev(4, 2), 0.0f, false, false},
        {"overlap across the ring's end", ev(7.5f, 1.5f), ev(0.5f, 1.5f), 0.0f, true, true},
        {"apart", ev(1, 1), ev(5, 1), 2.0f, false, false},
        {"apart but within range", ev(1, 1), ev(5, 1), 3.5f, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.overlapsWith(&c.b, 8), c.overlaps) << c.name;
        EXPECT_EQ(c.a.withinRange(&c.b, c.range, 8), c.within) << c.name;
    }
    const EventDuration e = ev(3, 2);
    // Distances run from the midpoint 3 to the given position. Position 1 lies behind it, so going
    // forward crosses the ring's end: 1 - 3 + 8 = 6. With the last argument false the crossing is
    // not taken and the ring's length 8 comes back. Going backwards to 5 mirrors this.
    EXPECT_FLOAT_EQ(e.getDistanceToEventPosForward(1.0f, 8, false), 8.0f);
    EXPECT_FLOAT_EQ(e.getDistanceToEventPosForward(1.0f, 8, true), 6.0f);
    EXPECT_FLOAT_EQ(e.getDistanceToEventPosBackwards(5.0f, 8, false), 8.0f);
    EXPECT_FLOAT_EQ(e.getDistanceToEventPosBackwards(5.0f, 8, true), 6.0f);

    // The event spans 2 to 4 with both ends inside, and the remaining part is a share of its
    // length: at 3.5 it is 0.5 / 2 = 0.25.
    struct Pos {
        float pos;
        bool inside;
        float remaining;
    };
    for (const Pos& p :
         {Pos{3, true, 0.5f}, Pos{2, true, 1.0f}, Pos{4, true, 0.0f}, Pos{3.5f, true, 0.25f}, Pos{5, false, 0.0f}}) {
        // Starts at -1 so that the check also proves a miss writes 0 here.
        float remaining = -1;
        EXPECT_EQ(e.liesWithin(p.pos, 8, remaining, true), p.inside) << p.pos;
        EXPECT_FLOAT_EQ(remaining, p.remaining) << p.pos;
    }
}

// Brings up the runtime's memory around each test and owns the sets made through make(), so tests
// never free them.
class DurationSet : public ::testing::Test {
protected:
    void SetUp() override { QVP::Memory::init(); }
    void TearDown() override
    {
        // The blocks are freed while the memory system is still up; shutdown has to come last.
        for (void* b : mBlocks)
            mHeap.memFree(b);
        QVP::Memory::shutdown();
    }
    // The set, its tracks, the pool and the events share one block, so freeing the set's pointer
    // frees them all.
    EventTrackDurationSet* make(uint32_t tracks, uint32_t events)
    {
        EventTrackDurationSet* s = EventTrackDurationSet::create(&mHeap, tracks, events);
        mBlocks.push_back(s);
        return s;
    }
    // Walks the links from the head, so the result shows the order of the list and not that of the
    // pool.
    static std::vector<float> starts(const EventTrackDuration& t)
    {
        std::vector<float> v;
        for (const EventDuration* e = t.getHead(); e; e = t.getNext(e))
            v.push_back(e->m_syncEventSpaceStartPoint);
        return v;
    }
    QVP::HeapAllocator mHeap;
    std::vector<void*> mBlocks;
};

TEST_F(DurationSet, LayoutAndSortedInsertion)
{
    const QVP::Memory::Format f = EventTrackDurationSet::getMemoryRequirements(2, 5);
    // The parts follow each other without padding: the set, its tracks, the pool's header, then
    // the events.
    EXPECT_EQ(f.size, sizeof(EventTrackDurationSet) + 2 * sizeof(EventTrackDuration) + sizeof(KX::EventDurationPool) +
                          5 * sizeof(EventDuration));
    EventTrackDurationSet* set = make(2, 5);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->getNumTracks(), 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(set->m_tracks), reinterpret_cast<uint8_t*>(set) + sizeof(*set));
    EventTrackDuration* t = set->appendTrack();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_pool, set->getPool());
    for (float s : {2.0f, 0.5f, 2.0f, 3.0f, 1.0f})
        ASSERT_NE(t->addEventSorted(ev(s + 0.25f, 0.5f, uint32_t(s * 10), s)), nullptr);
    EXPECT_EQ(starts(*t), (std::vector<float>{0.5f, 1.0f, 2.0f, 2.0f, 3.0f}));
    EXPECT_EQ(t->m_numEvents, 5u);
    // Equal starts keep their order of insertion: the later lands behind.
    const EventDuration* first2 = t->getNext(t->getNext(t->getHead()));
    // Pool slots are handed out in order of insertion, so index 0 is the 2.0 that was added first.
    EXPECT_EQ(set->getPool()->indexOf(first2), 0);
    EXPECT_EQ(t->addEventSorted(ev(4, 1)), nullptr) << "the pool refuses when full";
    EXPECT_EQ(t->m_numEvents, 5u);
    EXPECT_FALSE(t->addToTail(&set->getPool()->m_events[5 - 1] + 1, 5)) << "an index never handed out";

    // Spans 1.0 to 1.5 with user data 10, like the second event in the list. The first event ends
    // at 1.0 and only touches it, so the overlap search has to pass over that one.
    const EventDuration probe = ev(1.25f, 0.5f, 10);
    EXPECT_EQ(t->findEventWithSameUserData(&probe, t->getHead()), t->getNext(t->getHead()));
    EXPECT_EQ(t->findOverlappingEvent(&probe, t->getHead(), 4), t->getNext(t->getHead()));
    EXPECT_EQ(t->findOverlappingEvent(&probe, nullptr, 4), nullptr);
    EXPECT_NE(t->findEventWithSameUserDataAndWithinRange(&probe, t->getHead(), 0.1f, 4), nullptr);
    t->setProcessedFlags(true, t->getHead());
    for (const EventDuration* e = t->getHead(); e; e = t->getNext(e))
        EXPECT_TRUE(e->m_processed);
    EXPECT_NE(set->appendTrack(), nullptr);
    EXPECT_EQ(set->appendTrack(), nullptr) << "two tracks at most";
}

// Adding at the end when the event starts no earlier than the last, and
// walking on from a hint, must put every event where a walk from the head
// puts it: in front of the first event that starts strictly later. The model
// is that walk over a plain list, fed runs of rising starts broken by drops,
// repeats and NaN, with hints from the event added last, an arbitrary event
// of the track, or none.
TEST_F(DurationSet, SortedInsertionMatchesAWalkFromTheHead)
{
    // A fixed seed makes the rounds repeatable on one platform.
    std::srand(7);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (int round = 0; round < 200; ++round) {
        const uint32_t count = 1 + uint32_t(std::rand() % 40);
        EventTrackDurationSet* set = make(1, count);
        ASSERT_NE(set, nullptr);
        EventTrackDuration* t = set->appendTrack();
        ASSERT_NE(t, nullptr);
        std::vector<std::pair<float, uint32_t>> model; // start, user data
        std::vector<const EventDuration*> added;
        float next = float(std::rand() % 8);
        for (uint32_t i = 0; i < count; ++i) {
            // One draw in ten gives NaN and one a jump to anywhere; the rest rise by 0, 0.5 or 1.
            // The two exceptions leave next alone, so the rising run carries on after them.
            const int r = std::rand() % 10;
            float start = next;
            if (r == 0)
                start = nan;
            else if (r == 1)
                start = float(std::rand() % 16) * 0.5f; // anywhere, often a repeat
            else
                next += float(std::rand() % 3) * 0.5f;
            const int h = std::rand() % 3;
            const EventDuration* hint = h == 0 || added.empty() ? nullptr
                                        : h == 1                ? added.back()
                                                                : added[std::size_t(std::rand()) % added.size()];
            EventDuration values = ev(0, 0.25f, i);
            values.m_syncEventSpaceStartPoint = start; // ev() would turn NaN into a default
            const EventDuration* e = t->addEventSorted(values, hint);
            ASSERT_NE(e, nullptr);
            added.push_back(e);
            auto at = model.begin();
            // Written as a negated "greater" for the sake of NaN: a NaN start walks to the end of
            // the list, and a NaN already in the list never stops the walk.
            while (at != model.end() && !(at->first > start))
                ++at;
            model.insert(at, {start, i});
        }
        // Compares user data and not starts, since NaN never equals itself and repeated starts
        // could not be told apart.
        std::vector<uint32_t> got, want;
        for (const EventDuration* e = t->getHead(); e; e = t->getNext(e))
            got.push_back(e->m_userData);
        for (const auto& m : model)
            want.push_back(m.second);
        ASSERT_EQ(got, want) << "round " << round;
        ASSERT_EQ(t->m_numEvents, count);
    }
}

TEST_F(DurationSet, CopyPackAndRelocate)
{
    EventTrackDurationSet* set = make(3, 8);
    EventTrackDuration* a = set->appendTrack();
    EventTrackDuration* b = set->appendTrack();
    a->m_runtimeID = 1;
    b->m_runtimeID = 2;
    b->m_userData = 22;
    b->m_numSyncEvents = 4;
    a->addEventSorted(ev(1, 1, 5));
    // An event taken from the pool that belongs to no track.
    set->getPool()->takeEvent();
    b->addEventSorted(ev(3, 1, 6));
    b->addEventSorted(ev(2, 1, 7));
    b->getHead()->m_processed = true;

    // Counts what is in use and not what was reserved or taken: two tracks of three, and the 1 + 2
    // events linked in them, without the stray one.
    const QVP::Memory::Format packedFormat = set->getPackedMemoryRequirements();
    EXPECT_EQ(packedFormat, EventTrackDurationSet::getMemoryRequirements(2, 3));
    // Words of 8 bytes give the block its alignment, and the extra one covers a size that 8 does
    // not divide.
    std::vector<uint64_t> memory(packedFormat.size / 8 + 1);
    QVP::Memory::Resource r{reinterpret_cast<uint8_t*>(memory.data()), packedFormat};
    EventTrackDurationSet* packed = set->copyAndPack(r);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(packed->m_maxNumTracks, 2u);
    EXPECT_EQ(packed->getPool()->m_numEventsMax, 3u) << "stray pool events are dropped";
    EXPECT_EQ(packed->getTrack(1)->m_userData, 22u);
    EXPECT_EQ(packed->getTrack(1)->m_numSyncEvents, 4u);
    EXPECT_EQ(starts(*packed->getTrack(1)), (std::vector<float>{1.5f, 2.5f}));
    EXPECT_FALSE(packed->getTrack(1)->getHead()->m_processed) << "processed flags are not copied";

    // The packed block moves as bytes and is repaired by relocate.
    std::vector<uint64_t> moved(memory);
    auto* m = reinterpret_cast<EventTrackDurationSet*>(moved.data());
    // Until this runs, the copy's pointers still lead into the packed block it was copied from.
    // That block is still alive, so the checks compare addresses and not only contents.
    m->relocate();
    EXPECT_EQ(m->getTrack(0)->m_pool, m->getPool());
    EXPECT_EQ(reinterpret_cast<uint8_t*>(m->getPool()->m_events),
              reinterpret_cast<uint8_t*>(m->getPool()) + sizeof(KX::EventDurationPool));
    EXPECT_EQ(starts(*m->getTrack(1)), (std::vector<float>{1.5f, 2.5f}));
    EXPECT_EQ(m->getTrack(0)->getHead()->m_userData, 5u);

    QVP::Memory::Resource tooSmall{reinterpret_cast<uint8_t*>(memory.data()), {packedFormat.size - 1, 8}};
    EXPECT_EQ(set->copyAndPack(tooSmall), nullptr);

    // Copying a track into a pool without room refuses instead of writing past it.
    EventTrackDurationSet* tiny = make(1, 1);
    EventTrackDuration* dest = tiny->appendTrack();
    // Two events meet room for one: the first is copied, the second is refused, and the counts
    // below stay at 1.
    EXPECT_FALSE(b->copy(*dest));
    EXPECT_EQ(dest->m_numEvents, 1u);
    EXPECT_EQ(tiny->getPool()->m_numEventsUsed, 1u);
}

TEST(DurationEventTrackDef, LocatesLikeTheOtherTracks)
{
    kxtest::StoredBytes s = kxtest::writeEventTrack(9, {{0.25f, 0.5f, 3}}, "dur");
    auto* t = reinterpret_cast<KX::EventTrackDefDuration*>(s.data());
    ASSERT_TRUE(t->locate(s.size));
    EXPECT_EQ(t->getEvent(0).m_userData, 3u);
    EXPECT_STREQ(t->getName(), "dur");
    // Overwrites the event count at the start of the record, which now claims 3 events where only
    // one was written.
    s.put<uint32_t>(0, 3);
    EXPECT_FALSE(t->locate(s.size));
}

} // namespace

} // namespace event_track_duration_test
