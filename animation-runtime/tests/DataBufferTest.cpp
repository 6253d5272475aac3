#include "QVBuffer.h"
#include "QVFreeList.h"
#include "QVVector3.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataTransformBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace data_buffer_test {

namespace {

using QVP::DataBuffer;
using QVP::Memory;

struct AlignedBlock {
    explicit AlignedBlock(size_t n) : size(n), p(static_cast<uint8_t*>(std::aligned_alloc(128, (n + 127) / 128 * 128)))
    {
        std::memset(p, 0, (n + 127) / 128 * 128);
    }
    ~AlignedBlock() { std::free(p); }
    size_t size;
    uint8_t* p;
};

// Blocks of recognisable bytes, as a heap in use hands out.
struct DirtyAllocator : QVP::MemoryAllocator {
    void* memAlloc(size_t size, uint32_t alignment) override
    {
        void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        if (p)
            std::memset(p, 0xA5, size);
        return p;
    }
    void memFree(void* p) override { std::free(p); }
};

// Whether a created attribute equals, byte for byte up to its first
// element's data (the whole block without elements), the one init lays out
// in a block of the same bytes.
testing::AssertionResult equalsLaidOutAfresh(DirtyAllocator& dirty, const KX::AttribDataTransformBuffer* a, uint32_t n,
                                             const DataBuffer::ElementDescriptor* descriptors, uint32_t length,
                                             uint16_t refs)
{
    const Memory::Format f = KX::AttribDataTransformBuffer::getMemoryRequirements(n, descriptors, length);
    void* block = dirty.memAlloc(f.size, f.alignment);
    Memory::Resource r{static_cast<uint8_t*>(block), f};
    KX::AttribDataTransformBuffer* expected = KX::AttribDataTransformBuffer::init(r, n, descriptors, length, refs);
    if (!expected) {
        dirty.memFree(block);
        return testing::AssertionFailure() << "init lays nothing out";
    }
    expected->m_allocator = &dirty;
    const auto* base = reinterpret_cast<const uint8_t*>(expected);
    size_t end = f.size;
    for (uint32_t i = 0; i < n; ++i)
        end = std::min(end,
                       size_t(static_cast<const uint8_t*>(expected->getTransformBuffer()->getElementData(i)) - base));
    const bool same = std::memcmp(a, expected, end) == 0;
    dirty.memFree(block);
    if (same)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << n << " elements, length " << length << ", references " << refs;
}

TEST(QVPDataBuffer, SizeFormula)
{
    struct Case {
        uint32_t length;
        uint32_t reserved;
        uint32_t posQuatSize;
    };
    // size = roundup128(roundup16(40 + 32 + 4·words) + 2 · P · 16)
    const Case cases[] = {
        {0, 1, 128},    // no words, one entry per element: 72 + 32 = 104 -> 128
        {1, 5, 256},    // 80 + 160 = 240 -> 256
        {4, 5, 256},    //
        {5, 9, 384},    // 80 + 288 = 368 -> 384
        {33, 37, 1280}, // 80 + 1184 = 1264 -> 1280
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataBuffer::reservedEntries(c.length), c.reserved) << c.length;
        EXPECT_EQ(DataBuffer::getPosQuatMemoryRequirements(c.length), Memory::Format(c.posQuatSize, 128)) << c.length;
    }
    const DataBuffer::ElementDescriptor matrices[] = {DataBuffer::m_matrixElementDescript};
    EXPECT_EQ(DataBuffer::getMemoryRequirements(1, matrices, 1).size, 384u); // 64 + 5·64 = 384
    const DataBuffer::ElementDescriptor bad[] = {{2, 16, 12}};
    EXPECT_EQ(DataBuffer::getMemoryRequirements(1, bad, 1).size, 0u);
}

