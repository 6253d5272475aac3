#pragma once
// The spatial-hash broad phase: a wrapped grid of cells. Each small proxy is
// filed under the cell of its box centre, so its pairs are found in the few
// cells around it; big proxies (up to 8 cells per axis and 64 in all once
// grown by half a cell) live apart and look in the cells they cover; huge
// ones meet every proxy. A search keeps the overlapping pairs it finds, and
// the next search of the same mode looks again only for the pairs of the
// proxies moved or added since (a removal drops the kept pairs). Cell
// coordinates are
// reduced modulo the counts, so the grid need not cover the world: proxies
// of other coordinates that share a table cell are told apart by their own
// coordinates.
//
// Counts, slots and coordinates are 32 bits wide and the per-proxy arrays
// grow with the proxies, so neither a crowded cell nor more proxies than the
// construction capacity wraps a field.

#include <cstdint>
#include <vector>

#include "dtl/vector.h"
#include "phy/BP/BroadPhase.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/base/DynamicIterablePool.h"

namespace qor::phy::bp {

// Cell counts and size that cover extent with cells of about size ÷ factor:
// per axis max(1, trunc(extent ÷ size × factor)) cells of extent ÷ count.
void Fit_SpatialHash_To_Extents(const GVec3<float>& extent, const GVec3<float>& size, const GVec3<float>& factor,
                                unsigned counts[3], GVec3<float>& cellSize);

class CSpatialHashBP : public IBroadPhase {
public:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

    struct TSpecificProxy : TProxy {
        col::GAABB<3u> mBox{};
        std::int32_t mCoord[3] = {0, 0, 0}; // cell coordinates of the box centre
        std::uint32_t mCell = kNone;        // kNone when not hashed
        std::uint32_t mSlot = kNone;        // position in its cell, kNone until placed
        std::uint32_t mMoveMark = 0;        // the broad phase's move mark when moved since the last search
    };
    using TPool = GDynamicIterablePool<TSpecificProxy, 5>;

    // A pair the last TestAll found overlapping, in storage order; it stays
    // overlapping while neither proxy moves.
    struct TCandidate {
        TSpecificProxy* mA;
        TSpecificProxy* mB;
    };

    struct TCell {
        std::uint32_t mStart = 0;
        std::uint32_t mCount = 0;
        std::uint32_t mKinds = 0; // OR of the kind bits of the proxies filed there
    };

    class TRayCastIterator : public IRayCastIterator {
    public:
        void _Begin() override;
        TProxy* _Next() override;

        CSpatialHashBP* mOwner = nullptr;
        std::uint32_t mMask = 0;
        int mPhase = 0; // 1 big proxies, 4 cells, 0 finished
        std::uint32_t mCursor = 0;
        std::uint32_t mEnd = 0;

    private:
        bool NextLayer();
        bool NextCoord();

        // The layer walk: one cell layer along mAxis at a time, from mLayer
        // to mLastLayer; within it, the coordinates of mLo..mHi on the two
        // other axes.
        int mAxis = 0;
        std::int32_t mLayer = 0, mLastLayer = -1, mStep = 1;
        std::int32_t mLo[3] = {}, mHi[3] = {}, mAt[3] = {};
        bool mInLayer = false;
    };

    CSpatialHashBP(unsigned capacity, const unsigned counts[3], const GVec3<float>& cellSize);
    ~CSpatialHashBP() override = default;
    CSpatialHashBP(const CSpatialHashBP&) = delete;
    CSpatialHashBP& operator=(const CSpatialHashBP&) = delete;

    // Sets the grid; every proxy is filed again at the next rebuild.
    void InitSH(const unsigned counts[3], const GVec3<float>& cellSize);

    [[nodiscard]] TProxyId Add(void* object, void* userData, const col::TSimpleBV3& bv, int flags) override;
    void Set(TProxyId id, const col::TSimpleBV3& bv) override;
    void Remove(TProxyId id) override;
    void* GetObject(TProxyId id) const override { return ProxyOf(id)->mObject; }
    TProxyId GetProxyId(void* object) const override;
    void Clear() override;
    unsigned RemoveProxies(int mask) override;
    unsigned Map(int mask, TProxyVisitor fn, void* data) const override;
    void Update() override;
    unsigned TestAll(TPairTable* table, TPairFilterCB cb, int mode) override;
    unsigned TestSingle(TProxy* query, const col::TSimpleBV3& bv, TPairTable* table, TPairFilterCB cb,
                        int mode) override;
    IRayCastIterator* GetRCI() const override { return const_cast<TRayCastIterator*>(&mRCI); }
    void Optimize(float fraction, int n) override;
    void DrawDebug(vyn::dbg::IGuiDebugObj* dbg, const GVec4<float>& colour) const override;

