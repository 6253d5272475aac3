#include "phy/BP/CVolTreeBP.h"

#include <limits>

#include "VolTreeItems.h"
#include "phy/BP/PoolWalk.h"
#include "phy/col/FixedDir.h"
#include "vyn/GuiDebug.h"
#include "vyn/Notify.h"

namespace qor::phy::bp {

namespace {

using TVTPool = CVolTreeBP::TPool;
using TVTEntry = TVTPool::TEntry;
using col::VolTree;

TVTEntry* EntryOfVT(TProxy* p) { return reinterpret_cast<TVTEntry*>(static_cast<TVTProxy*>(p)); }

using vt::InStaticRun;
using vt::ProxyOfItem;
using vt::XMin;

// Stable insertion sort by x minimum of [begin, end): runs arrive nearly
// sorted (a few items appended), so this is about one pass.
void SortRun(VolTree::Item** begin, VolTree::Item** end)
{
    if (begin == end) return;
    for (VolTree::Item** i = begin + 1; i < end; ++i) {
        VolTree::Item* x = *i;
        const float key = XMin(x);
        VolTree::Item** j = i;
        for (; j > begin && XMin(*(j - 1)) > key; --j) *j = *(j - 1);
        *j = x;
    }
}

// A node's volume: its own items' volumes, each range widened by a share
// of their union's largest extent along the axes, united with its
// children's volumes. An item that moves a little past its node's items
// then stays in the node (the tree's UpdateItem keeps an item whose volume
// lies inside its node's) instead of going back to the root to fall down
// again. Only the own items are widened, so that the margins do not pile up
// from the leaves to the root; the items keep their exact volumes, and the
// searches only prune a little less. own is the union of the items' volumes
// when the caller has it, else null. The node's split bounds and extent
// follow from the children and the unwidened volume as the tree's own
// UpdateVol sets them.
void Recompute(VolTree::Node* n, const col::FixedVol<float>* own)
{
    col::FixedVol<float> vol = col::FixedVol<float>::Empty();
    if (own) {
        vol = *own;
    } else {
        for (const VolTree::Item* item = n->mItemList.first(); item; item = n->mItemList.next(item))
            col::FixedDir::AddToRanges(item->mVol.mRanges, vol.mRanges);
    }
    const unsigned d = n->GetSplitDir();
    col::Range<float> extent = vol[d];
    float size = 0.0f;
    for (unsigned k = 0; k < 3; ++k)
        if (vol[k].mMax - vol[k].mMin > size) size = vol[k].mMax - vol[k].mMin;
    const float slack = size * CVolTreeBP::kNodeSlack;
    if (slack > 0.0f && slack < std::numeric_limits<float>::infinity())
        for (col::Range<float>& r : vol.mRanges)
            if (!r.IsEmpty()) {
                r.mMin -= slack;
                r.mMax += slack;
            }
    if (n->mChild0) {
        col::FixedDir::AddToRanges(n->mChild0->mVol.mRanges, vol.mRanges);
        col::FixedDir::AddToRanges(n->mChild1->mVol.mRanges, vol.mRanges);
        col::FixedDir::Unite(n->mChild0->mVol[d], extent);
        col::FixedDir::Unite(n->mChild1->mVol[d], extent);
        n->mSplit = {n->mChild1->mVol[d].mMin, n->mChild0->mVol[d].mMax};
    }
    n->mVol = vol;
    n->mExtent = extent;
    n->mChanged = 0;
}

// The update walk: a node marked for update lets its items fall (splitting
// when crowded); on the way back up, changed children get their volumes
// recomputed, emptied children are folded away, and the node's masks and
// its item order are rebuilt: the static run (in reverse of its previous
// order where keys tie) before the rest, each sorted by x minimum. Folding
// comes before the masks: it can bring a child's items up into the node.
struct TIteratorUpdate {
    static constexpr bool kHasLeave = true;

    // Items reach a node only through a parent marked for update (pending
    // items enter at the root, and a node marks the children it hands items
    // to), so a node neither marked nor changed heads a subtree that gained
    // nothing: its masks and order still hold (removals only leave masks
    // wider than needed, which prunes less but never wrongly) and the walk
    // skips it.
    bool Enter(VolTree::Node* n)
    {
        if (!(n->mFlags & 1) && !n->mChanged) return false;
        if (n->mFlags & 1) n->_update();
        return true;
    }

