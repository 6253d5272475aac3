// The accepting dispatcher.
#include "vyn/net/dispatcher/CNetDispatcherAccepted.h"

#include "vyn/net/connection/CNetConnection.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/vynNetGIDs.h"

namespace qor::vyn {

// Runs the listener's side of the handshake on one accepted socket, then lets application messages
// through. mState carries the progress: a connected socket triggers the InfMasterReady
// announcement, a matching AskVersionOk leads to eWaitTable, and AskMessagesTable is answered with
// the message table and leads to eReady. Outcomes go to the observer through Raise. Update has to
// be called repeatedly, because the handshake time limit and the sending of newly registered
// messages depend on it. End detaches what Init attached.
CNetDispatcherAccepted::~CNetDispatcherAccepted() { CNetDispatcherAccepted::End(); }

bool CNetDispatcherAccepted::Init(vynNetMsgReg& registry, vynNetSocket& socket, CNetConnection* owner,
                                  const TResultDelegate& result)
{
    // A second Init on a live dispatcher would otherwise leave the earlier responses and socket
    // delegate attached.
    End();
    mTold = 0;
    mState = eNotInit;
    mSocket.Reset();
    // The base Init stands last in the condition, so a wrong registry type or a dead socket is
    // refused before the base is set up.
    if (!registry.IsOk() || registry.PeerType() != kNetPeerListener || !socket.IsOk() ||
        !CNetDispatcher::Init(registry, owner)) {
        End();
        return false;
    }
    mState = eWaitConnect;
    mResult = result;
    mSocket = socket;
    // End removes this by building an equal delegate from the same object and method, so the two
    // places must change together.
    mSocket.AddResultDelegate(vynNetSocket::TResultDelegate(this, &CNetDispatcherAccepted::SocketResults));
    // The talker registers the same seven messages with the same types and sizes; a change here
    // needs the same change there.
    mInfMasterReady = AddMsg(gid_InfMasterReady, 0, 0);
    mAskMessagesTable = AddMsg(gid_AskMessagesTable, 0, 0);
    mReconnecting = AddMsg(gid_Reconnecting, dtl::TypeId<vynNetInt64>(), 8);
    mResReconnecting = AddMsg(gid_ResReconnecting, dtl::TypeId<bool>(), 1);
    mResMessagesTable = AddMsg(gid_ResMessagesTable, dtl::TypeId<TListenerInfoMsg>(), TListenerInfoMsg::kWireSize);
    mAskVersionOk = AddMsg(gid_AskVersionOk, dtl::TypeId<std::int32_t>(), 4);
    mResVersionOk = AddMsg(gid_ResVersionOk, dtl::TypeId<std::int32_t>(), 4);
    using R = vynNetMsgDesc::TResponse;
    // Only the three questions a talker asks get a response; the other four messages are only sent
    // from here.
    mAskMessagesTable.AddResponse(R(this, &CNetDispatcherAccepted::AskMessagesTable_Resp));
    mReconnecting.AddResponse(R(this, &CNetDispatcherAccepted::Reconnecting_Resp));
    mAskVersionOk.AddResponse(R(this, &CNetDispatcherAccepted::AskVersionOk_Resp));
    // Set once, so a single allowance covers connecting, version and table together.
    mHandshakeTimeOut.Set(kHandshakeTimeMs, kHandshakeChecks);
    return true;
}

void CNetDispatcherAccepted::End()
{
    if (mInit) {
        using R = vynNetMsgDesc::TResponse;
        mAskMessagesTable.RemoveResponse(R(this, &CNetDispatcherAccepted::AskMessagesTable_Resp));
        mReconnecting.RemoveResponse(R(this, &CNetDispatcherAccepted::Reconnecting_Resp));
        mAskVersionOk.RemoveResponse(R(this, &CNetDispatcherAccepted::AskVersionOk_Resp));
    }
    if (mSocket.IsOk()) {
        mSocket.RemoveResultDelegate(vynNetSocket::TResultDelegate(this, &CNetDispatcherAccepted::SocketResults));
        mSocket.Reset();
    }
    // The response removal above tests mInit, so the base is ended last.
    CNetDispatcher::End();
}

void CNetDispatcherAccepted::Clear()
{
    mState = eNotInit;
    mTold = 0;
    mSocket.Reset();
}

// Hands back the observer's answer, and false when there is no observer. Reconnecting_Resp relies
// on this: with nobody to ask, a resume is refused.
bool CNetDispatcherAccepted::Raise(EResult result, vynNetInt64 id)
{
    return !mResult.empty() && mResult(this, id, result);
}

vynTask::EState CNetDispatcherAccepted::Update(int step, vynTask task, dtl::any_ptr& data)
{
    const vynTask::EState state = CNetDispatcher::Update(step, task, data);
    // A listener reports a socket once it is connected, before this
    // dispatcher observes it, so the socket's own report may never reach
    // it: a connected socket starts the handshake all the same.
    const std::int32_t socketState = mSocket.GetState();
    if (mState == eWaitConnect &&
        (socketState == vynNetSocket::eStateOnline || socketState == vynNetSocket::eStateReady)) {
        EnterReport();
        StartHandshake();
        (void)LeaveReport();
    }
    if (mState == eReady) {
        SendNewRegisteredMessages();
    } else if (mState >= eWaitConnect && mState <= eWaitTable && mHandshakeTimeOut.IsReached()) {
        EnterReport();
        mState = eRefused;
        (void)Raise(eVersionError);
        (void)LeaveReport();
    }
    return state;
}

bool CNetDispatcherAccepted::Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    // Application messages wait for the whole handshake; the protocol messages bypass this check
    // through Send_ProtocolMsg.
    if (desc.MsgId() == kNetMsgIdNone || mState != eReady) return false;
    // Table additions go out first, so the peer can learn of a new message before one arrives.
    SendNewRegisteredMessages();
    if (!SendPending_ProtocolMsg()) return false;
    return Send_LowLevel(desc, payload, flags);
}

