#pragma once
// The accepting side of the handshake: announces itself with
// "InfMasterReady", compares the talker's protocol version, sends the
// messages table of its registry, passes reconnection requests to its
// connection and, once ready, pushes every later registration.
//
// A talker that has not asked for the messages table within
// kHandshakeTimeMs and kHandshakeChecks passes of the update task is
// refused with eVersionError, so a silent peer cannot hold the slot.

#include <cstdint>

#include "dtl/delegate.h"
#include "vyn/net/dispatcher/CNetDispatcher.h"
#include "vyn/net/msg/NetInt64.h"
#include "vyn/net/msg/vynNetTimeOut.h"

namespace qor {
struct vynNetResponseParams;
}

namespace qor::vyn {

class CNetDispatcherAccepted final : public CNetDispatcher {
public:
    enum EState : std::int32_t {
        eNotInit = 0,
        eWaitConnect = 1,
        eWaitVersion = 2,
        eWaitTable = 3,
        eReady = 4,
        eRefused = 5,
        eClosed = 6,
        eLost = 7,
    };
    enum EResult : std::int32_t {
        eHandshakeDone = 0,
        eSocketClosed = 1,
        eSocketLost = 2,
        eReconnection = 4, // answer: whether the owner took that connection over
        eVersionError = 6,
    };
    using TResultDelegate = dtl::delegate<bool(CNetDispatcherAccepted*, vynNetInt64, EResult)>;

    CNetDispatcherAccepted() = default;
    ~CNetDispatcherAccepted() override;

    // False for an unbound socket or a registry that is not of the master
    // side (peer type 1).
    bool Init(vynNetMsgReg& registry, vynNetSocket& socket, CNetConnection* owner, const TResultDelegate& result);
    void End() override;
    vynTask::EState Update(int step, vynTask task, dtl::any_ptr& data) override;
    // User send: only when ready, after pushing new registrations and the
    // pending protocol messages; false (nothing queued) otherwise.
    bool Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags);
    bool Send(const vynNetMsgDesc& desc, std::uint32_t flags) { return Send(desc, vynNetDataEmpty, flags); }
    void SocketResults(vynNetSocket&, vynNetSocket&, vynNetSocket::EResult result, std::uint32_t index);
    // This (older) dispatcher resumes in the ready state and tells the
    // talker so; `other` is not used.
    bool ReconnectionFrom(CNetDispatcherAccepted* other);
    void SendNewRegisteredMessages();
    // "InfMasterReady" and the wait for the version (not again while waiting).
    void StartHandshake();
    void Clear();

    EState State() const { return mState; }
    std::int32_t ToldCount() const { return mTold; }

private:
    const char* SendText() const override { return "<=send=> [CNetDispatcherAccepted]"; }
    const char* ErrorText() const override { return "<=send=> ***ERROR*** [CNetDispatcherAccepted]"; }
    bool Raise(EResult result, vynNetInt64 id = vynNetConnectionIdInvalid);
    void AskVersionOk_Resp(vynNetResponseParams* params);
    void AskMessagesTable_Resp(vynNetResponseParams* params);
    void Reconnecting_Resp(vynNetResponseParams* params);

    EState mState = eNotInit;
    std::int32_t mTold = 0;
    TResultDelegate mResult;
    vynNetMsgDesc mAskMessagesTable, mReconnecting, mResReconnecting, mResMessagesTable, mInfMasterReady, mAskVersionOk,
        mResVersionOk;
    vynNetTimeOut mHandshakeTimeOut;
};

} // namespace qor::vyn
