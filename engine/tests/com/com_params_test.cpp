// The request and response dictionaries: every writer's keys in order,
// byte-identical rewrites, optional keys, the readers' defaults and node-kind
// rules, and 64-bit numbers and dates as decimal text.
#include <climits>
#include <cstring>
#include <functional>
#include <string>

#include "com_fixture.h"

#include "com/ScratchDocument.h"

namespace {

using namespace qor;
using namespace qor::comtest;
using qor::res::CResLock;
using qor::res::EditResRef;

// Builds a score list in the given order, duplicates included. This vector's push_back reports
// success through its result, so each append is checked and a failed one shows up as a test
// failure.
dtl::vector<long long> Values(std::initializer_list<long long> list)
{
    dtl::vector<long long> v;
    for (long long x : list) EXPECT_TRUE(v.push_back(x));
    return v;
}

// Runs each parameter writer, and the generic response writer, twice into separate resources. The
// key order is checked on the first result, and the two results are then compared byte for byte.
TEST_F(ComTest, ParameterWritersKeysInOrder)
{
    // A default name is empty, and the writers take an empty player id as "leave the PlayerId key
    // out".
    const HStr p("p42"), none;
    const auto values = Values({7, -3});
    res::CUnmanagedRes source;
    // Stands in for a stored request in the "offline report" row. The row's function captures it
    // by reference and locks it only when called, so it has to outlive the loop below.
    com::CreateLoginParams(&source, HStr("a"), HStr("b"));
    struct TCase {
        const char* mName;
        std::function<void(res::CRes*)> mWrite;
        // Spelled as in the source. Both sides are lower-cased before comparing, because an
        // interned name keeps whichever spelling was seen first.
        std::vector<std::string> mKeys;
    };
    // Optional parts come as pairs of rows, with and without the value. "score without player"
    // also passes a null value list and still expects the "valores" key, so a reader finds that
    // key in either case.
    const TCase cases[] = {
        {"login", [](res::CRes* o) { com::CreateLoginParams(o, HStr("ann"), HStr("pw")); }, {"LoginName", "Password"}},
        {"account",
         [](res::CRes* o) { com::CreateAccountParams(o, HStr("a"), HStr("n"), HStr("p")); },
         {"LoginName", "Nick", "Password"}},
        {"change account",
         [](res::CRes* o) { com::ChangeAccountInfoParams(o, HStr("a"), HStr("n"), HStr("p")); },
         {"LoginName", "Nick", "Password"}},
        {"score",
         [&](res::CRes* o) { com::CreateReportScoreParams(o, p, HStr("cat"), &values); },
         {"PlayerId", "Category", "valores"}},
        {"score without player",
         [&](res::CRes* o) { com::CreateReportScoreParams(o, none, HStr("cat"), nullptr); },
         {"Category", "valores"}},
        {"progress report",
         [&](res::CRes* o) { com::CreateReportAchivementProgressParams(o, p, HStr("a1"), 0.5f); },
         {"PlayerId", "IdAchievement", "Progress"}},
        {"progress report without player",
         [&](res::CRes* o) { com::CreateReportAchivementProgressParams(o, none, HStr("a1"), 0.5f); },
         {"IdAchievement", "Progress"}},
        {"achievements", [](res::CRes* o) { com::CreateRequestAchivementsParams(o); }, {}},
        {"progress", [&](res::CRes* o) { com::CreateRequestProgressParams(o, p); }, {"PlayerId"}},
        {"progress without player", [&](res::CRes* o) { com::CreateRequestProgressParams(o, none); }, {}},
        {"leaderboard",
         [&](res::CRes* o) { com::CreateRequestLeaderboardParams(o, p, HStr("c"), HStr("r"), HStr("t"), HStr("s")); },
         {"PlayerId", "Category", "Range", "TimeScope", "PlayerScope"}},
        {"leaderboard without player",
         [&](res::CRes* o) {
             // Dropping the player removes only the first key; the other four keep their order.
             com::CreateRequestLeaderboardParams(o, none, HStr("c"), HStr("r"), HStr("t"), HStr("s"));
         },
         {"Category", "Range", "TimeScope", "PlayerScope"}},
        {"offline report",
         [&](res::CRes* o) { com::CreateReportOffLineParams(o, p, HStr("ReportScore"), CResLock(&source)); },
         {"PlayerId", "Type", "Params"}},
        {"generic ok", [](res::CRes* o) { com::CreateGenericResponse(o, true, HStr(), HStr()); }, {"Response"}},
        {"generic error",
         [](res::CRes* o) { com::CreateGenericResponse(o, false, HStr("TIME_OUT"), HStr("why")); },
         {"Response", "MsgError", "MsgDeveloperError"}},
        {"generic error without text",
         [](res::CRes* o) { com::CreateGenericResponse(o, false, HStr("TIME_OUT"), HStr()); },
         {"Response", "MsgError"}},
    };
    for (const TCase& c : cases) {
        res::CUnmanagedRes first, second;
        c.mWrite(&first);
        c.mWrite(&second);
        const CResLock root(&first);
        // This holds for the rows without keys too: a request with no parameters is an empty
        // dictionary, not an empty document.
        EXPECT_EQ(root.GetType(), res::eDict) << c.mName;
        EXPECT_EQ(Keys(root), Lower(c.mKeys)) << c.mName;
        // The cached query file finds earlier results by these bytes.
        EXPECT_TRUE(first == second) << c.mName;
    }
}

// Results are looked up by the bytes of their parameters, so a request for one player must never
// equal the request that names nobody.
TEST_F(ComTest, OptionalPlayerIdChangesTheBytes)
{
    res::CUnmanagedRes with, without;
    com::CreateRequestProgressParams(&with, HStr("p1"));
    com::CreateRequestProgressParams(&without, HStr());
    EXPECT_FALSE(with == without);
}

// The leaderboard's parameters are written straight to their binary form:
// their bytes stay those of the editable document, which is what boards
// cached before were stored under (the cache compares parameters by bytes).
TEST_F(ComTest, LeaderboardParametersKeepTheEditableDocumentsBytes)
{
    // The table below keeps only the character pointer of this string, so the string must live as
    // long as the table. At 3000 characters it is far longer than any key name.
    const std::string longText(3000, 'q');
    const struct {
        const char* player;
        const char* category;
        const char* range;
    } cases[] = {
        {"", "ZF_Time_1_Rookie", "Range_1_100"},
        {"12345", "ZF_Time_1_Rookie", "Range_1_100"},
        {"", "", ""},
        {"Range", longText.c_str(), "Category"}, // texts equal to key names
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        res::CUnmanagedRes direct, edited;
        com::CreateRequestLeaderboardParams(&direct, HStr(c.player), HStr(c.category), HStr(c.range),
                                            HStr("TimeScope_AllTime"), HStr("PlayerScope_Global"));
        // Built inside the loop so that each case starts from an empty tree and gives it back
        // before the next one.
        com::TScratchDocument doc;
        EditResRef root = doc->GetRoot();
        // ASSERT_TRUE needs a function returning void and leaves only this lambda when it fails,
        // not the whole test.
        auto text = [&](const char* key, const char* value) {
            ASSERT_TRUE(root.AddPair(HStr(key), res::StrData(value)).mSuccess);
        };
        // Only the player id is optional here. The other four keys are written even when their
        // text is empty, which the third case covers with an empty category and range. The calls
        // follow the key order of the direct writer.
        if (*c.player) text("PlayerId", c.player);
        text("Category", c.category);
        text("Range", c.range);
        text("TimeScope", "TimeScope_AllTime");
        text("PlayerScope", "PlayerScope_Global");
        ASSERT_TRUE(doc->Binarize(edited));
        EXPECT_TRUE(direct == edited);
    }
}

// Generic responses are written straight to their binary form as well: the
// editable document's bytes, whichever optional texts they carry.
TEST_F(ComTest, GenericResponsesKeepTheEditableDocumentsBytes)
{
    const std::string longText(3000, 'w');
    const struct {
        bool ok;
        const char* code;
        const char* text;
    } cases[] = {
        {true, "", ""},
        {false, "TIME_OUT", ""},
        {false, "", "only the developer's text"},
        {false, "Response", longText.c_str()}, // a text equal to a key name
    };
    // Each case is compared in binary form first and then read back, so the direct writer is
    // checked against both the editable document and the reader.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        res::CUnmanagedRes direct, edited;
        com::CreateGenericResponse(&direct, c.ok, HStr(c.code), HStr(c.text));
        com::TScratchDocument doc;
        EditResRef root = doc->GetRoot();
        // The flag is stored as the integer 1 or 0. The kind matters, because a reader treats the
        // text "1" as failure.
        ASSERT_TRUE(root.AddPair(HStr("Response"), c.ok ? 1 : 0).mSuccess);
        // Each text is left out on its own when empty. The third case has a developer's text but
        // no code, so its document holds "Response" and "MsgDeveloperError" with no "MsgError"
        // between them.
        if (*c.code) ASSERT_TRUE(root.AddPair(HStr("MsgError"), res::StrData(c.code)).mSuccess);
        if (*c.text) ASSERT_TRUE(root.AddPair(HStr("MsgDeveloperError"), res::StrData(c.text)).mSuccess);
        ASSERT_TRUE(doc->Binarize(edited));
        EXPECT_TRUE(direct == edited);
        // Starts as the opposite of the expected value, so a reader that left it alone would fail
        // the check.
        bool ok = !c.ok;
        HStr code, text;
        com::LoadGenericResponse(CResLock(&direct), &ok, &code, &text);
        EXPECT_EQ(ok, c.ok);
        EXPECT_STREQ(text.c_str(), c.text);
    }
}

