/*
 * Checks the stored discrete and curve tracks and the buffers that collect what they yield. Tracks
 * are written as byte records and must pass locate before their events are read. Discrete tracks
 * tell which events a time or a step meets, curve tracks give a value interpolated between keys.
 * Triggered events and curve samples each have a buffer that is filled, combined with weights and
 * searched from a given index.
 */
#include "KxRecordWriters.h"

#include "QVAllocator.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace event_track_test {

namespace {

using kxtest::EventWords;
using kxtest::StoredBytes;

// track points into bytes, so it needs this object alive. A temporary lasts to the end of the full
// expression, which is enough for a chained validate call.
struct DiscreteTrack {
    StoredBytes bytes;
    KX::EventTrackDefDiscrete* track;
};

DiscreteTrack discrete(const std::vector<EventWords>& events, uint32_t user = 0)
{
    DiscreteTrack t{kxtest::writeEventTrack(user, events, "track"), nullptr};
    t.track = reinterpret_cast<KX::EventTrackDefDiscrete*>(t.bytes.data());
    EXPECT_TRUE(t.track->locate(t.bytes.size));
    return t;
}

TEST(DiscreteEventTrack, EventIndexAndValidation)
{
    // The second argument of getEventIndex is where the search begins: 0.3 gives 1 from index 0
    // but 2 from index 2, although event 2 starts only at 0.5. An index equal to the event count
    // gives kNone, as does a time before the first event or past the last.
    DiscreteTrack t = discrete({{0.0f, 0.25f, 1}, {0.25f, 0.25f, 2}, {0.5f, 0.5f, 3}});
    EXPECT_STREQ(t.track->getName(), "track");
    EXPECT_TRUE(t.track->validate());
    EXPECT_EQ(t.track->getEventIndex(0.25f, 0), 0u) << "the end of an event belongs to it";
    EXPECT_EQ(t.track->getEventIndex(0.3f, 0), 1u);
    EXPECT_EQ(t.track->getEventIndex(0.3f, 2), 2u);
    EXPECT_EQ(t.track->getEventIndex(0.3f, 3), KX::EventTrackDefDiscrete::kNone);
    EXPECT_EQ(t.track->getEventIndex(1.5f, 0), KX::EventTrackDefDiscrete::kNone);
    // These events end at 0.75 and leave the rest up to 1 uncovered, so validate refuses them.
    EXPECT_FALSE(discrete({{0.0f, 0.25f, 0}, {0.25f, 0.25f, 0}, {0.5f, 0.25f, 0}}).track->validate());
    EXPECT_FALSE(discrete({}).track->validate());
    DiscreteTrack late = discrete({{0.5f, 0.5f, 0}});
    EXPECT_EQ(late.track->getEventIndex(0.2f, 0), KX::EventTrackDefDiscrete::kNone);
}

TEST(DiscreteEventTrack, SearchesOverOneStep)
{
    struct Case {
        const char* name;
        std::vector<EventWords> events;
        float time;
        bool backwards;
        float delta;
        bool loop;
        float rangeStart, rangeEnd;
        std::vector<uint32_t> found; // user data of the events passed, in order
    };
    const std::vector<EventWords> quarters = {{0.25f, 0.25f, 25}, {0.5f, 0.25f, 50}, {0.75f, 0.25f, 75}};
    const std::vector<EventWords> two = {{0.1f, 0.4f, 10}, {0.5f, 0.6f, 50}};
    // Start times decide. A forward step takes starts from time up to but not including time +
    // delta; a backward one includes the starting time. Going back 0.6 from 0.05 with looping
    // reaches 0.45 on the lap before, so it finds 0.5 but not 0.1. A forward step of 1.5 covers
    // one lap and then 0 to 0.5, so 10 appears twice while 50, exactly at the end, does not.
    const Case cases[] = {
        {"gaps are strict: the event at time + delta is not passed", quarters, 0.25f, false, 0.25f, false, 0, 1, {25}},
        {"forward over two", quarters, 0.2f, false, 0.5f, false, 0, 1, {25, 50}},
        {"loop wraps past the range end", two, 0.9f, false, 0.3f, true, 0, 1, {10}},
        {"no wrap without looping", two, 0.9f, false, 0.3f, false, 0, 1, {}},
        {"backward from an event start finds it", {{0.5f, 0.5f, 5}}, 0.5f, true, 0.1f, false, 0, 1, {5}},
        {"backward passes in reverse order", quarters, 0.8f, true, 0.5f, false, 0, 1, {75, 50}},
        {"backward wraps when looping", two, 0.05f, true, 0.6f, true, 0, 1, {50}},
        {"backward wraps and goes on", two, 0.05f, true, 1.0f, true, 0, 1, {50, 10}},
        {"backward stops at the range start", two, 0.05f, true, 0.6f, false, 0, 1, {}},
        {"events outside the range are never found", quarters, 0.0f, false, 1.0f, true, 0.8f, 1.0f, {}},
        {"a large looping step passes events again", two, 0.0f, false, 1.5f, true, 0, 1, {10, 50, 10}},
        {"range narrows the events", quarters, 0.3f, false, 0.5f, false, 0.3f, 0.6f, {50}},
    };
    for (const Case& c : cases) {
        DiscreteTrack t = discrete(c.events);
        const KX::EventDefDiscrete* out[8];
        const uint32_t n =
            t.track->findEventsBetweenTimes(c.time, c.backwards, c.delta, c.loop, out, 8, c.rangeStart, c.rangeEnd);
        std::vector<uint32_t> got;
        for (uint32_t i = 0; i < n; ++i)
            got.push_back(out[i]->m_userData);
        EXPECT_EQ(got, c.found) << c.name;
    }
    DiscreteTrack t = discrete(two);
    const KX::EventDefDiscrete* out[2];
    // A step of 100 laps would pass 200 events; the search stops once the two slots are full.
    EXPECT_EQ(t.track->findEventsBetweenTimes(0.0f, false, 100.0f, true, out, 2, 0, 1), 2u) << "bounded by the output";
}

TEST(DiscreteEventTrack, FirstAndLastInRange)
{
    DiscreteTrack t = discrete({{0.1f, 0.2f, 0}, {0.3f, 0.2f, 0}, {0.5f, 0.2f, 0}, {0.7f, 0.3f, 0}});
    int32_t first = 9, last = 9;
    // Only start times count, and both range ends are included. Event 0 is left out here although
    // it lasts until 0.3, and 0.8 to 0.9 below finds nothing although event 3 is still running.
    // Then both outputs are set to -1.
    t.track->findFirstAndLastEventsInRange(first, last, 0.2f, 0.6f);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    t.track->findFirstAndLastEventsInRange(first, last, 0.3f, 0.3f);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    t.track->findFirstAndLastEventsInRange(first, last, 0.8f, 0.9f);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
}

TEST(DiscreteEventTrack, LocateRefusesRecordsThatPointOutside)
{
    const StoredBytes good = kxtest::writeEventTrack(3, {{0, 0.5f, 1}, {0.5f, 0.5f, 2}}, "steps");
    struct Case {
        const char* what;
        uint32_t at;
        uint32_t value;
    };
    // Each row damages one word of a fresh copy: the event count at 0, the name offset at 8 or the
    // events offset at 16. The huge count matters because 0x40000000 events of 12 bytes make 3 *
    // 2^32, which is 0 in 32 bits and would slip through a bounds check done at that width.
    const Case cases[] = {
        {"event count past the end", 0, 5},    {"events offset past the end", 16, 100}, {"events misaligned", 16, 21},
        {"name offset past the end", 8, 1000}, {"events overlap the header", 16, 4},    {"huge count", 0, 0x40000000},
    };
    for (const Case& c : cases) {
        StoredBytes bad = good;
        bad.put(c.at, c.value);
        EXPECT_FALSE(reinterpret_cast<KX::EventTrackDefDiscrete*>(bad.data())->locate(bad.size)) << c.what;
    }
    StoredBytes unterminated = good;
    // The name starts at 44, after a 20-byte header and two 12-byte events. Filling from there on
    // removes its terminator, so reading the name would run past the record.
    std::memset(unterminated.data() + 44, 'x', unterminated.size - 44);
    EXPECT_FALSE(reinterpret_cast<KX::EventTrackDefDiscrete*>(unterminated.data())->locate(unterminated.size));
    StoredBytes ok = good;
    EXPECT_FALSE(reinterpret_cast<KX::EventTrackDefDiscrete*>(ok.data())->locate(19));
    ASSERT_TRUE(reinterpret_cast<KX::EventTrackDefDiscrete*>(ok.data())->locate(ok.size));
    EXPECT_EQ(ok.bytes(), good.bytes()) << "locating leaves the stored bytes";
}

TEST(TriggeredEvents, BufferLayoutCombineAndSearch)
{
    // The header takes 8 bytes and an event 16: 8 + 3 * 16 = 56.
    EXPECT_EQ(KX::TriggeredDiscreteEventsBuffer::getMemoryRequirements(3), QVP::Memory::Format(56, 4));
    QVP::Memory::init();
    QVP::HeapAllocator heap;
    auto* a = KX::TriggeredDiscreteEventsBuffer::create(&heap, 2);
    auto* b = KX::TriggeredDiscreteEventsBuffer::create(&heap, 3);
    auto* both = KX::TriggeredDiscreteEventsBuffer::create(&heap, 5);
    auto* small = KX::TriggeredDiscreteEventsBuffer::create(&heap, 4);
    ASSERT_TRUE(a && b && both && small);
    EXPECT_EQ(a->m_triggeredEvents.m_offset, 8u);
    for (uint32_t i = 0; i < 2; ++i)
        a->getEvent(i) = {1, 10, 100 + i, 1.0f};
    for (uint32_t i = 0; i < 3; ++i)
        b->getEvent(i) = {2, 20, 200 + i, 1.0f};
    // The weight goes to the first buffer and the remainder to the second: a's events get 0.25 and
    // b's 1 - 0.25 = 0.75. Those of a come first, so b's start at index 2, which the searches
    // below rely on.
    ASSERT_TRUE(both->combine(a, b, 0.25f));
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(both->getEvent(i).m_blendWeight, i < 2 ? 0.25f : 0.75f) << i;
    EXPECT_FALSE(small->combine(a, b, 0.5f)) << "five events do not fit in four";
    EXPECT_EQ(both->findIndexOfEventWithSourceEventUserData(0, 201), 3);
    EXPECT_EQ(both->findIndexOfEventWithSourceEventTrackUserData(1, 20), 2);
    EXPECT_EQ(both->findIndexOfEventWithSourceEventTrackRuntimeID(3, 1), -1);
    EXPECT_EQ(both->findIndexOfEventWithSourceEventUserData(5, 100), -1);
    // fillAt returns the index after the last event written, ready to be the next start. A source
    // that does not fit whole leaves the start index unchanged.
    EXPECT_EQ(small->fillAt(0, a), 2u);
    EXPECT_EQ(small->fillAt(2, b), 2u) << "three more do not fit";
    EXPECT_EQ(small->fillAt(2, a), 4u);

    std::vector<uint8_t> out(both->getOutputBufferSize());
    // The output is a 4-byte count and the events, 4 + 5 * 16 = 84, without the rest of the
    // in-memory header.
    EXPECT_EQ(out.size(), 84u);
    both->copyToOutputBuffer(out.data());
    uint32_t count;
    std::memcpy(&count, out.data(), 4);
    EXPECT_EQ(count, 5u);
    // The buffer is relocatable as bytes.
    std::vector<uint32_t> moved(both->getMemoryRequirements(5).size / 4);
    std::memcpy(moved.data(), both, moved.size() * 4);
    auto* m = reinterpret_cast<KX::TriggeredDiscreteEventsBuffer*>(moved.data());
    ASSERT_TRUE(m->locate(uint32_t(moved.size() * 4)));
    EXPECT_EQ(m->getEvent(4).m_sourceEventUserData, 202u);
    for (auto* p : {a, b, both, small})
        heap.memFree(p);
    QVP::Memory::shutdown();
}

struct CurveTrack {
    StoredBytes bytes;
    KX::EventTrackDefCurve* track;
};

// The three words of an entry are read here as time, value and user data, not as start, duration
// and user data.
CurveTrack curve(const std::vector<EventWords>& keys)
{
    CurveTrack t{kxtest::writeEventTrack(77, keys, "curve"), nullptr};
    t.track = reinterpret_cast<KX::EventTrackDefCurve*>(t.bytes.data());
    EXPECT_TRUE(t.track->locate(t.bytes.size));
    return t;
}

TEST(CurveEventTrack, ValuesAndHeadingKeys)
{
    struct Case {
        const char* name;
        std::vector<EventWords> keys;
        float t;
        float value;
        int headingKey; // index, -1 for null
    };
    // Outside the keys the curve runs to 0 at both ends of the clip. With one key of 2 at 0.5, the
    // value at 0.25 is 2 * 0.25 / 0.5 = 1. A key at time 0 keeps its value there, but a key at
    // time 1 still yields 0 at time 1. The heading key is the next one, or the last once all are
    // passed.
    const Case cases[] = {
        {"rising to the only key", {{0.5f, 2, 1}}, 0.25f, 1.0f, 0},
        {"at the key", {{0.5f, 2, 1}}, 0.5f, 2.0f, 0},
        {"falling after the last key", {{0.5f, 2, 1}}, 0.75f, 1.0f, 0},
        {"zero at the end", {{0.5f, 2, 1}}, 1.0f, 0.0f, 0},
        {"between two keys", {{0.25f, 1, 1}, {0.75f, 3, 2}}, 0.5f, 2.0f, 1},
        {"key at zero", {{0.0f, 5, 1}}, 0.0f, 5.0f, 0},
        {"falling from a key at zero", {{0.0f, 5, 1}}, 0.5f, 2.5f, 0},
        {"rising to a key at one", {{1.0f, 4, 1}}, 0.5f, 2.0f, 0},
        {"empty last segment", {{1.0f, 4, 1}}, 1.0f, 0.0f, 0},
        {"no keys", {}, 0.5f, 0.0f, -1},
    };
    for (const Case& c : cases) {
        CurveTrack t = curve(c.keys);
        EXPECT_FLOAT_EQ(t.track->getValueAtTime(c.t), c.value) << c.name;
        const KX::EventDefCurve* k = t.track->getEventAtTime(c.t);
        EXPECT_EQ(k ? int(k - t.track->getEvents()) : -1, c.headingKey) << c.name;
    }
}

TEST(CurveEventTrack, SampleBufferAddCombineAndSearch)
{
    EXPECT_EQ(KX::SampledCurveEventsBuffer::getMemoryRequirements(2), QVP::Memory::Format(52, 4));
    CurveTrack t = curve({{0.25f, 1, 11}, {0.75f, 3, 22}});
    CurveTrack empty = curve({});
    std::vector<uint32_t> m1(64), m2(64), m3(64);
    QVP::Memory::Resource r1{reinterpret_cast<uint8_t*>(m1.data()), {256, 4}};
    QVP::Memory::Resource r2{reinterpret_cast<uint8_t*>(m2.data()), {256, 4}};
    QVP::Memory::Resource r3{reinterpret_cast<uint8_t*>(m3.data()), {256, 4}};
    // The buffers are built inside the vectors' memory, which has to outlive them. Three samples
    // need 12 + 3 * 20 = 72 of the 256 bytes.
    auto* a = KX::SampledCurveEventsBuffer::init(r1, 1);
    auto* b = KX::SampledCurveEventsBuffer::init(r2, 2);
    auto* c = KX::SampledCurveEventsBuffer::init(r3, 3);
    ASSERT_TRUE(a->sampleCurveTrackAndAddToBuffer(t.track, 0.5f, 9));
    EXPECT_FALSE(a->sampleCurveTrackAndAddToBuffer(t.track, 0.5f, 9)) << "full";
    EXPECT_EQ(a->getSample(0).m_sourceEventUserData, 22u);
    EXPECT_EQ(a->getSample(0).m_sourceTrackUserData, 77u);
    EXPECT_FLOAT_EQ(a->getSample(0).m_value, 2.0f);
    ASSERT_TRUE(b->sampleCurveTrackAndAddToBuffer(t.track, 0.0f, 4));
    // A track without keys still takes up a sample, with a marker in place of the event's user
    // data.
    ASSERT_TRUE(b->sampleCurveTrackAndAddToBuffer(empty.track, 0.5f, 5));
    EXPECT_EQ(b->getSample(1).m_sourceEventUserData, KX::SampledCurveEventsBuffer::kNoEventUserData);
    ASSERT_TRUE(c->combine(a, b, 1.0f));
    EXPECT_EQ(c->getNumSamples(), 3u);
    EXPECT_FLOAT_EQ(c->getSample(0).m_blendWeight, 1.0f);
    EXPECT_FLOAT_EQ(c->getSample(2).m_blendWeight, 0.0f);
    EXPECT_FALSE(c->add(a)) << "no room left";
    // 0xFFFFFFFF means no filter on that field. Values that are given must all match: 11 alone is
    // found at 1, but 78 with 11 finds nothing because the track's user data is 77.
    EXPECT_EQ(c->findIndexOfSampleWithSourceUserData(1, 0xFFFFFFFF, 0xFFFFFFFF), 1);
    EXPECT_EQ(c->findIndexOfSampleWithSourceUserData(3, 0xFFFFFFFF, 0xFFFFFFFF), -1);
    EXPECT_EQ(c->findIndexOfSampleWithSourceUserData(0, 0xFFFFFFFF, 11), 1);
    EXPECT_EQ(c->findIndexOfSampleWithSourceUserData(0, 77, 0xFFFFFFFF), 0);
    EXPECT_EQ(c->findIndexOfSampleWithSourceUserData(0, 78, 11), -1);
    EXPECT_EQ(c->findIndexOfSampleWithSourceEventTrackRuntimeID(0, 5), 2);
    EXPECT_EQ(c->findIndexOfSampleWithSourceEventUserData(0, 11), 1);
    EXPECT_EQ(c->getOutputBufferSize(), 64u);
}

} // namespace

} // namespace event_track_test
