// The all-communities process over a scripted community: the code and the
// developer text each failing step leaves (texts joined with "." as the
// steps add them), the offline fall-back and the cache, and the time limit.
#include "community_fixture.h"

#include "vyn/net/msg/vynNetTimeOutTask.h"

namespace {

using namespace qor;
using namespace qor::socialtest;

// Runs the community module's entry points against a back end whose answers are scripted per query
// name, and checks what each run leaves behind. Tests queue answers in mCreator.mScript, set the
// module's inputs as settings, then start an action. RunAction carries one action from busy to
// idle and unpacks its result into the fixture's fields, so those fields describe the latest run
// only. The two time limit tests advance the frames themselves, because they must look at the
// module while it is still waiting.
class ProcessTest : public SocialTest {
protected:
    // Runs one action to its end; the request's final result.
    void RunAction(void (CCommunityModule::*entry)())
    {
        (mModule.get()->*entry)();
        // An ASSERT in this helper returns from the helper only; the calling test goes on with
        // whatever the fields held before.
        ASSERT_TRUE(mModule->IsBusy());
        // Taken while the action is still running, and kept as a member so that tests can also
        // read the query's date and offline mark afterwards.
        mQuery = mModule->GetCurrentQuery();
        Run();
        ASSERT_FALSE(mModule->IsBusy());
        ASSERT_TRUE(mQuery.IsFinished());
        com::LoadGenericResponse(res::CResLock(mQuery.Result()), &mOk, &mCode, &mDeveloper);
    }
    comQuery mQuery;
    bool mOk = false;
    HStr mCode;
    HStr mDeveloper;
};

TEST_F(ProcessTest, EachFailingStepLeavesItsCodeAndItsDeveloperText)
{
    struct TCase {
        const char* name;
        // Without a session the friends request stops at NEED_LOGIN_NAME, so the two rows that
        // make the request itself fail need a login first.
        bool logInFirst;
        int index;
        std::function<void(CScriptCreator&)> arrange;
        void (CCommunityModule::*entry)();
        const char* code;
        const char* developer;
    };
    const auto friends = &CCommunityModule::OnDoComRequestFriends;
    const TCase cases[] = {
        {"index past the list", false, 5, [](CScriptCreator&) {}, friends, "INVALID_PROCESS",
         ".el parametro Community_CurrentCommunity no esta bien inicializado vale 5"},
        {"index -1", false, -1, [](CScriptCreator&) {}, friends, "INVALID_PROCESS",
         ".el parametro Community_CurrentCommunity no esta bien inicializado vale -1"},
        {"creator fails", false, 0, [](CScriptCreator& c) { c.mFail = true; }, friends, "CANT_CREATE_COMM",
         ".No puedo crear la comunidad del tipo wyndell "},
        {"connect refused", false, 0, [](CScriptCreator& c) { c.mScript["connect"].push_back({TAnswer::eRefuse}); },
         friends, "CANT_NOT_CONNECT_COMM", ".ComSystem no pudo crear una query del tipo connect"},
        {"connect fails", false, 0, [](CScriptCreator& c) { c.mScript["connect"].push_back({TAnswer::eFail}); },
         friends, "CANT_NOT_CONNECT_COMM", "..No puedo conectar con la comunidad del tipo wyndell"},
        {"no login name", false, 0, [](CScriptCreator&) {}, friends, "NEED_LOGIN_NAME",
         ".Quiero hacer login en la comunidad wyndell pero no tengo el loginname "},
        {"login refused", false, 0,
         [](CScriptCreator& c) {
             // The second value is the answer's code and the third its text. With the code empty,
             // the process supplies WRONG_LOGIN_PSWD, and the text turns up twice in the expected
             // result.
             c.mScript["login"].push_back({TAnswer::eFail, "", "bad pw"});
         },
         &CCommunityModule::OnDoComLogin, "WRONG_LOGIN_PSWD", ".bad pw.bad pw.El login dio error"},
        {"login refused with a code of its own", false, 0,
         [](CScriptCreator& c) {
             // A code given by the answer replaces the process's own, so LOCKED comes out instead
             // of WRONG_LOGIN_PSWD.
             c.mScript["login"].push_back({TAnswer::eFail, "LOCKED", ""});
         },
         &CCommunityModule::OnDoComLogin, "LOCKED", "..El login dio error"},
        {"configuration fails", false, 0,
         [](CScriptCreator& c) { c.mScript["requestconfigparams"].push_back({TAnswer::eFail}); },
         &CCommunityModule::OnDoComLogin, "CANT_READ_RANKING_CONFIG",
         "..Error al leer la configuracion de los leaderborad"},
        {"achievements fail", false, 0,
         [](CScriptCreator& c) { c.mScript["requestachievements"].push_back({TAnswer::eFail}); },
         &CCommunityModule::OnDoComLogin, "CANT_READ_ACHIEVEMENT_CONFIG",
         "..Error al leer la configuracion de los achievements"},
        {"request refused", true, 0,
         [](CScriptCreator& c) { c.mScript["requestfriends"].push_back({TAnswer::eRefuse}); }, friends,
         "INVALID_PROCESS", ".ComSystem no pudo crear una query del tipo RequestFriends"},
        {"request fails", true, 0, [](CScriptCreator& c) { c.mScript["requestfriends"].push_back({TAnswer::eFail}); },
         friends, "", "..La query del tipo RequestFriends devolvio error"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The creator is shared by the rows, so leftovers of the previous row must go before Enter
        // and LogIn run, or they could fail the preparation.
        mCreator.mScript.clear();
        mCreator.mFail = false;
        Enter();
        if (c.logInFirst) LogIn();
        // Arranged after the preparation, so the failure meets the action under test. The failing
        // creator still takes effect here, which shows that the community is created by the action
        // and not by Enter.
        c.arrange(mCreator);
        mSettings.SetInt(HStr("Community_CurrentCommunity"), c.index);
        // Login rows need a name to get as far as their scripted answer. The others get an
        // explicit blank, as settings outlive a row; the connect rows still fail as expected
        // because connecting comes before the name is checked.
        if (c.entry == &CCommunityModule::OnDoComLogin)
            Text("Community_LoginName", "dev1");
        else
            Text("Community_LoginName", "");
        RunAction(c.entry);
        EXPECT_FALSE(mOk);
        EXPECT_STREQ(mCode.c_str(), c.code);
        EXPECT_STREQ(mDeveloper.c_str(), c.developer);
        // The notification carries the same developer text.
        ASSERT_NE(LastNotification(), nullptr);
        EXPECT_EQ(LastNotification()->mDeveloper, c.developer);
        // Dropped so that the next row is judged on its own notification.
        mRaised.clear();
    }
}

TEST_F(ProcessTest, AFailedReportIsStoredForTheNextLoginOrLostWhenNobodyEverLoggedIn)
{
    // Nobody ever logged in: nothing can own the report.
    Enter();
    // The login step fails first and leaves its text, then the report step adds a second text and
    // replaces NEED_LOGIN_NAME with its own code.
    RunAction(&CCommunityModule::OnDoComReportScore);
    EXPECT_STREQ(mCode.c_str(), "NEED_BE_LOGGED_SOMETIME");
    EXPECT_STREQ(mDeveloper.c_str(),
                 ".Quiero hacer login en la comunidad wyndell pero no tengo el loginname .Como nunca hiciste login no "
                 "se a quien perteneces este report y no pudeo grabarlo, este report se perdera");

    // This login gives later reports an owner, which is what turns a lost report into a stored
    // one.
    LogIn();
    mCreator.mScript["reportscore"].push_back({TAnswer::eFail});
    Text("Community_ReportScore_Category", "Points");
    Text("Community_ReportScore_Values", "1500");
    RunAction(&CCommunityModule::OnDoComReportScore);
    EXPECT_STREQ(mCode.c_str(), "REPORT_NEXT_TIME");
    EXPECT_STREQ(mDeveloper.c_str(), "..La query del tipo ReportScore devolvio error.La proxima vez que hagas login "
                                     "la comunidad lo grabara automaticamente");
    ASSERT_NE(LastNotification(), nullptr);
    EXPECT_EQ(LastNotification()->mType, "ComNotificationType_ReportScore_Error");
    EXPECT_EQ(LastNotification()->mText, "REPORT_NEXT_TIME");
    com::CReportOffLine* store = mModule->GetCommunity(0)->mReportOffLine;
    // Loaded from disk before counting, so the file is what gets checked. Two reports failed in
    // this test, but only the one with an owner is pending.
    EXPECT_TRUE(store->LoadReportsFromDisk());
    EXPECT_EQ(store->PendingCount(), 1u);
}

TEST_F(ProcessTest, AFailedReadIsAnsweredFromTheAnswerCachedUnderTheModulesOwnRequest)
{
    Enter();
    LogIn();
    Text("Community_LeaderboardCategory", "Points");
    mClock.SetCalendarSeconds(1700000100);
    RunAction(&CCommunityModule::OnDoComRequestLeaderboard);
    ASSERT_TRUE(mOk);
    // Copied now because the next RunAction replaces mQuery. The cached answer must carry this
    // date although the clock is moved on by 9899 seconds.
    const vyn::TDateTime stored = mQuery.DateTime();

    // The back end has gone; the same request later is served from the cache.
    mClock.SetCalendarSeconds(1700009999);
    mCreator.mScript["requestleaderboard"].push_back({TAnswer::eFail});
    mRaised.clear();
    RunAction(&CCommunityModule::OnDoComRequestLeaderboard);
    EXPECT_TRUE(mOk);
    EXPECT_TRUE(mQuery.ResultIsOffLine());
    EXPECT_TRUE(mQuery.DateTime() == stored);
    EXPECT_EQ(Actions(), std::vector<std::string>{"docomrequestleaderboard_ok"});
    EXPECT_TRUE(mModule->GetCommunity(0)->mLeaderboard.IsOffLine());

    // Another category was never cached: the failure stands.
    Text("Community_LeaderboardCategory", "Goals");
    // Unscripted requests succeed, as the first one did, so the failure has to be queued again for
    // this category.
    mCreator.mScript["requestleaderboard"].push_back({TAnswer::eFail});
    RunAction(&CCommunityModule::OnDoComRequestLeaderboard);
    EXPECT_FALSE(mOk);
}

TEST_F(ProcessTest, TheTimeLimitHoldsWithEverySharedTimeOutSlotTaken)
{
    // The default manager is static state that outlives the test, so it is remembered here and put
    // back at the end.
    vynQueueManager previous = vynQueueManager::GetDefault();
    vynQueueManager::SetDefault(mQueues);
    std::vector<vynNetInt64> taken;
    for (int i = 0; i < MAX_TIMEOUT_TASKS; ++i) taken.push_back(vynNetTimeOut_Start(TTimeOutDelegate(), 100000000u));
    // Proves that no shared slot is left, so the limit seen below cannot depend on getting one.
    EXPECT_EQ(vynNetTimeOut_BusyCount(), MAX_TIMEOUT_TASKS);

    Enter();
    mCreator.mScript["connect"].push_back({TAnswer::eSilent});
    Text("Community_LoginName", "dev1");
    mModule->OnDoComLogin();
    mQuery = mModule->GetCurrentQuery();
    // 299 frames of 100 ms make 29900 ms with the module still busy. The next loop adds at most
    // 1000 ms, so the limit must strike by 30900 ms.
    for (int ms = 0; ms < 29900; ms += 100) Frame(100);
    EXPECT_TRUE(mModule->IsBusy());
    for (int frame = 0; frame < 10 && mModule->IsBusy(); ++frame) Frame(100);
    EXPECT_FALSE(mModule->IsBusy());
    ASSERT_NE(LastNotification(), nullptr);
    EXPECT_EQ(LastNotification()->mType, "ComNotificationType_Login_Error");
    EXPECT_EQ(LastNotification()->mText, "TIME_OUT");

    // The slots are shared too; they are released and a frame is run while the test's queues are
    // still the default.
    for (const vynNetInt64& id : taken) vynNetTimeOut_Cancel(id);
    Frame();
    (void)InitTimeOutTaskState();
    vynQueueManager::SetDefault(previous);
}

TEST_F(ProcessTest, ACancelledStepThatNeverAnswersIsGivenUpAtTheLimit)
{
    Enter();
    // Unlike a merely silent answer, this one also ignores the cancel, so only the time limit can
    // end the step.
    mCreator.mScript["connect"].push_back({TAnswer::eDeaf});
    Text("Community_LoginName", "dev1");
    mModule->OnDoComLogin();
    for (int frame = 0; frame < 10; ++frame) Frame(100); // up to the connect step
    // Makes sure the cancel arrives while connect is the step in flight.
    ASSERT_EQ(mCreator.mLast->mSent, std::vector<std::string>{"connect"});
    mModule->OnDoComCancel();
    // Starts at 1000 for the ten frames already run; 56 frames of 500 ms then bring the total to
    // 29000 ms, with the module still waiting.
    for (int ms = 1000; ms < 29000; ms += 500) Frame(500);
    EXPECT_TRUE(mModule->IsBusy());
    for (int frame = 0; frame < 10 && mModule->IsBusy(); ++frame) Frame(500);
    EXPECT_FALSE(mModule->IsBusy());
    ASSERT_NE(LastNotification(), nullptr);
    // The limit ends the step, yet the reported reason stays the user's cancel and not TIME_OUT.
    EXPECT_EQ(LastNotification()->mText, "CANCELED_BY_USER");
}

} // namespace
