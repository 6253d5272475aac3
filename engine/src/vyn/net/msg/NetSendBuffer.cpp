// The send queue of a socket.
#include "vyn/net/msg/NetSendBuffer.h"

#include <cstring>

#include "vyn/mem/memory.h"
#include "vyn/net/msg/NetMsgHeader.h"

namespace qor::vyn {

// Queues private copies of outgoing frames, so the caller may reuse its buffer as soon as Save
// returns. The queue owns each copy: Cut releases the oldest record and End releases them all.
bool CSendBufferWithFlags::Save(const std::uint8_t* data, std::int32_t size, std::uint32_t flags)
{
    if (!data || size < 1 || size > kNetMaxFrameBytes) return false;
    auto* copy = static_cast<std::uint8_t*>(mem::AllocUnfilled(static_cast<unsigned int>(size), mem::kDefaultCategory));
    if (!copy) return false;
    std::memcpy(copy, data, static_cast<std::size_t>(size));
    CNetMsgWithFlags record;
    record.mData = copy;
    record.mSize = size;
    record.mFlags = flags;
    if (!mQueue.push_back(record)) {
        // The record never entered the queue, so nothing else would free the copy.
        mem::Free(copy);
        return false;
    }
    return true;
}

void CSendBufferWithFlags::Cut()
{
    if (mQueue.empty()) return;
    // Freed before the erase, which drops the only pointer to it.
    mem::Free(mQueue[0].mData);
    mQueue.erase(mQueue.begin());
}

void CSendBufferWithFlags::End()
{
    for (CNetMsgWithFlags& record : mQueue) mem::Free(record.mData);
    mQueue.clear();
}

} // namespace qor::vyn
