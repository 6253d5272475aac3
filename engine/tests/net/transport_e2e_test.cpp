// The transport end to end on loopback with real sockets, every socket made,
// updated and destroyed by a started socket manager whose task the frames
// run, the run loop pumped once per frame: TCP streams through listeners and
// clients, UDP pseudo-connections through a relay that drops, duplicates and
// reorders datagrams, hostile datagrams, the connect time-out, a lost peer,
// both shutdown paths and an end that returns while peers never close.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

#include "NetTestLoop.h"
#include "sal/net/posix/CSocketUdpImp_Posix.h"
#include "sal/net/socket/CSocketTcp.h"
#include "sal/net/socket/CSocketUdp.h"
#include "vyn/strings/CHStrMgr.h"
#include "vyn/time/clock.h"

using namespace qor::sal;

namespace {

// One socket's delegate: what it heard, the sockets it was handed, and the
// bytes read from it.
struct TEnd {
    ISocket* socket = nullptr;
    CNetSocketManager* manager = nullptr;
    // A socket still held must not call into a record that is gone.
    ~TEnd()
    {
        if (manager && manager->Holds(socket)) socket->SetResultDelegate({});
    }
    std::vector<ISocket::EResult> results;
    std::vector<ISocket*> accepted;
    std::string bytes;
    void On(ISocket*, ISocket* other, ISocket::EResult r)
    {
        results.push_back(r);
        if (r == ISocket::eNewConnection) accepted.push_back(other);
    }
    ISocket::TResultDelegate Delegate() { return ISocket::TResultDelegate(this, &TEnd::On); }
    int Count(ISocket::EResult r) const
    {
        int n = 0;
        for (ISocket::EResult x : results) n += x == r;
        return n;
    }
    void Read()
    {
        std::uint8_t buffer[65536];
        for (std::int32_t got; socket && (got = socket->Receive(buffer, sizeof buffer)) > 0;)
            bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    }
};

// A datagram relay on 127.0.0.1 between one talker and a listener's port,
// with a loss script: every `drop`-th datagram lost, every `dup`-th sent
// twice, every `hold`-th held back and sent after the next one.
class TRelay {
public:
    int drop = 0, dup = 0, hold = 0;
    bool dropAll = false;

