// Cell handles: attaching and detaching with their refusals, dictionary
// lookup by key type, the typed shortcuts, typed reads and deep comparison.
#include <cmath>
#include <limits>

#include "edit_fixture.h"
#include "res/resGID.h"

namespace edittest {
namespace {

using RefTest = EditTest;

// Comparing handles compares contents only within one resource. Handles of different resources are
// unequal whatever their cells hold, and two empty handles are equal.
TEST_F(RefTest, HandleEqualityNeedsOneResource)
{
    EditRes a, b;
    EXPECT_TRUE(EditResRef() == EditResRef());
    EXPECT_FALSE(EditResRef() == a.GetRoot());
    // Identical trees in two resources are never equal through handles.
    ASSERT_TRUE(a.GetRoot().AddPair(HStr("x"), 1u));
    ASSERT_TRUE(b.GetRoot().AddPair(HStr("x"), 1u));
    EXPECT_FALSE(a.GetRoot() == b.GetRoot());
    // The root is the cell at offset 0, so a handle made from that offset is the same as GetRoot.
    EXPECT_TRUE(a.GetRoot() == EditResRef(&a, 0));
}

TEST_F(RefTest, AddPairWithAPresentKeyComparesTheValues)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    ASSERT_TRUE(root.AddPair(HStr("k"), 1u).mSuccess);

    // "K" finds the key "k", and the value given equals the one stored. That counts as success,
    // but nothing is attached and the count stays at 1.
    auto same = root.AddPair(HStr("K"), 1u);
    EXPECT_TRUE(same.mSuccess);
    auto other = root.AddPair(HStr("k"), 2u);
    EXPECT_FALSE(other.mSuccess);
    EXPECT_TRUE(other.mKey.IsEmpty());
    EXPECT_TRUE(other.mVal.IsEmpty());
    EXPECT_EQ(Cell(root).mCount, 1u);
    EXPECT_EQ(root.Find(res.Create(HStr("k"))).AsUnsigned(0), 1u);

    // A value handle given stays in the result when the pair is refused.
    EditResRef given = res.Create(3u);
    auto refused = root.AddPair(HStr("k"), given);
    EXPECT_FALSE(refused.mSuccess);
    // The refused value stays detached, so the caller can still attach it elsewhere.
    EXPECT_EQ(refused.mVal.mOffset, given.mOffset);
    EXPECT_EQ(Parent(given), kDetached);
}

// Lookup never matches a string key, so AddPair cannot notice that a second key has the same text.
// Both pairs go in, and a dictionary may hold such duplicates.
TEST_F(RefTest, StringKeysAreNeverFoundAgain)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    EditResRef k1 = res.Create(StrData("key"));
    EditResRef k2 = res.Create(StrData("key"));
    ASSERT_TRUE(root.AddPair(k1, res.Create(1u)));
    ASSERT_TRUE(root.AddPair(k2, res.Create(2u)));
    EXPECT_EQ(Cell(root).mCount, 2u);
    // Even the handle of the attached key itself does not help, as the pair is not found by a
    // string key.
    EXPECT_FALSE(root.ErasePair(k1));
    EXPECT_EQ(Cell(root).mCount, 2u);
}

TEST_F(RefTest, FindMatchesByKeyType)
{
    EditRes res, other;
    EditResRef root = res.GetRoot();
    ASSERT_TRUE(root.AddPair(3u, StrData("by unsigned")));
    ASSERT_TRUE(root.AddPair(HStr("Name"), StrData("by id")));
    ASSERT_TRUE(root.AddPair(res.Create(qor::resFileId("a/b.c")), res.Create(StrData("by file"))));

    struct Case {
        EditResRef key;
        const char* expected; // null: not found
    };
    // The key's type must match before its value counts: the string "Name" has the text of the id
    // key but does not find it. Keys made in `other` show that ids and file ids match by what they
    // name, not by their place in one resource's tables.
    const Case cases[] = {
        {res.Create(3u), "by unsigned"},
        {res.Create(3), nullptr}, // an int 3 is not the unsigned 3
        {res.Create(3.0f), nullptr},
        {res.Create(StrData("Name")), nullptr},
        {other.Create(HStr("NAME")), "by id"}, // ids compare by item, across resources
        {other.Create(qor::resFileId("A/B.C")), "by file"},
        {res.Create(HStr("absent")), nullptr},
        {res.Create(qor::res::eNull), nullptr},
    };
    for (const Case& c : cases) {
        EditResRef found = root.Find(c.key);
        // A missing key has to give an empty handle. Checking AsChar alone would not tell that
        // from a cell that was found but has no text.
        if (c.expected)
            EXPECT_STREQ(found.AsChar(nullptr), c.expected);
        else
            EXPECT_TRUE(found.IsEmpty());
    }
    EXPECT_TRUE(res.Create(Array()).Find(res.Create(3u)).IsEmpty());
}

