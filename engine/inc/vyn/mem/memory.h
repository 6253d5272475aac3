#pragma once
// Runtime allocator: every engine allocation goes through these entry points.
// (Placeholder interface; the full allocator with pools and statistics replaces it.)

namespace qor::vyn::mem {

// Category 2 means the pool on top of the pool stack (the "System" pool).
constexpr int kDefaultCategory = 2;

void* Alloc(unsigned int size, int category);
void* AlignedAlloc(unsigned int size, unsigned int alignment, int category);
void* Realloc(void* p, unsigned int size, int category);
void Free(void* p);
void AlignedFree(void* p);

} // namespace qor::vyn::mem
