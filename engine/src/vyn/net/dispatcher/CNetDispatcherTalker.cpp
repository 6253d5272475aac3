// The talker dispatcher and the client side of the handshake.
#include "vyn/net/dispatcher/CNetDispatcherTalker.h"

#include "vyn/net/connection/CNetConnection.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/vynNetGIDs.h"

namespace qor::vyn {

// Runs the connecting side of the handshake and tries to restore a lost connection. Once the
// socket connects, it waits for the listener's announcement, sends its version, asks for the
// message table and becomes eReady. With mReconnecting set, it offers the owner's connection id
// after the version check and asks for the table only if the resume is refused and the owner's
// type allows going on. Socket reports and message responses move mState, while Update applies the
// time limits and starts each new connection attempt. End undoes Init.
CNetDispatcherTalker::~CNetDispatcherTalker() { CNetDispatcherTalker::End(); }

bool CNetDispatcherTalker::Init(vynNetMsgReg& registry, CNetConnection* owner, vynNetSocket& socket,
                                const TResultDelegate& result)
{
    End();
    mState = eNotInit;
    mReconnecting = false;
    mFailedAttempts = 0;
    // mSocket is assigned only after the base Init has succeeded, so a failure here leaves no
    // socket delegate to remove.
    if (!socket.IsOk() || !CNetDispatcher::Init(registry, owner)) {
        End();
        return false;
    }
    mResult = result;
    mSocket = socket;
    mSocket.AddResultDelegate(vynNetSocket::TResultDelegate(this, &CNetDispatcherTalker::SocketResults));
    mInfMasterReady = AddMsg(gid_InfMasterReady, 0, 0);
    mAskMessagesTable = AddMsg(gid_AskMessagesTable, 0, 0);
    mReconnectingDesc = AddMsg(gid_Reconnecting, dtl::TypeId<vynNetInt64>(), 8);
    mResReconnecting = AddMsg(gid_ResReconnecting, dtl::TypeId<bool>(), 1);
    mResMessagesTable = AddMsg(gid_ResMessagesTable, dtl::TypeId<TListenerInfoMsg>(), TListenerInfoMsg::kWireSize);
    mAskVersionOk = AddMsg(gid_AskVersionOk, dtl::TypeId<std::int32_t>(), 4);
    mResVersionOk = AddMsg(gid_ResVersionOk, dtl::TypeId<std::int32_t>(), 4);
    using R = vynNetMsgDesc::TResponse;
    // These four are the messages the listener sends; the remaining three are questions that only
    // go out from here.
    mInfMasterReady.AddResponse(R(this, &CNetDispatcherTalker::InfMasterReady_Resp));
    mResMessagesTable.AddResponse(R(this, &CNetDispatcherTalker::ResMessagesTable_Resp));
    mResReconnecting.AddResponse(R(this, &CNetDispatcherTalker::ResReconnecting_Resp));
    mResVersionOk.AddResponse(R(this, &CNetDispatcherTalker::VersionOk_Resp));
    mHandshakeTimeOut.Set(kHandshakeTimeMs, kHandshakeChecks);
    mState = eWaitConnect;
    return true;
}

void CNetDispatcherTalker::End()
{
    // Makes repeated calls harmless, including the one at the start of Init and the one from the
    // destructor.
    if (!mInit) return;
    using R = vynNetMsgDesc::TResponse;
    mInfMasterReady.RemoveResponse(R(this, &CNetDispatcherTalker::InfMasterReady_Resp));
    mResMessagesTable.RemoveResponse(R(this, &CNetDispatcherTalker::ResMessagesTable_Resp));
    mResReconnecting.RemoveResponse(R(this, &CNetDispatcherTalker::ResReconnecting_Resp));
    mResVersionOk.RemoveResponse(R(this, &CNetDispatcherTalker::VersionOk_Resp));
    DropSocket();
    // A Raise after this finds no observer and does nothing.
    mResult = TResultDelegate();
    CNetDispatcher::End();
}

void CNetDispatcherTalker::Clear()
{
    mState = eNotInit;
    mReconnecting = false;
    mFailedAttempts = 0;
}

void CNetDispatcherTalker::DropSocket()
{
    if (!mSocket.IsOk()) return;
    // Must come before the Reset, while the handle still reaches the socket that holds the
    // delegate.
    mSocket.RemoveResultDelegate(vynNetSocket::TResultDelegate(this, &CNetDispatcherTalker::SocketResults));
    mSocket.Reset();
}

void CNetDispatcherTalker::Raise(EResult result)
{
    if (!mResult.empty()) mResult(this, result);
}

// eWaitConnect and eReconnectWait are left out on purpose of the check in Update: the handshake
// limit does not run while the socket is still connecting.
bool CNetDispatcherTalker::InHandshake() const
{
    return mState == eWaitMasterReady || mState == eWaitTable || mState == eWaitVersion || mState == eWaitReconnecting;
}

void CNetDispatcherTalker::Update()
{
    EnterReport(); // an observer of the result may end the connection
    if (InHandshake() && mHandshakeTimeOut.IsReached()) {
        // Leaves the handshake states before the observer is told, so the same time-out is not
        // reported again by the next Update.
        mState = eError;
        Raise(eVersionError);
    } else if (mState == eReconnectWait && mReconnectTimeOut.IsReached() && mSocket.IsOk()) {
        if (vyn::INetSocket* socket = mSocket.Get()) socket->Reconnect();
        // The outcome of the attempt comes back through SocketResults, as eConnected or
        // eCannotConnect.
        mState = eWaitConnect;
    }
    (void)LeaveReport();
}

bool CNetDispatcherTalker::Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    // The order of the tests matters: pending protocol messages are pushed only when ready, and
    // the message itself goes only after they went.
    if (desc.MsgId() == kNetMsgIdNone || mState != eReady || !SendPending_ProtocolMsg()) return false;
    return Send_LowLevel(desc, payload, flags);
}

