// The cost of state machines and transitions:
// - one update of 12 characters, each a state machine whose transit runs
//   between two two-way blend trees (each of two clips), against a plain
//   network blending the same two trees by a control value: what the
//   machine, its conditions and the transit's clock add (target: at most
//   1.3 times the plain blend);
// - the transition's ease weight against the same curve from glm's sine,
//   and the trajectory blend's cubic slerp against glm::slerp and Eigen's
//   Quaternion::slerp, each with "max_err": the largest error against the
//   exact value in double precision, measured outside the timing.
// items/s are character updates (or evaluations) per second.
#include "KxStateMachineWriter.h"
#include "BenchRequire.h"
#include "QVFastHeapAllocator.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNodeRegistration.h"
#include "kxPhysicsNull.h"
#include "kxTimeTasks.h"
#include "kxTransitionTasks.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#ifdef QOR_HAVE_EIGEN
#include <Eigen/Geometry>
#endif

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace KX;

constexpr float kStep = 1.0f / 30.0f;

// The library's request callback answers from this map, so a clip can be found only after
// assets->load has filled it. An unknown id yields null instead of adding an entry, which
// operator[] would do.
std::map<uint32_t, AnimSourceBase*> gClips;
AnimSourceBase* request(uint32_t animId, void*)
{
    auto it = gClips.find(animId);
    return it == gClips.end() ? nullptr : it->second;
}
// Does nothing, because the clips stay in gClips for the whole run and are not counted per use.
void release(uint32_t, AnimSourceBase*, void*) {}

struct Definition {
    std::unique_ptr<kxtest::AlignedRecord> record;
    // 0xFFFF means no such node. The plain network keeps it in both fields, and makeCharacters
    // reads it to skip the request.
    uint16_t machine = 0xFFFF, transit = 0xFFFF;
};

struct Runtime {
    std::unique_ptr<kxtest::NodeAssets> assets;
    Definition withMachine, plain;
    void* heapBlock = nullptr;
    QVP::FastHeapAllocator* heap = nullptr;

