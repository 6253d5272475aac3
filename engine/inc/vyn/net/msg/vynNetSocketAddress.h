#pragma once
// A socket address: a host name or dotted address and a port.

#include <cstdint>

namespace qor {

struct vynNetSocketAddress {
    // Names hold at most this many characters before their terminator.
    static constexpr int kNameSize = 64;

    char mName[kNameSize] = {};
    std::uint16_t mPort = 0;

    vynNetSocketAddress() = default;
    // A null name, or one of kNameSize characters or more, does not fit:
    // the address is then the default one (empty name, port 0), never a
    // cut name that would point somewhere else.
    vynNetSocketAddress(const char* name, std::uint16_t port);

    bool IsEmpty() const { return mName[0] == 0; }

    // Same port and same name, letter case counting.
    bool operator==(const vynNetSocketAddress& other) const;
    bool operator!=(const vynNetSocketAddress& other) const { return !(*this == other); }
    // The name compares greater (letter case counting); the port takes no
    // part, so two addresses may be neither equal nor ordered.
    bool operator>(const vynNetSocketAddress& other) const;
};

} // namespace qor
