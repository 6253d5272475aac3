// The rigid system against Bullet's discrete dynamics world with its
// sequential-impulse solver (Debian libbullet-dev, single precision): time
// per step at a 1/64 s step and 10 velocity iterations (one pass over each
// contact per iteration on both sides) for a three-box
// stack, a 100-box pyramid and 1,000 spheres on a plane, bodies never put to
// sleep so every step solves the whole scene. Each row also reports how far
// the bodies drifted from where they were placed (millimetres, largest).
// The chain rows swing 20 spheres joined end to end from a fixed point, by
// ball joints against point-to-point constraints and by hinges against
// hinge constraints, at the same iterations; they report how far the links
// drifted apart (millimetres, largest gap at a joint).
// The resting rows drop 1,000 unit boxes onto a plane, side by side (a
// 40 x 25 grid 0.1 apart) or as 100 stacks of 10, and time 600 steps at
// 60 Hz and 10 iterations, never sleeping, as a whole: each box-plane and
// box-box pair one contact of up to four points on both sides. The engine's
// rows are shown with each of its four broad phases; the stacks' rows
// report how many stacks still stand at the end (counter "standing").
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchRequire.h"
#include "phy/systems/CRS.h"
#include "phy/world/Physics.h"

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
        for (int i = 0; i < 3; ++i) out.push_back({false, {0, 0, 0.5f + i}});
    } else if (scene == 1) {
        for (int row = 0, n = 14; out.size() < 100; ++row, --n)
            for (int i = 0; i < n && out.size() < 100; ++i)
                out.push_back({false, {1.02f * (i - 0.5f * (n - 1)), 0, 0.5f + row}});
    } else {
        for (int i = 0; i < 1000; ++i) out.push_back({true, {0.6f * (i % 32) - 9.3f, 0.6f * (i / 32) - 9.3f, 0.25f}});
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
    phy::CPhysics physics;
    BenchRequire(physics.Init(reinterpret_cast<res::CResManager*>(0x1000)), "physics module starts");
    const std::vector<TPlaced> placed = Layout(static_cast<int>(state.range(0)));
    phyUniverse world = physics.CreateUniverse({});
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
    for (auto _ : state) world.UpdateStep(kStep);
    std::vector<GVec3<float>> now;
    for (const phyRigid& b : bodies) now.push_back(b.GetPQ().p);
    state.counters["drift_mm"] = DriftMm(placed, now);
    world.Destroy();
}
BENCHMARK(BM_Engine)->Arg(0)->Arg(1)->Arg(2)->Name("BM_Dynamics_Engine");

// The resting scenes: 1,000 boxes of side 1 placed 5 cm above where they
// rest, side by side (layout 0) or as 100 stacks of 10 (layout 1).
constexpr int kRestSteps = 600;
constexpr float kRestStep = 1.0f / 60.0f;
constexpr int kStacks = 100, kStackHeight = 10;

std::vector<GVec3<float>> RestLayout(int layout)
{
    std::vector<GVec3<float>> out;
    if (layout == 0) {
        for (int i = 0; i < 1000; ++i)
            out.push_back(
                {1.1f * static_cast<float>(i % 40) - 21.45f, 1.1f * static_cast<float>(i / 40) - 13.2f, 0.55f});
    } else {
        for (int s = 0; s < kStacks; ++s)
            for (int k = 0; k < kStackHeight; ++k)
                out.push_back({2.0f * static_cast<float>(s % 10) - 9.0f, 2.0f * static_cast<float>(s / 10) - 9.0f,
                               0.55f + 1.05f * static_cast<float>(k)});
    }
    return out;
}

