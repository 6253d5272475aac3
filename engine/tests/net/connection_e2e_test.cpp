// Connections end to end over the pipe transport, on one thread: a listener
// and three talkers run the handshake, exchange messages both ways, relay
// broadcasts, resume a broken link, and the empty listener serves pipe ends
// handed to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PipeNet.h"
#include "vyn/net/connection/CNetConnectionListener.h"
#include "vyn/net/connection/CNetConnectionTalker.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/vynNetGIDs.h"

using qor::vynNetConnection;
using qor::vynNetData;
using qor::vynNetMsgDesc;
using qor::vynNetResponseParams;
using qor::vynNetSocket;
using qor::vyn::CNetPipeSocket;
using qor::vyn::HashString;
using Name = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;

namespace {

constexpr std::uint16_t kPort = 7000;

// The type id, the item size of 4 and the byte count of 4 must agree with the std::int32_t
// registrations in these tests, which all use the same id and size.
vynNetData Int(std::int32_t v) { return vynNetData(qor::dtl::TypeId<std::int32_t>(), 4, 1, &v, 4); }
// Reads the first item back as an integer. A payload that cannot be read gives -12345, a value no
// test here sends, so a bad payload shows up as a wrong value in a recorded list instead of
// passing for a real message.
std::int32_t IntOf(const vynNetData& payload)
{
    std::int32_t v = -12345;
    // The marker is returned again on failure rather than v, so the result does not depend on what
    // a failed read left in v.
    return qor::vynNetReadFirstItem(payload, &v) ? v : -12345;
}

// Who said what: results per connection, messages per receiver.
struct TRecorder {
    struct TResult {
        // The pointers in both records serve only as identities to compare; the recorder never
        // reads through them.
        qor::vyn::CNetConnection* self;
        vynNetConnection::EResult result;
        qor::vyn::CNetConnection* other;
    };
    struct TMessage {
        qor::vyn::CNetConnection* at;
        std::string name;
        std::int32_t value;
        std::uint32_t flags;
    };
    // self is the connection the result is filed under, which for ClientConnected and ClientLost
    // is the listener. Count() looks at self and ignores other, so with two talkers the listener's
    // ClientConnected count reaches 2.
    void OnResult(vynNetConnection& self, vynNetConnection& other, vynNetConnection::EResult r)
    {
        results.push_back({self.Get(), r, other.Get()});
    }
    // Name, value and flags are taken out during the callback, so a record does not need p
    // afterwards. A message without a header is recorded with all flag bits set.
    void OnMessage(vynNetResponseParams* p)
    {
        messages.push_back({p->mConnection.Get(), p->mDesc.MsgStrId().c_str(), IntOf(p->mPayload),
                            p->mHeader ? p->mHeader->mFlags : 0xffffffffu});
    }
    int Count(qor::vyn::CNetConnection* self, vynNetConnection::EResult r) const
    {
        return int(std::count_if(results.begin(), results.end(),
                                 [&](const TResult& x) { return x.self == self && x.result == r; }));
    }
    // Values come back in order of arrival, so comparing with {1, 2} checks the order as well as
    // the content. A receiver that got nothing yields an empty vector.
    std::vector<std::int32_t> ValuesAt(qor::vyn::CNetConnection* at, const char* name) const
    {
        std::vector<std::int32_t> out;
        for (const TMessage& m : messages)
            if (m.at == at && m.name == name) out.push_back(m.value);
        return out;
    }
    // Both delegates carry this recorder's address, so the recorder has to outlive the connections
    // they are given to.
    vynNetConnection::TResultDelegate Observer() { return {this, &TRecorder::OnResult}; }
    vynNetMsgDesc::TResponse Response() { return {this, &TRecorder::OnMessage}; }

