// The cost of the node library: one update of a 20-node tree (a two-way
// blend of a many-way blend over seven clips and of a second two-way blend
// of a feather blend and a clip, its weights from control parameters through
// operators) for 1 and 12 characters, on two rigs: the 5-bone test rig
// (a root and four channels, where the per-node costs dominate) and a
// 17-bone one, the size of the game's skaters (its clips drive 16 channels,
// the four test curves again, each round of four a little later). Against
// - hand-written direct calls of the same time, sampling, event and blend
//   functions on the same clips: each clip's playback position advanced
//   through its sync-event track (noting whether the step wrapped past the
//   clip's end), its pose, trajectory delta (through the clip's end and
//   start on a wrap) and passed discrete events sampled there, and the
//   poses, deltas and events blended
//   at the four blends (the outputs the network's update gives at its
//   root). The network runs the operators through its tasks as well (the
//   direct side computes the weights in C++);
// - Cal3D's mixer (Debian libcal3d12-dev; its rows are left out without it)
//   blending the same five active cycles, keyed at every frame of the clips,
//   on as many bones, into local poses as the tree leaves its own (the
//   mixer's skeleton update without its model-space pass). Cal3D has no
//   events or trajectory deltas: those stay on the network's side alone.
// items/s are character updates per second. Rows are /characters/bones.
#include "KxNodeNetwork.h"
#include "QVFastHeapAllocator.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxBlendOps.h"
#include "kxCharacterControl.h"
#include "kxCoreTaskIDs.h"
#include "kxDispatcher.h"
#include "kxEventTrack.h"
#include "kxManager.h"
#include "kxNetwork.h"
#include "kxNodeRegistration.h"
#include "kxNodes.h"
#include "kxPhysicsNull.h"
#include "kxTimeTasks.h"
#include "../animation-runtime/SDK/core/src/AnimSource/kxTrajectoryDelta.h"

#include <algorithm>
#include <benchmark/benchmark.h>

#if QOR_HAVE_CAL3D
#include "BenchCal3dClips.h"
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace KX;
namespace fn = kxtest::fn;

constexpr float kStep = 1.0f / 30.0f;
constexpr float kControl = 0.7f;
constexpr uint32_t kTestRigBones = kxtest::kNodeRigBones, kSkaterRigBones = 17;
// The clips the tree plays: the many-way pair, the feather pair, the clip
// beside the feather.
constexpr uint32_t kPairLow = 4, kPairHigh = 5, kFeatherA = 7, kFeatherB = 1, kSide = 2;
const float kBoneWeights[] = {1.0f, 0.0f, 0.5f};

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "kx_nodes_bench: %s\n", what);
    std::abort();
}

// The weights the operators give for the control value, as the direct calls
// compute them.
struct Weights {
    float a, b, pair, feather;
};
Weights weightsFor(float x)
{
    Weights w{};
    w.a = blend2WeightFromControl(0.5f * std::fabs(x), 0.0f, 1.0f);
    w.b = blend2WeightFromControl(std::sin(x), 0.0f, 1.0f);
    alignas(16) uint8_t block[64];
    QVP::Memory::Resource r{block, {sizeof(block), 16}};
    AttribDataFloatArray* values = AttribDataFloatArray::init(r, 7, 0);
    for (uint32_t i = 0; i < 7; ++i) values->getValues()[i] = float(i);
    uint16_t lo = 0, hi = 0;
    if (!findActiveSourceIndexesAndBlendWeight(6.0f * x, values, w.pair, lo, hi) || lo != kPairLow || hi != kPairHigh)
        fail("the many-way pair is not the one the direct calls sample");
    w.feather = blend2WeightFromControl(x, 0.0f, 1.0f);
    return w;
}

std::map<uint32_t, AnimSourceBase*> gClips;
AnimSourceBase* request(uint32_t animId, void*)
{
    auto it = gClips.find(animId);
    return it == gClips.end() ? nullptr : it->second;
}
void release(uint32_t, AnimSourceBase*, void*) {}

// The runtime library, started once for the program; the rigs' runtimes
// come and go inside it.
struct Library {
    Library()
    {
        if (!Manager::initKalvexLib(nullptr, request, release) || !registerNodeLibrary() ||
            !CoreTaskIDs::registerQVCoreTasks(DispatcherBasic::registerTask))
            fail("the runtime does not start");
    }
    ~Library() { (void)Manager::termKalvexLib(); }
};

