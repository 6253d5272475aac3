#pragma once
// The per-socket dispatcher base: reads a socket's two channels into receive
// buffers and hands every complete message to delivery on behalf of its
// connection, frames and writes outgoing messages, and keeps protocol
// (handshake) messages in order in a pending queue while the socket does not
// take them.
//
// Protocol messages leave in the order they were handed over; none is
// written while an older one waits. The pending queue holds at most
// kPendingMax messages, and a message without id is refused at once: either
// would otherwise hold the handshake up for good.

#include <cstdint>

#include "dtl/any_ptr.h"
#include "dtl/vector.h"
#include "vyn/net/msg/CEncriptaDesEncripta.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetMsgDesc.h"
#include "vyn/net/msg/NetMsgReg.h"
#include "vyn/net/msg/NetRecvBuffer.h"
#include "vyn/net/vynNetSocket.h"
#include "vyn/time/CTask.h"

namespace qor::vyn {

class CNetConnection;

class CNetDispatcher {
public:
    static constexpr std::int32_t kRecvBufferBytes = 50000;
    static constexpr std::uint32_t kPendingMax = 256;
    // Handshake messages and their payloads.
    static constexpr std::int32_t kProtocolVersion = 6;
    // The time a handshake may take, and the checks it must have been
    // polled, before it fails.
    static constexpr std::int32_t kHandshakeTimeMs = 60000;
    static constexpr std::int32_t kHandshakeChecks = 20;

    struct TBufferItem {
        vynNetMsgDesc mDesc;
        vynNetData mPayload;
        std::uint32_t mFlags = 0;
    };

    CNetDispatcher() = default;
    virtual ~CNetDispatcher();
    CNetDispatcher(const CNetDispatcher&) = delete;
    CNetDispatcher& operator=(const CNetDispatcher&) = delete;

    virtual void End();
    vynNetMsgDesc AddMsg(const HashString<CHStrMgrNS>& name, dtl::TTypeId elementTypeId, std::uint16_t elementSize);
    std::int32_t FillMessageTable(const TListenerInfoMsg* records, std::int32_t count);
    virtual vynTask::EState Update(int, vynTask, dtl::any_ptr&);

    // Sends now, or queues behind older protocol messages or after a failed
    // write. False only for a message without id or a full queue (nothing
    // queued).
    bool Send_ProtocolMsg(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags);
    // True when the queue is empty afterwards.
    bool SendPending_ProtocolMsg();
    bool SavePending_ProtocolMsg(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags);
    bool ProcessMsgBuffer(std::uint32_t index);
    // Ends and deletes a dispatcher; one that is inside its own socket
    // report (a response ended its connection) goes when that returns.
    static void Destroy(CNetDispatcher* dispatcher);
    std::uint32_t PendingCount() const { return mPending.size(); }
    bool IsInitialised() const { return mInit; }
    const vynNetSocket& Socket() const { return mSocket; }

protected:
    bool Init(vynNetMsgReg& registry, CNetConnection* owner);
    // The receive step of channel `index` of the kind's socket.
    bool OnReceivedData(std::uint32_t index);
    // Frames the message and writes it to the socket; logs with the kind's
    // texts.
    bool Send_LowLevel(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags);
    virtual const char* SendText() const = 0;
    virtual const char* ErrorText() const = 0;

    // Brackets a socket report: the dispatcher stays alive until it ends.
    void EnterReport() { ++mBusy; }
    // False when the dispatcher was destroyed meanwhile and is gone now.
    bool LeaveReport();

    CEncriptaDesEncripta mScrambler;
    CRecvBuffer mRecv[2];
    vynNetMsgReg mRegistry;
    CNetConnection* mOwner = nullptr; // not owned
    vynTask mTask;
    dtl::vector<TBufferItem> mPending;
    bool mInit = false;
    vynNetSocket mSocket; // the kinds bind it
    std::int32_t mBusy = 0;
    bool mDoomed = false;
};

} // namespace qor::vyn