// Requirements and layouts asked for over and over, with keys that differ
// only in the length, the count or one field of one descriptor, the
// descriptors rewritten in place in one array: every answer equals the one
// worked out the first time the key came (right after another key).
TEST(QVPDataBuffer, RepeatedLayoutsEqualTheFirstOnesWhateverCameBetween)
{
    struct Expected {
        Memory::Format format;
        std::vector<uint8_t> bytes;
    };
    using Key = std::tuple<uint32_t, uint32_t, std::vector<uint32_t>>;
    std::map<Key, Expected> seen;
    const DataBuffer::ElementDescriptor kinds[] = {
        DataBuffer::m_posElementDescript,  DataBuffer::m_quatElementDescript, DataBuffer::m_matrixElementDescript,
        {DataBuffer::kElementPos, 16, 32}, {DataBuffer::kElementPos, 12, 16}, {DataBuffer::kElementQuat, 16, 16},
        {DataBuffer::kElementPos, 16, 12}, // unusable
    };
    DataBuffer::ElementDescriptor descriptors[6];
    std::mt19937 rng(7);
    uint32_t repeats = 0;
    for (int step = 0; step < 3000; ++step) {
        const uint32_t n = rng() % 7;
        const uint32_t length = rng() % 3 == 0 ? rng() % 70 : 5 + rng() % 2;
        for (uint32_t i = 0; i < n; ++i)
            descriptors[i] = kinds[rng() % 3 == 0 ? rng() % 7 : i % 2];
        std::vector<uint32_t> words;
        for (uint32_t i = 0; i < n; ++i)
            words.insert(words.end(),
                         {descriptors[i].m_elementType, descriptors[i].m_size, descriptors[i].m_alignment});
        const Memory::Format f = DataBuffer::getMemoryRequirements(n, descriptors, length);
        std::vector<uint8_t> bytes;
        if (f.size) {
            AlignedBlock block(f.size);
            ASSERT_NE(DataBuffer::init(Memory::Resource{block.p, f}, n, descriptors, length), nullptr);
            bytes.assign(block.p, block.p + f.size);
        }
        const auto [it, fresh] = seen.try_emplace(Key{n, length, words}, Expected{f, bytes});
        if (fresh)
            continue;
        ++repeats;
        ASSERT_EQ(f, it->second.format) << "step " << step << ", " << n << " elements, length " << length;
        ASSERT_EQ(bytes, it->second.bytes) << "step " << step;
    }
    EXPECT_GT(repeats, 1000u);
}

// Transform attributes created over and over, each key often repeated and
// the keys differing in the length, the count, one descriptor or the
// reference count: every attribute equals, byte for byte up to its first
// element's data, one that init lays out in a block of the same bytes.
TEST(QVPDataBuffer, CreatedTransformAttributesEqualOnesLaidOutAfresh)
{
    DirtyAllocator dirty;
    const DataBuffer::ElementDescriptor kinds[] = {
        DataBuffer::m_posElementDescript,  DataBuffer::m_quatElementDescript,  DataBuffer::m_matrixElementDescript,
        {DataBuffer::kElementPos, 16, 32}, {DataBuffer::kElementQuat, 16, 16}, {DataBuffer::kElementPos, 16, 12},
    };
    DataBuffer::ElementDescriptor descriptors[6];
    std::mt19937 rng(11);
    uint32_t n = 3, length = 1;
    uint16_t refs = 7;
    descriptors[0] = descriptors[1] = descriptors[2] = kinds[2];
    for (int step = 0; step < 2000; ++step) {
        if (step > 0 && rng() % 2 == 0) {
            const uint32_t what = rng() % 4;
            if (what == 0)
                n = 1 + rng() % 6;
            else if (what == 1)
                length = rng() % 3 == 0 ? rng() % 70 : 5 + rng() % 2;
            else if (what == 2)
                refs = uint16_t(rng() % 3);
            for (uint32_t i = 0; i < n; ++i)
                if (what == 3 || i >= 2)
                    descriptors[i] = kinds[rng() % 3 == 0 ? rng() % 6 : i % 2];
        }
        const Memory::Format f = KX::AttribDataTransformBuffer::getMemoryRequirements(n, descriptors, length);
        KX::AttribDataTransformBuffer* a = KX::AttribDataTransformBuffer::create(&dirty, n, descriptors, length, refs);
        if (f.size == 0) {
            ASSERT_EQ(a, nullptr) << "step " << step;
            continue;
        }
        ASSERT_NE(a, nullptr) << "step " << step;
        EXPECT_TRUE(equalsLaidOutAfresh(dirty, a, n, descriptors, length, refs)) << "step " << step;
        dirty.memFree(a);
        if (HasFailure())
            return;
    }
}

