/*
 * Checks value, array and event attributes from creation to use in moved memory. The fixture owns
 * a heap and frees what the tests hand to its keep functions, so a test can stop early without
 * leaking those attributes. Layout checks pin sizes and offsets, while the registration test
 * fetches create, copy and locate functions by type id. The later tests copy whole records to
 * another address, call relocate, and then read through the accessors to show that the inner data
 * is found in the new block.
 */
#include "KxTestHost.h"

#include "kxAttribDataArrays.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataValues.h"
#include "kxAttribRegistration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace attrib_values_test {

namespace {

using kxtest::RuntimeTest;
using QVP::Memory;

// Measures the distance in bytes from the start of a live object to one of its fields. The field
// must lie inside that same object, or the result means nothing.
template <typename T> uint32_t offsetIn(const T* a, const void* field)
{
    return uint32_t(static_cast<const uint8_t*>(field) - reinterpret_cast<const uint8_t*>(a));
}

class ValueAttribs : public RuntimeTest {
protected:
    // gtest also calls this after a failed ASSERT, so kept attributes are released then too. They
    // are freed before the base fixture is taken down.
    void TearDown() override
    {
        for (void* p : mMade)
            mHeap.memFree(p);
        RuntimeTest::TearDown();
    }
    // Hands the pointer straight back so that a create call can be wrapped in place. Keep each
    // pointer just once, since an entry listed twice would be freed twice.
    template <typename T> T* keep(T* p)
    {
        mMade.push_back(p);
        return p;
    }
    // Create calls without values return a handle, so this overload records the attribute inside
    // it. The result has the base type, and callers must cast it to the type they created.
    KX::AttribData* keep(KX::AttribDataHandle h) { return keep(h.m_attribData); }
    QVP::HeapAllocator mHeap;
    // Holds the pointers to free, all of which must have come from mHeap.
    std::vector<void*> mMade;
};

// The create calls that take no value choose one themselves, and it isn't always zero: a bool
// starts as true, and a four-part vector has a w of 1.
TEST_F(ValueAttribs, DefaultsOfTheValueLessCreate)
{
    auto* b = static_cast<KX::AttribDataBool*>(keep(KX::AttribDataBool::create(&mHeap)));
    EXPECT_TRUE(b->getValue());
    EXPECT_EQ(b->m_refCount, 0);
    EXPECT_EQ(b->m_allocator, &mHeap);
    EXPECT_EQ(static_cast<KX::AttribDataFloat*>(keep(KX::AttribDataFloat::create(&mHeap)))->m_value, 0.0f);
    auto* v4 = static_cast<KX::AttribDataVector4*>(keep(KX::AttribDataVector4::create(&mHeap)));
    EXPECT_EQ(v4->m_value.w, 1.0f);
    EXPECT_EQ(v4->m_value.x, 0.0f);
    auto* t = static_cast<KX::AttribDataTransform*>(keep(KX::AttribDataTransform::create(&mHeap)));
    EXPECT_EQ(t->m_att.w, 1.0f);
    auto* sync = static_cast<KX::AttribDataUpdateSyncEventPlaybackPos*>(
        keep(KX::AttribDataUpdateSyncEventPlaybackPos::create(&mHeap)));
    EXPECT_EQ(sync->m_isAbs, 1);
    auto* vel = keep(KX::AttribDataVelocity::create(&mHeap, QVP::Vector3(1, 0, 0), QVP::Vector3(0, 1, 0), 3));
    // The literal pins the number itself, because stored records carry the type id and renumbering
    // the enum would make them unreadable.
    EXPECT_EQ(vel->m_type, 16);
    EXPECT_STREQ(vel->getAttribTypeName(), "ATTRIB_TYPE_VELOCITY");
    // The argument order is the reverse of the memory order: reversed comes first in the call, yet
    // it lies at offset 21, behind completed at 20.
    auto* transit = keep(KX::AttribDataTransitSyncEvents::create(&mHeap, 2.5f, true, false, 0));
    EXPECT_EQ(transit->m_reversed, 1) << "the first flag is the reversed one";
    EXPECT_EQ(transit->m_completed, 0);
    KX::AttribDataHandle h = KX::AttribDataSyncEventTrack::create(&mHeap);
    keep(h);
    EXPECT_EQ(h.m_format, Memory::Format(240, 16));
}

TEST_F(ValueAttribs, SizesAndFieldOffsets)
{
    struct Case {
        const char* name;
        uint32_t size;
        uint32_t want;
    };
    // These objects are here just to have their addresses measured; their contents don't matter.
    KX::AttribDataUpdateSyncEventPlaybackPos u{};
    KX::AttribDataTrajectoryDeltaTransform d{};
    KX::AttribDataPlaybackPos p{};
    KX::AttribDataSyncEventTrack s{};
    KX::AttribDataTransitSyncEvents t{};
    KX::AttribDataPlaybackPosInit i{};
    KX::AttribDataUpdatePlaybackPos up{};
    // An array takes 32 fixed bytes plus its elements, rounded up to 16. Three floats give 32 + 12
    // = 44 and so 48, four give exactly 48, five give 52 and so 64, and 17 one-byte bools give 49
    // and so 64.
    const Case cases[] = {
        {"bool", KX::AttribDataBool::getMemoryRequirements().size, 32},
        {"vector3", KX::AttribDataVector3::getMemoryRequirements().size, 32},
        {"playback pos", KX::AttribDataPlaybackPos::getMemoryRequirements().size, 48},
        {"trajectory delta", KX::AttribDataTrajectoryDeltaTransform::getMemoryRequirements().size, 64},
        {"sync event track", KX::AttribDataSyncEventTrack::getMemoryRequirements().size, 240},
        {"update playback value", offsetIn(&up, &up.m_value), 20},
        {"setWithAbs", offsetIn(&p, &p.m_setWithAbs), 36},
        {"absPosReal", offsetIn(&u, &u.m_absPosReal), 28},
        {"deltaPos", offsetIn(&u, &u.m_deltaPos), 36},
        {"filteredOut", offsetIn(&d, &d.m_filteredOut), 48},
        {"startEventOffset", offsetIn(&s, &s.m_startEventOffset), 224},
        {"completed", offsetIn(&t, &t.m_completed), 20},
        {"reversed", offsetIn(&t, &t.m_reversed), 21},
        {"adjustStartEventIndex", offsetIn(&i, &i.m_adjustStartEventIndex), 24},
        {"float array of 0", KX::AttribDataFloatArray::getMemoryRequirements(0).size, 32},
        {"float array of 3", KX::AttribDataFloatArray::getMemoryRequirements(3).size, 48},
        {"float array of 4", KX::AttribDataFloatArray::getMemoryRequirements(4).size, 48},
        {"float array of 5", KX::AttribDataFloatArray::getMemoryRequirements(5).size, 64},
        {"bool array of 17", KX::AttribDataBoolArray::getMemoryRequirements(17).size, 64},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, c.want) << c.name;
}

TEST_F(ValueAttribs, RegisteredFunctionsCreateCopyAndLocate)
{
    ASSERT_TRUE(KX::registerAttribDatas());
    KX::AttribCreateFn create = KX::Manager::getAttribCreateFn(KX::ATTRIB_TYPE_FLOAT);
    KX::AttribCopyFn copy = KX::Manager::getAttribCopyFn(KX::ATTRIB_TYPE_FLOAT);
    ASSERT_TRUE(create && copy);
    // The destination starts with the value 0 and a count of 0, the source with 4.5 and 7. After
    // the copy the value must have changed and the count must not.
    auto* dst = static_cast<KX::AttribDataFloat*>(keep(create(&mHeap)));
    auto* src = keep(KX::AttribDataFloat::create(&mHeap, 4.5f, 7));
    ASSERT_TRUE(copy(src, dst));
    EXPECT_EQ(dst->m_value, 4.5f);
    EXPECT_EQ(dst->m_refCount, 0) << "copy leaves the destination's header";
    // Having a static create, as the transform does, doesn't mean that it is registered. Code that
    // goes through the Manager has to allow for a null function.
    EXPECT_EQ(KX::Manager::getAttribCreateFn(KX::ATTRIB_TYPE_TRANSFORM), nullptr);
    EXPECT_NE(KX::Manager::getAttribRelocateFn(KX::ATTRIB_TYPE_SAMPLED_EVENTS_BUFFER), nullptr);
    EXPECT_EQ(KX::Manager::getAttribLocateFn(KX::ATTRIB_TYPE_SAMPLED_EVENTS_BUFFER), nullptr);

    // A stored float: located in place, the allocator word cleared; a
    // stored attribute of another type or cut short is refused.
    alignas(16) uint8_t stored[32] = {};
    const uint16_t type = KX::ATTRIB_TYPE_FLOAT;
    // The record is built by hand: the two-byte type id at 0, junk over the allocator pointer at 8
    // to 15, and the value at 16.
    std::memcpy(stored, &type, 2);
    std::memset(stored + 8, 0x5A, 8);
    const float value = 2.0f;
    std::memcpy(stored + 16, &value, 4);
    KX::AttribLocateFn locate = KX::Manager::getAttribLocateFn(KX::ATTRIB_TYPE_FLOAT);
    // The short size is tried first, while the bytes are still as stored; the accepted call after
    // it clears the allocator.
    EXPECT_FALSE(locate(reinterpret_cast<KX::AttribData*>(stored), 31));
    ASSERT_TRUE(locate(reinterpret_cast<KX::AttribData*>(stored), 32));
    EXPECT_EQ(reinterpret_cast<KX::AttribData*>(stored)->m_allocator, nullptr);
    // The same bytes are offered to the locate function of another type, which must refuse them
    // because they carry the float id.
    EXPECT_FALSE(KX::Manager::getAttribLocateFn(KX::ATTRIB_TYPE_INT)(reinterpret_cast<KX::AttribData*>(stored), 32));
}

TEST_F(ValueAttribs, ArraysInitLocateAndRelocate)
{
    const float values[] = {1, 2, 3};
    const Memory::Format f = KX::AttribDataFloatArray::getMemoryRequirements(3);
    // Each row is 64 bytes, so the second is also aligned to 16 and can take a copy of the 48-byte
    // record.
    alignas(16) uint8_t block[2][64] = {};
    Memory::Resource r{block[0], f};
    KX::AttribDataFloatArray* a = KX::AttribDataFloatArray::init(r, 3, values, 1);
    ASSERT_NE(a, nullptr);
    // The offset counts from the start of the record, so the values come directly after the
    // 32-byte fixed part.
    EXPECT_EQ(a->m_values.m_offset, 32u);
    EXPECT_EQ(a->getValues()[2], 3.0f);
    std::memcpy(block[1], block[0], 64);
    auto* moved = reinterpret_cast<KX::AttribDataFloatArray*>(block[1]);
    // After the move the values must resolve inside the second block. The source still exists with
    // equal contents, so the address is compared and not just the values.
    ASSERT_TRUE(KX::AttribDataFloatArray::relocate(moved));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(moved->getValues()), block[1] + 32);
    ASSERT_TRUE(KX::AttribDataFloatArray::locate(moved, 48));
    EXPECT_EQ(moved->getValues()[1], 2.0f);

