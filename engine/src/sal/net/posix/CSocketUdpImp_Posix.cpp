// UDP on a non-blocking POSIX socket polled by the run loop.
#include "sal/net/posix/CSocketUdpImp_Posix.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sal/net/posix/CNetiPhoneBase.h"
#include "sal/net/socket/CSocketUdp.h"
#include "vyn/mem/memory.h"

namespace qor::sal {

namespace {

// Datagrams read per callback: the loop is level-triggered, so the rest
// waits for the next pump instead of starving the frame.
constexpr int kReadsPerCallback = 64;

int OpenDatagram(int family) { return CNetiPhoneBase::OpenSocket(family, SOCK_DGRAM, IPPROTO_UDP); }

} // namespace

TSocketIpPort IpPortFromSockAddr(const sockaddr* address)
{
    TSocketIpPort peer;
    if (!address) return peer;
    if (address->sa_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(address);
        peer.mFamily = 4;
        std::memset(peer.mAddress, 0, sizeof peer.mAddress);
        std::memcpy(peer.mAddress, &in->sin_addr, 4);
        std::memcpy(&peer.mIp4, &in->sin_addr, 4);
        peer.mPort = in->sin_port;
    } else if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            peer.mFamily = 4;
            std::memset(peer.mAddress, 0, sizeof peer.mAddress);
            std::memcpy(peer.mAddress, in6->sin6_addr.s6_addr + 12, 4);
            std::memcpy(&peer.mIp4, in6->sin6_addr.s6_addr + 12, 4);
        } else {
            peer.mFamily = 6;
            std::memcpy(peer.mAddress, in6->sin6_addr.s6_addr, 16);
        }
        peer.mPort = in6->sin6_port;
    }
    return peer;
}

std::uint32_t SockAddrFromIpPort(const TSocketIpPort& peer, int family, sockaddr_storage* out)
{
    std::memset(out, 0, sizeof *out);
    if (peer.mFamily == 4 && family == AF_INET) {
        auto* in = reinterpret_cast<sockaddr_in*>(out);
        in->sin_family = AF_INET;
        in->sin_port = peer.mPort;
        std::memcpy(&in->sin_addr, &peer.mIp4, 4);
        return sizeof(sockaddr_in);
    }
    if (family == AF_INET6 && (peer.mFamily == 4 || peer.mFamily == 6)) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(out);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = peer.mPort;
        if (peer.mFamily == 6) {
            std::memcpy(in6->sin6_addr.s6_addr, peer.mAddress, 16);
        } else {
            in6->sin6_addr.s6_addr[10] = 0xFF;
            in6->sin6_addr.s6_addr[11] = 0xFF;
            std::memcpy(in6->sin6_addr.s6_addr + 12, &peer.mIp4, 4);
        }
        return sizeof(sockaddr_in6);
    }
    return 0;
}

ISocketUdpImp* ISocketUdpImp::Create(CSocketUdp* owner) { return vyn::mem::New<CSocketUdpImp_Posix>(owner); }

void ISocketUdpImp::Destroy(ISocketUdpImp* imp) { vyn::mem::Delete(static_cast<CSocketUdpImp_Posix*>(imp)); }

CSocketUdpImp_Posix::~CSocketUdpImp_Posix()
{
    if (mFd >= 0) CloseSocket(false, ISocket::eError);
    mQueue.ClearAllMsgs();
}

void CSocketUdpImp_Posix::End()
{
    if (mFd >= 0) CloseSocket(false, ISocket::eError);
}

