// Frames: the header and the (scrambled) payload written into a stream.
#include "vyn/net/msg/NetFrame.h"

#include <cstring>

#include "vyn/net/msg/CEncriptaDesEncripta.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetMsgDesc.h"

namespace qor::vyn {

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
    return false;
}

bool NetFrameFits(std::int64_t payloadBytes, std::int64_t itemCount)
{
    return payloadBytes >= 0 && payloadBytes <= kNetMaxPayloadBytes && itemCount >= 0 &&
           itemCount <= kNetMaxPayloadItems;
}

std::int32_t NetWriteFrame(std::uint8_t* dst, std::int32_t capacity, const vynNetMsgDesc& desc,
                           const vynNetData& payload, std::uint32_t flags, const CEncriptaDesEncripta* scrambler)
{
    // The records are read once: this runs for every message sent, so every
    // check comes before the first byte is written and the bytes are then
    // stored without another test.
    const CNetMsgDesc* d = desc.Get();
    const CNetData* p = payload.Get();
    if (!dst || !d || d->mId == kNetMsgIdNone) return -1;
    if (p ? p->TypeId() != d->mTypeId : d->mTypeId != 0) return -1;
    if (p && p->TypeId() != 0 && p->TypeSize() != vynNetMsgVariableSize && d->mTypeSize != 0 &&
        d->mTypeSize != vynNetMsgVariableSize && p->TypeSize() != d->mTypeSize)
        return -1;
    const std::int64_t bytes = p ? p->DataSize() : 0;
    const std::int64_t items = p ? p->ItemsCount() : 0;
    // A header that cut either count to 16 bits would announce another
    // message than the bytes that follow it.
    if (!NetFrameFits(bytes, items) || capacity < vynNetMsgHeader::kWireSize + bytes) return -1;
    if (bytes > 0 && !p->DataPtr()) return -1;
    vynNetMsgHeader header;
    header.mMsgId = d->mId;
    header.mDataSize = static_cast<std::uint16_t>(bytes);
    header.mItemsCount = static_cast<std::uint16_t>(items);
    header.mFlags = flags;
    (void)header.Write(dst, vynNetMsgHeader::kWireSize);
    const std::int32_t n = static_cast<std::int32_t>(bytes);
    std::uint8_t* out = dst + vynNetMsgHeader::kWireSize;
    if (n > 0) {
        // Scrambled straight into place: no scratch copy.
        if (scrambler)
            (void)scrambler->Encripta(out, n, p->DataPtr(), n);
        else
            std::memcpy(out, p->DataPtr(), static_cast<std::size_t>(n));
    }
    return vynNetMsgHeader::kWireSize + n;
}

bool NetCreateMsg(CMemOutputStream* stream, const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags,
                  const CEncriptaDesEncripta* scrambler)
{
    if (!stream) return false;
    const std::int32_t n = NetWriteFrame(stream->Cursor(), stream->FreeSize(), desc, payload, flags, scrambler);
    return n >= 0 && stream->Advance(n);
}

std::uint8_t* NetGetMsgHeader(std::uint8_t* buffer, std::int32_t offset, std::int32_t size)
{
    if (!buffer || offset < 0 || std::int64_t(size) - offset < vynNetMsgHeader::kWireSize) return nullptr;
    return buffer + offset;
}

std::uint8_t* NetGetMsgHeader(std::uint8_t* buffer, std::int32_t* offset, std::int32_t size)
{
    if (!offset) return nullptr;
    std::uint8_t* header = NetGetMsgHeader(buffer, *offset, size);
    if (header) *offset += vynNetMsgHeader::kWireSize;
    return header;
}

} // namespace qor::vyn
