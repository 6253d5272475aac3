#pragma once
// The separating axes that the convex mesh tests share: a mesh's interval
// along a direction, its face axes against the stored face depths, its
// non-flat edges, and which edge pairs of two meshes can separate them.

#include <cstdint>
#include <vector>

#include "phy/col/ColVec.h"
#include "phy/col/TriMeshDescriptor.h"

namespace qor::phy::col::detail {

// [lo, hi] of u . (p - o) over the mesh's vertices: a direct scan up to 10
// vertices, the two extreme vertices beyond. Empty (lo > hi) without
// vertices.
inline void Interval(const CTriMesh_Descriptor& D, const GVec3<float>& u, const GVec3<float>& o, float& lo, float& hi)
{
    using vec::Dot;
    using vec::operator-;
    lo = 1.0f;
    hi = 0.0f;
    if (D.mNumVertices == 0) return;
    if (D.mNumVertices <= 10) {
        lo = hi = Dot(u, D.VertexPos(0) - o);
        for (unsigned v = 1; v < D.mNumVertices; ++v) {
            const float s = Dot(u, D.VertexPos(v) - o);
            lo = std::fmin(lo, s);
            hi = std::fmax(hi, s);
        }
        return;
    }
    unsigned a, b;
    D.GetExtremeVID(u, a, b);
    lo = Dot(u, D.VertexPos(a) - o);
    hi = Dot(u, D.VertexPos(b) - o);
}

// Whether face i of the mesh, which lies within its stored depth behind the
// face's plane, separates it from another body whose distances to that
// plane span [lo, hi].
inline bool FaceSeparates(const CTriMesh_Descriptor& D, unsigned i, float lo, float hi)
{
    const float F = D.mFaceDepth ? D.mFaceDepth[i] : 0.0f;
    return hi < lo || -F > 0.0f || lo > 0.0f || hi < -F;
}

// Face i of X against Y, with MXY carrying X's frame into Y's: false when
// the face separates them, else the penetration along its normal.
inline bool FaceAxis(const CTriMesh_Descriptor& X, unsigned i, const GMat3x4<float>& MXY, const CTriMesh_Descriptor& Y,
                     float& penetration)
{
    float lo, hi;
    Interval(Y, vec::DirToWorld(MXY, X.mFaces[i].Normal()), vec::ToWorld(MXY, X.FaceCorner(i, 0)), lo, hi);
    if (FaceSeparates(X, i, lo, hi)) return false;
    penetration = -lo;
    return true;
}

// Whether the axis a pair cache keeps for two convex meshes still separates
// them: a face of A (face, -1), a face of B (-1, face), or an edge pair
// packed as face * 65536 + edge on each side, its axis the cross product of
// the two edge vectors. MAB carries A's frame into B's, MBA the reverse.
inline bool CachedAxisSeparates(const CTriMesh_Descriptor& A, const CTriMesh_Descriptor& B, const GMat3x4<float>& MAB,
                                const GMat3x4<float>& MBA, std::int32_t fa, std::int32_t fb)
{
    using namespace vec;
    float penetration;
    if (fa >= 0 && fb < 0)
        return static_cast<unsigned>(fa) < A.mNumFaces && !FaceAxis(A, static_cast<unsigned>(fa), MAB, B, penetration);
    if (fa < 0 && fb >= 0)
        return static_cast<unsigned>(fb) < B.mNumFaces && !FaceAxis(B, static_cast<unsigned>(fb), MBA, A, penetration);
    if (fa < 0 || fb < 0) return false;
    const unsigned faceA = static_cast<unsigned>(fa) >> 16, edgeA = static_cast<unsigned>(fa) & 0xFFFFu;
    const unsigned faceB = static_cast<unsigned>(fb) >> 16, edgeB = static_cast<unsigned>(fb) & 0xFFFFu;
    if (faceA >= A.mNumFaces || edgeA > 2 || faceB >= B.mNumFaces || edgeB > 2) return false;
    const V3 da = DirToWorld(MAB, A.FaceCorner(faceA, (edgeA + 1) % 3) - A.FaceCorner(faceA, edgeA));
    const V3 db = B.FaceCorner(faceB, (edgeB + 1) % 3) - B.FaceCorner(faceB, edgeB);
    const V3 u = Cross(da, db), o = B.FaceCorner(faceB, edgeB);
    float minA, maxA, minB, maxB;
    Interval(A, DirToWorld(MBA, u), ToWorld(MBA, o), minA, maxA);
    Interval(B, u, o, minB, maxB);
    return minA > maxA || minB > maxB || maxA < minB || maxB < minA;
}

// Visits the faces around vertex s as (face, corner of s in it): from the
// vertex's own face across the edges ending at s until the start face comes
// back; a border met first sends the walk, when `bothWays`, from the start
// face across the edges leaving s. Stops when visit answers false, and
// after as many steps as the mesh has faces whatever its neighbours say.
template <class F> void WalkFan(const CTriMesh_Descriptor& D, unsigned s, bool bothWays, F&& visit)
{
    auto cornerOf = [&](unsigned face) {
        for (int k = 0; k < 3; ++k)
            if (D.mFaces[face].mV[k] == s) return k;
        return -1;
    };
    const unsigned start = D.mVertices[s].mFace;
    if (start >= D.mNumFaces) return;
    int k = cornerOf(start);
    if (k < 0 || !visit(start, static_cast<unsigned>(k))) return;
    unsigned face = start;
    bool border = false;
    for (unsigned steps = 0; steps <= D.mNumFaces; ++steps) {
        const std::uint16_t next = D.mFaces[face].mNeighbour[(k + 2) % 3];
        if (next == kNoFace) {
            border = true;
            break;
        }
        if (next == start || (k = cornerOf(next)) < 0) return;
        face = next;
        if (!visit(face, static_cast<unsigned>(k))) return;
    }
    if (!border || !bothWays) return;
    face = start;
    k = cornerOf(start);
    for (unsigned steps = 0; steps <= D.mNumFaces; ++steps) {
        const std::uint16_t next = D.mFaces[face].mNeighbour[k];
        if (next == kNoFace || next == start || (k = cornerOf(next)) < 0) return;
        face = next;
        if (!visit(face, static_cast<unsigned>(k))) return;
    }
}

// Visits each non-flat edge once (from the face of smaller index, an open
// edge from its only face) until visit(face, edge) answers true; answers
// whether it did.
template <class F> bool AnyNonFlatEdge(const CTriMesh_Descriptor& D, F&& visit)
{
    for (unsigned f = 0; f < D.mNumFaces; ++f)
        for (unsigned e = 0; e < 3; ++e)
            if (D.mFaces[f].EdgeCode(e) != eFeatFlat && D.mFaces[f].mNeighbour[e] > f)
                if (visit(f, e)) return true;
    return false;
}

// The arc of an edge on the unit sphere: the normals of its two faces and
// their cross product, second x first.
struct TArc {
    GVec3<float> mFirst, mSecond, mCross;
};

inline TArc MakeArc(const GVec3<float>& first, const GVec3<float>& second)
{
    return {first, second, vec::Cross(second, first)};
}

// An edge of A between faces of normals a and b, and an edge of B between
// faces of normals c and d (all in one frame), span a face of the Minkowski
// difference A - B only when the arcs a-b and (-c)-(-d) cross on the unit
// sphere. Only such pairs can separate the meshes or realise their
// penetration along an edge axis, so the others need no projection. `b` is
// the arc of B's negated normals (MakeArc(-c, -d)).
inline bool IsMinkowskiFace(const TArc& a, const TArc& b)
{
    using vec::Dot;
    const float cba = Dot(b.mFirst, a.mCross), dba = Dot(b.mSecond, a.mCross);
    if (!(cba * dba < 0.0f)) return false;
    const float adc = Dot(a.mFirst, b.mCross), bdc = Dot(a.mSecond, b.mCross);
    return adc * bdc < 0.0f && cba * bdc > 0.0f;
}

// A non-flat edge prepared for an edge-pair scan: where it is, its start and
// vector in the scan's frame, and its arc (of negated normals for the
// second mesh). An open edge has no arc and pairs with every edge.
struct TEdgeAxis {
    unsigned mFace;
    unsigned mEdge;
    GVec3<float> mStart;
    GVec3<float> mDir;
    TArc mArc;
    bool mOpen;
};

// The mesh's non-flat edges in enumeration order, carried by M into the
// scan's frame (identity when null); `negate` for the second mesh; only
// those whose end vertices (s, t) `keep` accepts. The list is the caller's
// scratch: it only grows.
template <class Keep>
void CollectEdgeAxesWhere(const CTriMesh_Descriptor& D, const GMat3x4<float>* M, bool negate, Keep&& keep,
                          std::vector<TEdgeAxis>& out)
{
    using namespace vec;
    out.clear();
    auto dir = [&](const V3& v) { return M ? DirToWorld(*M, v) : v; };
    (void)AnyNonFlatEdge(D, [&](unsigned f, unsigned e) {
        if (!keep(D.mFaces[f].mV[e], D.mFaces[f].mV[(e + 1) % 3])) return false;
        const unsigned nb = D.mFaces[f].mNeighbour[e];
        const V3 s = D.FaceCorner(f, e), t = D.FaceCorner(f, (e + 1) % 3);
        V3 n1 = dir(D.mFaces[f].Normal()), n2 = dir(D.mFaces[nb == kNoFace ? f : nb].Normal());
        if (negate) {
            n1 = -n1;
            n2 = -n2;
        }
        out.push_back(TEdgeAxis{f, e, M ? ToWorld(*M, s) : s, dir(t - s), MakeArc(n1, n2), nb == kNoFace});
        return false;
    });
}

inline void CollectEdgeAxes(const CTriMesh_Descriptor& D, const GMat3x4<float>* M, bool negate,
                            std::vector<TEdgeAxis>& out)
{
    CollectEdgeAxesWhere(
        D, M, negate, [](unsigned, unsigned) { return true; }, out);
}

// Whether an edge pair is worth projecting: open edges always, others when
// they span a face of the Minkowski difference.
inline bool MayPair(const TEdgeAxis& a, const TEdgeAxis& b)
{
    return a.mOpen || b.mOpen || IsMinkowskiFace(a.mArc, b.mArc);
}

} // namespace qor::phy::col::detail
