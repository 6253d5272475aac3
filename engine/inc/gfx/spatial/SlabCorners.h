#pragma once
// The corners where three slabs cross, shared by the slab volume and the
// bounding-volume geometry above it.

#include "gfx/spatial/CSlabVol.h"
#include "numeric/vector.h"

namespace qor::gfx::math {

// Eight corners of three slabs: corner k on the maximum side of a by bit 2,
// of b by bit 1, of c by bit 0. False, writing nothing, when the directions
// are nearly dependent (|det| <= 1e-6).
bool GetIntersection(const TSlab& a, const TSlab& b, const TSlab& c, GVec3<float>* corners);

} // namespace qor::gfx::math
