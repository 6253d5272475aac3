// Every broad phase against Bullet's dynamic AABB tree broad phase (Debian
// libbullet-dev) on the same boxes over seeded steps of moves, additions and
// removals. Bullet keeps a pair while its fattened boxes overlap, so its
// pairs are filtered by an exact box test before the comparison. Box minima
// and maxima lie on different sixteenths, so no two boxes ever just touch.
#include <gtest/gtest.h>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "bp_fixture.h"
#include "bullet_peer.h"
#include "phy/BP/CBruteForceBP.h"
#include "phy/BP/CSpatialHashBP.h"
#include "phy/BP/CSweepAndPruneBP.h"
#include "phy/BP/CVolTreeBP.h"
#include "phy/BP/PersistentPairs.h"
#include "phy_fixture.h"

using namespace qor::phy::bp;
using namespace qortest;
using qor::phy::col::GAABB;

namespace {

using TKey = std::pair<unsigned, unsigned>;
TKey Key(unsigned a, unsigned b) { return a < b ? TKey{a, b} : TKey{b, a}; }

struct TBox {
    GAABB<3u> mBox;
    bool mStatic;
    std::vector<TProxyId> mOurs;
    btBroadphaseProxy* mBullet = nullptr;
};

// Minima on odd thirty-seconds of a grid of eighths, sizes an eighth-multiple
// plus a thirty-second: maxima fall on sixteenths, minima never do.
GAABB<3u> RandomBox(Rng& rng, float extent)
{
    auto grid = [&](float lo, float hi) {
        return static_cast<float>(static_cast<int>(rng.Uniform(lo, hi) * 8.0f)) / 8.0f;
    };
    GAABB<3u> b{};
    for (int i = 0; i < 3; ++i) {
        const float lo = grid(-extent, extent) + 1.0f / 32.0f;
        const float size = grid(0.25f, 3.0f) + 1.0f / 32.0f;
        (i == 0 ? b.mMin.x : i == 1 ? b.mMin.y : b.mMin.z) = lo;
        (i == 0 ? b.mMax.x : i == 1 ? b.mMax.y : b.mMax.z) = lo + size;
    }
    return b;
}

bool Overlap(const GAABB<3u>& a, const GAABB<3u>& b)
{
    return a.mMin.x <= b.mMax.x && b.mMin.x <= a.mMax.x && a.mMin.y <= b.mMax.y && b.mMin.y <= a.mMax.y &&
           a.mMin.z <= b.mMax.z && b.mMin.z <= a.mMax.z;
}

class CBulletScene {
public:
    CBulletScene() : mDispatcher(&mConfig) {}
    ~CBulletScene()
    {
        // The broad phase frees its tree but not the proxies left in it.
        for (btBroadphaseProxy* p : mLive) mBP.destroyProxy(p, &mDispatcher);
    }
    CBulletScene(const CBulletScene&) = delete;
    CBulletScene& operator=(const CBulletScene&) = delete;

    void Add(unsigned id, TBox& b)
    {
        // Static boxes pair with dynamic ones only, as mode 5 asks.
        const int group = b.mStatic ? btBroadphaseProxy::StaticFilter : btBroadphaseProxy::DefaultFilter;
        const int mask =
            b.mStatic ? btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter : btBroadphaseProxy::AllFilter;
        b.mBullet =
            mBP.createProxy(Bt(b.mBox.mMin), Bt(b.mBox.mMax), BOX_SHAPE_PROXYTYPE, Obj(id), group, mask, &mDispatcher);
        mLive.insert(b.mBullet);
    }
    void Move(TBox& b) { mBP.setAabb(b.mBullet, Bt(b.mBox.mMin), Bt(b.mBox.mMax), &mDispatcher); }
    void Remove(TBox& b)
    {
        mBP.destroyProxy(b.mBullet, &mDispatcher);
        mLive.erase(b.mBullet);
    }

