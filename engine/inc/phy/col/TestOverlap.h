#pragma once
// Yes-or-no overlap tests between primitives, cheaper than the contact tests
// and filling nothing. Geometry as in TestContact.h; an axis-aligned box is a
// centre and half-extents; a triangle is three vertices with its unit normal
// n and offset d (the plane n.p + d = 0 through it).
//
// Whether touching counts differs per test and is part of each contract:
// point-box, AABB-AABB, box-plane and the triangle tests count it (<=); the
// sphere, capsule and half-space tests do not (<). A capsule of length 0 is
// its sphere. Pure functions apart from the box-box cache write; no allocation.

#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "phy/col/ContactManifold.h"

namespace qor::phy::col {

[[nodiscard]] bool OverlapPointVsCapsule(const GVec3<float>& p, const GVec3<float>& c, const GVec3<float>& u,
                                         float radiusSq, float L);
[[nodiscard]] bool OverlapPointVsBox(const GVec3<float>& p, const GMat3x4<float>& box, const GVec3<float>& h);
// Exact for a rectangle (corners in order, right angles) only.
[[nodiscard]] bool OverlapPointVsRectangle(const GVec2<float>& p, const GVec2<float> corners[4]);
[[nodiscard]] bool OverlapAABBVsAABB(const GVec3<float>& cA, const GVec3<float>& hA, const GVec3<float>& cB,
                                     const GVec3<float>& hB);
[[nodiscard]] bool OverlapSphereVsAABB(const GVec3<float>& c, float r, const GVec3<float>& boxC, const GVec3<float>& h);
[[nodiscard]] bool OverlapSphereVsBox(const GVec3<float>& c, float r, const GMat3x4<float>& box, const GVec3<float>& h);
[[nodiscard]] bool OverlapSphereVsCapsule(const GVec3<float>& c, float r, const GVec3<float>& cC, const GVec3<float>& u,
                                          float rC, float L);
[[nodiscard]] bool OverlapSphereVsTriangle(const GVec3<float>& c, float r, const GVec3<float>& v0,
                                           const GVec3<float>& v1, const GVec3<float>& v2, const GVec3<float>& n,
                                           float d);
[[nodiscard]] bool OverlapCapsuleVsHalfspace(const GVec3<float>& c, const GVec3<float>& u, float r, float L,
                                             const GVec3<float>& n, float d);
[[nodiscard]] bool OverlapCapsuleVsPlane(const GVec3<float>& c, const GVec3<float>& u, float r, float L,
                                         const GVec3<float>& n, float d);
[[nodiscard]] bool OverlapCapsuleVsCapsule(const GVec3<float>& cA, const GVec3<float>& uA, float rA, float LA,
                                           const GVec3<float>& cB, const GVec3<float>& uB, float rB, float LB);
[[nodiscard]] bool OverlapCapsuleVsTriangle(const GVec3<float>& c, const GVec3<float>& u, float r, float L,
                                            const GVec3<float>& v0, const GVec3<float>& v1, const GVec3<float>& v2,
                                            const GVec3<float>& n, float d);
// The cache is accepted for symmetry with the contact test and not used.
[[nodiscard]] bool OverlapCapsuleVsBox(const GVec3<float>& c, const GVec3<float>& u, float r, float L,
                                       const GMat3x4<float>& box, const GVec3<float>& h, TPairCache* cache);
[[nodiscard]] bool OverlapBoxVsHalfspace(const GMat3x4<float>& box, const GVec3<float>& h, const GVec3<float>& n,
                                         float d);
[[nodiscard]] bool OverlapBoxVsPlane(const GMat3x4<float>& box, const GVec3<float>& h, const GVec3<float>& n, float d);
[[nodiscard]] bool OverlapBoxVsTriangle(const GMat3x4<float>& box, const GVec3<float>& h, const GVec3<float>& v0,
                                        const GVec3<float>& v1, const GVec3<float>& v2, const GVec3<float>& n, float d);
// The 12 box and edge axes only: the triangle's own normal is the caller's.
[[nodiscard]] bool OverlapTriangleVsCenteredAABB(const GVec3<float>& v0, const GVec3<float>& v1, const GVec3<float>& v2,
                                                 const GVec3<float>& h);
// Tries a separating axis kept in the cache first and stores a new one on
// separation; an overlap leaves the cache as it was.
[[nodiscard]] bool OverlapBoxVsBox(const GMat3x4<float>& boxA, const GVec3<float>& hA, const GMat3x4<float>& boxB,
                                   const GVec3<float>& hB, TPairCache* cache);

} // namespace qor::phy::col
