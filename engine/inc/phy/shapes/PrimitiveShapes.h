/*
 * Holds the dimensions of four simple solids and answers the IShape queries about them: bounds,
 * ray hits, projection of sphere sets and contact with ground meshes. A shape stores no position,
 * so each spatial query takes the pose from its caller. Constructors store the sizes first and
 * call SetDirty last. For sphere, capsule and box, contact with a mesh face takes two steps:
 * ContactWitness describes the touch with one face, then AddContactFromWitness turns that witness
 * into manifold points.
 */
#pragma once
// The four primitive shapes: sphere and box centred on the local origin, a
// capsule whose segment lies on the local Y axis, and a plane whose normal
// is the pose's local Z axis.

#include "phy/shapes/IShape.h"

namespace qor::phy {

// The radius is kept twice, plain and squared, and both fields are public. They must change
// together: a radius of 0.5 goes with a square of 0.25, and writing mRadius alone leaves the old
// square behind.
struct TShapeSphere : IShape {
    // Both fields are set from the parameter, so neither depends on the order of the members. The
    // qualified SetDirty call states that this class's version runs, as an override in a further
    // derived class cannot be reached during construction.
    explicit TShapeSphere(float radius) : mRadius(radius), mRadiusSq(radius * radius) { TShapeSphere::SetDirty(); }
    void SetRadius(float radius);

    // CPairwiseTestDispatcher indexes its table with this value, so it decides which pair
    // functions receive the shape.
    EType GetType() const override { return eSphere; }
    void ComputeAABB(const GMat3x4<float>& pose, col::GAABB<3u>& out) const override;
    void ComputeBoundingSphere(const GMat3x4<float>& pose, GVec3<float>& centre, float& radius) const override;
    float ComputeVolume() const override;
    GMat3x3<float> ComputeLocalInertia(float mass) const override;
    bool ProjectSphereSet(const GMat3x4<float>& pose, unsigned count, const GVec3<float>* centres, unsigned radiusCount,
                          const float* radii, col::TProjectionData* out) const override;
    bool TestRay(const GMat3x4<float>& pose, const GVec3<float>& origin, const GVec3<float>& dir, float maxT,
                 float rayRadius, col::TRayCollisionData& out) const override;
    // Goes through ForwardVsTriMesh. A null `faces` takes the candidates from the mesh's tree, and
    // a null `manifold` asks for overlap only. `overlapCache` is used only when both are null,
    // `contactCache` only with a manifold. A null mesh, or one without a descriptor, gives false.
    bool TestVsTriMesh(const GMat3x4<float>& pose, const TShapeGroundTriMesh* mesh, const GMat3x4<float>& meshPose,
                       const unsigned short* faces, unsigned count, col::TPairCache* overlapCache,
                       col::TContactManifold* manifold, col::TPairCache* contactCache) const override;
    bool ContactWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh, unsigned face,
                        col::TContactWitness& out) const override;
    // Expects a witness that ContactWitness filled in for the same pose and mesh.
    void AddContactFromWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh,
                               const col::TContactWitness& witness, col::TContactManifold& m) const override;
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>& pose, int flags,
                   const GVec4<float>& colour) const override;
    void SetDirty() override;

    float mRadius;
    float mRadiusSq;
};

// The full length along Y is mHeight + 2 * mRadius: radius 0.5 and height 2 give 3. With height 0
// the segment shrinks to a point and the shape is a sphere.
struct TShapeCapsule : IShape {
    TShapeCapsule(float radius, float height) : mRadius(radius), mRadiusSq(radius * radius), mHeight(height)
    {
        TShapeCapsule::SetDirty();
    }
    // Also changes the overall length, because the caps lie outside mHeight: at height 2, going
    // from radius 0.5 to 1 lengthens the capsule from 3 to 4.
    void SetRadius(float radius);
    void SetHeight(float height);

    EType GetType() const override { return eCapsule; }
    void ComputeAABB(const GMat3x4<float>& pose, col::GAABB<3u>& out) const override;
    void ComputeBoundingSphere(const GMat3x4<float>& pose, GVec3<float>& centre, float& radius) const override;
    float ComputeVolume() const override;
    GMat3x3<float> ComputeLocalInertia(float mass) const override;
    bool ProjectSphereSet(const GMat3x4<float>& pose, unsigned count, const GVec3<float>* centres, unsigned radiusCount,
                          const float* radii, col::TProjectionData* out) const override;
    bool TestRay(const GMat3x4<float>& pose, const GVec3<float>& origin, const GVec3<float>& dir, float maxT,
                 float rayRadius, col::TRayCollisionData& out) const override;
    bool TestVsTriMesh(const GMat3x4<float>& pose, const TShapeGroundTriMesh* mesh, const GMat3x4<float>& meshPose,
                       const unsigned short* faces, unsigned count, col::TPairCache* overlapCache,
                       col::TContactManifold* manifold, col::TPairCache* contactCache) const override;
    bool ContactWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh, unsigned face,
                        col::TContactWitness& out) const override;
    void AddContactFromWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh,
                               const col::TContactWitness& witness, col::TContactManifold& m) const override;
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>& pose, int flags,
                   const GVec4<float>& colour) const override;
    void SetDirty() override;

    float mRadius;
    // Must stay equal to mRadius * mRadius, as in the sphere.
    float mRadiusSq;
    float mHeight; // the inner segment, caps not counted
};

