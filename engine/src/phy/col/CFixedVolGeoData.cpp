/*
 * Turns ranges along the first n fixed directions into the vertices and edges of the solid they
 * enclose. The constructor intersects the slabs three directions at a time, keeps the corners that
 * fit the remaining ranges, and joins corners sharing two planes into edges. Each edge records its
 * two plane numbers, and the silhouette and extrusion queries use these to tell which faces turn
 * towards a direction. A build that runs out of room is refused whole, leaving no vertices or
 * edges to query.
 */
#include "phy/col/CFixedVolGeoData.h"

#include <cmath>

#include "numeric/vecmath.h"
#include "phy/col/CConvexPolytope.h"
#include "phy/col/FixedDir.h"

namespace qor::phy::col {

namespace {

// Used both to accept a corner against the other ranges and to merge corners, compared per
// coordinate.
constexpr float kMergeTolerance = 0.01f;
constexpr std::uint8_t kUnset = 255;
constexpr unsigned kPlanes = 2 * kFixedDirCount;

// The twelve edges of the parallelepiped of directions i < j < k, in visiting
// order: planes as (direction slot 0..2, side) pairs and the corners joined.
struct TBoxEdge {
    std::uint8_t mDirA, mSideA, mDirB, mSideB, mC0, mC1;
};
// Corner numbers hold the sides as bits: 4 for the first direction, 2 for the second, 1 for the
// third. The entry {0, 0, 2, 1, 1, 3} fixes the first direction at side 0 and the third at side 1,
// which leaves corners 1 and 3.
constexpr TBoxEdge kBoxEdges[12] = {
    {0, 0, 1, 0, 0, 1}, {0, 0, 2, 0, 0, 2}, {1, 0, 2, 0, 0, 4}, {0, 0, 2, 1, 1, 3},
    {1, 0, 2, 1, 1, 5}, {0, 0, 1, 1, 2, 3}, {1, 1, 2, 0, 2, 6}, {1, 1, 2, 1, 3, 7},
    {0, 1, 1, 0, 4, 5}, {0, 1, 2, 0, 4, 6}, {0, 1, 1, 1, 6, 7}, {0, 1, 2, 1, 5, 7},
};

// Outward normal of face `plane` projected on dir; 0 for plane numbers of 18
// or more.
float FaceFacing(unsigned plane, const GVec3<float>& dir)
{
    if (plane >= kPlanes) return 0;
    // Plane numbers are twice the direction plus the side: 6 is the minimum side of direction 3
    // and faces against it, 7 the maximum side and faces along it.
    const float s = (plane & 1) ? 1.0f : -1.0f;
    return s * numeric::Dot(FixedDir::GetDir(plane / 2), dir);
}

} // namespace

CFixedVolGeoData::CFixedVolGeoData(const FixedVol<float>& vol, unsigned n)
    : mVertexCount(0), mEdgeCount(0), mCenter{0, 0, 0}, mComplete(n >= 3 && n <= kFixedDirCount)
{
    if (!mComplete) return;
    // Holds the end vertices found so far for the edge where planes a and b meet. As i < j < k, a
    // is always the smaller number, so an edge has just one slot.
    std::uint8_t slots[kPlanes][kPlanes][2];
    for (auto& row : slots)
        for (auto& slot : row) slot[0] = slot[1] = kUnset;
    unsigned keys[kMaxEdges];
    unsigned keyCount = 0;
    unsigned vertexCount = 0;
    GVec3<float> sum{0, 0, 0};
    const unsigned inUse = (1u << n) - 1;

    for (unsigned i = 0; i < n && mComplete; ++i)
        for (unsigned j = i + 1; j < n && mComplete; ++j)
            for (unsigned k = j + 1; k < n && mComplete; ++k) {
                GVec3<float> corners[8];
                if (!FixedDir::GetIntersectionPoints(i, j, k, vol[i], vol[j], vol[k], corners)) continue;
                const unsigned others = inUse & ~((1u << i) | (1u << j) | (1u << k));
                bool valid[8];
                std::uint8_t index[8];
                bool anyValid = false;
                for (unsigned c = 0; c < 8 && mComplete; ++c) {
                    float p[kFixedDirCount];
                    FixedDir::Project(corners[c], p);
                    valid[c] = true;
                    for (unsigned m = 0; m < n; ++m) {
                        if (!(others & (1u << m))) continue;
                        const Range<float>& r = vol[m];
                        // A corner may stray 0.01 outside the range: for [0, 2], 2.005 passes and
                        // 2.02 fails. The comparison with mMin on the right decides only when mMax
                        // lies below mMin.
                        if (!(p[m] + kMergeTolerance >= r.mMin &&
                              (p[m] <= r.mMin + kMergeTolerance || p[m] <= r.mMax + kMergeTolerance))) {
                            valid[c] = false;
                            break;
                        }
                    }
                    if (!valid[c]) continue;
                    anyValid = true;
                    unsigned v = 0;
                    // Different triples can reach the same corner, so the first vertex within
                    // tolerance is reused and its position kept.
                    for (; v < vertexCount; ++v)
                        if (std::fabs(mVertices[v].x - corners[c].x) <= kMergeTolerance &&
                            std::fabs(mVertices[v].y - corners[c].y) <= kMergeTolerance &&
                            std::fabs(mVertices[v].z - corners[c].z) <= kMergeTolerance)
                            break;
                    if (v == vertexCount) {
                        if (vertexCount == kMaxVertices) {
                            mComplete = false;
                            break;
                        }
                        mVertices[vertexCount++] = corners[c];
                        // Only new vertices are summed, so a corner shared by many triples does
                        // not pull the centre towards itself.
                        sum = numeric::Add(sum, corners[c]);
                    }
                    index[c] = static_cast<std::uint8_t>(v);
                }
                if (!mComplete || !anyValid) continue;
                const unsigned dirs[3] = {i, j, k};
                for (const TBoxEdge& e : kBoxEdges) {
                    const unsigned a = 2 * dirs[e.mDirA] + e.mSideA;
                    const unsigned b = 2 * dirs[e.mDirB] + e.mSideB;
                    const bool va = valid[e.mC0], vb = valid[e.mC1];
                    if (!va && !vb) continue;
                    // Both ends merged into one vertex, so the edge has no length.
                    if (va && vb && index[e.mC0] == index[e.mC1]) continue;
                    std::uint8_t* slot = slots[a][b];
                    // A second end marks the edge as finished; other triples containing the same
                    // two planes come across it again.
                    if (slot[1] != kUnset) continue;
                    bool addKey = false;
                    if (va && vb) {
                        // Two valid corners settle the edge at once, replacing a lone end left by
                        // an earlier triple.
                        slot[0] = index[e.mC0];
                        slot[1] = index[e.mC1];
                        addKey = true;
                    } else {
                        // Another direction cut off one end of this edge, and that end turns up in
                        // a triple that includes the cutting direction. Vertex 3 is stored first,
                        // a second 3 changes nothing, and a later 7 completes edge 3-7.
                        const std::uint8_t v = va ? index[e.mC0] : index[e.mC1];
                        if (slot[0] == kUnset) {
                            slot[0] = v;
                        } else if (slot[0] != v) {
                            slot[1] = v;
                            addKey = true;
                        }
                    }
                    if (addKey) {
                        if (keyCount == kMaxEdges) {
                            mComplete = false;
                            break;
                        }
                        // Both plane numbers are packed into one key: with 18 planes, a = 2 and b
                        // = 5 give 41, which splits back into 2 and 5. Edges with only one end
                        // found get no key and so are left out.
                        keys[keyCount++] = kPlanes * a + b;
                    }
                }
            }
    if (!mComplete || vertexCount == 0) return; // refused, or no corner at all: no vertices, no edges
    mVertexCount = static_cast<std::uint8_t>(vertexCount);
    mCenter = numeric::Scale(sum, 1.0f / static_cast<float>(vertexCount));
    for (unsigned q = 0; q < keyCount; ++q) {
        const unsigned a = keys[q] / kPlanes, b = keys[q] % kPlanes;
        mEdges[q] = {slots[a][b][0], slots[a][b][1], static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)};
    }
    mEdgeCount = static_cast<std::uint8_t>(keyCount);
}

