// A relayed talker and listener meet through a balance and a bridge server
// built on listener connections, and exchange messages both ways inside
// behalf messages.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "PipeNet.h"
#include "RelayServers.h"

using qor::vynNetConnection;
using qor::vynNetData;
using qor::vynNetMsgDesc;
using qortest::Name;

namespace {

// One log shared by both ends of the relay. Entries carry the connection's pointer, so a test can
// tell the listener, its relayed clients and the talkers apart.
struct TRelayLog {
    std::vector<std::pair<qor::vyn::CNetConnection*, vynNetConnection::EResult>> results;
    std::vector<std::pair<qor::vyn::CNetConnection*, std::int32_t>> hellos;
    // Holds a reference to the newest relayed client, which is why TearDown has to release it.
    vynNetConnection lastClient;
    // self is the connection that reports. For ClientConnected, other is the new client, and it is
    // kept so that tests can answer through it.
    void OnResult(vynNetConnection& self, vynNetConnection& other, vynNetConnection::EResult r)
    {
        results.push_back({self.Get(), r});
        if (r == vynNetConnection::ClientConnected) lastClient = other;
    }
    void OnHello(qor::vynNetResponseParams* p)
    {
        std::int32_t v = 0;
        // A payload that does not read as an int32 is left out, so waiting on the size of hellos
        // also proves that the values were readable.
        if (qor::vynNetReadFirstItem(p->mPayload, &v)) hellos.push_back({p->mConnection.Get(), v});
    }
    int Count(const vynNetConnection& c, vynNetConnection::EResult r) const
    {
        int n = 0;
        for (const auto& x : results) n += x.first == c.Get() && x.second == r;
        return n;
    }
};

class Relayed : public qortest::CPipeNetLoop {
protected:
    // Takes things down from the outside in: first the relayed ends, then the servers they talk
    // to, and last the loop that drives both.
    void TearDown() override
    {
        log.lastClient.Reset();
        talker.Reset();
        relayedListener.Reset();
        // Lets the closing of the relayed ends run through while the servers are still there; the
        // second run does the same for the servers.
        Frames(2);
        balance.listener.Reset();
        bridge.listener.Reset();
        bridge.listenerSide.Reset();
        bridge.joined.clear();
        bridge.joining.clear();
        Frames(2);
        CPipeNetLoop::TearDown();
    }
    vynNetData Int(std::int32_t v) { return vynNetData(qor::dtl::TypeId<std::int32_t>(), 4, 1, &v, 4); }

