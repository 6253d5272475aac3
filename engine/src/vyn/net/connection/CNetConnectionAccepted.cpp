// The accepted connection.
#include "vyn/net/connection/CNetConnectionAccepted.h"

#include "vyn/mem/memory.h"
#include "vyn/net/connection/NetMsgDelivery.h"
#include "vyn/net/msg/vynNetGIDs.h"

namespace qor::vyn {

// Runs the serving side of one client over a socket that is already open. Init derives a registry
// from the master one, starts the base and then a dispatcher, which reports each later step to
// DispatcherResultDelegate. A finished handshake leads to OnDispatcherOnline, which settles the
// connection id and opens the gate for Send; until then messages wait in the base's queue. mState
// follows these reports, and is set before observers are told. End takes the parts down again,
// ahead of the base.
CNetConnectionAccepted::~CNetConnectionAccepted() { CNetConnectionAccepted::End(); }

bool CNetConnectionAccepted::Init(vynNetSocket& socket, vynNetMsgReg& masterRegistry, const TResultDelegate& observer,
                                  const TReconnectionDelegate& reconnectionObserver)
{
    // The base Init below is handed mRegistry itself, so the base must already be ended or it
    // would clear that registry.
    End();
    mDispatcher = nullptr;
    mState = eCleared;
    CNetMsgRegImp* slave = mem::New<CNetMsgRegImp>();
    mRegistry = vynNetMsgReg(slave);
    if (!slave || !slave->Init(masterRegistry.Get()) || !CNetConnection::Init(observer, mRegistry)) {
        End();
        return false;
    }
    // From here on End has this class's own parts to undo; before this it only passes on to the
    // base.
    mOwnInit = true;
    if (!reconnectionObserver.empty()) {
        (void)mReconnectionObservers.push_back(reconnectionObserver);
        mPrimaryReconnection = reconnectionObserver;
    }
    mDispatcher = mem::New<CNetDispatcherAccepted>();
    const bool started = mDispatcher && mDispatcher->Init(mRegistry, socket, this,
                                                          CNetDispatcherAccepted::TResultDelegate(
                                                              this, &CNetConnectionAccepted::DispatcherResultDelegate));
    if (mDispatcher) mConnectionIdDesc = mDispatcher->AddMsg(gid_InfConnectionId, dtl::TypeId<vynNetInt64>(), 8);
    if (!started) {
        End();
        return false;
    }
    mState = eHandshaking;
    mSocket = socket;
    mSocket.AddResultDelegate(vynNetSocket::TResultDelegate(this, &CNetConnectionAccepted::SocketResults));
    return true;
}

void CNetConnectionAccepted::End()
{
    if (mOwnInit) {
        mOwnInit = false;
        mRegistry = vynNetMsgReg();
        // Init stores the socket last, so after a failed dispatcher start there is no delegate to
        // remove.
        if (mSocket.IsOk()) {
            mSocket.RemoveResultDelegate(vynNetSocket::TResultDelegate(this, &CNetConnectionAccepted::SocketResults));
            mSocket.Reset();
        }
        CNetDispatcher::Destroy(mDispatcher);
        mDispatcher = nullptr;
        mPrimaryReconnection = TReconnectionDelegate();
        mReconnectionObservers.clear();
    }
    CNetConnection::End();
}

// The return value carries an answer only for eReconnection, where true accepts the request.
bool CNetConnectionAccepted::DispatcherResultDelegate(CNetDispatcherAccepted*, vynNetInt64 id,
                                                      CNetDispatcherAccepted::EResult result)
{
    vynNetConnection keep(this);
    switch (result) {
    case CNetDispatcherAccepted::eHandshakeDone: OnDispatcherOnline(); return false;
    case CNetDispatcherAccepted::eSocketClosed:
        mState = eClosed;
        NotifyResult(vynNetConnection::Disconnected);
        return false;
    case CNetDispatcherAccepted::eSocketLost:
        mState = eLost;
        NotifyResult(vynNetConnection::ConnectionLost);
        return false;
    case CNetDispatcherAccepted::eReconnection: {
        // One observer alone can decide: with none or several the request is refused. accept
        // starts as false, so the observer has to agree explicitly.
        if (mReconnectionObservers.size() != 1) return false;
        bool accept = false;
        const TReconnectionDelegate observer = mReconnectionObservers[0];
        observer(&accept, this, id, eReconnectionRequest);
        // With the old id in place, OnDispatcherOnline finds a valid id and goes online without
        // reporting Connected again.
        if (accept) SetId(id);
        return accept;
    }
    case CNetDispatcherAccepted::eVersionError: {
        mState = eWrongVersion;
        NotifyResult(vynNetConnection::VersionError);
        // The copy keeps the socket for the length of the call, even if that call leads to End,
        // which resets mSocket.
        vynNetSocket socket = mSocket;
        socket.SetVersionError();
        return false;
    }
    default: return false;
    }
}

void CNetConnectionAccepted::OnDispatcherOnline()
{
    bool silent = true;
    if (Id() == vynNetConnectionIdInvalid) {
        SetId(GetNextConnectionId());
        silent = false;
    }
    // Goes through Send__ because Send would queue it while the state is not yet eOnline. It also
    // has to precede the waiting messages, which GoOnline sends.
    const vynNetInt64 id = Id();
    (void)Send__(mConnectionIdDesc, vynNetData(dtl::TypeId<vynNetInt64>(), 8, 1, &id, 8), 0);
    mState = eOnline;
    GoOnline(silent);
}

bool CNetConnectionAccepted::Send(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    return GatedSend(mState == eOnline, desc, payload, flags);
}

bool CNetConnectionAccepted::Send__(const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags)
{
    return mDispatcher && mDispatcher->Send(desc, payload, flags);
}

void CNetConnectionAccepted::SetCheckPing(bool on)
{
    // Does not set mCheckPing on this side: the flag travels as a message, which CheckPingResponse
    // reads on a receiving connection.
    const std::uint8_t flag = on ? 1 : 0;
    (void)Send(mCheckPingDesc, vynNetData(dtl::TypeId<bool>(), 1, 1, &flag, 1), 0);
}

void CNetConnectionAccepted::SetDrawTraza(std::uint8_t sent, std::uint8_t received)
{
    CNetConnection::SetDrawTraza(sent, received);
    mSocket.SetDrawTraza(sent, received);
}

void CNetConnectionAccepted::FillStats(vynNetStats* stats)
{
    CNetConnection::FillStats(stats);
    // Has to follow the base call, which zeroes the counters.
    CopyCounters(stats, mSocket.GetStats());
}

// Takes over the newer connection's socket and then its dispatcher, the second only if the first
// succeeded. Success is not reported to observers; messages still waiting go out with the next
// Send or UpdateTask.
bool CNetConnectionAccepted::ReconnectionFrom(CNetConnectionAccepted* newer)
{
    vynNetConnection keep(this);
    (void)CNetConnection::ReconnectionFrom(newer);
    bool ok =
        newer && mSocket.IsOk() && newer->mSocket.IsOk() && mSocket.Get()->ReconnectionFrom(*newer->mSocket.Get());
    if (ok) ok = mDispatcher && mDispatcher->ReconnectionFrom(newer->mDispatcher);
    if (ok) {
        mState = eOnline;
        return true;
    }
    mState = eTakeoverFailed;
    NotifyResult(vynNetConnection::ConnectionError);
    return false;
}

} // namespace qor::vyn
