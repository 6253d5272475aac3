/*
 * Keeps the process-wide table of memory functions, which defaults to thin wrappers over the C
 * library, and helps with block sizing and byte order. init stores a table in static state and
 * shutdown resets it, so neither call touches blocks already handed out.
 */
#include "QVMemory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace QVP {

bool Memory::sm_initialised = false;
Memory::Config Memory::sm_config = {};

namespace {
const Memory::Config gDefaultConfig = {
    mallocWrapped, mallocAlignedWrapped, callocWrapped, freeWrapped, memcpyWrapped, memcpy128Wrapped,
};
} // namespace

void* mallocWrapped(size_t size) { return std::malloc(size); }

void* mallocAlignedWrapped(size_t size, size_t alignment)
{
    // posix_memalign refuses alignments below the pointer size; every
    // alignment the runtime asks for is a power of two, so widening is exact.
    alignment = std::max(alignment, sizeof(void*));
    void* result = nullptr;
    if (posix_memalign(&result, alignment, size) != 0)
        return nullptr;
    return result;
}

void* callocWrapped(size_t size) { return std::calloc(1, size); }
// Memory from posix_memalign may be passed to free, so one release function serves all three
// allocators above.
void freeWrapped(void* ptr) { std::free(ptr); }
void* memcpyWrapped(void* dst, const void* src, size_t size) { return std::memcpy(dst, src, size); }
void* memcpy128Wrapped(void* dst, const void* src, size_t size) { return std::memcpy(dst, src, size); }

const Memory::Config& Memory::defaultConfig() { return gDefaultConfig; }

void Memory::init(const Config& config)
{
    sm_initialised = true;
    sm_config = config;
}

void Memory::init() { init(gDefaultConfig); }

void Memory::shutdown()
{
    sm_initialised = false;
    sm_config = Config{};
}

// Appends f behind the current block, padding first: size 10 plus a format of size 8 and alignment
// 16 gives 16 + 8 = 24, alignment 16. The end is not padded.
void Memory::Format::add(const Format& f)
{
    size = static_cast<uint32_t>(alignUp(size, f.alignment)) + f.size;
    alignment = std::max(alignment, f.alignment);
}

void forceEndianSwap(void* data, uint32_t size)
{
    uint8_t* b = static_cast<uint8_t*>(data);
    if (size == 2) {
        std::swap(b[0], b[1]);
        return;
    }
    // Larger elements are swapped word by word, so 8 bytes become two separately reversed words.
    for (uint32_t w = 0; w + 4 <= size; w += 4) {
        std::swap(b[w], b[w + 3]);
        std::swap(b[w + 1], b[w + 2]);
    }
}

void forceEndianSwapArray(void* data, uint32_t count, uint32_t elementSize)
{
    uint8_t* b = static_cast<uint8_t*>(data);
    for (uint32_t i = 0; i < count; ++i)
        forceEndianSwap(b + static_cast<size_t>(i) * elementSize, elementSize);
}

} // namespace QVP
