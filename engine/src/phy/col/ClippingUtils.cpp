/*
 * Clips segments and polygon outlines against a box centred on the origin, an endless prism or a
 * convex mesh. Each edge is handled alone as p + t (q - p), with planes or slabs narrowing the
 * kept interval [lo, hi] of t. The polygon functions write an edge's start, and its end only when
 * it was cut, since an uncut end is where the next edge begins. They write at most two points per
 * edge, so out needs room for 2n, and they add no corners of the clipping shape.
 */
#include "phy/col/ClippingUtils.h"

#include "phy/col/ColVec.h"
#include "phy/col/TriMeshDescriptor.h"

namespace qor::phy::col {

using namespace vec;

namespace {

// Clips edge p -> q to [lo, hi] against the slabs |x_k| <= h_k; false when
// nothing of it is left.
bool ClipEdgeToSlabs(const V3& p, const V3& q, const V3& h, float& lo, float& hi)
{
    lo = 0.0f;
    hi = 1.0f;
    for (int k = 0; k < 3; ++k) {
        const float pk = Comp(p, k);
        const float qk = Comp(q, k);
        const float dk = qk - pk;
        const float hk = Comp(h, k);
        // Both ends inside the slab: its parameters fall outside [0, 1] and
        // would change nothing, so the divisions are skipped.
        if (std::fabs(pk) <= hk && std::fabs(qk) <= hk) continue;
        // Nearly parallel to the slab, so dividing is avoided: a start outside drops the edge, a
        // start inside leaves it uncut here.
        if (std::fabs(dk) < 0.001f) {
            if (std::fabs(pk) > hk) return false;
            continue;
        }
        // With pk = 0, qk = 4 and hk = 1 the crossings are 0.25 and -0.25, so [0, 1] shrinks to
        // [0, 0.25].
        const float t1 = (hk - pk) / dk;
        const float t2 = (-hk - pk) / dk;
        lo = std::fmax(lo, std::fmin(t1, t2));
        hi = std::fmin(hi, std::fmax(t1, t2));
        if (hi < lo) return false;
    }
    return true;
}

// Side plane i of the prism: normal (V[i+1] - V[i]) x n, not normalised.
void SidePlane(const V3* prism, unsigned m, unsigned i, const V3& n, V3& normal, float& offset)
{
    const V3& a = prism[i];
    const V3& b = prism[(i + 1) % m];
    // The prism's vertices must run counterclockwise about n for its inside to be the negative
    // side: edge (1, 0, 0) with n = (0, 0, 1) gives normal (0, -1, 0), negative towards +y.
    // Reversing either one turns the prism inside out.
    normal = Cross(b - a, n);
    offset = -Dot(normal, a);
}

// Narrows [lo, hi] of edge p -> p + pq to the inside (negative side) of the
// plane (normal, offset); false when nothing of it is left.
bool ClipEdgeToPlane(const V3& p, const V3& pq, const V3& normal, float offset, float& lo, float& hi)
{
    const float f = Dot(normal, p) + offset;
    const float g = Dot(normal, pq);
    float planeLo = 0.0f, planeHi = 1.0f;
    if (std::fabs(g) <= 0.000001f) {
        // An edge that runs along the plane itself counts as outside.
        if (f >= 0.0f) return false;
    } else {
        const float tau = -f / g;
        if (f < 0.0f) {
            // The start is inside, so the plane can only cut the end: f = -1 and g = 4 give 0.25.
            // A negative crossing lies behind the start and cuts nothing.
            planeHi = tau < 0.0f ? 1.0f : tau;
        } else {
            // The start is not inside, so the edge survives only if it reaches the plane within
            // its own length: f = 1 and g = -4 move the start to 0.25.
            if (tau < 0.0f || tau > 1.0f) return false;
            planeLo = tau;
        }
    }
    lo = std::fmax(lo, planeLo);
    hi = std::fmin(hi, planeHi);
    return lo <= hi;
}

// Clips edge p -> q against the prism's side planes; false when dropped.
bool ClipEdgeToPrism(const V3& p, const V3& q, const V3* prism, unsigned m, const V3& n, float& lo, float& hi)
{
    lo = 0.0f;
    hi = 1.0f;
    const V3 pq = q - p;
    for (unsigned i = 0; i < m; ++i) {
        V3 normal;
        float offset;
        SidePlane(prism, m, i, n, normal, offset);
        if (!ClipEdgeToPlane(p, pq, normal, offset, lo, hi)) return false;
    }
    return true;
}

unsigned EmitEdge(const V3& p, const V3& q, float lo, float hi, V3* out)
{
    const V3 pq = q - p;
    out[0] = p + lo * pq;
    // The exact comparison works because hi starts at 1 and changes only when a plane lowers it.
    if (hi == 1.0f) return 1;
    out[1] = p + hi * pq;
    return 2;
}

} // namespace

unsigned ClipRectangle3DVsCenteredAABB(const V3 corners[4], const V3& h, V3* out)
{
    return ClipPolygonVsCenteredAABB(corners, 4, 0.0f, h, out);
}

unsigned ClipPolygonVsCenteredAABB(const V3* polygon, unsigned n, float pull, const V3& h, V3* out)
{
    unsigned count = 0;
    for (unsigned i = 0; i < n; ++i) {
        const V3& p = polygon[i];
        const V3& q = polygon[(i + 1) % n];
        float lo, hi;
        if (!ClipEdgeToSlabs(p, q, h, lo, hi)) continue;
        const V3 pq = q - p;
        // A positive pull draws cut points inward in proportion to their parameter: with pull 0.1,
        // lo = 0.5 becomes 0.55 and hi = 0.8 becomes 0.72. A start at lo = 0 stays on its corner.
        out[count++] = p + (lo * (1.0f + pull)) * pq;
        if (hi != 1.0f) out[count++] = p + (hi * (1.0f - pull)) * pq;
    }
    return count;
}

unsigned ClipSegmentVsInfinitePrism(const V3& p0, const V3& p1, const V3* prism, unsigned m, const V3& n,
                                    float /*unused*/, V3* out)
{
    float lo, hi;
    if (!ClipEdgeToPrism(p0, p1, prism, m, n, lo, hi)) return 0;
    const V3 d = p1 - p0;
    out[0] = p0 + lo * d;
    // A lone segment has no next edge to supply its end, so both points are written even when
    // uncut.
    out[1] = p0 + hi * d;
    return 2;
}

unsigned ClipPolygonVsInfinitePrism(const V3* polygon, unsigned n, const V3* prism, unsigned m, const V3& normal,
                                    float /*unused*/, V3* out)
{
    unsigned count = 0;
    for (unsigned i = 0; i < n; ++i) {
        const V3& p = polygon[i];
        const V3& q = polygon[(i + 1) % n];
        float lo, hi;
        if (ClipEdgeToPrism(p, q, prism, m, normal, lo, hi)) count += EmitEdge(p, q, lo, hi, out + count);
    }
    return count;
}

unsigned ClipPolygonVsConvexTriMesh(const V3* polygon, unsigned n, float pull, const CTriMesh_Descriptor& D, V3* out)
{
    unsigned count = 0;
    for (unsigned i = 0; i < n; ++i) {
        const V3& p = polygon[i];
        const V3& q = polygon[(i + 1) % n];
        float lo = 0.0f, hi = 1.0f;
        bool kept = true;
        // The inside is the negative side of each face, so the mesh normals have to point outward.
        for (unsigned f = 0; f < D.mNumFaces && kept; ++f)
            kept = ClipEdgeToPlane(p, q - p, D.mFaces[f].Normal(), D.mFaces[f].mD, lo, hi);
        if (!kept) continue;
        // Here the pull scales with the kept length: lo = 0.2, hi = 0.7 and pull 0.1 give a shift
        // of 0.05, so 0.25 and 0.65. An uncut start moves too.
        const float shift = pull * (hi - lo);
        out[count++] = p + (lo + shift) * (q - p);
        if (hi != 1.0f) out[count++] = p + (hi - shift) * (q - p);
    }
    return count;
}

unsigned ClipTriangleAgainstTriangleInfiniteNegativePrism(const V3 triangle[3], const V3 prism[3], const V3& n,
                                                          float unused, V3* out)
{
    return ClipPolygonVsInfinitePrism(triangle, 3, prism, 3, n, unused, out);
}

} // namespace qor::phy::col
