// Engine sockets over one TCP or UDP platform socket, on loopback through a
// started socket manager: empty-handle answers, flag conversion, the states
// and results of talkers, listeners and accepted sockets (each reported
// once), sends queued while connecting leaving first and in order, the
// bounded pre-ready queue, and sends in closing or failed states.
#include "vyn/net/socket/CNetSocketTcpUdp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NetTestLoop.h"
#include "vyn/net/socket/vynNetSocketFactory.h"

using qor::vynNetSocket;
using qor::vyn::CNetSocketTcpUdp;

namespace socktest {

// One socket's delegate: the results it heard, the sockets handed to it and
// the bytes it read on each data report.
struct TSocketObserver {
    // Grows in step with values: On pushes one entry to each per report, so the same index in both
    // vectors describes the same report. Tests that compare result and value rely on that pairing.
    std::vector<vynNetSocket::EResult> results;
    std::vector<std::uint32_t> values;
    std::vector<vynNetSocket> accepted;
    std::string bytes;
    // When true, the handle copied into accepted keeps the new socket alive after the report. When
    // false, this observer keeps no reference, so the socket can go away as soon as the report is
    // over.
    bool keepAccepted = true;
    std::function<void(vynNetSocket&)> onResult;

    // Records the report first, then acts on it. A new socket arrives in other, while bytes are
    // read from self, the socket that made the report.
    void On(vynNetSocket& self, vynNetSocket& other, vynNetSocket::EResult r, std::uint32_t value)
    {
        results.push_back(r);
        values.push_back(value);
        if (r == vynNetSocket::eNewAccepted && keepAccepted) accepted.push_back(other);
        // The value of a data report is the buffer number to read from. Receive is repeated until
        // it answers 0 or less, so a report covering more than 4096 bytes is still drained
        // completely, piece by piece.
        if (r == vynNetSocket::eDataReceived) {
            std::uint8_t buffer[4096];
            for (std::int32_t got; (got = self.Receive(value, buffer, sizeof buffer)) > 0;)
                bytes.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
        }
        if (onResult) onResult(self);
    }
    // Binds the observer's address, so the observer has to outlive each socket it listens to. Two
    // calls on one observer give delegates that compare equal, which the removal test depends on.
    vynNetSocket::TResultDelegate Delegate() { return vynNetSocket::TResultDelegate(this, &TSocketObserver::On); }
    int Count(vynNetSocket::EResult r) const
    {
        int n = 0;
        for (vynNetSocket::EResult x : results) n += x == r;
        return n;
    }
};

using TSocketFactory = bool (*)(vynNetSocket&, const char*, std::uint16_t, std::int32_t,
                                const vynNetSocket::TResultDelegate&, const vynNetSocket::TResultDelegate&);

// The parameter is the factory under test, so one TEST_P body runs for TCP and for UDP. The TEST_F
// cases share the fixture but have no parameter, so they must name their factory and not call
// GetParam.
class EngineSocket : public qortest::CNetTestLoop, public ::testing::WithParamInterface<TSocketFactory> {
protected:
    void SetUp() override
    {
        CNetTestLoop::SetUp();
        StartSockets();
    }
    void TearDown() override
    {
        // The observers are declared after the two sockets and would therefore be destroyed before
        // them. Dropping the handles here, ahead of the base fixture's own TearDown, means no
        // fixture socket is left with a delegate to a dead observer.
        mListener.Reset();
        mTalker.Reset();
        mServerSide.accepted.clear();
        mListening.accepted.clear();
        CNetTestLoop::TearDown();
    }
    // Drives frames until the condition holds or the limit is spent. The condition is tested
    // before each frame, so one that is already true costs no frame, and it is evaluated again for
    // the answer, so it must not have side effects.
    template <class F> bool RunUntil(F done, int frames = 400)
    {
        for (int i = 0; i < frames && !done(); ++i) Frame();
        return done();
    }
    // A listener on a system-chosen loopback port and a talker to it.
    void Open(TSocketFactory factory)
    {
        // Port 0 asks the system for a free port, read back just below. The first delegate hears
        // the listener itself; the second is given to the sockets it accepts, so mServerSide
        // collects the bytes the talker sends.
        ASSERT_TRUE(factory(mListener, "127.0.0.1", 0, 0, mListening.Delegate(), mServerSide.Delegate()));
        ASSERT_NE(mListener.GetPort(), 0);
        ASSERT_TRUE(factory(mTalker, "127.0.0.1", mListener.GetPort(), 1, mClient.Delegate(), {}));
        // No frame has run since the talker was made, so its connection cannot have been reported
        // yet. The tests that queue sends depend on this state when Open returns.
        EXPECT_EQ(mTalker.GetState(), vynNetSocket::eStateConnecting);
        EXPECT_EQ(mTalker.GetType(), 1);
        EXPECT_EQ(mListener.GetType(), 0);
    }

