// The own back end's system end to end over the in-memory pipe: a test
// server on a listener connection answers the three messages, and the
// system, its session, managers and executors are driven through the
// community handle. Also the creator's attribute table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../net/PipeNet.h"
#include "com/ComParams.h"
#include "com/IAchievementMgr.h"
#include "com/ILeaderboardMgr.h"
#include "com/wyndell/CAchievementMgr_wyndell.h"
#include "com/wyndell/CFriends_wyndell.h"
#include "com/wyndell/CLeaderboardMgr_wyndell.h"
#include "com/wyndell/CSession_wyndell.h"
#include "com/wyndell/CSystem_wyndell.h"
#include "com_fixture.h"
#include "vyn/net/msg/NetMsgLog.h"
#include "wyndell_doubles.h"

namespace {

using namespace qor;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;
using qor::com::CSystem_wyndell;

// The test server listens here, and kPort + 1 serves as a port without a listener. The number is
// also written out as Port(7300) in an expected text of the connect test, so the two must be
// changed together.
constexpr std::uint16_t kPort = 7300;

// Types are compared in lower case because an interned name may come back in another spelling than
// the one a test used. The cast to unsigned char is needed: std::tolower is undefined for negative
// values, which a plain char can hold.
std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The server's side: every request message is recorded; an answer is
// written by the script of its type (lower-case) unless the server holds.
class CTestServer {
public:
    // A request as the server read it, together with the client and descriptor needed to answer it
    // later. mId stays -1 when the message has no integer id. mHasParams tells a missing "Params"
    // apart from the empty mParams it would leave.
    struct TRequest {
        std::string mMsg, mType;
        int mId = -1;
        res::CUnmanagedRes mParams;
        bool mHasParams = false;
        vynNetConnection mClient;
        vynNetMsgDesc mDesc;
    };
    using TScript = std::function<void(res::EditResRef&)>;

    // Opens the listener and registers the three messages on it, all leading to OnRequest. It can
    // be called again after Stop, as the test of the lost connection does; false means that the
    // listener could not be made.
    bool Start()
    {
        if (!vynNetConnection_CreateLocalListener(&mListener, kPort,
                                                  vynNetConnection::TResultDelegate(this, &CTestServer::OnResult)))
            return false;
        for (const char* name : {"MsgQuerySession", "MsgQueryLeaderboard", "MsgQueryAchievement"}) {
            const vynNetMsgDesc d = mListener.AddMsg(HStr(name), dtl::TypeId<res::CRes>(), vynNetMsgVariableSize);
            d.AddResponse(vynNetMsgDesc::TResponse(this, &CTestServer::OnRequest));
        }
        return true;
    }
    void OnResult(vynNetConnection&, vynNetConnection& client, vynNetConnection::EResult r)
    {
        if (r == vynNetConnection::ClientConnected) mClients.push_back(client);
    }
    // Reads the payload, records the request and, unless mHold is set, answers it at once. With
    // mHold the request stays in mRequests until the test passes it to Answer itself.
    void OnRequest(vynNetResponseParams* p)
    {
        TRequest r;
        r.mMsg = p->mDesc.MsgStrId().c_str();
        res::CUnmanagedRes payload;
        // A payload that is no resource is dropped without a record, so tests count readable
        // requests only.
        if (!p->mPayload.LoadRes(&payload)) return;
        const res::CResLock root(&payload);
        r.mId = root(com::wyn::gid_Id).AsInt(-1);
        r.mType = Lower(root(com::gid_Type).AsStrId(HStr()).c_str());
        r.mHasParams = !root(com::gid_Params).IsEmpty();
        r.mParams = res::CUnmanagedRes(root(com::gid_Params));
        r.mClient = p->mConnection;
        // The descriptor is looked up on the client's own connection by the id of the message
        // received, so the answer goes back under the same message as its request.
        r.mDesc = p->mConnection.GetMsg(p->mDesc.MsgId());
        mRequests.push_back(r);
        if (!mHold) Answer(mRequests.back());
    }
    // Sends an answer with the id of the request and a result filled by the script of its type. A
    // type without a script gets a generic success, which is how logout, ReportScore and
    // CreateAccount succeed here.
    void Answer(const TRequest& r)
    {
        const auto script = mScripts.find(r.mType);
        vynNetData answer = comtest::Answer(r.mId, [&](res::EditResRef& result) {
            if (script != mScripts.end())
                script->second(result);
            else
                com::CreateGenericResponse(&result, true, {}, {});
        });
        vynNetConnection client = r.mClient;
        (void)client.Send(r.mDesc, answer, 0);
    }
    int Count(const char* type) const
    {
        int n = 0;
        for (const TRequest& r : mRequests) n += r.mType == Lower(type);
        return n;
    }
    // Searches from the newest request backwards; null when there is none of the type. The pointer
    // leads into mRequests, so it must not be used after another request has been recorded or
    // after Stop.
    const TRequest* Last(const char* type) const
    {
        for (auto it = mRequests.rbegin(); it != mRequests.rend(); ++it)
            if (it->mType == Lower(type)) return &*it;
        return nullptr;
    }
    // Drops the clients, the recorded requests (which hold client handles too) and the listener,
    // which a connected system sees as the loss of its connection. Scripts and mHold are kept for
    // a later Start.
    void Stop()
    {
        mClients.clear();
        mRequests.clear();
        mListener.Reset();
    }

