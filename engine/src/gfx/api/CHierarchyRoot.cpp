#include "gfx/api/CHierarchyRoot.h"

#include <new>

#include "dtl/pool.h"

namespace qor::gfx {

namespace {

// The roots' pool: a fresh page's slots come out in address order, so roots
// made one after another lie one after another, the order the move, the
// refresh and the commit walk them in.
constexpr std::uint32_t kSlotSize = (sizeof(CHierarchyRoot) + 15) & ~std::uint32_t{15};
constexpr std::uint32_t kSlotsPerPage = 128;
constexpr std::uint32_t kPageSize = kSlotSize * kSlotsPerPage + sizeof(dtl::rawPool<dtl::vector>::TPage);
// Slots start at the page start, which the runtime allocator aligns to 16.
static_assert(alignof(CHierarchyRoot) <= 16, "slots are 16-byte aligned");

dtl::rawPool<dtl::vector>& Pool()
{
    // Never destroyed: a root can be freed during static destruction, after
    // any pool with a destructor would be gone.
    alignas(dtl::rawPool<dtl::vector>) static unsigned char sStorage[sizeof(dtl::rawPool<dtl::vector>)];
    static dtl::rawPool<dtl::vector>* const sPool = [] {
        auto* pool = ::new (sStorage) dtl::rawPool<dtl::vector>();
        const bool sized = pool->Init(kSlotSize, kPageSize, "CHierarchyRoot");
        (void)sized;  // the sizes are constants that leave room for 128 slots
        // Every slot is built in place before it is read.
        pool->SetUnfilledPages(true);
        // Sanitizer builds: a pointer left on a freed root keeps being
        // reported instead of naming the next root made. The pool holds no
        // page yet, so the setting takes.
        (void)pool->SetQuarantineFreed(true);
        return pool;
    }();
    return *sPool;
}

} // namespace

CHierarchyRoot* CHierarchyRoot::Make(CScnFrame* frame, const THStr& name)
{
    void* slot = Pool().Alloc();
    if (!slot)
        return nullptr;
    auto* root = ::new (slot) CHierarchyRoot(frame, name);
    root->mPooled = true;
    return root;
}

std::size_t CHierarchyRoot::PooledCount() { return Pool().GetLiveCount(); }

void CHierarchyRoot::FreeSlot(void* slot)
{
    dtl::rawPool<dtl::vector>& pool = Pool();
    pool.Free(slot);
    // With the last root gone, its pages go too.
    if (pool.GetLiveCount() == 0)
        pool.End();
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