// A layout never kept is laid out afresh, on a thread that has made none
// and after a layout too big to keep, even when its length and reference
// count equal those of what was kept before.
TEST(QVPDataBuffer, CreatedTransformAttributesWithoutAKeptImageAreLaidOutAfresh)
{
    DirtyAllocator dirty;
    const DataBuffer::ElementDescriptor d[5] = {DataBuffer::m_posElementDescript, DataBuffer::m_quatElementDescript,
                                                DataBuffer::m_posElementDescript, DataBuffer::m_quatElementDescript,
                                                DataBuffer::m_posElementDescript};
    const auto expectFresh = [&](uint32_t n, uint32_t length, uint16_t refs) {
        KX::AttribDataTransformBuffer* a = KX::AttribDataTransformBuffer::create(&dirty, n, d, length, refs);
        ASSERT_NE(a, nullptr) << n << " elements";
        EXPECT_EQ(a->getTransformBuffer()->getNumElements(), n);
        EXPECT_TRUE(equalsLaidOutAfresh(dirty, a, n, d, length, refs));
        dirty.memFree(a);
    };
    // Each on its own thread, so nothing is kept from an earlier test.
    std::thread([&] { expectFresh(0, 0, 0); }).join();
    std::thread([&] {
        expectFresh(2, 9, 1); // kept
        expectFresh(5, 9, 1); // too many elements to keep
        expectFresh(0, 9, 1);
    }).join();
}

// Creates naming the pose layout's own table, in turn with tables of the
// same count, length and references that hold another layout or the same
// one: each comes out as its own layout laid out afresh, and a pose made
// with its format gives the format its length asks for.
TEST(QVPDataBuffer, CreatedTransformAttributesFollowTheTableTheyName)
{
    DirtyAllocator dirty;
    const DataBuffer::ElementDescriptor* pose = DataBuffer::m_PosQuatDescriptor;
    const DataBuffer::ElementDescriptor swapped[2] = {pose[1], pose[0]};
    const DataBuffer::ElementDescriptor copy[2] = {pose[0], pose[1]};
    const DataBuffer::ElementDescriptor wider[2] = {pose[0], {pose[1].m_elementType, pose[1].m_size, 32}};
    const DataBuffer::ElementDescriptor* order[] = {pose, swapped, pose, pose, copy, pose, wider, copy, swapped, pose};
    std::thread([&] {
        for (uint32_t i = 0; i < std::size(order); ++i) {
            KX::AttribDataTransformBuffer* a = KX::AttribDataTransformBuffer::create(&dirty, 2, order[i], 7, 1);
            ASSERT_NE(a, nullptr);
            EXPECT_TRUE(equalsLaidOutAfresh(dirty, a, 2, order[i], 7, 1)) << "create " << i;
            dirty.memFree(a);
        }
        // A pose made with its format: the format is the one the length
        // asks for, whether the layout was kept or not.
        for (uint32_t length : {7u, 7u, 3u, 0u, 3u, 40u, 7u}) {
            QVP::Memory::Format f;
            KX::AttribDataTransformBuffer* a = KX::AttribDataTransformBuffer::createPosQuat(&dirty, length, f);
            ASSERT_NE(a, nullptr);
            const QVP::Memory::Format expected = KX::AttribDataTransformBuffer::getPosQuatMemoryRequirements(length);
            EXPECT_EQ(f.size, expected.size) << length << " channels";
            EXPECT_EQ(f.alignment, expected.alignment) << length << " channels";
            EXPECT_TRUE(equalsLaidOutAfresh(dirty, a, 2, pose, length, 0)) << length << " channels";
            dirty.memFree(a);
            if (length == 3) {
                KX::AttribDataTransformBuffer* b = KX::AttribDataTransformBuffer::create(&dirty, 2, swapped, 3, 0);
                ASSERT_NE(b, nullptr);
                dirty.memFree(b);
            }
        }
    }).join();
}

// Sampled-events attributes of random counts and reference counts (some
// past what a format holds): create gives null exactly where the format is
// empty, and otherwise the bytes init lays out in a block of the same bytes.
TEST(CreatedAttributes, SampledEventsEqualOnesLaidOutAfresh)
{
    DirtyAllocator dirty;
    std::mt19937 rng(5);
    for (int step = 0; step < 500; ++step) {
        const auto count = [&]() -> uint32_t {
            const uint32_t r = rng() % 10;
            return r == 0 ? 0x7FFFFFFFu : r < 4 ? rng() % 3 : rng() % 40;
        };
        const uint32_t discrete = count(), curve = count();
        const uint16_t refs = uint16_t(rng() % 3);
        const Memory::Format f = KX::AttribDataSampledEvents::getMemoryRequirements(discrete, curve);
        KX::AttribDataSampledEvents* a = KX::AttribDataSampledEvents::create(&dirty, discrete, curve, refs);
        if (f.size == 0) {
            EXPECT_EQ(a, nullptr) << discrete << " and " << curve << " events";
            continue;
        }
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % f.alignment, 0u);
        void* block = dirty.memAlloc(f.size, f.alignment);
        Memory::Resource r{static_cast<uint8_t*>(block), f};
        KX::AttribDataSampledEvents* expected = KX::AttribDataSampledEvents::init(r, discrete, curve, refs);
        ASSERT_NE(expected, nullptr);
        expected->m_allocator = &dirty;
        EXPECT_EQ(std::memcmp(a, expected, f.size), 0)
            << "step " << step << ": " << discrete << " and " << curve << " events, references " << refs;
        dirty.memFree(block);
        dirty.memFree(a);
        if (HasFailure())
            return;
    }
}

