// Leaderboard results built from answers: rows with and without players,
// users shared with the system, column counts bounded by what the answer
// holds, selectors, offline results, and neutral answers out of range.
#include <climits>

#include "com_test_system.h"

#include "com/comGID.h"
#include "com/wyndell/CLeaderboardMgr_wyndell.h"

namespace {

using namespace qor;
using namespace qor::comtest;
using res::CResLock;
using res::EditResRef;

struct TRow {
    const char* mPlayer; // empty: a row without a player
    const char* mNick;
    std::vector<int> mValues;
    int mRank; // INT_MIN: no "Rank"
};

// A leaderboard answer with the rows, the names and the word "NumColumns".
res::CUnmanagedRes Answer(const std::vector<TRow>& rows, std::vector<const char*> names, int numColumns,
                          const TRow* mine = nullptr, bool ok = true)
{
    return Document([&](res::EditRes& doc, EditResRef& d) {
        // The "User" entry is written even for an empty player id, so a row without a player still
        // carries a nick and must be recognised by the id alone.
        auto rowCell = [&doc](const TRow& r) {
            EditResRef row = doc.Create(res::eDict);
            EditResRef user = doc.Create(res::eDict);
            EXPECT_TRUE(user.AddPair(HStr("PlayerId"), res::StrData(r.mPlayer)));
            EXPECT_TRUE(user.AddPair(HStr("Nick"), res::StrData(r.mNick)));
            EXPECT_TRUE(user.AddPair(HStr("Friend"), 1));
            EXPECT_TRUE(row.AddPair(HStr("User"), user));
            EditResRef columns = doc.Create(res::eArray);
            // Each value goes in with its decimal text, which is what the formatted columns are
            // later checked against.
            for (int v : r.mValues) com::CreateColumRes(&row, &columns, v, HStr(std::to_string(v).c_str()));
            EXPECT_TRUE(row.AddPair(HStr("Columns"), columns));
            if (r.mRank != INT_MIN) EXPECT_TRUE(row.AddPair(HStr("Rank"), r.mRank));
            return row;
        };
        EditResRef list = doc.Create(res::eArray);
        for (const TRow& r : rows) EXPECT_TRUE(list.Add(rowCell(r)));
        dtl::vector<HStr> texts;
        for (const char* n : names) EXPECT_TRUE(texts.push_back(HStr(n)));
        // Without a local player an empty dictionary takes that row's place, so the entry is still
        // passed. The 100 comes back as GetMaxRowsCount.
        com::CreateLeaderboardResponse(&d, ok, list, mine ? rowCell(*mine) : doc.Create(res::eDict), 100, numColumns,
                                       texts);
    });
}

res::CUnmanagedRes Params(const char* category = "points")
{
    res::CUnmanagedRes params;
    // The last selector, "nobody", is one the manager does not know; it lets a test see an unbound
    // player scope beside three bound selectors.
    com::CreateRequestLeaderboardParams(&params, HStr("me"), HStr(category), HStr("top10"), HStr("alltime"),
                                        HStr("nobody"));
    return params;
}

class LeaderboardTest : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        // The plain pointer gives tests access to the create and update counters, while the handle
        // is what the boards are given.
        mImpl = vyn::mem::New<CTestSystem>();
        mSystem = comSystem(mImpl);
    }
    // Temporaries passed here live until the caller's full expression ends, long enough for Init
    // to lock them. The board's getters run after that, so they must not depend on either document
    // still existing.
    comLeaderboard Build(const res::CUnmanagedRes& answer, const res::CUnmanagedRes& params = Params())
    {
        comLeaderboard board(dtl::NewRefCounted<com::CLeaderboard>());
        EXPECT_TRUE(board.Get()->Init(CResLock(&params), CResLock(&answer), false, vyn::TDateTime(), mSystem));
        return board;
    }

    CTestSystem* mImpl = nullptr;
    comSystem mSystem;
};

