// Every broad phase against a double loop over TSimpleBV3::Overlaps: seeded
// scenes of every volume kind and proxy flag, moved, added and removed over
// many steps. Each TestAll mode must report exactly the filtered overlapping
// pairs it admits, each once; the persistent table's states and stamps must
// follow the steps; TestSingle and the ray walk must return every proxy the
// volume or ray meets, once, and none the filter rejects.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "bp_fixture.h"
#include "phy/BP/CBruteForceBP.h"
#include "phy/BP/CSpatialHashBP.h"
#include "phy/BP/CSweepAndPruneBP.h"
#include "phy/BP/CVolTreeBP.h"
#include "phy/BP/PersistentPairs.h"
#include "phy/col/ColVec.h"
#include "phy_fixture.h"

namespace {
namespace broad_phase_oracle_test {

using namespace qor::phy::bp;
using namespace qortest;
using namespace qor::phy::col::vec;
using qor::phy::col::GAABB;
using qor::phy::col::GSphere;
using qor::phy::col::TInfiniteBV;
using qor::phy::col::TIntervalMinMax;
using qor::phy::col::TSweptSphere3;

namespace {

using TPairKey = std::pair<unsigned, unsigned>; // object ids, lower first

TPairKey Key(unsigned a, unsigned b) { return a < b ? TPairKey{a, b} : TPairKey{b, a}; }

// Symmetric, so the order in which a broad phase offers a pair cannot matter.
bool PairFilter(void* a, void*, void* b, void*) { return (ObjId(a) + ObjId(b)) % 5 != 0; }
bool RayFilter(void* object, void*, void*) { return ObjId(object) % 7 != 0; }

struct TBroadPhaseKind {
    const char* mName;
    std::unique_ptr<IBroadPhase> (*mMake)(unsigned capacity);
    // The ray walk reports exactly the proxies whose volumes the ray meets
    // (otherwise a superset: candidates only).
    bool mExactRays;
    // Pairs are found between the volumes' boxes, not the volumes.
    bool mBoxes;
    // Mode 2 pairs static proxies with each other.
    bool mStaticPairs = true;
};

void PrintTo(const TBroadPhaseKind& k, std::ostream* os) { *os << k.mName; }

std::unique_ptr<IBroadPhase> MakeBruteForce(unsigned capacity) { return std::make_unique<CBruteForceBP>(capacity); }
std::unique_ptr<IBroadPhase> MakeSweepAndPrune(unsigned capacity)
{
    return std::make_unique<CSweepAndPruneBP>(capacity);
}
std::unique_ptr<IBroadPhase> MakeVolTree(unsigned capacity) { return std::make_unique<CVolTreeBP>(capacity); }

// Cells about the size of a typical proxy, so small, big and huge proxies
// all occur; the grid is smaller than the scenes, so it wraps.
std::unique_ptr<IBroadPhase> MakeSpatialHash(unsigned capacity)
{
    const unsigned counts[3] = {8, 6, 5};
    return std::make_unique<CSpatialHashBP>(capacity / 4, counts, GVec3<float>{2.0f, 2.5f, 3.0f});
}

// Many more cells than proxies: TestAll looks around each small dynamic
// proxy instead of sweeping the cells.
std::unique_ptr<IBroadPhase> MakeWideHash(unsigned capacity)
{
    const unsigned counts[3] = {48, 40, 36};
    return std::make_unique<CSpatialHashBP>(capacity, counts, GVec3<float>{1.5f, 2.0f, 2.5f});
}

// A one-cell grid: every small proxy shares the table cell.
std::unique_ptr<IBroadPhase> MakeOneCellHash(unsigned capacity)
{
    const unsigned counts[3] = {1, 1, 1};
    return std::make_unique<CSpatialHashBP>(capacity, counts, GVec3<float>{2.0f, 2.0f, 2.0f});
}

TSimpleBV3 AsBox(const TSimpleBV3& bv)
{
    GAABB<3u> box{};
    bv.CastInto(box);
    return TSimpleBV3(box);
}

struct TBody {
    unsigned mId;
    std::uint32_t mFlags; // as stored
    TSimpleBV3 mBV;
    TProxyId mProxy;
};

class CScene {
public:
    CScene(IBroadPhase& bp, unsigned seed, float extent, bool boxes)
        : mBP(bp), mRng(seed), mExtent(extent), mBoxes(boxes)
    {}

    // The volume the broad phase pairs by.
    TSimpleBV3 Seen(const TSimpleBV3& bv) const { return mBoxes ? AsBox(bv) : bv; }

