// End to end with real components and files: a scripted community system,
// made by its creator under a test type, answers through its own query
// manager, all run by one task-queue manager. Failed score reports land in
// the report file, survive the stores being rebuilt over the same folder and
// are resent after a later login, in order and for that player only; a
// leaderboard answer and a progress answer become results whose users are
// the system's; after a rebuild the cache answers the leaderboard request
// for the file's last player, with its date.
#include "offline_fixture.h"

#include "com/CQueryOffLine.h"
#include "com/CReportOffLine.h"

namespace {

using namespace qor;
using namespace qor::comtest;
using res::CResLock;
using res::EditResRef;

class CScriptedCreator : public com::ISystemCreator {
public:
    CScriptedCreator() { (void)AddCreator(this); }
    ~CScriptedCreator() override { (void)RemoveCreator(this); }
    HStr Name() const override { return HStr("ScriptedCom"); }
    bool IsAvailable() const override { return true; }
    bool GetAtribute(comSystem::eAtributes attribute, const HStr& type) const override
    {
        if (attribute == comSystem::eCanReportOffLine) return type == HStr("ReportScore");
        if (attribute == comSystem::eCanQueryOffLine) return type == HStr("RequestLeaderboard");
        return false;
    }
    com::ISystem* Create(const com::ISystemCreateParams*, const comSystem::TResultDelegate& onResult) override
    {
        auto* system = vyn::mem::New<CTestSystem>("ScriptedCom");
        (void)system->Init(onResult);
        (void)system->mQueries.Get()->Init(*mQueues);
        return system;
    }

    vynQueueManager* mQueues = nullptr;
};

// One community as the community module keeps it: its system, report store
// and cache, made over the save folder.
struct TCommunity {
    TCommunity(CScriptedCreator& creator, const char* folder, vynQueueManager& queues)
    {
        EXPECT_TRUE(comSystem::Create(&mSystem, HStr("ScriptedCom"), nullptr, {}));
        EXPECT_TRUE(mReports.Init(HStr("ScriptedCom"), 0, folder, queues));
        EXPECT_TRUE(mCache.Init(HStr("ScriptedCom"), 0, folder));
        mReports.SetSystem(mSystem);
        mSystem.SetReportOffLine(&mReports);
        (void)creator;
    }
    CTestSystem* Impl() const { return static_cast<CTestSystem*>(mSystem.Get()); }

    comSystem mSystem;
    com::CReportOffLine mReports;
    com::CQueryOffLine mCache;
};

class CommunityE2E : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        ASSERT_TRUE(mQueues.Init(1));
        mCreator.mQueues = &mQueues;
    }
    // Frames until the request finished; bounded, as a loaded machine may
    // give a queue no time in some frames.
    void Pump(const comQuery& until)
    {
        for (int frame = 0; frame < 5000 && !until.IsFinished(); ++frame) mQueues.Update();
    }
    comQuery Run(TCommunity& c, const char* type, const res::CUnmanagedRes& params)
    {
        const comQuery q = c.mSystem.CreateQuery(HStr(type), &params, {});
        EXPECT_TRUE(q.IsOk()) << type;
        Pump(q);
        EXPECT_TRUE(q.IsFinished()) << type;
        return q;
    }
    // The login step of the all-communities process: resend what is stored
    // for the player, and tell the cache who plays.
    bool LogIn(TCommunity& c, const char* player)
    {
        c.Impl()->LogIn(player);
        const comQuery resend = c.mReports.CreateQuery(HStr("ReportOffLine"), nullptr, {});
        EXPECT_TRUE(resend.IsOk());
        Pump(resend);
        EXPECT_TRUE(resend.IsFinished());
        return c.mCache.SetMyUser(c.mSystem.Session().GetMyUser());
    }
    // A score report that the community refuses, kept as the process keeps it.
    void FailedScore(TCommunity& c, long long value)
    {
        res::CUnmanagedRes params;
        dtl::vector<long long> values;
        ASSERT_TRUE(values.push_back(value));
        com::CreateReportScoreParams(&params, c.mSystem.Session().GetMyUser().PlayerID(), HStr("points"), &values);
        c.Impl()->Answer(false);
        const comQuery q = Run(c, "ReportScore", params);
        bool ok = true;
        com::LoadGenericResponse(CResLock(q.Result()), &ok, nullptr, nullptr);
        ASSERT_FALSE(ok);
        ASSERT_TRUE(comSystem::GetAtribute(c.mSystem.Name(), comSystem::eCanReportOffLine, q.Type()));
        ASSERT_TRUE(c.mReports.GetUser().IsOk());
        ASSERT_TRUE(c.mReports.Save(q.Type(), q.Param()));
    }
    std::vector<std::string> StoredPlayers(const TCommunity& c)
    {
        const res::CUnmanagedRes doc = FileDocument(c.mReports.GetFilePath());
        const CResLock list = CResLock(&doc).DictFind(HStr("ReportPendings"));
        std::vector<std::string> players;
        for (unsigned i = 0; i < list.GetCount(); ++i) {
            HStr player;
            com::LoadReportOffLineParams(list.ArrayVal(i), &player, nullptr, nullptr);
            players.push_back(Lower({player.c_str()})[0]); // interned: first spelling wins
        }
        return players;
    }

    TTempFolder mFolder;
    vynQueueManager mQueues;
    CScriptedCreator mCreator;
};

