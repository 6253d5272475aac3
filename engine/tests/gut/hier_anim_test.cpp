// Scene animations and hierarchy animations: instance ids, queueing, the
// node descriptor and its table, the parent head names, the regeneration of
// the table and the write-back into the nodes.
#include <gtest/gtest.h>

#include "gut_fixture.h"

#include "anm/util/anmTableHeaders.h"
#include "gfx/api/animation/BindingUtils.h"
#include "gfx/api/animation/CHierarchyAnimBase.h"
#include "gfx/api/gfxAnimation.h"
#include "res/CResRef.h"

namespace {

using namespace guttest;
using qor::anmBoneHeader;
using qor::gfxAnimation;
using qor::gfx::CHierarchyAnim;
using qor::gfx::CNodeDesc;

class HierAnim : public CGutTest {
protected:
    // A bound animation (one reference held by the test).
    gfxAnimation Bound(CHierarchyRoot* root)
    {
        auto* anim = qor::vyn::mem::New<CHierarchyAnim>();
        gfxAnimation handle(anim);
        EXPECT_TRUE(anim->Init(root));
        return handle;
    }
    static CHierarchyAnim* H(const gfxAnimation& a) { return static_cast<CHierarchyAnim*>(a.Get()); }
};

// The groups of a table: node name and header.
std::vector<std::pair<std::string, anmBoneHeader>> Groups(const qor::CPropTable& t)
{
    std::vector<std::pair<std::string, anmBoneHeader>> out;
    for (std::uint32_t i = 0; i < t.GetSize();) {
        const anmBoneHeader* h = t.GetValueAs<anmBoneHeader>(i);
        if (!h) break;
        out.emplace_back(t.GetName(i).GetStr(), *h);
        i += h->mCount + 1;
    }
    return out;
}

TEST_F(HierAnim, InstancesCountFromOneAndReplaceEachOther)
{
    CTestAnim& a = Load(HipsDoc({}), "a");
    CTestAnim& empty = Load(AnimDoc(Props(10, 5), anmtest::A({}), D({}), D({})), "empty");
    Tree tree;
    gfxAnimation anim = Bound(tree.root);

    // Never started: a queued transition makes the queue and waits.
    EXPECT_TRUE(anim.IsEmpty());
    const int first = anim.AddTransition(RefOf(a), Once(), At(-1.0f));
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(anim.ExistsInstance(first));
    // Right after starting, nothing plays yet: the speed has no state to go to.
    const int second = anim.SetAnimation(RefOf(a), Once());
    EXPECT_EQ(second, 2);
    EXPECT_FALSE(anim.ExistsInstance(first));
    anim.SetSpeed(0.0f);
    H(anim)->Update(100);
    EXPECT_FLOAT_EQ(anim.GetAnimState().GetSpeed(), 1.0f);

    // A document without a head changes nothing.
    EXPECT_EQ(anim.SetAnimation(RefOf(empty), Once()), 0);
    EXPECT_TRUE(anim.ExistsInstance(second));
    EXPECT_EQ(anim.RegisterAnimEventFromFrame(99, 0.5f), 0);

    // Unbound, the handle does nothing.
    H(anim)->Done();
    EXPECT_EQ(anim.SetAnimation(RefOf(a), Once()), 0);
    EXPECT_EQ(anim.GetReferences(), 1);
    EXPECT_EQ(gfxAnimation().GetReferences(), 0);
}

TEST_F(HierAnim, PlaysOntoTheNodesAndAccumulatesNothingWithoutRootMotion)
{
    CTestAnim& a = Load(HipsDoc({}), "a");
    Tree tree;
    gfxAnimation anim = Bound(tree.root);
    ASSERT_EQ(anim.SetAnimation(RefOf(a), Once()), 1);
    const std::uint32_t updates = tree.root->GetUpdateCounter();
    // Five samples spread over 500 ms: 300 ms is at sample 2.4.
    H(anim)->Update(100);
    H(anim)->Update(200);
    ExpectVec(tree.hips->GetLocalPos(), HipsPos(2.4f));
    EXPECT_GT(tree.root->GetUpdateCounter(), updates);
    EXPECT_FLOAT_EQ(H(anim)->mAccum.mPos.x, 0.0f);

    // A node linked later is bound at the next output: the table grows.
    const std::uint32_t before = anim.Get()->GetTable().GetSize();
    tree.Add("Hand", tree.arm);
    H(anim)->Update(10);
    EXPECT_GT(anim.Get()->GetTable().GetSize(), before);
}

TEST_F(HierAnim, DescriptorsFromDocuments)
{
    using anmtest::A;
    using anmtest::CTree;
    auto entry = [](const char* name, CTree weight, std::vector<CTree> childs = {}) {
        std::vector<std::pair<std::string, CTree>> pairs{{"Name", anmtest::Id(name)}};
        if (weight.kind != CTree::kDict) pairs.push_back({"Weight", weight});
        if (!childs.empty()) pairs.push_back({"Childs", A(childs)});
        return anmtest::D(pairs);
    };
    const CTree none = anmtest::D({}); // no "Weight"
    struct TCase {
        const char* what;
        CTree doc;
        std::vector<std::tuple<std::string, float, bool>> desc;
    } cases[] = {
        {"whole tree", A({entry("Root", anmtest::F(0.5f))}), {{"Root", 0.5f, true}}},
        {"partial children inherit the parent's weight",
         A({entry("Root", anmtest::F(0.25f), {entry("Hips", anmtest::F(1.0f))})}),
         {{"Root", 0.25f, false}, {"Hips", 1.0f, true}, {"Arm", 0.25f, true}}},
        {"no entry for the root binds nothing", A({entry("Other", anmtest::F(1.0f))}), {{"Root", 0.0f, true}}},
        {"an entry without weight binds nothing", A({entry("Root", none)}), {{"Root", 0.0f, true}}},
        {"not an array", entry("Root", anmtest::F(1.0f)), {{"Root", 0.0f, true}}},
    };
    Tree tree;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        anmtest::CTestDoc doc;
        ASSERT_TRUE(anmtest::Install(anmtest::D({{"Desc", c.doc}}), doc));
        gfxAnimation anim = Bound(tree.root);
        H(anim)->SetDescriptor(qor::res::CResRef(qor::res::CResLock(&doc).DictFind(Name("Desc"))));
        std::vector<std::tuple<std::string, float, bool>> got;
        for (const CNodeDesc& d : H(anim)->GetDescriptor()) got.emplace_back(d.mName.GetStr(), d.mWeight, d.mRecursive);
        EXPECT_EQ(got, c.desc);
    }
}

