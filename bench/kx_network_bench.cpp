// The cost of the animation runtime's task machinery: one update of a
// 20-node blend network (the network node, 9 two-way blends over 10 sampled
// leaves) through startUpdate/update, against calling the same sampling and
// blending functions directly in a hand-written order. Both sides run the
// same two functions over the same 40-bone poses (position and quaternion
// per bone), for one character and for 100 characters (one network each,
// one shared temporary heap reset after every update, as the host does).
// items/s are character updates per second.
#include "KxNetworkWriter.h"
#include "QVFastHeapAllocator.h"
#include "kxAttribDataArrays.h"
#include "kxAttribRegistration.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxManager.h"
#include "kxNetwork.h"
#include "kxNetworkNodeFns.h"
#include "kxTaskQueue.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace KX;

constexpr uint32_t kBones = 40;
// Three position floats and four quaternion floats per bone, 280 in total.
constexpr uint32_t kFloats = kBones * 7;
// Queuing and registration have to use the same two ids, since a queued task is tied to its
// function by number.
constexpr uint32_t kSampleTask = 200, kBlendTask = 201;
constexpr uint16_t kNumNodes = 20;

// The work itself, shared by both sides.
void samplePose(float* out, uint32_t leaf, float time)
{
    // The offsets per bone and per leaf make the poses differ, so a leaf that is swapped or
    // missing changes the blended result. Bone 0 of leaf 10 at time 0.016 gets t = 1.016. The
    // rotation is the identity throughout.
    for (uint32_t b = 0; b < kBones; ++b) {
        float* p = out + 7 * b;
        const float t = time + 0.01f * float(b) + 0.1f * float(leaf);
        p[0] = t;
        p[1] = 0.5f * t;
        p[2] = 0.25f * t;
        p[3] = 0.0f;
        p[4] = 0.0f;
        p[5] = 0.0f;
        p[6] = 1.0f;
    }
}
void blendPoses(float* out, const float* a, const float* b, float w)
{
    // A plain lerp over all seven floats, with no renormalising. The sampled rotations are all the
    // identity, so the blended ones are too.
    for (uint32_t i = 0; i < kFloats; ++i) out[i] = a[i] + (b[i] - a[i]) * w;
}

// Node layout: 0 the network, 1..9 blends (node k has children 2k and 2k+1
// while below 20), 10..19 leaves.
bool isLeaf(uint16_t n) { return n >= 10; }

TaskParameter& fill(Network* net, TaskParameter& p, uint16_t node, uint32_t flags)
{
    p.m_attribAddress = {node, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, net->getCurrentFrameNo()};
    p.m_taskParamFlags = flags;
    // Compares the flags for equality, so an output must be passed as exactly kOutput. Other
    // values take the input branch with 0xFFFF.
    p.m_lifespan = flags == TaskParameter::kOutput ? net->outputLifespan(p.m_attribAddress) : 0xFFFF;
    p.m_numConsumers = 1;
    return p;
}

// Queues one sampling task for a leaf, or one blend task whose parameter 0 is the output and 1 and
// 2 are the children's poses. blendTask reads them by these positions. Returns null when no task
// could be created.
Task* queuePose(NodeDef* node, TaskQueue* q, Network* net, Dependencies* deps, Task* parent, TaskParameter* pp)
{
    const uint16_t id = node->getNodeID();
    if (isLeaf(id)) {
        Task* t = q->createNewTaskOnQueue(kSampleTask, id, 1, parent, pp, false, false);
        if (t) fill(net, t->params()[0], id, TaskParameter::kOutput);
        return t;
    }
    Task* t = q->createNewTaskOnQueue(kBlendTask, id, 3, parent, pp, false, false);
    if (!t) return nullptr;
    fill(net, t->params()[0], id, TaskParameter::kOutput);
    for (uint32_t c = 0; c < 2; ++c)
        (void)net->resolveInput(fill(net, t->params()[1 + c], node->getChildNodeID(c), TaskParameter::kInput), deps);
    return t;
}
// Registered for semantics that have no work here; returning null queues no task.
Task* queueNothing(NodeDef*, TaskQueue*, Network*, Dependencies*, Task* parent, TaskParameter*)
{
    (void)parent;
    return nullptr;
}

