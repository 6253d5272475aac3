// The local stand-in of the platform game service: its file (refusing what
// is not a store, values kept as given), score pages ranked per player, and
// the service's completions (never inside the call, in order, with the
// faults a test injects).
#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gcenter_fixture.h"

#include "com/gcenter/sqlite/GameSvcSeed.h"

#include <sqlite3.h>

namespace {

using namespace qor;
using namespace qor::gctest;
using gcsvc::CGameSvcStore;
using gcsvc::EOp;
using gcsvc::TFault;
using gcsvc::TSvcError;

// Each test gets an open store on a file in its own temporary folder, so no test sees the rows of
// another.
class GameSvcStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mStore.Open(mFolder.File("s.db").c_str())); }
    // Adds one score and expects the store to take it. A failed ASSERT leaves only this helper,
    // not the test that called it; the test is marked as failed but runs on.
    void Score(const char* player, std::int64_t value, std::int64_t date, const char* category = "goals")
    {
        gcsvc::TScore s;
        s.mPlayerId = player;
        s.mCategory = category;
        s.mValue = value;
        s.mDate = date;
        ASSERT_TRUE(mStore.AddScore(s));
    }
    // Declared before the store so that it is destroyed after it: the store lets go of its file
    // before the folder object goes away.
    TTempFolder mFolder;
    CGameSvcStore mStore;
};

TEST_F(GameSvcStoreTest, RefusesFilesThatAreNotAStore)
{
    struct TCase {
        const char* mName;
        std::string mBytes;
    };
    // The second case has the 16 bytes every SQLite file starts with, then 84 bytes of 0xff, which
    // makes up the 100 bytes of a full header. The explicit length 16 keeps the zero byte that
    // ends the magic text. A check of the first bytes alone would let this case through.
    const TCase cases[] = {
        {"text", "this is not a database at all, just some words that go on\n"},
        {"header only", std::string("SQLite format 3\0", 16) + std::string(84, '\xff')},
    };
    for (const TCase& c : cases) {
        const std::string path = mFolder.File(std::string("bad_") + c.mName);
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the store opens the path.
        std::ofstream(path, std::ios::binary) << c.mBytes;
        CGameSvcStore store;
        EXPECT_FALSE(store.Open(path.c_str())) << c.mName;
        EXPECT_FALSE(store.IsOpen()) << c.mName;
    }
    // Tables of the same names but another layout.
    const std::string other = mFolder.File("other.db");
    {
        // The inner scope destroys this store before the file is opened again through sqlite3
        // directly.
        CGameSvcStore store;
        ASSERT_TRUE(store.Open(other.c_str()));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(other.c_str(), &db), SQLITE_OK);
    // The table name stays and only its columns change, so a test for the presence of the tables
    // would not notice; Open has to look at the layout.
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE players; CREATE TABLE players(x)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    CGameSvcStore store;
    EXPECT_FALSE(store.Open(other.c_str()));
}

TEST_F(GameSvcStoreTest, TextsAreStoredAsGivenNeverAsSql)
{
    // The quote and bracket would end a literal if the text were pasted into a statement. Reading
    // the same characters back, from a players table that still exists, shows they were handled as
    // a value.
    const std::string hostile = "x'); DROP TABLE players; --";
    ASSERT_TRUE(mStore.PutPlayer({hostile, "Robert'); --"}, true));
    gcsvc::TPlayer local;
    ASSERT_TRUE(mStore.LocalPlayer(&local));
    EXPECT_EQ(local.mId, hostile);
    EXPECT_EQ(local.mAlias, "Robert'); --");
    // kMaxText + 1 is the shortest length over the limit. Such a text is refused, not shortened,
    // and so is an empty id.
    EXPECT_FALSE(mStore.PutPlayer({std::string(CGameSvcStore::kMaxText + 1, 'a'), "long"}, false));
    EXPECT_FALSE(mStore.PutPlayer({"", "no id"}, false));
}

