// Joint chains against Bullet's point-to-point constraints (Debian
// libbullet-dev, single precision) at the same step and iterations: a
// pendulum and a three-link chain released 5 degrees off the vertical swing
// with the same angles over 2 s, within 2 % of the swing, both solvers
// run to convergence.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bullet_peer.h"
#include "dyn_fixture.h"

namespace {

using namespace qortest;
using qor::phyJoint;
using qor::phyRigid;

constexpr float kSwing = 5.0f * 3.14159265f / 180.0f;
constexpr float kLink = 0.5f;
constexpr float kRadius = 0.05f;
constexpr float kTop = 10.0f;
// Both solvers converged: Bullet solves one row of a joint at a time and
// lags on a chain at a few iterations, where each joint here is solved as
// a block.
constexpr unsigned kIterations = 100;

// Link k's centre when the straight chain hangs kSwing off the vertical.
GVec3<float> Placed(int k)
{
    const float l = kLink * static_cast<float>(k + 1);
    return {l * std::sin(kSwing), 0, kTop - l * std::cos(kSwing)};
}

// The angle of each link from the vertical, from its upper end to its centre.
std::vector<float> Angles(const std::vector<GVec3<float>>& at)
{
    std::vector<float> out;
    GVec3<float> up{0, 0, kTop};
    for (const GVec3<float>& p : at) {
        out.push_back(std::atan2(p.x - up.x, up.z - p.z));
        up = p;
    }
    return out;
}

struct TBulletChain {
    explicit TBulletChain(int links)
        : dispatcher(&config), world(&dispatcher, &broadphase, &solver, &config), sphere(kRadius)
    {
        world.setGravity(btVector3(0, 0, -9.8f));
        world.getSolverInfo().m_numIterations = kIterations;
        btVector3 inertia(0, 0, 0);
        sphere.calculateLocalInertia(1.0f, inertia);
        for (int k = 0; k < links; ++k) {
            const GVec3<float> at = Placed(k);
            btTransform t;
            t.setIdentity();
            t.setOrigin(btVector3(at.x, at.y, at.z));
            states.push_back(std::make_unique<btDefaultMotionState>(t));
            bodies.push_back(std::make_unique<btRigidBody>(1.0f, states.back().get(), &sphere, inertia));
            btRigidBody& b = *bodies.back();
            b.setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(&b);
            const GVec3<float> pivot = k == 0 ? GVec3<float>{0, 0, kTop} : Placed(k - 1);
            const btVector3 inB(pivot.x - at.x, 0, pivot.z - at.z);
            if (k == 0) {
                joints.push_back(std::make_unique<btPoint2PointConstraint>(b, inB));
            } else {
                btRigidBody& a = *bodies[static_cast<std::size_t>(k) - 1];
                joints.push_back(std::make_unique<btPoint2PointConstraint>(a, b, btVector3(0, 0, 0), inB));
            }
            world.addConstraint(joints.back().get(), true);
        }
    }
    ~TBulletChain()
    {
        for (auto& j : joints) world.removeConstraint(j.get());
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    std::vector<GVec3<float>> Positions() const
    {
        std::vector<GVec3<float>> out;
        for (const auto& b : bodies) {
            const btVector3 p = b->getCenterOfMassPosition();
            out.push_back({p.x(), p.y(), p.z()});
        }
        return out;
    }

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    btSphereShape sphere;
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btTypedConstraint>> joints;
};

using JointDifferential = DynWorld;

TEST_F(JointDifferential, PendulumAndThreeLinkChainSwingAsBulletDoes)
{
    for (int links : {1, 3}) {
        SCOPED_TRACE(links);
        qor::phyCRS crs = MakeCRS();
        crs.SetFreezingParams(0.0f, 1000.0f);
        crs.SetSolverIterations(kIterations, 1, 1);
        std::vector<phyRigid> bodies;
        for (int k = 0; k < links; ++k) {
            bodies.push_back(crs.CreateRigidSphere(kRadius, {Placed(k), {0, 0, 0, 1}}, kNoOffset));
            ASSERT_TRUE(bodies.back().SetMass(1.0f));
            const GVec3<float> pivot = k == 0 ? GVec3<float>{0, 0, kTop} : Placed(k - 1);
            const phyJoint j =
                k == 0 ? crs.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, At(pivot.x, 0, pivot.z), bodies[0])
                       : crs.CreateJoint(phyJoint::ePosLock, phyJoint::eRotFree, At(pivot.x, 0, pivot.z), bodies[k - 1],
                                         bodies[k]);
            ASSERT_TRUE(j.IsOk());
        }
        TBulletChain bullet(links);
        float worst = 0.0f;
        for (int i = 0; i < 128; ++i) {
            crs.SingleStep();
            bullet.world.stepSimulation(kStep, 0, kStep);
            std::vector<GVec3<float>> ours;
            for (const phyRigid& b : bodies) ours.push_back(b.GetPQ().p);
            const std::vector<float> a = Angles(ours), b = Angles(bullet.Positions());
            for (std::size_t k = 0; k < a.size(); ++k) worst = std::fmax(worst, std::fabs(a[k] - b[k]));
        }
        EXPECT_LT(worst, 0.02f * kSwing);
    }
}

} // namespace
