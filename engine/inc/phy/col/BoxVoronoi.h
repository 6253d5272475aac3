#pragma once
// The 27 Voronoi regions of a box: a box-local point falls in entry
// 9 rx + 3 ry + rz, where per axis r is 0 inside [-h, h], 1 above, 2 below.
// Filled once at start-up by InitStaticStuff, read by the sphere-box and
// capsule-box contacts to classify a point with one look-up.

#include "numeric/vector.h"

namespace qor::phy::col {

struct TBoxVoronoiRegion {
    enum EKind : int { eFace = 0, eEdge = 1, eVertex = 2, eInside = 3 };
    int mKind;
    GVec3<float> mSigns;   // face: outward normal; edge: +-1 outside, +1 free; vertex: corner signs
    GVec3<float> mEdgeDir; // edge: -1 on the free axis
};

struct SBoxVR {
    static TBoxVoronoiRegion sRegions[27];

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

// Writes every entry of SBoxVR; writing again gives the same values.
void InitBoxVoronoiRegionsTable();
// The collision kit's start-up: fills the static tables.
void InitStaticStuff();

} // namespace qor::phy::col
