// Broad phases against Bullet's dynamic AABB tree broad phase (Debian
// libbullet-dev, single precision) on the same boxes. A step moves a tenth
// of the boxes and finds the overlapping pairs: Update plus a persistent
// TestAll of dynamic and mixed pairs on our side, setAabb plus
// calculateOverlappingPairs on Bullet's. Scenes of 1,000 and 5,000 boxes,
// spread uniformly or in clusters. Rays: 1,000 seeded rays through 5,000
// boxes, every candidate visited, against Bullet's broad-phase ray test.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "BenchRequire.h"
#include "phy/BP/CBruteForceBP.h"
#include "phy/BP/CSpatialHashBP.h"
#include "phy/BP/CSweepAndPruneBP.h"
#include "phy/BP/CVolTreeBP.h"
#include "phy/BP/PersistentPairs.h"
#include "phy_fixture.h"

#ifdef QOR_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#endif

using namespace qor;
using namespace qor::phy::bp;
using qor::phy::col::GAABB;
using qor::phy::col::TSimpleBV3;
using qortest::Rng;

namespace {

// These steps run before the timing starts and are the same in number for each broad phase,
// Bullet's included.
constexpr unsigned kWarmSteps = 8;

// Boxes of half size 0.25 to 0.75 in a cube whose side grows with the cube
// root of the count (a few neighbours each), or around 16 cluster centres
// in the same cube; a tenth of them move, each at its own velocity, and
// bounce off the cube's faces.
struct TScene {
    TScene(unsigned n, bool clustered)
    {
        // The seed depends only on the arguments, so each broad phase gets the same boxes and
        // movement for a given scene. For 1,000 boxes it is 8001 when uniform and 8002 when
        // clustered.
        Rng rng(7001 + n + (clustered ? 1 : 0));
        // The cube's volume is 3.2 cubed times n, about 33 units per box whatever the count. The
        // half side is 16 for 1,000 boxes and about 27.4 for 5,000.
        mHalfSide = 1.6f * std::cbrt(static_cast<float>(n));
        std::vector<GVec3<float>> centres;
        for (int k = 0; k < 16; ++k) centres.push_back(rng.Vec(-0.7f * mHalfSide, 0.7f * mHalfSide));
        for (unsigned k = 0; k < n; ++k) {
            GVec3<float> c = rng.Vec(-mHalfSide, mHalfSide);
            if (clustered) {
                // Boxes are dealt to the 16 centres in turn, so 1,000 boxes give 62 or 63 per
                // cluster. A centre lies within 0.7 of the half side and the spread adds at most
                // 0.18, so clustered boxes start inside the cube.
                const GVec3<float>& o = centres[k % centres.size()];
                const float s = 0.18f * mHalfSide;
                c = {o.x + s * rng.Uniform(-1, 1), o.y + s * rng.Uniform(-1, 1), o.z + s * rng.Uniform(-1, 1)};
            }
            mCentres.push_back(c);
            mHalves.push_back(rng.Vec(0.25f, 0.75f));
            // Every tenth box gets a velocity, and Step() visits just those by its stride of 10;
            // the two numbers have to change together.
            mVelocity.push_back(k % 10 == 0 ? rng.Vec(-0.2f, 0.2f) : GVec3<float>{0, 0, 0});
        }
    }

    GAABB<3u> BoxOf(unsigned k) const
    {
        const GVec3<float>& c = mCentres[k];
        const GVec3<float>& h = mHalves[k];
        return {{c.x - h.x, c.y - h.y, c.z - h.z}, {c.x + h.x, c.y + h.y, c.z + h.z}};
    }

    // Advances the movers; calls moved(k) for each.
    template <class F> void Step(F&& moved)
    {
        for (unsigned k = 0; k < mCentres.size(); k += 10) {
            GVec3<float>& c = mCentres[k];
            GVec3<float>& v = mVelocity[k];
            c = {c.x + v.x, c.y + v.y, c.z + v.z};
            // The sign flips after the move, so a centre can be outside for one step. With a half
            // side of 16, x = 15.9 and v = 0.2, it goes to 16.1, v becomes -0.2 and the next step
            // brings it back to 15.9.
            if (std::fabs(c.x) > mHalfSide) v.x = -v.x;
            if (std::fabs(c.y) > mHalfSide) v.y = -v.y;
            if (std::fabs(c.z) > mHalfSide) v.z = -v.z;
            // Called once the centre is updated, so a callback that asks for BoxOf(k) gets the new
            // box.
            moved(k);
        }
    }

