// Whole scenes against Bullet's discrete dynamics world with its
// sequential-impulse solver (Debian libbullet-dev, single precision) at the
// same step and iterations. The solvers differ, so the scenes are compared
// by what they come to, not step by step: free-fall positions, the bounce
// height ratio, the sliding distance and resting heights.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bullet_peer.h"
#include "dyn_fixture.h"

namespace {

using namespace qortest;
using qor::phyCRS;
using qor::phyRigid;

// A Bullet world with a static box floor whose top is at z = 0.
struct TBulletWorld {
    // The floor's restitution and friction are 1: Bullet multiplies the two
    // bodies' values, so each scene's body carries the coefficient itself.
    TBulletWorld()
        : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config), floorShape(btVector3(50, 50, 0.5f))
    {
        world.setGravity(btVector3(0, 0, -9.8f));
        world.getSolverInfo().m_numIterations = 10;
        btTransform t;
        t.setIdentity();
        t.setOrigin(btVector3(0, 0, -0.5f));
        floorState = std::make_unique<btDefaultMotionState>(t);
        floor = std::make_unique<btRigidBody>(0.0f, floorState.get(), &floorShape);
        floor->setRestitution(1.0f);
        floor->setFriction(1.0f);
        world.addRigidBody(floor.get());
    }
    ~TBulletWorld()
    {
        for (auto& b : bodies) world.removeRigidBody(b.get());
        world.removeRigidBody(floor.get());
    }
    btRigidBody* Add(btCollisionShape* shape, float mass, const btVector3& at, float restitution, float friction)
    {
        btTransform t;
        t.setIdentity();
        t.setOrigin(at);
        states.push_back(std::make_unique<btDefaultMotionState>(t));
        btVector3 inertia(0, 0, 0);
        shape->calculateLocalInertia(mass, inertia);
        bodies.push_back(std::make_unique<btRigidBody>(mass, states.back().get(), shape, inertia));
        btRigidBody* b = bodies.back().get();
        b->setRestitution(restitution);
        b->setFriction(friction);
        b->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(b);
        return b;
    }
    void Step() { world.stepSimulation(kStep, 0, kStep); }

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btBoxShape floorShape;
    std::unique_ptr<btDefaultMotionState> floorState;
    std::unique_ptr<btRigidBody> floor;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

using Differential = DynWorld;

TEST_F(Differential, FreeFallPositionsAgree)
{
    phyCRS crs = MakeCRS();
    phyRigid ball = crs.CreateRigidSphere(0.25f, At(0, 0, 20), kNoOffset);
    TBulletWorld bt;
    btSphereShape sphere(0.25f);
    btRigidBody* b = bt.Add(&sphere, 1.0f, btVector3(0, 0, 20), 0, 0);
    // One step's time waits in the accumulator: each update below runs one
    // step, as each of the peer's does.
    crs.UpdateStep(kStep);
    for (int i = 1; i <= 96; ++i) {
        world.UpdateStep(kStep);
        bt.Step();
        if (i % 32 == 0) {
            const float ours = 20.0f - ball.GetPQ().p.z;
            const float theirs = 20.0f - b->getCenterOfMassPosition().z();
            EXPECT_NEAR(ours, theirs, 0.05f * theirs) << "step " << i;
        }
    }
}

// Peak height after the first bounce over the drop height.
template <class FZ, class FV, class FStep> float BounceRatio(float h, FZ z, FV vz, FStep step)
{
    bool touched = false, rising = false;
    float peak = 0.0f;
    for (int i = 0; i < 64 * 4; ++i) {
        step();
        if (z() < 0.01f) touched = true;
        if (touched && vz() > 0.0f) rising = true;
        if (rising) {
            peak = std::fmax(peak, z());
            if (vz() < 0.0f) break;
        }
    }
    return peak / h;
}

TEST_F(Differential, BounceHeightRatiosAgree)
{
    const float e = 0.6f, h = 2.0f, r = 0.25f;
    SetMaterial(e, 0.5f, 0.5f);
    phyCRS crs = MakeCRS();
    phyRigid ball = crs.CreateRigidSphere(r, At(0, 0, r + h), kNoOffset);
    const float ours = BounceRatio(
        h, [&] { return ball.GetPQ().p.z - r; }, [&] { return ball.GetVel().z; }, [&] { world.UpdateStep(kStep); });

    TBulletWorld bt;
    btSphereShape sphere(r);
    btRigidBody* b = bt.Add(&sphere, 1.0f, btVector3(0, 0, r + h), e, 0.5f);
    const float theirs = BounceRatio(
        h, [&] { return b->getCenterOfMassPosition().z() - r; }, [&] { return b->getLinearVelocity().z(); },
        [&] { bt.Step(); });
    EXPECT_NEAR(ours, theirs, 0.05f * theirs + 0.02f) << "ours " << ours << " theirs " << theirs;
}

TEST_F(Differential, SlidingDistancesAndRestingHeightsAgree)
{
    const float mu = 0.4f, v = 4.0f;
    SetMaterial(0.0f, mu, mu);
    phyCRS crs = MakeCRS();
    phyRigid box = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(0, 0, 0.5f), kNoOffset);
    phyRigid rest = crs.CreateRigidBox({0.5f, 0.5f, 0.5f}, At(5, 5, 0.6f), kNoOffset);
    RunWorld(0.25f);
    box.SetVel({v, 0, 0});
    RunWorld(3.0f);

    TBulletWorld bt;
    btBoxShape cube(btVector3(0.5f, 0.5f, 0.5f));
    btRigidBody* b = bt.Add(&cube, 1.0f, btVector3(0, 0, 0.5f), 0.0f, mu);
    btRigidBody* br = bt.Add(&cube, 1.0f, btVector3(5, 5, 0.6f), 0.0f, mu);
    for (int i = 0; i < 16; ++i) bt.Step();
    b->setLinearVelocity(btVector3(v, 0, 0));
    for (int i = 0; i < 64 * 3; ++i) bt.Step();

    const float theirs = b->getCenterOfMassPosition().x();
    EXPECT_NEAR(box.GetPQ().p.x, theirs, 0.05f * theirs) << "ours " << box.GetPQ().p.x;
    EXPECT_NEAR(rest.GetPQ().p.z, br->getCenterOfMassPosition().z(), 0.05f * 0.5f);
    EXPECT_NEAR(box.GetPQ().p.z, b->getCenterOfMassPosition().z(), 0.05f * 0.5f);
}

} // namespace
