// The community module's actions over a scripted community: what each sends,
// how each answer reaches the game-state machine, the notifications and the
// busy rule, cancelling, and the community's own events.
#include "community_fixture.h"

namespace {

using namespace qor;
using namespace qor::socialtest;

using TEntryPoint = void (CCommunityModule::*)();

// One action and all that its two outcomes must show. `mStep` serves twice: as the key under which
// a refusal is scripted and as the entry looked up among the sent requests.
struct TActionRow {
    TEntryPoint mEntry;
    const char* mStep; // the request the system receives
    const char* mOk;
    const char* mErrorType;
    const char* mFailureText; // with the community refusing the step without a code
};

// The spelling of each step must be the one the system receives, "reportachivementprogress"
// included, or the scripted refusal never applies. Actions are listed in lower case, as the
// fixture records them. Disconnect is the one row whose refusal carries no text.
const TActionRow kRows[] = {
    {&CCommunityModule::OnDoComLogin, "login", "docomlogin_ok", "ComNotificationType_Login_Error", "WRONG_LOGIN_PSWD"},
    {&CCommunityModule::OnDoComLogout, "logout", "docomlogout_ok", "ComNotificationType_Logout_Error",
     "CANT_LOGOUT_SESSION_SERVER"},
    {&CCommunityModule::OnDoComDisconnect, "disconnect", "docomdisconnect_ok", "ComNotificationType_Disconnect_Error",
     ""},
    {&CCommunityModule::OnDoComCreateAccount, "createaccount", "docomcreateaccount_ok",
     "ComNotificationType_CreateAccount_Error", "CANT_CREATE_USER"},
    {&CCommunityModule::OnDoComChangeAccountInfo, "changeaccountinfo", "docomchangeaccountinfo_ok",
     "ComNotificationType_ChangeAccountInfo_Error", "CANT_CHANGE_USER"},
    {&CCommunityModule::OnDoComRequestFriends, "requestfriends", "docomrequestfriends_ok",
     "ComNotificationType_RequestFriends_Error", "CANT_READ_FRIEND_LIST"},
    {&CCommunityModule::OnDoComRequestLeaderboard, "requestleaderboard", "docomrequestleaderboard_ok",
     "ComNotificationType_RequestLeaderboard_Error", "CANT_READ_RANKING_LIST"},
    {&CCommunityModule::OnDoComReportScore, "reportscore", "docomreportscore_ok",
     "ComNotificationType_ReportScore_Error", "REPORT_IMPOSIBLE_WRITE"},
    {&CCommunityModule::OnDoComRequestAchievementProgress, "requestachievementprogress",
     "docomrequestachievementprogress_ok", "ComNotificationType_RequestAchievementProgress_Error",
     "CANT_READ_ACHIEVEMENT_CONFIG"},
    {&CCommunityModule::OnDoComReportAchievementProgress, "reportachivementprogress",
     "docomreportachievementprogress_ok", "ComNotificationType_ReportAchievementProgress_Error",
     "REPORT_IMPOSIBLE_WRITE"},
};

TEST_F(SocialTest, EachActionSendsItsRequestAndAnswersOkOrItsErrorNotification)
{
    for (const TActionRow& row : kRows) {
        for (bool ok : {true, false}) {
            SCOPED_TRACE(std::string(row.mStep) + (ok ? " ok" : " refused"));
            mCreator.mOffLine = false; // no stored report or cached answer hides the failure
            // The script belongs to the fixture and outlives a round; a refusal left from the row
            // before would spoil the next success case.
            mCreator.mScript.clear();
            CCommunityModule& module = Enter();
            LogIn();
            // The index the action must pick up: the context shows 0 while the request runs and -1
            // once it has ended.
            mSettings.SetInt(HStr("Community_CurrentCommunity"), 0);
            Text("Community_LoginName", "dev1");
            // The empty second field is the missing code, so the notification falls back on the
            // row's own text. "back end said no" must turn up in the developer text instead. A
            // success needs no script entry.
            if (!ok) mCreator.mScript[row.mStep].push_back({TAnswer::eFail, "", "back end said no"});
            (module.*row.mEntry)();
            EXPECT_TRUE(module.IsBusy());
            EXPECT_EQ(module.GetContext().mCommunityIndex, 0);
            // The step leaves within the action; the answer, even one the
            // community has at once, reaches the game in a frame.
            const std::vector<std::string>& sent = mCreator.mLast->mSent;
            // Searched for rather than compared with the whole list, because other steps may go
            // out first, as "connect" does before "login" on a fresh community.
            EXPECT_NE(std::find(sent.begin(), sent.end(), row.mStep), sent.end());
            EXPECT_TRUE(mRaised.empty());
            Run();
            EXPECT_FALSE(module.IsBusy());
            EXPECT_EQ(module.GetContext().mCommunityIndex, -1);
            // Exactly one outcome per request: a success raises its ok action alone, a refusal its
            // notification alone.
            ASSERT_EQ(mRaised.size(), 1u);
            if (ok) {
                EXPECT_EQ(mRaised[0].mAction, row.mOk);
                continue;
            }
            EXPECT_EQ(mRaised[0].mAction, "docomnotification");
            EXPECT_EQ(mRaised[0].mCategory, "ComNotificationCategory_Error");
            EXPECT_EQ(mRaised[0].mType, row.mErrorType);
            EXPECT_EQ(mRaised[0].mText, row.mFailureText);
            EXPECT_NE(mRaised[0].mDeveloper.find("back end said no"), std::string::npos);
        }
    }
}

// A login from a cold start runs four steps but raises a single action. The password moves from
// the settings into the community's memory and must stay out of whatever the settings would write.
TEST_F(SocialTest, LoginCarriesTheSettingsAndLeavesNoPasswordInThem)
{
    CCommunityModule& module = Enter();
    Text("Community_LoginName", "dev1");
    Text("Community_LoginPassword", "s3cret");
    // The check that follows comes before any frame has run, so the action itself has to clear the
    // password; clearing it with the answer would be too late.
    module.OnDoComLogin();
    // Gone from the settings before anything could save them.
    EXPECT_STREQ(mSettings.GetString(HStr("Community_LoginPassword")), "");
    Run();
    EXPECT_EQ(Actions(), std::vector<std::string>{"docomlogin_ok"});
    const CCommunityModule::TCommunity* community = module.GetCommunity(0);
    EXPECT_TRUE(SameText(community->mLoginName, "dev1"));
    EXPECT_TRUE(SameText(community->mPassword, "s3cret"));
    EXPECT_TRUE(community->mConfigParamsRead);
    EXPECT_TRUE(community->mAchievementsRead);
    // The whole list in order: configuration and achievements follow the login within the same
    // action, and they set the two flags checked above.
    EXPECT_EQ(mCreator.mLast->mSent,
              (std::vector<std::string>{"connect", "login", "requestconfigparams", "requestachievements"}));
    EXPECT_EQ(mCreator.mLast->mLastLogin, "dev1/s3cret");
    EXPECT_TRUE(SameText(module.GetMyUser(0).PlayerID(), "player1"));

    // The account passwords go the same way.
    Text("Community_CreateAccount_Password", "p1");
    // Both passwords are in place before either action starts. Each action has to remove its own,
    // and the checks wait until both have ended.
    Text("Community_ChangeAccountInfo_Password", "p2");
    module.OnDoComCreateAccount();
    Run();
    module.OnDoComChangeAccountInfo();
    Run();
    EXPECT_STREQ(mSettings.GetString(HStr("Community_CreateAccount_Password")), "");
    EXPECT_STREQ(mSettings.GetString(HStr("Community_ChangeAccountInfo_Password")), "");
    // Nothing the game data would save holds a password.
    res::CUnmanagedRes store;
    ASSERT_TRUE(mSettings.GetStore().Binarize(store));
    const res::CResLock root(&store);
    // The checks above cover known keys only. Walking the top-level entries of the saved form also
    // finds a password copied under another name.
    for (unsigned i = 0; i < root.GetCount(); ++i) {
        const char* value = root.DictVal(i).AsChar("");
        for (const char* secret : {"s3cret", "p1", "p2"}) EXPECT_STRNE(value, secret);
    }
}

TEST_F(SocialTest, ALoggedInCommunitySkipsConfigurationAndAchievementsOnLaterRequests)
{
    CCommunityModule& module = Enter();
    LogIn();
    module.OnDoComRequestFriends();
    Run();
    // Compared as a whole list, so a repeated connect, login, configuration or achievements step
    // would fail the test.
    EXPECT_EQ(mCreator.mLast->mSent, std::vector<std::string>{"requestfriends"});
}

TEST_F(SocialTest, AnActionWhileBusyIsRefusedAndTheRequestInFlightStillEnds)
{
    CCommunityModule& module = Enter();
    Text("Community_LoginName", "dev1");
    // No frame runs after this call, so the login is still in flight when the loop tries the same
    // action again and then a different one.
    module.OnDoComLogin();
    for (TEntryPoint busy : {&CCommunityModule::OnDoComLogin, &CCommunityModule::OnDoComRequestAchievementProgress}) {
        mRaised.clear();
        (module.*busy)();
        // The refusal is raised inside the refused call, without waiting for a frame. Its
        // developer text is empty, since no community answered anything.
        ASSERT_EQ(mRaised.size(), 1u);
        EXPECT_EQ(mRaised[0].mType, "ComNotificationType_Invalid_Process");
        EXPECT_EQ(mRaised[0].mCategory, "ComNotificationCategory_Error");
        EXPECT_EQ(mRaised[0].mText, "INVALID_PROCESS");
        EXPECT_EQ(mRaised[0].mDeveloper, "");
    }
    mRaised.clear();
    Run();
    // The login still ends with its own ok, and only once: neither refused action replaced it or
    // was kept for later.
    EXPECT_EQ(Actions(), std::vector<std::string>{"docomlogin_ok"});
}

TEST_F(SocialTest, AnActionBeforeTheModuleIsEnteredFindsNoExecutorAndStaysIdle)
{
    const res::CUnmanagedRes config = ConfigDocument({{"wyndell"}});
    // Built directly instead of through Enter(), which is what leaves it without an executor.
    // `config` is declared first and so is destroyed after the module.
    CCommunityModule module(Deps(config));
    module.OnDoComRequestFriends();
    // The refusal must leave no half-started request: were the module busy or the index set, later
    // actions would be refused too.
    EXPECT_FALSE(module.IsBusy());
    EXPECT_EQ(module.GetContext().mCommunityIndex, -1);
    ASSERT_NE(LastNotification(), nullptr);
    EXPECT_EQ(LastNotification()->mType, "ComNotificationType_Invalid_Process");
}

TEST_F(SocialTest, AnAnswerThatIsNotTheRequestInFlightChangesNothing)
{
    CCommunityModule& module = Enter();
    // A silent step never answers, so the request stays in flight while the foreign answer is
    // delivered.
    mCreator.mScript["connect"].push_back({TAnswer::eSilent});
    Text("Community_LoginName", "dev1");
    module.OnDoComLogin();
    const comQuery inFlight = module.GetCurrentQuery();

    // A second manager makes a successful query named "login", like the action under way. Only its
    // identity differs, so a module matching answers by name would accept it.
    com::CQueryMgr other;
    vynQueueManager none;
    ASSERT_TRUE(other.Init(none));
    const comQuery stranger = other.CreateQueryGenericReturnOk(HStr("login"), nullptr, {});
    ASSERT_TRUE(stranger.IsOk());
    // Handed straight to the module's answer entry point. The current query, the community index
    // and the raised list must all stay as they were.
    module.QueryResults(stranger);
    EXPECT_TRUE(module.GetCurrentQuery() == inFlight);
    EXPECT_EQ(module.GetContext().mCommunityIndex, 0);
    EXPECT_TRUE(mRaised.empty());
}

TEST_F(SocialTest, ScoreValuesReachTheRequestAndAPieceTooLongRefusesTheReport)
{
    CCommunityModule& module = Enter();
    LogIn();
    Text("Community_ReportScore_Category", "Points");
    Text("Community_ReportScore_Values", "100;");
    module.OnDoComReportScore();
    // Taken before Run(), while the report is still the current query; its parameters show what
    // the settings text was turned into.
    const comQuery query = module.GetCurrentQuery();
    HStr category;
    dtl::vector<long long> values;
    com::LoadReportScoreParams(res::CResLock(query.Param()), nullptr, &category, &values);
    EXPECT_TRUE(SameText(category, "Points"));
    // The semicolon ends a piece: "100;" is the single value 100, with no empty second value after
    // it.
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], 100);
    Run();
    EXPECT_EQ(Actions(), std::vector<std::string>{"docomreportscore_ok"});

    mRaised.clear();
    mCreator.mLast->mSent.clear();
    // A good piece followed by one of 300 digits. The report is refused as a whole, so the valid 1
    // is not sent on its own either.
    Text("Community_ReportScore_Values", ("1;" + std::string(300, '7')).c_str());
    module.OnDoComReportScore();
    EXPECT_FALSE(module.IsBusy());
    ASSERT_EQ(mRaised.size(), 1u);
    EXPECT_EQ(mRaised[0].mType, "ComNotificationType_Invalid_Process");
    // Frames run after the refusal to show that nothing was queued: the list of sent requests
    // stays empty.
    Run();
    EXPECT_TRUE(mCreator.mLast->mSent.empty());
}