    void Leave(VolTree::Node* n)
    {
        if (n->mChild0)
            for (VolTree::Node* c : {n->mChild0, n->mChild1})
                if (c->mChanged) {
                    Recompute(c, OwnVolume(c));
                    n->mChanged = 1;
                }
        n->_purge();
        std::uint32_t own = 0;
        if (!Order(n, own)) {
            own = 0;
            for (VolTree::Item* item = n->mItemList.first(); item; item = n->mItemList.next(item))
                own |= ProxyOfItem(item)->mFlags;
            StaticFirst(n);
            mRows->Drop(n);
            if (TNodeRows* rec = mRows->Record(n, false)) rec->mOwnVolKept = false;
        }
        n->mOwnMask = static_cast<std::uint16_t>(own);
        n->mSubtreeMask = n->mOwnMask;
        if (n->mChild0) n->mSubtreeMask |= n->mChild0->mSubtreeMask | n->mChild1->mSubtreeMask;
    }

    // The union of a node's items' volumes that this walk's Leave found,
    // or null.
    const col::FixedVol<float>* OwnVolume(const VolTree::Node* n) const
    {
        const TNodeRows* rec = mRows->Record(n, false);
        return rec && rec->mOwnVolWalk == mWalk ? &rec->mOwnVol : nullptr;
    }

    // Rebuilds the node's list run by run, gathers its items' flags into
    // own, notes the union of their volumes and fills its rows; false when
    // the scratch lists cannot hold the node's items.
    bool Order(VolTree::Node* n, std::uint32_t& own)
    {
        if (!*mSorted) return false;
        (void)mStatics->resize(0);
        (void)mDynamics->resize(0);
        col::FixedVol<float> vol = col::FixedVol<float>::Empty();
        for (VolTree::Item* item = n->mItemList.first(); item; item = n->mItemList.next(item)) {
            const std::uint32_t flags = ProxyOfItem(item)->mFlags;
            own |= flags;
            col::FixedDir::AddToRanges(item->mVol.mRanges, vol.mRanges);
            if (!vt::Append(*((flags & eProxyStatic) ? mStatics : mDynamics), item)) return *mSorted = false;
        }
        if (TNodeRows* rec = mRows->Record(n, true)) {
            rec->mOwnVol = vol;
            rec->mOwnVolWalk = mWalk;
            rec->mOwnVolKept = true;
        }
        const std::uint32_t statics = mStatics->size();
        for (std::uint32_t i = 0, j = statics; i + 1 < j; ++i, --j) std::swap((*mStatics)[i], (*mStatics)[j - 1]);
        SortRun(mStatics->begin(), mStatics->end());
        SortRun(mDynamics->begin(), mDynamics->end());
        // The items already in place at the list's head stay linked; the
        // rest are relinked in order behind them.
        const std::uint32_t count = statics + mDynamics->size();
        auto at = [&](std::uint32_t i) { return i < statics ? (*mStatics)[i] : (*mDynamics)[i - statics]; };
        std::uint32_t i = 0;
        for (VolTree::Item* item = n->mItemList.first(); i < count && item == at(i); item = n->mItemList.next(item))
            ++i;
        for (; i < count; ++i) {
            VolTree::Item* item = at(i);
            dtl::dlList<VolTree::Item>::unlink(item);
            n->mItemList.push_back(item);
        }
        // The rows take the whole order from the static list, the dynamic
        // one appended to it.
        if ((!mDynamics->empty() && !mStatics->insert(mStatics->end(), mDynamics->begin(), mDynamics->size())) ||
            !mRows->Fill(n, mStatics->begin(), count, statics))
            mRows->Drop(n);
        return true;
    }

    // Without scratch memory: the static run first, nothing sorted.
    static void StaticFirst(VolTree::Node* n)
    {
        for (VolTree::Item* item = n->mItemList.first(); item;) {
            VolTree::Item* next = n->mItemList.next(item);
            if (InStaticRun(item)) {
                dtl::dlList<VolTree::Item>::unlink(item);
                n->mItemList.push_front(item);
            }
            item = next;
        }
    }

