/*
 * Finds overlapping pairs, overlaps with a single box and ray hits through a wrapped grid of
 * cells. Boxes smaller than a cell are filed once, under the cell of their centre; larger ones
 * stay in a list that is scanned directly. Add, Set and Remove mark the cluster order or the cell
 * index dirty where needed, and Settle repairs them, clusters first, before a search reads them.
 * TestAll also keeps the overlapping pairs of its last search and looks again only around proxies
 * that moved. The kept lists hold raw proxy pointers, so removals discard them.
 */
#include "phy/BP/CSpatialHashBP.h"

#include <algorithm>
#include <cmath>

#include "phy/BP/PairReport.h"
#include "phy/BP/PoolWalk.h"
#include "phy/col/ColVec.h"
#include "vyn/GuiDebug.h"

namespace qor::phy::bp {

using namespace col::vec;

namespace {

using TProxyP = CSpatialHashBP::TSpecificProxy*;
using TSHEntry = CSpatialHashBP::TPool::TEntry;
// Coordinates stay far inside 32 bits, so spans and wraps never overflow.
constexpr float kMaxCoord = 1.0e9f;

float Comp(const GVec3<float>& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
float& Comp(GVec3<float>& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Valid only while the proxy is the first thing in its pool entry.
TSHEntry* EntryOfSH(TProxy* p) { return reinterpret_cast<TSHEntry*>(static_cast<TSHProxy*>(p)); }

// The comparison is exact, so the smallest change of a bound counts as a move.
bool SameBox(const col::GAABB<3u>& a, const col::GAABB<3u>& b)
{
    return a.mMin.x == b.mMin.x && a.mMin.y == b.mMin.y && a.mMin.z == b.mMin.z && a.mMax.x == b.mMax.x &&
           a.mMax.y == b.mMax.y && a.mMax.z == b.mMax.z;
}

void Include(col::GAABB<3u>& into, const col::GAABB<3u>& b)
{
    into.mMin = {std::fmin(into.mMin.x, b.mMin.x), std::fmin(into.mMin.y, b.mMin.y), std::fmin(into.mMin.z, b.mMin.z)};
    into.mMax = {std::fmax(into.mMax.x, b.mMax.x), std::fmax(into.mMax.y, b.mMax.y), std::fmax(into.mMax.z, b.mMax.z)};
}

col::GAABB<3u> BoxOf(const col::TSimpleBV3& bv)
{
    col::GAABB<3u> box{};
    bv.CastInto(box);
    return box;
}

// Whether proxies of kinds a and kinds b (dynamic and static bits) can make
// a pair the masks admit: one of a kind they share under `same`, or one of
// each kind under `diff`. Cells holding both kinds pass under `diff` alone,
// so a static–dynamic pair inside or between mixed cells is never skipped.
bool KindsMayPair(std::uint32_t a, std::uint32_t b, int same, int diff)
{
    // The other flag bits, such as big and huge, must not count as kinds.
    a &= 3;
    b &= 3;
    if (same & a & b) return true;
    return diff && (((a & 1) && (b & 2)) || ((a & 2) && (b & 1)));
}

bool SameCoord(const TSHProxy* p, const std::int32_t c[3])
{
    return p->mCoord[0] == c[0] && p->mCoord[1] == c[1] && p->mCoord[2] == c[2];
}

template <class F> void ForEachCoord(const std::int32_t lo[3], const std::int32_t hi[3], F&& f)
{
    std::int32_t c[3];
    for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0])
        for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1])
            for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2]) f(c);
}

// Whether the masks admit the pair of p and q, and if so its storage order:
// lower address first when they share a kind, else the static one.
bool AdmitPair(TSHProxy* p, TSHProxy* q, int same, int diff, TSHProxy*& a, TSHProxy*& b)
{
    // Two proxies of one kind have equal kind bits, so the xor is 0 and only same can admit them.
    // With kind bits 1 and 2 the xor is 3 and the and is 0, so only diff can.
    const std::uint32_t m = (static_cast<std::uint32_t>(diff) & (p->mFlags ^ q->mFlags)) |
                            (static_cast<std::uint32_t>(same) & p->mFlags & q->mFlags);
    if ((m & 3) == 0) return false;
    a = p;
    b = q;
    if (p->mFlags & q->mFlags & 3) {
        if (q < p) std::swap(a, b);
    } else if (q->mFlags & eProxyStatic) {
        std::swap(a, b);
    }
    return true;
}

// The masks come first because they are cheapest and also fix the order in which the filter and
// the table see the pair.
unsigned UPTF(TSHProxy* p, TSHProxy* q, TPairTable* table, TPairFilterCB cb, int same, int diff, bool persistent)
{
    TSHProxy* a = nullptr;
    TSHProxy* b = nullptr;
    if (!AdmitPair(p, q, same, diff, a, b)) return 0;
    if (!FilterAccepts(cb, a, b) || !BoxesOverlap(a->mBox, b->mBox)) return 0;
    return StorePair(table, a, b, persistent);
}

unsigned SingleTest(TProxy* query, const col::GAABB<3u>& box, TSHProxy* p, TPairTable* table, TPairFilterCB cb,
                    bool persistent)
{
    if (!FilterAccepts(cb, query, p) || !BoxesOverlap(box, p->mBox)) return 0;
    return StorePair(table, query, p, persistent);
}

// The slab test of a box against the ray: the interval [0, length] cut on
// each axis; a nearly parallel axis passes when the origin lies in the slab.
bool SlabTest(const col::GAABB<3u>& b, const GVec3<float>& o, const GVec3<float>& d, float length)
{
    // On an axis where the box spans -1 to 1, an origin of -5 and a direction of 1 give ta = 4 and
    // tb = 6. The ray is inside the box only where the intervals of the three axes overlap, so an
    // empty cut ends the test.
    float t0 = 0.0f, t1 = length;
    for (int i = 0; i < 3; ++i) {
        const float c = (Comp(b.mMin, i) + Comp(b.mMax, i)) * 0.5f;
        const float e = (Comp(b.mMax, i) - Comp(b.mMin, i)) * 0.5f;
        const float delta = Comp(o, i) - c;
        const float di = Comp(d, i);
        // Dividing by a direction this small would give huge or infinite parameters. The negated
        // comparison also refuses a NaN.
        if (std::fabs(di) < 0.001f) {
            if (!(std::fabs(delta) <= e)) return false;
            continue;
        }
        const float ta = (-e - delta) / di, tb = (e - delta) / di;
        t0 = std::fmax(t0, std::fmin(ta, tb));
        t1 = std::fmin(t1, std::fmax(ta, tb));
        if (t0 > t1) return false;
    }
    return true;
}

} // namespace

