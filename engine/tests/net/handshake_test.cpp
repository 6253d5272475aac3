// The handshake against a peer written by hand: what each side answers per
// state, version mismatches, time limits, later registrations and
// reconnection requests, and the bytes of a whole handshake against a
// transcript written from the protocol's layout.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HexFixture.h"
#include "PipeNet.h"
#include "RawPeer.h"
#include "vyn/net/connection/CNetConnectionAccepted.h"
#include "vyn/net/connection/CNetConnectionEmptyListener.h"
#include "vyn/net/connection/CNetConnectionTalker.h"
#include "vyn/net/connection/NetMsgDelivery.h"

using qor::vynNetConnection;
using qor::vynNetData;
using qor::vynNetSocket;
using qor::vyn::CNetConnectionTalker;
using qor::vyn::CNetDispatcherAccepted;
using qor::vyn::CNetDispatcherTalker;
using qor::vyn::CNetPipeSocket;
using qortest::CRawPeer;
using Names = std::vector<std::string>;

namespace {

// The odd value -12345 marks a payload whose first item can't be read as an int32. It is both the
// start value and the failure result, so a frame with no such item shows up in an expected list
// as, for example, "AskMessagesTable:-12345".
std::int32_t ItemOf(const vynNetData& payload)
{
    std::int32_t v = -12345;
    return qor::vynNetReadFirstItem(payload, &v) ? v : -12345;
}

// A frame of id `id` whose header announces one item of 2 bytes: sizes that
// disagree with every fixed-size handshake message.
std::vector<std::uint8_t> ShortFrame(std::uint16_t id)
{
    // The id goes out low byte first, then come the item size 2 and the count 1. Id 11 gives 0B 00
    // 00 00 02 00 01 00 and four zero bytes, 12 bytes of header before the two payload bytes 11
    // 22.
    return {std::uint8_t(id), std::uint8_t(id >> 8), 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0x11, 0x22};
}

// Joins two pipe ends: a connection under test sits on `near`, while a scripted peer reads and
// writes raw frames on `far`. The members are public, and Frame and Frames are made public again
// here, because the lambdas in the case tables and the local observer below reach them from
// outside the class.
class Handshake : public qortest::CPipeNetLoop {
public:
    using CNetTestLoop::Frame;
    using CNetTestLoop::Frames;

    // Also called by hand from the table tests, so it has to build a complete new pair and peer
    // whenever it runs after a TearDown.
    void SetUp() override
    {
        CPipeNetLoop::SetUp();
        ASSERT_TRUE(CNetPipeSocket::CreatePair(near, far, &nearEnd, &farEnd));
        peer = std::make_unique<CRawPeer>(far);
    }
    void TearDown() override
    {
        // Connections and peer are dropped before the two socket handles. The two frames then run
        // while the loop still exists, so work left over from these releases can finish before the
        // base class takes the loop down.
        connection.Reset();
        client.Reset();
        peer.reset();
        near.Reset();
        far.Reset();
        Frames(2);
        CPipeNetLoop::TearDown();
    }
    // Keeps results of both connections in one list so their relative order can be compared. A
    // result raised by `connection` is stored as it is; one from another connection, such as the
    // accepted client, gets 100 added.
    void OnResult(vynNetConnection& self, vynNetConnection&, vynNetConnection::EResult r)
    {
        results.push_back(self.Get() == connection.Get() ? int(r) : 100 + int(r));
    }
    vynNetConnection::TResultDelegate Observer() { return {this, &Handshake::OnResult}; }
    // The cast is unchecked: it holds only after vynNetConnection_CreateTalker has filled
    // `connection`. The accepting tests keep a listener in the same member and must not call this.
    CNetConnectionTalker& Talker() { return *static_cast<CNetConnectionTalker*>(connection.Get()); }
    // Times out what waits for the handshake: past 60000 ms, 20 checks.
    void PastHandshakeLimit()
    {
        // One big step passes the time limit but counts as a single check, so nothing may be
        // reported yet; the 20 short frames then supply the missing checks. Call it while
        // `results` is still empty, or the expectation in between fails.
        Frame(60001);
        EXPECT_TRUE(results.empty()) << "the limit also needs its 20 checks";
        Frames(20);
    }

