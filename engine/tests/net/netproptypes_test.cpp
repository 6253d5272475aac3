// Property types of the payload's value types: defaults, copies, pointer
// variants, text forms and their limits.
#include <cstring>
#include <string>

#include "net_fixture.h"

namespace qor::nettest {
namespace {

constexpr const char* kFixed = "qor::dtl::TToStr not specialized for this type.";

// Text of a value through its direct property type, "<null>" when nothing
// was written.
template <class T> std::string Text(const T& value, int size = 1000)
{
    std::string buffer(static_cast<std::size_t>(size > 0 ? size : 1), '\x7f');
    char* r = PropTypeOf<T>()->ToStr(buffer.data(), size, &value);
    if (!r) return "<null>";
    EXPECT_EQ(r, buffer.data());
    return std::string(buffer.c_str());
}

template <class T> void ExpectFamily(std::uint32_t valueSize, const char* what)
{
    const CPropType* direct = PropTypeOf<T>();
    const CPropType* pointer = PropPointerTypeOf<T>();
    EXPECT_EQ(direct->mValueSize, valueSize) << what;
    EXPECT_EQ(direct->GetSlotSize(), PropSlotSizeOf(valueSize)) << what;
    EXPECT_EQ(direct->mKind, CPropType::eDirect) << what;
    EXPECT_EQ(pointer->mKind, CPropType::ePointer) << what;
    EXPECT_EQ(pointer->mValueSize, sizeof(void*)) << what;
    EXPECT_EQ(direct->mTypeId, pointer->mTypeId) << what;
    EXPECT_EQ(direct->mTypeId, dtl::TypeId<T>()) << what;
    EXPECT_TRUE(direct->IsSameFamily(pointer)) << what;
    // Create gives the value type's default.
    alignas(8) unsigned char slot[sizeof(T)];
    direct->Create(slot);
    if constexpr (requires(const T& x) { x == x; }) {
        EXPECT_TRUE(*reinterpret_cast<T*>(slot) == T()) << what;
    } else {
        EXPECT_EQ(reinterpret_cast<T*>(slot)->size(), 0u) << what;
        EXPECT_EQ(reinterpret_cast<T*>(slot)->capacity(), 0u) << what;
    }
    direct->Destroy(slot);
}

TEST_F(NetDataTest, PropTypeFamiliesAndDefaults)
{
    ExpectFamily<signed char>(1, "int8");
    ExpectFamily<short>(2, "int16");
    ExpectFamily<unsigned short>(2, "uint16");
    ExpectFamily<long long>(8, "int64");
    ExpectFamily<unsigned long long>(8, "uint64");
    ExpectFamily<vynNetInt64>(8, "net id");
    ExpectFamily<dtl::vector<vynNetInt64>>(sizeof(dtl::vector<int>), "vector of ids");

    alignas(8) unsigned char slot[8];
    PropTypeOf<vynNetInt64>()->Create(slot);
    EXPECT_EQ(*reinterpret_cast<vynNetInt64*>(slot), vynNetUnicIdInvalid);
    std::memset(slot, 0x55, sizeof slot);
    PropTypeOf<long long>()->Create(slot);
    EXPECT_EQ(*reinterpret_cast<long long*>(slot), 0);
}

struct TTextCase {
    const char* what;
    std::string text;
    std::string expected;
};

TEST_F(NetDataTest, PropTypeTexts)
{
    const Name a("alpha");
    const TTextCase cases[] = {
        {"int8", Text<signed char>(-3), kFixed},
        {"int16", Text<short>(-3), kFixed},
        {"uint16", Text<unsigned short>(65535), "65535"},
        {"int64", Text<long long>(5), kFixed},
        {"uint64", Text<unsigned long long>(5), kFixed},
        {"net id", Text(vynNetInt64(5)), "0x5 : High:0 ; Low:5"},
        {"empty int32 vector", Text(dtl::vector<int>()), "[  ]"},
        {"int32 vector", Text(Vec<int>({1, 2, 3})), "[ 1 2 3  ]"},
        {"uint32 vector", Text(Vec<unsigned int>({4294967295u})), "[ 4294967295  ]"},
        {"bool vector", Text(Vec<bool>({true, false})), "[ true false  ]"},
        {"float vector", Text(Vec<float>({0.5f, -1.25f})), "[ 0.500 -1.250  ]"},
        {"uint16 vector", Text(Vec<unsigned short>({7, 65535})), "[ 7 65535  ]"},
        {"uint8 vector", Text(Vec<unsigned char>({0, 255})), "[ 0 255  ]"},
        {"name vector", Text(Vec<Name>({a, Name()})), "[ alpha   ]"},
        {"id vector", Text(Vec<vynNetInt64>({vynNetInt64(5)})), "[ 0x5 : High:0 ; Low:5  ]"},
        {"int8 vector", Text(Vec<signed char>({1, -1})), kFixed},
        {"int16 vector", Text(Vec<short>({1, 2})), kFixed},
        {"int64 vector", Text(Vec<long long>({1})), kFixed},
        {"uint64 vector", Text(Vec<unsigned long long>({1})), kFixed},
    };
    for (const TTextCase& c : cases) EXPECT_EQ(c.text, c.expected) << c.what;
}

TEST_F(NetDataTest, PropTypeTextLimits)
{
    // Numbers are cut like the formatter; fixed texts and vector texts are
    // written whole or not at all.
    EXPECT_EQ(Text<unsigned short>(65535, 3), "65");
    EXPECT_EQ(Text<signed char>(1, 47), "<null>");
    EXPECT_EQ(Text<signed char>(1, 48), kFixed);
    EXPECT_EQ(Text(vynNetInt64(), 10), "0xfffffff");

    // Too small for the whole vector text: the buffer is left as it was, and
    // the result is still the buffer.
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    const dtl::vector<int> v = Vec<int>({1, 2, 3});
    EXPECT_EQ(PropTypeOf<dtl::vector<int>>()->ToStr(buffer, sizeof buffer, &v), nullptr);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, 'x'));