// The lifespan selects the allocator, so a pose that must outlast the update can come from
// different memory than a passing one.
AttribDataFloatArray* newPose(Dispatcher* d, uint16_t lifespan)
{
    return AttribDataFloatArray::create(d->allocatorFor(lifespan), kFloats);
}
// Makes the pose known to the dispatcher under the output's address and also stores the handle in
// the parameter itself. The size in the handle must match what newPose created.
void file(Dispatcher* d, TaskParameter& out, AttribDataFloatArray* pose)
{
    const AttribDataHandle h{pose, AttribDataFloatArray::getMemoryRequirements(kFloats)};
    d->addAttribData(out.m_attribAddress, h, out.m_lifespan);
    out.m_attribDataHandle = h;
}
uint32_t sampleTask(Dispatcher::TaskParameters* p)
{
    TaskParameter& out = p->m_parameters[0];
    AttribDataFloatArray* pose = newPose(p->m_dispatcher, out.m_lifespan);
    // The time is the frame number times 0.016, the same formula as in directUpdate, so equal
    // frame numbers give equal poses.
    samplePose(pose->getValues(), out.m_attribAddress.m_owningNodeID, float(out.m_attribAddress.m_validFrame) * 0.016f);
    file(p->m_dispatcher, out, pose);
    return 1;
}
uint32_t blendTask(Dispatcher::TaskParameters* p)
{
    TaskParameter& out = p->m_parameters[0];
    AttribDataFloatArray* pose = newPose(p->m_dispatcher, out.m_lifespan);
    const auto* a = static_cast<const AttribDataFloatArray*>(p->m_parameters[1].m_attribDataHandle.m_attribData);
    const auto* b = static_cast<const AttribDataFloatArray*>(p->m_parameters[2].m_attribDataHandle.m_attribData);
    blendPoses(pose->getValues(), a->getValues(), b->getValues(), 0.3f);
    file(p->m_dispatcher, out, pose);
    return 1;
}

// The same work in a hand-written order.
float directUpdate(uint32_t frame, std::vector<float>& scratch)
{
    float* pose = scratch.data();
    for (uint16_t leaf = 10; leaf < 20; ++leaf) samplePose(pose + kFloats * leaf, leaf, float(frame) * 0.016f);
    // Runs downward because the children 2n and 2n + 1 have higher indices than n, so both are
    // ready when n is blended. Node 9 reads leaves 18 and 19, and node 1 comes last. Slot 0 of the
    // scratch stays unused.
    for (uint16_t n = 9; n >= 1; --n)
        blendPoses(pose + kFloats * n, pose + kFloats * (2 * n), pose + kFloats * (2 * n + 1), 0.3f);
    return pose[kFloats];
}

struct Runtime {
    std::unique_ptr<kxtest::AlignedRecord> record;
    void* heapBlock = nullptr;
    QVP::FastHeapAllocator* heap = nullptr;

    Runtime()
    {
        if (!Manager::initKalvexLib(nullptr, nullptr, nullptr)) std::abort();
        if (!registerAttribDatas()) std::abort();
        // The order matters: the node specs below refer to these functions by number, queuePose as
        // 1 and queueNothing as 2.
        Manager::registerTaskQueuingFn(queuePose);
        Manager::registerTaskQueuingFn(queueNothing);
        Manager::registerUpdateNodeConnectionsFn(nodeUpdateConnectionsDefaultChildren);
        if (!CoreTaskIDs::registerQVCoreTasks(DispatcherBasic::registerTask) ||
            !DispatcherBasic::registerTask(sampleTask, "sample", kSampleTask, 0) ||
            !DispatcherBasic::registerTask(blendTask, "blend", kBlendTask, 0))
            std::abort();
        kxtest::NetworkSpec s;
        s.nodes.resize(kNumNodes);
        s.nodes[0].children = {1};
        s.nodes[0].updateConnectionsId = 1;
        for (uint16_t n = 1; n < kNumNodes; ++n) {
            kxtest::NodeSpec& node = s.nodes[n];
            // Node 7, for example, has parent 3 and children 14 and 15.
            node.parent = n == 1 ? 0 : uint16_t(n / 2);
            if (!isLeaf(n)) node.children = {uint16_t(2 * n), uint16_t(2 * n + 1)};
            node.updateConnectionsId = 1;
            node.queuingIds[ATTRIB_SEMANTIC_TRANSFORM_BUFFER] = 1;
            // Trajectory and events are asked of the root too: nothing to do.
            node.queuingIds[ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] = 2;
            node.queuingIds[ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER] = 2;
        }
        record = std::make_unique<kxtest::AlignedRecord>(kxtest::writeNetworkDef(s));
        // The definition has to be located before makeCharacters builds networks on it.
        if (!record->def()->locate(record->size)) std::abort();
        const QVP::Memory::Format hf = QVP::FastHeapAllocator::getMemoryRequirements(1 << 19);
        heapBlock = QVP::Memory::memAllocAligned(hf.size, hf.alignment);
        heap = QVP::FastHeapAllocator::init(heapBlock, hf.size, 1 << 19);
    }
    // The definition is dislocated and the heap block freed while the library is still running;
    // ending the library comes last.
    ~Runtime()
    {
        // Nothing is left to report to when the program ends.
        (void)record->def()->dislocate();
        QVP::Memory::memFree(heapBlock);
        (void)Manager::termKalvexLib();
    }
};

