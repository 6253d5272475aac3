// The Linux reachability watch: route notifications on the run loop, links
// read from the interface list and the kernel's route tables.
#include "sal/net/posix/CNetReachability_Posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "res/CResLock.h"

namespace qor::sal {

namespace {

using ENet = CNetReachability;

// Ports are left out on purpose: the socket's own address carries one that the interface list does
// not. A null a is allowed, since an interface may have no address.
bool SameAddress(const sockaddr* a, const sockaddr_storage& b)
{
    if (!a || a->sa_family != b.ss_family) return false;
    if (a->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(&b)->sin_addr.s_addr;
    if (a->sa_family == AF_INET6)
        return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr,
                           &reinterpret_cast<const sockaddr_in6*>(&b)->sin6_addr, sizeof(in6_addr)) == 0;
    return false;
}

bool SysFileExists(const char* name, const char* leaf)
{
    char path[128];
    // A result as large as the buffer means the path was cut, and a cut path could name some other
    // file.
    if (std::snprintf(path, sizeof path, "/sys/class/net/%s/%s", name, leaf) >= static_cast<int>(sizeof path))
        return false;
    return access(path, F_OK) == 0;
}

// Either entry is enough, as a driver may offer only one of them.
bool IsWireless(const char* name) { return SysFileExists(name, "wireless") || SysFileExists(name, "phy80211"); }

bool IsEthernet(const char* name)
{
    char path[128];
    if (std::snprintf(path, sizeof path, "/sys/class/net/%s/type", name) >= static_cast<int>(sizeof path)) return false;
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    int type = -1;
    const bool read = std::fscanf(f, "%d", &type) == 1;
    std::fclose(f);
    return read && type == 1; // ARPHRD_ETHER
}

// The link an interface gives, from its flags and kind.
std::int32_t Classify(const char* name, unsigned flags)
{
    // Both flags are needed: up is the administrator's setting, running means that the link works.
    // Flags of 0, which FlagsOf gives for an unknown name, therefore end here as not reachable.
    if ((flags & (IFF_UP | IFF_RUNNING)) != (IFF_UP | IFF_RUNNING)) return ENet::ePlatform_NotReachable;
    // Lets a host that resolves to this machine count as reachable. MeasureSystem leaves loopback
    // out before it classifies the other links.
    if (flags & IFF_LOOPBACK) return ENet::ePlatform_ReachableViaWiFi;
    // Wired Ethernet is reported as Wi-Fi too; what remains, such as a point-to-point link, counts
    // as WWAN.
    return IsWireless(name) || IsEthernet(name) ? ENet::ePlatform_ReachableViaWiFi : ENet::ePlatform_ReachableViaWWAN;
}

unsigned FlagsOf(const ifaddrs* list, const char* name)
{
    // The list holds an entry for each address, so a name can occur several times; the flags
    // belong to the interface, and the first hit will do.
    for (const ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_name && std::strcmp(a->ifa_name, name) == 0) return a->ifa_flags;
    return 0;
}

// Better of two links: via Wi-Fi, then via WWAN, then not reachable.
std::int32_t Better(std::int32_t a, std::int32_t b)
{
    // Ranks explicitly, so the numeric values of the enum don't matter. On a tie a is kept, and an
    // unknown status ranks as not reachable.
    auto rank = [](std::int32_t s) {
        return s == ENet::ePlatform_ReachableViaWiFi ? 2 : s == ENet::ePlatform_ReachableViaWWAN ? 1 : 0;
    };
    return rank(b) > rank(a) ? b : a;
}

// The interfaces of usable default routes, in the kernel's route tables.
template <class F> void ForEachDefaultRoute(F&& visit)
{
    char line[512];
    if (FILE* f = std::fopen("/proc/net/route", "r")) {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        while (std::fgets(line, sizeof line, f)) {
            char name[IFNAMSIZ + 1];
            // Destination and mask start at 1, so neither passes for a default route unless it was
            // really read.
            unsigned destination = 1, gateway = 0, flags = 0, refs = 0, use = 0, metric = 0, mask = 1;
            if (std::sscanf(line, "%16s %x %x %x %u %u %u %x", name, &destination, &gateway, &flags, &refs, &use,
                            &metric, &mask) == 8 &&
                destination == 0 && mask == 0 && (flags & RTF_UP) && !(flags & RTF_REJECT))
                visit(name);
        }
        std::fclose(f);
    }
    if (FILE* f = std::fopen("/proc/net/ipv6_route", "r")) {
        // destination length source length next-hop metric refs use flags iface
        while (std::fgets(line, sizeof line, f)) {
            char destination[33], source[33], hop[33], name[IFNAMSIZ + 1];
            unsigned length = 1, sourceLength = 0, metric = 0, refs = 0, use = 0, flags = 0;
            // The same test for IPv6: prefix length 0 and an address of 32 zero digits. The widths
            // in the format leave one byte for the terminator in each array.
            if (std::sscanf(line, "%32s %x %32s %x %32s %x %x %x %x %16s", destination, &length, source, &sourceLength,
                            hop, &metric, &refs, &use, &flags, name) == 10 &&
                length == 0 && std::strspn(destination, "0") == 32 && (flags & RTF_UP) && !(flags & RTF_REJECT))
                visit(name);
        }
        std::fclose(f);
    }
}

// The link the route to `host` leaves by; connecting a datagram socket
// picks the route without sending anything.
std::int32_t MeasureHost(const char* host, const ifaddrs* list)
{
    // Only the first address found is tried. The lookup is synchronous, so the measurement ends
    // only after the resolver has answered.
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, "9", &hints, &found) != 0 || !found) return ENet::ePlatform_NotReachable;
    std::int32_t status = ENet::ePlatform_NotReachable;
    const int fd = socket(found->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    if (fd >= 0 && connect(fd, found->ai_addr, found->ai_addrlen) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
        // The kernel has given the socket the source address of the chosen route; the interface
        // that owns this address is the link in use.
        for (const ifaddrs* a = list; a; a = a->ifa_next)
            if (a->ifa_name && SameAddress(a->ifa_addr, local)) {
                status = Classify(a->ifa_name, a->ifa_flags);
                break;
            }
    }
    if (fd >= 0) close(fd);
    freeaddrinfo(found);
    return status;
}

} // namespace

