#pragma once
// Contacts of spheres, capsules and boxes with the faces of a triangle mesh
// (a CTriMesh_Descriptor). The primitive is A, the mesh B: every normal
// points from the mesh towards the primitive. Mesh and primitive are given
// in one frame (ground meshes hold world coordinates).
//
// Two families:
// - the face-by-face protocol: a witness operation decides whether the
//   primitive touches one face and names which of its features touches
//   which mesh feature (TContactWitness); the caller reduces the witnesses
//   (duplicates across shared edges, or the best one) and the matching add
//   operation turns each kept witness into points. The convex flag is true
//   when a convex-mesh test is the caller, false for ground meshes;
// - sub-mesh tests: a list of candidate faces of a ground mesh in one call.
//
// The sub-mesh tests reuse scratch storage of their thread (each thread its
// own), so they allocate only while it grows.

#include <cstdint>

#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "phy/col/ContactManifold.h"

namespace qor::phy {
class CTriMesh_Descriptor;

// A mesh edge, named once: by the face of smaller index across it.
struct TEdgeID {
    std::uint16_t mFace;
    std::uint16_t mEdge;
};
} // namespace qor::phy

namespace qor::phy::col {

// The unit box [-1, 1]^3 as a convex polyhedron, for the box tests.
namespace box_as_convex {
extern const GVec3<float> sVecVertices[8];
extern const GVec3<float> sVecFaceNormal[6];   // face k < 3 is +axis k, k + 3 is -axis k
extern const std::uint32_t sVecFaceVID[6][4];  // counter-clockwise seen from outside
extern const std::uint32_t sVecEdgeVID[12][2]; // 0-3 along x, 4-7 along y, 8-11 along z
extern const GVec3<float> sVecEdgeDir[12];
extern const std::uint32_t sVecEdgeFID[12];
extern const std::uint32_t sVecFacesAroundVID[8][3];
extern const std::uint32_t sVecEdgesAroundVID[8][3];
} // namespace box_as_convex

// Corner i is the pose applied to (+-hx, +-hy, +-hz), x negative when bit 2
// of i is set, y when bit 1 is, z when bit 0 is.
void ComputeBoxVertices(const GMat3x4<float>& M, const GVec3<float>& h, GVec3<float> out[8]);

// One point of the sphere against the plane (n, d), whatever the side.
void AddContact_SphereVsHalfspace(const GVec3<float>& c, float r, const GVec3<float>& n, float d, TContactManifold& m);
// One closest-feature point of the sphere against a convex mesh vertex or
// edge, when the feature lies inside the sphere.
void AddContact_SphereVsConvexVertex(const GVec3<float>& c, float r, const CTriMesh_Descriptor& D, unsigned vertex,
                                     TContactManifold& m);
void AddContact_SphereVsConvexEdge(const GVec3<float>& c, float r, const CTriMesh_Descriptor& D, TEdgeID edge,
                                   TContactManifold& m);

[[nodiscard]] bool ContactWitness_CapsuleVsFace(const GVec3<float>& c, const GVec3<float>& a, float r, float L,
                                                const CTriMesh_Descriptor& D, unsigned face, bool convex,
                                                TContactWitness& w);
void AddContactFromWitness_CapsuleVsFace(const GVec3<float>& c, const GVec3<float>& a, float r, float L,
                                         const CTriMesh_Descriptor& D, const TContactWitness& w, TContactManifold& m);
[[nodiscard]] bool ContactWitness_BoxVsFace(const GMat3x4<float>& M, const GVec3<float>& h,
                                            const CTriMesh_Descriptor& D, unsigned face, bool convex,
                                            TContactWitness& w);
void AddContactFromWitness_BoxVsFace(const GMat3x4<float>& M, const GVec3<float>& h, const CTriMesh_Descriptor& D,
                                     const TContactWitness& w, TContactManifold& m);

// A face of another body (k corners, counter-clockwise about its outward
// normal nb, at most 4) against mesh face `face`: the mesh face clipped to
// the polygon's prism gives the points below the polygon's plane; when the
// two faces face each other, the polygon's corners under the mesh face are
// added too, pushed out along nb by at most `reach`.
void AddContactPolygonVsFace(const GVec3<float>* poly, unsigned k, const GVec3<float>& nb, float reach,
                             const CTriMesh_Descriptor& D, unsigned face, TContactManifold& m);

// Sub-mesh tests against the listed faces of a ground mesh. Each sets the
// manifold's count to 0 first and answers true only with at least one
// point, a unit normal (the mean of the point normals) and the mean depth;
// points whose normals cancel give false and an empty manifold.
[[nodiscard]] bool ContactSphereVsGlobalSubMesh(const GVec3<float>& c, float r, const CTriMesh_Descriptor& D,
                                                const std::uint16_t* faces, unsigned count, TContactManifold& m);
[[nodiscard]] bool ContactCapsuleVsGlobalSubMesh(const GVec3<float>& c, const GVec3<float>& a, float r, float L,
                                                 const CTriMesh_Descriptor& D, const std::uint16_t* faces,
                                                 unsigned count, TContactManifold& m);
[[nodiscard]] bool ContactBoxVsGlobalSubMesh(const GMat3x4<float>& M, const GVec3<float>& h,
                                             const CTriMesh_Descriptor& D, const std::uint16_t* faces, unsigned count,
                                             TContactManifold& m);

} // namespace qor::phy::col
