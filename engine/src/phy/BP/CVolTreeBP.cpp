#include "phy/BP/CVolTreeBP.h"

#include "VolTreeItems.h"
#include "vyn/dbg/GuiDebug.h"
#include "vyn/dbg/Notify.h"

namespace qor::phy::bp {

namespace {

using TPool = CVolTreeBP::TPool;
using TEntry = TPool::TEntry;
using col::VolTree;
constexpr TEntryId kNone = TPool::kNone;

TEntryId NextIn(const TPool& pool, TEntryId id)
{
    const TEntryId n = pool.Entry(id).mNext;
    return n == pool.GetUsedHead() ? kNone : n;
}

TEntry* EntryOf(TProxy* p) { return reinterpret_cast<TEntry*>(static_cast<TVTProxy*>(p)); }

using vt::InStaticRun;
using vt::ProxyOfItem;
using vt::XMin;

// Stable insertion sort by x minimum of [begin, end): runs arrive nearly
// sorted (a few items appended), so this is about one pass.
void SortRun(VolTree::Item** begin, VolTree::Item** end)
{
    for (VolTree::Item** i = begin + 1; i < end; ++i) {
        VolTree::Item* x = *i;
        const float key = XMin(x);
        VolTree::Item** j = i;
        for (; j > begin && XMin(*(j - 1)) > key; --j)
            *j = *(j - 1);
        *j = x;
    }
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
        if (!(n->mFlags & 1) && !n->mChanged)
            return false;
        if (n->mFlags & 1)
            n->_update();
        return true;
    }

    void Leave(VolTree::Node* n)
    {
        if (n->mChild0)
            for (VolTree::Node* c : {n->mChild0, n->mChild1})
                if (c->mChanged) {
                    c->UpdateVol();
                    n->mChanged = 1;
                }
        n->_purge();
        std::uint32_t own = 0;
        for (VolTree::Item* item = n->mItemList.first(); item; item = n->mItemList.next(item))
            own |= ProxyOfItem(item)->mFlags;
        n->mOwnMask = static_cast<std::uint16_t>(own);
        n->mSubtreeMask = n->mOwnMask;
        if (n->mChild0)
            n->mSubtreeMask |= n->mChild0->mSubtreeMask | n->mChild1->mSubtreeMask;
        if (!Order(n))
            StaticFirst(n);
    }

