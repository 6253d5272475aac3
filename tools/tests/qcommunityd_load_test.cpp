// qcommunityd under load on loopback, bounded in count and time: clients on
// the engine's talker report scores and read pages while hostile peers send
// random bytes on both halves, leave connections half open and handshakes
// stalled, and flood requests; the server is killed (SIGKILL) mid-run and
// restarted on its database. Every score whose success answer reached a
// client must be stored, and the server must not have ended on its own.
// QCOMMUNITYD_LOAD_SECONDS runs the load longer (default 2 s).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <fstream>
#include <random>

#include "CommunityServerProcess.h"
#include "ToolRunner.h"

using namespace communitytest;

namespace {

constexpr const char* kBoard = "ZF_Check_2_PRO"; // the higher value ranks first

// A raw peer on the server's port: TCP and UDP sockets it fills with noise.
class CNoisyPeer {
public:
    CNoisyPeer(std::uint16_t port, std::uint32_t seed) : mRandom(seed)
    {
        mAddress.sin_family = AF_INET;
        mAddress.sin_port = htons(port);
        mAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mUdp = socket(AF_INET, SOCK_DGRAM, 0);
    }
    ~CNoisyPeer()
    {
        for (int fd : mTcp) close(fd);
        if (mUdp >= 0) close(mUdp);
    }
    // A connection that is made and then left alone: half open, its pairing
    // and handshake never finished.
    void Idle()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        (void)connect(fd, reinterpret_cast<const sockaddr*>(&mAddress), sizeof mAddress);
        mTcp.push_back(fd);
    }
    // Random bytes on a new TCP connection and as datagrams.
    void Noise()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&mAddress), sizeof mAddress) == 0) {
            const std::string bytes = Bytes(1 + mRandom() % 2000);
            (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (mRandom() % 2) shutdown(fd, SHUT_WR); // one half closed
        }
        mTcp.push_back(fd);
        for (int i = 0; i < 8; ++i) {
            std::string d = Bytes(1 + mRandom() % 1400);
            // Some datagrams look like the frame layer's header.
            if (d.size() >= 12 && mRandom() % 2) d[4] = char(1 + mRandom() % 5), d[5] = d[6] = d[7] = 0;
            (void)sendto(mUdp, d.data(), d.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&mAddress),
                         sizeof mAddress);
        }
    }

private:
    std::string Bytes(std::size_t n)
    {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(mRandom());
        return s;
    }
    sockaddr_in mAddress{};
    int mUdp = -1;
    std::vector<int> mTcp;
    std::mt19937 mRandom;
};

long VmRssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

class CommunityLoad : public CRealLoop {
protected:
    std::vector<std::string> Args() { return communitytest::TestServerArgs(dir / "load.db", 0, {"--rate", "400"}); }
    bool Online(CClient& c, std::uint16_t port)
    {
        return c.Connect(port) && PumpUntil([&] { return c.State() != CClient::EState::eConnecting; }) &&
               c.State() == CClient::EState::eOnline;
    }
    static bool Ok(const CResLock& r)
    {
        bool ok = false;
        qor::com::LoadGenericResponse(r, &ok, nullptr, nullptr);
        return ok;
    }
    tooltest::CTemp dir;
};