TEST_F(HierAnim, TablesFollowTheDescriptorAndTheHeadNameRule)
{
    CTestAnim& a = Load(HipsDoc({}), "a");
    Tree tree;
    gfxAnimation anim = Bound(tree.root);
    ASSERT_EQ(anim.SetAnimation(RefOf(a), Once()), 1);
    // Hips alone at 0.5; its child inherits; the arm is left out at weight 0.
    H(anim)->SetDescriptor(qor::gfx::CHierarchyAnimBase::TDescFunc());
    struct TFunc {
        bool Add(float& w, const THStr& name)
        {
            w = name == THStr("Hips") ? 0.5f : (name == THStr("Arm") ? 0.0f : 1.0f);
            return name != THStr("Root");
        }
    } func;
    H(anim)->SetDescriptor(qor::dtl::bind_method<&TFunc::Add>(&func));
    H(anim)->Update(0);
    auto groups = Groups(anim.Get()->GetTable());
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].first, "Root");
    EXPECT_EQ(groups[1].first, "Hips");
    EXPECT_FLOAT_EQ(groups[1].second.mWeight, 0.5f);
    EXPECT_EQ(groups[2].first, "Knee");
    EXPECT_FLOAT_EQ(groups[2].second.mWeight, 0.5f);
    EXPECT_EQ(groups[1].second.mId.GetStr(), std::string("Root"));
    EXPECT_EQ(groups[1].second.mCount, 3u); // Positions, Rotations, Scales

    // A skeletal root not named "Character" gives its groups that name; a
    // nested root keeps its own; bones carry two properties.
    Hero hero;
    Hero inner("rider");
    ASSERT_TRUE(hero.hips->Link(inner.root));
    gfxAnimation skel = Bound(hero.root);
    CTestAnim& b = Load(BoneDoc(), "b");
    ASSERT_EQ(skel.SetAnimation(RefOf(b), Once()), 1);
    H(skel)->Update(0);
    groups = Groups(skel.Get()->GetTable());
    ASSERT_EQ(groups.size(), 6u);
    const char* expect[][2] = {{"hero", "Character"}, {"Skeleton", "Character"}, {"Hips", "Character"},
                               {"rider", "rider"},    {"Skeleton", "rider"},     {"Hips", "rider"}};
    for (std::size_t i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(groups[i].first, expect[i][0]);
        EXPECT_EQ(std::string(groups[i].second.mId.GetStr()), expect[i][1]);
    }
    EXPECT_EQ(groups[2].second.mCount, 2u);
    inner.root->UnLink();
}

} // namespace

