// Ropes and cloth in a stepping world: a rope following a moving root and
// driving its bones, a cloth draping over a sphere, and a rope pinned at
// both ends settling on the closed-form catenary.
#include "cps_fixture.h"

#include <algorithm>
#include <vector>

#include "phy/systems/CConstrainedParticleSystem.h"
#include "phy/deformers/GeometryDeformers.h"

using namespace qortest;
using qor::phyCPS;

TEST(CPSEndToEnd, RopeFollowsAMovingRootAndItsBonesFollowTheRope)
{
    cook::TRopeOptions o;
    o.mParticles = 16;
    o.mLength = 1.5f;
    cook::TCPSLayout layout = cook::MakeRope(o);
    layout.mCRIter = 16;
    layout.mAirDrag = 0.5f;
    TCPSDoc doc(layout);
    TCPSWorld w;
    const phyCPS rope = w.mWorld.CreateCPS(doc.Dict());
    ASSERT_TRUE(rope.IsOk());

    // The root walks 1 m along x over a second, then stays; the rope trails
    // behind it, then settles straight below it again.
    rope.Reset(Pose{{0, 0, 2}, {0, 0, 0, 1}});
    const float dt = 1.0f / 60.0f;
    float trailing = 0.0f;
    for (int frame = 0; frame < 360; ++frame) {
        const float x = std::min(1.0f, frame * dt);
        rope.SetRootPQ(Pose{{x, 0, 2}, {0, 0, 0, 1}});
        w.mWorld.UpdateStep(dt);
        if (frame == 50) trailing = x - rope.GetPos(15).x;
        ASSERT_FALSE(rope.Get()->mJumpDetected) << "a walking root is no jump";
    }
    EXPECT_GT(trailing, 0.05f) << "the free end lags behind the moving root";
    EXPECT_EQ(rope.GetPos(0), (V3{1, 0, 2}));
    for (int i = 1; i < 16; ++i) {
        EXPECT_NEAR(rope.GetPos(i).x, 1.0f, 0.02f) << i;
        EXPECT_LT(rope.GetPos(i).z, rope.GetPos(i - 1).z) << i;
    }
    EXPECT_NEAR(2.0f - rope.GetPos(15).z, 1.5f, 0.05f) << "the rope keeps its length";

    // Bones: each at its particle (no step pending), its x axis along the
    // link to the next particle.
    std::vector<Pose> poses(static_cast<std::size_t>(rope.GetNumPoses()), Pose{{1, 0, 2}, {0, 0, 0, 1}});
    rope.Get()->mTimeRemainder = 0.0f;
    ASSERT_TRUE(rope.UpdateGD(poses.data(), rope.GetNumPoses()));
    for (int i = 0; i + 1 < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(Dist(poses[i].p, rope.Get()->mPosPrev[i]), 1e-6f);
        const V3 link = rope.GetPos(i + 1);
        const V3 d{link.x - poses[i].p.x, link.y - poses[i].p.y, link.z - poses[i].p.z};
        const float len = Dist(link, poses[i].p);
        const V3 axis = qor::phy::gd::XAxis(poses[i].q);
        EXPECT_GT((axis.x * d.x + axis.y * d.y + axis.z * d.z) / len, 0.999f);
    }
}

