// Leaderboards of the game-service system over its stand-in: the catalogue
// entries and lookups, the manager's checks and texts, page answers (empty
// board, no local rank, only the local player, scores with the local
// player), score reports stored in the file, cancels and service faults.
#include <string>
#include <vector>

#include "gcenter_fixture.h"

#include "com/gcenter/CLeaderboard_GCenter.h"

namespace {

using namespace qor;
using namespace qor::gctest;
using com::CLeaderboardMgr_GCenter;
using gcsvc::EOp;
using gcsvc::TFault;

// Tests leaderboards from single catalogue entries up to whole pages and score reports. The entry
// tests here need no service, while GCenterLeaderboardTest below seeds categories, players and one
// friend and works through the system. There, a request for a page or a report is checked against
// the manager's catalogue first, so tests load that catalogue before anything else, and log in
// where a player id is needed. Answers are decoded into plain rows that can be compared whole.
class GCenterEntry : public ComTest {};

TEST_F(GCenterEntry, RangesCountTheirRanksAndEntriesKeepDataAfterEnd)
{
    struct TCase {
        int mFirst;
        int mLast;
        int mCount;
    };
    // Both ends belong to the range, so the count is last - first + 1: 1 to 100 gives 100, and 5
    // to 5 gives 1.
    for (const TCase& c : {TCase{1, 100, 100}, TCase{5, 5, 1}}) {
        // The handle owns the entry; the raw pointer below is good only while the handle lives.
        const comLeaderboardRange handle(dtl::NewRefCounted<com::CLeaderboardRange_GCenter>());
        auto* range = static_cast<com::CLeaderboardRange_GCenter*>(handle.Get());
        ASSERT_TRUE(range->Init(HStr("R"), HStr("Ranks"), c.mFirst, c.mLast));
        EXPECT_EQ(range->mFirst, c.mFirst);
        EXPECT_EQ(range->mCount, c.mCount);
        // End only drops the initialised state, so handles still in use can show id and text.
        // Clear is what wipes the id, and even it leaves the count.
        range->End();
        EXPECT_FALSE(range->IsInitialised());
        EXPECT_TRUE(SameText(handle.Id(), "R"));
        EXPECT_TRUE(SameText(handle.Text(), "Ranks"));
        range->Clear();
        EXPECT_TRUE(handle.Id().IsEmpty());
        EXPECT_EQ(range->mCount, c.mCount);
    }
    const comLeaderboardTimeScope scope(dtl::NewRefCounted<com::CLeaderboardTimeScope_GCenter>());
    auto* s = static_cast<com::CLeaderboardTimeScope_GCenter*>(scope.Get());
    ASSERT_TRUE(s->Init(HStr("A"), HStr("a"), 2));
    // A second Init without an End in between must replace id and value, here 2 by 0.
    ASSERT_TRUE(s->Init(HStr("B"), HStr("b"), 0));
    EXPECT_TRUE(s->IsInitialised());
    EXPECT_TRUE(SameText(scope.Id(), "B"));
    EXPECT_EQ(s->mValue, 0);
}

class GCenterLeaderboardTest : public GCenterSystemTest {
protected:
    void SetUp() override
    {
        // The base must run first, because it opens the store that is filled below.
        GCenterSystemTest::SetUp();
        gcsvc::CGameSvcStore& store = Svc().Store();
        ASSERT_TRUE(store.PutCategory({"goals", "Goals", false}));
        ASSERT_TRUE(store.PutCategory({"time", "Best time", true}));
        for (const char* id : {"G:2", "G:3", "G:4"})
            ASSERT_TRUE(store.PutPlayer({id, std::string("Nick") + id}, false));
        ASSERT_TRUE(store.PutFriend(LocalId(), "G:3"));
    }
    CLeaderboardMgr_GCenter* Mgr() const { return static_cast<CLeaderboardMgr_GCenter*>(Impl()->LeaderboardMgr()); }
    // Writes straight into the store, past the manager's checks, so a test can add scores for
    // other players, even for one without a player record.
    void AddScore(const std::string& player, std::int64_t value, const char* category = "goals")
    {
        gcsvc::TScore s;
        s.mPlayerId = player;
        s.mCategory = category;
        s.mValue = value;
        // Dated a minute back, so the score does not lie in the future when a board is read.
        s.mDate = static_cast<std::int64_t>(time(nullptr)) - 60;
        ASSERT_TRUE(Svc().Store().AddScore(s));
    }
    // Pumps before it returns, so the caller's local parameters outlive the request as long as it
    // finishes within Pump's frame limit, which is checked here.
    comQuery RunWith(const char* type, const res::CUnmanagedRes& params)
    {
        const comQuery q = mSystem.CreateQuery(HStr(type), &params, Keep());
        Pump(q);
        EXPECT_TRUE(q.IsFinished()) << type;
        return q;
    }
    // The defaults are ids from the manager's fixed tables, which exist only once
    // RequestConfigParams has been made; before that, each of them would be refused as unknown.
    comQuery Board(const char* category, const char* playerScope = "PlayerScope_Global",
                   const char* timeScope = "TimeScope_AllTime", const char* range = "Range_1_100")
    {
        res::CUnmanagedRes params;
        // Takes range, time scope and player scope in the reverse of Board's own order. They are
        // all the same type, so a swap would compile without a word.
        com::CreateRequestLeaderboardParams(&params, HStr("ignored"), HStr(category), HStr(range), HStr(timeScope),
                                            HStr(playerScope));
        return RunWith("RequestLeaderboard", params);
    }
    // The player named here is not the one who gets the score; the report test finds it under
    // LocalId(). The values are copied over because the parameter builder takes a dtl::vector.
    comQuery Report(const char* category, std::vector<long long> values)
    {
        res::CUnmanagedRes params;
        dtl::vector<long long> list;
        for (long long v : values) (void)list.push_back(v);
        com::CreateReportScoreParams(&params, HStr("someone-else"), HStr(category), &list);
        return RunWith("ReportScore", params);
    }
    // The login gives the manager the player id that reports need, and the catalogue gives it the
    // categories, ranges and scopes that requests are checked against.
    void LogInAndLoadCatalogue()
    {
        ASSERT_TRUE(Answer(Run("login")).mOk);
        ASSERT_TRUE(Answer(Run("RequestConfigParams")).mOk);
    }

