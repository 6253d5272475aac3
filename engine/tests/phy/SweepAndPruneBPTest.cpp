// The sweep-and-prune broad phase: pools by kind, the axis, touching and tie
// rules, the stable sort of each pool, its change counters, persistent pairs
// and its ray walk.
#include "phy/BP/CSweepAndPruneBP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "bp_fixture.h"
#include "phy_fixture.h"

namespace {
namespace sweep_and_prune_bp_test {

using namespace qor::phy::bp;
using namespace qortest;
using qor::phy::col::TInfiniteBV;
using qor::phy::col::TIntervalMinMax;

namespace {

using EPool = CSweepAndPruneBP::EPool;

int gFilterCalls = 0;
bool CountAll(void*, void*, void*, void*)
{
    ++gFilterCalls;
    return true;
}

// Object ids of a pool in list order.
std::vector<unsigned> Order(const CSweepAndPruneBP& bp, EPool which)
{
    std::vector<unsigned> out;
    const auto& pool = bp.GetPool(which);
    for (auto id = pool.GetUsedHead(); id != pool.kNone;) {
        out.push_back(ObjId(pool.Entry(id).mValue.mObject));
        id = pool.Entry(id).mNext;
        if (id == pool.GetUsedHead()) break;
    }
    return out;
}

// A unit-high slab along X from lo to hi.
TSimpleBV3 Slab(float lo, float hi) { return Box({lo, 0, 0}, {hi, 1, 1}); }

const TSAPProxy& Proxy(TProxyId id) { return *static_cast<const TSAPProxy*>(ProxyOf(id)); }

} // namespace

TEST(SweepAndPruneBP, FilesEveryFlagInOnePoolAndRemovesItFromThere)
{
    struct TCase {
        int mFlags;
        std::uint32_t mStored;
        EPool mPool;
    };
    const TCase cases[] = {
        {0, 1, CSweepAndPruneBP::ePoolA}, {1, 1, CSweepAndPruneBP::ePoolA}, {4, 5, CSweepAndPruneBP::ePoolA},
        {5, 5, CSweepAndPruneBP::ePoolA}, {2, 2, CSweepAndPruneBP::ePoolB}, {6, 6, CSweepAndPruneBP::ePoolC},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mFlags);
        CSweepAndPruneBP bp(8);
        const TProxyId id = bp.Add(Obj(1), nullptr, Slab(0, 1), c.mFlags);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(Proxy(id).mFlags, c.mStored);
        EXPECT_EQ(bp.GetPool(c.mPool).GetNumUsed(), 1u);
        EXPECT_EQ(bp.GetChanges(c.mPool), 1);
        EXPECT_EQ(bp.GetObject(id), Obj(1));
        EXPECT_EQ(bp.GetProxyId(Obj(1)), id);
        bp.Remove(id);
        EXPECT_EQ(bp.GetPool(c.mPool).GetNumUsed(), 0u);
        EXPECT_EQ(bp.GetNumProxies(), 0u);
    }
}

TEST(SweepAndPruneBP, ProjectsEveryVolumeOnTheWorldXAxis)
{
    CSweepAndPruneBP bp;
    EXPECT_EQ(bp.GetAxisOrigin().x, 0.0f);
    EXPECT_EQ(bp.GetAxisDir().x, 1.0f);
    EXPECT_EQ(bp.GetAxisDir().y, 0.0f);
    EXPECT_EQ(bp.GetAxisDir().z, 0.0f);
    struct TCase {
        TSimpleBV3 mBV;
        float mMin, mMax;
    };
    const TCase cases[] = {
        {Box({1, -5, -5}, {3, 5, 5}), 1, 3},
        {Ball({2, 7, -7}, 0.5f), 1.5f, 2.5f},
        {TSimpleBV3(TInfiniteBV{}), -1e6f, 1e6f},
    };
    for (const TCase& c : cases) {
        const TProxyId id = bp.Add(Obj(1), nullptr, c.mBV, 1);
        EXPECT_EQ(Proxy(id).mInterval.mMin, c.mMin);
        EXPECT_EQ(Proxy(id).mInterval.mMax, c.mMax);
        bp.Remove(id);
    }
    // An empty volume gives an empty interval and never pairs.
    const TProxyId empty = bp.Add(Obj(1), nullptr, TSimpleBV3(), 1);
    EXPECT_LT(Proxy(empty).mInterval.mMax, Proxy(empty).mInterval.mMin);
    (void)bp.Add(Obj(2), nullptr, TSimpleBV3(TInfiniteBV{}), 1);
    bp.Update();
    TPairTable t(0);
    EXPECT_EQ(bp.TestAll(&t, CountAll, 1), 0u);
}

TEST(SweepAndPruneBP, TouchingIntervalsPairAndAnyGapSeparates)
{
    struct TCase {
        const char* mName;
        int mFlagsB; // the second proxy's flags; the first is dynamic
        TSimpleBV3 mB;
        bool mPair;
    };
    const float gap = 1e-6f;
    const TCase cases[] = {
        {"touching, same pool", 1, Slab(2, 3), true}, {"gap, same pool", 1, Slab(2 + gap, 3), false},
        {"touching, static", 2, Slab(2, 3), true},    {"gap, static", 2, Slab(2 + gap, 3), false},
        {"touching, fixed", 6, Slab(2, 3), true},     {"overlap on X only", 2, Box({1.5f, 5, 0}, {3, 6, 1}), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        for (int mode : {5, 13}) {
            CSweepAndPruneBP bp;
            (void)bp.Add(Obj(1), nullptr, Slab(0, 2), 1);
            (void)bp.Add(Obj(2), nullptr, c.mB, c.mFlagsB);
            bp.Update();
            TPairTable t(0);
            EXPECT_EQ(bp.TestAll(&t, CountAll, mode), c.mPair ? 1u : 0u);
            EXPECT_EQ(t.GetNumPairs(), c.mPair ? 1u : 0u);
        }
    }
}

TEST(SweepAndPruneBP, ModesChooseThePoolsAndStaticProxiesNeverPair)
{
    // Dynamic 1 and 2 overlap, static 3 (plain) and 4 (fixed) overlap both
    // and each other.
    CSweepAndPruneBP bp;
    (void)bp.Add(Obj(1), nullptr, Slab(0, 2), 1);
    (void)bp.Add(Obj(2), nullptr, Slab(1, 3), 1);
    (void)bp.Add(Obj(3), nullptr, Slab(0, 3), 2);
    (void)bp.Add(Obj(4), nullptr, Slab(0, 3), 6);
    bp.Update();
    using TPairs = std::vector<std::pair<unsigned, unsigned>>;
    struct TCase {
        int mMode;
        TPairs mPairs;
    };
    // Static proxies come first in a mixed pair.
    const TCase cases[] = {
        {1, {{1, 2}}},
        {2, {}},
        {4, {{3, 1}, {3, 2}, {4, 1}, {4, 2}}},
        {5, {{1, 2}, {3, 1}, {3, 2}, {4, 1}, {4, 2}}},
        {7, {{1, 2}, {3, 1}, {3, 2}, {4, 1}, {4, 2}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mMode);
        TPairTable t(0);
        EXPECT_EQ(bp.TestAll(&t, CountAll, c.mMode), c.mPairs.size());
        EXPECT_EQ(Pairs(t), c.mPairs);
    }
}

TEST(SweepAndPruneBP, EqualEndsInTheSweepBothPair)
{
    // Dynamic proxies 1 and 2 end at the same point; static 3 meets both, and
    // static 4 starts exactly where they end.
    CSweepAndPruneBP bp;
    (void)bp.Add(Obj(1), nullptr, Slab(0, 2), 1);
    (void)bp.Add(Obj(2), nullptr, Slab(1, 2), 1);
    (void)bp.Add(Obj(3), nullptr, Slab(1, 5), 2);
    (void)bp.Add(Obj(4), nullptr, Slab(2, 5), 2);
    bp.Update();
    TPairTable t(0);
    EXPECT_EQ(bp.TestAll(&t, CountAll, 4), 4u);
    const std::vector<std::pair<unsigned, unsigned>> want = {{3, 1}, {3, 2}, {4, 1}, {4, 2}};
    EXPECT_EQ(Pairs(t), want);
}

// Candidates are the pairs whose extents meet on every world axis: the filter
// is asked about each of them before the volume test, and never about a pair
// apart on some axis.
TEST(SweepAndPruneBP, FilterSeesThePairsWhoseExtentsMeetBeforeTheVolumeTest)
{
    CSweepAndPruneBP bp;
    (void)bp.Add(Obj(1), nullptr, Ball({0, 0, 0}, 1), 1);
    (void)bp.Add(Obj(2), nullptr, Ball({1.5f, 1.5f, 1.5f}, 1), 1); // extents meet 1's, the balls do not
    (void)bp.Add(Obj(3), nullptr, Box({-1, 3, 0}, {3, 4, 1}), 1);  // meets both on X, neither on Y
    (void)bp.Add(Obj(4), nullptr, Slab(5, 6), 1);                  // apart from all on X
    bp.Update();
    TPairTable t(0);
    gFilterCalls = 0;
    EXPECT_EQ(bp.TestAll(&t, CountAll, 1), 0u);
    EXPECT_EQ(gFilterCalls, 1);
}

// A Set that breaks the order without an Update since: the pairs are still
// every overlapping one, the earlier proxy in list order first.
TEST(SweepAndPruneBP, PairsHoldWhileAPoolIsOutOfOrder)
{
    CSweepAndPruneBP bp;
    (void)bp.Add(Obj(1), nullptr, Slab(0, 1), 1);
    (void)bp.Add(Obj(2), nullptr, Slab(2, 3), 1);
    (void)bp.Add(Obj(3), nullptr, Slab(4, 5), 1);
    const TProxyId d = bp.Add(Obj(4), nullptr, Slab(6, 7), 1);
    bp.Update();
    bp.Set(d, Slab(0.5f, 1.5f)); // starts before 2 and 3 now, still last in the list
    ASSERT_NE(bp.GetChanges(CSweepAndPruneBP::ePoolA), 0);
    TPairTable t(0);
    EXPECT_EQ(bp.TestAll(&t, CountAll, 1), 1u);
    const std::vector<std::pair<unsigned, unsigned>> want = {{1, 4}};
    EXPECT_EQ(Pairs(t), want);
}

TEST(SweepAndPruneBP, UpdateSortsByStartStablyAndOnlyChangedPools)
{
    CSweepAndPruneBP bp;
    // New proxies go right after the head: 1, 5, 4, 3, 2 before the sort.
    (void)bp.Add(Obj(1), nullptr, Slab(3, 4), 1);
    (void)bp.Add(Obj(2), nullptr, Slab(1, 2), 1);
    (void)bp.Add(Obj(3), nullptr, Slab(1, 9), 1);
    (void)bp.Add(Obj(4), nullptr, Slab(0, 1), 1);
    (void)bp.Add(Obj(5), nullptr, Slab(1, 3), 1);
    EXPECT_EQ(Order(bp, CSweepAndPruneBP::ePoolA), (std::vector<unsigned>{1, 5, 4, 3, 2}));
    EXPECT_EQ(bp.GetChanges(CSweepAndPruneBP::ePoolA), 5);
    bp.Update();
    EXPECT_EQ(bp.GetChanges(CSweepAndPruneBP::ePoolA), 0);
    // Equal starts keep their list order: 5, 3, 2.
    EXPECT_EQ(Order(bp, CSweepAndPruneBP::ePoolA), (std::vector<unsigned>{4, 5, 3, 2, 1}));
}

TEST(SweepAndPruneBP, SetCountsAChangeOnlyWhenTheOrderBreaks)
{
    struct TCase {
        const char* mName;
        float mLo; // new start of the middle proxy (starts 0, 2, 4)
        int mChanges;
        std::vector<unsigned> mOrder; // after Update
    };
    const TCase cases[] = {
        {"stays between", 3, 0, {1, 2, 3}}, {"equal to prev", 0, 0, {1, 2, 3}}, {"equal to next", 4, 0, {1, 2, 3}},
        {"before prev", -1, 1, {2, 1, 3}},  {"after next", 5, 1, {1, 3, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        CSweepAndPruneBP bp;
        const TProxyId ids[] = {bp.Add(Obj(1), nullptr, Slab(0, 1), 1), bp.Add(Obj(2), nullptr, Slab(2, 3), 1),
                                bp.Add(Obj(3), nullptr, Slab(4, 5), 1)};
        bp.Update();
        bp.Set(ids[1], Slab(c.mLo, c.mLo + 1));
        EXPECT_EQ(bp.GetChanges(CSweepAndPruneBP::ePoolA), c.mChanges);
        bp.Update();
        EXPECT_EQ(Order(bp, CSweepAndPruneBP::ePoolA), c.mOrder);
        // The head's prev is the last proxy: moving it after its prev is no change.
        bp.Set(ids[c.mOrder.back() - 1], Slab(8, 9));
        EXPECT_EQ(bp.GetChanges(CSweepAndPruneBP::ePoolA), 0);
    }
}

TEST(SweepAndPruneBP, RemovalKeepsThePoolSortedWithoutAChange)
{
    CSweepAndPruneBP bp;
    std::vector<TProxyId> ids;
    for (unsigned k = 1; k <= 6; ++k)
        ids.push_back(
            bp.Add(Obj(k), nullptr, Slab(static_cast<float>(k), static_cast<float>(k) + 0.5f), k % 2 ? 1 : 5));
    bp.Update();
    bp.Remove(ids[2]);
    EXPECT_EQ(bp.GetChanges(CSweepAndPruneBP::ePoolA), 0);
    EXPECT_EQ(Order(bp, CSweepAndPruneBP::ePoolA), (std::vector<unsigned>{1, 2, 4, 5, 6}));
    bp.Remove(ids[0]);
    EXPECT_EQ(Order(bp, CSweepAndPruneBP::ePoolA), (std::vector<unsigned>{2, 4, 5, 6}));
    EXPECT_EQ(bp.RemoveProxies(0), 0u);
    // Proxies 2, 4 and 6 carry the fixed bit.
    EXPECT_EQ(bp.RemoveProxies(4), 3u);
    EXPECT_EQ(Order(bp, CSweepAndPruneBP::ePoolA), (std::vector<unsigned>{5}));
    EXPECT_EQ(bp.GetNumProxies(), 1u);
    EXPECT_EQ(bp.GetProxyId(Obj(2)), 0u);
}

// A filter whose answers change from step to step.
int gStep = 0;
bool ByStep(void* a, void*, void* b, void*) { return (ObjId(a) + ObjId(b) + static_cast<unsigned>(gStep)) % 3 != 0; }

// Steps that only move proxies, a few far and most a little: after the first
// search only the moved proxies are re-tested, yet each step's pairs, each
// pair's order and the pairs' states are those of a fresh full search (also
// for pairs the filter refused before); and Update orders the list as a
// stable sort by start would.
TEST(SweepAndPruneBP, StepsOfMovesMatchAFreshSearchAndAStableSort)
{
    Rng rng(4242);
    CSweepAndPruneBP bp;
    std::vector<TProxyId> ids;
    std::vector<GVec3<float>> centres;
    std::vector<float> halves;
    for (unsigned k = 1; k <= 300; ++k) {
        centres.push_back(rng.Vec(-8, 8));
        halves.push_back(rng.Uniform(0.2f, 1.2f));
        ids.push_back(bp.Add(Obj(k), nullptr, Cube(centres.back(), halves.back()), 1));
    }
    auto start = [&](unsigned obj) { return Proxy(ids[obj - 1]).mInterval.mMin; };
    TPairTable t(0);
    std::set<std::pair<unsigned, unsigned>> previous;
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        gStep = step;
        for (std::size_t k = 0; step > 0 && k < ids.size(); ++k) {
            const float r = rng.Uniform(0, 1);
            if (r >= 0.13f) continue;
            if (r < 0.1f) {
                const GVec3<float> d = rng.Vec(-0.5f, 0.5f);
                centres[k] = {centres[k].x + d.x, centres[k].y + d.y, centres[k].z + d.z};
            } else {
                centres[k] = rng.Vec(-8, 8);
            }
            bp.Set(ids[k], Cube(centres[k], halves[k]));
        }
        std::vector<unsigned> sorted = Order(bp, CSweepAndPruneBP::ePoolA);
        std::stable_sort(sorted.begin(), sorted.end(), [&](unsigned a, unsigned b) { return start(a) < start(b); });
        bp.Update();
        ASSERT_EQ(Order(bp, CSweepAndPruneBP::ePoolA), sorted);

        CSweepAndPruneBP fresh;
        for (unsigned obj : sorted) (void)fresh.Add(Obj(obj), nullptr, Proxy(ids[obj - 1]).mBV, 1);
        fresh.Update();
        TPairTable ft(0);
        (void)fresh.TestAll(&ft, ByStep, 1);
        const std::vector<std::pair<unsigned, unsigned>> fullSearch = Pairs(ft);
        const std::set<std::pair<unsigned, unsigned>> ordered(fullSearch.begin(), fullSearch.end());
        std::set<std::pair<unsigned, unsigned>> want;
        for (auto [a, b] : fullSearch) want.insert({std::min(a, b), std::max(a, b)});

        t.AgePairs();
        EXPECT_EQ(bp.TestAll(&t, ByStep, 9), want.size());
        std::set<std::pair<unsigned, unsigned>> now;
        t.ForEach([&](TPair& p) {
            const unsigned a = ObjId(p.mProxyA->mObject), b = ObjId(p.mProxyB->mObject);
            const std::pair<unsigned, unsigned> k{std::min(a, b), std::max(a, b)};
            if (p.mStamp != t.mStamp) {
                EXPECT_EQ(p.mState, ePairVanished);
                EXPECT_EQ(previous.count(k), 1u);
                return;
            }
            // A stored pair keeps the order it was made in; a new one has
            // the full search's.
            EXPECT_EQ(p.mState, previous.count(k) ? ePairPersistent : ePairNew);
            if (p.mState == ePairNew) EXPECT_EQ(ordered.count({a, b}), 1u) << a << " " << b;
            now.insert(k);
        });
        ASSERT_EQ(now, want);
        previous = now;
    }
}

TEST(SweepAndPruneBP, PersistentPairKeepsOneRecordAcrossSteps)
{
    CSweepAndPruneBP bp;
    (void)bp.Add(Obj(1), nullptr, Slab(0, 2), 1);
    (void)bp.Add(Obj(2), nullptr, Slab(1, 3), 1);
    bp.Update();
    TPairTable t(0);
    EXPECT_EQ(bp.TestAll(&t, CountAll, 9), 1u);
    t.AgePairs();
    EXPECT_EQ(bp.TestAll(&t, CountAll, 9), 1u);
    ASSERT_EQ(t.GetNumPairs(), 1u);
    t.ForEach([&](TPair& p) {
        EXPECT_EQ(p.mState, ePairPersistent);
        EXPECT_EQ(p.mStamp, t.mStamp);
    });
}

TEST(SweepAndPruneBP, TestSingleModesWalkTheirPools)
{
    CSweepAndPruneBP bp;
    (void)bp.Add(Obj(1), nullptr, Slab(0, 2), 1);
    (void)bp.Add(Obj(2), nullptr, Slab(0, 2), 2);
    (void)bp.Add(Obj(3), nullptr, Slab(0, 2), 6);
    (void)bp.Add(Obj(4), nullptr, Slab(5, 6), 1);
    bp.Update();
    TProxy query;
    query.mObject = Obj(9);
    const std::pair<int, unsigned> cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 0}, {11, 3}};
    for (const auto& [mode, n] : cases) {
        SCOPED_TRACE(mode);
        TPairTable t(0);
        EXPECT_EQ(bp.TestSingle(&query, Slab(1, 3), &t, CountAll, mode), n);
        t.ForEach([&](TPair& p) { EXPECT_EQ(p.mProxyA, &query); });
    }
}

TEST(SweepAndPruneBP, RayWalksPoolsInOrderAndNoRayGivesNothing)
{
    CSweepAndPruneBP bp;
    (void)bp.Add(Obj(3), nullptr, Slab(0, 1), 6);
    (void)bp.Add(Obj(2), nullptr, Slab(2, 3), 2);
    (void)bp.Add(Obj(1), nullptr, Slab(4, 5), 1);
    IRayCastIterator* it = bp.GetRCI();
    ASSERT_NE(it, nullptr);
    it->mOrigin = {-1, 0.5f, 0.5f};
    it->mFilter = nullptr;
    struct TCase {
        GVec3<float> mDir;
        float mLength;
        std::uint32_t mFlags;
        std::vector<unsigned> mHits;
    };
    const TCase cases[] = {
        {{1, 0, 0}, 10, 3, {1, 2, 3}}, {{1, 0, 0}, 10, 1, {1}}, {{1, 0, 0}, 10, 2, {2, 3}},
        {{1, 0, 0}, 0, 3, {}},         {{0, 0, 0}, 10, 3, {}},
    };
    for (const TCase& c : cases) {
        it->mDir = c.mDir;
        it->mLength = c.mLength;
        it->mFlags = c.mFlags;
        std::vector<unsigned> got;
        it->_Begin();
        while (TProxy* p = it->_Next()) got.push_back(ObjId(p->mObject));
        EXPECT_EQ(got, c.mHits);
        // Finished walks stay finished.
        EXPECT_EQ(it->_Next(), nullptr);
    }
}

// The ray walk prunes by the proxies' sorted intervals and boxes; what it
// returns is exactly what the volumes' own ray test accepts: for rays still
// on an axis, ending on a face, grazing one, and after a move that broke the
// list's order with no Update since.
TEST(SweepAndPruneBP, RayWalkFindsWhatTheVolumeRayTestFinds)
{
    CSweepAndPruneBP bp;
    std::vector<std::pair<TProxyId, TSimpleBV3>> proxies;
    for (unsigned k = 0; k < 9; ++k) {
        const TSimpleBV3 bv = Slab(2.0f * static_cast<float>(k), 2.0f * static_cast<float>(k) + 1.0f);
        proxies.push_back({bp.Add(Obj(k + 1), nullptr, bv, 1), bv});
    }
    bp.Update();
    IRayCastIterator* it = bp.GetRCI();
    it->mFilter = nullptr;
    it->mFlags = 3;
    struct TCase {
        const char* mName;
        GVec3<float> mOrigin, mDir;
        float mLength;
        bool mMove; // moves proxy 5 before all others first, with no Update
    };
    const TCase cases[] = {
        {"along Y, still on X and Z", {4.5f, -1, 0.5f}, {0, 1, 0}, 3, false},
        {"along -X, ending on a face", {20, 0.5f, 0.5f}, {-1, 0, 0}, 10, false},
        {"along X, grazing the top faces", {-1, 1, 0.5f}, {1, 0, 0}, 30, false},
        {"slanted through a few", {-0.5f, 0.2f, 0.1f}, {1, 0.05f, 0.03f}, 7, false},
        {"short, between two", {1.2f, 0.5f, 0.5f}, {1, 0, 0}, 0.5f, false},
        {"along X after an unsorted move", {-5, 0.5f, 0.5f}, {1, 0, 0}, 4, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mName);
        if (c.mMove) {
            proxies[4].second = Slab(-3, -2);
            bp.Set(proxies[4].first, proxies[4].second);
        }
        it->mOrigin = c.mOrigin;
        it->mDir = c.mDir;
        it->mLength = c.mLength;
        std::vector<unsigned> want;
        for (unsigned k = 0; k < proxies.size(); ++k) {
            TIntervalMinMax interval{0.0f, -1.0f};
            if (proxies[k].second.TestRay(c.mOrigin, c.mDir, c.mLength, interval)) want.push_back(k + 1);
        }
        std::vector<unsigned> got;
        it->_Begin();
        while (TProxy* p = it->_Next()) got.push_back(ObjId(p->mObject));
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
    }
}

// Update skips its look for NaN starts while the pools count none: the
// counts follow every way a start comes and goes (Add, Set either way,
// Remove, RemoveProxies, Clear), checked against a walk of each pool.
TEST(SweepAndPruneBP, NaNStartCountsFollowAddsMovesAndRemovals)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Rng rng(977);
    CSweepAndPruneBP bp;
    std::vector<TProxyId> ids;
    const int kinds[] = {eProxyDynamic, eProxyStatic, eProxyStatic | eProxyFixed};
    auto volume = [&] {
        const GVec3<float> c = rng.Vec(-5, 5);
        return rng.Uniform(0, 1) < 0.3f ? Box({nan, c.y, c.z}, {c.x + 1, c.y + 1, c.z + 1}) : Cube(c, 0.5f);
    };
    auto check = [&] {
        for (EPool p : {CSweepAndPruneBP::ePoolA, CSweepAndPruneBP::ePoolB, CSweepAndPruneBP::ePoolC}) {
            unsigned walked = 0;
            const auto& pool = bp.GetPool(p);
            for (auto id = pool.GetUsedHead(); id != pool.kNone;) {
                const float start = pool.Entry(id).mValue.mInterval.mMin;
                walked += start != start;
                id = pool.Entry(id).mNext;
                if (id == pool.GetUsedHead()) break;
            }
            ASSERT_EQ(bp.GetNaNStarts(p), walked) << "pool " << p;
        }
    };
    unsigned sawNaN = 0;
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const float r = rng.Uniform(0, 1);
        if (r < 0.4f || ids.empty()) {
            const TProxyId id = bp.Add(Obj(step + 1), nullptr, volume(), kinds[step % 3]);
            ASSERT_NE(id, 0u);
            ids.push_back(id);
        } else if (r < 0.8f) {
            bp.Set(ids[static_cast<std::size_t>(step) % ids.size()], volume());
        } else if (r < 0.95f) {
            const std::size_t k = static_cast<std::size_t>(step) % ids.size();
            bp.Remove(ids[k]);
            ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (r < 0.99f) {
            // Removes one kind wholesale; the ids kept are those of the others.
            const int kind = kinds[step % 3] == eProxyDynamic ? eProxyDynamic : eProxyFixed;
            std::vector<TProxyId> kept;
            for (TProxyId id : ids)
                if (!(Proxy(id).mFlags & static_cast<std::uint32_t>(kind))) kept.push_back(id);
            (void)bp.RemoveProxies(kind);
            ids = kept;
        } else {
            bp.Clear();
            ids.clear();
        }
        if (step % 7 == 0) bp.Update();
        check();
        sawNaN += bp.GetNaNStarts(CSweepAndPruneBP::ePoolA) + bp.GetNaNStarts(CSweepAndPruneBP::ePoolB);
    }
    EXPECT_GT(sawNaN, 0u);
}

} // namespace sweep_and_prune_bp_test
} // namespace
