// The community outbox's sending step and answer listener over a recording
// controller: the answer table, error handling per queue, the sending
// gates, the login sequence and the per-frame update's download and merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/AnalyticsEvents.h"
#include "game/StuffToBeSentManager.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Settings.h"
#include "gut/app/services/GameStates.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "sal/net/CNetReachability.h"
#include "sal/platform/DeviceQueries.h"

namespace qor {
namespace {

using Outbox = CStuffToBeSentManager;
using HStr = Outbox::HStrNS;
using Net = sal::CNetReachability;

// Records every step and community action; answers each with the action
// scripted for it, raised through the game-state machine before it
// returns, as the controller and a quick community do.
class CRecordingSteps final : public IOutboxSteps {
public:
    // Only a reference is kept, so the state machine must outlive this object. The fixture
    // declares mStates before mSteps for that reason.
    explicit CRecordingSteps(CGameStates& states) : mStates(states) {}
    void OnDoVrelStartCommnity() override { Step("StartCommnity"); }
    void OnDoIsAvailable_GCenter() override { Step("IsAvailable_GCenter"); }
    void OnDoIsAvailable_Wyndell() override { Step("IsAvailable_Wyndell"); }
    void OnDoVrelLoginConfig_GCenter() override { Step("LoginConfig_GCenter"); }
    void OnDoVrelLoginConfig_Wyndell() override { Step("LoginConfig_Wyndell"); }
    void OnDoVrelCreateAccountConfig_Wyndell() override { Step("CreateAccountConfig_Wyndell"); }
    void OnDoVrelRequestArchievementProgressConfig() override { Step("AchievementConfig"); }
    void StartCommunityAction(EAction action) override
    {
        // The table is indexed by the action's value, so its order has to follow EAction. The
        // names are also the keys of mScript and the entries of mCalls.
        static const char* const kNames[] = {"Login",
                                             "CreateAccount",
                                             "ChangeAccountInfo",
                                             "ReportScore",
                                             "RequestLeaderboard",
                                             "ReportAchievementProgress",
                                             "RequestAchievementProgress"};
        Step(kNames[action]);
    }
    // The platform service is community 0 and the own back end community 1. The tests expect these
    // numbers in Community_CurrentCommunity and in mAnswerAsked.
    [[nodiscard]] int GetGameCenterIndex() const override { return 0; }
    [[nodiscard]] int GetWyndellIndex() const override { return 1; }
    // Hands out the scripted answer whichever community is asked, and notes the index so a test
    // can check that the right one was used.
    [[nodiscard]] bool GetLeaderboardAnswer(int index, Outbox::TLeaderboardAnswer& answer) const override
    {
        mAnswerAsked = index;
        answer = mAnswer;
        return true;
    }

    // Answers queued per step name, used in turn; the last one repeats.
    std::map<std::string, std::vector<std::string>> mScript;
    std::vector<std::string> mCalls;
    Outbox::TLeaderboardAnswer mAnswer;
    // Starts at a number that is neither community index, so a question that was never asked
    // cannot pass for one. It is mutable because the query is const.
    mutable int mAnswerAsked = -2;

private:
    // The call is recorded before the answer is raised, so mCalls keeps the true order even when
    // the answer leads to more work. A step without a script gets no answer: its item stays in
    // flight until the test answers it by hand.
    void Step(const char* name)
    {
        mCalls.emplace_back(name);
        auto at = mScript.find(name);
        if (at == mScript.end() || at->second.empty()) return;
        // A copy is taken because the erase below destroys the front element.
        const std::string action = at->second.front();
        // The last answer is left in place and so repeats. With "DoComLogin_Ok" followed by
        // "DoComNotification", the first login succeeds and each later one fails.
        if (at->second.size() > 1) at->second.erase(at->second.begin());
        // The answer arrives while the outbox is still inside its sending call, so the outbox must
        // already count the item as in flight when it starts the step.
        if (!action.empty()) (void)mStates.RaiseAction(HStr(action.c_str()));
    }
    CGameStates& mStates;
};

// Flattens an event into one text, such as "Menu/Press" or "Menu/Press=Play", so a test can
// compare it as a whole.
class CRecordingAnalytics final : public IAnalyticsEvents {
public:
    void SendEvent(const char* category, const char* name) override
    {
        mEvents.push_back(std::string(category) + "/" + name);
    }
    void SendEventWithParameters(const char* category, const char* name, const char* parameter) override
    {
        mEvents.push_back(std::string(category) + "/" + name + "=" + parameter);
    }
    std::vector<std::string> mEvents;
};

// Keeps the local progress and the community's progress in two arrays of 42. The counters show how
// often the outbox downloaded, saved or set a value that is meant to be reported.
class CFakeGame final : public IOutboxGame {
public:
    [[nodiscard]] float GetProgress(std::uint32_t n) const override { return mProgress[n]; }
    [[nodiscard]] bool IsDownloaded() const override { return mDownloaded; }
    // The download overwrites all local progress with the community's values, even larger ones.
    // The outbox can keep the better value only if it took a copy beforehand.
    void Download(bool keepFlag) override
    {
        ++mDownloads;
        mKeepFlag = keepFlag;
        mDownloaded = true;
        for (std::uint32_t i = 0; i < 42; ++i) mProgress[i] = mCommunityProgress[i];
    }
    // Only this setter counts a report. The one below changes the value silently, so mReported
    // tells the two ways apart.
    void SetPercentProgress(std::uint32_t n, float percent) override
    {
        mProgress[n] = percent;
        ++mReported;
    }
    void SetPercentProgressWithoutSending(std::uint32_t n, float percent) override { mProgress[n] = percent; }
    void SaveGameData() override { ++mSaves; }

    float mProgress[42] = {};
    float mCommunityProgress[42] = {};
    bool mDownloaded = false;
    bool mKeepFlag = false;
    int mDownloads = 0;
    int mReported = 0;
    int mSaves = 0;
};

// Wires one outbox to real settings and a real state machine, with recorders for the steps and the
// analytics. Time passes only through the milliseconds a test hands to __SendFirstData or Update,
// so pauses can be tested exactly.
class OutboxSend : public ::testing::Test {
protected:
    OutboxSend() : mSettings(HStr("settings")), mStates(nullptr, nullptr), mSteps(mStates) {}