    // A page answer in a form tests compare.
    struct TRow {
        int mRank;
        std::string mPlayer;
        long long mValue;
        bool mFriend;
        bool operator==(const TRow&) const = default;
    };
    // The numbers start at -1, so a zero in a test was really read from the answer.
    struct TPage {
        bool mOk = false;
        int mMaxRows = -1;
        int mNumColumns = -1;
        std::vector<std::string> mColumns;
        std::vector<TRow> mRows;
        std::vector<TRow> mMine; // empty or one row
    };
    // A row holds the score and its player in one node, so the same node is read twice, once for
    // each half. The local player's own score has the same shape and goes through here too.
    static TRow ReadRow(const res::CResLock& row)
    {
        TRow r{};
        vyn::TDateTime date;
        int columns = 0;
        res::CResLock list;
        com::LoadLeaderboardScore(row, &r.mRank, &date, &columns, &list);
        HStr id;
        HStr nick;
        com::LoadLeaderboardUser(row, &id, &nick, &r.mFriend);
        r.mPlayer = id.c_str();
        HStr formatted;
        if (columns > 0) com::LoadLeaderboardColumnVal(list.ArrayVal(0), &r.mValue, &formatted);
        // The formatted text must be the bare decimal number, so 90 reads "90".
        EXPECT_EQ(std::string(formatted.c_str()), std::to_string(r.mValue));
        EXPECT_TRUE(date.IsSet());
        return r;
    }
    static TPage Page(const comQuery& q)
    {
        TPage p;
        // Kept in a variable because both the rows and MyPlayerScore are read from it further
        // down.
        const res::CResLock root(q.Result());
        int rowCount = 0;
        dtl::vector<HStr> columns;
        res::CResLock rows;
        com::LoadLeaderboardResponse(root, &p.mOk, &rowCount, &p.mMaxRows, &p.mNumColumns, &columns, &rows);
        for (const HStr& c : columns) p.mColumns.push_back(Lower({c.c_str()})[0]);
        for (int i = 0; i < rowCount; ++i) p.mRows.push_back(ReadRow(rows.ArrayVal(static_cast<unsigned>(i))));
        const res::CResLock mine = root.DictFind(HStr("MyPlayerScore"));
        // Without a local rank the answer holds an empty MyPlayerScore, so mMine stays empty
        // instead of getting a row of zeros.
        if (mine.GetCount() > 0) p.mMine.push_back(ReadRow(mine));
        return p;
    }
};

TEST_F(GCenterLeaderboardTest, CatalogueFillsFromTheFixedTablesThenTheService)
{
    CLeaderboardMgr_GCenter* mgr = Mgr();
    ASSERT_TRUE(mgr);
    EXPECT_FALSE(mgr->GetRange(HStr("Range_1_100")).IsOk());
    // Made on the manager and not yet pumped, so the state between the request and its answer can
    // be checked. No login is needed for the catalogue.
    const comQuery q = mgr->CreateQuery(HStr("RequestConfigParams"), nullptr, {});
    ASSERT_TRUE(q.IsOk());
    // Ranges and scopes are there at once; categories only with the answer.
    EXPECT_TRUE(mgr->GetRange(HStr("range_1_100")).IsOk());
    EXPECT_FALSE(mgr->GetCategory(HStr("goals")).IsOk());
    Pump(q);
    struct TTable {
        std::vector<std::string> mIds;
        std::vector<std::string> mTexts;
    };
    // Works for each of the lists, since their entries all offer Id() and Text(). Lowered text
    // keeps the comparison free of letter case.
    auto table = [](const auto& list) {
        TTable t;
        for (const auto& e : list) {
            t.mIds.push_back(e.Id().c_str());
            t.mTexts.push_back(e.Text().c_str());
        }
        t.mIds = Lower(t.mIds);
        t.mTexts = Lower(t.mTexts);
        return t;
    };
    EXPECT_EQ(table(mgr->GetCategories()).mIds, (std::vector<std::string>{"goals", "time"}));
    EXPECT_EQ(table(mgr->GetCategories()).mTexts, (std::vector<std::string>{"goals", "best time"}));
    EXPECT_EQ(table(mgr->GetRanges()).mTexts, std::vector<std::string>{"1-100"});
    EXPECT_EQ(table(mgr->GetTimeScopes()).mIds,
              (std::vector<std::string>{"timescope_alltime", "timescope_week", "timescope_today"}));
    EXPECT_EQ(table(mgr->GetPlayerScopes()).mTexts, (std::vector<std::string>{"global", "friend only"}));
    // The scope values run against the list order: all time is 2, week is 1 and today is 0.
    const int values[] = {2, 1, 0};
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<com::CLeaderboardTimeScope_GCenter*>(mgr->GetTimeScopes()[i].Get())->mValue, values[i]);
    EXPECT_EQ(static_cast<com::CLeaderboardPlayerScope_GCenter*>(mgr->GetPlayerScopes()[1].Get())->mValue, 1);
    // Two entries of one id: the first listed wins.
    mgr->CallBackAddCategory(HStr("goals"), HStr("Second"));
    EXPECT_TRUE(SameText(mgr->GetCategory(HStr("GOALS")).Text(), "Goals"));
    // A second catalogue request rebuilds the lists.
    EXPECT_TRUE(Answer(Run("RequestConfigParams")).mOk);
    // The extra "goals" entry added above is gone, because the lists are cleared and filled anew;
    // without that there would be more than two.
    EXPECT_EQ(mgr->GetCategories().size(), 2u);
}

