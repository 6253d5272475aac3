/*
 * Implements the ground mesh, whose vertices are stored where they are used: the pose arguments
 * are ignored throughout. SetDirty derives the outer radius from the descriptor's box, and the
 * bounding sphere pairs it with the box's centre. Rays and sphere projection go through the
 * triangle tree first, which returns face indices into the descriptor. Apart from SetDirty and
 * DrawDebug, the methods need a descriptor to be set.
 */
#include <cmath>
#include <vector>

#include "dtl/vector.h"
#include "phy/col/ColVec.h"
#include "phy/col/TestContactTriMesh.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/shapes/MeshShapes.h"

namespace qor::phy {

using namespace col::vec;

namespace {
// Candidate faces of the sphere projection, reused from call to call; each
// thread has its own.
thread_local dtl::vector<unsigned short> sTSGTM_TmpVecFaceIdx;
} // namespace

void TShapeGroundTriMesh::SetDirty()
{
    mInnerRadius = 0.0f;
    mOuterRadius = 0.0f;
    if (!mDescriptor) return;
    const V3 h{(mDescriptor->mAabbMax[0] - mDescriptor->mAabbMin[0]) * 0.5f,
               (mDescriptor->mAabbMax[1] - mDescriptor->mAabbMin[1]) * 0.5f,
               (mDescriptor->mAabbMax[2] - mDescriptor->mAabbMin[2]) * 0.5f};
    // Half the box's diagonal: a box of 6 by 4 by 12 has half sizes 3, 2 and 6 and so a radius of
    // 7. The inner radius stays 0.
    mOuterRadius = Length(h);
}

void TShapeGroundTriMesh::ComputeAABB(const GMat3x4<float>&, col::GAABB<3u>& out) const
{
    const float* lo = mDescriptor->mAabbMin;
    const float* hi = mDescriptor->mAabbMax;
    out.mMin = {lo[0], lo[1], lo[2]};
    out.mMax = {hi[0], hi[1], hi[2]};
}

void TShapeGroundTriMesh::ComputeBoundingSphere(const GMat3x4<float>&, V3& centre, float& radius) const
{
    const float* lo = mDescriptor->mAabbMin;
    const float* hi = mDescriptor->mAabbMax;
    centre = V3{lo[0] + hi[0], lo[1] + hi[1], lo[2] + hi[2]} * 0.5f;
    radius = mOuterRadius;
}

// Makes one tree query with a box around all the spheres, then tests each sphere against that
// shared face list. Results are added to out, so its entries must be set beforehand; with no
// candidates they stay untouched.
bool TShapeGroundTriMesh::ProjectSphereSet(const GMat3x4<float>&, unsigned count, const V3* centres,
                                           unsigned radiusCount, const float* radii, col::TProjectionData* out) const
{
    if (count == 0 || !mDescriptor->mIsValid) return false;
    // With a count of one or less, the first radius serves all spheres, so radii must hold at
    // least one value.
    auto radius = [&](unsigned i) { return radiusCount > 1 ? radii[i] : radii[0]; };
    V3 lo = centres[0] - V3{radius(0), radius(0), radius(0)}, hi = centres[0] + V3{radius(0), radius(0), radius(0)};
    for (unsigned i = 1; i < count; ++i) {
        const float r = radius(i);
        for (int k = 0; k < 3; ++k) {
            SetComp(lo, k, std::fmin(Comp(lo, k), Comp(centres[i], k) - r));
            SetComp(hi, k, std::fmax(Comp(hi, k), Comp(centres[i], k) + r));
        }
    }
    GMat3x4<float> box{};
    // An unrotated box pose: spheres spanning (0, 0, 0) to (4, 2, 2) give centre (2, 1, 1) and
    // half sizes (2, 1, 1).
    box(0, 0) = box(1, 1) = box(2, 2) = 1.0f;
    const V3 c = (lo + hi) * 0.5f;
    box(0, 3) = c.x;
    box(1, 3) = c.y;
    box(2, 3) = c.z;
    // The list still holds faces from this thread's previous call.
    sTSGTM_TmpVecFaceIdx.clear();
    (void)mDescriptor->mTree.HitBox(box, (hi - lo) * 0.5f, &sTSGTM_TmpVecFaceIdx);
    if (sTSGTM_TmpVecFaceIdx.size() == 0) return false;
    bool any = false;
    for (unsigned i = 0; i < count; ++i) {
        col::TContactManifold m;
        m.mNumPoints = 0;
        if (col::ContactSphereVsGlobalSubMesh(centres[i], radius(i), *mDescriptor, sTSGTM_TmpVecFaceIdx.data(),
                                              sTSGTM_TmpVecFaceIdx.size(), m)) {
            ++out[i].mCount;
            out[i].mDisplacement = out[i].mDisplacement + m.mNormal * m.mDepth;
            any = true;
        }
    }
    return any;
}

// The ray's radius is ignored, so a thick ray is tested as a line. On a miss, the hit count and
// time in out are reset to zero.
bool TShapeGroundTriMesh::TestRay(const GMat3x4<float>&, const V3& origin, const V3& dir, float maxT, float,
                                  col::TRayCollisionData& out) const
{
    float t = maxT;
    const int face = mDescriptor->mTree.HitRay(col::Ray3f{origin, dir, 0.0f, maxT}, -1, t);
    if (face < 0) {
        out.mNumHits = 0;
        out.mT = 0.0f;
        return false;
    }
    out.mNumHits = 1;
    out.mT = t;
    out.mNormal = mDescriptor->mFaces[face].Normal();
    return true;
}

// On entry face may name the triangle hit last time, which the tree gets as a hint; an index out
// of range means no hint. On a hit it receives the new face, ready for the next call. On a miss no
// output changes, which is why the time is kept in a local first.
bool TShapeGroundTriMesh::TestRayWithCache(const V3& origin, const V3& dir, float maxT, float& t, V3& point, V3& normal,
                                           unsigned& face) const
{
    float hitT = maxT;
    const int hint = face < mDescriptor->mNumFaces ? static_cast<int>(face) : -1;
    const int hit = mDescriptor->mTree.HitRay(col::Ray3f{origin, dir, 0.0f, maxT}, hint, hitT);
    if (hit < 0) return false;
    face = static_cast<unsigned>(hit);
    t = hitT;
    point = origin + hitT * dir;
    normal = mDescriptor->mFaces[hit].Normal();
    return true;
}

void TShapeGroundTriMesh::DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>&, int flags,
                                    const GVec4<float>& colour) const
{
    // A null pose is passed because the vertices need no transform.
    if (debug && mDescriptor) shape_detail::DrawMesh(debug, *mDescriptor, nullptr, flags, colour, mDebugMaterials);
}

} // namespace qor::phy
