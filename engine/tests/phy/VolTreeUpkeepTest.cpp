// The volume-tree broad phase's upkeep beside the tree: the node rows (plain
// arrays that the walk for a moved proxy reads instead of a node's list),
// the margin Update leaves around each node's items, and the kept union of
// each leaf's items that the ray walk clips to. Over seeded steps of crowded
// scenes the rows must follow every list and the searches must find exactly
// the pairs a double loop finds; small moves must leave items in their
// nodes and still be found by rays. Item volumes must be the fixed volumes
// the simple volume's own cast gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "bp_fixture.h"
#include "phy/BP/CVolTreeBP.h"

namespace {
namespace vol_tree_upkeep_test {

using namespace qor::phy::bp;
using qor::GVec3;
using qor::phy::col::FixedVol;
using qor::phy::col::TSimpleBV3;
using qor::phy::col::VolTree;
using qortest::Ball;
using qortest::Box;
using qortest::Obj;
using qortest::ObjId;

using TPairs = std::vector<std::pair<unsigned, unsigned>>;

unsigned MostItemsInANode(const VolTree& tree)
{
    unsigned most = 0;
    std::vector<const VolTree::Node*> stack{tree.GetRoot()};
    while (!stack.empty()) {
        const VolTree::Node* n = stack.back();
        stack.pop_back();
        most = std::max(most, n->mItemCount);
        if (n->mChild0) {
            stack.push_back(n->mChild0);
            stack.push_back(n->mChild1);
        }
    }
    return most;
}

TPairs Reported(TPairTable& table)
{
    TPairs got;
    table.ForEach([&](TPair& p) {
        if (p.mStamp != table.mStamp) return;
        const unsigned a = ObjId(p.mProxyA->mObject), b = ObjId(p.mProxyB->mObject);
        got.push_back({std::min(a, b), std::max(a, b)});
    });
    std::sort(got.begin(), got.end());
    return got;
}

struct TScene {
    std::vector<TSimpleBV3> mBV;
    std::vector<int> mFlags;
    std::vector<TProxyId> mIds; // 0 once removed
};

// The mode bit that admits a pair of proxies with these flags.
int ModeBit(int fa, int fb)
{
    const bool da = StoredProxyFlags(fa) & eProxyDynamic, db = StoredProxyFlags(fb) & eProxyDynamic;
    return da && db ? eTestDynamicDynamic : (!da && !db ? eTestStaticStatic : eTestStaticDynamic);
}

// Every pair a search of this mode must report, by a double loop.
TPairs Expected(const TScene& s, int mode)
{
    TPairs out;
    for (unsigned a = 0; a < s.mBV.size(); ++a)
        for (unsigned b = a + 1; b < s.mBV.size(); ++b)
            if (s.mIds[a] && s.mIds[b] && (mode & ModeBit(s.mFlags[a], s.mFlags[b])) && s.mBV[a].Overlaps(s.mBV[b]))
                out.push_back({a + 1, b + 1});
    return out;
}

TEST(VolTreeRows, MovedProxiesFindThePairsOfADoubleLoopWhileTheRowsFollowTheLists)
{
    // Four tight clusters (too narrow to split far, so nodes hold dozens of
    // items), x starts on a grid of quarters so that many keys tie, every
    // kind of proxy (none, dynamic, static, fixed) and several volume kinds.
    // Each step nudges some proxies (they slide within their node's runs),
    // throws a few far (they are filed again) and now and then adds and
    // removes some; the modes take turns in long stretches, so most
    // searches walk only the moved proxies.
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const GVec3<float> centres[4] = {{0, 0, 0}, {5, 1, 0}, {2, 6, 1}, {20, 20, 20}};
    const int kinds[] = {1, 1, 1, 2, 0, 5, 6};
    auto place = [&](unsigned k) {
        const GVec3<float>& c = centres[k % 4];
        const float x = c.x + std::floor(unit(rng) * 16.0f) * 0.25f;
        const GVec3<float> lo{x, c.y + 4.0f * unit(rng), c.z + 4.0f * unit(rng)};
        const float h = 0.2f + 0.6f * unit(rng);
        if (k % 7 == 3) return Ball({lo.x + h, lo.y + h, lo.z + h}, h);
        return Box(lo, {lo.x + 2.0f * h, lo.y + h, lo.z + 1.5f * h});
    };
    CVolTreeBP bp(0);
    TScene s;
    auto add = [&]() {
        const unsigned k = static_cast<unsigned>(s.mBV.size());
        s.mBV.push_back(place(k));
        s.mFlags.push_back(kinds[k % 7]);
        s.mIds.push_back(bp.Add(Obj(k + 1), nullptr, s.mBV.back(), s.mFlags.back()));
        ASSERT_NE(s.mIds.back(), 0u);
    };
    for (unsigned k = 0; k < 400; ++k) add();
    TPairTable table(0);
    unsigned usableSeen = 0, crowd = 0;
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        for (unsigned k = 0; k < s.mBV.size(); ++k) {
            // Static proxies move too, seldom.
            if (!s.mIds[k] || rng() % ((s.mFlags[k] & 2) ? 25 : 5) != 0) continue;
            if (rng() % 8 == 0) {
                s.mBV[k] = place(k);
            } else {
                const float dx = (unit(rng) - 0.5f) * 0.6f, dy = (unit(rng) - 0.5f) * 0.2f;
                if (s.mBV[k].GetKind() == TSimpleBV3::eSphere) {
                    const auto& b = s.mBV[k].Sphere();
                    s.mBV[k] = Ball({b.mCenter.x + dx, b.mCenter.y + dy, b.mCenter.z}, b.mRadius);
                } else {
                    const auto& b = s.mBV[k].Box();
                    s.mBV[k] = Box({b.mMin.x + dx, b.mMin.y + dy, b.mMin.z}, {b.mMax.x + dx, b.mMax.y + dy, b.mMax.z});
                }
            }
            bp.Set(s.mIds[k], s.mBV[k]);
        }
        if (step % 17 == 8) {
            for (int r = 0; r < 6; ++r) {
                const unsigned k = static_cast<unsigned>(rng() % s.mBV.size());
                if (s.mIds[k]) {
                    bp.Remove(s.mIds[k]);
                    s.mIds[k] = 0;
                }
            }
            add();
        }
        if (step == 60) EXPECT_GT(bp.RemoveProxies(4), 0u); // the fixed ones
        if (step == 60)
            for (unsigned k = 0; k < s.mBV.size(); ++k)
                if (StoredProxyFlags(s.mFlags[k]) & 4) s.mIds[k] = 0;
        bp.Update();
        ASSERT_TRUE(bp.GetTree().Validate());
        unsigned usable = 0;
        ASSERT_TRUE(bp.RowsMatchLists(&usable));
        usableSeen += usable;
        crowd = std::max(crowd, MostItemsInANode(bp.GetTree()));
        const int mode = (step / 40 == 1 ? eTestDynamicDynamic : eTestDynamicDynamic | eTestStaticDynamic) |
                         (step / 40 == 2 ? eTestStaticStatic : 0) | eTestPersistent;
        table.AgePairs();
        (void)bp.TestAll(&table, nullptr, mode);
        ASSERT_EQ(Reported(table), Expected(s, mode));
        // The search reads the rows (filling any it lacked): they still
        // follow the lists.
        ASSERT_TRUE(bp.RowsMatchLists());
    }
    EXPECT_GT(crowd, 40u);
    EXPECT_GT(usableSeen, 120u);
}

TEST(VolTreeRows, ItemVolumesAreTheSimpleVolumesOwnCast)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const TSimpleBV3 volumes[] = {
        Box({-3.5f, 0.25f, -7}, {1.5f, 0.75f, 9}),
        Box({1e6f, -1e-6f, 3}, {1e6f + 64, 1e-6f, 3}), // far out, flat
        Box({-2, -2, -2}, {-1, -1, -1}),
        Box({0, 0, 0}, {0, 0, 0}),
        Box({1, 0, 0}, {0, 1, 1}), // inverted along x
        Box({-inf, 0, 0}, {1, 1, 1}),
        Box({0, nan, 0}, {1, 1, 1}),
        Ball({1, 2, 3}, 0.5f),
        TSimpleBV3(qor::phy::col::TSweptSphere3{{0, 0, 0}, {1, 2, 0}, 0.25f}),
    };
    auto same = [](const FixedVol<float>& a, const FixedVol<float>& b) {
        for (unsigned k = 0; k < qor::phy::col::kFixedDirCount; ++k)
            for (auto [x, y] : {std::pair{a[k].mMin, b[k].mMin}, std::pair{a[k].mMax, b[k].mMax}})
                if (!(x == y || (x != x && y != y))) return false;
        return true;
    };
    CVolTreeBP bp(0);
    std::vector<TProxyId> ids;
    for (unsigned k = 0; k < std::size(volumes); ++k) ids.push_back(bp.Add(Obj(k + 1), nullptr, volumes[k], 1));
    for (int pass = 0; pass < 2; ++pass)
        for (unsigned k = 0; k < std::size(volumes); ++k) {
            SCOPED_TRACE(k);
            const TSimpleBV3& bv = volumes[(k + pass) % std::size(volumes)];
            if (pass == 1) bp.Set(ids[k], bv);
            FixedVol<float> expected;
            bv.CastInto(expected);
            EXPECT_TRUE(same(static_cast<TVTProxy*>(ProxyOf(ids[k]))->mItem->mVol, expected));
        }
}

