#pragma once
// The platform UDP socket as the datagram layer uses it. Its owner (a
// listener or a talker, CSocketUdp.h) gives the port and the host text to
// bind, and hears the results: at once, or at its next update when they
// arise inside a run-loop callback.

#include <cstdint>

#include "sal/net/socket/ISocket.h"
#include "sal/net/socket/UdpFrame.h"

namespace qor::sal {

class CSocketUdp;

class ISocketUdpImp {
public:
    // The platform's socket for owner; null without memory.
    static ISocketUdpImp* Create(CSocketUdp* owner);
    static void Destroy(ISocketUdpImp* imp);

    virtual ~ISocketUdpImp() = default;
    // Closes an open socket with result 3.
    virtual void End() = 0;
    // Type 0: bound to the owner's host text and port (the chosen port
    // written back); type 1: bound to port 0. False when it cannot be made.
    virtual bool CreateSocket(ISocket::ESocketType type) = 0;
    // True while the descriptor is open.
    virtual bool Update() = 0;
    virtual bool IsSocketOk() = 0;
    // Sends one datagram: length, 0 when the socket would block, -1 on
    // failure (result 3 reported at once unless the socket was closed).
    virtual std::int32_t SendTo(const std::uint8_t* bytes, std::int32_t length, const TSocketIpPort* to) = 0;
    // Small datagrams may wait in an outbox so that several leave with one
    // system call, in order: at Flush, at the run loop's flush (the shell's
    // at each frame's end) or next pump, or when a larger one follows. A
    // kept datagram counts as sent; a failure is reported when it leaves.
    // Owners leave their sends to the run loop's flush: a frame's
    // acknowledgements and the answers its application sent leave together.
    virtual void Flush() {}
    // Pops the oldest received datagram; false, msg empty, when none. The
    // address is set to none (the source travels in the message).
    virtual bool ReceiveFrom(ISocketUdpMsg* msg, TSocketIpPort* address) = 0;
    // The first address host resolves to with port; none when it does not.
    virtual TSocketIpPort GetIp_Port(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port) = 0;
    virtual void CloseSocket(bool deferred, ISocket::EResult result) = 0;
    virtual void SetDrawTraza(std::uint8_t sent, std::uint8_t received)
    {
        mTrazaSent = sent;
        mTrazaReceived = received;
    }

protected:
    std::uint8_t mTrazaSent = 255;
    std::uint8_t mTrazaReceived = 255;
};

} // namespace qor::sal
