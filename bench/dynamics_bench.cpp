// The rigid system against Bullet's discrete dynamics world with its
// sequential-impulse solver (Debian libbullet-dev, single precision): time
// per step at a 1/64 s step and 10 velocity iterations (one pass over each
// contact per iteration on both sides) for a three-box
// stack, a 100-box pyramid and 1,000 spheres on a plane, bodies never put to
// sleep so every step solves the whole scene. Each row also reports how far
// the bodies drifted from where they were placed (millimetres, largest).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchRequire.h"
#include "phy/CRS.h"
#include "phy/PhyAPI.h"

#ifdef QOR_HAVE_BULLET
#include <btBulletDynamicsCommon.h>
#endif

using namespace qor;

namespace {

constexpr float kStep = 1.0f / 64.0f;

struct TPlaced {
    bool sphere;
    GVec3<float> at;
};

// Boxes of side 1 and spheres of radius 0.25, resting where placed.
std::vector<TPlaced> Layout(int scene)
{
    std::vector<TPlaced> out;
    if (scene == 0) {
        for (int i = 0; i < 3; ++i)
            out.push_back({false, {0, 0, 0.5f + i}});
    } else if (scene == 1) {
        for (int row = 0, n = 14; out.size() < 100; ++row, --n)
            for (int i = 0; i < n && out.size() < 100; ++i)
                out.push_back({false, {1.02f * (i - 0.5f * (n - 1)), 0, 0.5f + row}});
    } else {
        for (int i = 0; i < 1000; ++i)
            out.push_back({true, {0.6f * (i % 32) - 9.3f, 0.6f * (i / 32) - 9.3f, 0.25f}});
    }
    return out;
}

float DriftMm(const std::vector<TPlaced>& placed, const std::vector<GVec3<float>>& now)
{
    float worst = 0.0f;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const float dx = now[i].x - placed[i].at.x, dy = now[i].y - placed[i].at.y, dz = now[i].z - placed[i].at.z;
        worst = std::fmax(worst, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return 1000.0f * worst;
}

void BM_Engine(benchmark::State& state)
{
    static const bool started = phyAPI::Init(reinterpret_cast<res::CResManager*>(0x1000));
    BenchRequire(started, "physics module starts");
    const std::vector<TPlaced> placed = Layout(static_cast<int>(state.range(0)));
    phyUniverse world = phyAPI::CreateUniverse({});
    world.CreateGeomBox({60, 60, 0.5f}, {{0, 0, -0.5f}, {0, 0, 0, 1}}, {{0, 0, 0}, {0, 0, 0, 1}}, phy::CGeom::eStatic);
    phy::TCRSParams p;
    p.mRigidCapacity = static_cast<std::uint32_t>(placed.size());
    p.mPairCapacity = 8 * p.mRigidCapacity;
    p.mBroadPhase = 2;
    phyCRS crs = world.CreateCRS(p);
    BenchRequire(crs.IsOk(), "rigid system made");
    crs.Get()->mFreezing = false;
    // As many passes over each contact as Bullet makes: 10 iterations, each
    // solving a contact once.
    crs.SetSolverIterations(10, 1, 1);
    std::vector<phyRigid> bodies;
    const GPosQuat<float> none{{0, 0, 0}, {0, 0, 0, 1}};
    for (const TPlaced& b : placed)
        bodies.push_back(b.sphere ? crs.CreateRigidSphere(0.25f, {b.at, {0, 0, 0, 1}}, none)
                                  : crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, {b.at, {0, 0, 0, 1}}, none));
    for (auto _ : state)
        world.UpdateStep(kStep);
    std::vector<GVec3<float>> now;
    for (const phyRigid& b : bodies)
        now.push_back(b.GetPQ().p);
    state.counters["drift_mm"] = DriftMm(placed, now);
    world.Destroy();
}
BENCHMARK(BM_Engine)->Arg(0)->Arg(1)->Arg(2)->Name("BM_Dynamics_Engine");

#ifdef QOR_HAVE_BULLET
void BM_Bullet(benchmark::State& state)
{
    const std::vector<TPlaced> placed = Layout(static_cast<int>(state.range(0)));
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, -9.8f));
    world.getSolverInfo().m_numIterations = 10;
    btBoxShape floorShape(btVector3(60, 60, 0.5f));
    btBoxShape cube(btVector3(0.5f, 0.5f, 0.5f));
    btSphereShape sphere(0.25f);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    auto add = [&](btCollisionShape* shape, float mass, const btVector3& at) {
        btTransform t;
        t.setIdentity();
        t.setOrigin(at);
        states.push_back(std::make_unique<btDefaultMotionState>(t));
        btVector3 inertia(0, 0, 0);
        if (mass > 0)
            shape->calculateLocalInertia(mass, inertia);
        bodies.push_back(std::make_unique<btRigidBody>(mass, states.back().get(), shape, inertia));
        bodies.back()->setFriction(0.75f);
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
    };
    add(&floorShape, 0.0f, btVector3(0, 0, -0.5f));
    for (const TPlaced& b : placed)
        add(b.sphere ? static_cast<btCollisionShape*>(&sphere) : &cube, b.sphere ? 0.0654f : 1.0f,
            btVector3(b.at.x, b.at.y, b.at.z));
    for (auto _ : state)
        world.stepSimulation(kStep, 0, kStep);
    std::vector<GVec3<float>> now;
    for (std::size_t i = 1; i < bodies.size(); ++i) {
        const btVector3 q = bodies[i]->getCenterOfMassPosition();
        now.push_back({q.x(), q.y(), q.z()});
    }
    state.counters["drift_mm"] = DriftMm(placed, now);
    for (auto& b : bodies)
        world.removeRigidBody(b.get());
}
BENCHMARK(BM_Bullet)->Arg(0)->Arg(1)->Arg(2)->Name("BM_Dynamics_Bullet");
#endif

} // namespace

BENCHMARK_MAIN();
