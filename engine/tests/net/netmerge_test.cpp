// Merging received property tables into their mirrors: new entries, changed
// values, modified flags, nested tables, vector differences, and the log.
#include <cmath>
#include <limits>
#include <string>

#include "net_fixture.h"
#include "vyn/net/msg/NetData.h"

namespace qor::nettest {
namespace {

using vyn::CNetData;

// Entries are matched by name. A missing one is appended with its modified flag set, a changed one
// is overwritten and flagged, and an equal one keeps the flag it had. Entries that only the mirror
// has are left alone.
TEST_F(NetDataTest, MergeAppendsNewEntriesFlaggedAndKeepsEqualOnesClean)
{
    CPropTable source, mirror;
    source.Add(Name("score"), 10);
    source.Add(Name("speed"), 2.5f);
    source.Add(Name("id"), vynNetInt64(77));
    mirror.Add(Name("mine"), 1u);

    EXPECT_TRUE(CNetData::MergePropTables(&mirror, source));
    // Three entries appended to the mirror's own one.
    ASSERT_EQ(mirror.GetSize(), 4u);
    EXPECT_EQ(*ValueOf<int>(mirror, "score"), 10);
    EXPECT_EQ(*ValueOf<float>(mirror, "speed"), 2.5f);
    EXPECT_EQ(*ValueOf<vynNetInt64>(mirror, "id"), vynNetInt64(77));
    EXPECT_TRUE(FlagOf<int>(mirror, "score"));
    EXPECT_TRUE(FlagOf<vynNetInt64>(mirror, "id"));
    EXPECT_EQ(*ValueOf<unsigned int>(mirror, "mine"), 1u); // only in the mirror: kept
    EXPECT_FALSE(FlagOf<unsigned int>(mirror, "mine"));

    // Flags stay set until they are cleared, so without this the next merge could not show that
    // equal values raise none.
    mirror.ClearAllModified();
    EXPECT_TRUE(CNetData::MergePropTables(&mirror, source));
    EXPECT_EQ(mirror.GetSize(), 4u);
    EXPECT_FALSE(mirror.IsAnyModified());

    *source.GetValueAs<int>(0u) = 11;
    EXPECT_TRUE(CNetData::MergePropTables(&mirror, source));
    EXPECT_EQ(*ValueOf<int>(mirror, "score"), 11);
    EXPECT_TRUE(FlagOf<int>(mirror, "score"));
    EXPECT_FALSE(FlagOf<float>(mirror, "speed"));
}

// Equality of names decides whether a merge counts as a change, so "blue" over "BLUE" raises no
// flag. Only a different name is written and flagged.
TEST_F(NetDataTest, MergeComparesNamesByItem)
{
    CPropTable source, mirror;
    source.Add(Name("team"), Name("blue"));
    mirror.Add(Name("team"), Name("BLUE")); // names ignore letter case: the same item
    EXPECT_TRUE(CNetData::MergePropTables(&mirror, source));
    EXPECT_FALSE(FlagOf<Name>(mirror, "team"));

    *source.GetValueAs<Name>(0u) = Name("red");
    EXPECT_TRUE(CNetData::MergePropTables(&mirror, source));
    EXPECT_STREQ(ValueOf<Name>(mirror, "team")->c_str(), "red");
    EXPECT_TRUE(FlagOf<Name>(mirror, "team"));
}

// A nested table is merged entry by entry into a table the mirror owns. Were the handle itself
// copied, later changes to the sender's table would show in the mirror before any merge.
TEST_F(NetDataTest, MergeNestedTables)
{
    CPropTable stats;
    stats.Add(Name("goals"), 4);
    CPropTable source, mirror;
    source.Add(Name("stats"), stats);

    EXPECT_TRUE(CNetData::MergePropTables(&mirror, source));
    const CPropTable* nested = ValueOf<CPropTable>(mirror, "stats");
    ASSERT_NE(nested, nullptr);
    EXPECT_NE(nested->GetImp(), stats.GetImp()); // a mirror of its own, not the sender's table
    EXPECT_EQ(*ValueOf<int>(*nested, "goals"), 4);

    *stats.GetValueAs<int>(0u) = 5;
    // The source holds a handle to this same table, so both the changed value and the new entry
    // reach the next merge without adding stats again.
    stats.Add(Name("shots"), 9);
    EXPECT_TRUE(CNetData::MergePropTables(&mirror, source));
    nested = ValueOf<CPropTable>(mirror, "stats");
    EXPECT_EQ(*ValueOf<int>(*nested, "goals"), 5);
    EXPECT_EQ(*ValueOf<int>(*nested, "shots"), 9);
    EXPECT_EQ(mirror.GetSize(), 1u);
}

// Following the table into itself would recurse without end, so the merge has to give up and
// return false. What the mirror holds by then is not checked.
TEST_F(NetDataTest, MergeRefusesTablesNestedWithoutEnd)
{
    // Tables are shared handles: a table can hold itself.
    CPropTable loop;
    loop.Add(Name("n"), 1);
    loop.Add(Name("self"), loop);
    CPropTable mirror;
    EXPECT_FALSE(CNetData::MergePropTables(&mirror, loop));
    loop.Remove(0, loop.GetSize()); // breaks the cycle so the table can go
    mirror.Remove(0, mirror.GetSize());
}

// The lists only refer to arrays held elsewhere. Those arrays live as long as the case table
// because it is filled by aggregate initialization; giving this struct a constructor would leave
// the lists dangling.
struct TVectorCase {
    const char* what;
    std::initializer_list<int> source;
    std::initializer_list<int> mirror;
    bool differs;
};

// Whatever the difference, the mirror ends up with exactly the source's elements: {1, 2} grows to
// {1, 2, 3}, and {1, 5, 3} gets its second element back. The reported difference and the modified
// flag must agree.
TEST_F(NetDataTest, MergeVectorDifferences)
{
    const TVectorCase cases[] = {
        {"equal", {1, 2, 3}, {1, 2, 3}, false},
        {"count", {1, 2, 3}, {1, 2}, true},
        {"second element", {1, 2, 3}, {1, 5, 3}, true},
        {"both empty", {}, {}, false},
    };
    for (const TVectorCase& c : cases) {
        CPropTable source, mirror;
        source.Add(Name("v"), Vec<int>(c.source));
        mirror.Add(Name("v"), Vec<int>(c.mirror));
        // Starts as the opposite of the expected answer, so a call that never writes its result
        // fails the row.
        bool differs = !c.differs;
        EXPECT_TRUE(CNetData::MergeVectorsInPropTable(source.GetDef(0), &mirror, source, 0, 0, &differs)) << c.what;
        EXPECT_EQ(differs, c.differs) << c.what;
        EXPECT_EQ(mirror.GetFlags(0) != 0, c.differs) << c.what;
        const dtl::vector<int>& v = *ValueOf<dtl::vector<int>>(mirror, "v");
        ASSERT_EQ(v.size(), c.source.size()) << c.what;
        std::uint32_t i = 0;
        for (int x : c.source) EXPECT_EQ(v[i++], x) << c.what;
    }
}

// The first merge appends one vector for each of six element types, all flagged. The second, after
// clearing, compares the stored copies with the source and should flag only what differs.
TEST_F(NetDataTest, MergeVectorsOfEveryElementType)
{
    CPropTable source, mirror;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares unequal to everything, itself included, so this vector is rewritten and flagged
    // on every merge.
    source.Add(Name("f"), Vec<float>({nan}));
    source.Add(Name("n"), Vec<Name>({Name("a")}));
    source.Add(Name("ids"), Vec<vynNetInt64>({vynNetInt64(1)}));
    source.Add(Name("b"), Vec<bool>({true}));
    source.Add(Name("s8"), Vec<signed char>({-1}));
    source.Add(Name("u16"), Vec<unsigned short>({9}));
    EXPECT_TRUE(CNetData::MergePropTables(&mirror, source));
    ASSERT_EQ(mirror.GetSize(), 6u);
    EXPECT_TRUE(std::isnan((*ValueOf<dtl::vector<float>>(mirror, "f"))[0]));
    EXPECT_EQ((*ValueOf<dtl::vector<vynNetInt64>>(mirror, "ids"))[0], vynNetInt64(1));
    EXPECT_EQ((*ValueOf<dtl::vector<signed char>>(mirror, "s8"))[0], -1);

    mirror.ClearAllModified();
    EXPECT_TRUE(CNetData::MergePropTables(&mirror, source));
    // A NaN element differs from itself; every other vector is equal now.
    EXPECT_TRUE(FlagOf<dtl::vector<float>>(mirror, "f"));
    EXPECT_FALSE(FlagOf<dtl::vector<Name>>(mirror, "n"));
    EXPECT_FALSE(FlagOf<dtl::vector<vynNetInt64>>(mirror, "ids"));
    EXPECT_FALSE(FlagOf<dtl::vector<bool>>(mirror, "b"));

    // A missing mirror entry is appended, flagged.
    CPropTable empty;
    bool differs = false;
    // Entry 1 of the source is the name vector "n". The empty mirror has nothing to compare it
    // with, which counts as a difference.
    EXPECT_TRUE(CNetData::MergeVectorsInPropTable(source.GetDef(1), &empty, source, 0, 1, &differs));
    EXPECT_TRUE(differs);
    EXPECT_TRUE(FlagOf<dtl::vector<Name>>(empty, "n"));
}

// The vector merge turns down a plain float by returning false. The mirror keeps 2.0 and stays
// unflagged although the source holds another value.
TEST_F(NetDataTest, MergeVectorsRefusesOtherTypes)
{
    CPropTable source, mirror;
    source.Add(Name("speed"), 1.0f);
    mirror.Add(Name("speed"), 2.0f);
    bool differs = true;
    EXPECT_FALSE(CNetData::MergeVectorsInPropTable(source.GetDef(0), &mirror, source, 0, 0, &differs));
    EXPECT_TRUE(differs);
    EXPECT_EQ(*ValueOf<float>(mirror, "speed"), 2.0f);
    EXPECT_FALSE(mirror.IsAnyModified());
}

TEST_F(NetDataTest, MergeCopiesValuesThatOwnMemoryByAssignment)
{
    // Vectors of 64-bit integers are not among the exchanged vector types:
    // they merge as plain values, which must still copy them soundly.
    CPropTable source, mirror;
    source.Add(Name("big"), Vec<long long>({1, 2}));
    EXPECT_TRUE(CNetData::MergePropTables(&mirror, source));
    // The first merge creates the entry and this one meets it already filled, so both ways of
    // storing the vector are run.
    EXPECT_TRUE(CNetData::MergePropTables(&mirror, source));
    const dtl::vector<long long>& v = *ValueOf<dtl::vector<long long>>(mirror, "big");
    ASSERT_EQ(v.size(), 2u);
    // Each table must have element storage of its own; with one shared block, both would free it.
    EXPECT_NE(v.data(), ValueOf<dtl::vector<long long>>(source, "big")->data());
    EXPECT_EQ(v[1], 2);
}

TEST_F(NetDataTest, MergeReadsAndWritesPointerEntriesThroughTheirVariables)
{
    // Declared before the tables so that they outlive the entries pointing at them.
    int sent = 8, mirrored = 0;
    CPropTable source, mirror;
    source.AddPointer(Name("hp"), &sent);
    source.AddPointer<int>(Name("none"), nullptr);
    mirror.AddPointer(Name("hp"), &mirrored);
    // The value is read through the source's pointer and written through the mirror's, so it lands
    // in mirrored itself. The null entry is skipped rather than appended.
    EXPECT_TRUE(CNetData::MergePropTables(&mirror, source));
    EXPECT_EQ(mirrored, 8);
    EXPECT_EQ(mirror.GetSize(), 1u); // the entry without a variable has no value to merge
}

// Each value gives one line of name, colon and text, and a nested table indents its entries by two
// spaces. 64-bit values are also split into halves: 4294967296 is 2 to the power 32, hence High:1
// and Low:0. The small signed types print as numbers, not characters.
TEST_F(NetDataTest, LogFormsOneLinePerValue)
{
    CPropTable nested;
    nested.Add(Name("x"), static_cast<short>(-2));
    CPropTable table;
    table.Add(Name("a"), static_cast<signed char>(-1));
    table.Add(Name("on"), true);
    table.Add(Name("big"), 4294967296ull);
    table.Add(Name("id"), vynNetInt64(5));
    table.Add(Name("f"), 0.5f);
    table.Add(Name("sub"), nested);
    dtl::vector<char> text;
    CNetData::GLog_ProgTable(table, 0, &text);
    // Guards the read below, which takes the vector's data as a C string.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(std::string(text.data()), "a: -1\n"
                                        "on: true\n"
                                        "big: 0x100000000 : High:1 ; Low:0\n"
                                        "id: 0x5 : High:0 ; Low:5\n"
                                        "f: 0.500\n"
                                        "sub: \n"
                                        "  x: -2\n");
    CNetData::GLog_ProgTable(table, 0); // forms the texts, emits nothing
}

} // namespace
} // namespace qor::nettest
