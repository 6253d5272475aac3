// System-heap pool.
#include "vyn/mem/MemoryPool.h"

#include "sal/libc/libc.h"

#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qor::vyn::mem {

namespace {
#if defined(__GLIBC__)
constexpr int kKeepFreedBytes = 64 << 20;
constexpr int kOwnPagesFrom = 4 << 20;
#endif

inline void* BlockOf(TSystemBlockHeader* h)
{
    return reinterpret_cast<unsigned char*>(h) + CSystemMemoryPool::kHeaderSize;
}
static_assert(CSystemMemoryPool::kHeaderSize % 16 == 0, "header must keep 16-byte alignment");
static_assert(sizeof(void*) <= 8, "header layout assumes pointers of at most 64 bits");

// Nodes of the block map come from the system heap directly (never from a
// pool), are made when a block first lands in their range and stay until the
// pool is destroyed.
void* NewNode(std::size_t bytes)
{
    void* n = sal::MemoryAllocate(static_cast<unsigned int>(bytes));
    if (n) std::memset(n, 0, bytes);
    return n;
}

// Follows one level, making the child when it is missing (from the spare
// when the heap has no memory).
inline void* Child(void** node, unsigned int i, std::size_t childBytes, void*& spare)
{
    void* c = node[i];
    if (!c) {
        c = NewNode(childBytes);
        if (!c) {
            c = spare;
            spare = nullptr;
        }
        node[i] = c;
    }
    return c;
}
} // namespace

CSystemMemoryPool::CSystemMemoryPool(const char* name) : CMemoryPool(name)
{
#if defined(__GLIBC__)
    // The C library hands freed memory at the top of its heap back to the
    // system once 128 KiB of it is free, and gives blocks from 128 KiB up
    // pages of their own, unmapped again when freed. A program that builds
    // and drops a document of a few MiB (a resource tree and its pooled
    // pages) again and again then takes every page afresh from the kernel,
    // zeroed, each time: those page faults were most of the time of such a
    // rebuild. Up to kKeepFreedBytes of freed memory now stays mapped for
    // the next use, and blocks below kOwnPagesFrom come from the heap.
    (void)mallopt(M_MMAP_THRESHOLD, kOwnPagesFrom);
    (void)mallopt(M_TRIM_THRESHOLD, kKeepFreedBytes);
#endif
}

CSystemMemoryPool::~CSystemMemoryPool()
{
    if (!mMapRoot) return;
    for (unsigned int r = 0; r < (1u << kRootBits); ++r) {
        auto** mid = static_cast<void**>(mMapRoot[r]);
        if (!mid) continue;
        for (unsigned int m = 0; m < (1u << kMidBits); ++m) {
            auto** low = static_cast<void**>(mid[m]);
            if (!low) continue;
            for (unsigned int l = 0; l < (1u << kLowBits); ++l) sal::MemoryFree(low[l]);
            sal::MemoryFree(low);
        }
        sal::MemoryFree(mid);
    }
    sal::MemoryFree(mMapRoot);
    for (void* spare : mSpares) sal::MemoryFree(spare);
}

bool CSystemMemoryPool::TopUpSpares()
{
    const std::size_t bytes[3] = {sizeof(void*) << kMidBits, sizeof(void*) << kLowBits,
                                  sizeof(std::uint64_t) << kLeafWordBits};
    for (int i = 0; i < 3; ++i)
        if (!mSpares[i] && !(mSpares[i] = NewNode(bytes[i]))) return false;
    return true;
}

std::uint64_t* CSystemMemoryPool::MakeWord(std::uintptr_t a, std::uint64_t& bit)
{
    if (!Mappable(a)) return nullptr;
    bit = std::uint64_t(1) << ((a >> 4) & 63);
    if (!mMapRoot) {
        mMapRoot = static_cast<void**>(NewNode(sizeof(void*) << kRootBits));
        if (!mMapRoot) return nullptr;
    }
    auto** mid =
        static_cast<void**>(Child(mMapRoot, Index<kRootBits>(a, kRootShift), sizeof(void*) << kMidBits, mSpares[0]));
    if (!mid) return nullptr;
    auto** low = static_cast<void**>(Child(mid, Index<kMidBits>(a, kMidShift), sizeof(void*) << kLowBits, mSpares[1]));
    if (!low) return nullptr;
    auto* leaf = static_cast<std::uint64_t*>(
        Child(low, Index<kLowBits>(a, kLowShift), sizeof(std::uint64_t) << kLeafWordBits, mSpares[2]));
    if (!leaf) return nullptr;
    return leaf + Index<kLeafWordBits>(a, 10);
}

std::uint64_t* CSystemMemoryPool::WalkToWord(std::uintptr_t a) const
{
    if (!mMapRoot) return nullptr;
    auto** mid = static_cast<void**>(mMapRoot[Index<kRootBits>(a, kRootShift)]);
    if (!mid) return nullptr;
    auto** low = static_cast<void**>(mid[Index<kMidBits>(a, kMidShift)]);
    if (!low) return nullptr;
    auto* leaf = static_cast<std::uint64_t*>(low[Index<kLowBits>(a, kLowShift)]);
    if (!leaf) return nullptr;
    mLastLeafKey = a >> kLowShift;
    mLastLeaf = leaf;
    return leaf + Index<kLeafWordBits>(a, 10);
}