    vynNetConnection mListener;
    std::vector<vynNetConnection> mClients;
    std::vector<TRequest> mRequests;
    // The keys must be in lower case, because mType is lower-cased before the lookup; a key such
    // as "Login" would never be found.
    std::map<std::string, TScript> mScripts;
    // Looked at when a request arrives. Clearing it does not answer what was held before; that
    // takes a call of Answer.
    bool mHold = false;
};

// A finished request's generic answer.
struct TAnswer {
    bool ok = false;
    std::string code, text;
};
// Usable on the login and list answers as well, since they carry the success flag of a generic
// answer.
TAnswer Generic(const comQuery& q)
{
    TAnswer a;
    HStr code, text;
    com::LoadGenericResponse(res::CResLock(q.Result()), &a.ok, &code, &text);
    a.code = code.c_str();
    a.text = text.c_str();
    return a;
}

// Runs a real system against CTestServer over the in-memory pipe. Requests go through Ask or Run,
// their callbacks collect in `done`, and what the system tells its owner by itself collects in
// `notified`. Frames moves both ends, and the tests mostly wait with PumpUntil because an answer
// takes several frames.
class WyndellSystem : public qortest::CPipeNetLoop {
public:
    void SetUp() override
    {
        CPipeNetLoop::SetUp();
        ASSERT_TRUE(server.Start());
        server.mScripts["login"] = [this](res::EditResRef& r) {
            com::CreateLoginResponse(&r, loginOk, HStr(playerId.c_str()), HStr(nick.c_str()));
        };
        server.mScripts["requestconfigparams"] = [](res::EditResRef& r) {
            res::EditResRef list = r.GetBase()->Create(res::eArray);
            com::CreateCategorieRes(&r, &list, HStr("Goals"), HStr("Most goals"));
            com::CreateCategorieRes(&r, &list, HStr("Saves"), HStr("Most saves"));
            com::CreateCategoriesResponse(&r, true, list);
        };
        server.mScripts["requestachievements"] = [](res::EditResRef& r) {
            res::EditResRef list = r.GetBase()->Create(res::eArray);
            com::CreateAchievementRes(&r, &list, HStr("HatTrick"), HStr("Hat trick"), HStr("hat.png"), HStr("done"),
                                      HStr("not yet"), 30, false);
            res::EditResRef bare = r.GetBase()->Create(res::eDict); // no "MaxPointsAch"
            (void)bare.AddPair(static_cast<const HStr&>(com::gid_IdAchievement), res::StrData("Shutout"));
            (void)list.Add(bare);
            com::CreateRequestAchievementsResponse(&r, true, list);
        };
        // Makes the system only; no connection exists until a test runs the "connect" request.
        MakeSystem("pipe", kPort);
    }
    void TearDown() override
    {
        // The system goes before the server, so that stopping the server is not seen by it as a
        // lost connection. The frames after that let both ends close while the loop still runs.
        system.End();
        server.Stop();
        Frames(3);
        CPipeNetLoop::TearDown();
    }
    // Ends the system there was, so a test can call it repeatedly with other settings. References
    // got from Impl() before the call are then no longer good.
    void MakeSystem(const char* ip, int port)
    {
        system.End();
        com::CSystemCreateParams_wyndell params;
        params.mServerIp = HStr(ip);
        params.mServerPort = port;
        ASSERT_TRUE(comSystem::Create(&system, com::gid_wyndell, &params,
                                      comSystem::TResultDelegate(this, &WyndellSystem::OnSystem)));
    }
    // An empty `notified` means that the owner was told nothing; several tests rely on this to
    // show that no loss was reported.
    void OnSystem(comSystem&, comSystem::EResult r, const HStr& code) { notified.push_back({r, code.c_str()}); }
    void OnDone(const comQuery& q) { done.push_back(q); }
    // Whether q is the last request whose caller heard of it.
    bool Answered(const comQuery& q) const { return !done.empty() && done.back() == q; }
    comQuery Ask(const char* type, const res::CRes* params = nullptr)
    {
        return system.CreateQuery(HStr(type), params, com::IQueryExec::TResultDelegate(this, &WyndellSystem::OnDone));
    }
    // Runs a request to its end; its answer.
    TAnswer Run(const char* type, const res::CRes* params = nullptr, comQuery* out = nullptr)
    {
        // Waits for the next callback of whatever request, not for this one by name. If another
        // request is still in flight, the server has to be holding it, or its callback could end
        // the wait before this request has its result.
        const size_t before = done.size();
        const comQuery q = Ask(type, params);
        EXPECT_TRUE(q.IsOk()) << type;
        EXPECT_TRUE(PumpUntil([&] { return done.size() > before; })) << type;
        if (out) *out = q;
        return Generic(q);
    }
    // The cast holds because MakeSystem creates systems of gid_wyndell and no others.
    CSystem_wyndell& Impl() { return *static_cast<CSystem_wyndell*>(system.Get()); }
    void ConnectAndLogin()
    {
        ASSERT_TRUE(Run("connect").ok);
        res::CUnmanagedRes login;
        com::CreateLoginParams(&login, HStr("device-1"), HStr("pw-1"));
        ASSERT_TRUE(Run("login", &login).ok);
    }

