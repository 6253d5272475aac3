// Spatial index: one frame of a moving scene (10% of the items move, then
// one frustum query) with the engine's spatial manager, a brute-force loop
// over every item's box, and Bullet's dynamic AABB tree (btDbvt, updated
// exactly and queried with collideKDOP against the same six planes).
//
// Before timing, each size runs one frame on all three sides and checks the
// results: Bullet and the loop return exactly the boxes outside no plane;
// the manager returns the same boxes among those that meet the frustum's
// bounding volume (it may also leave out boxes beyond that volume, which no
// frustum can reach).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gfx/math/utils.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "numeric/vecmath.h"
#include "phy/col/FixedDir.h"

#ifdef QOR_HAVE_BULLET
#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#endif

namespace {

using namespace qor;
using V3 = GVec3<float>;
using qor::phy::col::FixedVol;

// Drives several spatial indexes through the same moving scene and times one frame of each. CScene
// owns the boxes and moves them, and each side holds a reference to it and answers a frustum query
// in Frame(), leaving its hits in mOut. Run() is the shared timing loop. It first calls
// CheckOnce(), which compares the sides' results as sets of box indices, then advances the scene
// with the clock paused. CRatioReporter collects the times and prints the ratios at the end.
constexpr float s = qor::phy::col::kFixedDiag;

struct TBox {
    V3 mLo, mHi;
};

// The fixed volume of a box straight from its corners' extremes.
void BoxToVol(const TBox& b, FixedVol<float>& v)
{
    // Nine intervals: the three axes, then the sums and differences of each pair of axes scaled by
    // s. Since a box is aligned to the axes, its extremes follow from mLo and mHi without visiting
    // eight corners.
    v[0] = {b.mLo.x, b.mHi.x};
    v[1] = {b.mLo.y, b.mHi.y};
    v[2] = {b.mLo.z, b.mHi.z};
    v[3] = {s * b.mLo.x + s * b.mLo.y, s * b.mHi.x + s * b.mHi.y};
    // For y - x the smallest value pairs the low y with the high x, hence the crossed corners. A
    // box from (0,0,0) to (2,1,1) gives -2s to s here and 0 to 3s in the sum above.
    v[4] = {-s * b.mHi.x + s * b.mLo.y, -s * b.mLo.x + s * b.mHi.y};
    v[5] = {s * b.mLo.x + s * b.mLo.z, s * b.mHi.x + s * b.mHi.z};
    v[6] = {-s * b.mHi.x + s * b.mLo.z, -s * b.mLo.x + s * b.mHi.z};
    v[7] = {s * b.mLo.y + s * b.mLo.z, s * b.mHi.y + s * b.mHi.z};
    v[8] = {-s * b.mHi.y + s * b.mLo.z, -s * b.mLo.y + s * b.mHi.z};
}

class CBenchFrame : public gfx::ISpatialFrame {
public:
    TSpatialInfo GetSpatialInfo() const override { return {gfx::eFrameType_Object, 0x10b, 0x100}; }
    // Reads the box through the pointer, so a move made by CScene shows up without copying. Both
    // mBox and mNode must be set by then.
    void UpdateSpatial(bool) override { BoxToVol(*mBox, mNode->mVol); }
    void DrawDebug(vyn::dbg::IGuiDebugObj*, dtl::GFlags<int>) const override {}
    gfx::CSpatialNode* GetSpatialNode() const override { return mNode; }
    void SetSpatialNode(gfx::CSpatialNode* n) override { mNode = n; }

    const TBox* mBox = nullptr;
    gfx::CSpatialNode* mNode = nullptr;
    unsigned mIndex = 0;
};

// A rink-like field: items spread over 1000 x 1000 on the ground, up to 60
// high; the camera circles the middle looking across it.
class CScene {
public:
    // The fixed seed makes scenes of equal n start with the same boxes and take the same steps, so
    // every side is timed on the same motion and CheckOnce covers the scene that Run starts with.
    explicit CScene(unsigned n) : mRng(42), mBoxes(n)
    {
        for (TBox& b : mBoxes) {
            // Braced initialisers are evaluated left to right, so the draws come in a fixed order.
            // The half sizes are positive, which keeps mLo below mHi on each axis.
            const V3 c{U(-500, 500), U(0, 60), U(-500, 500)};
            const V3 h{U(0.3f, 3), U(0.5f, 3), U(0.3f, 3)};
            b = {numeric::Sub(c, h), numeric::Add(c, h)};
        }
    }
    float U(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(mRng); }