    // The order matters: the library must be up before clips are loaded, and assets must exist
    // before the networks are built, since tree() takes the rig from it.
    Runtime()
    {
        BenchRequire(Manager::initKalvexLib(nullptr, request, release) && registerNodeLibrary() &&
                         CoreTaskIDs::registerQVCoreTasks(DispatcherBasic::registerTask),
                     "the runtime starts");
        assets = std::make_unique<kxtest::NodeAssets>(4);
        BenchRequire(assets->load(gClips), "the clips load");
        {
            // A machine over the two trees with a transit that outlasts the run.
            kxtest::NodeNetworkBuilder b;
            const uint16_t x = b.controlFloat("x", 0.4f);
            const uint16_t m = kxtest::stateMachineNode(b, "machine", 0);
            const uint16_t a = tree(b, m, x, 0);
            const uint16_t z = tree(b, m, x, 2);
            kxtest::TransitSpec t;
            // Against a step of 1/30 this is about 3e10 updates, so the transit is still running
            // when the last sample is taken.
            t.duration = 1e9f;
            const uint16_t transit = kxtest::transitNode(b, "transit", m, a, z, t);
            // The transition out of state a names index 2 of this list, the transit, and condition
            // 0, the only one given. That condition waits for request 1, the id makeCharacters
            // broadcasts, so the two must change together.
            kxtest::tieStateMachine(b, m,
                                    kxtest::writeStateMachineDef(0,
                                                                 {{a, {0}, {{2, {0}}}}, {z, {}, {}}, {transit, {}, {}}},
                                                                 {kxtest::onRequestCondition(1)}));
            // locate() returns a fresh Definition with both ids at 0xFFFF, so the ids can be set
            // only after this assignment.
            withMachine = locate(b);
            withMachine.machine = m;
            withMachine.transit = transit;
        }
        {
            kxtest::NodeNetworkBuilder b;
            // The same x and the same clip pairs as in the machine's network, so the two
            // benchmarks differ in what joins the trees and not in the trees themselves.
            const uint16_t x = b.controlFloat("x", 0.4f);
            const uint16_t top = b.blend2("top", 0, b.controlFloat("w", 0.5f));
            tree(b, top, x, 0);
            tree(b, top, x, 2);
            plain = locate(b);
        }
        // One block serves all characters, since they update one after another and step() resets
        // it each time.
        const QVP::Memory::Format hf = QVP::FastHeapAllocator::getMemoryRequirements(1 << 20);
        heapBlock = QVP::Memory::memAllocAligned(hf.size, hf.alignment);
        heap = QVP::FastHeapAllocator::init(heapBlock, hf.size, 1 << 20);
    }
    // A two-way blend of clips k and k + 1 under parent.
    uint16_t tree(kxtest::NodeNetworkBuilder& b, uint16_t parent, uint16_t x, uint32_t k)
    {
        // With k = 0 and k = 2 the two trees use clips 0, 1 and 2, 3, which are the four that
        // NodeAssets was asked for.
        const uint16_t blend = b.blend2("tree", parent, x);
        b.clip("clip", blend, k, assets->rig());
        b.clip("clip", blend, k + 1, assets->rig());
        return blend;
    }
    static Definition locate(kxtest::NodeNetworkBuilder& b)
    {
        BenchRequire(b.ok(), "the network is laid out");
        Definition d;
        // The Definition owns the record, and networks are created from its def(), so it has to
        // outlive each character made from it.
        d.record = std::make_unique<kxtest::AlignedRecord>(kxtest::writeNetworkDef(b.spec()));
        BenchRequire(d.record->def()->locate(d.record->size), NetworkDef::getLocateFailure());
        BenchRequire(d.record->def()->loadAnimations(0, nullptr), "the animation set loads");
        return d;
    }
    // Animations are unloaded and definitions dislocated while the library and clips still exist.
    // The assets are reset by hand because members are otherwise destroyed only after this body,
    // which would be after termKalvexLib.
    ~Runtime()
    {
        for (Definition* d : {&withMachine, &plain}) {
            (void)d->record->def()->unloadAnimations(0, nullptr);
            (void)d->record->def()->dislocate();
        }
        QVP::Memory::memFree(heapBlock);
        assets.reset();
        (void)Manager::termKalvexLib();
    }
};

Runtime& runtime()
{
    // Built on the first call, which comes while a benchmark's arguments are evaluated and so
    // stays outside the timed loop. Later benchmarks share it.
    static Runtime r;
    return r;
}

struct Character {
    DispatcherBasic* dispatcher;
    Network* net;
    // The network holds a raw pointer to this controller. Being on the heap, it keeps its address
    // when the Character is moved into or within the vector.
    std::unique_ptr<CharacterController> controller;
};

void step(Character& c)
{
    if (stepNetwork(*c.net, kStep, true) != Network::kUpdateFinished)
        BenchRequire(false, c.net->getUpdateFailure() ? c.net->getUpdateFailure() : "an update finishes");
    // Whatever an update left on the shared heap is dropped here, so nothing in it may be relied
    // on in the next update.
    runtime().heap->reset();
}

std::vector<Character> makeCharacters(const Definition& d, uint32_t n)
{
    std::vector<Character> cs;
    for (uint32_t i = 0; i < n; ++i) {
        Character c{DispatcherBasic::createAndInit(), nullptr, std::make_unique<CharacterController>()};
        c.net =
            Network::createAndInit(d.record->def(), c.dispatcher, c.controller.get(), nullptr, runtime().heap, nullptr);
        BenchRequire(c.net != nullptr, "a character is made");
        // One update runs before the request is sent and one after it; the check that follows
        // proves that the second entered the transit, as otherwise the timing would not cover a
        // blend of both trees.
        step(c);
        if (d.machine != 0xFFFF) {
            // Into the transit, which then runs for the whole benchmark.
            BenchRequire(c.net->broadcastRequestToStateMachines(1, true), "the machine takes the request");
            step(c);
            BenchRequire(c.net->getStateMachineCurrentStateNodeId(d.machine) == d.transit, "the transit is running");
        }
        cs.push_back(std::move(c));
    }
    return cs;
}