    CTestServer server;
    comSystem system;
    std::vector<comQuery> done;
    std::vector<std::pair<comSystem::EResult, std::string>> notified;
    // The login script reads this flag and the two strings below when a login arrives, not when it
    // is set up, so a test changes the next answer by assigning to them.
    bool loginOk = true;
    std::string playerId = "P1", nick = "Ana";
};

TEST(WyndellCreator, AnswersItsAttributeTable)
{
    // These tests have no fixture to do it, so the string manager is set up here, before the first
    // name is made.
    ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
    using A = comSystem;
    const HStr wyndell("wyndell");
    ASSERT_TRUE(comSystem::IsAvailable(wyndell));
    // Each row is an attribute, a request type and the answer expected. eNeedLogin is true for the
    // login request itself too. The last row but none of the others uses an attribute number
    // outside the names above it, which must give false.
    const struct {
        A::eAtributes attribute;
        const char* type;
        bool expected;
    } cases[] = {
        {A::eCanReportOffLine, "reportscore", true}, // any case
        {A::eCanReportOffLine, "ReportAchivementProgress", true},
        {A::eCanReportOffLine, "RequestLeaderboard", false},
        {A::eCanQueryOffLine, "RequestLeaderboard", true},
        {A::eCanQueryOffLine, "RequestAchievementProgress", true},
        {A::eCanQueryOffLine, "ReportScore", false},
        {A::eNeedLogin, "LOGIN", true},
        {A::eNeedLogin, "RequestFriends", true},
        {A::eNeedLogin, "Logout", false},
        {A::eNeedLogin, "CreateAccount", false},
        {A::eNeedLogin, "Disconnect", false},
        {A::eNeedLogin, "RequestConfigParams", false}, // not in the table
        {A::eNeedLoginName, "StartGame", true},        // every type
        {A::eOwnServer, "", true},
        {static_cast<A::eAtributes>(7), "ReportScore", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comSystem::GetAtribute(wyndell, c.attribute, HStr(c.type)), c.expected)
            << c.attribute << " " << c.type;
}

TEST(WyndellCreator, MakesNothingForParametersOfAnotherCommunity)
{
    ASSERT_TRUE(vyn::CHStrMgr::mHolder.Init());
    // Differs from the right parameters in the name it reports, and the creator has to go by that
    // name before it treats the object as its own kind.
    struct TGCenter : com::ISystemCreateParams {
        HStr SystemName() const override { return HStr("GCenter"); }
    } other;
    com::CSystemCreator_wyndell creator;
    EXPECT_EQ(creator.Create(&other, {}), nullptr);
    EXPECT_EQ(creator.Create(nullptr, {}), nullptr);
}

TEST_F(WyndellSystem, ConnectFinishesWithTheResultOfItsConfigurationAndServer)
{
    // All three fail with the same code. A missing address or a negative port is described in the
    // text with the values as they were set; a port where nobody listens leaves the text empty.
    const struct {
        const char* ip;
        int port;
        const char* text; // the developer text
    } cases[] = {
        {"", kPort,
         "No puedeo concetarme a la comunidad porque el ServerIp o el Port no estan configurados Server() Port(7300)"},
        {"pipe", -1,
         "No puedeo concetarme a la comunidad porque el ServerIp o el Port no estan configurados Server(pipe) "
         "Port(-1)"},
        {"pipe", kPort + 1, ""}, // nobody listens there
    };
    for (const auto& c : cases) {
        MakeSystem(c.ip, c.port);
        const TAnswer a = Run("Connect"); // any case reaches "connect"
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.code, "CANT_CONNECT_COMM") << c.ip << c.port;
        EXPECT_EQ(a.text, c.text);
        EXPECT_FALSE(system.IsConnected());
    }

    MakeSystem("pipe", kPort);
    const comQuery q = Ask("connect");
    // One frame is enough for the connection to be made but not for the handshake to end, so the
    // system already counts as connected while the request is still open.
    Frames(1);
    EXPECT_TRUE(system.IsConnected()) << "connected from the moment the connection is made";
    EXPECT_FALSE(q.IsFinished());
    ASSERT_TRUE(PumpUntil([&] { return Answered(q); }));
    EXPECT_TRUE(Generic(q).ok);
    EXPECT_FALSE(system.IsLogged());
    // Every service registered its message on the new connection.
    const struct {
        const com::CQueryExecContext_wyndell& context;
        const char* name;
    } services[] = {{Impl().SessionImpl()->Context(), "MsgQuerySession"},
                    {Impl().LeaderboardImpl()->Context(), "MsgQueryLeaderboard"},
                    {Impl().AchievementImpl()->Context(), "MsgQueryAchievement"}};
    // The services share the connection of the system, but each has the descriptor of its own
    // message.
    for (const auto& s : services) {
        EXPECT_EQ(s.context.mConnection, Impl().Connection());
        EXPECT_EQ(s.context.mDesc.MsgStrId(), HStr(s.name));
    }
}

TEST_F(WyndellSystem, LoginMakesOrRefreshesTheUserAndLogoutKeepsIt)
{
    ConnectAndLogin();
    // The pointer is read out completely before the next login, which adds to the server's list
    // and may move its entries.
    const CTestServer::TRequest* login = server.Last("login");
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(comtest::SameText(HStr(login->mMsg.c_str()), "MsgQuerySession"));
    HStr name, password;
    com::LoadLoginParams(res::CResLock(&login->mParams), &name, &password);
    EXPECT_EQ(name, HStr("device-1"));
    EXPECT_EQ(password, HStr("pw-1"));
    EXPECT_TRUE(system.IsLogged());
    EXPECT_EQ(system.Session().GetMyUser().PlayerID(), HStr("P1"));
    EXPECT_FALSE(system.Session().GetMyUser().IsOnline());

    // The same player id with another nick: the user already known is updated, so the count stays
    // at 1. A new id, P2 below, adds a second user and makes it the current one.
    nick = "Ana2";
    ASSERT_TRUE(Run("Login").ok);
    EXPECT_EQ(Impl().Users().size(), 1u);
    EXPECT_EQ(system.Session().GetMyUser().Nick(), HStr("Ana2"));
    playerId = "P2";
    ASSERT_TRUE(Run("login").ok);
    EXPECT_EQ(Impl().Users().size(), 2u);
    EXPECT_EQ(system.Session().GetMyUser().PlayerID(), HStr("P2"));

    // The refused login still ends the earlier logged state, but P3 is not taken over and the
    // current user remains P2.
    loginOk = false;
    playerId = "P3";
    EXPECT_FALSE(Run("login").ok);
    EXPECT_FALSE(system.IsLogged());
    EXPECT_EQ(system.Session().GetMyUser().PlayerID(), HStr("P2")) << "a failed login changes no user";

    loginOk = true;
    ASSERT_TRUE(Run("login").ok);
    ASSERT_TRUE(Run("logout").ok);
    // Logout is sent without "Params". It clears the logged flag only: P3, from the login just
    // before, is still the current user.
    EXPECT_FALSE(server.Last("logout")->mHasParams);
    EXPECT_FALSE(system.IsLogged());
    EXPECT_EQ(system.Session().GetMyUser().PlayerID(), HStr("P3"));
}

TEST_F(WyndellSystem, OneRequestInFlightAndUnknownTypesAreRefusedWithTheirTexts)
{
    ASSERT_TRUE(Run("connect").ok);
    // The held login keeps the system busy for as long as the test needs.
    server.mHold = true;
    const comQuery login = Ask("login");
    Frames(2);
    EXPECT_TRUE(system.Get()->IsBusy());
    // The refusal comes as a finished request with an empty code and a text, not as an invalid
    // handle. Run can be used here because the held login cannot call back in the meantime.
    const TAnswer busy = Run("ReportScore");
    EXPECT_FALSE(busy.ok);
    EXPECT_EQ(busy.code, "");
    EXPECT_EQ(busy.text, "CSystem_wyndell: no puedo hacer ReportScore porque esta ocupado haciendo otra cosa");
    // The session refuses too: it has the login in flight.
    const comQuery direct = Impl().SessionImpl()->CreateQuery(
        HStr("logout"), nullptr, com::IQueryExec::TResultDelegate(this, &WyndellSystem::OnDone));
    ASSERT_TRUE(PumpUntil([&] { return Answered(direct); }));
    EXPECT_EQ(Generic(direct).text, "CSession_wyndell: no puedo hacer logout porque esta ocupado haciendo otra cosa");

    // This affects later requests only, so the login held until now has to be answered by hand.
    // The count of 1 shows that the refused requests caused no second login.
    server.mHold = false;
    ASSERT_EQ(server.Count("login"), 1);
    server.Answer(*server.Last("login"));
    ASSERT_TRUE(PumpUntil([&] { return Answered(login); }));
    EXPECT_TRUE(Generic(login).ok);
    EXPECT_FALSE(system.Get()->IsBusy());

    // An unknown type is refused in the same way, and the refusal must not leave the system busy.
    const TAnswer unknown = Run("StartGame");
    EXPECT_EQ(unknown.text, "CSystem_wyndell: No tiene registrada una query del tipo StartGame");
    EXPECT_FALSE(system.Get()->IsBusy());
}

// The account requests need both a login name and a nick. The texts are compared to the letter,
// with their double space and the space at the end.
TEST_F(WyndellSystem, AccountRequestsWithoutLoginNameOrNickFailWithoutSending)
{
    ASSERT_TRUE(Run("connect").ok);
    res::CUnmanagedRes params;
    com::CreateAccountParams(&params, HStr("device-1"), HStr(), HStr("pw"));
    TAnswer a = Run("CreateAccount", &params);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.text,
              "CSession_wyndell: No puedo hacer CreateAccount  porque el Login(device-1) o el Nick() estan vacios ");
    com::ChangeAccountInfoParams(&params, HStr(), HStr("Ana"), HStr("pw"));
    a = Run("ChangeAccountInfo", &params);
    EXPECT_EQ(a.text,
              "CSession_wyndell: No puedo hacer ChangeAccountInfo  porque el Login() o el Nick(Ana) estan vacios ");
    // The list is wholly empty because the connect before it is not a message to the server
    // either.
    EXPECT_TRUE(server.mRequests.empty());