    // Moves a tenth of the items by a small step; returns their indices.
    const std::vector<unsigned>& Step()
    {
        mMoved.clear();
        const unsigned n = static_cast<unsigned>(mBoxes.size());
        for (unsigned i = 0; i < n / 10; ++i) {
            // Drawn with replacement, so an index can turn up twice and that box moves twice. The
            // list may then hold duplicates, and a Frame() has to cope with them.
            const unsigned k = static_cast<unsigned>(mRng() % n);
            const V3 d{U(-2, 2), U(-0.5f, 0.5f), U(-2, 2)};
            mBoxes[k].mLo = numeric::Add(mBoxes[k].mLo, d);
            mBoxes[k].mHi = numeric::Add(mBoxes[k].mHi, d);
            mMoved.push_back(k);
        }
        mAngle += 0.01f;
        // Refers to a member that the next Step() overwrites, so use it before stepping again.
        return mMoved;
    }
    gfx::TFrustum Frustum() const
    {
        GMat4x4<float> proj, view;
        gfx::math::SetToPerspectiveFovY(1.05f, 16.0f / 9.0f, 0.5f, 400.0f, eCoordSystem_RightHanded, proj);
        // The eye is 300 from the middle at height 40 and advances 0.01 radian per step, a full
        // circle in about 628 steps.
        const V3 eye{300 * std::cos(mAngle), 40, 300 * std::sin(mAngle)};
        gfx::math::SetToLookAt(eye, V3{0, 0, 0}, V3{0, 1, 0}, eCoordSystem_RightHanded, view);
        return gfx::TFrustum(Multiply(proj, view));
    }

