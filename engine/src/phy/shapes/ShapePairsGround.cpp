// Shapes against ground meshes: the triangle tree picks the candidate faces,
// then the face loop builds contacts or the triangle tests answer overlap.

#include "dtl/vector.h"
#include "phy/col/ColVec.h"
#include "phy/col/TestOverlap.h"
#include "phy/col/TestOverlapConvex.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/shapes/ShapePairs.h"

namespace qor::phy {

using col::TContactManifold;
using col::TPairCache;
using col::vec::Axis;
using col::vec::V3;

namespace {

// Reused by every ground query of a thread so a step allocates nothing once
// grown; each thread has its own.
dtl::vector<unsigned short>& Candidates()
{
    // One buffer serves all four Query overloads on a thread. A list they return is valid only
    // until the next Query on that thread, so it must be used up before another ground query
    // starts.
    thread_local dtl::vector<unsigned short> sTmpVecFaceIdx;
    (void)sTmpVecFaceIdx.resize(0); // keeps the capacity
    return sTmpVecFaceIdx;
}

// Returns the candidate list, or null if the tree reports no hit or the list is empty, so callers
// need a single pointer test. The shape's pose is used as it is, which means it must be in the
// frame of the ground's vertices.
const dtl::vector<unsigned short>* Query(const TShapeSphere* s, const TShapePose& p, const CTriMesh_Descriptor& D)
{
    auto& out = Candidates();
    return D.mTree.HitSph(Axis(p, 3), s->mRadius, &out) && !out.empty() ? &out : nullptr;
}
// The tree takes the segment's centre, axis, radius and length, the same capsule values that
// FaceOverlap uses.
const dtl::vector<unsigned short>* Query(const TShapeCapsule* s, const TShapePose& p, const CTriMesh_Descriptor& D)
{
    auto& out = Candidates();
    return D.mTree.HitCap(Axis(p, 3), Axis(p, 1), s->mRadius, s->mHeight, &out) && !out.empty() ? &out : nullptr;
}
// The oriented box goes to the tree as it is, with no enclosing sphere in between.
const dtl::vector<unsigned short>* Query(const TShapeBox* s, const TShapePose& p, const CTriMesh_Descriptor& D)
{
    auto& out = Candidates();
    return D.mTree.HitBox(p, s->mHalfSizes, &out) && !out.empty() ? &out : nullptr;
}
const dtl::vector<unsigned short>* Query(const TShapeConvexTriMesh* s, const TShapePose& p,
                                         const CTriMesh_Descriptor& D)
{
    auto& out = Candidates();
    // The convex mesh is looked up by a sphere around its centre of mass in world space. A sphere
    // fits a long or flat mesh loosely, so the list can hold faces the mesh does not touch; the
    // tests per face sort those out.
    const V3 c = col::vec::ToWorld(p, s->ComputeLocalCoM());
    return D.mTree.HitSph(c, s->mOuterRadius, &out) && !out.empty() ? &out : nullptr;
}

// The exact test behind the tree's rough answer. Corners, normal and plane offset come straight
// from the descriptor, without any pose for the ground. The face index must be in range, which
// OverlapFaces checks before calling.
bool FaceOverlap(const TShapeSphere* s, const TShapePose& p, const CTriMesh_Descriptor& D, unsigned f)
{
    const TTriMeshFace& face = D.mFaces[f];
    return col::OverlapSphereVsTriangle(Axis(p, 3), s->mRadius, D.FaceCorner(f, 0), D.FaceCorner(f, 1),
                                        D.FaceCorner(f, 2), face.Normal(), face.mD);
}
// Overloads of this name let the templates below work for any of the four shapes; the shape's type
// selects the triangle test.
bool FaceOverlap(const TShapeCapsule* s, const TShapePose& p, const CTriMesh_Descriptor& D, unsigned f)
{
    const TTriMeshFace& face = D.mFaces[f];
    return col::OverlapCapsuleVsTriangle(Axis(p, 3), Axis(p, 1), s->mRadius, s->mHeight, D.FaceCorner(f, 0),
                                         D.FaceCorner(f, 1), D.FaceCorner(f, 2), face.Normal(), face.mD);
}
bool FaceOverlap(const TShapeBox* s, const TShapePose& p, const CTriMesh_Descriptor& D, unsigned f)
{
    const TTriMeshFace& face = D.mFaces[f];
    return col::OverlapBoxVsTriangle(p, s->mHalfSizes, D.FaceCorner(f, 0), D.FaceCorner(f, 1), D.FaceCorner(f, 2),
                                     face.Normal(), face.mD);
}
// The shape's own descriptor and the ground's are both in play here: s->mDescriptor is the moving
// mesh and D the ground.
bool FaceOverlap(const TShapeConvexTriMesh* s, const TShapePose& p, const CTriMesh_Descriptor& D, unsigned f)
{
    const TTriMeshFace& face = D.mFaces[f];
    return col::OverlapConvexTriMeshVsTriangle(p, *s->mDescriptor, D.FaceCorner(f, 0), D.FaceCorner(f, 1),
                                               D.FaceCorner(f, 2), face.Normal(), face.mD);
}

// Stops at the first face that overlaps, so the order of the list affects the cost but not the
// answer. Indices beyond the mesh's face count are skipped, which matters for lists handed in
// through OverlapSubMesh. An empty list gives false.
template <class A>
bool OverlapFaces(const A* a, const TShapePose& pa, const CTriMesh_Descriptor& D, const unsigned short* faces,
                  unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        if (faces[i] < D.mNumFaces && FaceOverlap(a, pa, D, faces[i])) return true;
    return false;
}

// Query and face tests run back to back, so the shared buffer is not refilled while its list is
// being read.
template <class A> bool GroundOverlap(const A* a, const TShapePose& pa, const TShapeGroundTriMesh* g)
{
    const auto* faces = Query(a, pa, *g->mDescriptor);
    return faces && OverlapFaces(a, pa, *g->mDescriptor, faces->data(), static_cast<unsigned>(faces->size()));
}

// Passes every candidate to ContactSubMesh_Generic, since a manifold may need points from several
// faces. If the query finds nothing, it returns false and leaves both manifold and cache
// untouched.
template <class A>
bool GroundContact(const A* a, const TShapePose& pa, const TShapeGroundTriMesh* g, const TShapePose& pg,
                   TContactManifold& m, TPairCache* cache)
{
    const auto* faces = Query(a, pa, *g->mDescriptor);
    return faces && ContactSubMesh_Generic(a, pa, g, pg, faces->data(), static_cast<unsigned>(faces->size()), m, cache);
}

} // namespace

// Writes four functions for one shape. Overlap and Contact look up their own faces in the tree;
// ContactSubMesh and OverlapSubMesh skip the lookup and use the caller's list. The overlap
// versions ignore the ground's pose, while the contact versions pass it on.
#define QOR_PHY_GROUND(A)                                                                                              \
    bool Overlap(const A* a, const TShapePose& pa, const TShapeGroundTriMesh* b, const TShapePose&, TPairCache*)       \
    {                                                                                                                  \
        return GroundOverlap(a, pa, b);                                                                                \
    }                                                                                                                  \
    bool Contact(const A* a, const TShapePose& pa, const TShapeGroundTriMesh* b, const TShapePose& pb,                 \
                 TContactManifold& m, TPairCache* cache)                                                               \
    {                                                                                                                  \
        return GroundContact(a, pa, b, pb, m, cache);                                                                  \
    }                                                                                                                  \
    bool ContactSubMesh(const A* a, const TShapePose& pa, const TShapeGroundTriMesh* g, const TShapePose& pg,          \
                        const unsigned short* faces, unsigned count, TContactManifold& m, TPairCache* cache)           \
    {                                                                                                                  \
        return ContactSubMesh_Generic(a, pa, g, pg, faces, count, m, cache);                                           \
    }                                                                                                                  \
    bool OverlapSubMesh(const A* a, const TShapePose& pa, const TShapeGroundTriMesh* g, const TShapePose&,             \
                        const unsigned short* faces, unsigned count)                                                   \
    {                                                                                                                  \
        return OverlapFaces(a, pa, *g->mDescriptor, faces, count);                                                     \
    }

// Each line needs a Query and a FaceOverlap overload for its shape above, so adding a shape starts
// with those two.
QOR_PHY_GROUND(TShapeSphere)
QOR_PHY_GROUND(TShapeCapsule)
QOR_PHY_GROUND(TShapeBox)
QOR_PHY_GROUND(TShapeConvexTriMesh)

#undef QOR_PHY_GROUND

} // namespace qor::phy