    void SetUp() override
    {
        // The network status is static and shared by the whole process, so TearDown sets it back
        // to unknown for the tests that follow.
        Net::SetInternetStatus(Net::eNetStatus_ReachableViaWiFi);
        mSettings.SetInt(HStr("metrics_enabled"), 1);
        mOutbox.SetSettings(&mSettings);
        mOutbox.SetSteps(&mSteps);
        mOutbox.SetGameStates(&mStates);
        mOutbox.SetAnalytics(&mAnalytics);
        // Every action raised; the machine asks every listener and takes
        // the last one's answer, so the outbox listens last.
        mStates.RegisterActionListener(dtl::delegate<bool(const HStr&)>::from_method<&OutboxSend::Seen>(this));
        mOutbox.RegisterTriggers();
    }
    void TearDown() override
    {
        mOutbox.UnregisterTriggers();
        Net::SetInternetStatus(Net::eNetStatus_Unknown);
    }
    // Records the action and returns false, so it never consumes one and cannot hide the outbox's
    // own answer.
    bool Seen(const HStr& action)
    {
        mRaised.emplace_back(action.c_str());
        return false;
    }
    // Sets both login states directly, without running the login chain. This opens the gates of
    // the nick, achievement and leaderboard queues.
    void LoggedIn()
    {
        mOutbox.SetLoginState(false, Outbox::kLoggedIn);
        mOutbox.SetLoginState(true, Outbox::kLoggedIn);
    }
    // The kinds in a queue, front first.
    std::vector<std::string> Kinds(Outbox::EQueue queue) const
    {
        std::vector<std::string> kinds;
        for (std::uint32_t i = 0; i < mOutbox.GetQueueSize(queue); ++i)
            kinds.emplace_back(mOutbox.GetQueueItem(queue, i)->GetType());
        return kinds;
    }
    // The community module's error answer; whether the outbox consumed it.
    bool Notify(const char* type, const char* code)
    {
        // The action itself carries no error details, so the type and the code have to be in the
        // settings before it is raised.
        mSettings.SetString(HStr("Community_NotificationType"), type);
        mSettings.SetString(HStr("Community_NotificationText"), code);
        // The listener is called directly and not through the state machine, so the result is the
        // outbox's own verdict.
        return mOutbox.ActionListener(HStr("DoComNotification"));
    }
    std::string Text(const char* key) const { return mSettings.GetString(HStr(key)); }

