#pragma once
// The reliability of the datagram layer: the send buffer (ids, cutting,
// resends until acknowledged, the loss rule), the receive buffer (order,
// duplicates, control frames in stream order) and the delivery queue.
//
// Bounds: a reliable frame more than kUdpMaxAhead ids ahead of the next
// expected one is dropped (its sender resends it), so the reorder ring
// holds at most kUdpMaxAhead slots; the delivery queue takes at most
// kUdpMaxQueued frames (reliable frames wait in the ring, unreliable ones
// are dropped) until the application reads.

#include <cstdint>

#include "dtl/vector.h"
#include "sal/net/socket/ISocketUdpImp.h"
#include "sal/net/socket/UdpFrame.h"
#include "sal/net/socket/salNetStats.h"
#include "vyn/net/msg/vynNetTimeOut.h"

namespace qor::sal {

inline constexpr std::uint32_t kUdpMaxAhead = 1000;
inline constexpr std::uint32_t kUdpMaxQueued = 4096;
inline constexpr std::int32_t kUdpResendMs = 800;
inline constexpr std::int32_t kUdpResendChecks = 20;
inline constexpr std::int32_t kUdpMaxResends = 60;

// A first-in first-out ring of datagrams, 100 slots at first, growing by
// 100 when full.
class CNetRecvBufferUdp {
public:
    CNetRecvBufferUdp() = default;
    virtual ~CNetRecvBufferUdp() = default;
    bool Init() { return true; }
    // False (nothing kept) without memory.
    bool Add(const ISocketUdpMsg& msg);
    // Pops the oldest into msg; false when empty.
    bool ReceiveFrom(ISocketUdpMsg* msg);
    std::int32_t GetSizeNextMsg() const;
    std::int32_t GetSizeAllMsgs() const;
    std::uint32_t Count() const { return mCount; }
    std::uint32_t Capacity() const { return mRing.size(); }
    const ISocketUdpMsg* Peek() const { return mCount ? &mRing[mRead] : nullptr; }
    void ClearAllMsgs();

private:
    dtl::vector<ISocketUdpMsg> mRing;
    std::uint32_t mRead = 0;
    std::uint32_t mCount = 0;
};

class CUdpBufferSend {
public:
    CUdpBufferSend() = default;
    virtual ~CUdpBufferSend() { ClearAllMsgs(); }
    CUdpBufferSend(const CUdpBufferSend&) = delete;
    CUdpBufferSend& operator=(const CUdpBufferSend&) = delete;

    void Init(salNetStats* stats, ISocketUdpImp* socket)
    {
        mStats = stats;
        mSocket = socket;
    }
    // Sends or queues one message under header (flags and kind; the id is
    // assigned to reliable frames). A reliable payload over kUdpPieceSize
    // bytes leaves in pieces, each but the last flagged kUdpFlagMorePieces.
    // Answers the payload bytes taken (an acknowledgement: the platform
    // result); below 0 for an unreliable payload over
    // kUdpMaxUnreliablePayload, a negative length, or no memory.
    std::int32_t Add(const TCabUdpMsg* header, const std::uint8_t* payload, std::int32_t length,
                     const TSocketIpPort* destination);
    // Resends at most one expired frame; true once a frame expired after
    // kUdpMaxResends resends (the peer is lost).
    bool Update();
    // Drops the queued frames with the acknowledged id.
    void Confirm(const TCabUdpMsg* ack);
    void ClearAllMsgs();
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received)
    {
        mTrazaSent = sent;
        mTrazaReceived = received;
    }
    std::uint32_t Queued() const { return mQueue.size(); }
    std::uint32_t NextId() const { return mNextId; }

private:
    struct TEntry {
        std::uint8_t* mFrame;
        std::int32_t mLength;
        std::uint32_t mId;
        std::uint32_t mKind;
        TSocketIpPort mTo;
        vynNetTimeOut mTimeOut;
        std::int32_t mResends;
    };
    std::int32_t AddOne(const TCabUdpMsg* header, const std::uint8_t* payload, std::int32_t length,
                        const TSocketIpPort* destination, std::int32_t nowMs);
    void SendFrame(const std::uint8_t* frame, std::int32_t length, const TSocketIpPort* to);

    ISocketUdpImp* mSocket = nullptr;
    salNetStats* mStats = nullptr;
    std::uint32_t mNextId = 0;
    std::uint8_t mTrazaSent = 255;
    std::uint8_t mTrazaReceived = 255;
    dtl::vector<TEntry> mQueue;
    std::uint8_t mFrameBuffer[kUdpFrameBufferSize];
};

class CUdpBufferRecieve {
public:
    CUdpBufferRecieve();
    virtual ~CUdpBufferRecieve() = default;
    CUdpBufferRecieve(const CUdpBufferRecieve&) = delete;
    CUdpBufferRecieve& operator=(const CUdpBufferRecieve&) = delete;

    void Init(salNetStats* stats) { mStats = stats; }
    // Takes one received frame that is not an acknowledgement.
    void Add(const ISocketUdpMsg& msg);
    void AddToRecieveList(const ISocketUdpMsg& msg);
    // The control frame at the head of the reliable stream, or an empty
    // handle.
    ISocketUdpMsg GetMsgCtrl();
    void NotifyProcessMsgCtrl();
    // Whole payloads, oldest first, while they fit; the bytes copied.
    std::int32_t Receive(std::uint8_t* buffer, std::int32_t size);
    std::int32_t DataToReceive() const { return mDelivery.GetSizeAllMsgs(); }
    void ClearAllMsgs();
    void SetDrawTraza(std::uint8_t sent, std::uint8_t received)
    {
        mTrazaSent = sent;
        mTrazaReceived = received;
    }
    std::uint32_t RingSize() const { return mRing.size(); }
    std::uint32_t NextExpected() const { return mNextId; }

private:
    void MoveToReceiveList();
    void Deliver(const ISocketUdpMsg& msg);

    dtl::vector<ISocketUdpMsg> mRing;
    std::uint32_t mReadPos = 0;
    std::uint32_t mNextId = 0;
    salNetStats* mStats = nullptr;
    CNetRecvBufferUdp mDelivery;
    // Unreliable frames that arrived while a cut reliable message was half
    // delivered: they follow its last piece.
    CNetRecvBufferUdp mHeld;
    bool mInsideCut = false;
    std::uint8_t mTrazaSent = 255;
    std::uint8_t mTrazaReceived = 255;
};

} // namespace qor::sal
