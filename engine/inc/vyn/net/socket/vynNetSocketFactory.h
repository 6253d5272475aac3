#pragma once
// The engine socket factories. Each empties `out`, makes a socket and
// starts it: a talker (type 1) to `host` (one name, or several joined by
// ";") and `port`, or a listening socket (type 0) on the local address
// `host` and `port` (0: the system chooses). `accepted` is given to the
// sockets a listening socket accepts. True with `out` holding the only
// reference, or false with `out` empty and nothing reported.

#include <cstdint>

#include "vyn/net/vynNetSocket.h"

namespace qor {

using TNetSocketFactory = bool (*)(vynNetSocket& out, const char* host, std::uint16_t port, std::int32_t type,
                                   const vynNetSocket::TResultDelegate& result,
                                   const vynNetSocket::TResultDelegate& accepted);

// One TCP platform socket.
[[nodiscard]] bool vynNetSocket_CreateTCP(vynNetSocket& out, const char* host, std::uint16_t port, std::int32_t type,
                                          const vynNetSocket::TResultDelegate& result,
                                          const vynNetSocket::TResultDelegate& accepted);
// One UDP pseudo-connection (talker) or UDP listener.
[[nodiscard]] bool vynNetSocket_CreateUDP(vynNetSocket& out, const char* host, std::uint16_t port, std::int32_t type,
                                          const vynNetSocket::TResultDelegate& result,
                                          const vynNetSocket::TResultDelegate& accepted);

// The combined TCP and UDP socket (socket/CNetSocketMIX.h).
[[nodiscard]] bool vynNetSocket_CreateMIX(vynNetSocket& out, const char* host, std::uint16_t port, std::int32_t type,
                                          const vynNetSocket::TResultDelegate& result,
                                          const vynNetSocket::TResultDelegate& accepted);
// What talkers and listeners create their sockets with: the combined socket
// unless a test puts another factory.
extern TNetSocketFactory vynNetSocket_CreateDefault;

} // namespace qor
