#pragma once
// Building frames: a header and a payload, written into a memory stream,
// with the payload optionally scrambled; and finding headers in received
// bytes. Frames are built into temporary buffers by CNetRawMsg
// (NetRawMsg.h) and cut out of received bytes by CRecvBuffer
// (NetRecvBuffer.h).

#include <cstdint>
#include <cstring>

#include "vyn/net/msg/CEncriptaDesEncripta.h"
#include "vyn/net/msg/MemOutputStream.h"
#include "vyn/net/msg/NetDataHandle.h"
#include "vyn/net/msg/NetMsgDesc.h"
#include "vyn/net/msg/NetMsgHeader.h"

namespace qor::vyn {

// Writes one header with the descriptor's id (0xffff when unbound) and the
// given fields. True when all 12 bytes were written; a stream with fewer
// free bytes takes what fits and the answer is false.
[[nodiscard]] bool NetCreateMsgHeader(CMemOutputStream* stream, const vynNetMsgDesc& desc, std::uint16_t payloadBytes,
                                      std::uint16_t itemCount, std::uint32_t flags);

// Whether a payload of that many bytes and items can be framed: the header
// says both in 16 bits, so neither may pass 65,535 (nor be negative).
inline bool NetFrameFits(std::int64_t payloadBytes, std::int64_t itemCount)
{
    return payloadBytes >= 0 && payloadBytes <= kNetMaxPayloadBytes && itemCount >= 0 &&
           itemCount <= kNetMaxPayloadItems;
}

// Writes the frame of one message: header, then the payload's bytes
// (scrambled with `scrambler` when it is given; null sends them as they
// are). False, with nothing written, when
//   - the descriptor is unbound or has no id (0xffff: an offline message or
//     one whose registry ended; such an id is never sent),
//   - a bound payload's element type id differs from the descriptor's, or an
//     unbound payload goes with a descriptor whose type id is not 0,
//   - a payload of typed items has another element size than a descriptor
//     of fixed-size items (the receiver would refuse every such frame),
//   - the payload's bytes or items do not fit the header (NetFrameFits),
//   - the stream has fewer free bytes than the whole frame.
// Without payload the frame is the header alone (payload bytes and items
// 0). The stream is null-checked; the scrambler is not owned.
[[nodiscard]] bool NetCreateMsg(CMemOutputStream* stream, const vynNetMsgDesc& desc, const vynNetData& payload,
                                std::uint32_t flags, const CEncriptaDesEncripta* scrambler);

// The same checks and bytes as NetCreateMsg, written at dst[0 ..
// capacity) without a stream: the frame's size (12 + payload bytes), or -1
// with nothing written (dst null counts as no room). The scrambler is not
// owned.
[[nodiscard]] inline std::int32_t NetWriteFrame(std::uint8_t* dst, std::int32_t capacity, const vynNetMsgDesc& desc,
                                                const vynNetData& payload, std::uint32_t flags,
                                                const CEncriptaDesEncripta* scrambler)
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

// The 12 header bytes at *offset of buffer[0 .. size), advancing *offset by
// 12; null, offset unchanged, when fewer than 12 bytes remain there (or the
// offset is negative, or buffer or offset is null).
std::uint8_t* NetGetMsgHeader(std::uint8_t* buffer, std::int32_t* offset, std::int32_t size);
// The same without advancing.
std::uint8_t* NetGetMsgHeader(std::uint8_t* buffer, std::int32_t offset, std::int32_t size);

} // namespace qor::vyn