TEST_F(LeaderboardTest, RowsUsersAndSelectors)
{
    // A player the system already knows.
    const res::CUnmanagedRes known =
        Document([](res::EditRes&, EditResRef& d) { EXPECT_TRUE(d.AddPair(HStr("Nick"), res::StrData("old nick"))); });
    comUser* before = mImpl->CreateUser(HStr("p3"), CResLock(&known));
    ASSERT_NE(before, nullptr);
    // Copies the handle before Build makes another user, so the later identity check does not rely
    // on the returned pointer staying valid.
    const comUser kept = *before;

    // The same player as row 0 but with rank 4 instead of 1, which shows that the two scores are
    // separate while the user is shared.
    const TRow mine{"p1", "Ann", {9}, 4};
    const comLeaderboard board = Build(Answer(
        {{"p1", "Ann", {30, 7}, 1}, {"", "ghost", {20}, 2}, {"p3", "Cid", {10}, INT_MIN}}, {"Points"}, 2, &mine));
    EXPECT_EQ(board.GetRowsCount(), 3);
    EXPECT_EQ(board.GetMaxRowsCount(), 100);
    // Two columns with only one name: row 0 holds two values, so the second column counts and its
    // name stays empty.
    EXPECT_EQ(board.GetColumnsCount(), 2);
    EXPECT_TRUE(SameText(board.GetColumnName(0), "points"));
    EXPECT_TRUE(board.GetColumnName(1).IsEmpty());
    EXPECT_TRUE(board.GetUnitName(0).IsEmpty() && board.GetUnitName(1).IsEmpty());

    const comScore first = board.GetRowScore(0);
    ASSERT_TRUE(first.IsOk());
    // Columns in entry order, as many as the row holds.
    ASSERT_EQ(first.GetColumns().size(), 2u);
    EXPECT_EQ(first.GetColumns()[0], 30u);
    EXPECT_EQ(first.GetColumns()[1], 7u);
    EXPECT_TRUE(SameText(first.GetFormattedColumns()[1], "7"));
    EXPECT_EQ(first.GetRank(), 1);
    EXPECT_TRUE(SameText(first.GetUser().Nick(), "Ann"));
    EXPECT_FALSE(board.GetRowScore(1).IsOk()) << "a row without a player stays unbound";

    // The known player is refreshed and shared, not made again.
    const comScore third = board.GetRowScore(2);
    ASSERT_TRUE(third.IsOk());
    // This row was written without "Rank". A bound score then answers -1, unlike an unbound score,
    // which answers 0.
    EXPECT_EQ(third.GetRank(), -1);
    EXPECT_TRUE(third.GetUser() == kept);
    EXPECT_TRUE(SameText(kept.Nick(), "Cid"));
    // Row 0 creates p1, row 2 updates p3 and the local player's row updates p1. The "ghost" row
    // adds to neither count, so no user is made for an empty id.
    EXPECT_EQ(mImpl->mUpdates, 2) << "p3 in its row, p1 again as the local player";
    EXPECT_EQ(mImpl->mCreates, 2) << "the fixture's p3 and the answer's p1";

    // The local player's row shares the user of row 0.
    ASSERT_TRUE(board.GetLocalPlayerScore().IsOk());
    EXPECT_TRUE(board.GetLocalPlayerScore().GetUser() == first.GetUser());
    EXPECT_EQ(board.GetLocalPlayerScore().GetRank(), 4);

    // Selectors the manager knows are shared; an unknown one stays unbound.
    EXPECT_TRUE(board.GetCategory() == mSystem.LeaderboardMgr().GetCategory(HStr("Points")));
    EXPECT_TRUE(board.GetCategory().IsOk() && board.GetRange().IsOk() && board.GetTimeScope().IsOk());
    EXPECT_FALSE(board.GetPlayerScope().IsOk());
}

TEST_F(LeaderboardTest, ColumnCountIsBoundedByWhatTheAnswerHolds)
{
    struct TCase {
        int mNumColumns;
        std::vector<const char*> mNames;
        std::vector<int> mValues;
        int mColumns;
    };
    // The count is the announced number, held between zero and the larger of the name count and
    // the row's value count. INT_MAX with two names and one value gives 2; 1000000 with no names
    // and three values gives 3; -7 gives 0. An absurd number in an answer therefore cannot size
    // the board.
    const TCase cases[] = {
        {1, {"a"}, {5}, 1},          {-7, {"a"}, {5}, 0}, {INT_MAX, {"a", "b"}, {5}, 2},
        {1000000, {}, {1, 2, 3}, 3}, {3, {"a"}, {5}, 1},  {0, {"a"}, {5}, 0},
    };
    for (const TCase& c : cases) {
        const comLeaderboard board = Build(Answer({{"p1", "Ann", c.mValues, 1}}, c.mNames, c.mNumColumns));
        EXPECT_EQ(board.GetColumnsCount(), c.mColumns) << c.mNumColumns;
        // The name list is sized to the column count, not to the names received: the case without
        // names still has three entries, all empty.
        EXPECT_EQ(board.Get()->mColumnNames.size(), static_cast<unsigned>(c.mColumns));
        // The count itself is the first index out of range; for a board with no columns that is
        // index 0.
        EXPECT_TRUE(board.GetColumnName(c.mColumns).IsEmpty());
    }
}

