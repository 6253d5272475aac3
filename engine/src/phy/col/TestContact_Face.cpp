// Witnesses of capsules and boxes against one mesh face, and the points a
// kept witness turns into.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "phy/col/ClippingUtils.h"
#include "phy/col/ColVec.h"
#include "phy/col/ContactPoint.h"
#include "phy/col/ProximityQueries.h"
#include "phy/col/TestContactTriMesh.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/col/WitnessFeatures.h"

namespace qor::phy::col {

using namespace vec;

namespace box_as_convex {
// Corner signs, turned into box corners when BoxPoint scales them by the half extents. The tables
// below refer to these corners, and to each other's faces and edges, by number, so a new order
// here has to be carried through all of them.
const V3 sVecVertices[8] = {{1, 1, 1},    {1, -1, 1},  {1, -1, -1}, {1, 1, -1},
                            {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1},  {-1, 1, -1}};
// Faces 0 to 2 look along +x, +y and +z, and face k + 3 is the opposite of face k.
// ContactWitness_BoxVsFace relies on this when it turns an axis number into a face number.
const V3 sVecFaceNormal[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
// Each row winds counter-clockwise about the outward normal of its face. Face 0 starts (1,1,1),
// (1,-1,1), (1,-1,-1), and the cross product of its first two sides points along +x.
const std::uint32_t sVecFaceVID[6][4] = {{0, 1, 2, 3}, {0, 3, 7, 6}, {0, 6, 5, 1},
                                         {4, 5, 6, 7}, {1, 5, 4, 2}, {2, 4, 7, 3}};
// Edges are grouped by direction: 0 to 3 run along x, 4 to 7 along y and 8 to 11 along z.
// ContactWitness_BoxVsFace uses this to find the four edges along axis k as 4 * k + j.
const std::uint32_t sVecEdgeVID[12][2] = {{5, 1}, {0, 6}, {2, 4}, {7, 3}, {1, 0}, {6, 5},
                                          {3, 2}, {4, 7}, {1, 2}, {3, 0}, {4, 5}, {6, 7}};
// Direction from the first to the second corner of the same row in sVecEdgeVID: edge 0 goes from
// corner 5 to corner 1, which is +x.
const V3 sVecEdgeDir[12] = {{1, 0, 0},  {-1, 0, 0}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0},
                            {0, -1, 0}, {0, 1, 0},  {0, 0, -1}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}};
const std::uint32_t sVecEdgeFID[12] = {2, 2, 5, 5, 2, 2, 5, 5, 0, 0, 3, 3};
// The three faces meeting at each corner. Together with the edge table below, it limits the search
// for the box's lowest feature to three faces and three edges once the lowest corner is known.
const std::uint32_t sVecFacesAroundVID[8][3] = {{0, 1, 2}, {0, 2, 4}, {0, 4, 5}, {0, 5, 1},
                                                {3, 5, 4}, {2, 3, 4}, {1, 3, 2}, {1, 5, 3}};
const std::uint32_t sVecEdgesAroundVID[8][3] = {{1, 4, 9},  {0, 8, 4},  {2, 6, 8},  {3, 9, 6},
                                                {2, 10, 7}, {0, 5, 10}, {1, 11, 5}, {3, 7, 11}};
} // namespace box_as_convex

namespace {

// A vector no longer than 1e-6 comes back unchanged, which avoids a division by zero but means the
// result is not of unit length in that case.
V3 NormaliseIfLong(const V3& v)
{
    const float len = Length(v);
    return len > 1e-6f ? v * (1.0f / len) : v;
}

// One closest-feature point of a capsule: P on its axis, Q on the mesh.
void AddCapsulePoint(const V3& P, const V3& Q, float r, TContactManifold& m)
{
    // The normal runs from the mesh to the axis, so stepping back by r from P lands on the
    // capsule's surface. With r = 0.5 and P 0.3 above Q, the surface point lies 0.2 below Q and
    // the depth is 0.2.
    const V3 n = NormaliseIfLong(P - Q);
    detail::AppendPoint(m, P - r * n, Q, n, r - Length(P - Q));
}

V3 BoxPoint(const GMat3x4<float>& M, const V3& h, unsigned vertex)
{
    const V3& u = box_as_convex::sVecVertices[vertex];
    return ToWorld(M, {u.x * h.x, u.y * h.y, u.z * h.z});
}

bool InsideFaceRegion(const CTriMesh_Descriptor& D, const V3& p, unsigned face)
{
    return D.IsPointInsideFaceVR_Convex(p, face);
}

} // namespace