TEST(CPSEndToEnd, ClothDrapesOverASphere)
{
    cook::TClothOptions o;
    o.mColumns = o.mRows = 13;
    o.mCell = 0.1f;
    o.mPinned = false;
    cook::TCPSLayout layout = cook::MakeCloth(o);
    layout.mCRIter = 12;
    layout.mAirDrag = 0.3f;
    layout.mRadius = 0.02f;
    TCPSDoc doc(layout);
    TCPSWorld w;
    const float r = 0.3f;
    ASSERT_TRUE(w.mWorld.CreateGeomSphere(r, kIdentityPose, kIdentityPose, qor::phy::CGeom::eStatic).IsOk());
    const phyCPS cloth = w.mWorld.CreateCPS(doc.Dict());
    ASSERT_TRUE(cloth.IsOk());
    // Centred over the sphere, 0.3 above its top.
    cloth.Reset(Pose{{-0.6f, 0.6f, 0.6f}, {0, 0, 0, 1}});
    // Half a second: the cloth lands and wraps. A sphere without friction
    // holds it only in unstable balance, so it is not watched sliding off.
    float closest = 1.0f;
    for (int frame = 0; frame < 30; ++frame) {
        w.mWorld.UpdateStep(1.0f / 60.0f);
        for (int i = 0; i < cloth.GetNumParticles(); ++i) closest = std::min(closest, Dist(cloth.GetPos(i), {0, 0, 0}));
    }
    EXPECT_GT(closest, r + layout.mRadius - 0.01f) << "a particle went into the sphere";
    EXPECT_EQ(cloth.Get()->mGeoms.size(), 1u);
    const V3 centre = cloth.GetPos(6 * 13 + 6);
    EXPECT_NEAR(centre.x, 0.0f, 0.05f);
    EXPECT_NEAR(centre.y, 0.0f, 0.05f);
    EXPECT_NEAR(centre.z, r + layout.mRadius, 0.01f) << "the middle rests on top of the sphere";
    for (int corner : {0, 12, 12 * 13, 13 * 13 - 1})
        EXPECT_LT(cloth.GetPos(corner).z, 0.1f) << "corner " << corner << " hangs down";
}

// A rope of length 2 pinned at two points 1.6 apart (particles 0 and 1
// kinematic) settles onto y = a cosh(x / a) + c, 2 a sinh(0.8 / a) = 2.
TEST(CPSEndToEnd, RopePinnedAtBothEndsSettlesOnTheCatenary)
{
    const int segments = 40;
    const double span = 1.6, length = 2.0;
    cook::TCPSLayout l;
    l.mTopology = 0;
    l.mNumKP = 2;
    l.mCRIter = 200;
    l.mAirDrag = 1.0f;
    l.mCDMethod = 0;
    // Start on the V of the same length between the pins.
    const double half = span / 2, depth = std::sqrt(length * length / 4 - half * half);
    auto onV = [&](double s) { // arc length from the left pin
        const double f = s <= length / 2 ? s / (length / 2) : (length - s) / (length / 2);
        const double x = s <= length / 2 ? half * f : span - half * f;
        return V3{static_cast<float>(x), 0.0f, static_cast<float>(-depth * f)};
    };
    l.mPositions = {{0, 0, 0}, {static_cast<float>(span), 0, 0}};
    for (int k = 1; k < segments; ++k) l.mPositions.push_back(onV(length * k / segments));
    // Chain: pin 0, particles 2 .. segments, pin 1.
    auto node = [&](int k) { return k == 0 ? 0 : (k == segments ? 1 : k + 1); };
    cook::TCPSSet stretch{1.0f, {}};
    const float seg = static_cast<float>(length / segments);
    for (int k = 0; k < segments; ++k) {
        const int a = node(k), b = node(k + 1);
        const float wa = a < 2 ? 0.0f : (b < 2 ? 1.0f : 0.5f);
        stretch.mConstraints.push_back({static_cast<std::int16_t>(a), static_cast<std::int16_t>(b), seg, wa});
    }
    l.mSets = {stretch};
    TCPSDoc doc(l);
    TCPSWorld w;
    const phyCPS rope = w.mWorld.CreateCPS(doc.Dict());
    ASSERT_TRUE(rope.IsOk());
    for (int frame = 0; frame < 600; ++frame) w.mWorld.UpdateStep(1.0f / 60.0f);

    // a from 2 a sinh(half / a) = length, by bisection.
    double lo = 0.05, hi = 10.0;
    for (int i = 0; i < 200; ++i) {
        const double a = 0.5 * (lo + hi);
        (2 * a * std::sinh(half / a) > length ? lo : hi) = a;
    }
    const double a = 0.5 * (lo + hi);
    double worst = 0.0;
    for (int k = 1; k < segments; ++k) {
        const V3 p = rope.GetPos(k + 1);
        const double x = p.x - half;
        const double expected = a * std::cosh(x / a) - a * std::cosh(half / a);
        worst = std::max(worst, std::fabs(p.z - expected));
        EXPECT_NEAR(p.y, 0.0f, 1e-4f);
    }
    EXPECT_LT(worst, 0.02 * span) << "largest distance from the catenary";
    EXPECT_LT(rope.GetTotalConstraintError(), 0.02f * static_cast<float>(length));
}
