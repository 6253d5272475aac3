// The platform network base on POSIX sockets and the resolver.
#include "sal/net/posix/CNetiPhoneBase.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sal/net/posix/IPAddress.h"

namespace qor::sal {

// Init calls not yet matched by End. The address tables are filled when it leaves 0 and freed when
// it comes back.
std::int32_t CNetiPhoneBase::mCount = 0;

namespace {

// Copies as much of text as fits with the terminator.
void CopyCut(char* buffer, std::int32_t size, const char* text)
{
    // The size must be at least 1: 0 would wrap to a huge room and overrun the buffer. The public
    // methods check this before they call. With size 4, "host" becomes "hos".
    const std::size_t room = static_cast<std::size_t>(size) - 1;
    std::size_t length = std::strlen(text);
    if (length > room) length = room;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// Appends as much of text as fits after the text already in buffer.
void AppendCut(char* buffer, std::int32_t size, const char* text)
{
    const std::size_t used = std::strlen(buffer);
    CopyCut(buffer + used, static_cast<std::int32_t>(static_cast<std::size_t>(size) - used), text);
}

// The device's host name, terminated even when the system cut it.
bool ReadHostName(char (&name)[1025])
{
    if (gethostname(name, sizeof name) != 0) return false;
    name[sizeof name - 1] = '\0';
    return true;
}

} // namespace

// Only the first call reads the addresses; later ones just count, so an address that changes in
// between is not picked up. Each call needs its own End.
bool CNetiPhoneBase::Init()
{
    if (mCount != 0) {
        ++mCount;
        return true;
    }
    InitAddresses();
    GetIPAddresses();
    GetHWAddresses();
    mCount = 1;
    return true;
}

void CNetiPhoneBase::End()
{
    // A surplus End is ignored, so the count can't go negative and the tables aren't freed twice.
    if (mCount <= 0) return;
    // The comparison sees the count before the decrement: from 2 to 1 the tables stay, from 1 to 0
    // they are freed.
    if (mCount-- == 1) FreeAddresses();
}

// Switches Nagle's algorithm off, so small writes go out at once and are not gathered. The option
// belongs to TCP, so it fails on other sockets.
bool CNetiPhoneBase::SetSocketNoDelay(int fd, bool on)
{
    const int value = on ? 1 : 0;
    return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0;
}

bool CNetiPhoneBase::SetSocketAsynchronous(int fd, bool on)
{
    int value = on ? 1 : 0;
    return ioctl(fd, FIONBIO, &value) == 0;
}

// The caller owns the descriptor and must close it. Close-on-exec keeps it out of programs the
// process starts. Failing to set address reuse is tolerated, but failing to make the socket
// non-blocking is not: CNetPingImp polls from Update, where a blocking call would stall its
// caller.
int CNetiPhoneBase::OpenSocket(int family, int type, int protocol)
{
    const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return -1;
    const int one = 1;
    (void)setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (!SetSocketAsynchronous(fd, true)) {
        close(fd);
        return -1;
    }
    return fd;
}

// On a datagram socket this is the size of the next datagram, so 0 stands for an empty queue or an
// empty datagram; CNetPingImp::ReadPing tells them apart. -1 means the query failed.
std::int32_t CNetiPhoneBase::DataToReceive(int fd)
{
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) != 0) return -1;
    return count;
}

// A name too long for the buffer is cut and still counts as success. On failure the buffer is left
// untouched.
bool CNetiPhoneBase::GetMyHostName(char* buffer, std::int32_t size)
{
    char name[1025];
    if (!buffer || size < 1 || !ReadHostName(name)) return false;
    CopyCut(buffer, size, name);
    return true;
}

// Gives the IPv4 address that the resolver has for the device's own name. This depends on the
// resolver's setup and may be a loopback address; GetAddressNameList reads the interface tables
// instead.
bool CNetiPhoneBase::GetAddressName(char* buffer, std::int32_t size)
{
    char name[1025];
    if (!buffer || size < 1 || !ReadHostName(name)) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &list) != 0 || !list) return false;
    char text[INET_ADDRSTRLEN];
    // The address is turned into text before the list is freed, since it lies inside the list.
    const bool ok = list->ai_addr && list->ai_addr->sa_family == AF_INET &&
                    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr, text,
                              sizeof text) != nullptr;
    freeaddrinfo(list);
    if (!ok) return false;
    CopyCut(buffer, size, text);
    return true;
}

bool CNetiPhoneBase::GetAddressNameList(char* buffer, std::int32_t size)
{
    if (!buffer || size < 1) return false;
    buffer[0] = '\0';
    bool first = true;
    for (std::int32_t i = 1; i < iNumAddrs && i < kMaxIPAddresses; ++i) {
        // The first empty entry ends the list, even if later ones are filled.
        if (!ip_names[i] || !ip_names[i][0]) break;
        if (!first) AppendCut(buffer, size, ";");
        AppendCut(buffer, size, ip_names[i]);
        first = false;
    }
    return true;
}

