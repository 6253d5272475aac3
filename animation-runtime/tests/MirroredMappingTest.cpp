// The mirrored-animation mapping: its layout, exchanging values through
// pairs, exchanging bone transforms, and locating a stored mapping.
#include "KxTestHost.h"
#include "kxAttribDataMirroredAnimMapping.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribRegistration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace mirrored_mapping_test {

namespace {

using namespace KX;
using Mapping = AttribDataMirroredAnimMapping;

// Builds one mirrored mapping in a fixed 16-aligned block and checks it from several sides: where
// its arrays land, how track and event values are exchanged, how a pose's bone transforms are
// exchanged, and how the functions registered for its type locate, dislocate and relocate it. Each
// case fills its own block through build(), so damage done in one does not reach another. The
// mapping lives inside the block, so its pointer holds only while the struct stays in place.
struct Built {
    alignas(16) uint8_t block[512] = {};
    Mapping* m = nullptr;
};

void build(Built& b)
{
    const Mapping::BoneMapping bones[2] = {
        {QVP::Quat(0, 0, 0, 1), QVP::Quat(0, 0, 0, 1), 0, 1, {0, 0}},
        {QVP::Quat(0, 0, 0, 1), QVP::Quat(0, 0, 1, 0), 2, 3, {0, 0}},
    };
    const Mapping::SimpleMapping events[1] = {{5, 6}};
    // Value 2 stands in two pairs on purpose, so that the order of the search shows in the answer.
    const Mapping::SimpleMapping tracks[3] = {{1, 2}, {2, 9}, {7, 8}};
    const QVP::Quat offsets[4] = {QVP::Quat(0, 0, 0, 1), QVP::Quat(0, 0, 0, 1), QVP::Quat(0, 0, 0, 1),
                                  QVP::Quat(1, 0, 0, 0)};
    const uint32_t indices[4] = {3, 0, 1, 2};
    QVP::Memory::Resource r{b.block, {sizeof(b.block), 16}};
    b.m = Mapping::init(r, 2, bones, 1, events, 3, tracks, 4, offsets, indices, 0);
}

TEST(MirroredMapping, LayoutFollowsTheCounts)
{
    Built b;
    build(b);
    ASSERT_NE(b.m, nullptr);
    // The arrays start at 64: two bone pairs of 48 bytes end at 160, four quaternions of 16 at
    // 224, four indices of 4 at 240, one event pair of 8 at 248 and three track pairs of 8 at 272.
    EXPECT_EQ(Mapping::getMemoryRequirements(2, 1, 3, 4), QVP::Memory::Format(272, 16));
    struct Row {
        const char* what;
        uint32_t offset;
        uint32_t expected;
    };
    const Row rows[] = {{"bone mappings", b.m->m_boneMappings.m_offset, 64},
                        {"offset quaternions", b.m->m_boneOffsetQuats.m_offset, 160},
                        {"offset indices", b.m->m_boneOffsetIndices.m_offset, 224},
                        {"event pairs", b.m->m_eventIDMappings.m_offset, 240},
                        {"track pairs", b.m->m_trackIDMappings.m_offset, 248}};
    for (const Row& r : rows)
        EXPECT_EQ(r.offset, r.expected) << r.what;
    EXPECT_EQ(b.m->m_type, ATTRIB_TYPE_ANIM_MIRRORED_MAPPING);
}

TEST(MirroredMapping, ValuesAreExchangedThroughTheFirstPairHoldingThem)
{
    Built b;
    build(b);
    EXPECT_EQ(b.m->mirrorTrackID(1), 2u);
    EXPECT_EQ(b.m->mirrorTrackID(2), 1u) << "2 is in two pairs: the first wins";
    EXPECT_EQ(b.m->mirrorTrackID(8), 7u) << "a second becomes its first";
    // 4 is in no pair and comes back unchanged.
    EXPECT_EQ(b.m->mirrorTrackID(4), 4u);
    EXPECT_EQ(b.m->mirrorEventUserData(6), 5u);
}

class MirroredMappingRuntime : public kxtest::RuntimeTest {};

TEST_F(MirroredMappingRuntime, BonePairsSwapAndAnUnusedFirstLeavesTheSecondInBoth)
{
    Built b;
    build(b);
    QVP::HeapAllocator heap;
    AttribDataTransformBuffer* pose = AttribDataTransformBuffer::createPosQuat(&heap, 4);
    QVP::DataBuffer* buf = pose->getTransformBuffer();
    // Each channel's x is its own number, so after the exchange the value tells which channel it
    // came from.
    for (uint32_t c = 0; c < 4; ++c) {
        *buf->getChannel<QVP::Vector3>(0, c) = QVP::Vector3(float(c), 0, 0);
        *buf->getChannel<QVP::Quat>(1, c) = QVP::Quat(0, 0, 0, 1);
        buf->setChannelUsed(c);
    }
    // Channel 2 is the first bone of the pair {2, 3}, so that pair has only one used transform to
    // work with.
    buf->setChannelUnused(2);
    ASSERT_TRUE(b.m->exchangeBoneTransforms(buf));
    EXPECT_EQ(buf->getChannel<QVP::Vector3>(0, 0)->x, 1.0f);
    EXPECT_EQ(buf->getChannel<QVP::Vector3>(0, 1)->x, 0.0f);
    EXPECT_EQ(buf->getChannel<QVP::Vector3>(0, 2)->x, 3.0f) << "the first takes the second's transform";
    EXPECT_EQ(buf->getChannel<QVP::Vector3>(0, 3)->x, 3.0f) << "and the second keeps its own";
    EXPECT_TRUE(buf->hasChannel(2));
    // Bone 3's offset (index 3) is applied on the right after the swap.
    EXPECT_EQ(buf->getChannel<QVP::Quat>(1, 3)->x, 1.0f);
    heap.memFree(pose);
}

TEST_F(MirroredMappingRuntime, LocateChecksTheArraysAndKeepsTheBytes)
{
    ASSERT_TRUE(registerAttribDatas());
    Built b;
    build(b);
    // A value set after init has to survive too, since all 272 bytes are compared.
    b.m->m_axis = 2;
    const std::vector<uint8_t> stored(b.block, b.block + 272);
    AttribLocateFn locate = Manager::getAttribLocateFn(ATTRIB_TYPE_ANIM_MIRRORED_MAPPING);
    ASSERT_NE(locate, nullptr);
    ASSERT_TRUE(locate(b.m, 272));
    ASSERT_TRUE(Manager::getAttribDislocateFn(ATTRIB_TYPE_ANIM_MIRRORED_MAPPING)(b.m));
    EXPECT_EQ(std::vector<uint8_t>(b.block, b.block + 272), stored);
    EXPECT_FALSE(locate(b.m, 271)) << "the track pairs end at 272";
    // There are four offsets, so 3 is the highest index that locate takes.
    b.m->m_boneOffsetIndices.get(b.m)[0] = 4;
    EXPECT_FALSE(locate(b.m, 272)) << "an offset index past the offsets";
    b.m->m_boneOffsetIndices.get(b.m)[0] = 3;
    b.m->m_boneMappings.m_offset = 72;
    EXPECT_FALSE(locate(b.m, 272)) << "misaligned bone mappings";
    // Relocate puts the wrong 72 back to 64, after which locate takes the mapping again.
    ASSERT_TRUE(Manager::getAttribRelocateFn(ATTRIB_TYPE_ANIM_MIRRORED_MAPPING)(b.m));
    EXPECT_EQ(b.m->m_boneMappings.m_offset, 64u);
    EXPECT_TRUE(locate(b.m, 272));
}

} // namespace

} // namespace mirrored_mapping_test
