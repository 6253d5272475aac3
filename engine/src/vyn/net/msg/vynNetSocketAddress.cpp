// The socket address value.
#include "vyn/net/msg/vynNetSocketAddress.h"

#include "sal/libc/stringOps.h"

namespace qor {

// Holds a name and port; a null or oversized name leaves the port at its default.
vynNetSocketAddress::vynNetSocketAddress(const char* name, std::uint16_t port)
{
    if (!name || !sal::StrCopy(mName, kNameSize, name, -1)) return;
    mPort = port;
}

bool vynNetSocketAddress::operator==(const vynNetSocketAddress& other) const
{
    return mPort == other.mPort && sal::StrCompare(mName, other.mName, kNameSize) == 0;
}

// Orders by name alone: addresses differing only in port are unequal, yet neither is greater.
bool vynNetSocketAddress::operator>(const vynNetSocketAddress& other) const
{
    return sal::StrCompare(mName, other.mName) > 0;
}

} // namespace qor
