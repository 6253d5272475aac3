/*
 * Walks a point over a triangle mesh along a heading, one feature at a time: in a face, on an edge
 * or at a vertex. Init finds the face below the origin, or resumes from an earlier report, and
 * leaves it in mCurrent. First computes mNext from that; Next then moves mNext into mCurrent and
 * computes the one after, so First comes before Next. FaceStep does the actual moving, while
 * EdgeStep and VertexStep choose a face and hand on to it. Next refuses to go on once the distance
 * reaches mLength or mNext has type eNone.
 */
#include <cmath>

#include "phy/base/Materials.h"
#include "phy/col/ColVec.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/col/TriTree.h"
#include "phy/helpers/RayCastOnTriMesh.h"
#include "phy/world/CGeom.h"

namespace qor {

using namespace phy::col::vec;
using TPOTF = TPointOnTriangleFeature;

phyQueryRayCastOnTriMeshResults::phyQueryRayCastOnTriMeshResults()
    : mImp(dtl::NewRefCounted<phy::CQueryRayCastOnTriMeshResults>())
{}

int phyGeomGroundTriMesh::QueryRayCastOnTriMesh(const phyQueryRayCastOnTriMeshResults& results, int flags,
                                                const GVec3<float>& origin, const GVec3<float>& direction, float length,
                                                const phyRayOnTriMeshHitReport* previous) const
{
    const phy::CTriMesh_Descriptor* m = GetDescriptor();
    if (!m || !results.GetImp()) return -1;
    return results->Init(flags, m, origin, direction, length, 0.01f, previous);
}

namespace phy {

namespace {

constexpr float kShortSq = 0.0025000002f; // a step or corner within 0.05
constexpr float kNudge = 1e-4f;
// Loops that follow neighbours stop after this many faces more than the
// mesh holds, whatever its neighbour records say.
constexpr unsigned kSlideSteps = 8;

V3 NormaliseOr(const V3& v, const V3& fallback)
{
    const float len = Length(v);
    return len > 0.0f ? v * (1.0f / len) : fallback;
}

} // namespace

// Without a material manager every face is walkable. Otherwise the face's local material picks a
// palette entry, entry 0 if the mesh has no local materials, and a mesh with no palette uses
// material 0. A material that cannot be found makes the face unwalkable.
bool CQueryRayCastOnTriMeshResults::Walkable(unsigned face) const
{
    if (!mMaterials) return true;
    int index = 0;
    if (mMesh->mMaterialPalette && mMesh->GetPaletteCount() > 0)
        index = mMesh->mMaterialPalette[mMesh->mFaceLocalMtl ? mMesh->mFaceLocalMtl[face] : 0];
    const TMaterial* m = mMaterials->GetMaterial(index);
    return m && (m->mFlags & 1);
}

V3 CQueryRayCastOnTriMeshResults::Corner(unsigned face, unsigned k) const { return mMesh->FaceCorner(face, k % 3); }

// The unit normal of edge k's plane, pointing into the face; zero for an
// edge of no length or a face of no area.
V3 CQueryRayCastOnTriMeshResults::EdgeNormal(unsigned face, unsigned k) const
{
    const V3 n = mMesh->mFaces[face].Normal();
    return NormaliseOr(Cross(n, Corner(face, k + 1) - Corner(face, k)), V3{0, 0, 0});
}

// W is the signed distance from the edge's plane, positive inside the face. A point outside is
// moved back by its own distance, but by at least kNudge: W of -0.02 moves it 0.02, and W of 0
// moves it 0.0001. A zero edge normal gives W of 0 and moves nothing.
void CQueryRayCastOnTriMeshResults::PushInside(V3& p, unsigned face) const
{
    for (unsigned k = 0; k < 3; ++k) {
        const V3 h = EdgeNormal(face, k);
        const float W = Dot(h, p - Corner(face, k));
        if (W <= 0.0f) p = p + std::fmax(-W, kNudge) * h;
    }
}

int CQueryRayCastOnTriMeshResults::Init(int flags, const CTriMesh_Descriptor* mesh, const V3& origin,
                                        const V3& direction, float length, float second,
                                        const phyRayOnTriMeshHitReport* previous)
{
    mMesh = mesh;
    mFlags = flags;
    mOrigin = origin;
    mDirection = direction;
    mLength = length;
    mSecond = second;
    mCurrent = TPOTF{};
    mNext = TPOTF{};
    // Resuming takes the feature where the earlier report ended, turns it to the new direction and
    // starts the distance again from 0. The search for a start face is skipped.
    if (previous) {
        mCurrent = previous->mNext;
        mCurrent.mDir = direction;
        mCurrent.mDistance = 0.0f;
        return 0;
    }
    if (!mesh || !mesh->mIsValid || mesh->mNumFaces == 0) return -1;
    const float lo = mesh->mAabbMin[2], hi = mesh->mAabbMax[2];
    // Half the height of the box plus the origin's distance from its middle is enough to get
    // through the box. With z from 0 to 10 and the origin at 12, that is 5 + 7 = 12, which ends
    // exactly at the bottom.
    const float reach = (hi - lo) * 0.5f + std::fabs(origin.z - (lo + hi) * 0.5f);
    float hitT = reach;
    const int hit = mesh->mTree.HitRay(col::Ray3f{origin, {0, 0, -1}, 0.0f, reach}, -1, hitT);
    if (hit < 0) return hit;
    unsigned f = static_cast<unsigned>(hit);
    if (!Walkable(f)) {
        // A start over an unwalkable face takes the walkable neighbour whose
        // plane lies nearest.
        const V3 p = origin + hitT * direction;
        float best =
            std::fmax(std::fmax(mesh->mAabbMax[0] - mesh->mAabbMin[0], mesh->mAabbMax[1] - mesh->mAabbMin[1]), hi - lo);
        unsigned pick = kNoFace;
        for (unsigned e = 0; e < 3; ++e) {
            const unsigned g = mesh->mFaces[f].mNeighbour[e];
            if (g == kNoFace || !Walkable(g)) continue;
            const float dist = Dot(mesh->mFaces[g].Normal(), p) + mesh->mFaces[g].mD;
            if (dist < best) {
                best = dist;
                pick = g;
            }
        }
        if (pick != kNoFace) f = pick;
    }
    mCurrent.mType = TPOTF::eFace;
    mCurrent.mIndex = static_cast<std::int32_t>(f);
    mCurrent.mSubIndex = 0;
    // The origin is stored as given, not on the surface. TestRayOnFace projects it onto the face's
    // plane during the first step.
    mCurrent.mPoint = origin;
    mCurrent.mDir = direction;
    mCurrent.mDistance = 0.0f;
    return 0;
}

bool CQueryRayCastOnTriMeshResults::First(phyRayOnTriMeshHitReport& report)
{
    if (mCurrent.mType == TPOTF::eNone || !mMesh) return false;
    ++mStats.mFirst;
    (void)ComputeNextPOTF(mCurrent, mNext);
    report.mCurrent = mCurrent;
    report.mNext = mNext;
    return true;
}

bool CQueryRayCastOnTriMeshResults::Next(phyRayOnTriMeshHitReport& report)
{
    if (mNext.mType == TPOTF::eNone || mNext.mDistance >= mLength || !mMesh) return false;
    ++mStats.mSecond;
    mCurrent = mNext;
    const int c = ComputeNextPOTF(mCurrent, mNext);
    bool result = c == eGoesOn;
    // A blocked step gets one more try, and only if the flag for that kind of block is set.
    // ComputeNextPOTF has left the blocking edge in mCurrent, so the reflection turns the heading
    // there, and the repeated step must go on for Next to succeed.
    if ((c == eBoundary && (mFlags & eReflectAtBoundary)) || (c == eNotWalkable && (mFlags & eReflectAtNotWalkable)))
        result = ComputeReflectedPOTF(mCurrent) && ComputeNextPOTF(mCurrent, mNext) == eGoesOn;
    report.mCurrent = mCurrent;
    report.mNext = mNext;
    return result;
}

bool CQueryRayCastOnTriMeshResults::Reflect(phyRayOnTriMeshHitReport& report)
{
    // Only a next feature on an edge is mirrored; any other goes straight to Next. If the
    // reflection fails, the report shows the state as it stands and the walk does not advance.
    if (mNext.mType == TPOTF::eEdge && !ComputeReflectedPOTF(mNext)) {
        report.mCurrent = mCurrent;
        report.mNext = mNext;
        return false;
    }
    return Next(report);
}

int CQueryRayCastOnTriMeshResults::ComputeNextPOTF(TPOTF& current, TPOTF& next)
{
    const bool valid = current.mIndex >= 0 && static_cast<unsigned>(current.mIndex) < mMesh->mNumFaces &&
                       current.mSubIndex >= 0 && current.mSubIndex < 3;
    // A feature with an index outside the mesh yields eNone with the code eGoesOn, so this step
    // still counts as done and the following call to Next returns false.
    if (!valid && current.mType != TPOTF::eNone) {
        next.mType = TPOTF::eNone;
        return eGoesOn;
    }
    switch (current.mType) {
    case TPOTF::eFace: return FaceStep(current, next);
    case TPOTF::eEdge: return EdgeStep(current, next);
    case TPOTF::eVertex: return VertexStep(current, next);
    default: next.mType = TPOTF::eNone; return eBoundary;
    }
}

// Takes the heading's part across the edge, j, and removes it k + 1 times. With h = (0, 1, 0) and
// d = (0.6, -0.8, 0), j is -0.8: k = 1 gives the mirrored (0.6, 0.8, 0), and k = 0 leaves (0.6, 0,
// 0), which is scaled to (1, 0, 0) and slides along the edge.
bool CQueryRayCastOnTriMeshResults::ComputeReflectedPOTF(TPOTF& p) const
{
    if (p.mType != TPOTF::eEdge || p.mIndex < 0 || static_cast<unsigned>(p.mIndex) >= mMesh->mNumFaces) return false;
    const V3 h = EdgeNormal(static_cast<unsigned>(p.mIndex), static_cast<unsigned>(p.mSubIndex));
    const V3 d = p.mDir;
    const float j = Dot(h, d);
    const float k = mReflectionCoeff;
    V3 r = d - ((k + 1.0f) * j) * h;
    // A heading straight into the edge with k = 0 leaves almost nothing, and scaling that to unit
    // length would divide by a value near zero.
    if (LengthSq(r) <= 1e-6f) return false;
    r = r * (1.0f / Length(r));
    // A sliding heading keeps the edge type, so EdgeStep takes its branch for motion along the
    // edge. The small nudge stops rounding from pointing it out of the face.
    if (std::fabs(j) <= 0.001f || k == 0.0f) {
        p.mDir = Dot(r, h) < 0.0f ? r + kNudge * h : r;
    } else if (j < 0.0f) {
        p.mDir = r;
        p.mType = TPOTF::eFace;
    } else {
        // With j above 0 the heading already points into the face, so it is kept and only the type
        // changes.
        p.mType = TPOTF::eFace;
    }
    return true;
}

// Moves start onto the face's plane and follows the line to the projected target. Returns 1 when
// the line leaves through an edge or corner, with the distance in walked, and 0 when the walk ends
// in this face.
int CQueryRayCastOnTriMeshResults::TestRayOnFace(V3& start, const V3& target, unsigned face, TPOTF& next,
                                                 float& walked) const
{
    const TTriMeshFace& f = mMesh->mFaces[face];
    const V3 n = f.Normal();
    const V3 P0 = start - (Dot(n, start) + f.mD) * n;
    const V3 T = target - (Dot(n, target) + f.mD) * n;
    start = P0;
    next.mIndex = static_cast<std::int32_t>(face);
    next.mSubIndex = 0;
    next.mType = TPOTF::eFace;
    if (LengthSq(T - P0) < kShortSq) {
        next.mPoint = P0;
        next.mDir = {0, 0, 0};
        walked = 0.0f;
        return 0;
    }
    const V3 u = (T - P0) * (1.0f / Length(T - P0));
    unsigned exitEdge[3];
    float exitT[3];
    unsigned exits = 0;
    bool degenerate = false;
    for (unsigned k = 0; k < 3; ++k) {
        const V3 h = EdgeNormal(face, k);
        degenerate |= LengthSq(h) == 0.0f;
        // K and J are the distances of start and target inside edge k's plane, and L is how fast
        // the heading gains on it. With K = 0.4, L = -0.5 and a step of length 1, J is -0.1, so
        // the edge is crossed at t = 0.4 / 0.5 = 0.8. A start already on the edge and heading out
        // leaves at t = 0, and t stays -1 where there is no exit.
        const float K = Dot(h, P0 - Corner(face, k)), L = Dot(h, u), J = Dot(h, T - Corner(face, k));
        float t = -1.0f;
        if (L < -0.001f && std::fabs(K) < 1e-4f)
            t = 0.0f;
        else if (L < -0.001f && J < 0.0f)
            t = -K / L;
        else if (L >= -0.001f && L < 0.0f && K < 1e-4f && J < 0.0f)
            t = 0.0f;
        if (t >= 0.0f) {
            exitEdge[exits] = k;
            exitT[exits++] = t;
        }
    }
    // A face without area, or one every edge claims as the exit, has no
    // way out: the walk ends on it, at the projected start.
    if (degenerate || exits == 3) {
        next.mPoint = P0;
        next.mDir = u;
        walked = 0.0f;
        return 0;
    }
    if (exits == 0) {
        next.mPoint = T;
        next.mDir = u;
        walked = 1.0f;
        return 0;
    }
    float t;
    if (exits == 1) {
        const unsigned k = exitEdge[0];
        t = exitT[0];
        const V3 a = Corner(face, k), b = Corner(face, k + 1);
        const bool first = LengthSq(a - P0) < LengthSq(b - P0);
        const unsigned corner = first ? k : (k + 1) % 3;
        if (LengthSq((first ? a : b) - P0) < kShortSq) {
            next.mType = TPOTF::eVertex;
            next.mSubIndex = static_cast<std::int32_t>(corner);
        } else {
            next.mType = TPOTF::eEdge;
            next.mSubIndex = static_cast<std::int32_t>(k);
        }
    } else {
        const unsigned k1 = exitEdge[0], k2 = exitEdge[1];
        // Two crossings within 0.05 of each other count as passing through the corner the edges
        // share. Exits at 1.00 and 1.03 on edges 0 and 2 give corner 0 with t = 1.00. Farther
        // apart, the nearer crossing is the real exit, since the other lies beyond the face.
        if (std::fabs(exitT[0] - exitT[1]) <= 0.05f) {
            // Edges k and k + 1 share corner k + 1; edges 0 and 2 corner 0.
            const unsigned shared = (k1 + 1) % 3 == k2 ? k2 : k1;
            next.mType = TPOTF::eVertex;
            next.mSubIndex = static_cast<std::int32_t>(shared);
            t = std::fmin(exitT[0], exitT[1]);
        } else {
            const bool firstNearer = exitT[0] < exitT[1];
            next.mType = TPOTF::eEdge;
            next.mSubIndex = static_cast<std::int32_t>(firstNearer ? k1 : k2);
            t = firstNearer ? exitT[0] : exitT[1];
        }
    }
    next.mPoint = P0 + t * u;
    next.mDir = u;
    walked = t;
    return 1;
}

int CQueryRayCastOnTriMeshResults::FaceStep(TPOTF& current, TPOTF& next)
{
    const auto face = static_cast<unsigned>(current.mIndex);
    PushInside(current.mPoint, face);
    // Only the length still unused is aimed for, so a walk over many faces adds up to mLength in
    // total.
    const V3 target = current.mPoint + (mLength - current.mDistance) * current.mDir;
    next.mPoint = target;
    float walked = 0.0f;
    if (TestRayOnFace(current.mPoint, target, face, next, walked) == 0) {
        // A walk that ends in this face is given the full length as its distance, whatever walked
        // holds. That is what makes the following call to Next stop.
        next.mDistance = mLength;
        return eGoesOn;
    }
    // The exit point lies on the edge's plane, where rounding could put it on either side. It is
    // pulled just inside the face it came from before it becomes the start of the next step.
    PushInside(next.mPoint, face);
    next.mDistance = current.mDistance + walked;
    return eGoesOn;
}

int CQueryRayCastOnTriMeshResults::EdgeStep(TPOTF& current, TPOTF& next)
{
    const auto f = static_cast<unsigned>(current.mIndex);
    const auto e = static_cast<unsigned>(current.mSubIndex);
    const V3 h = EdgeNormal(f, e);
    const float o = Dot(h, current.mDir);
    if (std::fabs(o) <= 0.001f) {
        // Along the edge: slide on this face, nudged off the edge whenever a
        // step lands on it again.
        V3 d = NormaliseOr(current.mDir - o * h, current.mDir);
        if (Dot(d, h) < 0.0f) d = d + kNudge * h;
        current.mDir = d;
        current.mType = TPOTF::eFace;
        int code = eGoesOn;
        for (unsigned i = 0; i < kSlideSteps; ++i) {
            code = FaceStep(current, next);
            if (!(next.mType == TPOTF::eEdge && next.mIndex == current.mIndex &&
                  next.mSubIndex == static_cast<std::int32_t>(e)))
                break;
            current.mDir = current.mDir + kNudge * h;
        }
        return code;
    }
    // Neighbour e lies across edge e. When there is none, or it is unwalkable, current stays on
    // the edge so that Next can reflect it there.
    const unsigned g = mMesh->mFaces[f].mNeighbour[e];
    if (g == kNoFace) {
        next.mType = TPOTF::eNone;
        return eBoundary;
    }
    if (!Walkable(g)) {
        next.mType = TPOTF::eNone;
        return eNotWalkable;
    }
    const V3 n = mMesh->mFaces[f].Normal();
    // The double cross product is the heading flattened into the plane of the face being left. If
    // it still advances along mDirection, the original direction is taken up again, so bends over
    // earlier faces do not add up. Otherwise the flattened heading is kept, as after a reflection
    // that turned it back.
    const V3 k = NormaliseOr(Cross(n, Cross(current.mDir, n)), current.mDir);
    current.mDir = Dot(k, mDirection) > 0.0f ? mDirection : k;
    current.mType = TPOTF::eFace;
    current.mIndex = static_cast<std::int32_t>(g);
    current.mSubIndex = 0;
    return FaceStep(current, next);
}

// Searches the faces around the vertex for one that the heading enters, first one way round and
// then the other. If both ways are blocked, the walk is put on whichever blocking edge leads away
// from the vertex more nearly along the heading.
int CQueryRayCastOnTriMeshResults::VertexStep(TPOTF& current, TPOTF& next)
{
    const auto f = static_cast<unsigned>(current.mIndex);
    const auto c = static_cast<unsigned>(current.mSubIndex);
    // Why a turn stopped, and the last face and edge it reached. VertexStep needs the edge to go
    // on along it.
    struct TTurn {
        int mCode = eBoundary;
        unsigned mFace = 0;
        unsigned mEdge = 0;
    };
    // One turn around the vertex: across `edge` of `face`, testing in each
    // face reached the other edge at the vertex (offset 2 for the first
    // turn, 1 for the second).
    auto turn = [&](unsigned edge, unsigned offset, TTurn& out) {
        unsigned cur = f;
        // The count ends the loop even if the neighbour records form a ring that never comes back
        // to f.
        for (unsigned steps = 0; steps <= mMesh->mNumFaces; ++steps) {
            out.mFace = cur;
            out.mEdge = edge;
            const unsigned b = mMesh->mFaces[cur].mNeighbour[edge];
            if (b == kNoFace) {
                out.mCode = eBoundary;
                return false;
            }
            if (!Walkable(b)) {
                out.mCode = eNotWalkable;
                return false;
            }
            if (b == f) break;
            const TTriMeshFace& fb = mMesh->mFaces[b];
            const unsigned j = fb.mNeighbour[0] == cur ? 0u : (fb.mNeighbour[1] == cur ? 1u : 2u);
            // The face reached is entered through its edge j. One of its two other edges also
            // touches the vertex, and the offset picks that one: j = 1 with offset 2 gives edge 0,
            // and with offset 1 gives edge 2.
            const unsigned other = (j + offset) % 3;
            const V3 h = EdgeNormal(b, other);
            if (Dot(current.mDir, h) >= 0.0f) {
                current.mType = TPOTF::eFace;
                current.mIndex = static_cast<std::int32_t>(b);
                current.mSubIndex = 0;
                return true;
            }
            cur = b;
            edge = other;
        }
        // Round the whole fan without an opening: nowhere to go this way.
        out.mCode = eHeldAtVertex;
        return false;
    };
    TTurn first, second;
    // A turn that succeeds has already rewritten current to the face it found, so the second is
    // tried only after the first fails and FaceStep can start at once.
    if (turn((c + 2) % 3, 2, first) || turn(c, 1, second)) return FaceStep(current, next);
    const V3 vertex = Corner(f, c);
    auto outward = [&](const TTurn& t) {
        const V3 a = Corner(t.mFace, t.mEdge), b = Corner(t.mFace, t.mEdge + 1);
        // The edge is taken as pointing away from the vertex, whichever of its ends lies there, so
        // a positive value means that following it goes with the heading.
        return Dot(current.mDir, LengthSq(a - vertex) < LengthSq(b - vertex) ? b - a : a - b);
    };
    const float p1 = outward(first), p2 = outward(second);
    const TTurn& chosen = p1 > p2 ? first : second;
    const float p = p1 > p2 ? p1 : p2;
    if (p <= 0.0f || chosen.mCode == eHeldAtVertex) {
        // Next becomes a copy of current at the same vertex, so the report still shows where the
        // walk is held. The code differs from eGoesOn, which makes Next return false.
        next = current;
        next.mType = TPOTF::eVertex;
        next.mIndex = static_cast<std::int32_t>(f);
        next.mSubIndex = static_cast<std::int32_t>(c);
        return eHeldAtVertex;
    }
    // The feature is turned into the blocking edge because ComputeReflectedPOTF accepts edges
    // only. The code tells Next which reflection flag applies.
    current.mType = TPOTF::eEdge;
    current.mIndex = static_cast<std::int32_t>(chosen.mFace);
    current.mSubIndex = static_cast<std::int32_t>(chosen.mEdge);
    next.mType = TPOTF::eNone;
    return chosen.mCode;
}

} // namespace phy
} // namespace qor
