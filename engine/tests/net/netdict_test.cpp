// Property tables as resource dictionaries: the form of every value type,
// full and change-only writing against a mirror, and the reader's refusals.
#include <cstdio>
#include <functional>
#include <string>

#include "netdict_fixture.h"

namespace qor::nettest {
namespace {

using vyn::CNetData;

std::string LogOf(const CPropTableConst& table)
{
    dtl::vector<char> text;
    CNetData::GLog_ProgTable(table, 0, &text);
    return text.empty() ? std::string() : std::string(text.data());
}

struct TFormCase {
    const char* what;
    std::function<void(CPropTable&)> fill;
    const char* dump;
};

TEST_F(NetDataTest, DictFormOfEveryTypeAndBack)
{
    const TFormCase cases[] = {
        {"float", [](CPropTable& t) { t.Add(Name("speed"), 2.5f); }, "[ .'speed' 2.500000 ]"},
        {"uint32", [](CPropTable& t) { t.Add(Name("lives"), 3u); }, "[ .'lives' 3 ]"},
        {"int32", [](CPropTable& t) { t.Add(Name("score"), -10); }, "[ .'score' -10 ]"},
        {"name", [](CPropTable& t) { t.Add(Name("team"), Name("Blue")); }, "[ .'team' 'Blue' ]"},
        {"bool", [](CPropTable& t) { t.Add(Name("on"), true); }, "[.'on' [.'_T_' 'bool' .'v' 1 ]]"},
        {"uint16", [](CPropTable& t) { t.Add(Name("w"), static_cast<unsigned short>(65535)); },
         "[.'w' [.'_T_' 'uint16' .'v' 65535 ]]"},
        {"int16", [](CPropTable& t) { t.Add(Name("w"), static_cast<short>(-2)); }, "[.'w' [.'_T_' 'int16' .'v' -2 ]]"},
        {"uint8", [](CPropTable& t) { t.Add(Name("w"), static_cast<unsigned char>(200)); },
         "[.'w' [.'_T_' 'uint8' .'v' 200 ]]"},
        // Unsigned nodes dump as signed numbers: -1 is 0xFFFFFFFF here.
        {"int8", [](CPropTable& t) { t.Add(Name("w"), static_cast<signed char>(-1)); },
         "[.'w' [.'_T_' 'int8' .'v' -1 ]]"},
        {"uint64", [](CPropTable& t) { t.Add(Name("w"), 4294967298ull); },
         "[.'w' [.'_T_' 'uint64' .'v' [.'l' 2 .'h' 1 ]]]"},
        {"int64", [](CPropTable& t) { t.Add(Name("w"), -3ll); }, "[.'w' [.'_T_' 'int64' .'v' [.'l' -3 .'h' -1 ]]]"},
        {"net id", [](CPropTable& t) { t.Add(Name("id"), vynNetInt64((7ll << 32) | 5)); },
         "[.'id' [.'_T_' 'vynNetInt64' .'v' [.'l' 5 .'h' 7 ]]]"},
        {"names",
         [](CPropTable& t) {
             t.Add(Name("v"), Vec<Name>({Name("a"), Name("b")}));
         },
         "[.'v' [.'_T_' 'vector' .'StrId' [ 'a' 'b' ]]]"},
        {"floats", [](CPropTable& t) { t.Add(Name("v"), Vec<float>({0.5f})); },
         "[.'v' [.'_T_' 'vector' .'float' [ 0.500000 ]]]"},
        {"uint32s",
         [](CPropTable& t) {
             t.Add(Name("v"), Vec<unsigned int>({1u, 2u}));
         },
         "[.'v' [.'_T_' 'vector' .'uint32' [ 1 2 ]]]"},
        {"int32s",
         [](CPropTable& t) {
             t.Add(Name("v"), Vec<int>({-1, 2}));
         },
         "[.'v' [.'_T_' 'vector' .'int32' [ -1 +2 ]]]"},
        {"bools",
         [](CPropTable& t) {
             t.Add(Name("v"), Vec<bool>({true, false}));
         },
         "[.'v' [.'_T_' 'vector' .'bool' [ 1 0 ]]]"},
        {"uint16s", [](CPropTable& t) { t.Add(Name("v"), Vec<unsigned short>({65535})); },
         "[.'v' [.'_T_' 'vector' .'uint16' [ 65535 ]]]"},
        {"int16s",
         [](CPropTable& t) {
             t.Add(Name("v"), Vec<short>({1, -1, 7}));
         },
         "[.'v' [.'_T_' 'vector' .'int16' [ 1 -1 7 ]]]"},
        {"uint8s", [](CPropTable& t) { t.Add(Name("v"), Vec<unsigned char>({255})); },
         "[.'v' [.'_T_' 'vector' .'uint8' [ 255 ]]]"},
        {"int8s", [](CPropTable& t) { t.Add(Name("v"), Vec<signed char>({-128})); },
         "[.'v' [.'_T_' 'vector' .'int8' [ -128 ]]]"},
        {"ids", [](CPropTable& t) { t.Add(Name("v"), Vec<vynNetInt64>({vynNetInt64(5)})); },
         "[.'v' [.'_T_' 'vector' .'vynNetInt64' [[.'l' 5 .'h' 0 ]]]]"},
        {"empty vector", [](CPropTable& t) { t.Add(Name("v"), dtl::vector<int>()); },
         "[.'v' [.'_T_' 'vector' .'int32' [ ]]]"},
        {"nested",
         [](CPropTable& t) {
             CPropTable sub;
             sub.Add(Name("x"), 4u);
             t.Add(Name("stats"), sub);
             t.Add(Name("after"), 1u);
         },
         "[.'stats' [.'_T_' 'proptable' .'v' [ .'x' 4 ]].'after' 1 ]"},
    };
    for (const TFormCase& c : cases) {
        CPropTable table;
        c.fill(table);
        const TWritten w = Write(table);
        EXPECT_TRUE(w.mOk) << c.what;
        EXPECT_TRUE(w.mChanged) << c.what;
        EXPECT_EQ(w.mText, c.dump) << c.what;

        // As changes against an empty mirror every entry is new: the same
        // form. The mirror learns defaults first, so the value goes once
        // more; after that nothing is left to send.
        CPropTable mirror;
        const TWritten first = Write(table, &mirror);
        EXPECT_EQ(first.mText, c.dump) << c.what;
        (void)Write(table, &mirror);
        const TWritten third = Write(table, &mirror);
        EXPECT_TRUE(third.mOk) << c.what;
        EXPECT_FALSE(third.mChanged) << c.what;
        EXPECT_EQ(third.mText, "[]") << c.what;

        CPropTable back;
        ASSERT_TRUE(RoundTrip(table, back)) << c.what;
        ASSERT_EQ(back.GetSize(), table.GetSize()) << c.what;
        for (std::uint32_t i = 0; i < table.GetSize(); ++i)
            EXPECT_TRUE(back.GetType(i)->IsSameFamily(table.GetType(i))) << c.what << " entry " << i;
        EXPECT_EQ(LogOf(back), LogOf(table)) << c.what;
    }
}

TEST_F(NetDataTest, DictLeavesOutEmptyNestedTablesAndKeepsTheFirstOfOneName)
{
    CPropTable table;
    table.Add(Name("empty"), CPropTable());
    table.Add(Name("hp"), 3u);
    table.Add(Name("HP"), 2.0f); // one name, another value type: the first pair stays
    const TWritten w = Write(table);
    EXPECT_TRUE(w.mOk);
    EXPECT_EQ(w.mText, "[ .'hp' 3 ]");

    CPropTable nothing;
    const TWritten none = Write(nothing);
    EXPECT_TRUE(none.mOk);
    EXPECT_FALSE(none.mChanged);
}

TEST_F(NetDataTest, DictWriterStopsAtATypeItCannotConvert)
{
    CPropTable table;
    table.Add(Name("a"), 1u);
    table.Add(Name("big"), Vec<unsigned long long>({1}));
    table.Add(Name("c"), 2u);
    (void)table.GetValuePtr(2u); // flags c
    const TWritten w = Write(table);
    EXPECT_FALSE(w.mOk);
    EXPECT_TRUE(w.mChanged);
    EXPECT_EQ(w.mText, "[ .'a' 1 ]");
    EXPECT_NE(table.GetFlags(2), 0); // not visited: keeps its flag
}

TEST_F(NetDataTest, DictWriterRefusesTablesNestedWithoutEnd)
{
    CPropTable loop;
    loop.Add(Name("self"), loop);
    const TWritten w = Write(loop);
    EXPECT_FALSE(w.mOk);
    CPropTable mirror;
    EXPECT_FALSE(Write(loop, &mirror).mOk);
    loop.Remove(0, loop.GetSize());
    mirror.Remove(0, mirror.GetSize());
}

TEST_F(NetDataTest, DictChangesAgainstAMirror)
{
    CPropTable table, mirror;
    table.Add(Name("score"), 10);

    // New to the mirror: written, and the mirror learns the default first.
    TWritten w = Write(table, &mirror);
    EXPECT_EQ(w.mText, "[ .'score' +10 ]");
    ASSERT_NE(ValueOf<int>(mirror, "score"), nullptr);
    EXPECT_EQ(*ValueOf<int>(mirror, "score"), 0);
    // Differs from the mirror's default: written again, the mirror takes it.
    w = Write(table, &mirror);
    EXPECT_TRUE(w.mChanged);
    EXPECT_EQ(*ValueOf<int>(mirror, "score"), 10);
    // Equal now: nothing to send.
    w = Write(table, &mirror);
    EXPECT_TRUE(w.mOk);
    EXPECT_FALSE(w.mChanged);
    EXPECT_EQ(w.mText, "[]");

    // A flagged number goes out even when equal, and its flag is cleared.
    (void)table.GetValuePtr(0u);
    w = Write(table, &mirror);
    EXPECT_TRUE(w.mChanged);
    EXPECT_EQ(table.GetFlags(0), 0);

    // A name equal to the mirror's is skipped whatever its flag.
    table.Add(Name("team"), Name("red"));
    mirror.Add(Name("team"), Name("red"));
    (void)table.GetValuePtr(1u);
    w = Write(table, &mirror);
    EXPECT_FALSE(w.mChanged);
    *table.GetValueAs<Name>(1u) = Name("blue");
    w = Write(table, &mirror);
    EXPECT_EQ(w.mText, "[ .'team' 'blue' ]");
    EXPECT_STREQ(ValueOf<Name>(mirror, "team")->c_str(), "blue");
}

TEST_F(NetDataTest, DictLargeMirrorComparesEachEntryWithTheFirstOfItsName)
{
    // Large enough for the mirror to be searched through its name index; the
    // last entry repeats the name and type of entry 3.
    CPropTable table;
    char name[8];
    for (int k = 0; k < 10; ++k) {
        std::snprintf(name, sizeof name, "n%d", k);
        table.Add(Name(name), k);
    }
    table.Add(Name("n3"), 99);
    CPropTable mirror = table.Clone();

    // Every entry is compared with the first mirror entry of its name: the
    // repeated one differs from it, goes out and updates it.
    TWritten w = Write(table, &mirror);
    EXPECT_EQ(w.mText, "[ .'n3' +99 ]");
    EXPECT_EQ(*mirror.GetValueAs<int>(3u), 99);
    EXPECT_EQ(*mirror.GetValueAs<int>(10u), 99);
    // Now entry 3 differs from it, and then the repeated one again; the
    // dictionary keeps the first pair of the name.
    w = Write(table, &mirror);
    EXPECT_EQ(w.mText, "[ .'n3' +3 ]");
    EXPECT_EQ(*mirror.GetValueAs<int>(3u), 99);

    // Equal, clean entries stay out; a changed one and a flagged one go out.
    CPropTable plain;
    for (int k = 0; k < 10; ++k) {
        std::snprintf(name, sizeof name, "p%d", k);
        plain.Add(Name(name), static_cast<unsigned int>(k));
    }
    plain.Add(Name("team"), Name("red"));
    CPropTable plainMirror = plain.Clone();
    EXPECT_FALSE(Write(plain, &plainMirror).mChanged);
    EXPECT_FALSE(Write(plain, &plainMirror).mChanged);
    *plain.GetValueAs<unsigned int>(7u) = 70u;
    (void)plain.GetValuePtr(2u);  // flagged, value unchanged
    (void)plain.GetValuePtr(10u); // a flagged name equal to the mirror's stays out
    w = Write(plain, &plainMirror);
    EXPECT_EQ(w.mText, "[.'p2' 2 .'p7' 70 ]");
    EXPECT_EQ(*plainMirror.GetValueAs<unsigned int>(7u), 70u);
    EXPECT_NE(plainMirror.GetFlags(7u), 0);
    for (const std::uint32_t i : {2u, 7u, 10u}) EXPECT_EQ(plain.GetFlags(i), 0) << i;
    *plain.GetValueAs<Name>(10u) = Name("blue");
    w = Write(plain, &plainMirror);
    EXPECT_EQ(w.mText, "[ .'team' 'blue' ]");
    EXPECT_STREQ(plainMirror.GetValueAs<Name>(10u)->c_str(), "blue");
}

TEST_F(NetDataTest, DictWriterKeepsTheFirstOfOneNameInLongTables)
{
    // A name repeated under another type, before and after the number of
    // names the writer keeps track of.
    for (const int entries : {20, 100}) {
        CPropTable table;
        char name[8];
        for (int k = 0; k < entries; ++k) {
            std::snprintf(name, sizeof name, "k%02d", k);
            table.Add(Name(name), static_cast<unsigned int>(k));
        }
        table.Add(Name("K00"), 2.5f);
        table.Add(Name("k01"), Name("x"));
        const TWritten w = Write(table);
        EXPECT_TRUE(w.mOk) << entries;
        EXPECT_EQ(w.mText.find("'k00' 0 "), w.mText.rfind("'k00'")) << entries;
        EXPECT_EQ(w.mText.find("'k01' 1 "), w.mText.rfind("'k01'")) << entries;
        EXPECT_EQ(w.mText.find("'x'"), std::string::npos) << entries;
        CPropTable back;
        ASSERT_TRUE(RoundTrip(table, back)) << entries;
        EXPECT_EQ(back.GetSize(), static_cast<std::uint32_t>(entries)) << entries;
    }
}

TEST_F(NetDataTest, DictVectorsAndNestedTablesAgainstAMirror)
{
    CPropTable table, mirror;
    table.Add(Name("v"), Vec<int>({1, 2, 3}));
    mirror.Add(Name("v"), Vec<int>({1, 2, 3}));
    EXPECT_FALSE(Write(table, &mirror).mChanged);
    (*table.GetValueAs<dtl::vector<int>>(0u))[1] = 5;
    const TWritten w = Write(table, &mirror);
    EXPECT_EQ(w.mText, "[.'v' [.'_T_' 'vector' .'int32' [ +1 +5 +3 ]]]");
    EXPECT_EQ((*ValueOf<dtl::vector<int>>(mirror, "v"))[1], 5);
    EXPECT_TRUE(FlagOf<dtl::vector<int>>(mirror, "v"));

    // A nested table new to the mirror gets its own nested mirror, even when
    // it writes nothing.
    CPropTable nested;
    ASSERT_TRUE(nested.MakeImp()); // shared with the table from now on
    table.Add(Name("stats"), nested);
    EXPECT_FALSE(Write(table, &mirror).mChanged);
    ASSERT_NE(ValueOf<CPropTable>(mirror, "stats"), nullptr);
    nested.Add(Name("goals"), 4);
    EXPECT_EQ(Write(table, &mirror).mText, "[.'stats' [.'_T_' 'proptable' .'v' [ .'goals' +4 ]]]");
    EXPECT_EQ(*ValueOf<int>(*ValueOf<CPropTable>(mirror, "stats"), "goals"), 0);
    EXPECT_EQ(Write(table, &mirror).mText, "[.'stats' [.'_T_' 'proptable' .'v' [ .'goals' +4 ]]]");
    EXPECT_FALSE(Write(table, &mirror).mChanged);
}

// ---------------------------------------------------------------- reading

// Reads the dictionary that `build` makes at the root of an editable
// resource, through its binary form.
bool ReadBuilt(const std::function<void(res::EditRes&, res::EditResRef&)>& build, CPropTable& out)
{
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    build(doc, root);
    res::CUnmanagedRes bin;
    EXPECT_TRUE(doc.Binarize(bin));
    return CNetData::CreatePropTableFromEditRes(&out, res::CResLock(&bin));
}

res::EditResRef TypedCell(res::EditRes& doc, const char* type, const char* key, const res::EditResRef& value)
{
    res::EditResRef typed = doc.Create(res::Dict());
    EXPECT_TRUE(typed.AddPair(Name("_T_"), Name(type)));
    EXPECT_TRUE(typed.AddPair(Name(key), value));
    return typed;
}

TEST_F(NetDataTest, DictReaderAcceptsWhatPeersWrite)
{
    CPropTable out;
    ASSERT_TRUE(ReadBuilt(
        [](res::EditRes& doc, res::EditResRef& root) {
            res::EditResRef halves = doc.Create(res::Dict());
            EXPECT_TRUE(halves.AddPair(Name("H"), 5u)); // no low half: 0
            EXPECT_TRUE(root.AddPair(Name("big"), TypedCell(doc, "UINT64", "v", halves)));
            EXPECT_TRUE(root.AddPair(Name("text"), res::StrData("hello"))); // a string reads as a name
            EXPECT_TRUE(root.AddPair(Name("i8"), TypedCell(doc, "int8", "v", doc.Create(0xFFFFFFFFu))));
        },
        out));
    EXPECT_EQ(*ValueOf<unsigned long long>(out, "big"), 5ull << 32);
    EXPECT_STREQ(ValueOf<Name>(out, "text")->c_str(), "hello");
    EXPECT_EQ(*ValueOf<signed char>(out, "i8"), -1);

    // An empty lock and an empty dictionary read as nothing.
    EXPECT_TRUE(CNetData::CreatePropTableFromEditRes(&out, res::CResLock()));

    // A vector replaces the vector of an existing entry and flags it.
    CPropTable mirror;
    mirror.Add(Name("v"), Vec<int>({9, 9, 9}));
    ASSERT_TRUE(ReadBuilt(
        [](res::EditRes& doc, res::EditResRef& root) {
            res::EditResRef array = doc.Create(res::Array());
            EXPECT_TRUE(array.Add(doc.Create(4)));
            EXPECT_TRUE(root.AddPair(Name("v"), TypedCell(doc, "Vector", "INT32", array)));
        },
        mirror));
    ASSERT_EQ(mirror.GetSize(), 1u);
    EXPECT_EQ(ValueOf<dtl::vector<int>>(mirror, "v")->size(), 1u);
    EXPECT_TRUE(FlagOf<dtl::vector<int>>(mirror, "v"));
}

struct TRefusal {
    const char* what;
    std::function<void(res::EditRes&, res::EditResRef&)> build;
};

TEST_F(NetDataTest, DictReaderRefusals)
{
    const TRefusal cases[] = {
        {"array at the top",
         [](res::EditRes& doc, res::EditResRef& root) {
             EXPECT_TRUE(root.AddPair(Name("a"), doc.Create(res::Array())));
         }},
        {"unknown type name",
         [](res::EditRes& doc, res::EditResRef& root) {
             EXPECT_TRUE(root.AddPair(Name("a"), TypedCell(doc, "colour", "v", doc.Create(1u))));
         }},
        {"unknown element type",
         [](res::EditRes& doc, res::EditResRef& root) {
             EXPECT_TRUE(root.AddPair(Name("a"), TypedCell(doc, "vector", "uint64", doc.Create(res::Array()))));
         }},
        {"vector that is no array",
         [](res::EditRes& doc, res::EditResRef& root) {
             EXPECT_TRUE(root.AddPair(Name("a"), TypedCell(doc, "vector", "int32", doc.Create(res::Dict()))));
         }},
        {"key that is no name",
         [](res::EditRes& doc, res::EditResRef& root) { EXPECT_TRUE(root.AddPair(doc.Create(7u), doc.Create(1u))); }},
        {"tables nested too deep",
         [](res::EditRes& doc, res::EditResRef& root) {
             res::EditResRef inner = doc.Create(res::Dict());
             EXPECT_TRUE(inner.AddPair(Name("x"), 1u));
             for (int i = 0; i < CNetData::kMaxTableDepth + 1; ++i) {
                 res::EditResRef outer = doc.Create(res::Dict());
                 EXPECT_TRUE(outer.AddPair(Name("t"), TypedCell(doc, "proptable", "v", inner)));
                 inner = outer;
             }
             EXPECT_TRUE(root.AddPair(Name("t"), TypedCell(doc, "proptable", "v", inner)));
         }},
    };
    for (const TRefusal& c : cases) {
        CPropTable out;
        out.Add(Name("kept"), 1u);
        EXPECT_FALSE(ReadBuilt(c.build, out)) << c.what;
        EXPECT_EQ(*ValueOf<unsigned int>(out, "kept"), 1u) << c.what;
    }

    // Just within the depth limit: read whole.
    CPropTable deep;
    EXPECT_TRUE(ReadBuilt(
        [](res::EditRes& doc, res::EditResRef& root) {
            res::EditResRef inner = doc.Create(res::Dict());
            EXPECT_TRUE(inner.AddPair(Name("x"), 1u));
            for (int i = 0; i < CNetData::kMaxTableDepth - 1; ++i) {
                res::EditResRef outer = doc.Create(res::Dict());
                EXPECT_TRUE(outer.AddPair(Name("t"), TypedCell(doc, "proptable", "v", inner)));
                inner = outer;
            }
            EXPECT_TRUE(root.AddPair(Name("t"), TypedCell(doc, "proptable", "v", inner)));
        },
        deep));
}

std::string FlagsOf(const CPropTableConst& table)
{
    std::string flags;
    for (std::uint32_t i = 0; i < table.GetSize(); ++i) flags += table.GetFlags(i) ? '1' : '0';
    return flags;
}

// A mirror with some entries equal to the sender's, some different, and
// one of its own.
CPropTable MakeMirror()
{
    CPropTable mirror;
    mirror.Add(Name("score"), 10);
    mirror.Add(Name("team"), Name("red"));
    mirror.Add(Name("v"), Vec<int>({1, 2}));
    mirror.Add(Name("mine"), 1u);
    CPropTable stats;
    stats.Add(Name("goals"), 3);
    mirror.Add(Name("stats"), stats);
    return mirror;
}

TEST_F(NetDataTest, DictMergeReaderMatchesBuildingAndMerging)
{
    CPropTable sender;
    sender.Add(Name("score"), 10);
    sender.Add(Name("team"), Name("blue"));
    sender.Add(Name("v"), Vec<int>({1, 2, 3}));
    sender.Add(Name("speed"), 0.0f); // new, equal to the default: not flagged
    sender.Add(Name("id"), vynNetInt64(9));
    sender.Add(Name("empty"), dtl::vector<short>());
    CPropTable stats;
    stats.Add(Name("goals"), 4);
    stats.Add(Name("shots"), 0);
    sender.Add(Name("stats"), stats);

    // Plain pairs only: the merge takes them from what the check read.
    CPropTable plain;
    plain.Add(Name("score"), 11);
    plain.Add(Name("team"), Name("red")); // as the mirror has it: not flagged
    plain.Add(Name("mine"), 1u);          // likewise
    plain.Add(Name("speed"), 2.5f);
    plain.Add(Name("score"), 12u); // one name under a second type
    plain.Add(Name("tag"), Name("new"));

    for (CPropTable* from : {&sender, &plain}) {
        res::EditRes doc;
        res::EditResRef root = doc.GetRoot();
        bool changed = false;
        ASSERT_TRUE(CNetData::CreateEditResFromPropTable(&root, from, nullptr, &changed));
        res::CUnmanagedRes bin;
        ASSERT_TRUE(doc.Binarize(bin));

        for (const bool startEmpty : {false, true}) {
            CPropTable viaFresh = startEmpty ? CPropTable() : MakeMirror();
            CPropTable direct = startEmpty ? CPropTable() : MakeMirror();
            CPropTable fresh;
            ASSERT_TRUE(CNetData::CreatePropTableFromEditRes(&fresh, res::CResLock(&bin)));
            ASSERT_TRUE(CNetData::MergePropTables(&viaFresh, fresh));
            ASSERT_TRUE(CNetData::MergeEditResIntoPropTable(&direct, res::CResLock(&bin)));
            EXPECT_EQ(LogOf(direct), LogOf(viaFresh)) << startEmpty;
            EXPECT_EQ(FlagsOf(direct), FlagsOf(viaFresh)) << startEmpty;
            if (from != &sender) continue;
            const CPropTable* nestedDirect = ValueOf<CPropTable>(direct, "stats");
            const CPropTable* nestedFresh = ValueOf<CPropTable>(viaFresh, "stats");
            ASSERT_TRUE(nestedDirect && nestedFresh);
            EXPECT_EQ(FlagsOf(*nestedDirect), FlagsOf(*nestedFresh)) << startEmpty;
        }
    }
}

TEST_F(NetDataTest, DictMergeReaderLeavesTheTableAsItWasOnRefusal)
{
    // Readable pairs first, then one the reader refuses.
    res::EditRes doc;
    res::EditResRef root = doc.GetRoot();
    ASSERT_TRUE(root.AddPair(Name("score"), 99));
    ASSERT_TRUE(root.AddPair(Name("added"), 5u));
    ASSERT_TRUE(root.AddPair(Name("bad"), doc.Create(res::Array())));
    res::CUnmanagedRes bin;
    ASSERT_TRUE(doc.Binarize(bin));

    CPropTable mirror = MakeMirror();
    const std::string before = LogOf(mirror);
    EXPECT_FALSE(CNetData::MergeEditResIntoPropTable(&mirror, res::CResLock(&bin)));
    EXPECT_EQ(LogOf(mirror), before);
    EXPECT_EQ(FlagsOf(mirror), "00000");

    CPropTable empty;
    EXPECT_FALSE(CNetData::MergeEditResIntoPropTable(&empty, res::CResLock(&bin)));
    EXPECT_EQ(empty.GetSize(), 0u);
}

} // namespace
} // namespace qor::nettest
