/*
 * Implements the convex mesh shape on top of a shared mesh descriptor that holds vertices, faces,
 * volume, inertia and a face tree in the mesh's local frame. SetDirty copies the bounding radii
 * out of the descriptor. The queries either carry local data out to the world through the pose, as
 * the box does, or bring the query into the local frame, as the thin ray does. SetDirty and
 * DrawDebug accept a null descriptor, while the other methods that read it need one set.
 */
#include <cmath>

#include "phy/col/ColVec.h"
#include "phy/col/TestContactConvex.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/shapes/MeshShapes.h"
#include "phy/shapes/ShapePairs.h"
#include "phy/shapes/SphereRay.h"

namespace qor::phy {

using namespace col::vec;

void TShapeConvexTriMesh::SetDirty()
{
    mOuterRadius = mDescriptor ? mDescriptor->mOuterRadiusCCD : 0.0f;
    mInnerRadius = mDescriptor ? mDescriptor->mInnerRadiusCCD : 0.0f;
}

void TShapeConvexTriMesh::ComputeAABB(const GMat3x4<float>& pose, col::GAABB<3u>& out) const
{
    // Starting from the pose's position means the box also holds that point, even if the vertices
    // lie to one side of it.
    out.mMin = out.mMax = Axis(pose, 3);
    for (unsigned v = 0; v < mDescriptor->mNumVertices; ++v) {
        const V3 p = ToWorld(pose, mDescriptor->VertexPos(v));
        for (int k = 0; k < 3; ++k) {
            SetComp(out.mMin, k, std::fmin(Comp(out.mMin, k), Comp(p, k)));
            SetComp(out.mMax, k, std::fmax(Comp(out.mMax, k), Comp(p, k)));
        }
    }
}

void TShapeConvexTriMesh::ComputeBoundingSphere(const GMat3x4<float>& pose, V3& centre, float& radius) const
{
    centre = Axis(pose, 3);
    radius = mOuterRadius;
}

float TShapeConvexTriMesh::ComputeVolume() const { return mDescriptor->mVolume; }

V3 TShapeConvexTriMesh::ComputeLocalCoM() const
{
    return {mDescriptor->mLocalCoM[0], mDescriptor->mLocalCoM[1], mDescriptor->mLocalCoM[2]};
}

GMat3x3<float> TShapeConvexTriMesh::ComputeLocalInertia(float mass) const
{
    // Without a positive volume there is no density to scale by, so the base class supplies the
    // inertia.
    if (!(mDescriptor->mVolume > 0.0f)) return IShape::ComputeLocalInertia(mass);
    GMat3x3<float> out{};
    // The stored inertia is for density 1, so it is scaled by the real density: mass 10 in volume
    // 2 multiplies each entry by 5.
    const float k = mass / mDescriptor->mVolume;
    for (int i = 0; i < 9; ++i) out.m[i] = mDescriptor->mNormalizedLocalInertia[i] * k;
    return out;
}

// Runs a full sphere contact for each sphere and adds its normal times depth to that sphere's
// entry. Counts and displacements add up, so the caller must set them before the first shape is
// projected.
bool TShapeConvexTriMesh::ProjectSphereSet(const GMat3x4<float>& pose, unsigned count, const V3* centres,
                                           unsigned radiusCount, const float* radii, col::TProjectionData* out) const
{
    bool any = false;
    for (unsigned i = 0; i < count; ++i) {
        col::TContactManifold m;
        // The manifold is emptied for each sphere so that points from one cannot carry into the
        // next.
        m.mNumPoints = 0;
        if (col::ContactSphereVsConvexTriMesh(centres[i], radiusCount == 1 ? radii[0] : radii[i], pose, *mDescriptor, m,
                                              nullptr)) {
            ++out[i].mCount;
            out[i].mDisplacement = out[i].mDisplacement + m.mNormal * m.mDepth;
            any = true;
        }
    }
    return any;
}

bool TShapeConvexTriMesh::TestRay(const GMat3x4<float>& pose, const V3& origin, const V3& dir, float maxT,
                                  float rayRadius, col::TRayCollisionData& out) const
{
    if (rayRadius > 0.0f) {
        // A thick ray only asks whether it passes the bounding sphere,
        // grown by the ray's own radius.
        float t;
        V3 n;
        if (!shape_detail::RaySphere(Axis(pose, 3), mOuterRadius + rayRadius, origin, dir, maxT, t, n)) return false;
        return shape_detail::RecordHit(out, t, n);
    }
    float t = maxT;
    const int face =
        mDescriptor->mTree.HitRay(col::Ray3f{ToLocal(pose, origin), DirToLocal(pose, dir), 0.0f, maxT}, -1, t);
    if (face < 0) return false;
    return shape_detail::RecordHit(out, t, DirToWorld(pose, mDescriptor->mFaces[face].Normal()));
}

bool TShapeConvexTriMesh::TestVsTriMesh(const GMat3x4<float>& pose, const TShapeGroundTriMesh* mesh,
                                        const GMat3x4<float>& meshPose, const unsigned short* faces, unsigned count,
                                        col::TPairCache* overlapCache, col::TContactManifold* manifold,
                                        col::TPairCache* contactCache) const
{
    return ForwardVsTriMesh(this, pose, mesh, meshPose, faces, count, overlapCache, manifold, contactCache);
}

void TShapeConvexTriMesh::DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>& pose, int flags,
                                    const GVec4<float>& colour) const
{
    // Vertices are local, so the pose goes along for drawing.
    if (debug && mDescriptor) shape_detail::DrawMesh(debug, *mDescriptor, &pose, flags, colour, mDebugMaterials);
}

} // namespace qor::phy