    com::CreateAccountParams(&params, HStr("device-1"), HStr("Ana"), HStr("pw"));
    EXPECT_TRUE(Run("createaccount", &params).ok);
    EXPECT_EQ(server.Count("CreateAccount"), 1);
}

TEST_F(WyndellSystem, LeaderboardRequestsAreCheckedAgainstTheKnownSelectors)
{
    ASSERT_TRUE(Run("connect").ok);
    comLeaderboardMgr boards = system.LeaderboardMgr();
    res::CUnmanagedRes page;
    // Sends a page request with the given selectors and no player. `page` is filled anew on each
    // call, so one resource serves the whole test.
    const auto pageOf = [&](const char* category, const char* range, const char* time, const char* scope) {
        com::CreateRequestLeaderboardParams(&page, HStr(), HStr(category), HStr(range), HStr(time), HStr(scope));
        return Run("RequestLeaderboard", &page);
    };
    // No categories have been loaded yet, so even "Goals" is unknown. The range is wrong too, but
    // the text names the category: that is checked first.
    EXPECT_EQ(pageOf("Goals", "Nope", "TimeScope_Week", "PlayerScope_Global").text,
              "CLeaderboardMgr_wyndell: No puedo leer RequestLeaderboard la categoria Goals, no existe");

    ASSERT_TRUE(Run("RequestConfigParams").ok);
    EXPECT_FALSE(server.Last("RequestConfigParams")->mHasParams);
    // The scripted answer holds nothing but the two categories, so the time scopes and ranges
    // found here are the manager's own.
    std::vector<std::string> times;
    for (const comLeaderboardTimeScope& t : boards.GetTimeScopes()) times.push_back(t.Id().c_str());
    EXPECT_EQ(times, (std::vector<std::string>{"TimeScope_AllTime", "TimeScope_Week", "TimeScope_Today"}));
    ASSERT_EQ(boards.GetCategories().size(), 2u);
    EXPECT_EQ(boards.GetCategory(HStr("Saves")).Text(), HStr("Most saves"));
    EXPECT_EQ(boards.GetRange(HStr("Range_1_100")).Text(), HStr("1-100"));
    ASSERT_TRUE(Run("RequestConfigParams").ok);
    EXPECT_EQ(boards.GetCategories().size(), 2u) << "refilled from the new answer only";

    // The rows show the order of the checks after the category: range, time scope, player scope.
    // In the first row all three are wrong and the range is named; in the second the range is
    // right, so the time scope is named.
    const struct {
        const char* range;
        const char* time;
        const char* scope;
        const char* text;
    } missing[] = {
        {"Nope", "Nope", "Nope", "CLeaderboardMgr_wyndell: No puedo leer RequestLeaderboard el Rango Nope, no existe"},
        {"Range_1_100", "Yesterday", "Nope",
         "CLeaderboardMgr_wyndell: No puedo leer RequestLeaderboard el TimeScope Yesterday, no existe"},
        {"Range_1_100", "TimeScope_Today", "Friends",
         "CLeaderboardMgr_wyndell: No puedo leer RequestLeaderboard el Player Scope Friends, no existe"},
    };
    for (const auto& m : missing) EXPECT_EQ(pageOf("Goals", m.range, m.time, m.scope).text, m.text);

    // Nobody logged in: the page is still asked for, without a player.
    ASSERT_TRUE(pageOf("goals", "Range_1_100", "TimeScope_Week", "PlayerScope_Global").ok);
    // The page above was asked for as "goals", and the category that reached the server compares
    // equal to "Goals": ids match whatever their case.
    HStr player, category;
    com::LoadRequestLeaderboardParams(res::CResLock(&server.Last("RequestLeaderboard")->mParams), &player, &category,
                                      nullptr, nullptr, nullptr);
    EXPECT_TRUE(player.IsEmpty());
    EXPECT_EQ(category, HStr("Goals"));

    res::CUnmanagedRes score;
    dtl::vector<long long> values;
    (void)values.push_back(12);
    // The caller names a player of its own choice. The same resource is sent before and after the
    // login: first it is refused for want of a session player, then it goes out with P1 in place
    // of "forged".
    com::CreateReportScoreParams(&score, HStr("forged"), HStr("Goals"), &values);
    EXPECT_EQ(Run("ReportScore", &score).text,
              "CLeaderboardMgr_wyndell: No puedo grabar ReportScore porque no tengo PlayerId");

    res::CUnmanagedRes login;
    com::CreateLoginParams(&login, HStr("device-1"), HStr("pw-1"));
    ASSERT_TRUE(Run("login", &login).ok);
    ASSERT_TRUE(Run("ReportScore", &score).ok);
    dtl::vector<long long> sent;
    com::LoadReportScoreParams(res::CResLock(&server.Last("ReportScore")->mParams), &player, &category, &sent);
    EXPECT_EQ(player, HStr("P1")) << "the session's player, not the caller's";
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], 12);
    // Now there is a player, so the refusal can only come from the category, which was not in the
    // server's list.
    com::CreateReportScoreParams(&score, HStr(), HStr("Assists"), &values);
    EXPECT_EQ(Run("ReportScore", &score).text,
              "CLeaderboardMgr_wyndell: No puedo grabar ReportScore Assists, no existe");
}

