// Indices that stored data names are bounded by what they index: every
// clip format's section search with no or one section, and the bone pairs
// of a mirror mapping against the pose they exchange.
#include "KxClipFixtures.h"
#include "KxTestHost.h"

#include "kxAnimSourceZNA.h"
#include "kxAnimSourceZNB.h"
#include "kxAnimSourceZNC.h"
#include "kxAnimSourceZND.h"
#include "kxAttribDataMirroredAnimMapping.h"
#include "kxAttribDataTransformBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace index_bounds_test {

namespace {

// Section 0 for any frame: with no section the search must not hand out
// 0 - 1, an index every caller would read past its arrays with.
template <typename Source> void expectSectionZeroWithNoOrOneSection(const char* what)
{
    for (uint32_t sections : {0u, 1u}) {
        kxtest::AlignedBlock block(nullptr, 256);
        auto* clip = reinterpret_cast<Source*>(block.data());
        clip->m_numSections = sections;
        for (uint32_t frame : {0u, 1u, 1000u, 0xFFFFFFFFu})
            EXPECT_EQ(clip->findSectionIndexFromFrameIndex(frame), 0u)
                << what << ", " << sections << " sections, frame " << frame;
    }
}

TEST(KxClipSections, NoOrOneSectionGivesSectionZero)
{
    expectSectionZeroWithNoOrOneSection<KX::AnimSourceZND>("znd");
    expectSectionZeroWithNoOrOneSection<KX::AnimSourceZNA>("zna");
    expectSectionZeroWithNoOrOneSection<KX::AnimSourceZNB>("znb");
    expectSectionZeroWithNoOrOneSection<KX::AnimSourceZNC>("znc");
}

class MirrorBounds : public kxtest::RuntimeTest {};

TEST_F(MirrorBounds, APairNamingABonePastThePoseIsSkipped)
{
    using Mapping = KX::AttribDataMirroredAnimMapping;
    // Pairs (0, 1) and (1, 5) over a pose of 3 bones: the second names bone 5.
    const Mapping::BoneMapping bones[2] = {
        {QVP::Quat(0, 0, 0, 1), QVP::Quat(0, 0, 0, 1), 0, 1, {0, 0}},
        {QVP::Quat(0, 0, 0, 1), QVP::Quat(0, 0, 0, 1), 1, 5, {0, 0}},
    };
    const Mapping::SimpleMapping none[1] = {{0, 0}};
    const QVP::Quat identity[1] = {QVP::Quat(0, 0, 0, 1)};
    const uint32_t offsetBones[1] = {0};
    alignas(16) uint8_t block[512] = {};
    QVP::Memory::Resource r{block, {sizeof(block), 16}};
    Mapping* m = Mapping::init(r, 2, bones, 0, none, 0, none, 1, identity, offsetBones, 0);
    ASSERT_NE(m, nullptr);
    QVP::HeapAllocator heap;
    KX::AttribDataTransformBuffer* pose = KX::AttribDataTransformBuffer::createPosQuat(&heap, 3);
    ASSERT_NE(pose, nullptr);
    QVP::DataBuffer* buf = pose->getTransformBuffer();
    for (uint32_t c = 0; c < 3; ++c) {
        *buf->getChannel<QVP::Vector3>(0, c) = QVP::Vector3(float(c), 0, 0);
        *buf->getChannel<QVP::Quat>(1, c) = QVP::Quat(0, 0, 0, 1);
        buf->setChannelUsed(c);
    }
    EXPECT_TRUE(m->exchangeBoneTransforms(buf));
    EXPECT_EQ(buf->getChannel<QVP::Vector3>(0, 0)->x, 1.0f) << "the pair inside the pose is exchanged";
    EXPECT_EQ(buf->getChannel<QVP::Vector3>(0, 1)->x, 0.0f) << "the pair past it leaves bone 1 alone";
    EXPECT_EQ(buf->getChannel<QVP::Vector3>(0, 2)->x, 2.0f);
    heap.memFree(pose);
}

} // namespace

} // namespace index_bounds_test
