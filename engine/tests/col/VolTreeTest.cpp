#include "phy/col/FixedDir.h"
#include "phy/col/VolTree.h"
#include "NullGuiDebugObj.h"
#include "vyn/GuiDebug.h"

#include "col_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

using namespace qor;
using namespace qor::phy::col;
using V3 = GVec3<float>;
using Item = VolTree::Item;
using Node = VolTree::Node;

using qortest::BoxVol;

namespace {

Item* Add(VolTree& t, const FixedVol<float>& v, void* user = nullptr)
{
    Item* it = t.AllocItem(user);
    it->mVol = v;
    EXPECT_TRUE(t.UpdateItem(it));
    return it;
}

// 200 half-unit boxes along x, in ten lanes of y: enough for several leaves.
std::vector<Item*> AddRow(VolTree& t)
{
    std::vector<Item*> items;
    for (unsigned i = 0; i < 200; ++i)
        items.push_back(Add(t, BoxVol({float(i), float(i % 10), 0}, {float(i) + 0.5f, float(i % 10) + 0.5f, 1})));
    return items;
}

unsigned Depth(const Node* n) { return n->mChild0 ? 1 + std::max(Depth(n->mChild0), Depth(n->mChild1)) : 0; }

unsigned CountItems(const Node* n)
{
    unsigned c = 0;
    for (Item* i = n->mItemList.first(); i; i = n->mItemList.next(i)) ++c;
    return c;
}

std::multiset<void*> Gather(const VolTree& t)
{
    dtl::vector<void*> out;
    EXPECT_TRUE(t.QueryAll(out));
    return std::multiset<void*>(out.begin(), out.end());
}

bool Meets(const FixedVol<float>& a, const FixedVol<float>& b)
{
    for (unsigned k = 0; k < kFixedDirCount; ++k)
        if (!(a[k].mMin <= b[k].mMax && b[k].mMin <= a[k].mMax)) return false;
    return true;
}

// Walks the tree, skipping each subtree whose node misses the query, and
// gathers the users of the items whose volumes meet it.
struct TOverlapWalk {
    static constexpr bool kHasLeave = false;
    const FixedVol<float>* mQuery;
    std::multiset<void*>* mOut;
    bool Enter(Node* n)
    {
        if (!Meets(n->mVol, *mQuery)) return false;
        for (Item* i = n->mItemList.first(); i; i = n->mItemList.next(i))
            if (Meets(i->mVol, *mQuery)) mOut->insert(i->mUser);
        return true;
    }
};

// What the walk above finds: a node that does not hold what lies below it
// loses items.
std::multiset<void*> Overlapping(const VolTree& t, const FixedVol<float>& q)
{
    std::multiset<void*> out;
    TOverlapWalk it{&q, &out};
    EXPECT_TRUE(t._iterate(it));
    return out;
}

// Every node of the tree below n, n included.
std::vector<Node*> Nodes(Node* n)
{
    std::vector<Node*> all{n};
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i]->mChild0) {
            all.push_back(all[i]->mChild0);
            all.push_back(all[i]->mChild1);
        }
    return all;
}

FixedVol<float> Shifted(const V3& lo, const V3& hi, float dx)
{
    return BoxVol({lo.x + dx, lo.y, lo.z}, {hi.x + dx, hi.y, hi.z});
}

} // namespace

