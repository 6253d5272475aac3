// The module entry's start and stop, entity handles over their weak block,
// and the pair rules of the collidable object parameters.
#include <gtest/gtest.h>

#include "phy/base/Entity.h"
#include "phy/helpers/QueryIntersection.h"
#include "phy/shapes/PairwiseTestDispatcher.h"
#include "phy/world/Physics.h"

namespace {
namespace phy_api_test {

using namespace qor;
using namespace qor::phy;

TEST(PhyApi, StartsOnceAndStopsOnce)
{
    auto* m1 = reinterpret_cast<res::CResManager*>(0x1000);
    auto* m2 = reinterpret_cast<res::CResManager*>(0x2000);
    CPhysics physics;
    ASSERT_FALSE(physics.IsOk());
    EXPECT_FALSE(physics.GetShapeManager().IsValid());
    EXPECT_EQ(phyMaterialManager::GetImp(physics.GetMaterialManager()), nullptr);
    EXPECT_FALSE(physics.Shutdown());

    ASSERT_TRUE(physics.Init(m1));
    EXPECT_TRUE(physics.IsOk());
    EXPECT_EQ(physics.GetResManager(), m1);
    CShapeManager* shapes = phyShapeManager::GetImp(physics.GetShapeManager());
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(physics.GetMaterialManager().GetNumMaterials(), 1); // the default material
    EXPECT_NE(physics.GetDispatcher().Lookup(IShape::eSphere, IShape::eBox)->mContactFn, nullptr);
    EXPECT_EQ(CPhysics::CreateInspectorWidget(), nullptr);

    EXPECT_TRUE(physics.Init(m1)); // the same manager: nothing new
    EXPECT_EQ(phyShapeManager::GetImp(physics.GetShapeManager()), shapes);
    EXPECT_FALSE(physics.Init(m2)); // another: refused, the first kept
    EXPECT_EQ(physics.GetResManager(), m1);

    EXPECT_TRUE(physics.Shutdown());
    EXPECT_FALSE(physics.IsOk());
    EXPECT_EQ(physics.GetResManager(), nullptr);
    EXPECT_FALSE(physics.GetShapeManager().IsValid());
    EXPECT_FALSE(physics.Shutdown());

    ASSERT_TRUE(physics.Init(m2)); // starts again with new managers
    EXPECT_EQ(physics.GetResManager(), m2);
    EXPECT_TRUE(physics.GetShapeManager().IsValid());
    EXPECT_TRUE(physics.Shutdown());
}

// Two module objects share nothing: each has its own managers, its own pair
// table (a pair function replaced in one is not called by the other's
// worlds), and lists and ends only its own worlds.
TEST(PhyApi, TwoModulesShareNoState)
{
    CPhysics a, b;
    ASSERT_TRUE(a.Init(reinterpret_cast<res::CResManager*>(0x1000)));
    ASSERT_TRUE(b.Init(reinterpret_cast<res::CResManager*>(0x1000)));
    EXPECT_NE(a.GetShapes(), b.GetShapes());
    EXPECT_NE(a.GetMaterials(), b.GetMaterials());
    ASSERT_GE(a.GetMaterialManager().CreateMaterial(TPhyName("ice")), 0);
    EXPECT_EQ(a.GetMaterialManager().GetNumMaterials(), 2);
    EXPECT_EQ(b.GetMaterialManager().GetNumMaterials(), 1);

    // A sphere pair that counts its calls, in module a only.
    static int sCalls = 0;
    sCalls = 0;
    const CPairwiseTestDispatcher::TEntry counted{
        [](const IShape*, const GMat3x4<float>&, const IShape*, const GMat3x4<float>&, col::TPairCache*) {
            ++sCalls;
            return true;
        },
        [](const IShape*, const GMat3x4<float>&, const IShape*, const GMat3x4<float>&, col::TContactManifold&,
           col::TPairCache*) {
            ++sCalls;
            return false;
        }};
    const CPairwiseTestDispatcher::TEntry stock = *b.GetDispatcher().Lookup(IShape::eSphere, IShape::eSphere);
    a.GetDispatcher().Register(IShape::eSphere, IShape::eSphere, counted);
    EXPECT_EQ(b.GetDispatcher().Lookup(IShape::eSphere, IShape::eSphere)->mOverlapFn, stock.mOverlapFn);
    EXPECT_EQ(b.GetDispatcher().Lookup(IShape::eSphere, IShape::eSphere)->mContactFn, stock.mContactFn);
    EXPECT_EQ(CPairwiseTestDispatcher().Lookup(IShape::eSphere, IShape::eSphere)->mContactFn, stock.mContactFn);

    // Two spheres whose volumes meet but which do not, queried in a world of
    // each module: module a's query reaches the counted function (which says
    // they meet), module b's the stock one (they do not).
    const GPosQuat<float> none{{0, 0, 0}, {0, 0, 0, 1}};
    const phyUniverse worldA = a.CreateUniverse(phyUniverse::TParams{});
    const phyUniverse worldB = b.CreateUniverse(phyUniverse::TParams{});
    for (const phyUniverse* w : {&worldA, &worldB}) {
        ASSERT_TRUE(w->IsOk());
        (void)w->CreateGeomSphere(1.0f, {{0, 0, 0}, {0, 0, 0, 1}}, none, 0);
        (void)w->CreateGeomSphere(1.0f, {{1.3f, 1.3f, 1.3f}, {0, 0, 0, 1}}, none, 0);
    }
    EXPECT_EQ(&worldA.Get()->GetPhysics(), &a);
    EXPECT_EQ(&worldB.Get()->GetPhysics(), &b);
    phyIntersectionReport report;
    const phyQueryIntersectionResults inB(16);
    ASSERT_EQ(worldB.QueryIntersection(inB, 0), 1u);
    EXPECT_FALSE(inB.First(report));
    EXPECT_EQ(sCalls, 0);
    const phyQueryIntersectionResults inA(16);
    ASSERT_EQ(worldA.QueryIntersection(inA, 0), 1u);
    EXPECT_TRUE(inA.First(report));
    EXPECT_EQ(sCalls, 1);

    // Each lists and ends its own worlds only.
    EXPECT_EQ(a.GetWorlds().size(), 1u);
    EXPECT_EQ(b.GetWorlds().size(), 1u);
    EXPECT_EQ(a.GetFirstUniverse().Get(), worldA.Get());
    EXPECT_EQ(b.GetFirstUniverse().Get(), worldB.Get());
    EXPECT_TRUE(a.Shutdown());
    EXPECT_FALSE(worldA.IsOk());
    EXPECT_TRUE(worldB.IsOk());
    EXPECT_EQ(b.GetWorlds().size(), 1u);
    EXPECT_TRUE(b.Shutdown());
    EXPECT_FALSE(worldB.IsOk());
}

// A minimal collidable entity with its own block, as geoms and systems have.
struct TTestEntity : ICollidableEntity {
    explicit TTestEntity(int type) : mType(type), mBlock(vyn::mem::New<GWeakObj<TTestEntity>>())
    {
        mBlock->AddRef(); // the entity's own reference
        mBlock->mObject = this;
        mBlock->mEntity = this;
        mCOP = TCollidableObjectParams::Defaults(mBlock->mUID);
    }
    ~TTestEntity() override
    {
        // Other handles see the entity gone.
        mBlock->Clear();
        mBlock->Release();
    }
    int GetEntityType() const override { return mType; }
    phyEntity GetEntityAPI() override { return phyEntity(mType, mBlock); }
    std::uint32_t GetUID() const override { return mBlock->mUID; }
    bool IsEnabled() const override { return true; }
    const TCollidableObjectParams* GetCOP() const override { return &mCOP; }
    TCollidableObjectParams* GetCOP() override { return &mCOP; }