    explicit TRelay(std::uint16_t listenerPort)
    {
        mFd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        (void)bind(mFd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        (void)getsockname(mFd, reinterpret_cast<sockaddr*>(&local), &length);
        mPort = ntohs(local.sin_port);
        mListener = local;
        mListener.sin_port = htons(listenerPort);
    }
    ~TRelay() { close(mFd); }
    std::uint16_t Port() const { return mPort; }
    int Passed() const { return mCount; }

    void Pump()
    {
        std::uint8_t buffer[70000];
        for (int i = 0; i < 1000; ++i) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got =
                recvfrom(mFd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
            if (got < 0) break;
            const bool fromListener = from.sin_port == mListener.sin_port;
            if (!fromListener) {
                mTalker = from;
                mHaveTalker = true;
            }
            if (fromListener && !mHaveTalker) continue;
            Forward(std::vector<std::uint8_t>(buffer, buffer + got), fromListener ? mTalker : mListener);
        }
        // Nothing waits for long: a held datagram goes at the next pump.
        if (mHeldAge++ > 0) FlushHeld();
    }

private:
    void Send(const std::vector<std::uint8_t>& d, const sockaddr_in& to)
    {
        (void)sendto(mFd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    void FlushHeld()
    {
        if (mHasHeld) Send(mHeld, mHeldTo);
        mHasHeld = false;
    }
    void Forward(const std::vector<std::uint8_t>& d, const sockaddr_in& to)
    {
        ++mCount;
        if (dropAll || (drop && mCount % drop == 0)) return;
        if (hold && mCount % hold == 0 && !mHasHeld) {
            mHeld = d;
            mHeldTo = to;
            mHasHeld = true;
            mHeldAge = 0;
            return;
        }
        Send(d, to);
        FlushHeld(); // after the one that overtook it
        if (dup && mCount % dup == 0) Send(d, to);
    }

    int mFd = -1;
    std::uint16_t mPort = 0;
    sockaddr_in mListener{}, mTalker{};
    bool mHaveTalker = false;
    int mCount = 0;
    std::vector<std::uint8_t> mHeld;
    sockaddr_in mHeldTo{};
    bool mHasHeld = false;
    int mHeldAge = 0;
};

// A record of the test stream: tag ('R' reliable, 'U' unreliable), a 16-bit
// sequence and a 16-bit body length, then the body.
std::string Record(char tag, int seq, int bodyLength)
{
    std::string r(5 + static_cast<std::size_t>(bodyLength), '\0');
    r[0] = tag;
    r[1] = static_cast<char>(seq & 0xFF);
    r[2] = static_cast<char>(seq >> 8);
    r[3] = static_cast<char>(bodyLength & 0xFF);
    r[4] = static_cast<char>(bodyLength >> 8);
    for (int i = 0; i < bodyLength; ++i) r[5 + static_cast<std::size_t>(i)] = static_cast<char>('a' + (seq + i) % 26);
    return r;
}

// The reliable sequences in bytes, in arrival order; false when a record is
// damaged. A record still arriving (the pieces of a cut message so far) ends
// the walk.
bool Parse(const std::string& bytes, std::vector<int>& reliable, int& unreliable)
{
    std::size_t at = 0;
    while (at + 5 <= bytes.size()) {
        const int seq = static_cast<std::uint8_t>(bytes[at + 1]) | static_cast<std::uint8_t>(bytes[at + 2]) << 8;
        const int len = static_cast<std::uint8_t>(bytes[at + 3]) | static_cast<std::uint8_t>(bytes[at + 4]) << 8;
        if (at + 5 + static_cast<std::size_t>(len) > bytes.size()) return bytes[at] == 'R';
        if (bytes.compare(at, 5 + static_cast<std::size_t>(len), Record(bytes[at], seq, len)) != 0) return false;
        if (bytes[at] == 'R')
            reliable.push_back(seq);
        else
            ++unreliable;
        at += 5 + static_cast<std::size_t>(len);
    }
    return true;
}

std::int32_t SendRecord(ISocket* socket, char tag, int seq, int bodyLength)
{
    const std::string r = Record(tag, seq, bodyLength);
    return socket->Send(reinterpret_cast<const std::uint8_t*>(r.data()), static_cast<std::int32_t>(r.size()),
                        tag == 'U' ? kUdpFlagUnreliable : 0u);
}

class Transport : public qortest::CNetTestLoop {
protected:
    void SetUp() override
    {
        CNetTestLoop::SetUp();
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        StartSockets();
    }
    // Frames of `ms` until done() holds, at most `frames`; the relay, when
    // there is one, is pumped each frame.
    template <class F> bool Until(F done, int frames = 600, unsigned ms = 16)
    {
        for (int i = 0; i < frames; ++i) {
            Frame(ms);
            if (mRelay) mRelay->Pump();
            if (done()) return true;
            usleep(200);
        }
        return false;
    }
    ISocket* Udp(const char* host, std::uint16_t port, ISocket::ESocketType type, TEnd& end)
    {
        end.manager = &mSockets;
        end.socket = mSockets.CreateSocketUDP(host, port, type, end.Delegate());
        return end.socket;
    }
    ISocket* Tcp(const char* host, std::uint16_t port, ISocket::ESocketType type, TEnd& end)
    {
        end.manager = &mSockets;
        end.socket = mSockets.CreateSocketTCP(host, port, type, end.Delegate());
        return end.socket;
    }
    // Takes the listener's newest socket (or its index-th) into `end`.
    void Adopt(TEnd& listener, TEnd& end, std::size_t index = SIZE_MAX)
    {
        end.manager = &mSockets;
        end.socket = index < listener.accepted.size() ? listener.accepted[index] : listener.accepted.back();
        end.socket->SetResultDelegate(end.Delegate());
    }
    // Hands a socket back as an engine socket does: delegate cleared first.
    void Drop(TEnd& end)
    {
        end.socket->SetResultDelegate({});
        mSockets.DestroySocket(end.socket);
    }
    TRelay* mRelay = nullptr;
};

TEST_F(Transport, TcpListenersAndClientsExchangeStreams)
{
    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        TEnd server, clients[3], peers[3];
        ASSERT_NE(Tcp(host, 0, ISocket::eServer, server), nullptr);
        const std::uint16_t port = server.socket->GetPort();
        // The first address refuses (nothing listens on the other family).
        const std::string list = std::string(host[0] == ':' ? "127.0.0.1;" : "::1;") + host;
        for (TEnd& c : clients) ASSERT_NE(Tcp(list.c_str(), port, ISocket::eClient, c), nullptr);
        // One accept per pass.
        std::size_t most = 0;
        ASSERT_TRUE(Until([&] {
            most = std::max(most, server.accepted.size());
            for (TEnd& c : clients)
                if (c.Count(ISocket::eConnected) != 1) return false;
            return server.accepted.size() == 3;
        }));
        EXPECT_EQ(server.Count(ISocket::eConnected), 1);
        for (TEnd& c : clients) {
            EXPECT_STREQ(c.socket->GetCurrentAddress().c_str(), host);
            EXPECT_EQ(c.Count(ISocket::eCannotConnect), 0);
        }
        for (int i = 0; i < 3; ++i) {
            Adopt(server, peers[i], static_cast<std::size_t>(i));
            const std::string text = "line " + std::to_string(i);
            ASSERT_EQ(clients[i].socket->Send(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              static_cast<std::int32_t>(text.size()), 0),
                      static_cast<std::int32_t>(text.size()));
        }
        ASSERT_TRUE(Until([&] {
            for (TEnd& p : peers) p.Read();
            return peers[0].bytes.size() + peers[1].bytes.size() + peers[2].bytes.size() == 18;
        }));
        // Each accepted socket is the other end of some client.
        std::vector<std::string> got;
        for (TEnd& p : peers) got.push_back(p.bytes);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, (std::vector<std::string>{"line 0", "line 1", "line 2"}));

        // The clients go: the accepted sockets hear the end of their streams.
        for (TEnd& c : clients) Drop(c);
        ASSERT_TRUE(Until([&] {
            for (TEnd& p : peers)
                if (p.Count(ISocket::eClosedByPeer) != 1) return false;
            return true;
        }));
        for (TEnd& p : peers) Drop(p);
        Drop(server);
        EXPECT_TRUE(Until([&] { return mSockets.ActiveCount() == 0; }));
    }
}

TEST_F(Transport, IdleTcpSocketsSleepAndWakeForTheirPeerAndTheirRates)
{
    TEnd server, client, peer, late, latePeer;
    ASSERT_NE(Tcp("127.0.0.1", 0, ISocket::eServer, server), nullptr);
    const std::uint16_t port = server.socket->GetPort();
    ASSERT_NE(Tcp("127.0.0.1", port, ISocket::eClient, client), nullptr);
    ASSERT_TRUE(Until([&] { return client.Count(ISocket::eConnected) == 1 && server.accepted.size() == 1; }));
    Adopt(server, peer);
    // Once their rates' windows had their checks, no socket is visited.
    ASSERT_TRUE(Until([&] { return mSockets.AwakeCount() == 0; }, 40));
    EXPECT_TRUE(server.socket->IsAsleep() && client.socket->IsAsleep() && peer.socket->IsAsleep());

    // A connection that arrives wakes the listener at once.
    ASSERT_NE(Tcp("127.0.0.1", port, ISocket::eClient, late), nullptr);
    ASSERT_TRUE(Until([&] { return server.accepted.size() == 2; }, 5, 1));
    Adopt(server, latePeer);
    Drop(late);
    Drop(latePeer);

    const std::string text(1000, 'x');
    ASSERT_EQ(client.socket->Send(reinterpret_cast<const std::uint8_t*>(text.data()), 1000, 0), 1000);
    ASSERT_TRUE(Until([&] {
        peer.Read();
        return peer.bytes.size() == 1000;
    }));
    // The window that counted those bytes ends on the clock alone: its
    // sleeping sockets are visited then and report the rates.
    EXPECT_EQ(peer.socket->GetStats().mReceivedPerSecond, 0u);
    Frame(CalculateStats::kWindowMs + 1);
    EXPECT_EQ(peer.socket->GetStats().mReceivedPerSecond, 200u) << "1000 bytes over 5 seconds";
    EXPECT_EQ(client.socket->GetStats().mSentPerSecond, 200u);

    // The end of the stream wakes the peer: reported at once, not when a
    // time-out comes.
    ASSERT_TRUE(Until([&] { return mSockets.AwakeCount() == 0; }, 40));
    Drop(client);
    EXPECT_TRUE(Until([&] { return peer.Count(ISocket::eClosedByPeer) == 1; }, 5, 1));
    Drop(peer);
    Drop(server);
    EXPECT_TRUE(Until([&] { return mSockets.ActiveCount() == 0; }));
}

TEST_F(Transport, UdpTalkersAndAListenerExchangeThroughALossyRelay)
{
    TEnd server, talker, accepted;
    ASSERT_NE(Udp("127.0.0.1", 0, ISocket::eServer, server), nullptr);
    TRelay relay(server.socket->GetPort());
    relay.drop = 5;
    relay.dup = 7;
    relay.hold = 3;
    mRelay = &relay;
    ASSERT_NE(Udp("127.0.0.1", relay.Port(), ISocket::eClient, talker), nullptr);

    // Sent before the listener even heard the request.
    const int kEarly = 5, kMessages = 120;
    for (int i = 0; i < kEarly; ++i) ASSERT_GT(SendRecord(talker.socket, 'R', i, 40), 0);
    ASSERT_TRUE(Until([&] { return talker.Count(ISocket::eConnected) == 1 && !server.accepted.empty(); }));
    EXPECT_EQ(server.results, (std::vector<ISocket::EResult>{ISocket::eConnected, ISocket::eNewConnection}));
    Adopt(server, accepted);
    EXPECT_EQ(talker.results, std::vector<ISocket::EResult>{ISocket::eConnected});

    // Sizes from empty bodies to messages cut in several pieces, with
    // unreliable ones between them, both ways.
    for (int i = kEarly; i < kMessages; ++i) {
        const int size = (i * 131) % 1800;
        ASSERT_GT(SendRecord(talker.socket, 'R', i, size), 0);
        ASSERT_GT(SendRecord(accepted.socket, 'R', i, size / 2), 0);
        if (i % 4 == 0) {
            (void)SendRecord(talker.socket, 'U', i, 30);
            (void)SendRecord(accepted.socket, 'U', i, 700);
        }
        if (i % 10 == 0) Frame();
    }
    std::vector<int> toServer, toTalker;
    int unreliableToServer = 0, unreliableToTalker = 0;
    ASSERT_TRUE(Until(
        [&] {
            accepted.Read();
            talker.Read();
            toServer.clear();
            toTalker.clear();
            unreliableToServer = unreliableToTalker = 0;
            EXPECT_TRUE(Parse(accepted.bytes, toServer, unreliableToServer)) << "a damaged or split message";
            EXPECT_TRUE(Parse(talker.bytes, toTalker, unreliableToTalker)) << "a damaged or split message";
            return toServer.size() >= kMessages && toTalker.size() >= kMessages - kEarly;
        },
        4000, 50))
        << "reliable messages missing: " << toServer.size() << " and " << toTalker.size();
    std::vector<int> expected;
    for (int i = 0; i < kMessages; ++i) expected.push_back(i);
    EXPECT_EQ(toServer, expected) << "not every reliable payload once and in order";
    expected.erase(expected.begin(), expected.begin() + kEarly);
    EXPECT_EQ(toTalker, expected);
    EXPECT_GT(relay.Passed(), 2 * kMessages);
    EXPECT_GT(talker.socket->GetStats().mResends, 0u) << "the relay lost nothing";
    EXPECT_EQ(server.Count(ISocket::eNewConnection), 1) << "resent requests made new connections";

    // Orderly close from the talker: both ends finish well before the limit.
    const std::int32_t start = qor::vynNetClockMili();
    Drop(talker);
    ASSERT_TRUE(
        Until([&] { return accepted.Count(ISocket::eClosedByPeer) == 1 && mSockets.ActiveCount() == 2; }, 2000, 50));
    EXPECT_LT(qor::vynNetElapsedMili(start), CNetSocketManager::kShutDownMs) << "finished only at its limit";
    EXPECT_EQ(accepted.Count(ISocket::eClosedByPeer), 1);
    Drop(accepted);
    ASSERT_TRUE(Until([&] { return mSockets.ActiveCount() == 1; }));
    EXPECT_EQ(static_cast<CSocketUdpListener*>(server.socket)->ClientCount(), 0u);
    mRelay = nullptr;
}

TEST_F(Transport, ACloseFromTheAcceptedSideAndALostPeer)
{
    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        TEnd server, talker, accepted;
        ASSERT_NE(Udp(host, 0, ISocket::eServer, server), nullptr);
        ASSERT_NE(Udp(host, server.socket->GetPort(), ISocket::eClient, talker), nullptr);
        ASSERT_TRUE(Until([&] { return talker.Count(ISocket::eConnected) == 1 && !server.accepted.empty(); }));
        Adopt(server, accepted);
        // Orderly from the accepted side: the talker reports 1 once.
        Drop(accepted);
        ASSERT_TRUE(Until([&] { return talker.Count(ISocket::eClosedByPeer) == 1; }, 2000, 50));
        EXPECT_EQ(talker.Count(ISocket::eError), 0);
        Drop(talker);
        ASSERT_TRUE(Until([&] { return mSockets.ActiveCount() == 1; }, 2000, 50));

        // A second talker whose listener goes silent: lost once (3, then 1).
        TEnd quiet, peer;
        ASSERT_NE(Udp(host, server.socket->GetPort(), ISocket::eClient, quiet), nullptr);
        ASSERT_TRUE(Until([&] { return quiet.Count(ISocket::eConnected) == 1 && server.accepted.size() == 2; }));
        Adopt(server, peer);
        peer.socket->SetResultDelegate({});
        // And a talker that vanishes without a word: its accepted side,
        // whose message is never acknowledged, reports 1 once.
        TEnd gone, orphan;
        ASSERT_NE(Udp(host, server.socket->GetPort(), ISocket::eClient, gone), nullptr);
        ASSERT_TRUE(Until([&] { return gone.Count(ISocket::eConnected) == 1 && server.accepted.size() == 3; }));
        Adopt(server, orphan);
        gone.socket->SetResultDelegate({});
        static_cast<CSocketUdpTalker*>(gone.socket)->End();
        ASSERT_GT(SendRecord(orphan.socket, 'R', 1, 10), 0);
        ASSERT_TRUE(Until([&] { return orphan.Count(ISocket::eClosedByPeer) > 0; }, 3000, 50));
        for (int i = 0; i < 40; ++i) Frame(50);
        EXPECT_EQ(orphan.results, std::vector<ISocket::EResult>{ISocket::eClosedByPeer}) << "lost more than once";
        Drop(orphan);
        Drop(gone);
        ASSERT_GT(SendRecord(quiet.socket, 'R', 1, 10), 0);
        Drop(server); // the listener closes with its shared socket queued to go
        server.socket->SetResultDelegate({});
        static_cast<CSocketUdpListener*>(server.socket)->End(); // nothing answers any more
        ASSERT_TRUE(Until([&] { return quiet.Count(ISocket::eClosedByPeer) > 0; }, 3000, 50));
        for (int i = 0; i < 40; ++i) Frame(50);
        EXPECT_EQ(quiet.results,
                  (std::vector<ISocket::EResult>{ISocket::eConnected, ISocket::eError, ISocket::eClosedByPeer}));
        EXPECT_EQ(quiet.socket->Send(reinterpret_cast<const std::uint8_t*>("x"), 1, 0), -1);
        Drop(quiet);
        Drop(peer); // left without a socket when its listener ended
        ASSERT_TRUE(Until([&] { return mSockets.ActiveCount() == 0; }, 1000, 50));
    }
}

TEST_F(Transport, ATalkerTriesItsAddressesInTurnAndGivesUpOnceAfterFiveSeconds)
{
    TEnd server, talker, alone;
    ASSERT_NE(Udp("127.0.0.1", 0, ISocket::eServer, server), nullptr);
    const std::uint16_t port = server.socket->GetPort();
    // Nothing answers on ::1 at that port.
    ASSERT_NE(Udp("::1;127.0.0.1", port, ISocket::eClient, talker), nullptr);
    ASSERT_NE(Udp("::1", port, ISocket::eClient, alone), nullptr);
    int frames = 0;
    // 100 ms frames: the time needs 51 of them, the 20 updates fewer.
    ASSERT_TRUE(Until(
        [&] {
            ++frames;
            return alone.Count(ISocket::eCannotConnect) > 0;
        },
        100, 100));
    EXPECT_GE(frames, 50) << "gave up before 5000 ms";
    EXPECT_LE(frames, 53);
    ASSERT_TRUE(Until([&] { return talker.Count(ISocket::eConnected) == 1; }, 100, 100));
    EXPECT_STREQ(talker.socket->GetCurrentAddress().c_str(), "127.0.0.1");
    EXPECT_EQ(talker.Count(ISocket::eCannotConnect), 0);
    for (int i = 0; i < 120; ++i) Frame(100);
    EXPECT_EQ(alone.results, std::vector<ISocket::EResult>{ISocket::eCannotConnect}) << "result 4 repeated";
    EXPECT_FALSE(alone.socket->IsSocketOk());
}

// Datagrams no pseudo-connection asked for, sent by a raw socket.
TEST_F(Transport, HostileDatagramsAreDroppedAndNeverCloseTheSharedSocket)
{
    TEnd server, talker, accepted;
    ASSERT_NE(Udp("127.0.0.1", 0, ISocket::eServer, server), nullptr);
    ASSERT_NE(Udp("127.0.0.1", server.socket->GetPort(), ISocket::eClient, talker), nullptr);
    ASSERT_TRUE(Until([&] { return talker.Count(ISocket::eConnected) == 1 && !server.accepted.empty(); }));
    Adopt(server, accepted);

    const int raw = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(raw, 0);
    auto sendTo = [&](std::uint16_t port, const std::vector<std::uint8_t>& d) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(sendto(raw, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(d.size()));
    };
    auto frame = [](std::uint32_t flags, std::uint32_t kind, std::uint32_t id, const char* payload) {
        std::vector<std::uint8_t> d(12 + std::strlen(payload));
        TCabUdpMsg{flags, kind, id}.Write(d.data());
        std::memcpy(d.data() + 12, payload, std::strlen(payload));
        return d;
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"shorter than a header", {1, 0, 0, 0, 1}},
        {"kind 0", frame(0, 0, 0, "x")},
        {"accepted from a stranger", frame(0, eUdpConnectAccepted, 0, "")},
        {"unknown kind", frame(0, 99, 0, "x")},
        // The ids the talker expects next: taken, were the source not checked.
        {"data from a stranger", frame(0, eUdpData, 1, "intruder")},
        {"more data from a stranger", frame(0, eUdpData, 2, "intruder")},
        {"unreliable data from a stranger", frame(1, eUdpData, kUdpUnreliableId, "intruder")},
        {"acknowledgement from a stranger", frame(0, eUdpAck, 0, "")},
        {"shutdown from a stranger", frame(0, eUdpShutdown, 0, "")},
    };
    const std::uint16_t talkerPort =
        static_cast<CSocketUdpImp_Posix*>(static_cast<CSocketUdpTalker*>(talker.socket)->GetImp())->LocalPort();
    ASSERT_NE(talkerPort, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sendTo(server.socket->GetPort(), c.bytes);
        sendTo(talkerPort, c.bytes); // a talker takes frames only from its peer
    }
    for (int i = 0; i < 20; ++i) {
        Frame();
        usleep(200);
    }
    accepted.Read();
    talker.Read();
    EXPECT_EQ(accepted.bytes, "");
    EXPECT_EQ(talker.bytes, "");
    EXPECT_TRUE(server.socket->IsSocketOk());
    EXPECT_TRUE(talker.socket->IsSocketOk());
    EXPECT_EQ(server.results, (std::vector<ISocket::EResult>{ISocket::eConnected, ISocket::eNewConnection}));
    EXPECT_EQ(talker.results, std::vector<ISocket::EResult>{ISocket::eConnected});
    EXPECT_TRUE(accepted.results.empty());

