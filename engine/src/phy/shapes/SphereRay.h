#pragma once
// Sphere arithmetic shared by the sphere and capsule shapes.

#include "numeric/vector.h"
#include "phy/shapes/IShape.h"

namespace qor::phy::shape_detail {

// 1 / sqrt(x) by the bit-level estimate and two Newton steps.
float FastInvSqrt(float x);
// A sphere whose centre is d away from the nearest point of a core, with
// `reach` the sum of the radii: counts and pushes when d is shorter than
// reach (strictly). Coincident points count with no push.
bool ProjectOnPoint(const GVec3<float>& d, float reach, col::TProjectionData& out);
// The ray o + t v, t in [0, maxT], against the sphere (s, R): the entry t
// (0 when the origin is inside) and the outward normal there.
bool RaySphere(const GVec3<float>& s, float R, const GVec3<float>& o, const GVec3<float>& v, float maxT, float& t,
               GVec3<float>& normal);

} // namespace qor::phy::shape_detail
