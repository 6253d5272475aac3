// Property types: the two variants of each value type, their sizes and
// identities, value construction in raw slots, and text forms.
#include <cstdio>
#include <cstring>
#include <string>

#include "prop_fixture.h"
#include "vyn/ptable/PropTypes.h"

// A value type of a later module, made storable the way that module would:
// one line to build its property types, one text form.
namespace qor::test {
namespace later {
// The four defaults all differ, so a text form that reads the wrong member shows up in the
// expected strings.
struct TTint {
    unsigned char r = 1, g = 2, b = 3, a = 4;
};
} // namespace later
} // namespace qor::test

QOR_PROP_TYPE_INSTANTIATE(qor::test::later::TTint);

// A specialization has to be declared in a namespace that encloses its template, so this one and
// the next stand outside qor::test.
template <> struct qor::dtl::TToStr<qor::test::later::TTint> {
    static char* ToStr(char* buffer, int size, const void* value)
    {
        const auto* t = static_cast<const qor::test::later::TTint*>(value);
        // Only three of the four members are printed; the defaults give "#010203", which takes 8
        // bytes with the terminator.
        std::snprintf(buffer, static_cast<std::size_t>(size), "#%02x%02x%02x", t->r, t->g, t->b);
        return buffer;
    }
};
// Text of one element inside a vector. It prints the member that ToStr leaves out, so the vector
// test can tell which of the two forms was used. The trailing space separates elements.
template <> struct qor::TPropVecElemText<qor::test::later::TTint> {
    static void Write(char* scratch, unsigned int size, const qor::test::later::TTint& t)
    {
        std::snprintf(scratch, size, "%u ", static_cast<unsigned>(t.a));
    }
};

