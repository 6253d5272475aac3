/*
 * Answers bounds, sphere projection and ray queries for a plane or a half-space, whose normal is
 * axis 2 of the pose. Both contact queries start from the signed distance Dot(n, p) + mOffset and
 * branch on mIsHalfSpace: a half-space is solid below its surface, while a plane acts on whichever
 * side the point is on. Projection adds pushes to the caller's records; the ray test updates a hit
 * record that may already hold an earlier hit.
 */
#include <cmath>

#include "phy/col/ColVec.h"
#include "phy/shapes/PrimitiveShapes.h"
#include "vyn/GuiDebug.h"

namespace qor::phy {

using namespace col::vec;

namespace {
// The plane is unbounded; these stand for "everywhere" in bounds and radii.
constexpr float kFar = 1000.0f;
} // namespace

void TShapePlane::SetDirty()
{
    mOuterRadius = kFar;
    mInnerRadius = 0.0f;
}

void TShapePlane::ComputeAABB(const GMat3x4<float>& pose, col::GAABB<3u>& out) const
{
    // A normal with two components near zero lies along world axis k, and then the box can be
    // tightened. A tilted plane keeps the full kFar cube around the pose position.
    const V3 n = Axis(pose, 2), t = Axis(pose, 3);
    int flat = 0, k = 0;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(Comp(n, i)) <= 1e-6f)
            ++flat;
        else
            k = i;
    }
    V3 centre = t, e{kFar, kFar, kFar};
    if (flat == 2) {
        // Perpendicular to a world axis: a half-space reaches one unit
        // above its surface, a plane one unit to either side.
        if (mIsHalfSpace)
            centre = t - n * (kFar - 1.0f);
        else
            SetComp(e, k, 1.0f);
    }
    out.mMin = centre - e;
    out.mMax = centre + e;
}

void TShapePlane::ComputeBoundingSphere(const GMat3x4<float>& pose, V3& centre, float& radius) const
{
    centre = Axis(pose, 3);
    radius = mOuterRadius;
}

bool TShapePlane::ProjectSphereSet(const GMat3x4<float>& pose, unsigned count, const V3* centres, unsigned radiusCount,
                                   const float* radii, col::TProjectionData* out) const
{
    bool any = false;
    const V3 n = Axis(pose, 2);
    for (unsigned i = 0; i < count; ++i) {
        const float rho = radiusCount == 1 ? radii[0] : radii[i];
        const float s = Dot(n, centres[i]) + mOffset;
        float push;
        // A half-space lifts a sphere out from any depth: s = -2 with rho = 0.5 gives a push of
        // 2.5, ending at s = 0.5.
        if (mIsHalfSpace) {
            if (!(s - rho < 0.0f)) continue;
            push = -(s - rho);
        } else if (s < 0.0f) {
            if (!(-s < rho)) continue;
            // Below a plane the push goes along -n, so the sphere stays on its side: s = -0.2 with
            // rho = 0.5 gives -0.3, ending at s = -0.5.
            push = -(rho + s);
        } else {
            if (!(s < rho)) continue;
            push = rho - s;
        }
        ++out[i].mCount;
        out[i].mDisplacement = out[i].mDisplacement + n * push;
        any = true;
    }
    return any;
}

bool TShapePlane::TestRay(const GMat3x4<float>& pose, const V3& o, const V3& v, float maxT, float b,
                          col::TRayCollisionData& out) const
{
    V3 n = Axis(pose, 2);
    float d = mOffset;
    float dist = Dot(n, o) + d;
    // Flipping the plane towards the origin leaves dist non-negative, so one set of formulas
    // serves both sides.
    if (!mIsHalfSpace && dist < 0.0f) {
        n = -n;
        d = -d;
        dist = -dist;
    }
    if (dist < b) {
        // Starting in contact: the hit is at the origin, whatever was held.
        out.mT = 0.0f;
        out.mNormal = n;
        return true;
    }
    const float nv = Dot(n, v);
    if (std::fabs(nv) > col::sEpsilonDirection) {
        // With dist = 3, b = 0.5 and nv = -2 the swept sphere touches at t = 1.25. A ray leaving
        // the surface gets a negative t.
        const float t = -(dist - b) / nv;
        if (t < 0.0f || t > maxT) return false;
        return shape_detail::RecordHit(out, t, n);
    }
    // A ray parallel to the surface can hit only if it already grazes it, which counts as t = 0.
    if (!(std::fabs(dist - b) < col::sEpsilonLength)) return false;
    if (out.mNumHits == 0 || out.mT > 0.0f) {
        out.mT = 0.0f;
        out.mNormal = n;
    }
    ++out.mNumHits;
    return true;
}

void TShapePlane::DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>& pose, int flags,
                            const GVec4<float>& colour) const
{
    if (!debug) return;
    GVec4<float> line, fill;
    shape_detail::DebugColours(flags, colour, line, fill);
    const V3 x = Axis(pose, 0), y = Axis(pose, 1);
    const V3 corner = Axis(pose, 3) - x * 20.0f - y * 20.0f;
    debug->DrawGrid(corner, x, y, 40.0f, 40.0f, 1, 1, line, fill);
}

} // namespace qor::phy