    TSimpleBV3 RandomVolume()
    {
        const float r = mRng.Uniform(0, 1);
        const V3 c = mRng.Vec(-mExtent, mExtent);
        const float size = mRng.Uniform(0.2f, 2.0f);
        // A few unbounded volumes: each pairs with every proxy.
        if (r < 0.005f && mNumInfinite < 2) {
            ++mNumInfinite;
            return TSimpleBV3(TInfiniteBV{});
        }
        if (r < 0.01f) return TSimpleBV3(); // empty
        if (r < 0.4f) return Ball(c, size);
        if (r < 0.75f) {
            const V3 h = mRng.Vec(0.1f, size);
            return Box(c - h, c + h);
        }
        const V3 d = mRng.Vec(-size, size);
        // Now and then a swept sphere whose two points coincide.
        const V3 p1 = r < 0.78f ? c : c + d;
        return TSimpleBV3(TSweptSphere3{c, p1, mRng.Uniform(0.1f, size)});
    }

    void AddBody()
    {
        static const int kFlags[] = {1, 1, 1, 2, 2, 5, 6, 0, 4};
        const int flags = kFlags[mRng.gen() % 9];
        TBody b{mNextId++, StoredProxyFlags(flags), RandomVolume(), 0};
        b.mProxy = mBP.Add(Obj(b.mId), nullptr, b.mBV, flags);
        ASSERT_NE(b.mProxy, 0u);
        mBodies.emplace(b.mId, b);
    }

    // Moves about a tenth of the bodies (never a fixed one: its volume never
    // changes); with churn, removes and adds a few.
    void Step(TPairTable* persistent, bool churn)
    {
        for (auto& [id, b] : mBodies) {
            if ((b.mFlags & eProxyFixed) || mRng.Uniform(0, 1) >= 0.1f) continue;
            b.mBV = RandomVolume();
            mBP.Set(b.mProxy, b.mBV);
        }
        const unsigned removals = churn ? static_cast<unsigned>(mBodies.size() / 50 + 1) : 0u;
        for (unsigned k = 0; k < removals && !mBodies.empty(); ++k) {
            const auto victim = std::next(mBodies.begin(), static_cast<std::ptrdiff_t>(mRng.gen() % mBodies.size()));
            // The world drops the pairs of a proxy before it goes.
            if (persistent) {
                std::vector<TPair*> doomed;
                TProxy* p = ProxyOf(victim->second.mProxy);
                persistent->ForEach([&](TPair& pair) {
                    if (pair.mProxyA == p || pair.mProxyB == p) doomed.push_back(&pair);
                });
                for (TPair* pair : doomed) persistent->RemovePair(pair);
            }
            mBP.Remove(victim->second.mProxy);
            mBodies.erase(victim);
        }
        for (unsigned k = 0; k < removals; ++k) AddBody();
        mBP.Update();
    }

    const TBody* Find(unsigned id) const
    {
        const auto it = mBodies.find(id);
        return it == mBodies.end() ? nullptr : &it->second;
    }

