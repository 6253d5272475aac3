// qcommunityd as a user runs it, on a loopback port with a fresh database:
// clients on the engine's talker create an account, log in, read the
// catalogue, report scores and progress and read pages, and read the same
// after the server was restarted on that database; --help and bad command
// lines; the faults a test can ask the server for.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

#include "CommunityServerProcess.h"
#include "ToolRunner.h"

using namespace communitytest;

namespace {

class CommunityServer : public CRealLoop {
protected:
    std::vector<std::string> Args() { return communitytest::TestServerArgs(dir / "community.db", 0); }
    bool Online(CClient& c, std::uint16_t port)
    {
        return c.Connect(port) && PumpUntil([&] { return c.State() != CClient::EState::eConnecting; }) &&
               c.State() == CClient::EState::eOnline;
    }
    // Sends and waits for the answer's result.
    CResLock Ask(CClient& c, int msg, const char* type, const qor::res::CRes* params = nullptr)
    {
        const int id = c.Send(msg, type, params);
        EXPECT_TRUE(PumpUntil([&] { return c.Has(id); })) << type;
        return c.Result(id);
    }
    static bool Ok(const CResLock& r)
    {
        bool ok = false;
        qor::com::LoadGenericResponse(r, &ok, nullptr, nullptr);
        return ok;
    }
    CResLock Login(CClient& c, const char* login, const char* password)
    {
        CUnmanagedRes p;
        qor::com::CreateLoginParams(&p, HStr(login), HStr(password));
        return Ask(c, kSession, "login", &p);
    }
    // The values of a page, best first.
    static std::vector<long long> Values(const CResLock& page)
    {
        std::vector<long long> out;
        int count = 0;
        CResLock rows;
        qor::com::LoadLeaderboardResponse(page, nullptr, &count, nullptr, nullptr, nullptr, &rows);
        for (int i = 0; i < count; ++i) {
            int columns = 0;
            CResLock list;
            long long v = 0;
            qor::com::LoadLeaderboardScore(rows.ArrayVal(std::uint32_t(i)), nullptr, nullptr, &columns, &list);
            qor::com::LoadLeaderboardColumnVal(list.ArrayVal(0), &v, nullptr);
            out.push_back(v);
        }
        return out;
    }
    CResLock Page(CClient& c, const char* board)
    {
        CUnmanagedRes p;
        qor::com::CreateRequestLeaderboardParams(&p, HStr(), HStr(board), HStr("Range_1_100"),
                                                 HStr("TimeScope_AllTime"), HStr("PlayerScope_Global"));
        return Ask(c, kBoards, "RequestLeaderboard", &p);
    }

