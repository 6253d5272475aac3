/*
 * Finds the eight points where the boundary planes of three slabs meet, by Cramer's rule on cross
 * products of their directions, which need not be perpendicular.
 */
#include "gfx/spatial/SlabCorners.h"

#include <cmath>

#include "numeric/vecmath.h"

namespace qor::gfx::math {

using numeric::Add;
using numeric::Cross;
using numeric::Dot;
using numeric::Scale;

bool GetIntersection(const TSlab& a, const TSlab& b, const TSlab& c, GVec3<float>* corners)
{
    const GVec3<float> bc = Cross(b.mDir, c.mDir), ca = Cross(c.mDir, a.mDir), ab = Cross(a.mDir, b.mDir);
    const float det = Dot(a.mDir, bc);
    // Directions nearly in one plane have no single meeting point; corners is left unwritten.
    if (std::fabs(det) <= 1e-6f) return false;
    for (unsigned k = 0; k < 8; ++k) {
        // Corner k = 5 takes a.mMax, b.mMin and c.mMax.
        const float da = (k & 4) ? a.mMax : a.mMin;
        const float db = (k & 2) ? b.mMax : b.mMin;
        const float dc = (k & 1) ? c.mMax : c.mMin;
        corners[k] = Scale(Add(Add(Scale(bc, da), Scale(ca, db)), Scale(ab, dc)), 1.0f / det);
    }
    return true;
}

} // namespace qor::gfx::math
