// The volume-tree broad phase's searches: every overlapping pair of its
// proxies (TestAll), and the proxies one outside volume overlaps
// (TestSingle). Both prune by the node masks and node volumes that Update
// keeps, and split a node's items into its static run (first) and its
// dynamic run.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "VolTreeItems.h"
#include "phy/BP/CVolTreeBP.h"
#include "phy/BP/PairReport.h"
#include "phy/col/FixedDir.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QOR_VT_SSE 1
#endif

namespace qor::phy::bp {

namespace {

using col::VolTree;
using TNode = VolTree::Node;
using TItem = VolTree::Item;

using vt::InStaticRun;
using vt::ProxyOfItem;
using vt::XMin;

unsigned TestPair(TVTProxy* p, TVTProxy* q, TPairTable* table, TPairFilterCB cb, bool persistent)
{
    if (!FilterAccepts(cb, p, q) || !p->mBV.Overlaps(q->mBV)) return 0;
    return StorePair(table, p, q, persistent);
}

unsigned TestSinglePair(TProxy* query, const col::TSimpleBV3& bv, TVTProxy* q, TPairTable* table, TPairFilterCB cb,
                        bool persistent)
{
    if (!FilterAccepts(cb, query, q) || !bv.Overlaps(q->mBV)) return 0;
    return StorePair(table, query, q, persistent);
}

// Puts a pair in storage order: proxies of a common kind go by address;
// otherwise the static one first.
void Order(TVTProxy*& a, TVTProxy*& b)
{
    if ((a->mFlags & b->mFlags) & (eProxyDynamic | eProxyStatic)) {
        if (b < a) std::swap(a, b);
    } else if (b->mFlags & eProxyStatic) {
        std::swap(a, b);
    }
}

unsigned OrderedPair(TVTProxy* a, TVTProxy* b, TPairTable* table, TPairFilterCB cb, const TKindRule& rule,
                     bool persistent)
{
    if (!rule.Flags(a->mFlags, b->mFlags)) return 0;
    Order(a, b);
    return TestPair(a, b, table, cb, persistent);
}

// Whether two fixed volumes meet, allowing on the diagonal directions for
// their rounding: a diagonal projection is a rounded sum of two products, so
// two volumes that touch (a box's corner on another's face) can come out a
// few ulps apart there though the exact volume test finds them overlapping.
// The axes are compared exactly, first: they separate most pairs that miss.
// Meeting only makes a candidate; the exact volume test decides.
// Inlined into every walk: it is called once per node and item visited.
// The largest magnitude among a fixed volume's axis range ends.
[[gnu::always_inline]] inline float AxisSize(const col::FixedVol<float>& v)
{
#ifdef QOR_VT_SSE
    // x and y ends in one load, z's in another; a NaN end may come out as
    // the size, which only keeps Meet from ruling anything out.
    const __m128 abs = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 xy = _mm_and_ps(_mm_loadu_ps(&v.mRanges[0].mMin), abs);
    // z's two ends are 4-byte aligned only: an 8-byte load that asks for
    // no alignment (loading them as a double would).
    const __m128 z =
        _mm_and_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v.mRanges[2].mMin))), abs);
    __m128 m = _mm_max_ps(xy, z);
    m = _mm_max_ps(m, _mm_movehl_ps(m, m));
    m = _mm_max_ss(m, _mm_shuffle_ps(m, m, 1));
    return _mm_cvtss_f32(m);
#else
    float size = 0.0f;
    for (unsigned k = 0; k < 3; ++k)
        size = std::max({size, std::fabs(v.mRanges[k].mMin), std::fabs(v.mRanges[k].mMax)});
    return size;
#endif
}

// Meet's test on the three axes alone.
[[gnu::always_inline]] inline bool MeetOnAxes(const col::FixedVol<float>& a, const col::FixedVol<float>& b)
{
    for (unsigned k = 0; k < 3; ++k)
        if (a.mRanges[k].mMax < b.mRanges[k].mMin || a.mRanges[k].mMin > b.mRanges[k].mMax) return false;
    return true;
}

