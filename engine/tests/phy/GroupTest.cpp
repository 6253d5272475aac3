// Group resources: a text scene with a ground geom, a loose rigid and a
// rigid system loads its entities under their node names, skips damaged
// descriptors, honours the load flags and is destroyed in order.
#include <cstring>
#include <string>

#include "dyn_fixture.h"
#include "group_doc.h"
#include "phy/systems/Group.h"

namespace {
namespace group_test {

using namespace qortest;
using qor::phyEntity;
using qor::phyGroup;
using Name = qor::phyGroup::TName;

std::string Box(float z, const char* massOrDensity = ".mass 2. ", float x = 0.0f)
{
    // massOrDensity is pasted in as raw text, so the caller chooses the field as well as its
    // value. The leading std::string makes + join text, since two literals cannot be added.
    return std::string("{ .pos < ") + std::to_string(x) + " 0. " + std::to_string(z) +
           " > .rot < 0. 0. 0. 1. > .can_freeze 1 .requires_ccd 0 " + massOrDensity +
           " .shape { .box { .half_sizes < 0.5 0.5 0.5 > .posquat_s2p < 0. 0. 0. 0. 0. 0. 1. > } } " + kCOP + "}";
}

std::string Scene()
{
    // Half height 0.5 centred at -0.5 puts the top of the ground at z = 0, so a unit box rests
    // with its centre at 0.5.
    std::string ground = std::string("{ .pos < 0. 0. -0.5 > .rot < 0. 0. 0. 1. > .is_static 1 .is_boundary 0 ") +
                         ".is_disabled 0 .shape { .box { .half_sizes < 20. 20. 0.5 > " +
                         ".posquat_s2p < 0. 0. 0. 0. 0. 0. 1. > } } " + kCOP + "}";
    // The two rigids start in contact, b directly on a, and take their names from .name rather
    // than from a node. The step 0.015625 is 1/64 s.
    std::string crs = std::string("{ .requires_ccd 0 .fixed_dt 0.015625 .vel_iter 10 .vel_subiter 3 .pos_iter 1 ") +
                      ".linear_drag 0. .angular_drag 0. .priority 0 " + kCOP +
                      ".array_rigids [ { .name a .phyRigid_Descriptor " + Box(0.5f) +
                      " } { .name b .phyRigid_Descriptor " + Box(1.5f) + " } ] }";
    // Broken descriptors: a missing rotation, a short position, a mass of 0.
    std::string noRot = std::string("{ .pos < 3. 0. 1. > .can_freeze 1 .requires_ccd 0 .mass 1. ") +
                        ".shape { .sphere { .radius 0.5 .posquat_s2p < 0. 0. 0. 0. 0. 0. 1. > } } " + kCOP + "}";
    // Each broken descriptor is complete apart from its one defect, so a skipped entity can be put
    // down to that defect.
    std::string shortPos =
        std::string("{ .pos < 3. 0. > .rot < 0. 0. 0. 1. > .can_freeze 1 .requires_ccd 0 .mass 1. ") +
        ".shape { .sphere { .radius 0.5 .posquat_s2p < 0. 0. 0. 0. 0. 0. 1. > } } " + kCOP + "}";
    std::string zeroMass =
        std::string("{ .pos < 3. 0. 1. > .rot < 0. 0. 0. 1. > .can_freeze 1 .requires_ccd 0 .mass 0. ") +
        ".shape { .sphere { .radius 0.5 .posquat_s2p < 0. 0. 0. 0. 0. 0. 1. > } } " + kCOP + "}";
    // The root node carries the ground and its children the rest. The crate stands at x = -3,
    // clear of the stack at 0.
    return "{ .Scene { .phy { .phyGeom_Descriptor " + ground + " } .Childs { " + ".stack { .phy { .phyCRS_Descriptor " +
           crs + " } } " + ".crate { .phy { .phyRigid_Descriptor " + Box(0.5f, ".density 3. ", -3.0f) + " } } " +
           ".norot { .phy { .phyRigid_Descriptor " + noRot + " } } " + ".shortpos { .phy { .phyRigid_Descriptor " +
           shortPos + " } } " + ".zeromass { .phy { .phyRigid_Descriptor " + zeroMass + " } } " + "} } }";
}

struct Groups : DynWorld {
    // A void method of its own, because ASSERT macros return from the function they are written
    // in.
    void Parse(const std::string& text) { ASSERT_TRUE(ParseGroupDoc(text, doc)); }
    // The group is built from whatever doc holds at the time, so Parse has to come first.
    phyGroup Make(int flags) { return world.CreateGroup("g", qor::res::CResRef(qor::res::CResLock(&doc)), flags); }
    qor::res::CUnmanagedRes doc;
};

TEST_F(Groups, LoadsEntitiesUnderTheirNamesAndDestroysThemInOrder)
{
    Parse(Scene());
    // 0xF includes each of the flags 1, 2 and 8 that the load flag test tries separately.
    phyGroup g = Make(0xF);
    ASSERT_TRUE(g.IsOk());
    // The crate comes before the stack (last child first), so it finds no
    // system and gets the group's own.
    EXPECT_EQ(g.GetNumEntities(), 6u);
    // The six entities are the ground under the root's name, crate, stack, a, b and the group's
    // internal system.
    EXPECT_EQ(g.FindEntity(Name("Scene")).GetType(), qor::phy::eEntityGeom);
    EXPECT_EQ(g.FindEntity(Name("crate")).GetType(), qor::phy::eEntityRigid);
    EXPECT_EQ(g.FindEntity(Name("stack")).GetType(), qor::phy::eEntityCRS);
    EXPECT_EQ(g.FindEntity(Name("a")).GetType(), qor::phy::eEntityRigid);
    EXPECT_EQ(g.FindEntity(Name("b")).GetType(), qor::phy::eEntityRigid);
    EXPECT_EQ(g.FindEntity(Name(qor::phy::CGroup::kInternalCRSName)).GetType(), qor::phy::eEntityCRS);
    // Looking up a name that was never added gives an entity of type eEntityNone.
    for (const char* broken : {"norot", "shortpos", "zeromass"})
        EXPECT_EQ(g.FindEntity(Name(broken)).GetType(), qor::phy::eEntityNone) << broken;
    EXPECT_EQ(world.Get()->mCRSs.size(), 2u);

    // The cast relies on the type checked above: the name must hold a rigid before its
    // implementation is read as CRigid.
    auto* crate = static_cast<qor::phy::CRigid*>(qor::phy::IEntity::GetImp(g.FindEntity(Name("crate"))));
    EXPECT_FLOAT_EQ(crate->mMass, 3.0f); // density 3 times a unit cube
    auto* b = static_cast<qor::phy::CRigid*>(qor::phy::IEntity::GetImp(g.FindEntity(Name("b"))));
    // b uses the default text of Box, which states the mass outright.
    EXPECT_FLOAT_EQ(b->mMass, 2.0f);
    RunWorld(2.0f);
    // Both bodies started at rest height, so they should hardly move. b stands on a, so the errors
    // of two contacts add up in its height and its tolerance is wider.
    EXPECT_NEAR(crate->mPos.z, 0.5f, 0.02f);
    EXPECT_NEAR(b->mPos.z, 1.5f, 0.03f);

    // Walking visits every entry once.
    Name name;
    phyEntity e;
    unsigned walked = 0;
    // First and Next fill name and e and answer whether there was an entry. Once the walk has
    // ended, Next goes on answering false.
    for (bool more = g.First(name, e); more; more = g.Next(name, e)) ++walked;
    EXPECT_EQ(walked, 6u);
    EXPECT_FALSE(g.Next(name, e));

    // A second handle to the same group, to show that destroying through one invalidates the
    // other.
    phyGroup other = g;
    EXPECT_TRUE(g.Destroy());
    EXPECT_FALSE(other.IsOk());
    EXPECT_TRUE(world.Get()->mCRSs.empty());
    // The ground and the geoms of a, b and the crate must all go with the group.
    EXPECT_EQ(world.Get()->mNumGeoms, 1u); // only the fixture's floor is left
    EXPECT_TRUE(world.Get()->mGroups.empty());
}

TEST_F(Groups, LoadFlagsChooseWhatIsMade)
{
    Parse(Scene());
    // systems counts the group's internal system too. Flags 10 = 2 + 8 make stack, a, b, crate and
    // the internal system, five entities. As 8 alone makes just the stack, flag 2 governs the
    // rigids inside a system as well as loose ones.
    struct Case {
        int flags;
        unsigned entities;
        unsigned systems;
    } cases[] = {
        {1, 1, 0}, // the ground geom only
        {2, 2, 1}, // the crate and the group's own system
        {8, 1, 1}, // the system without its rigids
        {10, 5, 2},
    };
    for (const Case& c : cases) {
        // Each case loads the same document again, and the group is destroyed before the next, so
        // the world's count of systems belongs to this case alone.
        phyGroup g = Make(c.flags);
        ASSERT_TRUE(g.IsOk()) << c.flags;
        EXPECT_EQ(g.GetNumEntities(), c.entities) << c.flags;
        EXPECT_EQ(world.Get()->mCRSs.size(), c.systems) << c.flags;
        EXPECT_TRUE(g.Destroy());
        EXPECT_TRUE(world.Get()->mCRSs.empty()) << c.flags;
    }
}

TEST_F(Groups, ResourcesWithoutASceneMakeNoGroup)
{
    // In turn: no Scene node, a Scene with nothing in it, a root that is an array, and a Scene
    // that is a number.
    for (const char* text : {"{ .Other 1 }", "{ .Scene { } }", "[ 1 2 ]", "{ .Scene 3 }"}) {
        // Starts from a fresh document so that nothing of the previous text remains.
        doc = qor::res::CUnmanagedRes();
        Parse(text);
        EXPECT_FALSE(Make(0xF).IsOk()) << text;
    }
    EXPECT_TRUE(world.Get()->mGroups.empty());
    doc = qor::res::CUnmanagedRes();
    // Having .Childs is enough for a group, even though its only node describes nothing physical.
    // The result is a valid group without entities, unlike the empty Scene above.
    Parse("{ .Scene { .Childs { .x { .y 1 } } } }");
    phyGroup empty = Make(0xF);
    ASSERT_TRUE(empty.IsOk());
    EXPECT_EQ(empty.GetNumEntities(), 0u);
    Name name;
    phyEntity e;
    EXPECT_FALSE(empty.First(name, e));
}

TEST_F(Groups, AddEntityTakesOnlyFreeNamesOfTheSameWorld)
{
    // This scene yields an empty group, so every name is free at the start.
    Parse("{ .Scene { .Childs { .x { .y 1 } } } }");
    phyGroup g = Make(0xF);
    ASSERT_TRUE(g.IsOk());
    qor::phyGeomSphere s = world.CreateGeomSphere(1.0f, At(0, 0, 5), kNoOffset, 0);
    EXPECT_TRUE(g.AddEntity(Name("s"), s.Get()->GetEntityAPI()));
    // The first call took the name s, so the second is refused.
    EXPECT_FALSE(g.AddEntity(Name("s"), s.Get()->GetEntityAPI()));
    // A second world supplies an entity that is valid in itself but belongs elsewhere. Its name is
    // free, so only the world can be the reason for refusal.
    qor::phyUniverse other = physics.CreateUniverse(qor::phyUniverse::TParams{});
    qor::phyGeomSphere far = other.CreateGeomSphere(1.0f, At(0, 0, 5), kNoOffset, 0);
    EXPECT_FALSE(g.AddEntity(Name("far"), far.Get()->GetEntityAPI()));
    // The world itself cannot be a member either, though it is the group's own.
    EXPECT_FALSE(g.AddEntity(Name("w"), phyEntity(qor::phy::eEntityUniverse, world.Get()->mWeak)));
    // Only the first sphere was added; the three refused calls left the count alone.
    EXPECT_EQ(g.GetNumEntities(), 1u);
    other.Destroy();
    // The world destroys the group it still holds.
}

TEST_F(Groups, RigidsTakeOnlyConvexMeshesWhileGeomsTakeBoth)
{
    const std::string cube = MeshBody("cube.txt"), ground = MeshBody("open_ground.txt");
    // Empty mesh text would break the descriptors, and the open mesh would then be refused on a
    // rigid for the wrong reason.
    ASSERT_FALSE(cube.empty());
    ASSERT_FALSE(ground.empty());
    auto rigid = [](const std::string& mesh) {
        return std::string("{ .pos < 5. 0. 3. > .rot < 0. 0. 0. 1. > .can_freeze 1 .requires_ccd 0 .mass 1. ") +
               ".shape { .mesh { " + mesh + " } } " + kCOP + "}";
    };
    auto geom = [](const std::string& mesh) {
        return std::string("{ .pos < 0. 0. 10. > .rot < 0. 0. 0. 1. > .is_static 1 .is_boundary 0 .is_disabled 0 ") +
               ".shape { .mesh { " + mesh + " } } " + kCOP + "}";
    };
    // Each mesh is tried in both roles, so a refusal of the open one on a rigid cannot be blamed
    // on the mesh text: the same text must load as a geom.
    Parse("{ .Scene { .Childs { .hull { .phy { .phyRigid_Descriptor " + rigid(cube) + " } } " +
          ".open { .phy { .phyRigid_Descriptor " + rigid(ground) + " } } " + ".hullgeom { .phy { .phyGeom_Descriptor " +
          geom(cube) + " } } " + ".opengeom { .phy { .phyGeom_Descriptor " + geom(ground) + " } } } } }");
    phyGroup g = Make(0xF);
    ASSERT_TRUE(g.IsOk());
    EXPECT_EQ(g.FindEntity(Name("hull")).GetType(), qor::phy::eEntityRigid);
    EXPECT_EQ(g.FindEntity(Name("open")).GetType(), qor::phy::eEntityNone);
    EXPECT_EQ(g.FindEntity(Name("hullgeom")).GetType(), qor::phy::eEntityGeom);
    EXPECT_EQ(g.FindEntity(Name("opengeom")).GetType(), qor::phy::eEntityGeom);
    auto* hull = static_cast<qor::phy::CRigid*>(qor::phy::IEntity::GetImp(g.FindEntity(Name("hull"))));
    // The hull falls from 3 to 1, which takes about 0.64 s, and the rest of the two seconds lets
    // it settle. The static geoms have their pivots at z = 10, above its start.
    RunWorld(2.0f); // the hull lands on the floor and stays on its face
    EXPECT_NEAR(hull->mPos.z, 1.0f, 0.05f);
    EXPECT_TRUE(g.Destroy());
}

} // namespace group_test
} // namespace
