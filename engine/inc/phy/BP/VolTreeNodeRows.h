#pragma once
// Plain arrays over the items of the volume-tree broad phase's nodes, so
// that the walk for a moved proxy reads a node's items from contiguous
// memory instead of following the node's list through the items.
//
// A node's rows hold its items in its list order (the static run, then the
// dynamic run, each sorted by x minimum): the sort key (the x minimum, a NaN
// as +infinity), the x maximum, the y and z ranges, and per run the running
// maximum of the x maxima (a NaN as +infinity), so that a search halves to
// the first item that can reach its volume. Update fills the rows of every
// node it visits; between Updates the broad phase writes every change of an
// item's volume or place into them. Rows whose upkeep failed are marked
// unusable, and the searches then walk the list.
//
// A node links to its record (VolTree::Node::mUserLink); a node without a
// link is looked up by address in a table of its own: a node's memory can
// come back as a new node, which then takes over the record at that
// address, but every new node holds items and is visited, so filled, by the
// Update that makes it.
#include <cstdint>

#include "dtl/vector.h"
#include "phy/col/VolTree.h"

namespace qor::phy::bp {

struct TNodeRows {
    enum ERow : unsigned { eKey, eXMax, eYMin, eYMax, eZMin, eZMax, eReach, eNumRows };
    static constexpr std::uint32_t kNone = ~0u;

    const float* Row(ERow r) const { return mFloats.data() + std::uintptr_t(r) * mCapacity; }
    float* Row(ERow r) { return mFloats.data() + std::uintptr_t(r) * mCapacity; }
    std::uint32_t RunBegin(bool staticRun) const { return staticRun ? 0 : mStatics; }
    std::uint32_t RunEnd(bool staticRun) const { return staticRun ? mStatics : mCount; }

    // Fills the rows from a node's items in order, the first `statics` of
    // them the static run; false (rows unusable) when memory fails.
    bool Fill(col::VolTree::Item* const* items, std::uint32_t count, std::uint32_t statics);
    // Where the item is, found by its key when the rows were last written
    // (its run's sort key); kNone when it is not there.
    std::uint32_t Locate(const col::VolTree::Item* item, float key, bool staticRun) const;
    // Takes the item at i's volume anew and moves it within its run to its
    // place by key, as the list's slide does.
    void Rewrite(std::uint32_t i, bool staticRun);
    void Erase(std::uint32_t i, bool staticRun);
    // Brings the running maxima up to date; the searches call it first.
    void RefreshReach();
    // First index of [begin, end) whose running maximum reaches lo (begin
    // for a NaN lo).
    std::uint32_t FirstReaching(std::uint32_t begin, std::uint32_t end, float lo) const;

    const col::VolTree::Node* mNode = nullptr;
    // The union of the node's own items' volumes as Update's walk number
    // mOwnVolWalk found it (see CVolTreeBP::Update); while mOwnVolKept, Set
    // widens it by every new volume of an item that stays, so that it holds
    // all the node's items (the ray walk clips the ray to it).
    col::FixedVol<float> mOwnVol = col::FixedVol<float>::Empty();
    std::uint32_t mOwnVolWalk = 0;
    bool mOwnVolKept = false;
    dtl::svector<float> mFloats; // eNumRows rows of mCapacity
    dtl::svector<col::VolTree::Item*> mItems;
    std::uint32_t mCapacity = 0;
    std::uint32_t mCount = 0;
    std::uint32_t mStatics = 0;
    std::uint32_t mReachFrom = 0; // the running maxima hold below this index
    bool mUsable = false;

private:
    void Write(std::uint32_t i, const col::VolTree::Item* item);
};

class CVolTreeNodeRows {
public:
    // The node's rows when they are usable, else null.
    TNodeRows* Find(const col::VolTree::Node* n)
    {
        TNodeRows* rows = Lookup(n, false);
        return rows && rows->mUsable ? rows : nullptr;
    }
    // The node's record, usable rows or not; made when missing (null when
    // memory fails) with make.
    TNodeRows* Record(const col::VolTree::Node* n, bool make) { return Lookup(n, make); }
    // Fills the node's rows; false (and the node without usable rows) when
    // memory fails.
    bool Fill(const col::VolTree::Node* n, col::VolTree::Item* const* items, std::uint32_t count,
              std::uint32_t statics);
    // The node's rows no longer follow its list.
    void Drop(const col::VolTree::Node* n);
    void Clear();

private:
    TNodeRows* Lookup(const col::VolTree::Node* n, bool make)
    {
        // The node's link names its record (index + 1) once a look-up found
        // it. A new node starts unlinked and finds by address the record its
        // memory had before, so records are not left behind by node churn.
        const std::uint32_t link = n->mUserLink;
        if (link != 0 && link <= mRows.size() && mRows[link - 1].mNode == n) return &mRows[link - 1];
        return LookupSlow(n, make);
    }
    // Looks the node up by address and links it to what it found.
    TNodeRows* LookupSlow(const col::VolTree::Node* n, bool make);
    // Lookup by address in the table.
    TNodeRows* Search(const col::VolTree::Node* n, bool make);
    bool Grow();

    struct TSlot {
        const col::VolTree::Node* mNode;
        std::uint32_t mRows;
    };
    dtl::svector<TSlot> mSlots; // open addressing, a power of two long
    dtl::svector<TNodeRows> mRows;
};

} // namespace qor::phy::bp