TEST_F(SocialTest, CancelIsNothingWhileIdleAndEndsTheRequestWithItsErrorWhileBusy)
{
    CCommunityModule& module = Enter();
    // With no request in flight a cancel raises neither an error nor a notification.
    module.OnDoComCancel();
    EXPECT_TRUE(mRaised.empty());

    // Connect never answers, so the login is sure to be still running after the two frames below.
    mCreator.mScript["connect"].push_back({TAnswer::eSilent});
    Text("Community_LoginName", "dev1");
    module.OnDoComLogin();
    Frame();
    Frame();
    module.OnDoComCancel();
    // Cancelling only marks the request; it ends in a later frame, so a caller must not start the
    // next action right after OnDoComCancel.
    EXPECT_TRUE(module.IsBusy());
    Run();
    EXPECT_FALSE(module.IsBusy());
    ASSERT_NE(LastNotification(), nullptr);
    // The error type is that of the cancelled action, not Invalid_Process; only the text tells a
    // cancel from a refusal by the community.
    EXPECT_EQ(LastNotification()->mType, "ComNotificationType_Login_Error");
    EXPECT_EQ(LastNotification()->mText, "CANCELED_BY_USER");
}

TEST_F(SocialTest, LogoutAndDisconnectLogTheStoresOutWhateverTheAnswer)
{
    struct TCase {
        TEntryPoint entry;
        const char* step;
        bool ok;
        bool forgetsLogin;
        const char* raised;
    };
    // Logout forgets the login name and disconnect keeps it, both whether the step succeeds or
    // fails. The answer decides only which action is raised.
    const TCase cases[] = {
        {&CCommunityModule::OnDoComLogout, "logout", true, true, "docomlogout_ok"},
        {&CCommunityModule::OnDoComLogout, "logout", false, true, "docomnotification"},
        {&CCommunityModule::OnDoComDisconnect, "disconnect", true, false, "docomdisconnect_ok"},
        {&CCommunityModule::OnDoComDisconnect, "disconnect", false, false, "docomnotification"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.step) + (c.ok ? " ok" : " refused"));
        mCreator.mScript.clear();
        CCommunityModule& module = Enter();
        LogIn();
        CCommunityModule::TCommunity* community = module.GetCommunity(0);
        // The store must have a user to begin with, or the check after Run() would pass without
        // showing anything.
        ASSERT_TRUE(community->mReportOffLine->GetUser().IsOk());
        if (!c.ok) mCreator.mScript[c.step].push_back({TAnswer::eFail, "", ""});
        (module.*c.entry)();
        Run();
        EXPECT_EQ(community->mLoginName.IsEmpty(), c.forgetsLogin);
        EXPECT_FALSE(community->mReportOffLine->GetUser().IsOk());
        EXPECT_EQ(Actions(), std::vector<std::string>{c.raised});
    }
}

