// The engine socket factories.
#include "vyn/net/socket/vynNetSocketFactory.h"

#include "dtl/refcount.h"
#include "vyn/net/socket/CNetSocketMIX.h"
#include "vyn/net/socket/CNetSocketTcpUdp.h"

namespace qor {

namespace {

// Creates sockets and hands them back through a counted handle. The TCP and UDP entry points share
// one helper and differ only in the protocol they pass, while the MIX entry point runs the same
// steps on its own class. The caller's handle is emptied first, then a new socket is allocated,
// held by a local handle and initialised, and it reaches the caller only when Init succeeds. After
// a failure the caller therefore holds an empty handle, not its earlier socket.
bool CreateTcpUdp(vynNetSocket& out, const char* host, std::uint16_t port, std::int32_t type,
                  vyn::CNetSocketTcpUdp::EProtocolType protocol, const vynNetSocket::TResultDelegate& result,
                  const vynNetSocket::TResultDelegate& accepted)
{
    out.Reset();
    auto* socket = dtl::NewRefCounted<vyn::CNetSocketTcpUdp>();
    vynNetSocket made(socket); // frees the socket when Init fails
    if (!socket || !socket->Init(host, port, type, protocol, result, accepted)) return false;
    // The caller's handle takes its own reference before the local one goes away, so the socket
    // survives the return.
    out = made;
    return out.IsOk();
}

} // namespace

bool vynNetSocket_CreateTCP(vynNetSocket& out, const char* host, std::uint16_t port, std::int32_t type,
                            const vynNetSocket::TResultDelegate& result, const vynNetSocket::TResultDelegate& accepted)
{
    return CreateTcpUdp(out, host, port, type, vyn::CNetSocketTcpUdp::eTCP, result, accepted);
}

bool vynNetSocket_CreateUDP(vynNetSocket& out, const char* host, std::uint16_t port, std::int32_t type,
                            const vynNetSocket::TResultDelegate& result, const vynNetSocket::TResultDelegate& accepted)
{
    return CreateTcpUdp(out, host, port, type, vyn::CNetSocketTcpUdp::eUDP, result, accepted);
}

bool vynNetSocket_CreateMIX(vynNetSocket& out, const char* host, std::uint16_t port, std::int32_t type,
                            const vynNetSocket::TResultDelegate& result, const vynNetSocket::TResultDelegate& accepted)
{
    out.Reset();
    auto* socket = dtl::NewRefCounted<vyn::CNetSocketMIX>();
    // Held before Init runs, so a handle made and dropped during Init cannot take the count back
    // to zero. A null socket gives an empty handle, and the test below then stops before Init.
    vynNetSocket made(socket);
    if (!socket || !socket->Init(host, port, type, result, accepted)) return false;
    out = made;
    return out.IsOk();
}

TNetSocketFactory vynNetSocket_CreateDefault = &vynNetSocket_CreateMIX;

} // namespace qor