TEST(VolTreeMargins, SmallMovesStayInTheNodeAndRaysStillFindThem)
{
    // A row of eight unit cubes along x, 1.1 apart (x from -0.5 to 8.2):
    // too few to split, so one node holds them all.
    CVolTreeBP bp(0);
    std::vector<TProxyId> ids;
    for (unsigned k = 0; k < 8; ++k)
        ids.push_back(bp.Add(Obj(k + 1), nullptr, qortest::Cube({1.1f * static_cast<float>(k), 0, 0}, 0.5f), 1));
    bp.Update();
    ASSERT_EQ(bp.GetTree().GetRoot()->mItemCount, 8u);
    IRayCastIterator* it = bp.GetRCI();
    it->mStart = 0;
    it->mLength = 0.7f;
    it->mFlags = 3;
    it->mFilter = nullptr;
    it->mDir = {-1, 0, 0};
    struct {
        float shift; // of the last cube along x
        bool refiled;
    } cases[] = {
        {0.3f, false}, // within the margin (a sixteenth of 8.7)
        {0.45f, false},
        {2.0f, true}, // beyond it
    };
    const float last = 1.1f * 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shift);
        bp.Set(ids[7], qortest::Cube({last + c.shift, 0, 0}, 0.5f));
        EXPECT_EQ(bp.GetChanges() != 0, c.refiled);
        bp.Update();
        ASSERT_TRUE(bp.GetTree().Validate());
        // A short ray back along x that stays past the other items' end
        // (8.2) reaches into the cube: it finds it, and only it.
        it->mOrigin = {last + c.shift + 1.0f, 0, 0};
        EXPECT_EQ(qortest::Walk(it), (std::vector<unsigned>{8}));
        // Back to its place for the next case.
        bp.Set(ids[7], qortest::Cube({last, 0, 0}, 0.5f));
        bp.Update();
    }
    // A small cube added and filed into the root by a search's walk without
    // an Update, inside the root's margin (its items reached 10.2 when the
    // last cube was out, and the margin is about 0.67) but outside the
    // union its items have now: the ray still finds it.
    ASSERT_NE(bp.Add(Obj(9), nullptr, qortest::Cube({last + 2.85f, 0, 0}, 0.25f), 1), 0u);
    TPairTable table(0);
    (void)bp.TestAll(&table, nullptr, eTestDynamicDynamic);
    it->mOrigin = {last + 3.5f, 0, 0};
    EXPECT_EQ(qortest::Walk(it), (std::vector<unsigned>{9}));
}

} // namespace vol_tree_upkeep_test
} // namespace