// Creating an account connects but does not log in. The community keeps the new name and password,
// and the first request that needs a player uses them to log in.
TEST_F(SocialTest, ANewAccountNeedsNoLoginAndItsCredentialsServeTheNextLogin)
{
    CCommunityModule& module = Enter();
    Text("Community_CreateAccount_Login", "device-7");
    Text("Community_CreateAccount_Nick", "Ice");
    Text("Community_CreateAccount_Password", "install-secret");
    module.OnDoComCreateAccount();
    Run();
    EXPECT_EQ(Actions(), std::vector<std::string>{"docomcreateaccount_ok"});
    EXPECT_EQ(mCreator.mLast->mSent, (std::vector<std::string>{"connect", "createaccount"}));
    const CCommunityModule::TCommunity* community = module.GetCommunity(0);
    EXPECT_TRUE(SameText(community->mLoginName, "device-7"));
    EXPECT_TRUE(SameText(community->mPassword, "install-secret"));

    // A request that needs a player logs in with them, though the settings
    // no longer hold the password.
    mCreator.mLast->mSent.clear();
    // The connection from the account's creation still stands, so the next list starts at "login"
    // and has no second "connect".
    mRaised.clear();
    module.OnDoComRequestFriends();
    Run();
    EXPECT_EQ(Actions(), std::vector<std::string>{"docomrequestfriends_ok"});
    EXPECT_EQ(mCreator.mLast->mSent,
              (std::vector<std::string>{"login", "requestconfigparams", "requestachievements", "requestfriends"}));
    // Shows that the kept credentials were the ones used: the login settings were never filled in
    // this test.
    EXPECT_EQ(mCreator.mLast->mLastLogin, "device-7/install-secret");
}

