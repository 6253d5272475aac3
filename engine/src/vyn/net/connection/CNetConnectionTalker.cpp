// The talker connection.
#include "vyn/net/connection/CNetConnectionTalker.h"

#include "vyn/mem/memory.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/vynNetGIDs.h"
#include "vyn/net/socket/vynNetSocketFactory.h"
#include "vyn/time/CQueueManager.h"

namespace qor::vyn {

// Runs one message connection over one socket. Start ties together the registry, the socket, a
// polling task and the talker dispatcher; afterwards UpdateTask drives the dispatcher, whose
// results come back through DispatcherResults and move mState. The state becomes eConnected only
// when a valid connection id message reaches InfConnectionIdResp, and Send gates messages on that
// state. End takes the set apart in a fixed order and is also the way out of each failed Init.
CNetConnectionTalker::~CNetConnectionTalker() { CNetConnectionTalker::End(); }

bool CNetConnectionTalker::Init(vynNetSocket& socket, bool actAsMaster, const TResultDelegate& observer)
{
    // The master role only changes the peer type the registry starts with; the same talker
    // dispatcher does the work in both cases.
    return Start(socket, observer, actAsMaster ? kNetPeerListener : kNetPeerTalker);
}

bool CNetConnectionTalker::Init(const char* host, std::uint16_t port, const TResultDelegate& observer)
{
    // The talker's own do-nothing observer is added by Start.
    vynNetSocket socket;
    // The factory is itself a pointer that may be null, so it is tested before the call.
    if (!host || !vynNetSocket_CreateDefault ||
        !vynNetSocket_CreateDefault(socket, host, port, 1, vynNetSocket::TResultDelegate(),
                                    vynNetSocket::TResultDelegate())) {
        // Start is not reached on this path, so an earlier connection held by this object has to
        // be ended here.
        End();
        return false;
    }
    return Start(socket, observer, kNetPeerTalker);
}

bool CNetConnectionTalker::Start(vynNetSocket& socket, const TResultDelegate& observer, vynNetPeerType type)
{
    End();
    mDispatcher = nullptr;
    mState = eCleared;
    // The registry comes first because the base Init takes it.
    if (!mRegistry.Init(type) || !CNetConnection::Init(observer, mRegistry)) {
        End();
        return false;
    }
    // From here on End has to undo this class's own part too; before this point it only ends the
    // base.
    mOwnInit = true;
    if (!socket.IsOk()) {
        End();
        return false;
    }
    mSocket = socket;
    mSocket.AddResultDelegate(vynNetSocket::TResultDelegate(this, &CNetConnectionTalker::SocketResults));
    mState = eHandshaking;
    mTask = vynQueueManager::DefaultAsyncQueueAddTask(
        vynQueueManager::eNormal, vynTask::TDelegate(this, &CNetConnectionTalker::UpdateTask), dtl::any_ptr(),
        HashString<CHStrMgrNS>("CNetConnectionTalker Update"));
    // Polling keeps UpdateTask running. It may find mDispatcher still null, which it checks for.
    mTask.SetPolling(true);
    mDispatcher = mem::New<CNetDispatcherTalker>();
    if (!mDispatcher ||
        !mDispatcher->Init(mRegistry, this, mSocket,
                           CNetDispatcherTalker::TResultDelegate(this, &CNetConnectionTalker::DispatcherResults))) {
        End();
        return false;
    }
    mConnectionIdDesc = mDispatcher->AddMsg(gid_InfConnectionId, dtl::TypeId<vynNetInt64>(), 8);
    mConnectionIdDesc.AddResponse(vynNetMsgDesc::TResponse(this, &CNetConnectionTalker::InfConnectionIdResp));
    return true;
}

// mOwnInit chooses between the full teardown and the base one. It is cleared before anything is
// released, so a nested End takes the short path.
void CNetConnectionTalker::End()
{
    if (!mOwnInit) {
        CNetConnection::End();
        return;
    }
    mOwnInit = false;
    // The task goes before the dispatcher, so that no update reaches an object being destroyed.
    if (mTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mTask);
    mTask = vynTask();
    mConnectionIdDesc.RemoveResponse(vynNetMsgDesc::TResponse(this, &CNetConnectionTalker::InfConnectionIdResp));
    mConnectionIdDesc = vynNetMsgDesc();
    // When the dispatcher is in the middle of a report, Destroy only ends it and leaves the
    // deletion to the report's end.
    CNetDispatcher::Destroy(mDispatcher);
    mDispatcher = nullptr;
    mRegistry = vynNetMsgReg();
    if (mSocket.IsOk()) {
        // The socket may live on through the caller's handle, so the delegate pointing at this
        // object must be removed before the handle is dropped.
        mSocket.RemoveResultDelegate(vynNetSocket::TResultDelegate(this, &CNetConnectionTalker::SocketResults));
        mSocket.Reset();
    }
    CNetConnection::End();
}

vynTask::EState CNetConnectionTalker::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    // Holds a reference for the length of the call, because an observer reached from the
    // dispatcher may drop the last other one.
    vynNetConnection keep(this);
    if (mDispatcher) mDispatcher->Update();
    return vynTask::eRunning;
}

