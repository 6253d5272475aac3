// Connection base, dispatcher base, delivery and behalf payloads, the
// reconnection attempts, the empty listener and its bounds, as tables of
// cases over the pipe.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "PipeNet.h"
#include "RawPeer.h"
#include "vyn/net/connection/CNetConnectionEmptyListener.h"
#include "vyn/net/connection/CNetConnectionListener.h"
#include "vyn/net/connection/CNetConnectionTalker.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/NetRecvBuffer.h"
#include "vyn/net/msg/vynNetUnicId.h"

using qor::vynNetConnection;
using qor::vynNetData;
using qor::vynNetMsgDesc;
using qor::vynNetSocket;
using qor::vyn::CNetConnectionTalker;
using qor::vyn::CNetDispatcherTalker;
using qor::vyn::CNetPipeSocket;
using qortest::CRawPeer;
using HName = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace {

vynNetData I32(std::int32_t v) { return vynNetData(qor::dtl::TypeId<std::int32_t>(), 4, 1, &v, 4); }
// Gives -12345 when no item can be read, so a missing payload shows up as a wrong value; tests
// must not send that number.
std::int32_t I32Of(const vynNetData& payload)
{
    std::int32_t v = -12345;
    return qor::vynNetReadFirstItem(payload, &v) ? v : -12345;
}

// Drives connections either against each other or against a hand-written peer. One observer serves
// the handles and records each result with its connection, so a test can count results per
// connection after running frames.
class Cases : public qortest::CPipeNetLoop {
protected:
    // Connections and sockets go while the loop still runs, and two frames let their closing
    // finish. Left to the destructor, they would outlive `results`, which is declared last and so
    // destroyed first, though their observer writes to it.
    void TearDown() override
    {
        a.Reset();
        b.Reset();
        peer.reset();
        near.Reset();
        far.Reset();
        Frames(2);
        CPipeNetLoop::TearDown();
    }
    void OnResult(vynNetConnection& self, vynNetConnection&, vynNetConnection::EResult r)
    {
        // The raw pointer serves as an identity only. It may outlive the connection and must not
        // be dereferenced.
        results.push_back({self.Get(), r});
    }
    vynNetConnection::TResultDelegate Observer() { return {this, &Cases::OnResult}; }
    int Count(const vynNetConnection& c, vynNetConnection::EResult r) const
    {
        int n = 0;
        // Matches the object the handle holds now. After a Reset the earlier results are no longer
        // counted, so a test that drops the handle has to look at `results` itself.
        for (const auto& x : results) n += x.first == c.Get() && x.second == r;
        return n;
    }
    // A talker over a pipe whose other end a hand-written server drives,
    // taken through the handshake to its id.
    void ConnectedTalker()
    {
        // An ASSERT that fails in this helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(CNetPipeSocket::CreatePair(near, far, &nearEnd, &farEnd));
        peer = std::make_unique<CRawPeer>(far);
        ASSERT_TRUE(qor::vynNetConnection_CreateTalker(&a, near, false, Observer()));
        // The frames after this message let the talker act on it before the answers below are
        // sent.
        peer->Send("InfMasterReady");
        Frames(2);
        peer->SendInt("ResVersionOk", 6);
        vynNetData table;
        // The whole table, from position 0 to the count. It gives the talker the ids of the
        // messages this server knows; a message missing here stays without an id until a later
        // table brings it.
        ASSERT_TRUE(peer->Registry().CreateNetDataMsgs(&table, 0, peer->Registry().MsgsCount()));
        peer->Send("ResMessagesTable", table);
        const qor::vynNetInt64 id(1000);
        peer->Send("InfConnectionId", vynNetData(qor::dtl::TypeId<qor::vynNetInt64>(), 8, 1, &id, 8));
        Frames(2);
        (void)peer->Read();
        // The talker's own handshake frames were read and dropped just before, so a test's next
        // Read returns only what it caused itself.
        ASSERT_EQ(Count(a, vynNetConnection::Connected), 1);
    }
    // Valid only while `a` holds a talker; the cast does not check it, and `a` also holds empty
    // listeners in some tests.
    CNetConnectionTalker& TalkerA() { return *static_cast<CNetConnectionTalker*>(a.Get()); }

    vynNetConnection a, b;
    vynNetSocket near, far;
    CNetPipeSocket *nearEnd = nullptr, *farEnd = nullptr;
    std::unique_ptr<CRawPeer> peer;
    std::vector<std::pair<qor::vyn::CNetConnection*, vynNetConnection::EResult>> results;
};

// ---- Handle and base -----------------------------------------------------------

TEST_F(Cases, UnboundHandleAnswersNeutrallyAndSendsNothing)
{
    // A handle without a connection must answer each call with a neutral value, so callers need no
    // check of their own.
    vynNetConnection none;
    EXPECT_FALSE(none.IsOk());
    EXPECT_EQ(none.GetRefCount(), 0);
    EXPECT_EQ(none.Port(), 0);
    EXPECT_TRUE(none.Address().IsEmpty());
    EXPECT_FALSE(none.IsListener());
    EXPECT_EQ(none.ClientsCount(), 0);
    EXPECT_EQ(none.Id(), qor::vynNetConnectionIdInvalid);
    EXPECT_EQ(none.GetStats(), nullptr);
    EXPECT_EQ(none.ReconnectionType(), vynNetConnection::ReconnectNone);
    EXPECT_FALSE(none.AddMsg(HName("X")).IsOk());
    EXPECT_FALSE(none.GetMsg(1).IsOk());
    EXPECT_FALSE(none.Send(vynNetMsgDesc(), 0));
    vynNetSocket socket;
    EXPECT_FALSE(none.AddExternalSocket(socket).IsOk());
}

TEST_F(Cases, ReconnectionTypesAsStored)
{
    ASSERT_TRUE(qor::vynNetConnection_CreateEmptyListener(&a, 5, Observer()));
    EXPECT_EQ(a.ReconnectionType(), vynNetConnection::ReconnectOnLost); // set by Init
    // What is read back can differ from what was set: ReconnectAlways is stored as
    // ReconnectOnLost, the others as they are.
    const std::pair<vynNetConnection::EReconnectionType, vynNetConnection::EReconnectionType> table[] = {
        {vynNetConnection::ReconnectNone, vynNetConnection::ReconnectNone},
        {vynNetConnection::ReconnectNotify, vynNetConnection::ReconnectNotify},
        {vynNetConnection::ReconnectAlways, vynNetConnection::ReconnectOnLost},
        {vynNetConnection::ReconnectOnLost, vynNetConnection::ReconnectOnLost},
    };
    for (const auto& [set, stored] : table) {
        a.SetReconnectionType(set);
        EXPECT_EQ(a.ReconnectionType(), stored) << int(set);
    }
}

TEST_F(Cases, ObserversAddedTwiceRemovedTogetherAndReleasedInsideANotification)
{
    ASSERT_TRUE(qor::vynNetConnection_CreateEmptyListener(&a, 5, {}));
    a.AddResultDelegate(Observer());
    a.AddResultDelegate(Observer());
    a.AddResultDelegate({}); // ignored
    // The object is notified directly through this pointer, which must not be used after the last
    // notification, where the only handle is dropped.
    qor::vyn::CNetConnection* object = a.Get();
    object->NotifyResult(vynNetConnection::Connected);
    // The same delegate was added twice and is called twice. One removal takes out both, so the
    // count stays at 2 after the next notification.
    EXPECT_EQ(Count(a, vynNetConnection::Connected), 2);
    a.RemoveResultDelegate(Observer());
    object->NotifyResult(vynNetConnection::Connected);
    EXPECT_EQ(Count(a, vynNetConnection::Connected), 2);

    // An observer that drops the last handle does not cut the loop short;
    // the connection goes after it (the sanitizer sees any later use).
    struct TDropper {
        vynNetConnection* handle;
        void Drop(vynNetConnection&, vynNetConnection&, vynNetConnection::EResult) { handle->Reset(); }
    } dropper{&a};
    a.AddResultDelegate(vynNetConnection::TResultDelegate(&dropper, &TDropper::Drop));
    a.AddResultDelegate(Observer());
    object->NotifyResult(vynNetConnection::Disconnected);
    EXPECT_FALSE(a.IsOk());
    // Two results from the first notification and one from the last, which proves that the
    // observer behind the dropper was still called. Count cannot be used here because `a` is empty
    // now.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results.back().second, vynNetConnection::Disconnected);
}

TEST_F(Cases, SendWithAnotherRegistrysDescriptorIsRefusedAndSendsNothing)
{
    ConnectedTalker();
    ASSERT_TRUE(qor::vynNetConnection_CreateEmptyListener(&b, 5, {}));
    // The descriptor comes from the registry of `b`. Unlike a message that only lacks an id, it
    // must not enter the offline queue of `a` either.
    const vynNetMsgDesc foreign = b.AddMsg(HName("Score"), qor::dtl::TypeId<std::int32_t>(), 4);
    EXPECT_FALSE(a.Send(foreign, I32(1), 0));
    Frames(2);
    EXPECT_TRUE(peer->Read().empty());
    EXPECT_EQ(TalkerA().OfflineCount(), 0u);
}

TEST_F(Cases, OfflineQueueKeepsOrderWaitsForIdsAndIsBounded)
{
    ConnectedTalker();
    // The server's table has no "Later", so the message has no id yet, while the next one got its
    // id from the handshake. Sending them in this order puts a ready message behind one that is
    // not.
    const vynNetMsgDesc later = a.AddMsg(HName("Later"), qor::dtl::TypeId<std::int32_t>(), 4);
    const vynNetMsgDesc known = a.AddMsg(HName("AskLocalBroadcastingEnabled"), qor::dtl::TypeId<std::uint8_t>(), 1);
    ASSERT_EQ(later.MsgId(), qor::kNetMsgIdNone);
    const std::uint8_t one = 1;
    ASSERT_TRUE(a.Send(later, I32(5), 0)); // no id yet: queued, counts as sent
    ASSERT_TRUE(a.Send(known, vynNetData(qor::dtl::TypeId<std::uint8_t>(), 1, 1, &one, 1), 0));
    Frames(2);
    EXPECT_TRUE(peer->Read().empty()); // the later message waits behind the first
    EXPECT_EQ(TalkerA().OfflineCount(), 2u);

    // The server registers "Later" and pushes it: the queue leaves in order.
    (void)peer->Registry().AddMsg(HName("Later"), qor::dtl::TypeId<std::int32_t>(), 4);
    vynNetData table;
    // The range runs from the first position to one past the last. The server's registry held 16
    // messages, so "Later" stands at position 16 and the range 16 to 17 covers just that entry.
    ASSERT_TRUE(peer->Registry().CreateNetDataMsgs(&table, 16, 17));
    peer->Send("ResMessagesTable", table);
    Frames(3);
    EXPECT_EQ(CRawPeer::Names(peer->Read()), (std::vector<std::string>{"Later", "AskLocalBroadcastingEnabled"}));
    EXPECT_EQ(TalkerA().OfflineCount(), 0u);

    // Bounded: a server that never reads cannot make the queue grow for ever.
    const vynNetMsgDesc stuck = a.AddMsg(HName("Stuck"), qor::dtl::TypeId<std::int32_t>(), 4);
    for (std::uint32_t i = 0; i < qor::vyn::CNetConnection::kOfflineQueueMax; ++i)
        ASSERT_TRUE(a.Send(stuck, I32(int(i)), 0));
    EXPECT_FALSE(a.Send(stuck, I32(-1), 0));
    EXPECT_EQ(TalkerA().OfflineCount(), qor::vyn::CNetConnection::kOfflineQueueMax);
}

TEST_F(Cases, ConnectionIdsAreRandomAndTimeOutIdsKeepTheirSequence)
{
    std::set<long long> seen;
    long long previous = 0;
    int steps = 0;
    for (int i = 0; i < 64; ++i) {
        const qor::vynNetInt64 id = qor::vyn::CNetConnection::GetNextConnectionId();
        ASSERT_NE(id, qor::vynNetConnectionIdInvalid);
        seen.insert(id.Get());
        // Counts ids that are one above their predecessor; the first has none to compare with.
        steps += i > 0 && id.Get() == previous + 1;
        previous = id.Get();
    }
    EXPECT_EQ(seen.size(), 64u);
    EXPECT_EQ(steps, 0); // not a counter a peer could guess from its own id
    // These ids, in contrast, are meant to be consecutive.
    const qor::vynNetInt64 first = qor::vynNetCreateUnicId();
    EXPECT_EQ(qor::vynNetCreateUnicId().Get(), first.Get() + 1);
}

// ---- Dispatcher base -------------------------------------------------------------

TEST_F(Cases, ProtocolMessagesWaitInOrderWhileTheSocketRefusesAndTheQueueIsBounded)
{
    ConnectedTalker();
    CNetDispatcherTalker& d = *TalkerA().Dispatcher();
    const vynNetMsgDesc version = d.AddMsg(qor::vyn::gid_AskVersionOk, qor::dtl::TypeId<std::int32_t>(), 4);
    // With the near end refusing, protocol messages stay pending although the connection is up.
    nearEnd->RefuseSends(1000);
    for (std::int32_t v : {1, 2, 3}) EXPECT_TRUE(d.Send_ProtocolMsg(version, I32(v), 0));
    EXPECT_EQ(d.PendingCount(), 3u);
    // A user message accepted now would overtake the three that wait.
    EXPECT_FALSE(d.Send(version, I32(9), 0)); // a user send fails while protocol messages wait
    // A message without id would block the queue for good: refused.
    EXPECT_FALSE(d.Send_ProtocolMsg(vynNetMsgDesc(), qor::vynNetDataEmpty, 0));
    EXPECT_EQ(d.PendingCount(), 3u);
    nearEnd->RefuseSends(0);
    Frames(2);
    EXPECT_EQ(d.PendingCount(), 0u);
    std::vector<std::int32_t> values;
    for (const auto& f : peer->Read()) values.push_back(I32Of(f.payload));
    // The refused sends lost nothing, doubled nothing and kept their order.
    EXPECT_EQ(values, (std::vector<std::int32_t>{1, 2, 3}));
    // With nothing pending the call counts as a success.
    EXPECT_TRUE(d.SendPending_ProtocolMsg());

    // Refuses again so that the queue can fill to its limit; the message past it is rejected and
    // the count does not move.
    nearEnd->RefuseSends(100000);
    for (std::uint32_t i = 0; i < qor::vyn::CNetDispatcher::kPendingMax; ++i)
        ASSERT_TRUE(d.Send_ProtocolMsg(version, I32(int(i)), 0));
    EXPECT_FALSE(d.Send_ProtocolMsg(version, I32(-1), 0));
    EXPECT_EQ(d.PendingCount(), qor::vyn::CNetDispatcher::kPendingMax);
    nearEnd->RefuseSends(0);
}

// ---- Delivery and behalf payloads ------------------------------------------------

struct TDeliveryLog {
    std::vector<std::string> calls;
    vynNetMsgDesc desc;
    // Adds the third response while the delivery is walking the list. The size check limits this
    // to the first call, so a second delivery would not add it again.
    void First(qor::vynNetResponseParams* p)
    {
        calls.push_back(std::string("first:") + (p->mPayload.IsOk() ? "payload" : "none"));
        if (calls.size() == 1) desc.AddResponse(vynNetMsgDesc::TResponse(this, &TDeliveryLog::Third));
    }
    void Second(qor::vynNetResponseParams*) { calls.push_back("second"); }
    void Third(qor::vynNetResponseParams*) { calls.push_back("third"); }
};

TEST_F(Cases, DeliveryCallsResponsesInOrderIncludingOneAddedDuringIt)
{
    qor::vynNetMsgReg registry;
    ASSERT_TRUE(registry.Init(qor::kNetPeerListener));
    TDeliveryLog log;
    log.desc = registry.AddMsg(HName("Ping"), 0, 0);
    log.desc.AddResponse(vynNetMsgDesc::TResponse(&log, &TDeliveryLog::First));
    log.desc.AddResponse(vynNetMsgDesc::TResponse(&log, &TDeliveryLog::Second));
    vynNetConnection none;
    qor::vynNetMsgHeader header;
    vynNetData payload;
    // The payload is default-made, so the first response logs "none". The expected order shows
    // that a response added during the walk is still called in the same walk, after those already
    // there.
    qor::vyn::ProcessMessage(none, &header, log.desc, payload);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"first:none", "second", "third"}));
}

