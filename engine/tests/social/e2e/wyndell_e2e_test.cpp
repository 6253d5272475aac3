// The community module over the own back end's client, end to end: a
// headless main loop on real loopback sockets, "Community" holding one
// "wyndell" entry at the port of a qcommunityd this test starts, every
// action driven through the module's settings and entry points. The login
// is the device's id with the installation's secret, both kept in the save
// folder. The server is killed and started again on the same database while
// the client is connected; a silent server is waited for on a driven clock.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CommunityServerProcess.h"
#include "ToolRunner.h"
#include "community_fixture.h"
#include "sal/platform/DeviceQueries.h"
#include "sal/net/posix/CRunLoop.h"
#include "sal/platform/Folders.h"

namespace {

using namespace qor;
using qor::comtest::SameText;
using qor::socialtest::ConfigDocument;
using qor::socialtest::Lower;
using qor::socialtest::TRaised;
using HStr = gut::CCommunityModule::HStr;

class WyndellE2E : public communitytest::CRealLoop {
protected:
    WyndellE2E() : mSettings(HStr("Option")), mStates(nullptr, nullptr) {}

    void SetUp() override
    {
        CRealLoop::SetUp();
        ASSERT_TRUE(mSave.Ok() && mServerDir.Ok());
        ASSERT_TRUE(sal::SetAppWritePath((mSave / "").c_str()));
        sal::ResetDeviceId();
        sal::ResetInstallSecret();
        mStates.RegisterActionListener(dtl::bind_method<&WyndellE2E::OnAction>(this));
    }
    void TearDown() override
    {
        mModule.reset();
        mServer.Kill();
        CRealLoop::TearDown();
        EXPECT_TRUE(sal::SetAppWritePath(nullptr));
        sal::ResetDeviceId();
        sal::ResetInstallSecret();
    }

