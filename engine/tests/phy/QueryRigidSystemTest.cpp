// Intersection queries that look into rigid systems: the bodies a world geom
// meets, the bodies of one system that meet each other, and bodies predicted
// over a motion, checked against every pair tested by brute force.
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "dyn_fixture.h"
#include "phy/world/CUniverse.h"
#include "phy/constraints/Rigid.h"
#include "phy/helpers/QueryIntersection.h"
#include "phy/shapes/PairwiseTestDispatcher.h"

namespace qortest {
namespace {
namespace query_rigid_system_test {

using qor::phyIntersectionReport;
using qor::phyQueryIntersectionResults;
using qor::phy::CGeom;
using qor::phy::CRigid;
using qor::phy::TCollidableObjectParams;
using TKey = std::pair<const void*, const void*>;

TKey Ordered(const void* a, const void* b) { return a < b ? TKey{a, b} : TKey{b, a}; }

struct TQueryScene {
    explicit TQueryScene(std::int32_t worldBP, std::uint32_t systemBP)
    {
        EXPECT_TRUE(physics.Init(reinterpret_cast<qor::res::CResManager*>(0x1000)));
        qor::phyUniverse::TParams wp;
        wp.mBroadPhase = worldBP;
        world = physics.CreateUniverse(wp);
        qor::phy::TCRSParams cp;
        cp.mBroadPhase = systemBP;
        crs = world.CreateCRS(cp);
        EXPECT_TRUE(crs.IsOk());
    }
    ~TQueryScene()
    {
        world.Destroy();
        EXPECT_TRUE(physics.Shutdown());
    }
    // Bodies and world geoms, spheres and boxes, scattered so that some meet.
    void Scatter(unsigned seed, int bodyCount, int geomCount)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(-2.5f, 2.5f), size(0.3f, 0.8f), turn(-1.0f, 1.0f);
        auto pose = [&] {
            qor::numeric::TQuaternion<float> q{turn(rng), turn(rng), turn(rng), 1.0f};
            const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            return GPosQuat<float>{{pos(rng), pos(rng), pos(rng)}, {q.x / n, q.y / n, q.z / n, q.w / n}};
        };
        for (int i = 0; i < bodyCount; ++i) {
            const qor::phyRigid r = (i % 2) ? crs.CreateRigidBox({size(rng), size(rng), size(rng)}, pose(), kNoOffset)
                                            : crs.CreateRigidSphere(size(rng), pose(), kNoOffset);
            ASSERT_TRUE(r.IsOk());
            rigids.push_back(r.Get());
        }
        for (int i = 0; i < geomCount; ++i) {
            const int flags = (i % 2) ? CGeom::eStatic : 0;
            CGeom* g = (i % 3) ? world.CreateGeomBox({size(rng), size(rng), size(rng)}, pose(), kNoOffset, flags).Get()
                               : world.CreateGeomSphere(size(rng), pose(), kNoOffset, flags).Get();
            ASSERT_NE(g, nullptr);
            geoms.push_back(g);
        }
    }

    bool Meet(CGeom* a, CGeom* b) const
    {
        return TCollidableObjectParams::PairsForIntersection(a->mCOP, b->mCOP) &&
               physics.GetDispatcher().Overlap(a->mShape, a->GetTransformS2W(), b->mShape, b->GetTransformS2W(),
                                               nullptr);
    }
    // What an entity of a report is: a rigid body, or a geom by its block.
    const void* Who(const qor::phyEntity& e) const
    {
        if (e.GetType() == qor::phy::eEntityRigid) return static_cast<CRigid*>(e.GetPart());
        for (CGeom* g : geoms)
            if (g->mWeak == e.GetBlock()) return g;
        return e.GetBlock();
    }
    // Every pair the brute force finds among the given bodies and geoms:
    // world geoms meet bodies and dynamic geoms, bodies meet bodies.
    std::set<TKey> Oracle(const std::vector<CGeom*>& probes, bool allPairs) const
    {
        std::set<TKey> out;
        std::vector<std::pair<const void*, CGeom*>> all;
        for (CRigid* r : rigids) all.push_back({r, r->mGeom});
        for (CGeom* g : geoms) all.push_back({g, g});
        if (allPairs) {
            for (std::size_t i = 0; i < all.size(); ++i)
                for (std::size_t j = i + 1; j < all.size(); ++j) {
                    CGeom* a = all[i].second;
                    CGeom* b = all[j].second;
                    if ((a->mFlags & CGeom::eStatic) && (b->mFlags & CGeom::eStatic) && !a->mParent && !b->mParent)
                        continue;
                    if (Meet(a, b)) out.insert(Ordered(all[i].first, all[j].first));
                }
        }
        for (CGeom* p : probes)
            for (const auto& [who, g] : all)
                if (who != p && Meet(p, g)) out.insert(Ordered(p, who));
        return out;
    }
    // The pairs of bodies and geoms reported; pairs with a whole system aside.
    std::set<TKey> Reported(const phyQueryIntersectionResults& results, std::set<const void*>* withSystem = nullptr)
    {
        std::set<TKey> out;
        phyIntersectionReport r;
        for (bool more = results.First(r); more; more = results.Next(r)) {
            if (r.mEntityB.GetType() == qor::phy::eEntityCRS || r.mEntityA.GetType() == qor::phy::eEntityCRS) {
                if (withSystem)
                    withSystem->insert(Who(r.mEntityA.GetType() == qor::phy::eEntityCRS ? r.mEntityB : r.mEntityA));
                continue;
            }
            EXPECT_TRUE(out.insert(Ordered(Who(r.mEntityA), Who(r.mEntityB))).second) << "reported twice";
        }
        return out;
    }

