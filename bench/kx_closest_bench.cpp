// The closest-animation node's activation: the frame in which it evaluates
// its eight children privately from their start on a 30-bone rig, turns
// their poses and the character's last pose into character space, aligns
// and scores them and keeps the nearest; against an ordinary frame of the
// same network once the choice stands (one child playing). The activation
// must stay well inside a 16.6 ms frame; the table shows its time and how
// many ordinary frames it costs.
#include "KxNodeNetwork.h"
#include "QVFastHeapAllocator.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxNetwork.h"
#include "kxNodeRegistration.h"
#include "kxPhysicsNull.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

using namespace KX;

constexpr float kStep = 1.0f / 30.0f;
constexpr uint32_t kBones = 30;
constexpr uint32_t kChildren = 8;

void fail(const char* what)
{
    std::fprintf(stderr, "kx_closest_bench: %s\n", what);
    std::abort();
}

// The node tests' curves over 29 channels, clip k shifted by 0.37 k s.
qclip::Tracks tracks30(uint32_t k)
{
    qclip::Tracks t;
    t.sampleFrequency = kxtest::kClipFps;
    t.numFrames = kxtest::kClipFrames;
    t.numChannels = kBones - 1;
    for (uint32_t f = 0; f < kxtest::kClipFrames; ++f) {
        const float s = float(f) / kxtest::kClipFps + 0.37f * float(k);
        for (uint32_t c = 0; c < t.numChannels; ++c) {
            t.positions.push_back(kxtest::nodeCurvePos(c % 4, s + 0.05f * float(c)));
            t.orientations.push_back(kxtest::nodeCurveQuat(c % 4, s + 0.05f * float(c)));
        }
        t.trajectoryPositions.push_back(kxtest::nodeTrajectoryPos(s));
        t.trajectoryOrientations.push_back(kxtest::nodeTrajectoryQuat(s));
    }
    return t;
}

std::map<uint32_t, AnimSourceBase*> gClips;
AnimSourceBase* request(uint32_t animId, void*)
{
    auto it = gClips.find(animId);
    return it == gClips.end() ? nullptr : it->second;
}
void release(uint32_t, AnimSourceBase*, void*) {}

// A switch on control w: child 0 a lead clip, child 1 the node over eight
// clips, turning and blending into its choice.
struct Runtime {
    std::unique_ptr<kxtest::NodeAssets> assets;
    std::unique_ptr<kxtest::AlignedRecord> record;
    void* heapBlock = nullptr;
    QVP::FastHeapAllocator* heap = nullptr;
    uint16_t w = 0, root = 0, closest = 0;

    Runtime()
    {
        if (!Manager::initKalvexLib(nullptr, request, release) || !registerNodeLibrary() ||
            !CoreTaskIDs::registerQVCoreTasks(DispatcherBasic::registerTask))
            fail("the runtime does not start");
        assets = std::make_unique<kxtest::NodeAssets>(kChildren + 1, tracks30, kBones);
        if (!assets->load(gClips)) fail("the clips do not load");
        kxtest::NodeNetworkBuilder b;
        b.setBones(kBones);
        w = b.controlFloat("w", 0.0f);
        root = b.switchNode("switch", 0, w, false);
        b.clip("lead", root, 0, assets->rig());
        closest = b.closestAnim("closest", root, false,
                                [](AttribDataClosestAnimSetup& s) { s.m_blendDurationFraction = 0.25f; });
        for (uint32_t k = 1; k <= kChildren; ++k) b.clip("clip", closest, k, assets->rig());
        if (!b.ok()) fail("the network cannot be laid out");
        record = std::make_unique<kxtest::AlignedRecord>(kxtest::writeNetworkDef(b.spec()));
        if (!record->def()->locate(record->size)) fail(NetworkDef::getLocateFailure());
        if (!record->def()->loadAnimations(0, nullptr)) fail("the animation set does not load");
        const QVP::Memory::Format hf = QVP::FastHeapAllocator::getMemoryRequirements(1 << 21);
        heapBlock = QVP::Memory::memAllocAligned(hf.size, hf.alignment);
        heap = QVP::FastHeapAllocator::init(heapBlock, hf.size, 1 << 21);
    }
    ~Runtime()
    {
        // Nothing is left to report to when the program ends.
        (void)record->def()->unloadAnimations(0, nullptr);
        (void)record->def()->dislocate();
        QVP::Memory::memFree(heapBlock);
        assets.reset();
        (void)Manager::termKalvexLib();
    }
};

Runtime& runtime()
{
    static Runtime r;
    return r;
}

struct Character {
    DispatcherBasic* dispatcher = nullptr;
    Network* net = nullptr;
    CharacterController controller;

    Character()
    {
        Runtime& rt = runtime();
        dispatcher = DispatcherBasic::createAndInit();
        net = Network::createAndInit(rt.record->def(), dispatcher, &controller, nullptr, rt.heap, nullptr);
        if (!net ||
            !net->addPostUpdateAccessAttrib(
                {rt.root, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, AttribAddress::kAnyValidFrame}, 1, true))
            fail("a character cannot be made");
    }
    ~Character()
    {
        net->release();
        dispatcher->release();
    }
    void setW(float value)
    {
        alignas(16) uint8_t block[32];
        QVP::Memory::Resource r{block, {sizeof(block), 16}};
        if (!net->setControlParameter(ATTRIB_SEMANTIC_CP_FLOAT, runtime().w, AttribDataFloat::init(r, value, 0)))
            fail("the control cannot be set");
    }
    void step()
    {
        if (stepNetwork(*net, kStep, true) != Network::kUpdateFinished)
            fail(net->getUpdateFailure() ? net->getUpdateFailure() : "an update failed");
        runtime().heap->reset();
    }
    bool decided() const
    {
        const NodeConnections* c = net->getActiveNodeConnections(runtime().closest);
        return c && c->m_numActiveChildNodes == 1;
    }
};

// Each iteration plays the lead for a frame (untimed; the switch drops the
// node's choice), then times the frame that activates the node.
void BM_ClosestAnimActivation(benchmark::State& state)
{
    Character c;
    for (int i = 0; i < 5; ++i) c.step();
    for (auto _ : state) {
        state.PauseTiming();
        c.setW(0.0f);
        c.step();
        c.setW(0.9f);
        state.ResumeTiming();
        c.step();
        if (!c.decided()) state.SkipWithError("the node made no choice");
    }
}
BENCHMARK(BM_ClosestAnimActivation)->Unit(benchmark::kMillisecond);

// Frames once the node's choice stands: its one child and its blend.
void BM_ClosestAnimChoiceStands(benchmark::State& state)
{
    Character c;
    for (int i = 0; i < 5; ++i) c.step();
    c.setW(0.9f);
    c.step();
    for (auto _ : state) c.step();
    if (!c.decided()) state.SkipWithError("the node made no choice");
}
BENCHMARK(BM_ClosestAnimChoiceStands)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