[[gnu::always_inline]] inline bool Meet(const col::FixedVol<float>& a, const col::FixedVol<float>& b)
{
    for (unsigned k = 0; k < 3; ++k)
        if (a.mRanges[k].mMax < b.mRanges[k].mMin || a.mRanges[k].mMin > b.mRanges[k].mMax) return false;
    // Each diagonal projection is within two ulps of the coordinates' size.
    const float slack = 8.0f * std::numeric_limits<float>::epsilon() * std::max(AxisSize(a), AxisSize(b));
    for (unsigned k = 3; k < col::kFixedDirCount; ++k)
        if (a.mRanges[k].mMax + slack < b.mRanges[k].mMin || a.mRanges[k].mMin > b.mRanges[k].mMax + slack)
            return false;
    return true;
}

// A node's items as two runs: [mStatic, mDynamic) then [mDynamic, end).
struct TRuns {
    explicit TRuns(const TNode* n) : mList(&n->mItemList), mStatic(n->mItemList.first()), mDynamic(mStatic)
    {
        while (mDynamic && (ProxyOfItem(mDynamic)->mFlags & eProxyStatic)) mDynamic = mList->next(mDynamic);
    }
    TItem* Next(const TItem* item) const { return mList->next(item); }

    const dtl::dlList<TItem>* mList;
    TItem* mStatic;
    TItem* mDynamic;
};

struct TIteratorTestAll {
    static constexpr bool kHasLeave = true;

    TIteratorTestAll(TPairTable* table, TPairFilterCB cb, int mode, bool sorted)
        : mSorted(sorted), mTable(table), mFilter(cb), mRule(mode), mPersistent((mode & eTestPersistent) != 0),
          mStaticPairs((mode & eTestStaticStatic) != 0), mMixedPairs((mode & eTestStaticDynamic) != 0),
          mDynamicPairs((mode & eTestDynamicDynamic) != 0)
    {}

    void Test(TItem* a, TItem* b)
    {
        // Items whose fixed volumes miss cannot have volumes that meet: the
        // nine range tests are far cheaper than the filter and the exact
        // test, and crowded nodes offer many such pairs.
        if (!Meet(a->mVol, b->mVol)) return;
        if (!mCandidates) {
            mResult += OrderedPair(ProxyOfItem(a), ProxyOfItem(b), mTable, mFilter, mRule, mPersistent);
            return;
        }
        TVTProxy* p = ProxyOfItem(a);
        TVTProxy* q = ProxyOfItem(b);
        if (!mRule.Flags(p->mFlags, q->mFlags)) return;
        Order(p, q);
        CVolTreeBP::TCandidate c{p, q, kOverlapNotAsked};
        mResult += TestCandidate(c, mTable, mFilter, mPersistent, false);
        if (!vt::Append(*mCandidates, c)) mCandidates = nullptr; // the search goes on without keeping them
    }

    // Every a of [a0, a1) whose volume meets `other`, against all of [b0, b1).
    void Block(const TRuns& x, TItem* a0, TItem* a1, const TRuns& y, TItem* b0, TItem* b1,
               const col::FixedVol<float>& other)
    {
        if (a0 == a1 || b0 == b1) return;
        if (mSorted) {
            SweepTwo(x, a0, a1, &other, y, b0, b1);
            return;
        }
        for (TItem* a = a0; a != a1; a = x.Next(a)) {
            if (!Meet(a->mVol, other)) continue;
            for (TItem* b = b0; b != b1; b = y.Next(b)) Test(a, b);
        }
    }

    // Two runs sorted by x minimum: every pair of an a (meeting `cull` when
    // given) and a b whose x ranges meet, each once.
    void SweepTwo(const TRuns& x, TItem* a, TItem* a1, const col::FixedVol<float>* cull, const TRuns& y, TItem* b,
                  TItem* b1)
    {
        auto kept = [&](const TItem* i) { return !cull || Meet(i->mVol, *cull); };
        while (a != a1 && b != b1) {
            if (XMin(a) <= XMin(b)) {
                if (kept(a)) {
                    const float hi = a->mVol[0].mMax;
                    for (TItem* k = b; k != b1 && XMin(k) <= hi; k = y.Next(k)) Test(a, k);
                }
                a = x.Next(a);
            } else {
                // No cull here: Test's own fixed-volume check is stricter,
                // and culling every k again for every b costs more.
                const float hi = b->mVol[0].mMax;
                for (TItem* k = a; k != a1 && XMin(k) <= hi; k = x.Next(k)) Test(k, b);
                b = y.Next(b);
            }
        }
    }