    std::vector<TResult> results;
    std::vector<TMessage> messages;
};

// Holds one listener, the talkers a test asks for and one recorder observing them all. Tests start
// talkers, pump frames until the recorder shows the expected state, then compare counts and
// values.
class Connections : public qortest::CPipeNetLoop {
protected:
    void SetUp() override
    {
        CPipeNetLoop::SetUp();
        ASSERT_TRUE(qor::vynNetConnection_CreateLocalListener(&listener, kPort, rec.Observer()));
    }
    void TearDown() override
    {
        // The talkers go before the listener they are joined to. The two frames after that run
        // while the base loop is still up, so work left over from closing has a chance to finish
        // before the base is torn down.
        for (vynNetConnection& t : talkers) t.Reset();
        listener.Reset();
        Frames(2);
        CPipeNetLoop::TearDown();
    }
    void StartTalkers(int n)
    {
        for (int i = 0; i < n; ++i) {
            // Growing the vector may move the handles, but the recorder's keys come from Get(),
            // not from the address of a handle, so earlier results still match.
            talkers.emplace_back();
            ASSERT_TRUE(qor::vynNetConnection_CreateLocalTalker(&talkers.back(), "pipe", kPort, rec.Observer()));
        }
    }
    // Each end reports its own result, so both are checked: exactly one Connected on every talker
    // and one ClientConnected on the listener per talker. The test is for equality, so a repeated
    // report makes it false too.
    bool AllConnected()
    {
        for (vynNetConnection& t : talkers)
            if (rec.Count(t.Get(), vynNetConnection::Connected) != 1) return false;
        return rec.Count(listener.Get(), vynNetConnection::ClientConnected) == int(talkers.size());
    }
    qor::vyn::CNetConnectionListener& Listener()
    {
        // The cast is unchecked and holds because SetUp() fills this handle through
        // vynNetConnection_CreateLocalListener.
        return *static_cast<qor::vyn::CNetConnectionListener*>(listener.Get());
    }
    // The listener's client connection whose id is the talker's.
    vynNetConnection ClientOf(const vynNetConnection& talker)
    {
        for (const auto& c : Listener().Clients())
            if (c.mConnection.Id() == talker.Id()) return c.mConnection;
        // A talker whose client is not in the list, for instance while that client waits for a
        // resume, gives an unbound handle; check IsOk() before relying on the result.
        return vynNetConnection();
    }
    // The talker's own end of its pipe, on which tests call Break() or Close(). Both casts are
    // unchecked: the handle must be a talker and its socket a pipe, as those from StartTalkers()
    // are.
    CNetPipeSocket* SocketEnd(const vynNetConnection& talker)
    {
        auto* t = static_cast<qor::vyn::CNetConnectionTalker*>(talker.Get());
        return static_cast<CNetPipeSocket*>(t->Socket().Get());
    }

