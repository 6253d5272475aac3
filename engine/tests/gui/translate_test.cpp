// The translation provider: language tables, lookups with their fallback,
// the queries it serves and its block of the game-data document.
#include "gamedata_fixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "gui/game/GameDataManager.h"
#include "gui/game/GameDataQuery.h"
#include "gui/game/LanguageTable.h"
#include "gui/game/Settings.h"
#include "gui/game/Translate.h"
#include "res/EditRes.h"
#include "vyn/io/FileId.h"

namespace qor::guitest {
namespace {

// The position in this list is the language number when all five tables are added: 0 en, 1 es, 2
// de, 3 it, 4 fr. The expected numbers and prefixes in the tests depend on this order.
const char* const kLanguages[] = {"en", "es", "de", "it", "fr"};

// Sets up a data manager with two providers, the translations under test and a settings block
// called "Option" that feeds nested queries. Five small table files are written to a temporary
// folder, but none is loaded until a test calls `AddTables`, so the state without any language can
// be tested too.
class Translate : public ::testing::Test {
protected:
    Translate()
    {
        mData.mResManager = mDocs.Get();
        EXPECT_TRUE(mData.AddProvider(&mTranslate));
        EXPECT_TRUE(mData.AddProvider(&mSettings));
        for (const char* lang : kLanguages) {
            const std::string l(lang);
            // Each text starts with its language, so a result such as "de:team" shows which table
            // answered. "Goal" and "Game_Over" are stored with capitals to test look-ups in other
            // spellings.
            EXPECT_TRUE(
                WriteLanguageTable(mFolder.File((l + ".lang").c_str()), {{"hello", (l + ":hello").c_str()},
                                                                         {"team", (l + ":team").c_str()},
                                                                         {"Goal", (l + ":goal").c_str()},
                                                                         {"zero", (l + ":zero").c_str()},
                                                                         {"one", (l + ":one").c_str()},
                                                                         {"two", (l + ":two").c_str()},
                                                                         {"Game_Over", (l + ":over").c_str()}}));
        }
    }

    // Adds the first `count` languages, starting from "en" on each call. A second call does not
    // continue where the first stopped: 1 and then 3 gives en, en, es, de. `count` must not exceed
    // the five names.
    void AddTables(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
            mTranslate.AddLanguageTable(
                7, vyn::io::CFileId(mFolder.File((std::string(kLanguages[i]) + ".lang").c_str()).c_str()));
    }

    // Binds a query from its text form and checks that the translation provider took it. The
    // document is gone when this returns, so the query is used afterwards without it.
    void Bind(gui::CGameDataQuery& query, const char* description)
    {
        CTextDoc doc(description);
        mData.CreateQuery(&query, doc.Root());
        EXPECT_EQ(query.mProvider, &mTranslate) << description;
    }

