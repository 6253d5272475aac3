#pragma once
// The temporary frame buffers: four buffers in which frames are built and
// sent within one call, so that sending a message allocates nothing in the
// common case. A raw message (NetRawMsg.h) locks one from its construction
// to its release; a fifth at a time finds none.
//
// The pool is made on the first lock (the net layer's start makes one, so
// the buffers exist before the first message), freed by NetEndTempBuffer
// (the net layer's end) and made again by the next lock. Main thread only.

#include <cstdint>

namespace qor::vyn {

inline constexpr std::int32_t kNetTempBufferCount = 4;
// Each slot's buffer when the pool is made; a slot asked for more grows to
// exactly that size and keeps it.
inline constexpr std::int32_t kNetTempBufferSize = 51200;

namespace detail {

struct TNetTempBuffer {
    std::uint8_t* mData = nullptr;
    std::int32_t mCapacity = 0;
    bool mLocked = false;
};

// The pool's kNetTempBufferCount slots; null while the pool does not exist.
// Visible only so that the common lock and unlock below are inline.
extern TNetTempBuffer* gNetTempBuffers;

std::uint8_t* NetLockTempBufferSlow(std::int32_t size);
std::uint8_t* NetUnlockTempBufferSlow(std::uint8_t* data);

} // namespace detail

// A free buffer of at least `size` bytes, now locked (the first free slot in
// slot order). Null when all four are locked, when `size` is negative or
// larger than the largest frame (kNetMaxFrameBytes), or when memory is
// short. The buffer belongs to the pool; give it back with
// NetUnlockTempBuffer.
inline std::uint8_t* NetLockTempBuffer(std::int32_t size)
{
    // Nearly every send finds the first slot free and large enough: that
    // costs a few loads and a store, the rest goes through the full search.
    // A slot's capacity never passes kNetMaxFrameBytes, so it bounds `size`.
    detail::TNetTempBuffer* first = detail::gNetTempBuffers;
    if (first && !first->mLocked && first->mData && size >= 0 && size <= first->mCapacity) {
        first->mLocked = true;
        return first->mData;
    }
    return detail::NetLockTempBufferSlow(size);
}
// Unlocks the slot whose buffer `data` is (nothing when none is) and
// returns `data`.
inline std::uint8_t* NetUnlockTempBuffer(std::uint8_t* data)
{
    // Slots never share a buffer, so the first slot's match is the only one.
    detail::TNetTempBuffer* first = detail::gNetTempBuffers;
    if (first && data && first->mData == data) {
        first->mLocked = false;
        return data;
    }
    return detail::NetUnlockTempBufferSlow(data);
}
// Frees every slot's buffer and the pool. Buffers still locked are freed
// too: their raw messages must not outlive the net layer.
void NetEndTempBuffer();
// Makes the pool exist (a lock and unlock of a small buffer), as the net
// layer's start does.
void NetPrepareTempBuffer();

// For tests: whether the pool exists, how many slots are locked, and a
// slot's capacity (0 without a pool or for a slot out of range).
bool NetTempBufferExists();
std::int32_t NetTempBufferLockedCount();
std::int32_t NetTempBufferCapacity(std::int32_t slot);

} // namespace qor::vyn