TEST_F(WyndellSystem, AchievementsComeWithAPlaceholderImageAndNeedAPlayer)
{
    ASSERT_TRUE(Run("connect").ok);
    EXPECT_EQ(Run("RequestAchievementProgress").text,
              "CAchievementMgr_wyndell: No puedo leer RequestAchievementProgress porque no tengo PlayerId");
    // A request refused by the service must free the system's slot too, or the login that follows
    // could not run.
    EXPECT_FALSE(system.Get()->IsBusy());
    res::CUnmanagedRes login;
    com::CreateLoginParams(&login, HStr("device-1"), HStr("pw-1"));
    ASSERT_TRUE(Run("login", &login).ok);

    // The report is made once and used twice. Before the achievements are loaded HatTrick does not
    // exist and the report is refused; after RequestAchievements the same resource is accepted.
    res::CUnmanagedRes report;
    com::CreateReportAchivementProgressParams(&report, HStr(), HStr("HatTrick"), 50.0f);
    EXPECT_EQ(Run("ReportAchivementProgress", &report).text,
              "CAchievementMgr_wyndell: No puedo grabar ReportAchivementProgress HatTrick, no existe");

    ASSERT_TRUE(Run("RequestAchievements").ok);
    comAchievementMgr achievements = system.AchievementMgr();
    ASSERT_EQ(achievements.GetAchievements().size(), 2u);
    const comAchievement hat = achievements.GetAchievement(HStr("HatTrick"));
    EXPECT_EQ(hat.GetMaximumPoints(), 30);
    EXPECT_EQ(hat.GetUnachievedDescription(), HStr("not yet"));
    // Shutout was sent without its maximum, which reads as 0.
    EXPECT_EQ(achievements.GetAchievement(HStr("Shutout")).GetMaximumPoints(), 0);
    // Both achievements get the same kind of image of one pixel, although one answer names hat.png
    // and the other names none.
    for (const comAchievement& a : achievements.GetAchievements()) {
        const comImage image = a.GetImage();
        ASSERT_EQ(image.GetWidth(), 1);
        EXPECT_EQ(image.GetHeight(), 1);
        // Exactly four bytes are read, one pixel of four channels; the raw data has no end mark,
        // so the length must be given.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.GetRaw()), 4), "RGBA");
    }
    EXPECT_FALSE(achievements.GetIncompleteImage().IsOk());

    ASSERT_TRUE(Run("ReportAchivementProgress", &report).ok);
    HStr player, id;
    float progress = 0;
    com::LoadReportAchivementProgressParams(res::CResLock(&server.Last("ReportAchivementProgress")->mParams), &player,
                                            &id, &progress);
    // The report was built with an empty player, so P1 can only have been filled in from the
    // session.
    EXPECT_EQ(player, HStr("P1"));
    EXPECT_EQ(progress, 50.0f);
    ASSERT_TRUE(Run("RequestAchievementProgress").ok);
    com::LoadRequestProgressParams(res::CResLock(&server.Last("RequestAchievementProgress")->mParams), &player);
    EXPECT_EQ(player, HStr("P1"));
}