void CNetDispatcherTalker::SocketResults(vynNetSocket&, vynNetSocket&, vynNetSocket::EResult result,
                                         std::uint32_t index)
{
    EnterReport();
    switch (result) {
    case vynNetSocket::eConnected:
        // mReconnecting is not touched, because VersionOk_Resp still needs it to choose between
        // resuming and a fresh table.
        mState = eWaitMasterReady;
        // Each new connection gets the full allowance, whatever time connecting took.
        mHandshakeTimeOut.Set(kHandshakeTimeMs, kHandshakeChecks);
        break;
    case vynNetSocket::eClosed:
    case vynNetSocket::eError:
        if (mReconnecting) {
            // During a reconnection the observer is not told of a broken socket; the state returns
            // to waiting for another attempt.
            mState = eReconnectWait;
        } else {
            // The observer gets eSocketError in both cases; only mState tells a close from an
            // error.
            mState = result == vynNetSocket::eClosed ? eClosed : eError;
            Raise(eSocketError);
        }
        break;
    case vynNetSocket::eLost:
        if (mReconnecting) {
            mState = eReconnectWait;
        } else if (mOwner && mOwner->ReconnectionType() == vynNetConnection::ReconnectOnLost &&
                   mOwner->Id() != vynNetConnectionIdInvalid) {
            // Needs a valid connection id, since that id is what the listener is later asked to
            // resume.
            TryReconnect(eClosed);
        } else {
            mState = eClosed;
            Raise(eLost);
        }
        break;
    case vynNetSocket::eCannotConnect:
        if (!mReconnecting) {
            mState = eCantConnect;
            Raise(eConnectFailed);
        } else if (++mFailedAttempts > kMaxFailedAttempts) {
            // The count is raised before the comparison, so with a limit of 3 the first three
            // failures wait again and the fourth gives up.
            mReconnecting = false;
            mState = mFallback;
            // The fallback given to TryReconnect picks the report: eError gives eSocketError, and
            // eClosed, as used after a loss, gives eLost.
            Raise(mFallback == eError ? eSocketError : eLost);
        } else {
            mReconnectTimeOut.Reset();
            mState = eReconnectWait;
        }
        break;
    case vynNetSocket::eDataReceived: (void)OnReceivedData(index); break;
    default: break;
    }
    (void)LeaveReport();
}