    int mType;
    GWeakObj<TTestEntity>* mBlock;
    TCollidableObjectParams mCOP;
};

struct TBaseOnly : IEntity {
    int GetEntityType() const override { return eEntityGeom; }
    std::uint32_t GetUID() const override { return 7; }
    bool IsEnabled() const override { return true; }
};

TEST(PhyEntity, HandlesReachTheirEntityUntilItIsDestroyed)
{
    struct TCase {
        int type;
        bool reachable; // GetImp answers the entity
    };
    const TCase cases[] = {{eEntityUniverse, false}, {eEntityCRS, true}, {eEntityCPS, true}, {eEntityGeom, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.type);
        auto* e = vyn::mem::New<TTestEntity>(c.type);
        phyEntity h = e->GetEntityAPI();
        GEntityHandle<TTestEntity> typed(e->mBlock);
        EXPECT_EQ(h.GetType(), c.type);
        EXPECT_TRUE(h.IsOk());
        EXPECT_TRUE(typed.IsOk());
        EXPECT_EQ(IEntity::GetImp(h), c.reachable ? e : nullptr);
        EXPECT_EQ(e->mBlock->GetRefCount(), 3);
        vyn::mem::Delete(e);
        // The block outlives the entity but no longer reaches it.
        EXPECT_FALSE(h.IsOk());
        EXPECT_FALSE(typed.IsOk());
        EXPECT_EQ(typed.Get(), nullptr);
        EXPECT_EQ(IEntity::GetImp(h), nullptr);
    }
    // Rigid bodies and joints ride on their system's block.
    auto* system = vyn::mem::New<TTestEntity>(eEntityCRS);
    TBaseOnly part;
    const phyEntity joint(eEntityJoint, system->mBlock, &part);
    EXPECT_EQ(IEntity::GetImp(joint), &part);
    vyn::mem::Delete(system);
    EXPECT_EQ(IEntity::GetImp(joint), nullptr);

    // The base's own handle is empty.
    EXPECT_EQ(part.GetEntityAPI().GetType(), eEntityNone);
    EXPECT_EQ(IEntity::GetImp(phyEntity()), nullptr);
}

TEST(PhyEntity, ParametersDecideWhichPairsAreTestedAndReported)
{
    TTestEntity a(eEntityGeom), b(eEntityGeom);
    EXPECT_NE(a.GetUID(), b.GetUID());
    EXPECT_EQ(a.GetCOP()->mCollisionGroup, a.GetUID());
    const phyCOP ca(a.GetCOP()), cb(b.GetCOP());
    auto collide = [&] { return TCollidableObjectParams::DefaultCollisionPFCB(&a, nullptr, &b, nullptr); };
    auto query = [&] { return TCollidableObjectParams::DefaultIntersectionPFCB(&a, nullptr, &b, nullptr); };
    auto reports = [&] { return TCollidableObjectParams::WantsContactReport(*a.GetCOP(), *b.GetCOP()); };
    EXPECT_TRUE(collide());
    EXPECT_TRUE(query());
    EXPECT_FALSE(reports()); // report type 0: overlaps only
    EXPECT_TRUE(TCollidableObjectParams::WantsResponse(*a.GetCOP(), *b.GetCOP()));

    // One group stops one family only.
    cb.SetCollisionGroup(ca.GetCollisionGroup());
    EXPECT_FALSE(collide());
    EXPECT_TRUE(query());
    cb.SetCollisionGroup(b.GetUID());
    cb.SetIntersectionGroup(ca.GetIntersectionGroup());
    EXPECT_TRUE(collide());
    EXPECT_FALSE(query());
    cb.SetIntersectionGroup(b.GetUID());

    // Either direction suffices: a's filter 0, but b's filter meets a's class.
    ca.SetCollisionClass(0x2);
    ca.SetCollisionClassFilter(0);
    cb.SetCollisionClass(0x1);
    cb.SetCollisionClassFilter(0x2);
    EXPECT_TRUE(collide());
    cb.SetCollisionClassFilter(0x4);
    EXPECT_FALSE(collide());

    // A report type within its own filter that meets the other's class.
    ca.SetIntersectionClass(0x8);
    cb.SetIntersectionClassReportType(0x8);
    EXPECT_TRUE(reports());
    cb.SetIntersectionClassFilter(0x1); // the type leaves b's filter
    EXPECT_FALSE(reports());
    EXPECT_EQ(cb.GetIntersectionClassReportType(), 0x8u);
}

} // namespace phy_api_test
} // namespace
