#pragma once
// The separating axes that the convex mesh tests share: a mesh's interval
// along a direction, its face axes against the stored face depths, its
// non-flat edges, and which edge pairs of two meshes can separate them.

#include "phy/col/ColVec.h"
#include "phy/res/TriMeshDescriptor.h"

namespace qor::phy::col::detail {

// [lo, hi] of u . (p - o) over the mesh's vertices: a direct scan up to 10
// vertices, the two extreme vertices beyond. Empty (lo > hi) without
// vertices.
inline void Interval(const CTriMesh_Descriptor& D, const GVec3<float>& u, const GVec3<float>& o, float& lo,
                     float& hi)
{
    using vec::Dot;
    using vec::operator-;
    lo = 1.0f;
    hi = 0.0f;
    if (D.mNumVertices == 0)
        return;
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
    if (FaceSeparates(X, i, lo, hi))
        return false;
    penetration = -lo;
    return true;
}

// Visits each non-flat edge once (from the face of smaller index, an open
// edge from its only face) until visit(face, edge) answers true; answers
// whether it did.
template <class F>
bool AnyNonFlatEdge(const CTriMesh_Descriptor& D, F&& visit)
{
    for (unsigned f = 0; f < D.mNumFaces; ++f)
        for (unsigned e = 0; e < 3; ++e)
            if (D.mFaces[f].EdgeCode(e) != eFeatFlat && D.mFaces[f].mNeighbour[e] > f)
                if (visit(f, e))
                    return true;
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
    if (!(cba * dba < 0.0f))
        return false;
    const float adc = Dot(a.mFirst, b.mCross), bdc = Dot(a.mSecond, b.mCross);
    return adc * bdc < 0.0f && cba * bdc > 0.0f;
}

// Arcs of B's non-flat edges in enumeration order, kept for the inner loop
// of an edge-pair scan; edges past the capacity are made on the fly.
struct TArcCache {
    static constexpr unsigned kCapacity = 256;
    TArc mArcs[kCapacity];
    bool mOpen[kCapacity];
    unsigned mCount = 0;
};

} // namespace qor::phy::col::detail
