// The factories of the connection kinds.
#include "vyn/mem/memory.h"
#include "vyn/net/connection/CNetConnectionEmptyListener.h"
#include "vyn/net/connection/CNetConnectionListener.h"
#include "vyn/net/connection/CNetConnectionRemote.h"
#include "vyn/net/connection/CNetConnectionTalker.h"

namespace qor {

namespace {

// Releases *out, makes the kind, starts it and binds *out when it started.
template <class TKind, class... Args> bool Create(vynNetConnection* out, Args&&... args)
{
    if (!out) return false;
    // Emptied first, so that each later failure leaves the caller with an empty handle and never
    // with the previous connection.
    out->Reset();
    TKind* kind = vyn::mem::New<TKind>();
    if (!kind) return false;
    const vynNetConnection hold(kind); // deletes a kind that did not start
    // The cast forwards each argument as it came, so a socket or listener passed by reference
    // reaches Init as the caller's own object. The argument types also pick the Init overload.
    if (!kind->Init(static_cast<Args&&>(args)...)) return false;
    *out = hold;
    return true;
}

} // namespace

bool vynNetConnection_CreateTalker(vynNetConnection* out, vynNetSocket& socket, bool actAsMaster,
                                   const vynNetConnection::TResultDelegate& observer)
{
    // Uses the Init overload that takes over a ready socket; actAsMaster chooses the peer type.
    return Create<vyn::CNetConnectionTalker>(out, socket, actAsMaster, observer);
}

bool vynNetConnection_CreateLocalTalker(vynNetConnection* out, const char* host, std::uint16_t port,
                                        const vynNetConnection::TResultDelegate& observer)
{
    // Uses the overload that opens a default socket to host and port itself, and it starts in the
    // talker role.
    return Create<vyn::CNetConnectionTalker>(out, host, port, observer);
}

bool vynNetConnection_CreateRemoteTalker(vynNetConnection* out, const char* host, std::uint16_t port,
                                         vynNetInt64 listenerId, const vynNetConnection::TResultDelegate& observer)
{
    return Create<vyn::CNetConnectionRemoteTalker>(out, host, port, listenerId, observer);
}

bool vynNetConnection_CreateListener(vynNetConnection* out, vynNetListener& listener,
                                     const vynNetConnection::TResultDelegate& observer)
{
    // Starts from a listener the caller already has, while the local form below passes only a
    // port.
    return Create<vyn::CNetConnectionListener>(out, listener, observer);
}

bool vynNetConnection_CreateLocalListener(vynNetConnection* out, std::uint16_t port,
                                          const vynNetConnection::TResultDelegate& observer)
{
    return Create<vyn::CNetConnectionListener>(out, port, observer);
}

bool vynNetConnection_CreateRemoteListener(vynNetConnection* out, const char* host, std::uint16_t port,
                                           const vynNetConnection::TResultDelegate& observer)
{
    // Here host and port go to Init together, unlike the local listener, which gets a port alone.
    return Create<vyn::CNetConnectionRemoteListener>(out, host, port, observer);
}

bool vynNetConnection_CreateEmptyListener(vynNetConnection* out, std::uint16_t port,
                                          const vynNetConnection::TResultDelegate& observer)
{
    return Create<vyn::CNetConnectionEmptyListener>(out, port, observer);
}

} // namespace qor
