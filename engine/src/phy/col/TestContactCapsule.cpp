/*
 * Builds contact manifolds for a capsule against a halfspace, a plane or another capsule. A
 * capsule is given by its centre, unit axis, radius and the length between its cap centres.
 * Without length it is handed to the matching sphere routine, and the plane test picks a side and
 * goes on to the halfspace test.
 */
#include "phy/col/ContactPoint.h"
#include "phy/col/ProximityQueries.h"
#include "phy/col/TestContact.h"

namespace qor::phy::col {

using namespace vec;
using detail::Add;
using detail::Begin;
using detail::Single;

bool ContactCapsuleVsHalfspace(const V3& c, const V3& u, float r, float L, const V3& n, float d, TContactManifold& m)
{
    // No length: the capsule is its sphere, with the sphere's touching rule.
    if (!(L > 0.0f)) return ContactSphereVsHalfspace(c, r, n, d, m);
    const float l = L * 0.5f;
    const float height = Dot(n, c) + d;
    // The furthest the capsule extends towards the plane from its centre. Standing upright with r
    // = 1, L = 4 and height 2, it reaches 1 + 2 = 3 and the depth is 1.
    const float reach = r + l * std::fabs(Dot(n, u));
    if (height > reach) return false;
    Begin(m, n, reach - height);
    const V3 e0 = c - l * u;
    const V3 e1 = c + l * u;
    const float d0 = Dot(n, e0) + d;
    const float d1 = Dot(n, e1) + d;
    // Lying flat, both ends touch and give a point each, which supports the capsule along its
    // length; otherwise only the lower end counts.
    if (std::fabs(d0 - d1) <= sEpsilonLength) {
        Add(m, e0 - r * n, e0 - d0 * n, r - d0);
        Add(m, e1 - r * n, e1 - d1 * n, r - d1);
    } else if (d0 < d1) {
        Add(m, e0 - r * n, e0 - d0 * n, r - d0);
    } else {
        Add(m, e1 - r * n, e1 - d1 * n, r - d1);
    }
    return true;
}

bool ContactCapsuleVsPlane(const V3& c, const V3& u, float r, float L, const V3& n, float d, TContactManifold& m)
{
    // Negating both n and d describes the same plane seen from the other side, so the normal faces
    // the capsule's centre.
    if (Dot(n, c) + d < 0.0f) return ContactCapsuleVsHalfspace(c, u, r, L, -n, -d, m);
    return ContactCapsuleVsHalfspace(c, u, r, L, n, d, m);
}

bool ContactCapsuleVsCapsule(const V3& cA, const V3& uA, float rA, float LA, const V3& cB, const V3& uB, float rB,
                             float LB, TContactManifold& m)
{
    // A capsule without length is a sphere, with the sphere's on-axis rule.
    if (!(LA > 0.0f) || !(LB > 0.0f)) {
        if (!(LA > 0.0f) && !(LB > 0.0f)) return ContactSphereVsSphere(cA, rA, cB, rB, m);
        if (!(LA > 0.0f)) return ContactSphereVsCapsule(cA, rA, cB, uB, rB, LB, m);
        // The sphere has to be the first argument, so the bodies are swapped here and Reverse
        // restores the order A, B.
        if (!ContactSphereVsCapsule(cB, rB, cA, uA, rA, LA, m)) return false;
        m.Reverse();
        return true;
    }
    const V3 sA = cA - (LA * 0.5f) * uA;
    const V3 sB = cB - (LB * 0.5f) * uB;
    const V3 vA = LA * uA;
    const V3 vB = LB * uB;
    float tA, tB;
    ESegmentFeature fA, fB;
    ClosestPointsSegment2Segment(sA, vA, sB, vB, tA, tB, fA, fB);
    const V3 pA = sA + tA * vA;
    const V3 pB = sB + tB * vB;
    const V3 v = pA - pB;
    const float lenSq = LengthSq(v);
    const float sumR = rA + rB;
    // Strict, so capsules that only touch make no contact.
    if (!(lenSq < sumR * sumR)) return false;
    const float dist = std::sqrt(lenSq);
    V3 n;
    if (dist > 0.0f) {
        // Points from B towards A; the surface points below rely on that direction.
        n = v * (1.0f / dist);
    } else {
        // Crossing segments: the common perpendicular of the two axes, or a
        // fixed perpendicular when they run together; turned towards A.
        const V3 x = Cross(uA, uB);
        const float xl = Length(x);
        // Nearly parallel axes have a cross product too short to normalise.
        n = xl > 1e-6f ? x * (1.0f / xl) : AnyPerpendicular(uA);
        if (Dot(n, cA - cB) < 0.0f) n = -n;
    }
    Single(m, n, pA - rA * n, pB + rB * n, sumR - dist);
    return true;
}

} // namespace qor::phy::col