    vynNetSocket near, far;
    // Plain pointers to the two ends, needed for Tap. SetUp assigns them anew with each pair, so a
    // copy must not be kept across cases.
    CNetPipeSocket *nearEnd = nullptr, *farEnd = nullptr;
    std::unique_ptr<CRawPeer> peer;
    vynNetConnection connection, client;
    std::vector<int> results;
};

// ---- Talker side -------------------------------------------------------------

struct TTalkerCase {
    const char* what;
    // Plays the server once the talker exists on `near`. The script has to run its own frames,
    // since the loop checks the states right after it returns.
    std::function<void(Handshake&, CRawPeer&)> server;
    CNetConnectionTalker::EState talkerState;
    CNetDispatcherTalker::EState dispatcherState;
    // Compared as a whole, so an extra, missing or repeated result fails the case too.
    std::vector<int> results;
};

// Each row gets a new pipe and talker, lets its script play the server, and then compares the
// talker's state, its dispatcher's state and the reported results.
TEST_F(Handshake, TalkerSideOutcomes)
{
    const std::vector<TTalkerCase> cases = {
        {"server answers another version",
         [](Handshake& h, CRawPeer& p) {
             p.Send("InfMasterReady");
             h.Frames(2);
             EXPECT_EQ(CRawPeer::Names(p.Read()), Names{"AskVersionOk"});
             // The talker asks with version 6, so an answer of 7 is a mismatch and ends the
             // handshake with VersionError.
             p.SendInt("ResVersionOk", 7);
             h.Frames(2);
         },
         CNetConnectionTalker::eWrongVersion,
         CNetDispatcherTalker::eError,
         {int(vynNetConnection::VersionError)}},
        {"version answer without its item counts as a mismatch",
         [](Handshake& h, CRawPeer& p) {
             p.Send("InfMasterReady");
             h.Frames(2);
             // Two bytes arrive where the answer's 4-byte integer belongs. The talker must treat
             // this as a wrong version rather than skip the frame and go on waiting.
             p.SendBytes(ShortFrame(11));
             h.Frames(2);
         },
         CNetConnectionTalker::eWrongVersion,
         CNetDispatcherTalker::eError,
         {int(vynNetConnection::VersionError)}},
        {"server never answers the version",
         [](Handshake& h, CRawPeer& p) {
             p.Send("InfMasterReady");
             h.Frames(2);
             // Still below the 60000 ms limit, so silence is not an error yet.
             h.Frame(59000);
             EXPECT_TRUE(h.results.empty());
             h.PastHandshakeLimit();
         },
         CNetConnectionTalker::eWrongVersion,
         CNetDispatcherTalker::eError,
         {int(vynNetConnection::VersionError)}},
        {"server never says it is ready",
         [](Handshake& h, CRawPeer&) {
             // Without InfMasterReady the talker stays in its first wait. Running out of time
             // there ends in the same states and the same VersionError as an unanswered version
             // question.
             h.Frames(3);
             EXPECT_EQ(h.Talker().Dispatcher()->State(), CNetDispatcherTalker::eWaitMasterReady);
             h.PastHandshakeLimit();
         },
         CNetConnectionTalker::eWrongVersion,
         CNetDispatcherTalker::eError,
         {int(vynNetConnection::VersionError)}},
        {"the invalid connection id is an error and changes nothing",
         [](Handshake& h, CRawPeer& p) {
             p.Send("InfMasterReady");
             h.Frames(2);
             p.SendInt("ResVersionOk", 6);
             h.Frames(2);
             EXPECT_EQ(CRawPeer::Names(p.Read()), (Names{"AskVersionOk", "AskMessagesTable"}));
             vynNetData table;
             // The range from 0 to MsgsCount covers the peer's whole registry, which makes this a
             // complete answer to AskMessagesTable.
             ASSERT_TRUE(p.Registry().CreateNetDataMsgs(&table, 0, p.Registry().MsgsCount()));
             p.Send("ResMessagesTable", table);
             // A default-constructed id serves as the invalid one. The dispatcher still ends in
             // eReady, while the connection stays in eNoIdYet and reports ConnectionError.
             const qor::vynNetInt64 invalid;
             p.Send("InfConnectionId", vynNetData(qor::dtl::TypeId<qor::vynNetInt64>(), 8, 1, &invalid, 8));
             h.Frames(2);
             EXPECT_EQ(h.connection.Id(), qor::vynNetConnectionIdInvalid);
         },
         CNetConnectionTalker::eNoIdYet,
         CNetDispatcherTalker::eReady,
         {int(vynNetConnection::ConnectionError)}},
        {"a second id changes nothing and raises nothing",
         [](Handshake& h, CRawPeer& p) {
             p.Send("InfMasterReady");
             h.Frames(2);
             p.SendInt("ResVersionOk", 6);
             vynNetData table;
             ASSERT_TRUE(p.Registry().CreateNetDataMsgs(&table, 0, p.Registry().MsgsCount()));
             p.Send("ResMessagesTable", table);
             // The first id has different bits in its low and high halves, so losing or swapping
             // one would show. Both ids are sent before the next frame runs; the talker must keep
             // the first and report Connected once.
             const qor::vynNetInt64 first(0x1122334455667788LL), second(99);
             p.Send("InfConnectionId", vynNetData(qor::dtl::TypeId<qor::vynNetInt64>(), 8, 1, &first, 8));
             p.Send("InfConnectionId", vynNetData(qor::dtl::TypeId<qor::vynNetInt64>(), 8, 1, &second, 8));
             h.Frames(3);
             EXPECT_EQ(h.connection.Id(), first);
         },
         CNetConnectionTalker::eConnected,
         CNetDispatcherTalker::eReady,
         {int(vynNetConnection::Connected)}},
    };
    for (const TTalkerCase& c : cases) {
        SCOPED_TRACE(c.what);
        // gtest has already run SetUp for the test, so even the first row starts by taking that
        // down. This keeps sockets and connections of one row out of the next.
        TearDown();
        SetUp();
        // Cleared after the TearDown, so that results raised while closing the previous row don't
        // count for this one.
        results.clear();
        ASSERT_TRUE(qor::vynNetConnection_CreateTalker(&connection, near, false, Observer()));
        c.server(*this, *peer);
        EXPECT_EQ(Talker().State(), c.talkerState);
        EXPECT_EQ(Talker().Dispatcher()->State(), c.dispatcherState);
        EXPECT_EQ(results, c.results);
    }
}

TEST_F(Handshake, TalkerQueuesUntilItsIdAndFlushesInOrderBeforeConnected)
{
    ASSERT_TRUE(qor::vynNetConnection_CreateTalker(&connection, near, false, Observer()));
    // Both sides register the same name, type and size. The peer does so before its table is
    // built, so the table it sends later includes Note.
    const qor::vynNetMsgDesc note =
        connection.AddMsg(qor::vyn::HashString<qor::vyn::CHStrMgrNS>("Note"), qor::dtl::TypeId<std::int32_t>(), 4);
    (void)peer->Registry().AddMsg(qor::vyn::HashString<qor::vyn::CHStrMgrNS>("Note"), qor::dtl::TypeId<std::int32_t>(),
                                  4);
    // Send succeeds although the handshake hasn't begun; the three messages wait in the talker's
    // offline queue.
    for (std::int32_t v : {1, 2, 3})
        ASSERT_TRUE(connection.Send(note, vynNetData(qor::dtl::TypeId<std::int32_t>(), 4, 1, &v, 4), 0));
    EXPECT_EQ(Talker().OfflineCount(), 3u);
    peer->Send("InfMasterReady");
    Frames(2);
    peer->SendInt("ResVersionOk", 6);
    vynNetData table;
    ASSERT_TRUE(peer->Registry().CreateNetDataMsgs(&table, 0, peer->Registry().MsgsCount()));
    peer->Send("ResMessagesTable", table);
    Frames(2);
    // Version and table are settled by now, but the id is still missing, so the queue must not
    // move.
    EXPECT_EQ(Talker().State(), CNetConnectionTalker::eNoIdYet);
    EXPECT_EQ(Talker().OfflineCount(), 3u); // online only with an id
    // Reads the peer's end of the pipe from inside the result callback, which captures what had
    // been written at that very moment. Reading after Frames returned could not tell whether the
    // notes left before or after Connected.
    struct TOrder {
        Handshake* h;
        std::vector<std::string> seen;
        void OnResult(vynNetConnection&, vynNetConnection&, vynNetConnection::EResult)
        {
            // When Connected is raised, the queue has already left.
            for (const auto& f : h->peer->Read()) seen.push_back(f.name + ":" + std::to_string(ItemOf(f.payload)));
        }
    } order{this, {}};
    // Added this late so that Connected is the result it sees. The peer has not read before, so
    // its first Read also returns the two handshake questions.
    connection.AddResultDelegate(vynNetConnection::TResultDelegate(&order, &TOrder::OnResult));
    const qor::vynNetInt64 id(77);
    peer->Send("InfConnectionId", vynNetData(qor::dtl::TypeId<qor::vynNetInt64>(), 8, 1, &id, 8));
    Frames(2);
    // AskMessagesTable carries no integer, hence the -12345. If the flush came after Connected,
    // the three notes would be missing here.
    EXPECT_EQ(order.seen, (Names{"AskVersionOk:6", "AskMessagesTable:-12345", "Note:1", "Note:2", "Note:3"}));
    EXPECT_EQ(Talker().OfflineCount(), 0u);
}

// ---- Accepting side ----------------------------------------------------------

struct TAcceptCase {
    const char* what;
    std::function<void(Handshake&, CRawPeer&)> talker;
    Names answers; // after "InfMasterReady"
    CNetDispatcherAccepted::EState state;
    // This is the full expected content of `results`, so a result of the listener itself stands in
    // it without the 100, as in the full handshake.
    std::vector<int> clientResults; // 100 + result of the client connection
};

// Here the scripted peer is the talker and `near` is given to a listener as an accepted client.
// Each row checks the frames sent back, the dispatcher's state, the results and whether the
// listener still counts the client.
TEST_F(Handshake, AcceptingSideOutcomes)
{
    const std::vector<TAcceptCase> cases = {
        {"talker speaks another version",
         [](Handshake& h, CRawPeer& p) {
             // Version 5 against the expected 6 is answered with -1, so the talker is told about
             // the refusal before the client is dropped.
             p.SendInt("AskVersionOk", 5);
             h.Frames(2);
         },
         {"ResVersionOk:-1"},
         CNetDispatcherAccepted::eRefused,
         {100 + int(vynNetConnection::VersionError)}},
        {"question without its item is a mismatch",
         [](Handshake& h, CRawPeer& p) {
             p.SendBytes(ShortFrame(10));
             h.Frames(2);
         },
         {"ResVersionOk:-1"},
         CNetDispatcherAccepted::eRefused,
         {100 + int(vynNetConnection::VersionError)}},
        {"table asked for before the version",
         [](Handshake& h, CRawPeer& p) {
             // Asking out of order is refused without any answer frame, yet the client still
             // reports VersionError.
             p.Send("AskMessagesTable");
             h.Frames(2);
         },
         {},
         CNetDispatcherAccepted::eRefused,
         {100 + int(vynNetConnection::VersionError)}},
        {"talker stays silent",
         [](Handshake& h, CRawPeer&) {
             h.Frame(59000);
             EXPECT_TRUE(h.results.empty());
             h.PastHandshakeLimit();
         },
         {},
         CNetDispatcherAccepted::eRefused,
         {100 + int(vynNetConnection::VersionError)}},
        {"talker asks to resume a session nobody holds",
         [](Handshake& h, CRawPeer& p) {
             p.SendInt("AskVersionOk", 6);
             const qor::vynNetInt64 old(1234);
             // Nobody holds session 1234, so the answer is 0, and a request with a malformed id
             // gets the same answer. Neither is fatal: the dispatcher goes on waiting for the
             // table request, so a normal handshake can follow.
             p.Send("Reconnecting", vynNetData(qor::dtl::TypeId<qor::vynNetInt64>(), 8, 1, &old, 8));
             p.SendBytes(ShortFrame(12)); // and without an id at all
             h.Frames(2);
         },
         {"ResVersionOk:6", "ResReconnecting:0", "ResReconnecting:0"},
         CNetDispatcherAccepted::eWaitTable,
         {}},
        {"full handshake",
         [](Handshake& h, CRawPeer& p) {
             // Both questions are sent without waiting for the first answer; the accepting side
             // must handle them in order.
             p.SendInt("AskVersionOk", 6);
             p.Send("AskMessagesTable");
             h.Frames(2);
         },
         {"ResVersionOk:6", "ResMessagesTable:16", "InfConnectionId"},
         CNetDispatcherAccepted::eReady,
         // The listener, the client's first observer, reports it first.
         {int(vynNetConnection::ClientConnected), 100 + int(vynNetConnection::Connected)}},
    };
    for (const TAcceptCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        results.clear();
        ASSERT_TRUE(qor::vynNetConnection_CreateEmptyListener(&connection, 9, Observer()));
        // The test keeps its own handle to the client, so the dispatcher's state can still be read
        // after a refusal has removed the client from the listener.
        client = connection.AddExternalSocket(near);
        ASSERT_TRUE(client.IsOk());
        client.AddResultDelegate(Observer());
        Frames(2);
        // The accepting side speaks first, unasked. Reading the greeting here also keeps it out of
        // the answers collected below.
        EXPECT_EQ(CRawPeer::Names(peer->Read()), Names{"InfMasterReady"});
        c.talker(*this, *peer);
        Names answers;
        for (const auto& f : peer->Read()) {
            std::string text = f.name;
            // Values are added for the three answers whose content is predictable. InfConnectionId
            // is compared by name alone because its id is random.
            if (f.name == "ResVersionOk") text += ":" + std::to_string(ItemOf(f.payload));
            if (f.name == "ResReconnecting") text += ":" + std::to_string(int(f.payload.DataPtr()[0]));
            if (f.name == "ResMessagesTable") text += ":" + std::to_string(f.payload.ItemsCount());
            answers.push_back(text);
        }
        EXPECT_EQ(answers, c.answers);
        auto* accepted = static_cast<qor::vyn::CNetConnectionAccepted*>(client.Get());
        EXPECT_EQ(accepted->Dispatcher()->State(), c.state);
        EXPECT_EQ(results, c.clientResults);
        // A refused client must leave the listener's count; one still waiting for the table
        // request stays in it.
        const bool refused = c.state == CNetDispatcherAccepted::eRefused;
        EXPECT_EQ(connection.ClientsCount(), refused ? 0 : 1);
    }
}

TEST_F(Handshake, LaterRegistrationsArePushedAsOneTableOfTheNewRecords)
{
    ASSERT_TRUE(qor::vynNetConnection_CreateEmptyListener(&connection, 9, Observer()));
    client = connection.AddExternalSocket(near);
    Frames(2);
    peer->SendInt("AskVersionOk", 6);
    peer->Send("AskMessagesTable");
    Frames(2);
    (void)peer->Read();
    // Three registrations fall between two frames and must go out as one push. The Read before
    // them has removed the handshake's own frames, including the first table.
    for (const char* name : {"One", "Two", "Three"})
        connection.AddMsg(qor::vyn::HashString<qor::vyn::CHStrMgrNS>(name), qor::dtl::TypeId<std::int32_t>(), 4);
    Frames(2);
    const auto frames = peer->Read();
    ASSERT_EQ(CRawPeer::Names(frames), Names{"ResMessagesTable"});
    ASSERT_EQ(frames[0].payload.ItemsCount(), 3);
    EXPECT_STREQ(reinterpret_cast<const char*>(frames[0].payload.DataPtr()), "One");
    // Records are 68 bytes long and start with the name as a terminated string, so the third
    // begins at byte 136.
    EXPECT_STREQ(reinterpret_cast<const char*>(frames[0].payload.DataPtr() + 2 * 68), "Three");
}

// The bytes both ends write during a whole handshake, against a transcript
// written from the frame layout (header, payload XOR the default key 0xA7,
// 68-byte table records). The connection id is random: its 8 bytes are
// checked against the id the talker adopted.
TEST_F(Handshake, BytesOfAWholeHandshakeMatchTheTranscript)
{
    qor::dtl::vector<std::uint8_t> fromTalker, fromServer;
    // The taps write into local vectors, so they must be removed before the test returns; TearDown
    // still runs frames on these sockets.
    nearEnd->Tap(&fromTalker);
    farEnd->Tap(&fromServer);
    // The scripted peer gives up `far`, which the listener takes over. From here on both ends are
    // real connections.
    peer.reset();
    vynNetConnection listener;
    ASSERT_TRUE(qor::vynNetConnection_CreateEmptyListener(&listener, 9, Observer()));
    client = listener.AddExternalSocket(far);
    ASSERT_TRUE(qor::vynNetConnection_CreateTalker(&connection, near, false, Observer()));
    ASSERT_TRUE(PumpUntil([&] { return connection.Id() != qor::vynNetConnectionIdInvalid; }));

    const std::vector<std::uint8_t> talkerBytes = qortest::ReadHexFixture("handshake_talker.hex");
    const std::vector<std::uint8_t> serverBytes = qortest::ReadHexFixture("handshake_server.hex");
    ASSERT_FALSE(talkerBytes.empty());
    EXPECT_EQ(std::vector<std::uint8_t>(fromTalker.begin(), fromTalker.end()), talkerBytes);
    // The server fixture leaves out the id. InfConnectionId is the last frame, so its 8 payload
    // bytes are the end of the captured stream.
    ASSERT_EQ(fromServer.size(), serverBytes.size() + 8);
    EXPECT_EQ(std::vector<std::uint8_t>(fromServer.begin(), fromServer.end() - 8), serverBytes);
    std::uint8_t id[8];
    // XOR with the key undoes itself: a captured E5 becomes 42.
    for (int i = 0; i < 8; ++i) id[i] = std::uint8_t(fromServer[fromServer.size() - 8 + i] ^ 0xA7);
    qor::vynNetInt64 sent;
    // The low half travels first, then the high half.
    std::memcpy(&sent.mLow, id, 4);
    std::memcpy(&sent.mHigh, id + 4, 4);
    EXPECT_EQ(sent, connection.Id());
    nearEnd->Tap(nullptr);
    farEnd->Tap(nullptr);
    connection.Reset();
    listener.Reset();
    client.Reset();
}

} // namespace
