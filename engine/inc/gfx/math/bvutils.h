#pragma once
// Intersection tests and geometry of the bounding primitives. Planes are
// GVec4 (nx, ny, nz, w), inside where n.p + w >= 0, except where a function
// says it takes the plane n.p = w. Stateless; only GetEdges allocates.

#include <cstdint>

#include "dtl/stride_iterator.h"
#include "dtl/vector.h"
#include "gfx/spatial/CSlabVol.h"
#include "gfx/spatial/SlabCorners.h"
#include "gfx/spatial/TAABB.h"
#include "gfx/spatial/TBoundingSphere.h"
#include "gfx/spatial/TFrustum.h"
#include "numeric/vecmath.h"

namespace qor::gfx::math {

// Squared distance from the sphere's centre to the box at most r^2.
bool TestIntersection(const TAABB& box, const TBoundingSphere<float>& s);
bool TestIntersection(const TBoundingSphere<float>& s, const TAABB& box);
bool TestIntersection(const TBoundingSphere<float>& a, const TBoundingSphere<float>& b);
// The boxes overlap on every axis (touching counts).
bool TestIntersection(const TAABB& a, const TAABB& b);
// No plane of [first, last) selected by bit i of mask has the box wholly
// outside. Conservative: a box near a frustum corner may pass.
bool TestIntersection(const TAABB& box, const GVec4<float>* first, const GVec4<float>* last, unsigned mask);
bool TestIntersection(const TAABB& box, const TFrustum& f);
bool TestIntersection(const TFrustum& f, const TAABB& box);
// n.c + w + r >= 0 for all six planes.
bool TestIntersection(const TBoundingSphere<float>& s, const TFrustum& f);
bool TestIntersection(const TFrustum& f, const TBoundingSphere<float>& s);
// Ray (dir taken as unit length) against a sphere; t = entry distance, or the
// exit distance when the origin is inside.
bool TestIntersection(const GVec3<float>& origin, const GVec3<float>& dir, const TBoundingSphere<float>& s, float& t);
// One-sided ray against the triangle p0 p1 p2 (only its front, whose normal
// (p1 - p0) x (p2 - p0) faces the ray); t is written whenever the ray meets
// the triangle's plane inside it, the result is t >= 0.
bool TestIntersection(const GVec3<float>& origin, const GVec3<float>& dir, const GVec3<float>& p0,
                      const GVec3<float>& p1, const GVec3<float>& p2, float& t);
// The whole line through origin along dir meets the intersection of the slabs
// (an empty range passes).
bool TestIntersection(const TSlab* first, const TSlab* last, const GVec3<float>& origin, const GVec3<float>& dir);
// p lies within every slab selected by bit l of mask (only the first 32 slabs
// can be selected).
bool IsInside(const TSlab* first, const TSlab* last, const GVec3<float>& p, unsigned mask);

// GetIntersection of three slabs: gfx/spatial/SlabCorners.h.
// The point with n.p = w on all three planes; false, writing nothing, when
// they are nearly dependent.
bool GetIntersection(const GVec4<float>& a, const GVec4<float>& b, const GVec4<float>& c, GVec3<float>& p);

// Writes at most `max` vertices of the slab volume to out (once per slab
// triple that produces them) and returns how many it wrote; a buffer too
// small for all of them gets the first `max`.
unsigned GetVertexs(const CSlabVol& v, GVec3<float>* out, unsigned max);
// Appends the volume's edges to out as endpoint pairs, each edge once (edges
// already in out count). False when out could not grow (out then holds the
// edges appended so far).
bool GetEdges(const CSlabVol& v, dtl::vector<GVec3<float>>& out);

// Three axis slabs bounding the spheres; any element type other than
// TBoundingSphere<float> gives three empty slabs [+FLT_MAX, -FLT_MAX].
CSlabVol ComputeBoundingVolume(const dtl::TBaseStrideIterator& spheres);
// Five slabs bounding the view volume of m (left, right, bottom, top, near
// reaching to the far corner).
CSlabVol ComputeBoundingVolume(const GMat4x4<float>& m);

// n! from a table of 0! to 12!; 0 beyond 12.
std::uint32_t Fac(unsigned n);

} // namespace qor::gfx::math
