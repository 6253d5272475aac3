// Binding property tables to heads: bind lists, default tables and checks.
#include <memory>
#include <vector>

#include "anim_fixture.h"

#include "anm/util/anmGID.h"
#include "anm/api/CHeadManager.h"
#include "anm/api/anmHeadChunk.h"
#include "anm/api/anmPropRegistry.h"
#include "anm/util/CPropRegistry.h"
#include "anm/util/THeadUtils.h"
#include "anm/util/anmTableHeaders.h"

namespace {
namespace bind_test {

using namespace anmtest;
using qor::CPropTable;
using qor::GVec3;
using qor::PropTypeOf;
using qor::anm::CHeadManager;
using qor::anm::TBindAnim;
using qor::res::CResLock;
using Quat = qor::numeric::TQuaternion<float>;
using TBinds = std::vector<TBindAnim>;

// Root(0) -> Hips(2) -> {Spine(4), LegL(6)}; Root -> Lamp(8). Rotations in
// the three bones, a "Light" group in the lamp.
HNode Rig()
{
    // The numbers are channel offsets, counted separately for each property: Rotations has 0 in
    // Hips, 1 in Spine and 2 in LegL. They come back as the first number of a bind, while the
    // second is the entry's index in the property table. Glow is never registered, so it stands
    // for a channel the binding must ignore.
    return HNode{"Root",
                 {},
                 {HNode{"Hips",
                        {{"Positions", U(0)}, {"Rotations", U(0)}},
                        {HNode{"Spine", {{"Rotations", U(1)}, {"Color", U(4)}}}, HNode{"LegL", {{"Rotations", U(2)}}}}},
                  HNode{"Lamp",
                        {{"Positions", U(1)},
                         {"Light", D({{"Fov", U(3)}, {"Beam", D({{"AspectRatio", U(6)}})}})},
                         {"Glow", U(9)}}}}};
}

class BindTest : public AnmModuleTest {
protected:
    // Color has to be registered by hand because it is not a built-in property; without it the
    // Color channel in Spine would be left out of binds and default tables.
    void SetUp() override
    {
        AnmModuleTest::SetUp();
        ASSERT_TRUE(qor::anmPropRegistry(Parts()).Add(Name("Color"), PropTypeOf<GVec3<unsigned char>>()));
        mAnim = std::make_unique<CTestAnim>();
        ASSERT_TRUE(LoadAnim(AnimDoc(Props(30, 2), HeadArray({Rig()}), D({}), D({})), *mAnim, Parts(), FileOf("rig")));
        // The lock on the AnmHeader value is what the binding calls take as their head. It refers
        // to data of mAnim and must not outlive it.
        mHead = CResLock(mAnim.get())(qor::anm::gid_AnmHeader);
    }
    // The order runs opposite to the set-up: first the lock into the animation's data, then the
    // animation, then the module.
    void TearDown() override
    {
        mHead = CResLock();
        mAnim.reset();
        AnmModuleTest::TearDown();
    }

    CHeadManager& Heads() { return *Module()->mHeadManager; }
    // The second argument is the node position to start from, as numbered above Rig: 0 is Root,
    // and passing 2 limits plain groups to the subtree of Hips.
    CHeadManager::TBindList Bind(const CPropTable& table, std::uint32_t a = 0)
    {
        return Heads().CreateBind(mHead, a, table);
    }
    // The binds of `name` in `list`, empty when it has no entry.
    static TBinds BindsOf(const CHeadManager::TBindList& list, const char* name)
    {
        // A property without binds can have no entry at all, so the index is checked before it is
        // used. The binds are copied into a vector, which the tests can compare with a literal
        // list.
        const std::uint32_t at = list.FindGroup(Name(name));
        if (at == CPropTable::INVALID_PROPERTY) return {};
        const auto* group = list.GetGroup(at);
        return group ? TBinds(group->mBinds.begin(), group->mBinds.end()) : TBinds{};
    }