TEST_F(GameSvcStoreTest, PlayersComeInTheOrderAskedAndMissingOnesAreLeftOut)
{
    ASSERT_TRUE(mStore.PutPlayer({"a", "Ann"}, false));
    ASSERT_TRUE(mStore.PutPlayer({"b", "Bob"}, false));
    std::vector<gcsvc::TPlayer> found;
    // The result follows the list of ids asked for. An unknown id is skipped without failing the
    // call, so positions may shift: "a" was asked third but comes back at index 1.
    ASSERT_TRUE(mStore.Players({"b", "nobody", "a"}, &found));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].mAlias, "Bob");
    EXPECT_EQ(found[1].mAlias, "Ann");
}

TEST_F(GameSvcStoreTest, ScorePagesRankEachPlayersBestScoreInTheScope)
{
    // The last field sets the direction of the board: false ranks the highest value first, true
    // the lowest.
    ASSERT_TRUE(mStore.PutCategory({"goals", "Goals", false}));
    ASSERT_TRUE(mStore.PutCategory({"time", "Time", true}));
    ASSERT_TRUE(mStore.PutFriend("me", "f1"));
    // The two scores of "me" are placed so that the scope decides which counts: 9 at date 50 is
    // the best overall, but from date 100 on only the 5 is left.
    Score("me", 5, 100);
    Score("me", 9, 50); // best of all time, but old
    Score("f1", 7, 200);
    Score("x", 8, 300);
    Score("y", 1, 300);
    Score("me", 30, 100, "time");
    Score("x", 20, 100, "time");

    struct TCase {
        const char* mName;
        gcsvc::TScoreQuery mQuery;
        std::vector<std::pair<std::string, std::int64_t>> mRows;
        int mLocalRank;
        std::int64_t mLocalValue;
        int mTotal;
    };
    // A query gives the category, friends only, the earliest date (0 for no limit), the first rank
    // and the number of rows. The earliest date is itself included: since 100, "me" counts with 5
    // and comes third after 8 and 7. In "range 2..3" the local player is not on the page, yet rank
    // 1 and the total of 4 are still reported, as both cover the whole scope. Since 250 leaves
    // "me" no score, which reads as rank 0.
    const TCase cases[] = {
        {"all time", {"goals", false, 0, 1, 10}, {{"me", 9}, {"x", 8}, {"f1", 7}, {"y", 1}}, 1, 9, 4},
        {"since 100", {"goals", false, 100, 1, 10}, {{"x", 8}, {"f1", 7}, {"me", 5}, {"y", 1}}, 3, 5, 4},
        {"friends", {"goals", true, 0, 1, 10}, {{"me", 9}, {"f1", 7}}, 1, 9, 2},
        {"range 2..3", {"goals", false, 0, 2, 2}, {{"x", 8}, {"f1", 7}}, 1, 9, 4},
        {"local left out of scope", {"goals", false, 250, 1, 10}, {{"x", 8}, {"y", 1}}, 0, 0, 2},
        {"ascending board", {"time", false, 0, 1, 10}, {{"x", 20}, {"me", 30}}, 2, 30, 2},
        {"empty board", {"assists", false, 0, 1, 10}, {}, 0, 0, 0},
    };
    for (const TCase& c : cases) {
        gcsvc::TScorePage page;
        ASSERT_TRUE(mStore.ScorePage("me", c.mQuery, &page)) << c.mName;
        std::vector<std::pair<std::string, std::int64_t>> rows;
        for (std::size_t i = 0; i < page.mScores.size(); ++i) {
            rows.emplace_back(page.mScores[i].mPlayerId, page.mScores[i].mValue);
            // A rank is the place in the whole scope, not on the page, so a page that starts at 2
            // numbers its first row 2.
            EXPECT_EQ(page.mScores[i].mRank, c.mQuery.mFirst + static_cast<int>(i)) << c.mName;
        }
        EXPECT_EQ(rows, c.mRows) << c.mName;
        EXPECT_EQ(page.mLocal.mRank, c.mLocalRank) << c.mName;
        EXPECT_EQ(page.mLocal.mValue, c.mLocalValue) << c.mName;
        EXPECT_EQ(page.mTotal, c.mTotal) << c.mName;
    }
}

