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

// A free buffer of at least `size` bytes, now locked (the first free slot in
// slot order). Null when all four are locked, when `size` is negative or
// larger than the largest frame (kNetMaxFrameBytes), or when memory is
// short. The buffer belongs to the pool; give it back with
// NetUnlockTempBuffer.
std::uint8_t* NetLockTempBuffer(std::int32_t size);
// Unlocks the slot whose buffer `data` is (nothing when none is) and
// returns `data`.
std::uint8_t* NetUnlockTempBuffer(std::uint8_t* data);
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