TEST_F(CommunityLoad, NoAcknowledgedScoreIsLostWhenTheServerIsKilledUnderAttack)
{
    const char* env = std::getenv("QCOMMUNITYD_LOAD_SECONDS");
    const double seconds = env ? std::atof(env) : 2.0;
    constexpr int kClients = 6;

    // Under AddressSanitizer freed blocks wait in a quarantine of 256 MB
    // before they are reused: the server's memory would grow by as much
    // without any growth of its own. A small one leaves the bound below to
    // the server's own memory.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string quarantine =
        std::string("ASAN_OPTIONS=") + (asan && *asan ? std::string(asan) + ":" : "") + "quarantine_size_mb=16";
    CServerProcess server;
    ASSERT_TRUE(server.Start(Args(), {quarantine}));
    const long rssBefore = VmRssKb(server.Pid());

    struct TPlayer {
        CClient client;
        std::string login;
        int pending = -1;           // id of the report in flight
        long long sent = 0;         // value of that report
        long long acknowledged = 0; // highest value answered with success
        int reads = 0;
    };
    std::vector<std::unique_ptr<TPlayer>> players;
    for (int i = 0; i < kClients; ++i) {
        auto p = std::make_unique<TPlayer>();
        p->login = "load_player_" + std::to_string(i);
        ASSERT_TRUE(Online(p->client, server.Port())) << i;
        CUnmanagedRes account;
        qor::com::CreateAccountParams(&account, HStr(p->login.c_str()), HStr(("Load " + std::to_string(i)).c_str()),
                                      HStr("pw"));
        const int id = p->client.Send(kSession, "CreateAccount", &account);
        ASSERT_TRUE(PumpUntil([&] { return p->client.Has(id); }));
        ASSERT_TRUE(Ok(p->client.Result(id))) << p->login;
        players.push_back(std::move(p));
    }

    // One source floods requests without waiting for answers.
    CClient flood;
    ASSERT_TRUE(Online(flood, server.Port()));
    CNoisyPeer noise(server.Port(), 1234);

    const auto start = std::chrono::steady_clock::now();
    const auto killAt = start + std::chrono::duration<double>(seconds);
    long long next = 1;
    int frame = 0;
    while (std::chrono::steady_clock::now() < killAt) {
        for (auto& p : players) {
            if (p->pending >= 0 && p->client.Has(p->pending)) {
                if (Ok(p->client.Result(p->pending)) && p->sent > p->acknowledged) p->acknowledged = p->sent;
                p->pending = -1;
            }
            if (p->pending < 0) {
                // Every other request reads a page, the others report.
                if (p->reads++ % 2) {
                    CUnmanagedRes page;
                    qor::com::CreateRequestLeaderboardParams(&page, HStr(), HStr(kBoard), HStr("Range_1_100"),
                                                             HStr("TimeScope_Today"), HStr("PlayerScope_Global"));
                    (void)p->client.Send(kBoards, "RequestLeaderboard", &page);
                }
                qor::dtl::vector<long long> values;
                p->sent = next++;
                (void)values.push_back(p->sent);
                CUnmanagedRes report;
                qor::com::CreateReportScoreParams(&report, HStr(), HStr(kBoard), &values);
                p->pending = p->client.Send(kBoards, "ReportScore", &report);
            }
        }
        if (frame % 50 == 0) {
            for (int i = 0; i < 40; ++i) (void)flood.Send(kBoards, "RequestConfigParams");
            noise.Noise();
            noise.Idle();
        }
        ++frame;
        Frame();
    }
    const long rssAfter = VmRssKb(server.Pid());
    // Still running when it is killed: nothing above ended it.
    EXPECT_EQ(server.Stop(SIGKILL), -SIGKILL);
    for (auto& p : players) p->client.Close();
    flood.Close();

    long long acknowledged = 0;
    for (auto& p : players) acknowledged += p->acknowledged > 0;
    EXPECT_EQ(acknowledged, kClients) << "every client had a report answered";
    // The memory of the server under attack stayed within bounds.
    EXPECT_GT(rssBefore, 0);
    EXPECT_LT(rssAfter - rssBefore, 256 * 1024) << rssBefore << " kB before, " << rssAfter << " kB after";

    CServerProcess again;
    ASSERT_TRUE(again.Start(Args()));
    CClient reader;
    ASSERT_TRUE(Online(reader, again.Port()));
    for (auto& p : players) {
        CUnmanagedRes login;
        qor::com::CreateLoginParams(&login, HStr(p->login.c_str()), HStr("pw"));
        const int in = reader.Send(kSession, "login", &login);
        CUnmanagedRes page;
        qor::com::CreateRequestLeaderboardParams(&page, HStr(), HStr(kBoard), HStr("Range_1_1"),
                                                 HStr("TimeScope_AllTime"), HStr("PlayerScope_Global"));
        const int read = reader.Send(kBoards, "RequestLeaderboard", &page);
        ASSERT_TRUE(PumpUntil([&] { return reader.Has(in) && reader.Has(read); }));
        ASSERT_TRUE(Ok(reader.Result(in))) << p->login;
        // The player's own row holds the best stored; no acknowledged score
        // may be missing from it.
        const CResLock mine = reader.Result(read).DictFind(HStr("MyPlayerScore"));
        int columns = 0;
        CResLock list;
        long long stored = 0;
        qor::com::LoadLeaderboardScore(mine, nullptr, nullptr, &columns, &list);
        qor::com::LoadLeaderboardColumnVal(list.ArrayVal(0), &stored, nullptr);
        EXPECT_GE(stored, p->acknowledged) << p->login;
        EXPECT_LE(stored, p->sent) << p->login;
    }
    reader.Close();
    Frames(5); // the closing handshake, so that the server's end need not wait for it
    EXPECT_EQ(again.Stop(SIGTERM, [&] { Frame(); }), 0);
}

} // namespace
