// The growable receive buffer of stream sockets.
#include "sal/net/socket/CNetRecvBuffer.h"

#include <cstring>

#include "sal/net/socket/NetMemory.h"
#include "vyn/mem/memory.h"

namespace qor::sal {

// Keeps received bytes in one block, with mRead <= mWrite <= mCapacity throughout. A writer asks
// SpaceNeeded for room, fills from WriteBufferPtr and reports the count to SetWrittenData;
// ReadData then copies out from mRead. Room already read is won back only in SpaceNeeded, which
// may move the bytes, so a write pointer must be fetched after it.
CNetRecvBuffer::~CNetRecvBuffer() { End(); }

void CNetRecvBuffer::End()
{
    if (mData) vyn::mem::Free(mData);
    mData = nullptr;
    mCapacity = mWrite = mRead = 0;
}

bool CNetRecvBuffer::Init(std::int32_t size)
{
    End();
    if (size < 0 || size > kMaxCapacity) return false;
    // Size 0 is a valid start without a block; SpaceNeeded allocates later.
    if (size == 0) return true;
    mData = static_cast<std::uint8_t*>(vyn::mem::Alloc(static_cast<unsigned int>(size), kNetMemoryCategory));
    if (!mData) return false;
    mCapacity = size;
    return true;
}

bool CNetRecvBuffer::SpaceNeeded(std::int32_t n)
{
    if (n < 0) return false;
    if (mCapacity - mWrite >= n) return true;
    const std::int32_t unread = mWrite - mRead;
    // With capacity 100, mWrite 90 and mRead 60, a request for 30 exceeds the tail of 10 but fits
    // in 10 + 60, so the 30 unread bytes slide to the front. A request for 80 needs a new block of
    // 110.
    if (mCapacity - mWrite + mRead >= n) {
        if (unread > 0) std::memmove(mData, mData + mRead, static_cast<std::size_t>(unread));
        mRead = 0;
        mWrite = unread;
        return true;
    }
    const std::int64_t wanted = static_cast<std::int64_t>(n) + unread;
    if (wanted > kMaxCapacity) return false;
    auto* block = static_cast<std::uint8_t*>(vyn::mem::Alloc(static_cast<unsigned int>(wanted), kNetMemoryCategory));
    if (!block) return false;
    if (unread > 0) std::memcpy(block, mData + mRead, static_cast<std::size_t>(unread));
    if (mData) vyn::mem::Free(mData);
    mData = block;
    mCapacity = static_cast<std::int32_t>(wanted);
    mRead = 0;
    mWrite = unread;
    return true;
}

std::uint8_t* CNetRecvBuffer::WriteBufferPtr() { return mData && mWrite < mCapacity ? mData + mWrite : nullptr; }

void CNetRecvBuffer::SetWrittenData(std::int32_t n)
{
    if (n >= 0 && n <= mCapacity - mWrite) mWrite += n;
}

std::int32_t CNetRecvBuffer::ReadData(std::uint8_t* dst, std::int32_t len)
{
    if (!dst || len <= 0) return 0;
    const std::int32_t count = len < mWrite - mRead ? len : mWrite - mRead;
    if (count > 0) std::memcpy(dst, mData + mRead, static_cast<std::size_t>(count));
    mRead += count;
    return count;
}

} // namespace qor::sal
