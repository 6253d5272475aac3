// The settings provider: typed entries, queries, time stamps, its block of
// the game-data document and merging.
#include "gamedata_fixture.h"

#include <cmath>
#include <bit>
#include <random>

#include "gui/game/GameDataManager.h"
#include "gui/game/GameDataQuery.h"
#include "gui/game/Settings.h"

namespace qor::guitest {
namespace {

// The keys of the store's pairs, in order.
std::vector<std::string> Keys(const gui::CSettings& settings)
{
    // Gives an empty list when the root has no target cell. Otherwise the order is that of the
    // pairs in the dictionary, which the merge test compares exactly.
    const res::EditResRef root = settings.GetStore().GetRoot();
    const res::TEditCell* dict = root.GetTargetCell();
    std::vector<std::string> keys;
    for (std::uint32_t i = 0; dict && i < dict->mCount; ++i)
        keys.emplace_back(res::EditResRef(root.GetBase(), dict->Key(i)).AsChar(""));
    return keys;
}

// Holds one manager with one settings provider registered under the name "Option". The
// registration is done in the constructor's body, when the manager and the settings both exist.
// Tests write through mSettings directly or through queries made by mData, and both ways must
// reach the same store.
class Settings : public ::testing::Test {
protected:
    Settings() { EXPECT_TRUE(mData.AddProvider(&mSettings)); }

    // A query bound to `key` through the manager, as a control binds it.
    std::unique_ptr<gui::CGameDataQuery> Bind(const char* key)
    {
        // The description is a list of the provider's name and the quoted key, so "volume" gives [
        // Option 'volume' ]. That document ends with this call while the query is handed on, so
        // the caller may only look at what the query holds itself.
        auto query = std::make_unique<gui::CGameDataQuery>();
        const std::string text = std::string("[ Option '") + key + "' ]";
        CTextDoc description(text.c_str());
        mData.CreateQuery(query.get(), description.Root());
        EXPECT_EQ(query->mProvider, &mSettings);
        return query;
    }

