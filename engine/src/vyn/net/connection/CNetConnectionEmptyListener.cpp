// The empty listener.
#include "vyn/net/connection/CNetConnectionEmptyListener.h"

#include "vyn/mem/memory.h"
#include "vyn/net/connection/CNetConnectionListener.h"
#include "vyn/net/msg/vynNetGIDs.h"

namespace qor::vyn {

// Serves clients whose sockets are handed in from outside; it opens none itself and only stores
// the port. AddExternalSocket wraps a socket in an accepted connection and lists it in mClients.
// That connection reports to AcceptedResults, which passes arrivals and losses on to this
// listener's observers. Clients that drop out move to mRelease, so that they are not destroyed in
// the middle of their own report. Incoming messages go to NetRelayBroadcast, and Send hands its
// message to NetSendToBroadcasting for the listed clients.
CNetConnectionEmptyListener::~CNetConnectionEmptyListener()
{
    CNetConnectionEmptyListener::End();
    mClients.clear();
    mRelease.clear();
}

bool CNetConnectionEmptyListener::Init(std::uint16_t port, const TResultDelegate& observer)
{
    End();
    if (!mRegistry.Init(kNetPeerListener) || !CNetConnection::Init(observer, mRegistry)) {
        End();
        return false;
    }
    // Set once the base is running, so that End removes the responses only after an Init that got
    // this far.
    mOwnInit = true;
    mPort = port;
    const vynNetMsgDesc::TResponse response(this, &CNetConnectionEmptyListener::MsgsResponses);
    mBroadcastDesc = mRegistry.AddMsg(gid_AskLocalBroadcastingEnabled, dtl::TypeId<TAskLocalBroadcastingEnabled>(), 1);
    mBroadcastDesc.AddResponse(response);
    mRegistry.AddResponseAllMsgs(response);
    return true;
}

void CNetConnectionEmptyListener::End()
{
    if (mOwnInit) {
        mOwnInit = false;
        const vynNetMsgDesc::TResponse response(this, &CNetConnectionEmptyListener::MsgsResponses);
        // The responses are taken out while mRegistry still refers to the registry they were added
        // to.
        mRegistry.RemoveResponseAllMsgs(response);
        mBroadcastDesc.RemoveResponse(response);
        mRegistry = vynNetMsgReg();
    }
    CNetConnection::End();
}

vynNetConnection CNetConnectionEmptyListener::AddExternalSocket(vynNetSocket& socket)
{
    // Lets go of clients that AcceptedResults parked during earlier reports.
    mRelease.clear();
    if (!mOwnInit || mClients.size() >= kMaxClients) return vynNetConnection();
    CNetConnectionAccepted* accepted = mem::New<CNetConnectionAccepted>();
    // The handle takes its reference before Init runs, so the early returns below give the object
    // up through it. It may be empty if the allocation failed.
    vynNetConnection client(accepted);
    if (!accepted ||
        !accepted->Init(
            socket, mRegistry, TResultDelegate(this, &CNetConnectionEmptyListener::AcceptedResults),
            CNetConnectionAccepted::TReconnectionDelegate(this, &CNetConnectionEmptyListener::ReconnectionResults)))
        return vynNetConnection();
    TInfoClient info;
    info.mSocket = socket;
    info.mConnection = client;
    if (!mClients.push_back(info)) {
        // A client that could not be listed is shut down at once, as its results would find no
        // entry in mClients.
        accepted->End();
        return vynNetConnection();
    }
    return client;
}

void CNetConnectionEmptyListener::AcceptedResults(vynNetConnection& client, vynNetConnection&,
                                                  vynNetConnection::EResult result)
{
    vynNetConnection keep(this);
    std::uint32_t i = 0;
    while (i < mClients.size() && mClients[i].mConnection != client) ++i;
    // Results from a client no longer listed are ignored, so a second loss report has no effect.
    if (i == mClients.size()) return;
    if (result == vynNetConnection::Connected) {
        // ClientConnected is reported only on the step from eAccepted to eOnline, so a repeated
        // Connected is dropped.
        if (mClients[i].mState != eAccepted) return;
        mClients[i].mState = eOnline;
        NotifyResult(vynNetConnection::ClientConnected, client);
    } else if (result == vynNetConnection::Disconnected || result == vynNetConnection::ConnectionError ||
               result == vynNetConnection::ConnectionLost || result == vynNetConnection::VersionError) {
        // Without reconnection a lost client is as gone as a closed one.
        TInfoClient entry = mClients[i];
        // Erased before observers are told, so they no longer find the client in the list; entry
        // keeps its handle for the report.
        mClients.erase(mClients.begin() + i);
        (void)mRelease.push_back(entry); // the client is still inside its own report
        // A client with the wrong version is dropped without a ClientLost.
        if (entry.mState == eLostReported || result == vynNetConnection::VersionError) return;
        entry.mState = eLostReported;
        NotifyResult(vynNetConnection::ClientLost, entry.mConnection);
    }
}

void CNetConnectionEmptyListener::ReconnectionResults(bool* accept, CNetConnectionAccepted*, const vynNetInt64&,
                                                      CNetConnectionAccepted::EResult)
{
    // The refusal makes the client's DispatcherResultDelegate return false and leave its id
    // unchanged.
    if (accept) *accept = false;
}

void CNetConnectionEmptyListener::MsgsResponses(vynNetResponseParams* params)
{
    vynNetConnection keep(this);
    NetRelayBroadcast(mClients, mBroadcastDesc, params);
}

bool CNetConnectionEmptyListener::Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    // Bypasses GatedSend, so a message that cannot go out now is not queued for later.
    return Send__(desc, payload, flags);
}

bool CNetConnectionEmptyListener::Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    return NetSendToBroadcasting(mClients, desc, payload, flags);
}

} // namespace qor::vyn