    // Bits 0x10 and 0x20 for a box: none for a small box (under a cell on
    // every axis), the big bit for one covering at most 8 cells per axis and
    // 64 in all once grown by half a cell, both bits beyond that.
    std::uint32_t ComputeHugeOrBigFlags(const col::GAABB<3u>& box) const;
    // Cell coordinate of a value on an axis: floor of value × inverse size,
    // clamped so that unbounded boxes stay representable.
    std::int32_t Coordinate(int axis, float v) const;
    // Table cell of coordinates, each wrapped: x mod n when x ≥ 0, else
    // n − ((−x) mod n) − 1.
    std::uint32_t CellIndex(std::int32_t x, std::int32_t y, std::int32_t z) const;

    // Refits the grid to the proxies: cells (1 + growth) times the typical
    // extent, which a window grown from the median finds, counts from the
    // union box capped at maxCounts; then files every proxy again.
    void Refit(float fraction, float tolerance, float growth, const unsigned maxCounts[3], int unused,
               unsigned windowEnd[3], unsigned counts[3], GVec3<float>& cellSize);

    unsigned GetNumProxies() const { return mNumProxies; }
    const unsigned* GetCellCounts() const { return mCellCount; }
    const GVec3<float>& GetCellSize() const { return mCellSize; }
    const TCell& GetCell(std::uint32_t i) const { return mCells[i]; }
    unsigned GetNumUsedCells() const { return mUsedCells.size(); }
    // Cluster counts: big, small, big static, big dynamic, small static,
    // small dynamic, huge static, huge dynamic.
    const unsigned* GetClusterCounts() const { return mClusterCounts; }

private:
    friend class TRayCastIterator;
    using TProxyP = TSpecificProxy*;

    unsigned AddProxyToSH(TSpecificProxy* p);
    unsigned RemoveProxyFromSH(TSpecificProxy* p);
    unsigned UpdateProxyInSH(TSpecificProxy* p);
    void RecomputeCellFlags(TCell& cell);
    void RecomputeClusters();
    void RebuildSH();
    void Settle();
    void CoordRange(const col::GAABB<3u>& box, float grow, std::int32_t lo[3], std::int32_t hi[3]) const;
    [[nodiscard]] bool Reserve(unsigned proxies);
    void MarkMoved(TSpecificProxy* p);
    void ForgetCandidates();
    // Searches the pairs of the moved proxies and keeps the other candidates.
    unsigned TestKept(TPairTable* t, TPairFilterCB cb, int mode);
    // Calls f(q) for every proxy other than p whose box may meet p's in a
    // pair the kind masks may admit.
    template <class F> void ForEachNear(TSpecificProxy* p, int same, int diff, F&& f);
    // f(coordinates, CellIndex of them) for every coordinate from lo to hi.
    template <class F> void ForEachCell(const std::int32_t lo[3], const std::int32_t hi[3], F&& f) const;

    TPool mProxies;
    std::uint32_t mNumProxies = 0;
    GVec3<float> mCellSize{}, mInvCellSize{}, mHalfCellSize{}, mExtent{};
    unsigned mCellCount[3] = {1, 1, 1};
    std::uint32_t mPlaneStride = 1;
    std::uint32_t mNumCells = 1;
    dtl::svector<TCell> mCells;
    dtl::svector<TProxyP> mCellProxies;
    dtl::svector<std::uint32_t> mUsedCells;
    bool mIndexDirty = true;
    bool mClustersDirty = true;
    dtl::svector<TProxyP> mClusters;
    // d, k, m, n, l of the cluster ranges: huge static end, big static end,
    // huge dynamic end, big end, small static end.
    unsigned mD = 0, mK = 0, mM = 0, mN = 0, mL = 0;
    unsigned mClusterCounts[8] = {};
    TRayCastIterator mRCI;
    // Candidate pairs kept between searches of one mode; only the proxies
    // moved or added since the last search look for theirs again.
    std::vector<TCandidate> mCandidates, mNextCandidates;
    std::vector<TSpecificProxy*> mMoved;
    std::uint32_t mMoveMark = 1;
    int mKeptMode = -1; // -1: no candidates kept
};

using TSHProxy = CSpatialHashBP::TSpecificProxy;

// Pair tests of this broad phase, with the box test as volume test (touching
// boxes overlap). The UPTF ones first decide by the kind masks and order the
// two proxies (lower address first for one kind, else the static one).
unsigned SH_OPTF_Persistent(TSHProxy* a, TSHProxy* b, TPairTable* table, TPairFilterCB cb);
unsigned SH_OPTF_Single_Persistent(TProxy* query, const col::GAABB<3u>& box, TSHProxy* p, TPairTable* table,
                                   TPairFilterCB cb);
unsigned SH_OPTF_Single_NotPersistent(TProxy* query, const col::GAABB<3u>& box, TSHProxy* p, TPairTable* table,
                                      TPairFilterCB cb);
unsigned SH_UPTF_Persistent(TSHProxy* p, TSHProxy* q, TPairTable* table, TPairFilterCB cb, int same, int diff);
unsigned SH_UPTF_NotPersistent(TSHProxy* p, TSHProxy* q, TPairTable* table, TPairFilterCB cb, int same, int diff);

// Whether the boxes overlap: on each axis the distance of the centres is at
// most the sum of the half extents.
bool BoxesOverlap(const col::GAABB<3u>& a, const col::GAABB<3u>& b);

} // namespace qor::phy::bp