    std::mt19937 mRng;
    std::vector<TBox> mBoxes;
    std::vector<unsigned> mMoved;
    float mAngle = 0;
};

bool BoxOutside(const TBox& b, const GVec4<float>& p)
{
    // Picks the corner farthest along the plane's normal; if even that is behind the plane, the
    // whole box is. For the plane x - 5 a box spanning x 3 to 6 gives 6 - 5 = 1 and stays, while 1
    // to 4 gives -1 and is outside. A box that just touches gives 0 and stays.
    const float x = std::signbit(p.x) ? b.mLo.x : b.mHi.x;
    const float y = std::signbit(p.y) ? b.mLo.y : b.mHi.y;
    const float z = std::signbit(p.z) ? b.mLo.z : b.mHi.z;
    return p.x * x + p.y * y + p.z * z + p.w < 0;
}

// --- engine ---
struct CEngineSide {
    // Frames are sized once, before their addresses go to the manager; growing the vector later
    // would leave it with dangling pointers. The same holds for the scene's boxes, which the
    // frames point to.
    explicit CEngineSide(CScene& scene) : mScene(scene), mFrames(scene.mBoxes.size())
    {
        for (unsigned i = 0; i < mFrames.size(); ++i) {
            mFrames[i].mBox = &scene.mBoxes[i];
            mFrames[i].mIndex = i;
            (void)mMgr.RegisterFrame(&mFrames[i]);
        }
        mInfo[0] = {0x101, 0, 0x8};
        (void)mMgr.Update();
    }
    void Frame(const std::vector<unsigned>& moved, const gfx::TFrustum& f)
    {
        // The boxes have already moved in the scene, and this is how the manager is told. Without
        // it nothing here would tell it that a stored volume is out of date. A repeated index just
        // marks the same node again.
        for (unsigned k : moved) (void)mFrames[k].mNode->SetDirty();
        (void)mOut.resize(0); // shrinking cannot fail
        (void)mMgr.Query(mInfo, mOut, f);
    }
    std::set<unsigned> Result() const
    {
        std::set<unsigned> r;
        // The downcast holds because only CBenchFrame objects were registered. Using a set makes
        // the comparison independent of the order in which boxes are found.
        for (const gfx::ISpatialFrame* f : mOut) r.insert(static_cast<const CBenchFrame*>(f)->mIndex);
        return r;
    }
    CScene& mScene;
    gfx::CSpatialMgr mMgr;
    std::vector<CBenchFrame> mFrames;
    gfx::CSpatialMgr::TQueryInfo mInfo[8] = {};
    dtl::vector<const gfx::ISpatialFrame*> mOut;
};

// --- brute force ---
// Every frame of the scene, in order: its flags through the same interface,
// then its box against the six planes.
struct CBruteSide {
    explicit CBruteSide(CScene& scene) : mScene(scene), mFrames(scene.mBoxes.size())
    {
        for (unsigned i = 0; i < mFrames.size(); ++i) {
            mFrames[i].mBox = &scene.mBoxes[i];
            mFrames[i].mIndex = i;
        }
    }
    void Frame(const std::vector<unsigned>&, const gfx::TFrustum& f)
    {
        mOut.clear();
        for (const CBenchFrame& frame : mFrames) {
            const gfx::ISpatialFrame& base = frame;
            const auto info = base.GetSpatialInfo();
            // Each frame here passes, as 0x10b contains both bits of 0x101 and the group flags are
            // 0x100. The test adds its cost but removes no box.
            if ((info.mFlags & 0x101) != 0x101 || !(info.mGroupFlags & 0x100)) continue;
            bool out = false;
            for (const GVec4<float>& p : f.mPlanes)
                if (BoxOutside(*frame.mBox, p)) {
                    out = true;
                    break;
                }
            if (!out) mOut.push_back(frame.mIndex);
        }
    }
    std::set<unsigned> Result() const { return {mOut.begin(), mOut.end()}; }
    CScene& mScene;
    std::vector<CBenchFrame> mFrames;
    std::vector<unsigned> mOut;
};

#ifdef QOR_HAVE_BULLET
// --- Bullet ---
struct CBulletSide {
    struct TCollect : btDbvt::ICollide {
        std::vector<unsigned>* mOut;
        void Process(const btDbvtNode* leaf) override
        {
            // The leaf's data is not an address but the box index stored as a pointer value by the
            // constructor, so index 0 appears as null.
            mOut->push_back(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(leaf->data)));
        }
    };
    explicit CBulletSide(CScene& scene) : mScene(scene), mLeaves(scene.mBoxes.size())
    {
        for (unsigned i = 0; i < mLeaves.size(); ++i)
            mLeaves[i] = mTree.insert(Volume(scene.mBoxes[i]), reinterpret_cast<void*>(std::uintptr_t(i)));
        // Rebuilds the inner nodes over the leaves just inserted. The leaves themselves are kept,
        // so the pointers in mLeaves stay valid.
        mTree.optimizeTopDown();
    }
    ~CBulletSide() { mTree.clear(); }
    static btDbvtVolume Volume(const TBox& b)
    {
        return btDbvtVolume::FromMM(btVector3(b.mLo.x, b.mLo.y, b.mLo.z), btVector3(b.mHi.x, b.mHi.y, b.mHi.z));
    }
    void Frame(const std::vector<unsigned>& moved, const gfx::TFrustum& f)
    {
        for (unsigned k : moved) {
            btDbvtVolume v = Volume(mScene.mBoxes[k]);
            mTree.update(mLeaves[k], v);
        }
        // One pass takes a single leaf out and puts it back, a small upkeep per frame against the
        // wear that the updates cause.
        mTree.optimizeIncremental(1);
        btVector3 normals[6];
        btScalar offsets[6];
        for (unsigned j = 0; j < 6; ++j) {
            // Same convention as BoxOutside: normals point inwards and a negative distance is
            // outside. Opposite signs would select the wrong boxes.
            normals[j] = btVector3(f.mPlanes[j].x, f.mPlanes[j].y, f.mPlanes[j].z);
            offsets[j] = f.mPlanes[j].w;
        }
        mOut.clear();
        TCollect c;
        c.mOut = &mOut;
        btDbvt::collideKDOP(mTree.m_root, normals, offsets, 6, c);
    }
    std::set<unsigned> Result() const { return {mOut.begin(), mOut.end()}; }
    CScene& mScene;
    btDbvt mTree;
    std::vector<btDbvtNode*> mLeaves;
    std::vector<unsigned> mOut;
};
#endif