TEST_F(GCenterLeaderboardTest, PageAnswers)
{
    LogInAndLoadCatalogue();
    // Empty board.
    TPage p = Page(Board("goals"));
    // An empty board is a success and still names its one column; a failed request reports no
    // columns at all.
    EXPECT_TRUE(p.mOk);
    EXPECT_EQ(p.mMaxRows, 0);
    EXPECT_EQ(p.mNumColumns, 1);
    EXPECT_EQ(p.mColumns, std::vector<std::string>{"value"});
    EXPECT_TRUE(p.mRows.empty());
    EXPECT_TRUE(p.mMine.empty());

    // Only the local player.
    AddScore(LocalId(), 40);
    p = Page(Board("goals"));
    EXPECT_TRUE(p.mRows.size() == 1 && p.mRows[0].mPlayer == LocalId());
    // The local player shows up both among the rows and as the own score, with the same rank, and
    // does not count as a friend.
    EXPECT_EQ(p.mMine, (std::vector<TRow>{{1, LocalId(), 40, false}}));
    EXPECT_EQ(p.mMaxRows, 1);

    // Scores and the local player; the friend flag comes from the service.
    AddScore("G:2", 90);
    AddScore("G:3", 50);
    // Only a player's best score is ranked. Four scores by three players therefore give three rows
    // and a maximum of 3, with G:2 at 90.
    AddScore("G:2", 10); // not G:2's best
    p = Page(Board("goals"));
    EXPECT_EQ(p.mRows, (std::vector<TRow>{{1, "G:2", 90, false}, {2, "G:3", 50, true}, {3, LocalId(), 40, false}}));
    EXPECT_EQ(p.mMine, (std::vector<TRow>{{3, LocalId(), 40, false}}));
    EXPECT_EQ(p.mMaxRows, 3);

    // Friends only.
    p = Page(Board("goals", "PlayerScope_Friend_Only"));
    // Ranks are counted anew among the friends and the local player: without G:2, G:3 moves from 2
    // to 1 and the local player from 3 to 2.
    EXPECT_EQ(p.mRows, (std::vector<TRow>{{1, "G:3", 50, true}, {2, LocalId(), 40, false}}));
    EXPECT_EQ(p.mMine, (std::vector<TRow>{{2, LocalId(), 40, false}}));
    EXPECT_EQ(p.mMaxRows, 2);

    // Every time scope holds these fresh scores.
    for (const char* scope : {"TimeScope_Week", "TimeScope_Today"})
        EXPECT_EQ(Page(Board("goals", "PlayerScope_Global", scope)).mMaxRows, 3);
}

