// Scene graph: one frame of a 10,000-node transform hierarchy of depth 8
// (10% of the nodes moved, then every world transform read) through the
// engine's lazy hierarchy, against a flat loop over the same parent-index
// array composing the same quaternions and positions in order; and frame
// lookup by name through the hierarchy's search against std::unordered_map.
//
// Before timing, both sides of the transform pair run one frame and must
// agree on every world position within 1e-3.
//
// Also a scene's teardown as a shader sees it: n materials listening to one
// resource drop their listeners front first, against dropping them from a
// std::vector in the order that makes an erase cheapest (the back), so the
// ratio shows what finding and removing costs over plain bookkeeping.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "gal/base/ListenerList.h"
#include "gal/base/Resource.h"
#include "gfx/api/CHierarchyRoot.h"
#include "vyn/mem/memory.h"
#include "vyn/strings/CHStrMgr.h"

namespace {

using namespace qor;
using namespace qor::gfx;

// Sizes every table here, and a frame moves kNodes / 10 = 1000 picks. The names run from n0 to
// n9999.
constexpr unsigned kNodes = 10000;
// Counts levels with the root's included, so depths run from 0 to 7.
constexpr unsigned kDepth = 8;

// The shape both sides share: parent index (-1 for the root, first), local
// position and rotation, in an order where parents come first.
struct TShape {
    std::vector<int> mParent;
    std::vector<TVec3f> mPos;
    std::vector<TQuatf> mRot;

    // The generator has a fixed seed, so each run of the program builds the same tree.
    TShape()
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1, 1);
        std::vector<unsigned> depth;
        mParent.push_back(-1);
        depth.push_back(0);
        for (unsigned i = 1; i < kNodes; ++i) {
            // A parent among the nodes not at the deepest level.
            int p;
            // Drawing below i keeps every parent ahead of its children, which both sides rely on.
            // A candidate at depth 7 is drawn again, since 7 + 1 >= 8 would open a ninth level.
            // The loop can always end because node 0, at depth 0, is acceptable, and for i = 1 it
            // is the only choice.
            do p = static_cast<int>(rng() % i);
            while (depth[p] + 1 >= kDepth);
            mParent.push_back(p);
            depth.push_back(depth[p] + 1);
        }
        for (unsigned i = 0; i < kNodes; ++i) {
            mPos.push_back(TVec3f{u(rng), u(rng), u(rng)});
            mRot.push_back(Rot(u(rng), u(rng), u(rng), u(rng)));
        }
    }
    static TQuatf Rot(float x, float y, float z, float w)
    {
        // The small term keeps the divisions below defined even if all four draws are zero;
        // otherwise it shortens the quaternion by a negligible amount.
        const float l = std::sqrt(x * x + y * y + z * z + w * w) + 1e-6f;
        return TQuatf{x / l, y / l, z / l, w / l};
    }
};

// Built on the first call and then shared, so both sides work from identical data.
const TShape& Shape()
{
    static const TShape sShape;
    return sShape;
}

// The 10% of nodes a frame moves, and where to.
struct TMoves {
    // Drawn with replacement, so a node can appear twice and fewer than 1000 different ones may
    // move. Both sides apply the entries in order, so the last position wins on each.
    std::vector<unsigned> mWho;
    std::vector<TVec3f> mPos;
    explicit TMoves(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1, 1);
        for (unsigned k = 0; k < kNodes / 10; ++k) {
            mWho.push_back(rng() % kNodes);
            mPos.push_back(TVec3f{u(rng), u(rng), u(rng)});
        }
    }
};

// Keeps the hierarchy's nodes under the indices of Shape(), so mNodes[i] and mOut[i] match entry i
// of the flat side.
class CEngineSide {
public:
    CEngineSide()
    {
        const TShape& s = Shape();
        mNodes.resize(kNodes);
        // Made as the engine makes the nodes of its frames.
        mNodes[0] = CHierarchyRoot::Make(nullptr, THStr("n0"));
        for (unsigned i = 1; i < kNodes; ++i) {
            mNodes[i] = CHierarchyNode::Make(nullptr, THStr(("n" + std::to_string(i)).c_str()));
            // The parent already exists here because mParent[i] < i. A refused link aborts, as the
            // two sides would no longer hold the same tree.
            if (!mNodes[s.mParent[i]]->Link(mNodes[i])) std::abort();
        }
        for (unsigned i = 0; i < kNodes; ++i) mNodes[i]->SetLocal(s.mPos[i], s.mRot[i]);
    }
    // Only the root is passed: every other node was linked beneath it, directly or through its
    // parents.
    ~CEngineSide() { CHierarchyNode::Destroy(mNodes[0]); }
    void Frame(const TMoves& m)
    {
        for (unsigned k = 0; k < m.mWho.size(); ++k) {
            CHierarchyNode* n = mNodes[m.mWho[k]];
            // SetLocal takes position and rotation together, so the current rotation is handed
            // back to change the position alone.
            n->SetLocal(m.mPos[k], n->GetLocalRot());
        }
        // Runs after all the moves and reads every node, so work that the lazy hierarchy put off
        // is paid for inside the frame.
        for (unsigned i = 0; i < kNodes; ++i) mOut[i] = mNodes[i]->GetGlobal().mPos;
    }
    std::vector<CHierarchyNode*> mNodes;
    std::vector<TVec3f> mOut = std::vector<TVec3f>(kNodes);
};