// The pages read the best scores the file keeps per scope: after reports,
// new friends, a scope asked with a later start (scores ageing out) or an
// earlier one, a board turning its direction and the file reopened, each page
// is what ranking every stored score would give. Values sit on both sides of
// the ranges the rank counts are kept in, at both ends of 64 bits, and tie.
TEST_F(GameSvcStoreTest, KeptBestScoresAnswerAsRankingEveryScoreWould)
{
    // One ranked row of the model: a player's best score in a scope.
    struct TRef {
        std::string mPlayer;
        std::int64_t mValue;
        std::int64_t mDate;
    };
    // The model keeps every score as reported and works each page out from scratch, so it shares
    // no shortcut with the store.
    std::vector<gcsvc::TScore> all;
    std::vector<std::string> friends;
    std::map<std::string, bool> ascending = {{"goals", false}, {"time", true}};
    const std::string me = "p0";
    // Each player's best in the scope, the earlier of equal scores, ranked.
    auto expected = [&](const gcsvc::TScoreQuery& q) {
        const bool up = ascending[q.mCategory];
        auto better = [up](std::int64_t a, std::int64_t b) { return up ? a < b : a > b; };
        std::map<std::string, TRef> best;
        for (const gcsvc::TScore& s : all) {
            if (s.mCategory != q.mCategory || (q.mSince > 0 && s.mDate < q.mSince)) continue;
            if (q.mFriendsOnly && s.mPlayerId != me &&
                std::find(friends.begin(), friends.end(), s.mPlayerId) == friends.end())
                continue;
            auto found = best.find(s.mPlayerId);
            // Of equal values the earlier date wins, whatever the order of reporting: 7 dated 1200
            // gives way to a 7 dated 1150 reported later.
            if (found == best.end() || better(s.mValue, found->second.mValue) ||
                (s.mValue == found->second.mValue && s.mDate < found->second.mDate))
                best[s.mPlayerId] = {s.mPlayerId, s.mValue, s.mDate};
        }
        std::vector<TRef> ranked;
        // The map yields players by id, and the stable sort keeps that order among equal values.
        // Ties therefore rank by id compared as text, "p10" before "p2", and each player still has
        // a rank of their own. The store must break ties the same way.
        for (const auto& [id, r] : best) ranked.push_back(r);
        std::stable_sort(ranked.begin(), ranked.end(),
                         [&](const TRef& a, const TRef& b) { return better(a.mValue, b.mValue); });
        return ranked;
    };
    // Compares one page with the model. Rows become "rank player value date" strings, so that a
    // mismatch prints readably and one comparison covers all four fields.
    auto check = [&](const gcsvc::TScoreQuery& q, const std::string& step) {
        const std::vector<TRef> ranked = expected(q);
        gcsvc::TScorePage page;
        ASSERT_TRUE(mStore.ScorePage(me, q, &page)) << step;
        EXPECT_EQ(page.mTotal, static_cast<int>(ranked.size())) << step;
        std::vector<std::string> got, want;
        for (const gcsvc::TScore& s : page.mScores)
            got.push_back(std::to_string(s.mRank) + " " + s.mPlayerId + " " + std::to_string(s.mValue) + " " +
                          std::to_string(s.mDate));
        // Ranks count from 1 and indexes from 0. A query for 3 rows from rank 2 takes indexes 1 to
        // 3, or fewer when the scope runs out, or none if it has a single player.
        for (std::size_t i = q.mFirst - 1; i < ranked.size() && want.size() < static_cast<std::size_t>(q.mCount); ++i)
            want.push_back(std::to_string(i + 1) + " " + ranked[i].mPlayer + " " + std::to_string(ranked[i].mValue) +
                           " " + std::to_string(ranked[i].mDate));
        EXPECT_EQ(got, want) << step;
        std::string local = "0";
        for (std::size_t i = 0; i < ranked.size(); ++i)
            if (ranked[i].mPlayer == me)
                local = std::to_string(i + 1) + " " + std::to_string(ranked[i].mValue) + " " +
                        std::to_string(ranked[i].mDate);
        // Rank 0 means the local player has no score in the scope. Value and date are left out of
        // the comparison then, as they carry no meaning.
        EXPECT_EQ(page.mLocal.mRank == 0
                      ? std::string("0")
                      : std::to_string(page.mLocal.mRank) + " " + std::to_string(page.mLocal.mValue) + " " +
                            std::to_string(page.mLocal.mDate),
                  local)
            << step;
    };
    ASSERT_TRUE(mStore.PutCategory({"goals", "Goals", false}));
    ASSERT_TRUE(mStore.PutCategory({"time", "Time", true}));
    // Tells the store and the model together; a friend added to only one of them would make every
    // later friends page differ.
    auto befriend = [&](const std::string& id) {
        ASSERT_TRUE(mStore.PutFriend(me, id));
        friends.push_back(id);
    };
    befriend("p1");
    befriend("p2");
    // 1 and 7 are listed more than once so that they are drawn more often and different players
    // tie on them.
    const std::int64_t values[] = {0,     1,      1,         2, 3, 255, 256,    -1,         -256,      -257,     65535,
                                   65536, -65537, 1LL << 40, 7, 7, 7,   100000, -100000000, INT64_MIN, INT64_MAX};
    // The fixed seed gives the same sequence on every run, so a failure comes back at the same
    // step.
    std::mt19937 random(98);
    std::int64_t now = 1000;
    for (int step = 0; step < 240; ++step) {
        now += 7;
        gcsvc::TScore s;
        s.mPlayerId = "p" + std::to_string(random() % 12);
        s.mCategory = random() % 3 ? "goals" : "time";
        s.mValue = values[random() % std::size(values)];
        // The clock moves 7 a step, while a score may be dated up to 399 back. Scores therefore
        // arrive out of date order, and some are already too old for the day or week scope when
        // they are reported.
        s.mDate = now - static_cast<std::int64_t>(random() % 400);
        ASSERT_TRUE(mStore.AddScore(s));
        all.push_back(s);
        // By now "p5" may have scores in the file. They have to appear on the friends pages from
        // this step on, although they were reported before the friendship.
        if (step == 60) befriend("p5");
        if (step == 120) {
            // The board turns: its kept rows rank the other way from now on.
            ASSERT_TRUE(mStore.PutCategory({"goals", "Goals", true}));
            ascending["goals"] = true;
        }
        // After this the kept rows have to come from the file, and the comparison goes on with the
        // scores from before the reopening.
        if (step == 180) {
            mStore.Close();
            ASSERT_TRUE(mStore.Open(mFolder.File("s.db").c_str()));
        }
        // Pages are compared at every fifth step. Steps 60, 120 and 180 are among these, so each
        // of the three events above is followed at once by a comparison.
        if (step % 5) continue;
        const std::string at = "step " + std::to_string(step);
        for (const char* board : {"goals", "time"})
            for (bool circle : {false, true}) {
                check({board, circle, 0, 1, 100}, at + " all time");
                // The start moves on by 35 between two comparisons, so scores that were a player's
                // best drop out of the scope and the next best has to take their place.
                check({board, circle, now - 300, 1, 100, gcsvc::TScoreQuery::kWeekRows}, at + " week");
                check({board, circle, now - 60, 2, 3, gcsvc::TScoreQuery::kDayRows}, at + " day");
            }
        // A start earlier than the kept one.
        if (step % 35 == 0) check({"goals", false, now - 350, 1, 100, gcsvc::TScoreQuery::kDayRows}, at + " back");
    }
}