    // Rebuilds the node's list run by run; false when the scratch list
    // cannot hold the node's items.
    bool Order(VolTree::Node* n)
    {
        if (!*mSorted)
            return false;
        (void)mScratch->resize(0);
        std::uint32_t statics = 0;
        for (VolTree::Item* item = n->mItemList.first(); item; item = n->mItemList.next(item))
            if (InStaticRun(item)) {
                if (!mScratch->push_back(item))
                    return *mSorted = false;
                ++statics;
            }
        for (std::uint32_t i = 0, j = statics; i + 1 < j; ++i, --j)
            std::swap((*mScratch)[i], (*mScratch)[j - 1]);
        for (VolTree::Item* item = n->mItemList.first(); item; item = n->mItemList.next(item))
            if (!InStaticRun(item) && !mScratch->push_back(item))
                return *mSorted = false;
        VolTree::Item** all = mScratch->begin();
        SortRun(all, all + statics);
        SortRun(all + statics, mScratch->end());
        for (VolTree::Item* item : *mScratch) {
            dtl::dlList<VolTree::Item>::unlink(item);
            n->mItemList.push_back(item);
        }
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

    dtl::svector<VolTree::Item*>* mScratch;
    bool* mSorted;
};

// Whether an item left in its node still keeps its run's order.
bool KeepsOrder(const VolTree::Item* item)
{
    const VolTree::Node* n = item->mNode;
    const float key = XMin(item);
    const bool run = InStaticRun(item);
    if (item != n->mItemList.first()) {
        const auto* prev = static_cast<const VolTree::Item*>(item->mPrev);
        if (InStaticRun(prev) == run && XMin(prev) > key)
            return false;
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
    auto previous = [first](VolTree::Item* i) {
        return i == first ? nullptr : static_cast<VolTree::Item*>(i->mPrev);
    };
    auto linkAfter = [](dtl::TDlLink* at, VolTree::Item* i) {
        i->mPrev = at;
        i->mNext = at->mNext;
        at->mNext->mPrev = i;
        at->mNext = i;
    };
    // Back, past every earlier item of the run that starts after it.
    VolTree::Item* before = nullptr;
    for (VolTree::Item* i = previous(item); i && InStaticRun(i) == run && XMin(i) > key; i = previous(i))
        before = i;
    if (before) {
        dtl::dlList<VolTree::Item>::unlink(item);
        linkAfter(before->mPrev, item);
        return;
    }
    // Else forward, past every later item of the run that starts before it.
    VolTree::Item* after = nullptr;
    for (VolTree::Item* i = list.next(item); i && InStaticRun(i) == run && key > XMin(i); i = list.next(i))
        after = i;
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
    if (mTree.GetRoot())
        return true;
    return mTree.Init(kSplitDirs, kSplitItems, kMinChildExtent);
}

TProxyId CVolTreeBP::Add(void* object, void* userData, const col::TSimpleBV3& bv, int flags)
{
    if (!EnsureTree())
        return 0;
    const std::uint32_t stored = StoredProxyFlags(flags);
    TPool& pool = mPools[PoolFor(stored)];
    TEntry* e = pool.New();
    if (!e)
        return 0;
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
    bv.CastInto(item->mVol);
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
        if (!mMoved.push_back(p))
            ForgetCandidates();
    }
    // A proxy whose item a failed Optimize could not give back has none.
    if (!p->mItem)
        return;
    VolTree::Item* item = p->mItem;
    bv.CastInto(item->mVol);
    if (mTree.UpdateItem(item)) {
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
    if (p->mItem)
        mTree.FreeItem(p->mItem);
    p->mItem = nullptr;
    p->mBV = col::TSimpleBV3();
    mPools[PoolFor(p->mFlags)].Delete(EntryOf(p));
    --mNumProxies;
    ++mChanges;
}

TProxyId CVolTreeBP::GetProxyId(void* object) const
{
    for (const TPool& pool : mPools)
        for (TEntryId id = pool.GetUsedHead(); id != kNone; id = NextIn(pool, id))
            if (pool.Entry(id).mValue.mObject == object)
                return IdOf(&pool.Entry(id).mValue);
    return 0;
}

void CVolTreeBP::Clear()
{
    ForgetCandidates();
    mTree.Clear();
    for (TPool& pool : mPools)
        pool.Clear();
    mNumProxies = 0;
    mChanges = 0;
    mRunsSorted = true;
    (void)EnsureTree();
}

unsigned CVolTreeBP::RemoveFrom(TPool& pool, std::uint32_t mask)
{
    return pool.DeleteIf([&](TVTProxy& p) {
        if (!(p.mFlags & mask))
            return false;
        if (p.mItem)
            mTree.FreeItem(p.mItem);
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
    for (TPool& pool : mPools)
        removed += RemoveFrom(pool, m);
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
        for (TEntryId id = pool.GetUsedHead(); id != kNone; id = NextIn(pool, id)) {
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
    if (mChanges == 0 || !mTree.GetRoot())
        return;
    mTree.ResetUpdated();
    TIteratorUpdate it{&mScratch, &mRunsSorted};
    const bool walked = mTree._iterate(it);
    if (mTree.GetRoot()->mChanged)
        mTree.GetRoot()->UpdateVol();
    // A walk that could not finish leaves the changes counted, so the next
    // Update tries again.
    if (walked)
        mChanges = 0;
}

void CVolTreeBP::ForgetCandidates()
{
    mCandidatesValid = false;
    (void)mCandidates[0].resize(0);
    (void)mCandidates[1].resize(0);
    (void)mMoved.resize(0);
    ++mMoveMark;
}

void CVolTreeBP::Optimize(float, int)
{
    ForgetCandidates();
    mTree.Clear();
    if (!EnsureTree())
        return;
    for (unsigned k = eNumPools; k-- > 0;) {
        TPool& pool = mPools[k];
        for (TEntryId id = pool.GetUsedHead(); id != kNone; id = NextIn(pool, id)) {
            TVTProxy& p = pool.Entry(id).mValue;
            p.mItem = mTree.AllocItem(&p);
            if (!p.mItem) {
                QOR_NOTIFY_IF_FAILED(false, 0, "volume-tree broad phase: no tree item for a proxy");
                continue;
            }
            p.mBV.CastInto(p.mItem->mVol);
            ++mChanges;
        }
    }
    // Every node of the new tree is built by this Update, so every run
    // gets sorted again.
    mRunsSorted = true;
    Update();
}

void CVolTreeBP::DrawDebug(vyn::dbg::IGuiDebugObj* dbg, const GVec4<float>&) const
{
    static const GVec4<float> kColours[eNumPools] = {{0, 1, 1, 1}, {0, 1, 0, 1}, {0, 0, 0, 1}};
    for (unsigned k = 0; k < eNumPools; ++k) {
        const TPool& pool = mPools[k];
        for (TEntryId id = pool.GetUsedHead(); id != kNone; id = NextIn(pool, id)) {
            const TVTProxy& p = pool.Entry(id).mValue;
            const bool fixedDynamic = k == ePoolA && (p.mFlags & eProxyFixed);
            col::DrawSimpleBV(dbg, p.mBV, fixedDynamic ? GVec4<float>{0, 0, 1, 1} : kColours[k], 0.5f);
        }
    }
    mTree.DrawDebug(dbg, dtl::GFlags<int>(5));
}

} // namespace qor::phy::bp
