// The frame header's wire form.
#include "vyn/net/msg/NetMsgHeader.h"

namespace qor {

namespace {

// Converts the frame header to and from twelve bytes, low byte first, whatever the host's byte
// order. Read and Write must keep the same offsets.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

} // namespace

bool vynNetMsgHeader::Read(const std::uint8_t* bytes, std::int32_t size, vynNetMsgHeader* out)
{
    // On a short buffer the output is left untouched.
    if (!bytes || !out || size < kWireSize) return false;
    out->mMsgId = U16(bytes);
    out->mReserved = U16(bytes + 2);
    out->mDataSize = U16(bytes + 4);
    out->mItemsCount = U16(bytes + 6);
    out->mFlags = std::uint32_t(U16(bytes + 8)) | (std::uint32_t(U16(bytes + 10)) << 16);
    return true;
}

bool vynNetMsgHeader::Write(std::uint8_t* bytes, std::int32_t size) const
{
    if (!bytes || size < kWireSize) return false;
    PutU16(bytes, mMsgId);
    PutU16(bytes + 2, mReserved);
    PutU16(bytes + 4, mDataSize);
    PutU16(bytes + 6, mItemsCount);
    // The flags go low half first: 0x12345678 becomes the bytes 78 56 34 12.
    PutU16(bytes + 8, static_cast<std::uint16_t>(mFlags));
    PutU16(bytes + 10, static_cast<std::uint16_t>(mFlags >> 16));
    return true;
}

} // namespace qor
