#pragma once
// The nine fixed directions: the three axes and the six face diagonals of the
// unit cube, with s = 0.70710677:
//   0 (1,0,0)  1 (0,1,0)  2 (0,0,1)  3 (s,s,0)  4 (-s,s,0)
//   5 (s,0,s)  6 (-s,0,s) 7 (0,s,s)  8 (0,-s,s)
// Projections are written out per index (at most two products and a sum);
// no table, square root or normalisation at run time.

#include "numeric/vector.h"
#include "phy/col/FixedVol.h"

namespace qor::phy::col {

constexpr float kFixedDiag = 0.70710677f;

class FixedDir {
public:
    FixedDir() = delete;

    // Direction k; the zero vector for k above 8.
    static GVec3<float> GetDir(unsigned k);
    // The nine projections of p.
    static void Project(const GVec3<float>& p, float* out);

    // dst[k] grows by src[k] for k = 0..8 (an empty source range changes nothing).
    static void AddToRanges(const Range<float>* src, Range<float>* dst)
    {
        for (unsigned k = 0; k < kFixedDirCount; ++k) Unite(src[k], dst[k]);
    }
    // As above, and sums[k] += midpoint of src[k] (empty source ranges add nothing).
    static void AddToRanges(const Range<float>* src, Range<float>* dst, float* sums)
    {
        for (unsigned k = 0; k < kFixedDirCount; ++k) {
            const bool srcEmpty = !(src[k].mMax >= src[k].mMin);
            Unite(src[k], dst[k]);
            sums[k] += srcEmpty ? 0.0f : (src[k].mMin + src[k].mMax) * 0.5f;
        }
    }
    // dst grows by src by the rule of Range::Add, written without branches:
    // the tree unites thousands of ranges per frame.
    static void Unite(const Range<float>& src, Range<float>& dst)
    {
        const bool srcEmpty = !(src.mMax >= src.mMin), dstEmpty = !(dst.mMax >= dst.mMin);
        const float lo = src.mMin < dst.mMin ? src.mMin : dst.mMin;
        const float hi = src.mMax > dst.mMax ? src.mMax : dst.mMax;
        const float newMin = dstEmpty ? src.mMin : lo, newMax = dstEmpty ? src.mMax : hi;
        dst.mMin = srcEmpty ? dst.mMin : newMin;
        dst.mMax = srcEmpty ? dst.mMax : newMax;
    }
    // dst[k] grows by p's projection k; sums[k] += that projection.
    static void AddToRanges(const GVec3<float>& p, Range<float>* dst, float* sums);
    static void AddToRanges(const GVec3<float>& p, Range<float>* dst);
    // The same as AddToRanges(p[i], dst) for i = 0..n-1 in turn; eight points
    // at a time, when no projection is NaN, it takes the minima and maxima
    // without testing the ranges for emptiness at every point (a volume's
    // eight corners per frame).
    static void AddPointsToRanges(const GVec3<float>* p, unsigned n, Range<float>* dst);
    // The sphere (c, r): dst[k] grows by [c_k - r, c_k + r]; sums[k] += c_k.
    static void AddToRanges(const GVec3<float>& c, float r, Range<float>* dst, float* sums);

    // Of the first `count` directions (at most 9), the one along which the n
    // summed entries spread best about their mean (ties to the lower index);
    // writes that mean to split. count 0 or 1 gives direction 0. n = 0 gives a
    // split that is not a number.
    static unsigned FindSplit(unsigned count, const Range<float>* ranges, const float* sums, unsigned n, float& split);

    // The eight corners of the parallelepiped cut by slab ri along D_i, rj
    // along D_j and rk along D_k into out[0..7]; corner c takes the maximum of
    // ri when bit 2 is set, of rj by bit 1 and of rk by bit 0. False, with out
    // untouched, when the directions are (nearly) coplanar or an index is
    // above 8.
    static bool GetIntersectionPoints(unsigned i, unsigned j, unsigned k, const Range<float>& ri,
                                      const Range<float>& rj, const Range<float>& rk, GVec3<float>* out);

    // D_i x D_j (zero for indices above 8), from a constant table built on
    // first use.
    static GVec3<float> GetCross(unsigned i, unsigned j);
};

} // namespace qor::phy::col