    // Five floats would end at 32 + 20 = 52, past the given 48. The count is set back to 3
    // afterwards, so that the next refusals depend on the offset alone.
    moved->m_numValues = 5;
    EXPECT_FALSE(KX::AttribDataFloatArray::locate(moved, 48)) << "five values do not fit in 48 bytes";
    moved->m_numValues = 3;
    moved->m_values.m_offset = 8;
    EXPECT_FALSE(KX::AttribDataFloatArray::locate(moved, 48)) << "values inside the fixed part";
    // Three floats from 34 end at 46, well within the 64 bytes passed, so the refusal comes from
    // 34 not being a multiple of 4.
    moved->m_values.m_offset = 34;
    EXPECT_FALSE(KX::AttribDataFloatArray::locate(moved, 64)) << "misaligned values";
    KX::AttribDataBoolArray* flags = keep(KX::AttribDataBoolArray::create(&mHeap, 3));
    EXPECT_EQ(flags->getValues()[2], 0);
}

TEST_F(ValueAttribs, SampledEventsAndDurationSetAttributes)
{
    // Discrete buffer 8 + 16·2 = 40 bytes after the 32-byte fixed part, then
    // the curve buffer 12 + 20·3 = 72: 144 bytes.
    EXPECT_EQ(KX::AttribDataSampledEvents::getMemoryRequirements(2, 3), Memory::Format(144, 16));
    KX::AttribDataSampledEvents* s = keep(KX::AttribDataSampledEvents::create(&mHeap, 2, 3, 1));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_discreteBuffer.m_offset, 32u);
    // The curve buffer follows the discrete one, at 32 + 40 = 72. That its own size is also 72 is
    // a coincidence of these counts.
    EXPECT_EQ(s->m_curveBuffer.m_offset, 72u);
    EXPECT_EQ(s->getCurveBuffer()->m_capacity, 3u);
    // Marks the last of the two discrete events, so that reading it back from the moved record
    // also tests the step from one event to the next.
    s->getDiscreteBuffer()->getEvent(1).m_sourceEventUserData = 99;
    alignas(16) uint8_t moved[144];
    std::memcpy(moved, s, 144);
    auto* m = reinterpret_cast<KX::AttribDataSampledEvents*>(moved);
    ASSERT_TRUE(KX::AttribDataSampledEvents::relocate(m));
    EXPECT_EQ(m->getDiscreteBuffer()->getEvent(1).m_sourceEventUserData, 99u);
    EXPECT_EQ(m->m_curveBuffer.m_offset, 72u);

    KX::AttribDataDurationEventTrackSet* d = keep(KX::AttribDataDurationEventTrackSet::create(&mHeap, 2, 6, 0));
    ASSERT_NE(d, nullptr);
    KX::EventTrackDuration* t = d->getSet()->appendTrack();
    KX::EventDuration e{};
    e.m_syncEventSpaceDuration = 1.0f;
    e.m_weight = 1.0f;
    // The same event is added twice on purpose: equal events are both kept, as the count of 2
    // below shows.
    t->addEventSorted(e);
    t->addEventSorted(e);
    // The instance size counts the one track in use but the full pool of 6 events. The packed size
    // also cuts the pool down to the 2 events in use.
    EXPECT_EQ(d->getInstanceMemoryRequirements(), KX::AttribDataDurationEventTrackSet::getMemoryRequirements(1, 6));
    const Memory::Format packed = d->getPackedInstanceMemoryRequirements();
    EXPECT_EQ(packed, KX::AttribDataDurationEventTrackSet::getMemoryRequirements(1, 2));
    // The two extra words leave room to move the start up to a 16-byte boundary and still have the
    // packed size behind it.
    std::vector<uint64_t> memory(packed.size / 8 + 2);
    uint8_t* at = QVP::alignPtr(reinterpret_cast<uint8_t*>(memory.data()), 16);
    Memory::Resource r{at, packed};
    // The packed copy has a pool for exactly 2 events instead of 6, so it has no room left for
    // another one.
    KX::AttribDataDurationEventTrackSet* copy = d->copyAndPack(r);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_type, KX::ATTRIB_TYPE_DURATION_EVENT_TRACK_SET);
    EXPECT_EQ(copy->getSet()->getTrack(0)->m_numEvents, 2u);
    EXPECT_EQ(copy->getSet()->getPool()->m_numEventsMax, 2u);
    std::vector<uint8_t> moved2(at, at + packed.size);
    // Storage in 64-bit words gives the moved record a suitably aligned start, which a plain byte
    // vector doesn't promise by its type.
    std::vector<uint64_t> aligned(packed.size / 8 + 1);
    std::memcpy(aligned.data(), moved2.data(), packed.size);
    auto* m2 = reinterpret_cast<KX::AttribDataDurationEventTrackSet*>(aligned.data());
    ASSERT_TRUE(KX::AttribDataDurationEventTrackSet::relocate(m2));
    // A track refers to its pool, and after the move that link must lead to the pool in the new
    // block. Without relocate it could still point into the old memory.
    EXPECT_EQ(m2->getSet()->getTrack(0)->m_pool, m2->getSet()->getPool());
    EXPECT_EQ(m2->getSet()->getTrack(0)->m_numEvents, 2u);
}

} // namespace

} // namespace attrib_values_test