    qortest::TBalanceServer balance;
    qortest::TBridgeServer bridge;
    TRelayLog log;
    vynNetConnection relayedListener, talker;
};

TEST_F(Relayed, TalkerAndListenerMeetThroughTheBridgeAndTalkBothWays)
{
    // The balance server listens on 7100 and directs listeners to the bridge on 7200.
    ASSERT_TRUE(balance.Start(7100, 7200));
    ASSERT_TRUE(bridge.Start(7200));
    const vynNetConnection::TResultDelegate observer(&log, &TRelayLog::OnResult);
    ASSERT_TRUE(qor::vynNetConnection_CreateRemoteListener(&relayedListener, "pipe", 7100, observer));
    // Only the balance server has been addressed so far. The port stays 0 until its answer names
    // the bridge, and becomes 7200 once connected.
    EXPECT_EQ(relayedListener.Port(), 0);
    // Messages and responses can be added before the connection stands.
    const vynNetMsgDesc hello = relayedListener.AddMsg(Name("Hello"), qor::dtl::TypeId<std::int32_t>(), 4);
    hello.AddResponse(vynNetMsgDesc::TResponse(&log, &TRelayLog::OnHello));
    ASSERT_TRUE(PumpUntil([&] { return log.Count(relayedListener, vynNetConnection::Connected) == 1; }));
    EXPECT_EQ(relayedListener.Port(), 7200);
    EXPECT_EQ(relayedListener.Id(), bridge.listenerId);
    EXPECT_TRUE(relayedListener.IsListener());

    // A talker skips the balance server: it goes straight to the bridge and names the listener by
    // id. That id comes from the bridge, so the listener must be connected first.
    ASSERT_TRUE(qor::vynNetConnection_CreateRemoteTalker(&talker, "pipe", 7200, relayedListener.Id(), observer));
    const vynNetMsgDesc talkerHello = talker.AddMsg(Name("Hello"), qor::dtl::TypeId<std::int32_t>(), 4);
    talkerHello.AddResponse(vynNetMsgDesc::TResponse(&log, &TRelayLog::OnHello));
    ASSERT_TRUE(talker.Send(talkerHello, Int(1), 0)); // waits until joined and the ids are known
    ASSERT_TRUE(talker.Send(talkerHello, Int(2), 0));
    ASSERT_TRUE(PumpUntil([&] { return log.hellos.size() == 2; }, 800));

    EXPECT_EQ(log.Count(talker, vynNetConnection::Connected), 1);
    EXPECT_EQ(log.Count(relayedListener, vynNetConnection::ClientConnected), 1);
    EXPECT_EQ(relayedListener.ClientsCount(), 1);
    ASSERT_TRUE(log.lastClient.IsOk());
    // The relayed client on the listener's side and the talker itself carry the same id, which is
    // how the two ends are matched.
    EXPECT_EQ(talker.Id(), log.lastClient.Id());
    // Messages sent while still joining arrive in the order they were sent, and on the relayed
    // client rather than on the listener.
    EXPECT_EQ(log.hellos[0], std::make_pair(log.lastClient.Get(), std::int32_t(1)));
    EXPECT_EQ(log.hellos[1], std::make_pair(log.lastClient.Get(), std::int32_t(2)));

    // Back to the talker through its relayed client.
    vynNetConnection client = log.lastClient;
    // The client's own descriptor is looked up by the shared id, because hello came from the
    // listener.
    ASSERT_TRUE(client.Send(client.GetMsg(hello.MsgId()), Int(3), 0));
    ASSERT_TRUE(PumpUntil([&] { return log.hellos.size() == 3; }));
    EXPECT_EQ(log.hellos[2], std::make_pair(talker.Get(), std::int32_t(3)));

    // The relayed listener broadcasts only with the flag, as one message to
    // the bridge.
    EXPECT_FALSE(relayedListener.Send(hello, Int(4), 0));
    EXPECT_TRUE(relayedListener.Send(hello, Int(4), qor::kNetSendFlagBroadcast));
    ASSERT_TRUE(PumpUntil([&] { return bridge.broadcasts == 1; }));

    // Sends that cannot go (a payload that does not suit the message) say so.
    const vynNetData wrongKind(qor::dtl::TypeId<float>(), 4, 1, "abcd", 4);
    EXPECT_FALSE(client.Send(client.GetMsg(hello.MsgId()), wrongKind, 0));
    EXPECT_FALSE(relayedListener.Send(hello, wrongKind, qor::kNetSendFlagBroadcast));

    // The bridge reports the client gone.
    bridge.LoseClient(client.Id().Get());
    ASSERT_TRUE(PumpUntil([&] { return relayedListener.ClientsCount() == 0; }));
    // The loss is reported on the listener and its client count drops, while the listener itself
    // stays up.
    EXPECT_EQ(log.Count(relayedListener, vynNetConnection::ClientLost), 1);
    client.Reset();
}

TEST_F(Relayed, EachRelayedClientTakesOnlyItsOwnMessagesAndALostBridgeClosesThemAll)
{
    ASSERT_TRUE(balance.Start(7100, 7200));
    ASSERT_TRUE(bridge.Start(7200));
    const vynNetConnection::TResultDelegate observer(&log, &TRelayLog::OnResult);
    ASSERT_TRUE(qor::vynNetConnection_CreateRemoteListener(&relayedListener, "pipe", 7100, observer));
    relayedListener.AddMsg(Name("Hello"), qor::dtl::TypeId<std::int32_t>(), 4)
        .AddResponse(vynNetMsgDesc::TResponse(&log, &TRelayLog::OnHello));
    ASSERT_TRUE(PumpUntil([&] { return log.Count(relayedListener, vynNetConnection::Connected) == 1; }));
    vynNetConnection talkers[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            qor::vynNetConnection_CreateRemoteTalker(&talkers[i], "pipe", 7200, relayedListener.Id(), observer));
        // Each talker sends its own index, so the value received tells which talker it came from.
        ASSERT_TRUE(talkers[i].Send(talkers[i].AddMsg(Name("Hello"), qor::dtl::TypeId<std::int32_t>(), 4), Int(i), 0));
    }
    ASSERT_TRUE(PumpUntil([&] { return log.hellos.size() == 3; }, 800));
    EXPECT_EQ(relayedListener.ClientsCount(), 3);
    // Arrival order between talkers is not assumed. The hello with value 1, for example, must have
    // come in on the client whose id is that of talkers[1].
    for (const auto& [at, value] : log.hellos) EXPECT_EQ(at->Id(), talkers[value].Id()) << value;

    bridge.LoseClient(12345); // nobody's id: nothing changes
    // Gives the unknown id a few frames to do damage before the count is checked.
    Frames(4);
    EXPECT_EQ(relayedListener.ClientsCount(), 3);