    void Cross(const TNode* x, const TNode* y)
    {
        const TRuns rx(x), ry(y);
        if (mStaticPairs) Block(rx, rx.mStatic, rx.mDynamic, ry, ry.mStatic, ry.mDynamic, y->mVol);
        if (mMixedPairs) {
            Block(rx, rx.mStatic, rx.mDynamic, ry, ry.mDynamic, nullptr, y->mVol);
            Block(ry, ry.mStatic, ry.mDynamic, rx, rx.mDynamic, nullptr, x->mVol);
        }
        if (mDynamicPairs) Block(rx, rx.mDynamic, nullptr, ry, ry.mDynamic, nullptr, y->mVol);
    }

    void Within(const TNode* n)
    {
        const TRuns r(n);
        // Sorted runs stop each a's partners at the first b that starts
        // beyond a's end.
        auto triangle = [&](TItem* first, TItem* end) {
            for (TItem* a = first; a != end; a = r.Next(a)) {
                const float hi = a->mVol[0].mMax;
                for (TItem* b = r.Next(a); b != end && (!mSorted || XMin(b) <= hi); b = r.Next(b)) Test(a, b);
            }
        };
        if (mStaticPairs) triangle(r.mStatic, r.mDynamic);
        if (mMixedPairs) {
            if (mSorted)
                SweepTwo(r, r.mStatic, r.mDynamic, nullptr, r, r.mDynamic, nullptr);
            else
                for (TItem* a = r.mStatic; a != r.mDynamic; a = r.Next(a))
                    for (TItem* b = r.mDynamic; b; b = r.Next(b)) Test(a, b);
        }
        if (mDynamicPairs) triangle(r.mDynamic, nullptr);
    }

    static bool HasItems(const TNode* n) { return !n->mItemList.empty(); }

    // s lies below p; ownVol bounds p's own items. p's volume holds all of
    // s, so only ownVol can tell that a subtree lies away from p's items
    // (which gather about p's split plane).
    void ParentVsSubtree(const TNode* p, const TNode* s, const col::FixedVol<float>& ownVol)
    {
        if (!mRule.Masks(p->mOwnMask, s->mSubtreeMask) || !Meet(ownVol, s->mVol)) return;
        if (HasItems(s) && mRule.Masks(p->mOwnMask, s->mOwnMask)) Cross(p, s);
        if (s->mChild0) {
            ParentVsSubtree(p, s->mChild0, ownVol);
            ParentVsSubtree(p, s->mChild1, ownVol);
        }
    }

    // s is neither above nor below n.
    void NodeVsSubtree(const TNode* n, const TNode* s)
    {
        if (!mRule.Masks(n->mOwnMask, s->mSubtreeMask) || !Meet(n->mVol, s->mVol)) return;
        if (HasItems(s) && mRule.Masks(n->mOwnMask, s->mOwnMask)) Cross(n, s);
        if (s->mChild0) {
            NodeVsSubtree(n, s->mChild0);
            NodeVsSubtree(n, s->mChild1);
        }
    }

    // Two disjoint subtrees.
    void Subtrees(const TNode* x, const TNode* y)
    {
        if (!mRule.Masks(x->mSubtreeMask, y->mSubtreeMask) || !Meet(x->mVol, y->mVol)) return;
        if (HasItems(x) && HasItems(y) && mRule.Masks(x->mOwnMask, y->mOwnMask)) Cross(x, y);
        if (x->mChild0 && y->mChild0) {
            Subtrees(x, y->mChild0);
            Subtrees(x, y->mChild1);
            if (HasItems(y)) {
                NodeVsSubtree(y, x->mChild0);
                NodeVsSubtree(y, x->mChild1);
            }
        } else if (x->mChild0) {
            Subtrees(x->mChild0, y);
            Subtrees(x->mChild1, y);
        } else if (y->mChild0) {
            Subtrees(x, y->mChild0);
            Subtrees(x, y->mChild1);
        }
    }

    void Enter(TNode*) {}

    void Leave(TNode* n)
    {
        if (HasItems(n) && mRule.Masks(n->mOwnMask, n->mOwnMask)) Within(n);
        if (!n->mChild0) return;
        if (HasItems(n)) {
            auto ownVol = col::FixedVol<float>::Empty();
            for (TItem* i = n->mItemList.first(); i; i = n->mItemList.next(i))
                col::FixedDir::AddToRanges(i->mVol.mRanges, ownVol.mRanges);
            ParentVsSubtree(n, n->mChild0, ownVol);
            ParentVsSubtree(n, n->mChild1, ownVol);
        }
        Subtrees(n->mChild0, n->mChild1);
    }

