// System layer memory primitives.
#include "sal/libc/libc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qor::sal {

void* MemoryAllocate(unsigned int size) { return std::malloc(size); }
void* MemoryReallocate(void* block, unsigned int size) { return std::realloc(block, size); }
void MemoryFree(void* block) { std::free(block); }

// Layout of an aligned block (64-bit widening of the original 32-bit layout, where the
// raw pointer sat in the 32-bit word before p):
//
//   raw ... [raw pointer slot: sizeof(void*) bytes] p ... p + size ... raw + total
//
// p = round_up(raw + sizeof(void*) + offset, A) - offset, so p + offset is a
// multiple of A, p - sizeof(void*) >= raw, and p + size <= raw + total with
// total = size + sizeof(void*) + A - 1. This holds for any offset, so callers
// need not keep offset a multiple of the slot size.
void* MemoryAlign(unsigned int size, unsigned int alignment, unsigned int offset)
{
    std::size_t a = alignment;
    if (a < sizeof(void*)) a = sizeof(void*);
    if (a & (a - 1)) { // not a power of two: raise to the next one
        std::size_t p2 = sizeof(void*);
        while (p2 < a) p2 <<= 1;
        a = p2;
    }
    const std::size_t total = std::size_t(size) + sizeof(void*) + a - 1;
    void* raw = std::malloc(total);
    if (!raw) return nullptr;
    const std::uintptr_t r = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t q = (r + sizeof(void*) + offset + (a - 1)) & ~std::uintptr_t(a - 1);
    unsigned char* p = reinterpret_cast<unsigned char*>(q - offset);
    std::memcpy(p - sizeof(void*), &raw, sizeof(void*)); // slot may be unaligned for odd offsets
    return p;
}

void MemoryFreeAlign(void* block)
{
    if (!block) return;
    void* raw;
    std::memcpy(&raw, static_cast<unsigned char*>(block) - sizeof(void*), sizeof(void*));
    std::free(raw);
}

void* MemoryCopy(void* dst, const void* src, unsigned int n) { return n ? std::memcpy(dst, src, n) : dst; }
void* MemoryMove(void* dst, const void* src, unsigned int n) { return n ? std::memmove(dst, src, n) : dst; }
void* MemorySet(void* dst, int value, unsigned int n)
{
    return n ? std::memset(dst, static_cast<unsigned char>(value), n) : dst;
}
int MemoryCmp(const void* a, const void* b, unsigned int n) { return n ? std::memcmp(a, b, n) : 0; }

void Init_libc() {}
void End_libc() {}

} // namespace qor::sal
