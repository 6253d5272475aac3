/*
 * Implements the box shape from its three half sizes, centred on the translation of the pose. The
 * outer and inner radii are derived from the half sizes and kept, so they have to be refreshed
 * when those change. Bounds, volume, inertia and ray tests are worked out here, while sphere and
 * mesh contacts go to the col functions. For a mesh, ContactWitness describes the touch on one
 * face and AddContactFromWitness later turns that witness into points.
 */
#include <algorithm>
#include <cmath>

#include "phy/col/ColVec.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestContactTriMesh.h"
#include "phy/shapes/MeshShapes.h"
#include "phy/shapes/ShapePairs.h"
#include "phy/shapes/PrimitiveShapes.h"
#include "vyn/GuiDebug.h"

namespace qor::phy {

using namespace col::vec;

void TShapeBox::SetHalfSizes(const V3& halfSizes)
{
    mHalfSizes = halfSizes;
    SetDirty();
}

// Must run after any change to mHalfSizes. Half sizes 1, 2, 2 give an outer radius of 3, the
// distance to a corner, and an inner radius of 1, the distance to the nearest face.
void TShapeBox::SetDirty()
{
    mOuterRadius = Length(mHalfSizes);
    mInnerRadius = std::min({mHalfSizes.x, mHalfSizes.y, mHalfSizes.z});
}

void TShapeBox::ComputeVertices(const GMat3x4<float>& pose, V3 out[8]) const
{
    col::ComputeBoxVertices(pose, mHalfSizes, out);
}

void TShapeBox::ComputeAABB(const GMat3x4<float>& pose, col::GAABB<3u>& out) const
{
    const V3& h = mHalfSizes;
    V3 e;
    // Each world extent adds up the absolute share of the three box axes, which reaches the
    // furthest corner without computing all eight. A unit half-size box turned 45 degrees about z
    // gets 0.707 + 0.707 = 1.414 in x and y, and 1 in z.
    for (int i = 0; i < 3; ++i)
        SetComp(e, i, std::fabs(pose(i, 0)) * h.x + std::fabs(pose(i, 1)) * h.y + std::fabs(pose(i, 2)) * h.z);
    out.mMin = Axis(pose, 3) - e;
    out.mMax = Axis(pose, 3) + e;
}

void TShapeBox::ComputeBoundingSphere(const GMat3x4<float>& pose, V3& centre, float& radius) const
{
    centre = Axis(pose, 3);
    radius = mOuterRadius;
}

float TShapeBox::ComputeVolume() const { return 8.0f * mHalfSizes.x * mHalfSizes.y * mHalfSizes.z; }

GMat3x3<float> TShapeBox::ComputeLocalInertia(float mass) const
{
    // m (b^2 + c^2) / 12 with the full edge lengths b = 2 hy, c = 2 hz.
    const float x = 2.0f * mHalfSizes.x, y = 2.0f * mHalfSizes.y, z = 2.0f * mHalfSizes.z;
    // A cube with half sizes 1 and mass 12 has k = 1 and edges of 2, so each diagonal entry is 4 +
    // 4 = 8.
    const float k = mass / 12.0f;
    return GMat3x3<float>{{k * (y * y + z * z), 0, 0, 0, k * (z * z + x * x), 0, 0, 0, k * (x * x + y * y)}};
}

bool TShapeBox::ProjectSphereSet(const GMat3x4<float>& pose, unsigned count, const V3* centres, unsigned radiusCount,
                                 const float* radii, col::TProjectionData* out) const
{
    bool any = false;
    for (unsigned i = 0; i < count; ++i) {
        // A radiusCount of 1 means one radius shared by all the spheres; otherwise radii needs an
        // entry for each centre.
        const float rho = radiusCount == 1 ? radii[0] : radii[i];
        col::TContactManifold m;
        m.mNormal = {0, 0, 0};
        m.mDepth = 0.0f;
        m.mNumPoints = 0;
        if (col::ContactSphereVsBox(centres[i], rho, pose, mHalfSizes, m, nullptr)) {
            // The manifold's normal points from the box to the sphere.
            ++out[i].mCount;
            // Adds to what out already holds, so several shapes can push the same sphere. The
            // entries must be initialised before the first call.
            out[i].mDisplacement = out[i].mDisplacement + m.mNormal * m.mDepth;
            any = true;
        }
    }
    return any;
}

bool TShapeBox::TestRay(const GMat3x4<float>& pose, const V3& origin, const V3& dir, float maxT, float rayRadius,
                        col::TRayCollisionData& out) const
{
    // In box space the faces line up with the axes, so the ray can be clipped against one pair of
    // planes at a time. The interval from tIn to tOut is what remains inside.
    const V3 o = ToLocal(pose, origin), v = DirToLocal(pose, dir);
    float tIn = 0.0f, tOut = maxT;
    int k = 0;
    for (int i = 0; i < 3; ++i) {
        // Growing the box by the ray radius lets a thick ray be tested as a thin one.
        const float h = Comp(mHalfSizes, i) + rayRadius, oi = Comp(o, i), vi = Comp(v, i);
        // A ray almost parallel to these planes would divide by nearly 0. It either lies between
        // them and leaves the interval alone, or misses.
        if (std::fabs(vi) < 0.001f) {
            if (std::fabs(oi) > h) return false;
        } else {
            // With h = 1, oi = -5 and vi = 1, ta is 6 and tb is 4, so the ray enters at 4 and
            // leaves at 6.
            const float ta = (h - oi) / vi, tb = (-h - oi) / vi;
            const float nearT = std::fmin(ta, tb), farT = std::fmax(ta, tb);
            if (i == 0) {
                tIn = std::fmax(nearT, 0.0f);
                tOut = std::fmin(farT, maxT);
            } else {
                if (nearT > tIn) {
                    tIn = nearT;
                    // Remembers the axis entered last, whose face gives the hit normal.
                    k = i;
                }
                tOut = std::fmin(tOut, farT);
            }
        }
        if (tOut < tIn) return false;
    }
    if (tIn > maxT || tOut < 0.0f) return false;
    const V3 axis = Axis(pose, k);
    // The side of the origin picks the sign: in the example above the origin is at -5, so the
    // normal is the negative axis, facing the ray.
    return shape_detail::RecordHit(out, std::fmax(tIn, 0.0f), Comp(o, k) < 0.0f ? -axis : axis);
}

bool TShapeBox::TestVsTriMesh(const GMat3x4<float>& pose, const TShapeGroundTriMesh* mesh,
                              const GMat3x4<float>& meshPose, const unsigned short* faces, unsigned count,
                              col::TPairCache* overlapCache, col::TContactManifold* manifold,
                              col::TPairCache* contactCache) const
{
    (void)overlapCache; // only the convex mesh keeps one for this overlap
    return ForwardVsTriMesh(this, pose, mesh, meshPose, faces, count, nullptr, manifold, contactCache);
}

bool TShapeBox::ContactWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh, unsigned face,
                               col::TContactWitness& out) const
{
    return col::ContactWitness_BoxVsFace(pose, mHalfSizes, mesh, face, false, out);
}

void TShapeBox::AddContactFromWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh,
                                      const col::TContactWitness& witness, col::TContactManifold& m) const
{
    col::AddContactFromWitness_BoxVsFace(pose, mHalfSizes, mesh, witness, m);
}

void TShapeBox::DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>& pose, int flags,
                          const GVec4<float>& colour) const
{
    if (!debug) return;
    GVec4<float> line, fill;
    shape_detail::DebugColours(flags, colour, line, fill);
    debug->DrawBox(pose, mHalfSizes, line, fill);
}

} // namespace qor::phy