TEST_F(RefTest, AddAndEraseMoveCellsBetweenContainers)
{
    EditRes res;
    EditResRef first = res.Create(Array());
    EditResRef second = res.Create(Array());
    EditResRef elem = res.Create(5u);
    ASSERT_TRUE(first.Add(elem));
    EXPECT_EQ(Parent(elem), first.mOffset);
    // An attached cell has one parent and is not moved silently. It must be erased from `first`
    // before another container takes it, and only its own parent can erase it.
    EXPECT_FALSE(second.Add(elem));
    EXPECT_EQ(Cell(second).mCount, 0u);
    EXPECT_FALSE(second.Erase(elem));
    EXPECT_EQ(Cell(first).mCount, 1u);
    ASSERT_TRUE(first.Erase(elem));
    EXPECT_EQ(Parent(elem), kDetached);
    // The position may equal the count, which appends: here 0 in an empty array. Afterwards the
    // count is 1, so position 2 below is past the end and refused.
    ASSERT_TRUE(second.Insert(0, elem));
    EXPECT_EQ(Parent(elem), second.mOffset);
    EXPECT_FALSE(second.Insert(2, res.Create(6u)));
}

TEST_F(RefTest, AddRefusedByContainerAndElement)
{
    EditRes res, other;
    EditResRef fn = res.Create(FnHnd("anything"));
    // A function takes cells as its arguments. The binary array, the dictionary and the number
    // below have no place for a single element.
    EXPECT_TRUE(fn.Add(res.Create(1u)));
    EXPECT_FALSE(res.Create(BinArray{nullptr, 1, 1}).Add(res.Create(1u)));
    EXPECT_FALSE(res.GetRoot().Add(res.Create(1u)));
    EXPECT_FALSE(res.Create(7u).Add(res.Create(1u)));
    EditResRef list = res.Create(Array());
    // Offsets have a meaning only inside one resource, so a cell of another resource cannot be
    // listed here.
    EXPECT_FALSE(list.Add(other.Create(1u)));
    EXPECT_FALSE(list.Add(EditResRef()));
    EXPECT_FALSE(list.Add(list));

    // The cells stay a tree: a container cannot go under its own descendant.
    EditResRef inner = res.Create(Array());
    ASSERT_TRUE(list.Add(inner));
    EXPECT_FALSE(inner.Add(list));
    EditResRef root = res.GetRoot();
    EditResRef child = root.AddPair(HStr("c"), Dict()).mVal;
    // The same rule holds for pairs: the root as a value under its own child would close a loop.
    EXPECT_FALSE(child.AddPair(res.Create(HStr("loop")), root));
}

TEST_F(RefTest, ReferenceTakesAnArrayAsItsPath)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    EditResRef target = root.AddPair(HStr("list"), Array()).mVal;
    EditResRef ref = res.Create(Ref());
    EXPECT_FALSE(ref.Add(res.Create(1u))); // only an array can be a path
    EditResRef path = res.Create(Array());
    ASSERT_TRUE(path.Add(res.Create(HStr("list"))));
    // The first array added to a reference becomes its path and is not an element of the target.
    // The path already holds its step "list", so the reference resolves at once.
    ASSERT_TRUE(ref.Add(path));
    EXPECT_EQ(Cell(ref).mCount, 1u);
    EXPECT_EQ(res.GetCellRef(ref.GetCell(), true), target.mOffset);
    // From now on the reference stands for the list.
    ASSERT_TRUE(ref.Add(res.Create(9u)));
    // The 9 went through the reference into the list, whose count rises from 0 to 1.
    EXPECT_EQ(Cell(target).mCount, 1u);
}

