/*
 * Closest-point queries for segment against segment, point against triangle and segment against
 * triangle. Segments come as a start point and an unnormalised vector to the other end, so their
 * parameters run from 0 to 1. Results go out through reference parameters along with the feature
 * they lie on. The segment-triangle query looks for a crossing first, then runs the segment pair
 * query on the three edges, then tries the two end points against the face. The point-triangle
 * query rules out vertices and edges in turn, and turns to a search of the edges when the triangle
 * has no area.
 */
#include "phy/col/ProximityQueries.h"

#include "phy/col/ColVec.h"

namespace qor::phy::col {

using namespace vec;

namespace {

// Below this squared length a segment is a point: dividing by it would give
// infinities or NaN.
constexpr float kDegenerateSq = 1e-12f;

// NaN fails both comparisons and passes through unchanged.
float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Exact comparison is enough because the callers pass either a literal 0 or a Clamp01 result,
// which is exactly 0 or 1 when clamped.
ESegmentFeature FeatureOf(float t) { return t == 0.0f ? eSegmentStart : (t == 1.0f ? eSegmentEnd : eSegmentInterior); }

// Closest point of segment (a, b) to p, as the parameter on it.
float ParamOnEdge(const V3& p, const V3& a, const V3& b)
{
    const V3 ab = b - a;
    const float len = LengthSq(ab);
    // Written as a negation so that a NaN length also ends up at the start point.
    if (!(len > kDegenerateSq)) return 0.0f;
    return Clamp01(Dot(p - a, ab) / len);
}

// A triangle without area: the nearest of its three edges, first edge kept on ties.
V3 ClosestOnFlatTriangle(const V3& p, const V3& a, const V3& b, const V3& c, ETriangleFeature& feature)
{
    const V3 starts[3] = {a, b, c};
    const V3 ends[3] = {b, c, a};
    const ETriangleFeature edge[3] = {eTriangleEdgeAB, eTriangleEdgeBC, eTriangleEdgeCA};
    const ETriangleFeature startV[3] = {eTriangleVertexA, eTriangleVertexB, eTriangleVertexC};
    const ETriangleFeature endV[3] = {eTriangleVertexB, eTriangleVertexC, eTriangleVertexA};
    V3 best = a;
    // This start value is never compared, since the first edge is taken unconditionally.
    float bestSq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const float t = ParamOnEdge(p, starts[i], ends[i]);
        const V3 q = starts[i] + t * (ends[i] - starts[i]);
        const float dSq = LengthSq(p - q);
        if (i == 0 || dSq < bestSq) {
            best = q;
            bestSq = dSq;
            feature = t == 0.0f ? startV[i] : (t == 1.0f ? endV[i] : edge[i]);
        }
    }
    return best;
}

} // namespace

// Solves for s on the unbounded lines, clamps it, derives t from it, and solves s again if t had
// to be clamped. With p1 = (0,0,0), d1 = (2,0,0), p2 = (3,1,0), d2 = (0,2,0): a = e = 4, b = 0, c
// = -6, f = -2, so s = 24/16 is clamped to 1. Then t = -0.5 becomes 0 and s is solved again as
// 6/4, clamped to 1.
void ClosestPointsSegment2Segment(const V3& p1, const V3& d1, const V3& p2, const V3& d2, float& s, float& t,
                                  ESegmentFeature& feature1, ESegmentFeature& feature2)
{
    const float a = Dot(d1, d1);
    const float e = Dot(d2, d2);
    const V3 r = p1 - p2;
    const float c = Dot(d1, r);
    const float f = Dot(d2, r);
    if (!(a > kDegenerateSq) && !(e > kDegenerateSq)) {
        s = t = 0.0f;
        feature1 = feature2 = eSegmentStart;
        return;
    }
    if (!(a > kDegenerateSq)) {
        // The first segment is a point: project it onto the second.
        s = 0.0f;
        feature1 = eSegmentStart;
        // With s fixed at 0 the general formula for t below reduces to f / e.
        t = f / e;
        if (t < 0.0f) {
            t = 0.0f;
            feature2 = eSegmentStart;
        } else if (t > 1.0f) {
            t = 1.0f;
            feature2 = eSegmentEnd;
        } else {
            feature2 = eSegmentInterior;
        }
        return;
    }
    if (!(e > kDegenerateSq)) {
        t = 0.0f;
        feature2 = eSegmentStart;
        s = Clamp01(-c / a);
        feature1 = FeatureOf(s);
        return;
    }
    const float b = Dot(d1, d2);
    const float denom = a * e - b * b;
    // denom is a * e times the squared sine of the angle between the segments. At zero they are
    // parallel and no s is preferred, so 0 is taken and t follows from it.
    s = denom == 0.0f ? 0.0f : Clamp01((b * f - c * e) / denom);
    t = (b * s + f) / e;
    if (t < 0.0f) {
        t = 0.0f;
        feature2 = eSegmentStart;
        // The old s belonged to a t beyond the start, so p2 itself is projected onto the first
        // segment.
        s = Clamp01(-c / a);
    } else if (t > 1.0f) {
        t = 1.0f;
        feature2 = eSegmentEnd;
        // The same for the far end: projecting p2 + d2 onto the first segment gives (b - c) / a.
        s = Clamp01((b - c) / a);
    } else {
        feature2 = eSegmentInterior;
    }
    feature1 = FeatureOf(s);
}