    // Copies of the handles keep the clients alive and countable after the listener has dropped
    // them from its own list.
    std::vector<vynNetConnection> clients(
        static_cast<qor::vyn::CNetConnectionRemoteListener*>(relayedListener.Get())->Clients().begin(),
        static_cast<qor::vyn::CNetConnectionRemoteListener*>(relayedListener.Get())->Clients().end());
    // Disconnected is reported on each client itself, so every one needs the observer added.
    for (vynNetConnection& c : clients) c.AddResultDelegate(observer);
    bridge.listener.Reset(); // the bridge goes: every socket to it closes
    bridge.listenerSide.Reset();
    bridge.joined.clear();
    // A closed socket is a talker's ConnectionError; the relayed listener
    // raises the same once all its clients were closed.
    ASSERT_TRUE(PumpUntil([&] { return log.Count(relayedListener, vynNetConnection::ConnectionError) == 1; }));
    for (vynNetConnection& c : clients) EXPECT_EQ(log.Count(c, vynNetConnection::Disconnected), 1);
    // Losing the bridge is a different event from losing a client: the clients are closed and the
    // listener fails, without a ClientLost for each.
    EXPECT_EQ(log.Count(relayedListener, vynNetConnection::ClientLost), 0);
    EXPECT_EQ(relayedListener.ClientsCount(), 0);
    clients.clear();
    for (vynNetConnection& t : talkers) t.Reset();
}

TEST(RelayRecords, AreReadOnlyFromWholeRecords)
{
    // The size of one whole record: a 64-byte host field and a two-byte port with its low byte
    // first, so 0x50, 0x1c reads as 0x1c50, or 7248.
    std::uint8_t bytes[66];
    std::memset(bytes, 'x', sizeof bytes); // a host without its terminator
    bytes[64] = 0x50;
    bytes[65] = 0x1c;
    // Nothing at all, a single id, one byte short of a record, and exactly one record.
    for (const int size : {0, 8, 65, 66}) {
        SCOPED_TRACE(size);
        vynNetData raw(qor::dtl::TTypeId(0), std::uint16_t(0));
        ASSERT_TRUE(raw.WriteItems(0, bytes, size));
        qor::vyn::TResNextBridgeInfoMsg next;
        EXPECT_EQ(next.Read(raw), size == 66);
        if (size == 66) {
            EXPECT_EQ(next.mPort, 0x1c50);
            // The field has no zero byte, so the reader must end the host itself, keeping 63
            // characters and the terminator.
            EXPECT_EQ(std::strlen(next.mHost), 63u); // cut inside its field
        }
        qor::vynNetInt64 id;
        // An id takes 8 bytes from its offset. At offset 0 that needs 8 bytes; at offset 60 it
        // needs 68, which none of these sizes reach, so even 66 must fail.
        EXPECT_EQ(qor::vyn::NetReadId(raw, 0, &id), size >= 8);
        EXPECT_EQ(qor::vyn::NetReadId(raw, 60, &id), size >= 68);
    }
}

TEST_F(Relayed, BalanceAnswerWithoutAHostIsAnError)
{
    balance.host = "";
    ASSERT_TRUE(balance.Start(7100, 7200));
    ASSERT_TRUE(qor::vynNetConnection_CreateRemoteListener(
        &relayedListener, "pipe", 7100, vynNetConnection::TResultDelegate(&log, &TRelayLog::OnResult)));
    // The listener does reach the balance server here; it is the answer that it cannot use. The
    // error is reported once and the state stays at eError.
    ASSERT_TRUE(PumpUntil([&] { return log.Count(relayedListener, vynNetConnection::ConnectionError) == 1; }));
    EXPECT_EQ(static_cast<qor::vyn::CNetConnectionRemoteListener*>(relayedListener.Get())->State(),
              qor::vyn::CNetConnectionRemoteListener::eError);
}

TEST_F(Relayed, JoinToAListenerTheBridgeDoesNotKnowIsRefused)
{
    // No listener has connected to this bridge, so the id 4242 asked for below cannot be known to
    // it.
    ASSERT_TRUE(bridge.Start(7200));
    // Creation succeeds because the join is still to come; the refusal arrives later as a
    // ConnectionError.
    ASSERT_TRUE(qor::vynNetConnection_CreateRemoteTalker(
        &talker, "pipe", 7200, qor::vynNetInt64(4242), vynNetConnection::TResultDelegate(&log, &TRelayLog::OnResult)));
    ASSERT_TRUE(PumpUntil([&] { return log.Count(talker, vynNetConnection::ConnectionError) == 1; }));
    EXPECT_EQ(static_cast<qor::vyn::CNetConnectionRemoteTalker*>(talker.Get())->State(),
              qor::vyn::CNetConnectionRemoteTalker::eError);
}

TEST_F(Relayed, ListenerWithoutBalanceServerFails)
{
    // No server was started on 7101. Creating the listener still returns true, so callers learn of
    // the failure only through the delegate.
    ASSERT_TRUE(qor::vynNetConnection_CreateRemoteListener(
        &relayedListener, "pipe", 7101, vynNetConnection::TResultDelegate(&log, &TRelayLog::OnResult)));
    ASSERT_TRUE(PumpUntil([&] { return log.Count(relayedListener, vynNetConnection::ConnectionError) == 1; }));
    EXPECT_EQ(static_cast<qor::vyn::CNetConnectionRemoteListener*>(relayedListener.Get())->State(),
              qor::vyn::CNetConnectionRemoteListener::eError);
}

} // namespace
