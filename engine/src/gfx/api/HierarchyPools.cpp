#include "HierarchyPools.h"

#include <cassert>
#include <cstdint>
#include <new>

#include "dtl/pool.h"
#include "gfx/api/CHierarchyRoot.h"

namespace qor::gfx::hierarchypools {

namespace {

using TPool = dtl::rawPool<dtl::vector>;

constexpr std::uint32_t kSlotsPerPage = 128;
// Slots start at the page start, which the runtime allocator aligns to 16.
static_assert(alignof(CHierarchyRoot) <= 16 && alignof(CHierarchyNode) <= 16, "slots are 16-byte aligned");

template <class T> constexpr std::uint32_t SlotSize()
{
    return (static_cast<std::uint32_t>(sizeof(T)) + 15) & ~std::uint32_t{15};
}

TPool* Build(void* storage, std::uint32_t slotSize, const char* name)
{
    auto* pool = ::new (storage) TPool();
    const bool sized = pool->Init(slotSize, slotSize * kSlotsPerPage + sizeof(TPool::TPage), name);
    (void)sized; // the sizes are constants that leave room for every slot
    // Every slot is built in place before it is read.
    pool->SetUnfilledPages(true);
    // Sanitizer builds: a pointer left on a freed node keeps being reported
    // instead of naming the next node made. The pool holds no page yet, so
    // the setting takes.
    (void)pool->SetQuarantineFreed(true);
    return pool;
}

// Never destroyed: a node can be freed during static destruction, after any
// pool with a destructor would be gone.
TPool& Roots()
{
    alignas(TPool) static unsigned char sStorage[sizeof(TPool)];
    static TPool* const sPool = Build(sStorage, SlotSize<CHierarchyRoot>(), "CHierarchyRoot");
    return *sPool;
}

TPool& Nodes()
{
    alignas(TPool) static unsigned char sStorage[sizeof(TPool)];
    static TPool* const sPool = Build(sStorage, SlotSize<CHierarchyNode>(), "CHierarchyNode");
    return *sPool;
}

void Give(TPool& pool, void* slot)
{
    // The pool ignores a pointer that is not one of its slots: a node freed
    // into the wrong pool would stay counted and its pages never go.
    [[maybe_unused]] const std::size_t live = pool.GetLiveCount();
    pool.Free(slot);
    assert(pool.GetLiveCount() + 1 == live && "a node given back to a pool it did not come from");
    // With the last node gone, its pages go too.
    if (pool.GetLiveCount() == 0) pool.End();
}

} // namespace

void* TakeRoot() { return Roots().Alloc(); }
void* TakeNode() { return Nodes().Alloc(); }
void GiveRoot(void* slot) { Give(Roots(), slot); }
void GiveNode(void* slot) { Give(Nodes(), slot); }
std::size_t RootCount() { return Roots().GetLiveCount(); }
std::size_t NodeCount() { return Nodes().GetLiveCount(); }

} // namespace qor::gfx::hierarchypools
