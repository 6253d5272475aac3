// The source event-track sets and the transition definition: stored
// layouts, initial values, locate through the registered functions (every
// track id must name a registered track of the set's kind, every offset
// must lie inside the attribute) and relocation after a copy.
#include "KxTaskFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace KX;

// The helpers reach stored words by byte offset rather than through accessors, so the tests pin
// the layout itself and can damage single fields.
class SourceEventTracksTest : public kxtest::TaskFixture {
protected:
    static uint32_t word(const void* a, uint32_t at)
    {
        uint32_t v;
        std::memcpy(&v, static_cast<const uint8_t*>(a) + at, 4);
        return v;
    }
    static void put(void* a, uint32_t at, uint32_t v) { std::memcpy(static_cast<uint8_t*>(a) + at, &v, 4); }
};

TEST_F(SourceEventTracksTest, LayoutsAndInitialValues)
{
    // Three tracks: 48 fixed bytes, ids to 60, runtime ids to 72, 8-byte pairs to 96 and one more
    // word each to 108, rounded up to 112.
    EXPECT_EQ(AttribDataSourceDurationEventTrackSet::getMemoryRequirements(3).size, 112u);
    EXPECT_EQ(AttribDataSourceDiscreteEventTrackSet::getMemoryRequirements(0).size, 32u);
    EXPECT_EQ(AttribDataSourceCurveEventTrackSet::getMemoryRequirements(2).size, 64u);
    // At 16 bytes a track, 0x10000000 tracks need 0x100000000 bytes, which would wrap to 0 in 32
    // bits before the fixed part is added.
    EXPECT_EQ(AttribDataSourceDiscreteEventTrackSet::getMemoryRequirements(0x10000000).size, 0u)
        << "a size past 32 bits is refused";

    auto* d = AttribDataSourceDurationEventTrackSet::create(heap(), 3, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_type, ATTRIB_TYPE_SOURCE_DURATION_EVENT_TRACKS);
    EXPECT_EQ(word(d, 16), 3u);
    EXPECT_EQ(word(d, 20), 48u) << "tracks";
    EXPECT_EQ(word(d, 24), 72u) << "pairs";
    EXPECT_EQ(word(d, 28), 60u) << "runtime ids";
    EXPECT_EQ(word(d, 32), 96u) << "words";
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(word(d, 48 + 4 * i), 0u);
        EXPECT_EQ(word(d, 60 + 4 * i), 0xFFFFFFFFu);
        EXPECT_EQ(word(d, 96 + 4 * i), 0xFFFFFFFFu);
    }

    auto* c = AttribDataSourceCurveEventTrackSet::create(heap(), 2, 0);
    EXPECT_EQ(word(c, 20), 32u);
    EXPECT_EQ(word(c, 24), 40u);
    EXPECT_EQ(word(c, 28), 48u);
    // Curve sets start their runtime ids at 0, unlike the duration set above, so 0xFFFFFFFF from
    // the next call can only mean an index past the count.
    EXPECT_EQ(c->getRuntimeID(1), 0u);
    EXPECT_EQ(c->getRuntimeID(2), 0xFFFFFFFFu) << "past the count";

    auto* t = AttribDataTransitDef::create(heap(), 0.5f, 2, 0.25f, 1.5f, false, 7, true, 9, true, false, 0);
    EXPECT_EQ(AttribDataTransitDef::getMemoryRequirements().size, 64u);
    // The 7 passed in is dropped when the reversible flag is false; the second transition below
    // passes true and keeps it.
    EXPECT_EQ(t->m_reverseInputCPConnection, 0xFFFF) << "not reversible";
    EXPECT_EQ(word(t, 48), 0u) << "no node-init data";
    EXPECT_EQ(word(t, 36), 9u);
    auto* r = AttribDataTransitDef::create(heap(), 0.5f, 2, 0.25f, 1.5f, true, 7, false, 0, false, false, 0);
    EXPECT_EQ(r->m_reverseInputCPConnection, 7u);
}