TEST_F(RefTest, InsertPairMovesOnlyItsOwnPair)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    auto a = root.AddPair(HStr("a"), 1u);
    ASSERT_TRUE(root.AddPair(HStr("b"), 2u));
    auto c = root.AddPair(HStr("c"), 3u);

    // "b" is present with an equal value, which AddPair would accept. InsertPair refuses, because
    // the value cell given is not the one of that pair.
    EXPECT_FALSE(root.InsertPair(0, HStr("b"), res.Create(2u)).mSuccess);
    EXPECT_EQ(Cell(root).mCount, 3u);
    // Key and value are the two cells of one attached pair, so this is a move: a, b, c becomes c,
    // a, b and the count stays at 3.
    ASSERT_TRUE(root.InsertPair(0, c.mKey, c.mVal));
    EXPECT_EQ(Cell(root).Key(0), c.mKey.mOffset);
    EXPECT_EQ(Parent(c.mKey), 0u);
    // The key is attached but the value is a new cell, so this is neither a move nor a new pair.
    EXPECT_FALSE(root.InsertPair(0, a.mKey, res.Create(1u)));
    // Position 3 equals the count and appends. With four pairs, position 9 below is out of range.
    ASSERT_TRUE(root.InsertPair(3, HStr("d"), res.Create(4u)).mSuccess);
    EXPECT_EQ(Cell(root).mCount, 4u);
    EXPECT_FALSE(root.InsertPair(9, res.Create(HStr("e")), res.Create(5u)));
}

TEST_F(RefTest, AppendNewPairAttachesAsAddPairAndRefusesWhatItRefuses)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    ASSERT_TRUE(root.AddPair(HStr("a"), 1u));
    const EditResRef key = res.Create(HStr("b"));
    const EditResRef value = res.Create(2u);
    ASSERT_TRUE(root.AppendNewPair(key, value));
    EXPECT_EQ(Cell(root).mCount, 2u);
    EXPECT_EQ(Cell(root).Key(1), key.mOffset);
    EXPECT_EQ(Parent(key), 0u);
    EXPECT_EQ(Parent(value), 0u);
    // Lookup must see a pair added this way, in another letter case too.
    EXPECT_EQ(root.Find(res.Create(HStr("B"))).AsUnsigned(0), 2u);

    // Attached cells, a key that cannot be a key, a container that is not a
    // dictionary, the root under itself and a cell of another resource.
    EditRes other;
    EditResRef list = res.Create(Array());
    EXPECT_FALSE(root.AppendNewPair(key, res.Create(3u)));
    EXPECT_FALSE(root.AppendNewPair(res.Create(HStr("c")), value));
    EXPECT_FALSE(root.AppendNewPair(res.Create(Dict()), res.Create(3u)));
    EXPECT_FALSE(list.AppendNewPair(res.Create(HStr("c")), res.Create(3u)));
    EXPECT_FALSE(root.AppendNewPair(res.Create(HStr("c")), root));
    EXPECT_FALSE(root.AppendNewPair(res.Create(HStr("c")), other.Create(3u)));
    // None of the six refusals left a key or value behind in the dictionary.
    EXPECT_EQ(Cell(root).mCount, 2u);
}

TEST_F(RefTest, ErasePairDetachesKeyAndValue)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    auto num = root.AddPair(7u, StrData("seven"));
    auto id = root.AddPair(HStr("name"), StrData("x"));

    EXPECT_FALSE(root.ErasePair(HStr("absent")));
    // The empty name erases the first pair whose key is not an id.
    ASSERT_TRUE(root.ErasePair(HStr()));
    EXPECT_EQ(Parent(num.mKey), kDetached);
    EXPECT_EQ(Parent(num.mVal), kDetached);
    EXPECT_EQ(Cell(root).mCount, 1u);
    // The key cell still exists after the erase, but the dictionary no longer holds a 7, so a
    // second erase finds nothing.
    EXPECT_FALSE(root.ErasePair(num.mKey));
    ASSERT_TRUE(root.ErasePair(HStr("NAME")));
    EXPECT_EQ(Cell(root).mCount, 0u);
    EXPECT_EQ(Parent(id.mVal), kDetached);
}

