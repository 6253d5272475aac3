/*
 * Tests a sphere against a half-space, plane, sphere, capsule and box, writing at most one contact
 * point whose normal points from the other shape towards the sphere. The plane and capsule tests
 * reduce to simpler ones where they can. Exact touching counts as a miss, and the manifold is then
 * left unwritten.
 */
#include "phy/col/BoxVoronoi.h"
#include "phy/col/ContactPoint.h"
#include "phy/col/TestContact.h"

namespace qor::phy::col {

using namespace vec;
using detail::Single;

bool ContactSphereVsHalfspace(const V3& c, float r, const V3& n, float d, TContactManifold& m)
{
    const float dist = Dot(n, c) + d;
    // There is no lower bound on dist: with r = 1 and a centre 2 below the surface, the depth is
    // 3.
    if (!(r > dist)) return false;
    Single(m, n, c - r * n, c - dist * n, r - dist);
    return true;
}

bool ContactSphereVsPlane(const V3& c, float r, const V3& n, float d, TContactManifold& m)
{
    // Negating both n and d describes the same plane from its other side, so the sphere is pushed
    // out towards the side its centre is on.
    if (Dot(n, c) + d < 0.0f) return ContactSphereVsHalfspace(c, r, -n, -d, m);
    return ContactSphereVsHalfspace(c, r, n, d, m);
}

bool ContactSphereVsSphere(const V3& cA, float rA, const V3& cB, float rB, TContactManifold& m)
{
    const V3 v = cA - cB;
    const float sumR = rA + rB;
    const float lenSq = LengthSq(v);
    if (!(lenSq < sumR * sumR)) return false;
    const float dist = std::sqrt(lenSq);
    // Coincident centres have no direction between them; any fixed one is as good.
    const V3 n = dist > 0.0f ? v * (1.0f / dist) : V3{0.0f, 0.0f, 1.0f};
    Single(m, n, cA - rA * n, cB + rB * n, sumR - dist);
    return true;
}

bool ContactSphereVsCapsule(const V3& c, float r, const V3& cC, const V3& u, float rC, float L, TContactManifold& m)
{
    const V3 s0 = cC - (L * 0.5f) * u;
    // u must have unit length, so that t is a distance along the axis comparable with L.
    const float t = Dot(c - s0, u);
    if (t <= 0.0f) return ContactSphereVsSphere(c, r, s0, rC, m);
    if (t >= L) return ContactSphereVsSphere(c, r, cC + (L * 0.5f) * u, rC, m);
    const V3 v = (c - s0) - t * u;
    const float lenSq = LengthSq(v);
    const float sumR = r + rC;
    if (!(lenSq < sumR * sumR)) return false;
    const float dist = std::sqrt(lenSq);
    // A centre on the axis is as deep as a sphere can be in the capsule:
    // push it out sideways along a fixed perpendicular rather than lose it.
    const V3 n = dist > 0.0f ? v * (1.0f / dist) : AnyPerpendicular(u);
    const float depth = sumR - dist;
    // The second point lies on the capsule's surface: r = 1, rC = 0.5 and dist = 1.2 give depth
    // 0.3, so it is 0.7 from c and 0.5 from the axis.
    Single(m, n, c - r * n, c - (r - depth) * n, depth);
    return true;
}

bool ContactSphereVsBox(const V3& c, float r, const TPose& box, const V3& h, TContactManifold& m, TPairCache* cache)
{
    const V3 p = ToLocal(box, c);
    // The cached plane is in the box's frame, so it stays valid while both shapes move, provided h
    // is unchanged.
    if (cache && (cache->mFlags & 1) && r < Dot(cache->mPlaneNormal, p) + cache->mPlaneOffset) return false;
    const TBoxVoronoiRegion& region = SBoxVR::Lookup(p, h);
    V3 q = p;
    V3 nl{0, 0, 0};
    switch (region.mKind) {
    case TBoxVoronoiRegion::eInside: {
        // A centre inside leaves through the nearest face; on a tie the later axis wins.
        const float gx = std::fabs(h.x - std::fabs(p.x));
        const float gy = std::fabs(h.y - std::fabs(p.y));
        const float gz = std::fabs(h.z - std::fabs(p.z));
        int j;
        if (gx < gy)
            j = gx < gz ? 0 : 2;
        else
            j = gy < gz ? 1 : 2;
        const float sign = Comp(p, j) < 0.0f ? -1.0f : 1.0f;
        nl = sign * Unit(j);
        SetComp(q, j, sign * Comp(h, j));
        break;
    }
    case TBoxVoronoiRegion::eFace:
        q = {std::fmax(-h.x, std::fmin(h.x, p.x)), std::fmax(-h.y, std::fmin(h.y, p.y)),
             std::fmax(-h.z, std::fmin(h.z, p.z))};
        nl = region.mSigns;
        break;
    case TBoxVoronoiRegion::eEdge:
    case TBoxVoronoiRegion::eVertex: {
        if (region.mKind == TBoxVoronoiRegion::eEdge)
            q = {std::fmax(-h.x, std::fmin(h.x, p.x)), std::fmax(-h.y, std::fmin(h.y, p.y)),
                 std::fmax(-h.z, std::fmin(h.z, p.z))};
        else
            q = {region.mSigns.x * h.x, region.mSigns.y * h.y, region.mSigns.z * h.z};
        const V3 dq = p - q;
        nl = dq * (1.0f / Length(dq));
        break;
    }
    default: return false;
    }
    const float J = Dot(nl, q);
    // Stored before the depth test, so that a miss also leaves a plane for the next call's early
    // exit.
    if (cache) {
        cache->mFlags = 1;
        cache->mPlaneNormal = nl;
        cache->mPlaneOffset = -J;
    }
    // Negative for a centre inside: h.x = 2 and p.x = 1.5 give -0.5, making the depth r + 0.5.
    const float dist = Dot(nl, p) - J;
    if (!(r > dist)) return false;
    const V3 n = DirToWorld(box, nl);
    Single(m, n, c - r * n, ToWorld(box, q), r - dist);
    return true;
}

} // namespace qor::phy::col