// Works on its own copies of the local transforms, since Frame overwrites positions and they stay
// moved in later frames, as on the engine side.
class CFlatSide {
public:
    CFlatSide() : mPos(Shape().mPos), mRot(Shape().mRot), mWorldRot(kNodes), mWorldMat(kNodes), mOut(kNodes) {}
    void Frame(const TMoves& m)
    {
        for (unsigned k = 0; k < m.mWho.size(); ++k) mPos[m.mWho[k]] = m.mPos[k];
        const std::vector<int>& parent = Shape().mParent;
        // One ascending pass is enough: the parent's world values were written earlier in this
        // same pass. Every node is recomputed, moved or not.
        for (unsigned i = 0; i < kNodes; ++i) {
            const int p = parent[i];
            if (p < 0) {
                mWorldRot[i] = mRot[i];
                mOut[i] = mPos[i];
            } else {
                mWorldRot[i] = QuatMul(mWorldRot[p], mRot[i]);
                // The local offset is turned by the parent's world rotation before the parent's
                // position is added. With an unrotated parent at (1, 0, 0), a child at (0, 2, 0)
                // lands at (1, 2, 0).
                const TVec3f d = MulVec(mWorldMat[p], mPos[i]);
                mOut[i] = TVec3f{mOut[p].x + d.x, mOut[p].y + d.y, mOut[p].z + d.z};
            }
            // Stored per node so that all its children reuse one conversion.
            mWorldMat[i] = QuatToMatrix(mWorldRot[i]);
        }
    }
    std::vector<TVec3f> mPos;
    std::vector<TQuatf> mRot, mWorldRot;
    std::vector<GMat3x3<float>> mWorldMat;
    std::vector<TVec3f> mOut;
};

void Start()
{
    // The static's initialiser runs Init on the first call only, so each benchmark can call Start
    // before it makes any names.
    static const bool sReady = [] { return vyn::CHStrMgr::mHolder.Init(); }();
    (void)sReady;
}

void CheckOnce()
{
    // Shared by both instantiations of BM_Transforms, and it also spares the repeated calls the
    // library makes while it settles the iteration count.
    static bool sChecked = false;
    if (sChecked) return;
    sChecked = true;
    CEngineSide e;
    CFlatSide f;
    const TMoves m(1);
    e.Frame(m);
    f.Frame(m);
    for (unsigned i = 0; i < kNodes; ++i)
        if (std::fabs(e.mOut[i].x - f.mOut[i].x) > 1e-3f || std::fabs(e.mOut[i].y - f.mOut[i].y) > 1e-3f ||
            std::fabs(e.mOut[i].z - f.mOut[i].z) > 1e-3f) {
            std::fprintf(stderr, "scene_bench: world transforms differ at node %u\n", i);
            std::abort();
        }
}