TEST_F(GameSvcStoreTest, ProgressKeepsTheHighestPerCentReported)
{
    // The 20 after the 40 changes nothing, not even the date, which stays 1. The 250 is held down
    // to 100, while a negative value is refused and leaves no "a3" entry, hence two entries in the
    // list.
    ASSERT_TRUE(mStore.SetProgress("me", {"a1", 40.0, 1}));
    ASSERT_TRUE(mStore.SetProgress("me", {"a1", 20.0, 2}));
    ASSERT_TRUE(mStore.SetProgress("me", {"a2", 250.0, 3}));
    EXPECT_FALSE(mStore.SetProgress("me", {"a3", -1.0, 3}));
    std::vector<gcsvc::TProgress> list;
    ASSERT_TRUE(mStore.Progress("me", &list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].mPercent, 40.0);
    EXPECT_EQ(list[0].mDate, 1);
    EXPECT_EQ(list[1].mPercent, 100.0);
}

class GameSvcSeedTest : public ComTest {
protected:
    TTempFolder mFolder;
};

// The seed and its picture as the data build makes them: the picture is the
// PNG file qimg made of the text image beside the seed.
TEST_F(GameSvcSeedTest, TheShippedSeedFillsANewFileForEachDeviceKind)
{
    std::vector<std::uint8_t> built;
    {
        // A file that cannot be opened leaves the vector empty; the size check below then ends the
        // test before bytes 19 and 23 are touched.
        std::ifstream png(QOR_GAMESVC_DATA "/placeholder.png", std::ios::binary);
        built.assign(std::istreambuf_iterator<char>(png), {});
    }
    // A 16 x 16 PNG file: its signature, then the header's width and height.
    ASSERT_GT(built.size(), 24u);
    EXPECT_EQ(std::string(built.begin() + 1, built.begin() + 4), "PNG");
    // PNG stores width and height as big-endian 32-bit numbers at bytes 16 and 20, so bytes 19 and
    // 23 are their lowest bytes. The upper bytes are not checked.
    EXPECT_EQ(built[19], 16);
    EXPECT_EQ(built[23], 16);
    // Each device kind opens a file of its own, so the second round cannot be answered from the
    // rows of the first.
    for (bool pad : {false, true}) {
        CGameSvc svc;
        gcsvc::TGameSvcSettings s;
        s.mSeedFile = QOR_GAMESVC_DATA "/seed.txt";
        s.mPad = pad;
        // The settings go in before Open, because opening a new file is what reads the seed and
        // picks the ids for the device kind.
        svc.Configure(s);
        ASSERT_TRUE(svc.Open(mFolder.File(pad ? "pad.db" : "phone.db").c_str()));
        EXPECT_EQ(svc.PlayerId(), "G:1000001");
        std::vector<gcsvc::TCategory> boards;
        ASSERT_TRUE(svc.Store().Categories(&boards));
        ASSERT_EQ(boards.size(), 3u);
        // The same board has a different id on each device kind, and only the one for the
        // configured kind is stored; the count stays 3 in both rounds.
        EXPECT_EQ(boards[0].mId, pad ? "qorhockey.pad.goals" : "qorhockey.goals");
        EXPECT_TRUE(boards[2].mAscending);
        std::vector<gcsvc::TAchievement> list;
        ASSERT_TRUE(svc.Store().Achievements(&list));
        ASSERT_EQ(list.size(), 4u);
        EXPECT_TRUE(list[3].mHidden);
        std::vector<std::uint8_t> picture;
        EXPECT_TRUE(svc.Store().Picture("shutout", &picture));
        EXPECT_EQ(picture, built);
    }
}