    std::vector<std::string> ServerArgs(std::uint16_t port) const
    {
        return communitytest::TestServerArgs(mServerDir / "community.db", port);
    }
    // The server on `port` (0: one the system picks); a port just freed by
    // a killed server may take a moment to be taken again.
    bool StartServer(std::uint16_t port, const std::vector<std::string>& env = {})
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (mServer.Start(ServerArgs(port), env)) return true;
            mServer.Kill();
            Frames(100);
        }
        return false;
    }
    void EnterModule()
    {
        mConfig = ConfigDocument({{"wyndell", "127.0.0.1", mServer.Port()}});
        gut::TCommunityModuleDeps deps;
        deps.mGameStates = &mStates;
        deps.mSettings = &mSettings;
        deps.mConfig = res::CResLock(&mConfig);
        mSavePath = mSave / "";
        deps.mFolder = mSavePath.c_str();
        deps.mQueues = mQueues;
        mModule = std::make_unique<gut::CCommunityModule>(deps);
        mModule->OnEnter();
        ASSERT_EQ(mModule->GetCommunityCount(), 1u);
    }
    gut::CCommunityModule::TCommunity& Community() { return *mModule->GetCommunity(0); }

    bool OnAction(const CGameStates::HStrNS& action)
    {
        TRaised raised;
        raised.mAction = Lower(action.c_str());
        if (raised.mAction == "start" || raised.mAction == "clock") return false;
        if (raised.mAction == "docomnotification") {
            raised.mCategory = mSettings.GetString(HStr("Community_NotificationCategory"));
            raised.mType = mSettings.GetString(HStr("Community_NotificationType"));
            raised.mText = mSettings.GetString(HStr("Community_NotificationText"));
        }
        // What a screen would read on the answer: the community's board.
        if (raised.mAction == "docomrequestleaderboard_ok") mBoardAtOk = Community().mLeaderboard;
        mRaised.push_back(raised);
        return false;
    }
    // Runs `action` until the module is idle again (bounded in real time);
    // what it raised.
    std::vector<TRaised> Do(void (gut::CCommunityModule::*action)())
    {
        mRaised.clear();
        (mModule.get()->*action)();
        EXPECT_TRUE(PumpUntil([&] { return !mModule->IsBusy(); }, 40));
        return mRaised;
    }
    // Do for an action answered by the server: the answer crosses the
    // leaderboard service, the system and the all-communities process within
    // the frame whose socket events brought it, so the frame that leaves the
    // module idle is one that read the network.
    std::vector<TRaised> DoAnsweredInItsFrame(void (gut::CCommunityModule::*action)())
    {
        mRaised.clear();
        (mModule.get()->*action)();
        int lastRan = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        while (mModule->IsBusy() && std::chrono::steady_clock::now() < end) {
            lastRan = sal::CRunLoop::GetCurrent().Pump();
            mQueues.Update();
            sal::CRunLoop::GetCurrent().Flush();
            if (lastRan == 0) usleep(200);
        }
        EXPECT_FALSE(mModule->IsBusy());
        EXPECT_GT(lastRan, 0);
        return mRaised;
    }
    static std::vector<std::string> Names(const std::vector<TRaised>& raised)
    {
        std::vector<std::string> out;
        for (const TRaised& r : raised) out.push_back(r.mAction == "docomnotification" ? r.mText : r.mAction);
        return out;
    }
    void Text(const char* key, const char* value) { mSettings.SetString(HStr(key), value); }
    void Login()
    {
        Text("Community_LoginName", sal::GetDeviceId());
        Text("Community_LoginPassword", sal::GetInstallSecret());
    }
    void Score(const char* values)
    {
        Text("Community_ReportScore_Category", "ZF_Time_1_Rookie");
        Text("Community_ReportScore_Values", values);
    }
    void Board()
    {
        Text("Community_LeaderboardCategory", "ZF_Time_1_Rookie");
        Text("Community_LeaderboardRange", "Range_1_100");
        Text("Community_LeaderboardTimeScope", "TimeScope_AllTime");
        Text("Community_LeaderboardPlayerScope", "PlayerScope_Global");
    }
    // The reports the community's report file holds, read by a store of
    // its own.
    unsigned StoredReports()
    {
        com::CReportOffLine reader;
        EXPECT_TRUE(reader.Init(HStr("wyndell"), 0, mSavePath.c_str()));
        (void)reader.LoadReportsFromDisk();
        return reader.PendingCount();
    }
    static std::vector<unsigned long long> Values(const comLeaderboard& board)
    {
        std::vector<unsigned long long> out;
        for (int i = 0; i < board.GetRowsCount(); ++i) {
            const comScore score = board.GetRowScore(i);
            out.push_back(score.IsOk() && !score.GetColumns().empty() ? score.GetColumns()[0] : 0);
        }
        return out;
    }

    tooltest::CTemp mSave;
    tooltest::CTemp mServerDir;
    std::string mSavePath;
    communitytest::CServerProcess mServer;
    gui::CSettings mSettings;
    CGameStates mStates;
    res::CUnmanagedRes mConfig;
    std::unique_ptr<gut::CCommunityModule> mModule;
    std::vector<TRaised> mRaised;
    comLeaderboard mBoardAtOk;
};

