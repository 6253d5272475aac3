// Convex mesh overlap tests, worked in the mesh's own frame.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "phy/col/ColVec.h"
#include "phy/col/ConvexAxes.h"
#include "phy/col/ProximityQueries.h"
#include "phy/col/TestContactConvex.h"
#include "phy/col/TestContactTriMesh.h"
#include "phy/col/TestOverlap.h"
#include "phy/col/TestOverlapConvex.h"
#include "phy/col/TriMeshDescriptor.h"

namespace qor::phy::col {

using namespace vec;

namespace {

// An inverted interval on either side counts as disjoint, while intervals that share an end do
// not: [0, 1] and [1, 2] overlap.
bool Disjoint(float loA, float hiA, float loB, float hiB) { return hiA < loA || hiB < loB || hiA < loB || hiB < loA; }

V3 EdgeVector(const CTriMesh_Descriptor& D, unsigned f, unsigned e)
{
    return D.FaceCorner(f, (e + 1) % 3) - D.FaceCorner(f, e);
}

} // namespace

// Decides in three steps: the face that settled an earlier call, then the centre inside the mesh,
// then a scan of the faces. M must be rigid, as r is used unscaled in the mesh frame.
bool OverlapSphereVsConvexTriMesh(const V3& c, float r, const GMat3x4<float>& M, const CTriMesh_Descriptor& D,
                                  TPairCache* cache)
{
    if (D.mNumFaces == 0) return false;
    const V3 cl = ToLocal(M, c);
    auto corners = [&](unsigned f, V3& a, V3& b, V3& k) {
        a = D.FaceCorner(f, 0);
        b = D.FaceCorner(f, 1);
        k = D.FaceCorner(f, 2);
    };
    if (cache && (cache->mFlags & 2) && cache->mFeatureB >= 0 &&
        static_cast<unsigned>(cache->mFeatureB) < D.mNumFaces) {
        // The cached face is either one whose plane separated the pair or one the sphere touched,
        // so both outcomes are tried again. If neither holds now, the full scan runs.
        const unsigned j = static_cast<unsigned>(cache->mFeatureB);
        const TTriMeshFace& f = D.mFaces[j];
        // A convex mesh lies behind each of its face planes, so a centre more than r in front of
        // one rules out contact.
        if (Dot(f.Normal(), cl) + f.mD > r) return false;
        V3 a, b, k;
        corners(j, a, b, k);
        if (OverlapSphereVsTriangle(cl, r, a, b, k, f.Normal(), f.mD)) return true;
    }
    // Must come before the scan: a sphere of radius 0.1 at the middle of a cube 2 wide is 1 away
    // from the nearest face, and the loop would report no overlap.
    if (D.IsPointInside_Convex(cl)) return true;
    auto store = [&](unsigned i) {
        if (cache) {
            cache->mFlags = 2;
            cache->mFeatureA = -1;
            cache->mFeatureB = static_cast<std::int32_t>(i);
        }
    };
    for (unsigned i = 0; i < D.mNumFaces; ++i) {
        const TTriMeshFace& f = D.mFaces[i];
        if (Dot(f.Normal(), cl) + f.mD > r) {
            store(i);
            return false;
        }
        V3 a, b, k;
        corners(i, a, b, k);
        ETriangleFeature feature;
        if (LengthSq(cl - ClosestPoint2Triangle(cl, a, b, k, feature)) <= r * r) {
            store(i);
            return true;
        }
    }
    // Reached near an edge or corner, where no face plane separates yet the triangles are all
    // farther than r. The cache keeps what it had.
    return false;
}

bool OverlapCapsuleVsConvexTriMesh(const V3& c, const V3& a, float r, float L, const GMat3x4<float>& M,
                                   const CTriMesh_Descriptor& D, TPairCache* cache)
{
    if (D.mNumFaces == 0) return false;
    const V3 cl = ToLocal(M, c), al = DirToLocal(M, a);
    auto store = [&](const TContactWitness& w) {
        if (cache) {
            cache->mFlags = 3;
            cache->mWitness = w;
        }
    };
    if (cache && (cache->mFlags & 3)) {
        // A witness without a face falls back to a face of its vertex. The bound checked next
        // discards an index that still names no face.
        unsigned face = cache->mWitness.mFaceB;
        if (face == kNoFace && cache->mWitness.mIndexB < D.mNumVertices)
            face = D.mVertices[cache->mWitness.mIndexB].mFace;
        if (face < D.mNumFaces) {
            TContactWitness w{};
            if (ContactWitness_CapsuleVsFace(cl, al, r, L, D, face, true, w)) {
                store(w);
                return true;
            }
            // Kind 3 is taken as a separating face, so it ends the search with no overlap, unlike
            // a plain false, which leaves the question open.
            if (w.mKind == 3) {
                store(w);
                return false;
            }
        }
        cache->mFlags = 0;
    }
    for (unsigned i = 0; i < D.mNumFaces; ++i) {
        TContactWitness w{};
        if (ContactWitness_CapsuleVsFace(cl, al, r, L, D, i, true, w)) {
            store(w);
            return true;
        }
        if (w.mKind == 3) {
            store(w);
            return false;
        }
    }
    // With no face touched and none separating, the capsule can still be swallowed whole, which an
    // end point inside the mesh shows.
    return D.IsPointInside_Convex(cl - (0.5f * L) * al) || D.IsPointInside_Convex(cl + (0.5f * L) * al);
}

bool OverlapBoxVsConvexTriMesh(const GMat3x4<float>& box, const V3& h, const GMat3x4<float>& M,
                               const CTriMesh_Descriptor& D)
{
    if (D.mNumFaces == 0) return false;
    GMat3x4<float> local;
    Mul_InvMat3x4_Mat3x4(local, M, box);
    const V3 C = Axis(local, 3);
    const V3 A[3] = {Axis(local, 0), Axis(local, 1), Axis(local, 2)};
    const float hk[3] = {h.x, h.y, h.z};
    // The box's own axes (the mesh measured in the mesh's frame, which
    // gives the same intervals as placing every vertex in the world).
    for (int k = 0; k < 3; ++k) {
        float lo, hi;
        detail::Interval(D, A[k], C, lo, hi);
        if (hi < lo || hk[k] < -hk[k] || lo > hk[k] || hi < -hk[k]) return false;
    }
    auto radius = [&](const V3& u) {
        // The box's half width on u grows with the length of u, as the mesh intervals do, so u
        // need not be normalised.
        return h.x * std::fabs(Dot(u, A[0])) + h.y * std::fabs(Dot(u, A[1])) + h.z * std::fabs(Dot(u, A[2]));
    };
    for (unsigned i = 0; i < D.mNumFaces; ++i) {
        const V3 n = D.mFaces[i].Normal();
        const float s = Dot(n, C - D.FaceCorner(i, 0));
        const float rho = radius(n);
        if (detail::FaceSeparates(D, i, s - rho, s + rho)) return false;
    }
    return !detail::AnyNonFlatEdge(D, [&](unsigned f, unsigned e) {
        const V3 edge = EdgeVector(D, f, e);
        for (int k = 0; k < 3; ++k) {
            const V3 u = Cross(edge, A[k]);
            // Near-parallel edges give a short axis of little use, and skipping it can only lean
            // towards overlap. For an edge of length 1 the limit is |u| = 0.1, an angle of about
            // 5.7 degrees to the box axis.
            if (!(LengthSq(u) > 0.01f)) continue;
            float lo, hi;
            detail::Interval(D, u, {0, 0, 0}, lo, hi);
            const float uc = Dot(u, C), rho = radius(u);
            if (Disjoint(lo, hi, uc - rho, uc + rho)) return true;
        }
        return false;
    });
}

bool OverlapConvexTriMeshVsHalfspace(const GMat3x4<float>& M, const CTriMesh_Descriptor& D, const V3& n, float d)
{
    const V3 nl = DirToLocal(M, n);
    // Moving the plane into the mesh frame saves transforming the vertices. With n = (0,0,1), d =
    // -2 and the mesh origin at z = 3, k is 1, so an unrotated mesh's vertex at local z = -1.5
    // gives -0.5, below the plane.
    const float k = Dot(n, Axis(M, 3)) + d;
    for (unsigned v = 0; v < D.mNumVertices; ++v)
        if (Dot(nl, D.VertexPos(v)) + k < 0.0f) return true;
    return false;
}

bool OverlapConvexTriMeshVsPlane(const GMat3x4<float>& M, const CTriMesh_Descriptor& D, const V3& n, float d)
{
    const V3 nl = DirToLocal(M, n);
    const float k = Dot(n, Axis(M, 3)) + d;
    float lo, hi;
    detail::Interval(D, nl, {0, 0, 0}, lo, hi);
    lo += k;
    hi += k;
    if (hi < lo || lo > 0.0f) return false;
    return hi >= 0.0f;
}

bool OverlapConvexTriMeshVsTriangle(const GMat3x4<float>& M, const CTriMesh_Descriptor& D, const V3& a, const V3& b,
                                    const V3& c, const V3& n, float d)
{
    // The plane test doubles as the check on the triangle's own normal, so n and d must describe
    // the plane of a, b, c in world space.
    if (D.mNumFaces == 0 || !OverlapConvexTriMeshVsPlane(M, D, n, d)) return false;
    const V3 t[3] = {ToLocal(M, a), ToLocal(M, b), ToLocal(M, c)};
    for (unsigned i = 0; i < D.mNumFaces; ++i) {
        const V3 ni = D.mFaces[i].Normal();
        const V3 o = D.FaceCorner(i, 0);
        const float p0 = Dot(ni, t[0] - o), p1 = Dot(ni, t[1] - o), p2 = Dot(ni, t[2] - o);
        if (detail::FaceSeparates(D, i, std::min({p0, p1, p2}), std::max({p0, p1, p2}))) return false;
    }
    return !detail::AnyNonFlatEdge(D, [&](unsigned f, unsigned e) {
        const V3 edge = EdgeVector(D, f, e);
        for (unsigned j = 0; j < 3; ++j) {
            const V3 u = Cross(edge, t[(j + 1) % 3] - t[j]);
            if (!(LengthSq(u) > 0.01f)) continue;
            float lo, hi;
            detail::Interval(D, u, {0, 0, 0}, lo, hi);
            const float q0 = Dot(u, t[0]), q1 = Dot(u, t[1]), q2 = Dot(u, t[2]);
            if (Disjoint(lo, hi, std::min({q0, q1, q2}), std::max({q0, q1, q2}))) return true;
        }
        return false;
    });
}

// T's corners, normals and plane offsets go in as stored, so M must place D in T's own frame. The
// first face that overlaps ends the loop.
bool OverlapConvexTriMeshVsTriMesh(const GMat3x4<float>& M, const CTriMesh_Descriptor& D, const CTriMesh_Descriptor& T)
{
    for (unsigned f = 0; f < T.mNumFaces; ++f)
        if (OverlapConvexTriMeshVsTriangle(M, D, T.FaceCorner(f, 0), T.FaceCorner(f, 1), T.FaceCorner(f, 2),
                                           T.mFaces[f].Normal(), T.mFaces[f].mD))
            return true;
    return false;
}

bool OverlapConvexTriMeshVsConvexTriMesh(const GMat3x4<float>& MA, const CTriMesh_Descriptor& A,
                                         const GMat3x4<float>& MB, const CTriMesh_Descriptor& B, TPairCache* cache)
{
    if (A.mNumFaces == 0 || B.mNumFaces == 0) return false;
    GMat3x4<float> MAB, MBA;
    Mul_InvMat3x4_Mat3x4(MAB, MB, MA);
    Mul_InvMat3x4_Mat3x4(MBA, MA, MB);
    auto faceSeparates = [](const CTriMesh_Descriptor& X, unsigned i, const GMat3x4<float>& MXY,
                            const CTriMesh_Descriptor& Y) {
        float penetration;
        return !detail::FaceAxis(X, i, MXY, Y, penetration);
    };
    // An edge pair's axis separates; with checkLength, a near-zero axis is
    // skipped (never separates) without projecting anything.
    auto edgesSeparate = [&](unsigned fa, unsigned ea, unsigned fb, unsigned eb, bool checkLength) {
        const V3 u = Cross(DirToWorld(MAB, EdgeVector(A, fa, ea)), EdgeVector(B, fb, eb));
        if (checkLength && !(LengthSq(u) > 0.01f)) return false;
        float loA, hiA, loB, hiB;
        // Both intervals are measured from B's origin: for A, the axis and that origin are carried
        // into A's frame, so the vertices of either mesh are used as stored.
        detail::Interval(A, DirToWorld(MBA, u), ToWorld(MBA, {0, 0, 0}), loA, hiA);
        detail::Interval(B, u, {0, 0, 0}, loB, hiB);
        return Disjoint(loA, hiA, loB, hiB);
    };
    // Records the axis and returns false, so it can be returned directly. A face of A is stored as
    // (i, -1), a face of B as (-1, j), and an edge pair as two packed numbers, face * 65536 +
    // edge: face 3, edge 1 gives 196609.
    auto separate = [&](std::int32_t fa, std::int32_t fb) {
        if (cache) {
            cache->mFlags = 2;
            cache->mFeatureA = fa;
            cache->mFeatureB = fb;
        }
        return false;
    };
    // An axis that separated the pair before often still does after a small move, and one check
    // then replaces the full search.
    if (cache && (cache->mFlags & 2) && detail::CachedAxisSeparates(A, B, MAB, MBA, cache->mFeatureA, cache->mFeatureB))
        return false;
    for (unsigned i = 0; i < A.mNumFaces; ++i)
        if (faceSeparates(A, i, MAB, B)) return separate(static_cast<std::int32_t>(i), -1);
    for (unsigned j = 0; j < B.mNumFaces; ++j)
        if (faceSeparates(B, j, MBA, A)) return separate(-1, static_cast<std::int32_t>(j));
    thread_local std::vector<detail::TEdgeAxis> edgesA, edgesB;
    // A's edges are put through MAB, so both lists are in B's frame and MayPair can compare them.
    // It weeds out pairs before edgesSeparate projects both whole meshes.
    detail::CollectEdgeAxes(A, &MAB, false, edgesA);
    detail::CollectEdgeAxes(B, nullptr, true, edgesB);
    for (const detail::TEdgeAxis& ea : edgesA)
        for (const detail::TEdgeAxis& eb : edgesB)
            if (detail::MayPair(ea, eb) && edgesSeparate(ea.mFace, ea.mEdge, eb.mFace, eb.mEdge, true))
                return separate(static_cast<std::int32_t>(ea.mFace * 65536u + ea.mEdge),
                                static_cast<std::int32_t>(eb.mFace * 65536u + eb.mEdge));
    return true;
}
} // namespace qor::phy::col