TEST_F(GameSvcSeedTest, ABadSeedIsRefusedWhole)
{
    const std::string longText(CGameSvcStore::kMaxText + 1, 'x');
    std::string many = "{ .local { .id \"me\" } .achievements [";
    for (unsigned i = 0; i <= gcsvc::kMaxSeedEntries; ++i) many += " { .id \"a" + std::to_string(i) + "\" }";
    many += " ] }";
    // A small seed that is accepted: a local id, a picture, and one achievement with nothing but
    // an id. Title and points may be left out.
    const std::string one = "{ .local { .id \"me\" } .picture \"p.png\" .achievements [ { .id \"a\" } ] }";
    // The list whose first achievement is good and whose second lacks an id matters most for the
    // word "whole": nothing of the good entry may remain either.
    const std::string cases[] = {
        "not a document",
        "{ .local { .alias \"nobody\" } }",
        "{ .local { .id \"me\" } .leaderboards [ { .phone \"\" .title \"x\" } ] }",
        "{ .local { .id \"me\" } .picture \"p.png\" .achievements [ { .id \"a\" .title \"" + longText + "\" } ] }",
        "{ .local { .id \"me\" } .picture \"p.png\" .achievements [ { .id \"a\" .points -5 } ] }",
        "{ .local { .id \"me\" } .picture \"p.png\" .achievements [ { .id \"a\" } { .title \"no id\" } ] }",
        many,
        // The picture: none named, a name outside the seed's folder, a file
        // that is not a PNG file, one that cannot be read.
        "{ .local { .id \"me\" } .achievements [ { .id \"a\" } ] }",
        "{ .local { .id \"me\" } .picture \"../p.png\" .achievements [ { .id \"a\" } ] }",
        "{ .local { .id \"me\" } .picture \"text.png\" .achievements [ { .id \"a\" } ] }",
        "{ .local { .id \"me\" } .picture \"gone.png\" .achievements [ { .id \"a\" } ] }",
    };
    std::vector<std::string> asked;
    // Takes the place of the file reader and notes each name it is asked for. The answer for
    // "text.png" has 9 bytes, as many as the one for "p.png", so it is the signature that tells
    // them apart and not the length. An empty answer stands for a file that cannot be read.
    auto read = [&asked](const std::string& name) {
        asked.push_back(name);
        if (name == "text.png") return std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'P', 'N', 'G', '!', '!'};
        if (name != "p.png") return std::vector<std::uint8_t>();
        return std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0};
    };
    {
        // What the refusals below are measured against.
        CGameSvcStore store;
        ASSERT_TRUE(store.Open(mFolder.File("good.db").c_str()));
        // Shows that the reader and the small seed work together; otherwise the refusals below
        // could all come from a mistake in the test's own setup.
        EXPECT_TRUE(gcsvc::LoadGameSvcSeed(one.data(), one.size(), false, read, &store));
    }
    for (const std::string& text : cases) {
        CGameSvcStore store;
        // All cases share one file. A refused seed that left something behind would fail its own
        // emptiness check, so each case starts from an empty store.
        ASSERT_TRUE(store.Open(mFolder.File("seed.db").c_str()));
        EXPECT_FALSE(gcsvc::LoadGameSvcSeed(text.data(), text.size(), false, read, &store)) << text.substr(0, 80);
        EXPECT_TRUE(store.IsEmpty());
        std::vector<gcsvc::TAchievement> list;
        ASSERT_TRUE(store.Achievements(&list));
        EXPECT_TRUE(list.empty());
    }
    // A name that is not plain is never looked for.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "../p.png"), 0);
}

