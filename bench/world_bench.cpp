// The physics world against Bullet's collision world (Debian libbullet-dev,
// single precision): a step of 1,000 moving spheres and boxes over a cooked
// 20,000-triangle ground (the broad phase and every touching pair's
// contact) against Bullet's dynamic-tree world doing the same; 10,000
// ground queries against its ray test; sphere times of impact against its
// continuous convex collision.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BenchRequire.h"
#include "PhyCook.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/col/BoxVoronoi.h"
#include "phy/col/TriMeshDescriptor.h"
#include "phy/helpers/GroundQueries.h"
#include "phy/res/ShapeManager.h"
#include "phy/shapes/PairwiseTestDispatcher.h"
#include "phy/world/CCDUtils.h"
#include "phy/world/CUniverse.h"
#include "phy/world/Physics.h"
#include "phy_fixture.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

#ifdef QOR_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "bullet_pair.h"
#endif

using namespace qor;
using namespace qor::phy;
using V3 = GVec3<float>;
namespace cook = qor::tools::phycook;

namespace {

// Builds one seeded scene of ground, bodies and query points, then times the engine and, where it
// is compiled in, Bullet on the same input. Scene() and Impacts() make their data on first use and
// share it read-only, so both sides get identical shapes, paths and rays. Each world wrapper
// creates its objects in body-list order outside the timed loop; its Step places them from the
// step number alone, runs collision detection and returns a touch count. Each benchmark requires a
// total above zero, so a setup where nothing meets is not taken for a fast one.
constexpr unsigned kBodies = 1000;
constexpr unsigned kQueries = 10000;
constexpr unsigned kImpacts = 1024;
constexpr float kDt = 0.02f;

// Both radius and half are filled for every body; sphere decides which of the two the worlds read.
struct TBody {
    bool sphere;
    float radius;
    V3 half;
    V3 at, vel;
};

struct TScene {
    // Kept after cooking because Bullet's ground mesh is built from these same triangles.
    cook::TTriangleList list;
    res::CUnmanagedRes res;
    std::vector<TBody> bodies;
    std::vector<V3> queries;
    TScene()
    {
        std::vector<float> heights;
        // Both loops include 100, since 100 by 100 cells need 101 by 101 corner heights; two
        // triangles per cell give the 20,000.
        for (int j = 0; j <= 100; ++j)
            for (int i = 0; i <= 100; ++i)
                heights.push_back(0.7f * std::sin(0.3f * float(i)) * std::cos(0.2f * float(j)));
        list = cook::MakeGrid(100, 100, 1.0f, heights);
        std::string error;
        BenchRequire(cook::CookResource(list, {}, res, error), "ground cooks");
        qortest::Rng rng(5);
        for (unsigned i = 0; i < kBodies; ++i) {
            // Braced initialisers run left to right, so the order of these draws is part of the
            // scene: adding or moving one changes every later body and query. Heights run from 0.2
            // to 1.2 over ground that stays within 0.7 of zero, so some bodies touch and others
            // pass above: a sphere of radius 0.2 at height 1.2 has its lowest point at 1.0.
            TBody b{i % 2 == 0,
                    rng.Uniform(0.2f, 0.5f),
                    rng.Vec(0.2f, 0.4f),
                    {rng.Uniform(5, 95), rng.Uniform(5, 95), rng.Uniform(0.2f, 1.2f)},
                    {rng.Uniform(-1, 1), rng.Uniform(-1, 1), 0}};
            bodies.push_back(b);
        }
        for (unsigned i = 0; i < kQueries; ++i) queries.push_back({rng.Uniform(1, 99), rng.Uniform(1, 99), 5});
    }
    // Bodies bounce inside the ground's square.
    V3 At(const TBody& b, int step) const
    {
        // Folds a coordinate into 5 to 95 as a triangle wave of period 180, reflecting at both
        // ends. For example 97 gives m = 92, past 90, so 5 + 88 = 93; 3 gives m = 2, so 7. A start
        // position within the range comes back unchanged at step 0.
        auto wrap = [](float x) {
            const float m = std::fmod(std::fabs(x - 5.0f), 180.0f);
            return 5.0f + (m < 90.0f ? m : 180.0f - m);
        };
        const float t = kDt * float(step);
        return {wrap(b.at.x + b.vel.x * t), wrap(b.at.y + b.vel.y * t), b.at.z};
    }
};

const TScene& Scene()
{
    static const TScene scene;
    return scene;
}

// Member order matters: world is constructed from physics, and reverse destruction takes world
// down before the shapes and physics it was built with.
struct TEngineWorld {
    CPhysics physics;
    CShapeManager shapes;
    CUniverse world;
    std::vector<CGeom*> geoms;
    CGeom* ground = nullptr;
    explicit TEngineWorld(int broadPhase) : world(physics, Params(broadPhase))
    {
        const TScene& s = Scene();
        // The cooked ground belongs to the shared static scene, which outlives every world; the
        // cast drops const only to take the lock, and the data must stay unchanged for the next
        // world.
        const TShapeId id = shapes.RegisterShape(res::CResLock(const_cast<res::CUnmanagedRes*>(&s.res)), true, nullptr);
        ground = world.CreateGeomGTM(&shapes, id);
        const TPosQuatPhy identity{{0, 0, 0}, {0, 0, 0, 1}};
        for (const TBody& b : s.bodies)
            geoms.push_back(b.sphere ? world.CreateGeomSphere(b.radius, {b.at, {0, 0, 0, 1}}, identity, 0)
                                     : world.CreateGeomBox(b.half, {b.at, {0, 0, 0, 1}}, identity, 0));
    }
    static CUniverse::TParams Params(int broadPhase)
    {
        CUniverse::TParams p;
        // Room for 2,000, against the 1,001 geoms made here: the bodies and the ground.
        p.mCapacity0 = 2 * kBodies;
        p.mBroadPhase = broadPhase;
        return p;
    }
    // One step: move, the broad phase, then each touching pair's contact.
    unsigned Step(int step)
    {
        const TScene& s = Scene();
        // Index i names the same body in both lists because the constructor pushes one geom per
        // body in order; ground is kept out of geoms. All poses are set before UpdateStep so that
        // the pairs read below belong to this step.
        for (unsigned i = 0; i < kBodies; ++i) geoms[i]->SetPQ({s.At(s.bodies[i], step), {0, 0, 0, 1}});
        world.UpdateStep(kDt);
        unsigned touching = 0;
        col::TContactManifold m;
        world.mPairs->ForEach([&](bp::TPair& p) {
            if (p.mState == bp::ePairVanished) return;
            // The cast goes through ICollidableEntity first so that any base-class offset is
            // applied on the way to CGeom. It is unchecked, and holds because this world is given
            // nothing but geoms.
            auto* a = static_cast<CGeom*>(static_cast<ICollidableEntity*>(p.mProxyA->mObject));
            auto* b = static_cast<CGeom*>(static_cast<ICollidableEntity*>(p.mProxyB->mObject));
            touching += physics.GetDispatcher().Contact(a->mShape, a->GetTransformS2W(), b->mShape,
                                                        b->GetTransformS2W(), m, nullptr);
        });
        return touching;
    }
};

void BM_WorldStep_Engine(benchmark::State& state)
{
    TEngineWorld w(3);
    int step = 0;
    unsigned touching = 0;
    // The step number runs on across iterations, so bodies keep moving by at most 0.02 per axis
    // and the broad phase sees small changes, not a repeated pose.
    for (auto _ : state) touching += w.Step(step++);
    BenchRequire(touching > 0, "bodies touch the ground");
}
BENCHMARK(BM_WorldStep_Engine)->Unit(benchmark::kMillisecond);

void BM_GroundQueries_Engine(benchmark::State& state)
{
    TEngineWorld w(3);
    const TScene& s = Scene();
    phyQueryGroundReport report;
    unsigned hits = 0;
    for (auto _ : state)
        for (const V3& q : s.queries) hits += QueryGround(w.world, report, q, 10.0f, 0);
    BenchRequire(hits > 0, "queries find the ground");
    // Counts single queries, so the reported rate is queries per second and not passes over the
    // list.
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_GroundQueries_Engine);

// Sphere pairs closing head on from 4 apart over a step, with seeded offsets.
struct TImpacts {
    std::vector<V3> fromA, toA, offset;
    TImpacts()
    {
        qortest::Rng rng(3);
        for (unsigned i = 0; i < kImpacts; ++i) {
            // Start and end share the same y and z, so the path runs purely along x. Two radii of
            // 0.5 touch at distance 1, and offsets of up to 0.4 on two axes stay below 0.57, so
            // every path meets the sphere at the origin. With no offset and an end at x = 0,
            // contact comes at x = -1, three quarters of the way.
            const V3 side = rng.Vec(-0.4f, 0.4f);
            fromA.push_back({-4, side.y, side.z});
            toA.push_back({rng.Uniform(0, 2), side.y, side.z});
        }
    }
};
const TImpacts& Impacts()
{
    static const TImpacts impacts;
    return impacts;
}

void BM_SphereTOI_Engine(benchmark::State& state)
{
    (void)Scene();
    const TImpacts& im = Impacts();
    const TPosQuatPhy identity{{0, 0, 0}, {0, 0, 0, 1}};
    CGeomSphere a(identity, 0.5f), b(identity, 0.5f);
    b.Init(nullptr, identity, 0);
    const CPairwiseTestDispatcher dispatcher;
    unsigned hits = 0, iterations = 0;
    for (auto _ : state)
        for (unsigned i = 0; i < kImpacts; ++i) {
            // Init puts the sphere back at this pair's start before MovePQ gives it the end;
            // otherwise the motion would carry on from the previous pair.
            a.Init(nullptr, {im.fromA[i], {0, 0, 0, 1}}, 0);
            a.MovePQ({im.toA[i], {0, 0, 0, 1}}, 1.0f);
            // Made new for each pair, because the same interval passes from the bounding-volume
            // test to the time-of-impact search, which runs only if the first test succeeds.
            col::TIntervalMinMax iv{0, 1};
            if (CCD_ComputeOverlapTimeIntervalBV_GeomVsGeom(&a, 0, &b, 0, iv))
                hits += CCD_ComputeOverlapTOI_GeomVsGeom(dispatcher, &a, 0, &b, 0, iv, 1e-3f, iterations, nullptr);
        }
    BenchRequire(hits > 0, "spheres meet");
    state.SetItemsProcessed(state.iterations() * kImpacts);
}
BENCHMARK(BM_SphereTOI_Engine);

#ifdef QOR_HAVE_BULLET

struct TBulletScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    qortest::TBulletMesh ground{Scene().list};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    TBulletScene()
    {
        world.addCollisionObject(&ground.mObject);
        for (const TBody& b : Scene().bodies) {
            if (b.sphere)
                shapes.push_back(std::make_unique<btSphereShape>(b.radius));
            else
                shapes.push_back(std::make_unique<btBoxShape>(qortest::Bt(b.half)));
            // Boxes otherwise carry Bullet's default collision margin; zero keeps their plain half
            // extents. A sphere's size comes from its radius and does not change.
            shapes.back()->setMargin(0);
            objects.push_back(std::make_unique<btCollisionObject>());
            objects.back()->setCollisionShape(shapes.back().get());
            objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), qortest::Bt(b.at)));
            world.addCollisionObject(objects.back().get());
        }
    }
    ~TBulletScene()
    {
        // Objects and shapes are declared after world and so are freed before it. Removing them
        // here, while they still live, keeps the world's destructor from visiting freed objects.
        for (auto& o : objects) world.removeCollisionObject(o.get());
        world.removeCollisionObject(&ground.mObject);
    }
    unsigned Step(int step)
    {
        const TScene& s = Scene();
        for (unsigned i = 0; i < kBodies; ++i)
            objects[i]->setWorldTransform(
                btTransform(btQuaternion::getIdentity(), qortest::Bt(s.At(s.bodies[i], step))));
        world.performDiscreteCollisionDetection();
        unsigned touching = 0;
        // A manifold can exist for a pair whose bounds overlap without touching, so only those
        // holding a contact point count, once each however many points they have.
        for (int i = 0; i < dispatcher.getNumManifolds(); ++i)
            touching += dispatcher.getManifoldByIndexInternal(i)->getNumContacts() > 0;
        return touching;
    }
};