TEST_F(RefTest, ClearDetachesChildren)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    // Clearing an empty container succeeds. A string has no children to clear and is refused.
    EXPECT_TRUE(res.Create(Dict()).Clear());
    EXPECT_FALSE(res.Create(StrData("s")).Clear());
    auto pair = root.AddPair(HStr("k"), 1u);
    ASSERT_TRUE(root.Clear());
    EXPECT_EQ(Parent(pair.mKey), kDetached);
    EXPECT_EQ(Parent(pair.mVal), kDetached);

    EditResRef fn = res.Create(FnHnd("f"));
    EditResRef arg = fn.Add(1u).mRef;
    // Setting a new function drops the arguments of the old one: they are detached, not carried
    // over to "g".
    ASSERT_TRUE(fn.SetVal(FnHnd("g")));
    EXPECT_EQ(Cell(fn).mCount, 0u);
    EXPECT_EQ(Parent(arg), kDetached);
    EXPECT_EQ(res.mContext.GetFn(Cell(fn).mParam)->mName, HStr("g"));
}

TEST_F(RefTest, NumberGetters)
{
    EditRes res;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        EditResRef cell;
        unsigned asUnsigned;
        int asInt;
        float asFloat;
    };
    const int typed[] = {-7, 3};
    // Floats are cut toward zero and clamped to the target's range, so -2.7 reads as 0 unsigned
    // and -2 signed, and 3e10 as each type's maximum. Integers keep their bits instead: -1 reads
    // as 0xFFFFFFFF. As a float, 0xFFFFFFFF rounds up to 4294967296, since a float cannot hold all
    // its digits. A typed array answers with its first element, here -7.
    const Case cases[] = {
        {res.Create(-2.7f), 0u, -2, -2.7f},
        {res.Create(3e10f), 0xFFFFFFFFu, 2147483647, 3e10f},
        {res.Create(-3e10f), 0u, static_cast<int>(0x80000000u), -3e10f},
        {res.Create(-1.0f), 0u, -1, -1.0f},
        {res.Create(-1), 0xFFFFFFFFu, -1, -1.0f},
        {res.Create(0xFFFFFFFFu), 0xFFFFFFFFu, -1, 4294967296.0f},
        {res.Create<int>(typed, 2), 0xFFFFFFF9u, -7, -7.0f},
        {res.Create(StrData("12")), 11u, 11, 11.0f}, // strings give the default
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.cell.AsUnsigned(11u), c.asUnsigned);
        EXPECT_EQ(c.cell.AsInt(11), c.asInt);
        EXPECT_EQ(c.cell.AsFloat(11.0f), c.asFloat);
    }
    // NaN is checked apart from the table because it never equals itself, so the AsFloat check
    // would fail. Its integer reads give 0 and not the default 5, as the cell does hold a number
    // type.
    EditResRef n = res.Create(nan);
    EXPECT_EQ(n.AsUnsigned(5), 0u);
    EXPECT_EQ(n.AsInt(5), 0);
}

