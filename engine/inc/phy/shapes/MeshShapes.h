#pragma once
// Shapes over a shared triangle-mesh descriptor, which must outlive them:
// a convex mesh in its own frame, placed by a pose, and a ground mesh whose
// vertices are in world coordinates (every pose given to it is ignored).

#include "phy/shapes/IShape.h"

namespace qor::phy {

class CMaterialManager;

struct TShapeConvexTriMesh : IShape {
    explicit TShapeConvexTriMesh(const CTriMesh_Descriptor* descriptor) : mDescriptor(descriptor)
    {
        TShapeConvexTriMesh::SetDirty();
    }

    EType GetType() const override { return eConvexTriMesh; }
    // Grows from the pose's position, so the box holds the local origin too.
    void ComputeAABB(const GMat3x4<float>& pose, col::GAABB<3u>& out) const override;
    void ComputeBoundingSphere(const GMat3x4<float>& pose, GVec3<float>& centre, float& radius) const override;
    float ComputeVolume() const override;
    GVec3<float> ComputeLocalCoM() const override;
    // The stored unit-density tensor scaled by mass / volume; a mesh
    // without volume gives the base's identity.
    GMat3x3<float> ComputeLocalInertia(float mass) const override;
    bool ProjectSphereSet(const GMat3x4<float>& pose, unsigned count, const GVec3<float>* centres, unsigned radiusCount,
                          const float* radii, col::TProjectionData* out) const override;
    // Thin rays walk the triangle tree and keep the nearer of this hit and
    // one already held; thick rays test the bounding sphere grown by the
    // ray's radius.
    bool TestRay(const GMat3x4<float>& pose, const GVec3<float>& origin, const GVec3<float>& dir, float maxT,
                 float rayRadius, col::TRayCollisionData& out) const override;
    bool TestVsTriMesh(const GMat3x4<float>& pose, const TShapeGroundTriMesh* mesh, const GMat3x4<float>& meshPose,
                       const unsigned short* faces, unsigned count, col::TPairCache* overlapCache,
                       col::TContactManifold* manifold, col::TPairCache* contactCache) const override;
    // Against one face of a ground mesh: a separating-axis test over the
    // ground face's normal, this mesh's faces and its non-flat edges
    // against the triangle's edges; the least penetration names the witness.
    bool ContactWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& ground, unsigned face,
                        col::TContactWitness& out) const override;
    void AddContactFromWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& ground,
                               const col::TContactWitness& witness, col::TContactManifold& m) const override;
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>& pose, int flags,
                   const GVec4<float>& colour) const override;
    void SetDirty() override;

    const CTriMesh_Descriptor* mDescriptor;
    // The material table whose debug colours the material drawing (flag
    // 0x4) shows; with none that drawing is skipped.
    const CMaterialManager* mDebugMaterials = nullptr;
};

struct TShapeGroundTriMesh : IShape {
    explicit TShapeGroundTriMesh(const CTriMesh_Descriptor* descriptor) : mDescriptor(descriptor)
    {
        TShapeGroundTriMesh::SetDirty();
    }

    EType GetType() const override { return eGroundTriMesh; }
    void ComputeAABB(const GMat3x4<float>& pose, col::GAABB<3u>& out) const override;
    void ComputeBoundingSphere(const GMat3x4<float>& pose, GVec3<float>& centre, float& radius) const override;
    bool ProjectSphereSet(const GMat3x4<float>& pose, unsigned count, const GVec3<float>* centres, unsigned radiusCount,
                          const float* radii, col::TProjectionData* out) const override;
    bool TestRay(const GMat3x4<float>& pose, const GVec3<float>& origin, const GVec3<float>& dir, float maxT,
                 float rayRadius, col::TRayCollisionData& out) const override;
    // Ground meshes never collide with each other.
    bool TestVsTriMesh(const GMat3x4<float>&, const TShapeGroundTriMesh*, const GMat3x4<float>&, const unsigned short*,
                       unsigned, col::TPairCache*, col::TContactManifold*, col::TPairCache*) const override
    {
        return false;
    }
    void DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>& pose, int flags,
                   const GVec4<float>& colour) const override;
    void SetDirty() override;

    // The nearest face hit within maxT, trying `face` (the last call's hit)
    // first; on a hit writes t, the point, the face's normal and the face.
    bool TestRayWithCache(const GVec3<float>& origin, const GVec3<float>& dir, float maxT, float& t,
                          GVec3<float>& point, GVec3<float>& normal, unsigned& face) const;

    const CTriMesh_Descriptor* mDescriptor;
    // As the convex mesh's.
    const CMaterialManager* mDebugMaterials = nullptr;
};

namespace shape_detail {
// The mesh drawing shared by both mesh shapes; `pose` null for world data,
// `materials` null to skip the material drawing.
void DrawMesh(vyn::dbg::IGuiDebugObj* debug, const CTriMesh_Descriptor& d, const GMat3x4<float>* pose, int flags,
              const GVec4<float>& colour, const CMaterialManager* materials);
} // namespace shape_detail

} // namespace qor::phy
