// The runtime's memory layer: six replaceable hooks, the format/resource pair
// every structure lays itself out with, and the byte-order helpers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace QVP {

class Memory {
public:
    using AllocFn = void* (*)(size_t size);
    using AllocAlignedFn = void* (*)(size_t size, size_t alignment);
    using CallocFn = void* (*)(size_t size);
    using FreeFn = void (*)(void* ptr);
    using MemcpyFn = void* (*)(void* dst, const void* src, size_t size);

    // The host fills its record in this order.
    struct Config {
        AllocFn alloc;
        AllocAlignedFn allocAligned;
        CallocFn calloc;
        FreeFn free;
        MemcpyFn memcpy;
        MemcpyFn memcpy128; // both blocks 128-byte aligned
    };

    // Memory needs of an object: size in bytes and a power-of-two alignment.
    struct Format {
        uint32_t size = 0;
        uint32_t alignment = 1;

        constexpr Format() = default;
        constexpr Format(uint32_t s, uint32_t a) : size(s), alignment(a) {}
        // Appends an object of format f behind what is already counted, as
        // Resource::alignAndIncrease would place it.
        void add(const Format& f);
        bool operator==(const Format& o) const { return size == o.size && alignment == o.alignment; }
    };

    // A block being laid out: the next free byte and what is left of it.
    struct Resource {
        uint8_t* ptr = nullptr;
        Format format;

        // Places an object of format f at the next suitably aligned address
        // and advances past it. Returns null, and changes nothing, when the
        // block has too few bytes left: layouts computed from matching memory
        // requirements never hit that, so it only guards against mismatches.
        void* alignAndIncrease(const Format& f);
    };

    static void init(const Config& config);
    static void init(); // the C library's functions
    static void shutdown();
    [[nodiscard]] static bool isInitialised() { return sm_initialised; }
    static const Config& defaultConfig();

    static void* memAlloc(size_t size) { return sm_config.alloc(size); }
    static void* memAllocAligned(size_t size, size_t alignment) { return sm_config.allocAligned(size, alignment); }
    static void* memCalloc(size_t size) { return sm_config.calloc(size); }
    static void memFree(void* ptr) { sm_config.free(ptr); }
    static void* memcpy(void* dst, const void* src, size_t size) { return sm_config.memcpy(dst, src, size); }
    static void* memcpy128(void* dst, const void* src, size_t size) { return sm_config.memcpy128(dst, src, size); }

    static const Config& config() { return sm_config; }

private:
    static bool sm_initialised;
    static Config sm_config;
};

// The C library behind the default configuration.
void* mallocWrapped(size_t size);
void* mallocAlignedWrapped(size_t size, size_t alignment);
void* callocWrapped(size_t size);
void freeWrapped(void* ptr);
void* memcpyWrapped(void* dst, const void* src, size_t size);
void* memcpy128Wrapped(void* dst, const void* src, size_t size);

// Rounds value up to a multiple of the power of two alignment.
inline uintptr_t alignUp(uintptr_t value, uintptr_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
template <typename T> inline T* alignPtr(T* p, uintptr_t alignment)
{
    return reinterpret_cast<T*>(alignUp(reinterpret_cast<uintptr_t>(p), alignment));
}

// Inline: every attribute and task an update creates is laid out through it.
inline void* Memory::Resource::alignAndIncrease(const Format& f)
{
    uint8_t* aligned = alignPtr(ptr, f.alignment);
    const size_t skipped = static_cast<size_t>(aligned - ptr);
    if (skipped > format.size || format.size - skipped < f.size)
        return nullptr;
    format.size -= static_cast<uint32_t>(skipped) + f.size;
    ptr = aligned + f.size;
    return aligned;
}

// Byte order. forceEndianSwap reverses a 2-byte value, or each 32-bit word of
// a longer one on its own (words keep their order); sizes 0, 1 and 3 and
// trailing bytes of other sizes are left alone.
void forceEndianSwap(void* data, uint32_t size);
void forceEndianSwapArray(void* data, uint32_t count, uint32_t elementSize);
// Stored assets are in the target's byte order: these do nothing here and
// mark the places a target of the other order would have to swap.
inline void endianSwap(void*, uint32_t) {}
inline void endianSwapArray(void*, uint32_t, uint32_t) {}

} // namespace QVP
