#include "phy/col/VolTree.h"

#include <cstdio>
#include <initializer_list>

#include "phy/col/FixedDir.h"
#include "phy/col/FixedVolGeometry.h"
#include "vyn/GuiDebug.h"
#include "vyn/Notify.h"

namespace qor::phy::col {

namespace {

constexpr std::uint32_t kPageBytes = 8912;
// Items: one per registered volume, thousands in a big scene, refreshed
// every frame in the order their users queue them, which is mostly the
// order they were made. Long pages keep them in long runs of memory.
constexpr std::uint32_t kItemPageBytes = 65536;
constexpr std::uint32_t kNeedsUpdate = 1;
constexpr std::uint32_t kRefitted = 2;
// A node's refit limit reaches this share of its largest axis extent past
// its volume on every side.
constexpr float kRefitSlack = 1.0f / 32.0f;

void Relink(VolTree::Node* to, dtl::dlList<VolTree::Item>& from)
{
    while (VolTree::Item* item = from.first()) {
        dtl::dlList<VolTree::Item>::unlink(item);
        to->mItemList.push_back(item);
        item->mNode = to;
        ++to->mItemCount;
    }
}

} // namespace

VolTree::Item::Item(void* user)
    : dtl::TDlLink{this, this}, mFlags(0), mNode(nullptr), mUser(user), mVol(FixedVol<float>::Empty())
{}

VolTree::Node::Node(VolTree* tree)
    : mFlags(0), mOwnMask(0), mSubtreeMask(0), mExtent(Range<float>::Empty()), mSplit(Range<float>::Empty()),
      mTree(tree), mChild0(nullptr), mChild1(nullptr), mItemCount(0), mVol(FixedVol<float>::Empty()), mChanged(0),
      mUserLink(0), mLimit(FixedVol<float>::Empty())
{}

void VolTree::Node::_insert(Item* item)
{
    mItemList.push_back(item);
    item->mNode = this;
    ++mItemCount;
    mFlags |= kNeedsUpdate;
    mChanged = 1;
}

void VolTree::Node::_remove(Item* item)
{
    dtl::dlList<Item>::unlink(item);
    item->mNode = nullptr;
    --mItemCount;
}

void VolTree::Node::_move(Item* item)
{
    if (item->mNode) item->mNode->_remove(item);
    _insert(item);
}

void VolTree::Node::_split()
{
    auto ranges = FixedVol<float>::Empty();
    float sums[kFixedDirCount] = {};
    unsigned n = 0;
    const unsigned dirs = mTree->mSplitDirCount < kFixedDirCount ? mTree->mSplitDirCount : kFixedDirCount;
    for (Item* item = mItemList.first(); item; item = mItemList.next(item)) {
        // An item whose volume is not set yet bounds nothing and would only
        // drag the mean: it is left out of the count as of the ranges.
        if (item->mVol.IsEmpty()) continue;
        // Only the directions the split may choose from are needed.
        for (unsigned k = 0; k < dirs; ++k) {
            FixedDir::Unite(item->mVol[k], ranges[k]);
            sums[k] += (item->mVol[k].mMin + item->mVol[k].mMax) * 0.5f;
        }
        ++n;
    }
    float mean = 0;
    const unsigned d = FixedDir::FindSplit(mTree->mSplitDirCount, ranges.mRanges, sums, n, mean);
    mFlags = (mFlags & ~0xf0u) | (d << 4);
    mSplit = {mean, mean};
    mExtent = ranges[d];
}

void VolTree::Node::_update()
{
    // A leaf of no more than mMaxItems items cannot split, and without a
    // split nothing falls: it keeps its split direction (which only steers
    // the queries' range tests) and its extent is refreshed by UpdateVol.
    // Re-choosing the split over every item each time one arrives is what
    // made refiling slow.
    if (IsLeaf()) {
        if (mItemCount <= mTree->mMaxItems) {
            mFlags &= ~kNeedsUpdate;
            return;
        }
        _split();
    }
    _fall();
    mFlags &= ~kNeedsUpdate;
}

void VolTree::Node::_fall()
{
    const unsigned d = GetSplitDir();
    const float P = (mSplit.mMin + mSplit.mMax) * 0.5f;
    const float T = (mExtent.mMax - mExtent.mMin) * 0.125f;
    dtl::dlList<Item> low, high;
    Range<float> lowRange = Range<float>::Empty(), highRange = Range<float>::Empty();
    unsigned fell = 0;
    for (Item* item = mItemList.first(); item;) {
        Item* next = mItemList.next(item);
        const float a = item->mVol[d].mMin, b = item->mVol[d].mMax;
        if (!(b >= a)) {
            // no volume along d: stays where it is
        } else if (b - a < T) {
            ++fell;
            dtl::dlList<Item>::unlink(item);
            --mItemCount;
            if ((a + b) * 0.5f < P) {
                low.push_back(item);
                lowRange.Add(Range<float>{a, b});
            } else {
                high.push_back(item);
                highRange.Add(Range<float>{a, b});
            }
        } else {
            mExtent.Add(Range<float>{a, b});
        }
        item = next;
    }
    if (fell == 0) return;
    mExtent.Add(lowRange);
    mExtent.Add(highRange);
    const float overlap = lowRange.mMax - highRange.mMin;
    const float lowWidth = lowRange.mMax - lowRange.mMin, highWidth = highRange.mMax - highRange.mMin;
    bool descend = false;
    if (IsLeaf()) {
        const float need = overlap > mTree->mMinSplitExtent ? overlap : mTree->mMinSplitExtent;
        if (fell > mTree->mMaxItems && !low.empty() && !high.empty() && highWidth > need && lowWidth > need) {
            Node* c0 = mTree->_allocNode();
            Node* c1 = c0 ? mTree->_allocNode() : nullptr;
            if (c0 && c1) {
                mChild0 = c0;
                mChild1 = c1;
                mSplit = {highRange.mMin, lowRange.mMax};
                descend = true;
            } else {
                mTree->_freeNode(c0); // no room to split: the items stay
            }
        }
    } else if (!low.empty() && !high.empty()) {
        descend = highWidth > overlap && lowWidth > overlap;
    } else {
        // All on one side of the split position: no overlap to weigh, so the
        // group joins the child on its side.
        descend = true;
    }
    if (!descend) {
        Relink(this, low);
        Relink(this, high);
        return;
    }
    // The bounds only ever widen here: the first child's maximum grows with
    // what joins it, the second child's minimum shrinks.
    if (!low.empty()) {
        mChild0->mFlags |= kNeedsUpdate;
        mChild0->mChanged = 1;
        if (!(mSplit.mMax >= lowRange.mMax)) mSplit.mMax = lowRange.mMax;
        Relink(mChild0, low);
    }
    if (!high.empty()) {
        mChild1->mFlags |= kNeedsUpdate;
        mChild1->mChanged = 1;
        if (!(mSplit.mMin <= highRange.mMin)) mSplit.mMin = highRange.mMin;
        Relink(mChild1, high);
    }
}

void VolTree::Node::UpdateVol()
{
    // A local sum: the member could alias the items' volumes for the compiler.
    auto vol = FixedVol<float>::Empty();
    for (Item* item = mItemList.first(); item; item = mItemList.next(item))
        FixedDir::AddToRanges(item->mVol.mRanges, vol.mRanges);
    const unsigned d = GetSplitDir();
    if (mChild0) {
        FixedDir::AddToRanges(mChild0->mVol.mRanges, vol.mRanges);
        FixedDir::AddToRanges(mChild1->mVol.mRanges, vol.mRanges);
        mSplit = {mChild1->mVol[d].mMin, mChild0->mVol[d].mMax};
    }
    mVol = vol;
    mChanged = 0;
    mFlags &= ~kRefitted;
    mExtent = mVol[d];
    // An empty volume gives an empty limit: nothing is refitted into it. A
    // NaN or infinite extent gives a limit that holds no volume or any: a
    // refit never narrows what the node must hold, so either is safe.
    if (vol.IsEmpty()) {
        mLimit = vol;
        return;
    }
    float widest = 0.f;
    for (unsigned k = 0; k < 3; ++k) {
        const float w = vol[k].mMax - vol[k].mMin;
        widest = w > widest || w != w ? w : widest;
    }
    const float slack = widest * kRefitSlack;
    for (unsigned k = 0; k < kFixedDirCount; ++k) mLimit[k] = {vol[k].mMin - slack, vol[k].mMax + slack};
}

void VolTree::Node::_widen(const Node* c)
{
    FixedDir::AddToRanges(c->mVol.mRanges, mVol.mRanges);
    const unsigned d = GetSplitDir();
    const Range<float>& r = c->mVol[d];
    if (c == mChild0) {
        if (!(mSplit.mMax >= r.mMax)) mSplit.mMax = r.mMax;
    } else if (!(mSplit.mMin <= r.mMin)) {
        mSplit.mMin = r.mMin;
    }
    mExtent.Add(r);
    // The limit grows with what the node must hold, so that it always holds
    // the node's volume: it bounds each node by its own items' slack and
    // its children's limits.
    FixedDir::AddToRanges(c->mVol.mRanges, mLimit.mRanges);
    mFlags |= kRefitted;
}

bool VolTree::Node::_purge()
{
    if (IsLeaf()) return false;
    const bool empty0 = mChild0->IsLeaf() && mChild0->mItemList.empty();
    const bool empty1 = mChild1->IsLeaf() && mChild1->mItemList.empty();
    if (!empty0 && !empty1) return false;
    Node* c0 = mChild0;
    Node* c1 = mChild1;
    Node* keep = empty0 ? (empty1 ? nullptr : c1) : c0;
    if (keep) {
        Relink(this, keep->mItemList);
        keep->mItemCount = 0;
        mChild0 = keep->mChild0;
        mChild1 = keep->mChild1;
    } else {
        mChild0 = mChild1 = nullptr;
    }
    mTree->_freeNode(c0);
    mTree->_freeNode(c1);
    // The children now are other nodes: the split bounds must be recomputed
    // from them before a walk relies on them.
    mChanged = 1;
    return true;
}

bool VolTree::Node::_collapse()
{
    if (IsLeaf()) return false;
    mChild0->_collapse();
    mChild1->_collapse();
    Relink(this, mChild0->mItemList);
    Relink(this, mChild1->mItemList);
    mChild0->mItemCount = mChild1->mItemCount = 0;
    mTree->_freeNode(mChild0);
    mTree->_freeNode(mChild1);
    mChild0 = mChild1 = nullptr;
    return true;
}

VolTree::~VolTree() { Clear(); }

bool VolTree::Init(unsigned splitDirCount, unsigned maxItems, float minSplitExtent)
{
    if (!mNodes.GetObjectSize() && !mNodes.Init(kPageBytes, "VolTree::mNodes", 0)) return false;
    if (!mItems.GetObjectSize() && !mItems.Init(kItemPageBytes, "VolTree::mItems", 0)) return false;
    mRoot = _allocNode();
    mPending = _allocNode();
    mDisabled = _allocNode();
    mSplitDirCount = splitDirCount;
    mMaxItems = maxItems;
    mMinSplitExtent = minSplitExtent;
    if (!mRoot || !mPending || !mDisabled) {
        Clear();
        return false;
    }
    return true;
}

void VolTree::Clear()
{
    mRefits = 0;
    mRoot = mPending = mDisabled = nullptr;
    mNodes.ClearAll(&dtl::objectPool<Node, dtl::dlList>::_destroy);
    mItems.ClearAll(&dtl::objectPool<Item, dtl::dlList>::_destroy);
}

VolTree::Node* VolTree::_allocNode() { return mNodes.New(this); }

void VolTree::_freeNode(Node* node) { mNodes.Delete(node); }

void VolTree::FreeItem(Item* item)
{
    if (item->mNode) item->mNode->_remove(item);
    mItems.Delete(item);
}

void VolTree::DisableItem(Item* item)
{
    if (item->mNode == mDisabled) return;
    mDisabled->_move(item);
}

void VolTree::EnableItem(Item* item)
{
    if (item->mNode == mDisabled) mPending->_move(item);
}

bool VolTree::UpdateItem(Item* item)
{
    Node* node = item->mNode;
    if (node == mDisabled) return false;
    if (node && !node->mChanged && Contains(node->mVol, item->mVol)) return node == mPending;
    mPending->_move(item);
    return true;
}

bool VolTree::RefitItem(Item* item)
{
    Node* node = item->mNode;
    if (!node || node == mPending || node == mDisabled || node->mChanged) return UpdateItem(item);
    if (Contains(node->mVol, item->mVol)) return false;
    if (!Contains(node->mLimit, item->mVol)) return UpdateItem(item);
    FixedDir::AddToRanges(item->mVol.mRanges, node->mVol.mRanges);
    node->mExtent.Add(item->mVol[node->GetSplitDir()]);
    node->mFlags |= kRefitted;
    ++mRefits;
    return false;
}

void VolTree::ResetUpdated()
{
    if (!mRoot) return;
    while (Item* item = mPending->mItemList.first()) {
        mPending->_remove(item);
        mRoot->_insert(item);
    }
}

bool VolTree::ReportWalkStopped()
{
    QOR_NOTIFY_IF_FAILED(false, 0, "volume tree walk stopped: no memory for a deeper stack");
    return false;
}

namespace {

struct TIteratorMaintain {
    static constexpr bool kHasLeave = true;
    void Enter(VolTree::Node* n)
    {
        if (n->mFlags & 1) n->_update();
    }
    void Leave(VolTree::Node* n)
    {
        if (!n->mChild0) return;
        for (VolTree::Node* c : {n->mChild0, n->mChild1})
            if (c->mChanged) {
                c->UpdateVol();
                n->mChanged = 1;
            } else if (c->mFlags & kRefitted) {
                // A changed node is recomputed from its children anyway.
                c->mFlags &= ~kRefitted;
                if (!n->mChanged) n->_widen(c);
            }
        n->_purge();
    }
};

struct TGatherIterator {
    static constexpr bool kHasLeave = false;
    dtl::vector<void*>* mOut;
    bool mOk = true;
    void Enter(VolTree::Node* n)
    {
        for (VolTree::Item* item = n->mItemList.first(); item; item = n->mItemList.next(item))
            mOk = mOut->push_back(item->mUser) && mOk;
    }
};

} // namespace

bool VolTree::Maintain()
{
    TIteratorMaintain it;
    const bool ok = _iterate(it);
    if (mRoot && mRoot->mChanged) mRoot->UpdateVol();
    if (mRoot) mRoot->mFlags &= ~kRefitted;
    // A walk that stopped leaves its unvisited widened nodes marked for the next.
    if (ok) mRefits = 0;
    return ok;
}

bool VolTree::QueryAll(dtl::vector<void*>& out) const
{
    TGatherIterator it{&out};
    const bool walked = _iterate(it);
    return walked && it.mOk;
}

namespace {

struct TIteratorDrawDebug {
    static constexpr bool kHasLeave = true;
    const VolTree* mTree;
    vyn::dbg::IGuiDebugObj* mDebug;
    dtl::GFlags<int> mMode;
    unsigned mDepth = 0;