// Writes two points per edge and sets count to the number of edges, so out needs twice that many
// elements.
void CFixedVolGeoData::GetEdges(GVec3<float>* out, unsigned& count) const
{
    for (unsigned e = 0; e < mEdgeCount; ++e) {
        out[2 * e] = mVertices[mEdges[e].mV0];
        out[2 * e + 1] = mVertices[mEdges[e].mV1];
    }
    count = mEdgeCount;
}

void CFixedVolGeoData::GetSilhouette(const GVec3<float>& dir, GVec3<float>* out, unsigned& count) const
{
    for (unsigned e = 0; e < mEdgeCount; ++e) {
        const float fa = FaceFacing(mEdges[e].mPlane0, dir), fb = FaceFacing(mEdges[e].mPlane1, dir);
        // An edge is on the outline when just one of its faces turns towards dir; a face parallel
        // to dir counts as turned away. The count is not reset: edges are appended after those
        // already in out, so the caller must set it first.
        if ((fa > 0 && fb <= 0) || (fb > 0 && fa <= 0)) {
            out[2 * count] = mVertices[mEdges[e].mV0];
            out[2 * count + 1] = mVertices[mEdges[e].mV1];
            ++count;
        }
    }
}

bool CFixedVolGeoData::GetExtrudedVolume(const GVec3<float>& dir, CConvexPolytope& poly) const
{
    using numeric::Dot;
    // Planes are gathered here first, so that poly is unchanged when they do not all fit.
    GVec4<float> planes[kMaxEdges];
    unsigned count = 0;
    for (unsigned e = 0; e < mEdgeCount; ++e) {
        const TEdge& edge = mEdges[e];
        const float fa = FaceFacing(edge.mPlane0, dir), fb = FaceFacing(edge.mPlane1, dir);
        if (!((fa > 0 && fb <= 0) || (fb > 0 && fa <= 0))) continue;
        const GVec3<float>& A = mVertices[edge.mV0];
        const GVec3<float>& B = mVertices[edge.mV1];
        GVec3<float> n;
        if (fa == 0 || fb == 0) {
            // A face parallel to dir is itself a side of the prism.
            const unsigned face = fa == 0 ? edge.mPlane0 : edge.mPlane1;
            const float s = (face & 1) ? 1.0f : -1.0f;
            // The sign is turned because face normals point outward, while the polytope keeps the
            // positive side of its planes.
            n = numeric::Scale(FixedDir::GetDir(face / 2), -s);
        } else {
            // This plane contains both the edge and dir. Its sign depends on the order of the
            // edge's vertices, so the centre of the solid decides which side is inside.
            n = numeric::Normalize(numeric::Cross(numeric::Sub(A, B), dir));
            if (Dot(n, mCenter) - Dot(n, A) < 0) n = numeric::Scale(n, -1.0f);
        }
        // Only side planes are made, so they leave the prism open both ways along dir.
        planes[count++] = {n.x, n.y, n.z, -Dot(n, A)};
    }
    if (poly.mCount + count > CConvexPolytope::kMaxPlanes) return false;
    for (unsigned q = 0; q < count; ++q) poly.mPlanes[poly.mCount++] = planes[q];
    return true;
}

} // namespace qor::phy::col
