#pragma once
// The 27 Voronoi regions of a box: a box-local point falls in entry
// 9 rx + 3 ry + rz, where per axis r is 0 inside [-h, h], 1 above, 2 below.
// A constant table, built when the program is compiled, read by the
// sphere-box and capsule-box contacts to classify a point with one look-up.

#include <array>

#include "numeric/vector.h"

namespace qor::phy::col {

struct TBoxVoronoiRegion {
    enum EKind : int { eFace = 0, eEdge = 1, eVertex = 2, eInside = 3 };
    int mKind;
    GVec3<float> mSigns;   // face: outward normal; edge: +-1 outside, +1 free; vertex: corner signs
    GVec3<float> mEdgeDir; // edge: -1 on the free axis
};

namespace box_voronoi_detail {

constexpr float SignOf(unsigned r) { return r == 1 ? 1.0f : (r == 2 ? -1.0f : 0.0f); }

constexpr TBoxVoronoiRegion Region(unsigned i)
{
    const unsigned r[3] = {i / 9, (i / 3) % 3, i % 3};
    unsigned outside = 0;
    for (unsigned k = 0; k < 3; ++k) outside += r[k] != 0 ? 1 : 0;
    float sign[3] = {SignOf(r[0]), SignOf(r[1]), SignOf(r[2])};
    float edge[3] = {0, 0, 0};
    if (outside == 2) {
        // The free axis is +1 in the signs and runs backwards along the edge.
        for (unsigned k = 0; k < 3; ++k)
            if (r[k] == 0) {
                sign[k] = 1.0f;
                edge[k] = -1.0f;
            }
    }
    const int kind = outside == 0
                         ? TBoxVoronoiRegion::eInside
                         : (outside == 1 ? TBoxVoronoiRegion::eFace
                                         : (outside == 2 ? TBoxVoronoiRegion::eEdge : TBoxVoronoiRegion::eVertex));
    return {kind, {sign[0], sign[1], sign[2]}, {edge[0], edge[1], edge[2]}};
}

constexpr std::array<TBoxVoronoiRegion, 27> Regions()
{
    std::array<TBoxVoronoiRegion, 27> out{};
    for (unsigned i = 0; i < 27; ++i) out[i] = Region(i);
    return out;
}

} // namespace box_voronoi_detail

struct SBoxVR {
    static constexpr std::array<TBoxVoronoiRegion, 27> sRegions = box_voronoi_detail::Regions();

    // Index of the region holding box-local point p of a box of half-extents h.
    static unsigned IndexOf(const GVec3<float>& p, const GVec3<float>& h)
    {
        return 9 * AxisCode(p.x, h.x) + 3 * AxisCode(p.y, h.y) + AxisCode(p.z, h.z);
    }
    // 0 inside [-h, h], 1 above, 2 below (NaN counts as inside).
    static unsigned AxisCode(float p, float h) { return p > h ? 1u : (p < -h ? 2u : 0u); }
    static const TBoxVoronoiRegion& Lookup(const GVec3<float>& p, const GVec3<float>& h)
    {
        return sRegions[IndexOf(p, h)];
    }
};

} // namespace qor::phy::col