    tooltest::CTemp dir;
};

TEST_F(CommunityServer, ServesAccountsScoresAndProgressAndKeepsThemAcrossARestart)
{
    CServerProcess server;
    ASSERT_TRUE(server.Start(Args()));
    CClient a;
    ASSERT_TRUE(Online(a, server.Port()));

    CUnmanagedRes account;
    qor::com::CreateAccountParams(&account, HStr("e2e_login"), HStr("E2E Skater"), HStr("secret pw"));
    const int made = a.Send(kSession, "CreateAccount", &account);
    ASSERT_TRUE(PumpUntil([&] { return a.Has(made); }));
    EXPECT_TRUE(Ok(a.Result(made)));
    EXPECT_EQ(a.NameOf(made), "MsgQuerySession"); // answered under the request's name
    const std::string playerId = Text(a.Result(made), "PlayerId");
    EXPECT_FALSE(playerId.empty());
    EXPECT_EQ(Text(Login(a, "e2e_login", "wrong"), "MsgError"), "WRONG_LOGIN_PSWD");
    const CResLock in = Login(a, "e2e_login", "secret pw");
    ASSERT_TRUE(Ok(in));
    EXPECT_EQ(Text(in, "PlayerId"), playerId);

    unsigned categories = 0, achievements = 0;
    qor::com::LoadCategoriesResponse(Ask(a, kBoards, "RequestConfigParams"), nullptr, &categories, nullptr);
    qor::com::LoadRequestAchievementsResponse(Ask(a, kAchievements, "RequestAchievements"), nullptr, &achievements,
                                              nullptr);
    EXPECT_EQ(categories, 63u);
    EXPECT_EQ(achievements, 42u);

    qor::dtl::vector<long long> values;
    (void)values.push_back(61234);
    CUnmanagedRes score;
    qor::com::CreateReportScoreParams(&score, HStr(), HStr("ZF_Time_1_Rookie"), &values);
    const int reported = a.Send(kBoards, "ReportScore", &score);
    CUnmanagedRes progress;
    qor::com::CreateReportAchivementProgressParams(&progress, HStr(), HStr("ZF_Hat_Trick"), 50.0f);
    const int progressed = a.Send(kAchievements, "ReportAchivementProgress", &progress);
    ASSERT_TRUE(PumpUntil([&] { return a.Has(reported) && a.Has(progressed); }));
    EXPECT_TRUE(Ok(a.Result(reported)));
    EXPECT_EQ(a.NameOf(reported), "MsgQueryLeaderboard");
    EXPECT_TRUE(Ok(a.Result(progressed)));
    EXPECT_EQ(a.NameOf(progressed), "MsgQueryAchievement");
    EXPECT_EQ(Values(Page(a, "ZF_Time_1_Rookie")), (std::vector<long long>{61234}));

    // A second client sees the first one's score, and its own better one first.
    CClient b;
    ASSERT_TRUE(Online(b, server.Port()));
    qor::com::CreateAccountParams(&account, HStr("second_login"), HStr("Second"), HStr("pw2"));
    ASSERT_TRUE(Ok(Ask(b, kSession, "CreateAccount", &account)));
    values[0] = 59000;
    qor::com::CreateReportScoreParams(&score, HStr(), HStr("ZF_Time_1_Rookie"), &values);
    ASSERT_TRUE(Ok(Ask(b, kBoards, "ReportScore", &score)));
    EXPECT_EQ(Values(Page(a, "ZF_Time_1_Rookie")), (std::vector<long long>{59000, 61234}));

    a.Close();
    b.Close();
    Frames(5);
    EXPECT_EQ(server.Stop(SIGTERM, [&] { Frame(); }), 0);

    CServerProcess again;
    ASSERT_TRUE(again.Start(Args()));
    CClient c;
    ASSERT_TRUE(Online(c, again.Port()));
    ASSERT_TRUE(Ok(Login(c, "E2E_LOGIN", "secret pw")));
    EXPECT_EQ(Values(Page(c, "ZF_Time_1_Rookie")), (std::vector<long long>{59000, 61234}));
    unsigned count = 0;
    CResLock list;
    qor::com::LoadRequestProgressResponse(Ask(c, kAchievements, "RequestAchievementProgress"), nullptr, &count, &list);
    ASSERT_EQ(count, 1u);
    float value = 0;
    qor::com::LoadProgress(list.ArrayVal(0), nullptr, nullptr, &value, nullptr, nullptr);
    EXPECT_EQ(value, 50.0f);
    c.Close();
    Frames(3);
    EXPECT_EQ(again.Stop(SIGINT, [&] { Frame(); }), 0);
}

TEST_F(CommunityServer, AnswerFaultsReachTheClientAsAsked)
{
    const struct {
        const char* faults;
        bool answered;
        bool sameId;
        bool hasResult;
    } cases[] = {
        {"QCOMMUNITYD_FAULTS=drop", false, false, false},
        {"QCOMMUNITYD_FAULTS=wrong-id", true, false, true},
        {"QCOMMUNITYD_FAULTS=no-result", true, true, false},
        {"QCOMMUNITYD_FAULTS=delay=300", true, true, true},
    };
    for (const auto& c : cases) {
        CServerProcess server;
        ASSERT_TRUE(server.Start(Args(), {c.faults})) << c.faults;
        CClient client;
        ASSERT_TRUE(Online(client, server.Port())) << c.faults;
        const auto start = std::chrono::steady_clock::now();
        const int id = client.Send(kBoards, "RequestConfigParams");
        (void)PumpUntil([&] { return client.Answers() > 0; }, c.answered ? 10 : 1);
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(client.Answers() > 0, c.answered) << c.faults;
        EXPECT_EQ(client.Has(id), c.sameId) << c.faults;
        if (c.sameId) EXPECT_EQ(client.Result(id).IsEmpty(), !c.hasResult) << c.faults;
        if (c.sameId && c.hasResult) EXPECT_GE(waited, 0.3) << c.faults;
        client.Close();
        Frames(3);
        EXPECT_EQ(server.Stop(SIGTERM, [&] { Frame(); }), 0) << c.faults;
    }
}

// Faults of the connection itself: the client must end up failed, not
// waiting for ever; an answer it was given before a half went stays valid.
TEST_F(CommunityServer, ConnectionFaultsEndTheClientsConnection)
{
    using R = qor::vynNetConnection;
    const struct {
        const char* faults;
        bool online;                // the handshake completes
        bool answered;              // the first request is answered
        double within;              // seconds until the client has failed
        std::vector<R::EResult> as; // what the client may report
        unsigned leadMs;            // the client's clock led on by this each frame
    } cases[] = {
        // The server drops the transport right after its refusal, so the
        // talker may see the loss before the answer (the independent peer
        // below reads the answer itself).
        {"QCOMMUNITYD_FAULTS=refuse-version", false, false, 5, {R::VersionError, R::ConnectionError}, 0},
        // The talker gives up on its pairing number after ten seconds of
        // its own clock, led on here: the server has no timer in it.
        {"QCOMMUNITYD_FAULTS=withhold-pairing", false, false, 15, {R::CantConnect}, 200},
        {"QCOMMUNITYD_FAULTS=close-half=tcp", true, true, 5, {R::ConnectionError, R::ConnectionLost}, 0},
        {"QCOMMUNITYD_FAULTS=close-half=udp", true, true, 60, {R::ConnectionError, R::ConnectionLost}, 0},
    };
    for (const auto& c : cases) {
        CServerProcess server;
        ASSERT_TRUE(server.Start(Args(), {c.faults})) << c.faults;
        CClient client;
        ASSERT_TRUE(client.Connect(server.Port())) << c.faults;
        (void)PumpUntil(
            [&] {
                mClock.Lead(c.leadMs);
                return client.State() != CClient::EState::eConnecting;
            },
            c.within);
        EXPECT_EQ(client.State() == CClient::EState::eOnline, c.online) << c.faults;
        if (client.State() == CClient::EState::eOnline) {
            const int id = client.Send(kBoards, "RequestConfigParams");
            (void)PumpUntil([&] { return client.Has(id); }, 5);
            EXPECT_EQ(client.Has(id) && Ok(client.Result(id)), c.answered) << c.faults;
            (void)PumpUntil([&] { return client.State() == CClient::EState::eFailed; }, c.within);
        }
        EXPECT_EQ(client.State(), CClient::EState::eFailed) << c.faults;
        EXPECT_NE(std::find(c.as.begin(), c.as.end(), client.Failure()), c.as.end())
            << c.faults << ": " << int(client.Failure());
        client.Close();
        if (c.answered) {
            // One client's lost half is its own: the next is served.
            CClient next;
            ASSERT_TRUE(next.Connect(server.Port())) << c.faults;
            ASSERT_TRUE(PumpUntil([&] { return next.State() != CClient::EState::eConnecting; }, 5)) << c.faults;
            ASSERT_EQ(next.State(), CClient::EState::eOnline) << c.faults;
            const int id = next.Send(kBoards, "RequestConfigParams");
            EXPECT_TRUE(PumpUntil([&] { return next.Has(id); }, 5)) << c.faults;
            next.Close();
        }
        Frames(3);
        EXPECT_EQ(server.Stop(SIGTERM, [&] { Frame(); }), 0) << c.faults;
    }
}

// The refusal is the protocol's own: a peer that shares no code with the
// server reads the version answered as refused, and one that waits for its
// pairing number waits in vain.
TEST_F(CommunityServer, AnIndependentPeerSeesTheVersionRefusedAndThePairingWithheld)
{
    const std::string peer = std::string(QOR_DATA_SOURCE) + "/../tools/netpeer/community_peer.py";
    const struct {
        const char* faults;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"QCOMMUNITYD_FAULTS=refuse-version", {"--timeout", "4"}, "version answer -1"},
        {"QCOMMUNITYD_FAULTS=withhold-pairing", {"--timeout", "2"}, "no pairing number"},
    };
    for (const auto& c : cases) {
        CServerProcess server;
        ASSERT_TRUE(server.Start(Args(), {c.faults})) << c.faults;
        std::vector<std::string> args = {peer, "--port", std::to_string(server.Port())};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const tooltest::TRun r = tooltest::RunTool("/usr/bin/python3", args, dir);
        EXPECT_EQ(r.mStatus, 1) << c.faults;
        EXPECT_NE(r.mErr.find(c.says), std::string::npos) << c.faults << ": " << r.mErr;
        EXPECT_EQ(server.Stop(SIGTERM, [&] { Frame(); }), 0) << c.faults;
    }
}