    bool mSorted;
    TPairTable* mTable;
    TPairFilterCB mFilter;
    TKindRule mRule;
    bool mPersistent;
    bool mStaticPairs;
    bool mMixedPairs;
    bool mDynamicPairs;
    unsigned mResult = 0;
    // Where the candidate pairs go; null when they are not kept (or could
    // not all be).
    dtl::svector<CVolTreeBP::TCandidate>* mCandidates = nullptr;
};

// The candidates of one moved proxy: the tree's items whose fixed volumes
// meet its own and whose kinds the mode admits. A pair of two moved proxies
// is taken from the one at the lower address.
struct TIteratorMoved {
    static constexpr bool kHasLeave = false;
    static constexpr std::uint32_t kScanWhole = 16;

    bool Enter(TNode* n)
    {
        // Nodes are pruned on the axes alone: the diagonal ranges of a
        // node's volume rarely rule out what its axes let through, and the
        // items are tested in full.
        if (!mRule.Masks(mProxy->mFlags, n->mSubtreeMask) || !MeetOnAxes(n->mVol, *mVol)) return false;
        if (!mRule.Masks(mProxy->mFlags, n->mOwnMask)) return true;
        if (mSorted)
            if (TNodeRows* rows = mOwner->RowsOf(n)) {
                // A few items are scanned whole: halving to the first that
                // reaches the volume costs more than the items it skips.
                const bool halve = rows->mCount > kScanWhole;
                if (halve) rows->RefreshReach();
                Scan(*rows, rows->RunBegin(true), rows->RunEnd(true), halve);
                Scan(*rows, rows->RunBegin(false), rows->RunEnd(false), halve);
                return true;
            }
        const float hi = (*mVol)[0].mMax;
        for (TItem* item = n->mItemList.first(); item; item = n->mItemList.next(item)) {
            // On sorted runs, an item starting beyond the volume's end along
            // x ends its run's part of the search: only the static run's end
            // is still to be skipped.
            if (mSorted && XMin(item) > hi) {
                if (!InStaticRun(item)) break;
                continue;
            }
            Visit(item);
        }
        return true;
    }

    // One run of a node's rows: from the first item whose x range reaches
    // the volume's start (with halve; else from the run's start) to the
    // first that starts beyond its end, the items whose x, y and z ranges
    // meet the volume's, in the rows' order. The range tests are Meet's own
    // first three (a NaN rules nothing out).
    void Scan(const TNodeRows& rows, std::uint32_t begin, std::uint32_t end, bool halve)
    {
        const col::FixedVol<float>& v = *mVol;
        const float hi = v[0].mMax;
        const float* key = rows.Row(TNodeRows::eKey);
        const float* xMax = rows.Row(TNodeRows::eXMax);
        const float* yMin = rows.Row(TNodeRows::eYMin);
        const float* yMax = rows.Row(TNodeRows::eYMax);
        const float* zMin = rows.Row(TNodeRows::eZMin);
        const float* zMax = rows.Row(TNodeRows::eZMax);
        TItem* const* items = rows.mItems.data();
        std::uint32_t i = halve ? rows.FirstReaching(begin, end, v[0].mMin) : begin;
#ifdef QOR_VT_SSE
        const __m128 hi4 = _mm_set1_ps(hi), xLo = _mm_set1_ps(v[0].mMin);
        const __m128 yLo = _mm_set1_ps(v[1].mMin), yHi = _mm_set1_ps(v[1].mMax);
        const __m128 zLo = _mm_set1_ps(v[2].mMin), zHi = _mm_set1_ps(v[2].mMax);
        for (; i + 4 <= end; i += 4) {
            // Keys only grow along a run, so the lanes past the end form a
            // tail of the block.
            const __m128 past = _mm_cmpgt_ps(_mm_loadu_ps(key + i), hi4);
            __m128 apart = _mm_or_ps(past, _mm_cmplt_ps(_mm_loadu_ps(xMax + i), xLo));
            apart = _mm_or_ps(apart, _mm_cmplt_ps(_mm_loadu_ps(yMax + i), yLo));
            apart = _mm_or_ps(apart, _mm_cmpgt_ps(_mm_loadu_ps(yMin + i), yHi));
            apart = _mm_or_ps(apart, _mm_cmplt_ps(_mm_loadu_ps(zMax + i), zLo));
            apart = _mm_or_ps(apart, _mm_cmpgt_ps(_mm_loadu_ps(zMin + i), zHi));
            for (unsigned meet = static_cast<unsigned>(_mm_movemask_ps(apart)) ^ 0xFu; meet; meet &= meet - 1)
                Visit(items[i + static_cast<unsigned>(__builtin_ctz(meet))]);
            if (_mm_movemask_ps(past)) return;
        }
#endif
        for (; i < end && !(key[i] > hi); ++i)
            if (!(xMax[i] < v[0].mMin) && !(yMax[i] < v[1].mMin) && !(yMin[i] > v[1].mMax) && !(zMax[i] < v[2].mMin) &&
                !(zMin[i] > v[2].mMax))
                Visit(items[i]);
    }

