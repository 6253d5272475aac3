// The community module over the platform game service's stand-in, end to
// end: "Community" names only "GCenter", the module tells the service its
// save folder and the seed document it was given, and the service's file
// there is made from the seed the data build ships. Login, score and progress reports, both player scopes of a
// leaderboard, the achievements read at login, an injected connection error,
// and everything again after the file was reopened.
#include "community_fixture.h"

#include <algorithm>
#include <filesystem>

#include "com/gcenter/sqlite/GameSvc.h"

namespace {

using namespace qor;
using namespace qor::socialtest;
namespace gcsvc = qor::com::gcsvc;
using gcsvc::CGameSvc;

const char kLocal[] = "G:1000001"; // the seed's local player
const char kBoard[] = "qorhockey.goals";

class GCenterE2E : public SocialTest {
protected:
    void SetUp() override
    {
        SocialTest::SetUp();
        vynQueueManager::SetDefault(mQueues);
        Svc().Close();
        Svc().Configure(gcsvc::TGameSvcSettings());
        // The seed reaches the service only through the module, as the
        // program's start-up hands it the one of its data folder.
        mGameSvcSeed = QOR_GAMESVC_DATA "/seed.txt";
    }
    void TearDown() override
    {
        SocialTest::TearDown();
        Svc().DropPending();
        Svc().Close();
        Svc().ClearFaults();
        Svc().Configure(gcsvc::TGameSvcSettings());
        vynQueueManager::SetDefault(vynQueueManager());
    }
    static CGameSvc& Svc() { return CGameSvc::Shared(); }

