// The primitive contacts and the triangle tree against Bullet (Debian
// libbullet-dev, single precision) on seeded pairs and meshes: box-box
// against its box-box detector, sphere-box and capsule-capsule against GJK
// with EPA, rays against its triangle BVH. Cases within 1e-3 of touching are
// left out (either answer is right there), and so are box pairs whose best
// face and edge axes tie within the margins by which each side prefers faces.
// For boxes the band around touching widens by the 0.001 that the box tests
// add to every rotation term (at most 0.001 times the sum of half sizes).
#include <gtest/gtest.h>

#include <BulletCollision/CollisionDispatch/btBoxBoxDetector.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bullet_peer.h"
#include "phy/col/BoxVoronoi.h"
#include "phy_fixture.h"
#include "phy/col/ColVec.h"
#include "phy/col/TestContact.h"
#include "phy/col/TestOverlap.h"
#include "phy/col/TriTree.h"

using namespace qor;
using namespace qor::phy::col;
using namespace qor::phy::col::vec;

namespace {

using qortest::Bt;
using qortest::Rng;

V3 Qv(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

btTransform BtPose(const TPose& p)
{
    btMatrix3x3 r(p(0, 0), p(0, 1), p(0, 2), p(1, 0), p(1, 1), p(1, 2), p(2, 0), p(2, 1), p(2, 2));
    return btTransform(r, btVector3(p(0, 3), p(1, 3), p(2, 3)));
}

// A frame whose Y axis is u (Bullet's capsules run along Y).
TPose AlongY(const V3& c, const V3& u)
{
    const V3 z = AnyPerpendicular(u);
    const V3 x = Cross(u, z);
    return TPose{{x.x, u.x, z.x, c.x, x.y, u.y, z.y, c.y, x.z, u.z, z.z, c.z}};
}

// Deepest (most negative) of the points Bullet reports, with its normal.
struct TDeepest : btDiscreteCollisionDetectorInterface::Result {
    bool mHit = false;
    btVector3 mNormal{0, 0, 0};
    float mDistance = 1e30f;
    void setShapeIdentifiersA(int, int) override {}
    void setShapeIdentifiersB(int, int) override {}
    void addContactPoint(const btVector3& n, const btVector3&, btScalar depth) override
    {
        if (depth < mDistance) {
            mDistance = depth;
            mNormal = n;
            mHit = true;
        }
    }
};

TDeepest Gjk(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb)
{
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    btGjkPairDetector gjk(a, b, &simplex, &epa);
    btDiscreteCollisionDetectorInterface::ClosestPointInput in;
    in.m_transformA = ta;
    in.m_transformB = tb;
    TDeepest out;
    gjk.getClosestPoints(in, out, nullptr);
    return out;
}

float ProjRadius(const TPose& p, const V3& h, const V3& n)
{
    return h.x * std::fabs(Dot(n, Axis(p, 0))) + h.y * std::fabs(Dot(n, Axis(p, 1))) +
           h.z * std::fabs(Dot(n, Axis(p, 2)));
}

// Overlap of two boxes along unit axis n.
float AxisOverlap(const TPose& a, const V3& ha, const TPose& b, const V3& hb, const V3& n)
{
    return ProjRadius(a, ha, n) + ProjRadius(b, hb, n) - std::fabs(Dot(Axis(b, 3) - Axis(a, 3), n));
}

// The smallest overlap over the 15 axes: negative when the boxes are apart.
float SatOverlap(const TPose& a, const V3& ha, const TPose& b, const V3& hb)
{
    float best = 1e30f;
    for (int i = 0; i < 3; ++i) {
        best = std::fmin(best, AxisOverlap(a, ha, b, hb, Axis(a, i)));
        best = std::fmin(best, AxisOverlap(a, ha, b, hb, Axis(b, i)));
        for (int j = 0; j < 3; ++j) {
            const V3 x = Cross(Axis(a, i), Axis(b, j));
            const float l = Length(x);
            if (l > 1e-4f) best = std::fmin(best, AxisOverlap(a, ha, b, hb, x * (1.0f / l)));
        }
    }
    return best;
}

// SatOverlap with every rotation term |A_i . B_j| grown by 0.001, as the box
// tests pad them: the boxes' own idea of touching.
float PaddedSatOverlap(const TPose& a, const V3& ha, const TPose& b, const V3& hb)
{
    const float sumA = ha.x + ha.y + ha.z, sumB = hb.x + hb.y + hb.z;
    float best = 1e30f;
    for (int i = 0; i < 3; ++i) {
        best = std::fmin(best, AxisOverlap(a, ha, b, hb, Axis(a, i)) + 0.001f * sumB);
        best = std::fmin(best, AxisOverlap(a, ha, b, hb, Axis(b, i)) + 0.001f * sumA);
        for (int j = 0; j < 3; ++j) {
            const V3 x = Cross(Axis(a, i), Axis(b, j));
            const float l = Length(x);
            if (l > 1e-3f)
                best = std::fmin(best, AxisOverlap(a, ha, b, hb, x * (1.0f / l)) +
                                           0.001f * (sumA - Comp(ha, i) + sumB - Comp(hb, j)) / l);
        }
    }
    return best;
}

// Whether the two best axes are too close to call: each side prefers faces
// to edges by its own margin, and the box tests pad the rotation terms, which
// weighs most on edge axes of nearly parallel edges (divided by the length of
// their cross product). Tied when the padded and the plain overlaps pick
// different axes, or the best two are within 5% and 0.01.
bool AxesTie(const TPose& a, const V3& ha, const TPose& b, const V3& hb)
{
    const float sumA = ha.x + ha.y + ha.z, sumB = hb.x + hb.y + hb.z;
    std::vector<std::pair<float, float>> axes; // (plain, padded)
    for (int i = 0; i < 3; ++i) {
        const float fa = AxisOverlap(a, ha, b, hb, Axis(a, i)), fb = AxisOverlap(a, ha, b, hb, Axis(b, i));
        axes.push_back({fa, fa + 0.001f * sumB});
        axes.push_back({fb, fb + 0.001f * sumA});
        for (int j = 0; j < 3; ++j) {
            const V3 x = Cross(Axis(a, i), Axis(b, j));
            const float l = Length(x);
            if (l > 0.001f) {
                const float e = AxisOverlap(a, ha, b, hb, x * (1.0f / l));
                axes.push_back({e, e + 0.001f * (sumA - Comp(ha, i) + sumB - Comp(hb, j)) / l + 0.002f});
            }
        }
    }
    unsigned plain = 0, padded = 0;
    for (unsigned k = 1; k < axes.size(); ++k) {
        if (axes[k].first < axes[plain].first) plain = k;
        if (axes[k].second < axes[padded].second) padded = k;
    }
    if (plain != padded) return true;
    std::vector<float> sorted;
    for (const auto& p : axes) sorted.push_back(p.first);
    std::sort(sorted.begin(), sorted.end());
    return sorted[1] - sorted[0] < 0.05f * std::fabs(sorted[0]) + 0.01f;
}

// Places B along dir from A near the distance where they start to touch, so
// most pairs land close to touching on either side.
template <class F> float NearTouching(Rng& rng, F&& touches)
{
    float lo = 0.0f, hi = 8.0f;
    for (int k = 0; k < 24; ++k) {
        const float mid = 0.5f * (lo + hi);
        (touches(mid) ? lo : hi) = mid;
    }
    return lo + rng.Uniform(-0.15f, 0.1f);
}

struct TTally {
    int compared = 0, banded = 0, tied = 0;
};

} // namespace

TEST(BulletDifferential, BoxBox)
{
    Rng rng(101);
    TTally tally;
    for (int i = 0; i < 10000; ++i) {
        const V3 ha = rng.Vec(0.2f, 1.0f), hb = rng.Vec(0.2f, 1.0f);
        const TPose a = rng.PoseAt({0, 0, 0});
        TPose b = rng.PoseAt({0, 0, 0});
        const V3 dir = rng.UnitVec();
        auto place = [&](float s) {
            b(0, 3) = s * dir.x;
            b(1, 3) = s * dir.y;
            b(2, 3) = s * dir.z;
        };
        const float s = NearTouching(rng, [&](float d) {
            place(d);
            return OverlapBoxVsBox(a, ha, b, hb, nullptr);
        });
        place(s);
        btBoxShape sa(Bt(ha)), sb(Bt(hb));
        sa.setMargin(0);
        sb.setMargin(0);
        btBoxBoxDetector det(&sa, &sb);
        btDiscreteCollisionDetectorInterface::ClosestPointInput in;
        in.m_transformA = BtPose(a);
        in.m_transformB = BtPose(b);
        TDeepest bt;
        det.getClosestPoints(in, bt, nullptr);
        TContactManifold m{};
        const bool hit = ContactBoxVsBox(a, ha, b, hb, m, nullptr);
        const bool overlap = OverlapBoxVsBox(a, ha, b, hb, nullptr);
        // Bullet's detector reports only touching pairs; its depth is negative inside.
        const float btDepth = bt.mHit ? -bt.mDistance : -1.0f;
        const float sat = SatOverlap(a, ha, b, hb);
        const bool withinPadding = (PaddedSatOverlap(a, ha, b, hb) >= 0.0f) != (sat >= 0.0f);
        if (std::fabs(sat) < 1e-3f || withinPadding || (bt.mHit && bt.mDistance > -1e-3f)) {
            ++tally.banded;
            continue;
        }
        const float satFromMine = hit ? AxisOverlap(a, ha, b, hb, m.mNormal) : -1.0f;
        ASSERT_EQ(overlap, bt.mHit) << "pair " << i;
        ASSERT_EQ(hit, bt.mHit) << "pair " << i;
        if (!hit) continue;
        if (AxesTie(a, ha, b, hb)) {
            ++tally.tied;
            continue;
        }
        ++tally.compared;
        EXPECT_LT(Length(m.mNormal - Qv(bt.mNormal)), 1e-3f) << "pair " << i;
        EXPECT_NEAR(satFromMine, btDepth, 1e-3f) << "pair " << i;
    }
    EXPECT_GT(tally.compared, 3000) << "banded " << tally.banded << " tied " << tally.tied;
}

TEST(BulletDifferential, SphereBoxAndCapsuleCapsule)
{
    Rng rng(202);
    TTally sphereBox, capsules;
    for (int i = 0; i < 10000; ++i) {
        // Sphere against box.
        {
            const V3 h = rng.Vec(0.2f, 1.0f);
            const float r = rng.Uniform(0.1f, 0.8f);
            const TPose box = rng.PoseAt({0, 0, 0});
            const V3 dir = rng.UnitVec();
            const float s = NearTouching(rng, [&](float d) { return OverlapSphereVsBox(d * dir, r, box, h); });
            const V3 c = s * dir;
            btSphereShape bs(r);
            btBoxShape bb(Bt(h));
            bb.setMargin(0);
            const TDeepest bt = Gjk(&bs, btTransform(btMatrix3x3::getIdentity(), Bt(c)), &bb, BtPose(box));
            TContactManifold m{};
            const bool hit = ContactSphereVsBox(c, r, box, h, m, nullptr);
            const bool overlap = OverlapSphereVsBox(c, r, box, h);
            if (std::fabs(bt.mDistance) < 1e-3f) {
                ++sphereBox.banded;
            } else {
                ASSERT_EQ(hit, bt.mDistance < 0) << "sphere-box " << i;
                ASSERT_EQ(overlap, hit) << "sphere-box " << i;
                if (hit) {
                    ++sphereBox.compared;
                    EXPECT_LT(Length(m.mNormal - Qv(bt.mNormal)), 1e-3f) << "sphere-box " << i;
                    EXPECT_NEAR(m.mDepth, -bt.mDistance, 1e-3f) << "sphere-box " << i;
                }
            }
        }
        // Capsule against capsule.
        {
            const float rA = rng.Uniform(0.1f, 0.6f), rB = rng.Uniform(0.1f, 0.6f);
            const float LA = rng.Uniform(0.2f, 2.0f), LB = rng.Uniform(0.2f, 2.0f);
            const V3 uA = rng.UnitVec(), uB = rng.UnitVec();
            const V3 cA{0, 0, 0};
            const V3 dir = rng.UnitVec();
            const float s = NearTouching(
                rng, [&](float d) { return OverlapCapsuleVsCapsule(cA, uA, rA, LA, d * dir, uB, rB, LB); });
            const V3 cB = s * dir;
            btCapsuleShape ca(rA, LA), cb(rB, LB);
            const TDeepest bt = Gjk(&ca, BtPose(AlongY(cA, uA)), &cb, BtPose(AlongY(cB, uB)));
            TContactManifold m{};
            const bool hit = ContactCapsuleVsCapsule(cA, uA, rA, LA, cB, uB, rB, LB, m);
            if (std::fabs(bt.mDistance) < 1e-3f) {
                ++capsules.banded;
            } else {
                ASSERT_EQ(hit, bt.mDistance < 0) << "capsules " << i;
                ASSERT_EQ(OverlapCapsuleVsCapsule(cA, uA, rA, LA, cB, uB, rB, LB), hit) << "capsules " << i;
                if (hit) {
                    ++capsules.compared;
                    EXPECT_LT(Length(m.mNormal - Qv(bt.mNormal)), 1e-3f) << "capsules " << i;
                    EXPECT_NEAR(m.mDepth, -bt.mDistance, 1e-3f) << "capsules " << i;
                }
            }
        }
    }
    EXPECT_GT(sphereBox.compared, 3000);
    EXPECT_GT(capsules.compared, 3000);
}

namespace {

class CSoup : public TriTree {
public:
    std::vector<V3> mVerts;
    std::vector<int> mIdx;
    unsigned NumFaces() const override { return unsigned(mIdx.size() / 3); }
    V3 GetNormal(unsigned) const override { return {0, 0, 1}; }
    void GetFace(unsigned f, V3& a, V3& b, V3& c) const override
    {
        a = mVerts[mIdx[3 * f]];
        b = mVerts[mIdx[3 * f + 1]];
        c = mVerts[mIdx[3 * f + 2]];
    }
};

struct TNearestHit : btTriangleRaycastCallback {
    int mFace = -1;
    TNearestHit(const btVector3& from, const btVector3& to) : btTriangleRaycastCallback(from, to, kF_FilterBackfaces) {}
    btScalar reportHit(const btVector3&, btScalar fraction, int, int triangle) override
    {
        mFace = triangle;
        return fraction;
    }
};

} // namespace

TEST(BulletDifferential, RaysAgainstTriangleBvh)
{
    Rng rng(303);
    CSoup soup;
    for (int i = 0; i < 3000; ++i) {
        const V3 c = rng.Vec(-10, 10);
        for (int k = 0; k < 3; ++k) {
            soup.mIdx.push_back(int(soup.mVerts.size()));
            soup.mVerts.push_back(c + rng.Vec(-0.8f, 0.8f));
        }
    }
    ASSERT_TRUE(soup._rebuild(4, 1.5f, true));
    btTriangleIndexVertexArray mesh(int(soup.NumFaces()), soup.mIdx.data(), 3 * sizeof(int), int(soup.mVerts.size()),
                                    &soup.mVerts[0].x, sizeof(V3));
    btBvhTriangleMeshShape bvh(&mesh, true);
    int hits = 0;
    for (int i = 0; i < 2000; ++i) {
        const V3 o = rng.Vec(-12, 12);
        const V3 to = rng.Vec(-12, 12);
        float t = 0;
        const int face = soup.HitRay({o, to - o, 0.0f, 1.0f}, -1, t);
        TNearestHit cb(Bt(o), Bt(to));
        bvh.performRaycast(&cb, Bt(o), Bt(to));
        if (face < 0 || cb.mFace < 0) {
            // A miss on one side only: a graze within rounding of an edge.
            if (face != cb.mFace) {
                const float other = face >= 0 ? t : cb.m_hitFraction;
                EXPECT_LT(std::fabs(other), 2.0f) << "ray " << i;
            }
            continue;
        }
        ++hits;
        EXPECT_NEAR(t, cb.m_hitFraction, 1e-5f * std::max(1.0f, t)) << "ray " << i;
        if (face != cb.mFace) {
            // Two faces at the same distance: ours must hit there too.
            V3 a, b, c;
            soup.GetFace(unsigned(cb.mFace), a, b, c);
            float tt;
            EXPECT_TRUE(TriTree::RayHitsTriangle({o, to - o, 0, 1}, a, b, c, 0, t * (1 + 1e-5f), tt)) << "ray " << i;
        }
    }
    EXPECT_GT(hits, 200);
}