TEST_F(SocialTest, ReadsKeepTheLeaderboardAndTheProgressOfTheCommunity)
{
    CCommunityModule& module = Enter();
    LogIn();
    module.OnDoComRequestLeaderboard();
    Run();
    EXPECT_TRUE(module.GetCommunity(0)->mLeaderboard.IsOk());
    // Marks the kept leaderboard as the community's live answer rather than one from the offline
    // store.
    EXPECT_FALSE(module.GetCommunity(0)->mLeaderboard.IsOffLine());
    module.OnDoComRequestAchievementProgress();
    Run();
    EXPECT_TRUE(module.GetCommunity(0)->mAchievementProgress.IsOk());
    // The raised list is not cleared between the two requests, so it holds both outcomes in order.
    EXPECT_EQ(Actions(),
              (std::vector<std::string>{"docomrequestleaderboard_ok", "docomrequestachievementprogress_ok"}));
}

TEST_F(SocialTest, ALostConnectionAndALogoutByTheHostBecomeInfoNotifications)
{
    CCommunityModule& module = Enter();
    LogIn();
    CCommunityModule::TCommunity* community = module.GetCommunity(0);
    // An event of the system's own, with no request behind it. It is raised during the call,
    // without a frame, and leaves the module idle.
    community->mSystem.Get()->NotifyResult(comSystem::eConnectionLost, HStr("COMM_CONNECTION_ERROR"));
    ASSERT_EQ(mRaised.size(), 1u);
    EXPECT_EQ(mRaised[0].mCategory, "ComNotificationCategory_Info");
    EXPECT_EQ(mRaised[0].mType, "ComNotificationType_ConexionError");
    EXPECT_EQ(mRaised[0].mText, "COMM_CONNECTION_ERROR");
    EXPECT_FALSE(module.IsBusy());

    mRaised.clear();
    // This one comes from the session rather than the system. Besides notifying, it logs the
    // offline report store out, as a logout the player asked for does.
    community->mSystem.Session().Get()->NotifyResult(comSession::eLogoutByHost, HStr("Logout By Host"));
    ASSERT_EQ(mRaised.size(), 1u);
    EXPECT_EQ(mRaised[0].mType, "ComNotificationType_LogoutByHost");
    EXPECT_EQ(mRaised[0].mText, "Logout By Host");
    EXPECT_FALSE(community->mReportOffLine->GetUser().IsOk());
}

