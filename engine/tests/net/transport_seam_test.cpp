// What the protocol sees of the transport: the platform layer's start count
// and queries, its run-loop pump, the socket and listener handles with their
// unbound answers, factories that make nothing without a started socket
// manager, and the socket
// manager's task and polled in-memory sockets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "FakePlatformNet.h"
#include "NetTestLoop.h"
#include "sal/NetPlatform.h"
#include "sal/net/salNet.h"
#include "vyn/net/vynNetListener.h"
#include "vyn/net/socket/vynNetListenerFactory.h"
#include "vyn/net/socket/vynNetSocketFactory.h"
#include "vyn/net/vynNetSocket.h"

namespace {

// The count has to be zero on entry, because a start left open by an earlier test in the same
// process would change the answers below.
TEST(PlatformNet, WithoutAnInstalledPlatformNetworkNothingIsAvailable)
{
    ASSERT_EQ(qor::salNetStartCount(), 0);
    EXPECT_FALSE(qor::salNetInit());
    EXPECT_EQ(qor::salNetStartCount(), 0);
    // Filled beforehand so that a query which refuses but still writes, even just a terminator,
    // shows up in the comparison after the three calls.
    char buffer[32] = "untouched";
    EXPECT_FALSE(qor::salNetGetMyHostName(buffer, sizeof buffer));
    EXPECT_FALSE(qor::salNetGetMyAddressNameList(buffer, sizeof buffer));
    EXPECT_FALSE(qor::salNetGetMyAddressName(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "untouched");
    qor::salNetEnd(); // not started: nothing
    EXPECT_EQ(qor::salNetStartCount(), 0);
}

TEST(PlatformNet, CountsStartsAndStopsTheBackEndOnceAndAnswersOnlyWhileStarted)
{
    qortest::CFakePlatformNet net;
    char buffer[32] = "";
    EXPECT_FALSE(qor::salNetGetMyAddressName(buffer, sizeof buffer)) << "answered while stopped";
    // Two starts need two ends. The back end starts on the first and stops on the second end, when
    // the count falls back to zero; a third end finds nothing to stop and must not call Stop
    // again.
    ASSERT_TRUE(qor::salNetInit());
    ASSERT_TRUE(qor::salNetInit());
    EXPECT_EQ(net.mStarts, 1);
    EXPECT_TRUE(qor::salNetGetMyAddressName(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "192.168.1.20");
    // Even while started, a buffer of no size or a null buffer is refused.
    EXPECT_FALSE(qor::salNetGetMyHostName(buffer, 0));
    EXPECT_FALSE(qor::salNetGetMyHostName(nullptr, 8));
    qor::salNetEnd();
    EXPECT_EQ(net.mStops, 0);
    qor::salNetEnd();
    EXPECT_EQ(net.mStops, 1);
    qor::salNetEnd();
    EXPECT_EQ(net.mStops, 1);

    // A back end that fails to start must leave the count at zero, or the queries would count as
    // started with nothing behind them.
    net.mCanStart = false;
    EXPECT_FALSE(qor::salNetInit());
    EXPECT_EQ(qor::salNetStartCount(), 0);
}

TEST(EngineSockets, UnboundHandlesAnswerEmptyAndWithoutASocketManagerNothingIsMade)
{
    ASSERT_TRUE(qor::vyn::CHStrMgr::mHolder.Init());
    qor::vynNetSocket socket;
    std::uint8_t bytes[4] = {};
    EXPECT_FALSE(socket.IsOk());
    EXPECT_EQ(socket.GetPort(), 0);
    // The std::string on the right makes this a comparison of characters; two char pointers would
    // be compared by address.
    EXPECT_EQ(socket.GetAddress().c_str(), std::string());
    EXPECT_EQ(socket.GetStats(), nullptr);
    // Transfers answer -1 here, not 0, so a caller can tell an unbound handle from a bound one
    // that has nothing to read.
    EXPECT_EQ(socket.Send(bytes, 4, 0), -1);
    EXPECT_EQ(socket.DataToReceive(0), -1);
    EXPECT_EQ(socket.Receive(0, bytes, 4), -1);

    EXPECT_FALSE(qor::vynNetSocket_CreateDefault(socket, "127.0.0.1", 9, 1, {}, {}));
    EXPECT_FALSE(socket.IsOk());

    qor::vynNetListener listener;
    EXPECT_FALSE(qor::vynNetListener_Create(listener, 0, {}));
    EXPECT_FALSE(listener.IsOk());
    EXPECT_EQ(listener.GetPort(), 0);
    EXPECT_EQ(listener.GetStats(), nullptr);
}

// Counts the manager's calls. The manager pointer is borrowed and must be set before removeSelf,
// since Poll goes through it.
struct TPolled final : qor::sal::INetPolled {
    qor::sal::CNetSocketManager* manager = nullptr;
    int polls = 0, detached = 0;
    bool removeSelf = false;
    void Poll() override
    {
        ++polls;
        // This runs inside the manager's own polling pass, so the manager has to cope with its set
        // of sockets changing while it goes through them.
        if (removeSelf) manager->Remove(this);
    }
    void Detach() override { ++detached; }
};

using SocketManager = qortest::CNetTestLoop;

TEST_F(SocketManager, PollsItsSocketsFromItsTaskUntilItEnds)
{
    TPolled a, b;
    a.manager = b.manager = &mSockets;
    EXPECT_FALSE(mSockets.Add(&a)) << "took a socket before it started";
    StartSockets();
    ASSERT_TRUE(mSockets.Add(&a));
    EXPECT_FALSE(mSockets.Add(&a)) << "took the same socket twice";
    ASSERT_TRUE(mSockets.Add(&b));
    // In the first frame a is polled once and takes itself out, and b must still get its turn in
    // that pass. The second frame polls b alone, which gives 1 and 2 with one socket left.
    a.removeSelf = true;
    Frame();
    Frame();
    EXPECT_EQ(a.polls, 1) << "a socket that took itself out was polled again";
    EXPECT_EQ(b.polls, 2);
    EXPECT_EQ(mSockets.Count(), 1);
    StopSockets();
    EXPECT_EQ(b.detached, 1);
    // Only sockets still held when the manager ends are detached; a left through Remove earlier
    // and hears nothing.
    EXPECT_EQ(a.detached, 0);
    Frame();
    EXPECT_EQ(b.polls, 2) << "polled after the manager ended";
}

// A plain TEST, so the fixture's set-up does not run here and Init finds no task queue to put its
// task on.
TEST(SocketManagerAlone, CannotStartWithoutATaskQueue)
{
    qor::sal::CNetSocketManager manager;
    EXPECT_FALSE(manager.Init());
    EXPECT_FALSE(manager.IsStarted());
}

// Start always succeeds, so whether a pump arrives depends on CNetPlatform's state alone.
struct TCountingPlatform final : qor::sal::INetPlatform {
    int pumps = 0;
    bool Start() override { return true; }
    void Stop() override {}
    void Pump() override { ++pumps; }
};

TEST(PlatformNet, TheFramesPumpReachesTheRunLoopOnlyWhileTheNetworkRuns)
{
    TCountingPlatform platform;
    // The earlier platform is kept and put back on the last line, because the one installed here
    // is a local that dies with the test.
    qor::sal::INetPlatform* previous = qor::sal::CNetPlatform::SetPlatform(&platform);
    qor::sal::CNetPlatform::Pump();
    EXPECT_EQ(platform.pumps, 0) << "pumped before the start";
    ASSERT_TRUE(qor::sal::CNetPlatform::Init());
    qor::sal::CNetPlatform::Pump();
    qor::sal::CNetPlatform::Pump();
    EXPECT_EQ(platform.pumps, 2);
    qor::sal::CNetPlatform::End();
    qor::sal::CNetPlatform::Pump();
    EXPECT_EQ(platform.pumps, 2) << "pumped after the end";
    (void)qor::sal::CNetPlatform::SetPlatform(previous);
}

} // namespace
