#pragma once
// Box arithmetic shared by the contact and overlap tests of this folder.

#include "phy/col/ColVec.h"
#include "phy/col/ContactManifold.h"

namespace qor::phy::col::detail {

// x clamped to the box [-h, h].
inline vec::V3 Clamp(const vec::V3& x, const vec::V3& h)
{
    return {std::fmax(-h.x, std::fmin(h.x, x.x)), std::fmax(-h.y, std::fmin(h.y, x.y)),
            std::fmax(-h.z, std::fmin(h.z, x.z))};
}

// The box's radius along n: sum of h_k |n . A_k|.
inline float ProjectedRadius(const GMat3x4<float>& box, const vec::V3& h, const vec::V3& n)
{
    using namespace vec;
    return h.x * std::fabs(Dot(n, Axis(box, 0))) + h.y * std::fabs(Dot(n, Axis(box, 1))) +
           h.z * std::fabs(Dot(n, Axis(box, 2)));
}

// Clips [t0, t1] of s + t w by the slab |x_k| <= h_k; false when the segment
// misses the slab. A direction within 0.001 of the slab counts as parallel.
inline bool ClipSlab(const vec::V3& s, const vec::V3& w, const vec::V3& h, int k, float& t0, float& t1)
{
    const float sk = vec::Comp(s, k), wk = vec::Comp(w, k), hk = vec::Comp(h, k);
    if (std::fabs(wk) < 0.001f) return !(std::fabs(sk) > hk);
    const float a = (hk - sk) / wk;
    const float b = (-hk - sk) / wk;
    t0 = std::fmax(t0, std::fmin(a, b));
    t1 = std::fmin(t1, std::fmax(a, b));
    return !(t0 > t1);
}

// The separating-axis test of two boxes shared by their contact and overlap
// tests: A's three face axes, B's three, then the nine edge axes, each
// rotation term padded by `pad`. Fills the products and overlaps it computed.
struct TBoxBoxSat {
    vec::V3 mA[3], mB[3], mT;
    float mHa[3], mHb[3];
    float mR[3][3], mQ[3][3], mt[3], mu[3];
    float mOA[3], mOB[3], mOE[3][3];
};

// True when the axis kept in the cache still separates the boxes (no padding).
bool CachedAxisSeparates(const TBoxBoxSat& s, const TPairCache& cache);
// False at the first separating axis, which the cache (when given) keeps.
bool BoxBoxSat(const GMat3x4<float>& boxA, const vec::V3& hA, const GMat3x4<float>& boxB, const vec::V3& hB, float pad,
               TPairCache* cache, TBoxBoxSat& s);

} // namespace qor::phy::col::detail