qclip::Tracks (*tracksFor(uint32_t bones))(uint32_t)
{
    if (bones == kTestRigBones) return kxtest::phasedRigTracks<kTestRigBones>;
    if (bones == kSkaterRigBones) return kxtest::phasedRigTracks<kSkaterRigBones>;
    fail("no clips for that rig");
}

// One rig's assets and network. The assets of both rigs share their
// record ids, so one rig's are loaded at a time.
struct Runtime {
    uint32_t bones;
    std::unique_ptr<kxtest::NodeAssets> assets;
    std::unique_ptr<kxtest::AlignedRecord> record;
    void* heapBlock = nullptr;
    QVP::FastHeapAllocator* heap = nullptr;
    uint16_t x = 0, root = 0;

    explicit Runtime(uint32_t n) : bones(n)
    {
        assets = std::make_unique<kxtest::NodeAssets>(8, tracksFor(bones), bones);
        if (!assets->load(gClips)) fail("the clips do not load");
        kxtest::NodeNetworkBuilder b;
        b.setBones(bones);
        x = b.controlFloat("x", kControl);
        const uint16_t absolute = b.floatOperator("abs", fn::kImmOpFloat, {x});
        b.tie(absolute, ATTRIB_SEMANTIC_FLOAT_OPERATION, 0xFFFF,
              [](auto& r) { return AttribDataFloatOperation::init(r, 6, 0); });
        const uint16_t half = constOp(b, absolute, 0, 0.5f);
        const uint16_t sine = b.floatOperator("sin", fn::kImmOpFloat, {x});
        b.tie(sine, ATTRIB_SEMANTIC_FLOAT_OPERATION, 0xFFFF,
              [](auto& r) { return AttribDataFloatOperation::init(r, 0, 0); });
        const uint16_t scale = constOp(b, x, 0, 6.0f);
        root = b.blend2("a", 0, half);
        const uint16_t many = b.blendN("many", root, scale, {0, 1, 2, 3, 4, 5, 6});
        for (uint32_t k = 0; k < 7; ++k) withTrajectory(b, b.clip("clip", many, k, assets->rig()));
        const uint16_t second = b.blend2("b", root, sine);
        const uint16_t feather = b.feather("feather", second, x, {kBoneWeights[0], kBoneWeights[1], kBoneWeights[2]});
        withTrajectory(b, b.clip("fa", feather, kFeatherA, assets->rig()));
        withTrajectory(b, b.clip("fb", feather, kFeatherB, assets->rig()));
        withTrajectory(b, b.clip("side", second, kSide, assets->rig()));
        if (!b.ok() || b.spec().nodes.size() != 20) fail("the tree is not the 20 nodes described");
        record = std::make_unique<kxtest::AlignedRecord>(kxtest::writeNetworkDef(b.spec()));
        if (!record->def()->locate(record->size)) fail(NetworkDef::getLocateFailure());
        if (!record->def()->loadAnimations(0, nullptr)) fail("the animation set does not load");
        const QVP::Memory::Format hf = QVP::FastHeapAllocator::getMemoryRequirements(1 << 20);
        heapBlock = QVP::Memory::memAllocAligned(hf.size, hf.alignment);
        heap = QVP::FastHeapAllocator::init(heapBlock, hf.size, 1 << 20);
    }
    // The clip's trajectory channel: loading the set binds the clip's own
    // trajectory to it, so the network samples the trajectory the direct
    // calls sample.
    static void withTrajectory(kxtest::NodeNetworkBuilder& b, uint16_t clip)
    {
        b.tie(clip, ATTRIB_SEMANTIC_SOURCE_TRAJECTORY_CHANNEL, 0,
              [](auto& r) { return AttribDataTrajectorySource::init(r, nullptr) != nullptr; });
    }
    static uint16_t constOp(kxtest::NodeNetworkBuilder& b, uint16_t in, uint32_t op, float c)
    {
        const uint16_t n = b.floatOperator("const", fn::kImmConst, {in});
        b.tie(n, ATTRIB_SEMANTIC_2_FLOAT_OPERATION, 0xFFFF,
              [&](auto& r) { return AttribData2FloatOperation::init(r, op, 0); });
        b.tie(n, ATTRIB_SEMANTIC_FLOAT_CONST, 0xFFFF, [&](auto& r) { return AttribDataFloat::init(r, c, 0); });
        return n;
    }
    ~Runtime()
    {
        // Nothing is left to report to when the program ends.
        (void)record->def()->unloadAnimations(0, nullptr);
        (void)record->def()->dislocate();
        QVP::Memory::memFree(heapBlock);
        assets.reset();
    }
};

