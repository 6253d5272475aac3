/*
 * Implements the sphere shape and the sphere arithmetic declared in SphereRay.h. Projection and
 * ray queries reduce to a point against a sphere of the summed radii, so a thick ray or a particle
 * needs no case of its own. Mesh contact takes two stages: ContactWitness names the triangle
 * feature nearest the centre, and AddContactFromWitness rebuilds the contact point from that name
 * and the pose it is given. The two must agree on how mFaceB and mIndexB encode a face, a vertex
 * or an edge. SetRadius keeps the squared and bounding radii in step with mRadius.
 */
#include <cmath>
#include <cstdint>
#include <cstring>

#include "phy/col/ColVec.h"
#include "phy/col/ProximityQueries.h"
#include "phy/col/TestContactTriMesh.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/shapes/MeshShapes.h"
#include "phy/shapes/PrimitiveShapes.h"
#include "phy/shapes/ShapePairs.h"
#include "phy/shapes/SphereRay.h"
#include "vyn/GuiDebug.h"

namespace qor::phy {

using namespace col::vec;

namespace shape_detail {

// x must be greater than zero; ProjectOnPoint checks this before calling.
float FastInvSqrt(float x)
{
    // The bit-level estimate refined by two Newton steps: close to 1/sqrt(x)
    // to a few units in the last place, without a division.
    std::int32_t i;
    // Copying the bytes reads the float's bits without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&i, &x, sizeof i);
    i = 0x5F3759DF - (i >> 1);
    float y;
    std::memcpy(&y, &i, sizeof y);
    y = y * (1.5f - 0.5f * x * y * y);
    y = y * (1.5f - 0.5f * x * y * y);
    return y;
}

bool ProjectOnPoint(const V3& d, float reach, col::TProjectionData& out)
{
    const float lenSq = LengthSq(d);
    // Comparing squares avoids a root for spheres that don't touch. The negated form also turns
    // away a NaN distance.
    if (!(lenSq < reach * reach)) return false;
    ++out.mCount;
    // Coincident centres have no direction to push along: counted, no push.
    if (lenSq > 0.0f) out.mDisplacement = out.mDisplacement + d * (reach * FastInvSqrt(lenSq) - 1.0f);
    return true;
}

// Solves A t^2 + 2 B t + C = 0. The direction need not be unit length, since t is measured in
// multiples of v. For R = 1 at the origin, o = (-3, 0, 0) and v = (2, 0, 0): A = 4, B = -6, C = 8,
// D = 4, so the ray enters at t1 = 1 and leaves at t2 = 2.
bool RaySphere(const V3& s, float R, const V3& o, const V3& v, float maxT, float& t, V3& normal)
{
    const V3 m = o - s;
    const float A = Dot(v, v), B = Dot(m, v), C = Dot(m, m) - R * R;
    const float D = B * B - A * C;
    // A zero direction would divide by zero below, so it reports no hit even when the origin is
    // inside.
    if (D < 0.0f || !(A > 0.0f)) return false;
    const float root = std::sqrt(D);
    const float t1 = (-B - root) / A;
    if (t1 > maxT) return false;
    const float t2 = (root - B) / A;
    // Both roots behind the origin mean the sphere has been passed. If only t1 is negative the
    // origin is inside, and t is clamped to 0.
    if (t2 < 0.0f) return false;
    t = std::fmax(t1, 0.0f);
    const V3 p = o + t * v - s;
    const float len = Length(p);
    // An origin exactly at the centre gives no direction, so +z stands in.
    normal = len > 0.0f ? p * (1.0f / len) : V3{0, 0, 1};
    return true;
}

} // namespace shape_detail

// Sets the radius through here so that mRadiusSq, which volume, inertia and the contact test read,
// can't go stale.
void TShapeSphere::SetRadius(float radius)
{
    mRadius = radius;
    mRadiusSq = radius * radius;
    SetDirty();
}

void TShapeSphere::SetDirty() { mOuterRadius = mInnerRadius = mRadius; }

void TShapeSphere::ComputeAABB(const GMat3x4<float>& pose, col::GAABB<3u>& out) const
{
    const V3 t = Axis(pose, 3), r{mRadius, mRadius, mRadius};
    out.mMin = t - r;
    out.mMax = t + r;
}

void TShapeSphere::ComputeBoundingSphere(const GMat3x4<float>& pose, V3& centre, float& radius) const
{
    centre = Axis(pose, 3);
    radius = mRadius;
}

float TShapeSphere::ComputeVolume() const { return mRadiusSq * mRadius * 3.14159265f * (4.0f / 3.0f); }

GMat3x3<float> TShapeSphere::ComputeLocalInertia(float mass) const
{
    // A solid sphere has 2/5 m r^2 about each axis through its centre, so the tensor is diagonal
    // and needs no rotation.
    const float i = 0.4f * mass * mRadiusSq;
    return GMat3x3<float>{{i, 0, 0, 0, i, 0, 0, 0, i}};
}

bool TShapeSphere::ProjectSphereSet(const GMat3x4<float>& pose, unsigned count, const V3* centres, unsigned radiusCount,
                                    const float* radii, col::TProjectionData* out) const
{
    bool any = false;
    const V3 s = Axis(pose, 3);
    for (unsigned i = 0; i < count; ++i) {
        // A radiusCount of 1 means one radius shared by all centres; otherwise radii needs an
        // entry for each centre.
        const float rho = radiusCount == 1 ? radii[0] : radii[i];
        // The non-short-circuit |= matters: every centre must be projected, even after one has
        // hit.
        any |= shape_detail::ProjectOnPoint(centres[i] - s, mRadius + rho, out[i]);
    }
    return any;
}

bool TShapeSphere::TestRay(const GMat3x4<float>& pose, const V3& origin, const V3& dir, float maxT, float rayRadius,
                           col::TRayCollisionData& out) const
{
    float t;
    V3 n;
    if (!shape_detail::RaySphere(Axis(pose, 3), mRadius + rayRadius, origin, dir, maxT, t, n)) return false;
    return shape_detail::RecordHit(out, t, n);
}

bool TShapeSphere::TestVsTriMesh(const GMat3x4<float>& pose, const TShapeGroundTriMesh* mesh,
                                 const GMat3x4<float>& meshPose, const unsigned short* faces, unsigned count,
                                 col::TPairCache* overlapCache, col::TContactManifold* manifold,
                                 col::TPairCache* contactCache) const
{
    (void)overlapCache; // only the convex mesh keeps one for this overlap
    return ForwardVsTriMesh(this, pose, mesh, meshPose, faces, count, nullptr, manifold, contactCache);
}

// Reports the nearest feature when the centre is strictly closer to the triangle than the radius;
// exact touching is no contact. The result holds indices and no positions.
bool TShapeSphere::ContactWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh, unsigned face,
                                  col::TContactWitness& w) const
{
    const V3 c = Axis(pose, 3);
    col::ETriangleFeature feature;
    const V3 q = col::ClosestPoint2Triangle(c, mesh.FaceCorner(face, 0), mesh.FaceCorner(face, 1),
                                            mesh.FaceCorner(face, 2), feature);
    if (!(LengthSq(q - c) < mRadiusSq)) return false;
    w.mKind = 1;
    w.mFaceA = kNoFace;
    w.mIndexA = 0;
    const auto f16 = static_cast<std::uint16_t>(face);
    if (feature == col::eTriangleFace) {
        w.mFaceB = f16;
        w.mIndexB = kNoFace;
    } else if (feature <= col::eTriangleVertexC) {
        w.mFaceB = kNoFace;
        w.mIndexB = mesh.mFaces[face].mV[feature - col::eTriangleVertexA];
    } else {
        w.mFaceB = f16;
        // Edges are numbered from AB, and AddContactFromWitness takes edge i to run from corner i
        // to corner (i + 1) % 3.
        w.mIndexB = static_cast<std::uint16_t>(feature - col::eTriangleEdgeAB);
    }
    return true;
}

