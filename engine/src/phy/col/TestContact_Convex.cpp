// Convex mesh contacts, worked in the mesh's own frame.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "phy/col/ClippingUtils.h"
#include "phy/col/ColVec.h"
#include "phy/col/ContactPoint.h"
#include "phy/col/ConvexAxes.h"
#include "phy/col/ConvexHullData.h"
#include "phy/col/ConvexPairScratch.h"
#include "phy/col/ProximityQueries.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestContactConvex.h"
#include "phy/col/TestContactTriMesh.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/col/WitnessFeatures.h"

namespace qor::phy::col {

using namespace vec;

namespace {

void Clear(TContactManifold& m)
{
    m.mNormal = {0, 0, 0};
    m.mDepth = 0.0f;
    m.mNumPoints = 0;
}

// Carries points and normals made in the mesh's frame into the world.
void PlaceManifold(const GMat3x4<float>& M, TContactManifold& m)
{
    for (unsigned i = 0; i < m.mNumPoints; ++i) {
        TContactPoint& p = m.mPoints[i];
        p.mPointA = ToWorld(M, p.mPointA);
        p.mPointB = ToWorld(M, p.mPointB);
        p.mNormal = DirToWorld(M, p.mNormal);
    }
}

bool IsFaceWitness(const TContactWitness& w) { return w.mFaceB != kNoFeature && w.mIndexB == kNoFeature; }
bool IsEdgeWitness(const TContactWitness& w) { return w.mFaceB != kNoFeature && w.mIndexB != kNoFeature; }

// The witness choice of the box and capsule tests: least depth, but a face
// witness keeps its place against an edge witness at most tau shallower.
bool Replaces(const TContactWitness& cur, const TContactWitness& best, float tau)
{
    if (!(cur.mDepth < best.mDepth)) return false;
    return !(IsFaceWitness(best) && IsEdgeWitness(cur) && std::fabs(cur.mDepth - best.mDepth) <= tau);
}

} // namespace

void Mul_InvMat3x4_Mat3x4(GMat3x4<float>& out, const GMat3x4<float>& A, const GMat3x4<float>& B)
{
    out = Relative(A, B);
}

bool ComputeMinDepthFaceLocalSphereVsConvexTriMesh(const V3& c, float r, const CTriMesh_Descriptor& D, unsigned& face,
                                                   float& depth)
{
    face = kNoFeature;
    float bestFront = 2.0f * D.mOuterRadiusCCD, bestBehind = bestFront;
    bool allBehind = true;
    for (unsigned i = 0; i < D.mNumFaces; ++i) {
        const float dist = Dot(D.mFaces[i].Normal(), c) + D.mFaces[i].mD;
        const float di = r - dist;
        if (di < 0.0f) {
            face = i;
            depth = di;
            return false;
        }
        if (dist > 0.0f) {
            allBehind = false;
            if (di < bestFront) {
                bestFront = di;
                face = i;
            }
        } else if (allBehind && di < bestBehind) {
            bestBehind = di;
            face = i;
        }
    }
    depth = allBehind ? bestBehind : bestFront;
    return allBehind;
}

bool ContactSphereVsConvexTriMesh(const V3& c, float r, const GMat3x4<float>& M, const CTriMesh_Descriptor& D,
                                  TContactManifold& m, TPairCache* cache)
{
    if (D.mNumFaces == 0) return false;
    const V3 cl = ToLocal(M, c);
    if (cache && (cache->mFlags & 1) && Dot(cache->mPlaneNormal, cl) + cache->mPlaneOffset > r) return false;
    unsigned face;
    float depth;
    const bool inside = ComputeMinDepthFaceLocalSphereVsConvexTriMesh(cl, r, D, face, depth);
    if (face >= D.mNumFaces) return false;
    const TTriMeshFace& f = D.mFaces[face];
    auto store = [&](const V3& n, float d) {
        if (cache) {
            cache->mFlags = 1;
            cache->mPlaneNormal = n;
            cache->mPlaneOffset = d;
        }
    };
    auto write = [&](const V3& nLocal, float delta) {
        const V3 N = DirToWorld(M, nLocal);
        m.mNormal = N;
        m.mDepth = delta;
        m.mNumPoints = 1;
        const V3 a = c - r * N;
        m.mPoints[0] = TContactPoint{a, a + delta * N, N, delta};
    };
    if (!inside && depth < 0.0f) {
        store(f.Normal(), f.mD);
        return false;
    }
    if (inside) {
        store(f.Normal(), f.mD);
        write(f.Normal(), depth);
        return true;
    }
    // The closest feature is searched on every face the centre is in front
    // of, not only the chosen one: a flat side cut into triangles would
    // otherwise answer with the far triangle of the side.
    ETriangleFeature feature = eTriangleFace;
    V3 q = cl;
    float bestSq = -1.0f;
    unsigned qFace = face;
    for (unsigned g = 0; g < D.mNumFaces; ++g) {
        if (!(Dot(D.mFaces[g].Normal(), cl) + D.mFaces[g].mD > 0.0f)) continue;
        ETriangleFeature fg;
        const V3 qg = ClosestPoint2Triangle(cl, D.FaceCorner(g, 0), D.FaceCorner(g, 1), D.FaceCorner(g, 2), fg);
        const float dSq = LengthSq(cl - qg);
        if (bestSq < 0.0f || dSq < bestSq) {
            bestSq = dSq;
            q = qg;
            feature = fg;
            qFace = g;
        }
    }
    const TTriMeshFace& fq = D.mFaces[qFace];
    V3 n = fq.Normal();
    float offset = fq.mD, dist = Dot(n, cl) + fq.mD;
    if (feature != eTriangleFace) {
        V3 u = cl - q;
        const float len = Length(u);
        if (len > 1e-6f) u = u * (1.0f / len);
        n = u;
        offset = -Dot(u, q);
        dist = len;
    }
    store(n, offset);
    if (dist >= r) return false;
    write(n, r - dist);
    return true;
}

bool ContactConvexTriMeshVsHalfspace(const GMat3x4<float>& M, const CTriMesh_Descriptor& D, const V3& n, float d,
                                     TContactManifold& m)
{
    if (D.mNumFaces == 0 || D.mNumVertices == 0) return false;
    const V3 nl = DirToLocal(M, n);
    const float k = Dot(n, Axis(M, 3)) + d;
    const unsigned s = D.GetSupportVID(-nl);
    const float delta = -(Dot(nl, D.VertexPos(s)) + k);
    if (delta < 0.0f) return false;
    m.mNumPoints = 0;
    const V3 a = ToWorld(M, D.VertexPos(s));
    detail::AppendPoint(m, a, a + delta * n, n, delta);
    detail::WalkFan(D, s, false, [&](unsigned face, unsigned j) {
        if (m.mNumPoints >= TContactManifold::kMaxPoints) return false;
        const V3 p = D.FaceCorner(face, (j + 1) % 3);
        const float sigma = Dot(nl, p) + k;
        if (sigma < 0.0f) {
            const V3 w = ToWorld(M, p);
            detail::AppendPoint(m, w, w + (-sigma) * n, n, -sigma);
        }
        return true;
    });
    return detail::SummariseMeshPoints(m);
}

bool ContactConvexTriMeshVsPlane(const GMat3x4<float>& M, const CTriMesh_Descriptor& D, const V3& n, float d,
                                 TContactManifold& m)
{
    const V3 com = ToWorld(M, {D.mLocalCoM[0], D.mLocalCoM[1], D.mLocalCoM[2]});
    if (Dot(n, com) + d < 0.0f) return ContactConvexTriMeshVsHalfspace(M, D, -n, -d, m);
    return ContactConvexTriMeshVsHalfspace(M, D, n, d, m);
}

void AddContactConvexTriMeshVsFace(const GMat3x4<float>& M, const CTriMesh_Descriptor& D, const V3* poly, unsigned k,
                                   const V3& n, float d, TContactManifold& m)
{
    if (D.mNumFaces == 0 || D.mNumVertices == 0) return;
    const V3 nl = DirToLocal(M, n);
    const unsigned s = D.GetSupportVID(-nl);
    const V3 ps = D.VertexPos(s);
    float bestFacing = 0.0f, bestCos = 1.0f;
    unsigned bestFace = kNoFeature, edgeEnd = kNoFeature;
    detail::WalkFan(D, s, false, [&](unsigned face, unsigned j) {
        const float facing = Dot(nl, D.mFaces[face].Normal());
        if (facing < bestFacing) {
            bestFacing = facing;
            bestFace = face;
        }
        const V3 e = D.FaceCorner(face, (j + 1) % 3) - ps;
        const float len = Length(e);
        const float c = len > 0.0f ? std::fabs(Dot(e, nl)) / len : 1.0f;
        if (c < bestCos) {
            bestCos = c;
            edgeEnd = D.mFaces[face].mV[(j + 1) % 3];
        }
        return true;
    });
    V3 clipped[8];
    unsigned nc = 0;
    const bool useEdge = edgeEnd != kNoFeature &&
                         (sEpsilonDirection - bestFacing) * (sEpsilonDirection - bestFacing) < 1.0f - bestCos * bestCos;
    if (m.mNumPoints < TContactManifold::kMaxPoints && k > 0) {
        if (useEdge) {
            nc = ClipSegmentVsInfinitePrism(ToWorld(M, ps), ToWorld(M, D.VertexPos(edgeEnd)), poly, k, n, d, clipped);
        } else if (bestFace != kNoFeature) {
            const V3 corners[3] = {ToWorld(M, D.FaceCorner(bestFace, 0)), ToWorld(M, D.FaceCorner(bestFace, 1)),
                                   ToWorld(M, D.FaceCorner(bestFace, 2))};
            nc = ClipPolygonVsInfinitePrism(corners, 3, poly, k, n, d, clipped);
        }
    }
    float deltas[8];
    float dmax = -1e30f;
    for (unsigned i = 0; i < nc; ++i) {
        deltas[i] = -(Dot(n, clipped[i]) + d);
        dmax = std::fmax(dmax, deltas[i]);
    }
    const float tau = 0.01f * D.mOuterRadiusCCD;
    for (unsigned i = 0; i < nc && m.mNumPoints < TContactManifold::kMaxPoints; ++i)
        if (deltas[i] >= 0.0f && std::fabs(deltas[i] - dmax) <= tau)
            detail::AppendPoint(m, clipped[i], clipped[i] + deltas[i] * n, n, deltas[i]);
    if (k == 0 || k > 3) return;
    V3 local[3];
    for (unsigned i = 0; i < k; ++i) local[i] = ToLocal(M, poly[i]);
    V3 inside[6];
    const unsigned ni = ClipPolygonVsConvexTriMesh(local, k, 0.1f, D, inside);
    for (unsigned i = 0; i < ni && m.mNumPoints < TContactManifold::kMaxPoints; ++i) {
        const float delta = D.ComputeInternalPointDepth_Convex(inside[i], -nl);
        if (delta > sEpsilonLength) {
            const V3 b = ToWorld(M, inside[i]);
            detail::AppendPoint(m, b - delta * n, b, n, delta);
        }
    }
}

namespace {

// The box and capsule tests share their frame: a witness operation per face
// in convex mode, the least-penetrating witness kept.
template <class Witness, class Add>
bool ContactByWitness(const CTriMesh_Descriptor& D, float startDepth, float tau, TPairCache* cache, Witness&& witness,
                      Add&& add, const GMat3x4<float>& M, TContactManifold& m)
{
    if (D.mNumFaces == 0) return false;
    if (cache && (cache->mFlags & 3)) {
        unsigned face = cache->mWitness.mFaceB;
        if (face == kNoFeature && cache->mWitness.mIndexB < D.mNumVertices)
            face = D.mVertices[cache->mWitness.mIndexB].mFace;
        if (face < D.mNumFaces) {
            TContactWitness w{};
            if (!witness(face, w) && w.mKind == 3) {
                cache->mFlags = 3;
                cache->mWitness = w;
                return false;
            }
        }
        cache->mFlags = 0;
    }
    TContactWitness best{};
    best.mDepth = startDepth;
    for (unsigned i = 0; i < D.mNumFaces; ++i) {
        TContactWitness cur{};
        if (witness(i, cur)) {
            if (best.mKind == 0 ? cur.mDepth < best.mDepth : Replaces(cur, best, tau)) best = cur;
        } else if (cur.mKind == 3) {
            if (cache) {
                cache->mFlags = 3;
                cache->mWitness = cur;
            }
            return false;
        }
    }
    if (best.mKind == 0) return false;
    Clear(m);
    add(best);
    PlaceManifold(M, m);
    return detail::SummariseMeshPoints(m);
}

} // namespace

bool ContactBoxVsConvexTriMesh(const GMat3x4<float>& box, const V3& h, const GMat3x4<float>& M,
                               const CTriMesh_Descriptor& D, TContactManifold& m, TPairCache* cache)
{
    GMat3x4<float> local;
    Mul_InvMat3x4_Mat3x4(local, M, box);
    const float e = std::max({h.x, h.y, h.z, D.mOuterRadiusCCD});
    return ContactByWitness(
        D, 2.0f * e, 0.01f * e, cache,
        [&](unsigned face, TContactWitness& w) { return ContactWitness_BoxVsFace(local, h, D, face, true, w); },
        [&](const TContactWitness& w) { AddContactFromWitness_BoxVsFace(local, h, D, w, m); }, M, m);
}

bool ContactCapsuleVsConvexTriMesh(const V3& c, const V3& a, float r, float L, const GMat3x4<float>& M,
                                   const CTriMesh_Descriptor& D, TContactManifold& m, TPairCache* cache)
{
    if (D.mNumFaces == 0) return false;
    const V3 cl = ToLocal(M, c), al = DirToLocal(M, a);
    const float start = 2.0f * std::fmax(r + L, D.mOuterRadiusCCD);
    bool separated = false;
    const bool touched = ContactByWitness(
        D, start, 0.01f * std::fmax(r + 0.5f * L, D.mOuterRadiusCCD), cache,
        [&](unsigned face, TContactWitness& w) {
            const bool hit = ContactWitness_CapsuleVsFace(cl, al, r, L, D, face, true, w);
            separated |= !hit && w.mKind == 3;
            return hit;
        },
        [&](const TContactWitness& w) { AddContactFromWitness_CapsuleVsFace(cl, al, r, L, D, w, m); }, M, m);
    if (touched || separated || m.mNumPoints > 0) return touched;
    // No face saw a touching feature: the segment may lie deep inside.
    const V3 e0 = cl - (0.5f * L) * al, e1 = cl + (0.5f * L) * al;
    if (!D.IsPointInside_Convex(e0) || !D.IsPointInside_Convex(e1)) return false;
    float best = start;
    unsigned face = kNoFeature;
    for (unsigned i = 0; i < D.mNumFaces; ++i) {
        const V3 n = D.mFaces[i].Normal();
        const float s = Dot(n, cl - D.FaceCorner(i, 0));
        const float rho = r + 0.5f * L * std::fabs(Dot(n, al));
        const float lo = s - rho, hi = s + rho;
        const float depth = D.mFaceDepth ? D.mFaceDepth[i] : 0.0f;
        if (lo > hi || -depth > 0.0f || lo > 0.0f || hi < -depth) return false;
        if (-lo < best) {
            best = -lo;
            face = i;
        }
    }
    if (face == kNoFeature) return false;
    Clear(m);
    if (!ContactCapsuleVsHalfspace(cl, al, r, L, D.mFaces[face].Normal(), D.mFaces[face].mD, m)) return false;
    PlaceManifold(M, m);
    return detail::SummariseMeshPoints(m);
}

namespace {

struct TEdgeRef {
    unsigned mFace;
    unsigned mEdge;
};

std::int32_t Pack(TEdgeRef e) { return static_cast<std::int32_t>(e.mFace * 65536u + e.mEdge); }

} // namespace

namespace {

// The pair search with its two strategies: `exhaustive` projects both
// meshes on every axis vertex by vertex and tests every edge pair for a
// Minkowski face one at a time; otherwise the vertices and arcs go through
// coordinate arrays and an edge pair's overlap comes from the two edges
// alone wherever that provably equals the projected one.
// `cached` takes each mesh's hull data from its descriptor where it has
// some; otherwise (and always for the exhaustive search, which reads the
// descriptor alone) the data is built afresh for the query.
bool ContactConvexPair(const GMat3x4<float>& MA, const CTriMesh_Descriptor& A, const GMat3x4<float>& MB,
                       const CTriMesh_Descriptor& B, TContactManifold& m, TPairCache* cache, bool exhaustive,
                       bool cached)
{
    if (A.mNumFaces == 0 || B.mNumFaces == 0) return false;
    const float rho = std::fmax(A.mOuterRadiusCCD, B.mOuterRadiusCCD);
    GMat3x4<float> MAB, MBA;
    Mul_InvMat3x4_Mat3x4(MAB, MB, MA);
    Mul_InvMat3x4_Mat3x4(MBA, MA, MB);
    // Each mesh's vertices in the other's frame and B's in its own, so that
    // a face axis projects the other mesh without carrying the face over.
    thread_local detail::TSoAPoints pointsAinB, pointsBinA;
    thread_local detail::THullData freshA, freshB;
    const detail::THullData* hullA = cached ? A.GetHullData() : nullptr;
    const detail::THullData* hullB = cached ? B.GetHullData() : nullptr;
    if (!exhaustive) {
        if (!hullA) {
            freshA.Build(A);
            hullA = &freshA;
        }
        if (!hullB) {
            freshB.Build(B);
            hullB = &freshB;
        }
        pointsAinB.Load(A, &MAB);
        pointsBinA.Load(B, &MBA);
    }
    const detail::TSoAPoints& pointsB = hullB ? hullB->mPoints : pointsBinA;
    // Both intervals along axis l from o (in B's frame).
    auto intervals = [&](const V3& l, const V3& o, float& minA, float& maxA, float& minB, float& maxB) {
        if (exhaustive) {
            detail::Interval(A, DirToWorld(MBA, l), ToWorld(MBA, o), minA, maxA);
            detail::Interval(B, l, o, minB, maxB);
        } else {
            pointsAinB.Interval(l, o, minA, maxA);
            pointsB.Interval(l, o, minB, maxB);
        }
    };
    // Face i of X against the other mesh Y (its points in X's frame, or the
    // frame change for the exhaustive search): false when the face
    // separates them, else its penetration.
    auto faceAxis = [&](const CTriMesh_Descriptor& X, unsigned i, const detail::TSoAPoints& Y,
                        const GMat3x4<float>& MXY, const CTriMesh_Descriptor& plainY, float& penetration) {
        if (exhaustive) return detail::FaceAxis(X, i, MXY, plainY, penetration);
        const V3 n = X.mFaces[i].Normal(), o = X.FaceCorner(i, 0);
        float lo, hi;
        Y.Interval(n, o, lo, hi);
        if (detail::FaceSeparates(X, i, lo, hi)) return false;
        penetration = -lo;
        return true;
    };
    if (cache && (cache->mFlags & 2) && detail::CachedAxisSeparates(A, B, MAB, MBA, cache->mFeatureA, cache->mFeatureB))
        return false;
    auto separate = [&](std::int32_t fa, std::int32_t fb) {
        if (cache) {
            cache->mFlags = 2;
            cache->mFeatureA = fa;
            cache->mFeatureB = fb;
        }
        return false;
    };
    float bestA = 2.0f * rho, bestB = 2.0f * rho;
    unsigned faceA = kNoFeature, faceB = kNoFeature;
    for (unsigned i = 0; i < A.mNumFaces; ++i) {
        float pen;
        if (!faceAxis(A, i, pointsBinA, MAB, B, pen)) return separate(static_cast<std::int32_t>(i), -1);
        if (pen < bestA) {
            bestA = pen;
            faceA = i;
        }
    }
    for (unsigned j = 0; j < B.mNumFaces; ++j) {
        float pen;
        if (!faceAxis(B, j, pointsAinB, MBA, A, pen)) return separate(-1, static_cast<std::int32_t>(j));
        if (pen < bestB) {
            bestB = pen;
            faceB = j;
        }
    }
    const float tau = 0.01f * rho;
    float bestEdge = 2.0f * rho;
    TEdgeRef edgeA{kNoFeature, 0}, edgeB{kNoFeature, 0};
    V3 edgeMid{0, 0, 0};
    // Up to `shortcut`, the overlap along a Minkowski face's axis is the gap
    // between its two edges: A's support along the axis (oriented away from
    // A's inner centre) is its edge, B's support against it is B's edge, and
    // the opposite overlap (the widths' sum less this one) is no smaller
    // while the widths are at least the inner balls' diameters.
    V3 centreA{0, 0, 0}, centreB{0, 0, 0};
    float radiusA = 0.0f, radiusB = 0.0f;
    if (!exhaustive) {
        centreA = ToWorld(MAB, hullA->mCentre);
        radiusA = hullA->mRadius;
        centreB = hullB->mCentre;
        radiusB = hullB->mRadius;
    }
    const float shortcut = radiusA > 0.0f && radiusB > 0.0f ? std::fmin(radiusA + radiusB, 2.0f * radiusA) : -1.0f;
    // Edge lists in B's frame, kept per thread so a scan allocates only
    // while they grow. Answers false when an edge pair separates the meshes.
    thread_local detail::TSoAArcs arcsA, arcsB;
    thread_local std::vector<std::uint32_t> pairs;
    auto searchEdges = [&](bool swept) {
        for (const detail::TEdgeAxis& ea : arcsA.mEdges) {
            if (swept) {
                arcsB.PairsWith(ea, pairs);
            } else {
                pairs.clear();
                for (std::size_t j = 0; j < arcsB.mEdges.size(); ++j)
                    if (detail::MayPair(ea, arcsB.mEdges[j])) pairs.push_back(static_cast<std::uint32_t>(j));
            }
            for (const std::uint32_t j : pairs) {
                const detail::TEdgeAxis& eb = arcsB.mEdges[j];
                const V3 c = Cross(ea.mDir, eb.mDir);
                const float cc = LengthSq(c);
                if (!(cc > 0.01f)) continue;
                V3 l = c * (1.0f / std::sqrt(cc));
                float overlap = 0.0f;
                bool projected = true;
                if (!ea.mOpen && !eb.mOpen && shortcut > 0.0f) {
                    if (Dot(l, ea.mStart - centreA) < 0.0f) l = -l;
                    overlap = Dot(l, ea.mStart - eb.mStart);
                    projected = overlap > shortcut;
                }
                float minA = -1.0f, maxA = 1.0f;
                if (projected) {
                    float minB, maxB;
                    intervals(l, eb.mStart, minA, maxA, minB, maxB);
                    overlap = std::fmin(maxA - minB, maxB - minA);
                }
                if (overlap < 0.0f) {
                    separate(Pack({ea.mFace, ea.mEdge}), Pack({eb.mFace, eb.mEdge}));
                    return false;
                }
                if (overlap >= bestEdge || minA > sEpsilonLength || maxA < -sEpsilonLength) continue;
                float s, t;
                ESegmentFeature f1, f2;
                ClosestPointsSegment2Segment(ea.mStart, ea.mDir, eb.mStart, eb.mDir, s, t, f1, f2);
                const V3 pa = ea.mStart + s * ea.mDir, pb = eb.mStart + t * eb.mDir;
                const float dSq = LengthSq(pb - pa);
                if (std::fabs(dSq - overlap * overlap) <= tau * tau) {
                    bestEdge = overlap;
                    edgeA = {ea.mFace, ea.mEdge};
                    edgeB = {eb.mFace, eb.mEdge};
                    edgeMid = 0.5f * (pa + pb);
                }
            }
        }
        return true;
    };
    // The contact from the search's answer: the edge pair when it beats
    // the best face by more than tau, else the best face's clipping.
    auto generate = [&]() -> bool {
        const bool onB = bestB <= bestA;
        const float f = onB ? bestB : bestA;
        Clear(m);
        if (edgeA.mFace != kNoFeature && f > bestEdge + tau) {
            const V3 sa = ToWorld(MA, A.FaceCorner(edgeA.mFace, edgeA.mEdge));
            const V3 da = ToWorld(MA, A.FaceCorner(edgeA.mFace, (edgeA.mEdge + 1) % 3)) - sa;
            const V3 sb = ToWorld(MB, B.FaceCorner(edgeB.mFace, edgeB.mEdge));
            const V3 db = ToWorld(MB, B.FaceCorner(edgeB.mFace, (edgeB.mEdge + 1) % 3)) - sb;
            float s, t;
            ESegmentFeature f1, f2;
            ClosestPointsSegment2Segment(sa, da, sb, db, s, t, f1, f2);
            const V3 pa = sa + s * da, pb = sb + t * db;
            const float depth = Length(pb - pa);
            detail::AppendPoint(m, pa, pb, depth > 1e-6f ? (pb - pa) * (1.0f / depth) : pb - pa, depth);
            return detail::SummariseMeshPoints(m);
        }
        const unsigned face = onB ? faceB : faceA;
        if (face == kNoFeature) return false;
        const CTriMesh_Descriptor& F = onB ? B : A;
        const GMat3x4<float>& MF = onB ? MB : MA;
        // A flat side cut into several triangles is one reference face: each
        // of its triangles clips, or a body resting over the other triangle of
        // the side would find no points at all.
        const TTriMeshFace& ref = F.mFaces[face];
        for (unsigned g = 0; g < F.mNumFaces && m.mNumPoints < TContactManifold::kMaxPoints; ++g) {
            const TTriMeshFace& fg = F.mFaces[g];
            if (g != face &&
                (Dot(fg.Normal(), ref.Normal()) < 1.0f - 1e-5f || std::fabs(fg.mD - ref.mD) > sEpsilonLength))
                continue;
            const V3 corners[3] = {ToWorld(MF, F.FaceCorner(g, 0)), ToWorld(MF, F.FaceCorner(g, 1)),
                                   ToWorld(MF, F.FaceCorner(g, 2))};
            const V3 n = DirToWorld(MF, fg.Normal());
            const float d = -Dot(n, corners[0]);
            AddContactConvexTriMeshVsFace(onB ? MA : MB, onB ? A : B, corners, 3, n, d, m);
        }
        if (!detail::SummariseMeshPoints(m)) return false;
        if (!onB) m.Reverse();
        return true;
    };
    bool searched = false;
    if (!exhaustive && faceA != kNoFeature && faceB != kNoFeature) {
        // An edge pair can only win against the best face (depth f) when
        // its overlap is below f - tau, and then its closest points lie
        // less than f apart: each edge comes within f of the other mesh.
        // Those edges meet two slabs along the best faces' normals, so the
        // search runs over them alone. The pairs left out cannot win, and
        // cannot separate once a point is found inside both meshes. Without
        // such a point, meshes apart by some distance are told apart by the
        // edge pair through their closest points, which comes within that
        // distance of the other mesh: the search runs again with slabs as
        // wide as the distance between a point of each mesh.
        const float f = std::fmin(bestA, bestB);
        const float margin = 1e-4f * rho;
        const V3 nA = A.mFaces[faceA].Normal(), nB = B.mFaces[faceB].Normal();
        const float dA = A.mFaces[faceA].mD, dB = B.mFaces[faceB].mD;
        const V3 nAinB = DirToWorld(MAB, nA), oAinB = ToWorld(MAB, A.FaceCorner(faceA, 0));
        const V3 nBinA = DirToWorld(MBA, nB), oBinA = ToWorld(MBA, B.FaceCorner(faceB, 0));
        thread_local detail::TSlabs slabsA, slabsB;
        slabsA.mG.resize(A.mNumVertices);
        slabsA.mH.resize(A.mNumVertices);
        for (unsigned v = 0; v < A.mNumVertices; ++v) {
            slabsA.mG[v] = Dot(nA, A.VertexPos(v)) + dA;
            slabsA.mH[v] = Dot(nBinA, A.VertexPos(v) - oBinA);
        }
        slabsB.mG.resize(B.mNumVertices);
        slabsB.mH.resize(B.mNumVertices);
        for (unsigned v = 0; v < B.mNumVertices; ++v) {
            slabsB.mG[v] = Dot(nAinB, B.VertexPos(v) - oAinB);
            slabsB.mH[v] = Dot(nB, B.VertexPos(v)) + dB;
        }
        auto searchWithin = [&](float reach) {
            slabsA.mGLo = -bestA - reach - margin;
            slabsA.mGHi = INFINITY;
            slabsA.mHLo = -INFINITY;
            slabsA.mHHi = reach + margin;
            slabsB.mGLo = -INFINITY;
            slabsB.mGHi = reach + margin;
            slabsB.mHLo = -bestB - reach - margin;
            slabsB.mHHi = INFINITY;
            arcsA.Load(hullA->mEdges, &MAB, false, &slabsA);
            arcsB.Load(hullB->mEdges, nullptr, true, &slabsB);
            return searchEdges(false);
        };
        if (!searchWithin(f)) return false;
        // A point strictly inside both meshes leaves no separating axis:
        // the deepest vertex of each along the other's best face moved a
        // quarter of the depth towards its own mesh's centre, or the middle
        // of the best edge pair's closest points.
        const float inner = 4e-6f * rho;
        auto insideBoth = [&](const V3& p) {
            for (unsigned j = 0; j < B.mNumFaces; ++j)
                if (!(Dot(B.mFaces[j].Normal(), p) + B.mFaces[j].mD < -inner)) return false;
            const V3 q = ToWorld(MBA, p);
            for (unsigned i = 0; i < A.mNumFaces; ++i)
                if (!(Dot(A.mFaces[i].Normal(), q) + A.mFaces[i].mD < -inner)) return false;
            return true;
        };
        auto deepest = [](const std::vector<float>& g, unsigned n) {
            unsigned best = 0;
            for (unsigned v = 1; v < n; ++v)
                if (g[v] < g[best]) best = v;
            return best;
        };
        auto inward = [&](const V3& p, const V3& centre) {
            const V3 u = centre - p;
            const float len = Length(u);
            return len > 1e-6f ? p + (0.25f * f / len) * u : p;
        };
        const V3 vertexB = B.VertexPos(deepest(slabsB.mG, B.mNumVertices));
        const V3 vertexA = ToWorld(MAB, A.VertexPos(deepest(slabsA.mH, A.mNumVertices)));
        const V3 deepB = inward(vertexB, centreB), deepA = inward(vertexA, centreA);
        searched = insideBoth(deepB) || insideBoth(deepA) || (edgeA.mFace != kNoFeature && insideBoth(edgeMid)) ||
                   insideBoth(0.5f * (deepA + deepB));
        if (!searched) {
            // The contact found so far offers its points: the middle of
            // each point pair lies inside both meshes when the contact holds.
            const bool hit = generate();
            for (unsigned i = 0; i < m.mNumPoints; ++i)
                if (insideBoth(ToLocal(MB, 0.5f * (m.mPoints[i].mPointA + m.mPoints[i].mPointB)))) return hit;
            bestEdge = 2.0f * rho;
            edgeA = edgeB = {kNoFeature, 0};
            if (!searchWithin(std::fmax(f, Length(vertexA - vertexB)))) {
                Clear(m);
                return false;
            }
            searched = true;
        }
    }
    if (!searched) {
        if (exhaustive) {
            arcsA.Load(A, &MAB, false, nullptr);
            arcsB.Load(B, nullptr, true, nullptr);
        } else {
            arcsA.Load(hullA->mEdges, &MAB, false, nullptr);
            arcsB.Load(hullB->mEdges, nullptr, true, nullptr);
        }
        if (!searchEdges(!exhaustive)) return false;
    }
    return generate();
}

} // namespace

bool ContactConvexTriMeshVsConvexTriMesh(const GMat3x4<float>& MA, const CTriMesh_Descriptor& A,
                                         const GMat3x4<float>& MB, const CTriMesh_Descriptor& B, TContactManifold& m,
                                         TPairCache* cache)
{
    // The faster search leans on each mesh lying inside its face planes
    // with a ball about its centre: closed meshes only.
    return ContactConvexPair(MA, A, MB, B, m, cache, !A.mIsClosed || !B.mIsClosed, true);
}

namespace detail {

bool ContactConvexTriMeshVsConvexTriMesh_Exhaustive(const GMat3x4<float>& MA, const CTriMesh_Descriptor& A,
                                                    const GMat3x4<float>& MB, const CTriMesh_Descriptor& B,
                                                    TContactManifold& m, TPairCache* cache)
{
    return ContactConvexPair(MA, A, MB, B, m, cache, true, false);
}

bool ContactConvexTriMeshVsConvexTriMesh_Fresh(const GMat3x4<float>& MA, const CTriMesh_Descriptor& A,
                                               const GMat3x4<float>& MB, const CTriMesh_Descriptor& B,
                                               TContactManifold& m, TPairCache* cache)
{
    return ContactConvexPair(MA, A, MB, B, m, cache, !A.mIsClosed || !B.mIsClosed, false);
}

} // namespace detail

} // namespace qor::phy::col
