#pragma once
// Vertices, edges, silhouette and extrusion of a fixed volume read through
// its first n ranges (3 <= n <= 9: 3 is the axis-aligned box, 9 the full
// 18-sided volume). Computed once by the constructor, on the stack.
//
// Capacity: an 18-faced solid has at most 32 vertices and 48 edges, but the
// 0.01 merge tolerance lets volumes about that size record more. The
// geometry holds 48 vertices and 96 edge records; a volume that needs more
// (or an n outside 3..9) is refused: IsComplete() is false and the geometry
// holds no vertices and no edges.

#include <cstdint>

#include "numeric/vector.h"
#include "phy/col/FixedVol.h"

namespace qor::phy::col {

class CConvexPolytope;

class CFixedVolGeoData {
public:
    static constexpr unsigned kMaxVertices = 48;
    static constexpr unsigned kMaxEdges = 96;

    // End vertex indices and the two planes (0..17; the first of the lower
    // direction) that meet at the edge.
    struct TEdge {
        std::uint8_t mV0, mV1, mPlane0, mPlane1;
    };

    CFixedVolGeoData(const FixedVol<float>& vol, unsigned n);

    bool IsComplete() const { return mComplete; }

    // out[2e], out[2e + 1] = the ends of edge e (out holds 2 * kMaxEdges);
    // count = the edge count (overwritten).
    void GetEdges(GVec3<float>* out, unsigned& count) const;
    // Appends the ends of each edge seen as silhouette along dir at
    // out[2 * count] and out[2 * count + 1] and adds 1 to count per edge;
    // count is not reset. out must have room for 2 * (count + edge count).
    void GetSilhouette(const GVec3<float>& dir, GVec3<float>* out, unsigned& count) const;
    // Appends one plane per silhouette edge along dir: the sides of the prism
    // swept by the volume along dir. False, poly unchanged, when poly has no
    // room for all of them.
    [[nodiscard]] bool GetExtrudedVolume(const GVec3<float>& dir, CConvexPolytope& poly) const;

    GVec3<float> mVertices[kMaxVertices];
    TEdge mEdges[kMaxEdges];
    std::uint8_t mVertexCount;
    std::uint8_t mEdgeCount;
    GVec3<float> mCenter;

private:
    bool mComplete;
};

} // namespace qor::phy::col