class GameSvcTest : public GCenterTest {};

TEST_F(GameSvcTest, CompletionsRunOnlyWhenDrainedInTheOrderOfTheCalls)
{
    std::vector<std::string> log;
    Svc().Authenticate([&](TSvcError e) { log.push_back(e.IsError() ? "auth error" : "auth"); });
    Svc().LoadCategories([&](TSvcError, std::vector<gcsvc::TCategory>) {
        log.push_back("categories");
        // A call made inside a completion completes on a later drain.
        Svc().LoadFriends([&](TSvcError, std::vector<std::string>) { log.push_back("friends"); });
    });
    EXPECT_TRUE(log.empty());
    // A drain runs what was queued before it began. "friends" is queued by the second completion
    // while this drain is running, so it has to wait for the next one.
    Svc().Drain();
    EXPECT_EQ(log, (std::vector<std::string>{"auth", "categories"}));
    Svc().Drain();
    EXPECT_EQ(log.back(), "friends");
    EXPECT_TRUE(Svc().IsAuthenticated());
    EXPECT_EQ(Svc().PlayerId(), gcsvc::TGameSvcSettings().mLocalId);
}

TEST_F(GameSvcTest, CallsInFlightWhenTheFileClosesAreAnsweredWithErrors)
{
    int errors = 0;
    Svc().Authenticate([&](TSvcError e) { errors += e.IsError(); });
    Svc().LoadCategories([&](TSvcError e, std::vector<gcsvc::TCategory>) { errors += e.IsError(); });
    // The two calls are still unanswered here. Closing must not drop them: the drain below has to
    // give both an error. The callbacks refer to a local counter, so they must also have run
    // before the test returns.
    Svc().Close();
    Svc().Drain();
    EXPECT_EQ(errors, 2);
    EXPECT_FALSE(Svc().IsAuthenticated());
}

