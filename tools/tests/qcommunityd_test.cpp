// The community server's handlers over a store in memory (or in a file where
// what reaches the disk matters): each request type's answer with its keys in
// the schema's order, the errors of each type, accounts, ranking in both
// directions, time scopes by each score's date, progress, the request bound,
// and the catalogue document.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <cstring>
#include <memory>
#include <tuple>

#include "Catalogue.h"
#include "Faults.h"
#include "CommunityRequests.h"
#include "Handler.h"
#include "Store.h"
#include "ToolRes.h"
#include "ToolRunner.h"
#include "res/parser.h"
#include "vyn/strings/CHStrMgr.h"

using namespace communitytest;
using qor::communityd::CCatalogue;
using qor::communityd::CHandler;
using qor::communityd::CStore;
using qor::communityd::TSession;
using Strings = std::vector<std::string>;

namespace {

// Tests hand the time to the handler instead of reading a clock, so dates and per-second bounds
// come out the same on every run.
constexpr std::int64_t kNow = 1800000000; // a Tuesday, 2027
// Seconds in a day, used to date scores back: kNow - 3 * kDay is the same time of day three days
// earlier.
constexpr std::int64_t kDay = 86400;

// One board ranks high values first and the other low values, so both directions are covered.
// Tests pick entries by position (index 1 is "Lap" or "Secret") and expect two of each, so
// reordering or adding entries breaks them. "Secret" leaves out its image and both texts on
// purpose.
const char kCatalogue[] = R"({
    .Leaderboards [
        { .Id "Goals" .Title "Most goals" .LowerIsBetter false }
        { .Id "Lap" .Title "Fastest lap" .LowerIsBetter true }
    ]
    .Achievements [
        { .Id "Hat" .Title "Hat trick" .Points 10 .Hidden false .Image "hat" .Achieved "Got it" .Unachieved "Not yet" }
        { .Id "Secret" .Title "Secret" .Points 50 .Hidden true }
    ]
})";