res::CUnmanagedRes LeaderboardAnswer()
{
    return Document([](res::EditRes& doc, EditResRef& d) {
        EditResRef rows = doc.Create(res::eArray);
        EditResRef first = doc.Create(res::eDict);
        com::CreateLeaderboardRowResponse(&first, &rows, 1, HStr("P3"), HStr("Cid"), true, 900, HStr("900"),
                                          vyn::TDateTime());
        EditResRef second = doc.Create(res::eDict);
        com::CreateLeaderboardRowResponse(&second, &rows, 2, HStr("P1"), HStr("Ann"), false, 30, HStr("30"),
                                          vyn::TDateTime());
        EditResRef mine = doc.Create(res::eDict);
        com::CreateLeaderboardRowResponse(&mine, nullptr, 2, HStr("P1"), HStr("Ann"), false, 30, HStr("30"),
                                          vyn::TDateTime());
        dtl::vector<HStr> names;
        EXPECT_TRUE(names.push_back(HStr("Points")));
        com::CreateLeaderboardResponse(&d, true, rows, mine, 10, 1, names);
    });
}

TEST_F(CommunityE2E, ReportsSurviveARebuildAndTheCacheAnswersOffline)
{
    res::CUnmanagedRes boardParams;
    com::CreateRequestLeaderboardParams(&boardParams, HStr(), HStr("Points"), HStr("Top10"), HStr("AllTime"),
                                        HStr("Global"));
    vyn::TDateTime answered;
    {
        TCommunity community(mCreator, mFolder.c_str(), mQueues);
        ASSERT_TRUE(LogIn(community, "P1"));
        FailedScore(community, 10);
        FailedScore(community, 20);
        ASSERT_TRUE(LogIn(community, "P2"));
        FailedScore(community, 15);
        EXPECT_EQ(StoredPlayers(community), (std::vector<std::string>{"p1", "p1", "p2"}));
        // P2's login resent nothing of P1's.
        EXPECT_EQ(community.Impl()->mSent,
                  (std::vector<std::string>{"reportscore 10", "reportscore 20", "reportscore 15"}));
        community.Impl()->mSent.clear();
        // P1 logs in again, but the next two resends are refused: they stay.
        community.Impl()->Answer(false);
        community.Impl()->Answer(false);
        ASSERT_TRUE(LogIn(community, "P1"));
        EXPECT_EQ(community.Impl()->mSent, (std::vector<std::string>{"reportscore 10", "reportscore 20"}));
        EXPECT_EQ(StoredPlayers(community), (std::vector<std::string>{"p1", "p1", "p2"}));

        // A leaderboard answer: its users are the system's users.
        res::CUnmanagedRes answer = LeaderboardAnswer();
        community.Impl()->mAnswers.push_back(answer);
        const comQuery board = Run(community, "RequestLeaderboard", boardParams);
        comLeaderboard result(dtl::NewRefCounted<com::CLeaderboard>());
        ASSERT_TRUE(result.Get()->Init(board, community.mSystem));
        ASSERT_EQ(result.GetRowsCount(), 2);
        comUser* known = community.Impl()->FindUser(HStr("P3"));
        ASSERT_NE(known, nullptr);
        EXPECT_TRUE(result.GetRowScore(0).GetUser() == *known);
        EXPECT_TRUE(result.GetLocalPlayerScore().GetUser() == result.GetRowScore(1).GetUser());
        EXPECT_EQ(result.GetRowScore(0).GetColumns()[0], 900u);
        ASSERT_TRUE(comSystem::GetAtribute(community.mSystem.Name(), comSystem::eCanQueryOffLine, board.Type()));
        ASSERT_TRUE(community.mCache.Save(board));
        answered = board.DateTime();
        EXPECT_FALSE(answered == vyn::TDateTime::MIN_DATE);

        // A progress answer, tied to the system's achievement descriptions.
        res::CUnmanagedRes progress = Document([](res::EditRes& doc, EditResRef& d) {
            EditResRef list = doc.Create(res::eArray);
            com::CreateProgressRes(&d, &list, HStr("a2"), 0.5f, vyn::TDateTime(), false, false);
            com::CreateRequestProgressResponse(&d, true, list);
        });
        community.Impl()->mAnswers.push_back(progress);
        const comQuery asked = Run(community, "RequestAchievementProgress", res::CUnmanagedRes());
        comAchievementProgressList list(dtl::NewRefCounted<com::CAchievementProgressList>());
        ASSERT_TRUE(list.Get()->Init(asked, community.mSystem));
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_TRUE(list.GetAchievementProgress(0).GetAchievement() ==
                    community.mSystem.AchievementMgr().GetAchievement(HStr("a2")));
    }

    // Everything rebuilt over the same folder.
    TCommunity community(mCreator, mFolder.c_str(), mQueues);
    EXPECT_EQ(StoredPlayers(community), (std::vector<std::string>{"p1", "p1", "p2"}));

    // Before anyone logs in, the cache answers for the file's last player.
    vyn::TDateTime date;
    const res::CRes* cached = community.mCache.GetResultOffLine(HStr("RequestLeaderboard"), &boardParams, &date);
    ASSERT_NE(cached, nullptr);
    EXPECT_TRUE(date == answered);
    comLeaderboard offline(dtl::NewRefCounted<com::CLeaderboard>());
    ASSERT_TRUE(offline.Get()->Init(CResLock(&boardParams), CResLock(cached), true, date, community.mSystem));
    EXPECT_EQ(offline.GetRowsCount(), 2);
    EXPECT_TRUE(offline.IsOffLine());
    EXPECT_TRUE(SameText(offline.GetRowScore(1).GetUser().Nick(), "Ann"));

    // A later login of P1 resends P1's reports in order; P2's stays.
    ASSERT_TRUE(LogIn(community, "P1"));
    EXPECT_EQ(community.Impl()->mSent, (std::vector<std::string>{"reportscore 10", "reportscore 20"}));
    EXPECT_EQ(StoredPlayers(community), (std::vector<std::string>{"p2"}));
}

} // namespace