    // Stands still until a test advances it, so a test can tell stamps moved by changes from
    // stamps moved by time.
    CHandClock mClock;
    gui::CGameDataManager mData;
    // The name is what query descriptions give as their first element, and what the saved game
    // data uses as the key of this provider's block.
    gui::CSettings mSettings{HStrNS("Option")};
};

// What each kind of read gives after each kind of write.
TEST_F(Settings, ReadsFollowTheStoredNodeType)
{
    // One row is a write followed by all four typed reads. A read of another type than the stored
    // one must give its neutral value: false, 0.0, 0 or an empty text.
    struct TCase {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything. They get
        // the settings and the query as arguments, because each row runs against fresh ones.
        void (*write)(gui::CSettings&, gui::CGameDataQuery&);
        // A stored int never reads as true here: int 1 gives false where real 1.0 gives true.
        // Among the reals, 1.0 and 2.25 are true, while 0.5 and -2.0 are false.
        bool asBool;
        float asReal;
        int asInt;
        const char* asText;
    };
    // The rows that write twice change the type of an existing entry. They show that the last
    // write alone decides the type and that nothing of the earlier value shines through.
    const TCase cases[] = {
        {"int 1", [](gui::CSettings& s, gui::CGameDataQuery&) { s.SetInt(HStrNS("k"), 1); }, false, 0.0f, 1, ""},
        {"real 0.5", [](gui::CSettings& s, gui::CGameDataQuery&) { s.SetTReal(HStrNS("k"), 0.5f); }, false, 0.5f, 0,
         ""},
        {"real 1.0", [](gui::CSettings& s, gui::CGameDataQuery&) { s.SetTReal(HStrNS("k"), 1.0f); }, true, 1.0f, 0, ""},
        {"real -2", [](gui::CSettings& s, gui::CGameDataQuery&) { s.SetTReal(HStrNS("k"), -2.0f); }, false, -2.0f, 0,
         ""},
        {"text", [](gui::CSettings& s, gui::CGameDataQuery&) { s.SetString(HStrNS("k"), "Blue"); }, false, 0.0f, 0,
         "Blue"},
        {"null text", [](gui::CSettings& s, gui::CGameDataQuery&) { s.SetString(HStrNS("k"), nullptr); }, false, 0.0f,
         0, ""},
        {"bool over int",
         [](gui::CSettings& s, gui::CGameDataQuery& q) {
             // The 7 must be gone afterwards: the int read gives 0, not 7 and not 1, since a bool
             // is no int to the reader.
             s.SetInt(HStrNS("k"), 7);
             q.UpdateBool(true);
         },
         true, 0.0f, 0, ""},
        {"int over bool",
         [](gui::CSettings& s, gui::CGameDataQuery& q) {
             // The reverse order: once the int is written, the bool read falls back to false
             // although true was stored before.
             q.UpdateBool(true);
             s.SetInt(HStrNS("k"), 7);
         },
         false, 0.0f, 7, ""},
        {"real over bool",
         [](gui::CSettings& s, gui::CGameDataQuery& q) {
             q.UpdateBool(true);
             s.SetTReal(HStrNS("k"), 0.5f);
         },
         false, 0.5f, 0, ""},
        {"text over int",
         [](gui::CSettings& s, gui::CGameDataQuery&) {
             // A text takes the place of a number under the same key, so the int read drops from 3
             // to 0.
             s.SetInt(HStrNS("k"), 3);
             s.SetString(HStrNS("k"), "x");
         },
         false, 0.0f, 0, "x"},
        {"int over text",
         [](gui::CSettings& s, gui::CGameDataQuery&) {
             // And a number takes the place of a text, after which the text read is empty.
             s.SetString(HStrNS("k"), "x");
             s.SetInt(HStrNS("k"), 3);
         },
         false, 0.0f, 3, ""},
        {"real through query", [](gui::CSettings&, gui::CGameDataQuery& q) { q.UpdateTReal(2.25f); }, true, 2.25f, 0,
         ""},
        {"text through query", [](gui::CSettings&, gui::CGameDataQuery& q) { q.UpdateString("on"); }, false, 0.0f, 0,
         "on"},
        {"default text", [](gui::CSettings& s, gui::CGameDataQuery&) { s.SetDefaultString(HStrNS("k"), "Zyx"); }, false,
         0.0f, 0, "Zyx"},
    };
    for (const TCase& c : cases) {
        // Fresh settings and a fresh manager for each row, so no entry of an earlier row can
        // satisfy a read or raise the entry count checked at the end.
        gui::CSettings settings(HStrNS("Option"));
        gui::CGameDataManager data;
        EXPECT_TRUE(data.AddProvider(&settings));
        gui::CGameDataQuery query;
        CTextDoc description("[ Option k ]");
        // The query is bound while the store has no entry "k" yet. It has to find the entry that
        // the write creates later, so binding can't depend on the key being there.
        data.CreateQuery(&query, description.Root());
        c.write(settings, query);
        EXPECT_EQ(query.QueryBool(), c.asBool) << c.name;
        EXPECT_EQ(query.QueryTReal(), c.asReal) << c.name;
        // Written as "k" and read as "K": keys match without regard to letter case.
        EXPECT_EQ(settings.GetInt(HStrNS("K")), c.asInt) << c.name;
        EXPECT_STREQ(query.QueryString(), c.asText) << c.name;
        // Counts the pairs of the root dictionary. A change of type has to replace the value of
        // the existing pair; a second pair for the same key would make this 2.
        EXPECT_EQ(settings.GetStore().GetRoot().GetTargetCell()->mCount, 1u) << c.name << ": one entry per key";
    }
}

// A read of a missing key needs no check by the caller, and a default is taken only while its key
// has no entry.
TEST_F(Settings, MissingKeysReadNeutralAndDefaultsOnlyAdd)
{
    EXPECT_STREQ(mSettings.GetString(HStrNS("none")), "");
    EXPECT_EQ(mSettings.GetTReal(HStrNS("none")), 0.0f);
    mSettings.SetDefaultString(HStrNS("name"), "First");
    mSettings.SetDefaultString(HStrNS("name"), "Second");
    // A default of another type is dropped as well: what counts is that the key exists, not
    // whether its value could be read as a real.
    mSettings.SetDefaultTReal(HStrNS("name"), 3.0f);
    EXPECT_STREQ(mSettings.GetString(HStrNS("name")), "First");
    mSettings.SetDefaultTReal(HStrNS("volume"), 0.5f);
    EXPECT_EQ(mSettings.GetTReal(HStrNS("volume")), 0.5f);
}

TEST_F(Settings, TimeStampCountsRealChangesOnly)
{
    // Tells whether the stamp grew strictly during one write. Each call takes its own starting
    // value, so the steps below check one write at a time but build on the entries left by the
    // ones before.
    auto step = [&](auto&& write) {
        const std::int32_t before = mSettings.GetTimeStamp(nullptr);
        write();
        return mSettings.GetTimeStamp(nullptr) > before;
    };
    EXPECT_TRUE(step([&] { mSettings.SetInt(HStrNS("a"), 3); }));
    EXPECT_FALSE(step([&] { mSettings.SetInt(HStrNS("a"), 3); })) << "same int";
    EXPECT_TRUE(step([&] { mSettings.SetInt(HStrNS("a"), 4); }));
    EXPECT_TRUE(step([&] { mSettings.SetTReal(HStrNS("r"), 1.5f); }));
    EXPECT_FALSE(step([&] { mSettings.SetTReal(HStrNS("r"), 1.5f); })) << "same real";
    // The first NaN replaces 1.5 and counts as any change would. The second is the special case,
    // because a test for equality with the stored value fails for NaN.
    EXPECT_TRUE(step([&] { mSettings.SetTReal(HStrNS("r"), NAN); }));
    EXPECT_TRUE(step([&] { mSettings.SetTReal(HStrNS("r"), NAN); })) << "NaN never equals";
    EXPECT_TRUE(step([&] { mSettings.SetString(HStrNS("s"), "x"); }));
    EXPECT_TRUE(step([&] { mSettings.SetString(HStrNS("s"), "x"); })) << "texts always count";
    // The entry holds NaN by now, which equals nothing, so only a check for the key's presence can
    // keep the default out and the stamp still.
    EXPECT_FALSE(step([&] { mSettings.SetDefaultTReal(HStrNS("r"), 9.0f); })) << "a default over an entry";
    // Changes within one millisecond still move the stamp (the clock stands still here).
    EXPECT_TRUE(step([&] { mSettings.SetInt(HStrNS("a"), 5); }));
    // Eight counted changes have come while the clock stood still. After it jumps ahead, the next
    // change must still raise the stamp.
    mClock.Advance(40);
    EXPECT_TRUE(step([&] { mSettings.SetInt(HStrNS("a"), 6); }));
}

// Loading goes key by key: volume is overwritten, name is added and added_later stays, as the
// block doesn't mention it.
TEST_F(Settings, LoadedBlockReplacesValuesAndKeepsNewerDefaults)
{
    mSettings.SetTReal(HStrNS("volume"), 0.5f);
    mSettings.SetInt(HStrNS("added_later"), 7);
    CTextDoc block("{ .data { .volume 0.25 .name \"Ann\" } }");
    // A load has to move the stamp, unlike a merge, which leaves it as it was.
    const std::int32_t before = mSettings.GetTimeStamp(nullptr);
    ASSERT_TRUE(mSettings.UnSerialize(block.Root(), 10000.0f));
    EXPECT_GT(mSettings.GetTimeStamp(nullptr), before);
    EXPECT_EQ(mSettings.GetTReal(HStrNS("volume")), 0.25f);
    EXPECT_STREQ(mSettings.GetString(HStrNS("name")), "Ann");
    EXPECT_EQ(mSettings.GetInt(HStrNS("added_later")), 7) << "a key the file lacks keeps its default";

    // A block without a data entry is accepted and changes nothing, so volume keeps the 0.25 of
    // the load before.
    CTextDoc noData("{ .other 1 }");
    EXPECT_TRUE(mSettings.UnSerialize(noData.Root(), 0.0f));
    EXPECT_EQ(mSettings.GetTReal(HStrNS("volume")), 0.25f);

    // A data entry of the wrong kind is an error, in contrast to a missing one. The values loaded
    // earlier must survive the failure.
    CTextDoc notADictionary("{ .data [ 1 2 ] }");
    EXPECT_FALSE(mSettings.UnSerialize(notADictionary.Root(), 0.0f));
    EXPECT_EQ(mSettings.GetTReal(HStrNS("volume")), 0.25f);
    EXPECT_STREQ(mSettings.GetString(HStrNS("name")), "Ann");
}

// Setting a number over a number has to reuse its cell, or a value written again and again, such
// as a dragged volume, would make the store grow without end.
TEST_F(Settings, RepeatedWritesOfNumbersDoNotGrowTheStore)
{
    mSettings.SetTReal(HStrNS("volume"), 0.0f);
    mSettings.SetInt(HStrNS("level"), 0);
    // Taken after both keys exist, since making an entry may add cells. From here on the count
    // must not change.
    const std::uint32_t cells = mSettings.GetStore().GetCellCount();
    gui::CGameDataQuery query;
    CTextDoc description("[ Option volume ]");
    mData.CreateQuery(&query, description.Root());
    for (int i = 1; i <= 200; ++i) {
        // Runs from 0.005 up to 1.0, a new value each time, so no write can be skipped as
        // unchanged.
        query.UpdateTReal(static_cast<float>(i) / 200.0f);
        mSettings.SetInt(HStrNS("level"), i);
    }
    query.UpdateBool(true); // the real becomes an unsigned in place
    EXPECT_EQ(mSettings.GetStore().GetCellCount(), cells);
    EXPECT_EQ(mSettings.GetInt(HStrNS("level")), 200);
    EXPECT_TRUE(query.QueryBool());
    // The last real written was 1.0, yet the read gives 0.0, because the entry is a bool now.
    EXPECT_EQ(query.QueryTReal(), 0.0f);
}

// The three kinds of incoming pair in one document: k is an int here and a real there, f is a real
// on both sides, and n is new.
TEST_F(Settings, MergeKeepsClashingTypesAndMovesReplacedKeysToTheEnd)
{
    mSettings.SetInt(HStrNS("k"), 1);
    mSettings.SetTReal(HStrNS("f"), 1.0f);
    mSettings.SetInt(HStrNS("z"), 3);
    const std::int32_t before = mSettings.GetTimeStamp(nullptr);
    CTextDoc incoming("{ .k 2.0 .f 8.0 .n +5 }");
    // False reports the clash on k, but it doesn't undo the rest: f and n are merged all the same.
    // A caller can't take false to mean that the store is unchanged.
    EXPECT_FALSE(mSettings.Merge(incoming.Root()));
    EXPECT_EQ(mSettings.GetInt(HStrNS("k")), 1);
    EXPECT_EQ(mSettings.GetTReal(HStrNS("f")), 8.0f);
    EXPECT_EQ(mSettings.GetInt(HStrNS("n")), 5);
    // Two values were merged and the stamp stands still, so whoever watches the stamp alone
    // doesn't learn of a merge.
    EXPECT_EQ(mSettings.GetTimeStamp(nullptr), before);
    // Before the merge the order was k, f, z. The clashing k stays in place, the replaced f leaves
    // its place and goes to the end, and the new n follows it.
    EXPECT_EQ(Keys(mSettings), (std::vector<std::string>{"k", "z", "f", "n"}));
    // Merging an empty lock is no error.
    EXPECT_TRUE(mSettings.Merge(res::CResLock()));
}

// Saves the game data in binary form, as the game does at exit, and loads it
// into fresh settings, as the next start does.
bool SavesAndLoadsAgain(gui::CGameDataManager& data)
{
    // Any failing step gives false. The result tells only that saving, converting and loading went
    // through; the loaded values are not compared with the saved ones.
    res::EditRes saved;
    if (!data.Save(saved.GetRoot())) return false;
    res::CUnmanagedRes binary;
    if (!saved.Binarize(binary)) return false;
    // Registered under the same name as the settings that were saved, so that the loading manager
    // has a provider for the block.
    gui::CSettings settings{HStrNS("Option")};
    gui::CGameDataManager next;
    if (!next.AddProvider(&settings)) return false;
    return next.Load(res::CResLock(&binary));
}

// References name their targets by the positions of the pairs on their
// way, which the store moves as settings change: one loaded from outside
// could come to name nothing, or its own dictionary, and no later save
// would succeed. A block holding one is refused whole, the store left as it
// was, and the game's data still saves and loads again.
TEST_F(Settings, ABlockHoldingAReferenceIsRefusedAndTheStoreStillSaves)
{
    // The references differ in how they name their target, by key or by number, and in where they
    // sit: the last one is inside a nested dictionary, so a check of the top level pairs alone
    // would miss it.
    const char* documents[] = {
        "{ .option { .data { .a 2.5 .b >[ option data a ] } } }",
        "{ .option { .data { .a 3 .5 b .7 >[ option data 1 ] } } }",
        "{ .option { .data { .Name \"Ann\" .sound +245 .b >[ option data 1 ] } } }", // found by fuzzing
        "{ .option { .data { .a 1 .b { .deep >[ option data a ] } } } }",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        gui::CSettings settings{HStrNS("Option")};
        gui::CGameDataManager data;
        ASSERT_TRUE(data.AddProvider(&settings));
        // Gives the store something to lose: the keys and this value must be the same after the
        // refusal.
        settings.SetTReal(HStrNS("volume"), 0.5f);
        const std::vector<std::string> before = Keys(settings);
        CTextDoc document(text);
        // UnSerialize takes the provider's own block, the dictionary around data, and not the
        // whole document, so the block is picked out by the provider's name first.
        EXPECT_FALSE(settings.UnSerialize(document.Root()(HStrNS("option")), 0.0f));
        EXPECT_EQ(Keys(settings), before);
        EXPECT_EQ(settings.GetTReal(HStrNS("volume")), 0.5f);
        // The real point of the refusal: a store that had taken the reference could fail here,
        // long after the load.
        EXPECT_TRUE(SavesAndLoadsAgain(data));
    }
}

// The second element of the description is the number 12, which is no id. The query is still bound
// to the provider, but with an empty key.
TEST_F(Settings, QueriesWithoutAnIdKeyUseTheEmptyKey)
{
    auto bound = Bind("volume");
    EXPECT_EQ(bound->mKey, HStrNS("volume"));
    gui::CGameDataQuery query;
    CTextDoc description("[ Option 12 ]");
    mData.CreateQuery(&query, description.Root());
    EXPECT_EQ(query.mProvider, &mSettings);
    EXPECT_TRUE(query.mKey.IsEmpty());
    query.UpdateTReal(3.0f);
    // The empty key is an ordinary entry of its own: the write lands there, and volume, which
    // nothing wrote, still reads 0.
    EXPECT_EQ(mSettings.GetTReal(HStrNS("")), 3.0f);
    EXPECT_EQ(mSettings.GetTReal(HStrNS("volume")), 0.0f);
}

// The reads as a scan of the store: the first pair whose key is the id, its
// value with references followed.
const res::TEditCell* ScannedValue(const gui::CSettings& settings, const HStrNS& key)
{
    // Works on the cells directly and shares no lookup with the getters, so an error in their way
    // of finding a key can't hide in both results.
    const res::EditResRef root = settings.GetStore().GetRoot();
    const res::TEditCell* dict = root.GetTargetCell();
    for (std::uint32_t i = 0; dict && dict->IsPlainDict() && i < dict->mCount; ++i) {
        const res::EditResRef k(root.GetBase(), dict->Key(i));
        // Keys of other types are passed over. The key's own cell is looked at, while the value
        // goes through GetTargetCell, so a reference yields the cell it points to.
        if (k.GetCell()->mType == res::TEditCell::kTypeId && HStrNS(k.AsChar("")) == key)
            return res::EditResRef(root.GetBase(), dict->Value(i)).GetTargetCell();
    }
    return nullptr;
}

// Random writes, defaults, merges and loaded blocks (with references and
// keys in other letter cases) between reads: every read must give what a
// scan of the store gives.
TEST_F(Settings, ReadsMatchAScanOfTheStoreThroughEveryChange)
{
    const char* const keys[] = {"a", "b", "c", "d", "E", "f", "g", "h"};
    // The seed is fixed, and the standard fixes the numbers that mt19937 gives. They are cut down
    // with % and not by a distribution, so a failing step number can be reproduced.
    std::mt19937 rng(40);
    const auto key = [&]() { return keys[rng() % 8]; };
    // A value; a reference names a key written before it (`earlier`).
    const auto value = [&](const std::vector<const char*>& earlier) {
        // With no earlier key the draw is from 0 to 3, so the reference case can't be reached and
        // its modulus is never zero.
        switch (rng() % (earlier.empty() ? 4 : 5)) {
        case 0: return std::to_string(static_cast<int>(rng() % 9)) + ".5";
        case 1: return "+" + std::to_string(rng() % 9);
        case 2: return std::string("\"t") + std::to_string(rng() % 9) + "\"";
        case 3: return std::string("blue");
        default: return std::string(">[ data ") + earlier[rng() % earlier.size()] + " ]";
        }
    };
    // A dictionary text with distinct keys.
    const auto dict = [&](bool refs) {
        std::string text = "{";
        std::vector<const char*> earlier;
        unsigned used = 0;
        // A draw of zero leaves the text "{ }", so empty dictionaries are merged and loaded too.
        for (unsigned n = rng() % 5; n > 0; --n) {
            const unsigned k = rng() % 8;
            if (used & (1u << (k & ~4u))) continue; // "e" and "E" are one key
            used |= 1u << (k & ~4u);
            text += std::string(" .") + keys[k] + " " + value(refs ? earlier : std::vector<const char*>());
            // Added only after the pair's value was made, so a reference can't name its own key.
            earlier.push_back(keys[k]);
        }
        return text + " }";
    };
    for (int step = 0; step < 600; ++step) {
        const HStrNS k(key());
        // A draw of 7 changes nothing, so reads that follow no change are compared as well.
        switch (rng() % 8) {
        case 0: mSettings.SetInt(k, static_cast<int>(rng() % 4)); break;
        case 1: mSettings.SetTReal(k, static_cast<float>(rng() % 4)); break;
        case 2: mSettings.SetString(k, rng() % 2 ? "x" : "y"); break;
        case 3: mSettings.SetDefaultTReal(k, 1.5f); break;
        case 4: mSettings.SetDefaultString(k, "d"); break;
        case 5: {
            // Made without references. The result is ignored because a clash of types is expected
            // now and then; the scan below judges the store either way.
            CTextDoc incoming(dict(false).c_str());
            (void)mSettings.Merge(incoming.Root());
            break;
        }
        case 6:
            // Only one draw in four loads a block. It may hold references and be refused, which is
            // as good a case as a load that succeeds.
            if (rng() % 4 == 0) {
                CTextDoc block(("{ .data " + dict(true) + " }").c_str());
                (void)mSettings.UnSerialize(block.Root(), 0.0f);
            }
            break;
        default: break;
        }
        // All eight names are read after each step, not just the one written, because a merge or
        // load can move the pairs of other keys.
        for (const char* name : keys) {
            const HStrNS read(name);
            const res::TEditCell* cell = ScannedValue(mSettings, read);
            // Only a cell without a count can be a single number. For anything else, a missing key
            // included, both number reads must give zero.
            const bool plain = cell && cell->mCount == 0;
            // The cell keeps a real as its raw bits, so they are reinterpreted and not converted.
            const float real =
                plain && cell->mType == res::TEditCell::kTypeFloat ? std::bit_cast<float>(cell->mValue) : 0.0f;
            const int integer = plain && cell->mType == res::TEditCell::kTypeInt ? static_cast<int>(cell->mValue) : 0;
            ASSERT_EQ(mSettings.GetTReal(read), real) << "step " << step << " key " << name;
            ASSERT_EQ(mSettings.GetInt(read), integer) << "step " << step << " key " << name;
            const bool text =
                cell && (cell->mType == res::TEditCell::kTypeId || cell->mType == res::TEditCell::kTypeString);
            // Texts themselves are not compared here; checked is that an entry which is no text
            // reads as an empty one.
            if (!text) ASSERT_STREQ(mSettings.GetString(read), "") << "step " << step << " key " << name;
        }
    }
}

} // namespace
} // namespace qor::guitest