namespace qor::test {
namespace {

// Compared character for character with what ToStr writes. It has 47 characters, so it needs 48
// bytes with the terminator; the 47-byte case below depends on that length.
constexpr const char* kFallback = "qor::dtl::TToStr not specialized for this type.";

// Checks the links in both directions: the builder points to the two types it holds as members,
// and each of them points back. A failed ASSERT_ leaves only this helper, so the caller still goes
// on to the next value type.
template <class T> void ExpectBuilderOf()
{
    // Every instantiation reports the same line numbers, so the trace tells which T failed.
    SCOPED_TRACE(typeid(T).name());
    const CPropTypeBuilder<T>& b = CPropTypeBuilder<T>::sInstance;
    EXPECT_EQ(&b, &CPropTypeBuilder<T>::Get());
    ASSERT_NE(b.mDirect, nullptr);
    ASSERT_NE(b.mPointer, nullptr);
    EXPECT_NE(b.mDirect, b.mPointer);
    EXPECT_EQ(b.mDirect, &b.mDirectType);
    EXPECT_EQ(b.mPointer, &b.mPointerType);
    EXPECT_EQ(b.mDirect->mBuilder, &b);
    EXPECT_EQ(b.mPointer->mBuilder, &b);
    EXPECT_EQ(b.mDirect->mTypeId, dtl::TypeId<T>());
    EXPECT_EQ(b.mPointer->mTypeId, dtl::TypeId<T>());
    EXPECT_EQ(b.mDirect->mKind, CPropType::eDirect);
    EXPECT_EQ(b.mPointer->mKind, CPropType::ePointer);
    EXPECT_EQ(b.mDirect->mValueSize, sizeof(T));
    // The pointer variant stores an address, so its sizes are those of a pointer whatever T is.
    EXPECT_EQ(b.mPointer->mValueSize, sizeof(void*));
    EXPECT_EQ(b.mPointer->mStorageSize, sizeof(void*));
    EXPECT_EQ(b.mPointer->GetSlotSize(), sizeof(void*));
    // Slots are whole multiples of 8, so values that follow stay aligned.
    EXPECT_EQ(b.mDirect->mStorageSize % 8u, 0u);
    EXPECT_GE(b.mDirect->mStorageSize, sizeof(T));
    // Together with the two checks above, this pins the slot to the smallest multiple of 8 that
    // holds T: 12 bytes take 16, and 1 byte takes 8.
    EXPECT_LT(b.mDirect->mStorageSize, sizeof(T) + 8u);
    EXPECT_EQ(b.mDirect->GetSlotSize(), b.mDirect->mStorageSize);
    // IsPropTypeOf accepts both variants, so it tells the value type only; mKind tells direct from
    // pointer.
    EXPECT_TRUE(IsPropTypeOf<T>(b.mDirect));
    EXPECT_TRUE(IsPropTypeOf<T>(b.mPointer));
    EXPECT_TRUE(b.mDirect->IsSameFamily(b.mPointer));
}

TEST(PropType, EachValueTypeHasOneBuilderOwningBothVariants)
{
    ExpectBuilderOf<bool>();
    ExpectBuilderOf<short>();
    ExpectBuilderOf<int>();
    ExpectBuilderOf<double>();
    ExpectBuilderOf<long long>();
    ExpectBuilderOf<void const*>();
    ExpectBuilderOf<Name>();
    ExpectBuilderOf<vyn::HashString<vyn::CHStrMgrCS>>();
    ExpectBuilderOf<CPropTable>();
    ExpectBuilderOf<GVec3<float>>();
    ExpectBuilderOf<GVec3<unsigned char>>();
    ExpectBuilderOf<GMat4x4<float>>();
    ExpectBuilderOf<GPosQuat<float>>();
    ExpectBuilderOf<dtl::vector<int>>();
    ExpectBuilderOf<dtl::vector<Name>>();

    EXPECT_EQ(PropTypeOf<bool>()->mStorageSize, 8u);
    EXPECT_EQ(PropTypeOf<GVec3<float>>()->mStorageSize, 16u);
    // Identity follows the C++ type, not size or layout: int and unsigned int stay apart.
    EXPECT_NE(PropTypeOf<int>()->mTypeId, PropTypeOf<unsigned int>()->mTypeId);
    EXPECT_FALSE(IsPropTypeOf<int>(PropTypeOf<unsigned int>()));
    EXPECT_FALSE(IsPropTypeOf<int>(nullptr));
}

// Raw slot storage prefilled with garbage, as a table slot would hold it.
template <class T> struct TRawSlot {
    // With nonzero garbage, a Create that leaves the bytes alone cannot pass for one that writes a
    // zero value.
    TRawSlot() { std::memset(mBytes, 0xAB, sizeof mBytes); }
    T& Get() { return *reinterpret_cast<T*>(mBytes); }
    alignas(8) unsigned char mBytes[sizeof(T) < 16 ? 16 : sizeof(T)];
};

TEST_F(PropTest, CreateMakesTheDefaultValue)
{
    TRawSlot<int> i;
    PropTypeOf<int>()->Create(i.mBytes);
    EXPECT_EQ(i.Get(), 0);
    TRawSlot<bool> b;
    PropTypeOf<bool>()->Create(b.mBytes);
    EXPECT_FALSE(b.Get());
    TRawSlot<double> d;
    PropTypeOf<double>()->Create(d.mBytes);
    EXPECT_EQ(d.Get(), 0.0);

    TRawSlot<Name> n;
    PropTypeOf<Name>()->Create(n.mBytes);
    EXPECT_EQ(n.Get(), Name());
    PropTypeOf<Name>()->Destroy(n.mBytes);

    TRawSlot<CPropTable> t;
    PropTypeOf<CPropTable>()->Create(t.mBytes);
    EXPECT_TRUE(t.Get().IsEmpty());
    PropTypeOf<CPropTable>()->Destroy(t.mBytes);

    TRawSlot<dtl::vector<int>> v;
    PropTypeOf<dtl::vector<int>>()->Create(v.mBytes);
    EXPECT_EQ(v.Get().size(), 0u);
    PropTypeOf<dtl::vector<int>>()->Destroy(v.mBytes);
}

TEST_F(PropTest, DirectValuesCopyAndReleaseWhatTheyHold)
{
    const Name name("Speed");
    // The counts below are checked relative to this one, so other holders of the same name don't
    // matter as long as they stay unchanged.
    const std::int32_t refs = name.GetItem()->mReferences;
    const CPropType* type = PropTypeOf<Name>();
    TRawSlot<Name> a, b;
    // CreateCopy builds a value in raw memory, while Copy assigns over an existing one; that is
    // why b goes through Create before Copy.
    type->CreateCopy(a.mBytes, &name);
    EXPECT_EQ(name.GetItem()->mReferences, refs + 1);
    type->Create(b.mBytes);
    type->Copy(b.mBytes, a.mBytes);
    EXPECT_EQ(b.Get(), name);
    EXPECT_EQ(name.GetItem()->mReferences, refs + 2);
    type->Destroy(a.mBytes);
    type->Destroy(b.mBytes);
    // Both slots have given back their reference, including the one that Copy took.
    EXPECT_EQ(name.GetItem()->mReferences, refs);

    // A nested table is a handle: a copy shares the table.
    CPropTable nested;
    ASSERT_NE(nested.Add(Name("x"), 1), CPropTable::INVALID_PROPERTY);
    TRawSlot<CPropTable> t;
    PropTypeOf<CPropTable>()->CreateCopy(t.mBytes, &nested);
    EXPECT_EQ(t.Get().GetImp(), nested.GetImp());
    // One reference is held by nested and one by the slot; destroying the slot's handle brings the
    // count back to 1.
    EXPECT_EQ(nested.GetImp()->GetRefCount(), 2);
    PropTypeOf<CPropTable>()->Destroy(t.mBytes);
    EXPECT_EQ(nested.GetImp()->GetRefCount(), 1);

    dtl::vector<int> v;
    ASSERT_TRUE(v.push_back(4));
    ASSERT_TRUE(v.push_back(5));
    TRawSlot<dtl::vector<int>> w;
    PropTypeOf<dtl::vector<int>>()->CreateCopy(w.mBytes, &v);
    ASSERT_EQ(w.Get().size(), 2u);
    EXPECT_NE(w.Get().data(), v.data()) << "a vector copy owns its elements";
    EXPECT_EQ(w.Get()[1], 5);
    PropTypeOf<dtl::vector<int>>()->Destroy(w.mBytes);
}

TEST(PropType, PointerVariantNeverTouchesTheVariable)
{
    const CPropType* type = PropPointerTypeOf<float>();
    float variable = 2.5f;
    TRawSlot<float*> slot;
    type->Create(slot.mBytes);
    EXPECT_EQ(slot.Get(), nullptr);

    float* address = &variable;
    TRawSlot<float*> copy;
    // The stored value is the address itself, so the source argument is a pointer to that pointer,
    // not to the variable.
    type->CreateCopy(copy.mBytes, &address);
    EXPECT_EQ(copy.Get(), &variable);
    type->Copy(slot.mBytes, copy.mBytes);
    EXPECT_EQ(slot.Get(), &variable);
    type->Destroy(copy.mBytes);
    EXPECT_EQ(variable, 2.5f);

    char text[16];
    // ToStr, unlike the calls above, takes the address of the variable and not that of the slot.
    EXPECT_STREQ(type->ToStr(text, sizeof text, &variable), "2.500") << "prints the variable itself";
}

// One call of ToStr. The value is untyped, so each row must pair it with a property type of the
// same value type. The size is what ToStr is told, which may be less than the real buffer.
struct TTextCase {
    const char* what;
    const CPropType* type;
    const void* value;
    int size;
    const char* expected; // null: nothing written
};

TEST_F(PropTest, TextFormsOfScalarsAndNames)
{
    const bool yes = true, no = false;
    const float half = 0.5f;
    const unsigned short seven = 7;
    const unsigned int big = 123456;
    const int negative = -42;
    const unsigned char uc = 255;
    const double d = 1.0;
    const short s = 3;
    const long long ll = 5;
    const Name name("Position");
    const vyn::HashString<vyn::CHStrMgrCS> cs("Position");
    const GVec3<float> v3(1, 2, 3);
    const CPropTable table;
    // The rows keep addresses of the locals above. Bools and names need room for the whole text:
    // "false" takes 6 bytes and "Position" 9, so 4 and 8 give null. Numbers are cut instead:
    // 123456 in 4 bytes leaves "123" and the terminator.
    const TTextCase cases[] = {
        {"true", PropTypeOf<bool>(), &yes, 64, "true"},
        {"false", PropTypeOf<bool>(), &no, 64, "false"},
        {"float with three decimals", PropTypeOf<float>(), &half, 64, "0.500"},
        {"unsigned short", PropTypeOf<unsigned short>(), &seven, 64, "7"},
        {"int", PropTypeOf<int>(), &negative, 64, "-42"},
        {"unsigned char", PropTypeOf<unsigned char>(), &uc, 64, "255"},
        {"hash string", PropTypeOf<Name>(), &name, 64, "Position"},
        {"pointer variant prints the same", PropPointerTypeOf<bool>(), &yes, 64, "true"},
        {"double has no text form", PropTypeOf<double>(), &d, 64, kFallback},
        {"short has no text form", PropTypeOf<short>(), &s, 64, kFallback},
        {"long long has no text form", PropTypeOf<long long>(), &ll, 64, kFallback},
        {"case-sensitive name has no text form", PropTypeOf<vyn::HashString<vyn::CHStrMgrCS>>(), &cs, 64, kFallback},
        {"vector type has no text form", PropTypeOf<GVec3<float>>(), &v3, 64, kFallback},
        {"nested table has no text form", PropTypeOf<CPropTable>(), &table, 64, kFallback},
        {"whole text or nothing: false in 4 bytes", PropTypeOf<bool>(), &no, 4, nullptr},
        {"whole text or nothing: name in 8 bytes", PropTypeOf<Name>(), &name, 8, nullptr},
        {"fallback needs 48 bytes", PropTypeOf<double>(), &d, 47, nullptr},
        {"numbers are cut", PropTypeOf<unsigned int>(), &big, 4, "123"},
    };
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[64];
        // The fill makes a write visible: when ToStr returns null, the first byte must still be
        // 'x'. No row may give a size above the 64 bytes of this buffer.
        std::memset(buffer, 'x', sizeof buffer);
        char* result = c.type->ToStr(buffer, c.size, c.value);
        if (c.expected) {
            EXPECT_EQ(result, buffer);
            EXPECT_STREQ(buffer, c.expected);
        } else {
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(buffer[0], 'x') << "nothing written";
        }
    }
}

TEST_F(PropTest, ALaterValueTypeIsStoredAndPrintedOnceDeclared)
{
    CPropTable table;
    const later::TTint tint;
    ASSERT_EQ(table.Add(Name("Tint"), tint), 0u);
    // Reading goes through the const interface, which hands out the stored value by index.
    const CPropTableConst& reader = table;
    EXPECT_EQ(reader.GetValueAs<later::TTint>(0)->b, 3);
    char text[32];
    EXPECT_STREQ(table.GetType(0)->ToStr(text, sizeof text, reader.GetValuePtr(0)), "#010203");

    dtl::vector<later::TTint> tints;
    ASSERT_TRUE(tints.push_back(tint));
    EXPECT_STREQ(PropTypeOf<dtl::vector<later::TTint>>()->ToStr(text, sizeof text, &tints), "[ 4  ]");
    EXPECT_EQ(PropPointerTypeOf<later::TTint>()->ToStr(text, sizeof text, nullptr), nullptr)
        << "an unset pointer entry prints nothing";
}

// Uses EXPECT_ because ASSERT_ returns without a value and so works only in functions returning
// void. A failed push_back is reported, and the vector comes back shorter.
template <class E> dtl::vector<E> VectorOf(std::initializer_list<E> elements)
{
    dtl::vector<E> v;
    for (const E& e : elements) EXPECT_TRUE(v.push_back(e));
    return v;
}

template <class E> std::string TextOf(const dtl::vector<E>& v, int size = 2048)
{
    std::string buffer(static_cast<std::size_t>(size), 'x');
    const char* r = PropTypeOf<dtl::vector<E>>()->ToStr(buffer.data(), size, &v);
    return r ? std::string(r) : std::string("<none>");
}

TEST_F(PropTest, TextFormsOfVectors)
{
    // The text is "[ ", then each element with a space after it, then " ]". This explains the two
    // spaces before the bracket, even with no elements.
    EXPECT_EQ(TextOf(VectorOf<int>({})), "[  ]");
    EXPECT_EQ(TextOf(VectorOf<int>({1, 2})), "[ 1 2  ]");
    // The value lies above the largest 32-bit signed int, so printing it as signed would show.
    EXPECT_EQ(TextOf(VectorOf<unsigned int>({4000000000u})), "[ 4000000000  ]");
    EXPECT_EQ(TextOf(VectorOf<unsigned short>({7, 8})), "[ 7 8  ]");
    EXPECT_EQ(TextOf(VectorOf<unsigned char>({255})), "[ 255  ]");
    EXPECT_EQ(TextOf(VectorOf<float>({0.5f, -1.0f})), "[ 0.500 -1.000  ]");
    EXPECT_EQ(TextOf(VectorOf<bool>({true, false})), "[ true false  ]");
    EXPECT_EQ(TextOf(VectorOf<Name>({Name("Left"), Name("Top")})), "[ Left Top  ]");
    // When the element type has no text form, the fallback replaces the whole text, brackets
    // included.
    EXPECT_EQ(TextOf(VectorOf<short>({1})), kFallback);
    EXPECT_EQ(TextOf(VectorOf<long long>({1})), kFallback);

    // Whole or nothing into the caller's buffer: "[ 1 2  ]" needs 9 bytes.
    EXPECT_EQ(TextOf(VectorOf<int>({1, 2}), 9), "[ 1 2  ]");
    EXPECT_EQ(TextOf(VectorOf<int>({1, 2}), 8), "<none>");

    // The work area holds 1000 bytes: elements that no longer fit are left
    // out, and the text stays terminated and closed.
    dtl::vector<int> many;
    for (int i = 0; i < 200; ++i) ASSERT_TRUE(many.push_back(1000000));
    const std::string text = TextOf(many);
    // Each "1000000 " takes 8 characters. With 124 of them the text has 2 + 992 + 2 = 996
    // characters, and a 125th would make 1004, more than the work area holds. The caller's 2048
    // bytes are not the limit here.
    EXPECT_EQ(text.size(), 2u + 124u * 8u + 2u);
    EXPECT_EQ(text.substr(text.size() - 3), "  ]");
}

} // namespace
} // namespace qor::test