// The runtime of the rig of `bones` bones, the other rig's released first.
Runtime& runtime(uint32_t bones)
{
    static Library library;
    static std::unique_ptr<Runtime> current;
    if (!current || current->bones != bones) {
        current.reset();
        current = std::make_unique<Runtime>(bones);
    }
    return *current;
}

struct Character {
    DispatcherBasic* dispatcher;
    Network* net;
    std::unique_ptr<CharacterController> controller;
};

std::vector<Character> makeCharacters(uint32_t n, uint32_t bones)
{
    Runtime& rt = runtime(bones);
    std::vector<Character> cs;
    for (uint32_t i = 0; i < n; ++i) {
        Character c{DispatcherBasic::createAndInit(), nullptr, std::make_unique<CharacterController>()};
        c.net = Network::createAndInit(rt.record->def(), c.dispatcher, c.controller.get(), nullptr, rt.heap, nullptr);
        if (!c.net ||
            !c.net->addPostUpdateAccessAttrib(
                {rt.root, 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF, AttribAddress::kAnyValidFrame}, 1, true))
            fail("a character cannot be made");
        cs.push_back(std::move(c));
    }
    return cs;
}

void releaseCharacters(std::vector<Character>& cs)
{
    for (Character& c : cs) {
        c.net->release();
        c.dispatcher->release();
    }
}

// A trajectory delta blend as the blend tasks make it: orientations by the
// shorter arc, positions interpolated.
TrajectoryDelta blendDelta(const TrajectoryDelta& a, TrajectoryDelta b, float w)
{
    float d = a.m_deltaAtt.dot(b.m_deltaAtt);
    if (d < 0.0f) {
        b.m_deltaAtt = QVP::Quat(-b.m_deltaAtt.x, -b.m_deltaAtt.y, -b.m_deltaAtt.z, -b.m_deltaAtt.w);
        d = -d;
    }
    const QVP::Vector3& p0 = a.m_deltaPos;
    const QVP::Vector3& p1 = b.m_deltaPos;
    return {QVP::Quat::fastSlerp(a.m_deltaAtt, b.m_deltaAtt, w, d),
            QVP::Vector3(p0.x + w * (p1.x - p0.x), p0.y + w * (p1.y - p0.y), p0.z + w * (p1.z - p0.z), 0.0f), false};
}

// An attribute laid out in a block of its own.
template <typename T, typename Init> T* placed(kxtest::NodeBlock& block, Init init)
{
    const QVP::Memory::Format f = T::getMemoryRequirements();
    block = kxtest::NodeBlock(nullptr, f.size);
    QVP::Memory::Resource r{block.data(), f};
    T* a = init(r);
    if (!a) fail("a direct call's attribute cannot be laid out");
    return a;
}

// One clip's playback as the clip node keeps it: its sync-event track (made
// once, as the node makes it when it starts), the parent's step, and the
// time, fraction and sync-event positions of the last update.
struct ClipClock {
    static constexpr uint32_t kMaxEvents = 16;
    kxtest::NodeBlock blocks[7];
    AttribDataSyncEventTrack* track = nullptr;
    AttribDataSourceAnimClipInfo* info = nullptr;
    AttribDataUpdatePlaybackPos* parent = nullptr;
    AttribDataUpdateSyncEventPlaybackPos* sync[2] = {};
    AttribDataPlaybackPos* time = nullptr;
    AttribDataPlaybackPos* fraction = nullptr;
    const EventTrackDefDiscrete* events = nullptr;
    // The trajectory at the clip's start and end, as the clip node's
    // definition holds them: a step that wraps passes through both.
    TrajectoryTransform start{}, end{};
    uint32_t current = 0;
    bool started = false;
    // Whether the last step wrapped past the clip's end.
    bool looped = false;