// Touching boxes overlap: [0, 2] and [2, 4] have centres 1 and 3 and half extents 1 and 1, and 2
// <= 2 holds. A NaN bound makes the comparison false, so such a box meets nothing.
bool BoxesOverlap(const col::GAABB<3u>& a, const col::GAABB<3u>& b)
{
    for (int i = 0; i < 3; ++i) {
        const float ca = (Comp(a.mMin, i) + Comp(a.mMax, i)) * 0.5f, ea = (Comp(a.mMax, i) - Comp(a.mMin, i)) * 0.5f;
        const float cb = (Comp(b.mMin, i) + Comp(b.mMax, i)) * 0.5f, eb = (Comp(b.mMax, i) - Comp(b.mMin, i)) * 0.5f;
        if (!(std::fabs(ca - cb) <= ea + eb)) return false;
    }
    return true;
}

namespace {

// A box as BoxesOverlap reads it: centre and half extent on each axis.
struct TCentredBoxSH {
    float mCentre[3], mHalf[3];
};

// The arithmetic must stay the same as in BoxesOverlap, or rounding could make the two tests
// disagree on boxes that barely touch.
TCentredBoxSH CentredBoxSH(const col::GAABB<3u>& b)
{
    TCentredBoxSH r{};
    for (int i = 0; i < 3; ++i) {
        r.mCentre[i] = (Comp(b.mMin, i) + Comp(b.mMax, i)) * 0.5f;
        r.mHalf[i] = (Comp(b.mMax, i) - Comp(b.mMin, i)) * 0.5f;
    }
    return r;
}

// BoxesOverlap of the box `a` was made from and b, in either order: |x - y|
// and a sum of two are the same whichever operand comes first.
bool OverlapsCentredSH(const TCentredBoxSH& a, const col::GAABB<3u>& b)
{
    for (int i = 0; i < 3; ++i) {
        const float cb = (Comp(b.mMin, i) + Comp(b.mMax, i)) * 0.5f, eb = (Comp(b.mMax, i) - Comp(b.mMin, i)) * 0.5f;
        if (!(std::fabs(a.mCentre[i] - cb) <= a.mHalf[i] + eb)) return false;
    }
    return true;
}

} // namespace

// Takes the pair in the order given and checks no kind masks, unlike the UPTF functions.
unsigned SH_OPTF_Persistent(TSHProxy* a, TSHProxy* b, TPairTable* table, TPairFilterCB cb)
{
    if (!FilterAccepts(cb, a, b) || !BoxesOverlap(a->mBox, b->mBox)) return 0;
    return StorePair(table, a, b, true);
}

unsigned SH_OPTF_Single_Persistent(TProxy* query, const col::GAABB<3u>& box, TSHProxy* p, TPairTable* table,
                                   TPairFilterCB cb)
{
    return SingleTest(query, box, p, table, cb, true);
}

unsigned SH_OPTF_Single_NotPersistent(TProxy* query, const col::GAABB<3u>& box, TSHProxy* p, TPairTable* table,
                                      TPairFilterCB cb)
{
    return SingleTest(query, box, p, table, cb, false);
}

unsigned SH_UPTF_Persistent(TSHProxy* p, TSHProxy* q, TPairTable* table, TPairFilterCB cb, int same, int diff)
{
    return UPTF(p, q, table, cb, same, diff, true);
}

unsigned SH_UPTF_NotPersistent(TSHProxy* p, TSHProxy* q, TPairTable* table, TPairFilterCB cb, int same, int diff)
{
    return UPTF(p, q, table, cb, same, diff, false);
}

// An extent of 100, a size of 5 and a factor of 2 give 100 / 5 * 2 = 40 cells of 2.5. Counts stay
// between 1 and 65535, and a NaN gives 1. The cell size is taken from the final count, so the
// cells cover the extent exactly.
void Fit_SpatialHash_To_Extents(const GVec3<float>& extent, const GVec3<float>& size, const GVec3<float>& factor,
                                unsigned counts[3], GVec3<float>& cellSize)
{
    for (int i = 0; i < 3; ++i) {
        const float n = Comp(extent, i) / Comp(size, i) * Comp(factor, i);
        counts[i] = n >= 1.0f ? static_cast<unsigned>(std::fmin(n, 65535.0f)) : 1u;
        Comp(cellSize, i) = Comp(extent, i) / static_cast<float>(counts[i]);
    }
}

// The result of Reserve can be dropped because Add reserves again and refuses the proxy if that
// fails.
CSpatialHashBP::CSpatialHashBP(unsigned capacity, const unsigned counts[3], const GVec3<float>& cellSize)
    : mProxies(static_cast<std::uint16_t>(capacity))
{
    (void)Reserve(capacity);
    InitSH(counts, cellSize);
    mRCI.mOwner = this;
}

// mClusters and mCellProxies hold up to one pointer per proxy and are indexed without a check, so
// both must have room before a proxy is added. With 8 places, a ninth proxy asks for 16.
bool CSpatialHashBP::Reserve(unsigned proxies)
{
    if (mClusters.size() >= proxies && mCellProxies.size() >= proxies) return true;
    // Doubling keeps growth by one proxy at a time linear.
    const unsigned n = proxies > 2 * mClusters.size() ? proxies : 2 * mClusters.size();
    return mClusters.resize(n) && mCellProxies.resize(n);
}