void CNetDispatcherAccepted::SocketResults(vynNetSocket&, vynNetSocket&, vynNetSocket::EResult result,
                                           std::uint32_t index)
{
    EnterReport();
    switch (result) {
    case vynNetSocket::eConnected: StartHandshake(); break;
    case vynNetSocket::eClosed:
        mState = eClosed;
        (void)Raise(eSocketClosed);
        break;
    case vynNetSocket::eLost:
        mState = eLost;
        (void)Raise(eSocketLost);
        break;
    case vynNetSocket::eDataReceived: (void)OnReceivedData(index); break;
    default: break;
    }
    (void)LeaveReport();
}

// Both SocketResults and Update can lead here for the same connection, so the second call must not
// announce again.
void CNetDispatcherAccepted::StartHandshake()
{
    if (mState == eWaitVersion) return; // announced already; the version is awaited
    (void)Send_ProtocolMsg(mInfMasterReady, vynNetDataEmpty, 0);
    mState = eWaitVersion;
}

// Skips the table exchange and goes straight to eReady. mTold is left alone, so if nothing was
// told yet, the next Update sends the table from entry 0.
bool CNetDispatcherAccepted::ReconnectionFrom(CNetDispatcherAccepted*)
{
    mState = eReady;
    const std::uint8_t resumed = 1;
    (void)Send_ProtocolMsg(mResReconnecting, vynNetData(dtl::TypeId<bool>(), 1, 1, &resumed, 1), 0);
    return true;
}

// Sends only what was registered since the last table. With 12 entries told and 15 registered, the
// table is built with the bounds 12 and 15.
void CNetDispatcherAccepted::SendNewRegisteredMessages()
{
    const std::int32_t count = mRegistry.MsgsCount();
    if (mTold >= count) return;
    vynNetData table;
    if (!mRegistry.CreateNetDataMsgs(&table, mTold, count) || !table.IsOk()) return;
    // mTold moves only after a successful send, so a failed one is tried again by the next Update
    // or Send.
    if (Send_ProtocolMsg(mResMessagesTable, table, 0)) mTold = count;
}

void CNetDispatcherAccepted::AskVersionOk_Resp(vynNetResponseParams* params)
{
    std::int32_t version = -1; // a question without its item is a mismatch
    (void)vynNetReadFirstItem(params->mPayload, &version);
    if (version == kProtocolVersion) {
        mState = eWaitTable;
        const std::int32_t answer = kProtocolVersion;
        (void)Send_ProtocolMsg(mResVersionOk, vynNetData(dtl::TypeId<std::int32_t>(), 4, 1, &answer, 4), 0);
    } else {
        // The talker compares the answer with its own kProtocolVersion, so -1 reads as a refusal
        // there.
        const std::int32_t answer = -1;
        (void)Send_ProtocolMsg(mResVersionOk, vynNetData(dtl::TypeId<std::int32_t>(), 4, 1, &answer, 4), 0);
        (void)Raise(eVersionError);
        mState = eRefused;
    }
}

void CNetDispatcherAccepted::AskMessagesTable_Resp(vynNetResponseParams*)
{
    // A peer that is already served may ask again: it gets the full table from 0, but
    // eHandshakeDone is not raised a second time.
    if (mState == eWaitTable || mState == eReady) {
        const std::int32_t count = mRegistry.MsgsCount();
        vynNetData table;
        if (mRegistry.CreateNetDataMsgs(&table, 0, count) && table.IsOk() &&
            Send_ProtocolMsg(mResMessagesTable, table, 0))
            mTold = count;
        if (mState == eWaitTable) {
            // Being ready does not depend on the send above. If that failed, mTold is unchanged
            // and Update sends the entries later.
            mState = eReady;
            (void)Raise(eHandshakeDone);
        }
    } else if (mState == eWaitVersion) {
        // The table was asked for before the version was agreed, which breaks the order of the
        // handshake.
        mState = eRefused;
        (void)Raise(eVersionError);
    }
}

void CNetDispatcherAccepted::Reconnecting_Resp(vynNetResponseParams* params)
{
    vynNetInt64 id;
    const bool asked = vynNetReadFirstItem(params->mPayload, &id); // no id: nothing to resume
    // The observer decides whether the id can be resumed. Only the refusal is sent here; the
    // acceptance is sent by ReconnectionFrom. A refusal leaves mState as it is, so a talker in
    // eWaitTable can still go on to ask for the table.
    if (!asked || !Raise(eReconnection, id)) {
        const std::uint8_t resumed = 0;
        (void)Send_ProtocolMsg(mResReconnecting, vynNetData(dtl::TypeId<bool>(), 1, 1, &resumed, 1), 0);
    }
}

} // namespace qor::vyn
