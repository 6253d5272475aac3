/*
 * Answers yes or no to whether two simple shapes touch, with no contact data. Capsules come as
 * centre, axis, radius and segment length, boxes as a pose plus half extents, and planes as n and
 * d with Dot(n, x) + d as the signed distance. Box tests carry the other shape into the box's
 * frame, and several tests reduce to a simpler one. Whether bare contact counts differs by test,
 * so the choice of < or <= is part of each result.
 */
#include "phy/col/TestOverlap.h"

#include "BoxMath.h"
#include "phy/col/ColVec.h"
#include "phy/col/ProximityQueries.h"

namespace qor::phy::col {

using namespace vec;

using detail::Clamp;
using detail::ClipSlab;
using detail::ProjectedRadius;

// t is a length along u from the segment's start, so u must be a unit vector for the comparison
// with L to hold. The radius arrives squared, which lets OverlapSphereVsCapsule pass the square of
// a summed radius without a square root.
bool OverlapPointVsCapsule(const V3& p, const V3& c, const V3& u, float radiusSq, float L)
{
    const V3 s0 = c - (L * 0.5f) * u;
    const float t = Dot(p - s0, u);
    float dSq;
    if (t <= 0.0f)
        dSq = LengthSq(p - s0);
    else if (t >= L)
        dSq = LengthSq(p - (c + (L * 0.5f) * u));
    else
        dSq = LengthSq((p - s0) - t * u);
    return radiusSq > dSq;
}

bool OverlapPointVsBox(const V3& p, const GMat3x4<float>& box, const V3& h)
{
    const V3 q = ToLocal(box, p);
    return std::fabs(q.x) <= h.x && std::fabs(q.y) <= h.y && std::fabs(q.z) <= h.z;
}

bool OverlapPointVsRectangle(const GVec2<float>& p, const GVec2<float> corners[4])
{
    float first = 0.0f;
    for (int i = 0; i < 4; ++i) {
        const GVec2<float>& a = corners[i];
        const GVec2<float>& b = corners[(i + 1) % 4];
        // Opposite edges run in opposite directions, so equal signs on all four mean the point
        // lies between both pairs of sides. With corners (0,0), (2,0), (2,1), (0,1), the point
        // (3,0.5) gives 6 on the first edge and -2 on the third, hence false. The corners must go
        // round in order and be right-angled.
        const float proj = (p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y);
        const float s = proj < 0.0f ? -1.0f : 1.0f;
        if (i == 0)
            first = s;
        else if (s != first)
            return false;
    }
    return true;
}

bool OverlapAABBVsAABB(const V3& cA, const V3& hA, const V3& cB, const V3& hB)
{
    return std::fabs(cB.x - cA.x) <= hA.x + hB.x && std::fabs(cB.y - cA.y) <= hA.y + hB.y &&
           std::fabs(cB.z - cA.z) <= hA.z + hB.z;
}

bool OverlapSphereVsAABB(const V3& c, float r, const V3& boxC, const V3& h)
{
    const V3 v = c - boxC;
    return LengthSq(v - Clamp(v, h)) < r * r;
}

bool OverlapSphereVsBox(const V3& c, float r, const GMat3x4<float>& box, const V3& h)
{
    const V3 p = ToLocal(box, c);
    return LengthSq(p - Clamp(p, h)) < r * r;
}

bool OverlapSphereVsCapsule(const V3& c, float r, const V3& cC, const V3& u, float rC, float L)
{
    const float sum = r + rC;
    return OverlapPointVsCapsule(c, cC, u, sum * sum, L);
}

bool OverlapSphereVsTriangle(const V3& c, float r, const V3& v0, const V3& v1, const V3& v2, const V3& n, float d)
{
    // The negated comparison also turns away NaN. A sphere that just touches the plane fails here,
    // so the <= below matters for contact at an edge or corner.
    if (!(r > std::fabs(Dot(n, c) + d))) return false;
    ETriangleFeature f;
    const V3 q = ClosestPoint2Triangle(c, v0, v1, v2, f);
    return LengthSq(q - c) <= r * r;
}

bool OverlapCapsuleVsHalfspace(const V3& c, const V3& u, float r, float L, const V3& n, float d)
{
    const float d0 = Dot(n, c - (L * 0.5f) * u) + d;
    const float d1 = Dot(n, c + (L * 0.5f) * u) + d;
    return std::fmin(d0, d1) < r;
}

bool OverlapCapsuleVsPlane(const V3& c, const V3& u, float r, float L, const V3& n, float d)
{
    const float d0 = Dot(n, c - (L * 0.5f) * u) + d;
    const float d1 = Dot(n, c + (L * 0.5f) * u) + d;
    // Negative when the capsule reaches both below and above the plane. End distances 1 and 3 give
    // 0.5 * 3.5 with r = 0.5, no overlap, and -0.5 * 4.5 with r = 1.5, overlap.
    return (std::fmin(d0, d1) - r) * (std::fmax(d0, d1) + r) < 0.0f;
}

bool OverlapCapsuleVsCapsule(const V3& cA, const V3& uA, float rA, float LA, const V3& cB, const V3& uB, float rB,
                             float LB)
{
    const V3 sA = cA - (LA * 0.5f) * uA;
    const V3 sB = cB - (LB * 0.5f) * uB;
    const V3 vA = LA * uA, vB = LB * uB;
    float s, t;
    ESegmentFeature f1, f2;
    ClosestPointsSegment2Segment(sA, vA, sB, vB, s, t, f1, f2);
    const float sum = rA + rB;
    return LengthSq((sA + s * vA) - (sB + t * vB)) < sum * sum;
}

bool OverlapCapsuleVsTriangle(const V3& c, const V3& u, float r, float L, const V3& v0, const V3& v1, const V3& v2,
                              const V3& n, float d)
{
    const V3 s0 = c - (L * 0.5f) * u;
    const V3 s1 = c + (L * 0.5f) * u;
    const float d0 = Dot(n, s0) + d;
    const float d1 = Dot(n, s1) + d;
    if (!((std::fmin(d0, d1) - r) * (std::fmax(d0, d1) + r) < 0.0f)) return false;
    V3 ps, pt;
    ESegmentFeature sf;
    ETriangleFeature tf;
    ClosestPointsSegment2Triangle(s0, L * u, v0, v1, v2, n, ps, pt, sf, tf);
    return LengthSq(ps - pt) <= r * r;
}

bool OverlapCapsuleVsBox(const V3& c, const V3& u, float r, float L, const GMat3x4<float>& box, const V3& h,
                         TPairCache* /*cache*/)
{
    // No length: the capsule is its sphere (the bisection would divide by L).
    if (!(L > 0.0f)) return OverlapSphereVsBox(c, r, box, h);
    const V3 s = ToLocal(box, c - (L * 0.5f) * u);
    const V3 w = DirToLocal(box, u);
    float t0 = 0.0f, t1 = L;
    // A stretch of the axis that survives clipping against all three slabs lies inside the box, so
    // the radius need not be looked at.
    if (ClipSlab(s, w, h, 0, t0, t1) && ClipSlab(s, w, h, 1, t0, t1) && ClipSlab(s, w, h, 2, t0, t1)) return true;
    const float rr = r * r;
    const V3 p0 = s, p1 = s + L * w;
    const V3 d0 = p0 - Clamp(p0, h), d1 = p1 - Clamp(p1, h);
    // The distance from a point moving along the axis to the box is convex, and g0 and g1 have the
    // sign of its slope at the two ends. Equal signs put the nearest point at an end; otherwise it
    // is searched for by halving.
    const float g0 = Dot(w, d0), g1 = Dot(w, d1);
    if ((g0 > 0.0f && g1 > 0.0f) || (g0 < 0.0f && g1 < 0.0f) || (g0 == 0.0f && g1 == 0.0f))
        return LengthSq(d0) < rr || LengthSq(d1) < rr;
    const bool forward = g0 < 0.0f && g1 > 0.0f;
    const V3 o = forward ? p0 : p1;
    const V3 dir = forward ? w : -w;
    float lo = 0.0f, hi = L;
    // With L = 1 the loop ends after eight halvings, since 1/256 is the first width not above
    // 0.005. Longer segments run into the limit of ten rounds.
    const float stop = 0.005f / L;
    for (int round = 0; round < 10 && hi - lo > stop; ++round) {
        const float mid = (lo + hi) * 0.5f;
        const V3 x = o + mid * dir;
        const V3 delta = x - Clamp(x, h);
        if (LengthSq(delta) < rr) return true;
        const float g = Dot(dir, delta);
        if (g < 0.0f)
            lo = mid;
        else if (g > 0.0f)
            hi = mid;
        else
            lo = hi = mid;
    }
    return false;
}

bool OverlapBoxVsHalfspace(const GMat3x4<float>& box, const V3& h, const V3& n, float d)
{
    return Dot(n, Axis(box, 3)) + d < ProjectedRadius(box, h, n);
}

bool OverlapBoxVsPlane(const GMat3x4<float>& box, const V3& h, const V3& n, float d)
{
    return std::fabs(Dot(n, Axis(box, 3)) + d) <= ProjectedRadius(box, h, n);
}

bool OverlapBoxVsTriangle(const GMat3x4<float>& box, const V3& h, const V3& v0, const V3& v1, const V3& v2, const V3& n,
                          float d)
{
    // The triangle's own normal is the one separating axis OverlapTriangleVsCenteredAABB leaves
    // out, so this check must go with that call.
    if (!(ProjectedRadius(box, h, n) >= std::fabs(Dot(n, Axis(box, 3)) + d))) return false;
    return OverlapTriangleVsCenteredAABB(ToLocal(box, v0), ToLocal(box, v1), ToLocal(box, v2), h);
}

bool OverlapTriangleVsCenteredAABB(const V3& v0, const V3& v1, const V3& v2, const V3& h)
{
    for (int k = 0; k < 3; ++k) {
        const float a = Comp(v0, k), b = Comp(v1, k), c = Comp(v2, k);
        const float hk = Comp(h, k);
        if (std::fmin(a, std::fmin(b, c)) > hk || std::fmax(a, std::fmax(b, c)) < -hk) return false;
    }
    const V3 v[3] = {v0, v1, v2};
    const V3 e[3] = {v1 - v0, v2 - v1, v0 - v2};
    // The two vertices that differ on axis k x E_i: (V0, V2), (V1, V0), (V2, V1).
    const int first[3] = {0, 1, 2};
    const int second[3] = {2, 0, 1};
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i) {
            // Both ends of edge i project to the same value on an axis perpendicular to it, so two
            // vertices give the full interval. When the edge is parallel to the box axis the cross
            // product is zero, p, q and rad are all 0, and nothing is rejected.
            const V3 axis = Cross(Unit(k), e[i]);
            const float rad = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
            const float p = Dot(axis, v[first[i]]);
            const float q = Dot(axis, v[second[i]]);
            if (std::fmin(p, q) > rad || std::fmax(p, q) < -rad) return false;
        }
    }
    return true;
}

bool OverlapBoxVsBox(const GMat3x4<float>& boxA, const V3& a, const GMat3x4<float>& boxB, const V3& b,
                     TPairCache* cache)
{
    detail::TBoxBoxSat sat;
    return detail::BoxBoxSat(boxA, a, boxB, b, 0.001f, cache, sat);
}

} // namespace qor::phy::col