// For a = (0,0,0), b = (4,0,0), c = (0,4,0), p = (1,1,5) the weights are va = 128, vb = 64, vc =
// 64. No vertex or edge test accepts, and the result is a + 0.25 ab + 0.25 ac = (1,1,0).
V3 ClosestPoint2Triangle(const V3& p, const V3& a, const V3& b, const V3& c, ETriangleFeature& feature)
{
    const V3 ab = b - a;
    const V3 ac = c - a;
    const V3 ap = p - a;
    const float d1 = Dot(ab, ap);
    const float d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f) {
        feature = eTriangleVertexA;
        return a;
    }
    const V3 bp = p - b;
    const float d3 = Dot(ab, bp);
    const float d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) {
        feature = eTriangleVertexB;
        return b;
    }
    // vc is the unscaled barycentric weight of C; zero or less puts the projection of p on or
    // beyond edge AB.
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) {
        feature = eTriangleEdgeAB;
        return a + (d1 / (d1 - d3)) * ab;
    }
    const V3 cp = p - c;
    const float d5 = Dot(ab, cp);
    const float d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) {
        feature = eTriangleVertexC;
        return c;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) {
        feature = eTriangleEdgeCA;
        return a + (d2 / (d2 - d6)) * ac;
    }
    const float va = d3 * d6 - d5 * d4;
    // d4 - d3 is p's position from B along BC and d5 - d6 its position from C back along it. Both
    // must be non-negative for the nearest point to lie between the two corners.
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) {
        feature = eTriangleEdgeBC;
        return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
    }
    const float sum = va + vb + vc;
    // The sum equals the squared length of ab x ac. Zero or NaN would spoil the division below.
    if (!(sum > 0.0f)) return ClosestOnFlatTriangle(p, a, b, c, feature);
    const float k = 1.0f / sum;
    feature = eTriangleFace;
    return a + (vb * k) * ab + (vc * k) * ac;
}

void ClosestPointsSegment2Triangle(const V3& s, const V3& d, const V3& a, const V3& b, const V3& c, const V3& n,
                                   V3& onSegment, V3& onTriangle, ESegmentFeature& segmentFeature,
                                   ETriangleFeature& triangleFeature)
{
    const V3 ab = b - a;
    const V3 ac = c - a;
    // 1. The segment crossing the triangle.
    {
        const V3 p = Cross(d, ac);
        float det = Dot(ab, p);
        // A small determinant means the segment runs nearly parallel to the triangle or one of
        // them is tiny; the later stages decide then.
        if (std::fabs(det) >= 0.0001f) {
            V3 sv;
            if (det > 0.0f) {
                sv = s - a;
            } else {
                // Flipping both signs keeps det positive, so one set of range checks serves both
                // sides of the triangle. u and v stay scaled by det, which delays the division
                // until a hit is likely.
                det = -det;
                sv = a - s;
            }
            const float u = Dot(sv, p);
            if (u >= 0.0f && u <= det) {
                const V3 q = Cross(sv, ab);
                const float v = Dot(d, q);
                if (v >= 0.0f && u + v <= det) {
                    const float tau = Dot(ac, q) / det;
                    // A far end lying exactly on the face has tau = 1 and is left to stage 3,
                    // which can report it as eSegmentEnd.
                    if (tau >= 0.0f && tau < 1.0f) {
                        onSegment = onTriangle = s + tau * d;
                        segmentFeature = eSegmentInterior;
                        triangleFeature = eTriangleFace;
                        return;
                    }
                }
            }
        }
    }
    // 2. The three edges; a later edge wins only when strictly closer.
    const V3 starts[3] = {a, b, c};
    const V3 ends[3] = {b, c, a};
    const ETriangleFeature edge[3] = {eTriangleEdgeAB, eTriangleEdgeBC, eTriangleEdgeCA};
    const ETriangleFeature startV[3] = {eTriangleVertexA, eTriangleVertexB, eTriangleVertexC};
    const ETriangleFeature endV[3] = {eTriangleVertexB, eTriangleVertexC, eTriangleVertexA};
    float bestSq = 0.0f;
    for (int i = 0; i < 3; ++i) {
        float ts, te;
        ESegmentFeature fs, fe;
        const V3 ev = ends[i] - starts[i];
        ClosestPointsSegment2Segment(s, d, starts[i], ev, ts, te, fs, fe);
        const V3 ps = s + ts * d;
        const V3 pe = starts[i] + te * ev;
        const float dSq = LengthSq(ps - pe);
        if (i == 0 || dSq < bestSq) {
            bestSq = dSq;
            onSegment = ps;
            onTriangle = pe;
            segmentFeature = fs;
            // A position on the edge becomes a triangle feature: the end of edge 1, which is BC,
            // is vertex C.
            triangleFeature = fe == eSegmentInterior ? edge[i] : (fe == eSegmentStart ? startV[i] : endV[i]);
        }
    }
    // 3. The end points projected onto the plane, when strictly inside.
    const V3 e0 = Cross(n, ab);
    const V3 e1 = Cross(n, c - b);
    const V3 e2 = Cross(n, a - c);
    for (int end = 0; end < 2; ++end) {
        const V3 x = end == 0 ? s : s + d;
        const V3 proj = x - Dot(x - a, n) * n;
        // Projections on the border are skipped, as the edge loop has already covered those
        // points.
        if (!(Dot(e0, proj - a) > 0.0f && Dot(e1, proj - b) > 0.0f && Dot(e2, proj - c) > 0.0f)) continue;
        const float dSq = LengthSq(x - proj);
        if (dSq < bestSq) {
            bestSq = dSq;
            onSegment = x;
            onTriangle = proj;
            segmentFeature = end == 0 ? eSegmentStart : eSegmentEnd;
            triangleFeature = eTriangleFace;
        }
    }
}

} // namespace qor::phy::col