// Changes the grid only. Proxies keep the cells and size flags of the old grid, so a caller with
// proxies in place must refile them, as Refit does.
void CSpatialHashBP::InitSH(const unsigned counts[3], const GVec3<float>& cellSize)
{
    std::uint64_t cells = 1;
    for (int i = 0; i < 3; ++i) {
        mCellCount[i] = counts[i] ? counts[i] : 1;
        cells *= mCellCount[i];
        Comp(mCellSize, i) = Comp(cellSize, i);
        // An axis with one cell gets an inverse of 0, which sends every position on it to
        // coordinate 0.
        Comp(mInvCellSize, i) = mCellCount[i] == 1 ? 0.0f : 1.0f / Comp(cellSize, i);
        Comp(mHalfCellSize, i) = Comp(cellSize, i) * 0.5f;
        Comp(mExtent, i) = Comp(cellSize, i) * static_cast<float>(mCellCount[i]);
    }
    // The kept pairs go as well, so the next TestAll searches the new grid in full.
    ForgetCandidates();
    mPlaneStride = mCellCount[1] * mCellCount[2];
    mNumCells = static_cast<std::uint32_t>(cells);
    mCells.clear();
    mUsedCells.clear();
    if (!mCells.resize(mNumCells) || !mUsedCells.reserve(mNumCells)) {
        // Without room for the grid, one cell holds everything.
        mCellCount[0] = mCellCount[1] = mCellCount[2] = 1;
        mInvCellSize = {0.0f, 0.0f, 0.0f};
        mPlaneStride = mNumCells = 1;
        (void)mCells.resize(1);
    }
    mIndexDirty = true;
}

// Conversion truncates toward zero, so negatives are moved down by one: 1.5 gives 1, -0.5 gives -1
// and -1.5 gives -2. An exact -2.0 gives -3. The result never falls as v rises, which is what lets
// a range of coordinates cover the positions between its ends.
std::int32_t CSpatialHashBP::Coordinate(int axis, float v) const
{
    float t = v * Comp(mInvCellSize, axis);
    // A NaN would pass the clamp unpredictably and has no defined integer value, so it becomes 0.
    if (!(t == t)) t = 0.0f;
    t = std::fmax(-kMaxCoord, std::fmin(kMaxCoord, t));
    const auto c = static_cast<std::int32_t>(t);
    return t < 0.0f ? c - 1 : c;
}

namespace {
// The result stays in 0 to n - 1. With n = 4, the values -1, -2, -3 and -4 give 2, 1, 0 and 3.
// Distinct coordinates share cells, so readers compare mCoord as well. The 64-bit step lets the
// lowest 32-bit value be negated.
std::uint32_t WrapSH(std::int32_t v, unsigned n)
{
    if (v >= 0) return static_cast<std::uint32_t>(v) % n;
    return n - (static_cast<std::uint32_t>(-static_cast<std::int64_t>(v)) % n) - 1;
}
} // namespace

// Cells are laid out with z running fastest, then y, then x; ForEachCell builds the same index by
// hand and must match.
std::uint32_t CSpatialHashBP::CellIndex(std::int32_t x, std::int32_t y, std::int32_t z) const
{
    return WrapSH(x, mCellCount[0]) * mPlaneStride + WrapSH(y, mCellCount[1]) * mCellCount[2] +
           WrapSH(z, mCellCount[2]);
}

template <class F> void CSpatialHashBP::ForEachCell(const std::int32_t lo[3], const std::int32_t hi[3], F&& f) const
{
    // Each axis is wrapped once per coordinate, not once per cell: the
    // divisions the wrap takes would cost more than the cells' visits.
    constexpr std::int64_t kRun = 9;
    std::uint32_t wrapped[3][kRun];
    for (int i = 0; i < 3; ++i) {
        // The table has room for 9 coordinates per axis, a difference of 8. One longer axis sends
        // the whole range through CellIndex.
        if (static_cast<std::int64_t>(hi[i]) - lo[i] >= kRun) {
            ForEachCoord(lo, hi, [&](const std::int32_t c[3]) { f(c, CellIndex(c[0], c[1], c[2])); });
            return;
        }
        for (std::int32_t v = lo[i]; v <= hi[i]; ++v) wrapped[i][v - lo[i]] = WrapSH(v, mCellCount[i]);
    }
    std::int32_t c[3];
    for (c[0] = lo[0]; c[0] <= hi[0]; ++c[0]) {
        const std::uint32_t x = wrapped[0][c[0] - lo[0]] * mPlaneStride;
        for (c[1] = lo[1]; c[1] <= hi[1]; ++c[1]) {
            const std::uint32_t xy = x + wrapped[1][c[1] - lo[1]] * mCellCount[2];
            for (c[2] = lo[2]; c[2] <= hi[2]; ++c[2]) f(c, xy + wrapped[2][c[2] - lo[2]]);
        }
    }
}

// Gives the inclusive coordinate range of the box, widened on both sides by grow times half a
// cell.
void CSpatialHashBP::CoordRange(const col::GAABB<3u>& box, float grow, std::int32_t lo[3], std::int32_t hi[3]) const
{
    for (int i = 0; i < 3; ++i) {
        const float c = (Comp(box.mMin, i) + Comp(box.mMax, i)) * 0.5f;
        const float e = (Comp(box.mMax, i) - Comp(box.mMin, i)) * 0.5f;
        const float h = Comp(mHalfCellSize, i) * grow;
        lo[i] = Coordinate(i, c - e - h);
        hi[i] = Coordinate(i, c + e + h);
    }
}

// Big means the box is at least a cell wide on some axis, so filing it by its centre would not
// bound its reach. Huge means its grown range has 9 or more coordinates on an axis or more than 64
// in all: 4 x 4 x 4 still fits, 5 x 4 x 4 = 80 does not. Huge carries the big bit too.
std::uint32_t CSpatialHashBP::ComputeHugeOrBigFlags(const col::GAABB<3u>& box) const
{
    std::int32_t lo[3], hi[3];
    CoordRange(box, 1.0f, lo, hi);
    std::int64_t product = 1;
    bool fits = true;
    bool big = false;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t n = static_cast<std::int64_t>(hi[i]) - lo[i] + 1;
        if (n >= 9) fits = false;
        // The factor is capped so that the product cannot overflow; a longer axis has already
        // failed the fit.
        product *= std::min<std::int64_t>(n, 9);
        const float e = (Comp(box.mMax, i) - Comp(box.mMin, i)) * 0.5f;
        if (!(e < Comp(mHalfCellSize, i))) big = true;
    }
    if (fits && product <= 64) return big ? eProxyBig : 0u;
    return eProxyBig | eProxyHuge;
}