// The test never connects: the friends request finishes on the client alone. The list exists but
// is empty, and asking for an unknown friend gives a handle that is not ok.
TEST_F(WyndellSystem, FriendsSucceedWithoutTheServerAndStayEmpty)
{
    const TAnswer a = Run("RequestFriends");
    EXPECT_TRUE(a.ok);
    EXPECT_TRUE(server.mRequests.empty());
    comFriends friends = system.Friends();
    EXPECT_TRUE(friends.GetFriends()->empty());
    EXPECT_FALSE(friends.GetFriend(HStr("P1")).IsOk());
}

TEST_F(WyndellSystem, ALostConnectionIsReportedOnceAndANewConnectBindsEveryServiceAgain)
{
    ConnectAndLogin();
    // This handle and the descriptor below are kept from before the loss, to be compared with
    // those of the second connection.
    const vynNetConnection first = Impl().Connection();
    server.mHold = true;
    const comQuery stuck = Ask("RequestAchievementProgress");
    // Waiting until the server has the request makes sure that the executor has sent it and that
    // its delegate is on the descriptor before the connection goes.
    ASSERT_TRUE(PumpUntil([&] { return server.Count("RequestAchievementProgress") == 1; }));
    const vynNetMsgDesc oldDesc = Impl().AchievementImpl()->Context().mDesc;
    ASSERT_EQ(oldDesc.Responses()->size(), 1u);

    // The server goes away.
    server.Stop();
    ASSERT_TRUE(PumpUntil([&] { return !notified.empty(); }));
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0].first, comSystem::eConnectionLost);
    EXPECT_EQ(notified[0].second, "COMM_CONNECTION_ERROR");
    EXPECT_FALSE(system.IsConnected());
    // Losing the connection does not log the user out by itself; the next connect does, as checked
    // further down.
    EXPECT_TRUE(system.IsLogged());
    EXPECT_FALSE(stuck.IsFinished()) << "a waiting request is not completed by the system";

    ASSERT_TRUE(server.Start());
    server.mHold = false;
    // Nobody else will end the stuck request, and the system takes one request at a time, so it is
    // cancelled before the next connect. Its delegate has to leave the old descriptor although
    // that connection is gone.
    stuck.Cancel(HStr("TIME_OUT"));
    ASSERT_TRUE(PumpUntil([&] { return Answered(stuck); }));
    EXPECT_EQ(Generic(stuck).text, "Process canceled TIME_OUT");
    EXPECT_EQ(oldDesc.Responses()->size(), 0u);

    ASSERT_TRUE(Run("connect").ok);
    EXPECT_NE(Impl().Connection(), first);
    EXPECT_FALSE(system.IsLogged());
    EXPECT_EQ(Impl().AchievementImpl()->Context().mConnection, Impl().Connection());
    EXPECT_NE(Impl().AchievementImpl()->Context().mDesc, oldDesc);
    // A login and a service request over the new connection show that the services are bound to
    // its descriptors and not to the old ones.
    ASSERT_TRUE(Run("login").ok);
    EXPECT_TRUE(Run("RequestAchievementProgress").ok);

    ASSERT_TRUE(Run("Disconnect").ok);
    EXPECT_FALSE(system.IsConnected());
    EXPECT_FALSE(Impl().SessionImpl()->Context().mDesc.IsOk());
    EXPECT_TRUE(Run("Disconnect").ok) << "also when not connected";
    // Still the one entry from the loss: a disconnect that was asked for is not reported to the
    // owner.
    EXPECT_EQ(notified.size(), 1u);
}

TEST_F(WyndellSystem, ASecondConnectReplacesTheConnectionWithoutReportingALoss)
{
    ASSERT_TRUE(Run("connect").ok);
    // The handle keeps the first connection alive after the system has let go of it, so that a
    // result can still be raised on it below.
    const vynNetConnection first = Impl().Connection();
    ASSERT_TRUE(Run("connect").ok);
    EXPECT_NE(Impl().Connection(), first);
    // The replaced connection ends; only the one the system holds speaks.
    first.Get()->NotifyResult(vynNetConnection::Disconnected);
    // Frames for a late reaction to show itself. If the system took the result for its own, it
    // would now be disconnected or have reported a loss.
    Frames(4);
    EXPECT_TRUE(system.IsConnected());
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(Impl().SessionImpl()->Context().mConnection, Impl().Connection());
}

