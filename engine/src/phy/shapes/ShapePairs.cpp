/*
 * Connects pairs of concrete shapes to the collision routines. Overload resolution on the two
 * shape types picks the function: Overlap answers yes or no, and Contact also fills a manifold.
 * Each overload unpacks its shapes into plain values, such as centre, radius, half sizes or mesh
 * descriptor, and passes them on in the same order. Pairs run sphere, capsule, box, convex mesh,
 * plane, and exist here in that order only, so a caller holding them the other way round must swap
 * them. Pair caches are passed where the routine takes one and ignored otherwise.
 */
#include "phy/shapes/ShapePairs.h"

#include <cmath>

#include "phy/col/ColVec.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestContactConvex.h"
#include "phy/col/TestOverlap.h"
#include "phy/col/TestOverlapConvex.h"

namespace qor::phy {

using col::TContactManifold;
using col::TPairCache;
using col::vec::Axis;
using col::vec::V3;
using col::vec::operator-;

namespace {
// A capsule's segment lies on its local Y axis.
struct TCap {
    // The centre and the unit direction of the segment, read from the pose by Cap.
    V3 c, u;
    // The length covers the segment alone, without the caps.
    float r, L;
};
// Fills the fields by position, so their order in TCap must not change without changing this line
// too.
TCap Cap(const TShapeCapsule* s, const TShapePose& p) { return {Axis(p, 3), Axis(p, 1), s->mRadius, s->mHeight}; }
// A plane's normal is the local Z axis of its pose. The pose's position is not read by the plane
// pairs; the place of the plane comes from mOffset, with Dot(normal, point) + mOffset as the
// signed distance.
V3 PlaneNormal(const TShapePose& p) { return Axis(p, 2); }
} // namespace

// Sphere first.
bool Overlap(const TShapeSphere* a, const TShapePose& pa, const TShapeSphere* b, const TShapePose& pb, TPairCache*)
{
    const float r = a->mRadius + b->mRadius;
    return col::vec::LengthSq(Axis(pa, 3) - Axis(pb, 3)) < r * r;
}
// Both spheres are reduced to centre and radius, so their rotation has no effect.
bool Contact(const TShapeSphere* a, const TShapePose& pa, const TShapeSphere* b, const TShapePose& pb,
             TContactManifold& m, TPairCache*)
{
    return col::ContactSphereVsSphere(Axis(pa, 3), a->mRadius, Axis(pb, 3), b->mRadius, m);
}
// The capsule is unpacked once by Cap and then passed as centre, axis, radius and length, the
// argument order shared by all capsule routines here.
bool Overlap(const TShapeSphere* a, const TShapePose& pa, const TShapeCapsule* b, const TShapePose& pb, TPairCache*)
{
    const TCap cb = Cap(b, pb);
    return col::OverlapSphereVsCapsule(Axis(pa, 3), a->mRadius, cb.c, cb.u, cb.r, cb.L);
}
bool Contact(const TShapeSphere* a, const TShapePose& pa, const TShapeCapsule* b, const TShapePose& pb,
             TContactManifold& m, TPairCache*)
{
    const TCap cb = Cap(b, pb);
    return col::ContactSphereVsCapsule(Axis(pa, 3), a->mRadius, cb.c, cb.u, cb.r, cb.L, m);
}
// The box keeps its whole pose, since its rotation matters, while the sphere needs only a
// position. No cache is used for this test, although the contact version takes one.
bool Overlap(const TShapeSphere* a, const TShapePose& pa, const TShapeBox* b, const TShapePose& pb, TPairCache*)
{
    return col::OverlapSphereVsBox(Axis(pa, 3), a->mRadius, pb, b->mHalfSizes);
}
bool Contact(const TShapeSphere* a, const TShapePose& pa, const TShapeBox* b, const TShapePose& pb, TContactManifold& m,
             TPairCache* cache)
{
    return col::ContactSphereVsBox(Axis(pa, 3), a->mRadius, pb, b->mHalfSizes, m, cache);
}
// The descriptor is dereferenced without a test, so a convex mesh must have one before it reaches
// any pair function.
bool Overlap(const TShapeSphere* a, const TShapePose& pa, const TShapeConvexTriMesh* b, const TShapePose& pb,
             TPairCache* cache)
{
    return col::OverlapSphereVsConvexTriMesh(Axis(pa, 3), a->mRadius, pb, *b->mDescriptor, cache);
}
bool Contact(const TShapeSphere* a, const TShapePose& pa, const TShapeConvexTriMesh* b, const TShapePose& pb,
             TContactManifold& m, TPairCache* cache)
{
    return col::ContactSphereVsConvexTriMesh(Axis(pa, 3), a->mRadius, pb, *b->mDescriptor, m, cache);
}
// A half-space is solid behind its surface, while a plane is a thin sheet. For radius 1 and a
// centre 5 behind the surface, s is -5: the half-space overlaps and the plane does not. At s = 1
// the sphere just touches and both answers are false.
bool Overlap(const TShapeSphere* a, const TShapePose& pa, const TShapePlane* b, const TShapePose& pb, TPairCache*)
{
    const float s = col::vec::Dot(PlaneNormal(pb), Axis(pa, 3)) + b->mOffset;
    return b->mIsHalfSpace ? s - a->mRadius < 0.0f : a->mRadius > std::fabs(s);
}
// Chooses between the same two meanings as the overlap test, so both functions must read
// mIsHalfSpace alike.
bool Contact(const TShapeSphere* a, const TShapePose& pa, const TShapePlane* b, const TShapePose& pb,
             TContactManifold& m, TPairCache*)
{
    return b->mIsHalfSpace ? col::ContactSphereVsHalfspace(Axis(pa, 3), a->mRadius, PlaneNormal(pb), b->mOffset, m)
                           : col::ContactSphereVsPlane(Axis(pa, 3), a->mRadius, PlaneNormal(pb), b->mOffset, m);
}

// Capsule first.
bool Overlap(const TShapeCapsule* a, const TShapePose& pa, const TShapeCapsule* b, const TShapePose& pb, TPairCache*)
{
    const TCap ca = Cap(a, pa), cb = Cap(b, pb);
    return col::OverlapCapsuleVsCapsule(ca.c, ca.u, ca.r, ca.L, cb.c, cb.u, cb.r, cb.L);
}
bool Contact(const TShapeCapsule* a, const TShapePose& pa, const TShapeCapsule* b, const TShapePose& pb,
             TContactManifold& m, TPairCache*)
{
    const TCap ca = Cap(a, pa), cb = Cap(b, pb);
    return col::ContactCapsuleVsCapsule(ca.c, ca.u, ca.r, ca.L, cb.c, cb.u, cb.r, cb.L, m);
}
// Here the overlap test uses the cache as well as the contact one, so the caller should keep one
// per pair for it to be of use.
bool Overlap(const TShapeCapsule* a, const TShapePose& pa, const TShapeBox* b, const TShapePose& pb, TPairCache* cache)
{
    const TCap ca = Cap(a, pa);
    return col::OverlapCapsuleVsBox(ca.c, ca.u, ca.r, ca.L, pb, b->mHalfSizes, cache);
}
bool Contact(const TShapeCapsule* a, const TShapePose& pa, const TShapeBox* b, const TShapePose& pb,
             TContactManifold& m, TPairCache* cache)
{
    const TCap ca = Cap(a, pa);
    return col::ContactCapsuleVsBox(ca.c, ca.u, ca.r, ca.L, pb, b->mHalfSizes, m, cache);
}
// The capsule is given in world space, and the mesh as its pose plus the local descriptor; the
// routine is left to bring them together.
bool Overlap(const TShapeCapsule* a, const TShapePose& pa, const TShapeConvexTriMesh* b, const TShapePose& pb,
             TPairCache* cache)
{
    const TCap ca = Cap(a, pa);
    return col::OverlapCapsuleVsConvexTriMesh(ca.c, ca.u, ca.r, ca.L, pb, *b->mDescriptor, cache);
}
bool Contact(const TShapeCapsule* a, const TShapePose& pa, const TShapeConvexTriMesh* b, const TShapePose& pb,
             TContactManifold& m, TPairCache* cache)
{
    const TCap ca = Cap(a, pa);
    return col::ContactCapsuleVsConvexTriMesh(ca.c, ca.u, ca.r, ca.L, pb, *b->mDescriptor, m, cache);
}
// Solid half-space or thin plane is decided on each call from the shape's flag, so changing the
// flag takes effect at the next query.
bool Overlap(const TShapeCapsule* a, const TShapePose& pa, const TShapePlane* b, const TShapePose& pb, TPairCache*)
{
    const TCap ca = Cap(a, pa);
    return b->mIsHalfSpace ? col::OverlapCapsuleVsHalfspace(ca.c, ca.u, ca.r, ca.L, PlaneNormal(pb), b->mOffset)
                           : col::OverlapCapsuleVsPlane(ca.c, ca.u, ca.r, ca.L, PlaneNormal(pb), b->mOffset);
}
// The normal and offset must describe the same world plane as in the overlap test; both take them
// from PlaneNormal and mOffset.
bool Contact(const TShapeCapsule* a, const TShapePose& pa, const TShapePlane* b, const TShapePose& pb,
             TContactManifold& m, TPairCache*)
{
    const TCap ca = Cap(a, pa);
    return b->mIsHalfSpace ? col::ContactCapsuleVsHalfspace(ca.c, ca.u, ca.r, ca.L, PlaneNormal(pb), b->mOffset, m)
                           : col::ContactCapsuleVsPlane(ca.c, ca.u, ca.r, ca.L, PlaneNormal(pb), b->mOffset, m);
}

// Box first.
bool Overlap(const TShapeBox* a, const TShapePose& pa, const TShapeBox* b, const TShapePose& pb, TPairCache* cache)
{
    return col::OverlapBoxVsBox(pa, a->mHalfSizes, pb, b->mHalfSizes, cache);
}
bool Contact(const TShapeBox* a, const TShapePose& pa, const TShapeBox* b, const TShapePose& pb, TContactManifold& m,
             TPairCache* cache)
{
    return col::ContactBoxVsBox(pa, a->mHalfSizes, pb, b->mHalfSizes, m, cache);
}
// Unlike the contact version below, this test has no use for the cache and leaves it unchanged.
bool Overlap(const TShapeBox* a, const TShapePose& pa, const TShapeConvexTriMesh* b, const TShapePose& pb, TPairCache*)
{
    return col::OverlapBoxVsConvexTriMesh(pa, a->mHalfSizes, pb, *b->mDescriptor);
}
bool Contact(const TShapeBox* a, const TShapePose& pa, const TShapeConvexTriMesh* b, const TShapePose& pb,
             TContactManifold& m, TPairCache* cache)
{
    return col::ContactBoxVsConvexTriMesh(pa, a->mHalfSizes, pb, *b->mDescriptor, m, cache);
}
// The box keeps its pose and half sizes, while the plane is reduced to a world normal and an
// offset.
bool Overlap(const TShapeBox* a, const TShapePose& pa, const TShapePlane* b, const TShapePose& pb, TPairCache*)
{
    return b->mIsHalfSpace ? col::OverlapBoxVsHalfspace(pa, a->mHalfSizes, PlaneNormal(pb), b->mOffset)
                           : col::OverlapBoxVsPlane(pa, a->mHalfSizes, PlaneNormal(pb), b->mOffset);
}
bool Contact(const TShapeBox* a, const TShapePose& pa, const TShapePlane* b, const TShapePose& pb, TContactManifold& m,
             TPairCache*)
{
    return b->mIsHalfSpace ? col::ContactBoxVsHalfspace(pa, a->mHalfSizes, PlaneNormal(pb), b->mOffset, m)
                           : col::ContactBoxVsPlane(pa, a->mHalfSizes, PlaneNormal(pb), b->mOffset, m);
}

// Convex mesh first.
bool Overlap(const TShapeConvexTriMesh* a, const TShapePose& pa, const TShapeConvexTriMesh* b, const TShapePose& pb,
             TPairCache* cache)
{
    return col::OverlapConvexTriMeshVsConvexTriMesh(pa, *a->mDescriptor, pb, *b->mDescriptor, cache);
}
bool Contact(const TShapeConvexTriMesh* a, const TShapePose& pa, const TShapeConvexTriMesh* b, const TShapePose& pb,
             TContactManifold& m, TPairCache* cache)
{
    return col::ContactConvexTriMeshVsConvexTriMesh(pa, *a->mDescriptor, pb, *b->mDescriptor, m, cache);
}
// No cache is used against planes, neither here nor for the other shapes.
bool Overlap(const TShapeConvexTriMesh* a, const TShapePose& pa, const TShapePlane* b, const TShapePose& pb,
             TPairCache*)
{
    return b->mIsHalfSpace ? col::OverlapConvexTriMeshVsHalfspace(pa, *a->mDescriptor, PlaneNormal(pb), b->mOffset)
                           : col::OverlapConvexTriMeshVsPlane(pa, *a->mDescriptor, PlaneNormal(pb), b->mOffset);
}
// The last pair in the order: a plane comes second in each of its pairs, so no overload here takes
// two planes.
bool Contact(const TShapeConvexTriMesh* a, const TShapePose& pa, const TShapePlane* b, const TShapePose& pb,
             TContactManifold& m, TPairCache*)
{
    return b->mIsHalfSpace ? col::ContactConvexTriMeshVsHalfspace(pa, *a->mDescriptor, PlaneNormal(pb), b->mOffset, m)
                           : col::ContactConvexTriMeshVsPlane(pa, *a->mDescriptor, PlaneNormal(pb), b->mOffset, m);
}

} // namespace qor::phy
