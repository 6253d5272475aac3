// Offline reports: file names and key spellings, saving only with a known
// player, resends in order for the logged-in player only, refused reports
// kept, failed writes reported with the file left as it was, reports apart
// from the cached answers beside them.
#include "offline_fixture.h"

#include "com/CQueryOffLine.h"
#include "com/CReportOffLine.h"
#include "com/comGID.h"

namespace {

using namespace qor;
using namespace qor::comtest;
using res::CResLock;

class ReportOffLineTest : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        mImpl = vyn::mem::New<CTestSystem>();
        mSystem = comSystem(mImpl);
        mImpl->mConnected = true;
        vynQueueManager none;
        ASSERT_TRUE(mStore.Init(com::gid_GCenter, 0, mFolder.c_str(), none));
        mStore.SetSystem(mSystem);
        mSystem.SetReportOffLine(&mStore);
    }

    void Pump(int passes = 12)
    {
        for (int i = 0; i < passes; ++i) {
            mStore.QueryMgr().Get()->Update();
            mImpl->mQueries.Get()->Update();
        }
    }
    // A resend as `player`; its result's success flag.
    bool Resend(const char* player)
    {
        mImpl->LogIn(player);
        mDone = comQuery();
        const comQuery q =
            mStore.CreateQuery(HStr("ReportOffLine"), nullptr, dtl::bind_method<&ReportOffLineTest::OnDone>(this));
        EXPECT_TRUE(q.IsOk());
        Pump();
        EXPECT_TRUE(mDone == q);
        bool ok = false;
        com::LoadGenericResponse(CResLock(q.Result()), &ok, nullptr, nullptr);
        return ok;
    }
    void OnDone(const comQuery& q) { mDone = q; }
    bool SaveScore(long long value)
    {
        res::CUnmanagedRes params;
        dtl::vector<long long> values;
        EXPECT_TRUE(values.push_back(value));
        com::CreateReportScoreParams(&params, mStore.GetUser().PlayerID(), HStr("points"), &values);
        return mStore.Save(HStr("ReportScore"), &params);
    }
    // The players of the stored reports, in file order.
    std::vector<std::string> Stored()
    {
        const res::CUnmanagedRes doc = FileDocument(mStore.GetFilePath());
        const CResLock list = CResLock(&doc).DictFind(HStr("ReportPendings"));
        EXPECT_EQ(list.GetType(), res::eArray);
        std::vector<std::string> players;
        for (unsigned i = 0; i < list.GetCount(); ++i) {
            HStr player;
            CResLock params;
            com::LoadReportOffLineParams(list.ArrayVal(i), &player, nullptr, &params);
            dtl::vector<long long> values;
            com::LoadReportScoreParams(params, nullptr, nullptr, &values);
            // Lower-cased: the name keeps whichever spelling was interned first.
            players.push_back(Lower({player.c_str()})[0] + " " + std::to_string(values.size() ? values[0] : -1));
        }
        return players;
    }

    TTempFolder mFolder;
    CTestSystem* mImpl = nullptr;
    comSystem mSystem;
    com::CReportOffLine mStore;
    comQuery mDone;
};

TEST_F(ReportOffLineTest, FileNamesAndKeys)
{
    EXPECT_EQ(std::string(mStore.GetFilePath()), mFolder.File("ROffLineV1_GCenter_0.cfg"));
    com::CReportOffLine first, second, bad;
    vynQueueManager none;
    ASSERT_TRUE(first.Init(com::gid_wyndell, 0, mFolder.c_str(), none));
    ASSERT_TRUE(second.Init(com::gid_wyndell, 1, (std::string(mFolder.c_str()) + "/").c_str(), none));
    EXPECT_EQ(std::string(first.GetFilePath()), mFolder.File("ROffLineV1_wyndell_0.cfg"));
    EXPECT_EQ(std::string(second.GetFilePath()), mFolder.File("ROffLineV1_wyndell_1.cfg"));
    // A type name never reaches outside the folder.
    EXPECT_FALSE(bad.Init(HStr("../up"), 0, mFolder.c_str(), none));
    EXPECT_FALSE(bad.Init(HStr("a/b"), 0, mFolder.c_str(), none));

    EXPECT_TRUE(Resend("A"));
    ASSERT_TRUE(SaveScore(5));
    const res::CUnmanagedRes doc = FileDocument(mStore.GetFilePath());
    EXPECT_EQ(Keys(CResLock(&doc)), Lower({"ReportPendings"}));
    const CResLock entry = CResLock(&doc).DictFind(HStr("ReportPendings")).ArrayVal(0);
    EXPECT_EQ(Keys(entry), Lower({"PlayerId", "Type", "Params"}));
    EXPECT_EQ(Keys(entry.DictFind(HStr("Params"))), Lower({"PlayerId", "Category", "valores"}));
}

