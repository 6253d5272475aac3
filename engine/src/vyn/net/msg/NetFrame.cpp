// Frames: the header and the (scrambled) payload written into a stream.
#include "vyn/net/msg/NetFrame.h"

namespace qor::vyn {

// Writes frames into a caller's memory stream and locates headers in a received buffer. The
// writers fill the memory at the stream's cursor first and claim it with Advance afterwards.
// NetGetMsgHeader only checks the room and returns a pointer; it decodes nothing.
bool NetCreateMsgHeader(CMemOutputStream* stream, const vynNetMsgDesc& desc, std::uint16_t payloadBytes,
                        std::uint16_t itemCount, std::uint32_t flags)
{
    if (!stream) return false;
    vynNetMsgHeader header;
    header.mMsgId = desc.MsgId();
    header.mDataSize = payloadBytes;
    header.mItemsCount = itemCount;
    header.mFlags = flags;
    if (header.Write(stream->Cursor(), stream->FreeSize())) return stream->Advance(vynNetMsgHeader::kWireSize);
    // Too little room: the stream takes what fits, as any write does.
    std::uint8_t bytes[vynNetMsgHeader::kWireSize];
    (void)header.Write(bytes, vynNetMsgHeader::kWireSize);
    (void)stream->Write(bytes, vynNetMsgHeader::kWireSize);
    // The stream may have moved although the result is false, so false does not mean untouched.
    return false;
}

bool NetCreateMsg(CMemOutputStream* stream, const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags,
                  const CEncriptaDesEncripta* scrambler)
{
    if (!stream) return false;
    const std::int32_t n = NetWriteFrame(stream->Cursor(), stream->FreeSize(), desc, payload, flags, scrambler);
    // A negative n means no frame was written, and the position stays where it was.
    return n >= 0 && stream->Advance(n);
}

std::uint8_t* NetGetMsgHeader(std::uint8_t* buffer, std::int32_t offset, std::int32_t size)
{
    // Subtracting in 64 bits keeps a very negative size from overflowing.
    if (!buffer || offset < 0 || std::int64_t(size) - offset < vynNetMsgHeader::kWireSize) return nullptr;
    return buffer + offset;
}

std::uint8_t* NetGetMsgHeader(std::uint8_t* buffer, std::int32_t* offset, std::int32_t size)
{
    if (!offset) return nullptr;
    std::uint8_t* header = NetGetMsgHeader(buffer, *offset, size);
    // Moves only past a header that was found, so on null the offset still marks the unread rest.
    if (header) *offset += vynNetMsgHeader::kWireSize;
    return header;
}

} // namespace qor::vyn
