/*
 * Finds when two moving geoms first touch within a time interval, in two stages. The interval
 * functions use predicted bounding volumes to reject a pair or shrink the interval, and for a
 * ground mesh they also collect the candidate faces. The impact functions then test the real
 * shapes at sampled times and bisect until the interval is shorter than the tolerance. The
 * interval is passed by reference through both stages and holds offsets that are added to each
 * geom's own start time.
 */
#include "phy/world/CCDUtils.h"

#include <cmath>

#include "phy/col/ColVec.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/shapes/PairwiseTestDispatcher.h"
#include "phy/world/CGeom.h"

namespace qor::phy {

using col::TIntervalMinMax;
using col::TSimpleBV3;
using col::vec::operator+;
using col::vec::operator-;
using col::vec::operator*;
using V3 = GVec3<float>;

namespace {

// Maps fractions of the interval back to times: [0, 0.02] with 0.25 and 0.75 becomes [0.005,
// 0.015]. Both ends are computed from copies, since iv is overwritten.
void Narrow(TIntervalMinMax& iv, float f0, float f1)
{
    const float lo = iv.mMin, span = iv.mMax - iv.mMin;
    iv = {lo + span * f0, lo + span * f1};
}

// Keeps mMin at a time without overlap and mMax at one taken as overlapping, and halves the gap. A
// width of 0.016 with tolerance 0.003 takes three rounds, ending at 0.002. The tolerance must be
// positive and above the float spacing of the times, or the loop may not end.
template <class Overlaps> void Bisect(TIntervalMinMax& iv, float tolerance, unsigned& iterations, Overlaps&& overlaps)
{
    while (iv.mMax - iv.mMin > tolerance) {
        const float m = 0.5f * (iv.mMin + iv.mMax);
        if (overlaps(m))
            iv.mMax = m;
        else
            iv.mMin = m;
        ++iterations;
    }
}

const TShapeGroundTriMesh* GroundShape(const CGeom* mesh)
{
    return mesh && mesh->mShape && mesh->mShape->GetType() == IShape::eGroundTriMesh
               ? static_cast<const TShapeGroundTriMesh*>(mesh->mShape)
               : nullptr;
}

} // namespace

// False means the volumes never meet; true means they may, with iv shrunk where a ray could be
// cast. The sweep begins at ta and tb themselves, so the fractions fit an interval that starts at
// 0.
bool CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(CGeom* a, float ta, CGeom* b, float tb, TIntervalMinMax& iv)
{
    const TSimpleBV3 bvA = a->PredictBV(ta, ta + iv.mMax);
    const TSimpleBV3 bvB = b->PredictBV(tb, tb + iv.mMax);
    // An infinite volume gives nothing to cast against, so the interval is kept whole.
    if (bvA.GetKind() == TSimpleBV3::eInfinite || bvB.GetKind() == TSimpleBV3::eInfinite) return true;
    const bool sweptA = bvA.GetKind() == TSimpleBV3::eSweptSphere;
    const bool sweptB = bvB.GetKind() == TSimpleBV3::eSweptSphere;
    V3 origin, dir;
    TSimpleBV3 target;
    if (sweptA && sweptB) {
        origin = bvA.Swept().mP0;
        // Subtracting B's motion lets B stand still. A shrinks to a point while B's sphere grows
        // by A's radius, which turns two moving spheres into one ray against one sphere.
        dir = (bvA.Swept().mP1 - bvA.Swept().mP0) - (bvB.Swept().mP1 - bvB.Swept().mP0);
        target = col::GSphere<3u>{bvB.Swept().mP0, a->mShape->mOuterRadius + b->mShape->mOuterRadius};
    } else if (sweptA) {
        origin = bvA.Swept().mP0;
        dir = bvA.Swept().mP1 - bvA.Swept().mP0;
        target = bvB;
        // Growing the other volume by the swept sphere's radius lets the sphere's centre be cast
        // as a plain ray.
        target.Extend(a->mShape->mOuterRadius);
    } else if (sweptB) {
        origin = bvB.Swept().mP0;
        dir = bvB.Swept().mP1 - bvB.Swept().mP0;
        target = bvA;
        target.Extend(b->mShape->mOuterRadius);
    } else {
        // Neither volume is a swept sphere, so there is no path to cast and the pair goes on with
        // its interval unchanged.
        return true;
    }
    // Two volumes moving together: no ray to cast; they meet over the
    // whole interval or never.
    if (!(col::vec::LengthSq(dir) > 0.0f)) return target.Overlaps(col::GSphere<3u>{origin, 0.0f});
    TIntervalMinMax hit{0.0f, -1.0f};
    // The direction is left at full length with a maximum of 1, so the hits come back as fractions
    // of the motion. On a path 4 long, entering at 1 and leaving at 3 gives 0.25 and 0.75.
    if (!target.TestRay(origin, dir, 1.0f, hit)) return false;
    Narrow(iv, hit.mMin, hit.mMax);
    return true;
}

// Fills faces with the mesh faces near the motion and returns false when there are none. Only a
// swept sphere that really moves also narrows iv.
bool CCD_ComputeOverlapTimeIntervalBV_GeomVsTriMesh(CGeom* a, float ta, CGeom* mesh, float, TIntervalMinMax& iv,
                                                    dtl::vector<unsigned short>& faces)
{
    (void)faces.resize(0);
    const TShapeGroundTriMesh* ground = GroundShape(mesh);
    if (!ground || !ground->mDescriptor) return false;
    const CTriMesh_Descriptor& D = *ground->mDescriptor;
    const TSimpleBV3 bv = a->PredictBV(ta, ta + iv.mMax);
    switch (bv.GetKind()) {
    case TSimpleBV3::eAABB: {
        const col::GAABB<3u>& box = bv.Box();
        // The tree takes a posed box, so the axis-aligned one is given as an identity rotation,
        // its centre in the last column and its half sizes.
        GMat3x4<float> pose{};
        pose(0, 0) = pose(1, 1) = pose(2, 2) = 1.0f;
        const V3 c = (box.mMin + box.mMax) * 0.5f;
        pose(0, 3) = c.x;
        pose(1, 3) = c.y;
        pose(2, 3) = c.z;
        return D.mTree.HitBox(pose, (box.mMax - box.mMin) * 0.5f, &faces) && !faces.empty();
    }
    case TSimpleBV3::eSphere: return D.mTree.HitSph(bv.Sphere().mCenter, bv.Sphere().mRadius, &faces) && !faces.empty();
    case TSimpleBV3::eSweptSphere: {
        const col::TSweptSphere3& s = bv.Swept();
        const float L = col::vec::Length(s.mP1 - s.mP0);
        // Without movement there is no axis to normalise, so the sweep is tested as a plain
        // sphere.
        if (!(L > 0.0f)) return D.mTree.HitSph(s.mP0, s.mRadius, &faces) && !faces.empty();
        const V3 u = (s.mP1 - s.mP0) * (1.0f / L);
        if (!D.mTree.HitCap((s.mP0 + s.mP1) * 0.5f, u, s.mRadius, L, &faces) || faces.empty()) return false;
        float sMin = 1e30f, sMax = -1e30f;
        for (const unsigned short f : faces)
            for (unsigned k = 0; k < 3; ++k) {
                // The distance of a face corner along the path, measured from the start point.
                const float proj = col::vec::Dot(D.FaceCorner(f, k) - s.mP0, u);
                sMin = std::fmin(sMin, proj);
                sMax = std::fmax(sMax, proj);
            }
        // The faces' extent along the path, widened by the radius and clamped to the motion. With
        // L = 10, radius 1 and corners from 4 to 6, the fractions are 0.3 and 0.7.
        const float f0 = std::fmin(1.0f, std::fmax(0.0f, (sMin - s.mRadius) / L));
        const float f1 = std::fmin(1.0f, std::fmax(0.0f, (sMax + s.mRadius) / L));
        Narrow(iv, f0, f1);
        return true;
    }
    default: return false;
    }
}

// On true, iv.mMax is the contact time to within the tolerance and iv.mMin the last time found
// free, or both are the start when the shapes already overlap there. The iterations value counts
// overlap tests; the ray cast is not included.
bool CCD_ComputeOverlapTOI_GeomVsGeom(const CPairwiseTestDispatcher& dispatcher, CGeom* a, float ta, CGeom* b, float tb,
                                      TIntervalMinMax& iv, float tolerance, unsigned& iterations,
                                      col::TPairCache* cache)
{
    // The result of Lookup is used at once, so the dispatcher must have an entry for this pair of
    // shape types.
    const TOverlapFn overlap = dispatcher.Lookup(a->mShape->GetType(), b->mShape->GetType())->mOverlapFn;
    auto at = [&](float t) {
        return overlap(a->mShape, a->PredictTransformS2W(ta + t), b->mShape, b->PredictTransformS2W(tb + t), cache);
    };
    iterations = 1;
    if (at(iv.mMin)) {
        iv.mMax = iv.mMin;
        return true;
    }
    // The middle is tested before the end, so a contact there is preferred and a pass that is over
    // by the end can still be seen.
    const float m = 0.5f * (iv.mMin + iv.mMax);
    iterations = 2;
    if (at(m)) {
        iv.mMax = m;
    } else {
        iterations = 3;
        if (at(iv.mMax)) {
            // The middle was free and the end overlaps, so the first contact is looked for in the
            // second half.
            iv.mMin = m;
        } else {
            // Passed through each other between the samples: cast A's inner
            // sphere along the relative motion against B.
            const V3 r = (a->PredictPos(ta + iv.mMax) - a->PredictPos(ta + iv.mMin)) -
                         (b->PredictPos(tb + iv.mMax) - b->PredictPos(tb + iv.mMin));
            const float len2 = col::vec::LengthSq(r);
            // With almost no relative motion the shapes cannot have passed through each other, and
            // the direction could not be normalised.
            if (!(len2 > col::sEpsilonLengthSq)) return false;
            const float len = std::sqrt(len2);
            col::TRayCollisionData hit;
            if (!b->mShape->TestRay(b->PredictTransformS2W(tb + iv.mMin), a->PredictPos(ta + iv.mMin), r * (1.0f / len),
                                    len, a->mShape->mInnerRadius, hit) ||
                hit.mNumHits == 0)
                return false;
            // The hit distance becomes a time: 0.5 along a motion of 2 gives a quarter of the
            // interval. The bisection then moves back from there towards the first touch.
            iv.mMax = iv.mMin + (hit.mT / len) * (iv.mMax - iv.mMin);
        }
    }
    Bisect(iv, tolerance, iterations, at);
    return true;
}

bool CCD_ComputeOverlapTOI_GeomVsTriMesh(CGeom* a, float ta, CGeom* mesh, float, TIntervalMinMax& iv,
                                         const dtl::vector<unsigned short>& faces, float tolerance,
                                         unsigned& iterations)
{
    const TShapeGroundTriMesh* ground = GroundShape(mesh);
    if (!ground || !ground->mDescriptor) return false;
    const CTriMesh_Descriptor& D = *ground->mDescriptor;
    // The mesh is tested in its own coordinates without a transform, which matches the face
    // corners being used directly below.
    GMat3x4<float> identity{};
    identity(0, 0) = identity(1, 1) = identity(2, 2) = 1.0f;
    const auto count = static_cast<unsigned>(faces.size());
    auto at = [&](float t) {
        return a->mShape->TestVsTriMesh(a->PredictTransformS2W(ta + t), ground, identity, faces.data(), count, nullptr,
                                        nullptr, nullptr);
    };
    iterations = 1;
    if (at(iv.mMin)) {
        iv.mMax = iv.mMin;
        return true;
    }
    // The first listed face the centre's path enters from its front decides.
    const V3 c0 = a->PredictCenterCCD(ta + iv.mMin);
    // The full displacement, not a unit vector, so the ray parameter below is itself a fraction of
    // the interval.
    const V3 d = a->PredictCenterCCD(ta + iv.mMax) - c0;
    bool found = false;
    float t = 0.0f;
    for (unsigned i = 0; i < count && !found; ++i) {
        if (faces[i] >= D.mNumFaces) continue;
        const V3 v0 = D.FaceCorner(faces[i], 0);
        const V3 e1 = D.FaceCorner(faces[i], 1) - v0, e2 = D.FaceCorner(faces[i], 2) - v0;
        const V3 p = col::vec::Cross(d, e2);
        const float det = col::vec::Dot(e1, p);
        // The value is positive when the motion runs against the normal Cross(e1, e2). Faces
        // entered from behind, and those nearly parallel to the path, are skipped, which also
        // keeps the later division away from zero.
        if (det < 0.0001f) continue;
        const V3 s = c0 - v0;
        const float u = col::vec::Dot(s, p);
        // Here u and v are still scaled by det, so they are compared with det instead of 1 and the
        // division is left until a face has passed. With det 2, u = 0.5 and v = 1 lie inside.
        if (u < 0.0f || u > det) continue;
        const V3 q = col::vec::Cross(s, e1);
        const float v = col::vec::Dot(d, q);
        if (v < 0.0f || u + v > det) continue;
        const float tt = col::vec::Dot(e2, q) / det;
        if (tt < 0.0f || !(tt < 1.0f)) continue;
        found = true;
        t = tt;
    }
    // A path that enters none of the listed faces counts as no contact, and iv is left as it was.
    if (!found) return false;
    // The centre reaches the face at this time, and the body's surface touches earlier, so it
    // serves as the upper end for the bisection. With [0, 0.02] and t = 0.5 the search covers [0,
    // 0.01].
    iv.mMax = iv.mMin + t * (iv.mMax - iv.mMin);
    Bisect(iv, tolerance, iterations, at);
    return true;
}

} // namespace qor::phy
