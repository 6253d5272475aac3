// The datagram layer's frames and buffers: the header on the wire, cutting
// and ids, acknowledgements, resends and the loss rule on the driven clock,
// a shutdown waiting its turn, order and duplicates on receipt, the ring's
// bound, control frames in stream order, unreliable frames kept out of cut
// messages, and the delivery queue.
#include "sal/net/socket/CUdpBuffers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "NetTestLoop.h"

using namespace qor::sal;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Records every datagram as its own copy, so a sender that reuses its buffer cannot change what
// was recorded. SendTo reports the full length, so every send looks successful, and nothing is
// ever received.
struct TFakeUdp final : ISocketUdpImp {
    std::vector<Bytes> sent;
    void End() override {}
    bool CreateSocket(ISocket::ESocketType) override { return true; }
    bool Update() override { return true; }
    bool IsSocketOk() override { return true; }
    bool ReceiveFrom(ISocketUdpMsg*, TSocketIpPort*) override { return false; }
    TSocketIpPort GetIp_Port(const qor::vyn::HashString<qor::vyn::CHStrMgrNS>&, std::uint16_t) override { return {}; }
    void CloseSocket(bool, ISocket::EResult) override {}
    std::int32_t SendTo(const std::uint8_t* bytes, std::int32_t length, const TSocketIpPort*) override
    {
        sent.emplace_back(bytes, bytes + length);
        return length;
    }
};

TCabUdpMsg Header(std::uint32_t flags, std::uint32_t kind, std::uint32_t id = 0)
{
    TCabUdpMsg h;
    h.mFlags = flags;
    h.mKind = kind;
    h.mId = id;
    return h;
}

TCabUdpMsg Of(const Bytes& frame)
{
    TCabUdpMsg h;
    EXPECT_TRUE(h.Read(frame.data(), static_cast<std::int32_t>(frame.size())));
    return h;
}

// Builds the bytes as they would arrive, a 12-byte header and then the payload, and lets Make
// parse them, so the receive tests also depend on Write and Make agreeing on the layout.
ISocketUdpMsg Frame(std::uint32_t flags, std::uint32_t kind, std::uint32_t id, const std::string& payload = "")
{
    Bytes bytes(12 + payload.size());
    Header(flags, kind, id).Write(bytes.data());
    std::memcpy(bytes.data() + 12, payload.data(), payload.size());
    return ISocketUdpMsg::Make(bytes.data(), static_cast<std::int32_t>(bytes.size()), TSocketIpPort());
}

