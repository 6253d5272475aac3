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

bool NetCreateMsg(CMemOutputStream* stream, const vynNetMsgDesc& desc, const vynNetData& payload, std::uint32_t flags,
                  const CEncriptaDesEncripta* scrambler)
{
    // The records are read once: this runs for every message sent.
    const CNetMsgDesc* d = desc.Get();
    const CNetData* p = payload.Get();
    if (!stream || !d || d->mId == kNetMsgIdNone) return false;
    if (p ? p->TypeId() != d->mTypeId : d->mTypeId != 0) return false;
    if (p && p->TypeId() != 0 && p->TypeSize() != vynNetMsgVariableSize && d->mTypeSize != 0 &&
        d->mTypeSize != vynNetMsgVariableSize && p->TypeSize() != d->mTypeSize)
        return false;
    const std::int64_t bytes = p ? p->DataSize() : 0;
    const std::int64_t items = p ? p->ItemsCount() : 0;
    // A header that cut either count to 16 bits would announce another
    // message than the bytes that follow it.
    if (!NetFrameFits(bytes, items) || stream->FreeSize() < vynNetMsgHeader::kWireSize + bytes) return false;
    vynNetMsgHeader header;
    header.mMsgId = d->mId;
    header.mDataSize = static_cast<std::uint16_t>(bytes);
    header.mItemsCount = static_cast<std::uint16_t>(items);
    header.mFlags = flags;
    if (!header.Write(stream->Cursor(), stream->FreeSize()) || !stream->Advance(vynNetMsgHeader::kWireSize))
        return false;
    if (bytes == 0) return true;
    const std::int32_t n = static_cast<std::int32_t>(bytes);
    if (!scrambler) return stream->Write(p->DataPtr(), static_cast<unsigned int>(n)) == static_cast<unsigned>(n);
    // Scrambled straight into the stream's memory: no scratch copy.
    return scrambler->Encripta(stream->Cursor(), stream->FreeSize(), p->DataPtr(), n) && stream->Advance(n);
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
