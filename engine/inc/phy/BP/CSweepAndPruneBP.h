#pragma once
// The sweep-and-prune broad phase: every proxy's volume is projected onto one
// fixed axis (the world's X axis) and each pool keeps its list sorted by the
// start of that interval. Dynamic proxies (pool A) are paired with each other
// and swept against the two static pools (B: plain, C: fixed); static proxies
// never pair with each other here. A proxy id is the record's address.

#include <cstdint>
#include <vector>

#include "phy/BP/BroadPhase.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/base/DynamicIterablePool.h"

namespace qor::phy::bp {

class CSweepAndPruneBP : public IBroadPhase {
public:
    struct TSpecificProxy : TProxy {
        col::TSimpleBV3 mBV;                         // empty while the record is free
        col::TIntervalMinMax mInterval{0.0f, -1.0f}; // the volume on the axis; empty never pairs
        // The volume's extents on Y and Z, widened past rounding: pairs apart
        // on either are no candidates.
        col::TIntervalMinMax mAcrossY{0.0f, -1.0f};
        col::TIntervalMinMax mAcrossZ{0.0f, -1.0f};
        std::uint32_t mRank = 0;     // place in pool A's list at the last pair search
        std::uint32_t mMoveMark = 0; // the broad phase's move mark when Set since that search
    };
    using TPool = GDynamicIterablePool<TSpecificProxy, 5>;
    // A pool-A pair whose intervals met and whose extents across the axis
    // were not apart at the last search, in storage order.
    struct TCandidate {
        TSpecificProxy* mA;
        TSpecificProxy* mB;
        // The volume test's answer while neither proxy moves: 0 apart, 1
        // overlapping, 2 not asked yet (the filter refused the pair).
        std::uint8_t mOverlap;
        // The record its last report answered (see TestCandidate).
        TPair* mPair = nullptr;
    };

    enum EPool : unsigned { ePoolA = 0, ePoolB = 1, ePoolC = 2, eNumPools = 3 };

    class TRayCastIterator : public IRayCastIterator {
    public:
        void _Begin() override;
        TProxy* _Next() override;

        CSweepAndPruneBP* mOwner = nullptr;
        std::uint32_t mMask = 0;
        unsigned mPool = eNumPools;
        TEntryId mCursor = TPool::kNone;
        // The walk over the pool's ray index: the next place, the segment's
        // reach on the axis, and where it starts and how fast it runs on
        // the axis, Y and Z (per unit of the ray's parameter).
        std::size_t mAt = 0;
        col::TIntervalMinMax mOnAxis{0.0f, -1.0f};
        float mFrom[3] = {0.0f, 0.0f, 0.0f};
        float mSlope[3] = {0.0f, 0.0f, 0.0f};
        float mInvSlope[3] = {0.0f, 0.0f, 0.0f};

        // Of the four boxes before mAt, those the segment may pass through
        // and that are still to try (bit i for mAt - 4 + i).
        std::uint32_t mHits = 0;
    };

    // The capacity is each pool's size hint; it bounds nothing.
    explicit CSweepAndPruneBP(unsigned capacity = 0);
    ~CSweepAndPruneBP() override = default;
    CSweepAndPruneBP(const CSweepAndPruneBP&) = delete;
    CSweepAndPruneBP& operator=(const CSweepAndPruneBP&) = delete;

    // A proxy without the static bit gets the dynamic bit and goes to pool A.
    // The new proxy sits right after its pool's head until the next Update.
    // 0 when the pool is full.
    [[nodiscard]] TProxyId Add(void* object, void* userData, const col::TSimpleBV3& bv, int flags) override;
    // Counts a change for the pool only when the new interval breaks the
    // proxy's order against its neighbours.
    void Set(TProxyId id, const col::TSimpleBV3& bv) override;
    void Remove(TProxyId id) override;
    void* GetObject(TProxyId id) const override { return ProxyOf(id)->mObject; }
    TProxyId GetProxyId(void* object) const override;
    void Clear() override;
    unsigned RemoveProxies(int mask) override;
    unsigned Map(int mask, TProxyVisitor fn, void* data) const override;
    // Re-sorts, by interval start, the pools that changed.
    void Update() override;
    // Mode 1: pool A with itself; 4: pool A against B and C; 8: persistent.
    // Relies on Update having run since the last Add or order-breaking Set.
    unsigned TestAll(TPairTable* table, TPairFilterCB cb, int mode) override;
    // Mode 1: against pool A; 2: against pools B and C; 8: persistent.
    unsigned TestSingle(TProxy* query, const col::TSimpleBV3& bv, TPairTable* table, TPairFilterCB cb,
                        int mode) override;
    IRayCastIterator* GetRCI() const override { return const_cast<TRayCastIterator*>(&mRCI); }
    void DrawDebug(vyn::dbg::IGuiDebugObj* dbg, const GVec4<float>& colour) const override;