// Asks for exactly what DataToReceive promises and then cuts the string to what Receive returned,
// so a disagreement between the two shows up as a shorter text.
std::string ReadAll(CUdpBufferRecieve& recv)
{
    std::string out(static_cast<std::size_t>(recv.DataToReceive()), '\0');
    const std::int32_t n =
        recv.Receive(reinterpret_cast<std::uint8_t*>(out.data()), static_cast<std::int32_t>(out.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

using UdpSend = qortest::CNetTestLoop;

// The cases run in order on one sender, so the reliable ids carry on from case to case: 0 and 1
// for the cut payload, then 2, then 3 for the empty one. The unreliable frame keeps its fixed id
// and uses up none.
TEST_F(UdpSend, FramesAreCutNumberedAndLaidOutLittleEndian)
{
    TFakeUdp udp;
    qor::salNetStats stats;
    CUdpBufferSend send;
    send.Init(&stats, &udp);
    const Bytes payload(1000, 0xAB);
    const TCabUdpMsg reliable = Header(0, eUdpData), unreliable = Header(1, eUdpData, kUdpUnreliableId);
    // 1000 bytes are cut into 536 and 464, with flag 2 on the first piece to say that more follow
    // and 0 on the last. Exactly 536 bytes stay one piece, with no empty piece behind them, while
    // an empty payload still sends one bare header.
    struct TCase {
        const TCabUdpMsg* header;
        std::int32_t length;
        std::vector<std::int32_t> pieces;
        std::vector<std::uint32_t> ids, flags;
    } cases[] = {
        {&reliable, 1000, {536, 464}, {0, 1}, {2, 0}},
        {&reliable, 536, {536}, {2}, {0}},
        {&reliable, 0, {0}, {3}, {0}},
        {&unreliable, 1000, {1000}, {kUdpUnreliableId}, {1}},
    };
    for (const TCase& c : cases) {
        udp.sent.clear();
        // Add returns the payload length however many pieces go out; the headers are not counted.
        EXPECT_EQ(send.Add(c.header, payload.data(), c.length, nullptr), c.length);
        ASSERT_EQ(udp.sent.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(udp.sent[i].size(), 12u + static_cast<std::size_t>(c.pieces[i]));
            EXPECT_EQ(Of(udp.sent[i]).mId, c.ids[i]);
            EXPECT_EQ(Of(udp.sent[i]).mFlags, c.flags[i]);
            EXPECT_EQ(Of(udp.sent[i]).mKind, eUdpData);
        }
    }
    EXPECT_EQ(send.Queued(), 4u) << "unreliable frames were queued";
    // Five frames left, so 60 bytes of headers and 2536 of payload make 2596.
    EXPECT_EQ(stats.mBytesSent, 12u * 5 + 1000 + 536 + 1000);

    // The header on the wire, and an acknowledgement of frame 0x01020304.
    udp.sent.clear();
    const TCabUdpMsg ack = Header(1, eUdpAck, 0x01020304);
    // For an acknowledgement Add returns the 12 bytes of the frame itself, unlike data, where it
    // returns the payload length.
    EXPECT_EQ(send.Add(&ack, nullptr, 0, nullptr), 12);
    ASSERT_EQ(udp.sent.size(), 1u);
    // Three 32-bit fields, flags, kind and id, each with its lowest byte first.
    EXPECT_EQ(udp.sent[0], (Bytes{1, 0, 0, 0, 2, 0, 0, 0, 4, 3, 2, 1}));

    // An unreliable payload the frame buffer cannot hold is refused.
    const Bytes huge(kUdpMaxUnreliablePayload + 1, 1);
    udp.sent.clear();
    EXPECT_LT(send.Add(&unreliable, huge.data(), kUdpMaxUnreliablePayload + 1, nullptr), 0);
    EXPECT_TRUE(udp.sent.empty());
    // The limit itself is still allowed; only one byte more is refused.
    EXPECT_EQ(send.Add(&unreliable, huge.data(), kUdpMaxUnreliablePayload, nullptr), kUdpMaxUnreliablePayload);
}

TEST_F(UdpSend, ResendsOneExpiredFrameAtATimeAndReportsTheLossOnce)
{
    TFakeUdp udp;
    qor::salNetStats stats;
    CUdpBufferSend send;
    send.Init(&stats, &udp);
    EXPECT_FALSE(send.Update()) << "an empty queue lost its peer";
    const TCabUdpMsg data = Header(0, eUdpData);
    const std::uint8_t byte = 7;
    ASSERT_EQ(send.Add(&data, &byte, 1, nullptr), 1);
    ASSERT_EQ(send.Add(&data, &byte, 1, nullptr), 1);
    udp.sent.clear();
    // 800 ms and 20 checks: nineteen updates do not resend.
    for (int i = 0; i < 19; ++i) {
        // Nineteen steps of 50 ms make 950 ms, past the 800 ms, yet nothing may go out because
        // only 19 checks have been made. The twentieth update below meets both conditions.
        mClock.AdvanceMili(50);
        EXPECT_FALSE(send.Update());
    }
    EXPECT_TRUE(udp.sent.empty());
    mClock.AdvanceMili(50);
    EXPECT_FALSE(send.Update());
    // Both frames were added at the same moment and both are due, but one update sends only the
    // older.
    ASSERT_EQ(udp.sent.size(), 1u) << "not exactly one resend per update";
    EXPECT_EQ(Of(udp.sent[0]).mId, 0u);

    // Frame 0 confirmed; frame 1 goes 60 more times, then the peer is lost.
    const TCabUdpMsg ack = Header(0, eUdpAck, 0);
    send.Confirm(&ack);
    // Repeated acknowledgements are normal on a datagram link, and this one must not take frame 1
    // out in place of the missing frame 0.
    send.Confirm(&ack); // matches nothing now
    EXPECT_EQ(send.Queued(), 1u);
    udp.sent.clear();
    int losses = 0;
    // Room for 61 rounds of 20 checks and 5 spare. The loop ends at the first reported loss, and a
    // sender that never reports one runs out of steps and fails the check below.
    for (int i = 0; i < 61 * 20 + 5 && losses == 0; ++i) {
        mClock.AdvanceMili(50);
        losses += send.Update();
    }
    EXPECT_EQ(losses, 1);
    // Frame 1 was resent at most 60 times (it may already have expired once).
    EXPECT_EQ(udp.sent.size(), 60u);
    // One resend of frame 0 and 60 of frame 1.
    EXPECT_GE(stats.mResends, 61u);
    // Clearing drops the unconfirmed frame and starts the ids again at 0, so the next Update has
    // no peer to report lost.
    send.ClearAllMsgs();
    EXPECT_EQ(send.NextId(), 0u);
    EXPECT_FALSE(send.Update());
}

TEST_F(UdpSend, AShutdownWaitsForTheDataBeforeIt)
{
    TFakeUdp udp;
    CUdpBufferSend send;
    // Statistics are optional: the sender works with a null pointer here.
    send.Init(nullptr, &udp);
    const TCabUdpMsg data = Header(0, eUdpData), bye = Header(0, eUdpShutdown);
    const std::uint8_t byte = 7;
    ASSERT_EQ(send.Add(&data, &byte, 1, nullptr), 1);
    // The shutdown is queued and takes the next id, but Add returns 0 and nothing reaches the
    // socket yet.
    ASSERT_EQ(send.Add(&bye, nullptr, 0, nullptr), 0);
    ASSERT_EQ(udp.sent.size(), 1u) << "the shutdown left before the data were confirmed";
    // 40 steps of 50 ms are time enough for the data to expire and be resent. The timer must not
    // let the shutdown overtake it, so everything recorded is still data.
    for (int i = 0; i < 40; ++i) {
        mClock.AdvanceMili(50);
        (void)send.Update();
    }
    for (const Bytes& f : udp.sent) EXPECT_EQ(Of(f).mKind, eUdpData);
    const TCabUdpMsg ack = Header(0, eUdpAck, 0);
    send.Confirm(&ack);
    udp.sent.clear();
    // With the data confirmed the shutdown heads the queue, and 21 steps cover the 20 checks and
    // 800 ms a frame may have to wait. Its id is 1 because control frames share the numbering of
    // the data.
    for (int i = 0; i < 21; ++i) {
        mClock.AdvanceMili(50);
        (void)send.Update();
    }
    ASSERT_FALSE(udp.sent.empty());
    EXPECT_EQ(Of(udp.sent[0]).mKind, eUdpShutdown);
    EXPECT_EQ(Of(udp.sent[0]).mId, 1u);
}

TEST(UdpReceive, DeliversInIdOrderOnceWithinItsBound)
{
    CUdpBufferRecieve recv;
    qor::salNetStats stats;
    recv.Init(&stats);
    recv.Add(Frame(0, eUdpData, 0, "a"));
    recv.Add(Frame(0, eUdpData, 2, "c"));
    // Frame 2 is held but not readable, since id 1 is still missing; once that arrives, both come
    // out together.
    EXPECT_EQ(ReadAll(recv), "a");
    recv.Add(Frame(0, eUdpData, 1, "b"));
    recv.Add(Frame(0, eUdpData, 1, "b")); // duplicate
    recv.Add(Frame(0, eUdpData, 0, "a")); // delivered already
    EXPECT_EQ(ReadAll(recv), "bc");
    // Each frame counts 12 bytes of header and 1 of payload, and the duplicate and the late repeat
    // are counted too, though neither is delivered.
    EXPECT_EQ(stats.mBytesReceived, 13u * 5);

    // Far ahead: the ring grows to hold it; beyond the bound it is dropped.
    CUdpBufferRecieve ahead;
    ahead.Add(Frame(0, eUdpData, 250, "z"));
    EXPECT_EQ(ahead.RingSize(), 300u);
    // Id 0 is expected next, so an id equal to kUdpMaxAhead is the first one too far ahead.
    ahead.Add(Frame(0, eUdpData, kUdpMaxAhead, "!"));
    // An id near the top of the 32-bit range, 16 below the wrap to 0, must not pass for a near
    // one.
    ahead.Add(Frame(0, eUdpData, 0xFFFFFFF0u, "!"));
    EXPECT_EQ(ahead.RingSize(), 300u) << "a hostile id grew the ring";
    std::string expect;
    for (std::uint32_t id = 0; id < 250; ++id) {
        // Before id n arrives exactly n bytes are readable, because frame 250 waits behind the
        // gap. Id 249 closes it, and 251 bytes come out.
        ASSERT_EQ(ahead.DataToReceive(), static_cast<std::int32_t>(id)) << "frame 250 came before id " << id;
        ahead.Add(Frame(0, eUdpData, id, "x"));
        expect += "x";
    }
    EXPECT_EQ(ReadAll(ahead), expect + "z");
    // If this frame took the place of id 251, the real one after it would be dropped as a
    // duplicate.
    ahead.Add(Frame(0, 0, 251)); // no kind: dropped, the stream goes on
    ahead.Add(Frame(0, eUdpData, 251, "y"));
    EXPECT_EQ(ReadAll(ahead), "y");
}

TEST(UdpReceive, WholePayloadsWhileTheyFit)
{
    CUdpBufferRecieve recv;
    for (std::uint32_t id = 0; id < 3; ++id) recv.Add(Frame(0, eUdpData, id, "1234"));
    std::uint8_t buffer[10];
    EXPECT_EQ(recv.Receive(buffer, 3), 0) << "a payload was split";
    // Two payloads of 4 fit into 10 bytes; the third would need 12, so it stays whole for the next
    // call.
    EXPECT_EQ(recv.Receive(buffer, 10), 8);
    EXPECT_EQ(recv.DataToReceive(), 4);
}

TEST(UdpReceive, ControlFramesComeInStreamOrder)
{
    CUdpBufferRecieve recv;
    recv.Add(Frame(0, eUdpData, 2, "after"));
    recv.Add(Frame(0, eUdpShutdown, 1));
    EXPECT_FALSE(recv.GetMsgCtrl().IsOk()) << "offered before the data sent earlier";
    recv.Add(Frame(0, eUdpData, 0, "before"));
    // The shutdown is offered as soon as frame 0 has arrived, even though its data have not been
    // read yet.
    const ISocketUdpMsg ctrl = recv.GetMsgCtrl();
    ASSERT_TRUE(ctrl.IsOk());
    EXPECT_EQ(ctrl.Header().mKind, eUdpShutdown);
    // Reading stops at the control frame, so "after" stays back although it has arrived.
    EXPECT_EQ(ReadAll(recv), "before");
    // Until the control frame is reported as processed it blocks the stream. It uses up id 1, so
    // after frame 2 the next expected id is 3.
    recv.NotifyProcessMsgCtrl();
    EXPECT_FALSE(recv.GetMsgCtrl().IsOk());
    EXPECT_EQ(ReadAll(recv), "after");
    EXPECT_EQ(recv.NextExpected(), 3u);
}

TEST(UdpReceive, UnreliableFramesNeverLandInsideACutMessage)
{
    CUdpBufferRecieve recv;
    recv.Add(Frame(kUdpFlagMorePieces, eUdpData, 0, "AAA"));
    recv.Add(Frame(kUdpFlagUnreliable, eUdpData, kUdpUnreliableId, "u"));
    // The first piece is readable at once and counts 3 bytes; the unreliable "u" is held back and
    // not counted.
    EXPECT_EQ(recv.DataToReceive(), 3);
    recv.Add(Frame(kUdpFlagMorePieces, eUdpData, 1, "BBB"));
    recv.Add(Frame(0, eUdpData, 2, "C"));
    recv.Add(Frame(kUdpFlagUnreliable, eUdpData, kUdpUnreliableId, "v"));
    // "u" follows only after "C", the piece without the flag, has closed the message, and it still
    // comes before "v", which arrived later.
    EXPECT_EQ(ReadAll(recv), "AAABBBCuv");
}

TEST(UdpDelivery, TheRingGrowsByHundredsAndKeepsTheOrder)
{
    CNetRecvBufferUdp queue;
    EXPECT_EQ(queue.GetSizeNextMsg(), 0);
    // Lengths run from 0 to 6, so empty payloads are queued as well and must keep their place.
    for (std::uint32_t id = 0; id < 250; ++id) ASSERT_TRUE(queue.Add(Frame(0, eUdpData, id, std::string(id % 7, 'p'))));
    EXPECT_EQ(queue.Capacity(), 300u);
    std::int32_t all = 0;
    // 35 full rounds of 0 to 6 give 735 and the last five ids add 10, so the queue should report
    // 745.
    for (std::uint32_t id = 0; id < 250; ++id) all += static_cast<std::int32_t>(id % 7);
    EXPECT_EQ(queue.GetSizeAllMsgs(), all);
    for (std::uint32_t id = 0; id < 250; ++id) {
        ISocketUdpMsg msg;
        ASSERT_TRUE(queue.ReceiveFrom(&msg));
        EXPECT_EQ(msg.Header().mId, id);
    }
    EXPECT_FALSE(queue.ReceiveFrom(nullptr));
    // Datagrams shorter than a header are no frames.
    const std::uint8_t shortBytes[11] = {};
    // One byte short of the 12-byte header.
    EXPECT_FALSE(ISocketUdpMsg::Make(shortBytes, 11, TSocketIpPort()).IsOk());
    EXPECT_FALSE(ISocketUdpMsg::Make(nullptr, 0, TSocketIpPort()).IsOk());
}

} // namespace