void runCharacters(benchmark::State& state, const Definition& d)
{
    std::vector<Character> cs = makeCharacters(d, uint32_t(state.range(0)));
    for (auto _ : state)
        for (Character& c : cs) {
            step(c);
            benchmark::DoNotOptimize(c.net->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER));
        }
    // With Arg(12), one iteration counts as 12 items.
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    for (Character& c : cs) {
        // The network goes before the dispatcher it was created with; the controllers follow when
        // cs is destroyed.
        c.net->release();
        c.dispatcher->release();
    }
}

void BM_StateMachineTransit(benchmark::State& state) { runCharacters(state, runtime().withMachine); }
void BM_PlainBlendOfTrees(benchmark::State& state) { runCharacters(state, runtime().plain); }
BENCHMARK(BM_StateMachineTransit)->Arg(12);
BENCHMARK(BM_PlainBlendOfTrees)->Arg(12);

// The ease weight over progress 0..1.
std::vector<float> progress()
{
    std::vector<float> t;
    // The bound is inclusive, giving 1001 values with both ends, 0 and 1, among them.
    for (int i = 0; i <= 1000; ++i) t.push_back(float(i) / 1000.0f);
    return t;
}

template <typename F> void runEase(benchmark::State& state, F ease)
{
    const std::vector<float> ts = progress();
    double worst = 0;
    // The exact curve gives 0 at t = 0, about 0.146 at 0.25, 0.5 at 0.5 and 1 at 1. It is taken at
    // the same float t that ease receives, so the rounding of i / 1000 does not count as error.
    for (float t : ts)
        worst = std::max(worst, std::fabs(double(ease(t)) - 0.5 * (1.0 + std::sin(M_PI * (double(t) - 0.5)))));
    for (auto _ : state)
        for (float t : ts) benchmark::DoNotOptimize(ease(t));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ts.size()));
    state.counters["max_err"] = worst;
}
void BM_EaseWeight_Kalvex(benchmark::State& state) { runEase(state, transitionWeight); }
void BM_EaseWeight_Glm(benchmark::State& state)
{
    runEase(state, [](float t) { return 0.5f * (1.0f + glm::sin(glm::pi<float>() * (t - 0.5f))); });
}
BENCHMARK(BM_EaseWeight_Kalvex);
BENCHMARK(BM_EaseWeight_Glm);

// Rotation pairs from small to large angles, at weights across 0..1.
struct SlerpCase {
    QVP::Quat p, q;
    float w;
};
std::vector<SlerpCase> slerpCases()
{
    std::vector<SlerpCase> cs;
    // Sixteen angles from 0 to 3 radians with nine weights each make 144 cases. At a = 0, q equals
    // p up to rounding.
    for (int a = 0; a < 16; ++a) {
        const float angle = 0.2f * float(a);
        // Dividing by the root of 3 spreads the half-angle sine over three equal components, so
        // their squares plus the squared cosine sum to 1 and the quaternion is unit length.
        const float s = std::sin(0.5f * angle) / std::sqrt(3.0f);
        const QVP::Quat p(0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f));
        const QVP::Quat q = QVP::Quat(s, s, -s, std::cos(0.5f * angle)) * p;
        for (int k = 0; k <= 8; ++k) cs.push_back({p, q, float(k) / 8.0f});
    }
    return cs;
}

