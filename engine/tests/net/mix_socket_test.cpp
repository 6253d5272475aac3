// The combined TCP and UDP socket on loopback: pairing of talkers with a
// listening socket (numbers, echoes, ready once both halves are), flag 4 over
// TCP and 0 or 2 over UDP both ways, the talker's pairing time-out, and the
// listener's waiting lists under clients that never pair.
#include "vyn/net/socket/CNetSocketMIX.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NetTestLoop.h"
#include "sal/net/socket/UdpFrame.h"
#include "vyn/net/socket/vynNetSocketFactory.h"

using qor::vynNetSocket;
using qor::vyn::CNetSocketMIX;

namespace mixtest {

// Keeps what a delegate has been told, so a test can run frames until the counts or bytes it waits
// for are there. Results are only ever added, so Count gives a total since the observer was made.
// The handles in accepted have to be dropped before the socket loop goes down.
struct TMixObserver {
    std::vector<vynNetSocket::EResult> results;
    std::vector<vynNetSocket> accepted;
    std::string bytes[2]; // by buffer: 0 UDP, 1 TCP

    // For eDataReceived the value is the buffer index, and the check below 2 keeps it inside
    // bytes.
    void On(vynNetSocket& self, vynNetSocket& other, vynNetSocket::EResult r, std::uint32_t value)
    {
        results.push_back(r);
        if (r == vynNetSocket::eNewAccepted) accepted.push_back(other);
        if (r == vynNetSocket::eDataReceived && value < 2) {
            std::uint8_t buffer[2048];
            // Drains the buffer in pieces of up to 2048 bytes until Receive gives 0 or -1, so a
            // long message is collected whole.
            for (std::int32_t got; (got = self.Receive(value, buffer, sizeof buffer)) > 0;)
                bytes[value].append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
        }
    }
    // Bound to this object's address, so the observer has to stay in place while a socket can
    // still call it.
    vynNetSocket::TResultDelegate Delegate() { return vynNetSocket::TResultDelegate(this, &TMixObserver::On); }
    int Count(vynNetSocket::EResult r) const
    {
        int n = 0;
        // Adds 1 for each match, since the comparison binds tighter than the assignment.
        for (vynNetSocket::EResult x : results) n += x == r;
        return n;
    }
};

class MixSocket : public qortest::CNetTestLoop {
protected:
    void SetUp() override
    {
        CNetTestLoop::SetUp();
        StartSockets();
        // Port 0 lets the system pick a free port, which GetPort then tells the talkers. The
        // fourth argument is 0 to listen and 1 to talk. The first delegate hears the listening
        // socket itself, the second the sockets it accepts.
        ASSERT_TRUE(
            qor::vynNetSocket_CreateMIX(mListener, "127.0.0.1", 0, 0, mListening.Delegate(), mServerSide.Delegate()));
        ASSERT_NE(mListener.GetPort(), 0);
    }
    void TearDown() override
    {
        // The accepted handles go first, then the listener, both before the base class takes the
        // loop down, so no handle of the fixture outlives it.
        mListening.accepted.clear();
        mListener.Reset();
        CNetTestLoop::TearDown();
    }
    // Tests the condition before each frame and once more at the end, so a condition that already
    // holds costs no frame and one met in the last frame still counts. The condition runs twice on
    // success and must bear that.
    template <class F> bool RunUntil(F done, int frames = 600)
    {
        for (int i = 0; i < frames && !done(); ++i) Frame();
        return done();
    }
    // The cast holds because SetUp makes mListener with CreateMIX.
    CNetSocketMIX* Listening() { return static_cast<CNetSocketMIX*>(mListener.Get()); }

