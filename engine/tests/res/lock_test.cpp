// Resource locks: counting, navigation, the conversion rules and deep
// comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "node_fixture.h"
#include "res/CResLock.h"

using namespace qor;
using namespace qor::res;
using namespace restest;

namespace {

// Gives the raw bytes of the floats in the machine's own byte order, four per value, so a
// one-byte-element binary array can carry them. memcpy copies the bit pattern without reading a
// float through a pointer of another type.
std::vector<unsigned char> FloatBytes(std::initializer_list<float> values)
{
    std::vector<unsigned char> out;
    for (float f : values) {
        unsigned char b[4];
        std::memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// One resource with a value of every kind under a key, shared by the
// conversion tables.
class ResLock : public ::testing::Test {
protected:
    // Builds the tree, installs a copy of its block in mRes and locks the root. If the install
    // fails, the ASSERT leaves SetUp before mRoot is set, and gtest skips the test body.
    void SetUp() override
    {
        // These two have no literal form, so they are made here and stored by F() bit for bit.
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        CTree tree = D({
            {"u", U(7)},
            {"zero", U(0)},
            {"umax", U(0xFFFFFFFFu)},
            {"i", I(-3)},
            {"f", F(-2.7f)},
            {"half", F(0.5f)},
            {"big", F(1e20f)},
            {"negbig", F(-1e20f)},
            {"nan", F(nan)},
            {"inf", F(inf)},
            {"s", S("Text")},
            {"id", Id("word")},
            {"yes", Id("TRUE")},
            {"no", Id("False")},
            {"file", File("LockDir/Name.Ext")},
            {"null", Null()},
            {"ua", UA({5, 6, 7})},
            {"ia", IA({-1, 2, 3, 4, 5})},
            {"fa2", FA({1.5f, 2.5f})},
            {"fa5", FA({1, 2, 3, 4, 5})},
            {"bin16", Bin(1, FloatBytes({0.5f, -1.0f, 2.0f, 8.0f}))},
            {"bin3", Bin(3, {1, 2, 3, 4, 5, 6})},
            {"bin0", Raw(eArray, 2, 0, 0)},
            {"plain", A({I(1), S("x")})},
            {"mixed", A({FA({2.0f, 9.0f}), U(3), RefTo(kNodeOfI)})},
            {"ref", RefTo(kNodeOfU)},
            {"raw8", Raw(8, 0, 0, 5)},
        });
        mImage = std::make_unique<CImage>(tree);
        ASSERT_TRUE(mImage->Install(mRes));
        mRoot = CResLock(&mRes);
    }
    // Drops the root lock while mRes still holds its block, because the lock points into the nodes
    // that the destructor of mRes frees.
    void TearDown() override { mRoot.Reset(); }

    // Looks a key up from the root. A missing key gives an empty lock, so the tables below can
    // list "missing" beside real keys.
    CResLock At(const char* key) const { return mRoot(HStrNS(key)); }

    // Node indices that follow from the layout: the root's pairs take 1..54.
    static constexpr std::uint32_t kNodeOfU = 2;
    // Pair k has its key at node 1 + 2k and its value at 2 + 2k. "u" is pair 0, so its value is
    // node 2; "i" is pair 3, so its value is node 8. A pair inserted before either one shifts
    // these constants and the references built from them.
    static constexpr std::uint32_t kNodeOfI = 8;

    // Members are destroyed in reverse order, so mRoot goes before the resource it locks. Keep
    // mRes declared ahead of it.
    CTestRes mRes;
    std::unique_ptr<CImage> mImage;
    CResLock mRoot;
};

// One table row: the key to look up in the fixture and the value its conversion must give.
template <class T> struct TCase {
    const char* key;
    T expected;
};

} // namespace

// Follows the resource's lock count through copying, self-assignment, clearing and scope exit,
// then checks that a CResRef moves the reference count instead.
TEST_F(ResLock, EachLiveLockCountsOnce)
{
    const std::uint32_t base = mRes.GetLockCount();
    EXPECT_EQ(base, 1u) << "the fixture's root lock";
    {
        CResLock a(&mRes);
        CResLock b(a);
        EXPECT_EQ(mRes.GetLockCount(), base + 2);
        // Assigning through this alias makes b its own source. An assignment that released its old
        // node without taking the count again would show up here as base + 1.
        const CResLock& same = b;
        b = same;
        EXPECT_EQ(mRes.GetLockCount(), base + 2) << "self-assignment";
        // Assigning an empty lock gives b's count back, which leaves a as the one lock above base.
        b = CResLock();
        EXPECT_EQ(mRes.GetLockCount(), base + 1);
        EXPECT_TRUE(b.IsEmpty());
        // Copying an empty lock adds no count. When c then takes a's node, the total is base + 2
        // again, from a and c.
        CResLock c(b);
        EXPECT_TRUE(c.IsEmpty());
        c = a;
        EXPECT_EQ(mRes.GetLockCount(), base + 2);
    }
    EXPECT_EQ(mRes.GetLockCount(), base);

    // Node 5 to a reference and back.
    const std::uint32_t refs = mRes.GetRefCount();
    {
        // The temporary lock is gone at the end of this statement, so from here ref alone accounts
        // for the extra reference. Node 5 is the key of pair 2, "umax".
        CResRef ref = CResLock(&mRes, mRes.GetNode(5));
        EXPECT_EQ(mRes.GetRefCount(), refs + 1);
        EXPECT_EQ(ref.GetIndex(), 5u);
        const CResLock back(ref);
        EXPECT_EQ(back.GetIndex(), 5u);
        EXPECT_EQ(back.GetNode(), mRes.GetNode(5));
    }
    EXPECT_EQ(mRes.GetRefCount(), refs);
    EXPECT_EQ(mRes.GetLockCount(), base);
}

// A lock built from a bad address or index must come out empty rather than point at something that
// is not a node.
TEST_F(ResLock, ConstructionRefusesWhatIsNotANodeOfTheResource)
{
    // Nothing is installed in this resource, so it has no root to lock.
    CTestRes empty;
    EXPECT_TRUE(CResLock(&empty).IsEmpty());
    EXPECT_TRUE(CResLock(nullptr).IsEmpty());
    EXPECT_TRUE(CResLock(&mRes, nullptr).IsEmpty());
    // A real node object, but one on the stack and outside the node table of mRes.
    const CResData stray;
    EXPECT_TRUE(CResLock(&mRes, &stray).IsEmpty());
    // Nodes are 8 bytes long, so 4 bytes past the root lies inside the table but halfway through
    // node 0. A plain range check would let it through.
    const auto* misaligned = reinterpret_cast<const CResData*>(reinterpret_cast<const char*>(mRes.GetRoot()) + 4);
    EXPECT_TRUE(CResLock(&mRes, misaligned).IsEmpty());
    // An index equal to the node count is the first one past the end.
    EXPECT_TRUE(CResLock(CResRef(&mRes, mRes.GetNodeCount())).IsEmpty());
    EXPECT_TRUE(CResLock(CResRef()).IsEmpty());

    // An empty lock can still be asked questions: it reads as a null node with no children, and a
    // lookup in it gives another empty lock.
    const CResLock none;
    EXPECT_EQ(none.GetType(), eNull);
    EXPECT_EQ(none.GetCount(), 0u);
    EXPECT_TRUE(none.DictFind(HStrNS("u")).IsEmpty());
    EXPECT_TRUE(CResRef(none).IsEmpty());
}

TEST_F(ResLock, Navigation)
{
    EXPECT_EQ(mRoot.GetType(), eDict);
    EXPECT_EQ(mRoot.GetCount(), 27u);

    // A reference value is followed by the lookups, not by DictKey.
    EXPECT_EQ(At("ref").GetNode(), At("u").GetNode());
    // The key is found whatever its letter case, and the reference leads to node 2, which holds 7.
    EXPECT_EQ(At("REF").AsUnsigned(0), 7u);
    // "ref" is the 26th pair in SetUp, so its index is 25. Adding a pair before it changes this
    // number.
    const std::uint32_t refPair = 25;
    EXPECT_EQ(mRoot.DictKey(refPair).GetType(), eId);
    EXPECT_STREQ(mRoot.DictKey(refPair).AsChar(""), "ref");
    EXPECT_EQ(mRoot.DictVal(refPair).GetNode(), At("u").GetNode());
    // There are 27 pairs, so 26 is the last valid index and 27 must give an empty lock for both
    // key and value.
    EXPECT_TRUE(mRoot.DictKey(27).IsEmpty());
    EXPECT_TRUE(mRoot.DictVal(27).IsEmpty());
    EXPECT_TRUE(At("missing").IsEmpty());
    EXPECT_TRUE(At("u").DictFind(HStrNS("u")).IsEmpty()) << "not a dictionary";
    // An array has elements but no keys, so DictKey refuses it even at index 0.
    EXPECT_TRUE(At("plain").DictKey(0).IsEmpty());

    const CResLock mixed = At("mixed");
    EXPECT_EQ(mixed.GetCount(), 3u);
    EXPECT_EQ(mixed.ArrayVal(0).GetType(), eFloat);
    // For a typed array GetSize is the size of one element in bytes, here 4 for a float, while
    // GetCount would be 2.
    EXPECT_EQ(mixed.ArrayVal(0).GetSize(), 4u);
    EXPECT_EQ(mixed.ArrayVal(2).AsInt(0), -3) << "element references are followed";
    EXPECT_TRUE(mixed.ArrayVal(3).IsEmpty());
    EXPECT_TRUE(At("ia").ArrayVal(0).IsEmpty()) << "typed arrays have no element nodes";
    EXPECT_TRUE(At("bin3").ArrayVal(0).IsEmpty());
}

// The keys' items in one pass are what each key's lock gives: ids by their
// item (letter case and repeats included), any other key as the caller's
// marker; refused, nothing written, off a dictionary or without room for
// every key.
TEST(ResLockKeys, KeyItemsAreWhatEachKeyGivesAsAName)
{
    CTestRes res;
    // DT takes the keys as trees, which allows a string key, a number key and the same id in two
    // letter cases, none of which D could show.
    const CImage image(DT({{Id("alpha"), U(1)},
                           {S("text"), U(2)},
                           {Id("BETA"), U(3)},
                           {U(4), U(4)},
                           {Id("Alpha"), U(5)},
                           {Id("gamma"), U(6)}}));
    ASSERT_TRUE(image.Install(res));
    const CResLock root(&res);
    ASSERT_EQ(root.GetCount(), 6u);
    // Only the address of this variable matters: it is the marker written for keys that are not
    // ids.
    const char other = 0;
    const void* items[8];
    ASSERT_TRUE(root.DictKeyItems(items, 8, &other));
    // Compares the single pass with the slow way, one key lock at a time. Pairs 1 and 3 have a
    // string and a number as keys, so the marker is expected there.
    for (std::uint32_t i = 0; i < 6; ++i) {
        const CResLock key = root.DictKey(i);
        const void* expected =
            key.GetType() == eId ? static_cast<const void*>(key.AsStrId(HStrNS()).GetItem()) : &other;
        EXPECT_EQ(items[i], expected) << "pair " << i;
    }
    EXPECT_EQ(items[0], items[4]) << "one name whatever its letter case";
    EXPECT_EQ(items[1], &other);
    EXPECT_EQ(items[3], &other);
    EXPECT_NE(items[5], items[0]);

    // Starts out as null pointers, so a single write by the refused call would be seen in the loop
    // below.
    const void* untouched[5] = {};
    EXPECT_FALSE(root.DictKeyItems(untouched, 5, &other)) << "no room for the sixth key";
    for (const void* item : untouched) EXPECT_EQ(item, nullptr);
    EXPECT_FALSE(CResLock().DictKeyItems(items, 8, &other));
    EXPECT_FALSE(root.DictVal(0).DictKeyItems(items, 8, &other)) << "a number";

    // An empty dictionary has no keys to store, so a room of 0 is enough and the call succeeds.
    CTestRes emptyDict;
    const CImage none(D({}));
    ASSERT_TRUE(none.Install(emptyDict));
    EXPECT_TRUE(CResLock(&emptyDict).DictKeyItems(items, 0, &other));
}

TEST_F(ResLock, NumbersConvertWithSaturation)
{
    const std::uint32_t kUMax = std::numeric_limits<std::uint32_t>::max();
    const int kIMax = std::numeric_limits<int>::max();
    const int kIMin = std::numeric_limits<int>::min();

    // The default is 99, so a 99 in the table means that no number was found. -3 keeps its bits
    // and becomes 0xFFFFFFFD, while floats are clamped: -2.7 gives 0, 1e20 the maximum and NaN 0.
    // A typed array answers with its first element; the plain array gives the default.
    const TCase<std::uint32_t> asUnsigned[] = {
        {"u", 7},      {"i", 0xFFFFFFFDu}, {"f", 0},        {"half", 0},  {"big", kUMax},
        {"negbig", 0}, {"nan", 0},         {"inf", kUMax},  {"ua", 5},    {"ia", 0xFFFFFFFFu},
        {"fa5", 1},    {"s", 99},          {"id", 99},      {"file", 99}, {"null", 99},
        {"raw8", 99},  {"plain", 99},      {"missing", 99}, {"ref", 7},
    };
    for (const auto& c : asUnsigned) EXPECT_EQ(At(c.key).AsUnsigned(99), c.expected) << c.key;

    // Floats lose their fraction towards zero, so -2.7 gives -2, and values out of range stop at
    // the int limits. An unsigned keeps its bits, so 0xFFFFFFFF reads as -1.
    const TCase<int> asInt[] = {
        {"u", 7},       {"umax", -1}, {"i", -3}, {"f", -2},  {"half", 0}, {"big", kIMax}, {"negbig", kIMin}, {"nan", 0},
        {"inf", kIMax}, {"ia", -1},   {"ua", 5}, {"fa2", 1}, {"s", 7},    {"yes", 7},     {"bin16", 7},
    };
    for (const auto& c : asInt) EXPECT_EQ(At(c.key).AsInt(7), c.expected) << c.key;

    // A float cannot hold 4294967295 exactly; the nearest one is 4294967296, which is the value
    // expected for "umax".
    const TCase<float> asFloat[] = {
        {"u", 7.0f},     {"umax", 4294967296.0f}, {"i", -3.0f}, {"f", -2.7f},
        {"ia", -1.0f},   {"fa2", 1.5f},           {"ua", 5.0f}, {"s", 0.25f},
        {"null", 0.25f}, {"missing", 0.25f},
    };
    for (const auto& c : asFloat) EXPECT_EQ(At(c.key).AsFloat(0.25f), c.expected) << c.key;
    // NaN compares unequal to everything, itself included, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(At("nan").AsFloat(0)));
}

TEST_F(ResLock, Booleans)
{
    // Each key is read with both defaults. Equal columns mean the value decided the result;
    // differing columns mean the default came through.
    struct TBool {
        const char* key;
        bool whenDefaultFalse;
        bool whenDefaultTrue;
    };
    // Numbers agree with AsUnsigned: -2.7 and 0.5 become 0 and so false, while -3 becomes a large
    // unsigned value and so true. The ids "TRUE" and "False" count in any letter case; another id
    // or a string leaves the default.
    const TBool cases[] = {
        {"u", true, true},      {"zero", false, false},   {"i", true, true},     {"f", false, false},
        {"half", false, false}, {"big", true, true},      {"nan", false, false}, {"ia", true, true},
        {"yes", true, true},    {"no", false, false},     {"id", false, true},   {"s", false, true},
        {"null", false, true},  {"missing", false, true},
    };
    for (const TBool& c : cases) {
        EXPECT_EQ(At(c.key).AsBool(false), c.whenDefaultFalse) << c.key;
        EXPECT_EQ(At(c.key).AsBool(true), c.whenDefaultTrue) << c.key;
    }
}

TEST_F(ResLock, TextsAndNames)
{
    // Strings, ids and file names give their text with the letter case as stored. A number is not
    // turned into text, so "u" yields the default.
    const TCase<const char*> asChar[] = {
        {"s", "Text"}, {"id", "word"}, {"file", "LockDir/Name.Ext"}, {"u", "def"}, {"null", "def"}, {"missing", "def"},
    };
    for (const auto& c : asChar) EXPECT_STREQ(At(c.key).AsChar("def"), c.expected) << c.key;

    const HStrNS def("def");
    // The expected names differ from the stored texts in letter case on purpose: HStrNS compares
    // without it.
    const TCase<HStrNS> asStrId[] = {
        {"s", HStrNS("TEXT")}, {"id", HStrNS("Word")}, {"file", HStrNS("lockdir/name.ext")}, {"u", def}, {"plain", def},
    };
    for (const auto& c : asStrId) EXPECT_EQ(At(c.key).AsStrId(def), c.expected) << c.key;

    const resFileId defFile("default/file.bin");
    const TCase<resFileId> asFile[] = {
        {"s", resFileId("text")}, {"id", resFileId("WORD")}, {"file", resFileId("lockdir/name.ext")},
        {"u", defFile},           {"missing", defFile},
    };
    for (const auto& c : asFile) EXPECT_EQ(At(c.key).AsFile(defFile), c.expected) << c.key;
    // The file entry's copy converts from the case-insensitive texts.
    EXPECT_STREQ(vyn::io::CFileId(At("file").AsFile(defFile)).GetFullNameNoCopy(), "LockDir/Name.Ext");
}

TEST_F(ResLock, BinaryArrays)
{
    // Its address identifies the default, so a returned default can be told from an array found in
    // the resource.
    const unsigned char marker = 0;
    const BinArray def{&marker, 1, 1};

    const BinArray ints = At("ia").AsBinArray(def);
    EXPECT_EQ(ints.mElemSize, 4u);
    EXPECT_EQ(ints.mCount, 5u);
    int third;
    // Byte offset 8 is element 2 of the 4-byte ints -1, 2, 3, 4, 5, hence 3.
    std::memcpy(&third, static_cast<const char*>(ints.mData) + 8, 4);
    EXPECT_EQ(third, 3);

    // Six bytes in elements of three make a count of 2, and byte 5 is the last one.
    const BinArray bytes = At("bin3").AsBinArray(def);
    EXPECT_EQ(bytes.mElemSize, 3u);
    EXPECT_EQ(bytes.mCount, 2u);
    EXPECT_EQ(static_cast<const unsigned char*>(bytes.mData)[5], 6);

    // "bin0" has an element size but no elements, and "plain" holds nodes instead of packed data.
    // Both give the default, with all three of its fields unchanged.
    for (const char* key : {"plain", "u", "bin0", "s", "missing"}) {
        const BinArray got = At(key).AsBinArray(def);
        EXPECT_TRUE(got.mData == def.mData && got.mElemSize == def.mElemSize && got.mCount == def.mCount) << key;
    }
}

TEST_F(ResLock, Vectors)
{
    // The defaults are negative and differ per component, so a result shows which components were
    // read and which were kept.
    const GVec2<float> d2(-1, -2);
    const GVec3<float> d3(-1, -2, -3);
    const GVec4<float> d4(-1, -2, -3, -4);

    EXPECT_EQ(At("fa2").AsVec3(d3), d3) << "too short";
    EXPECT_EQ(At("fa2").AsVec2(d2), GVec2<float>(1.5f, 2.5f));
    // A longer array is fine: the first three of its five elements are used.
    EXPECT_EQ(At("fa5").AsVec3(d3), GVec3<float>(1, 2, 3));
    EXPECT_EQ(At("f").AsVec2(d2), d2) << "a single number";
    EXPECT_EQ(At("ia").AsVec4(d4), GVec4<float>(-1, 2, 3, 4));
    EXPECT_EQ(At("ua").AsVec3(d3), GVec3<float>(5, 6, 7));
    // The 16 one-byte elements are exactly the four floats packed by FloatBytes. Total byte length
    // counts here, not the element count.
    EXPECT_EQ(At("bin16").AsVec4(d4), GVec4<float>(0.5f, -1.0f, 2.0f, 8.0f)) << "bytes read as floats";
    EXPECT_EQ(At("bin3").AsVec2(d2), d2) << "6 bytes are short of 8";
    EXPECT_EQ(At("plain").AsVec2(d2), GVec2<float>(1.0f, -2.0f)) << "a text element keeps the default's y";
    EXPECT_EQ(At("mixed").AsVec3(d3), GVec3<float>(2.0f, 3.0f, -3.0f)) << "array element 0, references followed";
    // Three elements are too few for four components, so the whole default comes back rather than
    // a partly filled vector.
    EXPECT_EQ(At("mixed").AsVec4(d4), d4);
    EXPECT_EQ(At("s").AsVec2(d2), d2);
    // The remaining count belongs to mRoot; the locks made by At and by following references have
    // been released.
    EXPECT_EQ(mRes.GetLockCount(), 1u) << "element reads give their counts back";
}

TEST(ResLockCompare, DeepEquality)
{
    struct TCase {
        const char* name;
        CTree a, b;
        bool equal;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Reference keys are not followed: nodes 3 and 4 hold 5 and 6, yet the dictionaries are equal.
    // Reference values are followed, so RefTo(2) equals the 4 it leads to. Single floats compare
    // as numbers, float arrays as bytes, where 0.0 and -0.0 differ in the sign bit.
    const TCase cases[] = {
        {"same pairs in another resource", D({{"a", U(1)}, {"b", S("x")}}), D({{"a", U(1)}, {"b", S("x")}}), true},
        {"pairs swapped", D({{"a", U(1)}, {"b", U(2)}}), D({{"b", U(2)}, {"a", U(1)}}), false},
        {"keys compared without letter case", D({{"key", U(1)}}), D({{"KEY", U(1)}}), true},
        {"references equal whatever they point at", DT({{RefTo(3), U(1)}, {U(5), U(6)}}),
         DT({{RefTo(4), U(1)}, {U(5), U(6)}}), true},
        {"values are followed", A({RefTo(2), U(4)}), A({U(4), U(4)}), true},
        {"+0 equals -0", F(0.0f), F(-0.0f), true},
        {"NaN is unequal to itself", F(nan), F(nan), false},
        {"float arrays compare bytes", FA({0.0f}), FA({-0.0f}), false},
        {"int and unsigned differ", I(1), U(1), false},
        {"arrays by contents", IA({1, 2}), IA({1, 2}), true},
        {"array lengths", IA({1, 2}), IA({1, 2, 3}), false},
        {"strings", S("abc"), S("abd"), false},
        {"binary arrays", Bin(2, {1, 2, 3, 4}), Bin(2, {1, 2, 3, 4}), true},
        {"binary element sizes", Bin(2, {1, 2, 3, 4}), Bin(1, {1, 2, 3, 4}), false},
        {"plain against binary", A({}), Bin(1, {}), false},
        {"dictionary with a size field", Raw(eDict, 1, 0, 0), Raw(eDict, 1, 0, 0), false},
        {"functions by name and arguments", Fn("f", {U(1)}), Fn("F", {U(1)}), true},
        {"function names", Fn("f", {U(1)}), Fn("g", {U(1)}), false},
        {"ids", Id("x"), Id("X"), true},
        {"files", File("a/b.c"), File("A/B.C"), true},
        {"nulls", Null(), Null(), true},
        {"unused codes", Raw(11, 0, 0, 0), Raw(11, 0, 0, 0), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each image makes its own context, so ids, files and function names on the two sides come
        // from separate tables and must still match.
        CImage ia(c.a), ib(c.b);
        CTestRes ra, rb;
        ASSERT_TRUE(ia.Install(ra));
        ASSERT_TRUE(ib.Install(rb));
        EXPECT_EQ(CResLock(&ra) == CResLock(&rb), c.equal);
        // Comparing the other way round checks that equality is symmetric.
        EXPECT_EQ(CResLock(&rb) == CResLock(&ra), c.equal);
    }

    // The same node is equal to itself, even where its content is not (NaN).
    CImage ni(F(nan));
    CTestRes n;
    ASSERT_TRUE(ni.Install(n));
    // Both locks are on one node, which makes them equal at once. The NaN row above used two
    // resources, so there the contents were compared.
    EXPECT_EQ(CResLock(&n), CResLock(&n));
    EXPECT_EQ(CResLock(), CResLock());
    EXPECT_NE(CResLock(&n), CResLock());
}

TEST(ResLockWalk, StartsAtTheLockedNode)
{
    // Counts the callbacks of a walk. Each returns its new total, which is never zero here.
    struct CCount : CRes::IEnumerate {
        int OnOpen(const CResData&) override { return ++opens; }
        int OnVal(const CResData&) override { return ++values; }
        int opens = 0, values = 0;
    } count;
    // The array under "a" is locked below, so the root dictionary, its keys and the value 3 under
    // "b" must stay out of the counts.
    CImage image(D({{"a", A({U(1), U(2)})}, {"b", U(3)}}));
    CTestRes res;
    ASSERT_TRUE(image.Install(res));
    const CResLock a = CResLock(&res)(HStrNS("a"));
    EXPECT_TRUE(a.Enumerate(&count));
    // One open for the array itself and two values for its elements.
    EXPECT_EQ(count.opens, 1);
    EXPECT_EQ(count.values, 2);
    EXPECT_FALSE(a.Enumerate(nullptr));
    // A null receiver and an empty lock are both refused with false.
    EXPECT_FALSE(CResLock().Enumerate(&count));
}
