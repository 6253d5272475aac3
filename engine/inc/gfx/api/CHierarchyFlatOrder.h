#pragma once
// The nodes of one hierarchy root's subtree (nested trees included) in walk
// order, each with the index one past its own subtree, so that a subtree is
// a range of the array. A move marks such a range instead of chasing child
// and sibling links: the node loads no longer wait on each other and many
// can be in flight at once, which is what a walk over scattered nodes costs.
//
// The root owns it and trusts it only while the root's structure counter is
// the one it was built at: every link, unlink and deletion in the subtree
// moves that counter on. Entries are raw node pointers.

#include <cstdint>

#include "dtl/vector.h"

namespace qor::gfx {

class CHierarchyNode;

class CHierarchyFlatOrder {
public:
    struct TEntry {
        CHierarchyNode* mNode;
        // One past the last entry of this node's subtree.
        std::uint32_t mEnd;
    };

    // Lists the subtree of `root` afresh and gives each node of root's own
    // tree (not of the trees nested in it) its index; false, left empty,
    // when memory ran out.
    [[nodiscard]] bool Build(CHierarchyNode* root);
    void Clear();

    const TEntry* Data() const { return mEntries.data(); }
    std::uint32_t Size() const { return mEntries.size(); }

private:
    dtl::vector<TEntry> mEntries;
};

} // namespace qor::gfx
