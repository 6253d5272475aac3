// The interface address table, gathered with getifaddrs.
#include "sal/net/posix/IPAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdlib>
#include <cstring>

namespace qor::sal {

// Fills one shared table with the machine's IPv4 addresses as heap text. A gather first frees the
// old table, then walks the interface list twice, loopback entries before the others, and stores
// one address for each run of entries with the same base name. While it fills, nextAddr is the
// next free slot; iNumAddrs takes that count only when both passes are over.
char* ip_names[kMaxIPAddresses] = {};
std::int32_t iNumAddrs = 0;

namespace {

std::int32_t nextAddr = 0;

bool IsUsable(const ifaddrs* entry)
{
    // An interface may have no address at all, so the pointer is tested before its family is read.
    return entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET && entry->ifa_name &&
           (entry->ifa_flags & IFF_UP) != 0;
}

// The interface name up to its first ':' (an alias names its interface).
std::size_t BaseNameLength(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? static_cast<std::size_t>(colon - name) : std::strlen(name);
}

void Take(const ifaddrs* entry, const char*& previous, std::size_t& previousLength)
{
    if (nextAddr >= kMaxIPAddresses) return;
    const std::size_t length = BaseNameLength(entry->ifa_name);
    // Only the last stored name is compared: "eth0" followed by "eth0:1" gives length 4 twice and
    // the alias is skipped. The name still points into the list, which must outlive the walk.
    if (previous && length == previousLength && std::strncmp(previous, entry->ifa_name, length) == 0) return;
    char text[INET_ADDRSTRLEN];
    const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return;
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (!copy) return;
    std::memcpy(copy, text, std::strlen(text) + 1);
    previous = entry->ifa_name;
    previousLength = length;
    ip_names[nextAddr++] = copy;
}

} // namespace

// Forgets the pointers without freeing them, so it suits a table that owns no text yet.
void InitAddresses()
{
    for (char*& name : ip_names) name = nullptr;
    iNumAddrs = 0;
    nextAddr = 0;
}

void GetIPAddressesFrom(const ifaddrs* list)
{
    // A table filled before is freed, never dropped.
    FreeAddresses();
    const char* previous = nullptr;
    std::size_t previousLength = 0;
    // Loopback first, so the first entry is the one the list text skips.
    for (int pass = 0; pass < 2; ++pass)
        for (const ifaddrs* entry = list; entry; entry = entry->ifa_next)
            if (IsUsable(entry) && ((entry->ifa_flags & IFF_LOOPBACK) != 0) == (pass == 0))
                Take(entry, previous, previousLength);
    iNumAddrs = nextAddr;
}

void GetIPAddresses()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        FreeAddresses();
        return;
    }
    GetIPAddressesFrom(list);
    // The table holds its own copies of the text, so the list can go now.
    freeifaddrs(list);
}

void GetHWAddresses() {}

void FreeAddresses()
{
    for (char*& name : ip_names) {
        std::free(name);
        name = nullptr;
    }
    iNumAddrs = 0;
    nextAddr = 0;
}

} // namespace qor::sal
