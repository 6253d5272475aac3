// The brute-force broad phase: filing by kind, proxy maintenance, the order
// of its pair tests and its ray walk.
#include "phy/BP/CBruteForceBP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "NullGuiDebugObj.h"
#include "bp_fixture.h"

namespace {
namespace brute_force_bp_test {

using namespace qor::phy::bp;
using namespace qortest;

namespace {

std::vector<std::pair<unsigned, unsigned>> gCalls;

bool RecordAll(void* a, void*, void* b, void*)
{
    gCalls.emplace_back(ObjId(a), ObjId(b));
    return true;
}

bool RejectAll(void* a, void*, void* b, void*)
{
    gCalls.emplace_back(ObjId(a), ObjId(b));
    return false;
}

int gRayFilterCalls = 0;
bool RayAccept(void*, void*, void*)
{
    ++gRayFilterCalls;
    return true;
}
bool RayReject(void*, void*, void*)
{
    ++gRayFilterCalls;
    return false;
}

} // namespace

TEST(BruteForceBP, AddFilesByKindAndRemoveFindsTheSamePool)
{
    // flags given, stored flags, filed as dynamic
    struct {
        int flags;
        unsigned stored;
        bool dynamic;
    } const cases[] = {
        {1, 1, true},
        {2, 2, false},
        {5, 5, true},
        {6, 6, false},
        // Neither kind bit: stored and filed as dynamic alike.
        {0, 1, true},
        {4, 5, true},
    };
    for (const auto& c : cases) {
        CBruteForceBP bp(8);
        bp.mRevision = 3;
        const TProxyId id = bp.Add(Obj(9), Obj(10), Cube({0, 0, 0}, 1), c.flags);
        ASSERT_NE(id, 0u);
        const TProxy* p = ProxyOf(id);
        EXPECT_EQ(p->mFlags, c.stored) << c.flags;
        EXPECT_EQ(p->mStamp, 3u);
        EXPECT_EQ(p->mUserData, Obj(10));
        EXPECT_EQ(bp.GetObject(id), Obj(9));
        EXPECT_EQ(bp.GetDynamicPool().GetNumUsed(), c.dynamic ? 1 : 0) << c.flags;
        EXPECT_EQ(bp.GetStaticPool().GetNumUsed(), c.dynamic ? 0 : 1) << c.flags;
        bp.Remove(id);
        EXPECT_EQ(bp.GetDynamicPool().GetNumUsed(), 0) << c.flags;
        EXPECT_EQ(bp.GetStaticPool().GetNumUsed(), 0) << c.flags;
        EXPECT_EQ(bp.GetNumProxies(), 0u);
    }
}

TEST(BruteForceBP, ProxyMaintenance)
{
    CBruteForceBP bp(4);
    std::vector<TProxyId> ids;
    for (unsigned k = 1; k <= 40; ++k)
        ids.push_back(bp.Add(Obj(k), nullptr, Cube({float(k), 0, 0}, 0.25f), k % 4 == 0 ? 2 : 1));
    EXPECT_EQ(bp.GetNumProxies(), 40u);
    EXPECT_EQ(bp.GetProxyId(Obj(8)), ids[7]);
    EXPECT_EQ(bp.GetProxyId(Obj(99)), 0u);

    bp.mRevision = 5;
    bp.Set(ids[0], Cube({100, 0, 0}, 1));
    EXPECT_EQ(ProxyOf(ids[0])->mStamp, 5u);
    EXPECT_EQ(ProxyOf(ids[0])->mFlags, 1u);

    std::vector<unsigned> seen;
    const unsigned mapped = bp.Map(
        1, [](const TProxy* p, void* d) { static_cast<std::vector<unsigned>*>(d)->push_back(ObjId(p->mObject)); },
        &seen);
    EXPECT_EQ(mapped, 30u);
    EXPECT_EQ(seen.size(), 30u);
    for (unsigned k : seen) EXPECT_NE(k % 4, 0u);

    EXPECT_EQ(bp.RemoveProxies(2), 10u);
    EXPECT_EQ(bp.GetNumProxies(), 30u);
    EXPECT_EQ(bp.GetStaticPool().GetNumUsed(), 0);
    EXPECT_EQ(bp.GetProxyId(Obj(8)), 0u);
    EXPECT_EQ(bp.RemoveProxies(3), 30u);
    EXPECT_EQ(bp.GetNumProxies(), 0u);

    // The 32nd record of a pool makes it take a second bucket.
    for (unsigned k = 1; k <= 32; ++k) {
        ASSERT_NE(bp.Add(Obj(k), nullptr, Cube({0, 0, 0}, 1), 1), 0u);
        EXPECT_EQ(bp.GetDynamicPool().GetNumBuckets(), k < 32 ? 1u : 2u) << k;
    }
    bp.Clear();
    EXPECT_EQ(bp.GetNumProxies(), 0u);
    EXPECT_EQ(bp.GetDynamicPool().GetNumBuckets(), 1u);
    EXPECT_EQ(bp.GetProxyId(Obj(1)), 0u);
}

TEST(BruteForceBP, EmptyBroadPhaseCallsNothing)
{
    CBruteForceBP bp(0);
    TPairTable t(0);
    TProxy q;
    gCalls.clear();
    EXPECT_EQ(bp.TestAll(&t, RecordAll, 15), 0u);
    EXPECT_EQ(bp.TestSingle(&q, Cube({0, 0, 0}, 1), &t, RecordAll, 11), 0u);
    EXPECT_TRUE(gCalls.empty());
    IRayCastIterator* it = bp.GetRCI();
    it->mDir = {1, 0, 0};
    it->mLength = 10;
    it->mFlags = 3;
    it->mFilter = RayAccept;
    EXPECT_TRUE(Walk(it).empty());
}

TEST(BruteForceBP, PairOrderAndFilterCalls)
{
    // Two static and two dynamic proxies, all overlapping at the origin.
    CBruteForceBP bp(0);
    ASSERT_NE(bp.Add(Obj(1), nullptr, Cube({0, 0, 0}, 1), 2), 0u);
    ASSERT_NE(bp.Add(Obj(2), nullptr, Cube({0, 0, 0}, 1), 6), 0u);
    ASSERT_NE(bp.Add(Obj(3), nullptr, Cube({0, 0, 0}, 1), 1), 0u);
    ASSERT_NE(bp.Add(Obj(4), nullptr, Ball({0, 0, 0}, 1), 1), 0u);

    // Mixed pairs are stored static first; the filter sees storage order and
    // is called once per candidate pair.
    TPairTable t(0);
    gCalls.clear();
    EXPECT_EQ(bp.TestAll(&t, RecordAll, 4), 4u);
    EXPECT_EQ(Pairs(t), (std::vector<std::pair<unsigned, unsigned>>{{1, 3}, {1, 4}, {2, 3}, {2, 4}}));
    EXPECT_EQ(gCalls.size(), 4u);
    for (const auto& c : gCalls) EXPECT_LT(c.first, 3u);

    // A rejecting filter is called for every candidate and nothing is stored.
    TPairTable none(0);
    gCalls.clear();
    EXPECT_EQ(bp.TestAll(&none, RejectAll, 7), 0u);
    EXPECT_EQ(gCalls.size(), 6u);
    EXPECT_EQ(none.GetNumPairs(), 0u);

    // TestSingle: kind bits choose the pools, bit 4 is not read, the query
    // comes first.
    TProxy q;
    q.mObject = Obj(50);
    struct {
        int mode;
        unsigned pairs;
    } const single[] = {{0, 0}, {4, 0}, {8, 0}, {1, 2}, {2, 2}, {3, 4}, {9, 2}, {15, 4}};
    for (const auto& c : single) {
        TPairTable ts(0);
        gCalls.clear();
        EXPECT_EQ(bp.TestSingle(&q, Cube({0.5f, 0, 0}, 0.1f), &ts, RecordAll, c.mode), c.pairs) << c.mode;
        EXPECT_EQ(ts.GetNumPairs(), c.pairs) << c.mode;
        for (const auto& call : gCalls) EXPECT_EQ(call.first, 50u);
    }
}

TEST(BruteForceBP, RayWalk)
{
    CBruteForceBP bp(0);
    ASSERT_NE(bp.Add(Obj(1), nullptr, Cube({5, 0, 0}, 1), 2), 0u);
    ASSERT_NE(bp.Add(Obj(2), nullptr, Cube({5, 5, 0}, 1), 1), 0u); // off the ray
    ASSERT_NE(bp.Add(Obj(3), nullptr, Ball({8, 0, 0}, 1), 1), 0u);
    ASSERT_NE(bp.Add(Obj(4), nullptr, Cube({30, 0, 0}, 1), 1), 0u); // past its end
    IRayCastIterator* it = bp.GetRCI();
    it->mOrigin = {0, 0, 0};
    it->mFilter = RayAccept;
    it->mFilterData = nullptr;

    struct {
        GVec3<float> dir;
        float length;
        unsigned flags;
        std::vector<unsigned> hits; // dynamic pool first, then static
    } const cases[] = {
        {{1, 0, 0}, 20, 3, {3, 1}},
        {{1, 0, 0}, 20, 1, {3}},
        {{1, 0, 0}, 20, 2, {1}},
        {{1, 0, 0}, 20, 0x10, {}},
        {{2, 0, 0}, 5, 3, {3, 1}}, // the direction is not normalised
        {{1, 0, 0}, 40, 3, {4, 3, 1}},
        // No direction or no length: no candidate.
        {{0, 0, 0}, 20, 3, {}},
        {{1, 0, 0}, 0, 3, {}},
    };
    for (const auto& c : cases) {
        it->mDir = c.dir;
        it->mLength = c.length;
        it->mFlags = c.flags;
        std::vector<unsigned> hits = Walk(it);
        std::vector<unsigned> want = c.hits;
        std::sort(hits.begin(), hits.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(hits, want) << c.length << " " << c.flags;
        EXPECT_EQ(it->_Next(), nullptr);
    }

    // A rejecting filter is asked about every proxy and nothing comes back.
    it->mDir = {1, 0, 0};
    it->mLength = 40;
    it->mFlags = 3;
    it->mFilter = RayReject;
    gRayFilterCalls = 0;
    EXPECT_TRUE(Walk(it).empty());
    EXPECT_EQ(gRayFilterCalls, 4);
}

TEST(BruteForceBP, DebugDrawingColoursByKindAndFixedBit)
{
    struct CRecorder : qortest::CNullGuiDebugObj {
        std::vector<Vec4> mColours;
        void DrawAABB(const Vec3&, const Vec3&, const Vec4& c, const Vec4&) override { mColours.push_back(c); }
    } rec;
    CBruteForceBP bp(0);
    ASSERT_NE(bp.Add(Obj(1), nullptr, Cube({0, 0, 0}, 1), 2), 0u);
    ASSERT_NE(bp.Add(Obj(2), nullptr, Cube({0, 0, 0}, 1), 6), 0u);
    ASSERT_NE(bp.Add(Obj(3), nullptr, Cube({0, 0, 0}, 1), 5), 0u);
    bp.DrawDebug(&rec, {9, 9, 9, 9});
    ASSERT_EQ(rec.mColours.size(), 3u);
    // Dynamic first (blue), then static; the fixed bit darkens green.
    EXPECT_EQ(rec.mColours[0].y, 0.0f);
    EXPECT_EQ(rec.mColours[0].z, 1.0f);
    int bright = 0;
    for (int k = 1; k < 3; ++k) {
        EXPECT_EQ(rec.mColours[k].z, 0.0f);
        bright += rec.mColours[k].y == 1.0f;
    }
    EXPECT_EQ(bright, 1);
}

} // namespace brute_force_bp_test
} // namespace