TEST_F(RefTest, BoolAndTextGetters)
{
    EditRes res;
    struct Case {
        EditResRef cell;
        bool def;
        bool expected;
    };
    // Only ids are read as words, in either letter case; another id or a string gives the default.
    // The numbers agree with testing AsUnsigned against zero: 0.5 is cut to 0 and -3.0 is clamped
    // to 0, both false, while the int -1 becomes 0xFFFFFFFF, true.
    const Case cases[] = {
        {res.Create(HStr("TRUE")), false, true}, {res.Create(HStr("False")), true, false},
        {res.Create(HStr("maybe")), true, true}, {res.Create(StrData("true")), false, false},
        {res.Create(0.5f), true, false},         {res.Create(-3.0f), true, false},
        {res.Create(-1), false, true},           {res.Create(0u), true, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.cell.AsBool(c.def), c.expected);

    EXPECT_STREQ(res.Create(qor::resFileId("a", "b", "")).AsChar(nullptr), "a/b");
    EXPECT_STREQ(res.Create(qor::resFileId("a/b.txt")).AsChar(nullptr), "a/b.txt");
    EXPECT_STREQ(res.Create(HStr("Id")).AsChar(nullptr), "Id");
    // Numbers are not turned into text, so the default comes back.
    EXPECT_STREQ(res.Create(1u).AsChar("def"), "def");
    EXPECT_EQ(res.Create(StrData("Word")).AsStrId(HStr()), HStr("word"));
    EXPECT_EQ(res.Create(5u).AsStrId(HStr("d")), HStr("d"));

    // A string is split into a file id on reading, and file ids compare without regard to letter
    // case.
    const qor::resFileId file = res.Create(StrData("dir/sub/name.ext")).AsFile(qor::resFileId());
    EXPECT_EQ(file, qor::resFileId("DIR/SUB/NAME.EXT"));
    EXPECT_EQ(res.Create(1u).AsFile(qor::resFileId("x.y")), qor::resFileId("x.y"));
}

TEST_F(RefTest, VectorGetters)
{
    EditRes res;
    const qor::GVec4<float> nines(9, 9, 9, 9);
    auto list = [&](std::initializer_list<float> values) {
        EditResRef a = res.Create(Array());
        for (float v : values) EXPECT_TRUE(a.Add(v));
        return a;
    };
    // The string in second place has no number value, which shows what a single unreadable element
    // does to the vector.
    EditResRef mixed = res.Create(Array());
    ASSERT_TRUE(mixed.Add(1.0f));
    ASSERT_TRUE(mixed.Add(StrData("two")));
    ASSERT_TRUE(mixed.Add(3u));
    ASSERT_TRUE(mixed.Add(-4));
    const unsigned words[] = {1, 2, 3};
    const float floats[] = {1.5f, 2.5f, 3.5f, 4.5f};

    // Too few elements give the whole default and not a partly filled vector. Surplus elements, as
    // in the next two checks, are ignored.
    EXPECT_EQ(list({1, 2}).AsVec3({7, 7, 7}), qor::GVec3<float>(7, 7, 7));
    EXPECT_EQ(list({1, 2, 3, 4}).AsVec3({7, 7, 7}), qor::GVec3<float>(1, 2, 3));
    EXPECT_EQ(list({1, 2, 3, 4, 5}).AsVec4(nines), qor::GVec4<float>(1, 2, 3, 4));
    // With enough elements, each one falls back alone: the string takes the 9 from the default's
    // second component, and the integers are converted.
    EXPECT_EQ(mixed.AsVec4(nines), qor::GVec4<float>(1, 9, 3, -4));
    EXPECT_EQ(res.Create<unsigned int>(words, 3).AsVec3({0, 0, 0}), qor::GVec3<float>(1, 2, 3));
    EXPECT_EQ(res.Create<unsigned int>(words, 3).AsVec4(nines), nines);
    // For binary data the total size decides, not the element size: 8 times 2 is 16 bytes, enough
    // for four floats. Below, 7 bytes are too few for the 8 that two floats need, and 9 bytes are
    // enough for two floats but not for four.
    EXPECT_EQ(res.Create(BinArray{floats, 8, 2}).AsVec4(nines), qor::GVec4<float>(1.5f, 2.5f, 3.5f, 4.5f));
    EXPECT_EQ(res.Create(BinArray{floats, 1, 7}).AsVec2({0, 0}), qor::GVec2<float>(0, 0));
    EXPECT_EQ(res.Create(BinArray{floats, 1, 9}).AsVec2({0, 0}), qor::GVec2<float>(1.5f, 2.5f));
    EXPECT_EQ(res.Create(BinArray{floats, 1, 9}).AsVec4(nines), nines);
    // A single number is not spread over the components.
    EXPECT_EQ(res.Create(1.0f).AsVec2({5, 6}), qor::GVec2<float>(5, 6));
}

TEST_F(RefTest, GettersReadThroughReferences)
{
    EditRes res;
    EditResRef root = res.GetRoot();
    EditResRef value = root.AddPair(HStr("speed"), 4.5f).mVal;
    EditResRef ref = res.CreateRef(value);
    ASSERT_FALSE(ref.IsEmpty());
    EXPECT_EQ(ref.AsFloat(0), 4.5f);
    // A reference that has no path yet also reads as the default.
    EXPECT_EQ(res.Create(Ref()).AsFloat(1.0f), 1.0f);

    // A reference whose path names nothing has no target: reads give the
    // default and edits through it are refused (they would hit the root).
    ASSERT_TRUE(root.ErasePair(HStr("speed")));
    EXPECT_EQ(ref.AsFloat(-1.0f), -1.0f);
    // The answer 0 is also the root's offset, so this result alone does not tell a reference
    // without a target from one that names the root.
    EXPECT_EQ(res.GetCellRef(ref.GetCell(), true), 0u);
    EXPECT_FALSE(ref.SetVal(Dict()));
    EXPECT_FALSE(ref.AddPair(HStr("x"), 1u).mSuccess);
    // The erase left the root empty, and it is still an empty dictionary: neither refused edit
    // landed there.
    EXPECT_EQ(Cell(root).mCount, 0u);
    EXPECT_TRUE(Cell(root).IsPlainDict());
}

TEST_F(RefTest, DeepComparison)
{
    EditRes res;
    const float zeros[] = {0.0f};
    const float negZeros[] = {-0.0f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        EditResRef a, b;
        bool equal;
    };
    auto dict = [&](std::initializer_list<std::pair<const char*, unsigned>> pairs) {
        EditResRef d = res.Create(Dict());
        for (auto& p : pairs) EXPECT_TRUE(d.AddPair(HStr(p.first), p.second));
        return d;
    };
    // Single floats compare as numbers, so 0.0 equals -0.0 and NaN equals nothing. Typed arrays
    // with the two zeros differ, as their bits do. Types must match, so 1u is not 1, and strings
    // keep letter case while ids and function names ignore it. Pairs must come in the same order.
    const Case cases[] = {
        {res.Create(nan), res.Create(nan), false},
        {res.Create(0.0f), res.Create(-0.0f), true},
        {res.Create<float>(zeros, 1), res.Create<float>(negZeros, 1), false},
        {res.Create(qor::res::eNull), res.Create(qor::res::eNull), false},
        {res.Create(1u), res.Create(1), false},
        {res.Create(StrData("ab")), res.Create(StrData("ab")), true},
        {res.Create(StrData("ab")), res.Create(StrData("aB")), false},
        {res.Create(HStr("x")), res.Create(HStr("X")), true},
        {res.Create(BinArray{"abc", 1, 3}), res.Create(BinArray{"abc", 1, 3}), true},
        {res.Create(BinArray{"abc", 1, 3}), res.Create(BinArray{"abd", 1, 3}), false},
        {dict({{"a", 1}, {"b", 2}}), dict({{"a", 1}, {"b", 2}}), true},
        {dict({{"a", 1}, {"b", 2}}), dict({{"b", 2}, {"a", 1}}), false},
        {dict({{"a", 1}}), dict({{"a", 2}}), false},
        {res.Create(Ref()), res.Create(Ref()), true},
        {res.Create(FnHnd("f")), res.Create(FnHnd("F")), true},
        {res.Create(FnHnd("f")), res.Create(FnHnd("g")), false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << i;
    EditResRef n = res.Create(qor::res::eNull);
    // Two null cells are unequal, but a handle to the very same cell is equal to itself.
    EXPECT_TRUE(n == n);
}

TEST_F(RefTest, ComparisonOfLoopingReferencesEnds)
{
    // Two dictionaries each holding a reference to themselves: following the
    // references leads back to the same comparison, which counts as equal.
    EditRes res;
    EditResRef root = res.GetRoot();
    EditResRef a = root.AddPair(HStr("a"), Dict()).mVal;
    EditResRef b = root.AddPair(HStr("b"), Dict()).mVal;
    // The dictionaries are attached to the root before this, because CreateRef needs a path from
    // the root to its target.
    ASSERT_TRUE(a.AddPair(HStr("self"), res.CreateRef(a)));
    ASSERT_TRUE(b.AddPair(HStr("self"), res.CreateRef(b)));
    EXPECT_TRUE(a == b);
    // Now `a` has two pairs and `b` one. Treating the repeated comparison as equal must not hide a
    // real difference elsewhere.
    ASSERT_TRUE(a.AddPair(HStr("more"), 1u));
    EXPECT_FALSE(a == b);
}

} // namespace
} // namespace edittest