bool CSocketUdpImp_Posix::CreateSocket(ISocket::ESocketType type)
{
    if (mFd >= 0) return false;
    sockaddr_storage local{};
    socklen_t length = 0;
    const vyn::HashString<vyn::CHStrMgrNS>& host = mOwner->GetHostText();
    const std::uint16_t port = type == ISocket::eServer ? mOwner->GetPort() : 0;
    if (type == ISocket::eServer && !host.IsEmpty()) {
        // The local address the host text names, and nothing else.
        addrinfo hints{};
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_flags = AI_PASSIVE;
        addrinfo* list = nullptr;
        char service[8];
        std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
        if (getaddrinfo(host.c_str(), service, &hints, &list) != 0 || !list) return false;
        std::memcpy(&local, list->ai_addr, list->ai_addrlen);
        length = list->ai_addrlen;
        mFamily = list->ai_family;
        freeaddrinfo(list);
    } else {
        // Every address of both families on one socket where the system
        // has IPv6; IPv4 only otherwise.
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&local);
        in6->sin6_family = AF_INET6;
        in6->sin6_addr = in6addr_any;
        in6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        mFamily = AF_INET6;
    }
    int fd = OpenDatagram(mFamily);
    if (fd < 0 && mFamily == AF_INET6 && (type != ISocket::eServer || host.IsEmpty())) {
        std::memset(&local, 0, sizeof local);
        auto* in = reinterpret_cast<sockaddr_in*>(&local);
        in->sin_family = AF_INET;
        in->sin_addr.s_addr = htonl(INADDR_ANY);
        in->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        mFamily = AF_INET;
        fd = OpenDatagram(mFamily);
    }
    if (fd < 0) return false;
    if (mFamily == AF_INET6) {
        const int v6only = (type == ISocket::eServer && !host.IsEmpty()) ? 1 : 0;
        (void)setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0 ||
        !CRunLoop::GetCurrent().Add(fd, this, false)) {
        close(fd);
        return false;
    }
    if (type == ISocket::eServer)
        mOwner->SetPort(CNetiPhoneBase::GetPortBySockAddr(reinterpret_cast<const sockaddr*>(&bound)));
    mFd = fd;
    return true;
}

void CSocketUdpImp_Posix::OnReadable()
{
    static std::uint8_t sBuffer[kUdpMaxDatagram + 1];
    for (int i = 0; i < kReadsPerCallback && mFd >= 0; ++i) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got =
            recvfrom(mFd, sBuffer, sizeof sBuffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            // An error queued by an earlier send (a peer's port closed) is
            // that peer's, not this shared socket's: read on.
            if (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH) continue;
            CloseSocket(true, ISocket::eError);
            return;
        }
        // Empty, too long (cut by the read) or shorter than a header: no
        // frame, dropped.
        if (got < kUdpHeaderSize || got > kUdpMaxDatagram) continue;
        if (mQueue.Count() >= kUdpMaxQueued) continue;
        const ISocketUdpMsg msg = ISocketUdpMsg::Make(sBuffer, static_cast<std::int32_t>(got),
                                                      IpPortFromSockAddr(reinterpret_cast<const sockaddr*>(&from)));
        if (msg.IsOk()) (void)mQueue.Add(msg);
    }
}

std::int32_t CSocketUdpImp_Posix::SendTo(const std::uint8_t* bytes, std::int32_t length, const TSocketIpPort* to)
{
    if (mFd < 0 || !bytes || length < 0 || !to) return -1;
    sockaddr_storage address;
    const std::uint32_t addressLength = SockAddrFromIpPort(*to, mFamily, &address);
    if (!addressLength) return -1; // a peer this socket's family cannot reach
    const ssize_t sent = sendto(mFd, bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(&address), addressLength);
    if (sent == length) return length;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // A refusal queued by an earlier datagram concerns that peer only.
    if (sent < 0 && (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH)) return -1;
    mOwner->NotifyResult(ISocket::eError);
    return -1;
}

std::uint16_t CSocketUdpImp_Posix::LocalPort() const
{
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (mFd < 0 || getsockname(mFd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
    return CNetiPhoneBase::GetPortBySockAddr(reinterpret_cast<const sockaddr*>(&bound));
}

bool CSocketUdpImp_Posix::ReceiveFrom(ISocketUdpMsg* msg, TSocketIpPort* address)
{
    if (address) *address = TSocketIpPort();
    ISocketUdpMsg popped;
    const bool got = mQueue.ReceiveFrom(&popped);
    if (msg) *msg = popped;
    return got;
}

TSocketIpPort CSocketUdpImp_Posix::GetIp_Port(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port)
{
    if (host.IsEmpty()) return TSocketIpPort();
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return TSocketIpPort();
    TSocketIpPort peer = IpPortFromSockAddr(list->ai_addr);
    freeaddrinfo(list);
    if (peer.IsValid()) peer.mPort = htons(port);
    return peer;
}

void CSocketUdpImp_Posix::CloseSocket(bool deferred, ISocket::EResult result)
{
    if (mFd >= 0) {
        CRunLoop::GetCurrent().Remove(mFd);
        close(mFd);
        mFd = -1;
    }
    if (deferred)
        mOwner->SetDeferredResult(result);
    else
        mOwner->NotifyResult(result);
}

} // namespace qor::sal