TEST_F(GameSvcTest, TheMainLoopDrainsTheQueue)
{
    bool done = false;
    Svc().Authenticate([&](TSvcError) { done = true; });
    // Nothing here calls Drain directly; the frames of the main loop have to do it.
    Frames(20);
    EXPECT_TRUE(done);
}

TEST_F(GameSvcTest, InjectedFaultsPerOperation)
{
    struct TCase {
        const char* mName;
        TFault mFault;
        int mDrainsBefore; // drains that must not complete it
        bool mCompletes;
        TSvcError::EKind mKind;
    };
    // A fault is a kind and a number of drains to hold the answer back. "latency" with 2 stays
    // silent for two drains and succeeds on the third; "refusal" with 1 stays silent for one and
    // then fails with eOther. For "never" the callback does not run in six drains, so its expected
    // eNone is just the untouched default of got.
    const TCase cases[] = {
        {"none", {}, 0, true, TSvcError::eNone},
        {"latency", {TFault::eNone, 2}, 2, true, TSvcError::eNone},
        {"connection", {TFault::eConnection, 0}, 0, true, TSvcError::eConnection},
        {"refusal", {TFault::eRefuse, 1}, 1, true, TSvcError::eOther},
        {"never", {TFault::eNever, 0}, 5, false, TSvcError::eNone},
    };
    for (const TCase& c : cases) {
        Svc().SetFault(EOp::eAuthenticate, c.mFault);
        // The callback refers to these two variables, which live for one round only, so an answer
        // must not arrive in a later round. The case that is never answered stands last.
        int calls = 0;
        TSvcError got;
        Svc().Authenticate([&](TSvcError e) {
            ++calls;
            got = e;
        });
        for (int i = 0; i < c.mDrainsBefore; ++i) Svc().Drain();
        EXPECT_EQ(calls, 0) << c.mName;
        // The one drain that should bring the answer. The count must be exactly 1, so a completion
        // that ran twice would fail too.
        Svc().Drain();
        EXPECT_EQ(calls, c.mCompletes ? 1 : 0) << c.mName;
        EXPECT_EQ(got.mKind, c.mKind) << c.mName;
        // Other operations are not touched by this fault.
        bool other = false;
        // The fault on signing in is still set at this point, but this call succeeds on a single
        // drain: faults are kept per operation.
        Svc().LoadCategories([&](TSvcError e, std::vector<gcsvc::TCategory>) { other = !e.IsError(); });
        Svc().Drain();
        EXPECT_TRUE(other) << c.mName;
    }
}