    IBroadPhase& mBP;
    Rng mRng;
    float mExtent;
    bool mBoxes;
    std::map<unsigned, TBody> mBodies; // by object id
    unsigned mNextId = 1;
    unsigned mNumInfinite = 0;
};

// The TestAll mode bit that admits a pair of proxies with these flags.
int ModeBit(std::uint32_t fa, std::uint32_t fb)
{
    const bool da = fa & eProxyDynamic, db = fb & eProxyDynamic;
    if (da && db) return eTestDynamicDynamic;
    if (!da && !db) return eTestStaticStatic;
    return eTestStaticDynamic;
}

// The filtered overlapping pairs of the double loop, each with the mode bit
// that admits it; found once per step and sliced for every mode.
using TOracle = std::vector<std::pair<TPairKey, int>>;

TOracle OracleAll(const CScene& s)
{
    // Each body's volume as the broad phase sees it, made once: the loop
    // meets every body once per other body.
    struct TSeen {
        const TBody* mBody;
        TSimpleBV3 mBV;
    };
    std::vector<TSeen> bodies;
    for (const auto& [id, b] : s.mBodies) bodies.push_back({&b, s.Seen(b.mBV)});
    TOracle out;
    for (std::size_t i = 0; i < bodies.size(); ++i)
        for (std::size_t j = i + 1; j < bodies.size(); ++j) {
            const TBody& a = *bodies[i].mBody;
            const TBody& b = *bodies[j].mBody;
            if (PairFilter(Obj(a.mId), nullptr, Obj(b.mId), nullptr) && bodies[i].mBV.Overlaps(bodies[j].mBV))
                out.emplace_back(Key(a.mId, b.mId), ModeBit(a.mFlags, b.mFlags));
        }
    return out;
}

// The double loop is the same for every broad phase that pairs by the same
// volumes: a scene is drawn from its seed whatever the broad phase answers,
// so its pairs are found once per scene and step and kept for the next broad
// phase, which takes them only if its scene holds the same bodies (the loop
// costs most of this test's time).
struct TBodyCopy {
    unsigned mId;
    std::uint32_t mFlags;
    TSimpleBV3 mBV;
};

struct TKeptOracle {
    std::vector<TBodyCopy> mBodies;
    TOracle mPairs;
};

bool SameVec(const GVec3<float>& a, const GVec3<float>& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Volumes by their values: the bytes a union member leaves unused differ
// from copy to copy.
bool SameVolume(const TSimpleBV3& a, const TSimpleBV3& b)
{
    if (a.GetKind() != b.GetKind()) return false;
    switch (a.GetKind()) {
    case TSimpleBV3::eSphere:
        return SameVec(a.Sphere().mCenter, b.Sphere().mCenter) && a.Sphere().mRadius == b.Sphere().mRadius;
    case TSimpleBV3::eAABB: return SameVec(a.Box().mMin, b.Box().mMin) && SameVec(a.Box().mMax, b.Box().mMax);
    case TSimpleBV3::eSweptSphere:
        return SameVec(a.Swept().mP0, b.Swept().mP0) && SameVec(a.Swept().mP1, b.Swept().mP1) &&
               a.Swept().mRadius == b.Swept().mRadius;
    default: return true; // infinite or empty: nothing more
    }
}

bool HoldsTheBodies(const std::vector<TBodyCopy>& kept, const CScene& s)
{
    if (kept.size() != s.mBodies.size()) return false;
    auto k = kept.begin();
    for (const auto& [id, b] : s.mBodies) {
        if (k->mId != id || k->mFlags != b.mFlags || !SameVolume(k->mBV, b.mBV)) return false;
        ++k;
    }
    return true;
}

const TOracle& SharedOracle(const CScene& s, std::size_t sceneCase, unsigned step)
{
    static std::map<std::tuple<bool, std::size_t, unsigned>, TKeptOracle> kept;
    TKeptOracle& entry = kept[{s.mBoxes, sceneCase, step}];
    if (entry.mBodies.empty() || !HoldsTheBodies(entry.mBodies, s)) {
        entry.mBodies.clear();
        for (const auto& [id, b] : s.mBodies) entry.mBodies.push_back({id, b.mFlags, b.mBV});
        entry.mPairs = OracleAll(s);
    }
    return entry.mPairs;
}

std::set<TPairKey> OraclePairs(const TOracle& all, int mode)
{
    std::set<TPairKey> out;
    for (const auto& [k, bit] : all)
        if (mode & bit) out.insert(k);
    return out;
}

// The table's pairs as keys; fails on a pair stored twice or a mixed pair
// stored dynamic first.
std::set<TPairKey> TablePairs(TPairTable& t, const CScene& s)
{
    std::set<TPairKey> out;
    t.ForEach([&](TPair& p) {
        const unsigned a = ObjId(p.mProxyA->mObject), b = ObjId(p.mProxyB->mObject);
        EXPECT_TRUE(out.insert(Key(a, b)).second) << "pair " << a << "," << b << " stored twice";
        const TBody* ba = s.Find(a);
        const TBody* bb = s.Find(b);
        ASSERT_TRUE(ba && bb);
        if ((ba->mFlags ^ bb->mFlags) & eProxyDynamic)
            EXPECT_TRUE(bb->mFlags & eProxyDynamic) << "mixed pair " << a << "," << b << " not static first";
    });
    return out;
}

class BroadPhaseOracle : public ::testing::TestWithParam<TBroadPhaseKind> {};

void CheckTestAll(CScene& s, const TOracle& oracle, int mode, bool staticPairs)
{
    TPairTable t(0);
    const unsigned n = s.mBP.TestAll(&t, PairFilter, mode);
    const std::set<TPairKey> got = TablePairs(t, s);
    EXPECT_EQ(n, t.GetNumPairs()) << "mode " << mode;
    EXPECT_EQ(got, OraclePairs(oracle, staticPairs ? mode : mode & ~eTestStaticStatic)) << "mode " << mode;
}

void CheckTestSingle(CScene& s)
{
    TProxy query;
    query.mObject = Obj(1000000);
    const TSimpleBV3 bv = s.RandomVolume();
    for (int mode : {1, 2, 3, 9, 11, 4}) {
        std::set<TPairKey> want;
        for (const auto& [id, b] : s.mBodies) {
            const bool dynamic = b.mFlags & eProxyDynamic;
            if ((dynamic ? mode & 1 : mode & 2) && PairFilter(query.mObject, nullptr, Obj(b.mId), nullptr) &&
                s.Seen(bv).Overlaps(s.Seen(b.mBV)))
                want.insert(Key(1000000, b.mId));
        }
        TPairTable t(0);
        const unsigned n = s.mBP.TestSingle(&query, bv, &t, PairFilter, mode);
        std::set<TPairKey> got;
        t.ForEach([&](TPair& p) {
            EXPECT_EQ(p.mProxyA, &query);
            EXPECT_TRUE(got.insert(Key(ObjId(p.mProxyA->mObject), ObjId(p.mProxyB->mObject))).second);
        });
        EXPECT_EQ(n, t.GetNumPairs()) << "mode " << mode;
        EXPECT_EQ(got, want) << "mode " << mode;
    }
}

void CheckRay(CScene& s, bool exact)
{
    IRayCastIterator* it = s.mBP.GetRCI();
    ASSERT_NE(it, nullptr);
    it->mOrigin = s.mRng.Vec(-s.mExtent, s.mExtent);
    it->mDir = s.mRng.Vec(-1, 1);
    it->mLength = s.mRng.Uniform(0.5f, 2.0f * s.mExtent);
    it->mStart = 0;
    it->mFlags = 1 + s.mRng.gen() % 3;
    it->mFilter = RayFilter;
    it->mFilterData = nullptr;
    std::set<unsigned> truth;
    for (const auto& [id, b] : s.mBodies) {
        TIntervalMinMax interval{0.0f, -1.0f};
        if ((b.mFlags & it->mFlags) && RayFilter(Obj(b.mId), nullptr, nullptr) &&
            b.mBV.TestRay(it->mOrigin, it->mDir, it->mLength, interval))
            truth.insert(b.mId);
    }
    std::set<unsigned> got;
    it->_Begin();
    while (TProxy* p = it->_Next()) {
        const unsigned id = ObjId(p->mObject);
        EXPECT_TRUE(got.insert(id).second) << "ray candidate " << id << " twice";
        EXPECT_TRUE(RayFilter(p->mObject, nullptr, nullptr));
        EXPECT_TRUE(p->mFlags & it->mFlags);
    }
    if (exact)
        EXPECT_EQ(got, truth);
    else
        EXPECT_TRUE(std::includes(got.begin(), got.end(), truth.begin(), truth.end()));
}

// Persistent mode over the steps: the pairs reported in this step are new
// unless reported in the previous one, those of the previous step that were
// not reported again are vanished, and nothing else is kept.
void CheckPersistentStep(CScene& s, const TOracle& oracle, TPairTable& t, std::set<TPairKey>& previous)
{
    // Pairs of proxies removed in this step left the table with them.
    for (auto it = previous.begin(); it != previous.end();)
        it = (s.Find(it->first) && s.Find(it->second)) ? std::next(it) : previous.erase(it);
    t.AgePairs();
    const unsigned n = s.mBP.TestAll(&t, PairFilter, 13);
    const std::set<TPairKey> now = OraclePairs(oracle, 13);
    EXPECT_EQ(n, now.size());
    std::map<TPairKey, const TPair*> stored;
    t.ForEach([&](TPair& p) {
        const TPairKey k = Key(ObjId(p.mProxyA->mObject), ObjId(p.mProxyB->mObject));
        EXPECT_TRUE(stored.emplace(k, &p).second) << "pair stored twice";
    });
    std::set<TPairKey> want = now;
    want.insert(previous.begin(), previous.end());
    std::set<TPairKey> got;
    for (const auto& [k, p] : stored) got.insert(k);
    ASSERT_EQ(got, want);
    for (const auto& [k, p] : stored) {
        if (now.count(k)) {
            EXPECT_EQ(p->mState, previous.count(k) ? ePairPersistent : ePairNew);
            EXPECT_EQ(p->mStamp, t.mStamp);
        } else {
            EXPECT_EQ(p->mState, ePairVanished);
            EXPECT_EQ(p->mStamp + 1, t.mStamp);
        }
    }
    previous = now;
}

struct TSceneCase {
    unsigned mProxies;
    unsigned mSteps;
    unsigned mAllModesEvery; // 0: modes 5 and 13 only
    bool mChurn;             // false: steps only move bodies
};

} // namespace

TEST_P(BroadPhaseOracle, SeededScenes)
{
    const std::vector<int> allModes = {1, 2, 4, 3, 5, 6, 7, 13};
    const TSceneCase cases[] = {
        {100, 100, 1, true},
        {500, 100, 25, true},
        {5000, 1, 0, true},
        // Without adds and removals, searches after the first may keep the
        // pairs of bodies that did not move.
        {100, 30, 3, false},
        {400, 30, 0, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const TSceneCase& c = cases[i];
        SCOPED_TRACE(testing::Message() << GetParam().mName << ", " << c.mProxies << " proxies");
        std::unique_ptr<IBroadPhase> bp = GetParam().mMake(c.mProxies);
        CScene s(*bp, 1234 + c.mProxies, 4.0f * std::cbrt(static_cast<float>(c.mProxies)), GetParam().mBoxes);
        for (unsigned k = 0; k < c.mProxies; ++k) s.AddBody();
        bp->Update();
        TPairTable persistent(64);
        std::set<TPairKey> previous;
        for (unsigned step = 0; step < c.mSteps; ++step) {
            SCOPED_TRACE(testing::Message() << "step " << step);
            if (step > 0) s.Step(&persistent, c.mChurn);
            const TOracle& oracle = SharedOracle(s, i, step);
            // The larger scenes try every mode on some steps only.
            if (c.mAllModesEvery && step % c.mAllModesEvery == 0)
                for (int mode : allModes) CheckTestAll(s, oracle, mode, GetParam().mStaticPairs);
            else
                CheckTestAll(s, oracle, 5, GetParam().mStaticPairs);
            CheckPersistentStep(s, oracle, persistent, previous);
            CheckTestSingle(s);
            for (int r = 0; r < 4; ++r) CheckRay(s, GetParam().mExactRays);
            if (HasFailure()) return;
        }
    }
}

// A proxy given neither kind bit is dynamic everywhere: it pairs as one, is
// mapped as one and Remove finds it where Add filed it. A ray without a
// direction or a length gives no candidate, not a division by zero.
TEST_P(BroadPhaseOracle, NoKindBitAndNullRays)
{
    std::unique_ptr<IBroadPhase> bp = GetParam().mMake(8);
    const TProxyId a = bp->Add(Obj(1), nullptr, Cube({0, 0, 0}, 1), 0);
    const TProxyId b = bp->Add(Obj(2), nullptr, Cube({0.5f, 0, 0}, 1), 4);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    bp->Update();
    EXPECT_EQ(bp->Map(
                  eProxyDynamic, [](const TProxy*, void*) {}, nullptr),
              2u);
    TPairTable t(0);
    EXPECT_EQ(bp->TestAll(&t, nullptr, eTestDynamicDynamic), 1u);

    IRayCastIterator* it = bp->GetRCI();
    ASSERT_NE(it, nullptr);
    it->mOrigin = {0, 0, 0};
    it->mStart = 0;
    it->mFlags = 3;
    it->mFilter = nullptr;
    const struct {
        GVec3<float> dir;
        float length;
    } rays[] = {{{0, 0, 0}, 5}, {{1, 0, 0}, 0}};
    for (const auto& r : rays) {
        it->mDir = r.dir;
        it->mLength = r.length;
        it->_Begin();
        EXPECT_EQ(it->_Next(), nullptr);
    }

    bp->Remove(a);
    bp->Remove(b);
    bp->Update();
    EXPECT_EQ(bp->GetProxyId(Obj(1)), 0u);
    EXPECT_EQ(bp->GetProxyId(Obj(2)), 0u);
    EXPECT_EQ(bp->Map(
                  -1, [](const TProxy*, void*) {}, nullptr),
              0u);
}

INSTANTIATE_TEST_SUITE_P(All, BroadPhaseOracle,
                         ::testing::Values(TBroadPhaseKind{"BruteForce", MakeBruteForce, true, false},
                                           TBroadPhaseKind{"SpatialHash", MakeSpatialHash, false, true},
                                           TBroadPhaseKind{"WideHash", MakeWideHash, false, true},
                                           TBroadPhaseKind{"OneCellHash", MakeOneCellHash, false, true},
                                           TBroadPhaseKind{"SweepAndPrune", MakeSweepAndPrune, true, false, false},
                                           TBroadPhaseKind{"VolTree", MakeVolTree, true, false}),
                         [](const auto& info) { return std::string(info.param.mName); });

} // namespace broad_phase_oracle_test
} // namespace