// On success the caller owns the list and must release it with freeaddrinfo. The port goes in as
// decimal text, so the resolver writes it into each returned address in network order.
bool CNetiPhoneBase::RetriveAddressList(addrinfo** out, const vyn::HashString<vyn::CHStrMgrNS>& host, int port,
                                        const addrinfo* hints)
{
    if (!out) return false;
    *out = nullptr;
    char service[8];
    std::snprintf(service, sizeof service, "%d", port);
    return getaddrinfo(host.c_str(), service, hints, out) == 0;
}

// Fills host, service or both; a null buffer or a size below 1 means that part is not wanted, and
// at least one must be.
bool CNetiPhoneBase::GetNameInfo(const addrinfo* info, char* host, std::int32_t hostSize, char* service,
                                 std::int32_t serviceSize)
{
    const bool wantHost = host && hostSize > 0;
    const bool wantService = service && serviceSize > 0;
    if (!wantHost && !wantService) return false;
    if (!info || !info->ai_addr) return false;
    int flags = 0;
    // The numeric flags give the address and port as digits, so no name lookup takes place and the
    // call doesn't wait for a server.
    if (wantHost) flags |= NI_NUMERICHOST;
    if (wantService) flags |= NI_NUMERICSERV;
    return getnameinfo(info->ai_addr, info->ai_addrlen, wantHost ? host : nullptr,
                       wantHost ? static_cast<socklen_t>(hostSize) : 0, wantService ? service : nullptr,
                       wantService ? static_cast<socklen_t>(serviceSize) : 0, flags) == 0;
}

// Writes the numeric address, not a looked-up name. inet_ntop doesn't cut: if the text doesn't fit
// it returns null and the call fails. INET_ADDRSTRLEN or INET6_ADDRSTRLEN bytes are always enough.
bool CNetiPhoneBase::GetHostNameByAddr(const sockaddr* address, char* buffer, std::int32_t size, std::uint16_t* port)
{
    if (!address || !buffer || size < 1) return false;
    const char* text = nullptr;
    if (address->sa_family == AF_INET)
        text = inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, buffer,
                         static_cast<socklen_t>(size));
    else if (address->sa_family == AF_INET6)
        text = inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, buffer,
                         static_cast<socklen_t>(size));
    // Also reached with an address family that is neither IPv4 nor IPv6. The port is written only
    // on success.
    if (!text) return false;
    if (port) *port = GetPortBySockAddr(address);
    return true;
}

// Socket addresses hold the port in network order: the bytes 0x1F 0x90 come back as 8080. A null
// address or another family gives 0.
std::uint16_t CNetiPhoneBase::GetPortBySockAddr(const sockaddr* address)
{
    if (!address) return 0;
    if (address->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port);
    if (address->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(address)->sin6_port);
    return 0;
}

// Returns string literals, so the caller must not free them and they stay valid.
const char* CNetiPhoneBase::GetErrorMsg(int error)
{
    // Keyed by name: the numbers differ between platforms. The texts are
    // kept as the tools that read these logs know them.
    switch (error) {
    case EINTR: return "Its execution was interrupted by a signal.";
    case EBADF: return "socket is not a valid descriptor.";
    case EACCES: return "The destination address is a broadcast address and the socket option SO_BROADCAST is not set.";
    case EFAULT: return "The address parameter specifies an area outside the process address space.";
    case ENODEV: return "Operation not supported by device";
    case EINVAL:
        return "An invalid argument was detected (e.g., address_len is not valid for the address family, the "
               "specified address family is invalid).";
    // On Linux EWOULDBLOCK is the same number, so it is covered here and a case of its own would
    // not compile.
    case EAGAIN: return "Resource temporarily unavailable";
    case EINPROGRESS:
        return "The socket is non-blocking and the connection cannot be completed immediately.  It is possible to "
               "select(2) for completion by selecting the socket for writing.";
    case EALREADY: return "The socket is non-blocking and a previous connection attempt has not yet been completed.";
    case ENOTSOCK: return "socket is not a file descriptor for a socket.";
    case EPROTOTYPE: return "address has a different type than the socket that is bound to the specified peer address.";
    case EAFNOSUPPORT: return "Addresses in the specified address family cannot be used with this socket.";
    case EADDRINUSE: return "The address is already in use.";
    case EADDRNOTAVAIL: return "The specified address is not available on this machine.";
    case ENETDOWN: return "The local network interface is not functioning.";
    case ENETUNREACH: return "The network isn't reachable from this host.";
    case ENOBUFS: return "The system call was unable to allocate a needed memory buffer.";
    case EISCONN: return "The socket is already connected.";
    case ETIMEDOUT: return "Connection establishment timed out without establish-ing establishing ing a connection.";
    case ECONNREFUSED:
        return "The attempt to connect was ignored (because the target is not listening for connections) or "
               "explicitly rejected.";
    case EHOSTUNREACH: return "The target host cannot be reached (e.g., down, discon-nected). disconnected).";
    case EOPNOTSUPP: return "Because socket is listening, no connection is allowed.";
    default: return "Unknown Socket Error";
    }
}

