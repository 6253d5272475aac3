/*
 * Looks for an axis that separates two oriented boxes and otherwise leaves the projections and
 * overlaps in TBoxBoxSat for the caller. BoxBoxSat tries the axis remembered in the pair cache
 * before the full series and stops at the first gap. The axis it finds goes back into the cache as
 * a feature pair, ready for the next call.
 */
#include "BoxMath.h"

namespace qor::phy::col::detail {

using namespace vec;

bool CachedAxisSeparates(const TBoxBoxSat& s, const TPairCache& cache)
{
    auto radiusA = [&](const V3& L) {
        return s.mHa[0] * std::fabs(Dot(s.mA[0], L)) + s.mHa[1] * std::fabs(Dot(s.mA[1], L)) +
               s.mHa[2] * std::fabs(Dot(s.mA[2], L));
    };
    auto radiusB = [&](const V3& L) {
        return s.mHb[0] * std::fabs(Dot(s.mB[0], L)) + s.mHb[1] * std::fabs(Dot(s.mB[1], L)) +
               s.mHb[2] * std::fabs(Dot(s.mB[2], L));
    };
    const int i = cache.mFeatureA, j = cache.mFeatureB;
    if (i >= 0 && i < 3 && j >= 0 && j < 3) {
        const V3 L = Cross(s.mA[i], s.mB[j]);
        // L is not normalised, but both sides scale with its length. Parallel edges give L near
        // zero, where 0 > 0 reports no separation.
        return std::fabs(Dot(s.mT, L)) > radiusA(L) + radiusB(L);
    }
    if (i >= 0 && i < 3) return std::fabs(Dot(s.mT, s.mA[i])) > s.mHa[i] + radiusB(s.mA[i]);
    if (j >= 0 && j < 3) return std::fabs(Dot(s.mT, s.mB[j])) > radiusA(s.mB[j]) + s.mHb[j];
    return false;
}

bool BoxBoxSat(const GMat3x4<float>& boxA, const V3& hA, const GMat3x4<float>& boxB, const V3& hB, float pad,
               TPairCache* cache, TBoxBoxSat& s)
{
    for (int k = 0; k < 3; ++k) {
        s.mA[k] = Axis(boxA, k);
        s.mB[k] = Axis(boxB, k);
        s.mHa[k] = Comp(hA, k);
        s.mHb[k] = Comp(hB, k);
    }
    s.mT = Axis(boxB, 3) - Axis(boxA, 3);
    // Only the axes, extents and centre offset are set by now, so an early return leaves the
    // products and overlaps unwritten.
    if (cache && (cache->mFlags & 2) && CachedAxisSeparates(s, *cache)) return false;
    for (int i = 0; i < 3; ++i) {
        s.mt[i] = Dot(s.mT, s.mA[i]);
        s.mu[i] = Dot(s.mT, s.mB[i]);
        for (int j = 0; j < 3; ++j) {
            s.mR[i][j] = Dot(s.mA[i], s.mB[j]);
            s.mQ[i][j] = std::fabs(s.mR[i][j]) + pad;
        }
    }
    auto separatedBy = [&](int i, int j) {
        if (cache) {
            // Flag 2 marks the features as a separating axis, with -1 for the box that has no part
            // in it: (1, -1) is A's face axis 1, (0, 2) the cross product of A's axis 0 and B's
            // axis 2.
            cache->mFlags = 2;
            cache->mFeatureA = i;
            cache->mFeatureB = j;
        }
        return false;
    };
    const float* ha = s.mHa;
    const float* hb = s.mHb;
    for (int i = 0; i < 3; ++i) {
        // Overlap is both radii less the centre distance: aligned unit half extents with centres 3
        // apart give 1 + 1 - 3 = -1 without padding, so they are separated.
        s.mOA[i] = ha[i] + (hb[0] * s.mQ[i][0] + hb[1] * s.mQ[i][1] + hb[2] * s.mQ[i][2]) - std::fabs(s.mt[i]);
        if (s.mOA[i] < 0.0f) return separatedBy(i, -1);
    }
    for (int j = 0; j < 3; ++j) {
        s.mOB[j] = hb[j] + (ha[0] * s.mQ[0][j] + ha[1] * s.mQ[1][j] + ha[2] * s.mQ[2][j]) - std::fabs(s.mu[j]);
        if (s.mOB[j] < 0.0f) return separatedBy(-1, j);
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // In A's frame the cross product has only the components -R[i2][j] and R[i1][j], so no
            // vector is built. The overlap is scaled by that vector's length, unlike the face
            // overlaps.
            s.mOE[i][j] = ha[i1] * s.mQ[i2][j] + ha[i2] * s.mQ[i1][j] + hb[j1] * s.mQ[i][j2] + hb[j2] * s.mQ[i][j1] -
                          std::fabs(s.mt[i2] * s.mR[i1][j] - s.mt[i1] * s.mR[i2][j]);
            if (s.mOE[i][j] < 0.0f) return separatedBy(i, j);
        }
    }
    return true;
}

} // namespace qor::phy::col::detail