    vynNetSocket mListener, mTalker;
    TSocketObserver mListening, mServerSide, mClient;
};

TEST(EngineSocketHandle, EmptyHandleAnswersFixedValues)
{
    vynNetSocket empty;
    std::uint8_t byte = 1;
    EXPECT_EQ(empty.GetState(), -1);
    EXPECT_EQ(empty.GetType(), -1);
    EXPECT_EQ(empty.GetPort(), 0);
    EXPECT_EQ(empty.Send(&byte, 1, 0), -1);
    EXPECT_EQ(empty.DataToReceive(0), -1);
    EXPECT_EQ(empty.Receive(0, &byte, 1), -1);
    EXPECT_EQ(empty.GetStats(), nullptr);
    // Neither call has an answer to compare; the check is that both return normally on a handle
    // that holds no socket.
    empty.SetVersionError();
    empty.SetDrawTraza(1, 1);
}

// Engine bit value 2 becomes platform bit value 1 and the rest is dropped. So 6, which is 4 + 2,
// gives 1, while 0xFFFFFFFD, which has every bit but that one, gives 0.
TEST(EngineSocketFlags, OnlyTheUnreliableBitReachesThePlatform)
{
    struct {
        std::uint32_t engine, platform;
    } const cases[] = {{0, 0}, {2, 1}, {4, 0}, {6, 1}, {1, 0}, {0xFFFFFFFFu, 1}, {0xFFFFFFFDu, 0}};
    for (const auto& c : cases) EXPECT_EQ(qor::vyn::NetSocketPlatformFlags(c.engine), c.platform) << c.engine;
}

TEST(EngineSocketStates, ClosingResultsAreReportedOnceAndNothingFollowsAnErrorButCannotConnect)
{
    using R = vynNetSocket::EResult;
    // Each row is one sequence of results for one socket: reported[i] is the expected answer for
    // results[i], and last is the state once the whole row has been applied.
    struct {
        std::vector<R> results;
        std::vector<bool> reported;
        std::int32_t last;
    } const cases[] = {
        {{vynNetSocket::eError, vynNetSocket::eClosed}, {true, false}, vynNetSocket::eStateError},
        {{vynNetSocket::eClosed, vynNetSocket::eClosed}, {true, false}, vynNetSocket::eStateClosed},
        {{vynNetSocket::eLost, vynNetSocket::eClosed}, {true, true}, vynNetSocket::eStateClosed},
        {{vynNetSocket::eError, vynNetSocket::eLost, vynNetSocket::eError},
         {true, false, false},
         vynNetSocket::eStateError},
        {{vynNetSocket::eError, vynNetSocket::eCannotConnect, vynNetSocket::eCannotConnect},
         {true, true, false},
         vynNetSocket::eStateCannotConnect},
        {{vynNetSocket::eConnected, vynNetSocket::eDataReceived}, {false, false}, vynNetSocket::eStateReady},
    };
    // The state is carried from one result to the next, so order matters. In the first row eError
    // moves ready to eStateError and is reported; the eClosed after it answers false and leaves
    // the error state. After eLost, by contrast, a following eClosed is still reported.
    for (const auto& c : cases) {
        std::int32_t state = vynNetSocket::eStateReady;
        for (std::size_t i = 0; i < c.results.size(); ++i)
            EXPECT_EQ(qor::vyn::NetSocketEnterFinal(state, c.results[i]), c.reported[i]) << i;
        EXPECT_EQ(state, c.last);
    }
}

TEST_F(EngineSocket, FactoriesFailWithoutAManagerAndLeaveTheHandleEmpty)
{
    // SetUp has already started the manager, so it is stopped here to reach the situation under
    // test. TearDown still runs afterwards as for the other cases.
    StopSockets();
    TSocketObserver observer;
    vynNetSocket out;
    for (TSocketFactory factory : {&qor::vynNetSocket_CreateTCP, &qor::vynNetSocket_CreateUDP}) {
        EXPECT_FALSE(factory(out, "127.0.0.1", 0, 0, observer.Delegate(), {}));
        EXPECT_FALSE(out.IsOk());
    }
    // A factory that fails tells its caller through the return value alone; the delegate it was
    // given must not hear anything as well.
    EXPECT_TRUE(observer.results.empty());
}

TEST_F(EngineSocket, ListeningTwiceOnOneTcpPortFails)
{
    ASSERT_TRUE(qor::vynNetSocket_CreateTCP(mListener, "127.0.0.1", 0, 0, mListening.Delegate(), {}));
    vynNetSocket second(mListener); // the failed factory must leave what it was given empty, not this copy
    // The port must be the number the first listener really got. Asking for 0 again would simply
    // pick another free port and there would be no clash.
    EXPECT_FALSE(qor::vynNetSocket_CreateTCP(second, "127.0.0.1", mListener.GetPort(), 0, {}, {}));
    EXPECT_FALSE(second.IsOk());
    EXPECT_TRUE(mListener.IsOk());
}

TEST_P(EngineSocket, QueuedSendsLeaveFirstInOrderAndBothSidesReportReadyOnce)
{
    Open(GetParam());
    // Sent while connecting: copied and queued, answered with the length.
    for (const char* text : {"one|", "two|", "three|"})
        EXPECT_EQ(mTalker.Send(reinterpret_cast<const std::uint8_t*>(text), std::int32_t(strlen(text)), 0),
                  std::int32_t(strlen(text)));
    // A length of 0 is answered with 0, not with the error value -1, and must add nothing to the
    // byte stream compared below.
    EXPECT_EQ(mTalker.Send(reinterpret_cast<const std::uint8_t*>("x"), 0, 0), 0);
    ASSERT_TRUE(RunUntil([&] { return mClient.Count(vynNetSocket::eConnected) > 0; }));
    EXPECT_EQ(mTalker.GetState(), vynNetSocket::eStateReady);
    const std::uint8_t after[] = {'a', 'f', 't', 'e', 'r'};
    EXPECT_EQ(mTalker.Send(after, 5, 4), 5);
    // 19 is 4 + 4 + 6 + 5, the lengths of the three queued texts and of the one sent when ready.
    // Waiting for at least that many lets surplus bytes show up in the comparison that follows.
    ASSERT_TRUE(RunUntil([&] { return mServerSide.bytes.size() >= 19; }));
    EXPECT_EQ(mServerSide.bytes, "one|two|three|after");

    EXPECT_EQ(mListening.Count(vynNetSocket::eConnected), 1);
    EXPECT_EQ(mListening.Count(vynNetSocket::eNewAccepted), 1);
    ASSERT_EQ(mListening.accepted.size(), 1u);
    // A reference into the observer's vector, valid as long as no further socket is accepted,
    // since another push_back could move the elements.
    vynNetSocket& accepted = mListening.accepted[0];
    EXPECT_EQ(accepted.GetState(), vynNetSocket::eStateReady);
    EXPECT_EQ(accepted.GetType(), 1);
    EXPECT_EQ(mServerSide.Count(vynNetSocket::eConnected), 1);
    EXPECT_EQ(mClient.Count(vynNetSocket::eConnected), 1);
    ASSERT_NE(accepted.GetStats(), nullptr);

    // The other way, straight through in the ready state; data reports
    // carry buffer 0, the others all bits set.
    const std::uint8_t back[] = {'b', 'a', 'c', 'k'};
    // Flag 2 is the one that reaches the platform as unreliable, so this answer takes the other
    // delivery path from the sends above, whose flags 0 and 4 both convert to 0.
    EXPECT_EQ(accepted.Send(back, 4, 2), 4);
    ASSERT_TRUE(RunUntil([&] { return mClient.bytes == "back"; }));
    for (std::size_t i = 0; i < mClient.results.size(); ++i)
        EXPECT_EQ(mClient.values[i], mClient.results[i] == vynNetSocket::eDataReceived ? 0u : vynNetSocket::kNoValue);
}

TEST_P(EngineSocket, APeerClosingIsReportedOnceAndLaterSendsAreRefused)
{
    Open(GetParam());
    // Both ends have to be ready before one is closed. Otherwise the close could overtake the
    // connection reports and the accepted socket might not be there to examine.
    ASSERT_TRUE(RunUntil([&] {
        return mClient.Count(vynNetSocket::eConnected) > 0 && mServerSide.Count(vynNetSocket::eConnected) > 0;
    }));
    mTalker.Reset(); // hands the platform socket back: an orderly shutdown
    ASSERT_TRUE(RunUntil([&] { return mServerSide.Count(vynNetSocket::eClosed) > 0; }));
    // Extra frames after the first close report give a repeated one the chance to appear, so the
    // count of 1 means more than that the first arrived.
    Frames(20);
    EXPECT_EQ(mServerSide.Count(vynNetSocket::eClosed), 1);
    vynNetSocket& accepted = mListening.accepted[0];
    EXPECT_EQ(accepted.GetState(), vynNetSocket::eStateClosed);
    const std::uint8_t byte = 7;
    EXPECT_EQ(accepted.Send(&byte, 1, 0), -1);
    // The refused byte must not have been put in the queue either. The cast relies on both
    // factories making this socket class.
    EXPECT_EQ(static_cast<CNetSocketTcpUdp*>(accepted.Get())->QueuedCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Protocols, EngineSocket,
                         ::testing::Values(&qor::vynNetSocket_CreateTCP, &qor::vynNetSocket_CreateUDP),
                         [](const ::testing::TestParamInfo<TSocketFactory>& info) {
                             return info.param == &qor::vynNetSocket_CreateTCP ? "Tcp" : "Udp";
                         });

TEST_F(EngineSocket, ATalkerThatCannotConnectReportsOnceAndKeepsNothing)
{
    // A port that was just free: nobody listens there.
    std::uint16_t port = 0;
    {
        // The probe listens just long enough to learn a port number. Leaving the scope drops its
        // handle, and the frames that follow give the manager time to close it before the talker
        // tries that port.
        vynNetSocket probe;
        ASSERT_TRUE(qor::vynNetSocket_CreateTCP(probe, "127.0.0.1", 0, 0, {}, {}));
        port = probe.GetPort();
    }
    Frames(2);
    // A refusal can already surface inside the factory, which then answers false. There is no
    // connecting phase to observe in that case, so the case is skipped and not failed.
    if (!qor::vynNetSocket_CreateTCP(mTalker, "127.0.0.1", port, 1, mClient.Delegate(), {}))
        GTEST_SKIP() << "the refusal came at once";
    const std::uint8_t byte = 1;
    EXPECT_EQ(mTalker.Send(&byte, 1, 0), 1); // still connecting: queued
    ASSERT_TRUE(RunUntil([&] { return !mClient.results.empty(); }));
    Frames(10);
    EXPECT_EQ(mClient.results, std::vector<vynNetSocket::EResult>{vynNetSocket::eCannotConnect});
    EXPECT_EQ(mTalker.GetState(), vynNetSocket::eStateCannotConnect);
    EXPECT_EQ(mTalker.Send(&byte, 1, 0), -1);
    // One frame is still counted: the byte accepted while connecting. The send after the failure
    // was refused and did not raise the count to 2.
    EXPECT_EQ(static_cast<CNetSocketTcpUdp*>(mTalker.Get())->QueuedCount(), 1);
}

TEST_F(EngineSocket, TheQueueBeforeReadyIsBounded)
{
    Open(&qor::vynNetSocket_CreateTCP);
    auto* socket = static_cast<CNetSocketTcpUdp*>(mTalker.Get());
    const std::uint8_t byte = 1;
    // No frame runs inside the loop, so the talker stays in the connecting state and nothing
    // leaves the queue while it fills to its limit.
    for (int i = 0; i < CNetSocketTcpUdp::kMaxQueuedFrames; ++i) ASSERT_EQ(mTalker.Send(&byte, 1, 0), 1);
    EXPECT_EQ(mTalker.Send(&byte, 1, 0), -1);
    EXPECT_EQ(socket->QueuedCount(), CNetSocketTcpUdp::kMaxQueuedFrames);

    vynNetSocket other;
    ASSERT_TRUE(qor::vynNetSocket_CreateTCP(other, "127.0.0.1", mListener.GetPort(), 1, {}, {}));
    // The byte limit is tried on a second talker, whose queue is still empty. Sixty-four equal
    // chunks add up to the limit, so a single further byte must be refused.
    std::vector<std::uint8_t> big(CNetSocketTcpUdp::kMaxQueuedBytes / 64, 9);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(other.Send(big.data(), std::int32_t(big.size()), 0), std::int32_t(big.size()));
    EXPECT_EQ(other.Send(&byte, 1, 0), -1);
}

TEST_F(EngineSocket, ADelegateDroppingTheAcceptedSocketDoesNotBreakTheReport)
{
    // With both observers declining to keep the socket, its handle does not outlive the reports,
    // and the sender of those reports must cope with the socket being released.
    mServerSide.keepAccepted = false;
    mListening.keepAccepted = false;
    Open(&qor::vynNetSocket_CreateTCP);
    ASSERT_TRUE(RunUntil([&] { return mListening.Count(vynNetSocket::eNewAccepted) > 0; }));
    // Nobody kept it: the accepted platform socket goes back to the manager
    // and the talker hears the close.
    ASSERT_TRUE(RunUntil([&] { return mClient.Count(vynNetSocket::eClosed) > 0; }));
    // Its orderly shutdown ends; the listener and the talker stay.
    EXPECT_TRUE(RunUntil([&] { return mSockets.ActiveCount() + mSockets.NewCount() == 2u; }));
}

TEST_F(EngineSocket, AfterAVersionErrorThePlatformSocketIsGoneButTheStateStays)
{
    Open(&qor::vynNetSocket_CreateTCP);
    ASSERT_TRUE(RunUntil([&] { return mClient.Count(vynNetSocket::eConnected) > 0; }));
    mTalker.SetVersionError();
    EXPECT_EQ(mTalker.GetPort(), 0);
    EXPECT_EQ(mTalker.DataToReceive(0), -1);
    // The state still reads ready, so it cannot be what makes the next send fail. Code that wants
    // to know whether sending works after a version error has to look at the answer of Send.
    EXPECT_EQ(mTalker.GetState(), vynNetSocket::eStateReady);
    const std::uint8_t byte = 1;
    EXPECT_EQ(mTalker.Send(&byte, 1, 4), -1);
}

TEST_F(EngineSocket, RemovingADelegateAddedTwiceRemovesBoth)
{
    Open(&qor::vynNetSocket_CreateTCP);
    TSocketObserver extra;
    // Each call builds a new delegate value, so the single removal has to match by equality and
    // take out both entries. It must also happen before extra leaves scope, because mTalker lives
    // on until TearDown.
    mTalker.AddResultDelegate(extra.Delegate());
    mTalker.AddResultDelegate(extra.Delegate());
    mTalker.RemoveResultDelegate(extra.Delegate());
    // Waiting for the fixture's own observer proves that a report did go out on this socket, so
    // silence at extra comes from the removal.
    ASSERT_TRUE(RunUntil([&] { return mClient.Count(vynNetSocket::eConnected) > 0; }));
    EXPECT_TRUE(extra.results.empty());
}

} // namespace socktest