TEST(VolTree, FilingOfNewMovedAndDisabledItems)
{
    VolTree t;
    ASSERT_TRUE(t.Init(3, 64, 4.0f));
    EXPECT_TRUE(Gather(t).empty());
    int user = 0;
    Item* a = t.AllocItem(&user);
    EXPECT_EQ(a->mNode, t.GetPending());
    EXPECT_EQ(a->mFlags, 0u);
    EXPECT_TRUE(a->mVol.IsEmpty());
    a->mVol = BoxVol({0, 0, 0}, {10, 10, 10});
    EXPECT_TRUE(t.UpdateItem(a));
    Item* b = Add(t, BoxVol({2, 2, 2}, {3, 3, 3}));
    EXPECT_EQ(Gather(t).size(), 2u); // pending items are returned
    ASSERT_TRUE(t.Maintain());
    ASSERT_TRUE(t.Validate());
    EXPECT_EQ(a->mNode, t.GetRoot());
    EXPECT_FALSE(t.UpdateItem(a)); // unchanged volume stays

    // Sticking out in any single range, even a diagonal one, re-files.
    for (unsigned k = 0; k < 9; ++k) {
        b->mVol = BoxVol({2, 2, 2}, {3, 3, 3});
        b->mVol[k].mMax = a->mVol[k].mMax + 0.5f;
        ASSERT_TRUE(t.Maintain());
        b->mVol = BoxVol({2, 2, 2}, {3, 3, 3});
        EXPECT_FALSE(t.UpdateItem(b)) << k; // inside: stays
        b->mVol[k].mMax = t.GetRoot()->mVol[k].mMax + 0.5f;
        EXPECT_TRUE(t.UpdateItem(b)) << k;
        EXPECT_EQ(b->mNode, t.GetPending());
    }
    // Inside, but its node is marked changed: re-filed.
    ASSERT_TRUE(t.Maintain());
    t.GetRoot()->mChanged = 1;
    EXPECT_TRUE(t.UpdateItem(a));
    ASSERT_TRUE(t.Maintain());

    t.DisableItem(b);
    EXPECT_EQ(b->mNode, t.GetDisabled());
    EXPECT_FALSE(t.UpdateItem(b));
    EXPECT_EQ(Gather(t), (std::multiset<void*>{&user}));
    t.EnableItem(a); // not disabled: nothing happens
    EXPECT_EQ(a->mNode, t.GetRoot());
    t.EnableItem(b);
    EXPECT_EQ(b->mNode, t.GetPending());
    ASSERT_TRUE(t.Maintain());
    ASSERT_TRUE(t.Validate());
    t.FreeItem(a);
    t.FreeItem(b);
    ASSERT_TRUE(t.Maintain());
    EXPECT_TRUE(t.Validate());
    EXPECT_EQ(t.GetItemCount(), 0u);

    Add(t, BoxVol({0, 0, 0}, {1, 1, 1}));
    t.Clear();
    ASSERT_TRUE(t.Init(3, 64, 4.0f));
    EXPECT_EQ(t.GetItemCount(), 0u);
    EXPECT_TRUE(Gather(t).empty());
    EXPECT_TRUE(t.Validate());
}

// Items 0.5 wide spread along x over [0, 128]: all narrower than an eighth
// of the extent, two groups about the mean each far wider than 4 and than
// their (negative) overlap.
TEST(VolTree, SplitNeedsMoreThanMaxItemsFalling)
{
    for (const unsigned count : {64u, 65u}) {
        SCOPED_TRACE(count);
        VolTree t;
        ASSERT_TRUE(t.Init(3, 64, 4.0f));
        for (unsigned i = 0; i < count; ++i) {
            const float x = 128.0f * i / (count - 1) - (i + 1 == count ? 0.5f : 0.0f);
            Add(t, BoxVol({x, 0, 0}, {x + 0.5f, 1, 1}));
        }
        ASSERT_TRUE(t.Maintain());
        ASSERT_TRUE(t.Validate());
        const Node* root = t.GetRoot();
        EXPECT_EQ(root->GetSplitDir(), 0u);
        if (count == 64) {
            EXPECT_TRUE(root->IsLeaf());
            EXPECT_EQ(CountItems(root), 64u);
        } else {
            ASSERT_FALSE(root->IsLeaf());
            EXPECT_EQ(CountItems(root), 0u);
            EXPECT_GT(CountItems(root->mChild0), 0u);
            EXPECT_GT(CountItems(root->mChild1), 0u);
            EXPECT_LT(root->mChild0->mVol[0].mMax, root->mChild1->mVol[0].mMin);
        }
    }
}

TEST(VolTree, ItemsThatDoNotFall)
{
    // Small items all below the mean (wide items pull it up): no split.
    VolTree t;
    ASSERT_TRUE(t.Init(3, 64, 4.0f));
    for (unsigned i = 0; i < 80; ++i) Add(t, BoxVol({float(i) * 0.1f, 0, 0}, {float(i) * 0.1f + 0.5f, 1, 1}));
    for (unsigned i = 0; i < 80; ++i) Add(t, BoxVol({500, 0, 0}, {1000, 1, 1}));
    ASSERT_TRUE(t.Maintain());
    EXPECT_TRUE(t.GetRoot()->IsLeaf());
    EXPECT_EQ(CountItems(t.GetRoot()), 160u);

    // Wide items stay however many there are.
    VolTree w;
    ASSERT_TRUE(w.Init(3, 64, 4.0f));
    for (unsigned i = 0; i < 300; ++i) Add(w, BoxVol({float(i % 7), 0, 0}, {float(i % 7) + 100, 1, 1}));
    ASSERT_TRUE(w.Maintain());
    EXPECT_TRUE(w.GetRoot()->IsLeaf());
}