TEST_F(WyndellSystem, AServiceKeptByItsCallerOutlivesItsSystemWithoutCallingBack)
{
    ASSERT_TRUE(Run("connect").ok);
    server.mHold = true;
    const comQuery login = Ask("login");
    ASSERT_TRUE(PumpUntil([&] { return server.Count("login") == 1; }));
    // These handles keep the two services alive when the system ends. They must stay callable, but
    // emptied: no user, no categories, not initialised.
    comSession session = system.Session();
    comLeaderboardMgr boards = system.LeaderboardMgr();
    system.End(); // the system goes while its login waits in the session
    const size_t heard = done.size();
    server.Answer(*server.Last("login"));
    Frames(6);
    EXPECT_EQ(done.size(), heard) << "nobody is left to hear the answer";
    // The login stays open for good: the answer arrives after the executors that waited for it
    // have gone, so neither a result nor a callback comes.
    EXPECT_FALSE(login.IsFinished());
    EXPECT_FALSE(session.GetMyUser().IsOk());
    EXPECT_FALSE(session.Get()->IsInitialised());
    EXPECT_TRUE(boards.GetCategories().empty());
}

TEST_F(WyndellSystem, ACancelledLoginEndsWithTheSessionsCancelAnswer)
{
    ASSERT_TRUE(Run("connect").ok);
    server.mHold = true;
    const comQuery login = Ask("login");
    ASSERT_TRUE(PumpUntil([&] { return server.Count("login") == 1; }));
    // The cancel is given to the system's request, which passes it on to the one waiting in the
    // session; code and text come back from there, and the callback follows with them.
    login.Cancel(HStr("TIME_OUT"));
    ASSERT_TRUE(PumpUntil([&] { return Answered(login); }));
    const TAnswer a = Generic(login);
    EXPECT_EQ(a.code, "TIME_OUT");
    EXPECT_EQ(a.text, "Process canceled TIME_OUT");
    EXPECT_FALSE(system.Get()->IsBusy()) << "the session's slot was freed on the way";
    // The answer says success for P1, so if it were still heard the system would become logged in.
    server.Answer(*server.Last("login")); // late: changes nothing
    Frames(4);
    EXPECT_FALSE(system.IsLogged());
}

// The log sink is a plain function without a place for data, so the lines reach the test through
// this pointer. Outside the test it is null and KeepLine drops what it is given.
std::vector<std::string>* gLines = nullptr;
void KeepLine(const char* line)
{
    if (gLines) gLines->push_back(line);
}

TEST_F(WyndellSystem, ThePasswordIsNeverLogged)
{
    std::vector<std::string> lines;
    gLines = &lines;
    // The previous sink is put back and gLines cleared before `lines` goes out of scope; otherwise
    // later messages would be written into a destroyed vector.
    const vyn::TNetLogSink previous = vyn::SetNetLogSink(&KeepLine);
    ConnectAndLogin();
    res::CUnmanagedRes account;
    // The same password as in the login, so one search covers both messages that carry one. The
    // check for an empty log keeps the test from passing when nothing was logged.
    com::CreateAccountParams(&account, HStr("device-1"), HStr("Ana"), HStr("pw-1"));
    EXPECT_TRUE(Run("CreateAccount", &account).ok);
    (void)vyn::SetNetLogSink(previous);
    gLines = nullptr;
    EXPECT_FALSE(lines.empty()) << "the messages were logged";
    for (const std::string& line : lines) EXPECT_EQ(line.find("pw-1"), std::string::npos) << line;
}

} // namespace