template <class Side> void BM_Transforms(benchmark::State& state)
{
    Start();
    CheckOnce();
    Side side;
    unsigned seed = 2;
    std::vector<TMoves> moves;
    // Seeds 2 to 17, prepared ahead so that drawing random numbers is not timed.
    for (unsigned i = 0; i < 16; ++i) moves.emplace_back(seed++);
    unsigned k = 0;
    for (auto _ : state) {
        // Cycles through the 16 sets, so iteration 16 uses moves[0] again.
        side.Frame(moves[k++ % moves.size()]);
        benchmark::DoNotOptimize(side.mOut.data());
    }
    // An item is one node, not one frame.
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BM_Transforms_Engine(benchmark::State& state) { BM_Transforms<CEngineSide>(state); }
void BM_Transforms_Flat(benchmark::State& state) { BM_Transforms<CFlatSide>(state); }
BENCHMARK(BM_Transforms_Engine);
BENCHMARK(BM_Transforms_Flat);

// Lookup of 100 names spread over the tree.
std::vector<unsigned> Targets()
{
    std::vector<unsigned> t;
    // The indices run 0, 97, 194 up to 9603, all different and all below kNodes.
    for (unsigned i = 0; i < 100; ++i) t.push_back((i * 97u) % kNodes);
    return t;
}

void BM_Lookup_Engine(benchmark::State& state)
{
    Start();
    CEngineSide side;
    std::vector<THStr> names;
    for (unsigned i : Targets()) names.emplace_back(("n" + std::to_string(i)).c_str());
    // Checks before timing that each name leads to its own node. Targets() gives the same sequence
    // on every call, so index k lines up with names[k].
    for (unsigned k = 0; k < names.size(); ++k)
        if (side.mNodes[0]->FindChildRecursive(names[k]) != side.mNodes[Targets()[k]]) std::abort();
    for (auto _ : state)
        for (const THStr& n : names) benchmark::DoNotOptimize(side.mNodes[0]->FindChildRecursive(n));
    state.SetItemsProcessed(state.iterations() * names.size());
}

void BM_Lookup_UnorderedMap(benchmark::State& state)
{
    Start();
    CEngineSide side;
    std::unordered_map<std::string, CHierarchyNode*> map;
    for (unsigned i = 0; i < kNodes; ++i) map.emplace("n" + std::to_string(i), side.mNodes[i]);
    std::vector<std::string> names;
    for (unsigned i : Targets()) names.push_back("n" + std::to_string(i));
    // The result of find is dereferenced without a test because every target is below kNodes and
    // so has an entry.
    for (auto _ : state)
        for (const std::string& n : names) benchmark::DoNotOptimize(map.find(n)->second);
    state.SetItemsProcessed(state.iterations() * names.size());
}
BENCHMARK(BM_Lookup_Engine);
BENCHMARK(BM_Lookup_UnorderedMap);

// Has no data, but elements of a vector still have distinct addresses, which is what the bound
// listeners differ in.
struct TMaterial {
    void Reload(const gal::CResource*) {}
};

void BM_ListenerTeardown_Engine(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<TMaterial> materials(n);
    for (auto _ : state) {
        gal::GListenerList<gal::TResourceListener> list;
        for (TMaterial& m : materials)
            if (!list.Add(dtl::bind_method<&TMaterial::Reload>(&m))) state.SkipWithError("no memory");
        // Walks in the order of adding, with a delegate bound afresh each time. Filling the list
        // is timed too, here and in the vector version.
        for (TMaterial& m : materials)
            if (!list.Remove(dtl::bind_method<&TMaterial::Reload>(&m))) state.SkipWithError("not found");
        benchmark::DoNotOptimize(list.Count());
    }
}

void BM_ListenerTeardown_Vector(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<TMaterial> materials(n);
    for (auto _ : state) {
        std::vector<gal::TResourceListener> list;
        for (TMaterial& m : materials) list.push_back(dtl::bind_method<&TMaterial::Reload>(&m));
        // Tests before decrementing, so the unsigned index runs from n - 1 down to 0 and n = 0
        // makes no pass.
        for (std::size_t i = n; i-- > 0;) {
            if (!(list.back() == dtl::bind_method<&TMaterial::Reload>(&materials[i]))) state.SkipWithError("order");
            list.pop_back();
        }
        benchmark::DoNotOptimize(list.size());
    }
}
// With sizes ten times apart, a cost linear in n grows about tenfold and a quadratic one about a
// hundredfold.
BENCHMARK(BM_ListenerTeardown_Engine)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ListenerTeardown_Vector)->Arg(1000)->Arg(10000);

// Notes one CPU time per benchmark while passing all results on to the console, then prints the
// ratios after the last run.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // The first plain run of a name is kept, and a median, when repetitions are asked for,
        // replaces it. Times of 10, 12 and 11 store 10 first, then 11.
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration ? mTimes.count(r.run_name.str()) == 0 : r.aggregate_name == "median")
                mTimes[r.run_name.str()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nengine CPU time / peer CPU time (below 1: the engine is faster)\n");
        // The names must equal the registered ones, or Get finds nothing and the line shows 0.00.
        Print("world transforms, 10k nodes, a tenth moved", "BM_Transforms_Engine", "BM_Transforms_Flat");
        Print("lookup by name vs std::unordered_map", "BM_Lookup_Engine", "BM_Lookup_UnorderedMap");
    }

private:
    void Print(const char* what, const char* e, const char* p) const
    {
        const double a = Get(e), b = Get(p);
        // Times of 30 and 20 print 1.50. A peer without a time, for instance one filtered out,
        // gives 0.00 instead of a division by zero.
        std::printf("%-45s %.2f\n", what, b > 0 ? a / b : 0.0);
    }
    double Get(const std::string& name) const
    {
        auto it = mTimes.find(name);
        return it == mTimes.end() ? 0 : it->second;
    }
    std::map<std::string, double> mTimes;
};

} // namespace

int main(int argc, char** argv)
{
    // Takes the library's own flags out of argv before anything runs.
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