TEST(VolTree, FallingBoundaries)
{
    VolTree t;
    ASSERT_TRUE(t.Init(3, 64, 4.0f));
    for (unsigned i = 0; i < 65; ++i)
        Add(t, BoxVol({2.0f * i - (i == 64 ? 1.0f : 0.0f), 0, 0}, {2.0f * i + 1 - (i == 64 ? 1.0f : 0.0f), 1, 1}));
    ASSERT_TRUE(t.Maintain());
    Node* root = t.GetRoot();
    ASSERT_FALSE(root->IsLeaf());
    ASSERT_EQ(root->mExtent.mMin, 0.0f);
    ASSERT_EQ(root->mExtent.mMax, 128.0f);
    const float P = (root->mSplit.mMin + root->mSplit.mMax) * 0.5f;
    // Midpoint exactly at the split position: second child. Exactly an
    // eighth of the extent (16) wide: stays in the node.
    Item* mid = Add(t, BoxVol({P - 0.25f, 0, 0}, {P + 0.25f, 1, 1}));
    Item* eighth = Add(t, BoxVol({40, 0, 0}, {56, 1, 1}));
    t.ResetUpdated();
    root->mExtent = {0, 128};
    root->_update();
    EXPECT_EQ(mid->mNode, root->mChild1);
    EXPECT_EQ(eighth->mNode, root);
    ASSERT_TRUE(t.Maintain());
    EXPECT_TRUE(t.Validate());
}

TEST(VolTree, EmptiedChildFoldsAway)
{
    VolTree t;
    ASSERT_TRUE(t.Init(3, 64, 4.0f));
    std::vector<Item*> items = AddRow(t);
    ASSERT_TRUE(t.Maintain());
    ASSERT_TRUE(t.Validate());
    Node* root = t.GetRoot();
    ASSERT_FALSE(root->IsLeaf());
    const unsigned dir = root->GetSplitDir();
    const Node* second = root->mChild1;
    std::set<Item*> inFirst;
    for (Item* it : items) {
        const Node* n = it->mNode;
        bool under0 = false;
        // items of the first child's subtree
        std::vector<const Node*> stack{root->mChild0};
        while (!stack.empty() && !under0) {
            const Node* s = stack.back();
            stack.pop_back();
            under0 = s == n;
            if (s->mChild0) {
                stack.push_back(s->mChild0);
                stack.push_back(s->mChild1);
            }
        }
        if (under0) inFirst.insert(it);
    }
    ASSERT_FALSE(inFirst.empty());
    const bool secondHadChildren = !second->IsLeaf();
    const Node* secondChild0 = second->mChild0;
    for (Item* it : inFirst) t.FreeItem(it);
    // The first child's subtree may need several walks to empty its leaves
    // bottom-up; after that the second child has moved up into the root.
    for (int w = 0; w < 20 && !(root->mChild0 == secondChild0 || (!secondHadChildren && root->IsLeaf())); ++w)
        ASSERT_TRUE(t.Maintain());
    EXPECT_TRUE(t.Validate());
    EXPECT_EQ(root->GetSplitDir(), dir);
    EXPECT_EQ(Gather(t).size(), items.size() - inFirst.size());
}

TEST(VolTree, DeepTreesAreWalkedPastTheInlineStack)
{
    // Items crowding geometrically towards 0 make every split peel off a
    // few: the tree grows far deeper than the 15 levels that 32 stack
    // entries can walk with marks, and the walks still reach every node.
    VolTree t;
    ASSERT_TRUE(t.Init(3, 2, 0.0f));
    std::vector<Item*> items;
    float x = 1e6f;
    for (unsigned i = 0; i < 70; ++i) {
        items.push_back(Add(t, BoxVol({x, 0, 0}, {x * 1.01f, 1e-30f, 1e-30f}), &items));
        x *= 0.35f;
    }
    for (int w = 0; w < 4; ++w) ASSERT_TRUE(t.Maintain());
    ASSERT_TRUE(t.Validate());
    EXPECT_GT(Depth(t.GetRoot()), 20u);
    EXPECT_EQ(Gather(t).size(), 70u);
    qortest::CNullGuiDebugObj dbg;
    t.DrawDebug(&dbg, 5);
}

