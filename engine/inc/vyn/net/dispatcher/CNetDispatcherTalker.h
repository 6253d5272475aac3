#pragma once
// The client side of the handshake: waits for "InfMasterReady", checks the
// protocol version, takes the server's messages table (and every later
// one), and after a lost socket connects again and asks to resume its
// connection by id.
//
// The whole handshake, from the socket's connection to the messages table
// (or the answer to a reconnection), must end within kHandshakeTimeMs and
// kHandshakeChecks calls of Update(); otherwise it fails with eVersionError,
// so a server that stays silent cannot hold the talker for ever.

#include <cstdint>

#include "dtl/delegate.h"
#include "vyn/net/dispatcher/CNetDispatcher.h"
#include "vyn/net/msg/vynNetTimeOut.h"

namespace qor {
struct vynNetResponseParams;
}

namespace qor::vyn {

class CNetDispatcherTalker final : public CNetDispatcher {
public:
    enum EState : std::int32_t {
        eNotInit = 0,
        eWaitConnect = 1,
        eWaitMasterReady = 2,
        eWaitTable = 3,
        eWaitVersion = 4,
        eReady = 5,
        eClosed = 6,
        eUnused = 7,
        eError = 8,
        eWaitReconnecting = 9,
        eCantConnect = 10,
        eReconnectWait = 11,
    };
    enum EResult : std::int32_t {
        eHandshakeDone = 0,
        eSocketError = 1,
        eConnectFailed = 2,
        eLost = 3,
        eTableUpdated = 5,
        eVersionError = 6,
    };
    using TResultDelegate = dtl::delegate<void(CNetDispatcherTalker*, EResult)>;

    static constexpr std::int32_t kReconnectWaitMs = 3000;
    static constexpr std::int32_t kReconnectChecks = 20;
    static constexpr std::int32_t kMaxFailedAttempts = 14; // the 15th failure gives up

    CNetDispatcherTalker() = default;
    ~CNetDispatcherTalker() override;

    bool Init(vynNetMsgReg& registry, CNetConnection* owner, vynNetSocket& socket, const TResultDelegate& result);
    void End() override;
    // Called by the talker connection on every pass of its update task.
    void Update();
    using CNetDispatcher::Update;
    // User send: only when ready and no protocol message waits; false (and
    // nothing queued) otherwise.
    bool Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags);
    bool Send(const vynNetMsgDesc& desc, std::uint32_t flags) { return Send(desc, vynNetDataEmpty, flags); }
    void SocketResults(vynNetSocket&, vynNetSocket&, vynNetSocket::EResult result, std::uint32_t index);
    void TryReconnect(EState fallback);
    void Clear();

    EState State() const { return mState; }
    bool Reconnecting() const { return mReconnecting; }
    std::int32_t FailedAttempts() const { return mFailedAttempts; }

private:
    const char* SendText() const override { return "<=send=> [CNetDispatcherTalker]"; }
    const char* ErrorText() const override { return "<=send=> ***ERROR*** [CNetDispatcherTalker]"; }
    void Raise(EResult result);
    void InfMasterReady_Resp(vynNetResponseParams* params);
    void VersionOk_Resp(vynNetResponseParams* params);
    void ResMessagesTable_Resp(vynNetResponseParams* params);
    void ResReconnecting_Resp(vynNetResponseParams* params);
    void DropSocket();
    bool InHandshake() const;

    EState mState = eNotInit;
    TResultDelegate mResult;
    bool mReconnecting = false;
    vynNetMsgDesc mAskMessagesTable, mReconnectingDesc, mResReconnecting, mResMessagesTable, mInfMasterReady,
        mAskVersionOk, mResVersionOk;
    vynNetTimeOut mHandshakeTimeOut;
    vynNetTimeOut mReconnectTimeOut;
    std::int16_t mFailedAttempts = 0;
    EState mFallback = eClosed;
};

} // namespace qor::vyn
