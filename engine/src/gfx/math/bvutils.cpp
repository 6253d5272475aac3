/*
 * Intersection tests between boxes, spheres, frustums, rays, triangles and slab volumes, and the
 * conversion of slab volumes to and from other shapes. A slab is a direction with the smallest and
 * largest projection allowed along it. Frustum planes keep the normal in xyz and an offset in w,
 * and a point is inside when the plane value is not negative. Bounds are inclusive, so shapes that
 * just touch intersect.
 */
#include "gfx/math/bvutils.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "gfx/spatial/SlabVertices.h"

namespace qor::gfx::math {

using numeric::Add;
using numeric::Cross;
using numeric::Dot;
using numeric::Scale;
using numeric::Sub;
using numeric::Xyz;

// Sums the squared distance from the centre to the box, adding only axes on which the centre lies
// outside. For a box from 0 to 1 and a sphere at (3, 0.5, 0.5) with radius 2, d is 4 and 4 <= 4 is
// a hit. A centre inside the box leaves d at 0.
bool TestIntersection(const TAABB& box, const TBoundingSphere<float>& s)
{
    const float c[3] = {s.mCenter.x, s.mCenter.y, s.mCenter.z};
    const float lo[3] = {box.mMin.x, box.mMin.y, box.mMin.z};
    const float hi[3] = {box.mMax.x, box.mMax.y, box.mMax.z};
    float d = 0;
    for (unsigned a = 0; a < 3; ++a) {
        if (c[a] < lo[a])
            d += (c[a] - lo[a]) * (c[a] - lo[a]);
        else if (c[a] > hi[a])
            d += (c[a] - hi[a]) * (c[a] - hi[a]);
    }
    return d <= s.mRadius * s.mRadius;
}

bool TestIntersection(const TBoundingSphere<float>& s, const TAABB& box) { return TestIntersection(box, s); }

bool TestIntersection(const TBoundingSphere<float>& a, const TBoundingSphere<float>& b)
{
    const GVec3<float> d = Sub(a.mCenter, b.mCenter);
    const float r = a.mRadius + b.mRadius;
    // Comparing squares avoids the root: centres 5 apart with radii 2 and 3 give 25 <= 25, a
    // touch.
    return Dot(d, d) <= r * r;
}

bool TestIntersection(const TAABB& a, const TAABB& b)
{
    return a.mMin.x <= b.mMax.x && a.mMax.x >= b.mMin.x && a.mMin.y <= b.mMax.y && a.mMax.y >= b.mMin.y &&
           a.mMin.z <= b.mMax.z && a.mMax.z >= b.mMin.z;
}

// Bit i of the mask enables plane i, and the loop ends once no higher bit is set. The result is
// conservative: a box beyond a corner of the volume can pass every plane and still be outside.
bool TestIntersection(const TAABB& box, const GVec4<float>* first, const GVec4<float>* last, unsigned mask)
{
    for (unsigned i = 0; first + i < last && i < 32 && (mask >> i) != 0; ++i) {
        if (!(mask & (1u << i))) continue;
        const GVec4<float>& n = first[i];
        // Pick the corner farthest along the normal; if even that one is behind the plane, the
        // whole box is. With plane (1, 0, 0, -5) and a maximum x of 4, the value is -1 and the box
        // is rejected.
        const float px = n.x >= 0 ? box.mMax.x : box.mMin.x;
        const float py = n.y >= 0 ? box.mMax.y : box.mMin.y;
        const float pz = n.z >= 0 ? box.mMax.z : box.mMin.z;
        if (n.x * px + n.y * py + n.z * pz + n.w < 0) return false;
    }
    return true;
}

bool TestIntersection(const TAABB& box, const TFrustum& f)
{
    // 63 sets the six low bits, one for each frustum plane.
    return TestIntersection(box, f.mPlanes, f.mPlanes + 6, 63u);
}
bool TestIntersection(const TFrustum& f, const TAABB& box) { return TestIntersection(box, f); }

bool TestIntersection(const TBoundingSphere<float>& s, const TFrustum& f)
{
    for (const GVec4<float>& p : f.mPlanes)
        if (Dot(Xyz(p), s.mCenter) + p.w + s.mRadius < 0) return false;
    return true;
}
bool TestIntersection(const TFrustum& f, const TBoundingSphere<float>& s) { return TestIntersection(s, f); }

// The direction must have unit length, since sp is used as a distance along the ray. A ray from
// the origin along x towards a sphere at (5, 0, 0) with radius 2 has sp = 5, m2 = 0 and q = 2, so
// t = 3. On a miss t is left unchanged.
bool TestIntersection(const GVec3<float>& origin, const GVec3<float>& dir, const TBoundingSphere<float>& s, float& t)
{
    const GVec3<float> L = Sub(s.mCenter, origin);
    const float sp = Dot(L, dir);
    const float l2 = Dot(L, L);
    const float r2 = s.mRadius * s.mRadius;
    // The centre is behind an origin that is outside the sphere, so the ray leads away from it.
    if (sp < 0 && l2 > r2) return false;
    const float m2 = l2 - sp * sp;
    if (m2 > r2) return false;
    const float q = std::sqrt(r2 - m2);
    // From outside take the entry point; from inside the entry lies behind, so take the exit.
    t = l2 > r2 ? sp - q : sp + q;
    return true;
}

bool TestIntersection(const GVec3<float>& origin, const GVec3<float>& dir, const GVec3<float>& p0,
                      const GVec3<float>& p1, const GVec3<float>& p2, float& t)
{
    const GVec3<float> e1 = Sub(p1, p0), e2 = Sub(p2, p0);
    const GVec3<float> h = Cross(dir, e2);
    const float det = Dot(e1, h);
    // The signed test drops rays parallel to the triangle and also those arriving from the side
    // its e1 x e2 normal points away from.
    if (det < 1e-4f) return false;
    const GVec3<float> s = Sub(origin, p0);
    const float u = Dot(s, h);
    // u and v are still scaled by det, so they are compared with det, and the one division waits
    // until a hit is likely.
    if (u < 0 || u > det) return false;
    const GVec3<float> q = Cross(s, e1);
    const float v = Dot(dir, q);
    if (v < 0 || u + v > det) return false;
    t = Dot(e2, q) / det;
    return t >= 0;
}

// Narrows one interval of t by each slab in turn and misses when it becomes empty. The interval
// starts unbounded on both sides, so crossings behind the origin count as well.
bool TestIntersection(const TSlab* first, const TSlab* last, const GVec3<float>& origin, const GVec3<float>& dir)
{
    float tMin = -FLT_MAX, tMax = FLT_MAX;
    for (const TSlab* s = first; s < last; ++s) {
        const float m = Dot(dir, s->mDir);
        const float g = Dot(origin, s->mDir);
        // Parallel to the slab, the projection never changes: the line is either within the bounds
        // everywhere or nowhere.
        if (std::fabs(m) <= 1e-6f) {
            if (g < s->mMin || g > s->mMax) return false;
            continue;
        }
        float t0 = (s->mMin - g) / m, t1 = (s->mMax - g) / m;
        // A negative slope meets the upper bound first. With bounds 1 to 3, g = 0 and m = -1, the
        // values -1 and -3 become the interval -3 to -1.
        if (m < 0) std::swap(t0, t1);
        tMin = std::max(tMin, t0);
        tMax = std::min(tMax, t1);
        if (tMax < tMin) return false;
    }
    return true;
}

// Slabs whose mask bit is clear are skipped, so an empty range or a zero mask reports inside.
bool IsInside(const TSlab* first, const TSlab* last, const GVec3<float>& p, unsigned mask)
{
    for (unsigned l = 0; first + l < last && l < 32; ++l) {
        if (!(mask & (1u << l))) continue;
        const float d = Dot(first[l].mDir, p);
        if (d < first[l].mMin || d > first[l].mMax) return false;
    }
    return true;
}

// Solves by Cramer's rule for the point where each normal's dot product equals its w, not minus w.
// Callers whose planes satisfy n.p + w = 0 must negate the result. Nearly dependent normals return
// false and leave p alone.
bool GetIntersection(const GVec4<float>& a, const GVec4<float>& b, const GVec4<float>& c, GVec3<float>& p)
{
    const GVec3<float> na = Xyz(a), nb = Xyz(b), nc = Xyz(c);
    const GVec3<float> bc = Cross(nb, nc), ca = Cross(nc, na), ab = Cross(na, nb);
    const float det = Dot(na, bc);
    if (std::fabs(det) <= 1e-6f) return false;
    p = Scale(Add(Add(Scale(bc, a.w), Scale(ca, b.w)), Scale(ab, c.w)), 1.0f / det);
    return true;
}

unsigned GetVertexs(const CSlabVol& v, GVec3<float>* out, unsigned max)
{
    unsigned count = 0;
    // The callback stores before it compares with max, so a zero-sized buffer has to be turned
    // away first.
    if (max == 0) return 0;
    detail::ForEachVertex(v, [&](unsigned, unsigned, unsigned, unsigned, const GVec3<float>& p) {
        out[count++] = p;
        return count < max;
    });
    return count;
}

namespace {

// Links a vertex index to a face, numbered as twice the slab index plus 1 for the second side.
struct TFaceVertex {
    std::uint32_t mFace;
    std::uint32_t mVertex;
};

struct TFaceSort {
    GVec3<float> mVertex;
    GVec3<float> mDir;
    float mAngle;
};

// The list holds edges as consecutive pairs of end points. Neighbouring faces share an edge and
// may walk it in opposite directions, so both orders are compared.
bool HasEdge(const dtl::vector<GVec3<float>>& out, const GVec3<float>& a, const GVec3<float>& b)
{
    using numeric::approx_eq;
    for (std::uint32_t e = 0; e + 1 < out.size(); e += 2)
        if ((approx_eq(out[e], a) && approx_eq(out[e + 1], b)) || (approx_eq(out[e], b) && approx_eq(out[e + 1], a)))
            return true;
    return false;
}

} // namespace

// Merges equal vertices, groups them by face, sorts each face by angle around its centre and joins
// neighbours. Edges are appended to out, and those already there suppress duplicates. When memory
// runs out it returns false and out may hold part of the result.
bool GetEdges(const CSlabVol& v, dtl::vector<GVec3<float>>& out)
{
    const unsigned n = v.mCount;
    dtl::vector<GVec3<float>> vertices;
    dtl::vector<TFaceVertex> faces;
    // A starting capacity only: C(n, 3) * 8 where the factorial table reaches.
    if (n >= 3 && n <= 12 && !vertices.reserve(Fac(n) / (Fac(n - 3) * 6) * 8)) return false;
    bool ok = true;
    detail::ForEachVertex(v, [&](unsigned i, unsigned j, unsigned k, unsigned c, const GVec3<float>& p) {
        std::uint32_t index = vertices.size();
        for (std::uint32_t q = 0; q < vertices.size(); ++q)
            if (numeric::approx_eq(vertices[q], p)) {
                index = q;
                break;
            }
        if (index == vertices.size() && !vertices.push_back(p)) return ok = false;
        // Bits 2, 1 and 0 of c choose the sides of slabs i, j and k. For slabs 0, 1, 2 and c = 5
        // the faces are 1, 2 and 5.
        ok = faces.push_back({2 * i + ((c >> 2) & 1), index}) && faces.push_back({2 * j + ((c >> 1) & 1), index}) &&
             faces.push_back({2 * k + (c & 1), index});
        return ok;
    });
    if (!ok) return false;
    // Brings each face's entries together and places repeated vertices side by side, which the
    // duplicate check below depends on.
    std::sort(faces.begin(), faces.end(), [](const TFaceVertex& a, const TFaceVertex& b) {
        return a.mFace != b.mFace ? a.mFace < b.mFace : a.mVertex < b.mVertex;
    });
    dtl::vector<TFaceSort> face;
    for (std::uint32_t f = 0; f < faces.size();) {
        const std::uint32_t id = faces[f].mFace;
        (void)face.resize(0); // shrinking cannot fail
        GVec3<float> centre{0, 0, 0};
        for (; f < faces.size() && faces[f].mFace == id; ++f) {
            if (!face.empty() && f > 0 && faces[f - 1].mFace == id && faces[f - 1].mVertex == faces[f].mVertex)
                continue;
            if (!face.push_back({vertices[faces[f].mVertex], {0, 0, 0}, 0})) return false;
            centre = Add(centre, vertices[faces[f].mVertex]);
        }
        const std::uint32_t m = face.size();
        centre = Scale(centre, 1.0f / static_cast<float>(m));
        const GVec3<float>& axis = v.mSlabs[id / 2].mDir;
        for (std::uint32_t q = 0; q < m; ++q) {
            face[q].mDir = numeric::Normalize(Sub(face[q].mVertex, centre));
            if (q == 0) continue;
            // Rounding can push the dot product slightly past 1, where acos returns not a number
            // and would upset the sort.
            const float cosine = std::clamp(Dot(face[q].mDir, face[0].mDir), -1.0f, 1.0f);
            const float theta = std::acos(cosine);
            const float sigma = Dot(axis, Cross(face[q].mDir, face[0].mDir));
            // acos covers only half a turn, so the sign of sigma tells the halves apart: a quarter
            // turn with negative sigma becomes three quarters.
            face[q].mAngle = (std::fabs(sigma) > 1e-6f && sigma < 0) ? 2.0f * 3.14159265f - theta : theta;
        }
        std::sort(face.begin(), face.end(), [](const TFaceSort& a, const TFaceSort& b) { return a.mAngle < b.mAngle; });
        for (std::uint32_t q = 0; q < m; ++q) {
            const GVec3<float>& a = face[q].mVertex;
            // The modulo closes the loop from the last vertex back to the first.
            const GVec3<float>& b = face[(q + 1) % m].mVertex;
            // A face touched at one point has no edge of its own.
            if (numeric::approx_eq(a, b) || HasEdge(out, a, b)) continue;
            if (!out.push_back(a) || !out.push_back(b)) return false;
        }
    }
    return true;
}

// Each slab starts inverted, so the first sphere sets both ends: x = 5 with radius 2 gives 3 to 7.
// With no spheres, or an iterator over another type, the inverted slabs are returned.
CSlabVol ComputeBoundingVolume(const dtl::TBaseStrideIterator& spheres)
{
    const TSlab axes[3] = {
        {{1, 0, 0}, FLT_MAX, -FLT_MAX}, {{0, 1, 0}, FLT_MAX, -FLT_MAX}, {{0, 0, 1}, FLT_MAX, -FLT_MAX}};
    CSlabVol out(axes, axes + 3);
    if (!spheres.is<TBoundingSphere<float>>()) return out;
    const dtl::TStrideConstIterator<TBoundingSphere<float>> it(spheres);
    const std::uint32_t count = it.size();
    for (std::uint32_t i = 0; i < count; ++i) {
        const TBoundingSphere<float>& s = it[i];
        for (TSlab& slab : out.mSlabs) {
            if (&slab == out.mSlabs + 3) break;
            const float p = Dot(slab.mDir, s.mCenter);
            slab.mMin = std::min(slab.mMin, p - s.mRadius);
            slab.mMax = std::max(slab.mMax, p + s.mRadius);
        }
    }
    return out;
}

CSlabVol ComputeBoundingVolume(const GMat4x4<float>& m)
{
    const TFrustum f(m);
    GVec3<float> A{0, 0, 0}, B{0, 0, 0};
    // A corner that is not defined (dependent planes) is taken at the origin.
    if (GetIntersection(f.mPlanes[1], f.mPlanes[3], f.mPlanes[5], A)) A = Scale(A, -1.0f);
    // The sign flips because GetIntersection solves n.p = w, while these planes use n.p + w = 0.
    if (GetIntersection(f.mPlanes[0], f.mPlanes[2], f.mPlanes[5], B)) B = Scale(B, -1.0f);
    TSlab slabs[5];
    for (unsigned k = 0; k < 5; ++k) {
        const GVec3<float> n = Xyz(f.mPlanes[k]);
        // Inside means n.p >= -w, which gives the minimum. The maximum comes from a corner on
        // other planes: A lies on 1, 3 and 5 and serves the even planes, B lies on 0, 2 and 5 and
        // serves the odd ones.
        slabs[k] = {n, -f.mPlanes[k].w, Dot(n, (k & 1) ? B : A)};
    }
    return CSlabVol(slabs, slabs + 5);
}

std::uint32_t Fac(unsigned n)
{
    static constexpr std::uint32_t kTable[13] = {1,    1,     2,      6,       24,       120,      720,
                                                 5040, 40320, 362880, 3628800, 39916800, 479001600};
    // 13! is 6227020800 and no longer fits 32 bits, so larger arguments return 0.
    return n <= 12 ? kTable[n] : 0;
}

} // namespace qor::gfx::math