TEST(VolTree, DebugDrawingColoursByDepth)
{
    struct CDbg : qortest::CNullGuiDebugObj {
        void DrawLine(const Vec3&, const Vec3&, const Vec4& c) override { mColours.insert({c.x, c.y, c.z}); }
        void DrawTextProjected(const Vec3&, const char*, bool, const Vec4&, const float&) override { ++mLabels; }
        std::set<std::tuple<float, float, float>> mColours;
        int mLabels = 0;
    } dbg;
    VolTree t;
    ASSERT_TRUE(t.Init(3, 64, 4.0f));
    Add(t, BoxVol({0, 0, 0}, {1, 1, 1}));
    ASSERT_TRUE(t.Maintain());
    t.DrawDebug(&dbg, 1);
    EXPECT_EQ(dbg.mColours, (std::set<std::tuple<float, float, float>>{{0.0f, 0.8f, 0.2f}}));
    dbg.mColours.clear();
    t.DrawDebug(&dbg, 8);
    EXPECT_EQ(dbg.mColours, (std::set<std::tuple<float, float, float>>{{0.0f, 0.0f, 1.0f}}));
    vyn::dbg::AddGuiDebug(&dbg);
    t.DrawDebug(&dbg, 2 | 16);
    vyn::dbg::RemoveGuiDebug(&dbg);
    EXPECT_EQ(dbg.mLabels, 2);
}

TEST(VolTree, RefitKeepsSmallMovesInTheirNode)
{
    VolTree t;
    ASSERT_TRUE(t.Init(3, 64, 4.0f));
    std::vector<Item*> items = AddRow(t);
    for (Item* i : items) i->mUser = i;
    ASSERT_TRUE(t.Maintain());
    ASSERT_TRUE(t.Validate());
    EXPECT_FALSE(t.HasRefits());
    // The item with the largest x of a leaf below the root.
    Node* leaf = nullptr;
    for (Node* n : Nodes(t.GetRoot()))
        if (n != t.GetRoot() && n->IsLeaf() && n->mItemCount > 0) {
            leaf = n;
            break;
        }
    ASSERT_NE(leaf, nullptr);
    Item* it = nullptr;
    for (Item* i = leaf->mItemList.first(); i; i = leaf->mItemList.next(i))
        if (!it || i->mVol[0].mMax > it->mVol[0].mMax) it = i;
    const V3 lo{it->mVol[0].mMin, it->mVol[1].mMin, it->mVol[2].mMin};
    const V3 hi{it->mVol[0].mMax, it->mVol[1].mMax, it->mVol[2].mMax};
    const float slack = leaf->mLimit[0].mMax - leaf->mVol[0].mMax;
    ASSERT_GT(slack, 0.f);
    // The limit reaches a 32nd of the widest axis past every side.
    float widest = 0;
    for (unsigned k = 0; k < 3; ++k) widest = std::max(widest, leaf->mVol[k].mMax - leaf->mVol[k].mMin);
    EXPECT_FLOAT_EQ(slack, widest / 32);

    EXPECT_FALSE(t.RefitItem(it)); // unchanged: stays, nothing to widen
    EXPECT_FALSE(t.HasRefits());

    // Within the limit: stays, and the leaf widens at once; the nodes above
    // widen with the next walk.
    it->mVol = Shifted(lo, hi, slack * 0.5f);
    EXPECT_FALSE(t.RefitItem(it));
    EXPECT_EQ(it->mNode, leaf);
    EXPECT_TRUE(Contains(leaf->mVol, it->mVol));
    EXPECT_TRUE(t.HasRefits());
    ASSERT_TRUE(t.Maintain());
    EXPECT_FALSE(t.HasRefits());
    EXPECT_TRUE(t.Validate());
    EXPECT_TRUE(Contains(t.GetRoot()->mVol, it->mVol));
    EXPECT_EQ(Overlapping(t, it->mVol).count(it), 1u);
    EXPECT_EQ(Gather(t).size(), 200u);

    // Past the limit, which the widening did not move: re-filed.
    it->mVol = Shifted(lo, hi, slack * 1.5f);
    EXPECT_TRUE(t.RefitItem(it));
    EXPECT_EQ(it->mNode, t.GetPending());
    EXPECT_FALSE(t.HasRefits());
    ASSERT_TRUE(t.Maintain());
    EXPECT_TRUE(t.Validate());

    // A changed node, a pending item and a disabled one go as UpdateItem has them.
    Item* other = items[0] == it ? items[1] : items[0];
    ASSERT_NE(other->mNode, t.GetPending());
    other->mNode->mChanged = 1;
    other->mVol.mRanges[0].mMax += 1e-3f;
    EXPECT_TRUE(t.RefitItem(other));
    EXPECT_EQ(other->mNode, t.GetPending());
    EXPECT_TRUE(t.RefitItem(other));
    EXPECT_EQ(other->mNode, t.GetPending());
    t.DisableItem(other);
    EXPECT_FALSE(t.RefitItem(other));
    EXPECT_EQ(other->mNode, t.GetDisabled());
    ASSERT_TRUE(t.Maintain());
    EXPECT_TRUE(t.Validate());
    EXPECT_EQ(Gather(t).size(), 199u);

    // No number in a volume: no limit holds it, however close it lies.
    t.EnableItem(other);
    ASSERT_TRUE(t.Maintain());
    other->mVol.mRanges[4].mMax = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(t.RefitItem(other));
    ASSERT_TRUE(t.Maintain());
    EXPECT_TRUE(t.Validate());
}

