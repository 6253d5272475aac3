#pragma once
// Which edge pairs of two convex meshes can give a separating axis.

#include "phy/col/ColVec.h"

namespace qor::phy::col::detail {

// The arc of an edge on the unit sphere: the normals of its two faces and
// their cross product, second x first.
struct TArc {
    GVec3<float> mFirst, mSecond, mCross;
};

inline TArc MakeArc(const GVec3<float>& first, const GVec3<float>& second)
{
    return {first, second, vec::Cross(second, first)};
}

// An edge of A between faces of normals a and b, and an edge of B between
// faces of normals c and d (all in one frame), span a face of the Minkowski
// difference A - B only when the arcs a-b and (-c)-(-d) cross on the unit
// sphere. Only such pairs can separate the meshes or realise their
// penetration along an edge axis, so the others need no projection. `b` is
// the arc of B's negated normals (MakeArc(-c, -d)).
inline bool IsMinkowskiFace(const TArc& a, const TArc& b)
{
    using vec::Dot;
    const float cba = Dot(b.mFirst, a.mCross), dba = Dot(b.mSecond, a.mCross);
    if (!(cba * dba < 0.0f))
        return false;
    const float adc = Dot(a.mFirst, b.mCross), bdc = Dot(a.mSecond, b.mCross);
    return adc * bdc < 0.0f && cba * bdc > 0.0f;
}

// Arcs of B's non-flat edges in enumeration order, kept for the inner loop
// of an edge-pair scan; edges past the capacity are made on the fly.
struct TArcCache {
    static constexpr unsigned kCapacity = 256;
    TArc mArcs[kCapacity];
    bool mOpen[kCapacity];
    unsigned mCount = 0;
};

} // namespace qor::phy::col::detail
