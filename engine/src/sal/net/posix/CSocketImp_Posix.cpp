// TCP on non-blocking POSIX sockets polled by the run loop.
#include "sal/net/posix/CSocketImp_Posix.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sal/net/posix/CNetiPhoneBase.h"
#include "sal/net/posix/CSocketUdpImp_Posix.h"
#include "vyn/mem/memory.h"

namespace qor::sal {

namespace {

constexpr std::int32_t kConnectTimeOutMs = 5000;
constexpr std::int32_t kConnectTimeOutChecks = 20;
constexpr int kListenBacklog = 128;

int OpenStream(int family) { return CNetiPhoneBase::OpenSocket(family, SOCK_STREAM, IPPROTO_TCP); }

} // namespace

ISocketImp* ISocketImp::Create(CSocketTcp* owner) { return vyn::mem::New<CSocketImp_Posix>(owner); }

void ISocketImp::Destroy(ISocketImp* imp) { vyn::mem::Delete(static_cast<CSocketImp_Posix*>(imp)); }

CSocketImp_Posix::~CSocketImp_Posix() { CloseDescriptor(); }

bool CSocketImp_Posix::Init(int fd, std::uint16_t port, ISocket::ESocketType type,
                            const ISocket::TResultDelegate& result)
{
    End();
    mShutDownSent = mIoError = false;
    mState = eIdle;
    mRecv.End();
    mPending.clear();
    mConnectTimeOut.Set(kConnectTimeOutMs, kConnectTimeOutChecks);
    if (!mOwner->Init(port, type, result) || fd < 0) {
        if (fd >= 0) close(fd);
        End();
        return false;
    }
    if (!CNetiPhoneBase::SetSocketAsynchronous(fd, true) || !CRunLoop::GetCurrent().Add(fd, this, false)) {
        close(fd);
        return false;
    }
    mFd = fd;
    (void)CNetiPhoneBase::SetSocketNoDelay(fd, true);
    return true;
}

bool CSocketImp_Posix::CreateSocket(ISocket::ESocketType type)
{
    mIoError = false;
    // A client's descriptor is made per address, once its family is known.
    if (type != ISocket::eServer) return true;
    return Listen(mOwner->GetHostText());
}

bool CSocketImp_Posix::Listen(const vyn::HashString<vyn::CHStrMgrNS>& host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* list = nullptr;
    char port[8];
    std::snprintf(port, sizeof port, "%u", static_cast<unsigned>(mOwner->GetPort()));
    // An empty host: every address of both families, on one dual-stack
    // socket where the system has IPv6, else every IPv4 address.
    const bool any = host.IsEmpty();
    if (any) hints.ai_family = AF_INET6;
    if (getaddrinfo(any ? nullptr : host.c_str(), port, &hints, &list) != 0 || !list) {
        if (!any) return false;
        hints.ai_family = AF_INET;
        if (getaddrinfo(nullptr, port, &hints, &list) != 0 || !list) return false;
    }
    int fd = OpenStream(list->ai_family);
    if (fd >= 0 && list->ai_family == AF_INET6) {
        const int v6only = any ? 0 : 1;
        (void)setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    }
    const bool ok = fd >= 0 && bind(fd, list->ai_addr, list->ai_addrlen) == 0 && listen(fd, kListenBacklog) == 0;
    freeaddrinfo(list);
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (!ok || getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0 ||
        !CRunLoop::GetCurrent().Add(fd, this, false)) {
        if (fd >= 0) close(fd);
        return false;
    }
    mOwner->SetPort(CNetiPhoneBase::GetPortBySockAddr(reinterpret_cast<const sockaddr*>(&bound)));
    mFd = fd;
    return true;
}

bool CSocketImp_Posix::ConnectSocket(const vyn::HashString<vyn::CHStrMgrNS>& host, std::uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    char service[8];
    std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(port));
    if (host.IsEmpty() || getaddrinfo(host.c_str(), service, &hints, &list) != 0 || !list) return false;
    // Every attempt gets a fresh descriptor of the address's family.
    CloseDescriptor();
    mState = eIdle;
    mIoError = false;
    const int fd = OpenStream(list->ai_family);
    int rc = -1;
    if (fd >= 0) rc = connect(fd, list->ai_addr, list->ai_addrlen);
    freeaddrinfo(list);
    if (fd < 0) return false;
    if (rc != 0 && errno != EINPROGRESS) {
        // Refused at once (loopback answers before connect returns): the
        // attempt failed as if the run loop had heard it, and the next
        // update tries the next address.
        mFd = fd;
        mState = eFailed;
        return true;
    }
    if (!CRunLoop::GetCurrent().Add(fd, this, rc != 0)) {
        close(fd);
        return false;
    }
    mFd = fd;
    mState = rc == 0 ? eConnectedPending : eConnecting;
    mConnectTimeOut.Set(kConnectTimeOutMs, kConnectTimeOutChecks);
    return true;
}

