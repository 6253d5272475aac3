// The formatted-string provider: placeholders and conversions, refreshes
// through the time stamps, formats taken from translations, and the
// end-to-end save and load of all three providers.
#include "gamedata_fixture.h"
#include "vyn/io/FileSystem.h"

#include "gui/game/Format.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/GameDataQuery.h"
#include "gui/game/Settings.h"
#include "gui/game/Translate.h"
#include "vyn/io/FileId.h"

namespace qor::guitest {
namespace {

// Checks how a format query turns its parameters into text and when that text is renewed. The
// fixture registers settings and the format provider with one manager, and Bind parses a bracketed
// description and has the manager build the query from it. Tests then change values in a provider,
// call GetTimeStamp so the query notices and rebuilds its text, and read the result with
// QueryString. The last test stands outside the fixture and builds a complete set of providers
// twice, to compare answers before saving with answers after loading.
class Format : public ::testing::Test {
protected:
    Format()
    {
        EXPECT_TRUE(mData.AddProvider(&mSettings));
        EXPECT_TRUE(mData.AddProvider(&mFormat));
    }

    // The parsed document dies on return while the tests go on reading the query, so the query
    // must not depend on it. The check covers the outermost provider; a nested parameter may have
    // none.
    void Bind(gui::CGameDataQuery& query, const std::string& description)
    {
        CTextDoc doc(description.c_str());
        mData.CreateQuery(&query, doc.Root());
        EXPECT_EQ(query.mProvider, &mFormat) << description;
    }

