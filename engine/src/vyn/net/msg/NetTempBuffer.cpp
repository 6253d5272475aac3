// The pool of four temporary frame buffers.
#include "vyn/net/msg/NetTempBuffer.h"

#include <new>

#include "vyn/mem/memory.h"
#include "vyn/net/msg/NetMsgHeader.h"

namespace qor::vyn {

namespace {

struct TTempBuffer {
    std::uint8_t* mData = nullptr;
    std::int32_t mCapacity = 0;
    bool mLocked = false;
};

// Null while the pool does not exist. Main thread only, like every send.
TTempBuffer* sTempBuffer = nullptr;

bool CreatePool()
{
    TTempBuffer* pool = static_cast<TTempBuffer*>(
        mem::Alloc(static_cast<unsigned int>(sizeof(TTempBuffer) * kNetTempBufferCount), mem::kDefaultCategory));
    if (!pool) return false;
    for (std::int32_t i = 0; i < kNetTempBufferCount; ++i) {
        TTempBuffer& slot = *::new (&pool[i]) TTempBuffer();
        // Every byte of a frame is written before it is sent.
        slot.mData = static_cast<std::uint8_t*>(mem::AllocUnfilled(kNetTempBufferSize, mem::kDefaultCategory));
        if (slot.mData) slot.mCapacity = kNetTempBufferSize;
    }
    sTempBuffer = pool;
    return true;
}

} // namespace

std::uint8_t* NetLockTempBuffer(std::int32_t size)
{
    if (size < 0 || size > kNetMaxFrameBytes) return nullptr;
    if (!sTempBuffer && !CreatePool()) return nullptr;
    for (std::int32_t i = 0; i < kNetTempBufferCount; ++i) {
        TTempBuffer& slot = sTempBuffer[i];
        if (slot.mLocked) continue;
        if (slot.mCapacity < size || !slot.mData) {
            const std::int32_t capacity = size > 0 ? size : 1;
            auto* grown = static_cast<std::uint8_t*>(
                mem::AllocUnfilled(static_cast<unsigned int>(capacity), mem::kDefaultCategory));
            if (!grown) return nullptr;
            mem::Free(slot.mData);
            slot.mData = grown;
            slot.mCapacity = capacity;
        }
        slot.mLocked = true;
        return slot.mData;
    }
    return nullptr;
}

std::uint8_t* NetUnlockTempBuffer(std::uint8_t* data)
{
    if (!sTempBuffer || !data) return data;
    for (std::int32_t i = 0; i < kNetTempBufferCount; ++i)
        if (sTempBuffer[i].mData == data) sTempBuffer[i].mLocked = false;
    return data;
}

void NetEndTempBuffer()
{
    if (!sTempBuffer) return;
    for (std::int32_t i = 0; i < kNetTempBufferCount; ++i) mem::Free(sTempBuffer[i].mData);
    mem::Free(sTempBuffer);
    sTempBuffer = nullptr;
}

void NetPrepareTempBuffer() { (void)NetUnlockTempBuffer(NetLockTempBuffer(10)); }

bool NetTempBufferExists() { return sTempBuffer != nullptr; }

std::int32_t NetTempBufferLockedCount()
{
    std::int32_t n = 0;
    for (std::int32_t i = 0; sTempBuffer && i < kNetTempBufferCount; ++i) n += sTempBuffer[i].mLocked ? 1 : 0;
    return n;
}

std::int32_t NetTempBufferCapacity(std::int32_t slot)
{
    if (!sTempBuffer || slot < 0 || slot >= kNetTempBufferCount) return 0;
    return sTempBuffer[slot].mCapacity;
}

} // namespace qor::vyn
