#pragma once
// Memory spaces: a general-purpose allocator that lives entirely inside one
// fixed block handed over by its creator. It backs the
// memory-space pools of the runtime allocator (qor::vyn::mem::CDougLeaMemoryPool).
//
// Our own boundary-tag allocator. Layout, 64-bit build:
//  - the state record sits at the start of the block (after aligning to 16)
//    and takes 480 bytes; the last 8 bytes of the space are an end marker;
//  - blocks are 16-byte aligned (suitable for any type on x86-64);
//  - each live chunk carries a 4-byte size word before the block; the chunk
//    (which starts 8 bytes before the block) is a multiple of 16 bytes, at
//    least 16: a request of n bytes takes max(16, round_up(n + 4, 16));
//  - the usable bytes of a block are its chunk size less 4.
//  - free chunks are kept in 111 size-segregated lists (exact lists for
//    chunks below 256 bytes, four lists per power of two above), found with a
//    bitmap; freeing merges with free neighbours at once (boundary tags);
//  - the free chunk at the end of the space is the top chunk, kept out of
//    the lists: a request that no list serves is cut from its front, and a
//    chunk freed next to it merges into it.
// It never asks the system for memory and never gives any back. There is no
// locking: callers that share a space between threads serialise around it
// (the runtime allocator does). Detected corruption and double frees end the
// process through abort().

#include <cstddef>

extern "C" {

typedef void* mspace;

// Builds a space in [base, base + capacity). Null when capacity is 504 bytes
// or less, or 2^32 - 4600 bytes or more. `locked` has no effect.
mspace create_mspace_with_base(void* base, size_t capacity, int locked);

// A 16-byte aligned block of at least `bytes` usable bytes, null when no free
// chunk is large enough or bytes >= 2^32 - 64. 0 bytes yields a minimum chunk.
[[nodiscard]] void* mspace_malloc(mspace msp, size_t bytes);

// Returns the block, merging it with free neighbours; null does nothing.
// Aborts on a pointer outside the space, a block not in use (double free) or
// broken boundary tags / free-list links.
void mspace_free(mspace msp, void* mem);

// Null mem: as mspace_malloc. bytes >= 2^32 - 64: null. Resizes in place when
// the chunk can shrink or grow into a following free chunk; otherwise moves
// (copies min(bytes, old usable size)). Null when no block can be had, the old
// block staying valid. A size of 0 does not free the block.
[[nodiscard]] void* mspace_realloc(mspace msp, void* mem, size_t bytes);

// alignment <= 16: as mspace_malloc; other values that are not powers of two
// are raised to the next power of two. Null on failure.
[[nodiscard]] void* mspace_memalign(mspace msp, size_t alignment, size_t bytes);

// 0 for null, for a block whose chunk (8 bytes before mem) lies outside the
// space, or whose chunk is not in use; otherwise the chunk size (counting the
// 4-byte size word).
size_t mspace_getchunksize(mspace msp, void* mem);

// Usable bytes of a live block (chunk size - 4); 0 where getchunksize is 0.
size_t mspace_usable_size(mspace msp, void* mem);

// mspace_malloc of n * size bytes, zero-filled; null on overflow or failure.
[[nodiscard]] void* mspace_calloc(mspace msp, size_t n, size_t size);

// Spaces are only ever built over a caller's block in this configuration.
mspace create_mspace(size_t capacity, int locked); // always null
size_t destroy_mspace(mspace msp);                 // releases nothing, returns 0
int mspace_trim(mspace msp, size_t pad);           // releases nothing, returns 0

// Writes "max system bytes", "system bytes" and "in use bytes" lines to stderr.
void mspace_malloc_stats(mspace msp);

} // extern "C"
