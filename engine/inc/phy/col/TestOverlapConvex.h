#pragma once
// Whether a convex triangle mesh (a pose and a descriptor with convex data)
// overlaps a sphere, capsule, box, half-space, plane, triangle, a whole
// triangle mesh or a second convex mesh. The tests stop at the first axis
// or face that decides; the pair cache, when given, keeps what decided last
// and is tried first. A descriptor without faces overlaps nothing.

#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "phy/col/ContactManifold.h"

namespace qor::phy {
class CTriMesh_Descriptor;
}

namespace qor::phy::col {

[[nodiscard]] bool OverlapSphereVsConvexTriMesh(const GVec3<float>& c, float r, const GMat3x4<float>& M,
                                                const CTriMesh_Descriptor& D, TPairCache* cache);
[[nodiscard]] bool OverlapCapsuleVsConvexTriMesh(const GVec3<float>& c, const GVec3<float>& a, float r, float L,
                                                 const GMat3x4<float>& M, const CTriMesh_Descriptor& D,
                                                 TPairCache* cache);
[[nodiscard]] bool OverlapBoxVsConvexTriMesh(const GMat3x4<float>& box, const GVec3<float>& h, const GMat3x4<float>& M,
                                             const CTriMesh_Descriptor& D);
// Strictly below the plane: a vertex lying on it does not overlap.
[[nodiscard]] bool OverlapConvexTriMeshVsHalfspace(const GMat3x4<float>& M, const CTriMesh_Descriptor& D,
                                                   const GVec3<float>& n, float d);
// Two-sided: on both sides, or touching.
[[nodiscard]] bool OverlapConvexTriMeshVsPlane(const GMat3x4<float>& M, const CTriMesh_Descriptor& D,
                                               const GVec3<float>& n, float d);
[[nodiscard]] bool OverlapConvexTriMeshVsTriangle(const GMat3x4<float>& M, const CTriMesh_Descriptor& D,
                                                  const GVec3<float>& a, const GVec3<float>& b, const GVec3<float>& c,
                                                  const GVec3<float>& n, float d);
// Every face of T, whose vertices are taken as world positions.
[[nodiscard]] bool OverlapConvexTriMeshVsTriMesh(const GMat3x4<float>& M, const CTriMesh_Descriptor& D,
                                                 const CTriMesh_Descriptor& T);
[[nodiscard]] bool OverlapConvexTriMeshVsConvexTriMesh(const GMat3x4<float>& MA, const CTriMesh_Descriptor& A,
                                                       const GMat3x4<float>& MB, const CTriMesh_Descriptor& B,
                                                       TPairCache* cache);

} // namespace qor::phy::col