// Writes with each parameter writer and reads back with its reader. The same resource is used
// throughout, so each writer also has to replace the whole document it finds there.
TEST_F(ComTest, ParametersReadBack)
{
    res::CUnmanagedRes doc;
    com::CreateAccountParams(&doc, HStr("login"), HStr("Nick"), HStr("secret"));
    HStr login, nick, password;
    com::LoadAccountParams(CResLock(&doc), &login, &nick, &password);
    EXPECT_TRUE(SameText(login, "login") && SameText(nick, "Nick") && SameText(password, "secret"));

    // The two ends of the 64-bit range would expose a detour through floating point: as a double,
    // 9223372036854775807 becomes 9223372036854775808.
    const auto values = Values({LLONG_MAX, LLONG_MIN, 0, -1});
    com::CreateReportScoreParams(&doc, HStr("p7"), HStr("cat"), &values);
    HStr player, category;
    // The list already holds 99, so the four values read land at indexes 1 to 4 and the size
    // becomes 5.
    auto read = Values({99});
    com::LoadReportScoreParams(CResLock(&doc), &player, &category, &read);
    EXPECT_TRUE(SameText(player, "p7") && SameText(category, "cat"));
    // Appended after what the list held.
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(read[0], 99);
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(read[i + 1], values[i]);
    // Each value travels as its "%lld" text.
    {
        // The inner block ends this lock before the resource is written again further down.
        const CResLock valores = CResLock(&doc).DictFind(HStr("valores"));
        EXPECT_STREQ(valores.ArrayVal(0).AsChar(""), "9223372036854775807");
        EXPECT_STREQ(valores.ArrayVal(1).AsChar(""), "-9223372036854775808");
    }

    // An empty list still writes "valores", which then reads as nothing.
    const dtl::vector<long long> empty;
    com::CreateReportScoreParams(&doc, HStr(), HStr("cat"), &empty);
    // The array node must exist even with nothing in it; a missing key would also read back as an
    // empty list, so the reader alone could not tell the two apart.
    EXPECT_EQ(CResLock(&doc).DictFind(HStr("valores")).GetType(), res::eArray);
    dtl::vector<long long> none;
    // Outputs the caller does not want may be null, and the reader skips them.
    com::LoadReportScoreParams(CResLock(&doc), nullptr, nullptr, &none);
    EXPECT_EQ(none.size(), 0u);

    com::CreateReportAchivementProgressParams(&doc, HStr("p"), HStr("ach"), 0.75f);
    HStr id;
    float progress = 0;
    com::LoadReportAchivementProgressParams(CResLock(&doc), &player, &id, &progress);
    EXPECT_TRUE(SameText(id, "ach"));
    EXPECT_FLOAT_EQ(progress, 0.75f);

    com::CreateRequestLeaderboardParams(&doc, HStr(), HStr("c"), HStr("r"), HStr("t"), HStr("s"));
    HStr range, time, scope;
    // The document just written has no player, so the reader must clear this old value. Left in
    // place, it would credit the request to whoever was read before.
    player = HStr("stale");
    com::LoadRequestLeaderboardParams(CResLock(&doc), &player, &category, &range, &time, &scope);
    EXPECT_TRUE(player.IsEmpty());
    EXPECT_TRUE(SameText(category, "c") && SameText(range, "r") && SameText(time, "t") && SameText(scope, "s"));
}