    qor::phy::CPhysics physics;
    qor::phyUniverse world;
    qor::phyCRS crs;
    std::vector<CRigid*> rigids;
    std::vector<CGeom*> geoms;
};

struct TBroadPhases {
    std::int32_t world;
    std::uint32_t system;
};
const TBroadPhases kBroadPhases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 1}, {0, 3}};

// Ten bodies and some world geoms scattered by each seed, in worlds and
// systems of several broad-phase pairings.
template <class F> void ForEachScene(unsigned firstSeed, unsigned lastSeed, int geomCount, F&& check)
{
    for (const TBroadPhases& bp : kBroadPhases)
        for (unsigned seed = firstSeed; seed <= lastSeed; ++seed) {
            SCOPED_TRACE(testing::Message() << "broad phases " << bp.world << "/" << bp.system << " seed " << seed);
            TQueryScene s(bp.world, bp.system);
            s.Scatter(seed, 10, geomCount);
            phyQueryIntersectionResults results(256);
            check(s, results);
        }
}

TEST(QueryRigidSystem, AllPairsMatchTheBruteForceInsideAndAcrossTheSystem)
{
    ForEachScene(1, 6, 8, [](TQueryScene& s, const phyQueryIntersectionResults& results) {
        EXPECT_GT(s.world.QueryIntersection(results, 0), 0u);
        std::set<const void*> withSystem;
        EXPECT_EQ(s.Reported(results, &withSystem), s.Oracle({}, true));
        // A world geom meeting a body meets the system's volume too, and
        // that pair is kept as an overlap of volumes.
        for (CGeom* g : s.geoms)
            for (CRigid* r : s.rigids)
                if (s.Meet(g, r->mGeom)) EXPECT_TRUE(withSystem.count(g));
    });
}

TEST(QueryRigidSystem, OneGeomAndShapeProbesFindTheBodiesTheyMeet)
{
    ForEachScene(11, 14, 6, [](TQueryScene& s, const phyQueryIntersectionResults& results) {
        for (CGeom* probe : s.geoms) {
            (void)s.world.QueryGeomIntersection(results, 0, qor::phyGeom(probe->mWeak));
            EXPECT_EQ(s.Reported(results), s.Oracle({probe}, false));
        }
        // The sphere probe: its own geom inside the results object.
        (void)s.world.QuerySphereIntersection(results, 0, {0.5f, 0, 0}, 1.5f, 0xFFFF, 0, 0, 0);
        const std::set<TKey> reported = s.Reported(results);
        CGeom* sphere = results.Get()->mSphere.get();
        EXPECT_EQ(reported, s.Oracle({sphere}, false));
    });
}

TEST(QueryRigidSystem, BodiesArePredictedOverTheMotion)
{
    TQueryScene s(0, 0);
    // A fast body 1 m short of a thin static wall, and a second body of the
    // same system far behind; nothing meets now.
    const qor::phyRigid fast = s.crs.CreateRigidSphere(0.2f, At(0, 0, 5), kNoOffset);
    const qor::phyRigid still = s.crs.CreateRigidSphere(0.2f, At(-3, 0, 5), kNoOffset);
    ASSERT_TRUE(fast.IsOk() && still.IsOk());
    fast.SetVel({20, 0, 0});
    fast.Get()->mGeom->mFlags |= CGeom::eContinuous;
    CGeom* wall = s.world.CreateGeomBox({0.05f, 2, 2}, At(1.25f, 0, 5), kNoOffset, CGeom::eStatic).Get();
    s.geoms.push_back(wall);
    phyQueryIntersectionResults results(64);
    phyIntersectionReport r;

    // At once nothing meets.
    (void)s.world.QueryIntersection(results, 0);
    EXPECT_TRUE(s.Reported(results).empty());

    // Over a tenth of a second the body crosses the wall.
    (void)s.world.QueryIntersectionCCD(results, 0, 0.1f, 0.001f, 0.01f);
    bool met = false;
    for (bool more = results.First(r); more; more = results.Next(r)) {
        if (r.mEntityA.GetType() != qor::phy::eEntityRigid) continue;
        EXPECT_EQ(s.Who(r.mEntityA), fast.Get());
        EXPECT_EQ(s.Who(r.mEntityB), wall);
        EXPECT_GT(r.mTime0, 0.0f);
        EXPECT_LE(r.mTime1, 0.1f);
        // The wall's near face at 1.2 m: touched about 1.0 m / 20 m/s in.
        EXPECT_NEAR(r.mTime0, 0.05f, 0.01f);
        met = true;
    }
    EXPECT_TRUE(met);
    // The query left the body predicted a tenth of a second ahead.
    EXPECT_FLOAT_EQ(fast.Get()->mGeom->mMoveTime, 0.1f);
}

} // namespace query_rigid_system_test
} // namespace
} // namespace qortest