// Answers 0 when the cell index has to be rebuilt and 1 when it still holds. The proxy only learns
// its coordinates and cell here; RebuildSH gives it a slot. A big proxy belongs to no cell, so
// adding one leaves the index valid.
unsigned CSpatialHashBP::AddProxyToSH(TSpecificProxy* p)
{
    if (p->mFlags & eProxyBig) {
        p->mCell = p->mSlot = kNone;
        return 1;
    }
    for (int i = 0; i < 3; ++i) p->mCoord[i] = Coordinate(i, (Comp(p->mBox.mMin, i) + Comp(p->mBox.mMax, i)) * 0.5f);
    p->mCell = CellIndex(p->mCoord[0], p->mCoord[1], p->mCoord[2]);
    p->mSlot = kNone;
    return 0;
}

void CSpatialHashBP::RecomputeCellFlags(TCell& cell)
{
    cell.mKinds = 0;
    for (std::uint32_t k = 0; k < cell.mCount; ++k) cell.mKinds |= mCellProxies[cell.mStart + k]->mFlags & 3;
}

// Answers 1 if the index is still right afterwards, otherwise 0. The last proxy of the cell fills
// the gap, so no other cell's run moves. A cell's only proxy is left to a rebuild, as is a proxy
// whose slot cannot be confirmed.
unsigned CSpatialHashBP::RemoveProxyFromSH(TSpecificProxy* p)
{
    if (p->mCell == kNone) return 1;
    unsigned result = 0;
    TCell& cell = mCells[p->mCell];
    if (!mIndexDirty && cell.mCount > 1 && p->mSlot != kNone && p->mSlot < cell.mCount &&
        mCellProxies[cell.mStart + p->mSlot] == p) {
        TSpecificProxy* last = mCellProxies[cell.mStart + cell.mCount - 1];
        mCellProxies[cell.mStart + p->mSlot] = last;
        last->mSlot = p->mSlot;
        --cell.mCount;
        RecomputeCellFlags(cell);
        result = 1;
    }
    // Cleared after the swap, because the last proxy may be p itself and would otherwise keep its
    // slot.
    p->mCell = p->mSlot = kNone;
    return result;
}

// Expects the size flags to be up to date. A proxy that grew big leaves its cell, and one that
// became small gets its first cell.
unsigned CSpatialHashBP::UpdateProxyInSH(TSpecificProxy* p)
{
    if (p->mFlags & eProxyBig) return RemoveProxyFromSH(p);
    if (p->mCell == kNone) return AddProxyToSH(p);
    for (int i = 0; i < 3; ++i) p->mCoord[i] = Coordinate(i, (Comp(p->mBox.mMin, i) + Comp(p->mBox.mMax, i)) * 0.5f);
    const std::uint32_t cell = CellIndex(p->mCoord[0], p->mCoord[1], p->mCoord[2]);
    // The coordinates were still refreshed above: a move can change them and wrap to the same
    // cell, and SameCoord depends on them.
    if (cell == p->mCell) return 1;
    p->mCell = cell;
    // The old cell lists p until the rebuild that the 0 asks for.
    p->mSlot = kNone;
    return 0;
}

// Sorts the proxies into six runs: big static huge, big static other, big dynamic huge, big
// dynamic other, small static, small dynamic. They end at mD, mK, mM, mN, mL and mNumProxies. Big
// ones fill from the front and small ones from the back, so 2 big among 5 make front and back meet
// at 2.
void CSpatialHashBP::RecomputeClusters()
{
    unsigned front = 0, back = mNumProxies;
    for (TEntryId id = mProxies.GetUsedHead(); id != kNoEntry; id = NextIn(mProxies, id)) {
        TSpecificProxy* p = &mProxies.Entry(id).mValue;
        if (p->mFlags & eProxyBig)
            mClusters[front++] = p;
        else
            mClusters[--back] = p;
    }
    // Members with the bit stay at the front of [begin, end); answers the end
    // of that part.
    auto partition = [&](unsigned begin, unsigned end, std::uint32_t bit) {
        unsigned scan = begin;
        while (scan < end) {
            if (mClusters[scan]->mFlags & bit)
                ++scan;
            else
                std::swap(mClusters[scan], mClusters[--end]);
        }
        return scan;
    };
    mN = front;
    mK = partition(0, mN, eProxyStatic);
    mL = partition(mN, mNumProxies, eProxyStatic);
    mD = partition(0, mK, eProxyHuge);
    mM = partition(mK, mN, eProxyHuge);
    const unsigned counts[8] = {mN, mNumProxies - mN, mK, mN - mK, mL - mN, mNumProxies - mL, mD, mM - mK};
    std::copy(counts, counts + 8, mClusterCounts);
    mClustersDirty = false;
}

// A counting sort by cell: count, turn counts into starts, then place. Cells used by 2 and 1
// proxies start at 0 and 2. It reads the small range of mClusters, so the clusters must be
// current.
void CSpatialHashBP::RebuildSH()
{
    ++mRevision;
    for (std::uint32_t i = 0; i < mNumCells; ++i) mCells[i] = {};
    mUsedCells.clear();
    for (unsigned i = mN; i < mNumProxies; ++i) {
        TCell& c = mCells[mClusters[i]->mCell];
        if (c.mCount++ == 0) (void)mUsedCells.push_back(mClusters[i]->mCell); // room for every cell was reserved
    }
    std::uint32_t total = 0;
    for (std::uint32_t u = 0; u < mUsedCells.size(); ++u) {
        TCell& c = mCells[mUsedCells[u]];
        c.mStart = total;
        total += c.mCount;
        // The count restarts at 0 and serves as the write position below, ending at the same
        // total.
        c.mCount = 0;
    }
    for (unsigned i = mN; i < mNumProxies; ++i) {
        TSpecificProxy* p = mClusters[i];
        TCell& c = mCells[p->mCell];
        p->mSlot = c.mCount;
        mCellProxies[c.mStart + c.mCount++] = p;
        c.mKinds |= p->mFlags & 3;
    }
    mIndexDirty = false;
}

// The order matters, since the index is built from the small range the clusters define.
void CSpatialHashBP::Settle()
{
    if (mClustersDirty) {
        RecomputeClusters();
        // A proxy that shrank from big to small stayed in the big cluster, so
        // a rebuild since then left it out of every cell; now that it joins
        // the small range the index must file it.
        for (unsigned i = mN; i < mNumProxies && !mIndexDirty; ++i)
            if (mClusters[i]->mSlot == kNone) mIndexDirty = true;
    }
    if (mIndexDirty) RebuildSH();
}

