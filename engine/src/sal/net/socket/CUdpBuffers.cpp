// Send, receive and delivery buffers of the datagram layer.
#include "sal/net/socket/CUdpBuffers.h"

#include <cstring>

#include "sal/net/socket/NetMemory.h"
#include "vyn/mem/memory.h"

namespace qor::sal {

namespace {

// Turns datagrams, which may be lost, repeated or reordered, into an ordered stream of reliable
// frames beside unreliable ones. CUdpBufferSend numbers each reliable frame, keeps a copy in
// mQueue and sends it again on time-out until Confirm gets its acknowledgement. CUdpBufferRecieve
// parks reliable frames in a ring by number, and MoveToReceiveList passes the unbroken run at its
// head to CNetRecvBufferUdp, from which Receive reads. Control frames stay at the ring's head
// until NotifyProcessMsgCtrl steps over them. Numbering starts at 0 on both sides, so sender and
// receiver have to be cleared together.
constexpr std::uint32_t kRingStep = 100;

// A copy of ring's waiting slots in order from slot 0, in a ring of size
// slots. False, nothing changed, without memory.
bool Regrow(dtl::vector<ISocketUdpMsg>& ring, std::uint32_t& read, std::uint32_t waiting, std::uint32_t size)
{
    dtl::vector<ISocketUdpMsg> grown;
    if (!grown.resize(size)) return false;
    const std::uint32_t old = ring.size();
    // With 100 full slots and read at 40, slot 40 moves to 0, slot 99 to 59 and slot 0 to 60.
    for (std::uint32_t i = 0; i < waiting && old; ++i) grown[i] = ring[(read + i) % old];
    ring = static_cast<dtl::vector<ISocketUdpMsg>&&>(grown);
    read = 0;
    return true;
}

} // namespace

// ---- delivery queue

bool CNetRecvBufferUdp::Add(const ISocketUdpMsg& msg)
{
    if (!msg.IsOk()) return false;
    // A full ring, or one with no slots yet, grows first; that also keeps the modulo below from
    // dividing by zero. With read at 98, 5 waiting and 100 slots, the new message goes to slot 3.
    if (mCount == mRing.size() && !Regrow(mRing, mRead, mCount, mRing.size() + kRingStep)) return false;
    mRing[(mRead + mCount) % mRing.size()] = msg;
    ++mCount;
    return true;
}

bool CNetRecvBufferUdp::ReceiveFrom(ISocketUdpMsg* msg)
{
    if (!mCount) return false;
    if (msg) *msg = mRing[mRead];
    // Emptying the slot drops its share of the datagram, whose memory would otherwise be held
    // until the slot is used again.
    mRing[mRead] = ISocketUdpMsg();
    mRead = (mRead + 1) % mRing.size();
    --mCount;
    return true;
}

std::int32_t CNetRecvBufferUdp::GetSizeNextMsg() const { return mCount ? mRing[mRead].PayloadLength() : 0; }

std::int32_t CNetRecvBufferUdp::GetSizeAllMsgs() const
{
    std::int64_t sum = 0;
    for (std::uint32_t i = 0; i < mCount; ++i) sum += mRing[(mRead + i) % mRing.size()].PayloadLength();
    return sum > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(sum);
}

void CNetRecvBufferUdp::ClearAllMsgs()
{
    for (ISocketUdpMsg& m : mRing) m = ISocketUdpMsg();
    mRead = mCount = 0;
}

// ---- send buffer

void CUdpBufferSend::SendFrame(const std::uint8_t* frame, std::int32_t length, const TSocketIpPort* to)
{
    if (mStats) mStats->mBytesSent += static_cast<std::uint32_t>(length);
    if (mSocket) (void)mSocket->SendTo(frame, length, to);
}

std::int32_t CUdpBufferSend::Add(const TCabUdpMsg* header, const std::uint8_t* payload, std::int32_t length,
                                 const TSocketIpPort* destination)
{
    if (!header || length < 0 || (length > 0 && !payload)) return -1;
    // Only reliable frames other than acknowledgements are numbered, kept and cut into pieces; the
    // rest go out at once in one datagram.
    const bool queued = !header->IsUnreliable() && header->mKind != eUdpAck;
    const std::int32_t now = queued ? vynNetClockMili() : 0; // one reading for every piece
    if (!queued || length < kUdpPieceSize) return AddOne(header, payload, length, destination, now);
    std::int32_t taken = 0;
    // A payload of two and a half pieces makes three frames, the first two flagged; one of exactly
    // one piece passes once and carries no flag.
    for (std::int32_t at = 0; at < length; at += kUdpPieceSize) {
        const std::int32_t piece = length - at < kUdpPieceSize ? length - at : kUdpPieceSize;
        TCabUdpMsg pieceHeader = *header;
        // Peers put every piece but the last together before anything else.
        if (at + piece < length)
            pieceHeader.mFlags |= kUdpFlagMorePieces;
        else
            pieceHeader.mFlags &= ~kUdpFlagMorePieces;
        const std::int32_t r = AddOne(&pieceHeader, payload + at, piece, destination, now);
        if (r < 0) return taken > 0 ? taken : r;
        taken += r;
    }
    return taken;
}

std::int32_t CUdpBufferSend::AddOne(const TCabUdpMsg* header, const std::uint8_t* payload, std::int32_t length,
                                    const TSocketIpPort* destination, std::int32_t nowMs)
{
    if (header->mKind == eUdpAck) {
        header->Write(mFrameBuffer);
        if (mStats) mStats->mBytesSent += kUdpHeaderSize;
        return mSocket ? mSocket->SendTo(mFrameBuffer, kUdpHeaderSize, destination) : -1;
    }
    if (header->IsUnreliable()) {
        if (length > kUdpMaxUnreliablePayload) return -1; // never past the frame buffer
        header->Write(mFrameBuffer);
        if (length) std::memcpy(mFrameBuffer + kUdpHeaderSize, payload, static_cast<std::size_t>(length));
        SendFrame(mFrameBuffer, kUdpHeaderSize + length, destination);
        return length;
    }
    const std::int32_t frameLength = kUdpHeaderSize + length;
    // Every byte is written below.
    auto* frame =
        static_cast<std::uint8_t*>(vyn::mem::AllocUnfilled(static_cast<unsigned int>(frameLength), kNetMemoryCategory));
    if (!frame) return -1;
    TCabUdpMsg stamped = *header;
    stamped.mId = mNextId;
    stamped.Write(frame);
    if (length) std::memcpy(frame + kUdpHeaderSize, payload, static_cast<std::size_t>(length));
    const TEntry entry{frame,
                       frameLength,
                       mNextId,
                       header->mKind,
                       destination ? *destination : TSocketIpPort(),
                       vynNetTimeOut(kUdpResendMs, kUdpResendChecks, nowMs),
                       0};
    // Tested before the push, since afterwards the queue is never empty.
    const bool waitsBehind = header->mKind == eUdpShutdown && !mQueue.empty();
    if (!mQueue.push_back(entry)) {
        vyn::mem::Free(frame);
        return -1;
    }
    // The number is used up only once the frame is queued: a gap would stop the receiver, which
    // delivers in unbroken order.
    ++mNextId;
    // A shutdown behind unconfirmed frames leaves once it is the oldest.
    if (!waitsBehind) SendFrame(frame, frameLength, destination);
    return length;
}

// Resends at most one frame per call, the oldest overdue, and returns true when it has passed
// kUdpMaxResends, which the talker takes as a lost connection.
bool CUdpBufferSend::Update()
{
    if (mQueue.empty()) return false;
    const std::int32_t now = vynNetClockMili();
    for (std::uint32_t i = 0; i < mQueue.size(); ++i) {
        TEntry& e = mQueue[i];
        if (e.mKind == eUdpShutdown && i != 0) continue;
        if (!e.mTimeOut.IsReachedAt(now)) continue;
        ++e.mResends;
        if (mStats) {
            mStats->mBytesSent += static_cast<std::uint32_t>(e.mLength);
            mStats->mBytesResent += static_cast<std::uint32_t>(e.mLength);
            ++mStats->mResends;
        }
        e.mTimeOut.Reset();
        if (e.mResends > kUdpMaxResends) return true;
        if (mSocket) (void)mSocket->SendTo(e.mFrame, e.mLength, &e.mTo);
        return false;
    }
    return false;
}

void CUdpBufferSend::Confirm(const TCabUdpMsg* ack)
{
    if (!ack) return;
    // Backward, so an erase leaves the indexes still to visit unchanged. A repeated
    // acknowledgement finds no entry and changes nothing.
    for (std::uint32_t i = mQueue.size(); i-- > 0;)
        if (mQueue[i].mId == ack->mId) {
            vyn::mem::Free(mQueue[i].mFrame);
            mQueue.erase(mQueue.begin() + i);
        }
}

void CUdpBufferSend::ClearAllMsgs()
{
    for (TEntry& e : mQueue) vyn::mem::Free(e.mFrame);
    mQueue.clear();
    mNextId = 0;
}

// ---- receive buffer

CUdpBufferRecieve::CUdpBufferRecieve() { (void)mRing.resize(kRingStep); }

// Keeps the pieces of one cut message adjacent: unreliable frames that arrive between them wait in
// mHeld and follow the last piece. Unreliable frames beyond kUdpMaxQueued are dropped; reliable
// ones are not tested here, because MoveToReceiveList checks for room first.
void CUdpBufferRecieve::Deliver(const ISocketUdpMsg& msg)
{
    const TCabUdpMsg& h = msg.Header();
    if (h.IsUnreliable()) {
        if (mInsideCut) {
            if (mHeld.Count() < kUdpMaxQueued) (void)mHeld.Add(msg);
            return;
        }
        if (mDelivery.Count() < kUdpMaxQueued) (void)mDelivery.Add(msg);
        return;
    }
    (void)mDelivery.Add(msg);
    mInsideCut = (h.mFlags & kUdpFlagMorePieces) != 0;
    if (!mInsideCut) {
        ISocketUdpMsg held;
        while (mHeld.ReceiveFrom(&held))
            if (mDelivery.Count() < kUdpMaxQueued) (void)mDelivery.Add(held);
    }
}

void CUdpBufferRecieve::AddToRecieveList(const ISocketUdpMsg& msg) { Deliver(msg); }

void CUdpBufferRecieve::Add(const ISocketUdpMsg& msg)
{
    if (!msg.IsOk()) return;
    if (mStats) mStats->mBytesReceived += static_cast<std::uint32_t>(msg.Length());
    const TCabUdpMsg& h = msg.Header();
    if (h.IsUnreliable()) {
        Deliver(msg);
        return;
    }
    // A reliable frame of no kind would stop the stream for good.
    if (h.mKind == 0 || h.mId < mNextId) return; // or delivered already
    // Frames are placed by their distance from the next one due: with mNextId at 7, frame 10 goes
    // three slots past mReadPos.
    const std::uint32_t offset = h.mId - mNextId;
    if (offset >= kUdpMaxAhead) return; // too far ahead: the sender resends it later
    if (offset >= mRing.size()) {
        // Rounded up to whole steps: offset 250 gives 300 slots. The whole ring is copied, gaps
        // included, because a frame's position stands for its number.
        const std::uint32_t size = (offset / kRingStep + 1) * kRingStep;
        if (!Regrow(mRing, mReadPos, mRing.size(), size)) return;
    }
    ISocketUdpMsg& slot = mRing[(mReadPos + offset) % mRing.size()];
    if (slot.IsOk()) return; // duplicate
    slot = msg;
    MoveToReceiveList();
}

// Stops at a missing frame, at a control frame or when the delivery queue is full; in each case
// the ring keeps what follows.
void CUdpBufferRecieve::MoveToReceiveList()
{
    while (mDelivery.Count() < kUdpMaxQueued) {
        ISocketUdpMsg& slot = mRing[mReadPos];
        if (!slot.IsOk() || slot.Header().mKind != eUdpData) return;
        Deliver(slot);
        slot = ISocketUdpMsg();
        mReadPos = (mReadPos + 1) % mRing.size();
        ++mNextId;
    }
}

// Returns a control frame only when the data before it has moved to the delivery queue, and leaves
// it in place: until NotifyProcessMsgCtrl is called, no later reliable frame is delivered.
ISocketUdpMsg CUdpBufferRecieve::GetMsgCtrl()
{
    MoveToReceiveList();
    const ISocketUdpMsg& slot = mRing[mReadPos];
    if (slot.IsOk() && slot.Header().mKind >= eUdpAck) return slot;
    return ISocketUdpMsg();
}

void CUdpBufferRecieve::NotifyProcessMsgCtrl()
{
    ISocketUdpMsg& slot = mRing[mReadPos];
    if (!slot.IsOk() || slot.Header().mKind < eUdpAck) return;
    slot = ISocketUdpMsg();
    mReadPos = (mReadPos + 1) % mRing.size();
    ++mNextId;
}

std::int32_t CUdpBufferRecieve::Receive(std::uint8_t* buffer, std::int32_t size)
{
    if (!buffer || size <= 0) return 0;
    std::int32_t copied = 0;
    // Only whole messages are copied. With a 100-byte buffer and messages of 60, 30 and 20 bytes,
    // the first two give 90 and the third waits; a first message larger than the buffer stays
    // queued and the result is 0.
    while (mDelivery.Count() && mDelivery.GetSizeNextMsg() <= size - copied) {
        ISocketUdpMsg msg;
        (void)mDelivery.ReceiveFrom(&msg);
        const std::int32_t n = msg.PayloadLength();
        if (n) std::memcpy(buffer + copied, msg.Bytes() + kUdpHeaderSize, static_cast<std::size_t>(n));
        copied += n;
    }
    // Frames the full queue held back in the ring move up as room appears.
    MoveToReceiveList();
    return copied;
}

void CUdpBufferRecieve::ClearAllMsgs()
{
    for (ISocketUdpMsg& m : mRing) m = ISocketUdpMsg();
    mDelivery.ClearAllMsgs();
    mHeld.ClearAllMsgs();
    mInsideCut = false;
    mNextId = 0;
    mReadPos = 0;
}

} // namespace qor::sal
