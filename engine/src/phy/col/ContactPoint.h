#pragma once
// Small builders shared by the contact tests of this folder.

#include "phy/col/ColVec.h"
#include "phy/col/ContactManifold.h"

namespace qor::phy::col::detail {

// Starts a manifold with normal n and depth, no points.
inline void Begin(TContactManifold& m, const GVec3<float>& n, float depth)
{
    m.mNormal = n;
    m.mDepth = depth;
    m.mNumPoints = 0;
}

inline void Add(TContactManifold& m, const GVec3<float>& a, const GVec3<float>& b, float depth)
{
    (void)m.AppendPoint(TContactPoint{a, b, m.mNormal, depth});
}

// A one-point manifold.
inline void Single(TContactManifold& m, const GVec3<float>& n, const GVec3<float>& a, const GVec3<float>& b,
                   float depth)
{
    Begin(m, n, depth);
    Add(m, a, b, depth);
}

// Appends a point while the manifold has room; a full one keeps what it has.
inline void AppendPoint(TContactManifold& m, const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& n,
                        float depth)
{
    if (m.mNumPoints < TContactManifold::kMaxPoints) m.mPoints[m.mNumPoints++] = TContactPoint{a, b, n, depth};
}

// The closing summary of the mesh tests: the manifold's normal is the mean
// of the point normals, normalised, and its depth the mean depth. Points
// whose normals cancel leave no direction to push along: the manifold is
// emptied and the answer is false, so a contact always has a point.
inline bool SummariseMeshPoints(TContactManifold& m)
{
    using namespace vec;
    V3 sum{0, 0, 0};
    float depth = 0.0f;
    for (unsigned i = 0; i < m.mNumPoints; ++i) {
        sum = sum + m.mPoints[i].mNormal;
        depth += m.mPoints[i].mDepth;
    }
    if (m.mNumPoints == 0 || !(LengthSq(sum) > 0.001f)) {
        m.mNormal = {0, 0, 0};
        m.mDepth = 0.0f;
        m.mNumPoints = 0;
        return false;
    }
    const float inv = 1.0f / static_cast<float>(m.mNumPoints);
    const V3 mean = sum * inv;
    m.mNormal = mean * (1.0f / Length(mean));
    m.mDepth = depth * inv;
    return true;
}

} // namespace qor::phy::col::detail
