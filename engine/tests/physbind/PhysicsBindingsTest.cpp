// A scene object bound to physics: a group loaded from the object's
// resource, entities bound to frames by the names of "phy2gfx_bindings",
// and poses copied each render update, each way by its list.
#include <gtest/gtest.h>

#include <string>

#include "CpsCook.h"
#include "ObjectFixture.h"
#include "gfx/api/CHierarchyNode.h"
#include "gfx/api/CScnFrame.h"
#include "phy/world/Physics.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"

namespace {

using namespace qortest;
using qor::gfx::CPhysicsBindings;

// Crate appends this to each descriptor. As a plain pointer to a literal it is set before any
// dynamic initialisation, so kScene can call Crate while it is being built.
const char* const kCOP = ".collision_class 0xFFFFFFFF .collision_filter 0xFFFFFFFF .intersection_class 0xFFFFFFFF "
                         ".intersection_filter 0xFFFFFFFF .intersection_response 0 ";

// Gives the text of a unit box of mass 1 whose centre starts at height z, written by to_string as,
// for example, 5.000000.
std::string Crate(float z)
{
    return std::string("{ .pos < 0. 0. ") + std::to_string(z) +
           " > .rot < 0. 0. 0. 1. > .can_freeze 0 .requires_ccd 0 .mass 1. .shape { .box { .half_sizes < 0.5 0.5 "
           "0.5 > .posquat_s2p < 0. 0. 0. 0. 0. 0. 1. > } } " +
           kCOP + "}";
}

// Two rigid bodies, at heights 5 and 9, and three binding names. The tests below therefore expect
// Load to return at least 2 but Bind to return 1.
const std::string kScene = "{ .Scene { .Childs { .crate { .phy { .phyRigid_Descriptor " + Crate(5.0f) +
                           " } } .lost { .phy { .phyRigid_Descriptor " + Crate(9.0f) +
                           " } } } .phy2gfx_bindings { .crate 0 .lost 0 .nothing 0 } } }";

class PhysicsBindings : public CObjectTest {
protected:
    // The base class may skip or fail. Returning early then leaves mStarted false and mPhyWorld
    // unset, the two states TearDown checks before it undoes anything.
    void SetUp() override
    {
        CObjectTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        mStarted = mPhysics.Init(reinterpret_cast<qor::res::CResManager*>(0x1000));
        mPhyWorld = mPhysics.CreateUniverse(qor::phyUniverse::TParams{});
        ASSERT_TRUE(mPhyWorld.IsOk());
    }
    // Undoes SetUp in reverse: the universe goes before the physics that created it, and the base
    // class comes last.
    void TearDown() override
    {
        if (mPhyWorld.IsOk()) mPhyWorld.Destroy();
        if (mStarted) EXPECT_TRUE(mPhysics.Shutdown());
        CObjectTest::TearDown();
    }
    // Reads the height of the frame, not of the body, so it shows what the copy from physics has
    // written. The found frame is not checked, so the object must have a child named crate.
    float CrateZ(qor::gfxScnObj& obj) const
    {
        qor::gfx::CScnFrame* f = obj.Get()->FindChild(qor::gfx::THStr("crate"), true);
        f->GetNode()->ClearGlobalDirty();
        return f->GetNode()->GetGlobal().mPos.z;
    }