// Gathers points in two passes: triangle parts behind the polygon's plane, then, for faces turned
// towards each other, polygon corners behind the triangle's plane. Both passes use -nb as the
// normal, which points from the mesh to the polygon's owner. reach bounds the push-out in the
// second pass.
void AddContactPolygonVsFace(const V3* poly, unsigned k, const V3& nb, float reach, const CTriMesh_Descriptor& D,
                             unsigned face, TContactManifold& m)
{
    const float db = -Dot(nb, poly[0]);
    const TTriMeshFace& f = D.mFaces[face];
    const V3 tri[3] = {D.FaceCorner(face, 0), D.FaceCorner(face, 1), D.FaceCorner(face, 2)};
    // A triangle cut by the four side planes of a quad has at most seven corners, so eight places
    // are enough for k = 4; a polygon with more sides would need a larger array.
    V3 clipped[8];
    const unsigned nc = ClipPolygonVsInfinitePrism(tri, 3, poly, k, nb, 0.0f, clipped);
    for (unsigned i = 0; i < nc; ++i) {
        // How far the mesh point lies behind the polygon's plane. With nb = (0,0,-1), the plane at
        // z = 0 and a mesh point at z = 0.1, delta is 0.1 and the matching point on the polygon is
        // at z = 0.
        const float delta = -(Dot(nb, clipped[i]) + db);
        if (delta >= 0.0f) detail::AppendPoint(m, clipped[i] + delta * nb, clipped[i], -nb, delta);
    }
    // Faces turned towards each other: the polygon's corners under the
    // mesh face, pushed out along the polygon's normal.
    const V3 n = f.Normal();
    if (!(std::fabs(1.0f + Dot(n, nb)) <= sEpsilonDirection)) return;
    for (unsigned i = 0; i < k; ++i) {
        const V3& q = poly[i];
        if (!(Dot(n, q) + f.mD < 0.0f) || !D.IsPointInsideFacePrism(q, face)) continue;
        const float den = Dot(n, -nb);
        float t = std::fabs(den) > sEpsilonDirection ? -(Dot(n, q) + f.mD) / den : 0.0f;
        // A push-out that is negative or longer than reach becomes zero, so the corner is still
        // reported, but as touching. A corner 0.2 under a directly facing triangle has den = 1 and
        // t = 0.2.
        if (!(std::fabs(den) > sEpsilonDirection) || t < 0.0f || t > reach) t = 0.0f;
        detail::AppendPoint(m, q, q - t * nb, -nb, t);
    }
}

