// The convex mesh shape against one face of a ground mesh, face by face.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "phy/col/ClippingUtils.h"
#include "phy/col/ColVec.h"
#include "phy/col/ContactPoint.h"
#include "phy/col/ProximityQueries.h"
#include "phy/col/TestContactConvex.h"
#include "phy/col/TestContactTriMesh.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/col/WitnessFeatures.h"
#include "phy/shapes/MeshShapes.h"

namespace qor::phy {

using namespace col::vec;

// A separating axis test of the convex mesh against one ground triangle. It tries the triangle's
// normal, then this mesh's face normals, then cross products of edge pairs, and returns false as
// soon as one axis shows a gap. Otherwise each group keeps its shallowest acceptable overlap, and
// ChooseSeparatingAxis writes the result to the witness. Ground vertices are used as stored, so M
// must place the mesh in the ground's own frame.
bool TShapeConvexTriMesh::ContactWitness(const GMat3x4<float>& M, const CTriMesh_Descriptor& ground, unsigned face,
                                         col::TContactWitness& w) const
{
    // Cleared before the first early return, so a reused witness does not keep an old kind.
    w.mKind = 0;
    const CTriMesh_Descriptor& C = *mDescriptor;
    if (C.mNumFaces == 0 || C.mNumVertices == 0) return false;
    const TTriMeshFace& g = ground.mFaces[face];
    const V3 n = g.Normal();
    const float R0 = C.mOuterRadiusCCD;
    // Features are stored in 16 bits, so face indices must fit that range.
    const auto f16 = static_cast<std::uint16_t>(face);

    // The ground face's own axis.
    const V3 P = ToWorld(M, C.VertexPos(C.GetSupportVID(DirToLocal(M, -n))));
    const float dFace = -(Dot(n, P) + g.mD);
    if (dFace < 0.0f) return false;

    // Bringing three corners into the mesh's frame is cheaper than moving all of its vertices to
    // the world, and both loops below work there.
    const V3 T[3] = {ToLocal(M, ground.FaceCorner(face, 0)), ToLocal(M, ground.FaceCorner(face, 1)),
                     ToLocal(M, ground.FaceCorner(face, 2))};
    // This mesh's faces.
    float bestFace = 2.0f * R0;
    std::uint16_t faceA = col::kNoFeature, featFace = col::kNoFeature, featIndex = col::kNoFeature;
    for (unsigned f = 0; f < C.mNumFaces; ++f) {
        const V3 m = C.mFaces[f].Normal(), A = C.FaceCorner(f, 0);
        const float depthF = C.mFaceDepth ? C.mFaceDepth[f] : 0.0f;
        float dist[3];
        for (int i = 0; i < 3; ++i) dist[i] = Dot(m, T[i] - A);
        const float lo = std::min({dist[0], dist[1], dist[2]}), hi = std::max({dist[0], dist[1], dist[2]});
        // Along m the mesh fills the range from -depthF to 0, and the triangle fills lo to hi.
        // With depthF = 2 and distances 0.5, -0.3 and 1, the ranges overlap and the depth is 0.3.
        if (depthF < 0.0f || lo > 0.0f || hi < -depthF) return false;
        const float depth = -lo;
        // Comes after the gap test, so a face that cannot win can still prove separation. On equal
        // depths the earlier face stays.
        if (!(depth < bestFace)) continue;
        std::uint16_t ff = col::kNoFeature, fi = col::kNoFeature;
        bool accepted = false;
        // On a ground mesh that is not convex, the axis counts only if the part of the triangle
        // under the plane is a convex vertex or edge. This keeps inner seams between triangles
        // from producing their own push directions.
        if (ground.mIsConvex) {
            ff = f16;
            accepted = true;
        } else {
            bool under[3];
            unsigned count = 0;
            for (int i = 0; i < 3; ++i) {
                under[i] = dist[i] <= 0.0f;
                count += under[i];
            }
            // One corner under the plane names a mesh vertex by its index in the whole ground
            // mesh, and leaves the face unset.
            if (count == 1) {
                fi = g.mV[under[0] ? 0 : (under[1] ? 1 : 2)];
                accepted = ground.mVertices[fi].Code() == eFeatConvex;
            } else if (count == 2) {
                // Edge e runs from corner e to the next one, so the corner left above the plane
                // tells the edge: corner 2 above means edge 0, corner 0 above means edge 1. With
                // all three corners under, nothing is accepted here.
                const unsigned e = !under[2] ? 0u : (!under[0] ? 1u : 2u);
                ff = f16;
                fi = static_cast<std::uint16_t>(e);
                accepted = g.EdgeCode(e) == eFeatConvex;
            }
        }
        if (accepted) {
            bestFace = depth;
            faceA = static_cast<std::uint16_t>(f);
            featFace = ff;
            featIndex = fi;
        }
    }

    // This mesh's non-flat edges against the triangle's edges.
    float bestEdge = 2.0f * R0;
    std::uint16_t edgeFace = col::kNoFeature, edgeIndex = col::kNoFeature, triEdge = col::kNoFeature;
    const float tol = 0.01f * R0;
    for (unsigned f = 0; f < C.mNumFaces; ++f)
        for (unsigned e = 0; e < 3; ++e) {
            const TTriMeshFace& cf = C.mFaces[f];
            // A shared edge is taken from the face with the lower index, so it is not tested
            // twice. Flat edges add no axis that the face normals lack.
            if (cf.EdgeCode(e) == eFeatFlat || !(cf.mNeighbour[e] > f)) continue;
            const V3 s0 = C.FaceCorner(f, e), s1 = C.FaceCorner(f, (e + 1) % 3);
            for (unsigned k = 0; k < 3; ++k) {
                const V3 t0 = T[k], t1 = T[(k + 1) % 3];
                V3 axis = Cross(s1 - s0, t1 - t0);
                const float lenSq = LengthSq(axis);
                // Nearly parallel edges give no usable axis. Two unit edges 5 degrees apart have a
                // squared cross product of about 0.0076 and are skipped.
                if (!(lenSq > 0.01f)) continue;
                axis = axis * (1.0f / std::sqrt(lenSq));
                unsigned lo, hi;
                C.GetExtremeVID(axis, lo, hi);
                const float cMin = Dot(axis, C.VertexPos(lo) - s0), cMax = Dot(axis, C.VertexPos(hi) - s0);
                float tMin = Dot(axis, T[0] - s0), tMax = tMin;
                for (int i = 1; i < 3; ++i) {
                    const float q = Dot(axis, T[i] - s0);
                    tMin = std::fmin(tMin, q);
                    tMax = std::fmax(tMax, q);
                }
                // The smaller of the two ways to slide the ranges apart: mesh -2 to 0 and triangle
                // -0.5 to 1 give min(0.5, 3) = 0.5.
                const float overlap = std::fmin(cMax - tMin, tMax - cMin);
                if (overlap < 0.0f) return false;
                // The edge lies at 0 on this axis, so the triangle's range must reach 0 within the
                // tolerance for this pair to be a candidate.
                if (!(overlap < bestEdge) || tMin > col::sEpsilonLength || tMax < -col::sEpsilonLength ||
                    g.EdgeCode(k) != eFeatConvex)
                    continue;
                float sa, sb;
                col::ESegmentFeature fa, fb;
                col::ClosestPointsSegment2Segment(s0, s1 - s0, t0, t1 - t0, sa, sb, fa, fb);
                const float qSq = LengthSq((t0 + sb * (t1 - t0)) - (s0 + sa * (s1 - s0)));
                // Accepts the pair only if the gap between the two segments matches the overlap,
                // meaning these edges really are the touching features. With R0 = 1 and overlap
                // 0.3, a distance of 0.31 differs by 0.0061 in squares, over the limit of 0.0001.
                if (std::fabs(qSq - overlap * overlap) <= tol * tol) {
                    bestEdge = overlap;
                    edgeFace = static_cast<std::uint16_t>(f);
                    edgeIndex = static_cast<std::uint16_t>(e);
                    triEdge = static_cast<std::uint16_t>(k);
                }
            }
        }

    w.ChooseSeparatingAxis(face, f16, dFace, tol, bestEdge, edgeFace, edgeIndex, triEdge, bestFace, faceA, featFace,
                           featIndex);
    return true;
}

// Reads the kind of contact from which indices are set: a face without an edge index means a face
// contact, and anything else is treated as an edge pair. This mesh's face is checked first, so it
// wins if the witness names plain faces on both sides. Indices out of range add no points.
void TShapeConvexTriMesh::AddContactFromWitness(const GMat3x4<float>& M, const CTriMesh_Descriptor& ground,
                                                const col::TContactWitness& w, col::TContactManifold& m) const
{
    const CTriMesh_Descriptor& C = *mDescriptor;
    if (w.mFaceA != col::kNoFeature && w.mIndexA == col::kNoFeature) {
        // A face of this mesh against the ground triangle.
        if (w.mFaceA >= C.mNumFaces || w.mTestedFace >= ground.mNumFaces) return;
        // The tested face is used because a vertex feature leaves the ground face unset in
        // ContactWitness.
        const unsigned tface = w.mTestedFace;
        const TTriMeshFace& cf = C.mFaces[w.mFaceA];
        const V3 mN = DirToWorld(M, cf.Normal());
        const V3 corners[3] = {ToWorld(M, C.FaceCorner(w.mFaceA, 0)), ToWorld(M, C.FaceCorner(w.mFaceA, 1)),
                               ToWorld(M, C.FaceCorner(w.mFaceA, 2))};
        col::AddContactPolygonVsFace(corners, 3, mN, 2.0f * mOuterRadius, ground, tface, m);
        return;
    }
    if (w.mFaceB != col::kNoFeature && w.mIndexB == col::kNoFeature) {
        if (w.mFaceB >= ground.mNumFaces) return;
        const TTriMeshFace& g = ground.mFaces[w.mFaceB];
        const V3 tri[3] = {ground.FaceCorner(w.mFaceB, 0), ground.FaceCorner(w.mFaceB, 1),
                           ground.FaceCorner(w.mFaceB, 2)};
        col::AddContactConvexTriMeshVsFace(M, C, tri, 3, g.Normal(), g.mD, m);
        return;
    }
    // An edge pair.
    if (w.mFaceA >= C.mNumFaces || w.mIndexA > 2 || w.mFaceB >= ground.mNumFaces || w.mIndexB > 2) return;
    const V3 a0 = ToWorld(M, C.FaceCorner(w.mFaceA, w.mIndexA));
    const V3 a1 = ToWorld(M, C.FaceCorner(w.mFaceA, (w.mIndexA + 1u) % 3u));
    const V3 b0 = ground.FaceCorner(w.mFaceB, w.mIndexB), b1 = ground.FaceCorner(w.mFaceB, (w.mIndexB + 1u) % 3u);
    float s, t;
    col::ESegmentFeature fa, fb;
    col::ClosestPointsSegment2Segment(a0, a1 - a0, b0, b1 - b0, s, t, fa, fb);
    const V3 pa = a0 + s * (a1 - a0), pb = b0 + t * (b1 - b0);
    // For an edge pair the depth is the distance between the closest points, and the normal points
    // from this mesh's edge to the ground's. Under 1e-6 the difference is passed on unscaled to
    // avoid dividing by almost zero.
    const float depth = Length(pb - pa);
    col::detail::AppendPoint(m, pa, pb, depth > 1e-6f ? (pb - pa) * (1.0f / depth) : pb - pa, depth);
}

} // namespace qor::phy