    void Enter(VolTree::Node*) { ++mDepth; }
    void Leave(VolTree::Node* n)
    {
        vyn::dbg::IGuiDebugObj* labels = vyn::dbg::GetFirstGuiDebugObj();
        const float c = mDepth / 5.0f < 1.0f ? mDepth / 5.0f : 1.0f;
        const GVec4<float> depthColour{0, 1 - c, c, 1};
        const GVec4<float> itemColour{0, 0, 1, 1};
        char text[64];
        if (mMode.Test(1)) {
            const bool overfull = mMode.Test(4) && n->mItemCount > mTree->GetMaxItems();
            DrawDebug(mDebug, n->mVol, overfull ? GVec4<float>{1, 0, 0, 1} : depthColour, kFixedDirCount);
        }
        if (mMode.Test(2) && labels) {
            std::snprintf(text, sizeof text, "%llx (%x %x)",
                          static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(n)), unsigned(n->mOwnMask),
                          unsigned(n->mSubtreeMask));
            const float size = 1.0f;
            labels->DrawTextProjected(Centre(n->mVol), text, false, depthColour, size);
        }
        if (mMode.Test(8) || mMode.Test(16))
            for (VolTree::Item* item = n->mItemList.first(); item; item = n->mItemList.next(item)) {
                if (mMode.Test(8)) DrawDebug(mDebug, item->mVol, itemColour, kFixedDirCount);
                if (mMode.Test(16) && labels) {
                    std::snprintf(text, sizeof text, "%llx (%llx)",
                                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(item)),
                                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(item->mUser)));
                    const float size = 1.0f;
                    labels->DrawTextProjected(Centre(item->mVol), text, false, itemColour, size);
                }
            }
        --mDepth;
    }
    static GVec3<float> Centre(const FixedVol<float>& v)
    {
        return {(v[0].mMin + v[0].mMax) * 0.5f, (v[1].mMin + v[1].mMax) * 0.5f, (v[2].mMin + v[2].mMax) * 0.5f};
    }
};

} // namespace

