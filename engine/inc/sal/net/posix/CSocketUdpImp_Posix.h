#pragma once
// The platform UDP socket on POSIX: one non-blocking datagram socket on the
// run loop whose callback only queues what arrives; the owner drains the
// queue in its update.
//
// Small datagrams wait in an outbox and leave together, with one system
// call, when the owner flushes or when the run loop flushes (at each
// frame's end, and before each pump); datagrams are read many per system
// call.
//
// A datagram that is empty or longer than kUdpMaxDatagram is dropped: it
// never closes the socket, which a listener shares with all its peers. The
// queue holds at most kUdpMaxQueued datagrams; later ones are dropped until
// the owner reads.

#include <sys/socket.h>

#include <cstdint>

#include "sal/net/posix/CRunLoop.h"
#include "sal/net/socket/CUdpBuffers.h"
#include "sal/net/socket/ISocketUdpImp.h"

namespace qor::sal {

inline constexpr std::int32_t kUdpMaxDatagram = 65000;

// Between socket addresses and peer records (an IPv4-mapped IPv6 address
// is the IPv4 peer).
TSocketIpPort IpPortFromSockAddr(const sockaddr* address);
// The address for a socket of family (AF_INET or AF_INET6); its length, or
// 0 when the peer cannot be reached from that family.
std::uint32_t SockAddrFromIpPort(const TSocketIpPort& peer, int family, sockaddr_storage* out);

class CSocketUdpImp_Posix final : public ISocketUdpImp, public IRunLoopSource {
public:
    explicit CSocketUdpImp_Posix(CSocketUdp* owner) : mOwner(owner) {}
    ~CSocketUdpImp_Posix() override;

    void End() override;
    bool CreateSocket(ISocket::ESocketType type) override;
    bool Update() override { return mFd >= 0; }
    bool IsSocketOk() override { return mFd >= 0; }
    std::int32_t SendTo(const std::uint8_t* bytes, std::int32_t length, const TSocketIpPort* to) override;
    void Flush() override { SendKept(false); }
    bool ReceiveFrom(ISocketUdpMsg* msg, TSocketIpPort* address) override;
    TSocketIpPort GetIp_Port(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port) override;
    void CloseSocket(bool deferred, ISocket::EResult result) override;

    void OnReadable() override;
    void OnWritable() override {}
    void OnFlush() override;

    std::uint32_t Queued() const { return mQueue.Count(); }
    // The port the socket is bound to (host order); 0 while closed.
    std::uint16_t LocalPort() const;

    // Datagrams up to this size wait in the outbox (a reliable piece, an
    // acknowledgement, a control frame); larger ones go at once.
    static constexpr std::int32_t kOutboxDatagram = kUdpHeaderSize + kUdpPieceSize;
    static constexpr int kOutboxSize = 64;

private:
    // Sends the outbox: one system call for many datagrams. A broken
    // socket is reported at once, or at the owner's next update when the
    // run loop flushes.
    void SendKept(bool fromRunLoop = false);
    // A failed send: EAGAIN drops the datagram (its resend covers it), a
    // refusal concerns that peer only; anything else is reported.
    std::int32_t SendFailed(int error);

    CSocketUdp* mOwner;
    int mFd = -1;
    int mFamily = 0;
    CNetRecvBufferUdp mQueue;
    int mKept = 0;
    bool mFlushAsked = false; // of the run loop
    struct TKept {
        sockaddr_storage mTo;
        socklen_t mToLength;
        std::int32_t mLength;
        std::uint8_t mBytes[kOutboxDatagram];
    };
    TKept mOutbox[kOutboxSize];
};

} // namespace qor::sal
