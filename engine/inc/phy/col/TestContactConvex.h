#pragma once
// Contacts of a convex triangle mesh (a pose and a descriptor with convex
// data) with spheres, capsules, boxes, planes, one face, and a second
// convex mesh. Work happens in the mesh's frame so the descriptor is read
// in place. In every test the first shape named is A: normals point from B
// towards A and each point has mPointB = mPointA + mDepth * mNormal.
//
// The pair cache, when given, keeps what separated the pair last (a plane
// for spheres, a separating-face witness for boxes and capsules, a face or
// edge pair for two meshes) and is tried first next time. A descriptor
// without faces never touches anything.

#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "phy/col/ContactManifold.h"

namespace qor::phy {
class CTriMesh_Descriptor;
}

namespace qor::phy::col {

// out = inverse(A) * B for rigid poses: B's pose in A's frame.
void Mul_InvMat3x4_Mat3x4(GMat3x4<float>& out, const GMat3x4<float>& A, const GMat3x4<float>& B);

// Centre c in the mesh's frame. With the centre behind every face plane:
// true, the face of least penetration and its depth. Otherwise false with
// the separating face (depth below 0) or the front face of least depth.
[[nodiscard]] bool ComputeMinDepthFaceLocalSphereVsConvexTriMesh(const GVec3<float>& c, float r,
                                                                 const CTriMesh_Descriptor& D, unsigned& face,
                                                                 float& depth);

[[nodiscard]] bool ContactSphereVsConvexTriMesh(const GVec3<float>& c, float r, const GMat3x4<float>& M,
                                                const CTriMesh_Descriptor& D, TContactManifold& m, TPairCache* cache);
[[nodiscard]] bool ContactConvexTriMeshVsHalfspace(const GMat3x4<float>& M, const CTriMesh_Descriptor& D,
                                                   const GVec3<float>& n, float d, TContactManifold& m);
// Two-sided: pushed out on the side of the mesh's centre of mass.
[[nodiscard]] bool ContactConvexTriMeshVsPlane(const GMat3x4<float>& M, const CTriMesh_Descriptor& D,
                                               const GVec3<float>& n, float d, TContactManifold& m);
// The mesh (A) against a polygon of at most 3 points in the plane (n, d)
// of another body (B); appends points, leaves the header alone.
void AddContactConvexTriMeshVsFace(const GMat3x4<float>& M, const CTriMesh_Descriptor& D, const GVec3<float>* poly,
                                   unsigned k, const GVec3<float>& n, float d, TContactManifold& m);
[[nodiscard]] bool ContactBoxVsConvexTriMesh(const GMat3x4<float>& box, const GVec3<float>& h, const GMat3x4<float>& M,
                                             const CTriMesh_Descriptor& D, TContactManifold& m, TPairCache* cache);
[[nodiscard]] bool ContactCapsuleVsConvexTriMesh(const GVec3<float>& c, const GVec3<float>& a, float r, float L,
                                                 const GMat3x4<float>& M, const CTriMesh_Descriptor& D,
                                                 TContactManifold& m, TPairCache* cache);
[[nodiscard]] bool ContactConvexTriMeshVsConvexTriMesh(const GMat3x4<float>& MA, const CTriMesh_Descriptor& A,
                                                       const GMat3x4<float>& MB, const CTriMesh_Descriptor& B,
                                                       TContactManifold& m, TPairCache* cache);

namespace detail {
// The same answer by the plain search: every vertex projected on every axis
// and every edge pair tried; kept as the reference the faster search is
// checked against.
[[nodiscard]] bool ContactConvexTriMeshVsConvexTriMesh_Exhaustive(const GMat3x4<float>& MA,
                                                                  const CTriMesh_Descriptor& A,
                                                                  const GMat3x4<float>& MB,
                                                                  const CTriMesh_Descriptor& B, TContactManifold& m,
                                                                  TPairCache* cache);
// The same search with each mesh's hull data built for the query rather
// than taken from its descriptor: the reference for the kept data.
[[nodiscard]] bool ContactConvexTriMeshVsConvexTriMesh_Fresh(const GMat3x4<float>& MA, const CTriMesh_Descriptor& A,
                                                             const GMat3x4<float>& MB, const CTriMesh_Descriptor& B,
                                                             TContactManifold& m, TPairCache* cache);
} // namespace detail

} // namespace qor::phy::col
