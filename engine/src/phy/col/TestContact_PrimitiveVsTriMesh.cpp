// Sub-mesh contact tests: a sphere, capsule or box against a list of
// candidate faces of a ground mesh, in one call.
#include <algorithm>
#include <cmath>
#include <vector>

#include "phy/col/ColVec.h"
#include "phy/col/ContactPoint.h"
#include "phy/col/ConvexAxes.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestContactTriMesh.h"
#include "phy/col/TestOverlap.h"
#include "phy/col/TriMeshDescriptor.h"

namespace qor::phy::col {

using namespace vec;

namespace {

// Scratch reused from call to call so a query allocates only while the
// lists grow; each thread has its own, so worlds stepped on different
// threads share none. Removal moves the last entry into the freed place.
struct TSphereScratch {
    // Faces that still answer for themselves. Corners and then edges found inside the sphere take
    // their faces out, and what is left is tested last.
    std::vector<unsigned> mFaceIds;
    std::vector<TEdgeID> mEdgeIds;
    std::vector<unsigned> mVertexIds;
};
thread_local TSphereScratch sTmpC2GSM;
thread_local std::vector<std::uint16_t> sTmpVecOverlappedTriangleIdx;

template <class T> void RemoveAt(std::vector<T>& v, std::size_t i)
{
    // The order changes, and the entry now at i has not been visited, so a loop that removes must
    // look at i again before moving on. v must not be empty.
    v[i] = v.back();
    v.pop_back();
}

void RemoveFace(std::vector<unsigned>& faces, unsigned face)
{
    // Removes the first match. A missing face is no error, as when two corners inside the sphere
    // share a face that the first has already taken out.
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (faces[i] == face) {
            RemoveAt(faces, i);
            return;
        }
}

void CopyPoints(const TContactManifold& from, TContactManifold& to)
{
    // Points that no longer fit are dropped without notice.
    for (unsigned i = 0; i < from.mNumPoints && to.mNumPoints < TContactManifold::kMaxPoints; ++i)
        to.mPoints[to.mNumPoints++] = from.mPoints[i];
}

// A closest-feature point: from the feature point q to the centre.
void AddClosestFeature(const V3& c, float r, const V3& q, TContactManifold& m)
{
    const V3 v = c - q;
    const float distSq = LengthSq(v);
    // Exact touching makes no point, and neither does a full manifold.
    if (!(distSq < r * r) || m.mNumPoints >= TContactManifold::kMaxPoints) return;
    const float dist = std::sqrt(distSq);
    // A centre on the feature itself gives no direction; such a point
    // would only cancel others, so it is not made.
    if (!(dist > 1e-6f)) return;
    const V3 n = v * (1.0f / dist);
    m.mPoints[m.mNumPoints++] = TContactPoint{c - r * n, q, n, r - dist};
}

} // namespace

// Bit 4 of the index flips x, bit 2 flips y and bit 1 flips z, so corner 5 is (-x, +y, -z). This
// numbering differs from that of sVecVertices and cannot be mixed with its face and edge tables.
void ComputeBoxVertices(const GMat3x4<float>& M, const V3& h, V3 out[8])
{
    for (unsigned i = 0; i < 8; ++i)
        out[i] = ToWorld(M, {(i & 4) ? -h.x : h.x, (i & 2) ? -h.y : h.y, (i & 1) ? -h.z : h.z});
}

// Does not test for overlap, so callers have to establish it first. A centre below the plane gives
// a depth greater than r: with r = 0.5 and dist = -0.1, it is 0.6.
void AddContact_SphereVsHalfspace(const V3& c, float r, const V3& n, float d, TContactManifold& m)
{
    if (m.mNumPoints >= TContactManifold::kMaxPoints) return;
    const float dist = Dot(n, c) + d;
    m.mPoints[m.mNumPoints++] = TContactPoint{c - r * n, c - dist * n, n, r - dist};
}

void AddContact_SphereVsConvexVertex(const V3& c, float r, const CTriMesh_Descriptor& D, unsigned vertex,
                                     TContactManifold& m)
{
    AddClosestFeature(c, r, D.VertexPos(vertex), m);
}

void AddContact_SphereVsConvexEdge(const V3& c, float r, const CTriMesh_Descriptor& D, TEdgeID edge,
                                   TContactManifold& m)
{
    const V3 a = D.FaceCorner(edge.mFace, edge.mEdge);
    const V3 b = D.FaceCorner(edge.mFace, (edge.mEdge + 1u) % 3u);
    const V3 e = b - a;
    const float lenSq = LengthSq(e);
    // The nearest point on the edge, with t held to 0..1 so it stays between the corners. An edge
    // of no length uses its first corner.
    float t = lenSq > 0.0f ? Dot(c - a, e) / lenSq : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    AddClosestFeature(c, r, a + t * e, m);
}

// Works from corners to edges to faces, each stage removing the faces it speaks for. This order
// keeps one touch from being reported again by the neighbouring faces, so the stages cannot be
// swapped.
bool ContactSphereVsGlobalSubMesh(const V3& c, float r, const CTriMesh_Descriptor& D, const std::uint16_t* faces,
                                  unsigned count, TContactManifold& m)
{
    TSphereScratch& s = sTmpC2GSM;
    s.mFaceIds.clear();
    s.mEdgeIds.clear();
    s.mVertexIds.clear();
    m.mNumPoints = 0;
    for (unsigned i = 0; i < count; ++i) {
        const TTriMeshFace& f = D.mFaces[faces[i]];
        // A cheap first filter on the plane alone. It has no lower limit, so a face far above the
        // centre also passes and is left to the later tests.
        if (Dot(f.Normal(), c) + f.mD < r) s.mFaceIds.push_back(faces[i]);
    }
    // Corners of the candidate faces inside the sphere, each once. A corner
    // inside speaks for the faces around it.
    for (std::size_t i = 0; i < s.mFaceIds.size(); ++i)
        for (unsigned k = 0; k < 3; ++k) {
            const unsigned v = D.mFaces[s.mFaceIds[i]].mV[k];
            if (LengthSq(D.VertexPos(v) - c) < r * r &&
                std::find(s.mVertexIds.begin(), s.mVertexIds.end(), v) == s.mVertexIds.end())
                s.mVertexIds.push_back(v);
        }
    // The fan can include faces that were not candidates; RemoveFace ignores those.
    for (unsigned v : s.mVertexIds)
        detail::WalkFan(D, v, true, [&](unsigned face, unsigned) {
            RemoveFace(s.mFaceIds, face);
            return true;
        });
    for (unsigned face : s.mFaceIds)
        for (unsigned e = 0; e < 3; ++e) {
            const unsigned nb = D.mFaces[face].mNeighbour[e];
            // A shared edge is listed from its lower-numbered face, so it appears once: faces 3
            // and 7 list theirs from face 3.
            if (face < nb)
                s.mEdgeIds.push_back(TEdgeID{static_cast<std::uint16_t>(face), static_cast<std::uint16_t>(e)});
        }
    // An edge crossing the sphere speaks for the two faces along it.
    for (std::size_t i = 0; i < s.mEdgeIds.size();) {
        const TEdgeID id = s.mEdgeIds[i];
        const V3 a = D.FaceCorner(id.mFace, id.mEdge);
        const V3 e = D.FaceCorner(id.mFace, (id.mEdge + 1u) % 3u) - a;
        const V3 w = a - c;
        const float ew = Dot(e, w), ee = LengthSq(e);
        // Solves |a + t * e - c| = r for t, with the factor 2 cancelled. For an edge of length 2
        // passing 0.3 from the centre at its middle and r = 0.5, disc is 4 - 4 * 0.84 = 0.64 and
        // the roots are 0.3 and 0.7.
        const float disc = ew * ew - ee * (LengthSq(w) - r * r);
        bool miss = disc < 0.0f || !(ee > 0.0f);
        if (!miss) {
            const float root = std::sqrt(disc);
            // The line is inside the sphere between the two roots, so the edge misses when that
            // stretch lies wholly before its start or past its end.
            miss = (-ew - root) / ee > 1.0f || (-ew + root) / ee < 0.0f;
        }
        if (miss) {
            RemoveAt(s.mEdgeIds, i);
            continue;
        }
        RemoveFace(s.mFaceIds, id.mFace);
        const std::uint16_t nb = D.mFaces[id.mFace].mNeighbour[id.mEdge];
        // A border edge has no second face to remove.
        if (nb != kNoFace) RemoveFace(s.mFaceIds, nb);
        ++i;
    }
    for (unsigned face : s.mFaceIds) {
        const TTriMeshFace& f = D.mFaces[face];
        // The first filter knew just the plane; this one checks the triangle itself before the
        // face is treated as a half-space.
        if (OverlapSphereVsTriangle(c, r, D.FaceCorner(face, 0), D.FaceCorner(face, 1), D.FaceCorner(face, 2),
                                    f.Normal(), f.mD))
            AddContact_SphereVsHalfspace(c, r, f.Normal(), f.mD, m);
    }
    for (unsigned v : s.mVertexIds) {
        const unsigned code = D.mVertices[v].Code();
        const TTriMeshFace& f = D.mFaces[D.mVertices[v].mFace];
        // A flat corner answers with its face's plane, so the normal does not lean towards the
        // corner as the sphere rolls over it. A convex corner uses the direction from the corner
        // to the centre. The edges below follow the same rule.
        if (code == eFeatFlat)
            AddContact_SphereVsHalfspace(c, r, f.Normal(), f.mD, m);
        else if (code == eFeatConvex)
            AddContact_SphereVsConvexVertex(c, r, D, v, m);
    }
    for (const TEdgeID& id : s.mEdgeIds) {
        const TTriMeshFace& f = D.mFaces[id.mFace];
        const unsigned code = f.EdgeCode(id.mEdge);
        if (code == eFeatFlat)
            AddContact_SphereVsHalfspace(c, r, f.Normal(), f.mD, m);
        else if (code == eFeatConvex)
            AddContact_SphereVsConvexEdge(c, r, D, id, m);
    }
    return detail::SummariseMeshPoints(m);
}

// Treats each overlapped face as a half-space. The triangle test has to come first because a
// half-space has no borders and would also report a capsule far to the side.
bool ContactCapsuleVsGlobalSubMesh(const V3& c, const V3& a, float r, float L, const CTriMesh_Descriptor& D,
                                   const std::uint16_t* faces, unsigned count, TContactManifold& m)
{
    m.mNumPoints = 0;
    TContactManifold local;
    for (unsigned i = 0; i < count && m.mNumPoints < TContactManifold::kMaxPoints; ++i) {
        const unsigned face = faces[i];
        const TTriMeshFace& f = D.mFaces[face];
        if (!OverlapCapsuleVsTriangle(c, a, r, L, D.FaceCorner(face, 0), D.FaceCorner(face, 1), D.FaceCorner(face, 2),
                                      f.Normal(), f.mD))
            continue;
        // Emptied for each face so that points from the previous one are not copied twice.
        local.mNumPoints = 0;
        if (ContactCapsuleVsHalfspace(c, a, r, L, f.Normal(), f.mD, local)) CopyPoints(local, m);
    }
    return detail::SummariseMeshPoints(m);
}

// Chooses by the number of faces overlapped: none returns false, one becomes a plain half-space
// test, and several are handled through the box's corners, with merged half-spaces if no corner
// gives a point.
bool ContactBoxVsGlobalSubMesh(const GMat3x4<float>& M, const V3& h, const CTriMesh_Descriptor& D,
                               const std::uint16_t* faces, unsigned count, TContactManifold& m)
{
    m.mNumPoints = 0;
    std::vector<std::uint16_t>& hit = sTmpVecOverlappedTriangleIdx;
    hit.clear();
    for (unsigned i = 0; i < count; ++i) {
        const TTriMeshFace& f = D.mFaces[faces[i]];
        if (OverlapBoxVsTriangle(M, h, D.FaceCorner(faces[i], 0), D.FaceCorner(faces[i], 1), D.FaceCorner(faces[i], 2),
                                 f.Normal(), f.mD))
            hit.push_back(faces[i]);
    }
    if (hit.empty()) return false;
    if (hit.size() == 1) {
        const TTriMeshFace& f = D.mFaces[hit[0]];
        return ContactBoxVsHalfspace(M, h, f.Normal(), f.mD, m);
    }
    V3 corners[8];
    ComputeBoxVertices(M, h, corners);
    // The mesh's largest extent limits how far a corner may be pushed out.
    const float reach =
        std::max({D.mAabbMax[0] - D.mAabbMin[0], D.mAabbMax[1] - D.mAabbMin[1], D.mAabbMax[2] - D.mAabbMin[2]});
    // Each corner below a face is pushed out along that face's normal.
    for (const V3& p : corners)
        for (std::uint16_t face : hit) {
            const TTriMeshFace& f = D.mFaces[face];
            const V3 n = f.Normal();
            const V3 v0 = D.FaceCorner(face, 0);
            const V3 e1 = D.FaceCorner(face, 1) - v0, e2 = D.FaceCorner(face, 2) - v0;
            // Barycentric weights of P seen along the normal; the
            // determinant n . (e1 x e2) is twice the area of a face turned
            // counter-clockwise about n.
            const V3 q = Cross(-n, e2);
            const float det = Dot(e1, q);
            // Skips faces whose doubled area is under 1e-4 and those wound against their normal,
            // and keeps the division below away from zero.
            if (det < 1e-4f) continue;
            const float inv = 1.0f / det;
            const V3 w = p - v0;
            const float u = Dot(w, q) * inv;
            const V3 q2 = Cross(w, e1);
            const float v = Dot(-n, q2) * inv;
            if (u < 0.0f || v < 0.0f || u + v > 1.0f) continue;
            // Distance from the corner up to the plane along n; negative means the corner is above
            // it. A corner 0.2 below gives t = 0.2 and a second position on the plane.
            const float t = -Dot(w, n);
            if (t < 0.0f || t > reach) continue;
            if (m.mNumPoints < TContactManifold::kMaxPoints)
                m.mPoints[m.mNumPoints++] = TContactPoint{p, p + t * n, n, t};
            // A corner belongs to the first face in the list that covers it, so it gives at most
            // one point.
            break;
        }
    if (m.mNumPoints == 0) {
        // No corner is under a face: the faces are merged by direction into
        // six half-spaces. The bins hold sums only, so any number of faces fits.
        static const V3 kBinDir[6] = {{0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}};
        V3 sum[6] = {};
        unsigned used[6] = {};
        auto binOf = [](const V3& n) {
            for (unsigned b = 0; b < 6; ++b)
                if (Dot(kBinDir[b], n) > 0.57f) return b;
            return 0u;
        };
        for (std::uint16_t face : hit) {
            const unsigned b = binOf(D.mFaces[face].Normal());
            sum[b] = sum[b] + D.mFaces[face].Normal();
            ++used[b];
        }
        TContactManifold local;
        for (unsigned b = 0; b < 6 && m.mNumPoints < TContactManifold::kMaxPoints; ++b) {
            if (used[b] == 0 || !(LengthSq(sum[b]) > 0.0f)) continue;
            const V3 mean = sum[b] * (1.0f / static_cast<float>(used[b]));
            const V3 n = mean * (1.0f / Length(mean));
            float offset = 1000.0f;
            for (std::uint16_t face : hit)
                if (binOf(D.mFaces[face].Normal()) == b)
                    for (unsigned k = 0; k < 3; ++k) offset = std::min(offset, -Dot(n, D.FaceCorner(face, k)));
            local.mNumPoints = 0;
            if (ContactBoxVsHalfspace(M, h, n, offset, local)) CopyPoints(local, m);
        }
    }
    return detail::SummariseMeshPoints(m);
}

} // namespace qor::phy::col
