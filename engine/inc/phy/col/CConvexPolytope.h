#pragma once
// Convex body of up to 32 planes (n.x, n.y, n.z, d), inside where
// n.p + d >= 0. It need not be bounded (an extrusion is an infinite prism).

#include <cstdint>

#include "numeric/vector.h"
#include "phy/col/FixedVol.h"

namespace qor::phy::col {

class CConvexPolytope {
public:
    static constexpr std::uint32_t kMaxPlanes = 32;

    CConvexPolytope() : mCount(0) {}

    // Appends a plane; false (nothing written) when the polytope is full.
    [[nodiscard]] bool AddPlane(const GVec4<float>& plane);

    // Point test against the planes selected by mask (bit i: plane i); no
    // planes or mask 0 accept every point; a single plane is tested whatever
    // bits the mask has.
    bool IsInside(const GVec3<float>& p, unsigned mask) const;
    // The fixed volume bounding vol's edges clipped by the polytope (a cheap
    // bound: segments outside a plane are flattened onto it). A volume whose
    // geometry does not fit the fixed capacities is returned unclipped.
    FixedVol<float> Clip(const FixedVol<float>& vol) const;
    // The fixed volume bounding the polytope's vertices (plane triples that
    // meet at a point inside every other plane). For an unbounded polytope
    // that is not a bound of the body: see IsBounded.
    FixedVol<float> GetFixedVol() const;
    // True when the body is bounded: no direction leads from inside to
    // infinity without crossing a plane. Nearly parallel cases count as
    // unbounded.
    bool IsBounded() const;

    GVec4<float> mPlanes[kMaxPlanes];
    std::uint32_t mCount;
};

} // namespace qor::phy::col