// A stack stands while its top box is still over its foot, at the height
// ten resting boxes reach.
int StacksStanding(const std::vector<GVec3<float>>& placed, const std::vector<GVec3<float>>& now)
{
    int standing = 0;
    for (int s = 0; s < kStacks; ++s) {
        const auto top = static_cast<std::size_t>(s * kStackHeight + kStackHeight - 1);
        const float dx = now[top].x - placed[top].x, dy = now[top].y - placed[top].y;
        if (dx * dx + dy * dy < 0.25f * 0.25f && now[top].z > kStackHeight - 1.0f) ++standing;
    }
    return standing;
}

void BM_RestingEngine(benchmark::State& state)
{
    phy::CPhysics physics;
    BenchRequire(physics.Init(reinterpret_cast<res::CResManager*>(0x1000)), "physics module starts");
    const int layout = static_cast<int>(state.range(0));
    const std::vector<GVec3<float>> placed = RestLayout(layout);
    std::vector<GVec3<float>> now;
    int contacts = 0, points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        phyUniverse world = physics.CreateUniverse({});
        world.CreateGeomBox({60, 60, 0.5f}, {{0, 0, -0.5f}, {0, 0, 0, 1}}, {{0, 0, 0}, {0, 0, 0, 1}},
                            phy::CGeom::eStatic);
        phy::TCRSParams p;
        p.mRigidCapacity = static_cast<std::uint32_t>(placed.size());
        p.mPairCapacity = 8 * p.mRigidCapacity;
        p.mBroadPhase = static_cast<std::uint32_t>(state.range(1));
        p.mHashExtent = {48, 48, 12};
        p.mHashSize = {1, 1, 1};
        p.mHashFactor = {0.5f, 0.5f, 0.5f};
        p.mFixedStep = kRestStep;
        phyCRS crs = world.CreateCRS(p);
        BenchRequire(crs.IsOk(), "rigid system made");
        crs.Get()->mFreezing = false;
        // One pass over each contact per iteration, as Bullet makes.
        crs.SetSolverIterations(10, 1, 1);
        const GPosQuat<float> none{{0, 0, 0}, {0, 0, 0, 1}};
        std::vector<phyRigid> bodies;
        for (const GVec3<float>& at : placed)
            bodies.push_back(crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, {at, {0, 0, 0, 1}}, none));
        state.ResumeTiming();
        // The first update only fills the accumulator: a remainder of
        // exactly one step is kept for the next.
        for (int i = 0; i <= kRestSteps; ++i) world.UpdateStep(kRestStep);
        state.PauseTiming();
        BenchRequire(std::fabs(crs.Get()->mSimulatedTime - kRestSteps * kRestStep) < 0.5f * kRestStep, "600 steps run");
        now.clear();
        for (const phyRigid& b : bodies) now.push_back(b.GetPQ().p);
        contacts = points = 0;
        for (const phy::CContact* c : crs.Get()->mContacts) {
            contacts += c->GetNumPoints() > 0 ? 1 : 0;
            points += c->GetNumPoints();
        }
        world.Destroy();
        state.ResumeTiming();
    }
    state.counters["contacts"] = contacts;
    state.counters["points"] = points;
    if (layout == 1) state.counters["standing"] = static_cast<double>(StacksStanding(placed, now));
}
BENCHMARK(BM_RestingEngine)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Name("BM_Resting_Engine");

// 20 spheres 0.5 apart along x from a fixed point at height 15, released
// to swing; kind 0 ball joints, kind 1 hinges about y.
constexpr int kLinks = 20;
constexpr float kLinkGap = 0.5f;

GVec3<float> LinkAt(int i) { return {kLinkGap * static_cast<float>(i + 1), 0, 15}; }