    vynNetSocket mListener;
    TMixObserver mListening, mServerSide;
};

// True only when the whole text was taken; a partial send or an error gives false.
bool Send(vynNetSocket& socket, const std::string& text, std::uint32_t flags)
{
    return socket.Send(reinterpret_cast<const std::uint8_t*>(text.data()), std::int32_t(text.size()), flags) ==
           std::int32_t(text.size());
}

TEST_F(MixSocket, TalkersPairReachReadyAndCarryFlag4OverTcpAndTheRestOverUdpBothWays)
{
    TMixObserver client[2];
    vynNetSocket talker[2];
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(
            qor::vynNetSocket_CreateMIX(talker[i], "127.0.0.1", mListener.GetPort(), 1, client[i].Delegate(), {}));
    // Waits for both ends, because a talker and its accepted socket can become ready in different
    // frames.
    ASSERT_TRUE(RunUntil([&] {
        return client[0].Count(vynNetSocket::eConnected) && client[1].Count(vynNetSocket::eConnected) &&
               mServerSide.Count(vynNetSocket::eConnected) == 2;
    }));
    // The listener reports its own eConnected once; the two accepted sockets report theirs to
    // mServerSide.
    EXPECT_EQ(mListening.Count(vynNetSocket::eConnected), 1);
    ASSERT_EQ(mListening.accepted.size(), 2u);
    // A paired client has to leave both waiting lists.
    EXPECT_EQ(Listening()->WaitingTcp() + Listening()->WaitingUdp(), 0u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(talker[i].GetState(), vynNetSocket::eStateReady);
        EXPECT_EQ(static_cast<CNetSocketMIX*>(talker[i].Get())->GetPairing(), CNetSocketMIX::ePaired);
        EXPECT_EQ(mListening.accepted[i].GetState(), vynNetSocket::eStateReady);
    }

    // Flag 4 decides the half: 6 holds both 4 and 2 and still goes over TCP, buffer 1.
    struct {
        std::uint32_t flags;
        std::uint32_t buffer;
    } const cases[] = {{4, 1}, {0, 0}, {2, 0}, {6, 1}};
    for (const auto& c : cases) {
        const std::string up = "up" + std::to_string(c.flags), down = "down" + std::to_string(c.flags);
        for (int i = 0; i < 2; ++i) {
            // Emptied each round because On appends and the checks look at the whole string.
            client[i].bytes[0].clear(), client[i].bytes[1].clear();
            ASSERT_TRUE(Send(talker[i], up + char('a' + i), c.flags));
        }
        mServerSide.bytes[0].clear(), mServerSide.bytes[1].clear();
        // Both accepted sockets share one observer and may report in either order, so only the
        // total length is compared. For flag 4 the texts are "up4a" and "up4b", 2 * (3 + 1) = 8
        // bytes.
        ASSERT_TRUE(RunUntil([&] { return mServerSide.bytes[c.buffer].size() == 2 * (up.size() + 1); }))
            << "flags " << c.flags;
        // Nothing on the other half shows that the flag chose the route.
        EXPECT_TRUE(mServerSide.bytes[1 - c.buffer].empty()) << "flags " << c.flags;
        // Each accepted socket answers its own talker on the same half.
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(Send(mListening.accepted[i], down, c.flags));
        ASSERT_TRUE(RunUntil([&] { return client[0].bytes[c.buffer] == down && client[1].bytes[c.buffer] == down; }))
            << "flags " << c.flags;
    }
    // Only buffers 0 and 1 exist; another index gives -1, not the 0 of an empty buffer.
    EXPECT_EQ(talker[0].DataToReceive(2), -1);
    std::uint8_t byte;
    EXPECT_EQ(talker[0].Receive(2, &byte, 1), -1);
    ASSERT_NE(talker[0].GetStats(), nullptr);
    EXPECT_GT(reinterpret_cast<const qor::salNetStats*>(talker[0].GetStats()->mCounters)->mBytesSent, 0u);
}

TEST_F(MixSocket, BothHalvesOfOnePeerNameTheSameAddressAndOtherAddressesDiffer)
{
    TMixObserver client;
    vynNetSocket talker;
    ASSERT_TRUE(qor::vynNetSocket_CreateMIX(talker, "127.0.0.1", mListener.GetPort(), 1, client.Delegate(), {}));
    // Once the accepted side is connected, accepted[0] below is there to be read.
    ASSERT_TRUE(RunUntil([&] { return mServerSide.Count(vynNetSocket::eConnected) == 1; }));
    const auto* accepted = static_cast<CNetSocketMIX*>(mListening.accepted[0].Get());
    EXPECT_STREQ(accepted->GetTcp().GetAddress().c_str(), "127.0.0.1");
    EXPECT_STREQ(accepted->GetUdp().GetAddress().c_str(), "127.0.0.1");

    qor::sal::TSocketIpPort v6;
    v6.mFamily = 6;
    // Only the last byte is 1, the IPv6 loopback address. The text expected below writes all eight
    // groups and does not shorten the zeros.
    for (int i = 0; i < 16; ++i) v6.mAddress[i] = std::uint8_t(i == 15);
    qor::sal::TSocketIpPort v4;
    v4.mFamily = 4;
    const std::uint8_t other[4] = {127, 0, 0, 2};
    std::copy(other, other + 4, v4.mAddress);
    char text[48];
    qor::sal::IpPortAddressText(v6, text);
    EXPECT_STREQ(text, "0:0:0:0:0:0:0:1");
    qor::sal::IpPortAddressText(v4, text);
    EXPECT_STREQ(text, "127.0.0.2");
    qor::sal::IpPortAddressText(qor::sal::TSocketIpPort(), text);
    EXPECT_STREQ(text, "");
}

TEST_F(MixSocket, ATalkerWhoseNumberNeverComesReportsCannotConnectOnceAndNeverReady)
{
    // A plain TCP listener accepts but never sends a number.
    vynNetSocket plain;
    TMixObserver silent;
    ASSERT_TRUE(qor::vynNetSocket_CreateTCP(plain, "127.0.0.1", 0, 0, silent.Delegate(), {}));
    TMixObserver client;
    vynNetSocket talker;
    ASSERT_TRUE(qor::vynNetSocket_CreateMIX(talker, "127.0.0.1", plain.GetPort(), 1, client.Delegate(), {}));
    // Taken before the first frame runs, so the time measured covers the whole wait.
    const std::int32_t start = qor::vynNetClockMili();
    // At 16 ms a frame, 2000 frames give 32 seconds, where the default 600 would give 9.6.
    ASSERT_TRUE(RunUntil([&] { return client.Count(vynNetSocket::eCannotConnect) > 0; }, 2000));
    EXPECT_GE(qor::vynNetElapsedMili(start), CNetSocketMIX::kPairingMs);
    // Runs on after the time-out, so a second report would show in the count.
    Frames(40);
    EXPECT_EQ(client.Count(vynNetSocket::eCannotConnect), 1);
    EXPECT_EQ(client.Count(vynNetSocket::eConnected), 0);
    EXPECT_EQ(static_cast<CNetSocketMIX*>(talker.Get())->GetPairing(), CNetSocketMIX::eTimedOut);
    silent.accepted.clear();
}

TEST_F(MixSocket, ClientsThatNeverPairLeaveTheWaitingListsAtTheLimit)
{
    // A TCP client that never echoes, a UDP client that sends half a number,
    // and one that echoes a number nobody was given.
    vynNetSocket tcpOnly, udpShort, udpWrong;
    ASSERT_TRUE(qor::vynNetSocket_CreateTCP(tcpOnly, "127.0.0.1", mListener.GetPort(), 1, {}, {}));
    ASSERT_TRUE(qor::vynNetSocket_CreateUDP(udpShort, "127.0.0.1", mListener.GetPort(), 1, {}, {}));
    ASSERT_TRUE(qor::vynNetSocket_CreateUDP(udpWrong, "127.0.0.1", mListener.GetPort(), 1, {}, {}));
    const std::uint8_t half[2] = {0, 0}, wrong[4] = {0xEF, 0xBE, 0xAD, 0xDE};
    EXPECT_EQ(udpShort.Send(half, 2, 0), 2);
    EXPECT_EQ(udpWrong.Send(wrong, 4, 0), 4);
    // All three must first be seen waiting; otherwise the zero awaited next would already hold
    // before anyone had arrived.
    ASSERT_TRUE(RunUntil([&] { return Listening()->WaitingTcp() == 1 && Listening()->WaitingUdp() == 2; }));
    ASSERT_TRUE(RunUntil([&] { return Listening()->WaitingTcp() + Listening()->WaitingUdp() == 0; }, 2000));
    EXPECT_EQ(mListening.Count(vynNetSocket::eNewAccepted), 0);
    // The lists stay open to clients that do pair.
    TMixObserver client;
    vynNetSocket talker;
    ASSERT_TRUE(qor::vynNetSocket_CreateMIX(talker, "127.0.0.1", mListener.GetPort(), 1, client.Delegate(), {}));
    ASSERT_TRUE(RunUntil([&] { return client.Count(vynNetSocket::eConnected) > 0; }));
}

TEST_F(MixSocket, ListeningTwiceOnOnePortFails)
{
    vynNetSocket second;
    // The fixture's listener already holds this port, so the call fails and leaves the handle
    // unbound.
    EXPECT_FALSE(qor::vynNetSocket_CreateMIX(second, "127.0.0.1", mListener.GetPort(), 0, {}, {}));
    EXPECT_FALSE(second.IsOk());
}

} // namespace mixtest