    // Runs `action` to its end; the actions it raised, then forgotten.
    std::vector<std::string> Do(void (CCommunityModule::*action)())
    {
        mRaised.clear();
        (mModule.get()->*action)();
        Run();
        std::vector<std::string> raised = Actions();
        return raised;
    }
    void Board(const char* playerScope)
    {
        Text("Community_LeaderboardCategory", kBoard);
        Text("Community_LeaderboardRange", "Range_1_100");
        Text("Community_LeaderboardTimeScope", "TimeScope_AllTime");
        Text("Community_LeaderboardPlayerScope", playerScope);
        ASSERT_EQ(Do(&CCommunityModule::OnDoComRequestLeaderboard),
                  std::vector<std::string>{"docomrequestleaderboard_ok"})
            << playerScope;
    }
    struct TRow {
        std::string mPlayer;
        unsigned long long mValue;
        int mRank;
        bool operator==(const TRow&) const = default;
    };
    static TRow Row(const comScore& score)
    {
        TRow row{score.GetUser().IsOk() ? score.GetUser().PlayerID().c_str() : "", 0, score.GetRank()};
        if (!score.GetColumns().empty()) row.mValue = score.GetColumns()[0];
        return row;
    }
    std::vector<TRow> Rows() const
    {
        std::vector<TRow> rows;
        const comLeaderboard& board = mModule->GetCommunity(0)->mLeaderboard;
        for (int i = 0; i < board.GetRowsCount(); ++i) rows.push_back(Row(board.GetRowScore(i)));
        return rows;
    }
    // Two more players in the file, one of them the local player's friend,
    // each with a score on the board.
    static void OtherPlayers()
    {
        gcsvc::CGameSvcStore& store = Svc().Store();
        ASSERT_TRUE(store.PutPlayer({"G:2", "Rival"}, false));
        ASSERT_TRUE(store.PutPlayer({"G:3", "Mate"}, false));
        ASSERT_TRUE(store.PutFriend(kLocal, "G:3"));
        const std::int64_t now = static_cast<std::int64_t>(time(nullptr)) - 60;
        ASSERT_TRUE(store.AddScore({"G:2", kBoard, 9, now}));
        ASSERT_TRUE(store.AddScore({"G:3", kBoard, 3, now}));
    }
};

TEST_F(GCenterE2E, TheModuleTellsTheServiceItsSaveFolderSoTheCommunityIsAvailable)
{
    // Without a folder the service has no file, so no "GCenter" community.
    EXPECT_FALSE(comSystem::IsAvailable(HStr("GCenter")));
    const res::CUnmanagedRes config = ConfigDocument({{"GCenter"}});
    gut::TCommunityModuleDeps deps = Deps(config);
    deps.mFolder = "";
    {
        CCommunityModule module(deps);
        module.OnEnter();
        EXPECT_EQ(module.GetCommunityCount(), 0u);
    }
    CCommunityModule& module = Enter({{"GCenter"}});
    EXPECT_EQ(module.GetCommunityCount(), 1u);
    EXPECT_EQ(Svc().Settings().mFolder, std::string(mFolder.c_str()));
    EXPECT_TRUE(std::filesystem::exists(mFolder.File("gamesvc.db")));
    // The other settings are the program's: switched off, it stays missing.
    module.OnLeave();
    gcsvc::TGameSvcSettings off = Svc().Settings();
    off.mEnabled = false;
    Svc().Configure(off);
    module.OnEnter();
    EXPECT_EQ(module.GetCommunityCount(), 0u);
}

TEST_F(GCenterE2E, LoginReportsLeaderboardsAndAchievementsReachTheFileAndComeBackAfterItIsReopened)
{
    CCommunityModule& module = Enter({{"GCenter"}});
    ASSERT_EQ(module.GetCommunityCount(), 1u);
    ASSERT_EQ(Do(&CCommunityModule::OnDoComLogin), std::vector<std::string>{"docomlogin_ok"});
    const comUser me = module.GetMyUser(0);
    ASSERT_TRUE(me.IsOk());
    EXPECT_EQ(std::string(me.PlayerID().c_str()), kLocal);
    EXPECT_TRUE(SameText(me.Nick(), "Player"));
    // The login read the seed's achievements, each with its picture.
    const comAchievementMgr achievements = module.GetAchievementMgr(0);
    ASSERT_TRUE(achievements.IsOk());
    ASSERT_EQ(achievements.GetAchievements().size(), 4u);
    for (const comAchievement& a : achievements.GetAchievements()) {
        ASSERT_TRUE(a.GetImage().Get()) << a.Id().c_str();
        EXPECT_GT(a.GetImage().Get()->RawLength(), 0u) << a.Id().c_str();
    }

    OtherPlayers();
    Text("Community_ReportScore_Category", kBoard);
    Text("Community_ReportScore_Values", "5");
    ASSERT_EQ(Do(&CCommunityModule::OnDoComReportScore), std::vector<std::string>{"docomreportscore_ok"});
    gcsvc::TScorePage stored;
    gcsvc::TScoreQuery all;
    all.mCategory = kBoard;
    ASSERT_TRUE(Svc().Store().ScorePage(kLocal, all, &stored));
    EXPECT_EQ(stored.mTotal, 3);

    Text("Community_ReportAchievementProgress_Achievement", "hat_trick");
    mSettings.SetTReal(HStr("Community_ReportAchievementProgress_Value"), 40.0f);
    ASSERT_EQ(Do(&CCommunityModule::OnDoComReportAchievementProgress),
              std::vector<std::string>{"docomreportachievementprogress_ok"});
    std::vector<gcsvc::TProgress> progress;
    ASSERT_TRUE(Svc().Store().Progress(kLocal, &progress));
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].mPercent, 40.0);

    // Both scopes: the column, the rows best first with the player's own,
    // and the total of the scope.
    const std::vector<TRow> global = {{"G:2", 9, 1}, {kLocal, 5, 2}, {"G:3", 3, 3}};
    const std::vector<TRow> friends = {{kLocal, 5, 1}, {"G:3", 3, 2}};
    auto checkBoards = [&] {
        Board("PlayerScope_Global");
        const comLeaderboard& board = mModule->GetCommunity(0)->mLeaderboard;
        ASSERT_EQ(board.GetColumnsCount(), 1);
        EXPECT_TRUE(SameText(board.GetColumnName(0), "Value"));
        EXPECT_EQ(Rows(), global);
        EXPECT_EQ(Row(board.GetLocalPlayerScore()), (TRow{kLocal, 5, 2}));
        EXPECT_EQ(board.GetMaxRowsCount(), 3);
        EXPECT_FALSE(board.IsOffLine());
        Board("PlayerScope_Friend_Only");
        EXPECT_EQ(Rows(), friends);
        EXPECT_EQ(Row(mModule->GetCommunity(0)->mLeaderboard.GetLocalPlayerScore()), (TRow{kLocal, 5, 1}));
        EXPECT_EQ(mModule->GetCommunity(0)->mLeaderboard.GetMaxRowsCount(), 2);
    };
    checkBoards();

    // The service's file reopened, with a new module: all of it is there.
    mModule.reset();
    Svc().Close();
    CCommunityModule& again = Enter({{"GCenter"}});
    ASSERT_EQ(Do(&CCommunityModule::OnDoComLogin), std::vector<std::string>{"docomlogin_ok"});
    EXPECT_EQ(std::string(again.GetMyUser(0).PlayerID().c_str()), kLocal);
    EXPECT_EQ(again.GetAchievementMgr(0).GetAchievements().size(), 4u);
    checkBoards();
    ASSERT_EQ(Do(&CCommunityModule::OnDoComRequestAchievementProgress),
              std::vector<std::string>{"docomrequestachievementprogress_ok"});
    const comAchievementProgressList& list = again.GetCommunity(0)->mAchievementProgress;
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(SameText(list.GetAchievementProgress(0).GetAchievement().Id(), "hat_trick"));
    EXPECT_EQ(list.GetAchievementProgress(0).GetProgress(), 40.0f);
}

