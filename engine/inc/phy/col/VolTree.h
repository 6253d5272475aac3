#pragma once
// Dynamic bounding-volume tree over 18-sided fixed volumes.
//
// Users allocate items (a fixed volume and an opaque user pointer), write an
// item's mVol and call UpdateItem whenever it changes. Filing is lazy: an
// item whose volume leaves its node waits in the pending node; before
// querying, the user runs the maintenance walk (Maintain), which moves the
// pending items into the root, lets every item narrower than an eighth of
// its node's extent along the node's split direction sink towards the
// leaves, splits crowded leaves (a leaf re-chooses its split direction only
// when it holds more than maxItems items, since only then can it split), recomputes changed volumes bottom-up and
// folds emptied leaves away.
//
// An item may instead be refitted (RefitItem): when its new volume leaves
// its node's volume but stays inside the node's refit limit (the node's
// volume as last recomputed, widened on every side by a 32nd of its largest
// axis extent, and grown with its children), it stays in its node, which
// widens to hold it; the next Maintain widens the nodes above. Small moves then cost neither a re-filing
// nor a re-split, and no node grows past its limit that way. The order in
// which walks meet items follows the tree's shape, which so depends on the
// history of moves (as it did whenever an item was re-filed): no user may
// depend on it.
//
// Invariants after Maintain: every item is in exactly one list (a tree
// node's, the pending node's or the disabled node's) and its mNode names that
// node; every node's volume contains its items' and its children's volumes;
// a node has two children or none, and its mSplit bounds its children along
// its split direction (lower <= the second child's minimum, upper >= the
// first child's maximum). Validate checks them.
//
// Walks use an explicit stack with 32 entries in place that grows from the
// runtime allocator for deeper trees; a walk whose stack cannot grow stops,
// raises a failed-check notice and returns false.
//
// Main thread only. Init must run before use, and again after Clear.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "dtl/flags.h"
#include "dtl/pool.h"
#include "dtl/vector.h"
#include "phy/col/FixedVol.h"
#include "phy/col/WalkStack.h"

namespace qor::vyn::dbg {
class IGuiDebugObj;
}

namespace qor::phy::col {

class VolTree {
public:
    struct Node;

    struct Item : dtl::TDlLink {
        explicit Item(void* user);

        // The flags, the node and the user pointer lead, so that queueing an
        // item for a refresh (its flags and its node's tree) reads one short
        // span of it, and a walk finds the user next to the volume.
        std::uint32_t mFlags; // the user's; 0 at allocation
        Node* mNode;          // the node whose list holds the item
        void* mUser;
        FixedVol<float> mVol; // written by the user; empty at allocation
    };

    struct Node {
        explicit Node(VolTree* tree);

        unsigned GetSplitDir() const { return (mFlags >> 4) & 0xf; }
        bool IsLeaf() const { return mChild0 == nullptr; }

        void _insert(Item* item);   // appends; marks the node (bit 0 and mChanged)
        void _remove(Item* item);   // unlinks; marks nothing
        void _move(Item* item);     // _remove from its node, then _insert here
        void _split();              // chooses split direction and position from the own items
        void _update();             // a leaf that could split re-splits; then _fall; clears bit 0
        void _fall();               // lets narrow items fall into the children, splitting a crowded leaf
        void UpdateVol();           // recomputes mVol, mSplit, mExtent and mLimit; clears mChanged and bit 1
        void _widen(const Node* c); // widens mVol, mSplit, mExtent and mLimit to the child c's volume; sets bit 1
        bool _purge();              // folds an emptied leaf child back; true when it did
        bool _collapse();           // pulls the whole subtree's items into the node

        std::uint32_t mFlags; // bit 0: needs _update; bit 1: widened by a refit; bits 4..7: split direction
        // Written only by a user's maintenance walk (0 in a new node): the OR
        // of the user's item flags in this node, and that OR over the node's
        // whole subtree, so that walks can skip subtrees by flags.
        std::uint16_t mOwnMask;
        std::uint16_t mSubtreeMask;
        Range<float> mExtent; // extent along the split direction
        Range<float> mSplit;  // (second child's minimum, first child's maximum)
        VolTree* mTree;
        Node* mChild0;
        Node* mChild1;
        dtl::dlList<Item> mItemList;
        std::uint32_t mItemCount; // items in mItemList
        FixedVol<float> mVol;
        std::uint8_t mChanged;
        // Written only by a user (0 in a new node): a link from the node to
        // the user's own record of it. It only saves the user a look-up, so
        // it may be written through a const node.
        mutable std::uint32_t mUserLink;
        // How far refits may widen mVol (empty until the first UpdateVol).
        // Last: only refits and UpdateVol read it, so the fields the walks
        // read keep their places and lines.
        FixedVol<float> mLimit;
    };
    static_assert(offsetof(Node, mLimit) > offsetof(Node, mUserLink) &&
                      offsetof(Node, mLimit) > offsetof(Node, mChanged) &&
                      offsetof(Node, mLimit) > offsetof(Node, mVol),
                  "the refit limit follows every field the walks read");

    // One entry of the plain walks: a node pointer whose bit 0 marks a node
    // whose children have been pushed.
    struct NodeInfo_base {
        std::uintptr_t mBits;
        Node* GetNode() const { return reinterpret_cast<Node*>(mBits & ~std::uintptr_t(1)); }
        bool IsMarked() const { return (mBits & 1) != 0; }
    };