TEST_F(GCenterLeaderboardTest, RowsPairScoresWithPlayersById)
{
    LogInAndLoadCatalogue();
    // A score of a player the service cannot name is left out; the others
    // keep their own players.
    AddScore("G:ghost", 100);
    AddScore("G:4", 70);
    AddScore("G:2", 30);
    const TPage p = Page(Board("goals"));
    // The unnamed player keeps rank 1, so the rows start at 2 and the maximum stays 3 with only
    // two rows shown. Pairing by position would have given the score of 100 to G:4.
    EXPECT_EQ(p.mRows, (std::vector<TRow>{{2, "G:4", 70, false}, {3, "G:2", 30, false}}));
    EXPECT_TRUE(p.mMine.empty());
    EXPECT_EQ(p.mMaxRows, 3);
}

TEST_F(GCenterLeaderboardTest, NoLocalRankLeavesMyPlayerScoreEmpty)
{
    LogInAndLoadCatalogue();
    AddScore("G:2", 5);
    const TPage p = Page(Board("goals"));
    EXPECT_EQ(p.mRows, (std::vector<TRow>{{1, "G:2", 5, false}}));
    EXPECT_TRUE(p.mMine.empty());
}

TEST_F(GCenterLeaderboardTest, ManagerRefusalTextsVerbatim)
{
    ASSERT_TRUE(Answer(Run("RequestConfigParams")).mOk);
    struct TCase {
        std::function<comQuery()> mMake;
        const char* mText;
    };
    // The cases run in order on one system, signed out until the sixth logs in. The second passes
    // an unknown category together with an unknown player scope, and its text names the category,
    // so that is checked first. The board cases also show that unknown ids are reported even while
    // nobody is signed in.
    const TCase cases[] = {
        {[&] { return Report("goals", {1}); },
         "CLeaderboardMgr_GCenter: No puedo grabar ReportScore porque no tengo PlayerId"},
        {[&] { return Board("nope", "nope2"); },
         "CLeaderboardMgr_GCenter: No puedo leer RequestLeaderboard la Categoria nope, no existe"},
        {[&] { return Board("goals", "PlayerScope_Global", "TimeScope_AllTime", "Range_x"); },
         "CLeaderboardMgr_GCenter: No puedo leer RequestLeaderboard el Rango Range_x, no existe"},
        {[&] { return Board("goals", "PlayerScope_Global", "TimeScope_Year"); },
         "CLeaderboardMgr_GCenter: No puedo leer RequestLeaderboard el TimeScope TimeScope_Year, no existe"},
        {[&] { return Board("goals", "Everyone"); },
         "CLeaderboardMgr_GCenter: No puedo leer RequestLeaderboard el Player Scope Everyone, no existe"},
        {[&] {
             // With a player id the report gets past the first check and is refused for its
             // category, which the catalogue lacks.
             EXPECT_TRUE(Answer(Run("login")).mOk);
             return Report("assists", {1});
         },
         "CLeaderboardMgr_GCenter: No puedo grabar ReportScore assists, no existe"},
        {[&] {
             // The first catalogue request is run to its end; the second is left unpumped, so the
             // manager is still busy when ReportScore is asked for.
             Pump(Mgr()->CreateQuery(HStr("RequestConfigParams"), nullptr, {}));
             const comQuery first = Mgr()->CreateQuery(HStr("RequestConfigParams"), nullptr, {});
             return Mgr()->CreateQuery(HStr("ReportScore"), nullptr, {});
         },
         "CLeaderboardMgr_GCenter: no puedo hacer ReportScore porque esta ocupado haciendo otra cosa"},
        {[&] { return Mgr()->CreateQuery(HStr("RequestFriends"), nullptr, {}); },
         "CLeaderboardMgr_GCenter: No tiene registrada una query del tipo RequestFriends"},
    };
    for (const TCase& c : cases) {
        const comQuery q = c.mMake();
        Pump(q);
        const TAnswer a = Answer(q);
        EXPECT_FALSE(a.mOk) << c.mText;
        EXPECT_EQ(a.mCode, "") << c.mText;
        EXPECT_TRUE(SameText(HStr(a.mText.c_str()), c.mText)) << a.mText;
        // Pump runs no frame for a request that is already finished, so these frames are what lets
        // the catalogue request left open by the busy case complete. The last case then meets an
        // idle manager.
        Frames(20);
    }
}