    // Members are built in this order and destroyed in reverse: the hand clock is in force before
    // the manager exists and until it is gone, and the manager outlives the two providers whose
    // addresses it was given.
    CHandClock mClock;
    gui::CGameDataManager mData;
    gui::CSettings mSettings{HStrNS("Option")};
    gui::CFormat mFormat;
};

TEST_F(Format, ConversionsOfOneParameter)
{
    struct TCase {
        const char* format;
        float real;
        const char* text;
        const char* shown;
    };
    // %d cuts toward zero (-3.7 gives -3) and holds 3e30 at 9e18, which still fits 64 bits. %f
    // rounds to two decimals and drops them when both are zero: 1.5 gives 1.50, but 0.999 rounds
    // to 1, and -0.001 loses its sign too. A lone & prints a percent sign, a placeholder beyond
    // the last parameter prints nothing, and a % at the very end still takes a parameter.
    const TCase cases[] = {
        {"%d", 12.7f, "", "12"},
        {"%d", -3.7f, "", "-3"},
        {"%d", 3e30f, "", "9000000000000000000"},
        {"%f", 3.14159f, "", "3.14"},
        {"%f", 1.05f, "", "1.05"},
        {"%f", 1.5f, "", "1.50"},
        {"%f", 2.0f, "", "2"},
        {"%f", 0.999f, "", "1"},
        {"%.", 0.07f, "", "0.07"},
        {"%f", -1.25f, "", "-1.25"},
        {"%f", -0.001f, "", "0"},
        {"[%s]", 0.0f, "text", "[text]"},
        {"100%% &", 5.0f, "", "100% %"},
        {"no placeholder", 5.0f, "", "no placeholder"},
        {"%d and %d", 4.0f, "", "4 and "},
        {"end %", 4.0f, "", "end 4"},
    };
    for (const TCase& c : cases) {
        mSettings.SetTReal(HStrNS("real"), c.real);
        mSettings.SetString(HStrNS("text"), c.text);
        // Any letter s in the format selects the text setting, not just %s, so a numeric case must
        // not contain a word with an s.
        const bool text = std::strchr(c.format, 's') != nullptr;
        gui::CGameDataQuery query;
        Bind(query, std::string("[ format \"") + c.format + "\" [ Option " + (text ? "text" : "real") + " ] ]");
        (void)query.GetTimeStamp();
        EXPECT_STREQ(query.QueryString(), c.shown) << c.format << " with " << c.real;
    }
}

TEST_F(Format, TwoParametersRefreshOnlyWhenAProviderChanged)
{
    mSettings.SetTReal(HStrNS("count"), 3.0f);
    mSettings.SetString(HStrNS("name"), "goals");
    gui::CGameDataQuery query;
    Bind(query, "[ format \"%d of %s\" [ Option count ] [ Option name ] ]");
    EXPECT_STREQ(query.QueryString(), "3 of goals");
    const std::int32_t first = query.GetTimeStamp();
    EXPECT_EQ(query.GetTimeStamp(), first) << "nothing changed";
    // Time moves before the equal value is written, so that a stamp wrongly renewed by that write
    // has a chance to differ.
    mClock.Advance(5);
    mSettings.SetTReal(HStrNS("count"), 3.0f); // the same value: no change
    EXPECT_EQ(query.GetTimeStamp(), first);
    mSettings.SetTReal(HStrNS("count"), 4.0f);
    EXPECT_STREQ(query.QueryString(), "3 of goals") << "QueryString alone refreshes nothing";
    // This call does the refresh that the next read depends on; swapping the two would still show
    // 3.
    EXPECT_GT(query.GetTimeStamp(), first);
    EXPECT_STREQ(query.QueryString(), "4 of goals");

    // A parameter without a provider stays empty; the copy of a query has
    // no record and reads as nothing.
    gui::CGameDataQuery partial;
    // Both placeholders end up empty for different reasons: the first names an unregistered
    // provider, the second has no parameter at all.
    Bind(partial, "[ format \"%s+%s\" [ Nobody x ] ]");
    EXPECT_STREQ(partial.QueryString(), "+");
    const gui::CGameDataQuery copy(query);
    EXPECT_STREQ(copy.QueryString(), "");
    EXPECT_EQ(copy.GetTimeStamp(), 0);
}

TEST_F(Format, NestedFormatsRefreshAndStayBounded)
{
    mSettings.SetTReal(HStrNS("n"), 2.0f);
    gui::CGameDataQuery query;
    Bind(query, "[ format \"(%s)\" [ format \"<%d>\" [ Option n ] ] ]");
    EXPECT_STREQ(query.QueryString(), "(<2>)");
    // The clock stands still here, so the change must be noticed even at an unchanged clock
    // reading, and through the inner format.
    mSettings.SetTReal(HStrNS("n"), 5.0f);
    (void)query.GetTimeStamp();
    EXPECT_STREQ(query.QueryString(), "(<5>)");

    // A fixed format as a parameter: its provider's stamp never moves, and
    // it is still read.
    gui::CGameDataQuery fixed;
    Bind(fixed, "[ format \"(%s)\" [ format \"fixed\" ] ]");
    EXPECT_STREQ(fixed.QueryString(), "(fixed)");

    // Descriptions nest only as deep as the manager allows: deeper
    // parameters have no provider and stay empty.
    std::string deep = "[ Option n ]";
    // Every pass adds one format that appends a dot, so the dots in the answer count the levels
    // that were really built.
    for (int i = 0; i < 20; ++i) deep = "[ format \"%s.\" " + deep + " ]";
    gui::CGameDataQuery bounded;
    CTextDoc doc(deep.c_str());
    mData.CreateQuery(&bounded, doc.Root());
    EXPECT_EQ(bounded.mProvider, &mFormat);
    (void)bounded.GetTimeStamp();
    // The setting's value must not appear, as its level is cut off. Twenty formats give at most
    // twenty dots, so a depth limit above 20 needs a longer loop.
    EXPECT_EQ(std::string(bounded.QueryString()), std::string(gui::CGameDataManager::kMaxQueryDepth, '.'));
}

TEST_F(Format, AFormatFromATranslationFollowsTheLanguage)
{
    CTempFolder folder;
    CDocManager docs;
    mData.mResManager = docs.Get();
    gui::CTranslate translate(&mData);
    EXPECT_TRUE(mData.AddProvider(&translate));
    ASSERT_TRUE(WriteLanguageTable(folder.File("en.lang"), {{"score", "%d of %s"}, {"goals", "goals"}}));
    // The placeholder letters swap places but the parameters do not: %s gets the count 3 and %d
    // gets the word goles. The letter in the new format therefore does not decide how a parameter
    // is shown.
    ASSERT_TRUE(WriteLanguageTable(folder.File("es.lang"), {{"score", "%s: %d"}, {"goals", "goles"}}));
    translate.AddLanguageTable(0, vyn::io::CFileId(folder.File("en.lang").c_str()));
    translate.AddLanguageTable(1, vyn::io::CFileId(folder.File("es.lang").c_str()));
    mSettings.SetTReal(HStrNS("count"), 3.0f);

    gui::CGameDataQuery query;
    Bind(query, "[ format [ translate score ] [ Option count ] [ translate goals ] ]");
    EXPECT_STREQ(query.QueryString(), "3 of goals");
    const std::int32_t before = query.GetTimeStamp();
    mClock.Advance(5);
    translate.SetLanguage(1);
    EXPECT_GT(query.GetTimeStamp(), before);
    // The parameters made for the first format fill the new one in order.
    EXPECT_STREQ(query.QueryString(), "3: goles");
}

// Register the three providers, set values, switch language, bind a format;
// save, load into fresh providers: every query answers the same.
TEST(GameData, EndToEndSaveAndLoadAnswerTheSame)
{
    CHandClock clock;
    CTempFolder folder;
    CDocManager docs;
    ASSERT_TRUE(WriteLanguageTable(folder.File("en.lang"), {{"score", "%d of %s"}, {"title", "Hockey"}}));
    ASSERT_TRUE(WriteLanguageTable(folder.File("de.lang"), {{"score", "%d von %s"}, {"title", "Eishockey"}}));
    const std::string settingsFile = folder.File("settings.dat");

    struct TWorld {
        // Providers are registered before the queries are created, because a description finds its
        // provider by name at that moment.
        explicit TWorld(CDocManager& docs, CTempFolder& folder)
        {
            data.mResManager = docs.Get();
            data.SetVersion(10000.0f);
            EXPECT_TRUE(data.AddProvider(&settings));
            EXPECT_TRUE(data.AddProvider(&translate));
            EXPECT_TRUE(data.AddProvider(&format));
            translate.AddLanguageTable(0, vyn::io::CFileId(folder.File("en.lang").c_str()));
            translate.AddLanguageTable(1, vyn::io::CFileId(folder.File("de.lang").c_str()));
            // Positions matter: the test writes through entry 2 (language) and entry 5 (sound),
            // and the loop bound and the queries array must match this list's length.
            const char* descriptions[] = {
                "[ format [ translate score ] [ Option goals ] [ translate title ] ]",
                "[ translate title ]",
                "[ translate language ]",
                "[ Option name ]",
                "[ Option goals ]",
                "[ Option sound ]",
            };
            for (unsigned i = 0; i < 6; ++i) {
                CTextDoc doc(descriptions[i]);
                data.CreateQuery(&queries[i], doc.Root());
            }
        }
        std::vector<std::string> Answers()
        {
            // Joining the text, number and truth value of a query makes a setting that comes back
            // with another type show up as a difference.
            std::vector<std::string> out;
            for (auto& q : queries) {
                (void)q.GetTimeStamp();
                out.push_back(std::string(q.QueryString()) + "|" + std::to_string(q.QueryTReal()) + "|" +
                              (q.QueryBool() ? "T" : "F"));
            }
            return out;
        }
        // Must precede translate, which is given its address; queries come last and so are
        // destroyed before the providers they are bound to.
        gui::CGameDataManager data{vyn::io::CFileSystem::GetInstance()};
        gui::CSettings settings{HStrNS("Option")};
        gui::CTranslate translate{&data};
        gui::CFormat format;
        gui::CGameDataQuery queries[6];
    };

    std::vector<std::string> saved;
    {
        TWorld world(docs, folder);
        world.settings.SetTReal(HStrNS("goals"), 7.0f);
        world.settings.SetString(HStrNS("name"), "Kim");
        // Written through the query rather than the provider, which also puts values changed that
        // way to the save test.
        world.queries[5].UpdateBool(true);
        // Writing 1 to the language query selects table 1, the German one, so entry 0 becomes 7
        // von Eishockey.
        world.queries[2].UpdateTReal(1.0f);
        saved = world.Answers();
        EXPECT_EQ(saved[0].substr(0, saved[0].find('|')), "7 von Eishockey");
        ASSERT_TRUE(world.data.Save(vyn::io::CFileId(settingsFile.c_str())));
    }
    TWorld fresh(docs, folder);
    // Guards the final comparison: if a new world already gave the saved answers, loading would
    // prove nothing.
    EXPECT_NE(fresh.Answers(), saved);
    // The queries were bound before this load, so they must pick up the restored settings and
    // language without being created again.
    ASSERT_TRUE(fresh.data.Load(vyn::io::CFileId(settingsFile.c_str())));
    EXPECT_EQ(fresh.Answers(), saved);
}

} // namespace
} // namespace qor::guitest
