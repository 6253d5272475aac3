#include "gfx/api/CHierarchyRoot.h"

#include <new>

#include "vyn/mem/memory.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_ROOT_POOL_ASAN 1
#endif
#endif
#if !defined(QOR_ROOT_POOL_ASAN) && defined(__SANITIZE_ADDRESS__)
#define QOR_ROOT_POOL_ASAN 1
#endif
#ifdef QOR_ROOT_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace qor::gfx {

namespace {

// Free slots are poisoned in sanitizer builds, so that a root used after
// Destroy is reported as it would be for a heap block.
void Poison(void* p, std::size_t n)
{
#ifdef QOR_ROOT_POOL_ASAN
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

void Unpoison(void* p, std::size_t n)
{
#ifdef QOR_ROOT_POOL_ASAN
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p;
    (void)n;
#endif
}

// The roots' pool: fixed slots in blocks from the runtime allocator. A new
// block's slots are handed out in address order; freed slots are taken
// first. Plain data with no destructor, so that a root freed late at exit
// still finds it; when its last root goes, its blocks go too.
constexpr std::size_t kSlotSize = (sizeof(CHierarchyRoot) + 15) & ~std::size_t{15};
constexpr std::size_t kBlockHeader = 16;  // the next block's pointer, keeping slots 16-byte aligned
constexpr std::size_t kSlotsPerBlock = 128;
constexpr std::size_t kBlockSize = kBlockHeader + kSlotSize * kSlotsPerBlock;
static_assert(alignof(CHierarchyRoot) <= 16, "slots are 16-byte aligned");

struct TRootPool {
    unsigned char* blocks;   // newest first, linked through their headers
    unsigned char* next;     // the newest block's first slot never handed out
    unsigned char* end;      // the end of the newest block
    void* freeSlots;         // freed slots, each holding the next one's address
    std::size_t live;
};
constinit TRootPool gPool{};

void* TakeSlot()
{
    if (void* slot = gPool.freeSlots) {
        Unpoison(slot, kSlotSize);
        gPool.freeSlots = *static_cast<void**>(slot);
        ++gPool.live;
        return slot;
    }
    if (gPool.next == gPool.end) {
        auto* block = static_cast<unsigned char*>(vyn::mem::AllocUnfilled(kBlockSize, vyn::mem::kDefaultCategory));
        if (!block)
            return nullptr;
        *reinterpret_cast<unsigned char**>(block) = gPool.blocks;
        gPool.blocks = block;
        gPool.next = block + kBlockHeader;
        gPool.end = block + kBlockSize;
        Poison(gPool.next, kSlotSize * kSlotsPerBlock);
    }
    void* slot = gPool.next;
    gPool.next += kSlotSize;
    Unpoison(slot, kSlotSize);
    ++gPool.live;
    return slot;
}

void ReleaseBlocks()
{
    unsigned char* block = gPool.blocks;
    while (block) {
        unsigned char* older = *reinterpret_cast<unsigned char**>(block);
        Unpoison(block, kBlockSize);
        vyn::mem::Free(block);
        block = older;
    }
    gPool = TRootPool{};
}

} // namespace

CHierarchyRoot* CHierarchyRoot::Make(CScnFrame* frame, const THStr& name)
{
    void* slot = TakeSlot();
    if (!slot)
        return nullptr;
    auto* root = ::new (slot) CHierarchyRoot(frame, name);
    root->mPooled = true;
    return root;
}

std::size_t CHierarchyRoot::PooledCount() { return gPool.live; }

void CHierarchyRoot::FreeSlot(void* slot)
{
    if (--gPool.live == 0) {
        ReleaseBlocks();
        return;
    }
#ifdef QOR_ROOT_POOL_ASAN
    // Sanitizer builds never hand a freed slot out again while the pool
    // lives: a pointer left on a freed root keeps being reported instead of
    // naming the next root made.
    Poison(slot, kSlotSize);
#else
    *static_cast<void**>(slot) = gPool.freeSlots;
    gPool.freeSlots = slot;
#endif
}

CHierarchyRoot::CHierarchyRoot(CScnFrame* frame, const THStr& name) : CHierarchyNode(frame, name, this) {}

CHierarchyRoot::~CHierarchyRoot() { Teardown(); }

void CHierarchyRoot::CountLinkedWalk(std::uint32_t nodes)
{
    if (mFlatKept && mFlatCounter != mStructureCounter) {
        // Gone stale: start counting again.
        mFlatKept = false;
        mLinkedWalked = 0;
    }
    mLinkedWalked += nodes;
    if (mLinkedWalked < mFlatPatience)
        return;
    mLinkedWalked = 0;
    mFlatKept = mFlatOrder.Build(this);
    mFlatCounter = mStructureCounter;
    // A subtree of a few nodes is walked as fast by its links, and the
    // listing would be one more block for each move to fetch.
    if (mFlatKept && mFlatOrder.Size() < kFlatLeast) {
        mFlatOrder.Clear();
        mFlatKept = false;
    }
    if (mFlatKept)
        mFlatPatience = mFlatOrder.Size() > 64 ? mFlatOrder.Size() : 64;
}

} // namespace qor::gfx
