/*
 * Gives the capsule shape its size data, bounds, mass properties and collision queries. A capsule
 * is a segment of length mHeight along the pose's local Y axis, centred on the pose's position and
 * thickened by mRadius, so its full length is mHeight plus two radii. The setters store a size and
 * then call SetDirty to refresh the derived radii that the bounding sphere reads. Queries take
 * centre and axis from the pose and reduce the work to distances from that segment. Contacts with
 * mesh faces go in two steps: ContactWitness describes the touching features, then
 * AddContactFromWitness turns them into manifold points.
 */
#include <cmath>

#include "phy/col/ColVec.h"
#include "phy/col/TestContactTriMesh.h"
#include "phy/shapes/MeshShapes.h"
#include "phy/shapes/ShapePairs.h"
#include "phy/shapes/PrimitiveShapes.h"
#include "phy/shapes/SphereRay.h"
#include "vyn/GuiDebug.h"

namespace qor::phy {

using namespace col::vec;

// mRadiusSq is stored beside mRadius because volume and inertia read it directly; writing mRadius
// alone would leave both out of step.
void TShapeCapsule::SetRadius(float radius)
{
    mRadius = radius;
    mRadiusSq = radius * radius;
    SetDirty();
}

void TShapeCapsule::SetHeight(float height)
{
    mHeight = height;
    SetDirty();
}

// The farthest surface point is the tip of a cap: height 2 and radius 0.5 give an outer radius of
// 1.5.
void TShapeCapsule::SetDirty()
{
    mInnerRadius = mRadius;
    mOuterRadius = 0.5f * mHeight + mRadius;
}

void TShapeCapsule::ComputeAABB(const GMat3x4<float>& pose, col::GAABB<3u>& out) const
{
    const V3 t = Axis(pose, 3), a = Axis(pose, 1);
    const float l = 0.5f * mHeight;
    // Each world axis sees the half segment shortened by the axis component, plus the full radius.
    // An upright capsule of height 2 and radius 0.5 gets half extents (0.5, 1.5, 0.5).
    const V3 e{std::fabs(a.x) * l + mRadius, std::fabs(a.y) * l + mRadius, std::fabs(a.z) * l + mRadius};
    out.mMin = t - e;
    out.mMax = t + e;
}

void TShapeCapsule::ComputeBoundingSphere(const GMat3x4<float>& pose, V3& centre, float& radius) const
{
    centre = Axis(pose, 3);
    radius = mOuterRadius;
}

float TShapeCapsule::ComputeVolume() const { return 3.14159265f * mRadiusSq * ((4.0f / 3.0f) * mRadius + mHeight); }

GMat3x3<float> TShapeCapsule::ComputeLocalInertia(float mass) const
{
    // The mass splits between the cylinder and the two caps by volume; each
    // cap's own inertia is moved out to its place at the segment's end.
    const float r = mRadius, r2 = mRadiusSq, L = mHeight;
    // Pi is left out of both volumes since it cancels in the ratio. With r = 1 and L = 2, cyl is 2
    // and caps 1.333, so the cylinder takes 0.6 of the mass.
    const float cyl = r2 * L, caps = (4.0f / 3.0f) * r2 * r;
    const float total = cyl + caps;
    // A zero radius makes both volumes zero; the test avoids 0/0 and gives the whole mass to the
    // caps' term.
    const float mc = total > 0.0f ? mass * cyl / total : 0.0f;
    const float mh = mass - mc;
    const float iyy = mc * 0.5f * r2 + mh * 0.4f * r2;
    const float ixx = mc * (3.0f * r2 + L * L) / 12.0f + mh * (0.4f * r2 + 0.25f * L * L + 0.375f * L * r);
    return GMat3x3<float>{{ixx, 0, 0, 0, iyy, 0, 0, 0, ixx}};
}

// Finds for each sphere the nearest point of the segment and passes the offset from it, with the
// summed radii, to ProjectOnPoint. One radius may serve all spheres; otherwise radii needs one
// entry per centre.
bool TShapeCapsule::ProjectSphereSet(const GMat3x4<float>& pose, unsigned count, const V3* centres,
                                     unsigned radiusCount, const float* radii, col::TProjectionData* out) const
{
    bool any = false;
    const V3 a = Axis(pose, 1), t = Axis(pose, 3);
    const V3 bottom = t - a * (0.5f * mHeight);
    for (unsigned i = 0; i < count; ++i) {
        const float rho = radiusCount == 1 ? radii[0] : radii[i];
        const V3 c = centres[i];
        // Distance along the axis from the lower end, which relies on a unit axis. For height 2, s
        // = 3 picks the upper end, while s = 1 falls between and loses its axial part.
        const float s = Dot(a, c - bottom);
        V3 d;
        if (s <= 0.0f)
            d = c - bottom;
        else if (s >= mHeight)
            d = c - (t + a * (0.5f * mHeight));
        else
            d = (c - bottom) - a * s;
        // The |= does not short-circuit, so every sphere still gets its projection after one has
        // hit.
        any |= shape_detail::ProjectOnPoint(d, mRadius + rho, out[i]);
    }
    return any;
}

// Solves the ray against the endless cylinder around the axis, then keeps that hit if it lies
// between the segment's ends or tries the cap sphere on that side. A thick ray is handled by
// growing the radius.
bool TShapeCapsule::TestRay(const GMat3x4<float>& pose, const V3& o, const V3& v, float maxT, float rayRadius,
                            col::TRayCollisionData& out) const
{
    const float R = mRadius + rayRadius;
    const V3 a = Axis(pose, 1), t0 = Axis(pose, 3);
    const V3 F = t0 + a * Dot(a, o - t0);
    const V3 m = o - F;
    const V3 w = v - a * Dot(a, v);
    // These are the terms of A*t*t + 2*B*t + C = 0, built from the parts of start and direction
    // across the axis. A ray from x = -5 along +x at R = 1 gives A = 1, B = -5, C = 24, D = 1, so
    // it enters at t = 4 and leaves at 6.
    const float A = Dot(w, w), B = Dot(w, m), C = Dot(m, m) - R * R;
    const float D = B * B - A * C;
    // A ray along the axis never meets the side; such rays report no hit.
    if (!(A > 0.0f) || D < 0.0f) return false;
    const float root = std::sqrt(D);
    const float t1 = (-B - root) / A;
    if (t1 > maxT) return false;
    const float t2 = (root - B) / A;
    if (t2 < 0.0f) return false;
    // A start inside the cylinder has a negative entry time, so the hit is moved to the ray's
    // start.
    const float tc = std::fmax(t1, 0.0f);
    const float h = Dot(a, o + tc * v - t0);
    const float H = 0.5f * mHeight;
    if (h >= -H && h <= H) {
        const V3 n = m + tc * w;
        // The length is zero when the hit point is on the axis itself; the normal then stays a
        // zero vector instead of dividing by zero.
        const float len = Length(n);
        return shape_detail::RecordHit(out, tc, len > 0.0f ? n * (1.0f / len) : n);
    }
    float t;
    V3 n;
    if (!shape_detail::RaySphere(h > H ? t0 + a * H : t0 - a * H, R, o, v, maxT, t, n)) return false;
    return shape_detail::RecordHit(out, t, n);
}

bool TShapeCapsule::TestVsTriMesh(const GMat3x4<float>& pose, const TShapeGroundTriMesh* mesh,
                                  const GMat3x4<float>& meshPose, const unsigned short* faces, unsigned count,
                                  col::TPairCache* overlapCache, col::TContactManifold* manifold,
                                  col::TPairCache* contactCache) const
{
    (void)overlapCache; // only the convex mesh keeps one for this overlap
    return ForwardVsTriMesh(this, pose, mesh, meshPose, faces, count, nullptr, manifold, contactCache);
}

bool TShapeCapsule::ContactWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh, unsigned face,
                                   col::TContactWitness& out) const
{
    return col::ContactWitness_CapsuleVsFace(Axis(pose, 3), Axis(pose, 1), mRadius, mHeight, mesh, face, false, out);
}

// Takes centre and axis from the pose again, so it needs the same pose that ContactWitness was
// given.
void TShapeCapsule::AddContactFromWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh,
                                          const col::TContactWitness& witness, col::TContactManifold& m) const
{
    col::AddContactFromWitness_CapsuleVsFace(Axis(pose, 3), Axis(pose, 1), mRadius, mHeight, mesh, witness, m);
}

void TShapeCapsule::DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>& pose, int flags,
                              const GVec4<float>& colour) const
{
    if (!debug) return;
    GVec4<float> line, fill;
    shape_detail::DebugColours(flags, colour, line, fill);
    debug->DrawCapsule(pose, mRadius, mHeight, 10, 10, line, fill);
}

} // namespace qor::phy
