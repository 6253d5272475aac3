// The pool of four temporary frame buffers.
#include "vyn/net/msg/NetTempBuffer.h"

#include <new>

#include "vyn/mem/memory.h"
#include "vyn/net/msg/NetMsgHeader.h"

namespace qor::vyn {

namespace detail {

// Null while the pool does not exist. Main thread only, like every send.
TNetTempBuffer* gNetTempBuffers = nullptr;

} // namespace detail

namespace {

using detail::gNetTempBuffers;
using detail::TNetTempBuffer;

// Succeeds even when some slot got no buffer: such a slot stays in the pool, and
// NetLockTempBufferSlow allocates for it when its turn comes.
bool CreatePool()
{
    TNetTempBuffer* pool = static_cast<TNetTempBuffer*>(
        mem::Alloc(static_cast<unsigned int>(sizeof(TNetTempBuffer) * kNetTempBufferCount), mem::kDefaultCategory));
    if (!pool) return false;
    for (std::int32_t i = 0; i < kNetTempBufferCount; ++i) {
        // The pool is raw memory, so each slot is constructed in place before its fields are used.
        TNetTempBuffer& slot = *::new (&pool[i]) TNetTempBuffer();
        // Every byte of a frame is written before it is sent.
        slot.mData = static_cast<std::uint8_t*>(mem::AllocUnfilled(kNetTempBufferSize, mem::kDefaultCategory));
        if (slot.mData) slot.mCapacity = kNetTempBufferSize;
    }
    gNetTempBuffers = pool;
    return true;
}

} // namespace

// Hands out the first unlocked slot, creating the pool on first use. Null means a size out of
// range, no memory, or every slot locked.
std::uint8_t* detail::NetLockTempBufferSlow(std::int32_t size)
{
    if (size < 0 || size > kNetMaxFrameBytes) return nullptr;
    if (!gNetTempBuffers && !CreatePool()) return nullptr;
    for (std::int32_t i = 0; i < kNetTempBufferCount; ++i) {
        TNetTempBuffer& slot = gNetTempBuffers[i];
        if (slot.mLocked) continue;
        if (slot.mCapacity < size || !slot.mData) {
            // A slot grows to just the requested size and keeps it for later locks. A request for
            // 0 bytes still allocates one, so that success is never a null pointer.
            const std::int32_t capacity = size > 0 ? size : 1;
            auto* grown = static_cast<std::uint8_t*>(
                mem::AllocUnfilled(static_cast<unsigned int>(capacity), mem::kDefaultCategory));
            if (!grown) return nullptr;
            // The old buffer goes only after the new one exists; a failed allocation leaves the
            // slot usable for smaller frames.
            mem::Free(slot.mData);
            slot.mData = grown;
            slot.mCapacity = capacity;
        }
        slot.mLocked = true;
        return slot.mData;
    }
    return nullptr;
}

std::uint8_t* detail::NetUnlockTempBufferSlow(std::uint8_t* data)
{
    // A null must not reach the loop, where it would match slots that have no buffer. A pointer
    // from outside the pool matches nothing and is simply returned.
    if (!gNetTempBuffers || !data) return data;
    for (std::int32_t i = 0; i < kNetTempBufferCount; ++i)
        if (gNetTempBuffers[i].mData == data) gNetTempBuffers[i].mLocked = false;
    return data;
}

void NetEndTempBuffer()
{
    if (!gNetTempBuffers) return;
    // Locked buffers are freed too, so no frame may still be in use at this point.
    for (std::int32_t i = 0; i < kNetTempBufferCount; ++i) mem::Free(gNetTempBuffers[i].mData);
    mem::Free(gNetTempBuffers);
    gNetTempBuffers = nullptr;
}

void NetPrepareTempBuffer() { (void)NetUnlockTempBuffer(NetLockTempBuffer(10)); }

bool NetTempBufferExists() { return gNetTempBuffers != nullptr; }

std::int32_t NetTempBufferLockedCount()
{
    std::int32_t n = 0;
    for (std::int32_t i = 0; gNetTempBuffers && i < kNetTempBufferCount; ++i) n += gNetTempBuffers[i].mLocked ? 1 : 0;
    return n;
}

std::int32_t NetTempBufferCapacity(std::int32_t slot)
{
    if (!gNetTempBuffers || slot < 0 || slot >= kNetTempBufferCount) return 0;
    return gNetTempBuffers[slot].mCapacity;
}

} // namespace qor::vyn