TEST_F(SocialTest, SwitchTriggersRaiseTheNotificationsNamesOrNotImplemented)
{
    CCommunityModule& module = Enter();
    // The reference is used before "Shown" is added, so the test does not depend on whether adding
    // a state moves the earlier ones.
    CGameStates::TState& idle = mStates.AddState(HStr("Idle"));
    (void)idle.mActions.push_back(CGameStates::TAction{HStr("ComNotificationCategory_Info"), HStr("Shown")});
    (void)mStates.AddState(HStr("Shown"));
    ASSERT_TRUE(mStates.SetState(HStr("Idle")));
    // Entering the state may itself raise actions; the comparisons below must see only those of
    // the switches.
    mRaised.clear();

    Text("Community_NotificationCategory", "ComNotificationCategory_Info");
    Text("Community_NotificationType", "ComNotificationType_ConexionError");
    // The setting's text becomes the action's name. "Idle" maps it, so the machine moves to
    // "Shown" and no fallback follows.
    module.OnDoComSwitchNotificationCategory();
    EXPECT_EQ(Actions(), std::vector<std::string>{"comnotificationcategory_info"});
    EXPECT_TRUE(SameText(mStates.GetCurrentStateName(), "Shown"));
    mRaised.clear();
    // "Shown" maps no action, so the name is raised first and the fallback for an unhandled type
    // right after it.
    module.OnDoComSwitchNotificationType();
    EXPECT_EQ(Actions(),
              (std::vector<std::string>{"comnotificationtype_conexionerror", "comnotificationtypenotimplemented"}));
    mRaised.clear();
    module.OnDoComSwitchNotificationCategory(); // "Shown" maps nothing
    EXPECT_EQ(Actions(),
              (std::vector<std::string>{"comnotificationcategory_info", "comnotificationcategorynotimplemented"}));
}