TEST_F(GameSvcTest, AnImageFailsAtTheChosenIndexOnly)
{
    ASSERT_TRUE(Svc().Store().PutAchievement({"a1", "First", "done", "todo", 10, false}, {1, 2, 3}));
    TFault fault;
    // The fault picks out the image by the index passed to LoadImage, so the requests for 0 and 2
    // still receive the stored bytes.
    fault.mFailImageAt = 1;
    Svc().SetFault(EOp::eLoadImage, fault);
    std::vector<int> failed;
    // The index is captured by value because the callbacks run in the drain after the loop, when
    // the loop variable no longer exists.
    for (int i = 0; i < 3; ++i)
        Svc().LoadImage("a1", i, [&failed, i](TSvcError e, std::vector<std::uint8_t> bytes) {
            if (e.IsError())
                failed.push_back(i);
            else
                EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
        });
    Svc().Drain();
    EXPECT_EQ(failed, std::vector<int>{1});
}

TEST_F(GameSvcTest, SignOutReachesTheObserversOnTheNextDrain)
{
    int heard = 0;
    const int id = Svc().AddAuthObserver([&] { ++heard; });
    Svc().Authenticate([](TSvcError) {});
    Svc().Drain();
    // After two drains the observer has heard of the sign-in once, not once per drain.
    Svc().Drain();
    EXPECT_EQ(heard, 1);
    Svc().SignOut();
    // SignOut does not call observers itself; the count moves from 1 to 2 only with the drain that
    // follows.
    EXPECT_EQ(heard, 1);
    Svc().Drain();
    EXPECT_EQ(heard, 2);
    EXPECT_FALSE(Svc().IsAuthenticated());
    // The sign-in after this must leave the count at 2. Removal also matters for lifetime, as the
    // observer refers to a local of this test.
    Svc().RemoveAuthObserver(id);
    Svc().Authenticate([](TSvcError) {});
    Frames(20);
    EXPECT_EQ(heard, 2);
}

TEST_F(GameSvcTest, WritesAreThereAfterTheFileIsReopened)
{
    Svc().Authenticate([](TSvcError) {});
    bool stored = false;
    Svc().ReportScore("goals", 12, 1000, [&](TSvcError e) { stored = !e.IsError(); });
    Svc().Drain();
    Svc().Drain();
    ASSERT_TRUE(stored);
    Svc().Close();
    // The page is then read straight from the store, without a completion. The local player id is
    // available without signing in again, and the reported 12 ranks first.
    ASSERT_TRUE(Svc().Open(mFolder.File("gamesvc.db").c_str()));
    gcsvc::TScorePage page;
    ASSERT_TRUE(Svc().Store().ScorePage(Svc().PlayerId(), {"goals", false, 0, 1, 10}, &page));
    ASSERT_EQ(page.mScores.size(), 1u);
    EXPECT_EQ(page.mScores[0].mValue, 12);
    EXPECT_EQ(page.mLocal.mRank, 1);
}

TEST_F(GameSvcTest, SwitchedOffUnplacedOrWithAnUnsafeFileNameTheServiceIsMissing)
{
    struct TCase {
        bool mEnabled;
        const char* mFolder;
        const char* mFile;
        bool mPresent;
    };
    // The cases keep bare pointers into this string, so it has to outlive the loop.
    const std::string folder = mFolder.c_str();
    // The first row works, and each of the others changes just one setting of it, so every absence
    // has a single cause.
    const TCase cases[] = {{true, folder.c_str(), "svc.db", true},
                           {false, folder.c_str(), "svc.db", false},
                           {true, "", "svc.db", false},
                           {true, folder.c_str(), "../svc.db", false},
                           {true, folder.c_str(), "", false}};
    for (const TCase& c : cases) {
        gcsvc::TGameSvcSettings s;
        s.mEnabled = c.mEnabled;
        s.mFolder = c.mFolder;
        s.mFileName = c.mFile;
        // Configure alone settles whether the service is present; no file is opened in between.
        Svc().Configure(s);
        EXPECT_EQ(Svc().IsPresent(), c.mPresent) << c.mFile << c.mEnabled;
    }
}

} // namespace