TEST_F(ReportOffLineTest, SavingNeedsAKnownPlayer)
{
    EXPECT_FALSE(SaveScore(1));
    EXPECT_FALSE(std::filesystem::exists(mStore.GetFilePath()));
    // An empty resend finishes with success on the executor's first update.
    mImpl->LogIn("A");
    const comQuery q = mStore.CreateQuery(HStr("ReportOffLine"), nullptr, {});
    ASSERT_TRUE(q.IsOk());
    EXPECT_FALSE(mStore.CreateQuery(HStr("ReportOffLine"), nullptr, {}).IsOk()) << "one resend at a time";
    EXPECT_FALSE(mStore.CreateQuery(HStr("ReportScore"), nullptr, {}).IsOk());
    EXPECT_FALSE(q.IsFinished());
    mStore.QueryMgr().Get()->Update();
    EXPECT_TRUE(q.IsFinished());
    EXPECT_TRUE(mStore.CreateQuery(HStr("ReportOffLine"), nullptr, {}).IsOk()) << "the slot is free again";

    EXPECT_TRUE(SaveScore(1));
    mStore.Logout();
    EXPECT_FALSE(SaveScore(2));
    EXPECT_EQ(Stored(), (std::vector<std::string>{"a 1"}));
}

TEST_F(ReportOffLineTest, ResendSendsThePlayersReportsInOrder)
{
    EXPECT_TRUE(Resend("A"));
    ASSERT_TRUE(SaveScore(1));
    ASSERT_TRUE(SaveScore(2));
    EXPECT_TRUE(Resend("B"));
    ASSERT_TRUE(SaveScore(3));
    mImpl->mSent.clear();

    EXPECT_TRUE(Resend("A"));
    EXPECT_EQ(mImpl->mSent, (std::vector<std::string>{"reportscore 1", "reportscore 2"}));
    EXPECT_EQ(Stored(), (std::vector<std::string>{"b 3"}));

    mImpl->mSent.clear();
    EXPECT_TRUE(Resend("B"));
    EXPECT_EQ(mImpl->mSent, (std::vector<std::string>{"reportscore 3"}));
    EXPECT_EQ(Stored(), std::vector<std::string>{}) << "an empty \"ReportPendings\" array stays";
}

// Every request's resend reads the reports: a file found missing is not
// looked for again until the store writes it, and what it wrote is read.
TEST_F(ReportOffLineTest, AMissingFileIsLookedForAgainOnlyOnceTheStoreWritesIt)
{
    CFailingFiles files;
    EXPECT_TRUE(Resend("A"));
    EXPECT_TRUE(Resend("A"));
    EXPECT_TRUE(Resend("A"));
    EXPECT_EQ(files.mExistsAsked, 1);

    files.mFailWrites = true;
    EXPECT_FALSE(SaveScore(1));
    files.mFailWrites = false;
    mImpl->mSent.clear();
    EXPECT_TRUE(Resend("A"));
    EXPECT_TRUE(mImpl->mSent.empty());
    EXPECT_EQ(files.mExistsAsked, 2) << "a write, even one that failed, sends the store to look again";

    ASSERT_TRUE(SaveScore(2));
    EXPECT_TRUE(Resend("A"));
    EXPECT_EQ(mImpl->mSent, (std::vector<std::string>{"reportscore 2"}));
    EXPECT_TRUE(Stored().empty());
}