// Wraps the parameters of one request inside an offline report, then takes them out again as a
// request of their own.
TEST_F(ComTest, OfflineReportCarriesTheRequestParameters)
{
    res::CUnmanagedRes params, report;
    const auto values = Values({12});
    com::CreateReportScoreParams(&params, HStr("p1"), HStr("cat"), &values);
    com::CreateReportOffLineParams(&report, HStr("p1"), HStr("ReportScore"), CResLock(&params));
    HStr player, type;
    // Set by the reader to the "Params" node, from which a separate resource is built for the
    // comparison.
    CResLock inner;
    com::LoadReportOffLineParams(CResLock(&report), &player, &type, &inner);
    EXPECT_TRUE(SameText(player, "p1") && SameText(type, "reportscore"));
    // The copy rebuilt from the stored node is the request's parameters, byte for byte.
    EXPECT_TRUE(res::CUnmanagedRes(inner) == params);
}

TEST_F(ComTest, GenericResponses)
{
    res::CUnmanagedRes ok;
    com::CreateGenericResponse(&ok, true, HStr(), HStr());
    // Success without texts stores "Response" and nothing else.
    EXPECT_EQ(CResLock(&ok).GetCount(), 1u);
    bool flag = false;
    // Both start filled, so finding them empty afterwards shows that the reader clears what the
    // document lacks.
    HStr code("x"), text("y");
    com::LoadGenericResponse(CResLock(&ok), &flag, &code, &text);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(code.IsEmpty() && text.IsEmpty());

    res::CUnmanagedRes error;
    com::CreateGenericResponse(&error, false, HStr("CANT_NOT_CONNECT_COMM"), HStr("no hay"));
    // The flag is still true from the success case, so false here has to come from the reader.
    com::LoadGenericResponse(CResLock(&error), &flag, &code, &text);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(SameText(code, "CANT_NOT_CONNECT_COMM") && SameText(text, "no hay"));
    // A typed reader on an error reads failure and empty values.
    HStr player("old");
    com::LoadLoginResponse(CResLock(&error), &flag, &player, nullptr);
    EXPECT_FALSE(flag);
    EXPECT_TRUE(player.IsEmpty());
}