    CHandClock mClock;
    CTempFolder mFolder;
    CDocManager mDocs;
    gui::CGameDataManager mData;
    // Declared after `mData`, whose address it receives; members are destroyed in reverse order,
    // so the manager outlives both providers.
    gui::CTranslate mTranslate{&mData};
    gui::CSettings mSettings{HStrNS("Option")};
};

TEST_F(Translate, FirstTableSelectsLanguageZeroAndLookupsFallBackToTheKey)
{
    // -1 stands for no language, the state before the first table is added.
    EXPECT_EQ(mTranslate.GetCurrentLanguage(), -1);
    EXPECT_STREQ(mTranslate.Translate("hello"), "hello") << "no table: every key is its own text";
    AddTables(1);
    EXPECT_EQ(mTranslate.GetCurrentLanguage(), 0);
    AddTables(3);
    EXPECT_EQ(mTranslate.GetCurrentLanguage(), 0) << "more tables do not change the language";
    EXPECT_EQ(mTranslate.GetLanguageCount(), 4u);

    struct TCase {
        const char* text;
        const char* shown;
    };
    // Keys match in any letter case. "game over" finds "Game_Over" because a space matches '_',
    // but two spaces do not match a single '_', so "game  over" comes back unchanged.
    const TCase cases[] = {
        {"hello", "en:hello"},
        {"HELLO", "en:hello"},
        {"goal", "en:goal"},
        {"unlisted", "unlisted"},
        {"", ""},
        // Tables list a text of several words with '_' for its spaces.
        {"game over", "en:over"},
        {"Game_Over", "en:over"},
        {"game  over", "game  over"},
    };
    // The look-up of "hello" before any table was added may already have been recorded, so new
    // misses are counted from here.
    const unsigned missingBefore = mTranslate.GetMissingKeyCount();
    for (const TCase& c : cases) EXPECT_STREQ(mTranslate.Translate(c.text), c.shown) << c.text;
    // The cast gives the null pointer the type the call expects. Null yields an empty text, and
    // neither it nor "" is recorded as a missing key, as the count below shows.
    EXPECT_STREQ(mTranslate.Translate(static_cast<const char*>(nullptr)), "");
    // The answer has the spelling of the earlier miss, "unlisted", not the one asked for here.
    EXPECT_STREQ(mTranslate.Translate("Unlisted"), "unlisted");
    // "unlisted" (once, whatever its case) and "game  over", as spelt.
    ASSERT_EQ(mTranslate.GetMissingKeyCount(), missingBefore + 2) << "a missing key is recorded once";
    EXPECT_EQ(mTranslate.GetMissingKey(missingBefore), HStrNS("unlisted"));
    EXPECT_EQ(mTranslate.GetMissingKey(missingBefore + 1), HStrNS("game  over"));
}

TEST_F(Translate, LanguageChangesMoveTheTimeStampOnlyWhenTheLanguageChanges)
{
    AddTables(5);
    const std::int32_t start = mTranslate.GetTimeStamp(nullptr);
    mTranslate.SetLanguage(0);
    EXPECT_EQ(mTranslate.GetTimeStamp(nullptr), start);
    // With five tables 9 is out of range, and `SetLanguage` ignores it. `SetCurrentLanguage`, used
    // below, wraps such a number instead.
    mTranslate.SetLanguage(9);
    EXPECT_EQ(mTranslate.GetCurrentLanguage(), 0);
    mTranslate.SetLanguage(2);
    EXPECT_GT(mTranslate.GetTimeStamp(nullptr), start);
    EXPECT_STREQ(mTranslate.Translate("team"), "de:team");

    // The language real: whole part wrapped into the number of tables.
    struct TCase {
        float written;
        int language;
    };
    // The whole part is rounded down and then wrapped by the 5 tables: 7 gives 2, and -6 gives -6
    // + 10 = 4. -0.5 rounds down to -1 and so gives 4, where cutting off the fraction would give
    // 0.
    const TCase cases[] = {{6.0f, 1}, {2.9f, 2}, {7.0f, 2}, {-0.5f, 4}, {-1.0f, 4}, {-6.0f, 4}, {1e9f, 0}};
    for (const TCase& c : cases) {
        mTranslate.SetCurrentLanguage(c.written);
        EXPECT_EQ(mTranslate.GetCurrentLanguage(), c.language) << c.written;
    }
    mTranslate.SetCurrentLanguage(NAN);
    EXPECT_EQ(mTranslate.GetCurrentLanguage(), 0);
}

TEST_F(Translate, QueriesForLanguageCountNestedAndOneOf)
{
    AddTables(5);
    gui::CGameDataQuery language, count, key, nested, oneOf;
    Bind(language, "[ translate language ]");
    Bind(count, "[ translate languagecount ]");
    Bind(key, "[ translate \"Team\" ]");
    // The key to translate is itself the result of a query, here the string "label" of the
    // settings.
    Bind(nested, "[ translate [ Option label ] ]");
    // "oneof" takes a list of keys and a query whose number picks one of them; the list may mix
    // ids and quoted texts.
    Bind(oneOf, "[ translate oneof [ zero \"one\" two ] [ Option pick ] ]");
    EXPECT_EQ(count.QueryTReal(), 5.0f);
    EXPECT_STREQ(count.QueryString(), "");
    EXPECT_EQ(language.QueryTReal(), 0.0f);
    EXPECT_STREQ(key.QueryString(), "en:team");

    // Writing 7 selects language 2 and reads back 2; writing 7 again keeps
    // language 2 and reads back the 7 written.
    language.UpdateTReal(7.0f);
    EXPECT_EQ(mTranslate.GetCurrentLanguage(), 2);
    EXPECT_EQ(language.QueryTReal(), 2.0f);
    language.UpdateTReal(7.0f);
    EXPECT_EQ(mTranslate.GetCurrentLanguage(), 2);
    EXPECT_EQ(language.QueryTReal(), 7.0f);
    // This query was bound while language 0 was current, yet it now answers in German: the
    // translation follows the language at the time of the query.
    EXPECT_STREQ(key.QueryString(), "de:team");

    mSettings.SetString(HStrNS("label"), "hello");
    EXPECT_STREQ(nested.QueryString(), "de:hello");
    const std::int32_t before = nested.GetTimeStamp();
    // Time moves on between reading the stamp and changing the setting, so that the change can
    // carry a later one.
    mClock.Advance(10);
    mSettings.SetString(HStrNS("label"), "goal");
    EXPECT_GT(nested.GetTimeStamp(), before) << "the nested query's change shows";
    EXPECT_STREQ(nested.QueryString(), "de:goal");

    struct TCase {
        float index;
        const char* shown;
    };
    // The index is rounded down and wrapped by the three keys: 1.9 gives 1, 4 gives 4 - 3 = 1, and
    // -1 gives 2, the last key.
    const TCase picks[] = {{0.0f, "de:zero"}, {1.9f, "de:one"}, {4.0f, "de:one"}, {2.0f, "de:two"}, {-1.0f, "de:two"}};
    for (const TCase& c : picks) {
        mSettings.SetTReal(HStrNS("pick"), c.index);
        EXPECT_STREQ(oneOf.QueryString(), c.shown) << c.index;
    }
}

TEST_F(Translate, BlockSavesAndRestoresTheLanguage)
{
    res::EditRes doc;
    res::EditResRef block = doc.GetRoot();
    mTranslate.Serialize(block);
    // The language -1 is saved as an unsigned number and so becomes 2^32 - 1.
    EXPECT_EQ(block.Find(doc.Create(HStrNS("language"))).AsUnsigned(0), 4294967295u) << "no language yet";

    AddTables(5);
    CTextDoc three("{ .language 3 }");
    EXPECT_TRUE(mTranslate.UnSerialize(three.Root(), 0.0f));
    EXPECT_EQ(mTranslate.GetCurrentLanguage(), 3);
    gui::CGameDataQuery language;
    Bind(language, "[ translate language ]");
    EXPECT_EQ(language.QueryTReal(), 3.0f);

    // 8.5 has the whole part 8, and 8 - 5 = 3 is already the current language, so the query keeps
    // the number written. That leaves a value for the next load to replace.
    language.UpdateTReal(8.5f); // stays 3, reads 8.5
    CTextDoc nine("{ .language 9 }");
    // A saved 9 is not wrapped, which would give 4: the language stays 3 and the block still
    // counts as read. The 8.5 written before is dropped, so the query reads 3 again.
    EXPECT_TRUE(mTranslate.UnSerialize(nine.Root(), 0.0f));
    EXPECT_EQ(mTranslate.GetCurrentLanguage(), 3);
    EXPECT_EQ(language.QueryTReal(), 3.0f);
    // A value of the wrong type leaves the language alone too, and the block is still accepted.
    CTextDoc wrongType("{ .language -1.5 }");
    EXPECT_TRUE(mTranslate.UnSerialize(wrongType.Root(), 0.0f));
    EXPECT_EQ(mTranslate.GetCurrentLanguage(), 3);
}

// Tables whose arrays disagree or point outside their data are refused
// whole: every lookup then misses instead of reading past the data.
TEST(LanguageTable, DamagedTablesAreRefusedWhole)
{
    struct TCase {
        const char* name;
        const char* document;
        bool loads;
    };
    // Offsets are byte positions in the data, one for each key, and every text must end with a
    // zero byte inside it. In the good table the texts start at 0 and 2. Two keys may share offset
    // 2, but 4 is refused since the data's last byte is at 3. "unterminated" starts at a valid
    // place and finds no zero before the end.
    const TCase cases[] = {
        {"good", "{ .keys [ a b ] .offsets [ 0 2 ] .data [!1 61 00 62 00 ] }", true},
        {"typed offsets", "{ .keys [ a b ] .offsets < 0 2 > .data [!1 61 00 62 00 ] }", true},
        {"shared text", "{ .keys [ a b ] .offsets [ 2 2 ] .data [!1 61 00 62 00 ] }", true},
        {"empty", "{ .keys [ ] .offsets [ ] .data [!1 00 ] }", true},
        {"fewer offsets", "{ .keys [ a b ] .offsets [ 0 ] .data [!1 61 00 62 00 ] }", false},
        {"offset past data", "{ .keys [ a b ] .offsets [ 0 4 ] .data [!1 61 00 62 00 ] }", false},
        {"unterminated", "{ .keys [ a ] .offsets [ 0 ] .data [!1 61 62 ] }", false},
        {"key not an id", "{ .keys [ \"a\" ] .offsets [ 0 ] .data [!1 61 00 ] }", false},
        {"offset not unsigned", "{ .keys [ a ] .offsets [ -1 ] .data [!1 61 00 ] }", false},
        {"no data", "{ .keys [ a ] .offsets [ 0 ] }", false},
        {"no keys", "{ .offsets [ 0 ] .data [!1 61 00 ] }", false},
        {"not a dictionary", "[ a ]", false},
    };
    for (const TCase& c : cases) {
        CTextDoc doc(c.document);
        gui::CLanguageTable table;
        const char* reason = nullptr;
        EXPECT_EQ(table.Load(doc.Root(), reason), c.loads) << c.name;
        // The reason stays null on success and is set on every refusal, so a caller can report why
        // a table was not loaded.
        EXPECT_EQ(reason == nullptr, c.loads) << c.name;
        if (c.loads && table.GetKeyCount() == 2) {
            // Holds for the shared text as well, since "b" has offset 2 in each of these tables.
            // The empty table has no key to look up and is left out by the count.
            EXPECT_STREQ(table.Find(HStrNS("b")), "b") << c.name;
        }
        if (!c.loads) {
            // A refused table holds nothing, not even the entries that were valid by themselves.
            EXPECT_EQ(table.GetKeyCount(), 0u) << c.name;
            EXPECT_EQ(table.Find(HStrNS("a")), nullptr) << c.name;
        }
    }
}

// Random tables with repeated keys (in other letter cases too): a look-up
// gives the text of the key's first entry, as a scan of the keys would, and
// misses every name the table lacks.
TEST(LanguageTable, LookUpsMatchAScanOfTheKeys)
{
    // "D" and "d", like "menu" and "MENU", are the same key, so repeated keys turn up in different
    // spellings as well as in the same one.
    const char* const pool[] = {"a", "b", "c", "D", "d", "menu", "MENU", "title", "x1", "x2", "quit", "z"};
    // The fixed seed makes the same 60 tables on every run, so a failure can be repeated.
    std::mt19937 rng(40);
    for (int round = 0; round < 60; ++round) {
        // From 0 to 23 entries, each later set to a random place in the pool.
        std::vector<unsigned> entries(rng() % 24);
        std::string keys, offsets, data;
        for (unsigned i = 0; i < entries.size(); ++i) {
            entries[i] = rng() % 12;
            keys += std::string(" ") + pool[entries[i]];
            // Every text takes two bytes, a letter and its zero, so text i starts at 2 * i.
            offsets += " " + std::to_string(2 * i);
            char byte[8];
            // The letter tells which entry answered. With at most 23 entries it runs from 0x41 to
            // 0x57 and stays a capital. The six characters and the closing zero fit the buffer of
            // eight.
            std::snprintf(byte, sizeof byte, " %02x 00", 0x41 + i); // text i: one letter
            data += byte;
        }
        // A table without entries still gets one zero byte of data, the form accepted as "empty"
        // in the test above.
        if (entries.empty()) data = " 00";
        const std::string text = "{ .keys [" + keys + " ] .offsets [" + offsets + " ] .data [!1" + data + " ] }";
        CTextDoc doc(text.c_str());
        gui::CLanguageTable table;
        const char* reason = nullptr;
        ASSERT_TRUE(table.Load(doc.Root(), reason)) << text;
        for (const char* name : pool) {
            const HStrNS key(name);
            std::string expected;
            // The plain scan to compare with: it stops at the first match because `expected` is
            // then no longer empty. As no text in the table is empty, an empty `expected` means
            // that the key is missing.
            for (unsigned i = 0; i < entries.size() && expected.empty(); ++i)
                if (HStrNS(pool[entries[i]]) == key) expected = std::string(1, static_cast<char>(0x41 + i));
            const char* found = table.Find(key);
            ASSERT_EQ(found == nullptr, expected.empty()) << text << " key " << name;
            // `expected` is a std::string, so this compares the characters and not the pointers.
            if (found) ASSERT_EQ(found, expected) << text << " key " << name;
        }
    }
}

TEST_F(Translate, ADamagedOrMissingTableActsAsAnEmptyOne)
{
    const std::string bad = mFolder.File("bad.lang");
    ASSERT_TRUE(WriteLanguageTable(bad, {{"hello", "x"}}));
    // Cut the file: it no longer loads.
    ASSERT_EQ(::truncate(bad.c_str(), 20), 0);
    // A table that fails to load still takes its number: the cut file is language 0, the absent
    // one 1, and the good "en" table added next is 2. Skipping failed tables would shift the
    // numbers of all later languages.
    mTranslate.AddLanguageTable(0, vyn::io::CFileId(bad.c_str()));
    mTranslate.AddLanguageTable(1, vyn::io::CFileId(mFolder.File("none.lang").c_str()));
    AddTables(1);
    // The first table selects language 0 even though it is unusable, and the good one added later
    // does not take over. Until the language is changed, every look-up gives back its key.
    EXPECT_EQ(mTranslate.GetCurrentLanguage(), 0);
    EXPECT_STREQ(mTranslate.Translate("hello"), "hello");
    mTranslate.SetLanguage(1);
    EXPECT_STREQ(mTranslate.Translate("hello"), "hello");
    mTranslate.SetLanguage(2);
    EXPECT_STREQ(mTranslate.Translate("hello"), "en:hello");
}

} // namespace
} // namespace qor::guitest