void VolTree::DrawDebug(vyn::dbg::IGuiDebugObj* debug, dtl::GFlags<int> mode) const
{
    TIteratorDrawDebug it{this, debug, mode};
    (void)_iterate(it);
}

bool VolTree::Validate() const
{
    if (!mRoot || !mPending || !mDisabled) return false;
    std::uint32_t items = 0, nodes = 0;
    auto checkList = [&](const Node* n) {
        std::uint32_t own = 0;
        for (Item* item = n->mItemList.first(); item; item = n->mItemList.next(item)) {
            ++own;
            if (item->mNode != n || item->mNext->mPrev != item || item->mPrev->mNext != item) return false;
        }
        items += own;
        return own == n->mItemCount;
    };
    if (!checkList(mPending) || !checkList(mDisabled)) return false;
    nodes += 2;
    GWalkStack<const Node*, 32> stack;
    if (!stack.Push(mRoot)) return false;
    while (!stack.Empty()) {
        const Node* n = stack.Top();
        stack.Pop();
        ++nodes;
        if (n->mTree != this || !checkList(n)) return false;
        if ((n->mChild0 == nullptr) != (n->mChild1 == nullptr)) return false;
        if (n->mChanged) return false; // a finished maintenance walk leaves no node to recompute
        for (Item* item = n->mItemList.first(); item; item = n->mItemList.next(item))
            if (!item->mVol.IsEmpty() && !Contains(n->mVol, item->mVol)) return false;
        if (n->mChild0) {
            const unsigned d = n->GetSplitDir();
            for (const Node* c : {n->mChild0, n->mChild1})
                if (!c->mVol.IsEmpty() && !Contains(n->mVol, c->mVol)) return false;
            if (!n->mChild0->mVol.IsEmpty() && !(n->mSplit.mMax >= n->mChild0->mVol[d].mMax)) return false;
            if (!n->mChild1->mVol.IsEmpty() && !(n->mSplit.mMin <= n->mChild1->mVol[d].mMin)) return false;
            if (!stack.Push(n->mChild0) || !stack.Push(n->mChild1)) return false;
        }
    }
    return items == mItems.GetLiveCount() && nodes == mNodes.GetLiveCount();
}

} // namespace qor::phy::col