    void init(uint32_t k)
    {
        const float phase = 0.37f * float(k);
        start = {kxtest::nodeTrajectoryQuat(phase), kxtest::nodeTrajectoryPos(phase)};
        end = {kxtest::nodeTrajectoryQuat(2.0f + phase), kxtest::nodeTrajectoryPos(2.0f + phase)};
        const int32_t trackId = 300 + int32_t(k);
        if (Manager::getRegisteredObjectType(trackId) != Manager::kAsset_EventTrackDiscrete)
            fail("a clip's event track is not registered");
        events = static_cast<const EventTrackDefDiscrete*>(Manager::getObjectPtrFromObjectID(trackId));
        info = placed<AttribDataSourceAnimClipInfo>(blocks[0], [](auto& r) {
            return AttribDataSourceAnimClipInfo::init(r, 0.0f, 1.0f, 1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0);
        });
        track =
            placed<AttribDataSyncEventTrack>(blocks[1], [](auto& r) { return AttribDataSyncEventTrack::init(r, 0); });
        if (!track->m_syncEventTrack.init(info->m_clipStartFraction, info->m_clipRangeFraction, events, true, 0,
                                          info->m_clipDuration))
            fail("a clip's sync-event track cannot be made");
        parent = placed<AttribDataUpdatePlaybackPos>(
            blocks[2], [](auto& r) { return AttribDataUpdatePlaybackPos::init(r, false, false, kStep, 0); });
        for (uint32_t i = 0; i < 2; ++i)
            sync[i] = placed<AttribDataUpdateSyncEventPlaybackPos>(blocks[3 + i], [](auto& r) {
                return AttribDataUpdateSyncEventPlaybackPos::init(r, false, {}, {}, {}, 0);
            });
        time = placed<AttribDataPlaybackPos>(
            blocks[5], [](auto& r) { return AttribDataPlaybackPos::init(r, 0.0f, 0.0f, 0.0f, 0.0f, false, 0); });
        fraction = placed<AttribDataPlaybackPos>(
            blocks[6], [](auto& r) { return AttribDataPlaybackPos::init(r, 0.0f, 0.0f, 0.0f, 0.0f, false, 0); });
    }

    // Steps the clip's positions by the parent's step: the sample times
    // before and after it, and whether it wrapped.
    void step(float& previous, float& now)
    {
        subTaskUpdateDeltaTimeOnSyncEventsNode(started ? sync[current] : nullptr, track, true, time, sync[current ^ 1],
                                               fraction, parent, nullptr, nullptr);
        current ^= 1;
        started = true;
        looped = fraction->m_currentPosReal < fraction->m_previousPosReal;
        previous = calcAnimSamplePos(time->m_previousPosReal, info, false);
        now = calcAnimSamplePos(time->m_currentPosReal, info, false);
    }

    // The discrete events the step passed over, into out (room for
    // kMaxEvents), as the clip node's event task samples them.
    TriggeredDiscreteEventsBuffer* sampleEvents(kxtest::NodeBlock& out) const
    {
        const float s = info->m_clipStartFraction, e = info->m_clipEndFraction, r = info->m_clipRangeFraction;
        const float from = s + fraction->m_previousPosAdj * r;
        const float to = s + fraction->m_currentPosAdj * r;
        float span = r * fraction->m_delta;
        if (fraction->m_delta < 1.0f && to >= from) span = to - from;
        const EventDefDiscrete* found[kMaxEvents];
        const uint32_t n = events->findEventsBetweenTimes(from, false, span, true, found, kMaxEvents, s, e);
        QVP::Memory::Resource res{out.data(), TriggeredDiscreteEventsBuffer::getMemoryRequirements(n)};
        TriggeredDiscreteEventsBuffer* b = TriggeredDiscreteEventsBuffer::init(res, n);
        if (!b) fail("a clip's events do not fit");
        for (uint32_t i = 0; i < n; ++i) b->getEvent(i) = {0, events->getUserData(), found[i]->m_userData, 1.0f};
        return b;
    }
};