    gui::CSettings mSettings;
    CGameStates mStates;
    CRecordingSteps mSteps;
    CRecordingAnalytics mAnalytics;
    Outbox mOutbox;
    std::vector<std::string> mRaised;
};

// Each answer settles only the kind it answers, consumes it or not, and
// queues its follow-up.
TEST_F(OutboxSend, TheAnswerTableSettlesItsKindAndQueuesTheFollowUp)
{
    using Queue = void (*)(Outbox&);
    // In followUp an empty text means that the item is settled and nothing follows, while null
    // means that the answer does not fit and the item must stay in flight. The number before each
    // kind is its queue. After "gc login", for example, queue 0 has the check of the own back end
    // and queue 2 an achievement request.
    const struct {
        const char* name;
        Queue queue;
        Outbox::EQueue where;
        const char* action;
        bool consumed;
        const char* followUp; // kinds appended, "queue:kind;..."
    } cases[] = {
        {"start", [](Outbox& o) { o.QueueStartLogin(); }, Outbox::kLoginQueue, "DoVrelStartCommnity_Done", true,
         "0:TCheckGameCenter"},
        {"gc yes", [](Outbox& o) { o.QueueCheckGameCenter(); }, Outbox::kLoginQueue, "DoIsAvailable_GCenter_Yes", true,
         "0:TConfigGameCenter"},
        {"gc no", [](Outbox& o) { o.QueueCheckGameCenter(); }, Outbox::kLoginQueue, "DoIsAvailable_GCenter_No", true,
         "0:TCheckWyndell"},
        {"wy yes", [](Outbox& o) { o.QueueCheckWyndell(); }, Outbox::kLoginQueue, "DoIsAvailable_Wyndell_Yes", true,
         "0:TConfigWyndell"},
        {"wy no", [](Outbox& o) { o.QueueCheckWyndell(); }, Outbox::kLoginQueue, "DoIsAvailable_Wyndell_No", true, ""},
        {"wy config", [](Outbox& o) { o.QueueConfigWyndell(); }, Outbox::kLoginQueue, "DoVrelLoginConfig_Wyndell_Done",
         true, "0:TLoginWyndell"},
        {"gc config", [](Outbox& o) { o.QueueConfigGameCenter(); }, Outbox::kLoginQueue,
         "DoVrelLoginConfig_GCenter_Done", true, "0:TLoginGameCenter"},
        {"wy login", [](Outbox& o) { o.QueueLoginWyndell(); }, Outbox::kLoginQueue, "DoComLogin_Ok", true,
         "2:TAchievementRequest"},
        {"gc login", [](Outbox& o) { o.QueueLoginGameCenter(); }, Outbox::kLoginQueue, "DoComLogin_Ok", true,
         "0:TCheckWyndell;2:TAchievementRequest"},
        {"account config", [](Outbox& o) { o.QueueConfigWyndellAccount(); }, Outbox::kLoginQueue,
         "DoVrelCreateAccountConfig_Wyndell_Done", true, "0:TCreateAccount"},
        {"account", [](Outbox& o) { o.QueueCreateWyndellAccount(); }, Outbox::kLoginQueue, "DoComCreateAccount_Ok",
         true, "0:TConfigWyndell"},
        {"achievement config", [](Outbox& o) { o.QueueAchievementConfig(); }, Outbox::kAchievementQueue,
         "DoVrelRequestArchievementProgressConfig_Done", true, "2:TAchievementRequest;2:TAchievementRequest"},
        {"nick", [](Outbox& o) { o.QueueChangeUserNick(HStr("Ann")); }, Outbox::kNickQueue, "DoComChangeAccountInfo_Ok",
         true, ""},
        {"achievement report", [](Outbox& o) { o.QueueAchievementReport(3, 50.0f, true); }, Outbox::kAchievementQueue,
         "DoComReportAchievementProgress_Ok", true, ""},
        {"achievement request", [](Outbox& o) { o.QueueAchievementRequest(false); }, Outbox::kAchievementQueue,
         "DoComRequestAchievementProgress_Ok", false, ""},
        {"score", [](Outbox& o) { o.QueueLeaderboardReport(HStr("ZF_C1"), HStr("10"), true); },
         Outbox::kLeaderboardQueue, "DoComReportScore_Ok", true, ""},
        {"wrong answer", [](Outbox& o) { o.QueueLeaderboardReport(HStr("ZF_C1"), HStr("10"), true); },
         Outbox::kLeaderboardQueue, "DoComChangeAccountInfo_Ok", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the queues and whatever is still in flight from the case before, so that the item
        // queued next is the first to be sent.
        mOutbox.End();
        LoggedIn();
        c.queue(mOutbox);
        // No step has a script in this test, so the item is sent and then waits for the answer
        // given below.
        mOutbox.__SendFirstData(16);
        ASSERT_EQ(mOutbox.GetSendState(), Outbox::kSent);
        EXPECT_EQ(mOutbox.ActionListener(HStr(c.action)), c.consumed);
        if (!c.followUp) {
            // A success meant for a nick change must not settle a score report, or the score would
            // be removed without having been accepted.
            EXPECT_EQ(mOutbox.GetSendState(), Outbox::kSent);
            continue;
        }
        EXPECT_EQ(mOutbox.GetSendState(), Outbox::kAnswered);
        mOutbox.__SendFirstData(16); // removes the answered item, no pause
        EXPECT_EQ(mOutbox.GetBackOff(), 0u);
        std::string appended;
        // Walks the four queues before the metric queue, in order. The answered item is gone by
        // now, so what is left are the follow-ups.
        for (std::uint32_t q = 0; q < Outbox::kMetricQueue; ++q)
            for (const std::string& kind : Kinds(static_cast<Outbox::EQueue>(q)))
                appended += (appended.empty() ? "" : ";") + std::to_string(q) + ":" + kind;
        EXPECT_EQ(appended, c.followUp);
    }
}

TEST_F(OutboxSend, AnswersChangeTheLoginStatesAndRaiseTheAchievementsMenu)
{
    // Neither login state has been set in this test: the login queue is the one that brings the
    // logins about, so it does not wait for them.
    mOutbox.QueueCheckGameCenter();
    mOutbox.__SendFirstData(16);
    (void)mStates.RaiseAction(HStr("DoIsAvailable_GCenter_No"));
    // The answer went through the state machine, so this also depends on the triggers registered
    // in SetUp.
    EXPECT_EQ(mOutbox.GetLoginState(false), Outbox::kUnavailable);

    mOutbox.End();
    mOutbox.QueueLoginWyndell();
    mOutbox.__SendFirstData(16);
    // The state changes when the login is sent, before any answer. The other queues can tell a
    // login under way from one that is settled.
    EXPECT_EQ(mOutbox.GetLoginState(true), Outbox::kLoginInFlight);
    (void)mStates.RaiseAction(HStr("DoComLogin_Ok"));
    EXPECT_EQ(mOutbox.GetLoginState(true), Outbox::kLoggedIn);

    mOutbox.End();
    LoggedIn();
    mOutbox.QueueAchievementRequest(true);
    mOutbox.__SendFirstData(16);
    // Drops the actions recorded so far. The answer below goes straight to the outbox, so the only
    // action left to record is the one the outbox raises itself.
    mRaised.clear();
    // With the request queued as true, a good answer opens the achievements menu. The answer
    // itself is not consumed and stays available to the state table.
    EXPECT_FALSE(mOutbox.ActionListener(HStr("DoComRequestAchievementProgress_Ok")));
    EXPECT_EQ(mRaised, std::vector<std::string>{"AchievementsMenu"});
    // Without an item in flight nothing is consumed.
    mOutbox.__SendFirstData(16);
    EXPECT_FALSE(mOutbox.ActionListener(HStr("DoComReportScore_Ok")));
    EXPECT_FALSE(mOutbox.ActionListener(HStr("DoComNotification")));
}

TEST_F(OutboxSend, ALeaderboardAnswerIsStoredUnderTheRequestsKeyAndCommunity)
{
    LoggedIn();
    (void)mSteps.mAnswer.mRows.push_back({HStr("Bo"), 900, 1, false});
    // The player's own row is separate from the list, so a rank of 4 can be stored although the
    // list has one row.
    mSteps.mAnswer.mHasPlayerRow = true;
    mSteps.mAnswer.mPlayerRow = {HStr("Me"), 700, 4, false};
    // One call queues two items. The world list is asked of the own back end, community 1, and the
    // friends list of the platform service, community 0.
    mOutbox.QueueLeaderboardRequest(Outbox::kTimeAttack, 3, 2); // world, then friends
    mOutbox.__SendFirstData(16);
    EXPECT_EQ(Text("Community_LeaderboardPlayerScope"), "PlayerScope_Global");
    EXPECT_EQ(mSettings.GetInt(HStr("Community_CurrentCommunity")), 1);
    // The request is made for 3 but its leaderboard name is built with 2. The answer is still
    // stored under the request's own 3, as the checks after the answer show.
    EXPECT_EQ(Text("Community_LeaderboardCategory"),
              mOutbox.GetLeaderboardName(Outbox::kTimeAttack, 2, 2, true).c_str());
    EXPECT_EQ(Text("Community_LeaderboardRange"), "Range_1_100");
    (void)mStates.RaiseAction(HStr("DoComRequestLeaderboard_Ok"));
    // The rows have to come from the community that was asked, which is the own back end for the
    // world list.
    EXPECT_EQ(mSteps.mAnswerAsked, 1);
    EXPECT_EQ(mOutbox.GetLeaderboardRowsCount(Outbox::kTimeAttack, 3, 2, true), 1u);
    EXPECT_EQ(mOutbox.GetPlayerRank(Outbox::kTimeAttack, 3, 2, true), 4u);
    // The friends list is kept apart, and its request has not been sent yet.
    EXPECT_FALSE(mOutbox.ExistsLeaderboard(Outbox::kTimeAttack, 3, 2, false));

    // This call removes the answered world request, and the next one sends the friends request.
    // Removing and sending are separate steps.
    mOutbox.__SendFirstData(16);
    mOutbox.__SendFirstData(16); // the friends request
    EXPECT_EQ(Text("Community_LeaderboardPlayerScope"), "PlayerScope_Friend_Only");
    EXPECT_EQ(mSettings.GetInt(HStr("Community_CurrentCommunity")), 0);
    EXPECT_EQ(Text("Community_LeaderboardCategory"),
              mOutbox.GetLeaderboardName(Outbox::kTimeAttack, 2, 2, false).c_str());
}

// "DoComNotification" while an item is in flight: retried after the pause
// (the item stays first) or settled, per queue and error code.
TEST_F(OutboxSend, ErrorHandlingRetriesOrSettlesPerQueue)
{
    using Queue = void (*)(Outbox&);
    // The error code decides between the two outcomes. "REPORT_NEXT_TIME" settles a report and a
    // wrong password settles a login, in capitals or not, while other codes on those items lead to
    // another try. The notification type matters for the own back end: with the login error type a
    // wrong password also queues the account set-up, with another type it does not.
    const struct {
        const char* name;
        Queue queue;
        Outbox::EQueue where;
        const char* type;
        const char* code;
        bool retried;
        Outbox::ELoginState gameCenter, wyndell; // after
        const char* followUp;                    // login queue after removal
    } cases[] = {
        {"score offline", [](Outbox& o) { o.QueueLeaderboardReport(HStr("ZF_C1"), HStr("5"), true); },
         Outbox::kLeaderboardQueue, "ComNotificationType_ReportScore_Error", "REPORT_NEXT_TIME", false,
         Outbox::kLoggedIn, Outbox::kLoggedIn, ""},
        {"score failed", [](Outbox& o) { o.QueueLeaderboardReport(HStr("ZF_C1"), HStr("5"), true); },
         Outbox::kLeaderboardQueue, "ComNotificationType_ReportScore_Error", "CANT_NOT_CONNECT_COMM", true,
         Outbox::kLoggedIn, Outbox::kLoggedIn, ""},
        {"achievement offline", [](Outbox& o) { o.QueueAchievementReport(1, 5.0f, true); }, Outbox::kAchievementQueue,
         "x", "report_next_time", false, Outbox::kLoggedIn, Outbox::kLoggedIn, ""},
        {"achievement failed", [](Outbox& o) { o.QueueAchievementReport(1, 5.0f, true); }, Outbox::kAchievementQueue,
         "x", "TIMEOUT", true, Outbox::kLoggedIn, Outbox::kLoggedIn, ""},
        {"gc wrong password", [](Outbox& o) { o.QueueLoginGameCenter(); }, Outbox::kLoginQueue,
         "ComNotificationType_Login_Error", "WRONG_LOGIN_PSWD", false, Outbox::kUnavailable, Outbox::kLoggedIn,
         "TConfigWyndell"},
        {"gc other error", [](Outbox& o) { o.QueueLoginGameCenter(); }, Outbox::kLoginQueue,
         "ComNotificationType_Login_Error", "CANT_DO_LOGIN", true, Outbox::kLoginInFlight, Outbox::kLoggedIn,
         "TLoginGameCenter"},
        {"wy wrong password", [](Outbox& o) { o.QueueLoginWyndell(); }, Outbox::kLoginQueue,
         "ComNotificationType_Login_Error", "wrong_login_pswd", false, Outbox::kLoggedIn, Outbox::kUnavailable,
         "TCreateAccountConfig"},
        {"wy wrong password, other type", [](Outbox& o) { o.QueueLoginWyndell(); }, Outbox::kLoginQueue,
         "ComNotificationType_Other", "wrong_login_pswd", false, Outbox::kLoggedIn, Outbox::kUnavailable, ""},
        {"leaderboard request", [](Outbox& o) { o.QueueLeaderboardRequest(Outbox::kEndurance, 0, 1); },
         Outbox::kLeaderboardQueue, "x", "REPORT_NEXT_TIME", false, Outbox::kLoggedIn, Outbox::kLoggedIn, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This also has to drop the pause that a retried case leaves. "achievement offline" comes
        // right after "score failed", and its first sending call would otherwise only count the
        // pause down.
        mOutbox.End();
        LoggedIn();
        c.queue(mOutbox);
        // A leaderboard request puts two items in its queue, so the size is compared with what it
        // was and not with a fixed number.
        const std::uint32_t before = mOutbox.GetQueueSize(c.where);
        mOutbox.__SendFirstData(16);
        // The outbox consumes the error in both outcomes, since the item in flight was its own.
        EXPECT_TRUE(Notify(c.type, c.code));
        if (c.retried) {
            EXPECT_EQ(mOutbox.GetSendState(), Outbox::kIdle);
            EXPECT_EQ(mOutbox.GetBackOff(), Outbox::kBackOffMs);
            EXPECT_EQ(mOutbox.GetQueueSize(c.where), before);
            // The item keeps its place at the front and is no longer marked as in flight, so it is
            // the one sent after the pause.
            EXPECT_FALSE(mOutbox.GetQueueItem(c.where, 0)->mInFlight);
        } else {
            EXPECT_EQ(mOutbox.GetSendState(), Outbox::kAnswered);
            mOutbox.__SendFirstData(16);
            // One item goes and a follow-up may take its place. After a wrong password on the
            // platform service the login queue goes from 1 to 0 and back to 1, now with the set-up
            // of the own back end.
            EXPECT_EQ(mOutbox.GetQueueSize(c.where), before - 1 + (*c.followUp ? 1 : 0));
            EXPECT_EQ(mOutbox.GetBackOff(), 0u);
        }
        // A retried login keeps the state kLoginInFlight during the pause, so queues that need
        // this community go on waiting.
        EXPECT_EQ(mOutbox.GetLoginState(false), c.gameCenter);
        EXPECT_EQ(mOutbox.GetLoginState(true), c.wyndell);
        const std::vector<std::string> login = Kinds(Outbox::kLoginQueue);
        // For a retried login the expected kind is the item itself, which has not left the queue.
        EXPECT_EQ(login.empty() ? std::string() : login.back(), c.followUp);
    }
}

TEST_F(OutboxSend, ANickChangeThatKeepsFailingIsSentSevenTimes)
{
    LoggedIn();
    // A script with one entry repeats it, so every try is refused.
    mSteps.mScript["ChangeAccountInfo"] = {"DoComNotification"};
    mSettings.SetString(HStr("Community_NotificationText"), "CANT_NOT_CONNECT_COMM");
    mOutbox.QueueChangeUserNick(HStr("Ann"));
    // The frame limit makes a nick change that is never given up fail the test instead of looping
    // forever.
    for (int frame = 0; frame < 200 && mOutbox.GetQueueSize(Outbox::kNickQueue) != 0; ++frame)
        mOutbox.__SendFirstData(500);
    EXPECT_EQ(mOutbox.GetQueueSize(Outbox::kNickQueue), 0u);
    // Seven is the total number of sends, the first one included.
    EXPECT_EQ(mSteps.mCalls, std::vector<std::string>(7, "ChangeAccountInfo"));
    EXPECT_EQ(Text("Community_ChangeAccountInfo_Nick"), "Ann");
    // The nick change also carries the device id as the login and the install secret as the
    // password.
    EXPECT_EQ(Text("Community_ChangeAccountInfo_Login"), sal::GetDeviceId());
    EXPECT_EQ(Text("Community_ChangeAccountInfo_Password"), sal::GetInstallSecret());
}

// A leaderboard request a community keeps refusing is given up after seven
// tries, so the score queued behind it still goes; a failing score report is
// kept (it holds the player's result).
TEST_F(OutboxSend, ALeaderboardRequestThatKeepsFailingIsGivenUpAndTheQueueGoesOn)
{
    LoggedIn();
    mSteps.mScript["RequestLeaderboard"] = {"DoComNotification"};
    mSettings.SetString(HStr("Community_NotificationText"), "CANT_READ_RANKING_LIST");
    mOutbox.QueueLeaderboardRequest(Outbox::kEndurance, 0, 1);
    mOutbox.QueueLeaderboardReport(HStr("ZF_C1"), HStr("5"), true);
    // The score report has no script, so the loop confirms it by hand once it is in flight. The
    // requests in front of it are refused by the script.
    for (int frame = 0; frame < 400 && mOutbox.GetQueueSize(Outbox::kLeaderboardQueue) != 0; ++frame) {
        mOutbox.__SendFirstData(500);
        if (mOutbox.GetSendState() == Outbox::kSent && !mSteps.mCalls.empty() && mSteps.mCalls.back() == "ReportScore")
            mOutbox.ReportActionOk();
    }
    EXPECT_EQ(mOutbox.GetQueueSize(Outbox::kLeaderboardQueue), 0u);
    // The world and the friends request each have their own seven tries, which makes fourteen
    // calls before the score gets its turn.
    std::vector<std::string> expected(7, "RequestLeaderboard"); // the world request
    expected.insert(expected.end(), 7, "RequestLeaderboard");   // the friends request
    expected.push_back("ReportScore");
    EXPECT_EQ(mSteps.mCalls, expected);
}

// An answer that never comes counts as an error after the limit: the item
// is sent again instead of holding every queue for good.
TEST_F(OutboxSend, AnItemInFlightTooLongIsRetried)
{
    LoggedIn();
    mOutbox.QueueLeaderboardReport(HStr("ZF_C1"), HStr("5"), false);
    mOutbox.QueueChangeUserNick(HStr("Ann"));
    mOutbox.__SendFirstData(16);
    // The nick change goes first although the score was queued earlier: the nick queue comes
    // before the leaderboard queue.
    ASSERT_EQ(mSteps.mCalls, std::vector<std::string>{"ChangeAccountInfo"});
    // Reaching the limit is not enough to time out. After these calls the item is still in flight,
    // and it takes one more to bring the state back to idle.
    for (std::uint32_t t = 0; t < Outbox::kInFlightLimitMs; t += 1000) mOutbox.__SendFirstData(1000);
    EXPECT_EQ(mOutbox.GetSendState(), Outbox::kSent);
    mOutbox.__SendFirstData(1000);
    EXPECT_EQ(mOutbox.GetSendState(), Outbox::kIdle);
    EXPECT_EQ(mOutbox.GetBackOff(), Outbox::kBackOffMs);
    // The call that uses up the pause does not send yet. The call after it does, and the nick
    // change again goes before the score.
    mOutbox.__SendFirstData(Outbox::kBackOffMs);
    mOutbox.__SendFirstData(16);
    EXPECT_EQ(mSteps.mCalls, (std::vector<std::string>{"ChangeAccountInfo", "ChangeAccountInfo"}));
    // A missing answer uses up one try just as a refusal does, so an item that is never answered
    // cannot be repeated without end.
    EXPECT_EQ(mOutbox.GetQueueItem(Outbox::kNickQueue, 0)->mRetriesLeft, Outbox::kRetries - 1);
}

// A pause set in place of the default is the one taken after a refusal and
// while offline, and the item goes again once it has run out.
TEST_F(OutboxSend, ASetPauseReplacesTheDefaultOne)
{
    mOutbox.SetBackOffMs(250);
    LoggedIn();
    mOutbox.QueueLeaderboardRequest(Outbox::kEndurance, 0, 1);
    mOutbox.__SendFirstData(16);
    ASSERT_EQ(mSteps.mCalls, std::vector<std::string>{"RequestLeaderboard"});
    EXPECT_TRUE(Notify("ComNotificationType_RequestLeaderboard_Error", "CANT_READ_RANKING_LIST"));
    EXPECT_EQ(mOutbox.GetBackOff(), 250u);
    // This leaves 1 ms of the 250. The next call, of 16 ms, uses it up without sending, so the
    // count is still one, and only the calls after that send the request again.
    mOutbox.__SendFirstData(249);
    mOutbox.__SendFirstData(16);
    EXPECT_EQ(mSteps.mCalls.size(), 1u) << "still pausing";
    mOutbox.__SendFirstData(1);
    mOutbox.__SendFirstData(16);
    EXPECT_EQ(mSteps.mCalls.size(), 2u) << "tried again";
    mOutbox.ReportActionOk();
    // Removes the answered world request. The friends request is still queued, so there is
    // something to hold back when the network goes away.
    mOutbox.__SendFirstData(16);
    Net::SetInternetStatus(Net::eNetStatus_NotReachable);
    mOutbox.__SendFirstData(16);
    EXPECT_EQ(mOutbox.GetBackOff(), 250u);
}

TEST_F(OutboxSend, GatesHoldBackSendingWhileOfflineOrBeforeTheLogins)
{
    // Offline: nothing sent, the pause starts again each time it runs out;
    // an answered item is still removed.
    LoggedIn();
    mOutbox.QueueChangeUserNick(HStr("Ann"));
    mOutbox.QueueMetric("Menu", "Press", nullptr);
    // A metric waits for no answer, so it goes out in the same call as the nick change.
    mOutbox.__SendFirstData(16);
    mOutbox.ReportActionOk();
    Net::SetInternetStatus(Net::eNetStatus_NotReachable);
    mOutbox.QueueChangeUserNick(HStr("Bo"));
    // Removing an answered item needs no network. Of the two nick changes only the unsent one
    // remains.
    mOutbox.__SendFirstData(16);
    EXPECT_EQ(mOutbox.GetQueueSize(Outbox::kNickQueue), 1u);
    // Each call either starts the pause or uses it up. The first finds no pause and no network and
    // starts one, the second brings it to 0, the third starts it again, and so on, so the fifth
    // ends with a full pause.
    for (int i = 0; i < 5; ++i) {
        mOutbox.__SendFirstData(Outbox::kBackOffMs);
        EXPECT_EQ(mOutbox.GetBackOff(), i % 2 ? 0u : Outbox::kBackOffMs);
    }
    mOutbox.__SendFirstData(16);
    EXPECT_EQ(mSteps.mCalls.size(), 1u);
    EXPECT_TRUE(mAnalytics.mEvents.size() == 1u) << "one metric went with the first send";

    // Online again, but the logins not started: the nick queue waits for
    // the own back end, the leaderboard and achievement queues for both.
    Net::SetInternetStatus(Net::eNetStatus_Unknown);
    mOutbox.End();
    mSteps.mCalls.clear();
    // kUnavailable counts as settled, kNotStarted does not. In the last row the score is therefore
    // sent although the platform service failed, while in the second row it waits for that service
    // to be decided. The nick change looks at the own back end alone.
    const struct {
        Outbox::ELoginState gameCenter, wyndell;
        bool nickSent, scoreSent;
    } cases[] = {
        {Outbox::kNotStarted, Outbox::kNotStarted, false, false},
        {Outbox::kNotStarted, Outbox::kLoggedIn, true, false},
        {Outbox::kLoggedIn, Outbox::kNotStarted, false, false},
        {Outbox::kUnavailable, Outbox::kLoggedIn, true, true},
    };
    for (const auto& c : cases) {
        mOutbox.End();
        mSteps.mCalls.clear();
        mOutbox.SetLoginState(false, c.gameCenter);
        mOutbox.SetLoginState(true, c.wyndell);
        mOutbox.QueueChangeUserNick(HStr("Ann"));
        mOutbox.__SendFirstData(16);
        EXPECT_EQ(mSteps.mCalls.size(), c.nickSent ? 1u : 0u);
        // An item held back by a gate also starts the pause, so the gate is not tested again on
        // each frame.
        EXPECT_EQ(mOutbox.GetBackOff(), c.nickSent ? 0u : Outbox::kBackOffMs);
        // End empties the queues but keeps the login states: the score queued below is judged by
        // the states set at the top of the loop.
        mOutbox.End();
        mOutbox.__SendFirstData(Outbox::kBackOffMs);
        mSteps.mCalls.clear();
        mOutbox.QueueLeaderboardReport(HStr("ZF_C1"), HStr("5"), true);
        mOutbox.__SendFirstData(16);
        EXPECT_EQ(mSteps.mCalls.size(), c.scoreSent ? 1u : 0u);
        mOutbox.__SendFirstData(Outbox::kBackOffMs);
    }
}

// A community that could not log in: its requests are dropped unsent, its
// reports wait (passed over, kept for the saved game data) so the scores
// and progress reach it in a later run.
TEST_F(OutboxSend, RequestsForAnUnavailableCommunityAreDroppedAndItsReportsWait)
{
    mOutbox.SetLoginState(false, Outbox::kUnavailable);
    mOutbox.SetLoginState(true, Outbox::kLoggedIn);
    mOutbox.QueueLeaderboardReport(HStr("GC_C1"), HStr("5"), false);
    mOutbox.QueueLeaderboardReport(HStr("ZF_C1"), HStr("5"), true);
    mOutbox.QueueAchievementReport(2, 10.0f, false);
    mOutbox.QueueAchievementRequest(false);
    // The event with the parameter "eventeater" is taken from the queue but never reaches the
    // analytics. Only the "Play" event arrives, as the end of the test checks.
    mOutbox.QueueMetric("Menu", "Press", "eventeater");
    mOutbox.QueueMetric("Menu", "Press", "Play");
    // Answers whatever is sent, so twenty frames are enough to empty every queue of what can go.
    for (int frame = 0; frame < 20; ++frame) {
        mOutbox.__SendFirstData(16);
        if (mOutbox.GetSendState() == Outbox::kSent) mOutbox.ReportActionOk();
    }
    // The score for the platform service was queued first, yet the one behind it is sent. A
    // waiting report must not block the items for a community that is logged in.
    EXPECT_EQ(mSteps.mCalls, std::vector<std::string>{"ReportScore"});
    EXPECT_EQ(Text("Community_ReportScore_Category"), "ZF_C1");
    EXPECT_EQ(mSettings.GetInt(HStr("Community_CurrentCommunity")), 1);
    // Queue 2 keeps the achievement report and queue 3 the score, both for the platform service.
    // The achievement request is gone without a call.
    const std::uint32_t waiting[Outbox::kQueueCount] = {0, 0, 1, 1, 0};
    for (std::uint32_t q = 0; q < Outbox::kQueueCount; ++q)
        EXPECT_EQ(mOutbox.GetQueueSize(static_cast<Outbox::EQueue>(q)), waiting[q]) << q;
    auto* score = static_cast<Outbox::TLeaderboardReport*>(mOutbox.GetQueueItem(Outbox::kLeaderboardQueue, 0));
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->mLeaderboardId, HStr("GC_C1"));
    EXPECT_FALSE(score->mInFlight);
    // A later run logs in: the waiting reports go.
    mOutbox.SetLoginState(false, Outbox::kLoggedIn);
    for (int frame = 0; frame < 20; ++frame) {
        mOutbox.__SendFirstData(16);
        if (mOutbox.GetSendState() == Outbox::kSent) mOutbox.ReportActionOk();
    }
    // The first entry is from the earlier frames. Of the two waiting reports the score goes first,
    // since the leaderboard queue comes before the achievement queue.
    EXPECT_EQ(mSteps.mCalls, (std::vector<std::string>{"ReportScore", "ReportScore", "ReportAchievementProgress"}));
    EXPECT_EQ(mOutbox.GetQueueSize(Outbox::kLeaderboardQueue) + mOutbox.GetQueueSize(Outbox::kAchievementQueue), 0u);
    ASSERT_EQ(mAnalytics.mEvents.size(), 1u);
    EXPECT_STRCASEEQ(mAnalytics.mEvents[0].c_str(), "Menu/Press=Play");
}

TEST_F(OutboxSend, AnErrorAnswerPausesTheNextSendAndASuccessDoesNot)
{
    LoggedIn();
    mOutbox.QueueChangeUserNick(HStr("Ann"));
    mOutbox.QueueChangeUserNick(HStr("Bo"));
    mOutbox.QueueChangeUserNick(HStr("Cy"));
    mOutbox.__SendFirstData(16);
    mOutbox.ReportActionOk();
    // This call removes the answered item, and the one after it sends the second nick change.
    // There is no pause in between.
    mOutbox.__SendFirstData(16);
    mOutbox.__SendFirstData(16);
    EXPECT_EQ(mSteps.mCalls.size(), 2u);
    // Unlike a refusal that leads to another try, this settles the item. It is removed, and the
    // pause applies to the next one.
    mOutbox.ReportActionError();
    mOutbox.__SendFirstData(16);
    EXPECT_EQ(mOutbox.GetQueueSize(Outbox::kNickQueue), 1u);
    // One millisecond of the pause is left. The following call uses it up but sends nothing, so
    // the count stays at two until the calls after it.
    mOutbox.__SendFirstData(Outbox::kBackOffMs - 1);
    mOutbox.__SendFirstData(16);
    EXPECT_EQ(mSteps.mCalls.size(), 2u);
    mOutbox.__SendFirstData(1);
    mOutbox.__SendFirstData(16);
    EXPECT_EQ(mSteps.mCalls.size(), 3u);
}

// The whole login chain as the answers extend it, over a controller that
// answers at once.
TEST_F(OutboxSend, TheLoginSequenceLogsBothCommunitiesIn)
{
    // On a fresh install the first login is refused with a wrong password. The chain then creates
    // the account, sets up the login again and logs in a second time, so Login appears twice for
    // the own back end.
    const struct {
        const char* name;
        const char* gameCenter;   // availability answer
        const char* wyndellLogin; // first own back-end login answer ("!" = wrong password)
        const char* calls;
        Outbox::ELoginState gc, wy;
    } cases[] = {
        {"both", "DoIsAvailable_GCenter_Yes", "DoComLogin_Ok",
         "StartCommnity IsAvailable_GCenter LoginConfig_GCenter Login IsAvailable_Wyndell LoginConfig_Wyndell Login",
         Outbox::kLoggedIn, Outbox::kLoggedIn},
        {"fresh install", "DoIsAvailable_GCenter_No", "!",
         "StartCommnity IsAvailable_GCenter IsAvailable_Wyndell LoginConfig_Wyndell Login "
         "CreateAccountConfig_Wyndell CreateAccount LoginConfig_Wyndell Login",
         Outbox::kUnavailable, Outbox::kLoggedIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mOutbox.End();
        mOutbox.SetLoginState(false, Outbox::kNotStarted);
        mOutbox.SetLoginState(true, Outbox::kNotStarted);
        mSteps.mCalls.clear();
        // The Login step is left out of the script, so it stays in flight and the loop below can
        // choose its answer.
        mSteps.mScript = {
            {"StartCommnity", {"DoVrelStartCommnity_Done"}},
            {"IsAvailable_GCenter", {c.gameCenter}},
            {"IsAvailable_Wyndell", {"DoIsAvailable_Wyndell_Yes"}},
            {"LoginConfig_GCenter", {"DoVrelLoginConfig_GCenter_Done"}},
            {"LoginConfig_Wyndell", {"DoVrelLoginConfig_Wyndell_Done"}},
            {"CreateAccountConfig_Wyndell", {"DoVrelCreateAccountConfig_Wyndell_Done"}},
            {"CreateAccount", {"DoComCreateAccount_Ok"}},
        };
        // The logins answer later, as a community does.
        mOutbox.QueueStartLogin();
        for (int frame = 0; frame < 100; ++frame) {
            mOutbox.__SendFirstData(16);
            // Acts only while a login is waiting. The order of the two tests matters: once
            // something is in flight, mCalls has an entry and back() is valid.
            if (mOutbox.GetSendState() != Outbox::kSent || mSteps.mCalls.back() != "Login") continue;
            // The step is called Login for both communities, so the login state has to tell which
            // of them is meant.
            const bool wyndell = mOutbox.GetLoginState(true) == Outbox::kLoginInFlight;
            // Only the very first login is refused. In the fresh install case the platform service
            // is not available, so this is the own back end's.
            if (wyndell && std::strcmp(c.wyndellLogin, "!") == 0 &&
                std::count(mSteps.mCalls.begin(), mSteps.mCalls.end(), "Login") == 1) {
                EXPECT_TRUE(Notify("ComNotificationType_Login_Error", "WRONG_LOGIN_PSWD"));
                // A wrong password makes the own back end unavailable until
                // the new account logs in.
                EXPECT_EQ(mOutbox.GetLoginState(true), Outbox::kUnavailable);
            } else {
                (void)mStates.RaiseAction(HStr("DoComLogin_Ok"));
            }
        }
        std::string calls;
        // Each successful login also queues an achievement request. Those calls are left out so
        // that the chain itself can be compared.
        for (const std::string& call : mSteps.mCalls)
            if (call != "RequestAchievementProgress") calls += (calls.empty() ? "" : " ") + call;
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(mOutbox.GetLoginState(false), c.gc);
        EXPECT_EQ(mOutbox.GetLoginState(true), c.wy);
        // The nick is written when an account is created. The settings are shared between the
        // cases, so the case without a new account has to run first to find it empty.
        EXPECT_EQ(Text("Community_CreateAccount_Nick"), std::strcmp(c.wyndellLogin, "!") == 0 ? "PLAYER" : "");
    }
}

// A community switched off in the configuration is still listed by the
// community layer, so its check answers "Yes" and its login would wait on a
// server that is off. It is never contacted: its logins end at once and the
// queues behind them go on. One switched on but unreachable keeps retrying.
TEST_F(OutboxSend, ASwitchedOffCommunityEndsItsLoginAtOnceAndAnUnreachableOneRetries)
{
    const struct {
        const char* name;
        bool gameCenterOn, wyndellOn;
        const char* calls; // while no time passes for a pause
        Outbox::ELoginState gc, wy;
        bool retrying; // the own back end's login stays and is sent again
    } cases[] = {
        {"own back end off", true, false,
         "StartCommnity IsAvailable_GCenter LoginConfig_GCenter Login RequestAchievementProgress", Outbox::kLoggedIn,
         Outbox::kUnavailable, false},
        {"platform service off", false, true,
         "StartCommnity IsAvailable_Wyndell LoginConfig_Wyndell Login RequestAchievementProgress", Outbox::kUnavailable,
         Outbox::kLoggedIn, false},
        {"both off", false, false, "StartCommnity", Outbox::kUnavailable, Outbox::kUnavailable, false},
        {"own back end unreachable", true, true,
         "StartCommnity IsAvailable_GCenter LoginConfig_GCenter Login IsAvailable_Wyndell LoginConfig_Wyndell Login",
         Outbox::kLoggedIn, Outbox::kLoginInFlight, true},
    };
    // The scripted "DoComNotification" is raised from inside a step, where the test has no chance
    // to set the error, so it is put in place beforehand.
    mSettings.SetString(HStr("Community_NotificationType"), "ComNotificationType_Login_Error");
    mSettings.SetString(HStr("Community_NotificationText"), "CANT_CONNECT_COMM");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mOutbox.End();
        mOutbox.SetCommunityEnabled(false, c.gameCenterOn);
        mOutbox.SetCommunityEnabled(true, c.wyndellOn);
        mOutbox.SetLoginState(false, Outbox::kNotStarted);
        mOutbox.SetLoginState(true, Outbox::kNotStarted);
        mSteps.mCalls.clear();
        // Every community is there and answers; the first login succeeds,
        // every later one fails as a server that does not answer.
        mSteps.mScript = {
            {"StartCommnity", {"DoVrelStartCommnity_Done"}},
            {"IsAvailable_GCenter", {"DoIsAvailable_GCenter_Yes"}},
            {"IsAvailable_Wyndell", {"DoIsAvailable_Wyndell_Yes"}},
            {"LoginConfig_GCenter", {"DoVrelLoginConfig_GCenter_Done"}},
            {"LoginConfig_Wyndell", {"DoVrelLoginConfig_Wyndell_Done"}},
            {"Login", {"DoComLogin_Ok", "DoComNotification"}},
        };
        mOutbox.QueueStartLogin();
        for (int frame = 0; frame < 30; ++frame) mOutbox.__SendFirstData(16);
        std::string calls;
        for (const std::string& call : mSteps.mCalls) calls += (calls.empty() ? "" : " ") + call;
        // The last case has no achievement request although the platform service is logged in. The
        // own back end's login is still open, and the achievement queue waits until both are
        // settled. With the own back end switched off its state is settled, and the request goes.
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(mOutbox.GetLoginState(false), c.gc);
        EXPECT_EQ(mOutbox.GetLoginState(true), c.wy);
        // Twenty seconds on: a switched-off community is still not
        // contacted, an unreachable one has been tried again.
        const auto logins = [&] { return std::count(mSteps.mCalls.begin(), mSteps.mCalls.end(), "Login"); };
        const auto before = logins();
        for (int frame = 0; frame < 20; ++frame) mOutbox.__SendFirstData(1000);
        // These frames add up to 20 seconds, enough for the pause to run out and the failed login
        // to be sent again. A switched-off community has no login left to repeat.
        EXPECT_EQ(logins() > before, c.retrying);
        // A failing login is never dropped here: it is the one item left in the login queue.
        EXPECT_EQ(mOutbox.GetQueueSize(Outbox::kLoginQueue), c.retrying ? 1u : 0u);
    }
}

TEST_F(OutboxSend, DifficultyScreensQueueTheirLeaderboardRequests)
{
    // A request goes in as a world and a friends item, so 2 is a single pair and 20 is ten pairs.
    // The action has to name a difficulty, in any case of letters, and the state has to be a
    // difficulty screen: "Back" and "MainMenu" each miss one of the two.
    const struct {
        const char* state;
        const char* action;
        std::uint32_t requests;
    } cases[] = {
        {"ChallengeDifficulty", "Pro", 20},
        {"TimeAttackDifficulty", "hardcore", 20},
        {"EnduranceDifficulty", "Rookie", 2},
        {"ChallengeDifficulty", "Back", 0},
        {"MainMenu", "Pro", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        mOutbox.End();
        mStates.AddState(HStr(c.state));
        // One state appears twice in the table, so being in it already counts as much as a
        // successful change.
        ASSERT_TRUE(mStates.SetState(HStr(c.state)) || mStates.GetCurrentStateName() == HStr(c.state));
        EXPECT_FALSE(mOutbox.ActionListener(HStr(c.action))); // still the state table's
        EXPECT_EQ(mOutbox.GetQueueSize(Outbox::kLeaderboardQueue), c.requests);
    }
}

// The own back end is community 1 here, and its player p1 appears once mBound is set. Until then
// nobody is logged in, which holds up the restore.
class COneOwnBackEndPlayer final : public IOutboxCommunities {
public:
    [[nodiscard]] std::uint32_t GetCommunityCount() const override { return 2; }
    [[nodiscard]] HStr GetCommunityType(std::uint32_t i) const override { return HStr(i ? "Wyndell" : "GCenter"); }
    [[nodiscard]] bool IsPlayerBound(std::uint32_t i) const override { return i == 1 && mBound; }
    [[nodiscard]] HStr GetPlayerID(std::uint32_t i) const override { return HStr(IsPlayerBound(i) ? "p1" : ""); }
    bool mBound = false;
};

// Restore first (again each update until someone is logged in), then,
// once both logins have settled, one download, one merge keeping the
// larger of the progress at start and after the download, and one save.
TEST_F(OutboxSend, TheUpdateRestoresThenDownloadsMergesAndSavesOnce)
{
    // In the first case the larger value wins: 40 over 10 for number 5, 70 over 0 for number 6,
    // and 90 over 0 for number 7. In the second the download replaces the local values, so number
    // 5 drops to 10 and number 7 to 0.
    const struct {
        int synced; // "HasSyncedAchivementsWithSettings" before
        float five, six, seven;
        int reported;
    } cases[] = {
        {0, 40.0f, 70.0f, 90.0f, 42}, {1, 10.0f, 70.0f, 0.0f, 0}, // merged before: the download stands, nothing is sent
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.synced);
        // Restore, download and merge happen once per outbox, so each case needs a fresh one.
        Outbox outbox;
        CFakeGame game;
        COneOwnBackEndPlayer communities;
        outbox.SetSettings(&mSettings);
        outbox.SetCommunities(&communities);
        outbox.SetGame(&game);
        // Set for each case, because the settings are shared and the first case leaves the value
        // at 1.
        mSettings.SetInt(HStr("HasSyncedAchivementsWithSettings"), c.synced);
        game.mProgress[5] = 40.0f;
        game.mProgress[7] = 90.0f;
        game.mCommunityProgress[5] = 10.0f;
        game.mCommunityProgress[6] = 70.0f;
        // Nobody is bound, so the restore stays open. This first update does take the copy of the
        // starting progress that the merge uses later.
        outbox.Update(16);
        EXPECT_FALSE(outbox.IsRestored());
        communities.mBound = true;
        outbox.Update(16);
        EXPECT_TRUE(outbox.IsRestored());
        // With the live value cleared, an end result of 40 in the first case can only come from
        // that copy.
        game.mProgress[5] = 0.0f; // read at start already
        outbox.SetLoginState(false, Outbox::kUnavailable);
        outbox.SetLoginState(true, Outbox::kLoginInFlight);
        // One login is still under way, so the download has to wait. A failed login on the other
        // side does not hold it up.
        outbox.Update(16);
        EXPECT_EQ(game.mDownloads, 0);
        outbox.SetLoginState(true, Outbox::kLoggedIn);
        outbox.Update(16);
        EXPECT_EQ(game.mDownloads, 1);
        EXPECT_FALSE(game.mKeepFlag) << "the platform service is unavailable";
        // The merge and the save follow the download in later updates. The extra frames also show
        // that neither a second download's values nor a second save comes after them.
        for (int frame = 0; frame < 3; ++frame) outbox.Update(16);
        EXPECT_EQ(game.mSaves, 1);
        EXPECT_TRUE(outbox.AchievementsSynchronised());
        EXPECT_EQ(game.mProgress[5], c.five);
        EXPECT_EQ(game.mProgress[6], c.six);
        EXPECT_EQ(game.mProgress[7], c.seven);
        // The first merge sends all 42 values, including those that are zero or unchanged.
        EXPECT_EQ(game.mReported, c.reported);
        EXPECT_EQ(mSettings.GetInt(HStr("HasSyncedAchivementsWithSettings")), 1);
    }
}

// Values kept in the file for the player come back without reports and
// never lower progress made since.
TEST_F(OutboxSend, RestoredAchievementValuesNeverLowerTheLocalProgress)
{
    COneOwnBackEndPlayer communities;
    communities.mBound = true;
    // This game supplies the values for the file: 80 for number 5 and 30 for number 6.
    CFakeGame before;
    before.mProgress[5] = 80.0f;
    before.mProgress[6] = 30.0f;
    Outbox saved;
    saved.SetCommunities(&communities);
    saved.SetGame(&before);
    gui::CGameDataManager data;
    ASSERT_TRUE(data.AddProvider(&saved));
    res::EditRes document;
    ASSERT_TRUE(data.Save(document.GetRoot()));
    res::CUnmanagedRes file;
    ASSERT_TRUE(document.Binarize(file));
    // The manager is declared after the outbox but still refers to it, so the outbox is taken out
    // as soon as the file is written.
    data.RemoveProvider(&saved);

    Outbox outbox;
    CFakeGame game;
    game.mProgress[5] = 90.0f;
    // Marked as downloaded, so the update does not fetch the community's values. A download would
    // set the local 90 to 0 and spoil the comparison.
    game.mDownloaded = true;
    outbox.SetSettings(&mSettings);
    outbox.SetCommunities(&communities);
    outbox.SetGame(&game);
    ASSERT_TRUE(outbox.UnSerialize(res::CResLock(&file)(HStr("StuffToBeSentManager")), 1.0f));
    // The first merge counts as done. Otherwise it would report values and mReported could not
    // stay at 0.
    mSettings.SetInt(HStr("HasSyncedAchivementsWithSettings"), 1);
    outbox.SetLoginState(false, Outbox::kUnavailable);
    outbox.SetLoginState(true, Outbox::kLoggedIn);
    // The player is bound from the start, so the first update already restores the record. The
    // second one has the values applied to the game.
    outbox.Update(16);
    ASSERT_TRUE(outbox.IsRestored());
    ASSERT_EQ(outbox.GetRestoredAchievements().size(), 42u);
    outbox.Update(16);
    // The stored 80 is below the local 90 and is ignored, while for number 6 the stored 30 is
    // above the local 0 and is taken over.
    EXPECT_EQ(game.mProgress[5], 90.0f);
    EXPECT_EQ(game.mProgress[6], 30.0f);
    EXPECT_EQ(game.mReported, 0);
}

} // namespace
} // namespace qor
