#pragma once
// The geometry of a collidable object in its own frame. A shape never
// stores where it is: every placed operation takes a pose (columns 0-2 the
// local axes in world space, column 3 the position), so one shape may serve
// several geoms.

#include "numeric/matrix.h"
#include "numeric/vector.h"
#include "phy/col/ContactManifold.h"
#include "phy/col/SimpleBV.h"

namespace qor {
class CPropTable;
namespace vyn::dbg {
class IGuiDebugObj;
}
} // namespace qor

namespace qor::phy {

class CTriMesh_Descriptor;
struct TShapeGroundTriMesh;

namespace col {

// Nearest hit of one or more ray tests sharing the record. The caller sets
// mNumHits to 0 first; mT and mNormal are read only once a hit is counted.
struct TRayCollisionData {
    unsigned mNumHits = 0;
    float mT = 0.0f; // hit point = origin + mT * direction
    GVec3<float> mNormal{0, 0, 0};
};

// Sum of the pushes that move one sphere out of the shapes it was projected
// against; the caller zeroes it and reads the sum (or the mean).
struct TProjectionData {
    unsigned mCount = 0;
    GVec3<float> mDisplacement{0, 0, 0};
};

} // namespace col

class IShape {
public:
    // Indexes the pair table; the cylinder has a slot but no class.
    enum EType {
        eSphere = 0,
        eCapsule = 1,
        eBox = 2,
        eCylinder = 3,
        eConvexTriMesh = 4,
        ePlane = 5,
        eGroundTriMesh = 6,
        eNumTypes = 7
    };

    IShape() = default;
    virtual ~IShape() = default;

    virtual EType GetType() const = 0;
    virtual void ComputeAABB(const GMat3x4<float>& pose, col::GAABB<3u>& out) const = 0;
    virtual void ComputeBoundingSphere(const GMat3x4<float>& pose, GVec3<float>& centre, float& radius) const = 0;
    virtual float ComputeVolume() const { return 0.0f; }
    virtual GVec3<float> ComputeLocalCoM() const { return {0, 0, 0}; }
    // Inertia about the centre of mass, local axes, for the given mass.
    virtual GMat3x3<float> ComputeLocalInertia(float mass) const;
    // Pushes each penetrating sphere out: its record counts the shape and
    // gains the push-out vector. radii[0] serves every sphere when
    // radiusCount is 1. True when at least one sphere penetrated.
    virtual bool ProjectSphereSet(const GMat3x4<float>& pose, unsigned count, const GVec3<float>* centres,
                                  unsigned radiusCount, const float* radii, col::TProjectionData* out) const = 0;
    // The ray origin + t * dir, 0 <= t <= maxT, swept by a sphere of radius
    // rayRadius. A hit is recorded when none was or when it is nearer; the
    // count goes up either way.
    virtual bool TestRay(const GMat3x4<float>& pose, const GVec3<float>& origin, const GVec3<float>& dir, float maxT,
                         float rayRadius, col::TRayCollisionData& out) const = 0;
    // Contact with the listed faces of a ground mesh.
    virtual bool TestVsTriMesh(const GMat3x4<float>& pose, const TShapeGroundTriMesh* mesh,
                               const GMat3x4<float>& meshPose, const unsigned short* faces, unsigned count,
                               col::TPairCache* overlapCache, col::TContactManifold* manifold,
                               col::TPairCache* contactCache) const = 0;
    // The face-by-face protocol against one mesh face, in the mesh's frame.
    virtual bool ContactWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh, unsigned face,
                                col::TContactWitness& out) const;
    virtual void AddContactFromWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh,
                                       const col::TContactWitness& witness, col::TContactManifold& m) const;
    // Hooks for tweakable parameters; no shape has any yet.
    virtual void Export(CPropTable&) const {}
    virtual void Sync(CPropTable&) {}
    // Flags: bit 0 the outline, bit 1 the filled surface, in `colour`.
    virtual void DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>& pose, int flags,
                           const GVec4<float>& colour) const = 0;
    // Recomputes the derived radii after a parameter change.
    virtual void SetDirty() = 0;

    float mOuterRadius = 0.0f; // bounds the shape about its bounding-sphere centre
    float mInnerRadius = 0.0f; // a sphere about the local origin wholly inside

protected:
    IShape(const IShape&) = default;
    IShape& operator=(const IShape&) = default;
};

namespace shape_detail {
// Records a hit at t by the shared rule.
bool RecordHit(col::TRayCollisionData& out, float t, const GVec3<float>& normal);
// The line and fill colours of a debug flag word.
void DebugColours(int flags, const GVec4<float>& colour, GVec4<float>& line, GVec4<float>& fill);
} // namespace shape_detail

} // namespace qor::phy