struct TShapeBox : IShape {
    explicit TShapeBox(const GVec3<float>& halfSizes) : mHalfSizes(halfSizes) { TShapeBox::SetDirty(); }
    void SetHalfSizes(const GVec3<float>& halfSizes);
    // The eight world corners; corner i is negative along x when bit 2 of i
    // is set, along y for bit 1, along z for bit 0.
    void ComputeVertices(const GMat3x4<float>& pose, GVec3<float> out[8]) const;

    EType GetType() const override { return eBox; }
    void ComputeAABB(const GMat3x4<float>& pose, col::GAABB<3u>& out) const override;
    void ComputeBoundingSphere(const GMat3x4<float>& pose, GVec3<float>& centre, float& radius) const override;
    float ComputeVolume() const override;
    GMat3x3<float> ComputeLocalInertia(float mass) const override;
    bool ProjectSphereSet(const GMat3x4<float>& pose, unsigned count, const GVec3<float>* centres, unsigned radiusCount,
                          const float* radii, col::TProjectionData* out) const override;
    bool TestRay(const GMat3x4<float>& pose, const GVec3<float>& origin, const GVec3<float>& dir, float maxT,
                 float rayRadius, col::TRayCollisionData& out) const override;
    bool TestVsTriMesh(const GMat3x4<float>& pose, const TShapeGroundTriMesh* mesh, const GMat3x4<float>& meshPose,
                       const unsigned short* faces, unsigned count, col::TPairCache* overlapCache,
                       col::TContactManifold* manifold, col::TPairCache* contactCache) const override;
    bool ContactWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh, unsigned face,
                        col::TContactWitness& out) const override;
    void AddContactFromWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh,
                               const col::TContactWitness& witness, col::TContactManifold& m) const override;
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>& pose, int flags,
                   const GVec4<float>& colour) const override;
    void SetDirty() override;

    // Distances from the centre to the faces, not full edges: {1, 2, 3} is a box of 2 by 4 by 6.
    // Its corner 5 has bits 2 and 0 set, so before the pose it lies at (-1, 2, -3).
    GVec3<float> mHalfSizes;
};

// Volume, inertia and the two witness functions are not overridden here, so a plane gives the base
// class's answers for them.
struct TShapePlane : IShape {
    TShapePlane(float offset, bool halfSpace) : mOffset(offset), mIsHalfSpace(halfSpace) { TShapePlane::SetDirty(); }

    EType GetType() const override { return ePlane; }
    void ComputeAABB(const GMat3x4<float>& pose, col::GAABB<3u>& out) const override;
    void ComputeBoundingSphere(const GMat3x4<float>& pose, GVec3<float>& centre, float& radius) const override;
    bool ProjectSphereSet(const GMat3x4<float>& pose, unsigned count, const GVec3<float>* centres, unsigned radiusCount,
                          const float* radii, col::TProjectionData* out) const override;
    bool TestRay(const GMat3x4<float>& pose, const GVec3<float>& origin, const GVec3<float>& dir, float maxT,
                 float rayRadius, col::TRayCollisionData& out) const override;
    // Answers false without reading its arguments, so a manifold passed in stays as it was.
    bool TestVsTriMesh(const GMat3x4<float>&, const TShapeGroundTriMesh*, const GMat3x4<float>&, const unsigned short*,
                       unsigned, col::TPairCache*, col::TContactManifold*, col::TPairCache*) const override
    {
        return false;
    }
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>& pose, int flags,
                   const GVec4<float>& colour) const override;
    void SetDirty() override;

    // The surface lies where n.p equals -mOffset, so a larger offset moves it against the normal.
    // With n = (0, 0, 1) and offset -2, the point (0, 0, 5) is at distance 3 and (0, 0, 2) is on
    // the surface. The pose's position has no part in this formula.
    float mOffset;     // signed distance of p: n.p + mOffset, n the pose's column 2
    // A point at distance -3 is inside the solid of a half-space, but merely behind a two-sided
    // plane.
    bool mIsHalfSpace; // solid where the distance is 0 or less; else two-sided
};

} // namespace qor::phy
