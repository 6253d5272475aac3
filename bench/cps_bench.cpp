// Ropes and cloth against Bullet's soft bodies (Debian libbullet-dev, single
// precision): one step of a 64-particle rope hanging from one pinned end and
// of a 32 x 32 cloth hanging from its pinned top edge, each at 8 constraint
// iterations, against Bullet's soft-body rope and patch stepped once with 8
// position iterations in a soft-body world of its own.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchRequire.h"
#include "CpsCook.h"
#include "phy/systems/CPSHandle.h"
#include "phy/world/Physics.h"
#include "res/CResLock.h"
#include "res/CUnmanagedRes.h"

#ifdef QOR_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#endif

namespace {

namespace cook = qor::tools::phycook;
// Both sides take this count: TEngineSystem writes it to the layout's mCRIter, TBulletWorld::Add
// to the body's piterations. Changing it for one side alone would make the rows incomparable.
constexpr int kIterations = 8;
// Handed to Bullet only; SingleStep on the engine side takes no step length.
constexpr float kStep = 1.0f / 32.0f;

// Members are destroyed in reverse order after the destructor body, so the universe is destroyed
// while the physics module and the cooked resource it was built from still exist.
struct TEngineSystem {
    qor::res::CUnmanagedRes mRes;
    qor::phy::CPhysics mPhysics;
    qor::phyUniverse mWorld;
    qor::phyCPS mCPS;
    // The layout is taken by value because its iteration count and mCDMethod are overwritten
    // before cooking, while Run holds a const one.
    explicit TEngineSystem(cook::TCPSLayout layout)
    {
        layout.mCRIter = kIterations;
        layout.mCDMethod = 0;
        std::string error;
        BenchRequire(cook::CookCPS(layout, mRes, error), "the particle system cooks");
        BenchRequire(mPhysics.Init(reinterpret_cast<qor::res::CResManager*>(0x10)), "the physics module starts");
        mWorld = mPhysics.CreateUniverse(qor::phyUniverse::TParams{});
        const qor::res::CResLock root(&mRes);
        mCPS = mWorld.CreateCPS(root(qor::res::CResLock::HStrNS("phyCPS_Descriptor")));
        BenchRequire(mCPS.IsOk(), "the particle system is made");
    }
    ~TEngineSystem() { mWorld.Destroy(); }
};

// Cooking and creation stay outside the timed loop. The system isn't reset between iterations, so
// each step continues the motion left by the one before.
void Run(benchmark::State& state, const cook::TCPSLayout& layout)
{
    TEngineSystem s(layout);
    for (auto _ : state) {
        s.mCPS.SingleStep();
        benchmark::DoNotOptimize(s.mCPS.GetPos(1));
    }
}

// 64 particles leave 63 gaps, so a length of 6.3 spaces them 0.1 apart.
void BM_Rope64_Engine(benchmark::State& state)
{
    cook::TRopeOptions o;
    o.mParticles = 64;
    o.mLength = 6.3f;
    Run(state, cook::MakeRope(o));
}
BENCHMARK(BM_Rope64_Engine);

void BM_Cloth32_Engine(benchmark::State& state)
{
    cook::TClothOptions o;
    o.mColumns = o.mRows = 32;
    o.mCell = 0.05f;
    Run(state, cook::MakeCloth(o));
}
BENCHMARK(BM_Cloth32_Engine);

#ifdef QOR_HAVE_BULLET

// Declaration order matters: the dispatcher takes the configuration's address, and the world takes
// those of all four members above it.
struct TBulletWorld {
    btSoftBodyRigidBodyCollisionConfiguration mConfig;
    btCollisionDispatcher mDispatcher{&mConfig};
    btDbvtBroadphase mBroadphase;
    btSequentialImpulseConstraintSolver mSolver;
    btSoftRigidDynamicsWorld mWorld{&mDispatcher, &mBroadphase, &mSolver, &mConfig};
    std::unique_ptr<btSoftBody> mBody;

    TBulletWorld()
    {
        mWorld.setGravity(btVector3(0, 0, -9.8f));
        btSoftBodyWorldInfo& info = mWorld.getWorldInfo();
        // Soft bodies read gravity from this info, not from the world's own setting, so both are
        // set.
        info.m_gravity = btVector3(0, 0, -9.8f);
        info.m_sparsesdf.Initialize();
    }
    // Takes ownership of the body. Call it once per world: a second reset would delete a body the
    // world still lists.
    void Add(btSoftBody* body)
    {
        mBody.reset(body);
        body->m_cfg.piterations = kIterations;
        body->m_cfg.kDP = 0.01f;
        body->setTotalMass(1.0f);
        mWorld.addSoftBody(body);
    }
    ~TBulletWorld()
    {
        // The world holds a plain pointer, so the body is taken out before mBody deletes it.
        if (mBody) mWorld.removeSoftBody(mBody.get());
    }
};

void RunBullet(benchmark::State& state, TBulletWorld& w)
{
    for (auto _ : state) {
        // With zero substeps allowed, Bullet advances by the whole kStep in exactly one step
        // instead of accumulating time.
        w.mWorld.stepSimulation(kStep, 0, kStep);
        benchmark::DoNotOptimize(w.mBody->m_nodes[1].m_x);
    }
}

void BM_Rope64_Bullet(benchmark::State& state)
{
    TBulletWorld w;
    // 62 segments between its two ends: 64 nodes, the first one pinned.
    w.Add(btSoftBodyHelpers::CreateRope(w.mWorld.getWorldInfo(), btVector3(0, 0, 0), btVector3(0, 0, -6.3f), 62, 1));
    BenchRequire(w.mBody->m_nodes.size() == 64, "the rope has 64 nodes");
    RunBullet(state, w);
}
BENCHMARK(BM_Rope64_Bullet);

void BM_Cloth32_Bullet(benchmark::State& state)
{
    TBulletWorld w;
    // 32 nodes a side leave 31 gaps of 0.05, a side of 1.55, matching the engine cloth's cell.
    const float side = 31 * 0.05f;
    // Pinned at its two top corners, with diagonal links like the engine's
    // shear set.
    w.Add(btSoftBodyHelpers::CreatePatch(w.mWorld.getWorldInfo(), btVector3(0, 0, 0), btVector3(side, 0, 0),
                                         btVector3(0, 0, -side), btVector3(side, 0, -side), 32, 32, 1 + 2, true));
    BenchRequire(w.mBody->m_nodes.size() == 32 * 32, "the patch has 32 x 32 nodes");
    RunBullet(state, w);
}
BENCHMARK(BM_Cloth32_Bullet);

#endif

} // namespace

BENCHMARK_MAIN();