    // Declared before the connections so that it is destroyed after them, since they hold
    // delegates pointing at it.
    TRecorder rec;
    vynNetConnection listener;
    std::vector<vynNetConnection> talkers;
};

TEST_F(Connections, HandshakeRegistrationsMessagesBothWaysAndRelay)
{
    // Registered before the handshake on both sides; the talker's waits
    // offline until the server's table gives it the server's id.
    const vynNetMsgDesc score = listener.AddMsg(Name("Score"), qor::dtl::TypeId<std::int32_t>(), 4);
    score.AddResponse(rec.Response());
    StartTalkers(3);
    const vynNetMsgDesc early = talkers[0].AddMsg(Name("Score"), qor::dtl::TypeId<std::int32_t>(), 4);
    EXPECT_EQ(early.MsgId(), qor::kNetMsgIdNone);
    ASSERT_TRUE(talkers[0].Send(early, Int(1), 0)); // queued while handshaking
    ASSERT_TRUE(talkers[0].Send(early, Int(2), 0));
    ASSERT_TRUE(PumpUntil([&] { return AllConnected(); }));

    // The listener reports Connected for itself once, apart from the ClientConnected it reports
    // for each talker.
    EXPECT_EQ(rec.Count(listener.Get(), vynNetConnection::Connected), 1);
    EXPECT_EQ(listener.ClientsCount(), 3);
    EXPECT_EQ(early.MsgId(), score.MsgId());
    std::vector<qor::vynNetInt64> ids;
    for (vynNetConnection& t : talkers) {
        ASSERT_NE(t.Id(), qor::vynNetConnectionIdInvalid);
        ASSERT_TRUE(ClientOf(t).IsOk()); // the talker adopted its client's id
        ids.push_back(t.Id());
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_NE(ids[1], ids[2]);
    EXPECT_NE(ids[0], listener.Id());
    ASSERT_TRUE(PumpUntil([&] { return rec.ValuesAt(ClientOf(talkers[0]).Get(), "Score").size() == 2; }));
    EXPECT_EQ(rec.ValuesAt(ClientOf(talkers[0]).Get(), "Score"), (std::vector<std::int32_t>{1, 2}));

    // Registered after the handshake: one table reaches every talker.
    const vynNetMsgDesc ask = listener.AddMsg(Name("Ask"), qor::dtl::TypeId<std::int32_t>(), 4);
    const vynNetMsgDesc answer = listener.AddMsg(Name("Answer"), qor::dtl::TypeId<std::int32_t>(), 4);
    struct TServer {
        // Only the id of this descriptor is used. It can be looked up in the client's registry
        // because both sides agree on message ids.
        vynNetMsgDesc answerName;
        void OnAsk(vynNetResponseParams* p)
        {
            // The answer goes back on the client that asked, with its own
            // registry's descriptor.
            vynNetConnection client = p->mConnection;
            const vynNetMsgDesc reply = client.GetMsg(answerName.MsgId());
            ASSERT_TRUE(client.Send(reply, Int(IntOf(p->mPayload) * 10), 0));
        }
    } server{answer};
    ask.AddResponse(vynNetMsgDesc::TResponse(&server, &TServer::OnAsk));
    Frames(3);
    for (vynNetConnection& t : talkers) {
        // The table has arrived by now, so adding a name the listener already registered yields
        // the listener's id at once, unlike the early registration above.
        EXPECT_EQ(t.Registry()->MsgsCount(), listener.Registry()->MsgsCount());
        const vynNetMsgDesc a = t.AddMsg(Name("Answer"), qor::dtl::TypeId<std::int32_t>(), 4);
        EXPECT_EQ(a.MsgId(), answer.MsgId());
        a.AddResponse(rec.Response());
        const vynNetMsgDesc q = t.AddMsg(Name("Ask"), qor::dtl::TypeId<std::int32_t>(), 4);
        // The pointer difference is the talker's index, so talker 0 asks with 1 and is answered
        // 10, while talker 2 asks with 3 and is answered 30.
        ASSERT_TRUE(t.Send(q, Int(int(&t - talkers.data()) + 1), 0));
    }
    // Only the last talker to ask is watched; the loop below relies on the earlier two having been
    // answered by then.
    ASSERT_TRUE(PumpUntil([&] { return rec.ValuesAt(talkers[2].Get(), "Answer").size() == 1; }));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(rec.ValuesAt(talkers[i].Get(), "Answer"), (std::vector<std::int32_t>{10 * (i + 1)})) << i;

    // Relay: only clients that enabled broadcasting receive, never the
    // sender; the received flags come along.
    talkers[1].SetBroadcastEnbled(true);
    talkers[2].SetBroadcastEnbled(true);
    std::vector<vynNetMsgDesc> chat;
    listener.AddMsg(Name("Chat"), qor::dtl::TypeId<std::int32_t>(), 4);
    Frames(3);
    for (vynNetConnection& t : talkers) {
        chat.push_back(t.AddMsg(Name("Chat"), qor::dtl::TypeId<std::int32_t>(), 4));
        chat.back().AddResponse(rec.Response());
    }
    Frames(3);
    // 7 goes from talker 0 to talkers 1 and 2. 8 goes from talker 1 to talker 2 alone, as talker 0
    // never enabled broadcasting and the sender is left out. 9 carries no flag and stays with the
    // server.
    ASSERT_TRUE(talkers[0].Send(chat[0], Int(7), qor::kNetSendFlagBroadcast));
    ASSERT_TRUE(talkers[1].Send(chat[1], Int(8), qor::kNetSendFlagBroadcast));
    ASSERT_TRUE(talkers[1].Send(chat[1], Int(9), 0)); // not relayed
    // A fixed number of frames, because the checks include messages that must not arrive; waiting
    // for a condition could stop before a wrong one turned up.
    Frames(6);
    EXPECT_EQ(rec.ValuesAt(talkers[0].Get(), "Chat"), std::vector<std::int32_t>{});
    EXPECT_EQ(rec.ValuesAt(talkers[1].Get(), "Chat"), (std::vector<std::int32_t>{7}));
    EXPECT_EQ(rec.ValuesAt(talkers[2].Get(), "Chat"), (std::vector<std::int32_t>{7, 8}));

    // The listener's own broadcast needs the flag and reaches only the
    // broadcasting clients.
    EXPECT_FALSE(listener.Send(listener.AddMsg(Name("Chat"), qor::dtl::TypeId<std::int32_t>(), 4), Int(5), 0));
    // The refused send above leaves nothing behind: 5 arrives once, so talker 1 ends with {7, 5}.
    EXPECT_TRUE(listener.Send(listener.AddMsg(Name("Chat"), qor::dtl::TypeId<std::int32_t>(), 4), Int(5),
                              qor::kNetSendFlagBroadcast));
    Frames(4);
    EXPECT_EQ(rec.ValuesAt(talkers[0].Get(), "Chat"), std::vector<std::int32_t>{});
    EXPECT_EQ(rec.ValuesAt(talkers[1].Get(), "Chat"), (std::vector<std::int32_t>{7, 5}));
}

TEST_F(Connections, BrokenLinkIsResumedWithTheSameHandleAndId)
{
    StartTalkers(2);
    ASSERT_TRUE(PumpUntil([&] { return AllConnected(); }));
    const vynNetMsgDesc m = listener.AddMsg(Name("Note"), qor::dtl::TypeId<std::int32_t>(), 4);
    m.AddResponse(rec.Response());
    Frames(3);
    // Taken before the break, so that the connection found after the resume can be compared with
    // this one.
    const vynNetConnection client = ClientOf(talkers[0]);
    const qor::vynNetInt64 id = talkers[0].Id();
    ASSERT_TRUE(client.IsOk());
    const vynNetMsgDesc note = talkers[0].AddMsg(Name("Note"), qor::dtl::TypeId<std::int32_t>(), 4);

    // Break() stands for a link that fails, which leaves the client waiting for a resume; Close(),
    // used in a later test, ends it without a wait.
    SocketEnd(talkers[0])->Break();
    Frames(2);
    EXPECT_EQ(listener.ClientsCount(), 1); // waiting, not yet reported
    EXPECT_EQ(Listener().WaitingClients().size(), 1u);
    ASSERT_TRUE(talkers[0].Send(note, Int(42), 0)); // queued while reconnecting
    // 3000 ms and 20 checks before the attempt, then the handshake again.
    ASSERT_TRUE(PumpUntil([&] { return rec.ValuesAt(client.Get(), "Note").size() == 1; }, 600));

    EXPECT_EQ(rec.ValuesAt(client.Get(), "Note"), (std::vector<std::int32_t>{42}));
    EXPECT_EQ(talkers[0].Id(), id);
    EXPECT_EQ(ClientOf(talkers[0]), client); // the first connection goes on
    EXPECT_EQ(listener.ClientsCount(), 2);
    EXPECT_TRUE(Listener().WaitingClients().empty());
    EXPECT_EQ(rec.Count(listener.Get(), vynNetConnection::ClientLost), 0);
    // Still the two reports from the start: a resume is not announced as a new connection on
    // either side.
    EXPECT_EQ(rec.Count(listener.Get(), vynNetConnection::ClientConnected), 2);
    EXPECT_EQ(rec.Count(talkers[0].Get(), vynNetConnection::Connected), 1);
    EXPECT_EQ(rec.Count(talkers[0].Get(), vynNetConnection::Disconnected), 0);
    // And back the other way on the resumed link.
    note.AddResponse(rec.Response());
    vynNetConnection c = client;
    ASSERT_TRUE(c.Send(c.GetMsg(m.MsgId()), Int(43), 0));
    ASSERT_TRUE(PumpUntil([&] { return rec.ValuesAt(talkers[0].Get(), "Note").size() == 1; }));
}

TEST_F(Connections, LostClientThatDoesNotComeBackIsReportedAfterTheWait)
{
    StartTalkers(1);
    ASSERT_TRUE(PumpUntil([&] { return AllConnected(); }));
    // Set on the talker only. The listener keeps its own setting and goes on waiting, which is why
    // Disconnected appears here well before ClientLost.
    talkers[0].SetReconnectionType(vynNetConnection::ReconnectNone); // the talker gives up at once
    SocketEnd(talkers[0])->Break();
    Frames(2);
    EXPECT_EQ(rec.Count(talkers[0].Get(), vynNetConnection::Disconnected), 1);
    EXPECT_EQ(rec.Count(listener.Get(), vynNetConnection::ClientLost), 0);
    // One large time step stops just short of the end of the wait, and the next one of 1100 passes
    // it, so the pair shows that the loss is reported neither early nor twice.
    Frame(59000);
    EXPECT_EQ(rec.Count(listener.Get(), vynNetConnection::ClientLost), 0);
    Frame(1100);
    Frames(20);
    EXPECT_EQ(rec.Count(listener.Get(), vynNetConnection::ClientLost), 1);
    EXPECT_TRUE(Listener().WaitingClients().empty());
}

TEST_F(Connections, ClosedClientIsReportedAtOnceAndReconnectNoneDropsSilently)
{
    StartTalkers(2);
    ASSERT_TRUE(PumpUntil([&] { return AllConnected(); }));
    SocketEnd(talkers[0])->Close();
    Frames(2);
    EXPECT_EQ(rec.Count(listener.Get(), vynNetConnection::ClientLost), 1);
    EXPECT_EQ(listener.ClientsCount(), 1);
    EXPECT_EQ(rec.Count(talkers[0].Get(), vynNetConnection::ConnectionError), 0); // it closed itself

    listener.SetReconnectionType(vynNetConnection::ReconnectNone);
    SocketEnd(talkers[1])->Break();
    Frames(2);
    // The count stays at 1, from the closed client: with ReconnectNone on the listener, the broken
    // one leaves both lists without a report.
    EXPECT_EQ(rec.Count(listener.Get(), vynNetConnection::ClientLost), 1);
    EXPECT_EQ(listener.ClientsCount(), 0);
    EXPECT_TRUE(Listener().WaitingClients().empty());
}

TEST_F(Connections, TalkerWithoutServerCannotConnectAndUnreachableLocalListenerPortFails)
{
    vynNetConnection lone;
    // Creation succeeds although nothing listens on this port; the failure comes later, through
    // the observer. A taken listener port, below, fails in the call itself.
    ASSERT_TRUE(qor::vynNetConnection_CreateLocalTalker(&lone, "pipe", kPort + 1, rec.Observer()));
    Frames(2);
    EXPECT_EQ(rec.Count(lone.Get(), vynNetConnection::CantConnect), 1);
    vynNetConnection twice;
    EXPECT_FALSE(qor::vynNetConnection_CreateLocalListener(&twice, kPort, rec.Observer())); // port taken
    EXPECT_FALSE(twice.IsOk());
}

} // namespace
