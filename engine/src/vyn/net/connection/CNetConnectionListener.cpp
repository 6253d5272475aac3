// The listener connection.
#include "vyn/net/connection/CNetConnectionListener.h"

#include "vyn/mem/memory.h"
#include "vyn/net/msg/vynNetGIDs.h"
#include "vyn/net/socket/vynNetListenerFactory.h"
#include "vyn/time/CQueueManager.h"

namespace qor::vyn {

// Accepts clients on a socket listener and keeps one entry for each, passing their results on to
// the observer. Socket events create and retire entries in mClients, and each accepted client
// reports back through AcceptedResults before the observer hears of it. A client whose socket was
// lost may move to mWaiting, from which OnReconnection brings it back or UpdateTask gives it up.
// Entries dropped in the middle of a callback are parked in mRelease until the next update. Start
// must succeed before a listener is attached.
CNetConnectionListener::~CNetConnectionListener()
{
    CNetConnectionListener::End();
    // End empties mClients but leaves these two lists and the listener handle alone, so they are
    // dropped here.
    mWaiting.clear();
    mRelease.clear();
    mListener.Reset();
}

bool CNetConnectionListener::Init(std::uint16_t port, const TResultDelegate& observer)
{
    // Start goes first because ListenerResults ignores accepted sockets until mOwnInit is set, and
    // new clients need the registry it prepares.
    if (!Start(observer)) return false;
    if (!vynNetListener_Create(mListener, port,
                               vynNetListener::TDelegate(this, &CNetConnectionListener::ListenerResults))) {
        End();
        return false;
    }
    return true;
}

bool CNetConnectionListener::Init(vynNetListener& listener, const TResultDelegate& observer)
{
    if (!Start(observer)) return false;
    if (!listener.IsOk()) {
        End();
        return false;
    }
    // Unlike the port overload, this one only stores the handle and binds no ListenerResults
    // delegate.
    mListener = listener;
    return true;
}

bool CNetConnectionListener::Start(const TResultDelegate& observer)
{
    End();
    if (!mRegistry.Init(kNetPeerListener) || !CNetConnection::Init(observer, mRegistry)) {
        End();
        return false;
    }
    // Set only once the registry and base are up, so an End() after an earlier failure skips the
    // teardown of things not yet made.
    mOwnInit = true;
    const vynNetMsgDesc::TResponse response(this, &CNetConnectionListener::MsgsResponses);
    mBroadcastDesc = mRegistry.AddMsg(gid_AskLocalBroadcastingEnabled, dtl::TypeId<TAskLocalBroadcastingEnabled>(), 1);
    mBroadcastDesc.AddResponse(response);
    mRegistry.AddResponseAllMsgs(response);
    mTask = vynQueueManager::DefaultAsyncQueueAddTask(
        vynQueueManager::eNormal, vynTask::TDelegate(this, &CNetConnectionListener::UpdateTask), dtl::any_ptr(),
        HashString<CHStrMgrNS>("CNetConnectionListener Update"));
    mTask.SetPolling(true);
    return true;
}

void CNetConnectionListener::End()
{
    if (mOwnInit) {
        // Cleared before the teardown so that a nested End() does not run this block twice.
        mOwnInit = false;
        const TResultDelegate accepted(this, &CNetConnectionListener::AcceptedResults);
        while (!mClients.empty()) {
            // The copied handle keeps the client alive across the erase, and its delegate goes
            // first so that a late result cannot reach AcceptedResults.
            vynNetConnection client = mClients[0].mConnection;
            client.RemoveResultDelegate(accepted);
            mClients.erase(mClients.begin());
        }
        if (mTask.IsOk()) (void)vynQueueManager::DefaultAsyncQueueRemoveTask(mTask);
        mTask = vynTask();
        const vynNetMsgDesc::TResponse response(this, &CNetConnectionListener::MsgsResponses);
        mRegistry.RemoveResponseAllMsgs(response);
        mBroadcastDesc.RemoveResponse(response);
        mRegistry = vynNetMsgReg();
    }
    CNetConnection::End();
}

// Returns a pointer into mClients, or null. Erasing or adding entries can invalidate it, so copy
// the entry before changing the list.
CNetConnectionListener::TInfoClient* CNetConnectionListener::FindClient(const vynNetSocket& socket)
{
    for (TInfoClient& client : mClients)
        if (client.mSocket == socket) return &client;
    return nullptr;
}

std::int32_t CNetConnectionListener::FindClient(const CNetConnection* connection) const
{
    for (std::uint32_t i = 0; i < mClients.size(); ++i)
        if (mClients[i].mConnection.Get() == connection) return static_cast<std::int32_t>(i);
    return -1;
}

void CNetConnectionListener::ListenerResults(vynNetListener&, vynNetSocket& socket, vynNetListener::EResult result)
{
    // Holds a handle to this object so that an observer dropping its own during a notification
    // does not destroy it mid-call.
    vynNetConnection keep(this);
    switch (result) {
    case vynNetListener::eReady:
        SetId(GetNextConnectionId());
        GoOnline(false);
        break;
    case vynNetListener::eClosed: NotifyResult(vynNetConnection::Disconnected); break;
    case vynNetListener::eFailed: NotifyResult(vynNetConnection::ConnectionError); break;
    case vynNetListener::eAcceptedConnected: {
        if (!mOwnInit) break;
        CNetConnectionAccepted* accepted = mem::New<CNetConnectionAccepted>();
        // The handle owns the new object from here on, so leaving the case after a failed Init
        // releases it.
        vynNetConnection client(accepted);
        if (!accepted ||
            !accepted->Init(
                socket, mRegistry, TResultDelegate(this, &CNetConnectionListener::AcceptedResults),
                CNetConnectionAccepted::TReconnectionDelegate(this, &CNetConnectionListener::ReconnectionResults)))
            break;
        TInfoClient info;
        info.mSocket = socket;
        info.mConnection = client;
        if (!mClients.push_back(info)) accepted->End();
        break;
    }
    case vynNetListener::eAcceptedClosed:
    case vynNetListener::eAcceptedFailed: ClientSocketGone(socket, false); break;
    case vynNetListener::eAcceptedLost: ClientSocketGone(socket, true); break;
    default: break;
    }
}

// Retires the entry of a socket that has gone. A lost socket under ReconnectOnLost waits in
// silence, and ClientLost follows only if the wait runs out. A closed or failed socket under that
// same type is reported at once. With ReconnectNone the entry goes without a report from here.
void CNetConnectionListener::ClientSocketGone(vynNetSocket& socket, bool lost)
{
    TInfoClient* found = FindClient(socket);
    if (!found || found->mState == eLostReported || found->mState == eWaiting) return;
    TInfoClient entry = *found;
    mClients.erase(found);
    const EReconnectionType type = ReconnectionType();
    if (lost && type == vynNetConnection::ReconnectOnLost) {
        entry.mState = eWaiting;
        entry.mTimeOut.Set(kWaitMs, kWaitChecks);
        (void)mWaiting.push_back(entry);
    } else if (type != vynNetConnection::ReconnectNone) {
        entry.mState = eLostReported;
        NotifyResult(vynNetConnection::ClientLost, entry.mConnection);
    }
    // Dropped at the next update: the socket is still reporting to the
    // client's dispatcher.
    if (entry.mState != eWaiting) (void)mRelease.push_back(entry);
}

void CNetConnectionListener::AcceptedResults(vynNetConnection& client, vynNetConnection&,
                                             vynNetConnection::EResult result)
{
    const std::int32_t index = FindClient(client.Get());
    if (index < 0) return;
    if (result == vynNetConnection::Connected) {
        // Only the first Connected counts: an entry already in eOnline, such as one restored by
        // OnReconnection, is not announced again.
        if (mClients[index].mState != eAccepted) return;
        mClients[index].mState = eOnline;
        // Copied because the observer may cause mClients to change while it is being notified.
        vynNetConnection connection = mClients[index].mConnection;
        NotifyResult(vynNetConnection::ClientConnected, connection);
    } else if (result == vynNetConnection::VersionError) {
        (void)mRelease.push_back(mClients[index]);
        mClients.erase(mClients.begin() + index);
    }
}

void CNetConnectionListener::ReconnectionResults(bool* accept, CNetConnectionAccepted* newer, const vynNetInt64& oldId,
                                                 CNetConnectionAccepted::EResult code)
{
    // Other codes leave the caller's value in *accept untouched.
    if (accept && code == CNetConnectionAccepted::eReconnectionRequest) *accept = OnReconnection(newer, oldId);
}

// Lets a waiting client take over the link of a newly accepted one. The old id must be in mWaiting
// and the newer connection in mClients. The listener switches sockets first, then the older
// connection takes over from the newer. A refusal at either step returns before the lists change,
// so the old entry keeps waiting for its timeout.
bool CNetConnectionListener::OnReconnection(CNetConnection* newer, vynNetInt64 oldId)
{
    vynNetConnection keep(this);
    if (oldId == vynNetConnectionIdInvalid) return false;
    std::int32_t waiting = -1;
    for (std::uint32_t i = 0; i < mWaiting.size(); ++i)
        if (mWaiting[i].mConnection.Id() == oldId) {
            waiting = static_cast<std::int32_t>(i);
            break;
        }
    const std::int32_t current = FindClient(newer);
    if (waiting < 0 || current < 0) return false;
    TInfoClient old = mWaiting[waiting];
    TInfoClient fresh = mClients[current];
    if (vyn::INetListener* listener = mListener.Get()) {
        if (!listener->ReconnectionFrom(old.mSocket, fresh.mSocket)) return false;
    }
    auto* older = static_cast<CNetConnectionAccepted*>(old.mConnection.Get());
    if (!older->ReconnectionFrom(static_cast<CNetConnectionAccepted*>(newer))) return false;
    old.mState = eOnline;
    // The newer connection is still inside its own report: it goes at the
    // next update.
    (void)mRelease.push_back(fresh);
    mClients.erase(mClients.begin() + current);
    (void)mClients.push_back(old);
    // Searched again by connection rather than by the earlier index, which the calls in between
    // could have made stale.
    for (std::uint32_t i = 0; i < mWaiting.size(); ++i)
        if (mWaiting[i].mConnection == old.mConnection) {
            mWaiting.erase(mWaiting.begin() + i);
            break;
        }
    return true;
}

vynTask::EState CNetConnectionListener::UpdateTask(int, vynTask, dtl::any_ptr&)
{
    vynNetConnection keep(this);
    // Entries parked since the last update are released here, outside the callbacks that retired
    // them.
    mRelease.clear();
    for (std::uint32_t i = 0; i < mWaiting.size();) {
        if (mWaiting[i].mTimeOut.IsReached()) {
            TInfoClient entry = mWaiting[i];
            // Erased before the report, and i stays put because the next entry has moved into this
            // slot.
            mWaiting.erase(mWaiting.begin() + i);
            entry.mState = eLostReported;
            NotifyResult(vynNetConnection::ClientLost, entry.mConnection);
        } else {
            ++i;
        }
    }
    // The task asks to run again on each pass; End is what removes it.
    return vynTask::eRunning;
}

void CNetConnectionListener::MsgsResponses(vynNetResponseParams* params)
{
    vynNetConnection keep(this);
    NetRelayBroadcast(mClients, mBroadcastDesc, params);
}

bool CNetConnectionListener::Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    return Send__(desc, payload, flags);
}

bool CNetConnectionListener::Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    return NetSendToBroadcasting(mClients, desc, payload, flags);
}

void CNetConnectionListener::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    CNetConnection::SetDrawTraza(sent, received);
    mListener.SetDrawTraza(sent, received);
    // Reaches only the clients present now; those accepted later are not covered by this call.
    for (TInfoClient& client : mClients) client.mConnection.SetDrawTraza(sent, received);
}

void CNetConnectionListener::FillStats(vynNetStats* stats)
{
    CNetConnection::FillStats(stats);
    CopyCounters(stats, mListener.GetStats());
}

} // namespace qor::vyn
