// TCP sockets on the run loop over real loopback sockets (127.0.0.1 and
// ::1, listeners on port 0): listening and its results, one accept per
// update, streams both ways, address lists tried in turn, refusals, the
// end of a stream, broken sends, a closed descriptor leaving the loop, and
// the loop's wait for readiness between paced frames.
#include "sal/net/socket/CSocketTcp.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "NetTestLoop.h"
#include "sal/net/posix/CRunLoop.h"
#include "sal/net/posix/CSocketImp_Posix.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/CHStrMgr.h"

using qor::sal::CRunLoop;
using qor::sal::CSocketTcp;
using qor::sal::ISocket;
using HName = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace {

// Sockets come from mem::New, so they must go back through mem::Delete and not through plain
// delete.
struct TDeleteSocket {
    void operator()(CSocketTcp* s) const { qor::vyn::mem::Delete(s); }
};
using SocketPtr = std::unique_ptr<CSocketTcp, TDeleteSocket>;

// What one socket's delegate heard; accepted sockets are taken over.
struct TResults {
    std::vector<ISocket::EResult> results;
    std::vector<SocketPtr> accepted;
    // A new connection hands over ownership: the accepted socket lives in this record until
    // accepted is cleared or the record ends. The cast holds because only TCP listeners report
    // here.
    void On(ISocket*, ISocket* other, ISocket::EResult result)
    {
        results.push_back(result);
        if (result == ISocket::eNewConnection) accepted.emplace_back(static_cast<CSocketTcp*>(other));
    }
    ISocket::TResultDelegate Delegate() { return ISocket::TResultDelegate(this, &TResults::On); }
    int Count(ISocket::EResult r) const
    {
        int n = 0;
        for (ISocket::EResult x : results) n += x == r;
        return n;
    }
};

// Owns the sockets the tests make and checks after each test that the run loop watches as many
// descriptors as before it.
class TcpSockets : public qortest::CNetTestLoop {
protected:
    void SetUp() override
    {
        CNetTestLoop::SetUp();
        ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
        mLoopBefore = CRunLoop::GetCurrent().Count();
    }
    void TearDown() override
    {
        // The sockets must go before the count is compared, since a live one may still be on the
        // loop. Accepted sockets are already gone by now, because their records were locals of the
        // test body.
        mSockets.clear();
        EXPECT_EQ(CRunLoop::GetCurrent().Count(), mLoopBefore) << "a descriptor stayed on the run loop";
        CNetTestLoop::TearDown();
    }
    // Returns null when the socket cannot be made or Init fails, and the local pointer then
    // destroys the half-made socket. Otherwise the fixture keeps it, and the returned pointer is
    // good until mSockets is cleared.
    CSocketTcp* Make(const char* host, std::uint16_t port, ISocket::ESocketType type, TResults& results)
    {
        SocketPtr socket(qor::vyn::mem::New<CSocketTcp>());
        if (!socket || !socket->Init(HName(host), port, type, results.Delegate())) return nullptr;
        mSockets.push_back(std::move(socket));
        return mSockets.back().get();
    }
    // Pumps the loop and updates the sockets until done() holds: at most
    // 500 turns of about a millisecond each.
    template <class F> bool Until(const std::vector<ISocket*>& sockets, F done)
    {
        for (int turn = 0; turn < 500; ++turn) {
            Frame(1); // pumps the run loop
            // A false from Update is ignored, because several tests wait on sockets that are meant
            // to fail or close.
            for (ISocket* s : sockets) (void)s->Update();
            if (done()) return true;
            usleep(1000);
        }
        return false;
    }
    // A listener on 127.0.0.1 and a talker connected to it, the accepted
    // socket in server.accepted; the talker, or null.
    CSocketTcp* Connected(TResults& server, TResults& client)
    {
        // Port 0 lets the system choose a free port, and the talker then needs the real number
        // from GetPort.
        CSocketTcp* listener = Make("127.0.0.1", 0, ISocket::eServer, server);
        CSocketTcp* talker = listener ? Make("127.0.0.1", listener->GetPort(), ISocket::eClient, client) : nullptr;
        // Any client result ends the wait once a socket was accepted. A refused client leaves
        // server.accepted empty, so the turns run out and the caller gets null.
        const bool up =
            talker && Until({listener, talker}, [&] { return !server.accepted.empty() && !client.results.empty(); });
        return up ? talker : nullptr;
    }
    // Takes what is waiting in one Receive: the string is sized from DataToReceive and then cut to
    // the count really delivered. Zero or an error gives an empty string.
    static std::string Read(ISocket& socket)
    {
        std::string text(static_cast<std::size_t>(socket.DataToReceive()), '\0');
        const std::int32_t got =
            socket.Receive(reinterpret_cast<std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0u);
        return text;
    }
    // Gives tests the raw descriptor, to set options or peek at bytes behind the socket's back.
    // The socket still owns it, so callers must not close it.
    static int Descriptor(CSocketTcp& socket)
    {
        return static_cast<qor::sal::CSocketImp_Posix*>(socket.GetImp())->GetDescriptor();
    }

    std::vector<SocketPtr> mSockets;
    std::int32_t mLoopBefore = 0;
};

// Three clients queue at one listener before its first Update, so the number of accepts made by
// each later call can be counted exactly.
TEST_F(TcpSockets, AListenerReportsOnceThenAcceptsOneConnectionPerUpdate)
{
    TResults server;
    CSocketTcp* listener = Make("127.0.0.1", 0, ISocket::eServer, server);
    ASSERT_NE(listener, nullptr);
    ASSERT_NE(listener->GetPort(), 0) << "the chosen port was not read back";
    TResults clients[3];
    std::vector<ISocket*> talkers;
    for (TResults& c : clients) {
        CSocketTcp* talker = Make("127.0.0.1", listener->GetPort(), ISocket::eClient, c);
        ASSERT_NE(talker, nullptr);
        talkers.push_back(talker);
    }
    // Only the talkers are updated here. The kernel completes their handshakes in the listen
    // backlog, so they can report connected while the listener has not yet had an update of its
    // own.
    ASSERT_TRUE(Until(talkers, [&] {
        for (TResults& c : clients)
            if (c.Count(ISocket::eConnected) != 1) return false;
        return true;
    })) << "the talkers did not connect";

    ASSERT_TRUE(listener->Update());
    EXPECT_EQ(server.results, std::vector<ISocket::EResult>{ISocket::eConnected}) << "accepted with its first report";
    // With three connections waiting, the first pass must take one and leave two. Draining the
    // queue in one call would show 3 where i is 1.
    for (std::size_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(listener->Update());
        EXPECT_EQ(server.accepted.size(), i) << "not one accept per update";
    }
    // A fourth update finds the queue empty, which is no failure: it returns true and accepts
    // nothing.
    ASSERT_TRUE(listener->Update());
    EXPECT_EQ(server.accepted.size(), 3u);
    EXPECT_EQ(server.Count(ISocket::eConnected), 1);

    // Each accepted socket reports connected at its own first update.
    TResults acceptedResults;
    for (SocketPtr& s : server.accepted) {
        EXPECT_FALSE(s->HaveResultDelegate());
        // The delegate has to be set before the first Update, since that call makes the one
        // connected report and nobody would hear it otherwise.
        s->SetResultDelegate(acceptedResults.Delegate());
        EXPECT_TRUE(s->Update());
        EXPECT_EQ(s->GetType(), ISocket::eClient);
    }
    EXPECT_EQ(acceptedResults.Count(ISocket::eConnected), 3);
}

TEST_F(TcpSockets, StreamsFlowBothWaysOverBothFamilies)
{
    for (const char* host : {"127.0.0.1", "::1"}) {
        SCOPED_TRACE(host);
        TResults server, client, peer;
        CSocketTcp* listener = Make(host, 0, ISocket::eServer, server);
        ASSERT_NE(listener, nullptr);
        CSocketTcp* talker = Make(host, listener->GetPort(), ISocket::eClient, client);
        ASSERT_NE(talker, nullptr);
        EXPECT_STREQ(talker->GetCurrentAddress().c_str(), host);
        ASSERT_TRUE(Until({listener, talker}, [&] { return !server.accepted.empty(); }));
        CSocketTcp* accepted = server.accepted.back().get();
        accepted->SetResultDelegate(peer.Delegate());

        const std::string hello = "face-off at centre ice";
        // 22 is the length of the text, and the return value must match it: the whole message is
        // taken in one call.
        ASSERT_EQ(talker->Send(reinterpret_cast<const std::uint8_t*>(hello.data()), 22, 0), 22);
        // A stream may deliver its bytes in pieces, so the test waits for the full count before it
        // reads.
        ASSERT_TRUE(Until({accepted}, [&] { return accepted->DataToReceive() == 22; }));
        EXPECT_EQ(Read(*accepted), hello);
        ASSERT_EQ(accepted->Send(reinterpret_cast<const std::uint8_t*>("puck"), 4, 0), 4);
        ASSERT_TRUE(Until({talker}, [&] { return talker->DataToReceive() == 4; }));
        EXPECT_EQ(Read(*talker), "puck");
        EXPECT_EQ(talker->GetStats().mBytesSent, 22u);
        EXPECT_EQ(talker->GetStats().mBytesReceived, 4u);
        EXPECT_EQ(client.Count(ISocket::eConnected), 1);
        EXPECT_EQ(peer.Count(ISocket::eConnected), 1);
        // The delegates point into records that end with this pass of the loop, so every socket
        // using them is destroyed first. The next address family then starts with none.
        server.accepted.clear();
        mSockets.clear();
    }
}

TEST_F(TcpSockets, AddressesAreTriedInTurnAndAllRefusedReportsOnce)
{
    TResults server, client;
    CSocketTcp* listener = Make("127.0.0.1", 0, ISocket::eServer, server);
    ASSERT_NE(listener, nullptr);
    const std::uint16_t port = listener->GetPort();
    // Nothing listens on ::1 at that port: refused, then the next address.
    CSocketTcp* talker = Make("::1;127.0.0.1", port, ISocket::eClient, client);
    ASSERT_NE(talker, nullptr);
    // The listener is updated too, but the wait depends only on the talker, whose first attempt
    // must fail and whose second must succeed without a report in between.
    ASSERT_TRUE(Until({listener, talker}, [&] { return client.Count(ISocket::eConnected) == 1; }))
        << "the second address was not tried";
    EXPECT_STREQ(talker->GetCurrentAddress().c_str(), "127.0.0.1");
    EXPECT_EQ(client.Count(ISocket::eCannotConnect), 0);

    // With the listener gone both refuse: one result 4, then silence.
    mSockets.clear();
    server.accepted.clear();
    TResults refused;
    CSocketTcp* lost = Make("127.0.0.1;::1", port, ISocket::eClient, refused);
    ASSERT_NE(lost, nullptr);
    ASSERT_TRUE(Until({lost}, [&] { return refused.Count(ISocket::eCannotConnect) > 0; }));
    // Once the list is used up, every further Update returns false and adds no result, so the
    // comparison below still finds a single entry.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(lost->Update());
    EXPECT_EQ(refused.results, std::vector<ISocket::EResult>{ISocket::eCannotConnect});
    EXPECT_FALSE(lost->IsSocketOk());
}

// Follows one orderly shutdown from both ends, checking the reports, the finished state and the
// number of descriptors left on the loop.
TEST_F(TcpSockets, TheEndOfAStreamIsReportedOnceAndLeavesTheLoop)
{
    TResults server, client;
    CSocketTcp* talker = Connected(server, client);
    ASSERT_NE(talker, nullptr);

    // The orderly path: this side shuts down, the peer sees the end of the
    // stream and closes, then so does this side.
    TResults peer;
    CSocketTcp* accepted = server.accepted.back().get();
    accepted->SetResultDelegate(peer.Delegate());
    ASSERT_TRUE(talker->ShutDown(qor::eShutDownOrderly));
    EXPECT_FALSE(talker->ShutDown(qor::eShutDownOrderly)) << "shut down twice";
    // Both sockets need updates here: the accepted one has to notice the end of the stream and
    // close before the talker can see the other direction end and finish.
    ASSERT_TRUE(Until({accepted, talker}, [&] { return talker->IsShutDownFinished(); }));
    EXPECT_EQ(peer.Count(ISocket::eClosedByPeer), 1);
    EXPECT_EQ(client.Count(ISocket::eClosedByPeer), 1);
    EXPECT_TRUE(accepted->IsShutDownFinished());
    // Neither descriptor is polled any more, so the loop cannot spin on it.
    EXPECT_EQ(CRunLoop::GetCurrent().Count(), mLoopBefore + 1) << "only the listener stays";
    for (int i = 0; i < 3; ++i) (void)talker->Update();
    EXPECT_EQ(client.Count(ISocket::eClosedByPeer), 1) << "reported more than once";
}

TEST_F(TcpSockets, ABrokenSendReportsAtOnceAndLaterSendsTakeNothing)
{
    TResults server, client;
    CSocketTcp* talker = Connected(server, client);
    ASSERT_NE(talker, nullptr);
    // The peer resets the connection.
    const linger reset{1, 0};
    // Lingering switched on with a time of zero makes close send a reset instead of the normal end
    // of stream.
    ASSERT_EQ(setsockopt(Descriptor(*server.accepted.back()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    // Destroying the accepted socket closes its descriptor, which sends the reset. The short sleep
    // after it lets the reset reach the talker before it sends.
    server.accepted.clear();
    usleep(2000);
    const std::uint8_t bytes[8] = {};
    // Drops the connected report from the setup, so that whatever is in the list afterwards came
    // from the sends.
    client.results.clear();
    // No Update runs between the send and the next check, so the error can only have been reported
    // from inside Send. The second send then returns 0 and not -1, and reports nothing more.
    EXPECT_EQ(talker->Send(bytes, 8, 0), -1);
    EXPECT_EQ(client.results, std::vector<ISocket::EResult>{ISocket::eError}) << "not reported from inside Send";
    EXPECT_EQ(talker->Send(bytes, 8, 0), 0);
    EXPECT_EQ(client.results.size(), 1u);
}

TEST_F(TcpSockets, AFramesSendsAfterItsFirstLeaveTogetherAtTheFlushInOrder)
{
    TResults server, client;
    CSocketTcp* talker = Connected(server, client);
    ASSERT_NE(talker, nullptr);
    CSocketTcp* accepted = server.accepted.back().get();
    // Flushing first closes whatever batch the setup left open, so "blue" counts as the first send
    // of a frame and goes out directly.
    CRunLoop::GetCurrent().Flush();
    for (const char* part : {"blue", "line", "icing"})
        ASSERT_EQ(talker->Send(reinterpret_cast<const std::uint8_t*>(part), std::int32_t(std::strlen(part)), 0),
                  std::int32_t(std::strlen(part)));
    // Loopback delivers within the send: what the peer holds went out.
    char held[32];
    // MSG_PEEK leaves the bytes in the kernel, so the accepted socket can still read them below,
    // and MSG_DONTWAIT keeps the call from blocking. The 4 bytes are "blue"; "line" and "icing"
    // are being held back although Send already reported them as taken.
    EXPECT_EQ(recv(Descriptor(*accepted), held, sizeof held, MSG_PEEK | MSG_DONTWAIT), 4) << "only the first send";
    CRunLoop::GetCurrent().Flush();
    // 4 + 4 + 5 = 13 bytes, and the text read next shows that the held parts follow the first one
    // in order.
    ASSERT_TRUE(Until({accepted}, [&] { return accepted->DataToReceive() == 13; }));
    EXPECT_EQ(Read(*accepted), "bluelineicing");
}

TEST_F(TcpSockets, InitFailsOnWhatCannotBeMadeOrReached)
{
    TResults results;
    EXPECT_EQ(Make("", 1, ISocket::eClient, results), nullptr) << "connected to an empty host";
    TResults first;
    CSocketTcp* listener = Make("127.0.0.1", 0, ISocket::eServer, first);
    ASSERT_NE(listener, nullptr);
    // The first listener still holds the port, so a second bind fails within Init and Make returns
    // null. It has a separate record, which keeps its own reports out of results.
    EXPECT_EQ(Make("127.0.0.1", listener->GetPort(), ISocket::eServer, results), nullptr) << "bound a port in use";
    // A failed Init is told by its return value alone, and the delegate hears nothing.
    EXPECT_TRUE(results.results.empty());
}

} // namespace

namespace {

// Counts the loop's calls and does nothing else. In particular it does not read in OnReadable, so
// a watched descriptor stays readable until the test empties it.
struct TCountingSource final : qor::sal::IRunLoopSource {
    int readable = 0;
    int flushed = 0;
    void OnReadable() override { ++readable; }
    void OnWritable() override {}
    void OnFlush() override { ++flushed; }
};

// Whole milliseconds, rounded down, on a clock that never runs backwards. The tests allow for
// rounding and timer slack by asking for 25 ms after a wait of 30.
long long MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// A paced frame loop sleeps in Wait: it must sleep while nothing is ready,
// wake at once for bytes or a send kept back, and leave both to the pump.
TEST(RunLoopWait, SleepsUntilSomethingIsReadyAndLeavesItForThePump)
{
    CRunLoop loop;
    auto start = std::chrono::steady_clock::now();
    // With no descriptor to watch, Wait must still sleep its full time. Returning at once would
    // turn a paced frame loop into a busy one.
    EXPECT_FALSE(loop.Wait(30)) << "nothing is watched";
    EXPECT_GE(MsSince(start), 25);

    // A connected pair stands in for the network: a write to pair[1] makes pair[0] readable.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    TCountingSource source;
    ASSERT_TRUE(loop.Add(pair[0], &source, false));
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(loop.Wait(30)) << "nothing arrived";
    EXPECT_GE(MsSince(start), 25);

    ASSERT_EQ(write(pair[1], "x", 1), 1);
    start = std::chrono::steady_clock::now();
    // The limit of 5000 ms is far above the 1000 ms allowed below, so a wake caused by the bytes
    // cannot be confused with a wait that ran out.
    EXPECT_TRUE(loop.Wait(5000));
    EXPECT_LT(MsSince(start), 1000) << "the bytes did not end the wait";
    EXPECT_EQ(source.readable, 0) << "the wait reported what the pump reports";
    EXPECT_EQ(loop.Pump(), 1);
    EXPECT_EQ(source.readable, 1);

    char byte = 0;
    // The byte has to be taken out first. While it stays, pair[0] is readable and would end the
    // next Wait by itself, hiding whether the flush request did.
    ASSERT_EQ(read(pair[0], &byte, 1), 1);
    ASSERT_TRUE(loop.AskFlush(&source));
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(loop.Wait(5000)) << "a send kept back is work for the next pump";
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(source.flushed, 0);
    (void)loop.Pump();
    EXPECT_EQ(source.flushed, 1);

    // The loop must forget the descriptor before it is closed, since the system may give the same
    // number to another file.
    loop.Remove(pair[0]);
    close(pair[0]);
    close(pair[1]);
}