void BM_ChainEngine(benchmark::State& state)
{
    phy::CPhysics physics;
    BenchRequire(physics.Init(reinterpret_cast<res::CResManager*>(0x1000)), "physics module starts");
    const bool hinge = state.range(0) == 1;
    phyUniverse world = physics.CreateUniverse({});
    phy::TCRSParams p;
    p.mRigidCapacity = kLinks;
    phyCRS crs = world.CreateCRS(p);
    BenchRequire(crs.IsOk(), "rigid system made");
    crs.Get()->mFreezing = false;
    crs.SetSolverIterations(10, 1, 1);
    const GPosQuat<float> none{{0, 0, 0}, {0, 0, 0, 1}};
    // A hinge's axis is the joint's X: turned onto y.
    const numeric::TQuaternion<float> toY{0, 0, 0.70710678f, 0.70710678f};
    const auto rot = hinge ? phyJoint::eRotLockSwingFreeTwist : phyJoint::eRotFree;
    std::vector<phyRigid> links;
    for (int i = 0; i < kLinks; ++i) {
        links.push_back(crs.CreateRigidSphere(0.2f, {LinkAt(i), {0, 0, 0, 1}}, none));
        const GVec3<float> at{LinkAt(i).x - 0.5f * kLinkGap, 0, 15};
        const phyJoint j = i == 0 ? crs.CreateJoint(phyJoint::ePosLock, rot, {at, toY}, links[0])
                                  : crs.CreateJoint(phyJoint::ePosLock, rot, {at, toY}, links[i - 1], links[i]);
        BenchRequire(j.IsOk(), "joint made");
    }
    for (auto _ : state) world.UpdateStep(kStep);
    float gap = 0.0f;
    for (int i = 1; i < kLinks; ++i) {
        const GVec3<float> a = links[i - 1].GetPQ().p, b = links[i].GetPQ().p;
        const GVec3<float> d{b.x - a.x, b.y - a.y, b.z - a.z};
        gap = std::fmax(gap, std::fabs(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) - kLinkGap));
    }
    state.counters["gap_mm"] = 1000.0f * gap;
    world.Destroy();
}
BENCHMARK(BM_ChainEngine)->Arg(0)->Arg(1)->Name("BM_Chain_Engine");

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
        if (mass > 0) shape->calculateLocalInertia(mass, inertia);
        bodies.push_back(std::make_unique<btRigidBody>(mass, states.back().get(), shape, inertia));
        bodies.back()->setFriction(0.75f);
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
    };
    add(&floorShape, 0.0f, btVector3(0, 0, -0.5f));
    for (const TPlaced& b : placed)
        add(b.sphere ? static_cast<btCollisionShape*>(&sphere) : &cube, b.sphere ? 0.0654f : 1.0f,
            btVector3(b.at.x, b.at.y, b.at.z));
    for (auto _ : state) world.stepSimulation(kStep, 0, kStep);
    std::vector<GVec3<float>> now;
    for (std::size_t i = 1; i < bodies.size(); ++i) {
        const btVector3 q = bodies[i]->getCenterOfMassPosition();
        now.push_back({q.x(), q.y(), q.z()});
    }
    state.counters["drift_mm"] = DriftMm(placed, now);
    for (auto& b : bodies) world.removeRigidBody(b.get());
}
BENCHMARK(BM_Bullet)->Arg(0)->Arg(1)->Arg(2)->Name("BM_Dynamics_Bullet");