// Runs requests straight through CHandler, with no server process or network. The request helpers
// build typed parameters and go through Ask, which checks the envelope of each answer and returns
// its inner result; Code, Rows and Row then turn results into plain values that the tests compare.
// What lasts between requests sits in the store and in the TSession a test passes in.
class Community : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the catalogue is parsed and before the first HStr is made, since names are
        // interned through this holder.
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        std::string error;
        ASSERT_TRUE(catalogue.Parse(kCatalogue, error)) << error;
        // Each test has its own fixture object and so starts with an empty database. Tests that
        // need a file open the same store again on a path.
        ASSERT_TRUE(store.Open(":memory:", error)) << error;
        options.mIterations = 2; // the hash's cost is not under test here
    }

    // Answers one request; the result dictionary of a well-formed answer.
    CResLock Ask(TSession& s, const char* type, const qor::res::CRes* params = nullptr, std::int64_t now = kNow)
    {
        // Local to the call: the request is needed only until Handle returns, unlike the answer.
        CUnmanagedRes request;
        // Ids count up from 1 within a test, so an answer to an earlier request cannot pass the
        // comparison below.
        Request(&request, ++id, type, params);
        // The fixture keeps the answer until the test ends, because the returned CResLock is built
        // on it and tests hold many results at once. The unique_ptr keeps each answer at its
        // address when the vector grows.
        answers.emplace_back(std::make_unique<CUnmanagedRes>());
        // A new handler for each request: a login or a request count that must last has to live in
        // the session or the store. It also means that a change a test makes to options takes
        // effect with the next Ask.
        CHandler handler(store, catalogue, options);
        // True means that an answer was written. Requests that get none are tested by calling
        // Handle directly, since Ask would fail on them.
        EXPECT_TRUE(handler.Handle(CResLock(&request), s, now, answers.back().get()));
        const CResLock root(answers.back().get());
        // Strings is a vector, so this compares the order of the keys as well as their names.
        EXPECT_EQ(Keys(root), (Strings{"Id", "Result"}));
        // The fallback of -1 cannot equal an id, as ids start at 1.
        EXPECT_EQ(root.DictFind(HStr("Id")).AsInt(-1), id);
        return root.DictFind(HStr("Result"));
    }
    // The flag starts false, so a result that yields no success flag counts as a failure.
    static bool Ok(const CResLock& result)
    {
        bool ok = false;
        qor::com::LoadGenericResponse(result, &ok, nullptr, nullptr);
        return ok;
    }
    // Folds success and failure into one string, so that a table can hold "ok" or an error code in
    // the same column.
    static std::string Code(const CResLock& result) { return Ok(result) ? "ok" : Text(result, "MsgError"); }

    // On success the session is logged in as the new player; Players relies on this and sends no
    // login afterwards.
    CResLock Account(TSession& s, const char* login, const char* nick, const char* password)
    {
        CUnmanagedRes p;
        qor::com::CreateAccountParams(&p, HStr(login), HStr(nick), HStr(password));
        return Ask(s, "CreateAccount", &p);
    }
    // A failed login also changes the session: it ends up logged out, even if a player was logged
    // in on it before.
    CResLock Login(TSession& s, const char* login, const char* password)
    {
        CUnmanagedRes p;
        qor::com::CreateLoginParams(&p, HStr(login), HStr(password));
        return Ask(s, "login", &p);
    }
    // The parameter now becomes the date of the score. An empty values list is allowed, to reach
    // the handler's BAD_PARAMS answer, and playerId is filled only to show that the handler
    // ignores it.
    CResLock Report(TSession& s, const char* category, std::vector<long long> values, std::int64_t now = kNow,
                    const char* playerId = "")
    {
        // The request builder takes the engine's vector, so the values are copied over one by one.
        qor::dtl::vector<long long> v;
        for (long long x : values) (void)v.push_back(x);
        CUnmanagedRes p;
        qor::com::CreateReportScoreParams(&p, HStr(playerId), HStr(category), &v);
        return Ask(s, "ReportScore", &p, now);
    }
    // The defaults ask for the first 100 ranks of all time among all players, which is the whole
    // board in these tests.
    CResLock Page(TSession& s, const char* category, const char* range = "Range_1_100",
                  const char* time = "TimeScope_AllTime", const char* players = "PlayerScope_Global",
                  std::int64_t now = kNow)
    {
        CUnmanagedRes p;
        qor::com::CreateRequestLeaderboardParams(&p, HStr(), HStr(category), HStr(range), HStr(time), HStr(players));
        return Ask(s, "RequestLeaderboard", &p, now);
    }
    // Progress is a percentage; values outside 0 to 100 are passed on unchanged, so that the
    // handler's own limits are tested.
    CResLock Progress(TSession& s, const char* achievement, float progress, std::int64_t now = kNow)
    {
        CUnmanagedRes p;
        qor::com::CreateReportAchivementProgressParams(&p, HStr(), HStr(achievement), progress);
        return Ask(s, "ReportAchivementProgress", &p, now);
    }
    // "nick:value:rank" per row of a page.
    static Strings Rows(const CResLock& page)
    {
        // The row count comes from the response loader, and the rows are then read by index up to
        // it, in the order served.
        Strings out;
        int count = 0;
        CResLock rows;
        qor::com::LoadLeaderboardResponse(page, nullptr, &count, nullptr, nullptr, nullptr, &rows);
        for (int i = 0; i < count; ++i) out.push_back(Row(rows.ArrayVal(std::uint32_t(i))));
        return out;
    }
    // Serves page rows and the "MyPlayerScore" entry alike, as both have the same layout. Ann with
    // a score of 8 in first place gives "Ann:8:1".
    static std::string Row(const CResLock& row)
    {
        HStr playerId, nick;
        // No board serves rank -2, so a rank that was not filled in shows up in the compared
        // string.
        int rank = -2, columns = 0;
        CResLock list;
        long long value = 0;
        qor::com::LoadLeaderboardUser(row, &playerId, &nick, nullptr);
        qor::com::LoadLeaderboardScore(row, &rank, nullptr, &columns, &list);
        // The value is read only if the row has exactly one column; with another count it stays 0
        // and the comparison fails for the non-zero scores used here.
        if (columns == 1) qor::com::LoadLeaderboardColumnVal(list.ArrayVal(0), &value, nullptr);
        return std::string(nick.c_str()) + ":" + std::to_string(value) + ":" + std::to_string(rank);
    }
    // Three players with accounts, logged in on their own sessions. Logins
    // differ from nicks by more than case: names are interned, first
    // spelling wins.
    void Players()
    {
        // An ASSERT in a helper ends the helper only, not the test that called it. If an account
        // fails here, later failures in the test may merely follow from it.
        ASSERT_TRUE(Ok(Account(ann, "ann1", "Ann", "pa")));
        ASSERT_TRUE(Ok(Account(bob, "bob1", "Bob", "pb")));
        ASSERT_TRUE(Ok(Account(cy, "cy1", "Cy", "pc")));
    }

    CCatalogue catalogue;
    CStore store;
    // Copied from nowhere else: a test that needs another bound sets it here before its first Ask.
    qor::communityd::THandlerOptions options;
    int id = 0;
    std::vector<std::unique_ptr<CUnmanagedRes>> answers;
    // Each session stands for one connection. A new one is logged out, with mPlayer at 0.
    TSession ann, bob, cy;
};