// Unlike the parameter writers, these fill a dictionary inside an editable document, so Document
// supplies the root and turns the result into its binary form afterwards.
TEST_F(ComTest, ResponseWritersKeysInOrder)
{
    struct TCase {
        const char* mName;
        // The same signature that Document uses to call its fill function, which lets each row be
        // passed to it directly.
        std::function<void(res::EditRes&, EditResRef&)> mWrite;
        std::vector<std::string> mKeys;
    };
    // Child nodes are created by the document they will be attached to. An empty array is enough
    // here, since only the top-level keys are compared.
    auto list = [](res::EditRes& doc) { return doc.Create(res::eArray); };
    const TCase cases[] = {
        {"login",
         [](res::EditRes&, EditResRef& d) { com::CreateLoginResponse(&d, true, HStr("p"), HStr("n")); },
         {"Response", "PlayerId", "Nick"}},
        {"account",
         [](res::EditRes&, EditResRef& d) { com::CreateAccountResponse(&d, true, HStr("p"), HStr("n")); },
         {"Response", "PlayerId", "Nick"}},
        {"change account",
         [](res::EditRes&, EditResRef& d) { com::ChangeAccountInfoResponse(&d, true); },
         {"Response"}},
        {"score", [](res::EditRes&, EditResRef& d) { com::CreateReportScoreResponse(&d, true); }, {"Response"}},
        {"progress report",
         [](res::EditRes&, EditResRef& d) { com::CreateReportAchievementProgressResponse(&d, 1); },
         {"Response"}},
        {"achievements",
         [&](res::EditRes& doc, EditResRef& d) { com::CreateRequestAchievementsResponse(&d, true, list(doc)); },
         {"Response", "Achievements"}},
        {"progress",
         [&](res::EditRes& doc, EditResRef& d) { com::CreateRequestProgressResponse(&d, true, list(doc)); },
         {"Response", "Achievements"}},
        {"friends",
         [&](res::EditRes& doc, EditResRef& d) { com::CreateRequestFriendsResponse(&d, true, list(doc)); },
         {"Response", "Friends"}},
        {"categories",
         [&](res::EditRes& doc, EditResRef& d) { com::CreateCategoriesResponse(&d, true, list(doc)); },
         {"Response", "Categories"}},
        {"leaderboard",
         [&](res::EditRes& doc, EditResRef& d) {
             dtl::vector<HStr> names;
             EXPECT_TRUE(names.push_back(HStr("Points")));
             com::CreateLeaderboardResponse(&d, true, list(doc), doc.Create(res::eDict), 10, 1, names);
         },
         {"Response", "MaxRows", "NumColumns", "ColumnTexts", "Rows", "MyPlayerScore"}},
        {"row",
         [](res::EditRes&, EditResRef& d) {
             // With a null list the row is written into the given dictionary and appended nowhere.
             // The player id and nick do not appear at this level; they belong to the nested
             // "User" dictionary.
             com::CreateLeaderboardRowResponse(&d, nullptr, 1, HStr("p"), HStr("n"), false, 5, HStr("5"),
                                               vyn::TDateTime());
         },
         {"User", "Columns", "Rank", "Date"}},
    };
    for (const TCase& c : cases) {
        const res::CUnmanagedRes doc = Document(c.mWrite);
        EXPECT_EQ(Keys(CResLock(&doc)), Lower(c.mKeys)) << c.mName;
    }

    // Entries: one dictionary appended to the list per call.
    const res::CUnmanagedRes entries = Document([](res::EditRes& doc, EditResRef& d) {
        // The five writers below append to this one array, so entry i of the result must match row
        // i of the expected keys. The array is attached to the root once it is complete.
        EditResRef l = doc.Create(res::eArray);
        com::CreateAchievementRes(&d, &l, HStr("a"), HStr("t"), HStr("i"), HStr("y"), HStr("n"), 10, true);
        com::CreateProgressRes(&d, &l, HStr("a"), 0.5f, vyn::TDateTime(), true, false);
        com::CreateFriendRes(&d, &l, HStr("p"), HStr("n"));
        com::CreateCategorieRes(&d, &l, HStr("c"), HStr("t"));
        com::CreateColumRes(&d, &l, 3, HStr("3"));
        EXPECT_TRUE(d.AddPair(HStr("list"), l));
    });
    const CResLock l = CResLock(&entries).DictFind(HStr("list"));
    // Fatal, because the loop below indexes five entries.
    ASSERT_EQ(l.GetCount(), 5u);
    const std::vector<std::vector<std::string>> expected = {
        {"IdAchievement", "TitleAch", "ImageAch", "Achieved_desc", "Unachieved_desc", "MaxPointsAch", "HiddenAch"},
        {"IdAchievement", "Progress", "Date", "Completed", "HiddenAch"},
        {"PlayerId", "Nick"},
        {"IdInGameCat", "TextCat"},
        {"ColumnVal", "ColumnFormattedVal"},
    };
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(Keys(l.ArrayVal(i)), Lower(expected[i])) << i;
}