TEST_F(CommunityServer, ClientsBeyondTheBoundAreNotServed)
{
    std::vector<std::string> args = Args();
    args.insert(args.end(), {"--max-clients", "1"});
    CServerProcess server;
    ASSERT_TRUE(server.Start(args));
    CClient first, second;
    ASSERT_TRUE(Online(first, server.Port()));
    ASSERT_TRUE(second.Connect(server.Port()));
    (void)PumpUntil([&] { return second.State() != CClient::EState::eConnecting; }, 3);
    EXPECT_NE(second.State(), CClient::EState::eOnline);
    // The one served goes on being answered.
    EXPECT_TRUE(Ok(Ask(first, kBoards, "RequestConfigParams")));
    first.Close();
    second.Close();
    Frames(5);
    EXPECT_EQ(server.Stop(SIGTERM, [&] { Frame(); }), 0);
}

TEST_F(CommunityServer, AnIndependentPeerPairsAndIsAnsweredTheVersionAndTheTable)
{
    CServerProcess server;
    ASSERT_TRUE(server.Start(Args()));
    const std::string peer = std::string(QOR_DATA_SOURCE) + "/../tools/netpeer/community_peer.py";
    const std::string port = std::to_string(server.Port());
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{peer, "--port", port, "--need", "MsgQuerySession", "--need", "MsgQueryLeaderboard", "--need",
          "MsgQueryAchievement"},
         0},
        {{peer, "--port", port, "--version", "5", "--expect-refusal", "--timeout", "3"}, 0},
        // A peer that scrambles with another key cannot read the answers.
        {{peer, "--port", port, "--key", "0x11", "--timeout", "3"}, 1},
    };
    for (const auto& c : cases) {
        const tooltest::TRun r = tooltest::RunTool("/usr/bin/python3", c.args, dir);
        EXPECT_EQ(r.mStatus, c.status) << c.args[3] << ": " << r.mErr;
    }
    EXPECT_EQ(server.Stop(SIGTERM, [&] { Frame(); }), 0);
}

