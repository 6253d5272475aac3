#pragma once
// Which edge pairs of two convex meshes can give a separating axis.

#include "phy/col/ColVec.h"

namespace qor::phy::col::detail {

// An edge of A between faces of normals a and b, and an edge of B between
// faces of normals c and d (all in one frame), span a face of the Minkowski
// difference A - B only when the arcs a-b and (-c)-(-d) cross on the unit
// sphere. Only such pairs can separate the meshes or realise their
// penetration along an edge axis, so the others need no projection.
inline bool IsMinkowskiFace(const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c,
                            const GVec3<float>& d)
{
    using namespace vec;
    const V3 nc = -c, nd = -d;
    const V3 bxa = Cross(b, a), dxc = Cross(nd, nc);
    const float cba = Dot(nc, bxa), dba = Dot(nd, bxa);
    const float adc = Dot(a, dxc), bdc = Dot(b, dxc);
    return cba * dba < 0.0f && adc * bdc < 0.0f && cba * bdc > 0.0f;
}

} // namespace qor::phy::col::detail