// Sends a full board through the writers and back through the readers, from the header down to a
// single column value.
TEST_F(ComTest, LeaderboardResponseReadsBack)
{
    vyn::TDateTime when;
    // Like the score of 5000000000 below, this is too large for a signed 32-bit number; the score
    // does not fit an unsigned one either.
    when.SetFromSeconds1900(3900000000LL);
    const res::CUnmanagedRes doc = Document([&](res::EditRes& edit, EditResRef& d) {
        EditResRef rows = edit.Create(res::eArray);
        EditResRef first = edit.Create(res::eDict);
        com::CreateLeaderboardRowResponse(&first, &rows, 1, HStr("p1"), HStr("Ann"), true, 5000000000LL,
                                          HStr("5,000,000,000"), when);
        EditResRef second = edit.Create(res::eDict);
        com::CreateLeaderboardRowResponse(&second, &rows, 2, HStr("p2"), HStr("Bob"), false, -4, HStr("-4"),
                                          vyn::TDateTime());
        EditResRef mine = edit.Create(res::eDict);
        // The player's own row repeats the second row but is given no list, so it stays out of the
        // board's rows and is attached separately.
        com::CreateLeaderboardRowResponse(&mine, nullptr, 2, HStr("p2"), HStr("Bob"), false, -4, HStr("-4"),
                                          vyn::TDateTime());
        dtl::vector<HStr> names;
        EXPECT_TRUE(names.push_back(HStr("Points")));
        com::CreateLeaderboardResponse(&d, true, rows, mine, 50, 1, names);
    });
    bool ok = false;
    // No valid count is negative, so -1 would show an output that was never written.
    int rowCount = -1, maxRows = -1, numColumns = -1;
    dtl::vector<HStr> names;
    // Column names are appended as well: after reading, "kept" is still at index 0 and the name
    // from the document at index 1.
    ASSERT_TRUE(names.push_back(HStr("kept")));
    CResLock rows;
    com::LoadLeaderboardResponse(CResLock(&doc), &ok, &rowCount, &maxRows, &numColumns, &names, &rows);
    EXPECT_TRUE(ok);
    // The row count is the length of the "Rows" list, here 2. It is not the stored "MaxRows",
    // which is 50 and need not match.
    EXPECT_EQ(rowCount, 2);
    EXPECT_EQ(maxRows, 50);
    EXPECT_EQ(numColumns, 1);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(SameText(names[1], "points"));

    const CResLock row = rows.ArrayVal(0);
    HStr player, nick, formatted;
    bool isFriend = false;
    com::LoadLeaderboardUser(row, &player, &nick, &isFriend);
    EXPECT_TRUE(SameText(player, "p1") && SameText(nick, "ann") && isFriend);
    int rank = 0, columnCount = 0;
    vyn::TDateTime date;
    CResLock columns;
    com::LoadLeaderboardScore(row, &rank, &date, &columnCount, &columns);
    EXPECT_EQ(rank, 1);
    EXPECT_EQ(date.GetSecondsFrom1900(), 3900000000LL);
    // The date travels as decimal text, not as a number node, so its range does not depend on the
    // size of an integer node.
    EXPECT_STREQ(row.DictFind(HStr("Date")).AsChar(""), "3900000000");
    ASSERT_EQ(columnCount, 1);
    long long value = 0;
    com::LoadLeaderboardColumnVal(columns.ArrayVal(0), &value, &formatted);
    EXPECT_EQ(value, 5000000000LL);
    EXPECT_TRUE(SameText(formatted, "5,000,000,000"));
    // An unset date is written as "0".
    EXPECT_STREQ(rows.ArrayVal(1).DictFind(HStr("Date")).AsChar(""), "0");
    // The column lock needs both outputs.
    columnCount = 7;
    // Null rank and date are skipped. With no lock to fill, the count is not written either, so
    // the 7 stays.
    com::LoadLeaderboardScore(row, nullptr, nullptr, &columnCount, nullptr);
    EXPECT_EQ(columnCount, 7);
}

