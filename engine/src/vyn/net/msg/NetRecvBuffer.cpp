// The receive buffer: received bytes cut into messages.
#include "vyn/net/msg/NetRecvBuffer.h"

#include <cstring>

#include "vyn/mem/memory.h"
#include "vyn/net/msg/CEncriptaDesEncripta.h"
#include "vyn/net/msg/NetDataHandle.h"

namespace qor::vyn {

// Collects a socket's bytes in one block and cuts them into messages. Unread data lies between
// mRead and mWritten: SpaceNeeded makes room behind it, WrittenData reports what arrived there,
// NextMsgDesc looks for a complete message of a registered id, and ReadNextMsg or SkipNextMsg
// moves past it. mHeader is shared scratch that every peek at a header refills. The object owns
// the block, so pointers into it end with a growing SpaceNeeded, a successful Init or Free.
CRecvBuffer::~CRecvBuffer() { Free(); }

void CRecvBuffer::Free()
{
    mem::Free(mData);
    mData = nullptr;
    mCapacity = mWritten = mRead = 0;
}

bool CRecvBuffer::Init(std::int32_t capacity, const vynNetMsgReg& registry)
{
    // Refusals come before any change, and the new block is allocated before Free drops the old
    // one, so a failed Init leaves the buffer as it was.
    if (!registry.IsOk() || capacity < 1 || capacity > kMaxCapacity) return false;
    // Bytes are read only after the socket wrote them.
    auto* data =
        static_cast<std::uint8_t*>(mem::AllocUnfilled(static_cast<unsigned int>(capacity), mem::kDefaultCategory));
    if (!data) return false;
    Free();
    mData = data;
    mCapacity = capacity;
    mRegistry = registry;
    return true;
}

void CRecvBuffer::WrittenData(std::int32_t n)
{
    // A count outside the free area is ignored, which keeps mWritten within the capacity.
    if (n < 0 || n > FreeSize()) return;
    mWritten += n;
}

bool CRecvBuffer::SpaceNeeded(std::int32_t n)
{
    if (n < 0 || !mData) return false;
    if (FreeSize() > n) return true;
    const std::int32_t unread = UnreadSize();
    // Sliding the unread bytes to the front is enough here. With capacity 100, 90 written and 60
    // read, a request for 50 moves 30 bytes and leaves 70 free, without an allocation.
    if (n <= FreeSize() + mRead) {
        std::memmove(mData, mData + mRead, static_cast<std::size_t>(unread));
        mWritten = unread;
        mRead = 0;
        return true;
    }
    // At least doubled: a frame that trickles in a byte at a time would
    // otherwise move the whole area once per byte.
    std::int64_t wanted = std::int64_t(n) + unread;
    // In the same state a request for 80 wants 110 bytes, which doubling raises to 200, unless
    // kMaxCapacity is lower.
    if (wanted < 2 * std::int64_t(mCapacity)) wanted = 2 * std::int64_t(mCapacity);
    const std::int32_t capacity = wanted > kMaxCapacity ? kMaxCapacity : static_cast<std::int32_t>(wanted);
    if (capacity > mCapacity) {
        auto* grown =
            static_cast<std::uint8_t*>(mem::AllocUnfilled(static_cast<unsigned int>(capacity), mem::kDefaultCategory));
        if (!grown) return false;
        std::memcpy(grown, mData + mRead, static_cast<std::size_t>(unread));
        mem::Free(mData);
        mData = grown;
        mCapacity = capacity;
    } else {
        // Already at the largest capacity: compacting is all that is left, and the final
        // comparison tells whether it was enough.
        std::memmove(mData, mData + mRead, static_cast<std::size_t>(unread));
    }
    mWritten = unread;
    mRead = 0;
    return FreeSize() >= n;
}

bool CRecvBuffer::PeekHeader()
{
    // Fills mHeader without moving mRead, so it can be repeated until enough bytes have arrived.
    return vynNetMsgHeader::Read(mData ? mData + mRead : nullptr, UnreadSize(), &mHeader);
}

vynNetMsgDesc CRecvBuffer::NextMsgDesc()
{
    // Every pass consumes a whole message or returns, so this ends.
    while (PeekHeader() && UnreadSize() - vynNetMsgHeader::kWireSize >= mHeader.mDataSize) {
        // The message stays unread here; only those with an unregistered id are stepped over.
        if (mRegistry.IsValidMsgId(mHeader.mMsgId)) return mRegistry.GetMsgInfo(mHeader.mMsgId);
        mRead += vynNetMsgHeader::kWireSize + mHeader.mDataSize;
    }
    return vynNetMsgDesc();
}

bool CRecvBuffer::ReadNextMsg(const vynNetMsgHeader** header, vynNetData* payload,
                              const CEncriptaDesEncripta* scrambler)
{
    if (header) *header = nullptr;
    if (payload) *payload = vynNetData();
    if (!PeekHeader()) return false;
    // The header is consumed before the payload is checked, so call this once NextMsgDesc has
    // returned a valid description. *header points at mHeader and holds only until the next peek.
    mRead += vynNetMsgHeader::kWireSize;
    if (header) *header = &mHeader;
    const std::int32_t bytes = mHeader.mDataSize;
    if (UnreadSize() < bytes) return false;
    const vynNetMsgDesc desc = mRegistry.GetMsgInfo(mHeader.mMsgId);
    if (!desc.IsOk()) return false;
    const std::uint8_t* at = mData + mRead;
    // Moved before the payload is built: one that is refused is still consumed, and the next read
    // starts at the following header.
    mRead += bytes;
    return BuildPayload(desc, at, payload, scrambler);
}

bool CRecvBuffer::BuildPayload(const vynNetMsgDesc& desc, const std::uint8_t* bytes, vynNetData* payload,
                               const CEncriptaDesEncripta* scrambler) const
{
    const std::int32_t n = mHeader.mDataSize;
    const std::uint16_t size = desc.DataTypeSize();
    if (size == 0) return true; // no payload: announced bytes are skipped
    vynNetData built;
    if (size == vynNetMsgVariableSize) {
        built = vynNetData(desc.DataTypeId(), size);
        // Variable-size data is copied first and then unscrambled in place.
        if (!built.IsOk() || !built.WriteItems(1, bytes, n)) return false;
        if (scrambler && n > 0 && !scrambler->DesEncripta(built.DataPtr(), n, built.DataPtr(), n)) return false;
    } else {
        const std::int32_t count = mHeader.mItemsCount;
        // The announced count must divide the bytes into items of exactly the registered size: 24
        // bytes in 3 items fit a size of 8, while 25 bytes or a count of 2 are refused. Zero is
        // tested first because it would divide by zero.
        if (count == 0 || n % count != 0 || n / count != size) return false;
        std::uint8_t* out = nullptr;
        if (desc.DataTypeId() == 0) {
            // A placeholder's items (no type yet) are kept as raw bytes.
            built = vynNetData(0, size);
            out = built.AllocSize(n);
        } else {
            built = vynNetData(desc.DataTypeId(), size, count);
            out = built.DataPtr();
        }
        if (!out || built.DataSize() != static_cast<std::uint32_t>(n)) return false;
        if (!scrambler) {
            std::memcpy(out, bytes, static_cast<std::size_t>(n));
        } else if (!scrambler->DesEncripta(out, n, bytes, n)) {
            return false;
        }
    }
    if (payload) *payload = built;
    return true;
}

void CRecvBuffer::SkipNextMsg()
{
    if (!PeekHeader()) return;
    mRead += vynNetMsgHeader::kWireSize;
    if (UnreadSize() >= mHeader.mDataSize) mRead += mHeader.mDataSize;
}

} // namespace qor::vyn
