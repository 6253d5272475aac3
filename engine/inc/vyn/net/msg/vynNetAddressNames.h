#pragma once
// The device's own names and addresses, subnets, the local-first order of
// candidate addresses, and address lists as one ";"-separated text.

#include <cstdint>

#include "dtl/vector.h"
#include "vyn/net/msg/vynNetSocketAddress.h"
#include "vyn/strings/HashString.h"

namespace qor {

// One address name per entry (case-insensitive hash strings).
using vynNetAddressNameList = dtl::vector<vyn::HashString<vyn::CHStrMgrNS>>;

// The longest list text the conversions read, with its terminator.
inline constexpr std::int32_t kNetAddressListTextSize = 2048;

// Forward to the platform network layer (sal/net/salNet.h) and answer its
// result; false, buffer untouched, while it is not started.
bool vynNetGetMyHostName(char* buffer, std::int32_t size);
bool vynNetGetMyAddressNameList(char* buffer, std::int32_t size);
bool vynNetGetMyAddressName(char* buffer, std::int32_t size);
// Sets the port, then the name to the device's main address. False when
// address is null or the address cannot be read (the name is then empty).
bool vynNetGetMySocketAddress(vynNetSocketAddress* address, std::uint16_t port);

// True when a holds at least three "." and b starts with the same text as a
// up to and including a's third ".": 192.168.1.20 and 192.168.1.7 are in one
// subnet. False when either is null.
bool vynNetSameSubRed(const char* a, const char* b);

// Puts the names on the device's own networks first, each group in its old
// order. A name is local when it equals an own address (letter case aside)
// or shares an own address's subnet (vynNetSameSubRed). True when at least
// one name equals an own address; a subnet match alone does not count. With
// no own addresses to read nothing moves and the answer is false.
bool vynNetShortAddressNameListByLocalFirst(vynNetAddressNameList* list);

// Writes the names with ";" between them. Nothing is written for a null
// buffer or list or a size below 1; otherwise the buffer is emptied and each
// name (with its ";") that still fits with the terminator is appended, the
// others are left out. True when every name was written.
bool vynNetFillAddressNameList(char* buffer, std::int32_t size, const vynNetAddressNameList* list);
// Empties the list, then appends one name per ";"-separated piece of text:
// an empty piece between two ";" gives an empty name, a ";" at the end adds
// nothing, an empty or null text gives an empty list. A text of
// kNetAddressListTextSize characters or more is refused whole: the list
// stays empty and the answer is false.
bool vynNetFillAddressNameList(vynNetAddressNameList* list, const char* text);

} // namespace qor