// Random moves, mostly small ones that refits keep in their nodes, some far,
// with inserts, disables and removals: a refit keeps its node within the
// node's limit, after each walk the invariants hold, and a volume query through
// the tree finds exactly what a plain scan finds and what a tree built anew
// from the same volumes finds.
TEST(VolTreeProperty, RefitsAnswerAsARebuiltTree)
{
    for (const unsigned seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-100, 100), size(0.2f, 3), unit(0, 1), nudge(-0.4f, 0.4f);
        VolTree t;
        ASSERT_TRUE(t.Init(seed == 13 ? 9 : 3, seed == 12 ? 8 : 64, 4.0f));
        struct TLive {
            Item* mItem;
            V3 mLo, mHi;
            bool mDisabled;
        };
        std::vector<TLive> live;
        auto place = [&](TLive& l, V3 c, float s) {
            l.mLo = {c.x - s, c.y - s * 0.5f, c.z - s};
            l.mHi = {c.x + s, c.y + s * 0.5f, c.z + s};
            l.mItem->mVol = BoxVol(l.mLo, l.mHi);
        };
        for (unsigned round = 0; round < 25; ++round) {
            const unsigned ops = round == 0 ? 1500 : 400;
            for (unsigned op = 0; op < ops; ++op) {
                const float r = unit(rng);
                if (live.empty() || r < (round == 0 ? 1.f : 0.05f)) {
                    TLive l{t.AllocItem(nullptr), {}, {}, false};
                    ASSERT_NE(l.mItem, nullptr);
                    l.mItem->mUser = l.mItem;
                    place(l, {pos(rng), pos(rng) * 0.2f, pos(rng)}, size(rng));
                    t.RefitItem(l.mItem);
                    live.push_back(l);
                } else if (r < 0.85f) {
                    TLive& l = live[rng() % live.size()];
                    const V3 c{(l.mLo.x + l.mHi.x) * 0.5f, (l.mLo.y + l.mHi.y) * 0.5f, (l.mLo.z + l.mHi.z) * 0.5f};
                    const float s = (l.mHi.x - l.mLo.x) * 0.5f;
                    if (r < 0.8f)
                        place(l, {c.x + nudge(rng), c.y + nudge(rng), c.z + nudge(rng)}, s);
                    else
                        place(l, {pos(rng), pos(rng) * 0.2f, pos(rng)}, s);
                    const Node* before = l.mItem->mNode;
                    const FixedVol<float> limit = before->mLimit;
                    if (!t.RefitItem(l.mItem) && !l.mDisabled) {
                        EXPECT_EQ(l.mItem->mNode, before);
                        EXPECT_TRUE(Contains(limit, l.mItem->mVol));
                        EXPECT_TRUE(Contains(before->mVol, l.mItem->mVol));
                        // The node widened only as far as the limit it had.
                        EXPECT_TRUE(Contains(limit, before->mVol));
                    }
                } else if (r < 0.92f) {
                    TLive& l = live[rng() % live.size()];
                    if (l.mDisabled)
                        t.EnableItem(l.mItem);
                    else
                        t.DisableItem(l.mItem);
                    l.mDisabled = !l.mDisabled;
                } else {
                    const std::size_t i = rng() % live.size();
                    t.FreeItem(live[i].mItem);
                    live[i] = live.back();
                    live.pop_back();
                }
            }
            ASSERT_TRUE(t.Maintain());
            ASSERT_TRUE(t.Validate()) << "round " << round;
            ASSERT_FALSE(t.HasRefits());

            VolTree fresh;
            ASSERT_TRUE(fresh.Init(t.GetSplitDirCount(), t.GetMaxItems(), t.GetMinSplitExtent()));
            for (const TLive& l : live)
                if (!l.mDisabled) Add(fresh, l.mItem->mVol, l.mItem);
            ASSERT_TRUE(fresh.Maintain());
            for (unsigned q = 0; q < 20; ++q) {
                const V3 c{pos(rng), pos(rng) * 0.2f, pos(rng)};
                const float s = q < 10 ? 1.f + 4.f * unit(rng) : 30.f * unit(rng);
                const FixedVol<float> query = BoxVol({c.x - s, c.y - s, c.z - s}, {c.x + s, c.y + s, c.z + s});
                std::multiset<void*> scan;
                for (const TLive& l : live)
                    if (!l.mDisabled && Meets(l.mItem->mVol, query)) scan.insert(l.mItem);
                ASSERT_EQ(Overlapping(t, query), scan) << "round " << round << " query " << q;
                ASSERT_EQ(Overlapping(fresh, query), scan) << "round " << round << " query " << q;
            }
        }
    }
}