    void Visit(TItem* item)
    {
        // The item's own volume before the proxy: it lies in the item, while
        // the proxy record is elsewhere in memory.
        TVTProxy* q = ProxyOfItem(item);
        if (q == mProxy || !Meet(*mVol, item->mVol)) return;
        if ((q->mMoveMark == mMark && q < mProxy) || !mRule.Flags(mProxy->mFlags, q->mFlags)) return;
        TVTProxy* first = mProxy;
        Order(first, q);
        CVolTreeBP::TCandidate c{first, q, kOverlapNotAsked};
        mResult += TestCandidate(c, mTable, mFilter, mPersistent, false);
        if (!vt::Append(*mCandidates, c)) mFailed = true;
    }

    CVolTreeBP* mOwner;
    TVTProxy* mProxy;
    const col::FixedVol<float>* mVol;
    bool mSorted;
    std::uint32_t mMark;
    TKindRule mRule;
    TPairTable* mTable;
    TPairFilterCB mFilter;
    bool mPersistent;
    dtl::svector<CVolTreeBP::TCandidate>* mCandidates;
    unsigned mResult = 0;
    bool mFailed = false;
};

struct TIteratorTestSingle {
    static constexpr bool kHasLeave = false;

    bool Enter(TNode* n)
    {
        if (!(n->mSubtreeMask & mKinds) || !Meet(n->mVol, mVol)) return false;
        if (!(n->mOwnMask & mKinds)) return true;
        const TRuns r(n);
        auto run = [&](TItem* first, TItem* end) {
            for (TItem* item = first; item != end; item = r.Next(item)) {
                TVTProxy* q = ProxyOfItem(item);
                if (q->mFlags & mKinds) mResult += TestSinglePair(mQuery, *mBV, q, mTable, mFilter, mPersistent);
            }
        };
        // A proxy of both kinds sits in the static run but is dynamic too:
        // asked for dynamic proxies, the walk reads the static run as well
        // (its flags test keeps the purely static ones out).
        if (mKinds & eProxyDynamic)
            run(r.mStatic, nullptr);
        else
            run(r.mStatic, r.mDynamic);
        return true;
    }

    TProxy* mQuery;
    const col::TSimpleBV3* mBV;
    col::FixedVol<float> mVol;
    TPairTable* mTable;
    TPairFilterCB mFilter;
    std::uint32_t mKinds;
    bool mPersistent;
    unsigned mResult = 0;
};

} // namespace

unsigned VT_UPTF_Persistent(TVTProxy* a, TVTProxy* b, TPairTable* table, TPairFilterCB cb, const TKindRule& rule)
{
    return OrderedPair(a, b, table, cb, rule, true);
}

unsigned VT_UPTF_NotPersistent(TVTProxy* a, TVTProxy* b, TPairTable* table, TPairFilterCB cb, const TKindRule& rule)
{
    return OrderedPair(a, b, table, cb, rule, false);
}

unsigned VT_OPTF_Persistent(TVTProxy* p, TVTProxy* q, TPairTable* table, TPairFilterCB cb)
{
    return TestPair(p, q, table, cb, true);
}

unsigned VT_OPTF_NotPersistent(TVTProxy* p, TVTProxy* q, TPairTable* table, TPairFilterCB cb)
{
    return TestPair(p, q, table, cb, false);
}