TEST(QVPDataBuffer, InitLayoutAndChannels)
{
    const Memory::Format f = DataBuffer::getPosQuatMemoryRequirements(1);
    AlignedBlock block(f.size);
    Memory::Resource r{block.p, f};
    DataBuffer* b = DataBuffer::initPosQuat(r, 1);
    ASSERT_NE(b, nullptr);
    const uint32_t* w = reinterpret_cast<const uint32_t*>(block.p);
    EXPECT_EQ(w[0], 256u);
    EXPECT_EQ(w[1], 128u);
    EXPECT_EQ(w[2], 1u);
    EXPECT_EQ(w[3], 2u);
    EXPECT_EQ(w[4], 44u) << "descriptors after one bit-array word";
    EXPECT_EQ(w[5], 68u);
    EXPECT_EQ(w[6], 32u);
    EXPECT_EQ(w[8], 1u);
    EXPECT_EQ(w[9], 1u);
    EXPECT_EQ(w[10], 0xFFFFFFFFu);
    EXPECT_EQ(w[17], 80u) << "first element at the next 16-byte boundary";
    EXPECT_EQ(w[18], 160u);
    EXPECT_TRUE(b->hasChannel(0));
    EXPECT_FALSE(b->isFull());
    b->calculateFullFlag();
    EXPECT_TRUE(b->isFull());
    EXPECT_EQ(b->getChannel<QVP::Quat>(1, 0), reinterpret_cast<QVP::Quat*>(block.p + 160));

    Memory::Resource small{block.p, Memory::Format(f.size - 1, 128)};
    EXPECT_EQ(DataBuffer::initPosQuat(small, 1), nullptr);
    Memory::Resource misaligned{block.p + 16, Memory::Format(f.size - 16, 128)};
    EXPECT_EQ(DataBuffer::initPosQuat(misaligned, 0), nullptr);
}

TEST(QVPDataBuffer, ZeroChannelsStillReserveOneEntry)
{
    const Memory::Format f = DataBuffer::getPosQuatMemoryRequirements(0);
    AlignedBlock block(f.size);
    DataBuffer* b = DataBuffer::initPosQuat(Memory::Resource{block.p, f}, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getUsedFlags()->m_numWords, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(b->getElementData(1)) - static_cast<uint8_t*>(b->getElementData(0)), 16);
    b->calculateFullFlag();
    EXPECT_TRUE(b->isFull());
}

TEST(QVPDataBuffer, FullFlagSeesEveryClearedChannel)
{
    struct Case {
        uint32_t length;
        uint32_t cleared;
    };
    // Channels 0 and 32 sit in a word's most significant bit; a clear flag
    // there makes the buffer not full like any other.
    const Case cases[] = {{33, 1}, {33, 32}, {33, 0}, {32, 31}, {32, 0}, {1, 0}, {64, 63}};
    for (const Case& c : cases) {
        const Memory::Format f = DataBuffer::getPosQuatMemoryRequirements(c.length);
        AlignedBlock block(f.size);
        DataBuffer* b = DataBuffer::initPosQuat(Memory::Resource{block.p, f}, c.length);
        b->calculateFullFlag();
        EXPECT_TRUE(b->isFull());
        b->setChannelUnused(c.cleared);
        b->calculateFullFlag();
        EXPECT_FALSE(b->isFull()) << "length " << c.length << " cleared " << c.cleared;
        b->setAllChannelsUsed();
        b->calculateFullFlag();
        EXPECT_TRUE(b->isFull());
    }
}

// The pose format is asked for with every pose filed, nearly always of one
// length: whatever lengths came before, each answer is the one worked out
// afresh for the length asked for.
TEST(AttribTransformBuffer, PoseFormatsFollowTheLengthAskedFor)
{
    std::mt19937 rng(11);
    const uint32_t special[] = {0, 1, 2, 31, 32, 33, 4096, 0x7FFFFFFFu, 0xFFFFFFFFu};
    for (int step = 0; step < 2000; ++step) {
        const uint32_t r = rng() % 4;
        const uint32_t length = r == 0 ? special[rng() % 9] : r == 1 ? rng() % 200 : 60 + step % 2;
        EXPECT_EQ(KX::AttribDataTransformBuffer::getPosQuatMemoryRequirements(length),
                  KX::AttribDataTransformBuffer::getMemoryRequirements(2, DataBuffer::m_PosQuatDescriptor, length))
            << "step " << step << ", length " << length;
    }
}