// What the module hands the service decides what a new file holds: the
// seed's boards and achievements, or without a seed the local player only.
// A file already there is kept as it is.
TEST_F(GCenterE2E, ANewFileHoldsTheSeedTheModuleWasGivenOrOnlyTheLocalPlayer)
{
    struct TSeen {
        std::vector<std::string> mCategories, mAchievements;
        std::string mLocal;
    };
    auto seen = [] {
        TSeen out;
        std::vector<gcsvc::TCategory> categories;
        std::vector<gcsvc::TAchievement> achievements;
        gcsvc::TPlayer local;
        EXPECT_TRUE(Svc().Store().Categories(&categories));
        EXPECT_TRUE(Svc().Store().Achievements(&achievements));
        EXPECT_TRUE(Svc().Store().LocalPlayer(&local));
        for (const gcsvc::TCategory& c : categories) out.mCategories.push_back(c.mId);
        for (const gcsvc::TAchievement& a : achievements) out.mAchievements.push_back(a.mId);
        out.mLocal = local.mId;
        return out;
    };

    CCommunityModule& seeded = Enter({{"GCenter"}});
    ASSERT_EQ(seeded.GetCommunityCount(), 1u);
    EXPECT_EQ(Svc().Settings().mSeedFile, mGameSvcSeed);
    ASSERT_EQ(Do(&CCommunityModule::OnDoComLogin), std::vector<std::string>{"docomlogin_ok"});
    const TSeen fromSeed = seen();
    EXPECT_EQ(fromSeed.mLocal, kLocal);
    EXPECT_NE(std::find(fromSeed.mCategories.begin(), fromSeed.mCategories.end(), kBoard), fromSeed.mCategories.end());
    EXPECT_EQ(fromSeed.mAchievements.size(), seeded.GetAchievementMgr(0).GetAchievements().size());
    EXPECT_EQ(fromSeed.mAchievements.size(), 4u);
    Board("PlayerScope_Global");
    EXPECT_EQ(mModule->GetCommunity(0)->mLeaderboard.GetMaxRowsCount(), 0);

    // Another save folder, no seed: the new file holds the local player.
    mModule.reset();
    Svc().Close();
    TTempFolder bare;
    mGameSvcSeed.clear();
    mConfig = ConfigDocument({{"GCenter"}});
    gut::TCommunityModuleDeps deps = Deps(mConfig);
    deps.mFolder = bare.c_str();
    mModule = std::make_unique<CCommunityModule>(deps);
    mModule->OnEnter();
    ASSERT_EQ(mModule->GetCommunityCount(), 1u);
    EXPECT_TRUE(Svc().Settings().mSeedFile.empty());
    ASSERT_EQ(Do(&CCommunityModule::OnDoComLogin), std::vector<std::string>{"docomlogin_ok"});
    EXPECT_EQ(std::string(mModule->GetMyUser(0).PlayerID().c_str()), Svc().Settings().mLocalId);
    const TSeen alone = seen();
    EXPECT_TRUE(alone.mCategories.empty());
    EXPECT_TRUE(alone.mAchievements.empty());
    EXPECT_EQ(alone.mLocal, Svc().Settings().mLocalId);

    // The seeded folder again, still without a seed: its file is kept.
    mModule.reset();
    Svc().Close();
    Enter({{"GCenter"}});
    EXPECT_EQ(seen().mAchievements, fromSeed.mAchievements);
    EXPECT_EQ(seen().mCategories, fromSeed.mCategories);
}

TEST_F(GCenterE2E, AConnectionErrorEndsTheLoginAsNotConnected)
{
    Enter({{"GCenter"}});
    gcsvc::TFault fault;
    fault.mKind = gcsvc::TFault::eConnection;
    Svc().SetFault(gcsvc::EOp::eAuthenticate, fault);
    const std::vector<std::string> raised = Do(&CCommunityModule::OnDoComLogin);
    EXPECT_EQ(raised, std::vector<std::string>{"docomnotification"});
    const TRaised* note = LastNotification();
    ASSERT_TRUE(note);
    EXPECT_EQ(note->mText, "CANT_NOT_CONNECT_COMM");
    EXPECT_FALSE(mModule->GetMyUser(0).IsOk() && mModule->GetCommunity(0)->mSystem.IsLogged());

    // The fault gone, the next login goes through.
    Svc().ClearFaults();
    EXPECT_EQ(Do(&CCommunityModule::OnDoComLogin), std::vector<std::string>{"docomlogin_ok"});
}

} // namespace