// Lets a caller pay for the rebuild early; the searches and _Begin settle by themselves.
void CSpatialHashBP::Update() { Settle(); }

TProxyId CSpatialHashBP::Add(void* object, void* userData, const col::TSimpleBV3& bv, int flags)
{
    // Room is made first, so a failure leaves no proxy behind and no count to undo.
    if (!Reserve(mNumProxies + 1)) return 0;
    TSHEntry* e = mProxies.New();
    if (!e) return 0;
    TSpecificProxy& p = e->mValue;
    p.mBox = BoxOf(bv);
    // The size bits are derived from the box, so whatever the caller passed for them is dropped.
    p.mFlags = StoredProxyFlags(flags) & ~static_cast<std::uint32_t>(eProxyBig | eProxyHuge);
    p.mFlags |= ComputeHugeOrBigFlags(p.mBox);
    p.mObject = object;
    p.mUserData = userData;
    p.mStamp = mRevision;
    // Reset before MarkMoved, which skips a proxy whose mark equals the current one.
    p.mMoveMark = 0;
    MarkMoved(&p);
    if (AddProxyToSH(&p) == 0) mIndexDirty = true;
    mClustersDirty = true;
    ++mNumProxies;
    return IdOf(&p);
}

// A fixed proxy gets the new stamp but keeps its box. An unchanged box also ends here, so its kept
// pairs survive.
void CSpatialHashBP::Set(TProxyId id, const col::TSimpleBV3& bv)
{
    auto* p = static_cast<TSpecificProxy*>(ProxyOf(id));
    p->mStamp = mRevision;
    if (p->mFlags & eProxyFixed) return;
    const col::GAABB<3u> box = BoxOf(bv);
    if (SameBox(box, p->mBox)) return;
    p->mBox = box;
    MarkMoved(p);
    const std::uint32_t bits = ComputeHugeOrBigFlags(box);
    const std::uint32_t old = p->mFlags & (eProxyBig | eProxyHuge);
    // Only growth needs new clusters at once, because a big proxy must not stay in the small
    // range. One that shrank is still found in the big range, which searches scan in full.
    if (bits & ~old) mClustersDirty = true;
    p->mFlags = (p->mFlags & ~static_cast<std::uint32_t>(eProxyBig | eProxyHuge)) | bits;
    // Comes after the flags are stored, because the update reads the big bit from them.
    if (UpdateProxyInSH(p) == 0) mIndexDirty = true;
}

void CSpatialHashBP::Remove(TProxyId id)
{
    auto* p = static_cast<TSpecificProxy*>(ProxyOf(id));
    // mCandidates and mMoved may point at p, so they are emptied before its entry is given back.
    ForgetCandidates();
    if (RemoveProxyFromSH(p) == 0) mIndexDirty = true;
    mProxies.Delete(EntryOfSH(p));
    mClustersDirty = true;
    --mNumProxies;
}

TProxyId CSpatialHashBP::GetProxyId(void* object) const
{
    for (TEntryId id = mProxies.GetUsedHead(); id != kNoEntry; id = NextIn(mProxies, id))
        if (mProxies.Entry(id).mValue.mObject == object) return IdOf(&mProxies.Entry(id).mValue);
    return 0;
}

// The cells still hold old runs; the dirty flags make the next Settle clear them before a search
// reads them.
void CSpatialHashBP::Clear()
{
    ForgetCandidates();
    mProxies.Clear();
    mNumProxies = 0;
    mUsedCells.clear();
    mD = mK = mM = mN = mL = 0;
    std::fill(mClusterCounts, mClusterCounts + 8, 0u);
    mClustersDirty = mIndexDirty = true;
}

unsigned CSpatialHashBP::RemoveProxies(int mask)
{
    const unsigned removed = mProxies.DeleteIf([&](TSpecificProxy& p) {
        if (!(p.mFlags & static_cast<std::uint32_t>(mask))) return false;
        // The cells are not repaired one by one, since the whole index is rebuilt once afterwards.
        p.mCell = p.mSlot = kNone;
        return true;
    });
    if (removed) {
        ForgetCandidates();
        mClustersDirty = mIndexDirty = true;
        mNumProxies -= removed;
    }
    return removed;
}

unsigned CSpatialHashBP::Map(int mask, TProxyVisitor fn, void* data) const
{
    unsigned n = 0;
    for (TEntryId id = mProxies.GetUsedHead(); id != kNoEntry; id = NextIn(mProxies, id)) {
        const TSpecificProxy& p = mProxies.Entry(id).mValue;
        if (p.mFlags & static_cast<std::uint32_t>(mask)) {
            fn(&p, data);
            ++n;
        }
    }
    return n;
}

// A negative mKeptMode means no pairs are kept, so the next TestAll marks everything anyway. A
// mark equal to mMoveMark means p is already listed, which keeps mMoved free of duplicates.
void CSpatialHashBP::MarkMoved(TSpecificProxy* p)
{
    if (mKeptMode < 0 || p->mMoveMark == mMoveMark) return;
    p->mMoveMark = mMoveMark;
    mMoved.push_back(p);
}

void CSpatialHashBP::ForgetCandidates()
{
    mKeptMode = -1;
    mCandidates.clear();
    mMoved.clear();
    // Raising the mark makes the marked proxies count as unmoved at once, without a walk over
    // them.
    ++mMoveMark;
}

// Needs a settled index. A huge proxy would cover too many cells, so it meets the whole cluster
// list; others meet the big range first and then the cells around them.
template <class F> void CSpatialHashBP::ForEachNear(TSpecificProxy* p, int same, int diff, F&& f)
{
    if (p->mFlags & eProxyHuge) {
        for (unsigned i = 0; i < mNumProxies; ++i)
            if (mClusters[i] != p) f(mClusters[i]);
        return;
    }
    for (unsigned i = 0; i < mN; ++i)
        if (mClusters[i] != p) f(mClusters[i]);
    // A small proxy meeting p has its centre within p's box grown by half a
    // cell, so it is filed under one of the coordinates that box covers.
    std::int32_t lo[3], hi[3];
    CoordRange(p->mBox, 1.0f, lo, hi);
    ForEachCell(lo, hi, [&](const std::int32_t c[3], std::uint32_t index) {
        const TCell& cell = mCells[index];
        if (!KindsMayPair(p->mFlags, cell.mKinds, same, diff)) return;
        for (std::uint32_t k = 0; k < cell.mCount; ++k) {
            TSpecificProxy* q = mCellProxies[cell.mStart + k];
            // Two coordinates in the range may wrap to one cell, such as 1 and 5 on an axis of 4
            // cells. The comparison makes q turn up once, under its own coordinate.
            if (q != p && SameCoord(q, c)) f(q);
        }
    });
}