TEST(AttribTransformBuffer, LayoutCreateAndStoredRoundTrip)
{
    const Memory::Format f = KX::AttribDataTransformBuffer::getPosQuatMemoryRequirements(3);
    EXPECT_EQ(f, Memory::Format(128 + 256, 128));
    Memory::init();
    {
        QVP::HeapAllocator heap;
        KX::AttribDataTransformBuffer* a = KX::AttribDataTransformBuffer::createPosQuat(&heap, 3, 2);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->m_type, KX::ATTRIB_TYPE_TRANSFORM_BUFFER);
        EXPECT_EQ(a->m_refCount, 2);
        EXPECT_EQ(a->m_allocator, &heap);
        EXPECT_EQ(a->m_transformBuffer.m_offset, 128u);
        EXPECT_EQ(a->getInstanceMemoryRequirements(), f);
        for (uint32_t j = 0; j < 3; ++j)
            *a->getTransformBuffer()->getChannel<QVP::Vector3>(0, j) = QVP::Vector3(float(j), 1, 2, 0);
        a->getTransformBuffer()->setChannelUnused(1);

        // Store it, copy the bytes elsewhere, locate there: same answers.
        ASSERT_TRUE(KX::AttribDataTransformBuffer::dislocate(a));
        std::vector<uint8_t> stored(reinterpret_cast<uint8_t*>(a), reinterpret_cast<uint8_t*>(a) + f.size);
        heap.memFree(a);
        AlignedBlock copy(f.size);
        std::memcpy(copy.p, stored.data(), f.size);
        auto* located = reinterpret_cast<KX::AttribData*>(copy.p);
        ASSERT_TRUE(KX::AttribDataTransformBuffer::locate(located, f.size));
        auto* tb = static_cast<KX::AttribDataTransformBuffer*>(located);
        EXPECT_EQ(tb->m_allocator, nullptr);
        EXPECT_EQ(tb->getTransformBuffer()->getChannel<QVP::Vector3>(0, 2)->x, 2.0f);
        EXPECT_FALSE(tb->getTransformBuffer()->hasChannel(1));
        ASSERT_TRUE(KX::AttribDataTransformBuffer::dislocate(located));
        // Bytes 8 to 15 are the stored header's padding, where the located
        // form keeps its (cleared) allocator.
        EXPECT_EQ(std::memcmp(copy.p, stored.data(), 8), 0);
        EXPECT_EQ(std::memcmp(copy.p + 16, stored.data() + 16, f.size - 16), 0);
    }
    Memory::shutdown();
}

TEST(AttribTransformBuffer, LocateRefusesBuffersThatPointOutside)
{
    const Memory::Format f = KX::AttribDataTransformBuffer::getPosQuatMemoryRequirements(2);
    AlignedBlock good(f.size);
    Memory::Resource r{good.p, f};
    ASSERT_NE(KX::AttribDataTransformBuffer::init(r, 2, DataBuffer::m_PosQuatDescriptor, 2, 0), nullptr);
    EXPECT_EQ(r.format.size, 0u) << "init consumes exactly the requirement";
    struct Case {
        const char* what;
        uint32_t byteOffset;
        uint32_t value;
    };
    const Case cases[] = {
        {"buffer offset past the end", 16, 4096},
        {"buffer offset inside the header", 16, 8},
        {"length grown", 128 + 8, 200},
        {"element count grown", 128 + 12, 3},
        {"used flags moved", 128 + 24, 0},
        {"element offset moved", 128 + 68, 4000},
        {"descriptor alignment", 128 + 44 + 8, 3},
        {"bit-array words", 128 + 36, 7},
        {"element size huge", 128 + 44 + 4, 0x10000000},
    };
    for (const Case& c : cases) {
        AlignedBlock bad(f.size);
        std::memcpy(bad.p, good.p, f.size);
        std::memcpy(bad.p + c.byteOffset, &c.value, 4);
        EXPECT_FALSE(KX::AttribDataTransformBuffer::locate(reinterpret_cast<KX::AttribData*>(bad.p), f.size)) << c.what;
    }
    EXPECT_FALSE(KX::AttribDataTransformBuffer::locate(reinterpret_cast<KX::AttribData*>(good.p), f.size - 128));
    EXPECT_TRUE(KX::AttribDataTransformBuffer::locate(reinterpret_cast<KX::AttribData*>(good.p), f.size));
}

} // namespace

} // namespace data_buffer_test