    float mHalfSide;
    std::vector<GVec3<float>> mCentres, mHalves, mVelocity;
};

enum EKind { eBruteForce, eSpatialHash, eSweepAndPrune, eVolTree };

std::unique_ptr<IBroadPhase> Make(EKind kind, const TScene& s)
{
    switch (kind) {
    case eBruteForce: return std::make_unique<CBruteForceBP>(static_cast<unsigned>(s.mCentres.size()));
    case eSpatialHash: {
        // Cells of about two typical boxes, covering the cube.
        unsigned counts[3];
        GVec3<float> cell;
        // The extra 2 leaves room for boxes that reach past the faces: a centre may be up to 0.2
        // outside and a half size adds up to 0.75.
        const float side = 2.0f * s.mHalfSide + 2.0f;
        Fit_SpatialHash_To_Extents({side, side, side}, {1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, counts, cell);
        return std::make_unique<CSpatialHashBP>(static_cast<unsigned>(s.mCentres.size()), counts, cell);
    }
    case eSweepAndPrune: return std::make_unique<CSweepAndPruneBP>(static_cast<unsigned>(s.mCentres.size()));
    // Leaves the switch for the return below it, so the function returns a broad phase for any
    // value of kind.
    case eVolTree: break;
    }
    return std::make_unique<CVolTreeBP>(static_cast<unsigned>(s.mCentres.size()));
}

TSimpleBV3 Volume(const GAABB<3u>& b) { return TSimpleBV3(b); }

// A few steps first (the trees settle), then the timed ones; the last
// step's pair count is reported.
template <class F, class N> void RunSteps(benchmark::State& state, F&& step, const N& pairs)
{
    // The pair count is taken by reference because step writes it in the caller; a copy would stay
    // at its initial zero, both in the loop and in the reported counter.
    for (unsigned k = 0; k < kWarmSteps; ++k) step();
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

void Step(benchmark::State& state, EKind kind)
{
    TScene scene(static_cast<unsigned>(state.range(0)), state.range(1) != 0);
    std::unique_ptr<IBroadPhase> bp = Make(kind, scene);
    std::vector<TProxyId> ids;
    for (unsigned k = 0; k < scene.mCentres.size(); ++k) {
        // The user pointer is just a number, k + 1, so that box 0 does not get a null pointer. The
        // ids are stored in box order, which lets the step find the proxy of box k as ids[k].
        ids.push_back(bp->Add(reinterpret_cast<void*>(static_cast<std::uintptr_t>(k + 1)), nullptr,
                              Volume(scene.BoxOf(k)), eProxyDynamic));
        BenchRequire(ids.back() != 0, "a proxy for every box");
    }
    // The table lives outside the step because the persistent test carries pairs over from one
    // step to the next.
    TPairTable table(0);
    unsigned pairs = 0;
    auto step = [&] {
        scene.Step([&](unsigned k) { bp->Set(ids[k], Volume(scene.BoxOf(k))); });
        table.AgePairs();
        // Update comes after the last Set and before TestAll, so the pairs are found for the moved
        // boxes. Only the movers are set; the other proxies keep the volume they were added with.
        bp->Update();
        // All proxies were added as dynamic, so the static-dynamic flag brings in no further pairs
        // in these scenes.
        pairs = bp->TestAll(&table, nullptr, eTestDynamicDynamic | eTestStaticDynamic | eTestPersistent);
    };
    RunSteps(state, step, pairs);
}

void BM_Step_BruteForce(benchmark::State& state) { Step(state, eBruteForce); }
void BM_Step_SpatialHash(benchmark::State& state) { Step(state, eSpatialHash); }
void BM_Step_SweepAndPrune(benchmark::State& state) { Step(state, eSweepAndPrune); }
void BM_Step_VolTree(benchmark::State& state) { Step(state, eVolTree); }

// n, clustered
#define QOR_STEP_ARGS                                                                                                  \
    ->Args({1000, 0})->Args({1000, 1})->Args({5000, 0})->Args({5000, 1})->Unit(benchmark::kMicrosecond)
// Registered for 1,000 boxes alone, since the number of possible pairs grows with the square of
// the count: 499,500 for 1,000 boxes against 12,497,500 for 5,000.
BENCHMARK(BM_Step_BruteForce)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Step_SpatialHash) QOR_STEP_ARGS;
BENCHMARK(BM_Step_SweepAndPrune) QOR_STEP_ARGS;
BENCHMARK(BM_Step_VolTree) QOR_STEP_ARGS;

// Rays from inside the cube in seeded directions, each crossing the cube.
struct TRays {
    explicit TRays(const TScene& s)
    {
        Rng rng(99);
        for (int k = 0; k < 1000; ++k) {
            mOrigins.push_back(rng.Vec(-s.mHalfSide, s.mHalfSide));
            GVec3<float> d = rng.Vec(-1, 1);
            // The small term keeps the division defined if the random vector is zero; it leaves
            // the direction a hair shorter than unit length.
            const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) + 1e-6f;
            mDirs.push_back({d.x / l, d.y / l, d.z / l});
        }
        // The length is half the cube's side, about 27.4 for the 5,000 boxes used by the ray
        // benchmarks.
        mLength = s.mHalfSide;
    }
    std::vector<GVec3<float>> mOrigins, mDirs;
    float mLength;
};

void Rays(benchmark::State& state, EKind kind)
{
    TScene scene(5000, false);
    std::unique_ptr<IBroadPhase> bp = Make(kind, scene);
    for (unsigned k = 0; k < scene.mCentres.size(); ++k)
        BenchRequire(bp->Add(reinterpret_cast<void*>(static_cast<std::uintptr_t>(k + 1)), nullptr,
                             Volume(scene.BoxOf(k)), eProxyDynamic) != 0,
                     "a proxy for every box");
    // The boxes do not move here, so one Update after the last Add is enough for all the rays.
    bp->Update();
    const TRays rays(scene);
    // One iterator serves all rays. Start, length, flags and filter are set once, while origin and
    // direction change for each ray and must be in place before _Begin starts the new cast.
    IRayCastIterator* it = bp->GetRCI();
    it->mStart = 0.0f;
    it->mLength = rays.mLength;
    it->mFlags = 3;
    it->mFilter = nullptr;
    unsigned hits = 0;
    for (auto _ : state) {
        // Reset for each pass, so the counter reports the candidates of one set of 1,000 rays and
        // not a total over all iterations.
        hits = 0;
        for (std::size_t r = 0; r < rays.mOrigins.size(); ++r) {
            it->mOrigin = rays.mOrigins[r];
            it->mDir = rays.mDirs[r];
            it->_Begin();
            while (it->_Next()) ++hits;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}

void BM_Rays_SpatialHash(benchmark::State& state) { Rays(state, eSpatialHash); }
void BM_Rays_SweepAndPrune(benchmark::State& state) { Rays(state, eSweepAndPrune); }
void BM_Rays_VolTree(benchmark::State& state) { Rays(state, eVolTree); }
BENCHMARK(BM_Rays_SpatialHash)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rays_SweepAndPrune)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rays_VolTree)->Unit(benchmark::kMicrosecond);

#ifdef QOR_HAVE_BULLET
btVector3 Bt(const GVec3<float>& v) { return {v.x, v.y, v.z}; }

struct TBullet {
    // The dispatcher is built from the address of the configuration, so mConfig has to stay
    // declared ahead of mDispatcher.
    TBullet() : mDispatcher(&mConfig) {}
    ~TBullet()
    {
        // Proxies are destroyed in the destructor's body, which runs before the members go, so the
        // broad phase and dispatcher are still there to take the calls.
        for (btBroadphaseProxy* p : mProxies) mBP.destroyProxy(p, &mDispatcher);
    }
    void Add(const TScene& s)
    {
        for (unsigned k = 0; k < s.mCentres.size(); ++k) {
            const GAABB<3u> b = s.BoxOf(k);
            mProxies.push_back(mBP.createProxy(Bt(b.mMin), Bt(b.mMax), BOX_SHAPE_PROXYTYPE,
                                               reinterpret_cast<void*>(static_cast<std::uintptr_t>(k + 1)),
                                               btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter,
                                               &mDispatcher));
        }
    }
    btDefaultCollisionConfiguration mConfig;
    btCollisionDispatcher mDispatcher;
    btDbvtBroadphase mBP;
    std::vector<btBroadphaseProxy*> mProxies;
};

void BM_Step_Bullet(benchmark::State& state)
{
    TScene scene(static_cast<unsigned>(state.range(0)), state.range(1) != 0);
    TBullet bt;
    bt.Add(scene);
    int pairs = 0;
    auto step = [&] {
        // Mirrors our own step: only the movers are updated, then the pairs are computed. mProxies
        // was filled in box order, so index k names the same box as in the scene.
        scene.Step([&](unsigned k) {
            const GAABB<3u> b = scene.BoxOf(k);
            bt.mBP.setAabb(bt.mProxies[k], Bt(b.mMin), Bt(b.mMax), &bt.mDispatcher);
        });
        bt.mBP.calculateOverlappingPairs(&bt.mDispatcher);
        pairs = bt.mBP.getOverlappingPairCache()->getNumOverlappingPairs();
    };
    RunSteps(state, step, pairs);
}
BENCHMARK(BM_Step_Bullet) QOR_STEP_ARGS;

struct TCountRays : btBroadphaseRayCallback {
    bool process(const btBroadphaseProxy*) override
    {
        ++mHits;
        return true;
    }
    unsigned mHits = 0;
};

void BM_Rays_Bullet(benchmark::State& state)
{
    TScene scene(5000, false);
    TBullet bt;
    bt.Add(scene);
    bt.mBP.calculateOverlappingPairs(&bt.mDispatcher);
    const TRays rays(scene);
    unsigned hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (std::size_t r = 0; r < rays.mOrigins.size(); ++r) {
            const GVec3<float>& o = rays.mOrigins[r];
            const GVec3<float>& d = rays.mDirs[r];
            const btVector3 from = Bt(o);
            const btVector3 to(o.x + d.x * rays.mLength, o.y + d.y * rays.mLength, o.z + d.z * rays.mLength);
            // A new callback for each ray starts its own count at zero, and its hits are then
            // added to the total of the pass.
            TCountRays cb;
            const btVector3 dir = (to - from).normalized();
            // Bullet's tree test reads the inverse direction, signs and maximum distance from the
            // callback, so they are filled in before rayTest. A zero component takes
            // BT_LARGE_FLOAT in place of a division by zero. Direction (0.6, -0.8, 0) gives about
            // 1.67, -1.25 and BT_LARGE_FLOAT, with signs 0, 1 and 0.
            cb.m_rayDirectionInverse = {dir.x() == 0 ? BT_LARGE_FLOAT : 1 / dir.x(),
                                        dir.y() == 0 ? BT_LARGE_FLOAT : 1 / dir.y(),
                                        dir.z() == 0 ? BT_LARGE_FLOAT : 1 / dir.z()};
            cb.m_signs[0] = cb.m_rayDirectionInverse[0] < 0;
            cb.m_signs[1] = cb.m_rayDirectionInverse[1] < 0;
            cb.m_signs[2] = cb.m_rayDirectionInverse[2] < 0;
            // As dir has unit length and points from start to end, this product is the length of
            // the ray, the same limit our iterators get in mLength.
            cb.m_lambda_max = dir.dot(to - from);
            bt.mBP.rayTest(from, to, cb);
            hits += cb.mHits;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
}
BENCHMARK(BM_Rays_Bullet)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