TEST_F(LeaderboardTest, FailedAnswerAndNeutralGetters)
{
    // The answer carries a full row and a name, yet with its ok flag false none of it is taken.
    // Init still succeeds, so callers get a bound but empty board, and even the category stays
    // unbound although the request names a known one.
    const comLeaderboard failed = Build(Answer({{"p1", "Ann", {5}, 1}}, {"a"}, 1, nullptr, false));
    EXPECT_TRUE(failed.IsOk());
    EXPECT_EQ(failed.GetRowsCount(), 0);
    EXPECT_EQ(failed.GetColumnsCount(), 0);
    EXPECT_FALSE(failed.GetCategory().IsOk());
    EXPECT_FALSE(failed.GetLocalPlayerScore().IsOk());

    const comLeaderboard board = Build(Answer({{"p1", "Ann", {5}, 1}}, {"a"}, 1));
    // One row and one column make 1 the first index past the end; the others cover a negative
    // index and the largest int.
    for (int i : {-1, 1, INT_MAX}) {
        EXPECT_FALSE(board.GetRowScore(i).IsOk()) << i;
        EXPECT_TRUE(board.GetColumnName(i).IsEmpty()) << i;
        EXPECT_TRUE(board.GetUnitName(i).IsEmpty()) << i;
    }
    // From here on the handles are bound to nothing: each getter must answer a neutral value
    // instead of reaching through a null pointer.
    const comLeaderboard none;
    EXPECT_EQ(none.GetRowsCount() + none.GetColumnsCount() + none.GetMaxRowsCount(), 0);
    EXPECT_TRUE(none.GetColumnName(0).IsEmpty());
    EXPECT_FALSE(none.GetRowScore(0).IsOk() || none.GetLocalPlayerScore().IsOk() || none.GetCategory().IsOk());
    const comScore score;
    EXPECT_EQ(score.GetRank(), 0);
    EXPECT_TRUE(score.GetDate() == vyn::TDateTime::MIN_DATE);
    EXPECT_EQ(score.GetColumns().size() + score.GetFormattedColumns().size(), 0u);
    EXPECT_FALSE(score.GetUser().IsOk());
    const comLeaderboardMgr manager;
    EXPECT_EQ(manager.GetCategories().size() + manager.GetPlayerScopes().size(), 0u);
    // A real manager knows this range, as the request in Params shows, so the refusal comes from
    // the empty handle.
    EXPECT_FALSE(manager.GetRange(HStr("Top10")).IsOk());
    EXPECT_TRUE(comLeaderboardCategory().Id().IsEmpty());
}

TEST_F(LeaderboardTest, BuiltFromAnOfflineRequestKeepsItsDate)
{
    const res::CUnmanagedRes params = Params();
    const res::CUnmanagedRes answer = Answer({{"p1", "Ann", {5}, 1}}, {"a"}, 1);
    comQuery query(dtl::NewRefCounted<com::CComQuery>());
    ASSERT_TRUE(query.Get()->Init(0, HStr("RequestLeaderboard"), &params, nullptr));
    query.Get()->SetResult(answer);
    vyn::TDateTime stored;
    // An arbitrary date that differs from a default one, so the check below can only pass if the
    // board took it from the query.
    stored.SetFromSeconds1900(1234567);
    query.Get()->SetDateTime(stored);
    query.Get()->SetOffLine(true);
    comLeaderboard board(dtl::NewRefCounted<com::CLeaderboard>());
    // This form of Init gets the parameters, answer, date and offline flag from the query, where
    // Build hands them over one by one. They are therefore all set on the query before this call.
    ASSERT_TRUE(board.Get()->Init(query, mSystem));
    EXPECT_TRUE(board.IsOffLine());
    EXPECT_TRUE(board.GetDate() == stored);
    EXPECT_EQ(board.GetRowsCount(), 1);
}

TEST_F(LeaderboardTest, SelectorsHasIdAnswersAsTheIdComparison)
{
    com::CLeaderboardCategory_wyndell* own = dtl::NewRefCounted<com::CLeaderboardCategory_wyndell>();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->Init(HStr("Points"), HStr("Most points")));
    com::CLeaderboardCategory_wyndell* unnamed = dtl::NewRefCounted<com::CLeaderboardCategory_wyndell>();
    ASSERT_NE(unnamed, nullptr);
    // An id may be empty. This selector and the unbound handle below both answer an empty Id, so
    // both must say yes to HasId with an empty string, while "Points" must say no.
    ASSERT_TRUE(unnamed->Init(HStr(), HStr("No id")));
    const comLeaderboardCategory handles[] = {comLeaderboardCategory(own), comLeaderboardCategory(unnamed),
                                              comLeaderboardCategory()};
    // Three handles by four ids give twelve pairs, with "POINTS" there to hold HasId to the same
    // treatment of case as the comparison. For bound handles the qualified call in the loop skips
    // virtual dispatch, so the interface's own body runs even where the class overrides it.
    for (const comLeaderboardCategory& handle : handles)
        for (const HStr& id : {HStr("Points"), HStr("POINTS"), HStr("Time"), HStr()}) {
            EXPECT_EQ(handle.HasId(id), handle.Id() == id) << id.c_str();
            // The interface's own answer, which other back ends keep.
            if (handle.IsOk())
                EXPECT_EQ(handle.Get()->com::ILeaderboardSelector::HasId(id), handle.HasId(id)) << id.c_str();
        }
}

} // namespace