void BM_RestingBullet(benchmark::State& state)
{
    const int layout = static_cast<int>(state.range(0));
    const std::vector<GVec3<float>> placed = RestLayout(layout);
    std::vector<GVec3<float>> now;
    btBoxShape floorShape(btVector3(60, 60, 0.5f));
    btBoxShape cube(btVector3(0.5f, 0.5f, 0.5f));
    btVector3 inertia(0, 0, 0);
    cube.calculateLocalInertia(1.0f, inertia);
    int contacts = 0, points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto config = std::make_unique<btDefaultCollisionConfiguration>();
        auto dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        auto broadphase = std::make_unique<btDbvtBroadphase>();
        auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
        auto world =
            std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
        world->setGravity(btVector3(0, 0, -9.8f));
        world->getSolverInfo().m_numIterations = 10;
        std::vector<std::unique_ptr<btDefaultMotionState>> states;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        auto add = [&](btCollisionShape* shape, float mass, const btVector3& at, const btVector3& i) {
            btTransform t;
            t.setIdentity();
            t.setOrigin(at);
            states.push_back(std::make_unique<btDefaultMotionState>(t));
            bodies.push_back(std::make_unique<btRigidBody>(mass, states.back().get(), shape, i));
            bodies.back()->setFriction(0.75f);
            bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            world->addRigidBody(bodies.back().get());
        };
        add(&floorShape, 0.0f, btVector3(0, 0, -0.5f), btVector3(0, 0, 0));
        for (const GVec3<float>& at : placed) add(&cube, 1.0f, btVector3(at.x, at.y, at.z), inertia);
        state.ResumeTiming();
        for (int i = 0; i < kRestSteps; ++i) world->stepSimulation(kRestStep, 0, kRestStep);
        state.PauseTiming();
        now.clear();
        for (std::size_t i = 1; i < bodies.size(); ++i) {
            const btVector3 q = bodies[i]->getCenterOfMassPosition();
            now.push_back({q.x(), q.y(), q.z()});
        }
        contacts = points = 0;
        for (int m = 0; m < dispatcher->getNumManifolds(); ++m) {
            const int n = dispatcher->getManifoldByIndexInternal(m)->getNumContacts();
            contacts += n > 0 ? 1 : 0;
            points += n;
        }
        for (auto& b : bodies) world->removeRigidBody(b.get());
        state.ResumeTiming();
    }
    state.counters["contacts"] = contacts;
    state.counters["points"] = points;
    if (layout == 1) state.counters["standing"] = static_cast<double>(StacksStanding(placed, now));
}
BENCHMARK(BM_RestingBullet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Name("BM_Resting_Bullet");

void BM_ChainBullet(benchmark::State& state)
{
    const bool hinge = state.range(0) == 1;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, 0, -9.8f));
    world.getSolverInfo().m_numIterations = 10;
    btSphereShape sphere(0.2f);
    btVector3 inertia(0, 0, 0);
    sphere.calculateLocalInertia(1.0f, inertia);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> links;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
    const btVector3 half(0.5f * kLinkGap, 0, 0), axis(0, 1, 0);
    for (int i = 0; i < kLinks; ++i) {
        const GVec3<float> at = LinkAt(i);
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(at.x, at.y, at.z));
        states.push_back(std::make_unique<btDefaultMotionState>(t));
        links.push_back(std::make_unique<btRigidBody>(1.0f, states.back().get(), &sphere, inertia));
        links.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(links.back().get());
        btRigidBody& b = *links.back();
        if (i == 0) {
            if (hinge)
                joints.push_back(std::make_unique<btHingeConstraint>(b, -half, axis));
            else
                joints.push_back(std::make_unique<btPoint2PointConstraint>(b, -half));
        } else {
            btRigidBody& a = *links[static_cast<std::size_t>(i) - 1];
            if (hinge)
                joints.push_back(std::make_unique<btHingeConstraint>(a, b, half, -half, axis, axis));
            else
                joints.push_back(std::make_unique<btPoint2PointConstraint>(a, b, half, -half));
        }
        world.addConstraint(joints.back().get(), true);
    }
    for (auto _ : state) world.stepSimulation(kStep, 0, kStep);
    float gap = 0.0f;
    for (int i = 1; i < kLinks; ++i) {
        const float d = (links[i]->getCenterOfMassPosition() - links[i - 1]->getCenterOfMassPosition()).length();
        gap = std::fmax(gap, std::fabs(d - kLinkGap));
    }
    state.counters["gap_mm"] = 1000.0f * gap;
    for (auto& j : joints) world.removeConstraint(j.get());
    for (auto& b : links) world.removeRigidBody(b.get());
}
BENCHMARK(BM_ChainBullet)->Arg(0)->Arg(1)->Name("BM_Chain_Bullet");
#endif

} // namespace

BENCHMARK_MAIN();
