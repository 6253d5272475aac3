// The in-memory socket pair: results arrive on the next pass of the task
// queue, bytes reach the channel the flags choose, and a test can refuse
// sends, cut writes short and break the link.
#include "vyn/net/connection/vynNetPipe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetTestLoop.h"

using qor::vynNetSocket;
using qor::vyn::CNetPipeSocket;

namespace {

// Joins two sockets and records each result as text: the end's letter, the result number and, for
// received data only, the channel. So "b5/1" means that b got data on channel 1.
class Pipe : public qortest::CNetTestLoop {
public:
    void SetUp() override
    {
        qortest::CNetTestLoop::SetUp();
        // Has to come before CreatePair, which fails when there is no socket manager.
        StartSockets();
        ASSERT_TRUE(CNetPipeSocket::CreatePair(a, b, &endA, &endB));
        a.AddResultDelegate(vynNetSocket::TResultDelegate(this, &Pipe::OnA));
        b.AddResultDelegate(vynNetSocket::TResultDelegate(this, &Pipe::OnB));
    }
    void OnA(vynNetSocket&, vynNetSocket&, vynNetSocket::EResult r, std::uint32_t c) { log.push_back(Text('a', r, c)); }
    void OnB(vynNetSocket&, vynNetSocket&, vynNetSocket::EResult r, std::uint32_t c) { log.push_back(Text('b', r, c)); }
    static std::string Text(char end, vynNetSocket::EResult r, std::uint32_t c)
    {
        return std::string(1, end) + std::to_string(int(r)) +
               (r == vynNetSocket::eDataReceived ? "/" + std::to_string(c) : "");
    }
    std::string Read(vynNetSocket& s, std::uint32_t channel)
    {
        char buffer[64];
        const int n = s.Receive(channel, reinterpret_cast<std::uint8_t*>(buffer), sizeof buffer);
        return n < 0 ? "<error>" : std::string(buffer, static_cast<std::size_t>(n));
    }
    std::int32_t Send(vynNetSocket& s, const char* text, std::uint32_t flags)
    {
        return s.Send(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::int32_t>(std::strlen(text)), flags);
    }

    vynNetSocket a, b;
    CNetPipeSocket *endA = nullptr, *endB = nullptr;
    std::vector<std::string> log;
};

// Results wait for the next Frame, while the bytes themselves can be read at once. The stream flag
// puts bytes on channel 0 and no flag puts them on channel 1; asking about channel 2 gives -1.
TEST_F(Pipe, DeliversResultsOnTheNextPassAndBytesOnTheChosenChannel)
{
    EXPECT_TRUE(log.empty());
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a0", "b0"}));
    log.clear();

    EXPECT_EQ(Send(a, "stream", CNetPipeSocket::kStreamFlag), 6);
    EXPECT_EQ(Send(a, "dgram", 0), 5);
    EXPECT_TRUE(log.empty()) << "a result was reported inside the send";
    EXPECT_EQ(b.DataToReceive(0), 6);
    EXPECT_EQ(b.DataToReceive(1), 5);
    EXPECT_EQ(b.DataToReceive(2), -1);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"b5/0", "b5/1"}));
    // Channel 1 is read first although it was sent second, since each channel keeps its own bytes.
    EXPECT_EQ(Read(b, 1), "dgram");
    EXPECT_EQ(Read(b, 0), "stream");
    EXPECT_EQ(b.DataToReceive(0), 0);
}

TEST_F(Pipe, ReceivesInPiecesAndKeepsTheOrder)
{
    ASSERT_EQ(Send(a, "abc", 4), 3);
    ASSERT_EQ(Send(a, "def", 4), 3);
    std::uint8_t two[2];
    ASSERT_EQ(b.Receive(0, two, 2), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(two), 2), "ab");
    ASSERT_EQ(Send(a, "g", 4), 1);
    // The unread "c" comes first, then "def", then "g": separate sends join into one run of bytes
    // on this channel.
    EXPECT_EQ(Read(b, 0), "cdefg");
    EXPECT_EQ(b.Receive(0, two, -1), -1);
    EXPECT_EQ(b.Receive(0, nullptr, 2), -1);
}

// The refusal covers one send and leaves nothing at the other end. A limit of 3 lets 3 of the 7
// bytes of "partial" through, and Send returns that count so the caller knows what remains.
TEST_F(Pipe, RefusesAndCutsWritesShortWhenTold)
{
    endA->RefuseSends(1);
    EXPECT_LT(Send(a, "no", 4), 0);
    EXPECT_EQ(b.DataToReceive(0), 0);
    endA->LimitWrites(3);
    EXPECT_EQ(Send(a, "partial", 4), 3);
    EXPECT_EQ(Read(b, 0), "par");
    EXPECT_EQ(a.Send(nullptr, 3, 0), -1);
}

// Closing tells only the other end, though neither can send afterwards; breaking the link tells
// both.
TEST_F(Pipe, ReportsCloseAndLossToTheRightEnds)
{
    Frame();
    log.clear();
    endA->Close();
    EXPECT_LT(Send(a, "x", 4), 0);
    EXPECT_LT(Send(b, "x", 4), 0);
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"b1"}));
    log.clear();
    endA->Reconnect();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a4"})) << "a closed pipe reconnected";

    // The first pair is closed for good by now, so breaking a link needs a new one.
    vynNetSocket c, d;
    CNetPipeSocket* endC = nullptr;
    ASSERT_TRUE(CNetPipeSocket::CreatePair(c, d, &endC));
    c.AddResultDelegate(vynNetSocket::TResultDelegate(this, &Pipe::OnA));
    d.AddResultDelegate(vynNetSocket::TResultDelegate(this, &Pipe::OnB));
    Frame();
    log.clear();
    endC->Break();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"a2", "b2"}));
}

// Releasing the handle acts like a close for b, which gets result 1, and the manager is left with
// one socket. endA must not be used from here on.
TEST_F(Pipe, DroppingTheLastHandleClosesTheOtherEnd)
{
    Frame();
    log.clear();
    a.Reset();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"b1"}));
    EXPECT_EQ(mSockets.Count(), 1);
}

// Bytes that d sent before the takeover, still unread in c, move to a along with the link.
// Afterwards d talks to a, c can no longer send, and a second takeover finds nothing to take.
TEST_F(Pipe, AnOlderEndTakesOverTheNewerEndsLink)
{
    vynNetSocket c, d;
    ASSERT_TRUE(CNetPipeSocket::CreatePair(c, d));
    endA->Break();
    ASSERT_EQ(Send(d, "late", 4), 4);
    ASSERT_TRUE(a.Get()->ReconnectionFrom(*c.Get()));
    EXPECT_EQ(Read(a, 0), "late");
    ASSERT_EQ(Send(d, "hi", 4), 2);
    EXPECT_EQ(Read(a, 0), "hi");
    EXPECT_LT(Send(c, "x", 4), 0) << "the newer end still sends";
    EXPECT_FALSE(a.Get()->ReconnectionFrom(*c.Get())) << "took over an empty end";
}

// Runs without the fixture, so no manager was started. A failed CreatePair must leave both handles
// unset.
TEST(PipeAlone, NeedsTheSocketManager)
{
    vynNetSocket a, b;
    EXPECT_FALSE(CNetPipeSocket::CreatePair(a, b));
    EXPECT_FALSE(a.IsOk());
    EXPECT_FALSE(b.IsOk());
}

} // namespace
