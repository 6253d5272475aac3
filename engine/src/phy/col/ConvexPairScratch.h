#pragma once
// Scratch layouts for the mesh-against-mesh separating-axis search: a
// mesh's vertices as separate coordinate arrays (so an interval along an
// axis is a straight min/max sweep), and its non-flat edges' Gauss-map arcs
// likewise, so the arc-crossing test runs over all edges of one mesh at
// once. Both are filled per query from the descriptor, in its own frame or
// carried into another.

#include <cmath>
#include <cstdint>
#include <vector>

#include "phy/col/ColVec.h"
#include "phy/col/ConvexAxes.h"
#include "phy/col/TriMeshDescriptor.h"

namespace qor::phy::col::detail {

struct THullEdge;

// A mesh's vertices, padded to a multiple of four by repeating the last one
// (which changes no minimum or maximum).
struct TSoAPoints {
    std::vector<float> mX, mY, mZ;
    unsigned mCount = 0;

    // The mesh's vertices carried by M (as they are when null).
    void Load(const CTriMesh_Descriptor& D, const GMat3x4<float>* M);
    // [lo, hi] of u . (p - o) over the points; empty (lo > hi) when there
    // are none.
    void Interval(const GVec3<float>& u, const GVec3<float>& o, float& lo, float& hi) const;
};

// Two slabs given by per-vertex distances to two planes: an edge is kept
// when its segment meets both [mGLo, mGHi] and [mHLo, mHHi].
struct TSlabs {
    std::vector<float> mG, mH;
    float mGLo, mGHi, mHLo, mHHi;

    bool Keeps(unsigned s, unsigned t) const
    {
        return std::fmin(mG[s], mG[t]) <= mGHi && std::fmax(mG[s], mG[t]) >= mGLo && std::fmin(mH[s], mH[t]) <= mHHi &&
               std::fmax(mH[s], mH[t]) >= mHLo;
    }
};

// A mesh's non-flat edges (as CollectEdgeAxes lists them, only those the
// slabs keep when given) and, for the whole list only, their arcs split
// into coordinate arrays for PairsWith.
struct TSoAArcs {
    std::vector<TEdgeAxis> mEdges;
    std::vector<float> mFx, mFy, mFz, mSx, mSy, mSz, mCx, mCy, mCz;
    std::vector<std::int32_t> mOpen; // -1 for an open edge, else 0

    // The arrays are padded to a multiple of four with zero arcs, which
    // cross nothing.
    void Load(const CTriMesh_Descriptor& D, const GMat3x4<float>* M, bool negate, const TSlabs* slabs);
    // The same from the mesh's edges as its hull data lists them.
    void Load(const std::vector<THullEdge>& edges, const GMat3x4<float>* M, bool negate, const TSlabs* slabs);
    // For edge `a` of the other mesh, lists in `pairs` (in order) the edges
    // j of this one that may pair with it (MayPair(a, edge j)).
    void PairsWith(const TEdgeAxis& a, std::vector<std::uint32_t>& pairs) const;

private:
    void FillArrays();
};

// The mean of the mesh's vertices and the radius of the largest ball about
// it inside every face plane (0 or less when the mean is not strictly
// inside, as for an open or flat mesh).
void InnerBall(const CTriMesh_Descriptor& D, GVec3<float>& centre, float& radius);

} // namespace qor::phy::col::detail