TEST_F(ReportOffLineTest, RefusedReportStaysAndTheNextIsSent)
{
    EXPECT_TRUE(Resend("A"));
    ASSERT_TRUE(SaveScore(1));
    ASSERT_TRUE(SaveScore(2));
    mImpl->mSent.clear();
    mImpl->Answer(false);
    mImpl->Answer(true);
    EXPECT_TRUE(Resend("A"));
    EXPECT_EQ(mImpl->mSent, (std::vector<std::string>{"reportscore 1", "reportscore 2"}));
    EXPECT_EQ(Stored(), (std::vector<std::string>{"a 1"}));
}

TEST_F(ReportOffLineTest, LostConnectionCancelsTheResend)
{
    EXPECT_TRUE(Resend("A"));
    ASSERT_TRUE(SaveScore(1));
    mImpl->LogIn("A");
    const comQuery q = mStore.CreateQuery(HStr("ReportOffLine"), nullptr, {});
    mStore.QueryMgr().Get()->Update(); // the report goes out
    mImpl->mConnected = false;
    Pump();
    ASSERT_TRUE(q.IsFinished());
    EXPECT_EQ(Stored(), (std::vector<std::string>{"a 1"}));
}

TEST_F(ReportOffLineTest, AReportOutlivesTheCacheBesideItWhateverBecomesOfIt)
{
    EXPECT_TRUE(Resend("A"));
    ASSERT_TRUE(SaveScore(1));
    const std::vector<char> reports = FileBytes(mStore.GetFilePath());
    {
        // The cache of the same community in the same folder writes a file
        // of its own and never the reports'.
        com::CQueryOffLine cache;
        ASSERT_TRUE(cache.Init(com::gid_GCenter, 0, mFolder.c_str()));
        ASSERT_TRUE(cache.SetMyUser(mStore.GetUser()));
        comQuery board(dtl::NewRefCounted<com::CComQuery>());
        ASSERT_TRUE(board.Get()->Init(0, HStr("RequestLeaderboard"), nullptr, nullptr));
        res::CUnmanagedRes answer;
        com::CreateGenericResponse(&answer, true, HStr("BOARD"), HStr());
        board.Get()->SetResult(answer);
        ASSERT_TRUE(cache.Save(board));
        ASSERT_TRUE(cache.Flush());
        EXPECT_NE(std::string(cache.GetFilePath()), std::string(mStore.GetFilePath()));
        EXPECT_EQ(FileBytes(mStore.GetFilePath()), reports);
        // A damaged cache is refused as empty; the reports stay and go out.
        std::ofstream(cache.GetFilePath(), std::ios::binary | std::ios::trunc) << "QDF1 cut short";
    }
    com::CQueryOffLine reread;
    ASSERT_TRUE(reread.Init(com::gid_GCenter, 0, mFolder.c_str()));
    EXPECT_EQ(reread.GetPlayerCount(), 0u);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"a 1"}));
    EXPECT_TRUE(Resend("A"));
    ASSERT_EQ(mImpl->mSent.size(), 1u);
    EXPECT_TRUE(Stored().empty());
}

TEST_F(ReportOffLineTest, FailedWriteIsReportedAndKeepsTheFile)
{
    EXPECT_TRUE(Resend("A"));
    ASSERT_TRUE(SaveScore(1));
    const std::vector<char> before = FileBytes(mStore.GetFilePath());
    {
        CFailingFiles failing;
        failing.mFailWrites = true;
        EXPECT_FALSE(SaveScore(2));
        // An accepted report whose removal cannot be written ends the resend;
        // it stays in the file and goes again next time.
        mImpl->mSent.clear();
        EXPECT_TRUE(Resend("A"));
        EXPECT_EQ(mImpl->mSent.size(), 1u);
    }
    EXPECT_EQ(FileBytes(mStore.GetFilePath()), before);

    // A folder that cannot hold the file.
    com::CReportOffLine blocked;
    vynQueueManager none;
    const std::string notAFolder = mFolder.File("plain");
    std::ofstream(notAFolder) << "x";
    ASSERT_TRUE(blocked.Init(HStr("x"), 0, notAFolder.c_str(), none));
    blocked.SetSystem(mSystem);
    ASSERT_TRUE(blocked.CreateQuery(HStr("ReportOffLine"), nullptr, {}).IsOk());
    EXPECT_FALSE(blocked.Save(HStr("ReportScore"), nullptr));
}

} // namespace