// Only prepares the attempt. Update calls Reconnect once the waiting time has run out, and the
// failure count starts from zero for each new loss.
void CNetDispatcherTalker::TryReconnect(EState fallback)
{
    mFallback = fallback;
    mState = eReconnectWait;
    mReconnectTimeOut.Set(kReconnectWaitMs, kReconnectChecks);
    mFailedAttempts = 0;
    if (mOwner) mOwner->TryingReconnect();
    mReconnecting = true;
}

void CNetDispatcherTalker::InfMasterReady_Resp(vynNetResponseParams*)
{
    const std::int32_t version = kProtocolVersion;
    (void)Send_ProtocolMsg(mAskVersionOk, vynNetData(dtl::TypeId<std::int32_t>(), 4, 1, &version, 4), 0);
    mState = eWaitVersion;
}

void CNetDispatcherTalker::VersionOk_Resp(vynNetResponseParams* params)
{
    std::int32_t version = -1; // an answer without its item counts as a refusal
    (void)vynNetReadFirstItem(params->mPayload, &version);
    if (version != kProtocolVersion) {
        mState = eError;
        Raise(eVersionError);
    } else if (mReconnecting) {
        // The id stands for the earlier session; without an owner the invalid id is sent.
        const vynNetInt64 id = mOwner ? mOwner->Id() : vynNetConnectionIdInvalid;
        (void)Send_ProtocolMsg(mReconnectingDesc, vynNetData(dtl::TypeId<vynNetInt64>(), 8, 1, &id, 8), 0);
        mState = eWaitReconnecting;
    } else {
        (void)Send_ProtocolMsg(mAskMessagesTable, vynNetDataEmpty, 0);
        mState = eWaitTable;
    }
}

// Serves two cases: the answer that completes the handshake, and later additions that arrive when
// already ready and are reported as eTableUpdated.
void CNetDispatcherTalker::ResMessagesTable_Resp(vynNetResponseParams* params)
{
    if (params->mPayload.TypeId() == dtl::TypeId<TListenerInfoMsg>())
        (void)vynNetFillMessageTable(mRegistry, params->mPayload);
    if (mState == eWaitTable) {
        mState = eReady;
        // Copied before the flag is cleared, because a reconnection that ends with a fresh table
        // does not raise eHandshakeDone.
        const bool wasReconnecting = mReconnecting;
        mReconnecting = false;
        if (!wasReconnecting) Raise(eHandshakeDone);
    } else {
        Raise(eTableUpdated);
    }
}

void CNetDispatcherTalker::ResReconnecting_Resp(vynNetResponseParams* params)
{
    std::uint8_t resumed = 0; // an answer without its item counts as a refusal
    (void)vynNetReadFirstItem(params->mPayload, &resumed);
    if (resumed) {
        // The state is set before the owner is notified, so Send already works from within that
        // call.
        mState = eReady;
        mReconnecting = false;
        if (mOwner) mOwner->NotifyReconnectedWithSameServer();
    } else if (mOwner && mOwner->ReconnectionType() == vynNetConnection::ReconnectOnLost) {
        // Detaches first, so later reports of this socket no longer reach the dispatcher.
        DropSocket();
        mState = eClosed;
        mReconnecting = false;
        Raise(eLost);
    } else {
        (void)Send_ProtocolMsg(mAskMessagesTable, vynNetDataEmpty, 0);
        // mReconnecting stays set until the table arrives, where ResMessagesTable_Resp reads and
        // clears it.
        mState = eWaitTable;
    }
}

} // namespace qor::vyn