// The same work by direct calls: five clips stepped and sampled (pose,
// trajectory delta and events), four blends of all three.
struct Direct {
    uint32_t bones;
    kxtest::NodeBlock blocks[9];
    kxtest::NodeBlock eventBlocks[9];
    QVP::DataBuffer* poses[9];
    TrajectoryDelta deltas[9];
    TriggeredDiscreteEventsBuffer* events[9] = {};
    ClipClock clocks[5];
    float previousTimes[5] = {}, sampleTimes[5] = {};
    explicit Direct(uint32_t n) : bones(n)
    {
        // The clocks hold the loaded rig's event tracks.
        (void)runtime(bones);
        const QVP::Memory::Format f = QVP::DataBuffer::getPosQuatMemoryRequirements(bones);
        const QVP::Memory::Format e = TriggeredDiscreteEventsBuffer::getMemoryRequirements(4 * ClipClock::kMaxEvents);
        const uint32_t clips[] = {kPairLow, kPairHigh, kFeatherA, kFeatherB, kSide};
        for (uint32_t i = 0; i < 9; ++i) {
            blocks[i] = kxtest::NodeBlock(nullptr, f.size);
            poses[i] = QVP::DataBuffer::initPosQuat(QVP::Memory::Resource{blocks[i].data(), f}, bones);
            eventBlocks[i] = kxtest::NodeBlock(nullptr, e.size);
            if (i < 5) clocks[i].init(clips[i]);
        }
    }
    // Events a and b combined as a blend of weight w combines them.
    void blendEvents(uint32_t out, uint32_t a, uint32_t b, float w)
    {
        const uint32_t n = events[a]->getNumTriggeredEvents() + events[b]->getNumTriggeredEvents();
        QVP::Memory::Resource r{eventBlocks[out].data(), TriggeredDiscreteEventsBuffer::getMemoryRequirements(n)};
        events[out] = TriggeredDiscreteEventsBuffer::init(r, n);
        if (!events[out] || !events[out]->combine(events[a], events[b], 1.0f - w))
            fail("the direct calls' events do not combine");
    }
    const QVP::DataBuffer* update(const Weights& w)
    {
        Runtime& rt = runtime(bones);
        const uint32_t clips[] = {kPairLow, kPairHigh, kFeatherA, kFeatherB, kSide};
        bool ok = true;
        for (uint32_t i = 0; i < 5; ++i) {
            const AnimSourceBase* clip = rt.assets->clip(clips[i]);
            float previous = 0.0f, t = 0.0f;
            ClipClock& c = clocks[i];
            c.step(previous, t);
            previousTimes[i] = previous;
            sampleTimes[i] = t;
            ok &= clip->animComputeAtTime(t, rt.assets->rig(), rt.assets->map(clips[i]), 0, nullptr, poses[i], nullptr);
            deltas[i] = computeTrajectoryDelta(
                {clip->animGetTrajectorySourceData(), c.start, c.end, false, previous, t, false, c.looped});
            events[i] = clocks[i].sampleEvents(eventBlocks[i]);
        }
        ok &= BlendOpsBase::interpQuatInterpPosPartial(poses[5], poses[0], poses[1], w.pair);
        ok &=
            BlendOpsBase::interpQuatInterpPosPartialFeathered(poses[6], poses[2], poses[3], w.feather, 3, kBoneWeights);
        ok &= BlendOpsBase::interpQuatInterpPosPartial(poses[7], poses[6], poses[4], w.b);
        ok &= BlendOpsBase::interpQuatInterpPosPartial(poses[8], poses[5], poses[7], w.a);
        deltas[5] = blendDelta(deltas[0], deltas[1], w.pair);
        deltas[6] = blendDelta(deltas[2], deltas[3], w.feather);
        deltas[7] = blendDelta(deltas[6], deltas[4], w.b);
        deltas[8] = blendDelta(deltas[5], deltas[7], w.a);
        blendEvents(5, 0, 1, w.pair);
        blendEvents(6, 2, 3, w.feather);
        blendEvents(7, 6, 4, w.b);
        blendEvents(8, 5, 7, w.a);
        benchmark::DoNotOptimize(deltas[8]);
        benchmark::DoNotOptimize(events[8]);
        if (!ok) fail("a direct call failed");
        return poses[8];
    }
};

const QVP::DataBuffer* rootPose(Network* net)
{
    const NodeBinEntry* e = net->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return e ? static_cast<const AttribDataTransformBuffer*>(e->m_attribDataHandle.m_attribData)->getTransformBuffer()
             : nullptr;
}

// The clip node's sample position of this update; null when it has none.
const AttribDataPlaybackPos* samplePos(Network* net, uint16_t clipNode)
{
    const NodeBinEntry* e = net->getAttribDataNodeBinEntry(
        {clipNode, 0xFFFF, ATTRIB_SEMANTIC_ANIM_SAMPLE_POS, 0xFFFF, net->getCurrentFrameNo()});
    return e ? static_cast<const AttribDataPlaybackPos*>(e->m_attribDataHandle.m_attribData) : nullptr;
}