// Finds the closest features of axis and triangle and stores them in w for
// AddContactFromWitness_CapsuleVsFace to decode. It returns true with mKind 1 for a contact. It
// returns false with mKind 0 when there is none or when the feature is left to another region, and
// with mKind 3 when the face separates the two.
bool ContactWitness_CapsuleVsFace(const V3& c, const V3& a, float r, float L, const CTriMesh_Descriptor& D,
                                  unsigned face, bool convex, TContactWitness& w)
{
    w.mKind = 0;
    const V3 P0 = c - (L * 0.5f) * a, S = L * a;
    const TTriMeshFace& f = D.mFaces[face];
    V3 Ps, Pt;
    ESegmentFeature sf;
    ETriangleFeature tf;
    ClosestPointsSegment2Triangle(P0, S, D.FaceCorner(face, 0), D.FaceCorner(face, 1), D.FaceCorner(face, 2),
                                  f.Normal(), Ps, Pt, sf, tf);
    const float distSq = LengthSq(Ps - Pt);
    const auto f16 = static_cast<std::uint16_t>(face);
    // Exact touching counts as no contact, since the comparison is strict.
    if (!(distSq < r * r)) {
        if (!convex || !D.mIsConvex) return false;
        w.mFaceB = f16;
        w.mIndexB = kNoFeature;
        w.mFaceA = kNoFeature;
        w.mIndexA = kNoFeature;
        // With the closest point inside the triangle and the axis in front of it, the whole axis
        // is at least r above the plane. A convex mesh lies behind that plane, so this one face
        // keeps the capsule clear of it.
        if (tf == eTriangleFace && Dot(f.Normal(), Ps) + f.mD > 0.0f) w.mKind = 3;
        return false;
    }
    // Encoding of the capsule side: mFaceA = 0 means the axis as a whole, while mFaceA =
    // kNoFeature means one end, with mIndexA 0 for P0 and 1 for the far end.
    if (sf == eSegmentInterior) {
        w.mFaceA = 0;
        w.mIndexA = 0;
    } else {
        w.mFaceA = kNoFeature;
        w.mIndexA = sf == eSegmentStart ? 0 : 1;
    }
    bool faceFeature = false;
    if (tf == eTriangleFace) {
        faceFeature = true;
    } else if (tf >= eTriangleVertexA && tf <= eTriangleVertexC) {
        const unsigned k = static_cast<unsigned>(tf - eTriangleVertexA);
        const unsigned v = f.mV[k];
        // A vertex is stored without a face, and mIndexB is its number in the mesh. For an edge,
        // mFaceB is the face and mIndexB the edge number 0 to 2 within it. The two must stay
        // distinct because the decoder branches on mFaceB first.
        w.mFaceB = kNoFeature;
        w.mIndexB = static_cast<std::uint16_t>(v);
        if (convex && D.mIsConvex) {
            if (D.mVertices[v].Code() == eFeatConvex) {
                // The vertex stands only when Ps lies in none of the face
                // and edge regions around it.
                const unsigned start = D.mVertices[v].mFace;
                unsigned cur = start;
                int kk = -1;
                for (int j = 0; j < 3; ++j)
                    if (D.mFaces[cur].mV[j] == v) kk = j;
                // Walks the faces around v, with kk as v's corner number in cur. The step bound
                // ends the walk even if the neighbour links never lead back to start, and a border
                // edge ends it early.
                for (unsigned steps = 0; kk >= 0 && steps <= D.mNumFaces; ++steps) {
                    if (InsideFaceRegion(D, Ps, cur) ||
                        D.IsPointInsideEdgeVR_Convex(Ps, cur, static_cast<unsigned>(kk)))
                        return false;
                    // Edge kk starts at v and edge (kk + 2) % 3 ends at v, so the walk leaves
                    // through the latter. The next face runs the shared edge the other way,
                    // starting at v, so the number of its edge back to cur is also v's corner
                    // number there.
                    const std::uint16_t next = D.mFaces[cur].mNeighbour[(kk + 2) % 3];
                    if (next == kNoFace || next == start) break;
                    const TTriMeshFace& nf = D.mFaces[next];
                    kk = nf.mNeighbour[0] == cur ? 0 : (nf.mNeighbour[1] == cur ? 1 : 2);
                    cur = next;
                }
            } else if (InsideFaceRegion(D, Ps, face)) {
                faceFeature = true;
            } else {
                return false;
            }
        }
    } else if (tf >= eTriangleEdgeAB && tf <= eTriangleEdgeCA) {
        const unsigned k = static_cast<unsigned>(tf - eTriangleEdgeAB);
        w.mFaceB = f16;
        w.mIndexB = static_cast<std::uint16_t>(k);
        if (convex) {
            const unsigned code = f.EdgeCode(k);
            // A convex edge stands when Ps lies in its own region. A flat one gives way to the
            // face, so that sliding across a seam keeps the face normal, and the rest is refused.
            if (code == eFeatConvex) {
                if (!D.IsPointInsideEdgeVR_Convex(Ps, face, k)) return false;
            } else if (code != eFeatOther && InsideFaceRegion(D, Ps, face)) {
                faceFeature = true;
            } else {
                return false;
            }
        }
    } else {
        return false;
    }
    w.mKind = 1;
    // Overrides any vertex or edge stored above. The depth is taken at the lower end of the axis,
    // because the distance between closest points has no sign. With r = 0.5 and ends at heights
    // 0.6 and -0.1, it is 0.5 - (0.6 - 0.7) = 0.6, where the distance would give 0.5.
    if (faceFeature) {
        w.mFaceB = f16;
        w.mIndexB = kNoFeature;
        w.mDepth = r - (Dot(f.Normal(), P0) + f.mD + std::fmin(0.0f, Dot(f.Normal(), S)));
    } else {
        w.mDepth = r - std::sqrt(distSq);
    }
    return true;
}

