/*
 * Keeps a small set of contact points from step to step, so that the impulses stored on a point
 * survive while its contact lasts. One strategy matches old points to manifold points by position
 * and normal and fills the free slots with well spread new ones. The other pools old and new
 * points as candidates and keeps a large triangle plus the deepest point. Both store the manifold
 * normal first, because later steps read it, and finish an update by saving the points in body
 * space, from where the triangle strategy carries them to the next poses.
 */
#include "phy/constraints/PersistentCPR.h"

#include "phy/col/ColVec.h"

namespace qor::phy {

using namespace col::vec;
using col::TContactManifold;

namespace {

V3 Mid(const TContactManifold& m, unsigned i) { return (m.mPoints[i].mPointA + m.mPoints[i].mPointB) * 0.5f; }

// Squared length of what remains of b - a once depth along n is taken off. With b - a = (0.03, 0,
// 0.01), n = (0, 0, 1) and depth 0.01 the rest is (0.03, 0, 0), so the result is 0.0009.
float Drift(const V3& a, const V3& b, float depth, const V3& n) { return LengthSq(b - a - depth * n); }

// Picks up to `room` of the listed manifold points: the deepest first, then
// each time the one farthest from every point already present or picked
// (the first of equals). Answers the count; picked indices come back in
// manifold order.
unsigned PickSpread(const TContactManifold& m, const unsigned* list, unsigned n, const V3* present, unsigned nPresent,
                    unsigned room, unsigned* out)
{
    if (room == 0) return 0;
    // Past this test n exceeds room, so the picking loop below finds an untaken point on each
    // round.
    if (n <= room) {
        for (unsigned i = 0; i < n; ++i) out[i] = list[i];
        return n;
    }
    bool taken[TContactManifold::kMaxPoints] = {};
    float nearest[TContactManifold::kMaxPoints];
    for (unsigned i = 0; i < n; ++i) {
        // Stands for no neighbour yet; present points lower it to the squared distance of the
        // closest one.
        nearest[i] = 3.0e38f;
        for (unsigned p = 0; p < nPresent; ++p)
            nearest[i] = std::fmin(nearest[i], LengthSq(Mid(m, list[i]) - present[p]));
    }
    // Lowers the distances of the others as a point is taken, so nearest covers present and picked
    // points without rescanning them.
    auto take = [&](unsigned i) {
        taken[i] = true;
        const V3 c = Mid(m, list[i]);
        for (unsigned j = 0; j < n; ++j) nearest[j] = std::fmin(nearest[j], LengthSq(Mid(m, list[j]) - c));
    };
    unsigned deepest = 0;
    for (unsigned i = 1; i < n; ++i)
        if (m.mPoints[list[i]].mDepth > m.mPoints[list[deepest]].mDepth) deepest = i;
    take(deepest);
    // With midpoints at x = 0, 1 and 5, nothing present, room for 2 and the point at 0 deepest,
    // nearest becomes 0, 1 and 25, so x = 5 is picked next.
    for (unsigned picked = 1; picked < room; ++picked) {
        int best = -1;
        for (unsigned i = 0; i < n; ++i)
            if (!taken[i] && (best < 0 || nearest[i] > nearest[best])) best = int(i);
        take(unsigned(best));
    }
    unsigned count = 0;
    for (unsigned i = 0; i < n; ++i)
        if (taken[i]) out[count++] = list[i];
    return count;
}

} // namespace

// Has to run before RecomputeRelPos and the gathering methods, which read mManifoldNormal.
void CBasePersistentCPR::ResetCM(const TContactManifold& m)
{
    mManifoldNormal = m.mNormal;
    mManifoldDepth = m.mDepth;
}

// Answers 0 for an empty set too, so a caller must check mNumPoints before using the index. The
// first of equally deep points wins.
unsigned CBasePersistentCPR::Deepest() const
{
    unsigned best = 0;
    for (unsigned i = 1; i < mNumPoints && i < kMaxPoints; ++i)
        if (mPointArray[i].mDepth > mPointArray[best].mDepth) best = i;
    return best;
}

// Stores each contact position in the space of its own body, together with the centroids and the
// normal. GatherNonRedundantCPR later applies new poses to these anchors, so this must follow
// every change of the point set.
void CBasePersistentCPR::RecomputeRelPos(const TPosQuatPhy& poseA, const TPosQuatPhy& poseB)
{
    V3 sumA{0, 0, 0}, sumB{0, 0, 0};
    for (unsigned i = 0; i < mNumPoints; ++i) {
        TContactPointResponse& p = mPointArray[i];
        p.mLocalPosA = RotateInv(poseA.q, p.mPosA - poseA.p);
        p.mLocalPosB = RotateInv(poseB.q, p.mPosB - poseB.p);
        sumA = sumA + p.mLocalPosA;
        sumB = sumB + p.mLocalPosB;
    }
    // An empty set would divide by zero here; the centroids then keep their former values.
    if (mNumPoints > 0) {
        const float inv = 1.0f / float(mNumPoints);
        mLocalCentroidA = sumA * inv;
        mLocalCentroidB = sumB * inv;
    }
    mLocalNormalA = RotateInv(poseA.q, mManifoldNormal);
    mLocalNormalB = RotateInv(poseB.q, mManifoldNormal);
}

// Starts a point without history: impulses, tangents and age are zero. Use it only for new points,
// since on a matched one it would throw away the impulses gathered so far.
void CBasePersistentCPR::SetFromManifold(TContactPointResponse& p, const TContactManifold& m, unsigned i) const
{
    const col::TContactPoint& c = m.mPoints[i];
    p.mPosA = c.mPointA;
    p.mPosB = c.mPointB;
    p.mDepth = c.mDepth;
    p.mMidPoint = (c.mPointA + c.mPointB) * 0.5f;
    p.mNormal = m.mNormal;
    p.mDriftSq = Drift(p.mPosA, p.mPosB, p.mDepth, p.mNormal);
    p.mTangent1 = p.mTangent2 = {0, 0, 0};
    p.mImpulseN = p.mImpulseT1 = p.mImpulseT2 = 0.0f;
    p.mFrictionImpulse = {0, 0, 0};
    p.mAge = 0;
}

void CMatchedPointsPCPR::Reset(const TContactManifold& m, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB,
                               float /*distance*/)
{
    ResetCM(m);
    // Caps the count, because the index arrays below hold kMaxPoints entries.
    const unsigned n = m.mNumPoints < TContactManifold::kMaxPoints ? m.mNumPoints : TContactManifold::kMaxPoints;
    unsigned all[TContactManifold::kMaxPoints], picked[TContactManifold::kMaxPoints];
    for (unsigned i = 0; i < n; ++i) all[i] = i;
    mNumPoints = PickSpread(m, all, n, nullptr, 0, kMaxPoints, picked);
    for (unsigned i = 0; i < mNumPoints; ++i) SetFromManifold(mPointArray[i], m, picked[i]);
    RecomputeRelPos(poseA, poseB);
}

// Old points that find a manifold point take over its geometry and keep their impulses and
// tangents; the others are removed. Slots that are then free go to unmatched manifold points
// chosen by PickSpread.
void CMatchedPointsPCPR::Persist(const TContactManifold& m, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB,
                                 float distance, float normalTolerance)
{
    ResetCM(m);
    const unsigned n = m.mNumPoints < TContactManifold::kMaxPoints ? m.mNumPoints : TContactManifold::kMaxPoints;
    bool matched[TContactManifold::kMaxPoints] = {};
    const float dd = distance * distance;
    // The index advances only when a point is kept. On removal the last point moves into slot i
    // and must be tested itself.
    for (unsigned i = 0; i < mNumPoints;) {
        TContactPointResponse& p = mPointArray[i];
        int found = -1;
        // Both normals are expected to have unit length. A tolerance of 0.01 accepts a dot product
        // down to 0.99, about 8 degrees of turn.
        if (!(std::fabs(Dot(p.mNormal, m.mNormal) - 1.0f) > normalTolerance)) {
            // Takes the first free manifold point within distance, not the nearest. The matched
            // flags stop two old points from claiming the same one.
            for (unsigned j = 0; j < n && found < 0; ++j)
                if (!matched[j] && LengthSq(Mid(m, j) - p.mMidPoint) < dd) found = int(j);
        }
        if (found < 0) {
            p = mPointArray[mNumPoints - 1];
            --mNumPoints;
            continue;
        }
        matched[found] = true;
        const col::TContactPoint& c = m.mPoints[found];
        p.mPosA = c.mPointA;
        p.mPosB = c.mPointB;
        p.mMidPoint = Mid(m, unsigned(found));
        p.mDepth = c.mDepth;
        p.mNormal = m.mNormal;
        p.mDriftSq = Drift(p.mPosA, p.mPosB, p.mDepth, p.mNormal);
        ++p.mAge;
        ++i;
    }
    unsigned unmatched[TContactManifold::kMaxPoints], picked[TContactManifold::kMaxPoints];
    unsigned nu = 0;
    for (unsigned j = 0; j < n; ++j)
        if (!matched[j]) unmatched[nu++] = j;
    V3 present[kMaxPoints];
    for (unsigned i = 0; i < mNumPoints; ++i) present[i] = mPointArray[i].mMidPoint;
    // Passing the survivors as present steers the picks after the first away from them; the first
    // is the deepest unmatched point wherever it lies.
    const unsigned np = PickSpread(m, unmatched, nu, present, mNumPoints, kMaxPoints - mNumPoints, picked);
    // PickSpread answers at most the free room, so mNumPoints cannot pass kMaxPoints here.
    for (unsigned k = 0; k < np; ++k) SetFromManifold(mPointArray[mNumPoints++], m, picked[k]);
    RecomputeRelPos(poseA, poseB);
}

// Moves the stored points along with their bodies and lists them as candidates, dropping those
// closer than distance to an earlier one. It relies on the body-space anchors from the last
// RecomputeRelPos and on the normal just set by ResetCM.
unsigned CLargestTrianglePCPR::GatherNonRedundantCPR(const TPosQuatPhy& poseA, const TPosQuatPhy& poseB, float distance,
                                                     TCandidatePoint* cand)
{
    const float dd = distance * distance;
    unsigned count = mNumPoints < kMaxPoints ? mNumPoints : kMaxPoints;
    for (unsigned k = 0; k < count; ++k) {
        TContactPointResponse& p = mPointArray[k];
        p.mPosA = Rotate(poseA.q, p.mLocalPosA) + poseA.p;
        p.mPosB = Rotate(poseB.q, p.mLocalPosB) + poseB.p;
        p.mMidPoint = (p.mPosA + p.mPosB) * 0.5f;
        p.mNormal = mManifoldNormal;
        // Depth is measured again along the new normal. It turns negative once the bodies have
        // separated there, and the sideways part of the gap ends up in mDriftSq.
        p.mDepth = Dot(p.mPosB - p.mPosA, p.mNormal);
        p.mDriftSq = Drift(p.mPosA, p.mPosB, p.mDepth, p.mNormal);
        ++p.mAge;
        // The complement marks an old point: slot 0 becomes -1 and slot 2 becomes -3, while
        // manifold points keep their index from 0 up. Applying ~ again gives the slot back.
        cand[k] = {~std::int32_t(k), p.mMidPoint};
    }
    // The last candidate fills the gap and is tested next at the same index. Only the list
    // shrinks; mPointArray stays in place, so the stored slots remain valid.
    for (unsigned i = 1; i < count;) {
        bool near = false;
        for (unsigned j = 0; j < i && !near; ++j) near = LengthSq(cand[i].mMidPoint - cand[j].mMidPoint) < dd;
        if (near)
            cand[i] = cand[--count];
        else
            ++i;
    }
    return count;
}

// Appends manifold points that lie near no candidate. One that lies near an old point refreshes
// that point's geometry instead, leaving its impulses alone. New entries go behind the old ones,
// an order FilterVanishedCPR and ComputeFinalPoints depend on.
unsigned CLargestTrianglePCPR::GatherNonRedundantMP(const TContactManifold& m, float distance, TCandidatePoint* cand,
                                                    unsigned& count)
{
    const float dd = distance * distance;
    const unsigned n = m.mNumPoints < TContactManifold::kMaxPoints ? m.mNumPoints : TContactManifold::kMaxPoints;
    unsigned appended = 0;
    for (unsigned i = 0; i < n; ++i) {
        const V3 mid = Mid(m, i);
        int found = -1;
        for (unsigned c = 0; c < count && found < 0; ++c)
            if (LengthSq(cand[c].mMidPoint - mid) < dd) found = int(c);
        if (found < 0) {
            // A full list drops further new points, but the loop goes on so that later manifold
            // points can still refresh old ones.
            if (count < kMaxCandidates) {
                cand[count++] = {std::int32_t(i), mid};
                ++appended;
            }
            continue;
        }
        if (cand[found].mIndex >= 0) continue; // near a manifold point already taken
        TContactPointResponse& p = mPointArray[~cand[found].mIndex];
        const col::TContactPoint& c = m.mPoints[i];
        p.mPosA = c.mPointA;
        p.mPosB = c.mPointB;
        p.mMidPoint = mid;
        p.mDepth = c.mDepth;
        p.mNormal = mManifoldNormal;
        p.mDriftSq = Drift(p.mPosA, p.mPosB, p.mDepth, p.mNormal);
        ++p.mAge;
    }
    return appended;
}

// Removes old candidates that have separated or slid sideways by more than distance. Expects the
// first nKept entries to be old points and keeps it that way.
void CLargestTrianglePCPR::FilterVanishedCPR(float distance, TCandidatePoint* cand, unsigned& nKept,
                                             unsigned& count) const
{
    const float dd = distance * distance;
    for (unsigned i = 0; i < nKept;) {
        const TContactPointResponse& p = mPointArray[~cand[i].mIndex];
        if (p.mDepth < 0.0f || p.mDriftSq > dd) {
            // Two moves keep old entries in front without a gap. Removing A from A B C | D E puts
            // C in its slot and E in C's, giving C B | E D.
            cand[i] = cand[nKept - 1];
            cand[nKept - 1] = cand[count - 1];
            --nKept;
            --count;
        } else {
            ++i;
        }
    }
}

// The sign of mIndex decides whether the depth comes from mPointArray or from the manifold.
// Expects at least one candidate; the first of equals wins.
unsigned CLargestTrianglePCPR::FindDeepestCP(const TContactManifold& m, const TCandidatePoint* cand,
                                             unsigned count) const
{
    auto depth = [&](unsigned c) {
        return cand[c].mIndex < 0 ? mPointArray[~cand[c].mIndex].mDepth : m.mPoints[cand[c].mIndex].mDepth;
    };
    unsigned best = 0;
    for (unsigned c = 1; c < count; ++c)
        if (depth(c) > depth(best)) best = c;
    return best;
}

// Needs at least three candidates, or the search for a third index would run past the list.
// ComputeFinalPoints handles smaller lists itself.
void CLargestTrianglePCPR::ComputeLargestTriangle(const TCandidatePoint* cand, unsigned count, unsigned out[3]) const
{
    // Distinct corners: the candidate farthest from the mean, the one
    // farthest from it, then the one spanning the greatest area with both.
    V3 mean{0, 0, 0};
    for (unsigned c = 0; c < count; ++c) mean = mean + cand[c].mMidPoint;
    mean = mean * (1.0f / float(count));
    unsigned a = 0;
    for (unsigned c = 1; c < count; ++c)
        if (LengthSq(cand[c].mMidPoint - mean) > LengthSq(cand[a].mMidPoint - mean)) a = c;
    // Starts b on an index other than a, so the two corners differ even when all the points
    // coincide.
    unsigned b = a == 0 ? 1 : 0;
    for (unsigned c = 0; c < count; ++c)
        if (c != a && LengthSq(cand[c].mMidPoint - cand[a].mMidPoint) > LengthSq(cand[b].mMidPoint - cand[a].mMidPoint))
            b = c;
    // Picks the lowest index that is neither a nor b, such as 2 for a = 0 and b = 1.
    unsigned k = 0;
    while (k == a || k == b) ++k;
    auto area = [&](unsigned c) {
        return LengthSq(Cross(cand[b].mMidPoint - cand[a].mMidPoint, cand[c].mMidPoint - cand[a].mMidPoint));
    };
    for (unsigned c = 0; c < count; ++c)
        if (c != a && c != b && area(c) > area(k)) k = c;
    out[0] = a;
    out[1] = b;
    out[2] = k;
}

// Chooses up to four indices into cand: three corners and perhaps the deepest point. The more old
// points there are, the more corners are fixed in advance, which lets their impulses live on.
unsigned CLargestTrianglePCPR::ComputeFinalPoints(const TContactManifold& m, const TCandidatePoint* cand,
                                                  unsigned nKept, unsigned count, unsigned out[4]) const
{
    if (count <= 3) {
        for (unsigned c = 0; c < count; ++c) out[c] = c;
        return count;
    }
    auto area = [&](unsigned i, unsigned j, unsigned k) {
        return LengthSq(Cross(cand[j].mMidPoint - cand[i].mMidPoint, cand[k].mMidPoint - cand[i].mMidPoint));
    };
    unsigned tri[3];
    if (nKept == 0) {
        ComputeLargestTriangle(cand, count, tri);
    } else if (nKept == 1) {
        // The single old point stays a corner, and every pair of the others is tried with it.
        unsigned bj = 1, bk = 2;
        float best = area(0, 1, 2);
        for (unsigned j = 1; j < count; ++j)
            for (unsigned k = j + 1; k < count; ++k)
                if (area(0, j, k) > best) {
                    best = area(0, j, k);
                    bj = j;
                    bk = k;
                }
        tri[0] = 0;
        tri[1] = bj;
        tri[2] = bk;
    } else if (nKept == 2) {
        // Both old points stay corners; only the third is searched for.
        unsigned bk = 2;
        for (unsigned k = 3; k < count; ++k)
            if (area(0, 1, k) > area(0, 1, bk)) bk = k;
        tri[0] = 0;
        tri[1] = 1;
        tri[2] = bk;
    } else {
        // Old corners give way only to a clearly larger triangle, which stops the set from
        // flickering between similar ones. The values are squared, so the factor 1.2 asks for
        // about 9.5 percent more area.
        const float a0 = area(0, 1, 2) * (1.0f + 0.2f);
        // X, Y and Z hold the best value with corner 2, 1 or 0 replaced. Starting at -1 lets q = 3
        // win the first comparison even with zero area.
        float X = -1, Y = -1, Z = -1;
        unsigned qx = 3, qy = 3, qz = 3;
        for (unsigned q = 3; q < count; ++q) {
            if (area(0, 1, q) > X) {
                X = area(0, 1, q);
                qx = q;
            }
            if (area(0, 2, q) > Y) {
                Y = area(0, 2, q);
                qy = q;
            }
            if (area(1, 2, q) > Z) {
                Z = area(1, 2, q);
                qz = q;
            }
        }
        if (X < a0 && Y < a0 && Z < a0) {
            tri[0] = 0, tri[1] = 1, tri[2] = 2;
        } else if (X > Z && X > Y) {
            tri[0] = 0, tri[1] = 1, tri[2] = qx;
        } else if (X < Z && Y < Z) {
            tri[0] = qz, tri[1] = 1, tri[2] = 2;
        } else {
            tri[0] = 0, tri[1] = qy, tri[2] = 2;
        }
    }
    unsigned n = 0;
    for (unsigned t : tri) out[n++] = t;
    // The deepest candidate joins the triangle unless it is a corner.
    const unsigned deep = FindDeepestCP(m, cand, count);
    if (deep != tri[0] && deep != tri[1] && deep != tri[2]) out[n++] = deep;
    return n;
}

// Writes the chosen candidates into the point array: old ones with their history, new ones from
// the manifold.
void CLargestTrianglePCPR::Rebuild(const TContactManifold& m, const TCandidatePoint* cand, const unsigned* chosen,
                                   unsigned n, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB)
{
    // The copy is needed because slots are overwritten while others are still to be read. With old
    // slots 2 and 0 chosen in that order, slot 0 is replaced before it is moved to slot 1.
    TContactPointResponse before[kMaxPoints];
    for (unsigned i = 0; i < kMaxPoints; ++i) before[i] = mPointArray[i];
    for (unsigned i = 0; i < n; ++i) {
        const TCandidatePoint& c = cand[chosen[i]];
        if (c.mIndex < 0) {
            mPointArray[i] = before[~c.mIndex];
        } else {
            SetFromManifold(mPointArray[i], m, unsigned(c.mIndex));
            mPointArray[i].mMidPoint = c.mMidPoint;
        }
    }
    mNumPoints = n;
    RecomputeRelPos(poseA, poseB);
}

void CLargestTrianglePCPR::Reset(const TContactManifold& m, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB,
                                 float distance)
{
    ResetCM(m);
    // Old points are dropped first, so the list holds manifold points only and nKept is passed as
    // 0.
    mNumPoints = 0;
    if (m.mNumPoints == 0) return;
    TCandidatePoint cand[kMaxCandidates];
    unsigned count = 0;
    (void)GatherNonRedundantMP(m, distance, cand, count);
    unsigned chosen[4];
    const unsigned n = ComputeFinalPoints(m, cand, 0, count, chosen);
    Rebuild(m, cand, chosen, n, poseA, poseB);
}

void CLargestTrianglePCPR::Persist(const TContactManifold& m, const TPosQuatPhy& poseA, const TPosQuatPhy& poseB,
                                   float distance, float /*normalTolerance*/)
{
    ResetCM(m);
    TCandidatePoint cand[kMaxCandidates];
    unsigned count = GatherNonRedundantCPR(poseA, poseB, distance, cand);
    unsigned nKept = count;
    (void)GatherNonRedundantMP(m, distance, cand, count);
    // Comes after the manifold points are merged, so an old point that was just refreshed is
    // judged by its new depth and drift.
    FilterVanishedCPR(distance, cand, nKept, count);
    if (count == 0) return;
    unsigned chosen[4];
    const unsigned n = ComputeFinalPoints(m, cand, nKept, count, chosen);
    Rebuild(m, cand, chosen, n, poseA, poseB);
}

} // namespace qor::phy
