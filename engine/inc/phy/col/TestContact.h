#pragma once
// Contact tests between primitive shapes given as raw geometry. Each returns
// true when the shapes touch and then fills the manifold m (normal from B to
// A, deepest depth, at least one point, each point's pointB = pointA +
// depth * normal); on false the manifold's content is undefined.
//
// A sphere is a centre and radius; a capsule a centre c, unit axis u, radius
// and full length L (segment c +- (L/2) u; L = 0 makes it a sphere); a box a
// pose (columns: unit axes, then centre) and half-extents; a half-space a
// unit normal n and offset d, solid where n.p + d < 0; a plane the same, but
// two-sided: its tests use the side holding the body's centre.
//
// Reentrant, no allocation.

#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "phy/col/ContactManifold.h"

namespace qor::phy::col {

using TPose = GMat3x4<float>;

[[nodiscard]] bool ContactSphereVsHalfspace(const GVec3<float>& c, float r, const GVec3<float>& n, float d,
                                            TContactManifold& m);
[[nodiscard]] bool ContactSphereVsPlane(const GVec3<float>& c, float r, const GVec3<float>& n, float d,
                                        TContactManifold& m);
// Coincident centres take the normal (0, 0, 1).
[[nodiscard]] bool ContactSphereVsSphere(const GVec3<float>& cA, float rA, const GVec3<float>& cB, float rB,
                                         TContactManifold& m);
// A centre on the capsule's axis is pushed out along a fixed perpendicular of
// the axis by the full depth r + rC.
[[nodiscard]] bool ContactSphereVsCapsule(const GVec3<float>& c, float r, const GVec3<float>& cC, const GVec3<float>& u,
                                          float rC, float L, TContactManifold& m);
// The cache, when given, keeps the plane that separated the pair last and
// rejects with it first.
[[nodiscard]] bool ContactSphereVsBox(const GVec3<float>& c, float r, const TPose& box, const GVec3<float>& h,
                                      TContactManifold& m, TPairCache* cache);

[[nodiscard]] bool ContactCapsuleVsHalfspace(const GVec3<float>& c, const GVec3<float>& u, float r, float L,
                                             const GVec3<float>& n, float d, TContactManifold& m);
[[nodiscard]] bool ContactCapsuleVsPlane(const GVec3<float>& c, const GVec3<float>& u, float r, float L,
                                         const GVec3<float>& n, float d, TContactManifold& m);
// Crossing axes take the normal along uA x uB (a fixed perpendicular of uA
// when the axes are parallel), turned towards A's centre.
[[nodiscard]] bool ContactCapsuleVsCapsule(const GVec3<float>& cA, const GVec3<float>& uA, float rA, float LA,
                                           const GVec3<float>& cB, const GVec3<float>& uB, float rB, float LB,
                                           TContactManifold& m);
[[nodiscard]] bool ContactCapsuleVsBox(const GVec3<float>& c, const GVec3<float>& u, float r, float L, const TPose& box,
                                       const GVec3<float>& h, TContactManifold& m, TPairCache* cache);

[[nodiscard]] bool ContactBoxVsHalfspace(const TPose& box, const GVec3<float>& h, const GVec3<float>& n, float d,
                                         TContactManifold& m);
[[nodiscard]] bool ContactBoxVsPlane(const TPose& box, const GVec3<float>& h, const GVec3<float>& n, float d,
                                     TContactManifold& m);
// The cache, when given, keeps the axis that separated the pair last.
[[nodiscard]] bool ContactBoxVsBox(const TPose& boxA, const GVec3<float>& hA, const TPose& boxB, const GVec3<float>& hB,
                                   TContactManifold& m, TPairCache* cache);
// Points of the incident box against the reference box's face on axis f, n
// the unit normal from the incident box towards the reference box. Writes
// mNormal and the points (at most 12), not mDepth; returns the point count.
unsigned ContactBoxFaceVsBox(const TPose& ref, const GVec3<float>& hRef, const TPose& inc, const GVec3<float>& hInc,
                             const GVec3<float>& n, int f, TContactManifold& m);

} // namespace qor::phy::col
