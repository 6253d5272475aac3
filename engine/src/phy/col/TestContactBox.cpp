#include "BoxMath.h"
#include "phy/col/ClippingUtils.h"
#include "phy/col/ContactPoint.h"
#include "phy/col/ProximityQueries.h"
#include "phy/col/TestContact.h"

namespace qor::phy::col {

using namespace vec;
using detail::Add;
using detail::Begin;

using detail::ProjectedRadius;

bool ContactBoxVsHalfspace(const TPose& box, const V3& h, const V3& n, float d, TContactManifold& m)
{
    const V3 T = Axis(box, 3);
    const float dist = Dot(n, T) + d;
    const float rad = ProjectedRadius(box, h, n);
    if (rad <= dist) return false;
    Begin(m, n, rad - dist);
    float s[3];
    int freeAxes[3];
    int freeCount = 0;
    for (int k = 0; k < 3; ++k) {
        const float p = Dot(n, Axis(box, k));
        if (std::fabs(p) <= sEpsilonDirection) {
            s[k] = 0.0f;
            freeAxes[freeCount++] = k;
        } else {
            s[k] = p > 0.0f ? 1.0f : -1.0f;
        }
    }
    // A normal that leaves all three axes free is no unit normal: no point to give.
    if (freeCount == 3) return false;
    V3 b = T;
    for (int k = 0; k < 3; ++k) b = b - (s[k] * Comp(h, k)) * Axis(box, k);
    V3 cand[4];
    int count = 0;
    if (freeCount == 0) {
        cand[count++] = b;
    } else if (freeCount == 1) {
        const V3 e = Comp(h, freeAxes[0]) * Axis(box, freeAxes[0]);
        cand[count++] = b + e;
        cand[count++] = b - e;
    } else {
        const V3 e1 = Comp(h, freeAxes[0]) * Axis(box, freeAxes[0]);
        const V3 e2 = Comp(h, freeAxes[1]) * Axis(box, freeAxes[1]);
        cand[count++] = b + e1 + e2;
        cand[count++] = b - e1 + e2;
        cand[count++] = b - e1 - e2;
        cand[count++] = b + e1 - e2;
    }
    for (int i = 0; i < count; ++i) {
        const float pen = -(Dot(n, cand[i]) + d);
        if (pen >= 0.0f) Add(m, cand[i], cand[i] + pen * n, pen);
    }
    // Corners that all stay above the plane (the tolerance on free axes can
    // lift them) leave nothing to push apart.
    return m.mNumPoints > 0;
}

bool ContactBoxVsPlane(const TPose& box, const V3& h, const V3& n, float d, TContactManifold& m)
{
    if (Dot(n, Axis(box, 3)) + d < 0.0f) return ContactBoxVsHalfspace(box, h, -n, -d, m);
    return ContactBoxVsHalfspace(box, h, n, d, m);
}

unsigned ContactBoxFaceVsBox(const TPose& ref, const V3& hRef, const TPose& inc, const V3& hInc, const V3& n, int f,
                             TContactManifold& m)
{
    m.mNormal = n;
    m.mNumPoints = 0;
    const float ix = std::fabs(Dot(n, Axis(inc, 0)));
    const float iy = std::fabs(Dot(n, Axis(inc, 1)));
    const float iz = std::fabs(Dot(n, Axis(inc, 2)));
    const int g = (ix > iy && ix > iz) ? 0 : (iy > iz ? 1 : 2);
    const float sigma = Dot(n, Axis(inc, g)) < 0.0f ? -1.0f : 1.0f;
    const float rho = Dot(n, Axis(ref, f)) > 0.0f ? -1.0f : 1.0f;

    // A face's corners in the order (+a,+b), (-a,+b), (-a,-b), (+a,-b), in
    // the frame `rel` maps its box into: the face centre plus or minus the
    // two half edges, so each face costs one point and two directions.
    auto faceCorners = [](const TPose& rel, const V3& h, int axis, float side, V3 out[4]) {
        const int a = (axis + 1) % 3;
        const int b = (axis + 2) % 3;
        const V3 c = Axis(rel, 3) + (side * Comp(h, axis)) * Axis(rel, axis);
        const V3 ea = Comp(h, a) * Axis(rel, a);
        const V3 eb = Comp(h, b) * Axis(rel, b);
        out[0] = c + ea + eb;
        out[1] = c - ea + eb;
        out[2] = c - ea - eb;
        out[3] = c + ea - eb;
    };
    V3 refInIncPts[4], incInRefPts[4], refWorld[4];
    faceCorners(Relative(inc, ref), hRef, f, rho, refInIncPts);
    faceCorners(Relative(ref, inc), hInc, g, sigma, incInRefPts);
    faceCorners(ref, hRef, f, rho, refWorld);

    V3 e = hInc;
    SetComp(e, g, Comp(hInc, g) + sEpsilonLength);
    const V3 incAxis = sigma * Axis(inc, g);
    for (int i = 0; i < 4; ++i) {
        const V3& q = refInIncPts[i];
        if (!(std::fabs(q.x) <= e.x && std::fabs(q.y) <= e.y && std::fabs(q.z) <= e.z)) continue;
        const float depth = Comp(hInc, g) - std::fabs(Comp(q, g));
        if (!(depth >= 0.0f)) continue;
        Add(m, refWorld[i], refWorld[i] + depth * incAxis, depth);
    }

    V3 hClip = hRef;
    SetComp(hClip, f, Comp(hRef, f) + sEpsilonLength);
    V3 clipped[8];
    const unsigned nClip = ClipRectangle3DVsCenteredAABB(incInRefPts, hClip, clipped);
    for (unsigned i = 0; i < nClip; ++i) {
        const V3& q = clipped[i];
        const float depth = Comp(hRef, f) - std::fabs(Comp(q, f));
        if (!(depth >= 0.0f)) continue;
        const V3 b = ToWorld(ref, q);
        Add(m, b - depth * n, b, depth);
    }
    return m.mNumPoints;
}

bool ContactBoxVsBox(const TPose& boxA, const V3& a, const TPose& boxB, const V3& b, TContactManifold& m,
                     TPairCache* cache)
{
    detail::TBoxBoxSat sat;
    if (!detail::BoxBoxSat(boxA, a, boxB, b, sEpsilonLength, cache, sat)) return false;
    const V3* A = sat.mA;
    const V3* B = sat.mB;
    const float* ha = sat.mHa;
    const float* hb = sat.mHb;
    const V3& T = sat.mT;
    const auto& R = sat.mR;
    const float* oA = sat.mOA;
    const float* oB = sat.mOB;
    const auto& oE = sat.mOE;

    // The axis of least push-out: faces in the order A0, B0, A1, B1, A2, B2,
    // then edges, which must beat the faces by a margin to win.
    enum { eNone, eFaceA, eFaceB, eEdge } kind = eNone;
    int bi = -1, bj = -1;
    float best = 2.0f * (ha[0] + ha[1] + ha[2] + hb[0] + hb[1] + hb[2]);
    for (int k = 0; k < 3; ++k) {
        if (oA[k] < best) {
            best = oA[k];
            kind = eFaceA;
            bi = k;
        }
        if (oB[k] < best) {
            best = oB[k];
            kind = eFaceB;
            bj = k;
        }
    }
    // The nine edge overlaps per unit length are independent of the choice,
    // so they are computed first, without branches; the choice then walks
    // them in order with selects.
    float edgeValue[9];
    bool edgeValid[9];
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const float lambda = std::sqrt(R[i1][j] * R[i1][j] + R[i2][j] * R[i2][j]);
            edgeValid[3 * i + j] = lambda > sEpsilonLength;
            edgeValue[3 * i + j] = oE[i][j] / std::fmax(lambda, sEpsilonLength);
        }
    }
    const float bias = 2.0f * sEpsilonLength;
    for (int e = 0; e < 9; ++e) {
        const bool take = edgeValid[e] && edgeValue[e] + bias < best;
        best = take ? edgeValue[e] : best;
        kind = take ? eEdge : kind;
        bi = take ? e / 3 : bi;
        bj = take ? e % 3 : bj;
    }
    if (kind == eNone) return false;
    m.mDepth = best;
    if (kind == eFaceA) {
        V3 n = A[bi];
        if (Dot(n, T) > 0.0f) n = -n;
        // A face routine that keeps no point leaves nothing to push apart.
        return ContactBoxFaceVsBox(boxA, a, boxB, b, n, bi, m) > 0;
    }
    if (kind == eFaceB) {
        V3 n = B[bj];
        if (Dot(n, T) < 0.0f) n = -n;
        if (ContactBoxFaceVsBox(boxB, b, boxA, a, n, bj, m) == 0) return false;
        m.Reverse();
        return true;
    }
    const V3 x = Cross(A[bi], B[bj]);
    V3 n = x * (1.0f / Length(x));
    if (Dot(n, T) > 0.0f) n = -n;
    V3 mA = Axis(boxA, 3);
    V3 mB = Axis(boxB, 3);
    for (int k = 0; k < 3; ++k) {
        if (k != bi) mA = mA + ((-Dot(n, A[k]) < 0.0f ? -1.0f : 1.0f) * ha[k]) * A[k];
        if (k != bj) mB = mB + ((Dot(n, B[k]) < 0.0f ? -1.0f : 1.0f) * hb[k]) * B[k];
    }
    const V3 startA = mA + ha[bi] * A[bi];
    const V3 vecA = (-2.0f * ha[bi]) * A[bi];
    const V3 startB = mB + hb[bj] * B[bj];
    const V3 vecB = (-2.0f * hb[bj]) * B[bj];
    float s, tt;
    ESegmentFeature f1, f2;
    ClosestPointsSegment2Segment(startA, vecA, startB, vecB, s, tt, f1, f2);
    m.mNormal = n;
    m.mNumPoints = 0;
    Add(m, startA + s * vecA, startB + tt * vecB, best);
    return true;
}

} // namespace qor::phy::col