// Rebuilds points from the stored features and the current pose, without searching again for the
// closest ones. No face means a vertex, a face with an index means an edge, and a face without an
// index means the face itself.
void AddContactFromWitness_CapsuleVsFace(const V3& c, const V3& a, float r, float L, const CTriMesh_Descriptor& D,
                                         const TContactWitness& w, TContactManifold& m)
{
    const V3 P0 = c - (L * 0.5f) * a, P1 = c + (L * 0.5f) * a;
    const V3 S = P1 - P0;
    const bool endPoint = w.mFaceA == kNoFeature || w.mIndexA == kNoFeature;
    const V3 end = w.mIndexA == 1 ? P1 : P0;
    if (w.mFaceB == kNoFeature) {
        const V3 V = D.VertexPos(w.mIndexB);
        V3 P = end;
        if (!endPoint) {
            const float len = Length(S);
            const V3 u = len > 0.0f ? S * (1.0f / len) : a;
            // The foot of the vertex on the axis line, not clamped to the ends: the witness
            // already says that the closest point is inside the axis.
            P = P0 + Dot(V - P0, u) * u;
        }
        AddCapsulePoint(P, V, r, m);
        return;
    }
    if (w.mIndexB != kNoFeature) {
        const V3 A = D.FaceCorner(w.mFaceB, w.mIndexB);
        const V3 B = D.FaceCorner(w.mFaceB, (w.mIndexB + 1u) % 3u);
        const V3 E = B - A;
        if (endPoint) {
            const float ee = LengthSq(E);
            const V3 Q = ee > 0.0f ? A + E * (Dot(end - A, E) / ee) : A;
            AddCapsulePoint(end, Q, r, m);
        } else {
            float s, t;
            ESegmentFeature f1, f2;
            ClosestPointsSegment2Segment(P0, S, A, E, s, t, f1, f2);
            AddCapsulePoint(P0 + s * S, A + t * E, r, m);
        }
        return;
    }
    const TTriMeshFace& f = D.mFaces[w.mFaceB];
    const V3 n = f.Normal();
    const float dist0 = Dot(n, P0) + f.mD, dist1 = Dot(n, P1) + f.mD;
    // A tilted capsule gets one point, under its lower end. The second position is that end
    // dropped onto the face plane, and the depth is r minus the end's height.
    if (std::fabs(dist1 - dist0) > sEpsilonLength) {
        const V3 E = dist0 < dist1 ? P0 : P1;
        const float distE = dist0 < dist1 ? dist0 : dist1;
        detail::AppendPoint(m, E - r * n, E - distE * n, n, r - distE);
        return;
    }
    // Parallel to the face: the part of the axis over the triangle.
    float t0 = 0.0f, t1 = 1.0f;
    // Cuts the range t0 to t1 of the axis by the three side planes of the triangle. mm points into
    // the triangle, so bb is P0's distance inside a side and aa its change along S. With bb = 0.2
    // and aa = -0.8 the axis leaves at 0.25, which lowers t1.
    for (unsigned e = 0; e < 3 && t0 <= t1; ++e) {
        const V3 Vi = D.FaceCorner(w.mFaceB, e), Vj = D.FaceCorner(w.mFaceB, (e + 1u) % 3u);
        const V3 mm = NormaliseIfLong(Cross(n, Vj - Vi));
        const float aa = Dot(mm, S), bb = Dot(mm, P0 - Vi);
        if (std::fabs(aa) <= 1e-6f) {
            if (!(bb > 0.0f)) {
                t0 = 0.0f;
                t1 = -1.0f;
            }
            continue;
        }
        const float ts = -bb / aa;
        if (bb > 0.0f) {
            if (ts >= 0.0f) t1 = std::fmin(t1, ts);
        } else if (ts < 0.0f || ts > 1.0f) {
            t0 = 0.0f;
            t1 = -1.0f;
        } else {
            t0 = std::fmax(t0, ts);
        }
    }
    const V3 A0 = P0 + t0 * S, A1 = P0 + t1 * S;
    // The end heights differ by at most sEpsilonLength here, so the depths at P0 and P1 also serve
    // for the clipped points.
    const float d0 = r - dist0, d1 = r - dist1;
    detail::AppendPoint(m, A0 - r * n, A0 - (r - d0) * n, n, d0);
    detail::AppendPoint(m, A1 - r * n, A1 - (r - d1) * n, n, d1);
}