TEST_F(SocialTest, AnActionStartedFromInsideAnAnswerIsKept)
{
    CCommunityModule& module = Enter();
    LogIn();
    bool started = false;
    // A listener that starts a second action while the first one's ok is still being raised. The
    // flag limits it to one start, however many actions follow.
    struct TChain {
        CCommunityModule* module;
        bool* started;
        bool OnAction(const CGameStates::HStrNS& action)
        {
            if (!*started && action == CGameStates::HStrNS("DoComRequestFriends_Ok")) {
                *started = true;
                // For this to be accepted, the module must have let go of the finished request
                // before raising its ok; otherwise the busy rule would refuse it. On return it
                // must not clear the request started here.
                module->OnDoComRequestLeaderboard();
            }
            return false;
        }
    } chain{&module, &started};
    // The binding holds the address of the local `chain`, while the state machine belongs to the
    // fixture and lives longer. It has to be unregistered before the test returns.
    mStates.RegisterActionListener(dtl::bind_method<&TChain::OnAction>(&chain));
    module.OnDoComRequestFriends();
    Run();
    EXPECT_TRUE(started);
    EXPECT_FALSE(module.IsBusy());
    // Both outcomes in order, with no Invalid_Process notification between them.
    EXPECT_EQ(Actions(), (std::vector<std::string>{"docomrequestfriends_ok", "docomrequestleaderboard_ok"}));
    mStates.UnregisterActionListener(dtl::bind_method<&TChain::OnAction>(&chain));
}

} // namespace