unsigned VT_OPTF_Single_Persistent(TProxy* query, const col::TSimpleBV3& bv, TVTProxy* q, TPairTable* table,
                                   TPairFilterCB cb)
{
    return TestSinglePair(query, bv, q, table, cb, true);
}

unsigned VT_OPTF_Single_NotPersistent(TProxy* query, const col::TSimpleBV3& bv, TVTProxy* q, TPairTable* table,
                                      TPairFilterCB cb)
{
    return TestSinglePair(query, bv, q, table, cb, false);
}

unsigned CVolTreeBP::TestAll(TPairTable* table, TPairFilterCB cb, int mode)
{
    const int kinds = mode & (eTestDynamicDynamic | eTestStaticStatic | eTestStaticDynamic);
    // Items still pending (an Update that could not finish) are in no
    // search: the candidates are kept only from a tree that holds them all.
    if (mCandidatesValid && kinds == mCandidateKinds && mChanges == 0) return TestMoved(table, cb, mode);
    ForgetCandidates();
    TIteratorTestAll it(table, cb, mode, mRunsSorted);
    if (mChanges == 0) it.mCandidates = &mCandidates;
    const bool walked = mTree._iterate(it);
    mCandidatesValid = walked && it.mCandidates != nullptr;
    mCandidateKinds = kinds;
    mHintTable = table;
    mHintEpoch = table ? table->GetEpoch() : 0;
    return it.mResult;
}

unsigned CVolTreeBP::TestMoved(TPairTable* table, TPairFilterCB cb, int mode)
{
    const bool persistent = (mode & eTestPersistent) != 0;
    unsigned n = 0;
    const bool hinted = table && table == mHintTable && table->GetEpoch() == mHintEpoch;
    // The pairs of two unmoved proxies stand: their volumes are the same.
    // They are kept in place, in their order; the moved proxies' follow.
    // Each pair reads two proxies and its record, all scattered in memory:
    // the loop asks for them a few pairs ahead.
    constexpr std::uint32_t kAhead = 8;
    std::uint32_t kept = 0;
    const std::uint32_t count = mCandidates.size();
    TCandidate* all = mCandidates.data();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            const TCandidate& ahead = all[i + kAhead];
            __builtin_prefetch(&ahead.mA->mMoveMark);
            __builtin_prefetch(&ahead.mB->mMoveMark);
            if (hinted && ahead.mPair) __builtin_prefetch(ahead.mPair, 1);
        }
        TCandidate& c = all[i];
        if (c.mA->mMoveMark != mMoveMark && c.mB->mMoveMark != mMoveMark) {
            n += TestCandidate(c, table, cb, persistent, hinted);
            // Field by field: a whole-record copy moves its padding through
            // narrow loads that stall on the bytes just stored.
            TCandidate& to = all[kept++];
            to.mA = c.mA;
            to.mB = c.mB;
            to.mOverlap = c.mOverlap;
            to.mPair = c.mPair;
        }
    }
    (void)mCandidates.resize(kept);
    bool whole = true;
    const TKindRule rule(mode);
    for (TVTProxy* m : mMoved) {
        const VolTree::Item* item = m->mItem;
        // Only filed items take part, as in a full search.
        if (!item || !item->mNode || item->mNode == mTree.GetPending() || item->mNode == mTree.GetDisabled()) continue;
        TIteratorMoved it{this, m, &item->mVol, mRunsSorted, mMoveMark, rule, table, cb, persistent, &mCandidates};
        whole = mTree._iterate(it) && whole && !it.mFailed;
        n += it.mResult;
    }
    mHintTable = table;
    mHintEpoch = table ? table->GetEpoch() : 0;
    (void)mMoved.resize(0);
    ++mMoveMark;
    mCandidatesValid = whole;
    if (!whole) (void)mCandidates.resize(0);
    return n;
}

unsigned CVolTreeBP::TestSingle(TProxy* query, const col::TSimpleBV3& bv, TPairTable* table, TPairFilterCB cb, int mode)
{
    TIteratorTestSingle it{query,
                           &bv,
                           col::FixedVol<float>::Empty(),
                           table,
                           cb,
                           static_cast<std::uint32_t>(mode) & (eProxyDynamic | eProxyStatic),
                           (mode & eTestPersistent) != 0};
    vt::CastVolume(bv, it.mVol);
    (void)mTree._iterate(it);
    return it.mResult;
}

} // namespace qor::phy::bp
