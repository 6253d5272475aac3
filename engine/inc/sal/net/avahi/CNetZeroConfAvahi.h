#pragma once
// The discovery back end over the system's Avahi daemon: services are
// announced on, and browsed from, the local network (never on loopback,
// which the daemon ignores). Each reference holds its own client
// connection, whose sockets and timers it gathers behind one epoll
// descriptor for the run loop. A registered service's host is the machine's
// own name (the daemon refuses address texts as host names); a resolve
// answers the addresses it found, joined with ";". Without a daemon every
// operation fails at once with kZeroConfServiceNotRunning.

#include <cstdint>

#include "sal/net/zeroconf/INetZeroConfBackEnd.h"

namespace qor::sal {

class CNetZeroConfAvahi final : public INetZeroConfBackEnd {
public:
    std::int32_t Register(INetZeroConfRef** out, const char* name, const char* type, const char* domain,
                          const char* host, std::uint16_t portNetOrder, std::uint16_t txtLength,
                          const std::uint8_t* txt) override;
    std::int32_t UpdateRecord(INetZeroConfRef* registration, std::uint16_t txtLength, const std::uint8_t* txt) override;
    std::int32_t Browse(INetZeroConfRef** out, const char* type, const char* domain,
                        INetZeroConfReplies* replies) override;
    std::int32_t Resolve(INetZeroConfRef** out, const char* name, const char* type, const char* domain,
                         INetZeroConfReplies* replies) override;

    // Whether a daemon answers a client now.
    static bool IsDaemonRunning();
};

} // namespace qor::sal
