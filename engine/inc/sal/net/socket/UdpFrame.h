#pragma once
// The datagram layer's frame: a 12-byte little-endian header (flags, kind,
// id) followed by the payload, one frame per UDP datagram; the address a
// datagram came from or goes to; and a received datagram, shared by
// reference.

#include <cstdint>

namespace qor::sal {

inline constexpr std::int32_t kUdpHeaderSize = 12;
// Reliable payloads are cut into pieces of at most this many bytes.
inline constexpr std::int32_t kUdpPieceSize = 536;
// Unreliable frames are assembled in a fixed buffer of this size.
inline constexpr std::int32_t kUdpFrameBufferSize = 32500;
inline constexpr std::int32_t kUdpMaxUnreliablePayload = kUdpFrameBufferSize - kUdpHeaderSize;

// Flags: bit 0 unreliable; bit 1 on every piece of a cut reliable message
// but the last. Other bits travel unchanged and mean nothing.
inline constexpr std::uint32_t kUdpFlagUnreliable = 1u;
inline constexpr std::uint32_t kUdpFlagMorePieces = 2u;
inline constexpr std::uint32_t kUdpUnreliableId = 0xFFFFFFFFu;

enum EUdpKind : std::uint32_t {
    eUdpData = 1,
    eUdpAck = 2,
    eUdpConnectRequest = 3,
    eUdpConnectAccepted = 4,
    eUdpShutdown = 5,
};

struct TCabUdpMsg {
    std::uint32_t mFlags = 0;
    std::uint32_t mKind = 0;
    std::uint32_t mId = 0;

    bool IsUnreliable() const { return (mFlags & kUdpFlagUnreliable) != 0; }
    void Write(std::uint8_t* out) const;
    // False, header unchanged, when size is below kUdpHeaderSize.
    [[nodiscard]] bool Read(const std::uint8_t* bytes, std::int32_t size);
};

// A peer's address and port. Wide enough for IPv6; an IPv4 peer keeps its
// 32-bit address in mIp4 (network byte order) as well. Every bit set: none.
struct TSocketIpPort {
    std::uint8_t mFamily = 0xFF; // 4 or 6
    std::uint8_t mAddress[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::uint32_t mIp4 = 0xFFFFFFFFu;
    std::uint16_t mPort = 0xFFFF; // network byte order

    bool IsValid() const { return mFamily == 4 || mFamily == 6; }
    bool operator==(const TSocketIpPort& other) const;
    bool operator!=(const TSocketIpPort& other) const { return !(*this == other); }
};

// The address of `peer` as text, without its port: "a.b.c.d" for IPv4 (a
// mapped IPv6 address included), eight hexadecimal groups joined by ":"
// for IPv6; empty for an invalid one. One address always gives one text,
// so texts of two sockets' peers compare as their addresses do.
void IpPortAddressText(const TSocketIpPort& peer, char (&text)[48]);

// One received datagram (header and payload), shared by reference; the
// bytes go with the last handle.
class ISocketUdpMsg {
public:
    ISocketUdpMsg() = default;
    // A copy of size bytes (at least a header); an empty handle when size is
    // out of range or there is no memory.
    static ISocketUdpMsg Make(const std::uint8_t* bytes, std::int32_t size, const TSocketIpPort& from);
    ISocketUdpMsg(const ISocketUdpMsg& other);
    ISocketUdpMsg& operator=(const ISocketUdpMsg& other);
    ~ISocketUdpMsg() { Release(); }

    bool IsOk() const { return mImp != nullptr; }
    const std::uint8_t* Bytes() const;
    std::int32_t Length() const;
    std::int32_t PayloadLength() const { return IsOk() ? Length() - kUdpHeaderSize : 0; }
    const TCabUdpMsg& Header() const;
    const TSocketIpPort& From() const;

private:
    struct TImp;
    void Release();
    TImp* mImp = nullptr;
};

} // namespace qor::sal
