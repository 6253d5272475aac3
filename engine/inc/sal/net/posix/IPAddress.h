#pragma once
// The device's interface address table: the dotted IPv4 addresses of the
// interfaces that are up, gathered when the platform network base starts
// and freed when it ends. Loopback interfaces come first, so entry 0 is the
// loopback one that the address list leaves out.

#include <cstdint>

struct ifaddrs;

namespace qor::sal {

inline constexpr std::int32_t kMaxIPAddresses = 32;

// Owned texts (C allocator); entries past iNumAddrs are null.
extern char* ip_names[kMaxIPAddresses];
extern std::int32_t iNumAddrs;

// Empties the table without freeing (count 0, every entry null).
void InitAddresses();
// Frees the table, then fills it from the system's interface list; when the
// list cannot be read the table stays empty.
void GetIPAddresses();
// Frees the table, then fills it from a given interface list: one entry per interface
// name (cut at its first ':') that is up and has an IPv4 address, the
// first address of a name only, loopback interfaces first, at most
// kMaxIPAddresses entries (the rest is left out).
void GetIPAddressesFrom(const ifaddrs* list);
// Gathers nothing: nothing in the engine reads hardware addresses.
void GetHWAddresses();
// Frees every text and empties the table.
void FreeAddresses();

} // namespace qor::sal
