#pragma once
// The volume-tree broad phase: every proxy's volume, cast to an 18-sided
// fixed volume, is an item of one dynamic volume tree, so pair searches, the
// single-volume test and the ray walk skip whole subtrees. Update keeps two
// masks of the proxies' flags on every node (its own items', its subtree's)
// and orders each node's items with the static (kind 2) proxies first, so a
// node's items split into a static run and a dynamic run with one scan.
//
// Within each run the items are sorted by their x minimum, and a Set that
// breaks that order slides the item to its place in its run, so the
// searches sweep runs along x. The walk for a proxy moved since the last
// search reads each node's items from plain arrays kept beside the tree
// (see VolTreeNodeRows.h). Update leaves a margin around each node's own
// items in the node's volume, so that an item that moves a little stays in
// its node.
//
// Proxies live in three pools: A holds the dynamic proxies, C the fixed
// static ones, B the other static ones. A proxy id is the record's address.
//
// Calling order: after Add, Set, Remove or Optimize, run Update before
// TestAll, TestSingle or a ray walk; they read the masks and the item order
// that the last Update left.

#include <cstdint>

#include "dtl/vector.h"
#include "phy/BP/BroadPhase.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/BP/VolTreeNodeRows.h"
#include "phy/base/DynamicIterablePool.h"
#include "phy/col/VolTree.h"

namespace qor::phy::bp {

class CVolTreeBP : public IBroadPhase {
public:
    struct TSpecificProxy : TProxy {
        col::TSimpleBV3 mBV;                 // empty while the record is free
        col::VolTree::Item* mItem = nullptr; // files the proxy; the item's user pointer is the proxy
        std::uint32_t mMoveMark = 0;         // the broad phase's move mark when Set since the last search
    };
    // A pair whose fixed volumes met and whose kinds the search's mode
    // admits, in storage order.
    struct TCandidate {
        TSpecificProxy* mA;
        TSpecificProxy* mB;
        // The exact volume test's answer while neither proxy moves: 0 apart,
        // 1 overlapping, 2 not asked yet (the filter refused the pair).
        std::uint8_t mOverlap;
        // The record its last report answered (see TestCandidate).
        TPair* mPair = nullptr;
    };
    using TPool = GDynamicIterablePool<TSpecificProxy, 5>;

    enum EPool : unsigned { ePoolA = 0, ePoolB = 1, ePoolC = 2, eNumPools = 3 };

    // The tree's split parameters: the three axes only, more than 8 narrow
    // items to split a node, children wider than 4.
    static constexpr unsigned kSplitDirs = 3;
    static constexpr unsigned kSplitItems = 8;
    static constexpr float kMinChildExtent = 4.0f;
    // Update widens the union of each node's own items by this share of its
    // largest extent along the axes, so that small moves leave items in
    // their nodes.
    static constexpr float kNodeSlack = 1.0f / 16.0f;

    // Collects, in one pre-order walk of the tree, the nodes the ray's
    // parameter interval crosses (with the part of the interval inside
    // each); _Next then tests those nodes' proxies. The end (mLength) is
    // read again at every _Next: a caller after the nearest hit lowers it.
    class TRayCastIterator : public IRayCastIterator {
    public:
        struct TCandidate {
            const col::VolTree::Node* mNode;
            col::Range<float> mInterval;
        };

        void _Begin() override;
        TProxy* _Next() override;

        CVolTreeBP* mOwner = nullptr;
        std::uint32_t mKinds = 0;
        dtl::svector<TCandidate> mCandidates;
        std::uint32_t mCursor = 0;
        col::VolTree::Item* mItemCursor = nullptr;
    };

    // The capacity is each pool's size hint; it bounds nothing.
    explicit CVolTreeBP(unsigned capacity = 0);
    ~CVolTreeBP() override;
    CVolTreeBP(const CVolTreeBP&) = delete;
    CVolTreeBP& operator=(const CVolTreeBP&) = delete;

    // A proxy without the static bit gets the dynamic bit. Its item waits in
    // the tree's pending node until the next Update. 0 when a pool record or
    // a tree item cannot be had.
    [[nodiscard]] TProxyId Add(void* object, void* userData, const col::TSimpleBV3& bv, int flags) override;
    // Re-files the item only when its new volume leaves its node or breaks
    // its run's order.
    void Set(TProxyId id, const col::TSimpleBV3& bv) override;
    void Remove(TProxyId id) override;
    void* GetObject(TProxyId id) const override { return ProxyOf(id)->mObject; }
    TProxyId GetProxyId(void* object) const override;
    void Clear() override;
    unsigned RemoveProxies(int mask) override;
    unsigned Map(int mask, TProxyVisitor fn, void* data) const override;
    // Files pending items, refreshes volumes, node masks and item order;
    // nothing when no item changed since the last one.
    void Update() override;
    // Mode 1: dynamic pairs; 2: static pairs; 4: static-dynamic pairs (the
    // static proxy first); 8: persistent. A search with the kind bits of the
    // last one re-tests only the proxies Set since; the candidate pairs of
    // the others stand.
    unsigned TestAll(TPairTable* table, TPairFilterCB cb, int mode) override;
    // Mode 1: against the dynamic proxies; 2: against the static ones; 8:
    // persistent. The query proxy is not excluded: the filter decides.
    unsigned TestSingle(TProxy* query, const col::TSimpleBV3& bv, TPairTable* table, TPairFilterCB cb,
                        int mode) override;
    IRayCastIterator* GetRCI() const override { return const_cast<TRayCastIterator*>(&mRCI); }
    // Rebuilds the tree from every proxy; the arguments are not used.
    void Optimize(float, int) override;
    void DrawDebug(vyn::dbg::IGuiDebugObj* dbg, const GVec4<float>& colour) const override;

