// Fixed-size definition attributes: their stored layouts, init values, and
// their registration (located by size and type, created and copied).
#include "KxTestHost.h"
#include "kxAttribDataDefs.h"
#include "kxAttribRegistration.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace attrib_defs_test {

namespace {

using namespace KX;

// Locate works on stored bytes in place, so a field that moves would read old records wrongly. The
// first 16 bytes belong to the common header, which is why the lowest offset here is 16 and a lone
// flag can sit at 17.
TEST(AttribDefs, StoredLayouts)
{
    struct Row {
        const char* field;
        size_t offset;
        size_t expected;
    };
    const Row rows[] = {
        {"clip start fraction", offsetof(AttribDataSourceAnimClipInfo, m_clipStartFraction), 16},
        {"clip duration", offsetof(AttribDataSourceAnimClipInfo, m_clipDuration), 28},
        {"clip value A", offsetof(AttribDataSourceAnimClipInfo, m_clipValueA), 32},
        {"clip start time", offsetof(AttribDataSourceAnimClipInfo, m_clipStartTime), 36},
        {"clip value B", offsetof(AttribDataSourceAnimClipInfo, m_clipValueB), 40},
        {"sampling start att", offsetof(AttribDataTrajectorySamplingInfo, m_startAtt), 32},
        {"sampling end pos", offsetof(AttribDataTrajectorySamplingInfo, m_endPos), 48},
        {"sampling end att", offsetof(AttribDataTrajectorySamplingInfo, m_endAtt), 64},
        {"closest weighting", offsetof(AttribDataClosestAnimSetup, m_weighting), 32},
        {"closest use velocity", offsetof(AttribDataClosestAnimSetup, m_useVelocity), 36},
        {"closest align roots", offsetof(AttribDataClosestAnimSetup, m_alignRootRotations), 37},
        {"closest blend fraction", offsetof(AttribDataClosestAnimSetup, m_blendDurationFraction), 40},
        {"closest angle limit", offsetof(AttribDataClosestAnimSetup, m_angleLimit), 44},
        {"closest velocity scale", offsetof(AttribDataClosestAnimSetup, m_defaultVelocityScale), 48},
        {"switch at cycle end", offsetof(AttribDataSwitchDef, m_switchAtCycleEnd), 17},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, and the streamed label tells
    // which row failed.
    for (const Row& r : rows)
        EXPECT_EQ(r.offset, r.expected) << r.field;
}

// Both records are carved one after the other from the same block, because init takes its bytes
// from the front of the resource and moves it on.
TEST(AttribDefs, InitValues)
{
    alignas(16) uint8_t block[256] = {};
    QVP::Memory::Resource r{block, {sizeof(block), 16}};
    // The arguments 7 and 8 differ so that a swap shows: 7 ends up at offset 40 and 8 at offset
    // 32, the reverse of their order in the call.
    AttribDataSourceAnimClipInfo* clip = AttribDataSourceAnimClipInfo::init(r, 0.25f, 0.75f, 0.5f, 2, 1, 7, 8, 0);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->m_clipValueB, 7.0f) << "sixth argument at 40";
    EXPECT_EQ(clip->m_clipValueA, 8.0f) << "seventh argument at 32";
    // For the same input of 0.5, passing true gives a result 1.0 higher than passing false.
    EXPECT_EQ(clip->sampleTime(0.5f, false), 1.5f);
    EXPECT_EQ(clip->sampleTime(0.5f, true), 2.5f);
    AttribDataClosestAnimSetup* c = AttribDataClosestAnimSetup::init(r, 0);
    ASSERT_NE(c, nullptr);
    // Comparing the bit pattern demands the exact float, where even the neighbouring value would
    // fail. The memcpy reads the bits without breaking the aliasing rules.
    uint32_t bits = 0;
    std::memcpy(&bits, &c->m_angleLimit, 4);
    EXPECT_EQ(bits, 0x40490FDBu);
    EXPECT_EQ(c->m_upAxis.y, 1.0f);
    EXPECT_EQ(c->m_alignRootRotations, 1);
    EXPECT_EQ(c->m_useVelocity, 0);
}

class AttribDefsRegistered : public kxtest::RuntimeTest {};

TEST_F(AttribDefsRegistered, LocatedBySizeAndTypeAndOperationsCopied)
{
    // Registration has to come first, since the functions fetched from the Manager below are
    // looked up by type id.
    ASSERT_TRUE(registerAttribDatas());
    const uint16_t types[] = {ATTRIB_TYPE_SOURCE_ANIM_CLIP_INFO,
                              ATTRIB_TYPE_TRAJECTORY_CHANNEL_SAMPLING_INFO,
                              ATTRIB_TYPE_CLOSEST_ANIM_SETUP,
                              ATTRIB_TYPE_FLOAT_OPERATION,
                              ATTRIB_TYPE_2_FLOAT_OPERATION,
                              ATTRIB_TYPE_SMOOTH_FLOAT_OPERATION,
                              ATTRIB_TYPE_SWITCH_DEF};
    for (uint16_t t : types)
        EXPECT_NE(Manager::getAttribLocateFn(t), nullptr) << t;
    // The record needs 32 of these 48 bytes, so locate accepts a size of 32 and refuses 31.
    alignas(16) uint8_t block[48] = {};
    QVP::Memory::Resource r{block, {sizeof(block), 16}};
    AttribData2FloatOperation* op = AttribData2FloatOperation::init(r, AttribData2FloatOperation::kMaximum, 0);
    AttribLocateFn locate = Manager::getAttribLocateFn(ATTRIB_TYPE_2_FLOAT_OPERATION);
    EXPECT_TRUE(locate(op, 32));
    EXPECT_FALSE(locate(op, 31));
    // With the size still right at 32, the changed id alone must cause the refusal. The id is put
    // back afterwards because op serves as the source of the copy below.
    op->m_type = ATTRIB_TYPE_FLOAT_OPERATION;
    EXPECT_FALSE(locate(op, 32)) << "another type's bytes";
    op->m_type = ATTRIB_TYPE_2_FLOAT_OPERATION;

    QVP::HeapAllocator heap;
    // The registered create takes just the heap and hands back a handle. Its operation is checked
    // to be 0 before the copy, so the starting state is known when kMaximum is expected
    // afterwards.
    AttribDataHandle h = Manager::getAttribCreateFn(ATTRIB_TYPE_2_FLOAT_OPERATION)(&heap);
    ASSERT_NE(h.m_attribData, nullptr);
    EXPECT_EQ(static_cast<AttribData2FloatOperation*>(h.m_attribData)->m_operation, 0u);
    ASSERT_TRUE(Manager::getAttribCopyFn(ATTRIB_TYPE_2_FLOAT_OPERATION)(op, h.m_attribData));
    EXPECT_EQ(static_cast<AttribData2FloatOperation*>(h.m_attribData)->m_operation,
              uint32_t(AttribData2FloatOperation::kMaximum));
    // The attribute came from this heap, so it goes back to the same one.
    heap.memFree(h.m_attribData);
}

} // namespace

} // namespace attrib_defs_test
