// The physics world against Bullet on the same seeded scene: the touching
// shape pairs of every step (pairs within 1e-3 of touching excepted), the
// ground heights below points, and sphere times of impact.
#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <cmath>
#include <memory>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "bullet_pair.h"
#include "cooked_mesh.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/col/BoxVoronoi.h"
#include "phy/helpers/GroundQueries.h"
#include "phy/shapes/PairwiseTestDispatcher.h"
#include "phy/world/CCDUtils.h"
#include "phy/world/CUniverse.h"
#include "phy/world/Physics.h"
#include "phy_fixture.h"

namespace {

using namespace qor;
using namespace qor::phy;
using V3 = GVec3<float>;
namespace cook = qor::tools::phycook;

// Applied to the absolute distance, so both sides of contact are left out: pairs at -0.0005 and at
// 0.0005 are skipped, while one at -0.002 must be reported as touching.
constexpr float kNearTouch = 1e-3f;

struct WorldDifferential : ::testing::Test {
    CPhysics physics;
    // Builds the 21 x 21 corner heights of a 20 x 20 grid of unit cells, with i running fastest.
    // The product of sine and cosine keeps each height within -0.5 to 0.5, which the ray lengths
    // and the bodies' heights below rely on.
    static cook::TTriangleList Ground()
    {
        std::vector<float> heights;
        for (int j = 0; j <= 20; ++j)
            for (int i = 0; i <= 20; ++i)
                heights.push_back(0.5f * std::sin(0.4f * float(i)) * std::cos(0.3f * float(j)));
        return cook::MakeGrid(20, 20, 1.0f, heights);
    }
};

TEST_F(WorldDifferential, TouchingPairsGroundHeightsAndImpactsAgree)
{
    // Both sides are built from this one list, so a difference in the results cannot come from
    // different triangles.
    const cook::TTriangleList list = Ground();
    qortest::TCookedMesh cooked(list);
    CShapeManager shapes;
    CUniverse::TParams params;
    params.mBroadPhase = 3;
    CUniverse world(physics, params);
    const TShapeId id = shapes.RegisterShape(res::CResLock(&cooked.mRes), true, nullptr);
    CGeom* ground = world.CreateGeomGTM(&shapes, id);
    ASSERT_NE(ground, nullptr);

    qortest::TBulletWorld bullet;
    qortest::TBulletMesh bulletGround(list);
    // Bodies, ground points and sphere sweeps all draw from this one generator in turn. Adding or
    // reordering a draw therefore changes every scene after it.
    qortest::Rng rng(21);
    // One body in both worlds. The Bullet object keeps a plain pointer to the shape, so the two
    // live and die together, and each body sits behind a unique_ptr because the address of its
    // object is kept in peerOf.
    struct TBody {
        CGeom* geom;
        std::unique_ptr<btCollisionShape> shape;
        btCollisionObject object;
        V3 at, vel;
    };
    std::vector<std::unique_ptr<TBody>> bodies;
    const TPosQuatPhy identity{{0, 0, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 40; ++i) {
        auto b = std::make_unique<TBody>();
        // Centres start at least 2 inside the grid's 20-unit span and drift at most 1.9, so they
        // stay over the ground. Heights of 0 to 0.9 against ground within 0.5 of zero give both
        // overlapping and separate pairs.
        b->at = {rng.Uniform(2, 18), rng.Uniform(2, 18), rng.Uniform(0.0f, 0.9f)};
        b->vel = {rng.Uniform(-1, 1), rng.Uniform(-1, 1), 0};
        if (i % 2 == 0) {
            const float r = rng.Uniform(0.3f, 0.8f);
            b->geom = world.CreateGeomSphere(r, {b->at, {0, 0, 0, 1}}, identity, 0);
            b->shape = std::make_unique<btSphereShape>(r);
        } else {
            const V3 h = rng.Vec(0.2f, 0.6f);
            b->geom = world.CreateGeomBox(h, {b->at, {0, 0, 0, 1}}, identity, 0);
            b->shape = std::make_unique<btBoxShape>(qortest::Bt(h));
            // With a zero margin Bullet measures from the box's own faces. The sphere needs no
            // such call, since Bullet takes its radius as the margin.
            b->shape->setMargin(0);
        }
        b->object.setCollisionShape(b->shape.get());
        bodies.push_back(std::move(b));
    }
    std::map<const CGeom*, btCollisionObject*> peerOf;
    peerOf[ground] = &bulletGround.mObject;
    for (auto& b : bodies) peerOf[b->geom] = &b->object;

    unsigned compared = 0;
    for (int step = 0; step < 20; ++step) {
        for (auto& b : bodies) {
            // The position is worked out from the start point each time, so no rounding error
            // builds up: at 2 with velocity -1, step 19 gives 2 - 1.9 = 0.1. Both worlds receive
            // the same p.
            const V3 p{b->at.x + b->vel.x * 0.1f * float(step), b->at.y + b->vel.y * 0.1f * float(step), b->at.z};
            b->geom->SetPQ({p, {0, 0, 0, 1}});
            b->object.setWorldTransform(btTransform(btQuaternion::getIdentity(), qortest::Bt(p)));
        }
        world.UpdateStep(0.02f);
        std::set<std::pair<const CGeom*, const CGeom*>> touching;
        col::TContactManifold m;
        // The broad phase only proposes pairs; the dispatcher's contact test decides. An
        // overlapping pair that the broad phase missed never enters the set and so fails the
        // comparison below.
        world.mPairs->ForEach([&](bp::TPair& p) {
            if (p.mState == bp::ePairVanished) return;
            // These casts are unchecked and rely on the universe holding nothing but the geoms
            // created above.
            auto* a = static_cast<CGeom*>(static_cast<ICollidableEntity*>(p.mProxyA->mObject));
            auto* b = static_cast<CGeom*>(static_cast<ICollidableEntity*>(p.mProxyB->mObject));
            if (physics.GetDispatcher().Contact(a->mShape, a->GetTransformS2W(), b->mShape, b->GetTransformS2W(), m,
                                                nullptr))
                touching.insert({std::min(a, b), std::max(a, b)});
        });
        // The ground has index 0, so pair 0,j in a failure message is the ground against body j -
        // 1. The 41 geoms give 820 pairs a step.
        std::vector<CGeom*> all{ground};
        for (auto& b : bodies) all.push_back(b->geom);
        for (size_t i = 0; i < all.size(); ++i)
            for (size_t j = i + 1; j < all.size(); ++j) {
                const qortest::TBulletDeepest d = bullet.Pair(*peerOf[all[i]], *peerOf[all[j]]);
                // Without a contact point there is no distance to read. Any value above kNearTouch
                // would do here: the pair is still compared and expected to be apart.
                const float dist = d.mPoints ? d.mDistance : 1.0f;
                if (std::fabs(dist) <= kNearTouch) continue;
                const bool ours = touching.count({std::min(all[i], all[j]), std::max(all[i], all[j])}) != 0;
                EXPECT_EQ(ours, dist < 0) << "step " << step << " pair " << i << "," << j << " distance " << dist;
                ++compared;
            }
    }
    // Guards against a run where the near-touch exception swallows the comparisons: 20 steps of
    // 820 pairs offer 16,400.
    EXPECT_GT(compared, 1000u);

    // Ground heights below seeded points.
    phyQueryGroundReport report;
    for (int k = 0; k < 200; ++k) {
        // From height 5 a ray of length 10 ends at -5, well past the lowest ground at -0.5.
        const V3 q{rng.Uniform(0.5f, 19.5f), rng.Uniform(0.5f, 19.5f), 5};
        ASSERT_TRUE(QueryGround(world, report, q, 10, 0));
        const btVector3 from = qortest::Bt(q), to = qortest::Bt({q.x, q.y, q.z - 10});
        btCollisionWorld::ClosestRayResultCallback cb(from, to);
        btTransform identityBt;
        identityBt.setIdentity();
        // Bullet tests the ground alone, whereas the query above runs in the world that still
        // holds the 40 bodies. The heights agree only if bodies over a point do not count as
        // ground.
        btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), from),
                                        btTransform(btQuaternion::getIdentity(), to), &bulletGround.mObject,
                                        bulletGround.mShape.get(), identityBt, cb);
        ASSERT_TRUE(cb.hasHit());
        EXPECT_NEAR(report.mPoint.z, cb.m_hitPointWorld.z(), 1e-5f);
    }

    // Sphere times of impact against Bullet's continuous convex collision.
    constexpr float kTolerance = 1e-3f;
    btSphereShape sa(0.5f), sb(0.5f);
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    const btTransform still(btQuaternion::getIdentity(), btVector3(0, 0, 0));
    CGeomSphere a(identity, 0.5f), b(identity, 0.5f);
    b.Init(nullptr, identity, 0);
    for (int k = 0; k < 50; ++k) {
        // The sideways offset is at most about 0.71, less than the 1.0 at which two spheres of
        // radius 0.5 touch, and the sweep ends at x = 0 or beyond. Every sweep therefore hits.
        const V3 from{-4, rng.Uniform(-0.5f, 0.5f), rng.Uniform(-0.5f, 0.5f)};
        const V3 to{rng.Uniform(0, 2), from.y, from.z};
        a.Init(nullptr, {from, {0, 0, 0, 1}}, 0);
        a.MovePQ({to, {0, 0, 0, 1}}, 1.0f);
        // The interval passes through both calls: the bounding-volume test gets the whole motion,
        // the impact search takes what it leaves, and the impact time is read from mMax. Head-on
        // from -4 to 0, contact is at x = -1, so the time is 3/4 = 0.75.
        col::TIntervalMinMax iv{0, 1};
        unsigned iterations = 0;
        ASSERT_TRUE(CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(&a, 0, &b, 0, iv));
        ASSERT_TRUE(CCD_ComputeOverlapTOI_GeomVsGeom(physics.GetDispatcher(), &a, 0, &b, 0, iv, kTolerance, iterations,
                                                     nullptr));
        btContinuousConvexCollision cast(&sa, &sb, &simplex, &epa);
        btConvexCast::CastResult result;
        ASSERT_TRUE(cast.calcTimeOfImpact(btTransform(btQuaternion::getIdentity(), qortest::Bt(from)),
                                          btTransform(btQuaternion::getIdentity(), qortest::Bt(to)), still, still,
                                          result));
        EXPECT_NEAR(iv.mMax, result.m_fraction, 2 * kTolerance) << k;
    }
}

} // namespace