Runtime& runtime()
{
    static Runtime r;
    return r;
}

struct Character {
    DispatcherBasic* dispatcher;
    Network* net;
};

// Each character gets its own dispatcher and network, while the definition and the temporary heap
// are shared. The caller must release the network and then the dispatcher.
std::vector<Character> makeCharacters(uint32_t n)
{
    Runtime& rt = runtime(); // starts the runtime before anything asks it for memory
    std::vector<Character> cs;
    for (uint32_t i = 0; i < n; ++i) {
        DispatcherBasic* d = DispatcherBasic::createAndInit();
        Network* net = Network::createAndInit(rt.record->def(), d, nullptr, nullptr, rt.heap, nullptr);
        // The root's pose stays readable after the update, as a host reads it.
        if (!net->addPostUpdateAccessAttrib({1, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, 0xFFFFFFFD}, 1, true))
            std::abort();
        cs.push_back({d, net});
    }
    return cs;
}

// The first float of the root's pose, or NAN without an output. It has to be read before the heap
// is reset.
float rootValue(Network* net)
{
    const NodeBinEntry* e = net->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return e ? static_cast<const AttribDataFloatArray*>(e->m_attribDataHandle.m_attribData)->getValues()[0] : NAN;
}

// Runs one update on each side and stops the program if they disagree. The first float of the root
// is enough to involve all ten leaves, since it is blended from each of them.
void checkOnce()
{
    static bool checked = false;
    if (checked) return;
    checked = true;
    std::vector<Character> cs = makeCharacters(1);
    std::vector<float> scratch(kFloats * kNumNodes);
    if (stepNetwork(*cs[0].net, 0.016f, true) != Network::kUpdateFinished) std::abort();
    const float viaNetwork = rootValue(cs[0].net);
    runtime().heap->reset();
    // Takes the frame number from the network, so both sides sample at the same time.
    directUpdate(cs[0].net->getCurrentFrameNo(), scratch);
    if (std::fabs(viaNetwork - scratch[kFloats]) > 1e-5f) {
        std::fprintf(stderr, "network and direct results differ: %f %f\n", viaNetwork, scratch[kFloats]);
        std::abort();
    }
    cs[0].net->release();
    cs[0].dispatcher->release();
}

void BM_NetworkUpdate(benchmark::State& state)
{
    checkOnce();
    std::vector<Character> cs = makeCharacters(uint32_t(state.range(0)));
    for (auto _ : state) {
        for (Character& c : cs) {
            if (stepNetwork(*c.net, 0.016f, true) != Network::kUpdateFinished) state.SkipWithError("update failed");
            benchmark::DoNotOptimize(rootValue(c.net));
            // The characters share one heap, so it is emptied after each of them, once the root
            // value has been read.
            runtime().heap->reset();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    for (Character& c : cs) {
        c.net->release();
        c.dispatcher->release();
    }
}
BENCHMARK(BM_NetworkUpdate)->Arg(1)->Arg(100);

void BM_DirectCalls(benchmark::State& state)
{
    checkOnce();
    const uint32_t n = uint32_t(state.range(0));
    // One buffer of 20 * 280 floats per character, so 100 characters touch separate memory as
    // their networks do.
    std::vector<std::vector<float>> scratch(n, std::vector<float>(kFloats * kNumNodes));
    uint32_t frame = 0;
    for (auto _ : state) {
        // Advances once per iteration, so all characters of an iteration compute the same frame.
        ++frame;
        for (uint32_t i = 0; i < n; ++i) benchmark::DoNotOptimize(directUpdate(frame, scratch[i]));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_DirectCalls)->Arg(1)->Arg(100);

} // namespace

BENCHMARK_MAIN();
