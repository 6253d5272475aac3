// System-heap pool.
#include "vyn/mem/MemoryPool.h"

#include "sal/libc/libc.h"
#include "vyn/mem/PtrSet.h"

#include <new>

namespace qor::vyn::mem {

namespace {
inline TSystemBlockHeader* HeaderOf(void* p)
{
    return reinterpret_cast<TSystemBlockHeader*>(static_cast<unsigned char*>(p) - CSystemMemoryPool::kHeaderSize);
}
inline void* BlockOf(TSystemBlockHeader* h)
{
    return reinterpret_cast<unsigned char*>(h) + CSystemMemoryPool::kHeaderSize;
}
static_assert(CSystemMemoryPool::kHeaderSize % 16 == 0, "header must keep 16-byte alignment");
static_assert(sizeof(void*) <= 8, "header layout assumes pointers of at most 64 bits");
} // namespace

CSystemMemoryPool::CSystemMemoryPool(const char* name) : CMemoryPool(name)
{
    void* mem = sal::MemoryAllocate(sizeof(CPtrSet));
    mBlocks = mem ? new (mem) CPtrSet() : nullptr;
}

CSystemMemoryPool::~CSystemMemoryPool()
{
    if (mBlocks) {
        mBlocks->~CPtrSet();
        sal::MemoryFree(mBlocks);
    }
}

bool CSystemMemoryPool::HasOwnership(void* p)
{
    // The registry answers for any pointer without touching the memory around it.
    return p && mBlocks && mBlocks->Contains(p);
}

void* CSystemMemoryPool::SetUserData(void* p, void* data)
{
    HeaderOf(p)->userData = data;
    return data;
}

void* CSystemMemoryPool::GetUserData(void* p) { return HeaderOf(p)->userData; }

void* CSystemMemoryPool::Register(TSystemBlockHeader* h, unsigned int size, std::uint8_t flags, std::uint8_t alignLog2)
{
    h->marker = kSystemBlockMarker;
    h->pool = static_cast<std::uint8_t>(mPoolID);
    h->flags = flags;
    h->alignLog2 = alignLog2;
    h->reserved = 0;
    h->size = std::uint64_t(size) + kHeaderSize;
    h->userData = nullptr;
    void* p = BlockOf(h);
    if (!mBlocks || !mBlocks->Insert(p)) return nullptr;
    ++mBlockCount;
    return p;
}

void* CSystemMemoryPool::Allocate(unsigned int size)
{
    if (size > kMaxRequest) return nullptr;
    auto* h = static_cast<TSystemBlockHeader*>(sal::MemoryAllocate(size + kHeaderSize));
    if (!h) {
        sal::ReportFreeMemory();
        return nullptr;
    }
    void* p = Register(h, size, 0, 0);
    if (!p) sal::MemoryFree(h);
    return p;
}

void* CSystemMemoryPool::AlignedAllocate(unsigned int size, unsigned int alignment)
{
    if (size > kMaxRequest) return nullptr;
    unsigned int a = alignment < 16 ? 16 : alignment;
    if (a & (a - 1)) {
        unsigned int p2 = 16;
        while (p2 < a && p2 < 0x80000000u) p2 <<= 1;
        a = p2;
    }
    // The block handed out lies kHeaderSize bytes into the aligned system block.
    auto* h = static_cast<TSystemBlockHeader*>(sal::MemoryAlign(size + kHeaderSize, a, kHeaderSize));
    if (!h) {
        sal::ReportFreeMemory();
        return nullptr;
    }
    void* p = Register(h, size, kSystemBlockAligned, static_cast<std::uint8_t>(__builtin_ctz(a)));
    if (!p) sal::MemoryFreeAlign(h);
    return p;
}

unsigned int CSystemMemoryPool::GetBlockSize(void* p) { return static_cast<unsigned int>(HeaderOf(p)->size); }

unsigned int CSystemMemoryPool::GetUsableSize(void* p)
{
    return static_cast<unsigned int>(HeaderOf(p)->size - kHeaderSize);
}

void* CSystemMemoryPool::Reallocate(void* p, unsigned int size)
{
    if (size > kMaxRequest) return nullptr;
    TSystemBlockHeader* h = HeaderOf(p);
    if (h->flags & kSystemBlockAligned) {
        // An aligned block keeps its alignment: new aligned block, copy, free the old one.
        const unsigned int oldUsable = GetUsableSize(p);
        void* q = AlignedAllocate(size, 1u << h->alignLog2);
        if (!q) return nullptr;
        sal::MemoryCopy(q, p, size < oldUsable ? size : oldUsable);
        HeaderOf(q)->userData = h->userData;
        Free(p);
        return q;
    }
    void* const userData = h->userData;
    // The old address leaves the registry first so that re-registering never
    // needs to grow the table (and so cannot fail) after the heap moved the block.
    mBlocks->Erase(p);
    auto* nh = static_cast<TSystemBlockHeader*>(sal::MemoryReallocate(h, size + kHeaderSize));
    if (!nh) {
        mBlocks->Insert(p);  // the slot just freed is still there
        sal::ReportFreeMemory();
        return nullptr;
    }
    void* q = BlockOf(nh);
    mBlocks->Insert(q);
    nh->size = std::uint64_t(size) + kHeaderSize;
    nh->userData = userData;
    return q;
}

void CSystemMemoryPool::Release(void* p)
{
    TSystemBlockHeader* h = HeaderOf(p);
    if (!mBlocks->Erase(p)) return;  // not ours (caller error): leave it alone
    --mBlockCount;
    h->marker = 0;  // a stale pointer no longer looks like a block
    if (h->flags & kSystemBlockAligned)
        sal::MemoryFreeAlign(h);
    else
        sal::MemoryFree(h);
}

void CSystemMemoryPool::Free(void* p) { Release(p); }
void CSystemMemoryPool::AlignedFree(void* p) { Release(p); }

} // namespace qor::vyn::mem