    dtl::svector<VolTree::Item*>* mStatics;
    dtl::svector<VolTree::Item*>* mDynamics;
    CVolTreeNodeRows* mRows;
    bool* mSorted;
    std::uint32_t mWalk;
};

// Whether an item left in its node still keeps its run's order.
bool KeepsOrder(const VolTree::Item* item)
{
    const VolTree::Node* n = item->mNode;
    const float key = XMin(item);
    const bool run = InStaticRun(item);
    if (item != n->mItemList.first()) {
        const auto* prev = static_cast<const VolTree::Item*>(item->mPrev);
        if (InStaticRun(prev) == run && XMin(prev) > key) return false;
    }
    const VolTree::Item* next = n->mItemList.next(item);
    return !(next && InStaticRun(next) == run && key > XMin(next));
}

// Moves an item that broke its run's order (by x minimum) to its place in
// the run: past the neighbours it now starts before or after, never out of
// its run. Equal keys stay in either order, as the sort leaves them.
void SlideIntoPlace(VolTree::Item* item)
{
    const dtl::dlList<VolTree::Item>& list = item->mNode->mItemList;
    const VolTree::Item* first = list.first();
    const float key = XMin(item);
    const bool run = InStaticRun(item);
    auto previous = [first](VolTree::Item* i) { return i == first ? nullptr : static_cast<VolTree::Item*>(i->mPrev); };
    auto linkAfter = [](dtl::TDlLink* at, VolTree::Item* i) {
        i->mPrev = at;
        i->mNext = at->mNext;
        at->mNext->mPrev = i;
        at->mNext = i;
    };
    // Back, past every earlier item of the run that starts after it.
    VolTree::Item* before = nullptr;
    for (VolTree::Item* i = previous(item); i && InStaticRun(i) == run && XMin(i) > key; i = previous(i)) before = i;
    if (before) {
        dtl::dlList<VolTree::Item>::unlink(item);
        linkAfter(before->mPrev, item);
        return;
    }
    // Else forward, past every later item of the run that starts before it.
    VolTree::Item* after = nullptr;
    for (VolTree::Item* i = list.next(item); i && InStaticRun(i) == run && key > XMin(i); i = list.next(i)) after = i;
    if (after) {
        dtl::dlList<VolTree::Item>::unlink(item);
        linkAfter(after, item);
    }
}

} // namespace

CVolTreeBP::CVolTreeBP(unsigned capacity)
    : mPools{TPool(static_cast<std::uint16_t>(capacity)), TPool(static_cast<std::uint16_t>(capacity)),
             TPool(static_cast<std::uint16_t>(capacity))}
{
    (void)EnsureTree();
    mRCI.mOwner = this;
    (void)mRCI.mCandidates.reserve(32);
}

CVolTreeBP::~CVolTreeBP()
{
    // The tree's items point at the proxies: it goes before the pools.
    mTree.Clear();
}

bool CVolTreeBP::EnsureTree()
{
    if (mTree.GetRoot()) return true;
    return mTree.Init(kSplitDirs, kSplitItems, kMinChildExtent);
}

TProxyId CVolTreeBP::Add(void* object, void* userData, const col::TSimpleBV3& bv, int flags)
{
    if (!EnsureTree()) return 0;
    const std::uint32_t stored = StoredProxyFlags(flags);
    TPool& pool = mPools[PoolFor(stored)];
    TVTEntry* e = pool.New();
    if (!e) return 0;
    TVTProxy& p = e->mValue;
    VolTree::Item* item = mTree.AllocItem(&p);
    if (!item) {
        pool.Delete(e);
        return 0;
    }
    p.mObject = object;
    p.mFlags = stored;
    p.mUserData = userData;
    p.mBV = bv;
    p.mStamp = mRevision;
    p.mItem = item;
    vt::CastVolume(bv, item->mVol);
    ForgetCandidates();
    ++mNumProxies;
    ++mChanges;
    return IdOf(&p);
}

void CVolTreeBP::Set(TProxyId id, const col::TSimpleBV3& bv)
{
    auto* p = static_cast<TVTProxy*>(ProxyOf(id));
    p->mBV = bv;
    p->mStamp = mRevision;
    if (mCandidatesValid && p->mMoveMark != mMoveMark) {
        p->mMoveMark = mMoveMark;
        if (!mMoved.push_back(p)) ForgetCandidates();
    }
    // A proxy whose item a failed Optimize could not give back has none.
    if (!p->mItem) return;
    VolTree::Item* item = p->mItem;
    // The node's rows find the item by the key it had.
    VolTree::Node* was = item->mNode;
    const float key = XMin(item);
    const bool run = InStaticRun(item);
    vt::CastVolume(bv, item->mVol);
    const bool refiled = mTree.UpdateItem(item);
    if (TNodeRows* rec = was ? mRows.Record(was, false) : nullptr) {
        if (rec->mUsable) {
            const std::uint32_t at = rec->Locate(item, key, run);
            if (at == TNodeRows::kNone)
                rec->mUsable = false;
            else if (refiled)
                rec->Erase(at, run);
            else
                rec->Rewrite(at, run);
        }
        // An item that stays widens its node's kept union.
        if (!refiled && rec->mOwnVolKept) col::FixedDir::AddToRanges(item->mVol.mRanges, rec->mOwnVol.mRanges);
    }
    if (refiled) {
        ++mChanges;
    } else if (item->mNode && item->mNode != mTree.GetDisabled() && !KeepsOrder(item)) {
        // Still inside its node but out of its run's order: slid back into
        // place within its run, so the searches' sweeps stay right. The node
        // keeps its volume and masks; the change is counted all the same,
        // as the order the last Update left has changed.
        if (item->mNode == mTree.GetPending())
            mTree.GetPending()->_move(item);
        else
            SlideIntoPlace(item);
        ++mChanges;
    }
}

void CVolTreeBP::Remove(TProxyId id)
{
    ForgetCandidates();
    auto* p = static_cast<TVTProxy*>(ProxyOf(id));
    if (VolTree::Item* item = p->mItem) {
        if (TNodeRows* rows = item->mNode ? mRows.Find(item->mNode) : nullptr) {
            const std::uint32_t at = rows->Locate(item, XMin(item), InStaticRun(item));
            if (at == TNodeRows::kNone)
                mRows.Drop(item->mNode);
            else
                rows->Erase(at, InStaticRun(item));
        }
        mTree.FreeItem(item);
    }
    p->mItem = nullptr;
    p->mBV = col::TSimpleBV3();
    mPools[PoolFor(p->mFlags)].Delete(EntryOfVT(p));
    --mNumProxies;
    ++mChanges;
}

TProxyId CVolTreeBP::GetProxyId(void* object) const
{
    for (const TPool& pool : mPools)
        for (TEntryId id = pool.GetUsedHead(); id != kNoEntry; id = NextIn(pool, id))
            if (pool.Entry(id).mValue.mObject == object) return IdOf(&pool.Entry(id).mValue);
    return 0;
}

void CVolTreeBP::Clear()
{
    ForgetCandidates();
    mTree.Clear();
    mRows.Clear();
    for (TPool& pool : mPools) pool.Clear();
    mNumProxies = 0;
    mChanges = 0;
    mRunsSorted = true;
    (void)EnsureTree();
}

unsigned CVolTreeBP::RemoveFrom(TPool& pool, std::uint32_t mask)
{
    return pool.DeleteIf([&](TVTProxy& p) {
        if (!(p.mFlags & mask)) return false;
        // Many may leave one node: its rows are filled again when next read.
        if (p.mItem && p.mItem->mNode) mRows.Drop(p.mItem->mNode);
        if (p.mItem) mTree.FreeItem(p.mItem);
        p.mItem = nullptr;
        p.mBV = col::TSimpleBV3();
        return true;
    });
}

unsigned CVolTreeBP::RemoveProxies(int mask)
{
    const auto m = static_cast<std::uint32_t>(mask);
    unsigned removed = 0;
    ForgetCandidates();
    for (TPool& pool : mPools) removed += RemoveFrom(pool, m);
    mNumProxies -= removed;
    // Masks that still count the removed proxies only cost a visit; the
    // emptied nodes are folded at the next Update that has other work.
    return removed;
}

unsigned CVolTreeBP::Map(int mask, TProxyVisitor fn, void* data) const
{
    const auto m = static_cast<std::uint32_t>(mask);
    unsigned n = 0;
    for (const TPool& pool : mPools)
        for (TEntryId id = pool.GetUsedHead(); id != kNoEntry; id = NextIn(pool, id)) {
            const TVTProxy& p = pool.Entry(id).mValue;
            if (p.mFlags & m) {
                fn(&p, data);
                ++n;
            }
        }
    return n;
}

void CVolTreeBP::Update()
{
    if (mChanges == 0 || !mTree.GetRoot()) return;
    mTree.ResetUpdated();
    // Walks are numbered (never 0), so that a node's noted union of its
    // items is read only in the walk that noted it.
    if (++mUpdateWalk == 0) mUpdateWalk = 1;
    TIteratorUpdate it{&mScratch, &mScratchDynamic, &mRows, &mRunsSorted, mUpdateWalk};
    const bool walked = mTree._iterate(it);
    if (mTree.GetRoot()->mChanged) {
        const TNodeRows* rec = mRows.Record(mTree.GetRoot(), false);
        Recompute(mTree.GetRoot(), rec && rec->mOwnVolWalk == mUpdateWalk ? &rec->mOwnVol : nullptr);
    }
    // A walk that could not finish leaves the changes counted, so the next
    // Update tries again.
    if (walked) mChanges = 0;
}

void CVolTreeBP::ForgetCandidates()
{
    mCandidatesValid = false;
    (void)mCandidates.resize(0);
    (void)mMoved.resize(0);
    ++mMoveMark;
}

void CVolTreeBP::Optimize(float, int)
{
    ForgetCandidates();
    mTree.Clear();
    mRows.Clear();
    if (!EnsureTree()) return;
    for (unsigned k = eNumPools; k-- > 0;) {
        TPool& pool = mPools[k];
        for (TEntryId id = pool.GetUsedHead(); id != kNoEntry; id = NextIn(pool, id)) {
            TVTProxy& p = pool.Entry(id).mValue;
            p.mItem = mTree.AllocItem(&p);
            if (!p.mItem) {
                QOR_NOTIFY_IF_FAILED(false, 0, "volume-tree broad phase: no tree item for a proxy");
                continue;
            }
            vt::CastVolume(p.mBV, p.mItem->mVol);
            ++mChanges;
        }
    }
    // Every node of the new tree is built by this Update, so every run
    // gets sorted again.
    mRunsSorted = true;
    Update();
}

TNodeRows* CVolTreeBP::RefillRows(const VolTree::Node* n)
{
    (void)mScratch.resize(0);
    std::uint32_t statics = 0;
    for (VolTree::Item* item = n->mItemList.first(); item; item = n->mItemList.next(item)) {
        if (!vt::Append(mScratch, item)) return nullptr;
        statics += InStaticRun(item) ? 1 : 0;
    }
    if (!mRows.Fill(n, mScratch.begin(), mScratch.size(), statics)) return nullptr;
    return mRows.Find(n);
}

namespace {

// Whether a node's rows hold its list's items, keys, ranges and runs (and
// running maxima where they are up to date).
bool RowsMatch(const TNodeRows& rows, const VolTree::Node* n)
{
    auto same = [](float a, float b) { return a == b || (a != a && b != b); };
    std::uint32_t i = 0, statics = 0;
    float reach = 0;
    for (const VolTree::Item* item = n->mItemList.first(); item; item = n->mItemList.next(item), ++i) {
        statics += InStaticRun(item) ? 1 : 0;
        const col::FixedVol<float>& v = item->mVol;
        const float xMax = v[0].mMax == v[0].mMax ? v[0].mMax : std::numeric_limits<float>::infinity();
        reach = (i == 0 || i == rows.mStatics || !(reach > xMax)) ? xMax : reach;
        if (i >= rows.mCount || rows.mItems[i] != item || !same(rows.Row(TNodeRows::eKey)[i], XMin(item)) ||
            !same(rows.Row(TNodeRows::eXMax)[i], v[0].mMax) || !same(rows.Row(TNodeRows::eYMin)[i], v[1].mMin) ||
            !same(rows.Row(TNodeRows::eYMax)[i], v[1].mMax) || !same(rows.Row(TNodeRows::eZMin)[i], v[2].mMin) ||
            !same(rows.Row(TNodeRows::eZMax)[i], v[2].mMax) ||
            (i < rows.mReachFrom && !same(rows.Row(TNodeRows::eReach)[i], reach)))
            return false;
    }
    return i == rows.mCount && statics == rows.mStatics;
}

} // namespace

bool CVolTreeBP::RowsMatchLists(unsigned* usable) const
{
    unsigned count = 0;
    bool match = true;
    auto visit = [&](auto& self, const VolTree::Node* n) -> void {
        if (const TNodeRows* rows = mRows.Find(n)) {
            ++count;
            match = match && RowsMatch(*rows, n);
        }
        if (n->mChild0) {
            self(self, n->mChild0);
            self(self, n->mChild1);
        }
    };
    if (mTree.GetRoot()) visit(visit, mTree.GetRoot());
    if (usable) *usable = count;
    return match;
}

void CVolTreeBP::DrawDebug(vyn::dbg::IGuiDebugObj* dbg, const GVec4<float>&) const
{
    static const GVec4<float> kColours[eNumPools] = {{0, 1, 1, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}};
    for (unsigned k = 0; k < eNumPools; ++k) {
        const TPool& pool = mPools[k];
        for (TEntryId id = pool.GetUsedHead(); id != kNoEntry; id = NextIn(pool, id)) {
            const TVTProxy& p = pool.Entry(id).mValue;
            const bool fixedDynamic = k == ePoolA && (p.mFlags & eProxyFixed);
            col::DrawSimpleBV(dbg, p.mBV, fixedDynamic ? GVec4<float>{0, 0, 1, 1} : kColours[k], 0.5f);
        }
    }
    mTree.DrawDebug(dbg, dtl::GFlags<int>(5));
}

} // namespace qor::phy::bp