// If C moved and A and B did not, the pair (A, B) is carried over, while (B, C) is dropped and
// found again from C if the boxes still meet. Kept pairs have passed the masks and the box test,
// not necessarily the filter.
unsigned CSpatialHashBP::TestKept(TPairTable* table, TPairFilterCB cb, int mode)
{
    const int same = mode & 3;
    const int diff = (mode & eTestStaticDynamic) ? 3 : 0;
    const bool persistent = (mode & eTestPersistent) != 0;
    unsigned n = 0;
    mNextCandidates.clear();
    // The pairs of two unmoved proxies keep their box test's answer; the
    // filter is asked again every search.
    for (const TCandidate& c : mCandidates)
        if (c.mA->mMoveMark != mMoveMark && c.mB->mMoveMark != mMoveMark) {
            if (FilterAccepts(cb, c.mA, c.mB)) n += StorePair(table, c.mA, c.mB, persistent);
            mNextCandidates.push_back(c);
        }
    for (TSpecificProxy* p : mMoved) {
        // p's box is met by every proxy near it: its centre and extent are
        // found once.
        const TCentredBoxSH box = CentredBoxSH(p->mBox);
        ForEachNear(p, same, diff, [&](TSpecificProxy* q) {
            // A pair of two moved proxies is taken from its lower address.
            if (q->mMoveMark == mMoveMark && q < p) return;
            TSpecificProxy* a = nullptr;
            TSpecificProxy* b = nullptr;
            if (!AdmitPair(p, q, same, diff, a, b) || !OverlapsCentredSH(box, q->mBox)) return;
            if (FilterAccepts(cb, a, b)) n += StorePair(table, a, b, persistent);
            // Kept even if the filter refused it, because a later search asks the filter again
            // without repeating the box test.
            mNextCandidates.push_back({a, b});
        });
    }
    mCandidates.swap(mNextCandidates);
    mMoved.clear();
    // Starts the next round, in which only proxies marked from now on count as moved.
    ++mMoveMark;
    return n;
}

// The kept pairs suit one exact mode, so changing any bit of it, even the persistent one, starts
// over.
unsigned CSpatialHashBP::TestAll(TPairTable* table, TPairFilterCB cb, int mode)
{
    Settle();
    if (mKeptMode == mode) return TestKept(table, cb, mode);
    // The first search of a mode covers every proxy and keeps its candidates
    // for the next.
    ForgetCandidates();
    // Set before the loop, because MarkMoved does nothing while the mode is negative.
    mKeptMode = mode;
    for (unsigned i = 0; i < mNumProxies; ++i) MarkMoved(mClusters[i]);
    return TestKept(table, cb, mode);
}

// The static-static bit admits static proxies and the dynamic-dynamic bit dynamic ones. Cells are
// chosen with the box grown by half a cell, to reach small proxies whose centre lies outside the
// box; the overlap itself is tested with the box as given.
unsigned CSpatialHashBP::TestSingle(TProxy* query, const col::TSimpleBV3& bv, TPairTable* table, TPairFilterCB cb,
                                    int mode)
{
    Settle();
    const std::uint32_t kinds = static_cast<std::uint32_t>(mode) & 3;
    const bool persistent = (mode & eTestPersistent) != 0;
    const col::GAABB<3u> box = BoxOf(bv);
    col::GAABB<3u> grown = box;
    grown.mMin = {box.mMin.x - mHalfCellSize.x, box.mMin.y - mHalfCellSize.y, box.mMin.z - mHalfCellSize.z};
    grown.mMax = {box.mMax.x + mHalfCellSize.x, box.mMax.y + mHalfCellSize.y, box.mMax.z + mHalfCellSize.z};
    unsigned n = 0;
    // A query over too many cells tests the whole pool instead of visiting them.
    if (ComputeHugeOrBigFlags(grown) & eProxyHuge) {
        for (TEntryId id = mProxies.GetUsedHead(); id != kNoEntry; id = NextIn(mProxies, id)) {
            TSpecificProxy* p = &mProxies.Entry(id).mValue;
            if (p->mFlags & kinds) n += SingleTest(query, box, p, table, cb, persistent);
        }
        return n;
    }
    // The big range is sorted by kind, static up to mK and dynamic up to mN, so these loops need
    // no flag check.
    if (mode & eTestStaticStatic)
        for (unsigned i = 0; i < mK; ++i) n += SingleTest(query, box, mClusters[i], table, cb, persistent);
    if (mode & eTestDynamicDynamic)
        for (unsigned i = mK; i < mN; ++i) n += SingleTest(query, box, mClusters[i], table, cb, persistent);
    std::int32_t lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        // The half cell is already in grown and must not be added again.
        lo[i] = Coordinate(i, Comp(grown.mMin, i));
        hi[i] = Coordinate(i, Comp(grown.mMax, i));
    }
    ForEachCell(lo, hi, [&](const std::int32_t c[3], std::uint32_t index) {
        const TCell& cell = mCells[index];
        for (std::uint32_t k = 0; k < cell.mCount; ++k) {
            TSpecificProxy* p = mCellProxies[cell.mStart + k];
            if ((p->mFlags & kinds) && SameCoord(p, c)) n += SingleTest(query, box, p, table, cb, persistent);
        }
    });
    return n;
}

