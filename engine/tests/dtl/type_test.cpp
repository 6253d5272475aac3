/*
 * Tests type ids, the per-type record that holds sizes and the create, copy, destroy and text
 * operations, and the holders any and any_ptr. An any owns a copy of its value, while any_ptr only
 * refers to one; both give null when asked for a type other than the stored one. The record's
 * operations work on untyped memory, so the tests hand them raw bytes and check the result through
 * the real type.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "dtl/any.h"
#include "dtl/any_ptr.h"
#include "dtl/type_id.h"
#include "dtl/type_info.h"
#include "dtl/vector.h"

using namespace qor::dtl;

namespace {

// 64 bytes, too large for the inline storage of any, so it takes the heap path.
struct Big {
    unsigned char mBytes[64];
};
// 28 bytes, which any still keeps inline.
struct Small {
    unsigned char mBytes[28];
};

// Counts live instances to show that any builds and destroys its value.
struct Counted {
    static inline int sLive = 0;
    int mValue = 0;
    Counted(int v = 0) : mValue(v) { ++sLive; }
    Counted(const Counted& o) : mValue(o.mValue) { ++sLive; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --sLive; }
};

TEST(TypeId, DistinctPerTypeAndPointerWide)
{
    EXPECT_EQ(TypeId<int>(), TypeId<int>());
    EXPECT_NE(TypeId<int>(), TypeId<unsigned int>());
    EXPECT_NE(TypeId<int>(), TypeId<vector<int>>());
    static_assert(sizeof(TTypeId) == sizeof(void*), "ids are addresses");
    EXPECT_EQ(TTypedInfo<Big>::Get().mTypeId, TypeId<Big>());
}

TEST(TypedInfo, SizesAndOperations)
{
    const TTypeInfo& s = TTypedInfo<unsigned short>::Get();
    EXPECT_EQ(s.mValueSize, 2u);
    // A 2-byte value takes up 4 bytes in storage, while the 64 bytes of Big need no padding.
    EXPECT_EQ(s.mStorageSize, 4u);
    EXPECT_EQ(&s, &TTypedInfo<unsigned short>::Get()) << "one instance per type";
    EXPECT_EQ(TTypedInfo<Big>::Get().mStorageSize, 64u);

    const TTypeInfo& v = TTypedInfo<vector<int>>::Get();
    // Plain aligned bytes hold no object until Create runs, and nothing ends that object by
    // itself, so Destroy has to be called at the end.
    alignas(vector<int>) unsigned char raw[sizeof(vector<int>)];
    v.Create(raw);
    auto* made = reinterpret_cast<vector<int>*>(raw);
    EXPECT_TRUE(made->empty());
    vector<int> src;
    ASSERT_TRUE(src.push_back(4));
    v.Copy(raw, &src);
    EXPECT_EQ((*made)[0], 4);
    v.Destroy(raw);

    // Starts at 7 so that a Create which wrote nothing would be noticed.
    int zero = 7;
    TTypedInfo<int>::Get().Create(&zero);
    EXPECT_EQ(zero, 0) << "numbers are created as zero";
}

TEST(TypedInfo, TextForms)
{
    char buffer[64];
    const int i = -5;
    const unsigned char uc = 200;
    const float f = 1.5f;
    const bool b = true;
    EXPECT_STREQ(TTypedInfo<int>::Get().ToStr(buffer, 64, &i), "-5");
    EXPECT_STREQ(TTypedInfo<unsigned char>::Get().ToStr(buffer, 64, &uc), "200");
    EXPECT_STREQ(TTypedInfo<float>::Get().ToStr(buffer, 64, &f), "1.500");
    EXPECT_STREQ(TTypedInfo<bool>::Get().ToStr(buffer, 64, &b), "true");

    const double d = 2.0;
    const char* fallback = "qor::dtl::TToStr not specialized for this type.";
    // The message has 47 characters and needs one more byte for its terminator: a buffer of 48
    // takes it, and 47 is refused without a partial write.
    EXPECT_STREQ(TTypedInfo<double>::Get().ToStr(buffer, 48, &d), fallback);
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(TTypedInfo<double>::Get().ToStr(buffer, 47, &d), nullptr) << "the message does not fit";
    EXPECT_EQ(buffer[0], 'x') << "nothing written";
    // Two characters and the terminator fill the 3 bytes exactly.
    EXPECT_STREQ(TTypedInfo<int>::Get().ToStr(buffer, 3, &i), "-5");
}

TEST(Any, InlineOrHeapByValueSize)
{
    Small small{};
    // Marking the last byte shows that the whole value was copied, not just its beginning.
    small.mBytes[27] = 9;
    any a(small);
    EXPECT_TRUE(a.is_inline());
    ASSERT_NE(a.get<Small>(), nullptr);
    EXPECT_EQ(a.get<Small>()->mBytes[27], 9);
    EXPECT_EQ(a.get<Big>(), nullptr);

    Big big{};
    big.mBytes[63] = 3;
    any h(big);
    EXPECT_FALSE(h.is_inline());
    any copy(h);
    EXPECT_NE(copy.get<Big>(), h.get<Big>()) << "a copy gets its own block";
    EXPECT_EQ(copy.get<Big>()->mBytes[63], 3);
    h.reset();
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(h.get<Big>(), nullptr);
}

TEST(Any, CopiesAndDestroysThroughTheTypeRecord)
{
    Counted::sLive = 0;
    {
        // The temporary is gone at the end of the statement, so the one live instance is the copy
        // held by a.
        any a(Counted(4));
        EXPECT_EQ(Counted::sLive, 1);
        any b;
        b = a;
        EXPECT_EQ(Counted::sLive, 2);
        const any& sameB = b;
        // Assigning b to itself must not destroy the value before it is copied.
        b = sameB;
        EXPECT_EQ(b.get<Counted>()->mValue, 4);
        // Taking an int destroys the Counted that a held, which leaves only the one in b.
        a = any(7);
        EXPECT_EQ(Counted::sLive, 1);
        EXPECT_EQ(*a.get<int>(), 7);
    }
    EXPECT_EQ(Counted::sLive, 0);
}

TEST(AnyPtr, ReadsOnlyAsItsOwnType)
{
    int value = 3;
    any_ptr p(&value);
    EXPECT_EQ(p.get<int>(), &value);
    EXPECT_EQ(p.get<unsigned int>(), nullptr);
    EXPECT_EQ(p.get<float>(), nullptr);
    any_ptr empty;
    EXPECT_EQ(empty.get<int>(), nullptr);
    const int c = 1;
    // A const int is stored and asked for under its const type.
    EXPECT_EQ(any_ptr(&c).get<const int>(), &c);
}

} // namespace