    qor::phy::CPhysics mPhysics;
    bool mStarted = false;
    qor::phyUniverse mPhyWorld;
};

TEST_F(PhysicsBindings, RigidBoundByNameDrivesItsFrame)
{
    // Only crate has a frame here, which leaves the scene's second body without a partner.
    qor::gfxScnObj obj = Object("{ .Type 'Object' .Childs { .crate { } } }");
    ASSERT_TRUE(obj.IsOk());
    qor::gfxPhysics physics = obj.GetPhysics();
    ASSERT_TRUE(physics.IsOk());
    physics.SetUniverse(mPhyWorld, false);
    const qor::res::CResRef doc = Doc(kScene);
    EXPECT_GE(physics.Load(doc, 0xF), 2);
    // Only rigid bodies are named: binding geoms makes nothing; "lost" has
    // no frame and "nothing" no entity.
    EXPECT_EQ(physics.Bind(CPhysicsBindings::eBindGeoms | CPhysicsBindings::eBindP2G), 0);
    EXPECT_EQ(physics.Bind(CPhysicsBindings::eBindRigids | CPhysicsBindings::eBindP2G), 1);
    physics.SetAutoUpdatePhysics(true);

    obj.Get()->UpdateForRender(0, 0); // no elapsed time: nothing moves
    // The body already stands at height 5, so a 0 here shows that its pose was not copied either.
    EXPECT_FLOAT_EQ(CrateZ(obj), 0.0f);
    // Times are in milliseconds. Under ordinary gravity a quarter of a second of free fall is
    // about 0.31, which puts the crate near 4.69, inside the bounds below.
    obj.Get()->UpdateForRender(250, 0);
    const float fallen = CrateZ(obj);
    EXPECT_LT(fallen, 5.0f);
    EXPECT_GT(fallen, 4.0f);

    // Stopped: neither the step nor the copies run.
    physics.SetRunning(false);
    obj.Get()->UpdateForRender(250, 0);
    // The crate was still falling, so an unchanged height needs the update to have left it alone.
    EXPECT_FLOAT_EQ(CrateZ(obj), fallen);
}

TEST_F(PhysicsBindings, FrameDrivesItsRigidAndSyncVisitsTheG2PList)
{
    qor::gfxScnObj obj = Object("{ .Type 'Object' .Childs { .crate { } } }");
    ASSERT_TRUE(obj.IsOk());
    qor::gfxPhysics physics = obj.GetPhysics();
    physics.SetUniverse(mPhyWorld, false);
    ASSERT_GE(physics.Load(Doc(kScene), 0xF), 2);
    ASSERT_EQ(physics.Bind(CPhysicsBindings::eBindRigids | CPhysicsBindings::eBindG2P), 1);
    // Bind returned 1, so index 0 is the only binding.
    const qor::phyEntity e = physics.Get()->GetBinding(0)->GetEntity();
    ASSERT_TRUE(e.IsOk());
    // The cast from the general entity block is unchecked. It holds because the bindings were made
    // with eBindRigids alone.
    qor::phyRigid crate(static_cast<qor::phy::GWeakObj<qor::phy::CRigid>*>(e.GetBlock()));
    // The frame stands at the object's origin: the body is teleported there.
    physics.SetRunning(false);
    // No render update runs in this test, so this call is the only thing that can have carried the
    // frame's pose over. The body was loaded at height 5, and reading 0 afterwards proves the
    // copy.
    physics.Sync();
    EXPECT_NEAR(crate.GetPQ().p.z, 0.0f, 1e-6f);
}

TEST_F(PhysicsBindings, SecondLoadDestroysTheGroupItReplaces)
{
    qor::gfxScnObj obj = Object("{ .Type 'Object' .Childs { .crate { } } }");
    qor::gfxPhysics physics = obj.GetPhysics();
    physics.SetUniverse(mPhyWorld, false);
    const qor::res::CResRef doc = Doc(kScene);
    ASSERT_GE(physics.Load(doc, 0xF), 2);
    // This handle does not keep the group alive: IsOk turns false once the group is destroyed,
    // which is how the test sees the replacement.
    qor::phyGroup first = physics.GetPhyGroup();
    ASSERT_TRUE(first.IsOk());
    ASSERT_GE(physics.Load(doc, 0xF), 2);
    EXPECT_FALSE(first.IsOk());
    EXPECT_TRUE(physics.GetPhyGroup().IsOk());
    // Without a "Scene" the group stays.
    EXPECT_EQ(physics.Load(Doc("{ .Other 1 }"), 0xF), 0);
    EXPECT_TRUE(physics.GetPhyGroup().IsOk());
    // The bindings take their group with them.
    qor::phyGroup last = physics.GetPhyGroup();
    // The test gives up its own handle before the object destroys its bindings, and only last
    // remains to watch the group.
    physics.Reset();
    obj.DestroyPhysics();
    EXPECT_FALSE(last.IsOk());
}

TEST_F(PhysicsBindings, RopeHangsFromAMovingRootAndDrivesTheBones)
{
    namespace cook = qor::tools::phycook;
    using HStrNS = qor::res::EditRes::HStrNS;
    // Four particles over a length of 1.5: the last one should hang 1.5 below the root, which is
    // the -1.5 checked for rope_03.
    cook::TRopeOptions options;
    options.mParticles = 4;
    options.mLength = 1.5f;
    const cook::TCPSLayout layout = cook::MakeRope(options);
    qor::res::EditRes edit;
    // Builds the same nesting that kScene has as text, Scene, Childs, name, phy, descriptor, so
    // that the cooked layout can be written straight into the innermost dictionary.
    qor::res::EditResRef scene = edit.GetRoot().AddPair(HStrNS("Scene"), qor::res::Dict()).mVal;
    qor::res::EditResRef rope =
        scene.AddPair(HStrNS("Childs"), qor::res::Dict()).mVal.AddPair(HStrNS("rope"), qor::res::Dict()).mVal;
    qor::res::EditResRef desc =
        rope.AddPair(HStrNS("phy"), qor::res::Dict()).mVal.AddPair(HStrNS("phyCPS_Descriptor"), qor::res::Dict()).mVal;
    ASSERT_TRUE(cook::WriteCPSDict(layout, desc));
    ASSERT_TRUE(scene.AddPair(HStrNS("phy2gfx_bindings"), qor::res::Dict()).mVal.AddPair(HStrNS("rope"), 0));
    // Declared before the object, so it is destroyed after the bindings that were loaded from it.
    qor::res::CUnmanagedRes doc;
    ASSERT_TRUE(edit.Binarize(doc));

    // One frame per particle, each the child of the one before. A bone's global pose thus includes
    // all those above it, and the checks compare global positions.
    qor::gfxScnObj obj = Object("{ .Type 'Object' .Childs { .rope { .Childs { .rope_00 { .Childs { .rope_01 { .Childs "
                                "{ .rope_02 { .Childs { .rope_03 { } } } } } } } } } } }");
    ASSERT_TRUE(obj.IsOk());
    qor::gfxPhysics physics = obj.GetPhysics();
    physics.SetUniverse(mPhyWorld, false);
    ASSERT_EQ(physics.Load(qor::res::CResRef(qor::res::CResLock(&doc)), 0xF), 1);
    // Both directions go into one binding: the root frame moves the rope, and the rope moves the
    // bones. The count is therefore 1, not 2.
    ASSERT_EQ(physics.Bind(CPhysicsBindings::eBindCPS | CPhysicsBindings::eBindP2G | CPhysicsBindings::eBindG2P), 1);
    physics.SetAutoUpdatePhysics(true);
    auto bone = [&](const char* name) {
        qor::gfx::CHierarchyNode* n = obj.Get()->FindChild(qor::gfx::THStr(name), true)->GetNode();
        n->ClearGlobalDirty();
        return n->GetGlobal().mPos;
    };
    // 128 updates of 16 ms give the rope about two seconds to settle before it is measured.
    for (int i = 0; i < 128; ++i) obj.Get()->UpdateForRender(16, 0);
    EXPECT_NEAR(bone("rope_03").z, -1.5f, 0.15f);
    EXPECT_NEAR(bone("rope_03").x, 0.0f, 0.05f);
    // The object moves 1 along x in a third of a second: the root follows
    // it, the rope trails and then hangs below it again.
    for (int i = 1; i <= 20; ++i) {
        // The object is moved before each update, so that update already sees the new root. Twenty
        // steps of 0.05 add up to 1.0, over 320 ms.
        obj.Get()->GetNode()->SetLocal(qor::gfx::TVec3f{0.05f * static_cast<float>(i), 0, 0}, qor::gfx::kIdentityQuat);
        obj.Get()->UpdateForRender(16, 0);
    }
    EXPECT_NEAR(bone("rope_00").x, 1.0f, 0.02f); // within a step of the root
    // The tip must lag by more than 0.1 here. A rope moved rigidly along with its root would pass
    // the later checks but not this one.
    EXPECT_LT(bone("rope_03").x, 0.9f);
    // Another 384 updates, a little over six seconds, let the swing die down before the rope is
    // measured at its new place.
    for (int i = 0; i < 64 * 6; ++i) obj.Get()->UpdateForRender(16, 0);
    EXPECT_NEAR(bone("rope_03").x, 1.0f, 0.1f);
    EXPECT_NEAR(bone("rope_03").z, -1.5f, 0.15f);
}

} // namespace