// One document holds a value of the wrong kind under many keys, and each reader is run on it. The
// rule under test is that a reader does not convert between kinds: a wrong kind counts as a
// missing value and gives the default.
TEST_F(ComTest, ReadersDefaultsAndNodeKinds)
{
    // Every value of the wrong kind, and lists of the wrong shape.
    const res::CUnmanagedRes odd = Document([](res::EditRes& doc, EditResRef& d) {
        EXPECT_TRUE(d.AddPair(HStr("Response"), res::StrData("1")));
        // A name passed directly is stored as an id node, while StrData stores a text node.
        // "PlayerId" is read only from text, so this one comes back empty.
        EXPECT_TRUE(d.AddPair(HStr("PlayerId"), HStr("an_id_not_a_text")));
        EXPECT_TRUE(d.AddPair(HStr("Nick"), 5));
        EXPECT_TRUE(d.AddPair(HStr("Progress"), 1));
        EXPECT_TRUE(d.AddPair(HStr("Rank"), 2.0f));
        EXPECT_TRUE(d.AddPair(HStr("Friends"), doc.Create(res::eDict)));
        // Three elements test the number parsing: the text "8" gives 8, the id "9" gives 0 because
        // it is not text, and the text "x" gives 0 because it holds no digits.
        EditResRef values = doc.Create(res::eArray);
        EXPECT_TRUE(values.Add(res::StrData("8")));
        EXPECT_TRUE(values.Add(HStr("9")));
        EXPECT_TRUE(values.Add(res::StrData("x")));
        EXPECT_TRUE(d.AddPair(HStr("valores"), values));
        // Column names follow the opposite rule to "PlayerId": they are read from id nodes, so the
        // text element is the wrong kind here.
        EditResRef names = doc.Create(res::eArray);
        EXPECT_TRUE(names.Add(res::StrData("text")));
        EXPECT_TRUE(names.Add(HStr("id")));
        EXPECT_TRUE(d.AddPair(HStr("ColumnTexts"), names));
        EXPECT_TRUE(d.AddPair(HStr("User"), res::StrData("no dictionary")));
    });
    const CResLock root(&odd);
    bool ok = true;
    HStr player("old"), nick("old");
    com::LoadLoginResponse(root, &ok, &player, &nick);
    EXPECT_FALSE(ok) << "\"Response\" as the text \"1\" reads as failure";
    EXPECT_TRUE(player.IsEmpty() && nick.IsEmpty());

    float progress = 9;
    com::LoadReportAchivementProgressParams(root, nullptr, nullptr, &progress);
    // The stored integer 1 is not turned into 1.0; the old 9 is replaced by the default 0.
    EXPECT_EQ(progress, 0.0f);

    int rank = 0;
    vyn::TDateTime date;
    com::LoadLeaderboardScore(root, &rank, &date, nullptr, nullptr);
    // A rank stored as 2.0 is not an integer node, so the rank falls back to -1, which cannot be
    // mistaken for a real place on the board.
    EXPECT_EQ(rank, -1);
    // A missing date is 0 seconds, which is a set date.
    EXPECT_EQ(date.GetSecondsFrom1900(), 0);
    EXPECT_FALSE(date == vyn::TDateTime::MIN_DATE);

    unsigned count = 5;
    // Starts on a valid document, so finding it empty afterwards shows that the reader resets the
    // lock when "Friends" is a dictionary and not an array.
    CResLock list(&odd);
    com::LoadRequestFriendsResponse(root, nullptr, &count, &list);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(list.IsEmpty());
    count = 5;
    // This document has no "Categories" at all, and a missing list gives the same count of 0 as
    // one of the wrong kind.
    com::LoadCategoriesResponse(root, nullptr, &count, &list);
    EXPECT_EQ(count, 0u);

    dtl::vector<long long> values;
    com::LoadReportScoreParams(root, nullptr, nullptr, &values);
    // Unreadable elements still take a place as 0, so the values keep their positions.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], 8);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[2], 0);

    dtl::vector<HStr> names;
    com::LoadLeaderboardResponse(root, nullptr, nullptr, nullptr, nullptr, &names, nullptr);
    // The text element becomes an empty name and is not dropped, which keeps each name in line
    // with its column.
    ASSERT_EQ(names.size(), 2u);
    EXPECT_TRUE(names[0].IsEmpty());
    EXPECT_TRUE(SameText(names[1], "id"));

    // A "User" that is not a dictionary leaves the outputs as they were.
    player = HStr("kept");
    com::LoadLeaderboardUser(root, &player, nullptr, nullptr);
    EXPECT_TRUE(SameText(player, "kept"));

    // An empty lock, or a document that is not a dictionary, reads as defaults.
    com::LoadGenericResponse(CResLock(), &ok, &player, nullptr);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(player.IsEmpty());
    long long value = 4;
    // Passes an array where the reader expects a dictionary; the old 4 must still be replaced by
    // 0.
    com::LoadLeaderboardColumnVal(root.DictFind(HStr("valores")), &value, nullptr);
    EXPECT_EQ(value, 0);
}

} // namespace

