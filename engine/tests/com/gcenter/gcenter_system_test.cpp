// The game-service system over its local stand-in: creator and attribute
// table, the one-request slot with its refusal texts, forwarding to the
// session with answers copied unchanged, login and its errors, cancels and
// late completions, the logged flag, sign-out notices and the users list.
#include <string>
#include <vector>

#include "gcenter_fixture.h"

#include "com/comGID.h"
#include "com/gcenter/CQueryExec_System_GCenter.h"
#include "com/gcenter/CSystem_GCenter.h"
#include "com/gcenter/CUniqueProcess.h"
#include "com/gcenter/CUser_GCenter.h"

namespace {

using namespace qor;
using namespace qor::gctest;
using com::CSystem_GCenter;
using gcsvc::EOp;
using gcsvc::TFault;

TEST(GCenterCreator, AttributeTableAsWritten)
{
    const char* const types[] = {"RequestLeaderboard",
                                 "ReportScore",
                                 "ReportAchivementProgress",
                                 "RequestAchievementProgress",
                                 "Login",
                                 "Logout",
                                 "CreateAccount",
                                 "Diconnect",
                                 "RequestFriends"};
    ASSERT_EQ(std::size(types), std::size(com::sAtributes_GCenter));
    for (std::size_t i = 0; i < std::size(types); ++i) {
        EXPECT_STREQ(com::sAtributes_GCenter[i].mType, types[i]);
        EXPECT_EQ(com::sAtributes_GCenter[i].mReserved, 0);
    }
}

class GCenterCreatorTest : public GCenterTest {};

TEST_F(GCenterCreatorTest, AttributesByTypeAndCase)
{
    using A = comSystem::eAtributes;
    struct TCase {
        const char* mType;
        A mAttribute;
        bool mAnswer;
    };
    const TCase cases[] = {
        {"RequestLeaderboard", comSystem::eNeedLogin, true},
        {"RequestLeaderboard", comSystem::eCanQueryOffLine, true},
        {"RequestLeaderboard", comSystem::eCanReportOffLine, false},
        {"ReportScore", comSystem::eCanReportOffLine, true},
        {"reportachivementprogress", comSystem::eCanReportOffLine, true},
        {"RequestAchievementProgress", comSystem::eCanQueryOffLine, true},
        {"login", comSystem::eNeedLogin, true},
        {"LOGIN", comSystem::eNeedLogin, true},
        {"Login", comSystem::eOwnServer, false},
        {"Login", comSystem::eNeedLoginName, false},
        {"Logout", comSystem::eNeedLogin, false},
        {"Disconnect", comSystem::eNeedLogin, false}, // the table spells it "Diconnect"
        {"RequestFriends", comSystem::eNeedLogin, true},
        {"RequestFriends", comSystem::eCanQueryOffLine, false},
        {"ChangeAccountInfo", comSystem::eNeedLogin, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(comSystem::GetAtribute(com::gid_GCenter, c.mAttribute, HStr(c.mType)), c.mAnswer)
            << c.mType << " " << int(c.mAttribute);
}

TEST_F(GCenterCreatorTest, CreatesOnlyForParametersNamingTheSystem)
{
    com::CSystemCreateParams_GCenter other(HStr("wyndell"));
    EXPECT_EQ(com::sGCenterSystemCreator.Create(&other, {}), nullptr);
    EXPECT_EQ(com::sGCenterSystemCreator.Create(nullptr, {}), nullptr);
    com::CSystemCreateParams_GCenter params;
    comSystem system;
    ASSERT_TRUE(comSystem::Create(&system, com::gid_GCenter, &params, {}));
    EXPECT_TRUE(SameText(system.Name(), "GCenter"));
    EXPECT_TRUE(system.IsConnected());
    EXPECT_FALSE(system.IsLogged());
    EXPECT_TRUE(system.Session().IsOk());
    EXPECT_TRUE(SameText(system.Session().SystemName(), "GCenter"));
}

TEST_F(GCenterSystemTest, ConnectAndDisconnectSucceedAtOnceAndLeaveTheSystemLoggedOut)
{
    for (const char* type : {"connect", "Disconnect", "connect"}) {
        const comQuery q = Make(type);
        Pump(q);
        EXPECT_TRUE(q.IsFinished()) << type;
        EXPECT_TRUE(Answer(q).mOk) << type;
        EXPECT_FALSE(mSystem.IsLogged());
        EXPECT_TRUE(mSystem.IsConnected());
    }
    EXPECT_EQ(mAnswered.size(), 3u);
}

TEST_F(GCenterSystemTest, LoginAnswersWithThePlayerAndLogsIn)
{
    const comQuery q = Run("Login");
    bool ok = false;
    HStr id;
    HStr nick;
    com::LoadLoginResponse(res::CResLock(q.Result()), &ok, &id, &nick);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(id.c_str()), LocalId());
    EXPECT_EQ(std::string(nick.c_str()), gcsvc::TGameSvcSettings().mLocalAlias);
    EXPECT_TRUE(mSystem.IsLogged());
    const comUser me = mSystem.Session().GetMyUser();
    ASSERT_TRUE(me.IsOk());
    EXPECT_EQ(std::string(me.PlayerID().c_str()), LocalId());
    EXPECT_TRUE(SameText(me.Nick(), gcsvc::TGameSvcSettings().mLocalAlias.c_str()));
    ASSERT_EQ(mAnswered.size(), 1u);
    EXPECT_EQ(mAnswered[0], q);

    // A second login of the same player refreshes the known user.
    (void)Run("login");
    EXPECT_EQ(Impl()->UserCount(), 1u);
    EXPECT_EQ(mSystem.Session().GetMyUser(), me);

    // Logout succeeds, logs the system out and leaves the session's user.
    EXPECT_TRUE(Answer(Run("logout")).mOk);
    EXPECT_FALSE(mSystem.IsLogged());
    EXPECT_EQ(mSystem.Session().GetMyUser(), me);
}

TEST_F(GCenterSystemTest, LoginErrorsFromTheService)
{
    struct TCase {
        TFault::EKind mFault;
        const char* mCode;
        const char* mText;
    };
    const TCase cases[] = {
        {TFault::eConnection, "CANT_NOT_CONNECT_COMM", "En Gcenter devolvio un error de conexion"},
        {TFault::eRefuse, "", "El usuario pulso el boton de cancel en la pantalla de login en el gcenter"},
    };
    (void)Run("login");
    const comUser before = mSystem.Session().GetMyUser();
    for (const TCase& c : cases) {
        Svc().SetFault(EOp::eAuthenticate, {c.mFault, 1});
        const comQuery q = Run("login");
        const TAnswer a = Answer(q);
        EXPECT_FALSE(a.mOk);
        EXPECT_EQ(a.mCode, c.mCode);
        EXPECT_EQ(a.mText, c.mText);
        EXPECT_FALSE(mSystem.IsLogged()) << c.mCode;
        EXPECT_EQ(mSystem.Session().GetMyUser(), before) << c.mCode;
        EXPECT_EQ(mAnswered.back(), q);
    }
}

TEST_F(GCenterSystemTest, RefusalTextsVerbatim)
{
    struct TCase {
        const char* mFirst; // in flight while the second is asked, or null
        const char* mType;
        const char* mText;
    };
    const TCase cases[] = {
        {"login", "ReportScore", "CSystem_GCenter: no puedo hacer ReportScore porque esta ocupado haciendo otra cosa"},
        {nullptr, "ChangeAccountInfo", "CSystem_GCenter: No tiene registrada una query del tipo ChangeAccountInfo"},
        {nullptr, "CreateAccount", "CSession_GCenter: No tiene registrada una query del tipo CreateAccount"},
    };
    for (const TCase& c : cases) {
        comQuery first;
        if (c.mFirst) first = Make(c.mFirst);
        const comQuery q = Make(c.mType);
        ASSERT_TRUE(q.IsOk()) << c.mType;
        Pump(q);
        const TAnswer a = Answer(q);
        EXPECT_FALSE(a.mOk) << c.mType;
        EXPECT_EQ(a.mCode, "") << c.mType;
        EXPECT_TRUE(SameText(HStr(a.mText.c_str()), c.mText)) << a.mText;
        if (first.IsOk()) {
            // The request in flight is not disturbed, and a new one is taken after it.
            Pump(first);
            EXPECT_TRUE(Answer(first).mOk);
            EXPECT_TRUE(Answer(Run("connect")).mOk);
        }
    }
}

TEST_F(GCenterSystemTest, SessionBusyAnswerIsCopiedUnchanged)
{
    Svc().SetFault(EOp::eAuthenticate, {TFault::eNone, 5});
    const comQuery direct =
        mSystem.Session().Get()
            ? static_cast<com::CSession_GCenter*>(mSystem.Session().Get())->CreateQuery(HStr("login"), nullptr, {})
            : comQuery();
    ASSERT_TRUE(direct.IsOk());
    EXPECT_TRUE(mSystem.Get()->IsBusy());
    const comQuery q = Run("login");
    const TAnswer a = Answer(q);
    EXPECT_FALSE(a.mOk);
    EXPECT_EQ(a.mCode, "");
    EXPECT_EQ(a.mText, "CSession_GCenter: no puedo hacer login porque esta ocupado haciendo otra cosa");
    // The system's own login answer never came: logged stays false, though
    // the session's login then succeeds.
    Pump(direct);
    EXPECT_TRUE(Answer(direct).mOk);
    EXPECT_FALSE(mSystem.IsLogged());
    EXPECT_TRUE(mSystem.Session().GetMyUser().IsOk());
}

TEST_F(GCenterSystemTest, ForwardingWithoutATargetAnswersInvalidProcess)
{
    comQueryMgr mgr(dtl::NewRefCounted<com::CQueryMgr>());
    vynQueueManager none;
    ASSERT_TRUE(mgr.Get()->Init(none));
    com::CQueryExecContext_SystemSendTo_GCenter noTarget;
    com::CQueryExecContext_System_GCenter ended;
    ended.mSystem = Impl();
    ASSERT_TRUE(mgr.RegistryExec(dtl::bind_method<&CSystem_GCenter::CreateQueryExec_SystemSendTo>(Impl()),
                                 HStr("RequestFriends"), &noTarget));
    ASSERT_TRUE(mgr.RegistryExec(dtl::bind_method<&CSystem_GCenter::CreateQueryExec_SystemLogin>(Impl()), HStr("login"),
                                 &ended));
    Impl()->End(); // a system without a session
    for (const char* type : {"RequestFriends", "login"}) {
        const comQuery q = mgr.CreateQuery(HStr(type), nullptr, {});
        ASSERT_TRUE(q.IsOk());
        mgr.Get()->Update();
        ASSERT_TRUE(q.IsFinished()) << type;
        const TAnswer a = Answer(q);
        EXPECT_FALSE(a.mOk) << type;
        EXPECT_EQ(a.mCode, "INVALID_PROCESS") << type;
        EXPECT_EQ(a.mText, "") << type;
    }
}

TEST_F(GCenterSystemTest, CancelBeforeAndAfterForwarding)
{
    // Before the first update nothing was forwarded: the system's executor answers.
    comQuery q = Make("login");
    q.Cancel(HStr("Quit"));
    Pump(q);
    TAnswer a = Answer(q);
    EXPECT_EQ(a.mCode, "Quit");
    EXPECT_EQ(a.mText, "Process canceled Quit");

    // After forwarding, the session's executor answers the cancel; the
    // service's later answer changes nothing.
    Svc().SetFault(EOp::eAuthenticate, {TFault::eNone, 20});
    q = Make("login");
    UntilServiceCalled();
    ASSERT_FALSE(q.IsFinished());
    q.Cancel(HStr("Back"));
    Pump(q);
    a = Answer(q);
    EXPECT_EQ(a.mCode, "Back");
    EXPECT_EQ(a.mText, "Process canceled Back");
    Frames(40);
    EXPECT_EQ(Svc().Pending(), 0u);
    EXPECT_FALSE(mSystem.Session().GetMyUser().IsOk());
    EXPECT_FALSE(mSystem.IsLogged());
    EXPECT_EQ(mAnswered.size(), 2u);
}

TEST_F(GCenterSystemTest, ALateAnswerAfterEndDoesNothing)
{
    Svc().SetFault(EOp::eAuthenticate, {TFault::eNone, 20});
    (void)Make("login");
    UntilServiceCalled();
    mSystem.End();
    Frames(40);
    EXPECT_EQ(Svc().Pending(), 0u);
    EXPECT_TRUE(mAnswered.empty());
}

TEST_F(GCenterSystemTest, ASessionKeptOutsideOutlivesItsSystemEndedMidLogin)
{
    // The system and its forwarding executor go while the login waits in the
    // session a caller still holds: the service's answer must reach neither.
    Svc().SetFault(EOp::eAuthenticate, {TFault::eNone, 20});
    const comQuery login = Make("login");
    UntilServiceCalled();
    comSession session = mSystem.Session();
    ASSERT_TRUE(session.IsOk());
    mSystem.End();
    Frames(40);
    EXPECT_EQ(Svc().Pending(), 0u);
    EXPECT_TRUE(mAnswered.empty());
    EXPECT_FALSE(login.IsFinished());
    EXPECT_FALSE(session.GetMyUser().IsOk());
    EXPECT_FALSE(session.Get()->IsInitialised());
    // Nor does a sign-out on the platform afterwards.
    Svc().SignOut();
    Frames(5);
    EXPECT_TRUE(mNotices.empty());
}

TEST_F(GCenterSystemTest, SignOutOnThePlatformReachesTheSessionObservers)
{
    (void)Run("login");
    ASSERT_TRUE(mSystem.IsLogged());
    Frames(20);
    EXPECT_TRUE(mNotices.empty()); // signing in tells nobody
    Svc().SignOut();
    Frames(20);
    EXPECT_EQ(mNotices, std::vector<std::string>{"0 Logout By Host"});
    EXPECT_FALSE(mSystem.Session().GetMyUser().IsOk());
    EXPECT_FALSE(mSystem.IsLogged());
}

TEST_F(GCenterSystemTest, LoginStatusChanges)
{
    auto* session = static_cast<com::CSession_GCenter*>(mSystem.Session().Get());
    session->CallLoginStatusChanged(false); // no user: nothing
    EXPECT_TRUE(mNotices.empty());
    (void)Run("login");
    session->CallLoginStatusChanged(true);
    EXPECT_TRUE(mNotices.empty());
    EXPECT_TRUE(mSystem.Session().GetMyUser().IsOk());
    session->CallLoginStatusChanged(false);
    session->CallLoginStatusChanged(false);
    EXPECT_EQ(mNotices, std::vector<std::string>{"0 Logout By Host"});
}

TEST_F(GCenterSystemTest, ARequestStartedFromADelegateKeepsItsOwnDelegate)
{
    comQuery second;
    int secondAnswers = 0;
    struct TNested {
        comSystem* mSystem;
        comQuery* mSecond;
        int* mCount;
        void First(const comQuery&)
        {
            *mSecond = mSystem->CreateQuery(HStr("Disconnect"), nullptr, dtl::bind_method<&TNested::Second>(this));
        }
        void Second(const comQuery&) { ++*mCount; }
    } nested{&mSystem, &second, &secondAnswers};
    const comQuery first = mSystem.CreateQuery(HStr("connect"), nullptr, dtl::bind_method<&TNested::First>(&nested));
    Pump(first);
    ASSERT_TRUE(second.IsOk());
    Pump(second);
    EXPECT_TRUE(Answer(second).mOk);
    EXPECT_EQ(secondAnswers, 1);
    EXPECT_FALSE(mSystem.Get()->IsBusy());
}

// A slot marked for a request its query manager could not make (here one
// bound to nothing) is freed at once, its delegate dropped: nothing would
// ever answer it, and the stack would stay busy for good.
TEST(GCenterProcess, ASlotForARequestThatCouldNotBeMadeIsFreed)
{
    com::CUniqueProcess stack;
    int calls = 0;
    struct TCount {
        int* mCalls;
        void On(const comQuery&) { ++*mCalls; }
    } count{&calls};
    const comQuery made = stack.Start(3, HStr("Login"), nullptr, {}, dtl::bind_method<&TCount::On>(&count));
    EXPECT_FALSE(made.IsOk());
    EXPECT_FALSE(stack.IsBusy());
    EXPECT_TRUE(stack.Current().mResultDelegate.empty());
    EXPECT_FALSE(stack.Finish(3));
    EXPECT_EQ(calls, 0);
}

TEST_F(GCenterSystemTest, UsersAreKeptInCreationOrder)
{
    comUser* a = Impl()->CreateUser(HStr("G:7"), HStr("Ann"), true);
    ASSERT_TRUE(a);
    (void)Impl()->CreateUser(HStr("G:7"), HStr("Again"), false);
    EXPECT_EQ(Impl()->UserCount(), 2u);
    comUser* found = Impl()->FindUser(HStr("G:7"));
    ASSERT_TRUE(found);
    EXPECT_TRUE(SameText(found->Nick(), "Ann"));
    Impl()->UpdateUser(found, HStr("Anna"), false);
    EXPECT_TRUE(SameText(found->Nick(), "Anna"));
    EXPECT_FALSE(found->IsYourFriend());
    EXPECT_TRUE(SameText(found->PlayerID(), "G:7"));
    Impl()->UpdateUser(nullptr, HStr("x"), true);
    EXPECT_EQ(Impl()->FindUser(HStr("G:8")), nullptr);
}

TEST_F(GCenterSystemTest, EndTwiceThenInitAgainMakesNewParts)
{
    CSystem_GCenter* system = Impl();
    com::ISession* oldSession = system->Session();
    system->End();
    system->End();
    EXPECT_EQ(system->Session(), nullptr);
    ASSERT_TRUE(system->Init(nullptr, {}));
    EXPECT_NE(system->Session(), nullptr);
    (void)oldSession;
    EXPECT_TRUE(Answer(Run("login")).mOk);
}

// The service lives as long as the process, a run's task-queue manager and
// names do not: once the last system that used it ended, it holds neither
// that run's completions nor its manager (which would otherwise be destroyed
// in a later run, after the names its queues hold were freed).
TEST_F(GCenterSystemTest, ServiceKeepsNothingOfARunOnceItsLastSystemEnded)
{
    comSystem other;
    com::CSystemCreateParams_GCenter params;
    ASSERT_TRUE(comSystem::Create(&other, com::gid_GCenter, &params, {}));
    Svc().SetFault(EOp::eAuthenticate, {TFault::eNone, 2});

    // Another system ending leaves the call in flight to its answer.
    const comQuery first = Make("login");
    UntilServiceCalled();
    other.End();
    EXPECT_EQ(Svc().Users(), 1u);
    EXPECT_GT(Svc().Pending(), 0u);
    Pump(first);
    EXPECT_TRUE(Answer(first).mOk);

    // The last one ending with a call in flight drops it and the drain task.
    const comQuery second = Make("login");
    UntilServiceCalled();
    mSystem.End();
    EXPECT_EQ(Svc().Users(), 0u);
    EXPECT_EQ(Svc().Pending(), 0u);
    vynQueueManager::SetDefault(vynQueueManager());
    EXPECT_EQ(mQueues.Get()->GetRefCount(), 1);
}

} // namespace
