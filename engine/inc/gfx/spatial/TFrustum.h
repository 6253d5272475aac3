#pragma once
// View frustum: six planes (nx, ny, nz, w), inside where n.p + w >= 0, with
// unit normals pointing inwards. From a matrix M with rows r0..r3 the planes
// are, in order, r3 + r0 (left), r3 - r0 (right), r3 + r1 (bottom),
// r3 - r1 (top), r3 + r2 (near), r3 - r2 (far); with M = projection * view
// they are in world space. A plane whose normal has zero length becomes
// non-finite.

#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "phy/col/FixedVol.h"

namespace qor::gfx {

struct TFrustum {
    GVec4<float> mPlanes[6];

    TFrustum();
    explicit TFrustum(const GMat4x4<float>& m);

    // The fixed volume bounding the eight corners (one plane of each of the
    // pairs 0/1, 2/3, 4/5); parallel planes give non-finite corners.
    phy::col::FixedVol<float> GetFixedVol() const;
};

} // namespace qor::gfx