// Derives a cell size per axis from the typical proxy extent, then rebuilds the grid and refiles
// the proxies. With fewer than two proxies the grid stays and its present counts and size are
// reported.
void CSpatialHashBP::Refit(float fraction, float tolerance, float growth, const unsigned maxCounts[3], int,
                           unsigned windowEnd[3], unsigned counts[3], GVec3<float>& cellSize)
{
    if (mNumProxies < 2) {
        for (int i = 0; i < 3; ++i) counts[i] = mCellCount[i];
        cellSize = mCellSize;
        return;
    }
    dtl::svector<float> extents;
    if (!extents.resize(mNumProxies)) return;
    col::GAABB<3u> uni{};
    bool first = true;
    for (TEntryId id = mProxies.GetUsedHead(); id != kNoEntry; id = NextIn(mProxies, id)) {
        const col::GAABB<3u>& b = mProxies.Entry(id).mValue.mBox;
        if (first) {
            uni = b;
            first = false;
        }
        Include(uni, b);
    }
    const unsigned count = mNumProxies;
    for (int axis = 0; axis < 3; ++axis) {
        unsigned k = 0;
        for (TEntryId id = mProxies.GetUsedHead(); id != kNoEntry; id = NextIn(mProxies, id)) {
            const col::GAABB<3u>& b = mProxies.Entry(id).mValue.mBox;
            extents[k++] = Comp(b.mMax, axis) - Comp(b.mMin, axis);
        }
        float* e = &extents[0];
        std::sort(e, e + count);
        // The window starts at the median: 5 extents give [2, 3), one value, and 4 give [1, 3),
        // the middle two.
        unsigned lo = (count - 1) / 2, hi = count / 2 + 1; // window [lo, hi)
        float sum = 0.0f;
        for (unsigned i = lo; i < hi; ++i) sum += e[i];
        float mean = sum / static_cast<float>(hi - lo);
        const unsigned want = static_cast<unsigned>(fraction * static_cast<float>(count));
        auto score = [&](float x) {
            // The distance is relative to the mean. With a mean of 0 that is undefined, so an
            // equal value scores 0 and another scores tolerance, which stops the growth.
            return mean != 0.0f ? std::fabs((mean - x) / mean) : (x == mean ? 0.0f : tolerance);
        };
        while (hi - lo < want) {
            const float sLo = lo > 0 ? score(e[lo - 1]) : tolerance;
            const float sHi = hi < count ? score(e[hi]) : tolerance;
            // The window grows toward the neighbour closer to the mean, upward on a tie, until it
            // holds the wanted share or neither side is within tolerance.
            if (sLo < sHi && sLo < tolerance) {
                sum += e[--lo];
            } else if (sHi < tolerance) {
                sum += e[hi++];
            } else {
                break;
            }
            mean = sum / static_cast<float>(hi - lo);
        }
        windowEnd[axis] = hi;
        const float typical = e[hi - 1];
        // The largest extent in the window sets the size. With growth 0.1, an extent of 2 gives
        // cells of 2.2, and a span of 50 then gives 22 cells, unless maxCounts is lower.
        Comp(cellSize, axis) = typical * (1.0f + growth);
        const float span = Comp(uni.mMax, axis) - Comp(uni.mMin, axis);
        const float c = Comp(cellSize, axis) > 0.0f ? span / Comp(cellSize, axis) : 1.0f;
        counts[axis] =
            !(c >= 1.0f) ? 1u : (c >= static_cast<float>(maxCounts[axis]) ? maxCounts[axis] : static_cast<unsigned>(c));
        // A size of zero would have no usable inverse; the axis has one cell in this case.
        if (!(Comp(cellSize, axis) > 0.0f)) Comp(cellSize, axis) = 1.0f;
    }
    InitSH(counts, cellSize);
    for (TEntryId id = mProxies.GetUsedHead(); id != kNoEntry; id = NextIn(mProxies, id)) {
        TSpecificProxy& p = mProxies.Entry(id).mValue;
        // The flags depend on the cell size and decide both the cluster and whether AddProxyToSH
        // files the proxy, so they come before all the steps below.
        p.mFlags = (p.mFlags & ~static_cast<std::uint32_t>(eProxyBig | eProxyHuge)) | ComputeHugeOrBigFlags(p.mBox);
        (void)AddProxyToSH(&p);
    }
    RecomputeClusters();
    RebuildSH();
}

// The grid has at most 32 by 32 cells and a single layer in z, so z never separates proxies into
// cells.
void CSpatialHashBP::Optimize(float fraction, int n)
{
    const unsigned maxCounts[3] = {32, 32, 1};
    unsigned windowEnd[3], counts[3];
    GVec3<float> size{};
    Refit(fraction, 3.0f, 0.1f, maxCounts, n, windowEnd, counts, size);
}

void CSpatialHashBP::DrawDebug(vyn::dbg::IGuiDebugObj* dbg, const GVec4<float>& colour) const
{
    if (!dbg) return;
    const GVec4<float> none{0.0f, 0.0f, 0.0f, 0.0f};
    for (TEntryId id = mProxies.GetUsedHead(); id != kNoEntry; id = NextIn(mProxies, id)) {
        const TSpecificProxy& p = mProxies.Entry(id).mValue;
        dbg->DrawAABB(p.mBox.mMin, p.mBox.mMax, colour, none);
        // Huge proxies are picked out by a cyan line rising 100 units from their centre.
        if (p.mFlags & eProxyHuge) {
            const GVec3<float> c = (p.mBox.mMin + p.mBox.mMax) * 0.5f;
            dbg->DrawLine(c, c + GVec3<float>{0.0f, 0.0f, 100.0f}, GVec4<float>{0.0f, 1.0f, 1.0f, 1.0f});
        }
    }
    const GVec4<float> grid{0.2f, 0.2f, 0.2f, 1.0f};
    const GVec3<float> o{0.0f, 0.0f, 0.0f}, x{1.0f, 0.0f, 0.0f}, y{0.0f, 1.0f, 0.0f}, z{0.0f, 0.0f, 1.0f};
    const int nx = static_cast<int>(mCellCount[0]), ny = static_cast<int>(mCellCount[1]),
              nz = static_cast<int>(mCellCount[2]);
    dbg->DrawGrid(o, x, y, mExtent.x, mExtent.y, nx, ny, grid, none);
    dbg->DrawGrid(o, x, z, mExtent.x, mExtent.z, nx, nz, grid, none);
    dbg->DrawGrid(o, y, z, mExtent.y, mExtent.z, ny, nz, grid, none);
}

