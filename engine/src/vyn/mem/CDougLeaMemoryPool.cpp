// Memory-space pool over one fixed system block.
#include "vyn/mem/MemoryPool.h"

#include "sal/mem/MemorySpace.h"

namespace qor::vyn::mem {

// With a null base no space is made, and the methods that need one then return null or zero.
CDougLeaMemoryPool::CDougLeaMemoryPool(const char* name, void* base, unsigned int size)
    : CMemoryPool(name), mBase(static_cast<unsigned char*>(base)), mSize(size),
      mSpace(base ? create_mspace_with_base(base, size, 0) : nullptr)
{}

// Tests only that the address lies in the block, not that it is allocated. Subtracting after the
// lower-bound check avoids overflow in base plus size.
bool CDougLeaMemoryPool::HasOwnership(void* p)
{
    const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t b = reinterpret_cast<std::uintptr_t>(mBase);
    return mBase && a >= b && a - b < mSize;
}

void* CDougLeaMemoryPool::Allocate(unsigned int size)
{
    if (!mSpace) return nullptr;
    void* p = mspace_malloc(mSpace, size);
    if (p) ++mBlockCount;
    return p;
}

void* CDougLeaMemoryPool::AlignedAllocate(unsigned int size, unsigned int alignment)
{
    if (!mSpace) return nullptr;
    void* p = mspace_memalign(mSpace, alignment, size);
    if (p) ++mBlockCount;
    return p;
}

unsigned int CDougLeaMemoryPool::GetBlockSize(void* p)
{
    return mSpace ? static_cast<unsigned int>(mspace_getchunksize(mSpace, p)) : 0;
}

unsigned int CDougLeaMemoryPool::GetUsableSize(void* p)
{
    return mSpace ? static_cast<unsigned int>(mspace_usable_size(mSpace, p)) : 0;
}

// The block count stays as it is, since a resized block is still one block even if it moves.
void* CDougLeaMemoryPool::Reallocate(void* p, unsigned int size)
{
    return mSpace ? mspace_realloc(mSpace, p, size) : nullptr;
}

// Null is turned away before the count drops, so mBlockCount falls only when a block is handed
// back.
void CDougLeaMemoryPool::Free(void* p)
{
    if (!p || !mSpace) return;
    --mBlockCount;
    mspace_free(mSpace, p);
}

} // namespace qor::vyn::mem