    unsigned GetNumProxies() const { return mNumProxies; }
    const TPool& GetPool(EPool p) const { return mPools[p]; }
    // Additions and order-breaking moves in the pool since the last Update.
    int GetChanges(EPool p) const { return mChanges[p]; }
    // Proxies of the pool whose interval start is NaN.
    unsigned GetNaNStarts(EPool p) const { return mNaNStarts[p]; }
    const GVec3<float>& GetAxisOrigin() const { return mAxisOrigin; }
    const GVec3<float>& GetAxisDir() const { return mAxisDir; }
    // The pool a proxy with these stored flags lives in.
    static EPool PoolFor(std::uint32_t storedFlags)
    {
        return (storedFlags & eProxyDynamic) ? ePoolA : (storedFlags & eProxyFixed) ? ePoolC : ePoolB;
    }

private:
    col::TIntervalMinMax Project(const col::TSimpleBV3& bv) const;
    static void SetAcross(TSpecificProxy& p);
    unsigned Sweep(TPool& p, TPool& q, TPairTable* table, TPairFilterCB cb, bool persistent);
    // Every overlapping pair of pool A. Once Update has run, a sorted scan of
    // the intervals, which after the first search re-tests only the proxies
    // Set since the last one; every pair of the list otherwise.
    unsigned PairsWithin(TPool& pool, TPairTable* table, TPairFilterCB cb, bool persistent);
    // Adds and removals change places and reuse records: the next search
    // starts afresh.
    void ForgetCandidates();

    struct TScanItem {
        float mMin;
        float mMax;
        col::TIntervalMinMax mY; // the volume's extents on Y and Z, widened for rounding
        col::TIntervalMinMax mZ;
        TSpecificProxy* mProxy;
        bool mMoved; // Set since the last search
    };

    TPool mPools[eNumPools];
    std::uint32_t mNumProxies = 0;
    GVec3<float> mAxisOrigin{0.0f, 0.0f, 0.0f};
    GVec3<float> mAxisDir{1.0f, 0.0f, 0.0f};
    int mChanges[eNumPools] = {0, 0, 0};
    // Proxies whose interval start is NaN, per pool: while there are none the
    // quick sort in Update needs no walk to look for one.
    unsigned mNaNStarts[eNumPools] = {0, 0, 0};
    TRayCastIterator mRCI;
    // Bits for the four scan items from at whose boxes a's does not part.
    unsigned Touching(const TScanItem& a, std::size_t at) const;
    std::vector<TScanItem> mScan; // scratch of PairsWithin, kept to reuse its memory
    // The scan's boxes by column (start and end on the axis, then Y and Z),
    // padded by four for four-wide reads.
    std::vector<float> mScanBox[6];
    // Pool A's pairs whose intervals and extents met at the last search, in
    // storage order, and the proxies Set since.
    std::vector<TCandidate> mCandidates, mNextCandidates;
    bool mCandidatesValid = false;
    // The table, and its epoch, the candidates' records were last reported
    // to: only then are they handed back.
    const TPairTable* mHintTable = nullptr;
    std::uint32_t mHintEpoch = 0;
    std::vector<TSpecificProxy*> mMoved;
    std::uint32_t mMoveMark = 1;

    // A pool's ray index, rebuilt by the first ray after any change: in the
    // list's order, each proxy's interval start, the largest widened
    // interval end up to it, and the box of its widened interval and its
    // extents on Y and Z (NaN bounds made infinite), in arrays padded to a
    // multiple of four with empty boxes. When the list is sorted by interval
    // start, a walk starts at the first proxy whose reach meets the ray and
    // stops past the ray's end.
    struct TRayIndex {
        std::vector<float> mStart, mReach, mLo[3], mHi[3];
        std::vector<TSpecificProxy*> mProxies;
        std::uint32_t mBuiltAt = 0; // mRayChanges when built; 0 never
        bool mSorted = false;
    };
    const TRayIndex& RayIndex(unsigned pool);
    TRayIndex mRayIndex[eNumPools];
    std::uint32_t mRayChanges = 1; // bumped by every change of any proxy
};

using TSAPProxy = CSweepAndPruneBP::TSpecificProxy;

// Pair tests of this broad phase: the filter first, then the intervals, then
// the volumes; 1 when the table holds the pair afterwards, else 0.
unsigned SAP_OPTF_Persistent(TSAPProxy* p, TSAPProxy* q, TPairTable* table, TPairFilterCB cb);
unsigned SAP_OPTF_NotPersistent(TSAPProxy* p, TSAPProxy* q, TPairTable* table, TPairFilterCB cb);
unsigned SAP_OPTF_Single_Persistent(TProxy* query, const col::TSimpleBV3& bv, const col::TIntervalMinMax& interval,
                                    TSAPProxy* q, TPairTable* table, TPairFilterCB cb);
unsigned SAP_OPTF_Single_NotPersistent(TProxy* query, const col::TSimpleBV3& bv, const col::TIntervalMinMax& interval,
                                       TSAPProxy* q, TPairTable* table, TPairFilterCB cb);

} // namespace qor::phy::bp