void* CSystemMemoryPool::NewBlock(unsigned int size, unsigned int alignment) const
{
    if (size > kMaxRequest) return nullptr;
    TSystemBlockHeader* h;
    std::uint8_t flags = 0, alignLog2 = 0;
    if (alignment == 0) {
        h = static_cast<TSystemBlockHeader*>(sal::MemoryAllocate(HeapBytes(size)));
    } else {
        unsigned int a = alignment < 16 ? 16 : alignment;
        if (a & (a - 1)) {
            unsigned int p2 = 16;
            while (p2 < a && p2 < 0x80000000u) p2 <<= 1;
            a = p2;
        }
        // The block handed out lies kHeaderSize bytes into the aligned system block.
        h = static_cast<TSystemBlockHeader*>(sal::MemoryAlign(size + kHeaderSize, a, kHeaderSize));
        flags = kSystemBlockAligned;
        alignLog2 = static_cast<std::uint8_t>(__builtin_ctz(a));
    }
    if (!h) return nullptr;
    if (alignment == 0) return ReuseBlock(h, size);
    h->marker = kSystemBlockMarker;
    h->pool = static_cast<std::uint8_t>(mPoolID);
    h->flags = flags;
    h->alignLog2 = alignLog2;
    h->reserved = 0;
    h->size = std::uint64_t(size) + kHeaderSize;
    h->userData = nullptr;
    return BlockOf(h);
}

void CSystemMemoryPool::DropBlock(void* p)
{
    TSystemBlockHeader* h = HeaderOf(p);
    h->marker = 0; // a stale pointer no longer looks like a block
    if (h->flags & kSystemBlockAligned)
        sal::MemoryFreeAlign(h);
    else
        sal::MemoryFree(h);
}

void* CSystemMemoryPool::SetUserData(void* p, void* data)
{
    HeaderOf(p)->userData = data;
    return data;
}

void* CSystemMemoryPool::GetUserData(void* p) { return HeaderOf(p)->userData; }

void* CSystemMemoryPool::Allocate(unsigned int size)
{
    void* p = NewBlock(size, 0);
    if (!p) {
        if (size <= kMaxRequest) sal::ReportFreeMemory();
        return nullptr;
    }
    if (!Adopt(p)) {
        DropBlock(p);
        return nullptr;
    }
    return p;
}

void* CSystemMemoryPool::AlignedAllocate(unsigned int size, unsigned int alignment)
{
    void* p = NewBlock(size, alignment ? alignment : 1);
    if (!p) {
        if (size <= kMaxRequest) sal::ReportFreeMemory();
        return nullptr;
    }
    if (!Adopt(p)) {
        DropBlock(p);
        return nullptr;
    }
    return p;
}

unsigned int CSystemMemoryPool::GetBlockSize(void* p) { return static_cast<unsigned int>(HeaderOf(p)->size); }

unsigned int CSystemMemoryPool::GetUsableSize(void* p)
{
    return static_cast<unsigned int>(HeaderOf(p)->size - kHeaderSize);
}

void* CSystemMemoryPool::Reallocate(void* p, unsigned int size)
{
    if (size > kMaxRequest || !Owns(p)) return nullptr;
    const TSystemBlockHeader* h = HeaderOf(p);
    // A plain block takes the heap's own resize, which grows in place where
    // it can (and large blocks without copying or touching new pages). The
    // heap may move the block, and once it has moved the old block is gone,
    // so recording the new address must not fail: the spare nodes are
    // secured first, and without them the block takes the path below. The
    // heap's blocks are 16-byte aligned user addresses, which the map takes.
    if (!(h->flags & kSystemBlockAligned) && TopUpSpares()) {
        auto* moved = static_cast<TSystemBlockHeader*>(sal::MemoryReallocate(HeaderOf(p), HeapBytes(size)));
        if (!moved) {
            sal::ReportFreeMemory();
            return nullptr; // p is untouched and still ours
        }
        moved->size = std::uint64_t(size) + kHeaderSize;
        void* q = BlockOf(moved);
        if (q != p) {
            Unmap(p); // only its map bit: the old block is the heap's again
            --mBlockCount;
            // With the spares at hand this cannot fail; were it to, the block
            // would only be unknown to the pool (a leak, never a bad free).
            const bool recorded = Adopt(q);
            (void)recorded;
        }
        return q;
    }
    // Otherwise a new block, a copy and a free: every failure happens before
    // the old block is touched. An aligned block keeps its alignment.
    const unsigned int alignment = (h->flags & kSystemBlockAligned) ? 1u << h->alignLog2 : 0;
    void* q = NewBlock(size, alignment);
    if (!q) {
        sal::ReportFreeMemory();
        return nullptr;
    }
    if (!Adopt(q)) {
        DropBlock(q);
        return nullptr;
    }
    const unsigned int oldUsable = GetUsableSize(p);
    sal::MemoryCopy(q, p, size < oldUsable ? size : oldUsable);
    HeaderOf(q)->userData = h->userData;
    Free(p);
    return q;
}

void CSystemMemoryPool::Free(void* p)
{
    if (Disown(p)) DropBlock(p); // not ours (caller error): leave it alone
}

void CSystemMemoryPool::AlignedFree(void* p) { Free(p); }

} // namespace qor::vyn::mem
