#pragma once
// A started physics module with one world, a static floor whose top is at
// z = 0 and one rigid system at the default step.
#include <gtest/gtest.h>

#include "phy/systems/CRS.h"
#include "phy/world/Physics.h"

namespace qortest {

using qor::GPosQuat;
using qor::GVec3;

inline GPosQuat<float> At(float x, float y, float z) { return {{x, y, z}, {0, 0, 0, 1}}; }
inline const GPosQuat<float> kNoOffset{{0, 0, 0}, {0, 0, 0, 1}};

struct DynWorld : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(physics.Init(reinterpret_cast<qor::res::CResManager*>(0x1000)));
        world = physics.CreateUniverse(qor::phyUniverse::TParams{});
        floor = world.CreateGeomBox({50, 50, 0.5f}, At(0, 0, -0.5f), kNoOffset, qor::phy::CGeom::eStatic);
        SetMaterial(0.0f, 0.5f, 0.5f);
    }
    void TearDown() override
    {
        world.Destroy();
        EXPECT_TRUE(physics.Shutdown());
    }
    // The default material every geom uses.
    void SetMaterial(float restitution, float dynamicFriction, float staticFriction)
    {
        qor::phyMaterial m = physics.GetMaterialManager().GetMaterial(0);
        m.SetRestitutionCoeff(restitution);
        m.SetStaticFrictionCoeff(staticFriction);
        m.SetDynamicFrictionCoeff(dynamicFriction);
    }
    qor::phyCRS MakeCRS(qor::phy::TCRSParams p = {})
    {
        qor::phyCRS crs = world.CreateCRS(p);
        EXPECT_TRUE(crs.IsOk());
        return crs;
    }
    // Steps the world as a game would: its broad phase, then the system.
    void RunWorld(float seconds)
    {
        const int steps = static_cast<int>(seconds * 64.0f + 0.5f);
        for (int i = 0; i < steps; ++i) world.UpdateStep(1.0f / 64.0f);
    }

    qor::phy::CPhysics physics;
    qor::phyUniverse world;
    qor::phyGeomBox floor;
};

} // namespace qortest
