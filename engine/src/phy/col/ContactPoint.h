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

} // namespace qor::phy::col::detail
