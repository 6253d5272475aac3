#pragma once
// System layer: memory primitives over the C library and the platform services
// that are empty on this device.
//
// Everything here is a free function; nothing here allocates except
// MemoryAllocate/MemoryReallocate and MemoryAlign.

namespace qor::sal {

// System heap (C malloc/realloc/free); null on failure.
[[nodiscard]] void* MemoryAllocate(unsigned int size);
[[nodiscard]] void* MemoryReallocate(void* block, unsigned int size);
void MemoryFree(void* block);

// Aligned system block: returns p such that (p + offset) is a multiple of
// max(alignment, sizeof(void*)) and the `size` bytes from p lie inside one
// system-heap block. The raw system pointer is kept in the pointer-size slot
// just before p (a 64-bit widening of the original 32-bit word), so p itself
// is at least sizeof(void*) bytes past the raw block start. `alignment` is a
// power of two (other values are raised to the next power of two); `offset`
// may be any value (the system memory pool passes its header size).
// Null when the system heap fails; nothing is touched then.
[[nodiscard]] void* MemoryAlign(unsigned int size, unsigned int alignment, unsigned int offset);
// Frees a block of MemoryAlign through the raw pointer kept before it; null does nothing.
void MemoryFreeAlign(void* block);

void* MemoryCopy(void* dst, const void* src, unsigned int n); // memcpy, returns dst
void* MemoryMove(void* dst, const void* src, unsigned int n); // memmove, returns dst
void* MemorySet(void* dst, int value, unsigned int n);        // memset (value as unsigned byte)
int MemoryCmp(const void* a, const void* b, unsigned int n);  // memcmp

void Init_libc(); // does nothing
void End_libc();  // does nothing

void ReportFreeMemory(); // does nothing; called by the system pool when the heap fails

// The machine's memory in KiB (each value held at INT_MAX): its total and
// what is free for programs now (free plus buffer memory). 1 with the values
// written where the pointers are not null; 0, nothing written, when the
// system cannot say.
int GetFreeMemory(int* total, int* available);

namespace sys {
void Sleep(unsigned int seconds); // POSIX sleep, whole seconds
}

} // namespace qor::sal
