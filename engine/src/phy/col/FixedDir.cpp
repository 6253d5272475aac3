#include "phy/col/FixedDir.h"

#include <array>
#include <cmath>

#include "numeric/vecmath.h"

namespace qor::phy::col {

namespace {

constexpr float s = kFixedDiag;

using TCrossTable = std::array<std::array<GVec3<float>, kFixedDirCount>, kFixedDirCount>;

// D_i x D_j for every pair: computed once, on first use (the start of the
// magic static is thread-safe), and never written again.
const TCrossTable& CrossProducts()
{
    static const TCrossTable sTable = [] {
        TCrossTable t;
        for (unsigned i = 0; i < kFixedDirCount; ++i)
            for (unsigned j = 0; j < kFixedDirCount; ++j)
                t[i][j] = numeric::Cross(FixedDir::GetDir(i), FixedDir::GetDir(j));
        return t;
    }();
    return sTable;
}

inline void Proj(const GVec3<float>& p, float* o)
{
    o[0] = p.x;
    o[1] = p.y;
    o[2] = p.z;
    o[3] = s * p.x + s * p.y;
    o[4] = -s * p.x + s * p.y;
    o[5] = s * p.x + s * p.z;
    o[6] = -s * p.x + s * p.z;
    o[7] = s * p.y + s * p.z;
    o[8] = -s * p.y + s * p.z;
}

// What AddToRanges(p[i], dst) gives for i = 0..N-1 in turn, over a block of
// a size known here so that the loops unroll and run across the directions.
template <unsigned N> void AddBlock(const GVec3<float>* p, Range<float>* dst)
{
    float v[N][kFixedDirCount];
    for (unsigned i = 0; i < N; ++i) Proj(p[i], v[i]);
    bool nan = false;
    for (unsigned i = 0; i < N; ++i)
        for (unsigned k = 0; k < kFixedDirCount; ++k) nan |= v[i][k] != v[i][k];
    if (nan) {
        // A NaN empties the range it lands in, which the next point then
        // fills: only the point-by-point rule gives that.
        for (unsigned i = 0; i < N; ++i)
            for (unsigned k = 0; k < kFixedDirCount; ++k) dst[k].Add(v[i][k]);
        return;
    }
    // Without NaNs a range is empty at most before the first point, which
    // then makes it [v, v]; every point then widens it by Range::Add's
    // comparisons, in the same order (which keeps the same zero of -0 and +0).
    float lo[kFixedDirCount], hi[kFixedDirCount];
    for (unsigned k = 0; k < kFixedDirCount; ++k) {
        const bool empty = dst[k].IsEmpty();
        lo[k] = empty ? v[0][k] : dst[k].mMin;
        hi[k] = empty ? v[0][k] : dst[k].mMax;
    }
    for (unsigned i = 0; i < N; ++i)
        for (unsigned k = 0; k < kFixedDirCount; ++k) {
            lo[k] = v[i][k] < lo[k] ? v[i][k] : lo[k];
            hi[k] = v[i][k] > hi[k] ? v[i][k] : hi[k];
        }
    for (unsigned k = 0; k < kFixedDirCount; ++k) {
        dst[k].mMin = lo[k];
        dst[k].mMax = hi[k];
    }
}

} // namespace

GVec3<float> FixedDir::GetDir(unsigned k)
{
    switch (k) {
    case 0: return {1, 0, 0};
    case 1: return {0, 1, 0};
    case 2: return {0, 0, 1};
    case 3: return {s, s, 0};
    case 4: return {-s, s, 0};
    case 5: return {s, 0, s};
    case 6: return {-s, 0, s};
    case 7: return {0, s, s};
    case 8: return {0, -s, s};
    default: return {0, 0, 0};
    }
}

void FixedDir::Project(const GVec3<float>& p, float* out) { Proj(p, out); }

GVec3<float> FixedDir::GetCross(unsigned i, unsigned j)
{
    if (i >= kFixedDirCount || j >= kFixedDirCount) return {0, 0, 0};
    return CrossProducts()[i][j];
}

void FixedDir::AddToRanges(const GVec3<float>& p, Range<float>* dst, float* sums)
{
    float v[kFixedDirCount];
    Proj(p, v);
    for (unsigned k = 0; k < kFixedDirCount; ++k) {
        dst[k].Add(v[k]);
        sums[k] += v[k];
    }
}

void FixedDir::AddToRanges(const GVec3<float>& p, Range<float>* dst)
{
    float v[kFixedDirCount];
    Proj(p, v);
    for (unsigned k = 0; k < kFixedDirCount; ++k) dst[k].Add(v[k]);
}

void FixedDir::AddPointsToRanges(const GVec3<float>* p, unsigned n, Range<float>* dst)
{
    constexpr unsigned kBlock = 8;
    for (; n >= kBlock; n -= kBlock, p += kBlock) AddBlock<kBlock>(p, dst);
    for (unsigned i = 0; i < n; ++i) AddToRanges(p[i], dst);
}

void FixedDir::AddToRanges(const GVec3<float>& c, float r, Range<float>* dst, float* sums)
{
    float v[kFixedDirCount];
    Proj(c, v);
    for (unsigned k = 0; k < kFixedDirCount; ++k) {
        dst[k].Add(Range<float>{v[k] - r, v[k] + r});
        sums[k] += v[k];
    }
}

unsigned FixedDir::FindSplit(unsigned count, const Range<float>* ranges, const float* sums, unsigned n, float& split)
{
    if (count > kFixedDirCount) count = kFixedDirCount;
    const float fn = static_cast<float>(n);
    unsigned best = 0;
    float bestMean = sums[0] / fn;
    float bestScore = std::fmin(ranges[0].mMax - bestMean, bestMean - ranges[0].mMin);
    for (unsigned k = 1; k < count; ++k) {
        const float mean = sums[k] / fn;
        const float score = std::fmin(ranges[k].mMax - mean, mean - ranges[k].mMin);
        if (score > bestScore) {
            best = k;
            bestScore = score;
            bestMean = mean;
        }
    }
    split = bestMean;
    return best;
}

bool FixedDir::GetIntersectionPoints(unsigned i, unsigned j, unsigned k, const Range<float>& ri, const Range<float>& rj,
                                     const Range<float>& rk, GVec3<float>* out)
{
    if (i >= kFixedDirCount || j >= kFixedDirCount || k >= kFixedDirCount) return false;
    const TCrossTable& cross = CrossProducts();
    const GVec3<float>& jk = cross[j][k];
    const GVec3<float>& ki = cross[k][i];
    const GVec3<float>& ij = cross[i][j];
    float p[kFixedDirCount];
    Proj(jk, p);
    const float det = p[i];
    if (std::fabs(det) <= 1e-6f) return false;
    for (unsigned c = 0; c < 8; ++c) {
        const float a = (c & 4) ? ri.mMax : ri.mMin;
        const float b = (c & 2) ? rj.mMax : rj.mMin;
        const float d = (c & 1) ? rk.mMax : rk.mMin;
        out[c] = {(a * jk.x + b * ki.x + d * ij.x) / det, (a * jk.y + b * ki.y + d * ij.y) / det,
                  (a * jk.z + b * ki.z + d * ij.z) / det};
    }
    return true;
}

} // namespace qor::phy::col