    // Connection requests: one pseudo-connection per source, however often
    // it asks.
    for (int i = 0; i < 3; ++i) sendTo(server.socket->GetPort(), frame(0, eUdpConnectRequest, 0, ""));
    ASSERT_TRUE(Until([&] { return server.accepted.size() == 2; }));
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(server.accepted.size(), 2u);
    close(raw);

    // The link still works after all that.
    ASSERT_GT(SendRecord(talker.socket, 'R', 7, 10), 0);
    ASSERT_TRUE(Until([&] {
        accepted.Read();
        return accepted.bytes == Record('R', 7, 10);
    }));
}

// A clock that moves 20 ms each time it is read.
struct TTransportTickingClock final : qor::vyn::time::ITimeSource {
    unsigned long long now = 0;
    unsigned long long ReadMonotonic() override { return now += 20000000ull; }
    void GetTimebase(unsigned int& n, unsigned int& d) override { n = d = 1; }
    long long ReadCalendarSeconds() override { return 0; }
};

TEST_F(Transport, TheManagersEndFinishesShutdownsByPumpingAndReturnsWhilePeersNeverClose)
{
    TEnd server, talker;
    ASSERT_NE(Udp("::1", 0, ISocket::eServer, server), nullptr);
    ASSERT_NE(Udp("::1", server.socket->GetPort(), ISocket::eClient, talker), nullptr);
    ASSERT_TRUE(Until([&] { return talker.Count(ISocket::eConnected) == 1 && !server.accepted.empty(); }));
    TEnd tcpServer, tcpClient;
    ASSERT_NE(Tcp("127.0.0.1", 0, ISocket::eServer, tcpServer), nullptr);
    // A peer that accepts nothing and never closes: a raw listening socket.
    const int raw = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    ASSERT_EQ(bind(raw, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(listen(raw, 4), 0);
    ASSERT_EQ(getsockname(raw, reinterpret_cast<sockaddr*>(&local), &length), 0);
    ASSERT_NE(Tcp("127.0.0.1", ntohs(local.sin_port), ISocket::eClient, tcpClient), nullptr);
    ASSERT_TRUE(Until([&] { return tcpClient.Count(ISocket::eConnected) == 1; }));
    talker.socket->SetResultDelegate({});
    server.socket->SetResultDelegate({});
    tcpClient.socket->SetResultDelegate({});
    tcpServer.socket->SetResultDelegate({});

    TTransportTickingClock ticking;
    qor::vyn::time::CScopedTimeSource scope(ticking);
    const std::int32_t start = qor::vynNetClockMili();
    mSockets.End();
    const std::int32_t took = qor::vynNetElapsedMili(start);
    // The TCP client waits out its limit; the UDP handshake alone would
    // have finished long before.
    EXPECT_GE(took, CNetSocketManager::kShutDownMs);
    EXPECT_LT(took, 3 * CNetSocketManager::kShutDownMs);
    EXPECT_EQ(mSockets.ActiveCount() + mSockets.NewCount(), 0u);
    close(raw);
}

TEST_F(Transport, UdpShutdownsFinishInsideTheManagersEnd)
{
    TEnd server, talker;
    ASSERT_NE(Udp("127.0.0.1", 0, ISocket::eServer, server), nullptr);
    ASSERT_NE(Udp("127.0.0.1", server.socket->GetPort(), ISocket::eClient, talker), nullptr);
    ASSERT_TRUE(Until([&] { return talker.Count(ISocket::eConnected) == 1 && !server.accepted.empty(); }));
    talker.socket->SetResultDelegate({});
    server.socket->SetResultDelegate({});
    TTransportTickingClock ticking;
    qor::vyn::time::CScopedTimeSource scope(ticking);
    const std::int32_t start = qor::vynNetClockMili();
    mSockets.End();
    EXPECT_LT(qor::vynNetElapsedMili(start), CNetSocketManager::kShutDownMs)
        << "the end did not let the shutdown frames travel";
}

// The far end written in Python from the wire layout alone talks to our
// listener: requests, data before acceptance, cut messages, acknowledgements
// and the shutdown handshake; our side echoes what it reads.
TEST_F(Transport, AnIndependentPeerInPythonSpeaksTheFrameLayer)
{
    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        TEnd server, accepted;
        ASSERT_NE(Udp(host, 0, ISocket::eServer, server), nullptr);
        const std::string script = std::string(QOR_SOURCE_DIR) + "/tools/netpeer/udp_talker.py";
        const std::string port = std::to_string(server.socket->GetPort());
        const char* argv[] = {"python3", script.c_str(), "--host", host, "--port", port.c_str(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawnp(&pid, "python3", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
        int status = -1;
        for (int i = 0; i < 25000; ++i) {
            Frame(5);
            if (!accepted.socket && !server.accepted.empty()) Adopt(server, accepted);
            if (accepted.socket && accepted.Count(ISocket::eClosedByPeer) == 0) {
                const std::size_t before = accepted.bytes.size();
                accepted.Read();
                if (accepted.bytes.size() > before) {
                    const std::int32_t length = static_cast<std::int32_t>(accepted.bytes.size() - before);
                    ASSERT_EQ(accepted.socket->Send(
                                  reinterpret_cast<const std::uint8_t*>(accepted.bytes.data() + before), length, 0),
                              length);
                }
            }
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            usleep(1000);
        }
        if (status == -1) {
            kill(pid, SIGTERM);
            (void)waitpid(pid, &status, 0);
            FAIL() << "the Python peer did not finish";
        }
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the Python peer disagreed (see its message above)";
        for (int i = 0; i < 5; ++i) Frame(5);
        EXPECT_EQ(server.Count(ISocket::eNewConnection), 1);
        EXPECT_EQ(accepted.Count(ISocket::eClosedByPeer), 1) << "the peer's shutdown did not close the link once";
        Drop(accepted);
        Drop(server);
    }
}

} // namespace
