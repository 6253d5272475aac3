// The transform hierarchy: lazy global transforms, linking and unlinking,
// change counters, searches and the animatable properties of a node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "gfx/api/CScnDummy.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/api/CHierarchyRoot.h"
#include "vyn/mem/memory.h"
#include "vyn/ptable/CPropRange.h"
#include "VynScope.h"

namespace {
namespace hierarchy_test {

using namespace qor;
using namespace qor::gfx;

namespace {

TQuatf Axis(float x, float y, float z, float angle)
{
    const float s = std::sin(angle / 2), l = std::sqrt(x * x + y * y + z * z);
    return TQuatf{x / l * s, y / l * s, z / l * s, std::cos(angle / 2)};
}

void ExpectNear(const TVec3f& a, const TVec3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

// Same rotation: q and -q are one rotation.
void ExpectSameRot(const TQuatf& a, const TQuatf& b)
{
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    EXPECT_NEAR(d, 1.f, 1e-4f);
}

TVec3f Apply(const TAffinef& t, const TVec3f& v)
{
    const TVec3f r = MulVec(t.mRot, v);
    return TVec3f{r.x + t.mPos.x, r.y + t.mPos.y, r.z + t.mPos.z};
}

// Nodes made here are freed by the test (they have no frames).
struct Tree {
    CHierarchyRoot* root = vyn::mem::New<CHierarchyRoot>(nullptr, THStr("root"));
    ~Tree() { vyn::mem::Delete(root); }
    CHierarchyNode* Plain(const char* name, CHierarchyNode* parent)
    {
        auto* n = vyn::mem::New<CHierarchyNode>(nullptr, THStr(name), nullptr);
        EXPECT_TRUE(parent->Link(n));
        return n;
    }
};

} // namespace

TEST(Hierarchy, UnlinkedNodeGivesItsLocalTransform)
{
    CHierarchyNode n(nullptr, THStr("n"), nullptr);
    n.SetLocal(TVec3f{1, 2, 3}, Axis(0, 0, 1, 0.5f));
    ExpectNear(n.GetGlobal().mPos, TVec3f{1, 2, 3});
    ExpectSameRot(n.GetGlobalRot(), Axis(0, 0, 1, 0.5f));
}

TEST(Hierarchy, SetGlobalRoundTripsAtEveryDepth)
{
    // root (moved) > a > b > nested root (under bone b) > c
    Tree t;
    t.root->SetLocal(TVec3f{5, -2, 1}, Axis(1, 1, 0, 0.7f));
    CHierarchyNode* a = t.Plain("a", t.root);
    a->SetLocal(TVec3f{0, 1, 0}, Axis(0, 0, 1, 1.1f));
    CHierarchyNode* b = t.Plain("b", a);
    b->SetLocal(TVec3f{2, 0, 0}, Axis(0, 1, 0, -0.4f));
    auto* nested = vyn::mem::New<CHierarchyRoot>(nullptr, THStr("nested"));
    ASSERT_TRUE(b->Link(nested));
    EXPECT_EQ(nested->GetRoot(), nested); // keeps its own root under a bone
    nested->SetLocal(TVec3f{0, 0, 3}, Axis(1, 0, 0, 0.3f));
    CHierarchyNode* c = t.Plain("c", nested);
    EXPECT_EQ(c->GetRoot(), nested);

    const struct {
        CHierarchyNode* node;
        TVec3f pos;
        TQuatf rot;
    } cases[] = {
        {t.root, {1, 1, 1}, Axis(0, 1, 0, 0.2f)}, {a, {-3, 4, 0.5f}, Axis(1, 0, 0, 2.0f)},
        {b, {7, 7, -7}, Axis(1, 2, 3, -1.0f)},    {nested, {0.25f, 9, 1}, Axis(0, 0, 1, 3.0f)},
        {c, {-1, -2, -3}, Axis(3, -1, 2, 0.9f)},
    };
    for (const auto& k : cases) {
        // Move the whole chain first so every level has something to undo.
        t.root->SetLocal(TVec3f{5, -2, 1}, Axis(1, 1, 0, 0.7f));
        k.node->SetGlobal(k.pos, k.rot);
        ExpectNear(k.node->GetGlobal().mPos, k.pos);
        ExpectSameRot(k.node->GetGlobalRot(), k.rot);
        // The cached matrix agrees with the quaternion.
        ExpectNear(Apply(k.node->GetGlobal(), TVec3f{1, 0, 0}),
                   Apply(TAffinef{QuatToMatrix(k.rot), k.pos}, TVec3f{1, 0, 0}));
    }
    // The nested root's world placement follows the bone it hangs from.
    const TAffinef before = c->GetGlobal();
    t.root->SetLocal(TVec3f{0, 0, 0}, kIdentityQuat);
    EXPECT_TRUE(c->IsDirty());
    const TAffinef after = c->GetGlobal();
    EXPECT_FALSE(after == before);
}

TEST(Hierarchy, UnlinkKeepsPlacementOfADirtyNode)
{
    Tree t;
    CHierarchyNode* a = t.Plain("a", t.root);
    a->SetLocal(TVec3f{1, 0, 0}, Axis(0, 0, 1, 1.0f));
    auto* r = vyn::mem::New<CHierarchyRoot>(nullptr, THStr("r"));
    ASSERT_TRUE(a->Link(r));
    r->SetLocal(TVec3f{0, 2, 0}, Axis(1, 0, 0, 0.5f));
    t.root->SetLocal(TVec3f{10, 0, 0}, Axis(0, 1, 0, 0.3f)); // r is now dirty
    ASSERT_TRUE(r->IsDirty());
    const TAffinef world = r->GetGlobal();
    r->SetGlobalDirty();
    r->UnLink();
    EXPECT_EQ(r->GetParent(), nullptr);
    ExpectNear(r->GetGlobal().mPos, world.mPos);
    ExpectNear(r->GetLocalPos(), world.mPos);
    vyn::mem::Delete(r);
}

// A plain node leaving its root keeps its place relative to that root, so
// its world placement moves, and a hierarchy nested below, whose cache holds
// a world transform, must follow.
TEST(Hierarchy, UnlinkedPlainNodeTakesNestedHierarchiesAlong)
{
    Tree t;
    t.root->SetLocal(TVec3f{5, 0, 0}, Axis(0, 0, 1, 0.5f));
    CHierarchyNode* a = t.Plain("a", t.root);
    a->SetLocal(TVec3f{1, 0, 0}, kIdentityQuat);
    auto* nested = vyn::mem::New<CHierarchyRoot>(nullptr, THStr("nested"));
    ASSERT_TRUE(a->Link(nested));
    nested->SetLocal(TVec3f{0, 1, 0}, kIdentityQuat);
    (void)nested->GetGlobal(); // cached under the moved root
    a->UnLink();
    ExpectNear(a->GetGlobal().mPos, TVec3f{1, 0, 0});
    ExpectNear(nested->GetGlobal().mPos, TVec3f{1, 1, 0});
    vyn::mem::Delete(a);
}

TEST(Hierarchy, LinkRefusesCyclesAndSecondParents)
{
    Tree t;
    CHierarchyNode* a = t.Plain("a", t.root);
    CHierarchyNode* b = t.Plain("b", a);
    EXPECT_FALSE(a->Link(a));      // below itself
    EXPECT_FALSE(b->Link(t.root)); // below its own descendant
    EXPECT_FALSE(b->Link(a));      // an ancestor
    EXPECT_FALSE(t.root->Link(b)); // still has a parent
    EXPECT_FALSE(a->Link(nullptr));
    EXPECT_EQ(a->GetFirstChild(), b);
    EXPECT_EQ(b->GetFirstChild(), nullptr);
    EXPECT_EQ(t.root->GetParent(), nullptr);
}

TEST(Hierarchy, CountersFollowTheirRoots)
{
    Tree t;
    auto* inner = vyn::mem::New<CHierarchyRoot>(nullptr, THStr("inner"));
    ASSERT_TRUE(t.root->Link(inner));
    const auto outerStructure = t.root->GetStructureCounter();
    CHierarchyNode* leaf = vyn::mem::New<CHierarchyNode>(nullptr, THStr("leaf"), nullptr);
    ASSERT_TRUE(inner->Link(leaf));
    EXPECT_EQ(inner->GetStructureCounter(), 1u);
    EXPECT_EQ(t.root->GetStructureCounter(), outerStructure + 1); // enclosing root too

    leaf->SetAnimable(true); // already set: nothing
    EXPECT_EQ(inner->GetStructureCounter(), 1u);
    leaf->SetAnimable(false);
    EXPECT_EQ(inner->GetStructureCounter(), 2u);

    const auto outerUpdates = t.root->GetUpdateCounter();
    leaf->SetLocal(TVec3f{1, 1, 1}, kIdentityQuat);
    EXPECT_EQ(inner->GetUpdateCounter(), 1u);
    EXPECT_EQ(t.root->GetUpdateCounter(), outerUpdates); // own root only

    leaf->NotifyPropertyChanged();
    EXPECT_EQ(inner->GetPropertyCounter(), 1u);
    EXPECT_EQ(t.root->GetPropertyCounter(), 1u);
}

TEST(Hierarchy, ARootCountsItsOwnWritesWhereverItHangs)
{
    // Each step writes one node and names the counters it must move: the
    // inner root's, the outer root's, or none.
    Tree t;
    auto* inner = vyn::mem::New<CHierarchyRoot>(nullptr, THStr("inner"));
    CHierarchyNode* bone = vyn::mem::New<CHierarchyNode>(nullptr, THStr("bone"), nullptr);
    ASSERT_TRUE(inner->Link(bone));
    const TQuatf turn{0.f, 0.f, 0.6f, 0.8f};
    struct TStep {
        const char* what;
        std::function<void()> run;
        std::uint32_t innerAdds, outerAdds;
    };
    const TStep steps[] = {
        {"inner alone, local",
         [&] {
             inner->SetLocal(TVec3f{1, 2, 3}, turn);
         },
         1, 0},
        {"inner alone, global",
         [&] {
             inner->SetGlobal(TVec3f{0, 1, 0}, turn);
         },
         1, 0},
        {"bone, local",
         [&] {
             bone->SetLocal(TVec3f{1, 0, 0}, kIdentityQuat);
         },
         1, 0},
        {"link inner below the outer root", [&] { ASSERT_TRUE(t.root->Link(inner)); }, 0, 0},
        {"inner linked, local",
         [&] {
             inner->SetLocal(TVec3f{2, 0, 0}, kIdentityQuat);
         },
         1, 0},
        {"inner linked, global",
         [&] {
             inner->SetGlobal(TVec3f{0, 0, 5}, turn);
         },
         1, 0},
        {"outer, local",
         [&] {
             t.root->SetLocal(TVec3f{0, 3, 0}, turn);
         },
         0, 1},
        {"bone, global",
         [&] {
             bone->SetGlobal(TVec3f{4, 0, 0}, kIdentityQuat);
         },
         1, 0},
        {"unlink inner", [&] { inner->UnLink(); }, 0, 0},
        {"inner unlinked again, local",
         [&] {
             inner->SetLocal(TVec3f{0, 0, 1}, kIdentityQuat);
         },
         1, 0},
        {"unlink the bone", [&] { bone->UnLink(); }, 0, 0},
        {"bone without root, local",
         [&] {
             bone->SetLocal(TVec3f{0, 1, 1}, kIdentityQuat);
         },
         0, 0},
        {"bone linked back, local",
         [&] {
             ASSERT_TRUE(inner->Link(bone));
             bone->SetLocal(TVec3f{1, 1, 1}, kIdentityQuat);
         },
         1, 0},
    };
    for (const TStep& s : steps) {
        SCOPED_TRACE(s.what);
        const std::uint32_t innerBefore = inner->GetUpdateCounter(), outerBefore = t.root->GetUpdateCounter();
        s.run();
        EXPECT_EQ(inner->GetUpdateCounter(), innerBefore + s.innerAdds);
        EXPECT_EQ(t.root->GetUpdateCounter(), outerBefore + s.outerAdds);
        EXPECT_EQ(inner->GetRoot(), inner);
        EXPECT_TRUE(inner->IsRoot());
    }
    vyn::mem::Delete(inner);
}

TEST(Hierarchy, UnnormalisedRotationIsStoredAsGiven)
{
    CHierarchyNode n(nullptr, THStr("n"), nullptr);
    n.SetLocal(TVec3f{0, 0, 0}, TQuatf{0, 0, 0, 2});
    EXPECT_EQ(n.GetLocalRot(), (TQuatf{0, 0, 0, 2}));
    // R of (0,0,0,2) is the identity: the scale of w never enters the formula.
    EXPECT_EQ(n.GetGlobal().mRot(0, 0), 1.f);
    n.SetLocal(TVec3f{0, 0, 0}, TQuatf{2, 0, 0, 0});
    EXPECT_EQ(n.GetGlobal().mRot(1, 1), -7.f); // 1 - 2 * 4
}

TEST(Hierarchy, SearchesAndWalks)
{
    Tree t;
    CHierarchyNode* a = t.Plain("a", t.root);
    CHierarchyNode* skel = t.Plain("Skeleton", a);
    auto* nested = vyn::mem::New<CHierarchyRoot>(nullptr, THStr("nested"));
    ASSERT_TRUE(skel->Link(nested));
    CHierarchyNode* deep = t.Plain("deep", nested);
    CHierarchyNode* z = t.Plain("z", t.root);

    EXPECT_EQ(t.root->FindChild(THStr("ROOT")), t.root); // itself, any case
    EXPECT_EQ(t.root->FindChild(THStr("nested")), nested);
    EXPECT_EQ(t.root->FindChild(THStr("deep")), nullptr); // inside a nested hierarchy
    EXPECT_EQ(t.root->FindChildRecursive(THStr("deep")), deep);
    EXPECT_EQ(t.root->FindChild(deep), nullptr);
    EXPECT_EQ(t.root->FindChildRecursive(deep), deep);
    EXPECT_EQ(a->FindSibling(THStr("z")), z);
    EXPECT_EQ(z->End(), nullptr);
    EXPECT_EQ(a->End(), z);
    EXPECT_TRUE(a->IsSkeletal());
    EXPECT_FALSE(t.root->IsSkeletal()); // two children
}

namespace {

// The searches as a plain pre-order walk: the model the indexed searches must match.
CHierarchyNode* WalkFind(CHierarchyNode* from, const THStr& name, bool nested)
{
    CHierarchyNode* end = from->End();
    for (CHierarchyNode* n = from; n != end;) {
        if (n->GetName() == name) return n;
        n = (!nested && n != from && n->GetRoot() != from->GetRoot()) ? n->End() : CHierarchyNode::Next(n);
    }
    return nullptr;
}

} // namespace

// Random forests with repeated names and nested hierarchies, changed by
// links, unlinks, re-parenting, new nodes and deletions between searches:
// the name index must give what a walk gives, the first match in walk order.
TEST(Hierarchy, SearchByNameMatchesTheWalkThroughEveryChange)
{
    const char* const names[] = {"a", "b", "c", "d", "E", "e", "f"};
    std::mt19937 rng(40);
    std::vector<CHierarchyNode*> nodes;
    const auto pick = [&]() { return nodes[rng() % nodes.size()]; };
    const auto make = [&]() {
        const THStr name(names[rng() % 7]);
        if (rng() % 5 == 0)
            nodes.push_back(vyn::mem::New<CHierarchyRoot>(nullptr, name));
        else
            nodes.push_back(vyn::mem::New<CHierarchyNode>(nullptr, name, nullptr));
    };
    for (int i = 0; i < 60; ++i) make();

    for (int step = 0; step < 1500; ++step) {
        const unsigned op = rng() % 10;
        if (op < 4) {
            CHierarchyNode* parent = pick();
            CHierarchyNode* child = pick();
            if (child->GetParent() && rng() % 2) child->UnLink(); // re-parenting
            (void)parent->Link(child);
        } else if (op < 6) {
            pick()->UnLink();
        } else if (op < 7) {
            make();
        } else if (op < 8 && nodes.size() > 20) {
            // Deleting a node deletes its frameless subtree with it.
            CHierarchyNode* victim = pick();
            std::vector<CHierarchyNode*> gone;
            for (CHierarchyNode *n = victim, *end = victim->End(); n != end; n = CHierarchyNode::Next(n))
                gone.push_back(n);
            vyn::mem::Delete(victim);
            std::erase_if(nodes,
                          [&](CHierarchyNode* n) { return std::find(gone.begin(), gone.end(), n) != gone.end(); });
        }
        for (int q = 0; q < 8; ++q) {
            CHierarchyNode* from = pick();
            const THStr name(names[rng() % 7]);
            ASSERT_EQ(from->FindChildRecursive(name), WalkFind(from, name, true)) << "step " << step;
            ASSERT_EQ(from->FindChild(name), WalkFind(from, name, false)) << "step " << step;
        }
    }
    // A top node takes its subtree with it.
    std::erase_if(nodes, [](CHierarchyNode* n) { return n->GetParent() != nullptr; });
    for (CHierarchyNode* n : nodes) vyn::mem::Delete(n);
}

// A lone node, a name nobody has, and a subtree searched before and after it
// leaves its tree: the index of the old tree must forget it.
TEST(Hierarchy, SearchByNameFollowsUnlinkedSubtrees)
{
    Tree t;
    CHierarchyNode* a = t.Plain("a", t.root);
    CHierarchyNode* b = t.Plain("b", a);
    t.Plain("b", t.root);
    EXPECT_EQ(t.root->FindChildRecursive(THStr("b")), b); // depth-first: a's child comes first
    EXPECT_EQ(t.root->FindChildRecursive(THStr("none")), nullptr);
    a->UnLink();
    EXPECT_NE(t.root->FindChildRecursive(THStr("b")), b);
    EXPECT_EQ(a->FindChildRecursive(THStr("b")), b);
    EXPECT_EQ(b->FindChildRecursive(THStr("a")), nullptr);
    ASSERT_TRUE(t.root->Link(a));
    EXPECT_NE(t.root->FindChildRecursive(THStr("b")), b); // now after the other b
    EXPECT_EQ(a->FindChildRecursive(THStr("b")), b);
}

using HierarchyProps = qortest::CVynTest;

TEST_F(HierarchyProps, AnimatablePropertiesPointAtTheNode)
{
    Tree t;
    CHierarchyNode* skel = t.Plain("Skeleton", t.root); // root becomes skeletal
    CHierarchyNode* bone = t.Plain("bone", skel);
    bone->SetLocal(TVec3f{1, 2, 3}, kIdentityQuat);

    CPropTable table;
    CPropRange range(table, 0);
    bone->AddAnimProps(range);
    ASSERT_EQ(table.GetSize(), 2u);
    EXPECT_EQ(table.GetName(0), THStr("BonePos"));
    EXPECT_EQ(table.GetName(1), THStr("BoneRot"));
    // Animation writes straight into the node.
    *table.GetValueAs<TVec3f>(0) = TVec3f{7, 8, 9};
    EXPECT_EQ(bone->GetLocalPos(), (TVec3f{7, 8, 9}));

    CPropTable t2;
    CPropRange r2(t2, 0);
    t.root->AddAnimProps(r2);
    ASSERT_EQ(t2.GetSize(), 3u);
    EXPECT_EQ(t2.GetName(2), THStr("Scales"));
}

TEST_F(HierarchyProps, SyncTableWritesScaleOnlyForRoots)
{
    Tree t;
    CHierarchyNode* dummy = t.Plain("dummy", t.root);
    dummy->SetLocal(TVec3f{4, 5, 6}, Axis(0, 1, 0, 0.5f));
    dummy->SetScale(TVec3f{2, 2, 2});
    CPropTable table;
    (void)table.Add(THStr("p"), TVec3f{0, 0, 0});
    (void)table.Add(THStr("r"), TQuatf{0, 0, 0, 1});
    (void)table.Add(THStr("s"), TVec3f{9, 9, 9});
    table.ClearAllModified();
    CPropRange range(table, 0);
    dummy->OnSincTable(range);
    EXPECT_EQ(*std::as_const(table).GetValueAs<TVec3f>(0), (TVec3f{4, 5, 6}));
    EXPECT_EQ(*std::as_const(table).GetValueAs<TVec3f>(2), (TVec3f{9, 9, 9})); // untouched on a plain node
    EXPECT_NE(table.GetFlags(0), 0);
    EXPECT_EQ(table.GetFlags(2), 0);
    t.root->SetScale(TVec3f{3, 3, 3});
    t.root->OnSincTable(range);
    EXPECT_EQ(*std::as_const(table).GetValueAs<TVec3f>(2), (TVec3f{3, 3, 3}));
}

} // namespace hierarchy_test
} // namespace