TEST_F(SourceEventTracksTest, LocateNeedsRegisteredTracksOfTheRightKindAndOffsetsInside)
{
    // Both tracks have to be registered before any set is located, because locate looks up the
    // stored ids.
    registerTrack(900, Manager::kAsset_EventTrackDiscrete, 1, {{0.5f, 0.0f, 1}});
    registerTrack(901, Manager::kAsset_EventTrackCurve, 1, {{0.5f, 1.0f, 1}});
    const AttribLocateFn locateDiscrete = Manager::getAttribLocateFn(ATTRIB_TYPE_SOURCE_DISCRETE_EVENT_TRACKS);
    const AttribLocateFn locateTransit = Manager::getAttribLocateFn(ATTRIB_TYPE_TRANSIT_DEF);
    ASSERT_NE(locateDiscrete, nullptr);
    ASSERT_NE(locateTransit, nullptr);

    // Stored bytes: what init lays out, with the track ids filled in.
    auto stored = [&](int32_t id) {
        auto* s = AttribDataSourceDiscreteEventTrackSet::create(heap(), 1, 0);
        s->getTrackIDs()[0] = id;
        s->getRuntimeIDs()[0] = 4;
        return s;
    };
    const uint32_t size = AttribDataSourceDiscreteEventTrackSet::getMemoryRequirements(1).size;
    EXPECT_TRUE(locateDiscrete(stored(900), size));
    EXPECT_FALSE(locateDiscrete(stored(901), size)) << "a curve track in a discrete set";
    EXPECT_FALSE(locateDiscrete(stored(999), size)) << "an id nobody registered";
    EXPECT_FALSE(locateDiscrete(stored(900), size - 4)) << "the pairs run past the attribute";
    auto* moved = stored(900);
    // Byte 24 holds the offset of the runtime ids, and 4 points back into the 32 fixed bytes.
    put(moved, 24, 4);
    EXPECT_FALSE(locateDiscrete(moved, size)) << "runtime ids inside the fixed part";
    auto* many = stored(900);
    // At 4 bytes an id, 0x40000000 ids come to 0x100000000 bytes, which is 0 in 32 bits. The check
    // must not be fooled by that.
    put(many, 16, 0x40000000);
    EXPECT_FALSE(locateDiscrete(many, size)) << "a count the bytes cannot hold";
    auto* empty = AttribDataSourceDiscreteEventTrackSet::create(heap(), 0, 0);
    EXPECT_TRUE(locateDiscrete(empty, 32)) << "no tracks, no registry";

    // Located tracks resolve; a copied block is repaired by relocate.
    auto* set = stored(900);
    // Has to succeed before getTrack is used, as it turns the stored id into the track.
    ASSERT_TRUE(locateDiscrete(set, size));
    EXPECT_EQ(set->getTrack(0), KX::Manager::getObjectPtrFromObjectID(900));
    EXPECT_EQ(set->getTrack(1), nullptr);
    alignas(16) uint8_t copy[64] = {};
    std::memcpy(copy, set, size);
    // Wipes the offsets of the track ids and runtime ids, so the reads below succeed only if
    // relocate works them out again.
    put(copy, 20, 0);
    put(copy, 24, 0);
    Manager::getAttribRelocateFn(ATTRIB_TYPE_SOURCE_DISCRETE_EVENT_TRACKS)(reinterpret_cast<AttribData*>(copy));
    const auto* c = reinterpret_cast<const AttribDataSourceDiscreteEventTrackSet*>(copy);
    EXPECT_EQ(c->getTrack(0), set->getTrack(0));
    EXPECT_EQ(c->getRuntimeID(0), 4u);

    // A transition with no node-init data stays without; an offset outside
    // the attribute is refused.
    auto* t = AttribDataTransitDef::create(heap(), 0.5f, 0, 0, 0, false, 0, false, 0, false, false, 0);
    // An offset of 0 means there is no node-init data, so it passes although 0 lies in the fixed
    // part.
    EXPECT_TRUE(locateTransit(t, 64));
    EXPECT_EQ(t->getNodeInitData(), nullptr);
    // Offset 60 starts inside the 64 bytes but leaves only 4 for the data, while 200 starts beyond
    // them; both must fail.
    put(t, 48, 60);
    EXPECT_FALSE(locateTransit(t, 64));
    put(t, 48, 200);
    EXPECT_FALSE(locateTransit(t, 64));
}

} // namespace