CPosixReachabilityWatch::~CPosixReachabilityWatch() { Stop(); }

// Null clears the host. A name that is too long is refused and the old one stays. On a running
// watch the new host is measured before this returns.
bool CPosixReachabilityWatch::SetHost(const char* host)
{
    if (!host) host = "";
    const std::size_t length = std::strlen(host);
    if (length > static_cast<std::size_t>(kMaxHostLength)) return false;
    std::memcpy(mHost, host, length + 1);
    if (mStarted) Refresh();
    return true;
}

// A null probe brings back MeasureSystem and drops the context, so mProbe stays callable for
// Refresh. Nothing is measured here; the new probe is first used at the next Refresh.
void CPosixReachabilityWatch::SetProbe(TProbe probe, void* context)
{
    mProbe = probe ? probe : &MeasureSystem;
    mProbeContext = probe ? context : nullptr;
}

// Succeeds even without the netlink socket: the status is then published now and on SetHost, but
// changes are not noticed.
void CPosixReachabilityWatch::Start()
{
    if (mStarted) return;
    mStarted = true;
    mFd = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (mFd >= 0) {
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups =
            RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        // The run loop is asked only after a successful bind. If either step fails the socket is
        // closed, so an open mFd is one that the loop knows.
        if (bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            !CRunLoop::GetCurrent().Add(mFd, this, false)) {
            close(mFd);
            mFd = -1;
        }
    }
    // Notifications tell only of changes, so the present state has to be measured once here.
    Refresh();
}

void CPosixReachabilityWatch::CloseSocket()
{
    if (mFd < 0) return;
    // Removed before the close, because the system may give the same descriptor number to another
    // file at once. Adding and removing both use CRunLoop::GetCurrent(), so Start and Stop must
    // run where it returns the same loop.
    CRunLoop::GetCurrent().Remove(mFd);
    close(mFd);
    mFd = -1;
}

void CPosixReachabilityWatch::Stop()
{
    CloseSocket();
    mStarted = false;
}

void CPosixReachabilityWatch::Refresh()
{
    const TMeasure m = mProbe(mHost, mProbeContext);
    // Without a host its status is not touched and keeps the value last published.
    if (mHost[0]) CNetReachability::SetHostNameStatus(CNetReachability::TranslateStatus(m.mHost));
    CNetReachability::SetInternetStatus(CNetReachability::TranslateStatus(m.mInternet));
    CNetReachability::SetLocalStatus(CNetReachability::TranslateStatus(m.mLocal));
}

void CPosixReachabilityWatch::OnReadable()
{
    // The messages only say that something changed; the tables say what.
    char buffer[8192];
    ssize_t got = 0;
    // Empties the queue, so that a burst of messages costs one measurement.
    while ((got = recv(mFd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {}
    // EAGAIN is the normal end of the queue. ENOBUFS means that messages were dropped, which does
    // no harm because Refresh reads the whole state anew. On other errors the socket is given up,
    // or the loop could keep calling for it.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS)) CloseSocket();
    Refresh();
}

CPosixReachabilityWatch::TMeasure CPosixReachabilityWatch::MeasureSystem(const char* host, void*)
{
    TMeasure m;
    ifaddrs* list = nullptr;
    // Without the interface list no link can be classified, so the defaults of TMeasure are
    // returned.
    if (getifaddrs(&list) != 0) return m;
    ForEachDefaultRoute([&](const char* name) {
        const unsigned flags = FlagsOf(list, name);
        // Classify reports loopback as Wi-Fi, so a default route on it would otherwise look like
        // internet access.
        if (!(flags & IFF_LOOPBACK)) m.mInternet = Better(m.mInternet, Classify(name, flags));
    });
    // Local means a working wireless interface, with or without a default route. Wired Ethernet
    // doesn't count here, though Classify gives it the same status.
    for (const ifaddrs* a = list; a; a = a->ifa_next)
        if (a->ifa_name && !(a->ifa_flags & IFF_LOOPBACK) && IsWireless(a->ifa_name) &&
            Classify(a->ifa_name, a->ifa_flags) != ENet::ePlatform_NotReachable)
            m.mLocal = ENet::ePlatform_ReachableViaWiFi;
    if (host && *host) m.mHost = MeasureHost(host, list);
    freeifaddrs(list);
    return m;
}

// The host is cleared first, so a missing setting or a refused one leaves the watch without a host
// and not with an old one. A missing setting is valid and returns true; an entry without text, or
// with too long a name, returns false.
bool ReadNetReachabilitySettings(const res::CResLock& netSection, CPosixReachabilityWatch& watch)
{
    (void)watch.SetHost("");
    const res::CResLock entry = netSection(res::CResLock::HStrNS(kNetReachabilityHostSetting));
    if (entry.IsEmpty()) return true;
    const char* host = entry.AsChar(nullptr);
    if (!host) return false;
    return watch.SetHost(host);
}

} // namespace qor::sal
