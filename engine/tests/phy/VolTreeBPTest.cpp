// The volume-tree broad phase: pools by flags, tree upkeep (node masks,
// static-first item order, change counting, Optimize), the kind rule and
// pair order of its searches, persistence, single-volume tests and the ray
// walk's candidates.
#include "phy/BP/CVolTreeBP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "NullGuiDebugObj.h"
#include "bp_fixture.h"

namespace {
namespace vol_tree_bp_test {

using namespace qor::phy::bp;
using namespace qortest;
using qor::phy::col::VolTree;

namespace {

using TPairs = std::vector<std::pair<unsigned, unsigned>>;

void ForEachNode(const VolTree& tree, const std::function<void(const VolTree::Node*)>& f)
{
    std::vector<const VolTree::Node*> stack{tree.GetRoot()};
    while (!stack.empty()) {
        const VolTree::Node* n = stack.back();
        stack.pop_back();
        f(n);
        if (n->mChild0) {
            stack.push_back(n->mChild0);
            stack.push_back(n->mChild1);
        }
    }
}

unsigned Depth(const VolTree::Node* n) { return n->mChild0 ? 1 + std::max(Depth(n->mChild0), Depth(n->mChild1)) : 1; }

// A row of unit cubes along x, 0.9 apart, so that neighbours overlap and
// nothing else; flags from the callback. Enough of them to split the tree.
void AddRow(CVolTreeBP& bp, unsigned count, const std::function<int(unsigned)>& flags)
{
    for (unsigned k = 0; k < count; ++k)
        ASSERT_NE(bp.Add(Obj(k + 1), nullptr, Cube({0.9f * static_cast<float>(k), 0, 0}, 0.5f), flags(k)), 0u);
}

bool AcceptAll(void*, void*, void*, void*) { return true; }
bool RejectSelf(void* a, void*, void* b, void*) { return a != b; }

} // namespace

TEST(VolTreeBP, FlagsChooseThePoolAndRemovalFindsItThere)
{
    struct {
        int given;
        std::uint32_t stored;
        CVolTreeBP::EPool pool;
    } const cases[] = {
        {0, 1, CVolTreeBP::ePoolA},       {4, 5, CVolTreeBP::ePoolA}, {1, 1, CVolTreeBP::ePoolA},
        {3, 3, CVolTreeBP::ePoolA},       {2, 2, CVolTreeBP::ePoolB}, {6, 6, CVolTreeBP::ePoolC},
        {0x42, 0x42, CVolTreeBP::ePoolB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        CVolTreeBP bp(16);
        const TProxyId id = bp.Add(Obj(1), nullptr, Cube({0, 0, 0}, 1), c.given);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(ProxyOf(id)->mFlags, c.stored);
        EXPECT_EQ(bp.GetPool(c.pool).GetNumUsed(), 1u);
        EXPECT_EQ(bp.GetTree().GetItemCount(), 1u);
        bp.Remove(id);
        EXPECT_EQ(bp.GetPool(c.pool).GetNumUsed(), 0u);
        EXPECT_EQ(bp.GetTree().GetItemCount(), 0u);
        ASSERT_NE(bp.Add(Obj(2), nullptr, Cube({0, 0, 0}, 1), c.given), 0u);
        EXPECT_EQ(bp.RemoveProxies(static_cast<int>(c.stored)), 1u);
        EXPECT_EQ(bp.GetPool(c.pool).GetNumUsed(), 0u);
        EXPECT_EQ(bp.GetNumProxies(), 0u);
        EXPECT_EQ(bp.GetTree().GetItemCount(), 0u);
    }
}

TEST(VolTreeBP, TreeParametersAndProxyMaintenance)
{
    CVolTreeBP bp(8);
    EXPECT_EQ(bp.GetTree().GetSplitDirCount(), 3u);
    EXPECT_EQ(bp.GetTree().GetMaxItems(), 8u);
    EXPECT_EQ(bp.GetTree().GetMinSplitExtent(), 4.0f);

    EXPECT_EQ(bp.GetProxyId(Obj(9)), 0u);
    const TProxyId a = bp.Add(Obj(1), Obj(11), Cube({0, 0, 0}, 1), 1);
    const TProxyId b = bp.Add(Obj(2), nullptr, Cube({0, 0, 0}, 1), 6);
    const TProxyId c = bp.Add(Obj(3), nullptr, Cube({0, 0, 0}, 1), 2);
    EXPECT_EQ(bp.GetProxyId(Obj(2)), b);
    EXPECT_EQ(bp.GetObject(a), Obj(1));
    EXPECT_EQ(ProxyOf(a)->mUserData, Obj(11));
    EXPECT_EQ(bp.RemoveProxies(0), 0u);
    std::vector<unsigned> seen;
    const unsigned n = bp.Map(
        4, [](const TProxy* p, void* s) { static_cast<std::vector<unsigned>*>(s)->push_back(ObjId(p->mObject)); },
        &seen);
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(seen, std::vector<unsigned>{2});
    EXPECT_EQ(bp.RemoveProxies(2), 2u);
    EXPECT_EQ(bp.GetNumProxies(), 1u);
    EXPECT_EQ(bp.GetProxyId(Obj(3)), 0u);
    (void)c;

    // After Clear the broad phase takes proxies at once, and the searches
    // see only the new ones.
    bp.Clear();
    EXPECT_EQ(bp.GetNumProxies(), 0u);
    EXPECT_EQ(bp.GetChanges(), 0);
    ASSERT_NE(bp.Add(Obj(5), nullptr, Cube({0, 0, 0}, 1), 1), 0u);
    ASSERT_NE(bp.Add(Obj(6), nullptr, Cube({1, 0, 0}, 1), 1), 0u);
    bp.Update();
    TPairTable t(0);
    EXPECT_EQ(bp.TestAll(&t, AcceptAll, 13), 1u);
    EXPECT_EQ(Pairs(t), (TPairs{{5, 6}}));
}

TEST(VolTreeBP, UpdateKeepsMasksAndStaticFirstOrder)
{
    // One node: flags 1, 2, 3 and a stray bit.
    {
        CVolTreeBP bp(0);
        ASSERT_NE(bp.Add(Obj(1), nullptr, Cube({0, 0, 0}, 1), 1), 0u);
        ASSERT_NE(bp.Add(Obj(2), nullptr, Cube({0, 0, 0}, 1), 2), 0u);
        ASSERT_NE(bp.Add(Obj(3), nullptr, Cube({0, 0, 0}, 1), 3), 0u);
        ASSERT_NE(bp.Add(Obj(4), nullptr, Cube({0, 0, 0}, 1), 0x101), 0u);
        bp.Update();
        const VolTree::Node* root = bp.GetTree().GetRoot();
        EXPECT_EQ(root->mOwnMask, 0x103u);
        EXPECT_EQ(root->mSubtreeMask, 0x103u);
        std::vector<unsigned> order;
        for (VolTree::Item* i = root->mItemList.first(); i; i = root->mItemList.next(i))
            order.push_back(ObjId(static_cast<TProxy*>(i->mUser)->mObject));
        // The static run comes first (in reverse of the previous order),
        // the others keep theirs.
        EXPECT_EQ(order, (std::vector<unsigned>{3, 2, 1, 4}));
    }
    // A split tree: static proxies on one side only.
    CVolTreeBP bp(0);
    AddRow(bp, 200, [](unsigned k) { return k < 100 ? 1 : (k % 2 ? 2 : 6); });
    bp.Update();
    ASSERT_GT(Depth(bp.GetTree().GetRoot()), 2u);
    ASSERT_TRUE(bp.GetTree().Validate());
    unsigned dynamicOnlySubtrees = 0;
    ForEachNode(bp.GetTree(), [&](const VolTree::Node* n) {
        std::uint32_t own = 0;
        bool dynamicSeen = false;
        const VolTree::Item* prev = nullptr;
        for (VolTree::Item* i = n->mItemList.first(); i; i = n->mItemList.next(i)) {
            const std::uint32_t f = static_cast<TProxy*>(i->mUser)->mFlags;
            own |= f;
            if (!(f & 2))
                dynamicSeen = true;
            else
                EXPECT_FALSE(dynamicSeen) << "static item after a dynamic one";
            // Each run is sorted by x minimum.
            if (prev && ((static_cast<TProxy*>(prev->mUser)->mFlags ^ f) & 2) == 0)
                EXPECT_LE(prev->mVol[0].mMin, i->mVol[0].mMin);
            prev = i;
        }
        EXPECT_EQ(n->mOwnMask, own);
        std::uint32_t sub = own;
        if (n->mChild0) sub |= n->mChild0->mSubtreeMask | n->mChild1->mSubtreeMask;
        EXPECT_EQ(n->mSubtreeMask, sub);
        dynamicOnlySubtrees += n->mSubtreeMask == 1;
    });
    EXPECT_GT(dynamicOnlySubtrees, 0u);
}

TEST(VolTreeBP, SetCountsAChangeOnlyWhenTheItemLeavesItsNode)
{
    CVolTreeBP bp(0);
    const TProxyId a = bp.Add(Obj(1), nullptr, Cube({0, 0, 0}, 2), 1);
    ASSERT_NE(bp.Add(Obj(2), nullptr, Cube({4, 0, 0}, 2), 1), 0u);
    EXPECT_EQ(bp.GetChanges(), 2);
    // Still pending: every Set counts.
    bp.Set(a, Cube({0, 0, 0}, 1));
    EXPECT_EQ(bp.GetChanges(), 3);
    bp.Update();
    EXPECT_EQ(bp.GetChanges(), 0);
    // Inside the node's volume: no change, and Update has nothing to do.
    bp.Set(a, Cube({0.5f, 0, 0}, 0.5f));
    EXPECT_EQ(bp.GetChanges(), 0);
    // Inside it but past its neighbour along x: the run's order breaks, so
    // it is re-filed, and the sweep still pairs it.
    const TProxyId c = bp.Add(Obj(3), nullptr, Cube({3, 0, 0}, 0.5f), 1);
    bp.Update();
    EXPECT_TRUE(bp.AreRunsSorted());
    bp.Set(c, Cube({0.5f, 0, 0}, 0.4f));
    EXPECT_EQ(bp.GetChanges(), 1);
    bp.Update();
    {
        TPairTable t(0);
        EXPECT_EQ(bp.TestAll(&t, AcceptAll, 1), 1u);
        EXPECT_EQ(Pairs(t), (TPairs{{1, 3}}));
    }
    bp.Remove(c);
    bp.Update();
    // Out of it: re-filed at the next Update, and found there.
    bp.Set(a, Cube({20, 0, 0}, 1));
    EXPECT_EQ(bp.GetChanges(), 1);
    bp.Update();
    EXPECT_EQ(bp.GetChanges(), 0);
    EXPECT_TRUE(bp.GetTree().Validate());
    TPairTable t(0);
    TProxy q;
    q.mObject = Obj(99);
    EXPECT_EQ(bp.TestSingle(&q, Cube({20, 0, 0}, 0.5f), &t, AcceptAll, 1), 1u);
    EXPECT_EQ(Pairs(t), (TPairs{{99, 1}}));
}

TEST(VolTreeBP, ItemsSlidWithinACrowdedNodeKeepTheRunsSortedAndThePairs)
{
    // Forty proxies in a space too small to split (children narrower than
    // the tree's minimum): one crowded node, whose runs small moves keep
    // breaking without the items leaving it. The static ones lie to the
    // right, so a dynamic one moving left passes them in x.
    CVolTreeBP bp(0);
    std::vector<GVec3<float>> at;
    std::vector<TProxyId> ids;
    std::uint32_t seed = 7;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    for (unsigned k = 0; k < 40; ++k) {
        at.push_back({k % 5 == 0 ? next(2.5f, 3) : next(0, 3), next(0, 3), next(0, 3)});
        ids.push_back(bp.Add(Obj(k + 1), nullptr, Cube(at.back(), 0.2f), k % 5 == 0 ? 2 : 1));
    }
    bp.Update();
    TPairTable table(0);
    unsigned slid = 0;
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        for (unsigned k = 1; k < at.size(); ++k) {
            if (k % 5 == 0) continue;
            at[k] = {std::clamp(at[k].x + next(-0.3f, 0.3f), 0.0f, 3.0f), at[k].y, at[k].z};
            const int before = bp.GetChanges();
            bp.Set(ids[k], Cube(at[k], 0.2f));
            slid += bp.GetChanges() != before;
        }
        bp.Update();
        ASSERT_TRUE(bp.GetTree().Validate());
        // Each node: the static run, then the dynamic one, each by x minimum.
        ForEachNode(bp.GetTree(), [](const VolTree::Node* n) {
            const VolTree::Item* prev = nullptr;
            for (const VolTree::Item* i = n->mItemList.first(); i; prev = i, i = n->mItemList.next(i)) {
                const auto flags = [](const VolTree::Item* x) { return static_cast<TProxy*>(x->mUser)->mFlags; };
                if (!prev) continue;
                EXPECT_FALSE(flags(prev) == 1 && flags(i) == 2) << "a static item after a dynamic one";
                if (flags(prev) == flags(i)) EXPECT_LE(prev->mVol[0].mMin, i->mVol[0].mMin);
            }
        });
        table.AgePairs();
        (void)bp.TestAll(&table, AcceptAll, eTestDynamicDynamic | eTestStaticDynamic | eTestPersistent);
        TPairs expected;
        for (unsigned a = 0; a < at.size(); ++a)
            for (unsigned b = a + 1; b < at.size(); ++b)
                if ((a % 5 != 0 || b % 5 != 0) && Cube(at[a], 0.2f).Overlaps(Cube(at[b], 0.2f)))
                    expected.push_back({a + 1, b + 1});
        TPairs got;
        table.ForEach([&](TPair& p) {
            if (p.mStamp != table.mStamp) return;
            const unsigned x = ObjId(p.mProxyA->mObject), y = ObjId(p.mProxyB->mObject);
            got.push_back({std::min(x, y), std::max(x, y)});
        });
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected);
    }
    EXPECT_GT(slid, 100u); // the runs broke often
}

TEST(VolTreeBP, OptimizeRebuildsTheTreeAndKeepsThePairs)
{
    CVolTreeBP bp(0);
    AddRow(bp, 120, [](unsigned k) { return k % 3 == 0 ? 2 : 1; });
    bp.Update();
    TPairTable before(0);
    const unsigned n = bp.TestAll(&before, AcceptAll, 7);
    EXPECT_EQ(n, 119u);
    for (float x : {0.0f, -3.0f})
        for (int k : {0, 3, 17}) {
            bp.Optimize(x, k);
            EXPECT_EQ(bp.GetChanges(), 0);
            EXPECT_EQ(bp.GetTree().GetItemCount(), 120u);
            EXPECT_TRUE(bp.GetTree().Validate());
            TPairTable after(0);
            EXPECT_EQ(bp.TestAll(&after, AcceptAll, 7), n);
            EXPECT_EQ(Pairs(after), Pairs(before));
        }
}

TEST(VolTreeBP, KindRuleAndPairOrder)
{
    // Two overlapping proxies of the given flags; the pair reported for
    // each mode, with which object comes first (0: none).
    struct {
        int fa, fb;
        int mode;
        unsigned first; // object 1 or 2 first; 3: by address
    } const cases[] = {
        {1, 1, 1, 3},
        {1, 1, 4, 0},
        {1, 1, 2, 0},
        {1, 2, 5, 2},
        {2, 1, 5, 1},
        {1, 2, 4, 2},
        {1, 2, 1, 0},
        {1, 2, 2, 0},
        {2, 2, 2, 3},
        {2, 2, 1, 0},
        {2, 2, 4, 0},
        {2, 2, 5, 0},
        {6, 2, 2, 3},
        {5, 6, 4, 2},
        {5, 6, 13, 2},
        // flags 3 sits in the static run: offered through the mixed pairs
        // only, ordered by address as both have the dynamic bit.
        {1, 3, 5, 3},
        {1, 3, 4, 3},
        {1, 3, 1, 0},
        {3, 3, 2, 3},
        {3, 3, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fa << " " << c.fb << " mode " << c.mode);
        CVolTreeBP bp(0);
        const TProxyId a = bp.Add(Obj(1), nullptr, Cube({0, 0, 0}, 1), c.fa);
        const TProxyId b = bp.Add(Obj(2), nullptr, Cube({1, 0, 0}, 1), c.fb);
        bp.Update();
        TPairTable t(0);
        const unsigned n = bp.TestAll(&t, AcceptAll, c.mode);
        EXPECT_EQ(n, c.first ? 1u : 0u);
        const TPairs got = Pairs(t);
        if (!c.first) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        const unsigned first = c.first == 3 ? (a < b ? 1u : 2u) : c.first;
        EXPECT_EQ(got, (TPairs{{first, 3 - first}}));
    }
}

TEST(VolTreeBP, MixedPairsAcrossNodesWhoseMasksHoldBothKinds)
{
    // Alternating kinds along a row: every node's mask holds both kinds, and
    // every overlapping neighbour pair is mixed. Mixed pairs alone must find
    // all of them, inside nodes and between nodes.
    CVolTreeBP bp(0);
    AddRow(bp, 200, [](unsigned k) { return k % 2 ? 2 : 1; });
    bp.Update();
    ASSERT_GT(Depth(bp.GetTree().GetRoot()), 2u);
    for (int mode : {4, 6, 12}) {
        TPairTable t(0);
        EXPECT_EQ(bp.TestAll(&t, AcceptAll, mode), 199u) << mode;
        for (const auto& [x, y] : Pairs(t)) EXPECT_EQ(x % 2, 0u) << "static (even object) first";
    }
}

TEST(VolTreeBP, PersistentAndNotPersistentRecords)
{
    CVolTreeBP bp(0);
    ASSERT_NE(bp.Add(Obj(1), nullptr, Cube({0, 0, 0}, 1), 1), 0u);
    ASSERT_NE(bp.Add(Obj(2), nullptr, Cube({1, 0, 0}, 1), 1), 0u);
    bp.Update();
    TPairTable persistent(0), fresh(0);
    for (int step = 0; step < 2; ++step) {
        persistent.AgePairs();
        EXPECT_EQ(bp.TestAll(&persistent, AcceptAll, 13), 1u);
        EXPECT_EQ(bp.TestAll(&fresh, AcceptAll, 5), 1u);
    }
    ASSERT_EQ(persistent.GetNumPairs(), 1u);
    persistent.ForEach([&](TPair& p) {
        EXPECT_EQ(p.mState, ePairPersistent);
        EXPECT_EQ(p.mStamp, persistent.mStamp);
    });
    EXPECT_EQ(fresh.GetNumPairs(), 2u);
    fresh.ForEach([](TPair& p) { EXPECT_EQ(p.mState, ePairNew); });

    // An empty broad phase reports nothing.
    CVolTreeBP empty(0);
    empty.Update();
    TPairTable t(0);
    EXPECT_EQ(empty.TestAll(&t, AcceptAll, 15), 0u);
    EXPECT_EQ(t.GetNumPairs(), 0u);
}

// Searches after the first keep the candidate pairs of unmoved proxies, yet
// the filter is asked about each of them every time, a pair it refused
// before pairs once it accepts, and a pair whose fixed volumes meet but
// whose volumes do not never pairs.
bool gRefuse = false;
int gAsked = 0;
bool Refusing(void*, void*, void*, void*)
{
    ++gAsked;
    return !gRefuse;
}

TEST(VolTreeBP, KeptCandidatesAskTheFilterEverySearch)
{
    CVolTreeBP bp;
    (void)bp.Add(Obj(1), nullptr, Cube({0, 0, 0}, 1), 1);
    (void)bp.Add(Obj(2), nullptr, Cube({1.5f, 0, 0}, 1), 1);
    (void)bp.Add(Obj(3), nullptr, Ball({10, 10, 10}, 1), 1);
    (void)bp.Add(Obj(4), nullptr, Ball({11.9f, 10.9f, 10}, 1), 1); // its fixed volume meets 3's, the balls do not
    const TProxyId mover = bp.Add(Obj(5), nullptr, Cube({-20, 0, 0}, 1), 1);
    bp.Update();
    TPairTable t(0);
    const struct {
        bool mRefuse;
        float mMoverX;
        unsigned mPairs;
    } steps[] = {{true, -20, 0}, {false, -20, 1}, {false, 1, 3}, {true, 1, 0}, {false, -20, 1}};
    for (const auto& step : steps) {
        bp.Set(mover, Cube({step.mMoverX, 0, 0}, 1));
        bp.Update();
        gRefuse = step.mRefuse;
        gAsked = 0;
        t.AgePairs();
        EXPECT_EQ(bp.TestAll(&t, Refusing, 9), step.mPairs);
        EXPECT_GE(gAsked, static_cast<int>(step.mPairs));
        EXPECT_GE(gAsked, 2); // 1-2 and 3-4 at least
    }
}

TEST(VolTreeBP, TestSingleKindsAndTheQueryItself)
{
    CVolTreeBP bp(0);
    const TProxyId self = bp.Add(Obj(1), nullptr, Cube({0, 0, 0}, 1), 1);
    ASSERT_NE(bp.Add(Obj(2), nullptr, Cube({0.5f, 0, 0}, 1), 2), 0u);
    ASSERT_NE(bp.Add(Obj(3), nullptr, Cube({0, 0.5f, 0}, 1), 3), 0u);
    ASSERT_NE(bp.Add(Obj(4), nullptr, Cube({9, 0, 0}, 1), 1), 0u); // out of reach
    bp.Update();
    // A proxy of both kinds counts under either mode, as in every broad
    // phase: mode 1 asks for the dynamic proxies.
    struct {
        int mode;
        TPairs want;
    } const cases[] = {
        {1, {{1, 1}, {1, 3}}},
        {2, {{1, 2}, {1, 3}}},
        {3, {{1, 1}, {1, 2}, {1, 3}}},
        {11, {{1, 1}, {1, 2}, {1, 3}}},
        {4, {}},
    };
    for (const auto& c : cases) {
        TPairTable t(0);
        const unsigned n = bp.TestSingle(ProxyOf(self), Cube({0, 0, 0}, 1), &t, AcceptAll, c.mode);
        EXPECT_EQ(n, c.want.size()) << c.mode;
        EXPECT_EQ(Pairs(t), c.want) << c.mode;
    }
    // The filter decides about the query proxy itself.
    TPairTable t(0);
    EXPECT_EQ(bp.TestSingle(ProxyOf(self), Cube({0, 0, 0}, 1), &t, RejectSelf, 1), 1u);
    EXPECT_EQ(Pairs(t), (TPairs{{1, 3}}));
}

TEST(VolTreeBP, RayCandidatesIntervalsAndLoweredEnd)
{
    CVolTreeBP bp(0);
    ASSERT_NE(bp.Add(Obj(1), nullptr, Cube({2, 0, 0}, 1), 1), 0u);
    ASSERT_NE(bp.Add(Obj(2), nullptr, Cube({4, 0, 0}, 1), 2), 0u);
    ASSERT_NE(bp.Add(Obj(3), nullptr, Cube({4, 5, 0}, 1), 1), 0u); // off the ray
    bp.Update();
    auto* it = static_cast<CVolTreeBP::TRayCastIterator*>(bp.GetRCI());
    it->mOrigin = {0, 0, 0};
    it->mStart = 0;
    it->mFilter = nullptr;

    struct {
        GVec3<float> dir;
        float length;
        unsigned flags;
        std::vector<unsigned> hits;
    } const cases[] = {
        {{1, 0, 0}, 10, 3, {1, 2}}, {{1, 0, 0}, 10, 2, {2}},
        {{1, 0, 0}, 10, 0, {}},     {{2, 0, 0}, 1.2f, 3, {1}}, // not normalised: the end is a parameter
        {{0, 0, 0}, 10, 3, {}},                                // no direction
        {{1, 0, 0}, 0, 3, {}},                                 // no length
    };
    for (const auto& c : cases) {
        it->mDir = c.dir;
        it->mLength = c.length;
        it->mFlags = c.flags;
        std::vector<unsigned> hits = Walk(it);
        std::sort(hits.begin(), hits.end());
        EXPECT_EQ(hits, c.hits) << c.length << " " << c.flags;
        EXPECT_EQ(it->_Next(), nullptr);
        if (c.dir.x == 0 || c.length == 0) EXPECT_TRUE(it->mCandidates.empty());
    }

    // Along x the y and z slabs are parallel: the root is kept, clipped by
    // the x slab alone (and by the diagonal ones, which hold the ray inside
    // the whole root here).
    it->mDir = {1, 0, 0};
    it->mLength = 10;
    it->mFlags = 3;
    it->_Begin();
    ASSERT_EQ(it->mCandidates.size(), 1u);
    EXPECT_FLOAT_EQ(it->mCandidates[0].mInterval.mMin, 1.0f);
    // A ray wholly inside the node keeps its own interval.
    it->mOrigin = {3, 0, 0};
    it->mStart = -0.5f;
    it->mLength = 0.5f;
    it->_Begin();
    ASSERT_EQ(it->mCandidates.size(), 1u);
    EXPECT_EQ(it->mCandidates[0].mInterval.mMin, -0.5f);
    EXPECT_EQ(it->mCandidates[0].mInterval.mMax, 0.5f);
    // A parallel ray outside the node's z slab is not rejected by it (the
    // diagonal slabs leave [2, 4]); the proxies' own tests turn it down.
    it->mOrigin = {0, 0, 2};
    it->mStart = 0;
    it->mLength = 10;
    it->mDir = {1, 0, 0};
    EXPECT_TRUE(Walk(it).empty());
    ASSERT_EQ(it->mCandidates.size(), 1u);
    EXPECT_FLOAT_EQ(it->mCandidates[0].mInterval.mMin, 2.0f);
    EXPECT_FLOAT_EQ(it->mCandidates[0].mInterval.mMax, 4.0f);
}

TEST(VolTreeBP, LoweringTheEndSkipsFartherNodesButTestsTheCurrentOne)
{
    // Two separated clusters along x, enough to give each a node.
    CVolTreeBP bp(0);
    unsigned id = 1;
    for (float base : {0.0f, 40.0f})
        for (int k = 0; k < 12; ++k)
            ASSERT_NE(bp.Add(Obj(id++), nullptr, Cube({base + 0.5f * static_cast<float>(k), 0, 0}, 0.3f), 1), 0u);
    bp.Update();
    auto* it = static_cast<CVolTreeBP::TRayCastIterator*>(bp.GetRCI());
    it->mOrigin = {-1, 0, 0};
    it->mDir = {1, 0, 0};
    it->mStart = 0;
    it->mLength = 100;
    it->mFlags = 1;
    it->mFilter = nullptr;
    std::vector<unsigned> all = Walk(it);
    ASSERT_EQ(all.size(), 24u);
    ASSERT_GE(it->mCandidates.size(), 2u);

    it->_Begin();
    TProxy* first = it->_Next();
    ASSERT_NE(first, nullptr);
    // Stop just past the near cluster: the far one is never offered, the
    // near one still is, against the new end.
    it->mLength = 8.0f;
    std::vector<unsigned> rest;
    while (TProxy* p = it->_Next()) rest.push_back(ObjId(p->mObject));
    for (unsigned r : rest) EXPECT_LE(r, 12u);
    EXPECT_EQ(rest.size() + 1, 12u);
}

TEST(VolTreeBP, DebugDrawingColoursByPool)
{
    struct CRecorder : qortest::CNullGuiDebugObj {
        std::vector<Vec4> mColours;
        void DrawAABB(const Vec3&, const Vec3&, const Vec4& c, const Vec4&) override { mColours.push_back(c); }
    } rec;
    CVolTreeBP bp(0);
    ASSERT_NE(bp.Add(Obj(1), nullptr, Cube({0, 0, 0}, 1), 1), 0u);
    ASSERT_NE(bp.Add(Obj(2), nullptr, Cube({0, 0, 0}, 1), 5), 0u);
    ASSERT_NE(bp.Add(Obj(3), nullptr, Cube({0, 0, 0}, 1), 2), 0u);
    ASSERT_NE(bp.Add(Obj(4), nullptr, Cube({0, 0, 0}, 1), 6), 0u);
    bp.DrawDebug(&rec, {9, 9, 9, 9});
    ASSERT_GE(rec.mColours.size(), 4u);
    std::vector<std::pair<float, float>> gb;
    for (unsigned k = 0; k < 4; ++k) gb.emplace_back(rec.mColours[k].y, rec.mColours[k].z);
    std::sort(gb.begin(), gb.end());
    // Pool C black, the fixed dynamic proxy blue, pool B green, pool A cyan.
    EXPECT_EQ(gb, (std::vector<std::pair<float, float>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
}

TEST(VolTreeBP, RayGrazingAnEdgeIsFoundAsTheVolumeTestFindsIt)
{
    // The ray meets the box only along its top edge (y = 0, z = 7.5 at
    // t = 1); the box's own ray test counts that, and the node's rounded
    // diagonal slabs must not turn it away.
    CVolTreeBP bp(0);
    ASSERT_NE(bp.Add(Obj(1), nullptr, Box({-31.75f, -0.25f, 6.25f}, {32.0f, 0.0f, 7.5f}), 1), 0u);
    bp.Update();
    IRayCastIterator* it = bp.GetRCI();
    it->mOrigin = {-0.125f, 0.125f, 0.625f};
    it->mDir = {0.125f, -0.125f, 6.875f};
    it->mStart = 0;
    it->mLength = 31.875f;
    it->mFlags = 1;
    it->mFilter = nullptr;
    qor::phy::col::TIntervalMinMax interval{0.0f, -1.0f};
    ASSERT_TRUE(
        Box({-31.75f, -0.25f, 6.25f}, {32.0f, 0.0f, 7.5f}).TestRay(it->mOrigin, it->mDir, it->mLength, interval));
    EXPECT_EQ(Walk(it), std::vector<unsigned>{1});
}

} // namespace vol_tree_bp_test
} // namespace