TEST_F(Community, AnswersCarryTheSchemasKeysInOrder)
{
    Players();
    // Gives the page a row and the progress list an entry, so that their inner keys can be checked
    // too.
    ASSERT_TRUE(Ok(Report(ann, "Goals", {7})));
    ASSERT_TRUE(Ok(Progress(ann, "Hat", 40.0f)));
    // Starts logged out, becomes Dee through the "create" row and is logged out again by the row
    // after it.
    TSession nobody;
    // The order of the rows matters, since a braced list is evaluated from first to last. "logout"
    // must come before "error", which needs a session without a player, and the report of 8 before
    // "page", which shows it. The checks below pick rows 5 to 8 by index, so a new row belongs at
    // the end.
    const struct {
        const char* what;
        CResLock result;
        Strings keys;
    } cases[] = {
        {"login", Login(ann, "ann1", "pa"), {"Response", "PlayerId", "Nick"}},
        {"create", Account(nobody, "dee1", "Dee", "pd"), {"Response", "PlayerId", "Nick"}},
        {"logout", Ask(nobody, "logout"), {"Response"}},
        {"report", Report(ann, "Goals", {8}), {"Response"}},
        {"progress report", Progress(ann, "Hat", 50.0f), {"Response"}},
        {"categories", Ask(ann, "RequestConfigParams"), {"Response", "Categories"}},
        {"achievements", Ask(ann, "RequestAchievements"), {"Response", "Achievements"}},
        {"progress", Ask(ann, "RequestAchievementProgress"), {"Response", "Achievements"}},
        {"page", Page(ann, "Goals"), {"Response", "MaxRows", "NumColumns", "ColumnTexts", "Rows", "MyPlayerScore"}},
        {"error", Ask(nobody, "ReportScore"), {"Response", "MsgError", "MsgDeveloperError"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Keys(c.result), c.keys) << c.what;

    const CResLock categories = cases[5].result.DictFind(HStr("Categories"));
    // The entries come in the catalogue's order, which the checks on index 1 depend on.
    ASSERT_EQ(categories.GetCount(), 2u);
    EXPECT_EQ(Keys(categories.ArrayVal(0)), (Strings{"IdInGameCat", "TextCat"}));
    EXPECT_EQ(Text(categories.ArrayVal(1), "IdInGameCat"), "Lap");
    EXPECT_EQ(Text(categories.ArrayVal(1), "TextCat"), "Fastest lap");

    const CResLock achievements = cases[6].result.DictFind(HStr("Achievements"));
    ASSERT_EQ(achievements.GetCount(), 2u);
    EXPECT_EQ(Keys(achievements.ArrayVal(0)), (Strings{"IdAchievement", "TitleAch", "ImageAch", "Achieved_desc",
                                                       "Unachieved_desc", "MaxPointsAch", "HiddenAch"}));
    HStr aid, title, image, got, notYet;
    // The start values of -1 and false differ from the expected 50 and true, so the checks pass
    // only if the loader wrote them.
    int points = -1;
    bool hidden = false;
    qor::com::LoadAchievement(achievements.ArrayVal(1), &aid, &title, &image, &got, &notYet, &points, &hidden);
    EXPECT_EQ(std::string(aid.c_str()), "Secret");
    EXPECT_EQ(points, 50);
    EXPECT_TRUE(hidden);
    EXPECT_EQ(std::string(got.c_str()), ""); // a text the catalogue leaves out is empty

    const CResLock progress = cases[7].result.DictFind(HStr("Achievements"));
    // The catalogue has two achievements, but only "Hat" was reported: the list holds what the
    // player has progress on, not the whole catalogue.
    ASSERT_EQ(progress.GetCount(), 1u);
    EXPECT_EQ(Keys(progress.ArrayVal(0)), (Strings{"IdAchievement", "Progress", "Date", "Completed", "HiddenAch"}));

    const CResLock page = cases[8].result;
    int rowCount = 0, maxRows = 0, numColumns = 0;
    qor::dtl::vector<HStr> columns;
    CResLock rows;
    qor::com::LoadLeaderboardResponse(page, nullptr, &rowCount, &maxRows, &numColumns, &columns, &rows);
    // Four accounts exist by now, but only Ann has a score, so both the rows and the total are 1.
    EXPECT_EQ(rowCount, 1);
    EXPECT_EQ(maxRows, 1); // the players ranked
    EXPECT_EQ(numColumns, 1);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(std::string(columns[0].c_str()), "Score");
    EXPECT_EQ(Keys(rows.ArrayVal(0)), (Strings{"User", "Columns", "Rank", "Date"}));
    EXPECT_EQ(Keys(rows.ArrayVal(0).DictFind(HStr("User"))), (Strings{"PlayerId", "Nick", "Friend"}));
    EXPECT_EQ(Keys(rows.ArrayVal(0).DictFind(HStr("Columns")).ArrayVal(0)),
              (Strings{"ColumnVal", "ColumnFormattedVal"}));
    // The report of 8 beat the 7 sent at the start, and the own row shows the better one.
    EXPECT_EQ(Row(page.DictFind(HStr("MyPlayerScore"))), "Ann:8:1");
}

TEST_F(Community, ErrorsPerRequestType)
{
    Players();
    // No row below logs this session in, so it stays without a player throughout the table.
    TSession nobody;
    // Parameters built for a different request type. The NEED_LOGIN answer shows that the login is
    // checked before the contents are.
    CUnmanagedRes empty;
    qor::com::CreateRequestAchivementsParams(&empty);
    // Each row has one thing wrong, so its code shows which check refused it. "Range_9_2" has
    // valid numbers in the wrong order, and "Range_0_10" fails because ranks count from 1.
    // CreateAccount needs no login, so its missing parameters are what is reported.
    const struct {
        const char* what;
        CResLock result;
        const char* code;
    } cases[] = {
        {"report before login", Report(nobody, "Goals", {1}), "NEED_LOGIN"},
        {"progress before login", Progress(nobody, "Hat", 1.0f), "NEED_LOGIN"},
        {"progress list before login", Ask(nobody, "RequestAchievementProgress"), "NEED_LOGIN"},
        {"account change before login", Ask(nobody, "ChangeAccountInfo", &empty), "NEED_LOGIN"},
        {"unknown leaderboard", Report(ann, "Assists", {1}), "UNKNOWN_CATEGORY"},
        {"report without values", Report(ann, "Goals", {}), "BAD_PARAMS"},
        {"unknown achievement", Progress(ann, "Nope", 1.0f), "UNKNOWN_ACHIEVEMENT"},
        {"progress not a number", Progress(ann, "Hat", std::nanf("")), "BAD_PARAMS"},
        {"page of unknown board", Page(ann, "Assists"), "UNKNOWN_CATEGORY"},
        {"range not understood", Page(ann, "Goals", "Range_top"), "BAD_PARAMS"},
        {"range backwards", Page(ann, "Goals", "Range_9_2"), "BAD_PARAMS"},
        {"range from 0", Page(ann, "Goals", "Range_0_10"), "BAD_PARAMS"},
        {"unknown time scope", Page(ann, "Goals", "Range_1_100", "TimeScope_Year"), "BAD_PARAMS"},
        {"unknown player scope", Page(ann, "Goals", "Range_1_100", "TimeScope_AllTime", "PlayerScope_Friends"),
         "BAD_PARAMS"},
        {"unknown type", Ask(ann, "RequestFriends"), "UNKNOWN_TYPE"},
        {"account without params", Ask(nobody, "CreateAccount"), "BAD_PARAMS"},
    };
    for (const auto& c : cases) EXPECT_EQ(Code(c.result), c.code) << c.what;

    // Type names compare without letter case, as the client's names do.
    EXPECT_EQ(Code(Ask(ann, "requestconfigPARAMS")), "ok");
    // Must stay ahead of the next check, which needs Ann's session without a player.
    EXPECT_EQ(Code(Ask(ann, "LOGOUT")), "ok");
    EXPECT_EQ(Code(Report(ann, "goals", {1})), "NEED_LOGIN"); // logged out above

    // A request without an integer "Id" can reach no one: no answer.
    CHandler handler(store, catalogue, options);
    CUnmanagedRes answer;
    // The three ways to lack a usable id: a string in place of an integer, no "Id" key, and a root
    // that is not a dictionary.
    for (const char* doc : {"{ .Id \"5\" .Type 'logout' }", "{ .Type 'logout' }", "[ 1 2 ]"}) {
        CUnmanagedRes request;
        qor::tools::CCountingInputStream stream(doc, std::strlen(doc));
        // The text has to parse, so that the refusal below is the handler's and not the parser's.
        ASSERT_TRUE(qor::res::CTextParser::Load(&stream, request)) << doc;
        TSession s;
        EXPECT_FALSE(handler.Handle(CResLock(&request), s, kNow, &answer)) << doc;
    }
}

TEST_F(Community, AccountsLoginsAndPasswordsNeverStoredInClear)
{
    tooltest::CTemp dir;
    std::string error;
    // Replaces the in-memory store from SetUp, since the end of this test reads the database's
    // bytes from disk.
    ASSERT_TRUE(store.Open(dir / "c.db", error)) << error;
    // s stays logged in as Skater for the account change further down, while other goes through
    // the logins and the new account.
    TSession s, other;
    const CResLock made = Account(s, "Skater", "Sk8", "correct horse");
    ASSERT_TRUE(Ok(made));
    const std::string playerId = Text(made, "PlayerId");
    EXPECT_EQ(Text(made, "Nick"), "Sk8");

    // The successful logins come first and the failures after them; the check behind the loop
    // needs a failed login as the last row.
    const struct {
        const char* login;
        const char* password;
        const char* code;
    } logins[] = {
        {"Skater", "correct horse", "ok"},
        {"SKATER", "correct horse", "ok"}, // login names ignore letter case
        {"Skater", "Correct horse", "WRONG_LOGIN_PSWD"},
        {"Skater", "", "WRONG_LOGIN_PSWD"},
        {"nobody", "correct horse", "WRONG_LOGIN_PSWD"}, // the code the client offers an account on
        {"", "", "WRONG_LOGIN_PSWD"},
    };
    for (const auto& l : logins) {
        const CResLock r = Login(other, l.login, l.password);
        EXPECT_EQ(Code(r), l.code) << l.login << "/" << l.password;
        // Both spellings of the login must lead to the same account, not merely to a successful
        // answer.
        if (Ok(r)) EXPECT_EQ(Text(r, "PlayerId"), playerId);
    }
    EXPECT_EQ(other.mPlayer, 0); // the failed last login left the session logged out

    // Held in a variable because the table below keeps only a pointer to its characters, which
    // must stay valid through the loop.
    const std::string longName(65, 'x');
    // "new" is refused for its nick and its password before it is accepted in the last row, so
    // refused attempts must not reserve the login. That last row leaves other logged in as "new",
    // which the account change below depends on.
    const struct {
        const char* login;
        const char* nick;
        const char* password;
        const char* code;
    } accounts[] = {
        {"skater", "Other", "pw", "LOGIN_IN_USE"},
        {"new", "", "pw", "BAD_PARAMS"},
        {"new", "N", "", "BAD_PARAMS"},
        {longName.c_str(), "N", "pw", "BAD_PARAMS"},
        {"tab\there", "N", "pw", "BAD_PARAMS"},
        {"new", "N", "pw", "ok"},
    };
    for (const auto& a : accounts)
        EXPECT_EQ(Code(Account(other, a.login, a.nick, a.password)), a.code) << a.login << "/" << a.nick;

    // Only the account logged in on the connection may be changed.
    CUnmanagedRes change;
    // One request is sent on two sessions. It names Skater's login in lower case, so the session
    // alone decides whether it is accepted.
    qor::com::ChangeAccountInfoParams(&change, HStr("skater"), HStr("Renamed"), HStr("new secret"));
    EXPECT_EQ(Code(Ask(other, "ChangeAccountInfo", &change)), "BAD_PARAMS"); // "new" is logged in there
    EXPECT_EQ(Code(Ask(s, "ChangeAccountInfo", &change)), "ok");
    // After the change the old password must stop working, and the new one must bring back the new
    // nick.
    EXPECT_EQ(Code(Login(other, "Skater", "correct horse")), "WRONG_LOGIN_PSWD");
    EXPECT_EQ(Text(Login(other, "Skater", "new secret"), "Nick"), "Renamed");

    // Closed before the files are read, so that the store has finished writing. The -wal file is
    // SQLite's write-ahead log, which can hold data that has not reached the main file.
    store.Close();
    for (const char* file : {"c.db", "c.db-wal"}) {
        const std::string bytes = dir.Get(file);
        EXPECT_EQ(bytes.find("correct horse"), std::string::npos) << file;
        // The changed password is searched for as well, as it is stored by a different request
        // than the first one.
        EXPECT_EQ(bytes.find("new secret"), std::string::npos) << file;
    }
}

TEST_F(Community, RanksFollowEachBoardsDirectionAndTiesShareARank)
{
    Players();
    // A fourth player who reports no score, to look at the boards from outside the ranking.
    TSession dee;
    ASSERT_TRUE(Ok(Account(dee, "dee1", "Dee", "pd")));
    // Doubles near this value are 1024 apart, so a trip through one would give 9000000000000000000
    // and lose the final 1. It still fits in a signed 64-bit integer, whose maximum is about
    // 9.22e18.
    const long long big = 9000000000000000001LL; // beyond a double's exact range
    // Ann and Cy tie on goals with 5 each, while their lap times differ; Bob leads both boards,
    // with the highest count and the lowest time.
    for (auto [s, goals, lap] : {std::tuple{&ann, 5LL, 61000LL}, {&bob, big, 59000LL}, {&cy, 5LL, 60000LL}}) {
        ASSERT_TRUE(Ok(Report(*s, "Goals", {goals})));
        ASSERT_TRUE(Ok(Report(*s, "Lap", {lap})));
    }
    // The comparison also fixes the order within a tie: Ann is listed before Cy, although both
    // have rank 2.
    EXPECT_EQ(Rows(Page(dee, "Goals")), (Strings{"Bob:9000000000000000001:1", "Ann:5:2", "Cy:5:2"}));
    EXPECT_EQ(Rows(Page(dee, "Lap")), (Strings{"Bob:59000:1", "Cy:60000:2", "Ann:61000:3"}));
    EXPECT_EQ(Code(Ask(cy, "RequestConfigParams")), "ok");
    // Lap times are named "Time" in the column texts.
    qor::dtl::vector<HStr> columns;
    qor::com::LoadLeaderboardResponse(Page(dee, "Lap"), nullptr, nullptr, nullptr, nullptr, &columns, nullptr);
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(std::string(columns[0].c_str()), "Time");

    // Only a better value counts; a worse one and the same one sent again
    // change no rank.
    ASSERT_TRUE(Ok(Report(ann, "Lap", {62000})));
    ASSERT_TRUE(Ok(Report(cy, "Lap", {60000})));
    // 4 goals are worse than Ann's 5 just as 62000 is worse than her 61000 on the lap board, so
    // keeping the best is tried in both directions.
    ASSERT_TRUE(Ok(Report(ann, "Goals", {4})));
    EXPECT_EQ(Rows(Page(dee, "Lap")), (Strings{"Bob:59000:1", "Cy:60000:2", "Ann:61000:3"}));
    ASSERT_TRUE(Ok(Report(ann, "Lap", {58000, 1}))); // the first value is the score
    // 58000 beats Bob's 59000 and moves Ann from third to first. Had the second value counted, her
    // row would show 1.
    EXPECT_EQ(Rows(Page(dee, "Lap")), (Strings{"Ann:58000:1", "Bob:59000:2", "Cy:60000:3"}));

    // A page is the range's rows; the player's own row and the total come
    // with any page, and a player without a score has an empty own row.
    const CResLock second = Page(ann, "Lap", "Range_2_3");
    // Ranks are those of the whole board: a page starting at 2 shows 2 and 3, not 1 and 2.
    EXPECT_EQ(Rows(second), (Strings{"Bob:59000:2", "Cy:60000:3"}));
    EXPECT_EQ(Row(second.DictFind(HStr("MyPlayerScore"))), "Ann:58000:1");
    int maxRows = 0;
    qor::com::LoadLeaderboardResponse(second, nullptr, nullptr, &maxRows, nullptr, nullptr, nullptr);
    // Three players are ranked; Dee has an account but no score and is not counted.
    EXPECT_EQ(maxRows, 3);
    // The key is present but holds an empty dictionary.
    EXPECT_EQ(Keys(Page(dee, "Lap").DictFind(HStr("MyPlayerScore"))), Strings{});
    // Past the last rank, for a player without a row, the total still counts.
    const CResLock beyond = Page(dee, "Lap", "Range_4_100");
    EXPECT_EQ(Rows(beyond), Strings{});
    qor::com::LoadLeaderboardResponse(beyond, nullptr, nullptr, &maxRows, nullptr, nullptr, nullptr);
    EXPECT_EQ(maxRows, 3);
}

TEST_F(Community, ThePlayerComesFromTheSessionNeverFromTheRequest)
{
    Players();
    // Logs Bob in a second time only to learn his id, which Players does not keep.
    const std::string bobId = Text(Login(bob, "bob1", "pb"), "PlayerId");
    ASSERT_TRUE(Ok(Report(ann, "Goals", {3}, kNow, bobId.c_str())));
    // Ann's session sent Bob's id with the score. The row must be Ann's, and Bob must have none.
    EXPECT_EQ(Rows(Page(cy, "Goals")), (Strings{"Ann:3:1"}));
    CUnmanagedRes asBob;
    qor::com::CreateRequestProgressParams(&asBob, HStr(bobId.c_str()));
    // Gives Bob one entry, so that an answer made for him would count 1 and differ from Ann's 0.
    ASSERT_TRUE(Ok(Progress(bob, "Hat", 30.0f)));
    // Starts at 9, which is neither Ann's count nor Bob's, so the 0 has to come from the answer.
    unsigned count = 9;
    qor::com::LoadRequestProgressResponse(Ask(ann, "RequestAchievementProgress", &asBob), nullptr, &count, nullptr);
    EXPECT_EQ(count, 0u); // Ann's own (empty) list, not Bob's
}

TEST_F(Community, TimeScopesGoByEachScoresDate)
{
    Players();
    // Ann's best is old, Bob's is from this week, Cy's from today.
    ASSERT_TRUE(Ok(Report(ann, "Goals", {90}, kNow - 30 * kDay)));
    // Worse than Ann's 90, yet it must be kept: it is her best of the week. Storing only the best
    // of all time would lose it.
    ASSERT_TRUE(Ok(Report(ann, "Goals", {10}, kNow - 3 * kDay)));
    ASSERT_TRUE(Ok(Report(bob, "Goals", {50}, kNow - 5 * kDay)));
    ASSERT_TRUE(Ok(Report(cy, "Goals", {20}, kNow)));
    ASSERT_TRUE(Ok(Report(ann, "Goals", {5}, kNow)));
    // Ann's row changes with the scope: 90 over all time, 10 within the week and 5 today. Her rank
    // goes from 1 to 3 to 2, since ranks are counted anew among the scores in the scope.
    const struct {
        const char* scope;
        Strings rows;
    } cases[] = {
        {"TimeScope_AllTime", {"Ann:90:1", "Bob:50:2", "Cy:20:3"}},
        {"TimeScope_Week", {"Bob:50:1", "Cy:20:2", "Ann:10:3"}},
        {"TimeScope_Today", {"Cy:20:1", "Ann:5:2"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Rows(Page(bob, "Goals", "Range_1_100", c.scope)), c.rows) << c.scope;
    // The date of a row is the date of that best score.
    int rank = 0;
    qor::vyn::TDateTime date;
    CResLock rows;
    int count = 0;
    qor::com::LoadLeaderboardResponse(Page(bob, "Goals"), nullptr, &count, nullptr, nullptr, nullptr, &rows);
    qor::com::LoadLeaderboardScore(rows.ArrayVal(0), &rank, &date, nullptr, nullptr);
    // Row 0 is Ann's 90 from 30 days ago; her later, lower reports must not move its date.
    EXPECT_EQ(date.GetSecondsFrom1900(), kNow - 30 * kDay);
}

TEST_F(Community, ProgressIsNeverLoweredAndCompletesAtTheTop)
{
    Players();
    // The steps build on each other, as they go to the same player and achievement. 20 and -5
    // leave the stored 30 alone, 250 is cut to 100 and completes it, and 99 afterwards neither
    // lowers it nor takes the completion back.
    const struct {
        float report;
        float stored;
        bool completed;
    } steps[] = {{30.0f, 30.0f, false},
                 {20.0f, 30.0f, false},
                 {-5.0f, 30.0f, false},
                 {250.0f, 100.0f, true},
                 {99.0f, 100.0f, true}};
    for (const auto& step : steps) {
        ASSERT_TRUE(Ok(Progress(ann, "hat", step.report))); // ids ignore letter case
        unsigned count = 0;
        CResLock list;
        qor::com::LoadRequestProgressResponse(Ask(ann, "RequestAchievementProgress"), nullptr, &count, &list);
        // Five reports still make one entry: a report updates the entry and does not add another.
        ASSERT_EQ(count, 1u);
        HStr aid;
        float progress = -1;
        // Each flag starts at a value that would fail a check below if it were not loaded: hidden
        // is expected false, and completed is expected true in the last two steps.
        bool completed = false, hidden = true;
        qor::vyn::TDateTime date;
        qor::com::LoadProgress(list.ArrayVal(0), &aid, &date, &progress, &completed, &hidden);
        // Reported as "hat" but answered in the catalogue's spelling.
        EXPECT_EQ(std::string(aid.c_str()), "Hat") << step.report;
        // 30 and 100 are exact in a float, so comparing for equality is sound.
        EXPECT_EQ(progress, step.stored) << step.report;
        EXPECT_EQ(completed, step.completed) << step.report;
        EXPECT_FALSE(hidden);
        EXPECT_EQ(date.GetSecondsFrom1900(), kNow);
    }
}

TEST_F(Community, RequestsBeyondTheBoundPerSecondAreRefused)
{
    // Three requests fit into one second: the fourth with the same time is refused, and one a
    // second later passes.
    options.mRequestsPerSecond = 3;
    TSession s;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Code(Ask(s, "RequestConfigParams", nullptr, kNow)), "ok") << i;
    // A refused request still gets a full answer with its id, which Ask checks.
    EXPECT_EQ(Code(Ask(s, "RequestConfigParams", nullptr, kNow)), "TOO_MANY_REQUESTS");
    EXPECT_EQ(Code(Ask(s, "RequestConfigParams", nullptr, kNow + 1)), "ok");
    TSession other; // the bound is per connection
    EXPECT_EQ(Code(Ask(other, "RequestConfigParams", nullptr, kNow + 1)), "ok");
}

TEST_F(Community, ScoresOutliveTheStore)
{
    tooltest::CTemp dir;
    std::string error;
    // A database in memory would end with Close, so this test needs a file.
    ASSERT_TRUE(store.Open(dir / "c.db", error)) << error;
    Players();
    ASSERT_TRUE(Ok(Report(ann, "Lap", {70000})));
    ASSERT_TRUE(Ok(Progress(bob, "Secret", 12.5f)));
    store.Close();
    ASSERT_TRUE(store.Open(dir / "c.db", error)) << error;
    // A new session has to log in with the password, which shows that the account was stored too
    // and not only the score.
    TSession again;
    ASSERT_TRUE(Ok(Login(again, "bob1", "pb")));
    EXPECT_EQ(Rows(Page(again, "Lap")), (Strings{"Ann:70000:1"}));
    unsigned count = 0;
    qor::com::LoadRequestProgressResponse(Ask(again, "RequestAchievementProgress"), nullptr, &count, nullptr);
    // Bob's 12.5 on "Secret" is the one entry expected.
    EXPECT_EQ(count, 1u);
}

TEST(CommunityCatalogue, DocumentsAreCheckedWhole)
{
    // These tests do not use the fixture, so they prepare the string holder themselves.
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    std::string many = "{ .Leaderboards [";
    // The loop includes 256 and so writes 257 entries, B0 to B256, one more than is accepted.
    for (int i = 0; i <= 256; ++i) many += " { .Id \"B" + std::to_string(i) + "\" }";
    many += " ] }";
    // The error column holds a part of the expected message, not all of it. Entry numbers in the
    // messages count from 1. The second "A" is written in lower case because ids that differ only
    // in case are the same id.
    const struct {
        const char* what;
        std::string text;
        const char* error; // empty: accepted
    } cases[] = {
        {"both lists", kCatalogue, ""},
        {"no lists", "{ }", ""},
        {"not text", "\x01\x02", "not a text document"},
        {"empty", "", "empty document"},
        {"root a list", "[ 1 ]", "not a dictionary"},
        {"list a dictionary", "{ .Leaderboards { } }", "not a list"},
        {"id missing", "{ .Leaderboards [ { .Title \"x\" } ] }", "leaderboard entry 1"},
        {"id a number", "{ .Achievements [ { .Id 4 } ] }", "achievement entry 1"},
        {"twice in other case", "{ .Leaderboards [ { .Id \"A\" } { .Id \"a\" } ] }", "listed twice"},
        {"flag not a flag", "{ .Leaderboards [ { .Id \"A\" .LowerIsBetter \"yes\" } ] }", "leaderboard entry 1"},
        {"negative points", "{ .Achievements [ { .Id \"A\" .Points -1 } ] }", "points outside"},
        {"text too long", "{ .Achievements [ { .Id \"A\" .Title \"" + std::string(201, 't') + "\" } ] }",
         "achievement entry 1"},
        {"too many", many, "more than 256"},
    };
    for (const auto& c : cases) {
        CCatalogue catalogue;
        std::string error;
        // Filled with a good document first, so that a refused one has something it could damage.
        ASSERT_TRUE(catalogue.Parse(kCatalogue, error));
        const bool ok = catalogue.Parse(c.text, error);
        // An empty error column means that the document must be accepted.
        EXPECT_EQ(ok, !*c.error) << c.what;
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
            // A refused document must leave the two boards loaded before it in place.
            EXPECT_EQ(catalogue.Categories().size(), 2u) << c.what; // unchanged
        }
    }
}

TEST(CommunityCatalogue, TheGamesCatalogueNamesEveryIdAndFitsOneAnswer)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    CCatalogue catalogue;
    std::string error;
    ASSERT_TRUE(catalogue.Load(std::string(QOR_DATA_SOURCE) + "/community/catalogue.txt", error)) << error;
    // These totals belong to the catalogue file: adding or removing an entry there means changing
    // them here.
    EXPECT_EQ(catalogue.Categories().size(), 63u);
    EXPECT_EQ(catalogue.Achievements().size(), 42u);
    for (const char* board : {"ZF_Check_1_Rookie", "ZF_Check_10_HARD", "ZF_Time_7_PRO", "ZF_Endurance_HARD"})
        EXPECT_NE(catalogue.FindCategory(board), nullptr) << board;
    // An ASSERT, as the next line reads through the pointer.
    ASSERT_NE(catalogue.FindCategory("ZF_Time_3_Rookie"), nullptr);
    // Time boards rank the lowest value first and Check boards the highest. A wrong flag would
    // turn a whole ranking around.
    EXPECT_TRUE(catalogue.FindCategory("ZF_Time_3_Rookie")->mLowerIsBetter);
    EXPECT_FALSE(catalogue.FindCategory("ZF_Check_3_Rookie")->mLowerIsBetter);
    for (const char* a : {"ZF_Close_call", "ZFH_Check_Alley_VIII", "ZF_Brevinar_Fan"})
        EXPECT_NE(catalogue.FindAchievement(a), nullptr) << a;
    // The store is never opened; whether the catalogue fits into one answer is worked out without
    // it.
    CStore none;
    CHandler handler(none, catalogue, {});
    EXPECT_TRUE(handler.CatalogueFits(error)) << error;
}

TEST(CommunityFaults, TheFaultListIsReadWholeOrRefused)
{
    using H = qor::communityd::TFaults::EHalf;
    // Rows that must be refused give only the text and false. Their other members are zero and are
    // not compared. "delay=60001", "drop,,drop" with its empty item and "Drop" show that limits,
    // separators and letter case are strict here.
    const struct {
        const char* text;
        bool ok;
        int delay;
        bool drop, wrongId, refuse, withhold;
        H half;
    } cases[] = {
        {"", true, 0, false, false, false, false, H::eNone},
        {"drop,wrong-id", true, 0, true, true, false, false, H::eNone},
        {"delay=250,close-half=udp", true, 250, false, false, false, false, H::eUdp},
        {"close-half=tcp,refuse-version,withhold-pairing", true, 0, false, false, true, true, H::eTcp},
        {"delay=60001", false},
        {"delay=-5", false},
        {"delay=", false},
        {"close-half=both", false},
        {"drop,,drop", false},
        {"Drop", false},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so that a fault set by one text cannot carry over into the next.
        qor::communityd::TFaults f;
        EXPECT_EQ(qor::communityd::ParseFaults(c.text, f), c.ok) << c.text;
        // After a refusal only the return value counts; what f then holds is left open.
        if (!c.ok) continue;
        EXPECT_EQ(f.mDelayMs, c.delay) << c.text;
        EXPECT_EQ(f.mDrop, c.drop) << c.text;
        EXPECT_EQ(f.mWrongId, c.wrongId) << c.text;
        EXPECT_EQ(f.mRefuseVersion, c.refuse) << c.text;
        EXPECT_EQ(f.mWithholdPairing, c.withhold) << c.text;
        EXPECT_EQ(f.mCloseHalf, c.half) << c.text;
    }
}

} // namespace
