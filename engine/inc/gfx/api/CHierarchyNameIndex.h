#pragma once
// Every node of one transform tree by name: a multimap from a name's
// interned item to the nodes that carry it, so that a search by name costs a
// hash probe and a short climb instead of a walk of the tree.
//
// The tree's top node (the one without parent) owns the index; CHierarchyNode
// keeps it in step as subtrees are linked and unlinked. Entries are raw node
// pointers: whoever removes a node from the tree removes it from the index.
//
// Storage comes from the runtime allocator. A failed allocation is reported
// by Add (false, the index unchanged); the owner then drops the index and
// falls back to walking.

#include <cstdint>

#include "vyn/strings/TItemSlots.h"

namespace qor::gfx {

class CHierarchyNode;

class CHierarchyNameIndex {
public:
    // Adds the node under its name's item; false (nothing added) when the
    // table could not grow. A node must not be added twice.
    [[nodiscard]] bool Add(CHierarchyNode* node);
    // Adds every node of the subtree from `top` (nested trees included);
    // false when one could not be added (the ones added before stay).
    [[nodiscard]] bool AddSubtree(CHierarchyNode* top);
    // Removes the node; a node not in the index is ignored.
    void Remove(const CHierarchyNode* node);
    void RemoveSubtree(CHierarchyNode* top);

    // Calls f(node) for each node whose name has this item, in no set order.
    template <class F> void ForEach(const void* item, F&& f) const
    {
        if (mTable.Empty()) return;
        const void* key = Key(item);
        for (std::uint32_t i = mTable.Home(key); mTable[i].mItem; i = mTable.Next(i))
            if (mTable[i].mItem == key) f(mTable[i].mValue);
    }

    std::uint32_t GetCount() const { return mCount; }

private:
    // The key of a name's item: a name without item (allocator exhaustion)
    // is filed under a key of its own, a null key marking a free slot.
    static const void* Key(const void* item) { return item ? item : &sNoItem; }
    static const char sNoItem;

    vyn::TItemSlots<CHierarchyNode*> mTable;
    std::uint32_t mCount = 0;
};

} // namespace qor::gfx