bool sameFloats(const float* a, const float* b, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Once per rig: over enough updates for every clip to wrap twice, each
// update's outputs of the network (its pose, trajectory delta and sampled
// events, and each clip's sample positions) equal the direct calls' bit for
// bit.
void checkOnce(uint32_t bones)
{
    static std::vector<uint32_t> checked;
    if (std::find(checked.begin(), checked.end(), bones) != checked.end()) return;
    checked.push_back(bones);
    std::vector<Character> cs = makeCharacters(1, bones);
    Network* net = cs[0].net;
    for (uint16_t semantic : {ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER})
        if (!net->addPostUpdateAccessAttrib(
                {runtime(bones).root, 0xFFFF, semantic, 0xFFFF, AttribAddress::kAnyValidFrame}, 1, true))
            fail("a root output cannot be kept");
    // The clip nodes in the direct calls' order.
    const uint16_t clipNodes[] = {8 + kPairLow, 8 + kPairHigh, 17, 18, 19};
    constexpr int kFrames = 130;
    Direct d(bones);
    uint32_t eventsSeen = 0, wraps[5] = {};
    for (int frame = 0; frame < kFrames; ++frame) {
        if (stepNetwork(*net, kStep, true) != Network::kUpdateFinished) fail(net->getUpdateFailure());
        runtime(bones).heap->reset();
        const QVP::DataBuffer* expected = d.update(weightsFor(kControl));
        for (uint32_t i = 0; i < 5; ++i) {
            const AttribDataPlaybackPos* p = samplePos(net, clipNodes[i]);
            if (!p || p->m_previousPosAdj != d.previousTimes[i] || p->m_currentPosAdj != d.sampleTimes[i])
                fail("the network's clip times and the direct calls' differ");
            wraps[i] += d.clocks[i].looped ? 1 : 0;
        }
        const QVP::DataBuffer* got = rootPose(net);
        if (!got || got->getLength() != expected->getLength() || got->getLength() != bones)
            fail("the network gave no pose");
        // Channels both mark unused hold nothing either side wrote.
        for (uint32_t c = 0; c < got->getLength(); ++c) {
            if (got->hasChannel(c) != expected->hasChannel(c))
                fail("the network's pose and the direct calls' use different channels");
            if (!got->hasChannel(c)) continue;
            const float* pos = static_cast<const float*>(got->getElementData(0)) + 4 * c;
            const float* quat = static_cast<const float*>(got->getElementData(1)) + 4 * c;
            if (!sameFloats(pos, static_cast<const float*>(expected->getElementData(0)) + 4 * c, 3) ||
                !sameFloats(quat, static_cast<const float*>(expected->getElementData(1)) + 4 * c, 4))
                fail("the network's pose and the direct calls' differ");
        }
        const QVP::Vector3 move = net->getTranslationChange();
        const QVP::Quat turn = net->getOrientationChange();
        const TrajectoryDelta& delta = d.deltas[8];
        const float gotDelta[] = {move.x, move.y, move.z, turn.x, turn.y, turn.z, turn.w};
        const float directDelta[] = {delta.m_deltaPos.x, delta.m_deltaPos.y, delta.m_deltaPos.z, delta.m_deltaAtt.x,
                                     delta.m_deltaAtt.y, delta.m_deltaAtt.z, delta.m_deltaAtt.w};
        if (!sameFloats(gotDelta, directDelta, 7) || std::fabs(move.x) + std::fabs(move.z) == 0.0f)
            fail("the network's trajectory delta and the direct calls' differ");
        const NodeBinEntry* e = net->getRootOutput(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
        const TriggeredDiscreteEventsBuffer* events =
            e ? static_cast<AttribDataSampledEvents*>(e->m_attribDataHandle.m_attribData)->getDiscreteBuffer()
              : nullptr;
        const TriggeredDiscreteEventsBuffer* direct = d.events[8];
        if (!events || events->getNumTriggeredEvents() != direct->getNumTriggeredEvents())
            fail("the network's events and the direct calls' differ");
        for (uint32_t i = 0; i < direct->getNumTriggeredEvents(); ++i) {
            const TriggeredDiscreteEvent& a = events->getEvent(i);
            const TriggeredDiscreteEvent& b = direct->getEvent(i);
            if (a.m_sourceTrackRuntimeID != b.m_sourceTrackRuntimeID ||
                a.m_sourceTrackUserData != b.m_sourceTrackUserData ||
                a.m_sourceEventUserData != b.m_sourceEventUserData || a.m_blendWeight != b.m_blendWeight)
                fail("the network's events and the direct calls' differ");
        }
        eventsSeen += direct->getNumTriggeredEvents();
    }
    if (eventsSeen == 0 || *std::min_element(wraps, wraps + 5) < 2)
        fail("no events were passed or a clip did not wrap twice: the comparison shows nothing");
    releaseCharacters(cs);
}

// The rows' (characters, bones) pairs.
void rigRows(benchmark::internal::Benchmark* b)
{
    for (int64_t bones : {kTestRigBones, kSkaterRigBones})
        for (int64_t characters : {1, 12}) b->Args({characters, bones});
}

void BM_NodeTreeUpdate(benchmark::State& state)
{
    const uint32_t bones = uint32_t(state.range(1));
    checkOnce(bones);
    std::vector<Character> cs = makeCharacters(uint32_t(state.range(0)), bones);
    QVP::FastHeapAllocator* heap = runtime(bones).heap;
    for (auto _ : state) {
        for (Character& c : cs) {
            if (stepNetwork(*c.net, kStep, true) != Network::kUpdateFinished) state.SkipWithError("update failed");
            benchmark::DoNotOptimize(rootPose(c.net));
            heap->reset();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    releaseCharacters(cs);
}
BENCHMARK(BM_NodeTreeUpdate)->Apply(rigRows);

void BM_NodeTreeDirectCalls(benchmark::State& state)
{
    const uint32_t bones = uint32_t(state.range(1));
    checkOnce(bones);
    const uint32_t n = uint32_t(state.range(0));
    std::vector<Direct> direct;
    direct.reserve(n);
    for (uint32_t i = 0; i < n; ++i) direct.emplace_back(bones);
    for (auto _ : state) {
        for (Direct& d : direct) benchmark::DoNotOptimize(d.update(weightsFor(kControl)));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_NodeTreeDirectCalls)->Apply(rigRows);

#if QOR_HAVE_CAL3D
// The peer's model: a skeleton of the same bones and one cycle per clip,
// keyed at every frame of the same curves; the five cycles the tree plays
// blend at the weights the tree gives them.
struct Cal3dCharacters {
    CalCoreModel core{"kx_nodes_bench"};
    std::vector<std::unique_ptr<CalModel>> models; // destroyed before the core model they use

    Cal3dCharacters(uint32_t n, uint32_t bones)
    {
        benchcal3d::addSkeleton(core, bones);
        const uint32_t clips[] = {kPairLow, kPairHigh, kFeatherA, kFeatherB, kSide};
        int ids[5];
        for (uint32_t i = 0; i < 5; ++i)
            ids[i] = benchcal3d::addCycle(core, kxtest::clipTracks(0.37f * float(clips[i]), bones), bones, 2.0f);
        // The tree's effective weight of each clip.
        const Weights w = weightsFor(kControl);
        const float rest = w.a * (1.0f - w.b);
        const float weights[] = {(1.0f - w.a) * (1.0f - w.pair), (1.0f - w.a) * w.pair, rest * (1.0f - w.feather),
                                 rest * w.feather, w.a * w.b};
        for (uint32_t c = 0; c < n; ++c) {
            models.push_back(std::make_unique<CalModel>(&core));
            for (uint32_t i = 0; i < 5; ++i)
                if (ids[i] < 0 || !models.back()->getMixer()->blendCycle(ids[i], weights[i], 0.0f))
                    fail("a cal3d cycle does not play");
        }
    }
};

void BM_NodeTreeCal3dMixer(benchmark::State& state)
{
    Cal3dCharacters cal(uint32_t(state.range(0)), uint32_t(state.range(1)));
    cal.models[0]->getMixer()->updateAnimation(kStep);
    if (!benchcal3d::blendMatchesSkeletonUpdate(*cal.models[0]))
        fail("the cal3d local blend differs from its skeleton update");
    for (auto _ : state) {
        for (auto& m : cal.models) {
            m->getMixer()->updateAnimation(kStep);
            benchcal3d::blendCyclesLocal(*m);
            benchmark::DoNotOptimize(m->getSkeleton()->getVectorBone().back());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_NodeTreeCal3dMixer)->Apply(rigRows);
#endif

} // namespace

BENCHMARK_MAIN();
