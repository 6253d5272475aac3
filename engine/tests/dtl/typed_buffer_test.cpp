// Typed buffers: values of different types back to back, built, copied and
// destroyed through their types; strided views.
#include <gtest/gtest.h>

#include <cstdint>

#include "dtl/stride_iterator.h"
#include "dtl/typed_buffer.h"

namespace {

using qor::dtl::typed_buffer;

// Counts live values, and points into itself so that a byte copy would be caught.
struct SelfCheckingTracked {
    static inline int sLive = 0;
    int mValue;
    // Set to the object's own address by both constructors. A byte copy at another address would
    // still point to the old place.
    const SelfCheckingTracked* mSelf;
    explicit SelfCheckingTracked(int v = 0) : mValue(v), mSelf(this) { ++sLive; }
    SelfCheckingTracked(const SelfCheckingTracked& o) : mValue(o.mValue), mSelf(this) { ++sLive; }
    // Assignment takes over the value only: mSelf already names this object, and the count stays
    // because no object is created.
    SelfCheckingTracked& operator=(const SelfCheckingTracked& o)
    {
        mValue = o.mValue;
        return *this;
    }
    ~SelfCheckingTracked() { --sLive; }
    bool Intact() const { return mSelf == this; }
};

TEST(TypedBuffer, MixedValuesKeepTypeAndAlignment)
{
    typed_buffer b;
    // push_back returns the index of the new value, counted from 0.
    EXPECT_EQ(b.push_back(std::uint8_t(7)), 0);
    EXPECT_EQ(b.push_back(3.5), 1);
    // The cast fixes the stored type as const void*, and the read below must ask for exactly that
    // type.
    EXPECT_EQ(b.push_back(static_cast<const void*>(&b)), 2);
    EXPECT_EQ(b.push_back(std::uint16_t(9)), 3);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(*b.get<std::uint8_t>(0), 7);
    EXPECT_EQ(*b.get<double>(1), 3.5);
    EXPECT_EQ(*b.get<const void*>(2), &b);
    EXPECT_EQ(*b.get<std::uint16_t>(3), 9);
    EXPECT_EQ(b.get<float>(1), nullptr); // wrong type
    EXPECT_EQ(b.at(4), nullptr);         // past the end
    // The double follows a one-byte value, so the buffer has to leave a gap to reach an aligned
    // address.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.at(1)) % alignof(double), 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.at(2)) % alignof(void*), 0u);
    // A 2-byte value starts on a 4-byte boundary too, although its own alignment would allow less.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b.at(3)) % 4, 0u);

    // Positions are (index, buffer) pairs.
    typed_buffer::const_iterator it = b.begin();
    ++it;
    // One step leads from the byte to the double at index 1; three more reach index 4, which
    // equals the size and so is the end.
    EXPECT_EQ(*it.get_as<double>(), 3.5);
    EXPECT_EQ((it + 3), b.end());
}

TEST(TypedBuffer, GrowingCopiesValuesThroughTheirTypes)
{
    SelfCheckingTracked::sLive = 0;
    {
        typed_buffer b;
        for (int i = 0; i < 100; ++i) ASSERT_EQ(b.push_back(SelfCheckingTracked(i)), i);
        // Each pushed temporary has died by now, so 100 means that growing destroyed the old
        // values after copying them.
        EXPECT_EQ(SelfCheckingTracked::sLive, 100);
        for (int i = 0; i < 100; ++i) {
            const SelfCheckingTracked* t = b.get<SelfCheckingTracked>(i);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->mValue, i);
            EXPECT_TRUE(t->Intact()) << i;
        }
        typed_buffer copy(b);
        // The copy builds its own 100 values beside the first 100, and changing one buffer leaves
        // the other alone.
        EXPECT_EQ(SelfCheckingTracked::sLive, 200);
        EXPECT_TRUE(copy.get<SelfCheckingTracked>(99)->Intact());
        const SelfCheckingTracked five(5);
        EXPECT_TRUE(copy.set(0, qor::dtl::TTypedInfo<SelfCheckingTracked>::Get(), &five));
        EXPECT_EQ(copy.get<SelfCheckingTracked>(0)->mValue, 5);
        EXPECT_EQ(b.get<SelfCheckingTracked>(0)->mValue, 0);
        // The slot holds a SelfCheckingTracked, so a value announced as int is refused.
        EXPECT_FALSE(copy.set(0, qor::dtl::TTypedInfo<int>::Get(), &five));
        b.clear();
        EXPECT_EQ(b.size(), 0u);
        // Clearing b leaves the 100 values in the copy and the local five.
        EXPECT_EQ(SelfCheckingTracked::sLive, 101);
    }
    EXPECT_EQ(SelfCheckingTracked::sLive, 0);
}

TEST(StrideIterator, CountsAndReadsStridedEntries)
{
    // Three floats and four colour bytes make a stride of 16 bytes. Entry 2 is therefore read 32
    // bytes after the first colour and gives 30, the first colour byte of the last vertex.
    struct Vertex {
        float pos[3];
        unsigned char color[4];
    } v[3] = {{{1, 2, 3}, {10, 0, 0, 0}}, {{4, 5, 6}, {20, 0, 0, 0}}, {{7, 8, 9}, {30, 0, 0, 0}}};
    qor::dtl::TStrideConstIterator<unsigned char> colors(&v[0].color[0], 3, sizeof(Vertex));
    EXPECT_EQ(colors.size(), 3u);
    EXPECT_EQ(colors[2], 30);
    EXPECT_TRUE(colors.is<unsigned char>());
    EXPECT_FALSE(colors.is<float>());
    EXPECT_TRUE(qor::dtl::TStrideConstIterator<unsigned char>().empty());
    // Without a base pointer the view is empty, whatever count it is given.
    EXPECT_EQ(qor::dtl::TStrideConstIterator<unsigned char>(nullptr, 5).size(), 0u);
}

} // namespace