void BM_WorldStep_Bullet(benchmark::State& state)
{
    TBulletScene b;
    int step = 0;
    unsigned touching = 0;
    for (auto _ : state) touching += b.Step(step++);
    BenchRequire(touching > 0, "Bullet's bodies touch the ground");
}
BENCHMARK(BM_WorldStep_Bullet)->Unit(benchmark::kMillisecond);

void BM_GroundQueries_Bullet(benchmark::State& state)
{
    TBulletScene b;
    const TScene& s = Scene();
    unsigned hits = 0;
    for (auto _ : state)
        for (const V3& q : s.queries) {
            // The ray drops from z = 5 to z = -5, matching the engine query's 10, and so crosses
            // the full height range of the ground.
            const btVector3 from = qortest::Bt(q), to = qortest::Bt({q.x, q.y, q.z - 10.0f});
            // The callback keeps the closest hit fraction so far; reused for the next ray, it
            // would cut that ray short at the old hit.
            btCollisionWorld::ClosestRayResultCallback cb(from, to);
            b.world.rayTest(from, to, cb);
            hits += cb.hasHit();
        }
    BenchRequire(hits > 0, "Bullet's rays find the ground");
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_GroundQueries_Bullet);

void BM_SphereTOI_Bullet(benchmark::State& state)
{
    const TImpacts& im = Impacts();
    btSphereShape a(0.5f), b(0.5f);
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver epa;
    // Serves as both start and end transform of the second sphere, which therefore stays at the
    // origin as in the engine's benchmark.
    const btTransform still(btQuaternion::getIdentity(), btVector3(0, 0, 0));
    unsigned hits = 0;
    for (auto _ : state)
        for (unsigned i = 0; i < kImpacts; ++i) {
            btContinuousConvexCollision cast(&a, &b, &simplex, &epa);
            btConvexCast::CastResult result;
            hits += cast.calcTimeOfImpact(btTransform(btQuaternion::getIdentity(), qortest::Bt(im.fromA[i])),
                                          btTransform(btQuaternion::getIdentity(), qortest::Bt(im.toA[i])), still,
                                          still, result);
        }
    BenchRequire(hits > 0, "Bullet's spheres meet");
    state.SetItemsProcessed(state.iterations() * kImpacts);
}
BENCHMARK(BM_SphereTOI_Bullet);

#endif

} // namespace

// Stays outside the unnamed namespace because it defines main, which must be a global function.
BENCHMARK_MAIN();