namespace {

using namespace guttest;

class Binding : public CGutTest {};

TEST_F(Binding, ChecksBeforePlaying)
{
    namespace B = qor::gfx::BindingUtils;
    CTestAnim& hips = Load(HipsDoc({}), "hips");
    CTestAnim& bones = Load(BoneDoc(), "bones");
    const qor::anmHeadChunk hipsHead{qor::res::CResLock(&hips)};
    const qor::anmHeadChunk boneHead{qor::res::CResLock(&bones)};
    ASSERT_FALSE(hipsHead.IsEmpty() || boneHead.IsEmpty());
    Tree tree;
    Hero hero;
    // The head's "Skeleton" carries no channels: a node that an animation
    // finds but cannot drive fails the check, so it is left out here.
    hero.root->GetFirstChild()->SetAnimable(false);

    struct TCase {
        const char* what;
        const qor::anmHeadChunk* head;
        CHierarchyNode* root;
        bool hierarchy, property, names;
    } cases[] = {
        // Plain nodes take "Positions", the bones of a skeletal root "BonePos".
        {"plain nodes, plain channels", &hipsHead, tree.root, true, true, true},
        {"plain nodes, bone channels", &boneHead, tree.root, false, true, false},
        {"bones, bone channels", &boneHead, hero.root, true, true, false},
        // Groups under "Character" find nothing in a head without it.
        {"bones, plain channels", &hipsHead, hero.root, true, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(B::CheckHierarchyBinding(*c.head, c.root), c.hierarchy);
        EXPECT_EQ(B::CheckPropertyBinding(*c.head, c.root), c.property);
        EXPECT_EQ(B::CheckAnimHierarchy(*c.head, c.root), c.names);
        EXPECT_EQ(B::CheckAnimBindings(*c.head, c.root), c.hierarchy && c.property && c.names);
    }
    hero.root->GetFirstChild()->SetAnimable(true);
    EXPECT_FALSE(B::CheckHierarchyBinding(boneHead, hero.root));
    // A head naming a node the hierarchy lacks fails even when all binds.
    tree.Add("Tail", tree.root);
    EXPECT_TRUE(B::CheckHierarchyBindings(hipsHead, tree.root));
    CTestAnim& tail = Load(
        AnimDoc(Props(10, 5), HeadArray({HNode{"Root", {}, {HNode{"Hips", {{"Positions", U(0)}}}, HNode{"Wing"}}}}),
                D({{"Positions", RawBlock<Vec3>("RawFloatSample", {Vec3{0, 0, 0}}, {0})}}), D({})),
        "tail");
    const qor::anmHeadChunk tailHead{qor::res::CResLock(&tail)};
    EXPECT_TRUE(B::CheckHierarchyBinding(tailHead, tree.root));
    EXPECT_FALSE(B::CheckHierarchyBindings(tailHead, tree.root));
}

} // namespace