    unsigned GetNumProxies() const { return mNumProxies; }
    // Additions, removals and items sent to the pending node since Update.
    int GetChanges() const { return mChanges; }
    const TPool& GetPool(EPool p) const { return mPools[p]; }
    const col::VolTree& GetTree() const { return mTree; }
    bool AreRunsSorted() const { return mRunsSorted; }
    // Whether every node's usable rows hold its items as its list does (the
    // running maxima where they are up to date); `usable` counts the nodes
    // with usable rows.
    bool RowsMatchLists(unsigned* usable = nullptr) const;
    // A node's rows, filled from its list when they are not usable; null
    // when the runs are not sorted or memory fails.
    TNodeRows* RowsOf(const col::VolTree::Node* n)
    {
        if (!mRunsSorted) return nullptr;
        // A node that took items outside Update (a walk files pending items
        // into the root) holds more than its rows.
        if (TNodeRows* rows = mRows.Find(n); rows && rows->mCount == n->mItemCount) return rows;
        return RefillRows(n);
    }
    // The pool a proxy with these stored flags lives in.
    static EPool PoolFor(std::uint32_t storedFlags)
    {
        return (storedFlags & eProxyDynamic) ? ePoolA : (storedFlags & eProxyFixed) ? ePoolC : ePoolB;
    }

private:
    bool EnsureTree();
    // Adds, removals and rebuilds change the items: the next search starts
    // afresh.
    void ForgetCandidates();
    unsigned TestMoved(TPairTable* table, TPairFilterCB cb, int mode);
    // Fills the node's rows from its list; null when memory fails.
    TNodeRows* RefillRows(const col::VolTree::Node* n);
    unsigned RemoveFrom(TPool& pool, std::uint32_t mask);

    TPool mPools[eNumPools];
    std::uint32_t mNumProxies = 0;
    int mChanges = 0;
    col::VolTree mTree;
    TRayCastIterator mRCI;
    // Update's scratch lists of one node's items (static, dynamic), kept
    // from call to call.
    dtl::svector<col::VolTree::Item*> mScratch;
    dtl::svector<col::VolTree::Item*> mScratchDynamic;
    mutable CVolTreeNodeRows mRows;
    std::uint32_t mUpdateWalk = 0;
    // Every node's runs are sorted by x minimum (false once a sort could not
    // get its scratch memory: the searches then pair runs all against all).
    bool mRunsSorted = true;
    // The candidate pairs of the last search; valid for searches of
    // mCandidateKinds.
    dtl::svector<TCandidate> mCandidates;
    bool mCandidatesValid = false;
    int mCandidateKinds = 0;
    // The table, and its epoch, the candidates' records were last reported
    // to: only then are they handed back.
    const TPairTable* mHintTable = nullptr;
    std::uint32_t mHintEpoch = 0;
    dtl::svector<TSpecificProxy*> mMoved;
    std::uint32_t mMoveMark = 1;
};

using TVTProxy = CVolTreeBP::TSpecificProxy;

// The kind rule of a search mode for two proxies' stored flags: pairs of
// equal kind when the mode asks for that kind, pairs of different kinds when
// it asks for mixed pairs.
struct TKindRule {
    explicit TKindRule(int mode)
        : mSame(static_cast<std::uint32_t>(mode) & 3u), mDifferent((mode & eTestStaticDynamic) ? 3u : 0u)
    {}
    bool Flags(std::uint32_t x, std::uint32_t y) const { return (((x ^ y) & mDifferent) | (x & y & mSame)) != 0; }
    // The same question for two node masks, each the OR of many proxies'
    // flags: true whenever some proxy under one and some under the other
    // could pass Flags. (Flags on the ORs is not enough: masks 3 and 3 hide
    // a dynamic proxy facing a static one.)
    bool Masks(std::uint32_t x, std::uint32_t y) const
    {
        if (x & y & mSame) return true;
        return mDifferent && (((x & 1u) && (y & 2u)) || ((x & 2u) && (y & 1u)));
    }

    std::uint32_t mSame;
    std::uint32_t mDifferent;
};

// Pair tests of this broad phase. The UPTF ones apply the kind rule and
// order the pair (a static proxy before a dynamic one, else by address);
// the OPTF ones run the filter, then the exact volume test, then store the
// pair. 1 when the table holds the pair afterwards, else 0.
unsigned VT_UPTF_Persistent(TVTProxy* a, TVTProxy* b, TPairTable* table, TPairFilterCB cb, const TKindRule& rule);
unsigned VT_UPTF_NotPersistent(TVTProxy* a, TVTProxy* b, TPairTable* table, TPairFilterCB cb, const TKindRule& rule);
unsigned VT_OPTF_Persistent(TVTProxy* p, TVTProxy* q, TPairTable* table, TPairFilterCB cb);
unsigned VT_OPTF_NotPersistent(TVTProxy* p, TVTProxy* q, TPairTable* table, TPairFilterCB cb);
unsigned VT_OPTF_Single_Persistent(TProxy* query, const col::TSimpleBV3& bv, TVTProxy* q, TPairTable* table,
                                   TPairFilterCB cb);
unsigned VT_OPTF_Single_NotPersistent(TProxy* query, const col::TSimpleBV3& bv, TVTProxy* q, TPairTable* table,
                                      TPairFilterCB cb);

} // namespace qor::phy::bp