// Each point holds the sphere's surface point, the mesh point, the normal towards the sphere and
// the depth. The overlap isn't tested again, so a witness used with a later pose can give a
// negative depth. A full manifold drops the contact.
void TShapeSphere::AddContactFromWitness(const GMat3x4<float>& pose, const CTriMesh_Descriptor& mesh,
                                         const col::TContactWitness& w, col::TContactManifold& m) const
{
    if (m.mNumPoints >= col::TContactManifold::kMaxPoints) return;
    const V3 c = Axis(pose, 3);
    const float r = mRadius;
    if (w.mFaceB != kNoFace && w.mIndexB == kNoFace) {
        const TTriMeshFace& f = mesh.mFaces[w.mFaceB];
        // The face plane gives the distance directly: r = 1 and dist = 0.75 make a depth of 0.25.
        const float dist = Dot(f.Normal(), c) + f.mD;
        m.mPoints[m.mNumPoints++] = col::TContactPoint{c - r * f.Normal(), c - dist * f.Normal(), f.Normal(), r - dist};
        return;
    }
    V3 p;
    if (w.mFaceB == kNoFace) {
        p = mesh.VertexPos(w.mIndexB);
    } else {
        const V3 a = mesh.FaceCorner(w.mFaceB, w.mIndexB);
        const V3 e = mesh.FaceCorner(w.mFaceB, (w.mIndexB + 1u) % 3u) - a;
        const float ee = LengthSq(e);
        // Projects the centre onto the line through the edge; an edge of zero length falls back to
        // its first corner.
        p = ee > 0.0f ? a + e * (Dot(c - a, e) / ee) : a;
    }
    const V3 e = c - p;
    const float len = Length(e);
    const V3 n = len > 1e-6f ? e * (1.0f / len) : e;
    m.mPoints[m.mNumPoints++] = col::TContactPoint{c - r * n, p, n, r - len};
}

void TShapeSphere::DrawDebug(vyn::dbg::IGuiDebugObj* debug, const GMat3x4<float>& pose, int flags,
                             const GVec4<float>& colour) const
{
    if (!debug) return;
    GVec4<float> line, fill;
    shape_detail::DebugColours(flags, colour, line, fill);
    debug->DrawSphere(pose, mRadius, 10, 10, line, fill);
}

} // namespace qor::phy