// A separating-axis test over the face normal, the three box axes and the nine edge cross
// products. The first axis with a gap returns false. Otherwise the shallowest candidate of each
// group goes to ChooseSeparatingAxis, and true is returned.
bool ContactWitness_BoxVsFace(const GMat3x4<float>& M, const V3& h, const CTriMesh_Descriptor& D, unsigned face,
                              bool convex, TContactWitness& w)
{
    w.mKind = 0;
    const TTriMeshFace& f = D.mFaces[face];
    const V3 n = f.Normal();
    const V3 Vt[3] = {D.FaceCorner(face, 0), D.FaceCorner(face, 1), D.FaceCorner(face, 2)};
    const V3 A[3] = {Axis(M, 0), Axis(M, 1), Axis(M, 2)};
    const V3 C = Axis(M, 3);
    const float hk[3] = {h.x, h.y, h.z};
    const float hmax = std::max({h.x, h.y, h.z});
    const auto f16 = static_cast<std::uint16_t>(face);

    // R is the box's half width along n and s the height of its centre over the plane, so the box
    // spans s - R to s + R. With R = 1 and s = 0.8 its lowest point is 0.2 under the plane, which
    // becomes dFace.
    const float R = h.x * std::fabs(Dot(n, A[0])) + h.y * std::fabs(Dot(n, A[1])) + h.z * std::fabs(Dot(n, A[2]));
    const float s = Dot(n, C - Vt[0]);
    if (s - R > 0.0f || s + R < -sEpsilonLength) {
        if (convex && D.mIsConvex && D.mFaceDepth && s + R < -D.mFaceDepth[face]) {
            w.mKind = 3;
            w.mFaceB = f16;
            w.mIndexB = kNoFeature;
        }
        return false;
    }
    const float dFace = R - s;

    const float start = 2.0f * (h.x + h.y + h.z);
    float bestFace = start;
    std::uint16_t bestBoxFace = kNoFeature, bestMeshFace = kNoFeature, bestMeshIndex = kNoFeature;
    for (int k = 0; k < 3; ++k) {
        float p[3];
        for (int i = 0; i < 3; ++i) p[i] = Dot(A[k], Vt[i] - C);
        const float lo = std::min({p[0], p[1], p[2]}), hi = std::max({p[0], p[1], p[2]});
        if (lo > hk[k] || hi < -hk[k]) return false;
        // Picks the box face turned against n, since that is the one facing the mesh. The depth is
        // how far the box must move for this face to clear the triangle: with hk = 1 and
        // projections from -1.5 to -0.9, it is 1 - 0.9 = 0.1.
        const bool down = Dot(A[k], n) >= 0.0f;
        const unsigned boxFace = down ? static_cast<unsigned>(k) + 3u : static_cast<unsigned>(k);
        const V3 dir = down ? -A[k] : A[k];
        const float depth = down ? hk[k] + hi : hk[k] - lo;
        if (!(depth < bestFace)) continue;
        std::uint16_t mf = kNoFeature, mi = kNoFeature;
        bool accepted = false;
        if (D.mIsConvex) {
            mf = f16;
            accepted = true;
        } else {
            bool reach[3];
            unsigned count = 0;
            for (int i = 0; i < 3; ++i) {
                // Marks the triangle corners behind the box face's plane. One such corner names a
                // vertex, two name the edge joining them and three the face. A vertex or edge has
                // to be convex to be accepted, while a refused axis leaves the earlier best in
                // place.
                reach[i] = Dot(dir, Vt[i] - C) - hk[k] <= 0.0f;
                count += reach[i];
            }
            if (count == 1) {
                const unsigned i = reach[0] ? 0u : (reach[1] ? 1u : 2u);
                mi = f.mV[i];
                accepted = D.mVertices[mi].Code() == eFeatConvex;
            } else if (count == 2) {
                const unsigned e = !reach[2] ? 0u : (!reach[0] ? 1u : 2u);
                mf = f16;
                mi = static_cast<std::uint16_t>(e);
                accepted = f.EdgeCode(e) == eFeatConvex;
            } else if (count == 3) {
                mf = f16;
                accepted = true;
            }
        }
        if (accepted) {
            bestFace = depth;
            bestBoxFace = static_cast<std::uint16_t>(boxFace);
            bestMeshFace = mf;
            bestMeshIndex = mi;
        }
    }

    float bestEdge = start;
    std::uint16_t edgeBox = kNoFeature, edgeTri = kNoFeature;
    const float tolSq = (0.01f * hmax) * (0.01f * hmax);
    for (unsigned e = 0; e < 3; ++e) {
        const V3 Ve = Vt[e], We = Vt[(e + 1) % 3];
        for (int k = 0; k < 3; ++k) {
            V3 axis = Cross(A[k], We - Ve);
            const float lenSq = LengthSq(axis);
            // Nearly parallel edges give no usable axis. The squared length also holds the edge's
            // own length: for an edge of length 1, the limit is an angle of about 5.7 degrees.
            if (!(lenSq > 0.01f)) continue;
            axis = axis * (1.0f / std::sqrt(lenSq));
            const float rb =
                h.x * std::fabs(Dot(axis, A[0])) + h.y * std::fabs(Dot(axis, A[1])) + h.z * std::fabs(Dot(axis, A[2]));
            const float cb = Dot(axis, C - Ve);
            float tlo = 0.0f, thi = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const float q = Dot(axis, Vt[i] - Ve);
                tlo = std::fmin(tlo, q);
                thi = std::fmax(thi, q);
            }
            // The smaller of the two ways to slide the intervals apart. A gap ends the test even
            // for an edge that could not be chosen, so this check has to come before the filter on
            // the edge code.
            const float overlap = std::fmin(cb + rb - tlo, thi - (cb - rb));
            if (overlap < 0.0f) return false;
            if (!(overlap < bestEdge) || tlo > sEpsilonLength || thi < -sEpsilonLength || f.EdgeCode(e) != eFeatConvex)
                continue;
            for (unsigned j = 0; j < 4; ++j) {
                const unsigned be = 4u * static_cast<unsigned>(k) + j;
                const V3 b0 = BoxPoint(M, h, box_as_convex::sVecEdgeVID[be][0]);
                const V3 b1 = BoxPoint(M, h, box_as_convex::sVecEdgeVID[be][1]);
                float sa, sb;
                ESegmentFeature f1, f2;
                ClosestPointsSegment2Segment(b0, b1 - b0, Ve, We - Ve, sa, sb, f1, f2);
                const float qSq = LengthSq((Ve + sb * (We - Ve)) - (b0 + sa * (b1 - b0)));
                // Of the four parallel box edges, takes one whose distance to the triangle edge
                // agrees with the overlap. With hmax = 1 and overlap 0.1, distances from about
                // 0.0995 to 0.1005 pass. If none does, the axis is not a candidate.
                if (std::fabs(qSq - overlap * overlap) <= tolSq) {
                    bestEdge = overlap;
                    edgeBox = static_cast<std::uint16_t>(be);
                    edgeTri = static_cast<std::uint16_t>(e);
                    break;
                }
            }
        }
    }

    // The box's edges all count as feature 0 of the box.
    w.ChooseSeparatingAxis(face, f16, dFace, 0.01f * hmax, bestEdge, edgeBox == kNoFeature ? kNoFeature : 0, edgeBox,
                           edgeTri, bestFace, bestBoxFace, bestMeshFace, bestMeshIndex);
    return true;
}