TEST_F(GCenterLeaderboardTest, ScoreReportsStoreTheFirstValueInTheFile)
{
    LogInAndLoadCatalogue();
    const comQuery q = Report("goals", {77, 5});
    EXPECT_TRUE(Answer(q).mOk);
    // No value at all: refused at once.
    EXPECT_FALSE(Answer(Report("goals", {})).mOk);
    // Ending the system and reopening the same file makes the check read what was written to disk
    // and not something held in memory. TearDown calls End once more, so End has to stand a second
    // call.
    mSystem.End();
    Svc().Close();
    ASSERT_TRUE(Svc().Open(mFolder.File("gamesvc.db").c_str()));
    gcsvc::TScorePage page;
    ASSERT_TRUE(Svc().Store().ScorePage(LocalId(), {"goals", false, 0, 1, 10}, &page));
    ASSERT_EQ(page.mScores.size(), 1u);
    EXPECT_EQ(page.mScores[0].mValue, 77);
    EXPECT_EQ(page.mScores[0].mPlayerId, LocalId());
}

TEST_F(GCenterLeaderboardTest, ServiceFaultsAnswerResponseZero)
{
    LogInAndLoadCatalogue();
    // Puts a row on the board, so that the player lookup has someone to name and its fault can
    // strike.
    AddScore("G:2", 5);
    struct TCase {
        EOp mOp;
        bool mReport;
    };
    for (const TCase& c :
         {TCase{EOp::eLoadScores, false}, TCase{EOp::eLoadPlayers, false}, TCase{EOp::eReportScore, true}}) {
        // Leaves just one fault in force in each pass, so each service call is shown to fail the
        // request by itself.
        Svc().ClearFaults();
        Svc().SetFault(c.mOp, {TFault::eConnection, 0});
        // A report has only the generic answer, with no page to read.
        if (c.mReport) {
            EXPECT_FALSE(Answer(Report("goals", {1})).mOk);
            continue;
        }
        const TPage p = Page(Board("goals"));
        EXPECT_FALSE(p.mOk);
        EXPECT_EQ(p.mMaxRows, 0);
        EXPECT_EQ(p.mNumColumns, 0);
        EXPECT_TRUE(p.mRows.empty());
    }
    Svc().ClearFaults();
    Svc().SetFault(EOp::eLoadCategories, {TFault::eRefuse, 0});
    EXPECT_FALSE(Answer(Run("RequestConfigParams")).mOk);
    // The two categories loaded at the start are gone as well: a refused catalogue request does
    // not leave the old list standing.
    EXPECT_EQ(Mgr()->GetCategories().size(), 0u);
}

TEST_F(GCenterLeaderboardTest, CancelWhileWaitingIgnoresTheLateAnswer)
{
    LogInAndLoadCatalogue();
    // The service will accept the score but answer late, which leaves time to cancel while the
    // call is pending.
    Svc().SetFault(EOp::eReportScore, {TFault::eNone, 20});
    res::CUnmanagedRes params;
    dtl::vector<long long> list;
    (void)list.push_back(3);
    com::CreateReportScoreParams(&params, HStr(), HStr("goals"), &list);
    // Login and catalogue have already put their answers in the list, so only the growth from here
    // on counts.
    const size_t before = mAnswered.size();
    const comQuery w = mSystem.CreateQuery(HStr("ReportScore"), &params, Keep());
    UntilServiceCalled();
    w.Cancel(HStr("Stop"));
    Pump(w);
    const TAnswer a = Answer(w);
    EXPECT_EQ(a.mCode, "Stop");
    EXPECT_EQ(a.mText, "Process canceled Stop");
    // Enough frames for the late answer to arrive, so that ignoring it is really put to the test.
    Frames(60);
    EXPECT_EQ(Svc().Pending(), 0u);
    // One answer, the cancel; the service's later answer reached nobody.
    EXPECT_EQ(mAnswered.size(), before + 1);
    // The cancel must also free the system for further requests.
    EXPECT_FALSE(mSystem.Get()->IsBusy());
}

} // namespace
