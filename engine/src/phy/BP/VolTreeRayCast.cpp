// The volume-tree broad phase's ray walk: one pre-order walk of the tree
// clips the ray's parameter interval against every node's nine slabs and
// keeps the nodes it crosses; _Next then tests those nodes' proxies.
#include <cmath>

#include "phy/BP/CVolTreeBP.h"
#include "phy/BP/PairReport.h"
#include "phy/col/FixedDir.h"
#include "vyn/Notify.h"

namespace qor::phy::bp {

namespace {

using col::VolTree;
using TNode = VolTree::Node;
using TCandidate = CVolTreeBP::TRayCastIterator::TCandidate;

// A direction this close to parallel to a slab's planes says nothing about
// where the ray crosses them: the slab is not used to reject.
constexpr float kParallel = 1e-5f;
// Relative rounding allowance of the slab test (about eight units in the
// last place of the values compared).
constexpr float kSlack = 1e-6f;

struct TIteratorVolTreeRayCast {
    static constexpr bool kHasLeave = false;

    bool Enter(TNode* n)
    {
        if (!(n->mSubtreeMask & mKinds)) return false;
        const bool items = (n->mOwnMask & mKinds) && !n->mItemList.empty();
        // Node volumes hold a margin around their items. A leaf's volume is
        // its items' union widened: the union itself, where it is kept,
        // tells more closely whether the ray meets any of them, and where
        // (the candidate's interval), at the same cost. A leaf changed since
        // Update (items filed into it by a walk) may hold items outside it.
        const col::FixedVol<float>* vol = &n->mVol;
        if (items && !n->mChild0 && mRows && !n->mChanged)
            if (const TNodeRows* rec = mRows->Record(n, false); rec && rec->mOwnVolKept) vol = &rec->mOwnVol;
        float t0 = mStart, t1 = mEnd;
        for (unsigned k = 0; k < col::kFixedDirCount; ++k) {
            const float inv = mInv[k];
            if (inv == 0.0f) continue;
            const col::Range<float>& r = (*vol)[k];
            const float a = (r.mMin - mOriginProj[k]) * inv;
            const float b = (r.mMax - mOriginProj[k]) * inv;
            const float near = inv > 0.0f ? a : b;
            const float far = inv > 0.0f ? b : a;
            if (!(near <= t1) || !(far >= t0)) {
                // The node's diagonal ranges and the ray's projections are
                // rounded apart: a ray that grazes an edge the volumes' own
                // ray test counts as met may miss the node by a few units in
                // the last place. The rejection allows for that much; as the
                // allowance is never negative, only a rejection needs it.
                const float slack =
                    kSlack * (std::fabs(r.mMin) + std::fabs(r.mMax) + std::fabs(mOriginProj[k])) * std::fabs(inv);
                // Written so that a NaN (an empty node's range) rejects too.
                if (!(near <= t1 + slack) || !(far >= t0 - slack)) return false;
            }
            if (near > t0) t0 = near;
            if (far < t1) t1 = far;
        }
        if (items && !mCandidates->push_back(TCandidate{n, {t0, t1}})) mLost = true;
        return true;
    }

    float mOriginProj[col::kFixedDirCount];
    float mDirProj[col::kFixedDirCount];
    // The reciprocals of the ray's projections, worked out once per ray;
    // 0 for a direction this close to parallel to a slab's planes, which
    // says nothing about where the ray crosses them (the slab is not used
    // to reject).
    float mInv[col::kFixedDirCount];
    float mStart;
    float mEnd;
    std::uint32_t mKinds;
    dtl::svector<TCandidate>* mCandidates;
    // The broad phase's node records, or null when the nodes' kept unions
    // of their items may not hold (items still pending).
    CVolTreeNodeRows* mRows;
    bool mLost = false;
};

} // namespace

void CVolTreeBP::TRayCastIterator::_Begin()
{
    mKinds = mFlags & (eProxyDynamic | eProxyStatic);
    (void)mCandidates.resize(0);
    mCursor = 0;
    mItemCursor = nullptr;
    if (IsNullRay(mDir, mLength) || !mKinds) return;
    // Pending items join the root during the walk, outside its kept union.
    CVolTreeNodeRows* rows = mOwner->mTree.GetPending()->mItemList.empty() ? &mOwner->mRows : nullptr;
    TIteratorVolTreeRayCast walker{{}, {}, {}, mStart, mLength, mKinds, &mCandidates, rows};
    col::FixedDir::Project(mOrigin, walker.mOriginProj);
    col::FixedDir::Project(mDir, walker.mDirProj);
    for (unsigned k = 0; k < col::kFixedDirCount; ++k)
        walker.mInv[k] = std::fabs(walker.mDirProj[k]) <= kParallel ? 0.0f : 1.0f / walker.mDirProj[k];
    (void)mOwner->mTree._iterate(walker);
    QOR_NOTIFY_IF_FAILED(!walker.mLost, 0, "volume-tree ray walk: no room for every candidate node");
    if (!mCandidates.empty()) mItemCursor = mCandidates[0].mNode->mItemList.first();
}

TProxy* CVolTreeBP::TRayCastIterator::_Next()
{
    while (mCursor < mCandidates.size()) {
        const TNode* node = mCandidates[mCursor].mNode;
        while (VolTree::Item* item = mItemCursor) {
            mItemCursor = node->mItemList.next(item);
            auto* p = static_cast<TVTProxy*>(item->mUser);
            col::TIntervalMinMax interval{0.0f, -1.0f};
            if ((!mFilter || mFilter(p->mObject, p->mUserData, mFilterData)) && (p->mFlags & mKinds) &&
                p->mBV.TestRay(mOrigin, mDir, mLength, interval))
                return p;
        }
        // The next node the (possibly lowered) end still reaches.
        do ++mCursor;
        while (mCursor < mCandidates.size() &&
               (mCandidates[mCursor].mInterval.mMax < 0.0f || mCandidates[mCursor].mInterval.mMin > mLength));
        if (mCursor < mCandidates.size()) mItemCursor = mCandidates[mCursor].mNode->mItemList.first();
    }
    return nullptr;
}

} // namespace qor::phy::bp
