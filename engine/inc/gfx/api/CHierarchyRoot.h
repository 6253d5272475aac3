#pragma once
// The root node of a nested transform tree, owned by an object, camera,
// group, light, occluder or reflector frame. It counts the changes of its
// tree so that animation bindings and snapshots know when to collect their
// node lists again: property and structure changes are counted on the root
// and every enclosing root, updates (transform writes) on this root only.

#include <cstddef>
#include <cstdint>

#include "gfx/api/CHierarchyFlatOrder.h"
#include "gfx/api/CHierarchyNode.h"

namespace qor::gfx {

class CHierarchyRoot : public CHierarchyNode {
public:
    CHierarchyRoot(CScnFrame* frame, const THStr& name);
    ~CHierarchyRoot() override;

    // Builds a root in the roots' pool: slots of large blocks handed out in
    // order, so that the roots of frames made one after another lie one after
    // another and the per-frame passes over objects (move, spatial refresh,
    // commit) read them as one stream. Null when out of memory. Free it with
    // CHierarchyNode::Destroy. Main thread only, as every node.
    static CHierarchyRoot* Make(CScnFrame* frame, const THStr& name);
    // Roots living in the pool.
    static std::size_t PooledCount();

    std::uint32_t GetPropertyCounter() const { return mPropertyCounter; }
    std::uint32_t GetStructureCounter() const { return mStructureCounter; }
    std::uint32_t GetUpdateCounter() const { return mUpdateCounter; }
    // A hint: asks the cache for the counters (the update counter lies in
    // the node's own span, next to the flags).
    void PrefetchCounters() const
    {
        __builtin_prefetch(&mUpdateCounter);
        __builtin_prefetch(&mPropertyCounter);
    }

private:
    friend class CHierarchyNode;
    // The flat order when it matches the tree (see CHierarchyFlatOrder),
    // else null.
    const CHierarchyFlatOrder* FlatOrder() const
    {
        return mFlatKept && mFlatCounter == mStructureCounter ? &mFlatOrder : nullptr;
    }
    // Counts nodes that moves walked link by link while there was no order;
    // once they add up to what listing the subtree costs, lists it.
    void CountLinkedWalk(std::uint32_t nodes);
    static constexpr std::uint32_t kFlatLeast = 8;

    std::uint32_t mPropertyCounter = 0;
    std::uint32_t mStructureCounter = 0;
    bool mFlatKept = false;
    // The structure counter the order was built at.
    std::uint32_t mFlatCounter = 0;
    std::uint32_t mLinkedWalked = 0;
    // Linked-walk nodes to wait for before (re)building: the size of the
    // last order, so that building never costs more than the walks it saves.
    std::uint32_t mFlatPatience = 64;
    CHierarchyFlatOrder mFlatOrder;
};

} // namespace qor::gfx