namespace {

using namespace qor;
using namespace qor::comtest;

// Checks that a scratch document can be held while a writer needs one of its own, and that nothing
// of an earlier use remains in the next.
TEST_F(ComTest, ScratchDocumentsNestAndStartEmpty)
{
    res::CUnmanagedRes alone, nested;
    // Written while no scratch document is held; this is the reference for the nested write.
    com::CreateLoginParams(&alone, HStr("ann"), HStr("pw"));
    {
        com::TScratchDocument outer;
        ASSERT_TRUE(outer.IsOk());
        EXPECT_TRUE(outer->GetRoot().AddPair(HStr("outer"), 1));
        // A writer while the thread's tree is taken gets a tree of its own.
        com::CreateLoginParams(&nested, HStr("ann"), HStr("pw"));
        res::CUnmanagedRes mine;
        // Turned into binary form only after the nested writer has run, so a login key that had
        // slipped into the outer tree would appear beside "outer".
        ASSERT_TRUE(outer->Binarize(mine));
        EXPECT_EQ(Keys(res::CResLock(&mine)), Lower({"outer"}));
    }
    // The bytes must not depend on whether the writer used the thread's kept tree or a separate
    // one.
    EXPECT_TRUE(alone == nested);
    // The kept tree starts empty again.
    com::TScratchDocument again;
    res::CUnmanagedRes empty;
    // The root node must exist even though it has no keys yet; that is why the resulting
    // dictionary is valid and has a count of 0.
    ASSERT_FALSE(again->GetRoot().IsEmpty());
    ASSERT_TRUE(again->Binarize(empty));
    EXPECT_EQ(res::CResLock(&empty).GetCount(), 0u);
}

} // namespace