void CNetConnectionTalker::DispatcherResults(CNetDispatcherTalker*, CNetDispatcherTalker::EResult result)
{
    vynNetConnection keep(this);
    // In the failure cases mState is set before the observers are notified, so they already see
    // the new state. A finished handshake only leads to eNoIdYet, since the id message is still to
    // come.
    switch (result) {
    case CNetDispatcherTalker::eHandshakeDone: mState = eNoIdYet; break;
    case CNetDispatcherTalker::eSocketError:
        mState = eFailed;
        NotifyResult(vynNetConnection::ConnectionError);
        break;
    case CNetDispatcherTalker::eConnectFailed:
        mState = eUnreachable;
        NotifyResult(vynNetConnection::CantConnect);
        break;
    case CNetDispatcherTalker::eLost:
        mState = eDisconnected;
        NotifyResult(vynNetConnection::Disconnected);
        break;
    case CNetDispatcherTalker::eTableUpdated: SendOfflineMessages(); break;
    case CNetDispatcherTalker::eVersionError: {
        mState = eWrongVersion;
        NotifyResult(vynNetConnection::VersionError);
        // A local handle keeps the socket alive through the call even if mSocket is reset
        // meanwhile.
        vynNetSocket socket = mSocket;
        socket.SetVersionError();
        break;
    }
    default: break;
    }
}

void CNetConnectionTalker::InfConnectionIdResp(vynNetResponseParams* params)
{
    vynNetConnection keep(this);
    vynNetInt64 id;
    if (!vynNetReadFirstItem(params->mPayload, &id) || id == vynNetConnectionIdInvalid) {
        NotifyResult(vynNetConnection::ConnectionError);
        return;
    }
    mState = eConnected;
    // An id already held marks a reconnection: the old id is kept, the received one is not stored,
    // and GoOnline is told so with true.
    if (Id() == vynNetConnectionIdInvalid) {
        SetId(id);
        GoOnline(false);
    } else {
        GoOnline(true);
    }
}

bool CNetConnectionTalker::Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    return GatedSend(mState == eConnected, desc, payload, flags);
}

bool CNetConnectionTalker::Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    // Goes to the dispatcher whatever mState is; the connected check belongs to Send. Without a
    // dispatcher the result is false.
    return mDispatcher && mDispatcher->Send(desc, payload, flags);
}

void CNetConnectionTalker::SetBroadcastEnabled(bool on)
{
    if (!mDispatcher) return;
    const vynNetMsgDesc desc =
        mDispatcher->AddMsg(gid_AskLocalBroadcastingEnabled, dtl::TypeId<TAskLocalBroadcastingEnabled>(), 1);
    // The payload is one element of one byte, 1 or 0, which matches the element size given to
    // AddMsg.
    const std::uint8_t flag = on ? 1 : 0;
    (void)Send(desc, vynNetData(dtl::TypeId<TAskLocalBroadcastingEnabled>(), 1, 1, &flag, 1), 0);
}

void CNetConnectionTalker::SetCheckPing(bool on)
{
    mCheckPing = on;
    if (on) {
        // With no address yet, only the wish is remembered in mCheckPing and no ping starts here.
        if (!Address().IsEmpty()) mPing.Start(Address());
    } else {
        mPing.Finish();
    }
}

void CNetConnectionTalker::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    CNetConnection::SetDrawTraza(sent, received);
    mSocket.SetDrawTraza(sent, received);
}

void CNetConnectionTalker::FillStats(vynNetStats* stats)
{
    CNetConnection::FillStats(stats);
    CopyCounters(stats, mSocket.GetStats());
}

} // namespace qor::vyn