    std::unique_ptr<CTestAnim> mAnim;
    CResLock mHead;
};

// Adds the header entry that opens a group. The header carries the number of entries after it that
// belong to the node, so the members have to be added right behind it, and nested headers count as
// members too.
template <class T> void Group(CPropTable& t, const char* node, const T& header) { t.Add(Name(node), header); }

TEST_F(BindTest, OnePropertyInSeveralGroupsGivesOneEntryWithABindPerGroup)
{
    // The table's indices run Hips 0, its Rotations 1, LegL 2, its Rotations 3, Spine 4, its
    // Rotations 5.
    CPropTable table;
    Group(table, "Hips", 1u);
    table.Add(Name("Rotations"), Quat(0, 0, 0, 1)); // 1
    Group(table, "LegL", 1u);
    table.Add(Name("Rotations"), Quat(0, 0, 0, 1)); // 3
    Group(table, "Spine", 1u);
    table.Add(Name("Rotations"), Quat(0, 0, 0, 1)); // 5

    const CHeadManager::TBindList list = Bind(table);
    ASSERT_EQ(list.GetSize(), 1u);
    EXPECT_EQ(list.GetFlags(0), 1u);
    EXPECT_EQ(list.GetGroup(0)->mPropId, 1);
    // The binds follow the order of the table, not of the head: LegL (offset 2, entry 3) comes
    // before Spine (offset 1, entry 5).
    EXPECT_EQ(BindsOf(list, "Rotations"), (TBinds{{0, 1}, {2, 3}, {1, 5}}));
    // The same binding through the animation's own lock.
    const CHeadManager::TBindList viaAnim = Heads().CreateBind(CResLock(mAnim.get()), table);
    EXPECT_EQ(BindsOf(viaAnim, "Rotations"), (TBinds{{0, 1}, {2, 3}, {1, 5}}));
}

TEST_F(BindTest, TablesThatAreNotGroupsBindNothing)
{
    CPropTable plain;
    // This entry stands before any header and so belongs to no node, and the Hips header after it
    // announces zero members.
    plain.Add(Name("Rotations"), Quat(0, 0, 0, 1));
    Group(plain, "Hips", 0u);
    EXPECT_EQ(Bind(plain).GetSize(), 0u);
    EXPECT_EQ(Bind(CPropTable()).GetSize(), 0u);
    CPropTable empty;
    // MakeImp gives the table storage without entries, a different state from the
    // default-constructed table above; both must bind nothing.
    ASSERT_TRUE(empty.MakeImp());
    EXPECT_EQ(Bind(empty).GetSize(), 0u);
    CPropTable groups;
    Group(groups, "Hips", 1u);
    groups.Add(Name("Positions"), GVec3<float>(0, 0, 0));
    // The table itself is a proper group, so the empty result comes from the empty lock alone.
    EXPECT_EQ(Heads().CreateBind(CResLock(), 0, groups).GetSize(), 0u) << "no head";
}

TEST_F(BindTest, MissingNodesAndGroupsBindNoneOfTheirMembers)
{
    CPropTable table;
    // The count of a missing node still matters: it tells how many entries to skip, here 1 and 2,
    // so that reading resumes at the Lamp header.
    Group(table, "Knee", 2u); // 0: not in the head
    table.Add(Name("Positions"), GVec3<float>(0, 0, 0));
    table.Add(Name("Rotations"), Quat(0, 0, 0, 1));
    // The 3 covers Shade, Fov and Positions. Shade in turn claims Fov, so when Shade is not found
    // both are skipped, and Positions at entry 6 is again looked up in Lamp.
    Group(table, "Lamp", 3u);                            // 3
    table.Add(Name("Shade"), qor::anmPropsGroup{1});     // 4: no such group
    table.Add(Name("Fov"), 0.0f);                        // 5
    table.Add(Name("Positions"), GVec3<float>(0, 0, 0)); // 6
    const CHeadManager::TBindList list = Bind(table);
    EXPECT_EQ(BindsOf(list, "Positions"), (TBinds{{1, 6}}));
    EXPECT_TRUE(BindsOf(list, "Rotations").empty());
    // Fov does exist in the head, but inside Light. A member of a missing group must not be
    // searched for elsewhere.
    EXPECT_TRUE(BindsOf(list, "Fov").empty());
}

TEST_F(BindTest, NestedGroupsBindFromTheirOwnDictionaries)
{
    CPropTable table;
    // Counts include everything nested: Lamp's 5 covers entries 1 to 5, Light's 3 covers 2 to 4,
    // and Beam's 1 covers entry 4. Each name is looked up in the dictionary of the group that
    // encloses it.
    Group(table, "Lamp", 5u);
    table.Add(Name("Light"), qor::anmPropsGroup{3});     // 1
    table.Add(Name("Fov"), 0.0f);                        // 2
    table.Add(Name("Beam"), qor::anmPropsGroup{1});      // 3
    table.Add(Name("AspectRatio"), 0.0f);                // 4
    table.Add(Name("Positions"), GVec3<float>(0, 0, 0)); // 5
    const CHeadManager::TBindList list = Bind(table);
    EXPECT_EQ(BindsOf(list, "Fov"), (TBinds{{3, 2}}));
    EXPECT_EQ(BindsOf(list, "AspectRatio"), (TBinds{{6, 4}}));
    // Entry 5 comes after Light and Beam have ended, so it is looked up in Lamp again and gets
    // Lamp's offset 1.
    EXPECT_EQ(BindsOf(list, "Positions"), (TBinds{{1, 5}}));
}

TEST_F(BindTest, BoneHeadersFindTheirNodeBelowTheirParentOrAnywhere)
{
    // Starting at Hips (2): Lamp lies outside its subtree.
    CPropTable table;
    // An empty parent name searches the whole head, so Lamp is found although the bind starts at
    // Hips.
    Group(table, "Lamp", qor::anmBoneHeader{1, Name(""), 1.0f});
    table.Add(Name("Positions"), GVec3<float>(0, 0, 0)); // 1
    Group(table, "Spine", qor::anmBoneHeader{1, Name("Hips"), 1.0f});
    table.Add(Name("Rotations"), Quat(0, 0, 0, 1)); // 3
    Group(table, "LegL", qor::anmBoneHeader{1, Name("Spine"), 1.0f});
    table.Add(Name("Rotations"), Quat(0, 0, 0, 1)); // 5: LegL is not below Spine
    Group(table, "Lamp", 1u);
    table.Add(Name("Positions"), GVec3<float>(0, 0, 0)); // 7: not in Hips' subtree
    const CHeadManager::TBindList list = Bind(table, 2);
    // Two groups name Lamp, but only the one with the bone header binds. The plain count header
    // looks from the starting node downwards and misses it.
    EXPECT_EQ(BindsOf(list, "Positions"), (TBinds{{1, 1}}));
    EXPECT_EQ(BindsOf(list, "Rotations"), (TBinds{{1, 3}}));
}

// A member binds only when it holds the value type the registry gives its
// name: a copy into an entry of another type would write past its value.
TEST_F(BindTest, MembersOfTheWrongTypeOrUnknownNamesStayUnbound)
{
    GVec3<float> outside(0, 0, 0);
    CPropTable table;
    Group(table, "Lamp", 3u);
    table.Add(Name("Positions"), 0.0f);            // 1: a float where a vector belongs
    table.Add(Name("Glow"), 0.0f);                 // 2: not a registered property
    // A pointer entry counts as its value type for binding, so this one binds while the plain
    // float under the same name does not.
    table.AddPointer(Name("Positions"), &outside); // 3: pointer variant of the right type
    const CHeadManager::TBindList list = Bind(table);
    EXPECT_EQ(BindsOf(list, "Positions"), (TBinds{{1, 3}}));
    // Glow is in the head with offset 9, but without a registered type there is nothing to compare
    // the member with, and it gets no entry.
    EXPECT_EQ(list.FindGroup(Name("Glow")), CPropTable::INVALID_PROPERTY);
    // The check is looser than the binding: it passes because both names exist in Lamp, although
    // two of the three members stay unbound.
    EXPECT_TRUE(Heads().CheckBinding(mHead, 0, table));
}

TEST_F(BindTest, MemberCountsAreCutToTheTable)
{
    // The table has two entries after the header, so 2 is an exact fit. The large counts would run
    // past the end, and 0xFFFFFFFF added to an index wraps around in 32 bits, so the cut has to
    // avoid a plain sum.
    for (std::uint32_t count : {2u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        CPropTable table;
        Group(table, "Spine", count);
        table.Add(Name("Rotations"), Quat(0, 0, 0, 1));
        table.Add(Name("Light"), qor::anmPropsGroup{0xFFFFFFFFu});
        const CHeadManager::TBindList list = Bind(table);
        EXPECT_EQ(BindsOf(list, "Rotations"), (TBinds{{1, 1}})) << count;
        EXPECT_TRUE(Heads().CheckBinding(mHead, 0, table));
    }
}

// ---- Default tables -------------------------------------------------------------------

TEST_F(BindTest, DefaultTablesListEveryRegisteredChannelPerNode)
{
    // The table has one header per node, in head order, followed by that node's registered
    // channels with default values.
    const CPropTable table = Heads().CreateDefaultTable(mHead, 0);
    struct TEntry {
        const char* name;
        const qor::CPropType* type;
    };
    const TEntry expected[] = {
        {"Root", PropTypeOf<unsigned int>()},
        {"Hips", PropTypeOf<unsigned int>()},
        {"Positions", PropTypeOf<GVec3<float>>()},
        {"Rotations", PropTypeOf<Quat>()},
        {"Spine", PropTypeOf<unsigned int>()},
        {"Rotations", PropTypeOf<Quat>()},
        {"Color", PropTypeOf<GVec3<unsigned char>>()},
        {"LegL", PropTypeOf<unsigned int>()},
        {"Rotations", PropTypeOf<Quat>()},
        {"Lamp", PropTypeOf<unsigned int>()},
        {"Positions", PropTypeOf<GVec3<float>>()}, // the Light group and Glow are left out
    };
    // Asserted because the loop indexes `expected` by the table's size.
    ASSERT_EQ(table.GetSize(), std::size(expected));
    for (std::uint32_t i = 0; i < table.GetSize(); ++i) {
        EXPECT_EQ(table.GetName(i), Name(expected[i].name)) << i;
        EXPECT_EQ(table.GetType(i), expected[i].type) << i;
    }
    // Pairs of entry index and member count. Child nodes do not count as members: Root has two
    // children and a count of 0, and Lamp's 1 leaves out Light and Glow.
    const std::uint32_t counts[][2] = {{0, 0}, {1, 2}, {4, 2}, {7, 1}, {9, 1}};
    for (const auto& c : counts) {
        EXPECT_EQ(*table.GetValueAs<unsigned int>(c[0]), c[1]) << c[0];
        EXPECT_EQ(table.GetFlags(c[0]), 1u);
    }
    EXPECT_EQ(*table.GetValueAs<GVec3<float>>(2), GVec3<float>(0, 0, 0));
    // The storage was reserved once, exactly.
    EXPECT_EQ(Heads().ComputeTableSize(mHead, 0), table.GetPTable()->mRaw.used_bytes());
    // No spare room means the size was computed before filling. ComputeTableSize must therefore
    // change together with what CreateDefaultTable adds.
    EXPECT_EQ(table.GetPTable()->mRaw.capacity(), table.GetPTable()->mRaw.used_bytes());

    // A default table binds every channel it lists.
    const CHeadManager::TBindList list = Bind(table);
    // The second numbers are the indices in `expected`: Rotations stands at 3, 5 and 8.
    EXPECT_EQ(BindsOf(list, "Rotations"), (TBinds{{0, 3}, {1, 5}, {2, 8}}));
    EXPECT_EQ(BindsOf(list, "Positions"), (TBinds{{0, 2}, {1, 10}}));
    EXPECT_EQ(BindsOf(list, "Color"), (TBinds{{4, 6}}));
    EXPECT_TRUE(qor::anmHeadChunk(mHead, 0, Parts()).CheckBinding(table));
}

TEST_F(BindTest, ALeafGivesItsHeaderAndItsRegisteredKeys)
{
    const HNode leaf{"Tip", {{"Positions", U(0)}, {"Unknown", U(1)}}};
    CTestAnim anim;
    ASSERT_TRUE(LoadAnim(AnimDoc(Props(30, 2), HeadArray({leaf}), D({}), D({})), anim, Parts(), FileOf("tip")));
    const CPropTable table = Heads().CreateDefaultTable(CResLock(&anim));
    ASSERT_EQ(table.GetSize(), 2u);
    // The leaf has two keys, but Unknown is not registered, so the header has to count 1; counting
    // it would claim an entry that does not exist.
    EXPECT_EQ(*table.GetValueAs<unsigned int>(0), 1u);
    EXPECT_EQ(table.GetName(1), Name("Positions"));
    EXPECT_EQ(Heads().CreateDefaultTable(CResLock(), 0).GetSize(), 0u);
    EXPECT_EQ(Heads().ComputeTableSize(CResLock(), 0), 0u);
}

// The check walks the groups and keeps the answer of the latest one whose node it finds. The same
// table grows step by step here, so the changes in the answer show which group decided it.
TEST_F(BindTest, TheBindingCheckAnswersForTheLastGroupItFinds)
{
    CPropTable table;
    Group(table, "Spine", 1u);
    table.Add(Name("Rotations"), Quat(0, 0, 0, 1));
    EXPECT_TRUE(Heads().CheckBinding(mHead, 0, table));
    Group(table, "Hips", 1u);
    table.Add(Name("Fov"), 0.0f); // Hips has no Fov
    EXPECT_FALSE(Heads().CheckBinding(mHead, 0, table));
    Group(table, "Root", 1u); // "Root" groups are not checked
    table.Add(Name("Fov"), 0.0f);
    EXPECT_FALSE(Heads().CheckBinding(mHead, 0, table));
    // The answer turns true although the Hips group still asks for a missing Fov. A true result
    // therefore says nothing about earlier groups.
    Group(table, "LegL", 0u); // an empty group binds trivially
    EXPECT_TRUE(Heads().CheckBinding(mHead, 0, table));

    CPropTable strangers;
    Group(strangers, "Knee", 1u);
    strangers.Add(Name("Fov"), 0.0f);
    // With no node found, the starting answer of true stands.
    EXPECT_TRUE(Heads().CheckBinding(mHead, 0, strangers)) << "no group found";
    EXPECT_TRUE(qor::anmHeadChunk(mHead, 0, Parts()).CheckBinding(table));
}

} // namespace bind_test
} // namespace