void CSocketImp_Posix::OnWritable()
{
    mOwner->Wake();
    if (mState == eConnecting) {
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(mFd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        mState = error == 0 ? eConnectedPending : eFailed;
        CRunLoop::GetCurrent().SetWantWrite(mFd, false);
        if (mState == eFailed) CRunLoop::GetCurrent().Remove(mFd); // nothing more to hear from it
        return;
    }
    if (!FlushPending()) CloseSocket(true, ISocket::eError);
}

void CSocketImp_Posix::OnReadable()
{
    mOwner->Wake();
    if (mFd < 0 || mState == eConnecting || mState == eFailed) return;
    if (mOwner->GetType() == ISocket::eServer) {
        mAcceptWaiting = true; // accepted from Update, one per pass
        return;
    }
    const std::int32_t waiting = CNetiPhoneBase::DataToReceive(mFd);
    if (waiting < 0 || !mRecv.SpaceNeeded(waiting > 0 ? waiting : 1)) {
        CloseSocket(true, ISocket::eError);
        return;
    }
    const ssize_t got = recv(mFd, mRecv.WriteBufferPtr(), static_cast<std::size_t>(mRecv.FreeSize()), MSG_DONTWAIT);
    if (got > 0) {
        mRecv.SetWrittenData(static_cast<std::int32_t>(got));
    } else if (got == 0) {
        // The peer ended its stream: closed, so the loop stops polling it.
        CloseSocket(true, ISocket::eClosedByPeer);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        mIoError = true;
        CloseSocket(true, ISocket::eError);
    }
}

bool CSocketImp_Posix::Update()
{
    if (mFd < 0) return false;
    if (mState == eConnectedPending) {
        mOwner->SetConnectedPending();
        mState = eIdle;
        (void)CNetiPhoneBase::SetSocketNoDelay(mFd, true);
    }
    if (mState == eFailed) {
        if (!mOwner->ConnectSocket()) {
            CloseSocket(false, ISocket::eCannotConnect);
            return false;
        }
        return mFd >= 0;
    }
    if (mState == eConnecting && mConnectTimeOut.IsReached()) {
        CloseSocket(false, ISocket::eCannotConnect);
        return false;
    }
    if (!mPending.empty() && !FlushPending()) {
        mIoError = true;
        CloseSocket(false, ISocket::eError);
        return false;
    }
    return true;
}

CSocketTcp* CSocketImp_Posix::CheckNewConnection()
{
    // After a connection more may wait; after none, only the loop's next
    // report sends the listener to accept again.
    if (mFd < 0 || !mAcceptWaiting) return nullptr;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    const int fd = accept4(mFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        mAcceptWaiting = false;
        return nullptr;
    }
    CSocketTcp* socket = vyn::mem::New<CSocketTcp>();
    auto* imp = socket ? static_cast<CSocketImp_Posix*>(socket->GetImp()) : nullptr;
    if (!imp || !imp->Init(fd, mOwner->GetPort(), ISocket::eClient, ISocket::TResultDelegate())) {
        if (!imp) close(fd);
        vyn::mem::Delete(socket);
        return nullptr;
    }
    // The peer's address, as a pseudo-connection of the same peer names it.
    char text[48];
    IpPortAddressText(IpPortFromSockAddr(reinterpret_cast<const sockaddr*>(&peer)), text);
    socket->SetCurrentAddress(vyn::HashString<vyn::CHStrMgrNS>(text));
    return socket;
}

bool CSocketImp_Posix::FlushPending()
{
    while (!mPending.empty()) {
        const ssize_t sent = send(mFd, mPending.data(), mPending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
            return false;
        }
        mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::uint32_t>(sent));
    }
    CRunLoop::GetCurrent().SetWantWrite(mFd, !mPending.empty());
    return true;
}

