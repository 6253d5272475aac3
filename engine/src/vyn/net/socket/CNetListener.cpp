// The listener over a listening engine socket, and the listener factory.
#include "vyn/net/socket/CNetListener.h"

#include "dtl/refcount.h"
#include "vyn/net/socket/vynNetListenerFactory.h"
#include "vyn/net/socket/vynNetSocketFactory.h"

namespace qor {

namespace vyn {

CNetListener::~CNetListener() { End(); }

bool CNetListener::Init(const char* address, std::uint16_t port, const vynNetListener::TDelegate& result)
{
    End();
    // Set before anything can fail, because End does nothing while it is false and the failing
    // path relies on End to clear up.
    mInitialized = true;
    mResult = result;
    // The first delegate hears the listening socket itself, the second the sockets it accepts. A
    // null address means loopback.
    if (vynNetSocket_CreateDefault &&
        vynNetSocket_CreateDefault(mSocket, address ? address : kNetListenLoopback, port, 0,
                                   vynNetSocket::TResultDelegate(this, &CNetListener::ListenerSocketResult),
                                   vynNetSocket::TResultDelegate(this, &CNetListener::AcceptedSocketResult)))
        return true;
    End();
    return false;
}

bool CNetListener::Init(vynNetSocket& socket, const vynNetListener::TDelegate& result)
{
    End();
    mInitialized = true;
    mResult = result;
    if (!socket.IsOk()) {
        End();
        return false;
    }
    mSocket = socket;
    // An adopted socket reports to AcceptedSocketResult; while mClients does not hold it, just its
    // data results reach the observer.
    mSocket.AddResultDelegate(vynNetSocket::TResultDelegate(this, &CNetListener::AcceptedSocketResult));
    return true;
}

void CNetListener::End()
{
    if (!mInitialized) return;
    mSocket.RemoveResultDelegate(vynNetSocket::TResultDelegate(this, &CNetListener::AcceptedSocketResult));
    mSocket.RemoveResultDelegate(vynNetSocket::TResultDelegate(this, &CNetListener::ListenerSocketResult));
    // The list is emptied before the client handles go, so a call that comes back during the
    // release finds no half-removed records.
    dtl::vector<TInfoClient> clients(static_cast<dtl::vector<TInfoClient>&&>(mClients));
    mClients.clear();
    for (TInfoClient& client : clients)
        client.mSocket.RemoveResultDelegate(vynNetSocket::TResultDelegate(this, &CNetListener::AcceptedSocketResult));
    clients.clear();
    mSocket.Reset();
    mInitialized = false;
}

std::int32_t CNetListener::Find(const vynNetSocket& client) const
{
    for (std::uint32_t i = 0; i < mClients.size(); ++i)
        if (mClients[i].mSocket == client) return std::int32_t(i);
    return -1;
}

// Gives 0 for an unknown socket, 1 for one accepted but not yet connected and 2 once it is
// connected.
std::int32_t CNetListener::ClientStep(const vynNetSocket& client) const
{
    const std::int32_t at = Find(client);
    return at < 0 ? 0 : mClients[std::uint32_t(at)].mStep;
}

bool CNetListener::ReconnectionFrom(vynNetSocket& keep, vynNetSocket& from)
{
    const std::int32_t at = Find(from);
    if (at < 0) return false;
    // The record under the new handle is added before the old one is erased, so a failed push
    // leaves the list as it was; the step carries over. Replacing the first of A, B with K gives
    // A, B, K and then B, K.
    const TInfoClient record{keep, mClients[std::uint32_t(at)].mStep};
    if (!mClients.push_back(record)) return false;
    mClients.erase(mClients.begin() + at);
    return true;
}

void CNetListener::Notify(vynNetListener::EResult result, vynNetSocket socket)
{
    if (mResult.empty()) return;
    vynNetListener self(this);
    mResult(self, socket, result);
}

void CNetListener::ListenerSocketResult(vynNetSocket& source, vynNetSocket& other, vynNetSocket::EResult result,
                                        std::uint32_t)
{
    if (!(source == mSocket)) return;
    // Keeps the listener alive if the observer drops its last handle during the call.
    vynNetListener keep(this);
    switch (result) {
    case vynNetSocket::eConnected: Notify(vynNetListener::eReady, vynNetSocket()); break;
    case vynNetSocket::eClosed: Notify(vynNetListener::eClosed, vynNetSocket()); break;
    case vynNetSocket::eError:
        Notify(vynNetListener::eFailed, vynNetSocket());
        End();
        break;
    case vynNetSocket::eNewAccepted:
        // Held at step 1 without a word to the observer, which hears of the client when its
        // eConnected arrives.
        if (other.IsOk()) (void)mClients.push_back(TInfoClient{other, 1});
        break;
    default: break;
    }
}

void CNetListener::AcceptedSocketResult(vynNetSocket& source, vynNetSocket&, vynNetSocket::EResult result,
                                        std::uint32_t)
{
    vynNetListener keep(this);
    const std::int32_t at = Find(source);
    switch (result) {
    case vynNetSocket::eConnected:
        if (at < 0) break;
        mClients[std::uint32_t(at)].mStep = 2;
        Notify(vynNetListener::eAcceptedConnected, source);
        break;
    case vynNetSocket::eClosed:
    case vynNetSocket::eLost:
    case vynNetSocket::eError: {
        if (at < 0) break;
        const vynNetSocket client = source;
        Notify(result == vynNetSocket::eClosed ? vynNetListener::eAcceptedClosed
               : result == vynNetSocket::eLost ? vynNetListener::eAcceptedLost
                                               : vynNetListener::eAcceptedFailed,
               client);
        // The observer may have called End or ReconnectionFrom meanwhile, so the index found
        // before the call may be stale. The record stays in the list during the call, which lets
        // ReconnectionFrom still find it.
        const std::int32_t still = Find(client);
        if (still >= 0) mClients.erase(mClients.begin() + still);
        break;
    }
    case vynNetSocket::eDataReceived: Notify(vynNetListener::eAcceptedData, source); break;
    default: break;
    }
}

} // namespace vyn

namespace {

bool sListenEveryAddress = false;

bool CreateListener(vynNetListener& out, const char* address, std::uint16_t port,
                    const vynNetListener::TDelegate& observer)
{
    out.Reset();
    auto* listener = dtl::NewRefCounted<vyn::CNetListener>();
    vynNetListener made(listener);
    if (!listener || !listener->Init(address, port, observer)) return false;
    out = made;
    return true;
}

} // namespace

TNetListenerFactory gNetListenerFactory = &CreateListener;

void vynNetListener_SetListenEveryAddress(bool allowed) { sListenEveryAddress = allowed; }

bool vynNetListener_ListenEveryAddress() { return sListenEveryAddress; }

bool ReadNetListenerSettings(const res::CResLock& netSection)
{
    // Back to off first, so a missing or unreadable entry does not leave an earlier value
    // standing.
    sListenEveryAddress = false;
    const res::CResLock entry = netSection(res::CResLock::HStrNS(kNetListenEveryAddressSetting));
    if (entry.IsEmpty()) return true;
    // Two different defaults tell "not a bool" from either real value.
    const bool value = entry.AsBool(false);
    // For an entry that is not a bool the two reads give false and true; they differ, and the
    // function fails with the setting off.
    if (value != entry.AsBool(true)) return false;
    sListenEveryAddress = value;
    return true;
}

bool vynNetListener_Create(vynNetListener& out, std::uint16_t port, const vynNetListener::TDelegate& observer)
{
    return vynNetListener_Create(out, kNetListenLoopback, port, observer);
}

bool vynNetListener_Create(vynNetListener& out, const char* address, std::uint16_t port,
                           const vynNetListener::TDelegate& observer)
{
    out.Reset();
    // Null and empty differ: null falls back to loopback, while an empty string asks for every
    // address and needs the setting.
    if (!address) address = kNetListenLoopback;
    // Every local address only when the settings ask for it.
    if (!*address && !sListenEveryAddress) return false;
    if (!gNetListenerFactory || !gNetListenerFactory(out, address, port, observer)) {
        // A factory may have filled the handle before it failed, and the caller must not get that
        // one.
        out.Reset();
        return false;
    }
    return out.IsOk();
}

} // namespace qor