// One checked frame on every side before timing; aborts the run on a mismatch.
void CheckOnce(unsigned n)
{
    static std::set<unsigned> sChecked;
    // The library may enter Run() several times per size, and the set lets only the first call do
    // the work.
    if (!sChecked.insert(n).second) return;
    CScene scene(n);
    CEngineSide engine(scene);
    CBruteSide brute(scene);
#ifdef QOR_HAVE_BULLET
    CBulletSide bullet(scene);
#endif
    // Several frames, so that results are also compared after earlier moves have piled up in the
    // indexes.
    for (int frame = 0; frame < 3; ++frame) {
        const auto& moved = scene.Step();
        const gfx::TFrustum f = scene.Frustum();
        engine.Frame(moved, f);
        brute.Frame(moved, f);
        const std::set<unsigned> all = brute.Result(), mine = engine.Result();
#ifdef QOR_HAVE_BULLET
        bullet.Frame(moved, f);
        if (bullet.Result() != all) {
            std::fprintf(stderr, "spatial_bench: Bullet and the loop disagree (%zu vs %zu)\n", bullet.Result().size(),
                         all.size());
            std::abort();
        }
#endif
        // Two one-sided tests follow. Each box from the engine must be in the loop's result, but a
        // box found only by the loop counts as missed just when its volume overlaps this one.
        const FixedVol<float> q = gfx::CSpatialMgr::GetQueryVol(f);
        for (unsigned i : mine)
            if (!all.count(i)) {
                std::fprintf(stderr, "spatial_bench: engine returned a box outside a plane\n");
                std::abort();
            }
        for (unsigned i : all) {
            FixedVol<float> v;
            BoxToVol(scene.mBoxes[i], v);
            if (phy::col::Overlaps(v, q) && !mine.count(i)) {
                std::fprintf(stderr, "spatial_bench: engine missed a box\n");
                std::abort();
            }
        }
        if (frame == 2)
            std::fprintf(stderr, "spatial_bench: %u items, %zu found (engine %zu)\n", n, all.size(), mine.size());
    }
}

// A Side needs a constructor taking the scene, Frame(), and an mOut with data(). The scene is
// declared first because the side keeps a reference to it.
template <class Side> void Run(benchmark::State& state)
{
    const unsigned n = static_cast<unsigned>(state.range(0));
    CheckOnce(n);
    CScene scene(n);
    Side side(scene);
    for (auto _ : state) {
        // Moving the boxes and building the frustum are the same work for each side, so they are
        // kept off the clock.
        state.PauseTiming();
        const auto& moved = scene.Step();
        const gfx::TFrustum f = scene.Frustum();
        state.ResumeTiming();
        side.Frame(moved, f);
        benchmark::DoNotOptimize(side.mOut.data());
    }
    // Counts the boxes in the scene, not those that moved or were found.
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Spatial_Engine(benchmark::State& state) { Run<CEngineSide>(state); }
void BM_Spatial_Brute(benchmark::State& state) { Run<CBruteSide>(state); }
BENCHMARK(BM_Spatial_Engine)->Arg(1000)->Arg(5000)->Arg(20000);
BENCHMARK(BM_Spatial_Brute)->Arg(1000)->Arg(5000)->Arg(20000);
#ifdef QOR_HAVE_BULLET
void BM_Spatial_Bullet(benchmark::State& state) { Run<CBulletSide>(state); }
BENCHMARK(BM_Spatial_Bullet)->Arg(1000)->Arg(5000)->Arg(20000);
#endif

// Prints the engine's time over each peer's per size after the usual table.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    // The first plain run of a name is stored, and a median arriving later overwrites it. Both use
    // run_name, which lacks the aggregate suffix, so they share a key. Inside this class Run means
    // the reporter's own record type, not the template above.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With repetitions the median stands for its benchmark.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration ? mTimes.count(r.run_name.str()) == 0 : r.aggregate_name == "median")
                mTimes[r.run_name.str()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nengine CPU time / peer CPU time (below 1: the engine is faster)\n");
        for (const char* n : {"1000", "5000", "20000"}) {
            // The keys must match the names the library forms from function and argument, such as
            // BM_Spatial_Engine/1000. Changing an Arg() means changing this list of sizes too.
            const double e = Get(std::string("BM_Spatial_Engine/") + n);
            const double b = Get(std::string("BM_Spatial_Brute/") + n);
            const double t = Get(std::string("BM_Spatial_Bullet/") + n);
            // An engine time of 20 against 80 for the loop prints 0.25. If the loop did not run,
            // for instance because of a filter, 0.00 is printed instead of dividing by zero, while
            // a missing Bullet time leaves out its column.
            std::printf("%6s items: vs brute force %.2f", n, b > 0 ? e / b : 0.0);
            if (t > 0) std::printf(", vs btDbvt %.2f", e / t);
            std::printf("\n");
        }
    }

private:
    double Get(const std::string& name) const
    {
        // Uses find because operator[] would insert and cannot be called on a const map. 0 stands
        // for a benchmark that has no recorded time.
        auto it = mTimes.find(name);
        return it == mTimes.end() ? 0 : it->second;
    }
    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    // The reporter has to be passed in here, which is why main is written out instead of using
    // BENCHMARK_MAIN. Its Finalize() is called once the runs are done.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