// Decodes the witness in a fixed order: a box face, then a mesh face, then an edge pair. Each case
// recomputes positions and depths from the current pose.
void AddContactFromWitness_BoxVsFace(const GMat3x4<float>& M, const V3& h, const CTriMesh_Descriptor& D,
                                     const TContactWitness& w, TContactManifold& m)
{
    const float hmax = std::max({h.x, h.y, h.z});
    if (w.mFaceA != kNoFeature && w.mIndexA == kNoFeature) {
        // A box face against the triangle.
        const unsigned k = w.mFaceA < 6 ? w.mFaceA : 0;
        const V3 nb = DirToWorld(M, box_as_convex::sVecFaceNormal[k]);
        V3 quad[4];
        for (unsigned i = 0; i < 4; ++i) quad[i] = BoxPoint(M, h, box_as_convex::sVecFaceVID[k][i]);
        // A witness on a mesh vertex names no face, so the face it was tested with supplies the
        // triangle.
        const unsigned tface = w.mFaceB != kNoFeature ? w.mFaceB : w.mTestedFace;
        if (tface < D.mNumFaces) AddContactPolygonVsFace(quad, 4, nb, 2.0f * hmax, D, tface, m);
        return;
    }
    if (w.mFaceB != kNoFeature && w.mIndexB == kNoFeature) {
        // The mesh face against the box's lowest feature.
        const unsigned face = w.mFaceB;
        const TTriMeshFace& f = D.mFaces[face];
        const V3 n = f.Normal();
        const V3 tri[3] = {D.FaceCorner(face, 0), D.FaceCorner(face, 1), D.FaceCorner(face, 2)};
        const V3 nl = DirToLocal(M, n);
        // The corner furthest against the normal. Signs alone decide it, so the half extents are
        // not needed, and on a tie the lower number wins.
        unsigned sv = 0;
        float best = -1e30f;
        for (unsigned i = 0; i < 8; ++i) {
            const float p = Dot(box_as_convex::sVecVertices[i], -nl);
            if (p > best) {
                best = p;
                sv = i;
            }
        }
        float fdot = 0.0f, edot = 1.0f;
        int bf = -1, be = -1;
        for (unsigned j = 0; j < 3; ++j) {
            const unsigned fi = box_as_convex::sVecFacesAroundVID[sv][j];
            const float d = Dot(box_as_convex::sVecFaceNormal[fi], nl);
            if (d < fdot) {
                fdot = d;
                bf = static_cast<int>(fi);
            }
            const unsigned ei = box_as_convex::sVecEdgesAroundVID[sv][j];
            const float e = std::fabs(Dot(box_as_convex::sVecEdgeDir[ei], nl));
            if (e < edot) {
                edot = e;
                be = static_cast<int>(ei);
            }
        }
        V3 pts[8];
        unsigned np = 0;
        // Compares how squarely the best face and the best edge meet the triangle. An upright box
        // has fdot = -1 and edot = 0, so the face is used. Turned 45 degrees about one axis, 1
        // exceeds roughly 0.5 and the edge is used.
        const bool useFace = be < 0 || 1.0f - edot * edot <= (sEpsilonDirection - fdot) * (sEpsilonDirection - fdot);
        if (useFace && bf >= 0) {
            V3 quad[4];
            for (unsigned i = 0; i < 4; ++i) quad[i] = BoxPoint(M, h, box_as_convex::sVecFaceVID[bf][i]);
            np = ClipPolygonVsInfinitePrism(quad, 4, tri, 3, n, 0.0f, pts);
        } else if (be >= 0) {
            np = ClipSegmentVsInfinitePrism(BoxPoint(M, h, box_as_convex::sVecEdgeVID[be][0]),
                                            BoxPoint(M, h, box_as_convex::sVecEdgeVID[be][1]), tri, 3, n, 0.0f, pts);
        }
        float deltas[8];
        float dmax = 0.0f;
        for (unsigned i = 0; i < np; ++i) {
            deltas[i] = -(Dot(n, pts[i]) + f.mD);
            dmax = std::fmax(dmax, deltas[i]);
        }
        // Keeps the points within 0.01 * hmax of the deepest. With hmax = 1, depths 0.10, 0.095
        // and 0.04 leave the first two.
        for (unsigned i = 0; i < np; ++i)
            if (deltas[i] >= 0.0f && std::fabs(deltas[i] - dmax) <= 0.01f * hmax)
                detail::AppendPoint(m, pts[i], pts[i] + deltas[i] * n, n, deltas[i]);
        // Triangle parts inside the box: pushed out along the face normal.
        const V3 local[3] = {ToLocal(M, tri[0]), ToLocal(M, tri[1]), ToLocal(M, tri[2])};
        V3 inside[6];
        const unsigned ni = ClipPolygonVsCenteredAABB(local, 3, 0.1f, h, inside);
        const V3 dir = -nl;
        for (unsigned i = 0; i < ni; ++i) {
            const V3 q = inside[i];
            // Follows a ray from q against the face normal through the box's three slabs. The
            // start value 4 * hmax exceeds the box's longest diagonal, about 3.46 * hmax, so it
            // does not shorten the result. For h = 1, q at z = -0.8 and n = +z, the ray leaves
            // after 0.2, which is the depth.
            float sIn = 0.0f, sOut = 4.0f * hmax;
            bool keep = true;
            for (int k = 0; k < 3 && keep; ++k) {
                const float dk = Comp(dir, k), qk = Comp(q, k), hk = Comp(h, k);
                if (std::fabs(dk) < 0.001f) {
                    keep = std::fabs(qk) <= hk;
                    continue;
                }
                const float ta = (hk - qk) / dk, tb = (-hk - qk) / dk;
                sIn = std::fmax(sIn, std::fmin(ta, tb));
                sOut = std::fmin(sOut, std::fmax(ta, tb));
            }
            const float depth = sOut - sIn;
            if (!keep || !(depth > sEpsilonLength)) continue;
            const V3 b = ToWorld(M, q);
            detail::AppendPoint(m, b - depth * n, b, n, depth);
        }
        return;
    }
    // An edge pair.
    if (w.mIndexA >= 12 || w.mFaceB >= D.mNumFaces || w.mIndexB > 2) return;
    const V3 b0 = BoxPoint(M, h, box_as_convex::sVecEdgeVID[w.mIndexA][0]);
    const V3 b1 = BoxPoint(M, h, box_as_convex::sVecEdgeVID[w.mIndexA][1]);
    const V3 e0 = D.FaceCorner(w.mFaceB, w.mIndexB);
    const V3 e1 = D.FaceCorner(w.mFaceB, (w.mIndexB + 1u) % 3u);
    float sa, sb;
    ESegmentFeature f1, f2;
    ClosestPointsSegment2Segment(b0, b1 - b0, e0, e1 - e0, sa, sb, f1, f2);
    const V3 Pa = b0 + sa * (b1 - b0), Pb = e0 + sb * (e1 - e0);
    // The box edge has passed beyond the mesh edge, so the direction from Pa to Pb is the one that
    // pushes the box out, and their distance is the depth.
    detail::AppendPoint(m, Pa, Pb, NormaliseIfLong(Pb - Pa), Length(Pb - Pa));
}

} // namespace qor::phy::col