    std::set<TKey> Pairs(const std::map<unsigned, TBox>& boxes)
    {
        mBP.calculateOverlappingPairs(&mDispatcher);
        std::set<TKey> out;
        btBroadphasePairArray& pairs = mBP.getOverlappingPairCache()->getOverlappingPairArray();
        for (int k = 0; k < pairs.size(); ++k) {
            const unsigned a = ObjId(pairs[k].m_pProxy0->m_clientObject);
            const unsigned b = ObjId(pairs[k].m_pProxy1->m_clientObject);
            if (Overlap(boxes.at(a).mBox, boxes.at(b).mBox)) out.insert(Key(a, b));
        }
        return out;
    }

private:
    btDefaultCollisionConfiguration mConfig;
    btCollisionDispatcher mDispatcher;
    btDbvtBroadphase mBP;
    std::set<btBroadphaseProxy*> mLive;
};

std::set<TKey> OurPairs(IBroadPhase& bp)
{
    TPairTable t(0);
    bp.Update();
    (void)bp.TestAll(&t, nullptr, eTestDynamicDynamic | eTestStaticDynamic);
    std::set<TKey> out;
    t.ForEach([&](TPair& p) { out.insert(Key(ObjId(p.mProxyA->mObject), ObjId(p.mProxyB->mObject))); });
    return out;
}

} // namespace

TEST(BroadPhaseBullet, BoxPairsOverSeededStepsMatchTheDynamicTree)
{
    const unsigned counts[3] = {16, 16, 16};
    std::vector<std::pair<const char*, std::unique_ptr<IBroadPhase>>> ours;
    ours.emplace_back("brute force", std::make_unique<CBruteForceBP>(300));
    ours.emplace_back("spatial hash", std::make_unique<CSpatialHashBP>(300, counts, GVec3<float>{2.0f, 2.0f, 2.0f}));
    ours.emplace_back("sweep and prune", std::make_unique<CSweepAndPruneBP>(300));
    ours.emplace_back("volume tree", std::make_unique<CVolTreeBP>(300));

    CBulletScene bullet;
    Rng rng(4242);
    const float extent = 20.0f;
    std::map<unsigned, TBox> boxes;
    unsigned next = 1;
    auto add = [&] {
        TBox b{RandomBox(rng, extent), rng.Uniform(0, 1) < 0.3f, {}, nullptr};
        const unsigned id = next++;
        for (auto& [name, bp] : ours)
            b.mOurs.push_back(bp->Add(Obj(id), nullptr, Box(b.mBox.mMin, b.mBox.mMax), b.mStatic ? 2 : 1));
        bullet.Add(id, b);
        boxes.emplace(id, std::move(b));
    };
    for (int k = 0; k < 300; ++k) add();

    unsigned compared = 0;
    for (int step = 0; step < 100; ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        for (auto& [id, b] : boxes) {
            if (b.mStatic || rng.Uniform(0, 1) >= 0.1f) continue;
            b.mBox = RandomBox(rng, extent);
            for (std::size_t k = 0; k < ours.size(); ++k)
                ours[k].second->Set(b.mOurs[k], Box(b.mBox.mMin, b.mBox.mMax));
            bullet.Move(b);
        }
        for (int r = 0; r < 3; ++r) {
            auto victim = std::next(boxes.begin(), static_cast<std::ptrdiff_t>(rng.gen() % boxes.size()));
            for (std::size_t k = 0; k < ours.size(); ++k) ours[k].second->Remove(victim->second.mOurs[k]);
            bullet.Remove(victim->second);
            boxes.erase(victim);
            add();
        }
        const std::set<TKey> want = bullet.Pairs(boxes);
        for (auto& [name, bp] : ours) EXPECT_EQ(OurPairs(*bp), want) << name;
        compared += static_cast<unsigned>(want.size());
        if (HasFailure()) return;
    }
    // The scene is crowded enough for the comparison to mean something.
    EXPECT_GT(compared, 1000u);
}
