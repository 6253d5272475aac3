#pragma once
// Every node of one transform tree by name: an open-addressed multimap from a
// name's interned item to the nodes that carry it, so that a search by name
// costs a hash probe and a short climb instead of a walk of the tree.
//
// The tree's top node (the one without parent) owns the index; CHierarchyNode
// keeps it in step as subtrees are linked and unlinked. Entries are raw node
// pointers: whoever removes a node from the tree removes it from the index.
//
// Storage comes from the runtime allocator. A failed allocation is reported
// by Add (false, the index unchanged); the owner then drops the index and
// falls back to walking.

#include <cstdint>

namespace qor::gfx {

class CHierarchyNode;

class CHierarchyNameIndex {
public:
    CHierarchyNameIndex() = default;
    ~CHierarchyNameIndex();
    CHierarchyNameIndex(const CHierarchyNameIndex&) = delete;
    CHierarchyNameIndex& operator=(const CHierarchyNameIndex&) = delete;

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
    template <class F>
    void ForEach(const void* item, F&& f) const
    {
        if (!mSlots)
            return;
        for (std::uint32_t i = Home(item);; i = (i + 1) & mMask) {
            const TSlot& s = mSlots[i];
            if (!s.mNode)
                return;
            if (s.mItem == item)
                f(s.mNode);
        }
    }

    std::uint32_t GetCount() const { return mCount; }

private:
    struct TSlot {
        const void* mItem;
        CHierarchyNode* mNode;  // null: free slot
    };
    std::uint32_t Home(const void* item) const
    {
        // Fibonacci hashing of the item's address; the low bits are alignment.
        const auto a = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item));
        return static_cast<std::uint32_t>((a * 0x9E3779B97F4A7C15ull) >> mShift) & mMask;
    }
    [[nodiscard]] bool Grow();
    void Put(const void* item, CHierarchyNode* node);

    TSlot* mSlots = nullptr;
    std::uint32_t mMask = 0;
    std::uint32_t mShift = 64;
    std::uint32_t mCount = 0;
};

} // namespace qor::gfx
