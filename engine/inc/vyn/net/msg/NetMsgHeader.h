#pragma once
// The 12-byte frame header of the engine's message protocol.
//
// Every message travels as this header (little-endian) followed directly by
// its payload bytes:
//   offset 0  u16  message id: the descriptor's id in the sender's registry
//   offset 2  u16  reserved, always 0
//   offset 4  u16  payload bytes that follow the header (0 without payload)
//   offset 6  u16  payload items (0 without payload)
//   offset 8  u32  send flags, carried unchanged
// The record is read from and written to bytes by the two functions below,
// never laid over a byte buffer, so a header at any offset of a receive
// buffer is read without alignment or aliasing trouble.

#include <bit>
#include <cstdint>
#include <cstring>

namespace qor {

struct vynNetMsgHeader {
    static constexpr std::int32_t kWireSize = 12;

    std::uint16_t mMsgId = 0xffff;
    std::uint16_t mReserved = 0;
    std::uint16_t mDataSize = 0;   // payload bytes
    std::uint16_t mItemsCount = 0; // payload items
    std::uint32_t mFlags = 0;      // the sender's send flags

    // Reads the header from its first kWireSize bytes; false, `out`
    // unchanged, when `size` is smaller or `bytes` or `out` is null.
    [[nodiscard]] static bool Read(const std::uint8_t* bytes, std::int32_t size, vynNetMsgHeader* out)
    {
        if (!bytes || !out || size < kWireSize) return false;
        out->mMsgId = U16(bytes);
        out->mReserved = U16(bytes + 2);
        out->mDataSize = U16(bytes + 4);
        out->mItemsCount = U16(bytes + 6);
        out->mFlags = std::uint32_t(U16(bytes + 8)) | (std::uint32_t(U16(bytes + 10)) << 16);
        return true;
    }
    // Writes the kWireSize bytes; false, nothing written, when `size` is
    // smaller or `bytes` is null. Inline: every frame built writes one.
    [[nodiscard]] bool Write(std::uint8_t* bytes, std::int32_t size) const
    {
        if (!bytes || size < kWireSize) return false;
        if constexpr (std::endian::native == std::endian::little) {
            // Two stores instead of twelve: the fields in wire order are
            // the words' bytes on a little-endian machine.
            const std::uint64_t ids = std::uint64_t(mMsgId) | (std::uint64_t(mReserved) << 16) |
                                      (std::uint64_t(mDataSize) << 32) | (std::uint64_t(mItemsCount) << 48);
            std::memcpy(bytes, &ids, sizeof ids);
            std::memcpy(bytes + sizeof ids, &mFlags, sizeof mFlags);
            return true;
        }
        PutU16(bytes, mMsgId);
        PutU16(bytes + 2, mReserved);
        PutU16(bytes + 4, mDataSize);
        PutU16(bytes + 6, mItemsCount);
        PutU16(bytes + 8, static_cast<std::uint16_t>(mFlags));
        PutU16(bytes + 10, static_cast<std::uint16_t>(mFlags >> 16));
        return true;
    }

private:
    static std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
    static void PutU16(std::uint8_t* p, std::uint16_t v)
    {
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
    }
};

// Send-flag bits as the rest of the system reads them; framing only carries
// them and every other bit is passed on unread.
inline constexpr std::uint32_t kNetSendFlagBroadcast = 1;  // the listener relays it to its broadcasting clients
inline constexpr std::uint32_t kNetSendFlagUnreliable = 2; // on a UDP channel: no acknowledgement or resend
inline constexpr std::uint32_t kNetSendFlagStream = 4;     // the combined socket sends it on its TCP half

// The largest payload the header can announce, and so the largest frame.
inline constexpr std::int32_t kNetMaxPayloadBytes = 0xffff;
inline constexpr std::int32_t kNetMaxPayloadItems = 0xffff;
inline constexpr std::int32_t kNetMaxFrameBytes = vynNetMsgHeader::kWireSize + kNetMaxPayloadBytes;

} // namespace qor