// The walk over cells visits one cell layer along the slicing axis at a
// time: the coordinates of that layer whose cells, grown by half a cell, the
// part of the ray inside the grown layer can meet. A small proxy lies inside
// its centre cell grown by half a cell, so every proxy the ray meets is
// listed, and each coordinate belongs to one layer only.
void CSpatialHashBP::TRayCastIterator::_Begin()
{
    // The walk reads mClusters and mCellProxies by position, so they must be current here and must
    // not be rebuilt until it ends.
    mOwner->Settle();
    mMask = mFlags & (eProxyDynamic | eProxyStatic);
    mPhase = 0;
    // Phase 0 means finished, so _Next answers null. The negated comparison also ends a ray whose
    // lengths are NaN.
    if (IsNullRay(mDir, mLength) || !(mLength >= mStart)) return;
    mPhase = 1;
    mCursor = 0;
    mEnd = mOwner->mN;
    // Slice along the axis that crosses the most cells.
    float best = -1.0f;
    mAxis = 0;
    for (int i = 0; i < 3; ++i) {
        // An axis with one cell scores 0 through its inverse. If all do, axis 0 is taken, since 0
        // beats the starting -1.
        const float crossings = std::fabs(Comp(mDir, i)) * Comp(mOwner->mInvCellSize, i);
        if (crossings > best) {
            best = crossings;
            mAxis = i;
        }
    }
    const GVec3<float> p0 = mOrigin + mDir * mStart, p1 = mOrigin + mDir * mLength;
    const float h = Comp(mOwner->mHalfCellSize, mAxis);
    const float a0 = Comp(p0, mAxis), a1 = Comp(p1, mAxis);
    // The half cell at both ends admits layers the ray does not enter but whose proxies may reach
    // into it.
    mLayer = mOwner->Coordinate(mAxis, std::fmin(a0, a1) - h);
    mLastLayer = mOwner->Coordinate(mAxis, std::fmax(a0, a1) + h);
    mStep = 1;
    // The layers are walked in the ray's direction, so a falling ray starts at the highest one.
    if (a1 < a0) {
        std::swap(mLayer, mLastLayer);
        mStep = -1;
    }
    mInLayer = false;
}

bool CSpatialHashBP::TRayCastIterator::NextLayer()
{
    const CSpatialHashBP& o = *mOwner;
    while (mStep > 0 ? mLayer <= mLastLayer : mLayer >= mLastLayer) {
        const std::int32_t layer = mLayer;
        // Advanced before the layer is examined, so the continue below cannot repeat it.
        mLayer += mStep;
        // The ray's parameters inside the layer grown by half a cell.
        float t0 = mStart, t1 = mLength;
        const float d = Comp(mDir, mAxis), inv = Comp(o.mInvCellSize, mAxis);
        // With one cell, or a ray almost parallel to the layers, there is nothing to cut, and the
        // whole stretch from mStart to mLength is used.
        if (inv != 0.0f && std::fabs(d) > 1e-6f) {
            const float size = Comp(o.mCellSize, mAxis), h = Comp(o.mHalfCellSize, mAxis);
            // With cells of size 2, layer 3 spans 6 to 8 and its grown form 5 to 9.
            const float lo = static_cast<float>(layer) * size - h, hi = static_cast<float>(layer + 1) * size + h;
            float ta = (lo - Comp(mOrigin, mAxis)) / d, tb = (hi - Comp(mOrigin, mAxis)) / d;
            if (ta > tb) std::swap(ta, tb);
            t0 = std::fmax(t0, ta);
            t1 = std::fmin(t1, tb);
            if (t0 > t1) continue;
        }
        // The ray is straight, so its positions inside the layer lie between these two points on
        // the other axes too, and their range there is enough.
        const GVec3<float> a = mOrigin + mDir * t0, b = mOrigin + mDir * t1;
        for (int i = 0; i < 3; ++i) {
            if (i == mAxis) {
                mLo[i] = mHi[i] = layer;
                continue;
            }
            const float h = Comp(o.mHalfCellSize, i);
            mLo[i] = o.Coordinate(i, std::fmin(Comp(a, i), Comp(b, i)) - h);
            mHi[i] = o.Coordinate(i, std::fmax(Comp(a, i), Comp(b, i)) + h);
        }
        mAt[0] = mLo[0];
        mAt[1] = mLo[1];
        mAt[2] = mLo[2];
        mInLayer = true;
        return true;
    }
    return false;
}

// Moves to the next listed coordinate of the layer and opens its cell;
// false at the end of the walk.
bool CSpatialHashBP::TRayCastIterator::NextCoord()
{
    for (;;) {
        if (!mInLayer) {
            // A new layer starts at mLo, which is used as it stands; only later calls step on, z
            // first, then y, then x.
            if (!NextLayer()) return false;
        } else if (++mAt[2] > mHi[2]) {
            mAt[2] = mLo[2];
            if (++mAt[1] > mHi[1]) {
                mAt[1] = mLo[1];
                if (++mAt[0] > mHi[0]) {
                    mInLayer = false;
                    continue;
                }
            }
        }
        const TCell& cell = mOwner->mCells[mOwner->CellIndex(mAt[0], mAt[1], mAt[2])];
        mCursor = cell.mStart;
        mEnd = cell.mStart + cell.mCount;
        return true;
    }
}

// Phase 1 scans the big proxies and phase 4 the cells. The cursor is kept between calls, so each
// call continues behind the last hit. Hits come in walk order, not by distance.
TProxy* CSpatialHashBP::TRayCastIterator::_Next()
{
    auto passes = [&](TSpecificProxy* p) {
        return (!mFilter || mFilter(p->mObject, p->mUserData, mFilterData)) && (p->mFlags & mMask) &&
               SlabTest(p->mBox, mOrigin, mDir, mLength);
    };
    if (mPhase == 1) {
        while (mCursor < mEnd) {
            TSpecificProxy* p = mOwner->mClusters[mCursor++];
            if (passes(p)) return p;
        }
        mPhase = 4;
        // An empty range makes the first round of phase 4 go straight to NextCoord.
        mCursor = mEnd = 0;
        mInLayer = false;
    }
    while (mPhase == 4) {
        while (mCursor < mEnd) {
            TSpecificProxy* p = mOwner->mCellProxies[mCursor++];
            // Several coordinates of the walk may open the same cell; the proxy is answered only
            // under its own.
            if (SameCoord(p, mAt) && passes(p)) return p;
        }
        if (!NextCoord()) mPhase = 0;
    }
    return nullptr;
}

} // namespace qor::phy::bp
