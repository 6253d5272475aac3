// Placeholder allocator over the C heap until the pooled allocator lands.
#include "vyn/mem/memory.h"

#include <cstdlib>

namespace qor::vyn::mem {

void* Alloc(unsigned int size, int) { return std::malloc(size ? size : 1); }
void* AlignedAlloc(unsigned int size, unsigned int alignment, int)
{
    void* p = nullptr;
    if (alignment < sizeof(void*)) alignment = sizeof(void*);
    return posix_memalign(&p, alignment, size ? size : 1) == 0 ? p : nullptr;
}
void* Realloc(void* p, unsigned int size, int) { return std::realloc(p, size ? size : 1); }
void Free(void* p) { std::free(p); }
void AlignedFree(void* p) { std::free(p); }

} // namespace qor::vyn::mem