// The README's LAN steps on this machine: a server told to listen on the
// machine's network address is reached there and not on loopback; one
// told nothing is reached on loopback only.
TEST_F(CommunityServer, ListensOnTheNamedAddressAndOnLoopbackOtherwise)
{
    std::string lan;
    ifaddrs* all = nullptr;
    if (getifaddrs(&all) == 0) {
        for (ifaddrs* a = all; a && lan.empty(); a = a->ifa_next) {
            if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)) continue;
            char text[INET_ADDRSTRLEN] = {};
            if (inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text))
                lan = text;
        }
        freeifaddrs(all);
    }
    if (lan.empty()) GTEST_SKIP() << "no network address besides loopback";
    const std::string peer = std::string(QOR_DATA_SOURCE) + "/../tools/netpeer/community_peer.py";
    const struct {
        const char* listen; // nullptr: no --listen
        std::string host;
        int status;
    } cases[] = {
        {lan.c_str(), lan, 0},
        {lan.c_str(), "127.0.0.1", 1},
        {nullptr, "127.0.0.1", 0},
        {nullptr, lan, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = Args();
        if (c.listen) args.insert(args.end(), {"--listen", c.listen});
        CServerProcess server;
        ASSERT_TRUE(server.Start(args)) << c.host;
        const tooltest::TRun r =
            tooltest::RunTool("/usr/bin/python3",
                              {peer, "--host", c.host, "--port", std::to_string(server.Port()), "--timeout", "4"}, dir);
        EXPECT_EQ(r.mStatus, c.status) << (c.listen ? c.listen : "loopback") << " asked at " << c.host << ": "
                                       << r.mErr;
        EXPECT_EQ(server.Stop(SIGTERM, [&] { Frame(); }), 0);
    }
}

TEST(CommunityServerCommandLine, HelpAndBadCommandLines)
{
    tooltest::CTemp scratch;
    const tooltest::TRun help = tooltest::RunTool(QOR_QCOMMUNITYD, {"--help"}, scratch);
    EXPECT_EQ(help.mStatus, 0);
    for (const char* words : {"--db", "--listen", "--port", "--catalogue", "7461", "trusted network"})
        EXPECT_NE(help.mOut.find(words), std::string::npos) << words;
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--bogus"}, 2, "unknown option"},
        {{"--port", "70000"}, 2, "--port"},
        {{"--port"}, 2, "needs a value"},
        {{"--listen", ""}, 2, "--listen"},
        {{"--catalogue", "/nonexistent/catalogue.txt", "--db", ":memory:"}, 1, "cannot be read"},
    };
    for (const auto& c : cases) {
        const tooltest::TRun r = tooltest::RunTool(QOR_QCOMMUNITYD, c.args, scratch);
        EXPECT_EQ(r.mStatus, c.status) << c.args[0];
        EXPECT_NE(r.mErr.find(c.says), std::string::npos) << r.mErr;
    }
}

} // namespace
