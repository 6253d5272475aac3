// The spatial-hash broad phase: its grid figures, size classes, deferred
// filing and the limits a crowded grid reaches.
#include "phy/BP/CSpatialHashBP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "bp_fixture.h"
#include "phy_fixture.h"

namespace {
namespace spatial_hash_bp_test {

using namespace qor::phy::bp;
using namespace qortest;
using qor::phy::col::GAABB;

namespace {

CSpatialHashBP MakeHash(unsigned nx, unsigned ny, unsigned nz, float size, unsigned capacity = 16)
{
    const unsigned counts[3] = {nx, ny, nz};
    return CSpatialHashBP(capacity, counts, GVec3<float>{size, size, size});
}

TSHProxy* Proxy(TProxyId id) { return static_cast<TSHProxy*>(ProxyOf(id)); }

} // namespace

TEST(SpatialHashBP, FitCoordinatesAndWrap)
{
    unsigned counts[3];
    GVec3<float> size{};
    Fit_SpatialHash_To_Extents({100, 10, 1}, {4, 4, 4}, {1, 2, 1}, counts, size);
    EXPECT_EQ(counts[0], 25u);
    EXPECT_EQ(counts[1], 5u);
    EXPECT_EQ(counts[2], 1u); // below one cell: one
    EXPECT_FLOAT_EQ(size.x, 4.0f);
    EXPECT_FLOAT_EQ(size.y, 2.0f);
    EXPECT_FLOAT_EQ(size.z, 1.0f);

    // Coordinates floor the value over the cell size; an axis of one cell
    // puts everything at 0.
    CSpatialHashBP h = MakeHash(4, 4, 1, 2.0f);
    struct {
        float v;
        std::int32_t x, z;
    } const coords[] = {{0.0f, 0, 0},   {1.9f, 0, 0},   {2.0f, 1, 0},           {-0.1f, -1, 0},
                        {-2.0f, -2, 0}, {-2.1f, -2, 0}, {1e30f, 1000000000, 0}, {-1e30f, -1000000001, 0}};
    for (const auto& c : coords) {
        EXPECT_EQ(h.Coordinate(0, c.v), c.x) << c.v;
        EXPECT_EQ(h.Coordinate(2, c.v), c.z) << c.v;
    }
    // Wrap: x mod n for x ≥ 0, else n − ((−x) mod n) − 1.
    struct {
        std::int32_t x;
        std::uint32_t cell;
    } const wraps[] = {{0, 0}, {3, 3}, {4, 0}, {5, 1}, {-1, 2}, {-4, 3}, {-5, 2}};
    for (const auto& w : wraps)
        EXPECT_EQ(h.CellIndex(w.x, 0, 0), w.cell * 4) << w.x; // x strides over ny × nz = 4 cells
    EXPECT_EQ(h.CellIndex(0, -1, 0), 2u);
}

TEST(SpatialHashBP, SizeClasses)
{
    CSpatialHashBP h = MakeHash(32, 32, 32, 1.0f);
    struct {
        GVec3<float> lo, hi;
        std::uint32_t bits;
    } const cases[] = {
        {{0.1f, 0.1f, 0.1f}, {0.9f, 0.9f, 0.9f}, 0},                      // under a cell: small
        {{0.0f, 0.0f, 0.0f}, {1.0f, 0.5f, 0.5f}, eProxyBig},              // one cell wide on x: big
        {{0.0f, 0.0f, 0.0f}, {0.999f, 0.999f, 0.999f}, 0},                // slightly smaller
        {{0.0f, 0.1f, 0.1f}, {6.2f, 0.4f, 0.4f}, eProxyBig},              // 8 × 2 × 2 cells grown
        {{0.0f, 0.1f, 0.1f}, {7.2f, 0.4f, 0.4f}, eProxyBig | eProxyHuge}, // 9 cells on x grown
        {{0.0f, 0.0f, 0.0f}, {6.2f, 0.5f, 0.5f}, eProxyBig | eProxyHuge}, // 8 × 3 × 3 > 64
        {{0.0f, 0.0f, 0.0f}, {3.2f, 3.2f, 3.2f}, eProxyBig | eProxyHuge}, // 5 × 5 × 5 > 64
        {{0.0f, 0.0f, 0.0f}, {2.2f, 2.2f, 2.2f}, eProxyBig},              // 4 × 4 × 4 = 64
    };
    for (const auto& c : cases)
        EXPECT_EQ(h.ComputeHugeOrBigFlags(GAABB<3u>{c.lo, c.hi}), c.bits) << c.hi.x << "," << c.hi.y;

    // Add stores the class bits beside the kind, and a proxy without the
    // static bit is dynamic.
    const TProxyId small = h.Add(Obj(1), nullptr, Box({0.1f, 0.1f, 0.1f}, {0.5f, 0.5f, 0.5f}), 0);
    const TProxyId huge = h.Add(Obj(2), nullptr, Box({0, 0, 0}, {20, 1, 1}), 2);
    ASSERT_NE(small, 0u);
    ASSERT_NE(huge, 0u);
    EXPECT_EQ(Proxy(small)->mFlags, 1u);
    EXPECT_EQ(Proxy(huge)->mFlags, 2u | eProxyBig | eProxyHuge);
    EXPECT_EQ(Proxy(huge)->mCell, CSpatialHashBP::kNone);
    h.Update();
    const unsigned* k = h.GetClusterCounts();
    // big, small, big static, big dynamic, small static, small dynamic, huge static, huge dynamic
    const unsigned want[8] = {1, 1, 1, 0, 0, 1, 1, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(k[i], want[i]) << i;
}

TEST(SpatialHashBP, SetSkipsUnchangedAndFixedAndFollowsShrinking)
{
    CSpatialHashBP h = MakeHash(8, 8, 8, 1.0f);
    const TProxyId fixed = h.Add(Obj(1), nullptr, Cube({0.5f, 0.5f, 0.5f}, 0.2f), 6);
    const TProxyId p = h.Add(Obj(2), nullptr, Cube({0.5f, 0.5f, 0.5f}, 2.0f), 1); // big
    ASSERT_NE(fixed, 0u);
    ASSERT_NE(p, 0u);
    h.Update();
    const std::uint32_t revision = h.mRevision;
    EXPECT_EQ(Proxy(p)->mFlags & eProxyBig, eProxyBig);

    h.Set(fixed, Cube({5, 5, 5}, 0.2f));
    EXPECT_EQ(Proxy(fixed)->mBox.mMin.x, 0.3f); // fixed: only the stamp changes
    EXPECT_EQ(Proxy(fixed)->mStamp, revision);
    h.Set(p, Cube({0.5f, 0.5f, 0.5f}, 2.0f));
    h.Update();
    EXPECT_EQ(h.mRevision, revision); // unchanged box: no rebuild

    // Shrunk from big to small, the proxy is still found before the clusters
    // are recomputed.
    h.Set(p, Cube({0.5f, 0.5f, 0.5f}, 0.1f));
    EXPECT_EQ(Proxy(p)->mFlags & eProxyBig, 0u);
    TPairTable t(0);
    EXPECT_EQ(h.TestAll(&t, nullptr, 5), 1u);
    TProxy q;
    EXPECT_EQ(h.TestSingle(&q, Cube({0.5f, 0.5f, 0.5f}, 0.05f), &t, nullptr, 1), 1u);
}

// Shrunk from big to small and rebuilt while still in the big cluster, a
// proxy is in no cell; the next cluster recomputation (here forced by an
// Add) must file it, or every small-proxy search loses it.
TEST(SpatialHashBP, ShrunkProxyIsFiledWhenTheClustersAreRecomputed)
{
    CSpatialHashBP h = MakeHash(4, 3, 2, 2.0f);
    const TProxyId p = h.Add(Obj(1), nullptr, Box({6, 4, 1}, {10, 7, 1}), 1); // big
    ASSERT_NE(p, 0u);
    h.Update();
    h.Set(p, Cube({11, 2, 1}, 0.25f));
    EXPECT_EQ(Proxy(p)->mFlags & eProxyBig, 0u);
    h.Update();
    ASSERT_NE(h.Add(Obj(2), nullptr, Box({0, 0, 0}, {24, 24, 24}), 1), 0u); // huge
    h.Update();
    for (int mode : {1, 5, 13}) {
        TPairTable t(0);
        EXPECT_EQ(h.TestAll(&t, nullptr, mode), 1u) << mode;
    }
    TPairTable t(0);
    TProxy q;
    EXPECT_EQ(h.TestSingle(&q, Cube({11, 2, 1}, 0.1f), &t, nullptr, 1), 2u);
}

TEST(SpatialHashBP, CrowdedCellAndMoreProxiesThanCapacity)
{
    // A one-cell grid built for 4 proxies takes 17,000 small ones, all in
    // one cell: more than a 14-bit count or the construction capacity.
    CSpatialHashBP h = MakeHash(1, 1, 1, 1.0f, 4);
    std::vector<TProxyId> ids;
    for (unsigned k = 0; k < 17000; ++k) {
        const float x = static_cast<float>(k % 100) * 0.01f, y = static_cast<float>(k / 100) * 0.005f;
        ids.push_back(h.Add(Obj(k + 1), nullptr, Box({x, y, 0.0f}, {x + 0.001f, y + 0.001f, 0.001f}), 1));
        ASSERT_NE(ids.back(), 0u);
    }
    h.Update();
    EXPECT_EQ(h.GetNumProxies(), 17000u);
    EXPECT_EQ(h.GetNumUsedCells(), 1u);
    EXPECT_EQ(h.GetCell(0).mCount, 17000u);
    // The query meets exactly the boxes at x 0.5, y 0 to 0.1.
    TPairTable t(0);
    TProxy q;
    EXPECT_EQ(h.TestSingle(&q, Box({0.5f, 0.0f, 0.0f}, {0.5005f, 0.1002f, 0.001f}), &t, nullptr, 1), 21u);
    for (unsigned k = 0; k < 17000; k += 100) h.Remove(ids[k]);
    h.Update();
    EXPECT_EQ(h.GetCell(0).mCount, 16830u);
}

TEST(SpatialHashBP, OptimizeFitsCellsToTypicalProxies)
{
    CSpatialHashBP h = MakeHash(4, 4, 4, 1.0f);
    h.Optimize(0.5f, 0); // fewer than 2 proxies: nothing changes
    EXPECT_EQ(h.GetCellCounts()[0], 4u);
    ASSERT_NE(h.Add(Obj(1), nullptr, Cube({0, 0, 0}, 0.5f), 1), 0u);
    h.Optimize(0.5f, 0);
    EXPECT_FLOAT_EQ(h.GetCellSize().x, 1.0f);

    // Equal boxes of size 2 spread over 100 × 300 × 100: cells of 2.2, and
    // counts from the union extent capped at 32, 32, 1.
    for (unsigned k = 0; k < 40; ++k)
        ASSERT_NE(h.Add(Obj(k + 2), nullptr,
                        Cube({float(k % 10) * 11.0f, float(k / 10) * 99.0f, float(k % 3) * 49.0f}, 1.0f), 1),
                  0u);
    h.Optimize(0.5f, 0);
    EXPECT_FLOAT_EQ(h.GetCellSize().x, 2.2f);
    EXPECT_FLOAT_EQ(h.GetCellSize().y, 2.2f);
    EXPECT_FLOAT_EQ(h.GetCellSize().z, 2.2f);
    EXPECT_EQ(h.GetCellCounts()[0], 32u); // 101 ÷ 2.2 = 45, capped
    EXPECT_EQ(h.GetCellCounts()[1], 32u);
    EXPECT_EQ(h.GetCellCounts()[2], 1u);
}

TEST(SpatialHashBP, RayWalkReturnsEachCandidateOnce)
{
    CSpatialHashBP h = MakeHash(4, 4, 4, 1.0f);
    // A row of small boxes along x, wrapping the grid several times, one big
    // and one huge box across it.
    for (unsigned k = 0; k < 20; ++k)
        ASSERT_NE(h.Add(Obj(k + 1), nullptr, Cube({float(k) + 0.5f, 0.5f, 0.5f}, 0.3f), k % 2 ? 1 : 2), 0u);
    ASSERT_NE(h.Add(Obj(100), nullptr, Cube({10.5f, 0.5f, 0.5f}, 1.5f), 1), 0u);
    ASSERT_NE(h.Add(Obj(101), nullptr, Box({-50, 0, 0}, {50, 1, 1}), 2), 0u);
    IRayCastIterator* it = h.GetRCI();
    it->mFilter = nullptr;
    it->mFlags = 3;
    struct {
        GVec3<float> origin, dir;
        float start, length;
        unsigned hits;
    } const cases[] = {
        {{0, 0.5f, 0.5f}, {1, 0, 0}, 0, 30, 22},
        {{0, 0.5f, 0.5f}, {1, 0, 0}, 0, 5.1f, 6}, // small boxes 0 to 4 and the huge one
        {{20, 0.5f, 0.5f}, {-2, 0, 0}, 0, 5, 12}, // back to x 10, the direction not normalised
        {{0.5f, -5, 0.5f}, {0, 1, 0}, 0, 10, 2},  // across: box 1 and the huge one
        {{0.5f, -5, 0.5f}, {0, 0, 0}, 0, 10, 0},  // no direction
        {{0.5f, -5, 0.5f}, {0, 1, 0}, 0, 0, 0},   // no length
    };
    for (const auto& c : cases) {
        it->mOrigin = c.origin;
        it->mDir = c.dir;
        it->mStart = c.start;
        it->mLength = c.length;
        std::vector<unsigned> seen;
        it->_Begin();
        while (TProxy* p = it->_Next()) seen.push_back(ObjId(p->mObject));
        std::vector<unsigned> unique = seen;
        std::sort(unique.begin(), unique.end());
        unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
        EXPECT_EQ(unique.size(), seen.size()) << c.length;
        EXPECT_EQ(seen.size(), c.hits) << c.origin.x << " " << c.length;
    }
}

namespace {

// A filter whose answers change from step to step.
int gHashStep = 0;
bool HashByStep(void* a, void*, void* b, void*)
{
    return (ObjId(a) + ObjId(b) + static_cast<unsigned>(gHashStep)) % 3 != 0;
}

} // namespace

// Static and dynamic proxies of every size class moved over steps, some
// across classes, with a search mode that changes now and then and one
// removal and addition: every step's pairs, their order and their states
// are those of the pair test over every two proxies, though after the first
// search of a mode only the moved proxies are searched again.
TEST(SpatialHashBP, KeptCandidatesFollowMovesModesAndRemovals)
{
    Rng rng(777);
    CSpatialHashBP bp = MakeHash(6, 5, 4, 2.0f, 8);
    struct TBody {
        TProxyId mId;
        GVec3<float> mCentre;
        float mHalf;
    };
    std::vector<TBody> bodies;
    auto half = [&] {
        const float r = rng.Uniform(0, 1);
        return r < 0.8f ? rng.Uniform(0.1f, 0.9f) : (r < 0.95f ? rng.Uniform(1.0f, 3.0f) : rng.Uniform(6.0f, 12.0f));
    };
    for (unsigned k = 1; k <= 200; ++k) {
        const GVec3<float> c = rng.Vec(-10, 10);
        const float h = half();
        bodies.push_back({bp.Add(Obj(k), nullptr, Cube(c, h), k % 4 == 0 ? eProxyStatic : eProxyDynamic), c, h});
    }
    bp.Update();
    TPairTable t(0);
    std::set<std::pair<unsigned, unsigned>> previous;
    for (int step = 0; step < 30; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        gHashStep = step;
        for (std::size_t k = 0; step > 0 && k < bodies.size(); ++k) {
            TBody& b = bodies[k];
            const float r = rng.Uniform(0, 1);
            if (r >= 0.15f) continue;
            if (r < 0.1f) {
                const GVec3<float> d = rng.Vec(-0.6f, 0.6f);
                b.mCentre = {b.mCentre.x + d.x, b.mCentre.y + d.y, b.mCentre.z + d.z};
            } else {
                b.mCentre = rng.Vec(-10, 10);
                b.mHalf = half();
            }
            bp.Set(b.mId, Cube(b.mCentre, b.mHalf));
        }
        if (step == 17) {
            // The owner drops the removed proxy's pairs, as a world does.
            TSHProxy* gone = Proxy(bodies[5].mId);
            std::vector<TPair*> drop;
            t.ForEach([&](TPair& p) {
                if (p.mProxyA == gone || p.mProxyB == gone) drop.push_back(&p);
            });
            for (TPair* p : drop) t.RemovePair(p);
            std::erase_if(previous,
                          [](const std::pair<unsigned, unsigned>& k) { return k.first == 6 || k.second == 6; });
            const std::uint32_t flags = gone->mFlags & 3;
            bp.Remove(bodies[5].mId);
            bodies[5].mId = bp.Add(Obj(6), nullptr, Cube(bodies[5].mCentre, bodies[5].mHalf), static_cast<int>(flags));
        }
        bp.Update();
        const int mode = (step % 7 == 3 ? 9 : 13);
        const int same = mode & 3, diff = (mode & eTestStaticDynamic) ? 3 : 0;
        TPairTable want(0);
        for (std::size_t i = 0; i < bodies.size(); ++i)
            for (std::size_t j = i + 1; j < bodies.size(); ++j)
                (void)SH_UPTF_NotPersistent(Proxy(bodies[i].mId), Proxy(bodies[j].mId), &want, HashByStep, same, diff);
        const std::vector<std::pair<unsigned, unsigned>> ordered = Pairs(want);

        t.AgePairs();
        EXPECT_EQ(bp.TestAll(&t, HashByStep, mode), ordered.size());
        std::set<std::pair<unsigned, unsigned>> now;
        t.ForEach([&](TPair& p) {
            const unsigned a = ObjId(p.mProxyA->mObject), b = ObjId(p.mProxyB->mObject);
            const std::pair<unsigned, unsigned> k{std::min(a, b), std::max(a, b)};
            if (p.mStamp != t.mStamp) {
                EXPECT_EQ(p.mState, ePairVanished);
                return;
            }
            EXPECT_EQ(p.mState, previous.count(k) ? ePairPersistent : ePairNew);
            if (p.mState == ePairNew)
                EXPECT_TRUE(std::find(ordered.begin(), ordered.end(), std::make_pair(a, b)) != ordered.end())
                    << a << " " << b;
            now.insert(k);
        });
        std::set<std::pair<unsigned, unsigned>> wantSet;
        for (auto [a, b] : ordered) wantSet.insert({std::min(a, b), std::max(a, b)});
        ASSERT_EQ(now, wantSet);
        previous = now;
    }
}

} // namespace spatial_hash_bp_test
} // namespace
