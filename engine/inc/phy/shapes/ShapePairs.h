#pragma once
// The shape-pair functions behind the pair table: one overlap and one
// contact function per unordered pair of shape classes, the earlier class
// of sphere, capsule, box, convex mesh first and planes and ground meshes
// always second. Each unpacks the shapes' parameters from their poses and
// asks the collision kit. Shape a is A in the manifold's sense: the normal
// points from b towards a.
//
// The ground-mesh functions reuse scratch lists of their thread (each thread
// its own).

#include "numeric/matrix.h"
#include "phy/col/ContactManifold.h"
#include "phy/shapes/MeshShapes.h"
#include "phy/shapes/PrimitiveShapes.h"

namespace qor::phy {

using TShapePose = GMat3x4<float>;

#define QOR_PHY_PAIR(A, B)                                                                                             \
    [[nodiscard]] bool Overlap(const A* a, const TShapePose& pa, const B* b, const TShapePose& pb,                     \
                               col::TPairCache* cache);                                                                \
    [[nodiscard]] bool Contact(const A* a, const TShapePose& pa, const B* b, const TShapePose& pb,                     \
                               col::TContactManifold& m, col::TPairCache* cache);

QOR_PHY_PAIR(TShapeSphere, TShapeSphere)
QOR_PHY_PAIR(TShapeSphere, TShapeCapsule)
QOR_PHY_PAIR(TShapeSphere, TShapeBox)
QOR_PHY_PAIR(TShapeSphere, TShapeConvexTriMesh)
QOR_PHY_PAIR(TShapeSphere, TShapePlane)
QOR_PHY_PAIR(TShapeSphere, TShapeGroundTriMesh)
QOR_PHY_PAIR(TShapeCapsule, TShapeCapsule)
QOR_PHY_PAIR(TShapeCapsule, TShapeBox)
QOR_PHY_PAIR(TShapeCapsule, TShapeConvexTriMesh)
QOR_PHY_PAIR(TShapeCapsule, TShapePlane)
QOR_PHY_PAIR(TShapeCapsule, TShapeGroundTriMesh)
QOR_PHY_PAIR(TShapeBox, TShapeBox)
QOR_PHY_PAIR(TShapeBox, TShapeConvexTriMesh)
QOR_PHY_PAIR(TShapeBox, TShapePlane)
QOR_PHY_PAIR(TShapeBox, TShapeGroundTriMesh)
QOR_PHY_PAIR(TShapeConvexTriMesh, TShapeConvexTriMesh)
QOR_PHY_PAIR(TShapeConvexTriMesh, TShapePlane)
QOR_PHY_PAIR(TShapeConvexTriMesh, TShapeGroundTriMesh)

#undef QOR_PHY_PAIR

// Contacts and overlap against faces the caller picked from a ground mesh
// (the ground pose is ignored: its vertices are world positions).
#define QOR_PHY_SUBMESH(A)                                                                                             \
    [[nodiscard]] bool ContactSubMesh(const A* a, const TShapePose& pa, const TShapeGroundTriMesh* ground,             \
                                      const TShapePose& pg, const unsigned short* faces, unsigned count,               \
                                      col::TContactManifold& m, col::TPairCache* cache);                               \
    [[nodiscard]] bool OverlapSubMesh(const A* a, const TShapePose& pa, const TShapeGroundTriMesh* ground,             \
                                      const TShapePose& pg, const unsigned short* faces, unsigned count);

QOR_PHY_SUBMESH(TShapeSphere)
QOR_PHY_SUBMESH(TShapeCapsule)
QOR_PHY_SUBMESH(TShapeBox)
QOR_PHY_SUBMESH(TShapeConvexTriMesh)

#undef QOR_PHY_SUBMESH

// Contacts of any primitive or convex shape against listed ground faces,
// built from one witness per touching face: features a face or an edge
// already covers are dropped, boxes and convex meshes merge face witnesses
// across convex ridges, and points closer than a tenth of the shape's outer
// radius to an earlier one count once. The normal is the points' mean
// normal and the depth their mean depth; normals that cancel give false.
[[nodiscard]] bool ContactSubMesh_Generic(const IShape* a, const TShapePose& pa, const TShapeGroundTriMesh* ground,
                                          const TShapePose& pg, const unsigned short* faces, unsigned count,
                                          col::TContactManifold& m, col::TPairCache* cache);

// The shapes' TestVsTriMesh: listed faces or the tree's candidates,
// contacts when a manifold is given, overlap otherwise.
template <class A>
bool ForwardVsTriMesh(const A* a, const TShapePose& pa, const TShapeGroundTriMesh* g, const TShapePose& pg,
                      const unsigned short* faces, unsigned count, col::TPairCache* overlapCache,
                      col::TContactManifold* m, col::TPairCache* contactCache)
{
    if (!g || !g->mDescriptor) return false;
    if (faces)
        return m ? ContactSubMesh(a, pa, g, pg, faces, count, *m, contactCache)
                 : OverlapSubMesh(a, pa, g, pg, faces, count);
    return m ? Contact(a, pa, g, pg, *m, contactCache) : Overlap(a, pa, g, pg, overlapCache);
}

} // namespace qor::phy