// Twice the distance of the unit results (nearer sign) from the exact slerp.
template <typename F> double slerpError(F slerp)
{
    double worst = 0;
    for (const SlerpCase& c : slerpCases()) {
        double a[4] = {c.p.x, c.p.y, c.p.z, c.p.w}, b[4] = {c.q.x, c.q.y, c.q.z, c.q.w};
        double d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
        // q and -q are the same rotation; flipping b picks the shorter arc.
        if (d < 0) {
            for (double& v : b) v = -v;
            d = -d;
        }
        // Rounding can push the dot of two equal unit quaternions just above 1, where acos would
        // return NaN.
        const double th = std::acos(std::min(d, 1.0)), s = std::sin(th);
        // When the angle vanishes, the sine quotient would be 0 / 0, so the weights fall back to
        // linear ones.
        const double w0 = s < 1e-12 ? 1 - c.w : std::sin((1 - c.w) * th) / s;
        const double w1 = s < 1e-12 ? c.w : std::sin(c.w * th) / s;
        float r[4];
        slerp(c, r);
        double n = 0, minus = 0, plus = 0;
        // The result is normalised before comparing, so an error in its length alone is not
        // reported.
        for (float v : r) n += double(v) * v;
        n = std::sqrt(n);
        for (int i = 0; i < 4; ++i) {
            const double e = w0 * a[i] + w1 * b[i];
            minus += (e - r[i] / n) * (e - r[i] / n);
            plus += (e + r[i] / n) * (e + r[i] / n);
        }
        // A quaternion holds half the rotation angle, so for small errors twice the distance is
        // about the angle in radians: a distance of 0.001 is a rotation error near 0.002.
        worst = std::max(worst, 2.0 * std::sqrt(std::min(minus, plus)));
    }
    return worst;
}

template <typename F> void runSlerp(benchmark::State& state, F slerp)
{
    const std::vector<SlerpCase> cs = slerpCases();
    float r[4];
    for (auto _ : state)
        for (const SlerpCase& c : cs) {
            slerp(c, r);
            benchmark::DoNotOptimize(r);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cs.size()));
    // Runs after the timed loop and builds its own copy of the cases, so the double precision
    // reference costs the measurement nothing.
    state.counters["max_err"] = slerpError(slerp);
}
void BM_CubicSlerp_Kalvex(benchmark::State& state)
{
    // Each adapter writes x, y, z, w, the order in which slerpError lays out its reference.
    runSlerp(state, [](const SlerpCase& c, float r[4]) {
        const QVP::Quat q = transitionFastSlerp(c.p, c.q, c.w);
        r[0] = q.x, r[1] = q.y, r[2] = q.z, r[3] = q.w;
    });
}
void BM_CubicSlerp_Glm(benchmark::State& state)
{
    runSlerp(state, [](const SlerpCase& c, float r[4]) {
        // The glm constructor takes w first, unlike QVP::Quat.
        const glm::quat q =
            glm::slerp(glm::quat(c.p.w, c.p.x, c.p.y, c.p.z), glm::quat(c.q.w, c.q.x, c.q.y, c.q.z), c.w);
        r[0] = q.x, r[1] = q.y, r[2] = q.z, r[3] = q.w;
    });
}
BENCHMARK(BM_CubicSlerp_Kalvex);
BENCHMARK(BM_CubicSlerp_Glm);
#ifdef QOR_HAVE_EIGEN
void BM_CubicSlerp_Eigen(benchmark::State& state)
{
    runSlerp(state, [](const SlerpCase& c, float r[4]) {
        const Eigen::Quaternionf a(c.p.w, c.p.x, c.p.y, c.p.z), b(c.q.w, c.q.x, c.q.y, c.q.z);
        // Eigen's constructor also takes w first, and its slerp takes the weight before the other
        // end.
        const Eigen::Quaternionf q = a.slerp(c.w, b);
        r[0] = q.x(), r[1] = q.y(), r[2] = q.z(), r[3] = q.w();
    });
}
BENCHMARK(BM_CubicSlerp_Eigen);
#endif

} // namespace

BENCHMARK_MAIN();