// Random inserts, moves, disables and removals against a plain list of the
// live items; after each maintenance walk the invariants hold and the gather
// walk returns exactly the live, enabled items.
TEST(VolTreeProperty, RandomSequencesKeepInvariants)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-500, 500), size(0.1f, 20), unit(0, 1);
        VolTree t;
        ASSERT_TRUE(t.Init(seed == 3 ? 9 : 3, seed == 2 ? 8 : 64, 4.0f));
        std::vector<Item*> live;
        std::map<Item*, bool> disabled;
        auto randomVol = [&] {
            const V3 c{pos(rng), pos(rng) * (seed == 1 ? 0.1f : 1.0f), pos(rng)};
            const float s = size(rng);
            return BoxVol({c.x - s, c.y - s, c.z - s}, {c.x + s, c.y + s, c.z + s});
        };
        for (unsigned round = 0; round < 30; ++round) {
            const unsigned ops = round == 0 ? 2000 : 200;
            for (unsigned op = 0; op < ops; ++op) {
                const float r = unit(rng);
                if (live.empty() || r < 0.4f) {
                    Item* it = Add(t, randomVol(), nullptr);
                    it->mUser = it;
                    live.push_back(it);
                    disabled[it] = false;
                } else if (r < 0.8f) {
                    Item* it = live[rng() % live.size()];
                    it->mVol = randomVol();
                    t.UpdateItem(it);
                } else if (r < 0.85f) {
                    Item* it = live[rng() % live.size()];
                    if (disabled[it])
                        t.EnableItem(it);
                    else
                        t.DisableItem(it);
                    disabled[it] = !disabled[it];
                } else {
                    const size_t i = rng() % live.size();
                    disabled.erase(live[i]);
                    t.FreeItem(live[i]);
                    live[i] = live.back();
                    live.pop_back();
                }
            }
            ASSERT_TRUE(t.Maintain());
            ASSERT_TRUE(t.Validate()) << "round " << round;
            std::multiset<void*> expect;
            for (Item* it : live)
                if (!disabled[it]) expect.insert(it);
            ASSERT_EQ(Gather(t), expect) << "round " << round;
        }
    }
}