std::int32_t CSocketImp_Posix::Send(const std::uint8_t* bytes, std::int32_t length, std::uint32_t)
{
    if (mFd < 0 || mIoError || mState == eConnecting || mState == eFailed) return 0;
    if (length == 0) return 0;
    // The first send of a frame leaves at once (a broken connection shows
    // in it); what the frame sends after it waits for the run loop's flush
    // and leaves in one write: a message per system call (and per segment,
    // the socket having no delay) cost most of a stream of small messages.
    // Bytes queued earlier go first, so a new send joins their tail.
    if (!mPending.empty() || mFlushAsked) {
        if (static_cast<std::int64_t>(mPending.size()) + length > kMaxPendingSend) return 0;
        if (!mPending.insert(mPending.end(), bytes, static_cast<std::uint32_t>(length))) return 0;
        mOwner->Wake();
        return length;
    }
    const ssize_t sent = send(mFd, bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
        mIoError = true;
        mOwner->NotifyResult(ISocket::eError);
        return -1;
    }
    if (mState == eIdle && CRunLoop::GetCurrent().AskFlush(this)) mFlushAsked = true;
    if (sent < length) {
        // The system took some: the tail waits for the descriptor to drain.
        if (!mPending.insert(mPending.end(), bytes + sent, static_cast<std::uint32_t>(length - sent))) {
            mIoError = true;
            mOwner->NotifyResult(ISocket::eError);
            return -1;
        }
        CRunLoop::GetCurrent().SetWantWrite(mFd, true);
        mOwner->Wake();
    }
    return length;
}

void CSocketImp_Posix::OnFlush()
{
    mFlushAsked = false;
    if (mFd >= 0 && !FlushPending()) CloseSocket(true, ISocket::eError);
}

void CSocketImp_Posix::CancelKeptFlush()
{
    if (!mFlushAsked) return;
    mFlushAsked = false;
    CRunLoop::GetCurrent().CancelFlush(this);
}

bool CSocketImp_Posix::ShutDown()
{
    if (mShutDownSent || mFd < 0) return false;
    // What was kept for the frame's flush goes before the end of the stream.
    if (mFlushAsked) {
        CancelKeptFlush();
        (void)FlushPending();
    }
    mShutDownSent = true;
    return shutdown(mFd, SHUT_WR) == 0;
}

void CSocketImp_Posix::CloseDescriptor()
{
    CancelKeptFlush();
    if (mFd < 0) return;
    CRunLoop::GetCurrent().Remove(mFd);
    close(mFd);
    mFd = -1;
}

void CSocketImp_Posix::CloseSocket(bool deferred, ISocket::EResult result)
{
    (void)ShutDown();
    CloseDescriptor();
    mPending.clear();
    if (deferred)
        mOwner->SetDeferredResult(result);
    else
        mOwner->NotifyResult(result);
}

void CSocketImp_Posix::End()
{
    if (mFd >= 0) CloseSocket(false, ISocket::eError);
    mState = eIdle;
}

} // namespace qor::sal