struct TBehalfCase {
    const char* what;
    std::vector<std::uint8_t> bytes; // the behalf payload
    bool unwraps;
    // Kept apart from `unwraps` because the id can be read even when the rest of the payload is
    // bad.
    long long id; // expected id after the call; -1: untouched
};

TEST_F(Cases, BehalfPayloadsAreWrappedAndReadWithinTheirBytes)
{
    qor::vynNetMsgReg registry;
    ASSERT_TRUE(registry.Init(qor::kNetPeerListener));
    const vynNetMsgDesc note = registry.AddMsg(HName("Note"), qor::dtl::TypeId<std::int32_t>(), 4);
    const vynNetMsgDesc empty = registry.AddMsg(HName("Empty"), 0, 0);

    vynNetData wrapped;
    ASSERT_TRUE(qor::vyn::WrapBehalfMessage(&wrapped, empty, qor::vynNetDataEmpty, qor::vynNetInt64(0x0102030405060708),
                                            qor::kNetSendFlagBroadcast));
    // 8 bytes of id, 4 of inner size and an inner frame of 12 bytes that is only a header. The id
    // is written lowest byte first, and the size 12 counts the inner frame without the prefix.
    ASSERT_EQ(wrapped.DataSize(), 24u);
    EXPECT_EQ(wrapped.TypeId(), 0u);
    const std::uint8_t* w = wrapped.DataPtr();
    EXPECT_EQ(std::vector<std::uint8_t>(w, w + 12), (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1, 12, 0, 0, 0}));
    // The prefix takes 12 bytes, and the flags are at offset 8 of the inner header.
    EXPECT_EQ(w[12 + 8], qor::kNetSendFlagBroadcast); // the inner header keeps the flags

    ASSERT_TRUE(qor::vyn::WrapBehalfMessage(&wrapped, note, I32(77), qor::vynNetInt64(5), 0));
    std::vector<std::uint8_t> good(wrapped.DataPtr(), wrapped.DataPtr() + wrapped.DataSize());
    EXPECT_EQ(qor::vyn::GetBehalfMessageName(wrapped, registry), HName("Note"));
    {
        qor::vyn::CRecvBuffer buffer;
        vynNetMsgDesc desc;
        qor::vynNetMsgHeader* header = nullptr;
        vynNetData payload;
        qor::vynNetInt64 id;
        ASSERT_TRUE(qor::vyn::UnwrapBehalfMessage(buffer, &desc, &header, &payload, &id, wrapped, registry));
        EXPECT_EQ(desc, note);
        EXPECT_EQ(I32Of(payload), 77);
        EXPECT_EQ(id.Get(), 5);
    }

    // Takes the bytes by value, so `good` stays whole for the cases that follow.
    auto with = [&](std::vector<std::uint8_t> bytes, std::size_t at, std::uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    std::vector<std::uint8_t> unknown = good;
    unknown[12] = 200; // an inner id the registry does not hold
    // Each case breaks one part of a good payload. The id comes out as soon as its 8 bytes are
    // there: with 10 bytes it is read although the size field is cut, with 5 it stays at its
    // preset -1. Cutting the last two bytes leaves the inner size larger than what remains, which
    // must be refused and not read past.
    const std::vector<TBehalfCase> cases = {
        {"whole", good, true, 5},
        {"inner size 0", with(with(good, 8, 0), 9, 0), false, 5},
        {"inner size past the bytes", with(good, 8, std::uint8_t(good.size())), false, 5},
        {"prefix cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 10), false, 5},
        {"id cut short", std::vector<std::uint8_t>(good.begin(), good.begin() + 5), false, -1},
        {"unknown inner id", unknown, false, 5},
        {"inner frame cut short", std::vector<std::uint8_t>(good.begin(), good.end() - 2), false, 5},
    };
    for (const TBehalfCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Type and item size 0 make the payload plain bytes, like a behalf message that arrived.
        vynNetData raw(qor::dtl::TTypeId(0), std::uint16_t(0));
        ASSERT_TRUE(raw.WriteItems(0, c.bytes.data(), int(c.bytes.size())));
        qor::vyn::CRecvBuffer buffer;
        vynNetMsgDesc desc;
        qor::vynNetMsgHeader* header = nullptr;
        vynNetData payload;
        qor::vynNetInt64 id(-1);
        EXPECT_EQ(qor::vyn::UnwrapBehalfMessage(buffer, &desc, &header, &payload, &id, raw, registry), c.unwraps);
        EXPECT_EQ(id.Get(), c.id);
        // The name lookup gives a fixed text instead of failing when the payload cannot be
        // unwrapped.
        if (!c.unwraps) EXPECT_EQ(qor::vyn::GetBehalfMessageName(raw, registry), HName("**** Unknown"));
    }
}

// ---- Reconnection attempts ---------------------------------------------------------

TEST_F(Cases, ReconnectionGivesUpAtTheFifteenthFailedAttemptAndSucceedsAfterFourteen)
{
    // Both sides of the limit run through the same steps: after 15 failures the talker is
    // disconnected, after 14 the next attempt still succeeds.
    for (const int failures : {15, 14}) {
        SCOPED_TRACE(failures);
        // A new connection may get the address of the one before, and results are matched by
        // address, so old entries would be counted again.
        results.clear();
        vynNetConnection listener;
        ASSERT_TRUE(qor::vynNetConnection_CreateLocalListener(&listener, 7300, {}));
        ASSERT_TRUE(qor::vynNetConnection_CreateLocalTalker(&a, "pipe", 7300, Observer()));
        ASSERT_TRUE(PumpUntil([&] { return Count(a, vynNetConnection::Connected) == 1; }));
        auto& registry = qortest::CPipeListener::Registry();
        // Taken before the entry goes. The listener itself lives on; without the entry the
        // reconnect hook finds nobody on the port, and the attempt fails.
        qortest::CPipeListener* server = registry[7300];
        registry.erase(7300); // the server cannot be reached for a while
        static_cast<CNetPipeSocket*>(TalkerA().Socket().Get())->Break();
        Frames(2);
        EXPECT_EQ(TalkerA().Dispatcher()->State(), CNetDispatcherTalker::eReconnectWait);
        // The loss is hidden from the observer while attempts go on: the connection stays
        // connected but is offline.
        EXPECT_EQ(TalkerA().State(), CNetConnectionTalker::eConnected); // offline, no result
        EXPECT_FALSE(TalkerA().IsOnline());
        // Each round makes one attempt fail: the jump of 3001 ms passes the wait between attempts,
        // and 20 frames of 16 ms, 320 ms in all, let the failure arrive.
        for (int i = 0; i < failures; ++i) {
            Frame(3001);
            Frames(20);
        }
        if (failures == 14) {
            EXPECT_EQ(TalkerA().Dispatcher()->FailedAttempts(), 14);
            registry[7300] = server;
            // 200 frames of 16 ms are 3200 ms, enough to pass one more wait and then connect.
            ASSERT_TRUE(PumpUntil([&] { return TalkerA().IsOnline(); }, 200));
            // One more jump over the wait shows that no leftover timer takes the resumed talker
            // out of its ready state.
            Frame(3001);
            EXPECT_EQ(TalkerA().Dispatcher()->State(), CNetDispatcherTalker::eReady);
            EXPECT_EQ(Count(a, vynNetConnection::Disconnected), 0);
        } else {
            registry[7300] = server;
            // Giving up is reported exactly once, and only now.
            EXPECT_EQ(Count(a, vynNetConnection::Disconnected), 1);
            EXPECT_EQ(TalkerA().State(), CNetConnectionTalker::eDisconnected);
            EXPECT_EQ(TalkerA().Dispatcher()->State(), CNetDispatcherTalker::eClosed);
        }
        // Both go, and frames run, before the next round: the listener factory refuses a port that
        // is still registered, and the entry is removed only when the listener is destroyed.
        a.Reset();
        listener.Reset();
        Frames(2);
    }
}

TEST_F(Cases, AWaitingSessionIsResumedOnlyWithItsOwnId)
{
    vynNetConnection listener;
    ASSERT_TRUE(qor::vynNetConnection_CreateLocalListener(&listener, 7400, Observer()));
    ASSERT_TRUE(qor::vynNetConnection_CreateLocalTalker(&a, "pipe", 7400, Observer()));
    ASSERT_TRUE(PumpUntil([&] { return Count(a, vynNetConnection::Connected) == 1; }));
    // Otherwise the talker would resume its session and leave none waiting for the other peer to
    // ask for.
    a.SetReconnectionType(vynNetConnection::ReconnectNone); // this talker will not come back itself
    static_cast<CNetPipeSocket*>(TalkerA().Socket().Get())->Break();
    Frames(2);
    auto& l = *static_cast<qor::vyn::CNetConnectionListener*>(listener.Get());
    // The server side keeps the lost client's session for a return.
    ASSERT_EQ(l.WaitingClients().size(), 1u);

    // Another peer asks for a session with a guessed id.
    CNetPipeSocket* end = nullptr;
    // Made directly and not through the socket factory, so the raw peer alone drives this end.
    // Accept links it to the listener's new end.
    ASSERT_TRUE(CNetPipeSocket::CreateEnd(far, 7400, &end));
    ASSERT_TRUE(qortest::CPipeListener::Registry()[7400]->Accept(*end));
    peer = std::make_unique<CRawPeer>(far);
    Frames(2);
    peer->SendInt("AskVersionOk", 6);
    // A copy of the real id, one higher: the closest wrong guess.
    qor::vynNetInt64 guess = a.Id();
    ++guess;
    peer->Send("Reconnecting", vynNetData(qor::dtl::TypeId<qor::vynNetInt64>(), 8, 1, &guess, 8));
    Frames(2);
    std::vector<std::string> answers;
    // For "ResReconnecting" the first payload byte is added to the name; the 0 expected below is
    // the refusal.
    for (const auto& f : peer->Read())
        answers.push_back(f.name + (f.name == "ResReconnecting" ? ":" + std::to_string(f.payload.DataPtr()[0]) : ""));
    EXPECT_EQ(answers, (std::vector<std::string>{"InfMasterReady", "ResVersionOk", "ResReconnecting:0"}));
    // The refused attempt must not use up the session that belongs to the first talker.
    EXPECT_EQ(l.WaitingClients().size(), 1u);
    a.Reset();
    listener.Reset();
}

// ---- Empty listener ------------------------------------------------------------------

TEST_F(Cases, EmptyListenerServesHandedSocketsAndBoundsItsTable)
{
    ASSERT_TRUE(qor::vynNetConnection_CreateEmptyListener(&b, 4321, Observer()));
    EXPECT_EQ(b.Port(), 4321);
    EXPECT_TRUE(b.IsListener());
    vynNetSocket unbound;
    EXPECT_FALSE(b.AddExternalSocket(unbound).IsOk());
    EXPECT_EQ(b.ClientsCount(), 0);

    ASSERT_TRUE(CNetPipeSocket::CreatePair(near, far, &nearEnd, &farEnd));
    // The listener gets its end before the talker starts on the other, so the handshake has
    // someone to answer it.
    const vynNetConnection client = b.AddExternalSocket(far);
    ASSERT_TRUE(client.IsOk());
    ASSERT_TRUE(qor::vynNetConnection_CreateTalker(&a, near, false, Observer()));
    ASSERT_TRUE(PumpUntil([&] { return Count(a, vynNetConnection::Connected) == 1; }));
    EXPECT_EQ(Count(b, vynNetConnection::ClientConnected), 1);
    // Both sides must hold the same id, because a later reconnection asks for the session by it.
    EXPECT_EQ(a.Id(), client.Id());
    nearEnd->Close();
    Frames(2);
    EXPECT_EQ(Count(b, vynNetConnection::ClientLost), 1);
    // The slot of the lost client is free again, so the loop below can add exactly kMaxClients.
    EXPECT_EQ(b.ClientsCount(), 0);

    // Holds the near ends, so that the pipes keep both sides while the table fills.
    std::vector<vynNetSocket> ends;
    for (std::uint32_t i = 0; i < qor::vyn::CNetConnectionEmptyListener::kMaxClients; ++i) {
        vynNetSocket x, y;
        ASSERT_TRUE(CNetPipeSocket::CreatePair(x, y));
        ASSERT_TRUE(b.AddExternalSocket(y).IsOk());
        ends.push_back(x);
    }
    vynNetSocket x, y;
    ASSERT_TRUE(CNetPipeSocket::CreatePair(x, y));
    // The refused socket must not push out a client that is already served, so the count stays at
    // the limit.
    EXPECT_FALSE(b.AddExternalSocket(y).IsOk()); // a full table drops the newcomer
    EXPECT_EQ(b.ClientsCount(), int(qor::vyn::CNetConnectionEmptyListener::kMaxClients));
    // The listener goes while the near ends still exist, which are released only when the test
    // returns.
    b.Reset();
}

} // namespace
