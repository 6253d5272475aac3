/*
 * Routes zlib's allocations through the runtime allocator, and places a z_stream and its buffer in
 * one block so that one FreeStateBlock releases both.
 */
#include "vyn/streams/ZlibMemory.h"

#include "vyn/mem/memory.h"

#include <cstring>

namespace qor::vyn::zmem {

namespace {

// The allocator's blocks are aligned for any z_stream member.
static_assert(alignof(z_stream) <= mem::kMinAlignment);

voidpf ZAlloc(voidpf, uInt items, uInt size)
{
    // Widened before multiplying: 65536 items of 65536 bytes give 4294967296 and are refused,
    // where 32 bits would wrap to 0.
    const unsigned long long bytes = static_cast<unsigned long long>(items) * size;
    if (bytes == 0 || bytes > 0xFFFFFFFFull) return Z_NULL;
    return mem::Alloc(static_cast<unsigned int>(bytes), mem::kDefaultCategory);
}

void ZFree(voidpf, voidpf block)
{
    if (block) mem::Free(block);
}

} // namespace

void Attach(z_stream& stream)
{
    stream.zalloc = ZAlloc;
    stream.zfree = ZFree;
    stream.opaque = Z_NULL;
}

z_stream* AllocStateBlock(unsigned int bufferSize)
{
    const unsigned long long bytes = sizeof(z_stream) + static_cast<unsigned long long>(bufferSize);
    if (bytes > 0xFFFFFFFFull) return nullptr;
    void* block = mem::Alloc(static_cast<unsigned int>(bytes), mem::kDefaultCategory);
    if (!block) return nullptr;
    auto* stream = static_cast<z_stream*>(block);
    // Must come before Attach, whose pointers it would wipe; the buffer bytes behind the z_stream
    // are not cleared.
    std::memset(stream, 0, sizeof(z_stream));
    Attach(*stream);
    return stream;
}

void FreeStateBlock(z_stream* block)
{
    if (block) mem::Free(block);
}

} // namespace qor::vyn::zmem
