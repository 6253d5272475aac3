// The world handle's factories: typed handles, meshes from resources through
// the module's shape manager, the ground list.
#include <gtest/gtest.h>

#include "cooked_mesh.h"
#include "phy/world/CUniverse.h"
#include "phy/world/Physics.h"
#include "res/CRes.h"
#include "res/CResRef.h"

namespace {
namespace world_factory_test {

using namespace qor;
using namespace qor::phy;
namespace cook = qor::tools::phycook;

const GPosQuat<float> kIdentity{{0, 0, 0}, {0, 0, 0, 1}};

// A binary resource held in memory, as a loader leaves one.
struct TBinRes : res::CBinRes {
    bool Collect() override { return true; }
    bool Register() override { return true; }
    bool Save() override { return true; }
};

TEST(WorldFactory, MakesTypedGeomsAndMeshesFromResources)
{
    CPhysics physics;
    ASSERT_TRUE(physics.Init(reinterpret_cast<res::CResManager*>(0x1000)));
    {
        qortest::TCookedMesh grid(cook::MakeGrid(2, 2, 1.0f));
        qortest::TCookedMesh box(cook::MakeBox({1, 1, 1}));
        // The factories take binary resources, as loaded documents are.
        TBinRes gridRes, boxRes;
        ASSERT_TRUE(gridRes.Parse(grid.mRes, {}));
        ASSERT_TRUE(boxRes.Parse(box.mRes, {}));

        const phyUniverse world = physics.CreateUniverse(phyUniverse::TParams{});
        ASSERT_TRUE(world.IsOk());
        EXPECT_FLOAT_EQ(world.CreateGeomSphere(0.5f, kIdentity, kIdentity, 0).GetRadius(), 0.5f);
        EXPECT_FLOAT_EQ(world.CreateGeomCapsule(0.5f, 2, kIdentity, kIdentity, 0).GetHeight(), 2.0f);
        EXPECT_FLOAT_EQ(world.CreateGeomBox({1, 2, 3}, kIdentity, kIdentity, 0).GetHalfSizes().z, 3.0f);
        EXPECT_TRUE(world.CreateGeomPlane({0, 0, 0}, {0, 0, 1}, false).IsOk());

        EXPECT_EQ(world.GetNumGeomGround(), 0u);
        const phyGeomGroundTriMesh ground = world.CreateGeomGroundTriMesh(res::CResRef(&gridRes));
        ASSERT_TRUE(ground.IsOk());
        EXPECT_EQ(ground.GetNumFaces(), 8u);
        EXPECT_TRUE(ground.IsStatic() && ground.IsBoundary());
        ASSERT_EQ(world.GetNumGeomGround(), 1u);
        EXPECT_EQ(world.GetGeomGround(0).Get(), ground.Get());
        EXPECT_FALSE(world.GetGeomGround(1).IsOk());

        const phyGeomConvexTriMesh hull =
            world.CreateGeomConvexTriMesh(res::CResRef(&boxRes), {{5, 0, 0}, {0, 0, 0, 1}}, kIdentity, 0);
        ASSERT_TRUE(hull.IsOk());
        EXPECT_EQ(hull.GetPQ().p.x, 5.0f);
        const unsigned shapes = physics.GetShapeManager().GetNumShapes();
        EXPECT_EQ(shapes, 2u);

        // Neither an empty reference nor an unknown id makes a geom, and a
        // refused resource leaves no shape registered.
        EXPECT_FALSE(world.CreateGeomGroundTriMesh(res::CResRef()).IsOk());
        EXPECT_FALSE(world.CreateGeomConvexTriMesh(res::CResRef(), kIdentity, kIdentity, 0).IsOk());
        EXPECT_FALSE(world.CreateGeomGroundTriMesh(TShapeId{12345}).IsOk());
        EXPECT_EQ(world.GetNumGeomGround(), 1u);
        EXPECT_EQ(physics.GetShapeManager().GetNumShapes(), shapes);

        unsigned count = 0;
        for (phyGeom g = world.GetFirstGeom(); g.IsOk(); g = g.Next()) ++count;
        EXPECT_EQ(count, 6u);
        world.Optimize(0.5f, 0);
        world.UpdateStep(1.0f / 60);
        // An expired world answers empty handles.
        EXPECT_FALSE(phyUniverse().CreateGeomSphere(1, kIdentity, kIdentity, 0).IsOk());
        EXPECT_FALSE(phyUniverse().GetFirstGeom().IsOk());
        EXPECT_TRUE(physics.Shutdown()); // ends the world while the resources live
    }
}

} // namespace world_factory_test
} // namespace
