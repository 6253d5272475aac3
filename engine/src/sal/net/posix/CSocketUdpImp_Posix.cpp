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
constexpr int kReadsPerCall = 64;

int OpenDatagram(int family) { return CNetiPhoneBase::OpenSocket(family, SOCK_DGRAM, IPPROTO_UDP); }

// The slots of the reads: several datagrams per system call, each slot as
// large as the biggest datagram read (one byte more shows a longer one).
// They are laid out once: a read changes only the address length of each
// slot it fills (and its outputs), which is set back after the read, so a
// callback that finds one datagram does not lay out every slot again.
struct TReadSlots {
    std::uint8_t mBuffers[kReadsPerCall][kUdpMaxDatagram + 1];
    sockaddr_storage mFrom[kReadsPerCall];
    iovec mParts[kReadsPerCall];
    mmsghdr mMessages[kReadsPerCall];

    TReadSlots()
    {
        for (int i = 0; i < kReadsPerCall; ++i) {
            mParts[i].iov_base = mBuffers[i];
            mParts[i].iov_len = sizeof mBuffers[i];
            mMessages[i] = mmsghdr{};
            mMessages[i].msg_hdr.msg_name = &mFrom[i];
            mMessages[i].msg_hdr.msg_iov = &mParts[i];
            mMessages[i].msg_hdr.msg_iovlen = 1;
        }
        ResetAddressLengths(kReadsPerCall);
    }
    void ResetAddressLengths(int count)
    {
        for (int i = 0; i < count; ++i) mMessages[i].msg_hdr.msg_namelen = sizeof mFrom[i];
    }
};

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
    static TReadSlots sSlots;
    mmsghdr* const messages = sSlots.mMessages;
    for (int read = 0; read < kReadsPerCallback && mFd >= 0;) {
        const int want = kReadsPerCallback - read < kReadsPerCall ? kReadsPerCallback - read : kReadsPerCall;
        const int got = recvmmsg(mFd, messages, static_cast<unsigned int>(want), MSG_DONTWAIT, nullptr);
        // A failed read may have written a slot before it failed.
        sSlots.ResetAddressLengths(got < 0 ? 1 : got);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            // An error queued by an earlier send (a peer's port closed) is
            // that peer's, not this shared socket's: read on.
            if (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH) {
                ++read;
                continue;
            }
            CloseSocket(true, ISocket::eError);
            return;
        }
        for (int i = 0; i < got; ++i) {
            const auto length = static_cast<std::int64_t>(messages[i].msg_len);
            // Empty, too long (cut by the read) or shorter than a header: no
            // frame, dropped.
            if (length < kUdpHeaderSize || length > kUdpMaxDatagram) continue;
            if (mQueue.Count() >= kUdpMaxQueued) continue;
            const ISocketUdpMsg msg =
                ISocketUdpMsg::Make(sSlots.mBuffers[i], static_cast<std::int32_t>(length),
                                    IpPortFromSockAddr(reinterpret_cast<const sockaddr*>(&sSlots.mFrom[i])));
            if (msg.IsOk()) (void)mQueue.Add(msg);
        }
        read += got > 0 ? got : 1;
        if (got < want) return; // drained
    }
}

std::int32_t CSocketUdpImp_Posix::SendTo(const std::uint8_t* bytes, std::int32_t length, const TSocketIpPort* to)
{
    if (mFd < 0 || !bytes || length < 0 || !to) return -1;
    bool keep = length <= kOutboxDatagram;
    if (!keep || mKept == kOutboxSize) SendKept(); // in order, before this one
    if (keep && !mFlushAsked) keep = mFlushAsked = CRunLoop::GetCurrent().AskFlush(this);
    sockaddr_storage single;
    TKept* kept = keep ? &mOutbox[mKept] : nullptr;
    sockaddr_storage* address = kept ? &kept->mTo : &single;
    const std::uint32_t addressLength = SockAddrFromIpPort(*to, mFamily, address);
    if (!addressLength) return -1; // a peer this socket's family cannot reach
    if (kept) {
        kept->mToLength = addressLength;
        kept->mLength = length;
        std::memcpy(kept->mBytes, bytes, static_cast<std::size_t>(length));
        ++mKept;
        return length;
    }
    const ssize_t sent = sendto(mFd, bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT,
                                reinterpret_cast<const sockaddr*>(address), addressLength);
    if (sent == length) return length;
    return SendFailed(sent < 0 ? errno : EMSGSIZE);
}

std::int32_t CSocketUdpImp_Posix::SendFailed(int error)
{
    if (error == EAGAIN || error == EWOULDBLOCK) return 0;
    // A refusal queued by an earlier datagram concerns that peer only.
    if (error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH) return -1;
    mOwner->NotifyResult(ISocket::eError);
    return -1;
}

void CSocketUdpImp_Posix::OnFlush()
{
    mFlushAsked = false;
    SendKept(true);
}

void CSocketUdpImp_Posix::SendKept(bool fromRunLoop)
{
    const int count = mKept;
    mKept = 0;
    if (mFd < 0 || count == 0) return;
    iovec parts[kOutboxSize];
    mmsghdr messages[kOutboxSize];
    for (int i = 0; i < count; ++i) {
        TKept& k = mOutbox[i];
        parts[i].iov_base = k.mBytes;
        parts[i].iov_len = static_cast<std::size_t>(k.mLength);
        messages[i] = mmsghdr{};
        messages[i].msg_hdr.msg_name = &k.mTo;
        messages[i].msg_hdr.msg_namelen = k.mToLength;
        messages[i].msg_hdr.msg_iov = &parts[i];
        messages[i].msg_hdr.msg_iovlen = 1;
    }
    for (int at = 0; at < count && mFd >= 0;) {
        const int sent =
            sendmmsg(mFd, messages + at, static_cast<unsigned int>(count - at), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            at += sent;
            continue;
        }
        // The datagram at `at` failed as a single send would have.
        const int error = sent < 0 ? errno : EAGAIN;
        if (error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH) {
            ++at; // that peer's: the others still go
            continue;
        }
        // A full socket drops the rest (their resends cover them); a broken
        // one is reported, from the owner's next update when the run loop
        // sent.
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) return;
        if (fromRunLoop)
            mOwner->SetDeferredResult(ISocket::eError);
        else
            mOwner->NotifyResult(ISocket::eError);
        return;
    }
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
    SendKept(); // what was sent before the close still leaves
    if (mFlushAsked) CRunLoop::GetCurrent().CancelFlush(this);
    mFlushAsked = false;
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
