#pragma once
// zlib's state and the compressed streams' buffers come from the runtime
// allocator, like every other engine allocation.

#include "vyn/streams/StreamIO.h"
#include <zlib.h>

namespace qor::vyn::zmem {

// What deflate makes of B input bytes, with the zlib header and a sync-flush
// marker or the stream's end, always fits in 2 B bytes plus this margin (the
// margin covers the fixed overheads that outgrow 2 B for tiny block sizes).
// The writer's output buffer has that size, so no block it writes is longer,
// and the reader refuses any longer block before allocating for it.
constexpr unsigned int kBlockMargin = 64;
inline unsigned long long MaxBlockLength(unsigned int blockSize) { return 2ull * blockSize + kBlockMargin; }

// Points the stream's allocation functions at the runtime allocator.
void Attach(z_stream& stream);

// One block holding a z_stream followed by `bufferSize` bytes, aligned for
// the z_stream's pointers. Null when the allocator fails.
z_stream* AllocStateBlock(unsigned int bufferSize);
void FreeStateBlock(z_stream* block);

// The bytes that follow the z_stream in its block.
inline unsigned char* BufferOf(z_stream* block) { return reinterpret_cast<unsigned char*>(block) + sizeof(z_stream); }

using vyn::LoadU32;
using vyn::StoreU32;

} // namespace qor::vyn::zmem