    // 300 elements of 8 characters: 124 fit the 1000-byte work area.
    dtl::vector<int> many;
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(many.push_back(1000000));
    const std::string text = Text(many, 2000);
    EXPECT_EQ(text.size(), 996u);
    EXPECT_EQ(text.substr(text.size() - 4), "0  ]");

    // Ids are long: an id vector cut by the work area still closes.
    dtl::vector<vynNetInt64> ids;
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(ids.push_back(vynNetInt64()));
    const std::string idText = Text(ids, 2000);
    EXPECT_LT(idText.size(), 1000u);
    EXPECT_EQ(idText.substr(idText.size() - 2), " ]");
}

TEST_F(NetDataTest, VectorCopyCreateCopyAndDestroy)
{
    const CPropType* type = PropTypeOf<dtl::vector<vynNetInt64>>();
    using V = dtl::vector<vynNetInt64>;
    const V three = Vec<vynNetInt64>({vynNetInt64(1), vynNetInt64(2), vynNetInt64(3)});

    alignas(8) unsigned char slot[sizeof(V)];
    type->CreateCopy(slot, &three);
    V& copy = *reinterpret_cast<V*>(slot);
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_NE(copy.data(), three.data());
    EXPECT_EQ(copy[2], vynNetInt64(3));

    // Onto a longer vector: exactly the source's elements remain.
    V five = Vec<vynNetInt64>({vynNetInt64(9), vynNetInt64(9), vynNetInt64(9), vynNetInt64(9), vynNetInt64(9)});
    type->Copy(&five, &three);
    ASSERT_EQ(five.size(), 3u);
    EXPECT_EQ(five[0], vynNetInt64(1));

    // Onto itself: unchanged.
    type->Copy(&copy, &copy);
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy[1], vynNetInt64(2));

    type->Destroy(slot);

    // Names in a vector keep their own references through copies.
    const Name team("team-blue");
    dtl::vector<Name> names = Vec<Name>({team});
    {
        dtl::vector<Name> other;
        PropTypeOf<dtl::vector<Name>>()->Copy(&other, &names);
        names.clear();
        ASSERT_EQ(other.size(), 1u);
        EXPECT_STREQ(other[0].c_str(), "team-blue");
    }
}

TEST_F(NetDataTest, PointerVariantSharesTheVariable)
{
    const CPropType* type = PropPointerTypeOf<vynNetInt64>();
    vynNetInt64 variable(42);
    vynNetInt64* a = &variable;
    vynNetInt64* b = nullptr;
    type->Create(&b);
    EXPECT_EQ(b, nullptr);
    type->Copy(&b, &a);
    EXPECT_EQ(b, &variable);
    type->Destroy(&b);
    EXPECT_EQ(variable, vynNetInt64(42));
    // Both variants print the value they reach.
    char text[64];
    ASSERT_NE(type->ToStr(text, sizeof text, &variable), nullptr);
    EXPECT_STREQ(text, "0x2a : High:0 ; Low:42");

    // In a table: the entry reaches the variable, and both variants are one
    // value type to a search.
    CPropTable table;
    ASSERT_NE(table.AddPointer(Name("id"), &variable), CPropTable::INVALID_PROPERTY);
    EXPECT_EQ(table.Find(Name("id"), PropTypeOf<vynNetInt64>()), 0u);
    EXPECT_EQ(table.GetValueAs<vynNetInt64>(0u), &variable);
}

} // namespace
} // namespace qor::nettest