namespace {

// Asks the services directly, past the system, so each must keep its own rule of one request at a
// time and answer under its own class name.
TEST_F(WyndellSystem, EveryServiceRefusesASecondRequestInItsOwnWords)
{
    ASSERT_TRUE(Run("connect").ok);
    server.mHold = true;
    const com::IQueryExec::TResultDelegate onDone(this, &WyndellSystem::OnDone);
    // Matched by index with `cases` below, so the two lists must keep the same order.
    CCommunityService* services[] = {Impl().LeaderboardImpl(), Impl().AchievementImpl(), Impl().FriendsImpl(),
                                     Impl().SessionImpl()};
    const struct {
        const char* first;
        const char* second;
        const char* text;
    } cases[] = {
        {"RequestConfigParams", "ReportScore",
         "CLeaderboardMgr_wyndell: no puedo hacer ReportScore porque esta ocupado haciendo otra cosa"},
        {"RequestAchievements", "RequestAchievements",
         "CAchievementMgr_wyndell: no puedo hacer RequestAchievements porque esta ocupado haciendo otra cosa"},
        {"RequestFriends", "RequestFriends",
         "CFriends_wyndell: no puedo hacer RequestFriends porque esta ocupado haciendo otra cosa"},
        {"logout", "login", "CSession_wyndell: no puedo hacer login porque esta ocupado haciendo otra cosa"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Not yet finished, because no frame has run since. With the server holding, the requests
        // that need it would wait anyway; RequestFriends is open only until the next frames.
        const comQuery first = services[i]->CreateQuery(HStr(cases[i].first), nullptr, onDone);
        ASSERT_TRUE(first.IsOk());
        EXPECT_TRUE(services[i]->IsBusy());
        EXPECT_TRUE(system.Get()->IsBusy()) << "a busy service makes the system busy";
        const comQuery second = services[i]->CreateQuery(HStr(cases[i].second), nullptr, onDone);
        ASSERT_TRUE(PumpUntil([&] { return Answered(second); })) << cases[i].text;
        EXPECT_EQ(Generic(second).text, cases[i].text);
        first.Cancel(HStr("TIME_OUT"));
        // Waits for the state instead of a particular callback, because RequestFriends may have
        // finished by itself before the cancel while the others end through it. The service must
        // be free before the system is asked again.
        ASSERT_TRUE(PumpUntil([&] { return first.IsFinished() && !services[i]->IsBusy(); })) << cases[i].first;
    }
    // Types a service does not serve.
    const comQuery wrong = services[0]->CreateQuery(HStr("RequestFriends"), nullptr, onDone);
    // The system knows RequestFriends and sends it to the friends service, but the leaderboard
    // service looks only among the types it has registered.
    ASSERT_TRUE(PumpUntil([&] { return Answered(wrong); }));
    EXPECT_EQ(Generic(wrong).text, "CLeaderboardMgr_wyndell: No tiene registrada una query del tipo RequestFriends");
}

TEST_F(WyndellSystem, ConnectionResultsWhileConnectingDecideTheConnectAnswer)
{
    // Results raised by hand on the connection while the handshake is still open. Disconnected and
    // ConnectionError give one code, CantConnect and VersionError the other; an empty code stands
    // for success.
    const struct {
        vynNetConnection::EResult result;
        const char* code; // empty: success
        bool connected;
    } cases[] = {
        {vynNetConnection::Connected, "", true},
        {vynNetConnection::Disconnected, "COMM_CONNECTION_ERROR", false},
        {vynNetConnection::ConnectionError, "COMM_CONNECTION_ERROR", false},
        {vynNetConnection::CantConnect, "CANT_CONNECT_COMM", false},
        {vynNetConnection::VersionError, "CANT_CONNECT_COMM", false},
    };
    for (const auto& c : cases) {
        // A new system for each case, so the connection and state left by the previous result play
        // no part.
        MakeSystem("pipe", kPort);
        const comQuery q = Ask("connect");
        Frames(1);
        ASSERT_TRUE(system.IsConnected());
        ASSERT_FALSE(q.IsFinished()) << "still shaking hands";
        const vynNetConnection connection = Impl().Connection();
        // ConnectionLost belongs to a connection already established, so the connect request must
        // go on waiting for a result that decides it.
        connection.Get()->NotifyResult(vynNetConnection::ConnectionLost); // not an answer
        Frames(1);
        EXPECT_FALSE(q.IsFinished());
        connection.Get()->NotifyResult(c.result);
        ASSERT_TRUE(PumpUntil([&] { return Answered(q); })) << c.result;
        const TAnswer a = Generic(q);
        EXPECT_EQ(a.ok, c.code[0] == 0) << c.result;
        EXPECT_EQ(a.code, c.code);
        EXPECT_EQ(system.IsConnected(), c.connected) << c.result;
        // The contexts follow the outcome: bound after a success, without a connection after a
        // failure.
        EXPECT_EQ(Impl().SessionImpl()->Context().mConnection.IsOk(), c.connected);
        // A second result after the answer changes nothing the caller got.
        connection.Get()->NotifyResult(vynNetConnection::CantConnect);
        Frames(1);
        // The request keeps the code it finished with, even for the first case, where CantConnect
        // comes after Connected.
        EXPECT_EQ(Generic(q).code, c.code);
    }
    // Failures while connecting reach the caller through the answer to its request alone; the
    // owner's delegate hears nothing.
    EXPECT_TRUE(notified.empty());
}

TEST_F(WyndellSystem, LoginAndSendToWithoutAReceiverAreInvalidProcesses)
{
    // A system that was never started, and a forwarding context without its
    // service.
    com::CSystem_wyndell bare;
    com::CQueryExecContext_System_Wyndell systemContext;
    systemContext.mSystem = &bare;
    com::CQueryExecContext_SystemSendTo_Wyndell sendToContext;
    sendToContext.mSystem = &Impl();
    // A manager of the test's own, so that the two executor factories can be registered with
    // contexts lacking what they forward to, which a started system would have filled in.
    comQueryMgr manager(dtl::NewRefCounted<com::CQueryMgr>());
    ASSERT_TRUE(manager.Get()->Init());
    ASSERT_TRUE(manager.RegistryExec(dtl::bind_method<&CSystem_wyndell::CreateQueryExec_SystemLogin>(&bare),
                                     HStr("login"), &systemContext));
    ASSERT_TRUE(manager.RegistryExec(dtl::bind_method<&CSystem_wyndell::CreateQueryExec_SystemSendTo>(&Impl()),
                                     HStr("ReportScore"), &sendToContext));
    // Both end with the code INVALID_PROCESS and differ in the text, which names the receiver that
    // was missing.
    const struct {
        const char* type;
        const char* text;
    } cases[] = {
        {"login", "ComSesion is NULL"},
        // Single-byte text: the n with tilde is the one byte 0xF1.
        {"ReportScore", "CQueryExec_SystemSendTo_wyndell tiene que crear una query pero e\xf1 receptor es null"},
    };
    for (const auto& c : cases) {
        const comQuery q =
            manager.CreateQuery(HStr(c.type), nullptr, com::IQueryExec::TResultDelegate(this, &WyndellSystem::OnDone));
        ASSERT_TRUE(PumpUntil([&] { return Answered(q); })) << c.type;
        const TAnswer a = Generic(q);
        EXPECT_EQ(a.code, "INVALID_PROCESS");
        EXPECT_EQ(a.text, c.text);
    }
    // The executors work with the contexts and the bare system above, so the manager is ended
    // while those still exist.
    manager.End();
}

} // namespace