    VolTree() = default;
    VolTree(const VolTree&) = delete;
    VolTree& operator=(const VolTree&) = delete;
    virtual ~VolTree();

    // Sets up the pools and the root, pending and disabled nodes; false when
    // they cannot be had.
    [[nodiscard]] bool Init(unsigned splitDirCount, unsigned maxItems, float minSplitExtent);
    // Destroys every node and item; Init must follow before further use.
    void Clear();

    // A new item in the pending node, of type TItem (an Item that adds no
    // fields, so the pool's slots fit it); null when the pool is exhausted.
    template <class TItem = Item> [[nodiscard]] TItem* AllocItem(void* user)
    {
        static_assert(sizeof(TItem) == sizeof(Item) && alignof(TItem) == alignof(Item), "items add no fields");
        void* slot = mItems.Alloc();
        if (!slot) return nullptr;
        TItem* item = ::new (slot) TItem(user);
        mPending->_insert(item);
        return item;
    }
    void FreeItem(Item* item);
    void DisableItem(Item* item);
    void EnableItem(Item* item);
    // Re-files an item after its volume changed; true when it is (now) in the
    // pending node. A disabled item stays disabled (false).
    bool UpdateItem(Item* item);
    // As UpdateItem, except that an item whose volume leaves its node's but
    // stays inside the node's refit limit stays in its node, which widens to
    // hold it (false then). A user that refits must run Maintain before its
    // next query, as after any re-filing: the nodes above are widened there.
    bool RefitItem(Item* item);
    // Whether refits wait for a Maintain to carry them up the tree.
    bool HasRefits() const { return mRefits != 0; }
    // Moves every pending item into the root.
    void ResetUpdated();

    // The maintenance walk; false when it had to stop (see above).
    [[nodiscard]] bool Maintain();
    // Appends every filed item's user pointer (pending ones included, disabled
    // ones not) to out; false when out could not grow or the walk stopped.
    bool QueryAll(dtl::vector<void*>& out) const;
    // Draws by mode: 1 node volumes in depth colours (with 4: overfull nodes
    // red), 2 node labels, 8 item volumes, 16 item labels.
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug, dtl::GFlags<int> mode) const;
    // Checks every invariant above; true when all hold.
    [[nodiscard]] bool Validate() const;

    // The generic depth-first walk. TIt has Enter(Node*) and, when
    // TIt::kHasLeave, Leave(Node*) (nodes left in post-order). An Enter that
    // answers bool skips the node's subtree (and its Leave) on false. The second
    // child is pushed when mSplit's lower bound <= mExtent's maximum, then the
    // first (on top) when mSplit's upper bound >= mExtent's minimum, both read
    // after Enter. Pending items move into the root first.
    template <class TIt> bool _iterate(TIt& it) const;

    Node* _allocNode();
    void _freeNode(Node* node);

    Node* GetRoot() const { return mRoot; }
    Node* GetPending() const { return mPending; }
    Node* GetDisabled() const { return mDisabled; }
    unsigned GetMaxItems() const { return mMaxItems; }
    unsigned GetSplitDirCount() const { return mSplitDirCount; }
    float GetMinSplitExtent() const { return mMinSplitExtent; }
    std::uint32_t GetItemCount() const { return mItems.GetLiveCount(); }
    std::uint32_t GetNodeCount() const { return mNodes.GetLiveCount(); }

protected:
    static bool ReportWalkStopped();

    dtl::objectPool<Node, dtl::dlList> mNodes;
    dtl::objectPool<Item, dtl::dlList> mItems;
    unsigned mSplitDirCount = 3;
    unsigned mMaxItems = ~0u;
    float mMinSplitExtent = 10000.0f;
    Node* mRoot = nullptr;
    Node* mPending = nullptr;
    Node* mDisabled = nullptr;
    // Refits since the last maintenance walk that finished.
    std::uint32_t mRefits = 0;
};

template <class TIt> bool VolTree::_iterate(TIt& it) const
{
    if (!mRoot) return false;
    if (!mPending->mItemList.empty()) const_cast<VolTree*>(this)->ResetUpdated();
    GWalkStack<NodeInfo_base, 32> stack;
    if (!stack.Push({reinterpret_cast<std::uintptr_t>(mRoot)})) return ReportWalkStopped();
    while (!stack.Empty()) {
        NodeInfo_base& top = stack.Top();
        Node* node = top.GetNode();
        if (top.IsMarked()) {
            stack.Pop();
            if constexpr (TIt::kHasLeave) it.Leave(node);
            continue;
        }
        if constexpr (std::is_same_v<decltype(it.Enter(node)), bool>) {
            if (!it.Enter(node)) {
                stack.Pop();
                continue;
            }
        } else {
            it.Enter(node);
        }
        if constexpr (TIt::kHasLeave)
            top.mBits |= 1;
        else
            stack.Pop();
        if (node->mChild0) {
            if (node->mSplit.mMin <= node->mExtent.mMax &&
                !stack.Push({reinterpret_cast<std::uintptr_t>(node->mChild1)}))
                return ReportWalkStopped();
            if (node->mSplit.mMax >= node->mExtent.mMin &&
                !stack.Push({reinterpret_cast<std::uintptr_t>(node->mChild0)}))
                return ReportWalkStopped();
        }
    }
    return true;
}

} // namespace qor::phy::col