TEST_F(WyndellE2E, AFreshInstallMakesItsAccountPlaysAndKeepsItsReportsWhileTheServerIsDown)
{
    ASSERT_TRUE(StartServer(0));
    const std::uint16_t port = mServer.Port();
    EnterModule();

    // A fresh install has no account yet: its login is refused.
    Login();
    EXPECT_EQ(Names(Do(&gut::CCommunityModule::OnDoComLogin)), std::vector<std::string>{"WRONG_LOGIN_PSWD"});
    Text("Community_CreateAccount_Login", sal::GetDeviceId());
    Text("Community_CreateAccount_Nick", "Skater");
    Text("Community_CreateAccount_Password", sal::GetInstallSecret());
    ASSERT_EQ(Names(Do(&gut::CCommunityModule::OnDoComCreateAccount)),
              std::vector<std::string>{"docomcreateaccount_ok"});
    EXPECT_STREQ(mSettings.GetString(HStr("Community_CreateAccount_Password")), "");

    Login();
    ASSERT_EQ(Names(Do(&gut::CCommunityModule::OnDoComLogin)), std::vector<std::string>{"docomlogin_ok"});
    EXPECT_STREQ(mSettings.GetString(HStr("Community_LoginPassword")), "");
    EXPECT_TRUE(SameText(mModule->GetMyUser(0).Nick(), "Skater"));
    // The login read the catalogue and the achievements.
    EXPECT_TRUE(Community().mConfigParamsRead);
    EXPECT_TRUE(Community().mAchievementsRead);
    EXPECT_EQ(mModule->GetAchievementMgr(0).GetAchievements().size(), 42u);
    EXPECT_TRUE(mModule->GetLeaderboardMgr(0).Get()->GetCategory(HStr("ZF_Time_1_Rookie")).IsOk());

    Score("61234");
    EXPECT_EQ(Names(DoAnsweredInItsFrame(&gut::CCommunityModule::OnDoComReportScore)),
              std::vector<std::string>{"docomreportscore_ok"});
    Board();
    EXPECT_EQ(Names(DoAnsweredInItsFrame(&gut::CCommunityModule::OnDoComRequestLeaderboard)),
              std::vector<std::string>{"docomrequestleaderboard_ok"});
    // Filled before the answer was raised.
    EXPECT_EQ(Values(mBoardAtOk), std::vector<unsigned long long>{61234});
    EXPECT_FALSE(mBoardAtOk.IsOffLine());

    Text("Community_ReportAchievementProgress_Achievement", "ZF_Hat_Trick");
    mSettings.SetTReal(HStr("Community_ReportAchievementProgress_Value"), 50.0f);
    EXPECT_EQ(Names(Do(&gut::CCommunityModule::OnDoComReportAchievementProgress)),
              std::vector<std::string>{"docomreportachievementprogress_ok"});
    EXPECT_EQ(Names(Do(&gut::CCommunityModule::OnDoComRequestAchievementProgress)),
              std::vector<std::string>{"docomrequestachievementprogress_ok"});
    const comAchievementProgressList& progress = Community().mAchievementProgress;
    ASSERT_EQ(progress.GetCount(), 1);
    EXPECT_EQ(progress.GetAchievementProgress(0).GetProgress(), 50.0f);
    EXPECT_EQ(Names(Do(&gut::CCommunityModule::OnDoComRequestFriends)),
              std::vector<std::string>{"docomrequestfriends_ok"});
    ASSERT_TRUE(mModule->GetFriends(0));
    EXPECT_EQ(mModule->GetFriends(0)->size(), 0u);

    // The server dies under the connected client: the loss is announced.
    mRaised.clear();
    EXPECT_EQ(mServer.Stop(SIGKILL), -SIGKILL);
    ASSERT_TRUE(PumpUntil([&] { return !mRaised.empty(); }, 20));
    ASSERT_EQ(mRaised.size(), 1u);
    EXPECT_EQ(mRaised[0].mType, "ComNotificationType_ConexionError");

    // Offline: the report is kept for later, the board comes from the last
    // answer, with its date.
    Score("59000");
    EXPECT_EQ(Names(Do(&gut::CCommunityModule::OnDoComReportScore)), std::vector<std::string>{"REPORT_NEXT_TIME"});
    EXPECT_EQ(StoredReports(), 1u);
    Board();
    EXPECT_EQ(Names(Do(&gut::CCommunityModule::OnDoComRequestLeaderboard)),
              std::vector<std::string>{"docomrequestleaderboard_ok"});
    EXPECT_TRUE(mBoardAtOk.IsOffLine());
    EXPECT_TRUE(mBoardAtOk.GetDate().IsSet());
    EXPECT_EQ(Values(mBoardAtOk), std::vector<unsigned long long>{61234});

    // Back on the same port and database: the next login resends the kept
    // report, which leaves the file and reaches the database.
    ASSERT_TRUE(StartServer(port));
    Login();
    ASSERT_EQ(Names(Do(&gut::CCommunityModule::OnDoComLogin)), std::vector<std::string>{"docomlogin_ok"});
    EXPECT_EQ(StoredReports(), 0u);
    Board();
    EXPECT_EQ(Names(Do(&gut::CCommunityModule::OnDoComRequestLeaderboard)),
              std::vector<std::string>{"docomrequestleaderboard_ok"});
    EXPECT_FALSE(mBoardAtOk.IsOffLine());
    ASSERT_FALSE(Values(mBoardAtOk).empty());
    EXPECT_EQ(Values(mBoardAtOk)[0], 59000u);
}

TEST_F(WyndellE2E, ASilentServerEndsTheRequestAtTheTimeLimit)
{
    ASSERT_TRUE(StartServer(0, {"QCOMMUNITYD_FAULTS=drop"}));
    EnterModule();
    Login();
    mRaised.clear();
    mModule->OnDoComLogin();
    // Connected, the login asked and never answered: the process's limit
    // on the driven clock ends it, well before the real clock gets there.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil(
        [&] {
            mClock.Lead(200);
            return !mModule->IsBusy();
        },
        20));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
    EXPECT_EQ(Names(mRaised), std::vector<std::string>{"TIME_OUT"});
}

} // namespace
