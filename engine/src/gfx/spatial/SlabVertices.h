#pragma once
// Vertex enumeration shared by GetVertexs, GetEdges and the slab-volume
// intersection: for every slab triple i < j < k (lexicographic), the corners
// of the three slabs that lie within every other slab (closed, no tolerance),
// in corner order. Vertices where more than three slabs meet come once per
// triple. fn(i, j, k, corner index, point) returns false to stop.

#include "gfx/spatial/SlabCorners.h"
#include "gfx/spatial/CSlabVol.h"

namespace qor::gfx::math::detail {

inline bool InsideOthers(const CSlabVol& v, unsigned i, unsigned j, unsigned k, const GVec3<float>& p)
{
    for (unsigned l = 0; l < v.mCount; ++l) {
        if (l == i || l == j || l == k) continue;
        const TSlab& s = v.mSlabs[l];
        const float d = s.mDir.x * p.x + s.mDir.y * p.y + s.mDir.z * p.z;
        if (d < s.mMin || d > s.mMax) return false;
    }
    return true;
}

template <class Fn> void ForEachVertex(const CSlabVol& v, Fn&& fn)
{
    const unsigned n = v.mCount;
    for (unsigned i = 0; i < n; ++i)
        for (unsigned j = i + 1; j < n; ++j)
            for (unsigned k = j + 1; k < n; ++k) {
                GVec3<float> corners[8];
                if (!GetIntersection(v.mSlabs[i], v.mSlabs[j], v.mSlabs[k], corners)) continue;
                for (unsigned c = 0; c < 8; ++c)
                    if (InsideOthers(v, i, j, k, corners[c]) && !fn(i, j, k, c, corners[c])) return;
            }
}

} // namespace qor::gfx::math::detail
