/*
 * Takes the six planes of a frustum from a matrix and finds the ranges that its corners span along
 * the fixed directions.
 */
#include "gfx/spatial/TFrustum.h"

#include <cmath>

#include "numeric/vecmath.h"
#include "phy/col/FixedDir.h"

namespace qor::gfx {

TFrustum::TFrustum()
{
    for (auto& p : mPlanes) p = {0, 0, 0, 0};
}

TFrustum::TFrustum(const GMat4x4<float>& m)
{
    // Planes come in opposite pairs, row 3 plus and minus rows 0, 1 and 2, with the positive side
    // inside. The identity gives (1, 0, 0, 1) and (-1, 0, 0, 1), so x from -1 to 1.
    for (unsigned i = 0; i < 6; ++i) {
        const unsigned row = i / 2;
        const float sign = (i & 1) ? -1.0f : 1.0f;
        GVec4<float> p{m(3, 0) + sign * m(row, 0), m(3, 1) + sign * m(row, 1), m(3, 2) + sign * m(row, 2),
                       m(3, 3) + sign * m(row, 3)};
        const float len = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        // Dividing w as well makes plane values true distances.
        mPlanes[i] = {p.x / len, p.y / len, p.z / len, p.w / len};
    }
}

phy::col::FixedVol<float> TFrustum::GetFixedVol() const
{
    using numeric::Cross;
    using numeric::Dot;
    using numeric::Xyz;
    auto vol = phy::col::FixedVol<float>::Empty();
    for (unsigned c = 0; c < 8; ++c) {
        const GVec4<float>& a = mPlanes[c & 1];
        const GVec4<float>& b = mPlanes[2 + ((c >> 1) & 1)];
        const GVec4<float>& d = mPlanes[4 + ((c >> 2) & 1)];
        const GVec3<float> bc = Cross(Xyz(b), Xyz(d)), ca = Cross(Xyz(d), Xyz(a)), ab = Cross(Xyz(a), Xyz(b));
        const float det = Dot(Xyz(a), bc);
        // Cramer's rule for the point on all three planes; each triple needs a nonzero det.
        const GVec3<float> p{-(a.w * bc.x + b.w * ca.x + d.w * ab.x) / det,
                             -(a.w * bc.y + b.w * ca.y + d.w * ab.y) / det,
                             -(a.w * bc.z + b.w * ca.z + d.w * ab.z) / det};
        phy::col::FixedDir::AddToRanges(p, vol.mRanges);
    }
    return vol;
}

} // namespace qor::gfx