// Must directly follow the failed call, before anything else can change errno. Reading clears it,
// so a second call returns "Unknown Socket Error".
const char* CNetiPhoneBase::GetLastErrorStr()
{
    const char* text = GetErrorMsg(errno);
    errno = 0;
    return text;
}

// Expects h_errno values, as set by the gethostbyname family. The EAI codes that getaddrinfo
// returns are a different set and must not be passed here.
const char* GetResolverErrorStr(int value)
{
    switch (value) {
    case HOST_NOT_FOUND: return "No such host is known.";
    case TRY_AGAIN:
        return "This is usually a temporary error and means that the local server did not receive a response from "
               "an authori-tative authoritative tative server.  A retry at some later time may succeed.";
    case NO_RECOVERY: return "Some unexpected server failure was encountered.  This is a non-recoverable error.";
    case NO_DATA:
        return "The requested name is valid but does not have an IP address; this is not a temporary error.  This "
               "means that the name is known to the name server but there is no address associated with this "
               "name.  Another type of request to the name server using this domain name will result in an "
               "answer; for example, a mail-forwarder may be registered for this domain.";
    default: return "Unknown Socket Error";
    }
}

// Unlike GetLastErrorStr this leaves the error in place, so repeated calls give the same text.
const char* CNetiPhoneBase::GetLast_h_ErrorStr() { return GetResolverErrorStr(h_errno); }

const char* CNetiPhoneBase::GetSocketTypeStr(int) { return "*** Unknown Socket Type ***"; }

// The keys are the IP protocol numbers, the same as in IPPROTO_ICMP (1), IPPROTO_TCP (6) and
// IPPROTO_UDP (17).
const char* CNetiPhoneBase::GetProtocolStr(int protocol)
{
    switch (protocol) {
    case 0: return "dummy for IP";
    case 1: return "control message protocol";
    case 2: return "group management protocol";
    case 3: return "gateway^2 (deprecated)";
    case 6: return "tcp";
    case 12: return "pup";
    case 17: return "user datagram protocol";
    case 22: return "xns idp";
    case 77: return "UNOFFICIAL net disk proto";
    default: return "*** Unknown Protocol ***";
    }
}

const char* CNetiPhoneBase::GetCFStreamErrorStr(const TCFStreamError& error)
{
    // A code has meaning only within its domain, so the domain is tested before the number is
    // looked up. Errors of other domains get the general text.
    if (error.domain == kCFStreamErrorDomainNetServices)
        return GetCFStreamErrorStr_kCFStreamErrorDomainNetServices(error);
    return "Unknown Error";
}

const char* CNetiPhoneBase::GetCFStreamErrorStr_MacOSStatus(const TCFStreamError&)
{
    return "Mac OS Status Error: Unknown Error";
}

// Looks only at the number and takes the domain for granted, so callers must test that first, as
// GetCFStreamErrorStr does.
const char* GetCFStreamErrorStr_kCFStreamErrorDomainNetServices(const TCFStreamError& error)
{
    switch (error.error) {
    case -72000: return "CFStreamErrorDomainNetServices: \"An error of unknown type has occured.\"";
    case -72001:
        return "CFStreamErrorDomainNetServices: \"The given registration has had a name collision.  Registration "
               "should be cancelled and should try again probably with a different name.\"";
    case -72002: return "CFStreamErrorDomainNetServices: \"Error not found: Not used\"";
    case -72003:
        return "CFStreamErrorDomainNetServices: \"There is already a register, resolve, browse, or monitor in "
               "progress on the given object.\"";
    case -72004: return "CFStreamErrorDomainNetServices: \"Bad Argument: Not used\"";
    case -72005:
        return "CFStreamErrorDomainNetServices: \"The register, resolve, or browse on the object has been "
               "cancelled.\"";
    case -72006:
        return "CFStreamErrorDomainNetServices: \"The given CFNetServiceBrowser or CFNetServiceMonitor has already "
               "been invalidated and can no longer be used.\"";
    case -72007:
        return "CFStreamErrorDomainNetServices: \"The given CFNetServiceResolveWithTimeout has hit the timeout "
               "before a successful resolve.\"";
    default: return "CFStreamErrorDomainNetServices: Unknown Error";
    }
}

} // namespace qor::sal
