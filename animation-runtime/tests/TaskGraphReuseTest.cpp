// A network that replays its kept task graph must compute what a network
// building every frame's graph computes: two networks on one definition, one
// reusing and one building, go through the same random updates (steps of
// random length, control values that move blend weights or switch the
// many-way pair, post-update access requests coming and going, updates with
// and without the pose, requests that move a state machine through its
// transits, a restore of an earlier frame) and must give bit-identical poses, root motion and
// events every frame, running as many tasks. The reusing network also writes
// its replaced outputs into the memory of the ones they replaced the update
// before (spares), or over the value they replace when no task of the update
// reads it; the building one allocates every output. A replayed graph runs its tasks
// in an order worked out when it was kept, not through the ready list: it
// must be the order the ready list gives.
#include "KxBundle.h"
#include "KxNodeFixture.h"
#include "KxStateMachineWriter.h"
#include "kxAttribDataEvents.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxAttribDataValues.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxNetworkRestorePoint.h"
#include "kxTaskQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace task_graph_reuse_test {

namespace {

using namespace KX;
using kxtest::NodeNetworkBuilder;

using kxtest::sameBits;

class TaskGraphReuse : public kxtest::NodeNetworkTest {
protected:
    void TearDown() override
    {
        if (mFresh)
            mFresh->release();
        if (mFreshDispatcher)
            mFreshDispatcher->release();
        kxtest::NodeNetworkTest::TearDown();
    }

    // The tree of the node benchmark in small: a two-way blend of a many-way
    // blend over four clips and of a second two-way blend of a feather blend
    // and a clip, weights from one control value through operators.
    void buildTree()
    {
        NodeNetworkBuilder b;
        mX = b.controlFloat("x", 0.7f);
        const uint16_t absolute = b.floatOperator("abs", kxtest::fn::kImmOpFloat, {mX});
        b.tie(absolute, ATTRIB_SEMANTIC_FLOAT_OPERATION, 0xFFFF,
              [](auto& r) { return AttribDataFloatOperation::init(r, 6, 0); });
        const uint16_t sine = b.floatOperator("sin", kxtest::fn::kImmOpFloat, {mX});
        b.tie(sine, ATTRIB_SEMANTIC_FLOAT_OPERATION, 0xFFFF,
              [](auto& r) { return AttribDataFloatOperation::init(r, 0, 0); });
        const uint16_t root = b.blend2("a", 0, absolute);
        const uint16_t many = b.blendN("many", root, mX, {-1.0f, 0.0f, 1.0f, 2.0f});
        for (uint32_t k = 0; k < 4; ++k)
            mClips.push_back(b.clip("clip" + std::to_string(k), many, k, mAssets->rig()));
        const uint16_t second = b.blend2("b", root, sine);
        const uint16_t feather = b.feather("feather", second, mX, {1.0f, 0.0f, 0.5f, 0.25f, 1.0f});
        mClips.push_back(b.clip("fa", feather, 1, mAssets->rig()));
        mClips.push_back(b.clip("fb", feather, 2, mAssets->rig()));
        mClips.push_back(b.clip("side", second, 3, mAssets->rig()));
        ASSERT_NO_FATAL_FAILURE(instantiatePair(b));
    }

    // The definition with a network that reuses its graphs (mNet) and one
    // that builds every frame (mFresh), each keeping its root outputs.
    void instantiatePair(NodeNetworkBuilder& b)
    {
        ASSERT_NO_FATAL_FAILURE(instantiate(b));
        mFreshDispatcher = DispatcherBasic::createAndInit();
        ASSERT_NE(mFreshDispatcher, nullptr);
        mFresh = Network::createAndInit(mRecord->def(), mFreshDispatcher, &mFreshController, nullptr, nullptr, nullptr);
        ASSERT_NE(mFresh, nullptr);
        mFresh->setTaskGraphReuse(false);
        mFresh->setSpareReuse(false);
        for (Network* n : {mNet, mFresh})
            for (uint16_t semantic : {ATTRIB_SEMANTIC_TRANSFORM_BUFFER, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM,
                                      ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER})
                ASSERT_TRUE(n->addPostUpdateAccessAttrib(
                    {n->getRootNodeID(), 0xFFFF, semantic, 0xFFFF, AttribAddress::kAnyValidFrame}, 1, true));
    }

    void setBoth(float x)
    {
        alignas(16) uint8_t block[32];
        QVP::Memory::Resource r{block, {sizeof(block), 16}};
        AttribDataFloat* f = AttribDataFloat::init(r, x, 0);
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(mNet->setControlParameter(ATTRIB_SEMANTIC_CP_FLOAT, mX, f));
        ASSERT_TRUE(mFresh->setControlParameter(ATTRIB_SEMANTIC_CP_FLOAT, mX, f));
    }

    void stepBoth(float dt, bool pose = true)
    {
        const uint32_t ranBefore = mDispatcher->getNumTasksExecuted();
        const uint32_t freshRanBefore = mFreshDispatcher->getNumTasksExecuted();
        for (Network* n : {mNet, mFresh}) {
            ASSERT_TRUE(n->startUpdate(dt, false, pose)) << n->getUpdateFailure();
            ASSERT_NO_FATAL_FAILURE(expectOutputsStartEmpty(*n));
            Task* external = nullptr;
            ASSERT_EQ(n->update(external), uint32_t(Network::kUpdateFinished)) << n->getUpdateFailure();
        }
        EXPECT_FALSE(mFresh->reusedTaskGraph());
        EXPECT_FALSE(mFresh->runsWorkedOutOrder());
        EXPECT_EQ(mDispatcher->getNumTasksExecuted() - ranBefore,
                  mFreshDispatcher->getNumTasksExecuted() - freshRanBefore)
            << "tasks run";
        mReused += mNet->reusedTaskGraph() ? 1 : 0;
        mInOrder += mNet->runsWorkedOutOrder() ? 1 : 0;
    }

    // A queued task finds its outputs empty, as a build leaves them, however
    // the graph's tasks ran the update before: a task that fills no output
    // must hand its consumers nothing rather than an old value. It names the
    // network's temporary heap as its allocator, as a built task does.
    static void expectOutputsStartEmpty(Network& n)
    {
        const TaskQueue* q = n.getTaskQueue();
        for (uint32_t i = 0; i < q->getNumTasks(); ++i) {
            const Task* t = q->getTask(i);
            ASSERT_EQ(t->m_allocator, n.getTempMemoryAllocator()) << "task " << i;
            for (uint32_t k = 0; k < t->m_numParams; ++k)
                if (t->params()[k].isOutput())
                    ASSERT_EQ(t->params()[k].m_attribDataHandle.m_attribData, nullptr)
                        << "task " << i << " output " << k << (n.reusedTaskGraph() ? " (replayed)" : " (built)");
        }
    }

    // A few updates that replay the kept graph, then a playback position a
    // clip keeps from update to update, held by its entry alone: the next
    // output made for it may be written over it in place.
    void replayAndFindKeptPosition(NodeBinEntry*& entry)
    {
        for (uint32_t frame = 0; frame < 4; ++frame)
            ASSERT_NO_FATAL_FAILURE(stepBoth(0.05f));
        ASSERT_TRUE(mNet->reusedTaskGraph());
        entry = nullptr;
        for (uint16_t node = 0; mNet->getNodeBin(node) && !entry; ++node)
            for (NodeBinEntry* e = mNet->getNodeBin(node)->m_attributes; e && !entry; e = e->m_next)
                if (e->m_attribDataHandle.m_attribData->m_type == AttribDataPlaybackPos::sm_type &&
                    e->m_lifespan != 0 && e->m_attribDataHandle.m_attribData->m_refCount == 1)
                    entry = e;
        ASSERT_NE(entry, nullptr);
    }

    // Used pose channels, root motion and events, bit for bit.
    void expectSameOutputs(const std::string& where, bool pose = true)
    {
        SCOPED_TRACE(where);
        if (pose)
            expectSamePose();
        expectSameMotionAndEvents();
    }
    void expectSamePose()
    {
        const NodeBinEntry* pa = mNet->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
        const NodeBinEntry* pb = mFresh->getRootOutput(ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
        ASSERT_TRUE(pa && pb);
        const QVP::DataBuffer* a =
            static_cast<AttribDataTransformBuffer*>(pa->m_attribDataHandle.m_attribData)->getTransformBuffer();
        const QVP::DataBuffer* b =
            static_cast<AttribDataTransformBuffer*>(pb->m_attribDataHandle.m_attribData)->getTransformBuffer();
        ASSERT_EQ(a->getLength(), b->getLength());
        for (uint32_t c = 0; c < a->getLength(); ++c) {
            EXPECT_EQ(a->hasChannel(c), b->hasChannel(c)) << "channel " << c;
            if (!a->hasChannel(c))
                continue; // what an unused channel holds is left undefined
            const auto* posA = static_cast<const QVP::Vector3*>(a->getElementData(0)) + c;
            const auto* posB = static_cast<const QVP::Vector3*>(b->getElementData(0)) + c;
            const auto* quatA = static_cast<const QVP::Quat*>(a->getElementData(1)) + c;
            const auto* quatB = static_cast<const QVP::Quat*>(b->getElementData(1)) + c;
            EXPECT_TRUE(sameBits(posA, posB, 3 * sizeof(float))) << "position of channel " << c;
            EXPECT_TRUE(sameBits(quatA, quatB, 4 * sizeof(float))) << "rotation of channel " << c;
        }
    }
    void expectSameMotionAndEvents()
    {
        const QVP::Vector3 ta = mNet->getTranslationChange(), tb = mFresh->getTranslationChange();
        const QVP::Quat ra = mNet->getOrientationChange(), rb = mFresh->getOrientationChange();
        EXPECT_TRUE(sameBits(&ta, &tb, 3 * sizeof(float))) << "root translation";
        EXPECT_TRUE(sameBits(&ra, &rb, 4 * sizeof(float))) << "root rotation";
        const NodeBinEntry* ea = mNet->getRootOutput(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
        const NodeBinEntry* eb = mFresh->getRootOutput(ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
        ASSERT_TRUE(ea && eb);
        auto* sa = static_cast<AttribDataSampledEvents*>(ea->m_attribDataHandle.m_attribData);
        auto* sb = static_cast<AttribDataSampledEvents*>(eb->m_attribDataHandle.m_attribData);
        const TriggeredDiscreteEventsBuffer* da = sa->getDiscreteBuffer();
        const TriggeredDiscreteEventsBuffer* db = sb->getDiscreteBuffer();
        ASSERT_EQ(da->getNumTriggeredEvents(), db->getNumTriggeredEvents());
        mEvents += da->getNumTriggeredEvents();
        EXPECT_TRUE(
            sameBits(da->getEvents(), db->getEvents(), sizeof(TriggeredDiscreteEvent) * da->getNumTriggeredEvents()))
            << "discrete events";
        const SampledCurveEventsBuffer* ca = sa->getCurveBuffer();
        const SampledCurveEventsBuffer* cb = sb->getCurveBuffer();
        ASSERT_EQ(ca->getNumSamples(), cb->getNumSamples());
        EXPECT_TRUE(sameBits(ca->getSamples(), cb->getSamples(), sizeof(SampledCurveEvent) * ca->getNumSamples()))
            << "curve events";
    }

    uint16_t mX = 0;
    std::vector<uint16_t> mClips;
    DispatcherBasic* mFreshDispatcher = nullptr;
    Network* mFresh = nullptr;
    CharacterController mFreshController;
    uint32_t mReused = 0;
    uint32_t mInOrder = 0;
    uint32_t mEvents = 0;
};

TEST_F(TaskGraphReuse, RandomUpdatesGiveWhatAFreshBuildGives)
{
    ASSERT_NO_FATAL_FAILURE(buildTree());
    constexpr uint32_t kFrames = 300;
    for (uint32_t seed : {1u, 2u, 3u}) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        float x = 0.7f;
        bool listening = false;
        for (uint32_t frame = 0; frame < kFrames; ++frame) {
            const float r = unit(rng);
            if (r < 0.15f) {
                // Within the many-way pair: only the weights move.
                x = float(int(x < 0.0f ? 0.0f : x)) + 0.05f + 0.9f * unit(rng);
                ASSERT_NO_FATAL_FAILURE(setBoth(x));
            } else if (r < 0.22f) {
                // Anywhere, past the ends too: the pair may switch.
                x = -1.5f + 4.0f * unit(rng);
                ASSERT_NO_FATAL_FAILURE(setBoth(x));
            } else if (r < 0.25f) {
                // A request that a clip's pose stays readable changes the
                // lifespan its task files with.
                listening = !listening;
                const AttribAddress a{mClips[5], 0xFFFF, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0xFFFF,
                                      AttribAddress::kAnyValidFrame};
                for (Network* n : {mNet, mFresh}) {
                    if (listening)
                        ASSERT_TRUE(n->addPostUpdateAccessAttrib(a, 2, true));
                    else
                        (void)n->removePostUpdateAccessAttrib(a);
                }
            }
            const float dt = unit(rng) < 0.05f ? 0.0f : 0.01f + 0.09f * unit(rng);
            // Root-only updates in between keep a graph of their own.
            const bool pose = unit(rng) > 0.3f;
            ASSERT_NO_FATAL_FAILURE(stepBoth(dt, pose));
            ASSERT_NO_FATAL_FAILURE(
                expectSameOutputs("seed " + std::to_string(seed) + " frame " + std::to_string(frame), pose));
            if (HasFailure())
                return;
        }
    }
    // Most frames change nothing structural: the kept graph ran on them,
    // in its worked-out order.
    EXPECT_GT(mReused, kFrames);
    EXPECT_EQ(mInOrder, mReused);
    EXPECT_GT(mEvents, 0u) << "the clips' events were compared";
    EXPECT_GT(mNet->getNumSparesTaken(), 3 * kFrames) << "outputs were written into spares";
    EXPECT_EQ(mFresh->getNumSparesTaken(), 0u);
    EXPECT_GT(mNet->getNumInPlace(), 3 * kFrames) << "outputs no task read were written over in place";
    EXPECT_EQ(mFresh->getNumInPlace(), 0u);
}

// A clip at the root steps from the position it filed the update before:
// that value is read in the update that replaces it, whose outputs go into
// spares.
TEST_F(TaskGraphReuse, AClipSteppingFromItsLastPositionGivesWhatAFreshBuildGives)
{
    NodeNetworkBuilder b;
    mClips.push_back(b.clip("only", 0, 1, mAssets->rig()));
    ASSERT_NO_FATAL_FAILURE(instantiatePair(b));
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (uint32_t frame = 0; frame < 100; ++frame) {
        const bool pose = unit(rng) > 0.3f;
        ASSERT_NO_FATAL_FAILURE(stepBoth(0.01f + 0.09f * unit(rng), pose));
        ASSERT_NO_FATAL_FAILURE(expectSameOutputs("frame " + std::to_string(frame), pose));
        if (HasFailure())
            return;
    }
    EXPECT_GT(mReused, 50u);
    EXPECT_GT(mNet->getNumSparesTaken(), 100u);
}

// In an update running a kept graph, an output no task has read is written
// over the value it replaces; made again in the same update, the value just
// written may be read by a task still to run, and it must stay where it is.
TEST_F(TaskGraphReuse, AnOutputMadeTwiceInOneUpdateKeepsItsFirstValue)
{
    ASSERT_NO_FATAL_FAILURE(buildTree());
    NodeBinEntry* entry = nullptr;
    ASSERT_NO_FATAL_FAILURE(replayAndFindKeptPosition(entry));
    using Pos = AttribDataPlaybackPos;
    TaskParameter out{entry->m_address, TaskParameter::kOutput, entry->m_lifespan, 1, 0, {}};
    auto place = [](QVP::Memory::Resource& r) -> AttribData* { return Pos::place(r, 0); };
    const uint32_t inPlaceBefore = mNet->getNumInPlace();
    AttribData* const held = entry->m_attribDataHandle.m_attribData;
    auto* first =
        static_cast<Pos*>(mDispatcher->createOverwriting(out, Pos::sm_type, Pos::getMemoryRequirements(), place));
    EXPECT_EQ(first, held) << "written over the value no task read";
    EXPECT_EQ(mNet->getNumInPlace(), inPlaceBefore + 1);
    ASSERT_NE(first, nullptr);
    first->m_currentPosAdj = 42.0f;
    auto* second =
        static_cast<Pos*>(mDispatcher->createOverwriting(out, Pos::sm_type, Pos::getMemoryRequirements(), place));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->m_currentPosAdj, 42.0f) << "the value made first in this update is kept";
    EXPECT_EQ(entry->m_attribDataHandle.m_attribData, second);
    EXPECT_EQ(mNet->getNumInPlace(), inPlaceBefore + 1);
}

// Written over in place, an output starts from the value a fresh place
// gives, whatever the one it replaces held: both ways of placing it, the
// place function and clearing the payload of a fixed-size type.
TEST_F(TaskGraphReuse, AnOutputWrittenOverInPlaceStartsFromItsFreshValue)
{
    ASSERT_NO_FATAL_FAILURE(buildTree());
    using Pos = AttribDataPlaybackPos;
    auto place = [](QVP::Memory::Resource& r) -> AttribData* { return Pos::place(r, 0); };
    alignas(16) uint8_t fresh[sizeof(Pos)];
    QVP::Memory::Resource r{fresh, Pos::getMemoryRequirements()};
    ASSERT_NE(place(r), nullptr);
    for (const bool zeroedPayload : {false, true}) {
        SCOPED_TRACE(zeroedPayload ? "payload cleared" : "placed");
        NodeBinEntry* entry = nullptr;
        ASSERT_NO_FATAL_FAILURE(replayAndFindKeptPosition(entry));
        AttribData* const held = entry->m_attribDataHandle.m_attribData;
        std::memset(held->bytes() + AttribData::kHeaderSize, 0xA5, sizeof(Pos) - AttribData::kHeaderSize);
        held->m_storedAllocatorWord = 0xA5A5A5A5u;
        TaskParameter out{entry->m_address, TaskParameter::kOutput, entry->m_lifespan, 1, 0, {}};
        const uint32_t inPlaceBefore = mNet->getNumInPlace();
        AttribData* made =
            mDispatcher->createOverwriting(out, Pos::sm_type, Pos::getMemoryRequirements(), place, zeroedPayload);
        ASSERT_EQ(made, held) << "written over in place";
        EXPECT_EQ(mNet->getNumInPlace(), inPlaceBefore + 1);
        EXPECT_EQ(made->m_type, Pos::sm_type);
        EXPECT_EQ(made->m_refCount, 1);
        EXPECT_EQ(made->m_storedAllocatorWord, 0u);
        EXPECT_EQ(made->m_allocator, mNet->getPersistentMemoryAllocator());
        EXPECT_TRUE(sameBits(made->bytes() + AttribData::kHeaderSize, fresh + AttribData::kHeaderSize,
                             sizeof(Pos) - AttribData::kHeaderSize))
            << "the payload a fresh place gives";
    }
}

TEST_F(TaskGraphReuse, AReplayedGraphRunsInTheOrderItsReadyListGives)
{
    ASSERT_NO_FATAL_FAILURE(buildTree());
    // Graphs of two many-way pairs, with and without the pose.
    for (const float x : {0.7f, 1.5f}) {
        for (const bool pose : {true, false}) {
            SCOPED_TRACE("x " + std::to_string(x) + (pose ? " with the pose" : " without the pose"));
            ASSERT_NO_FATAL_FAILURE(setBoth(x));
            // Twice, with runs in the worked-out order in between: the runs
            // through the ready list and in the order must each find the
            // graph's counts and flags as a build leaves them.
            for (uint32_t round = 0; round < 2; ++round) {
                for (uint32_t frame = 0; frame < 3; ++frame)
                    ASSERT_NO_FATAL_FAILURE(stepBoth(0.05f, pose));
                ASSERT_TRUE(mNet->startUpdate(0.05f, false, pose)) << mNet->getUpdateFailure();
                ASSERT_TRUE(mNet->reusedTaskGraph());
                ASSERT_TRUE(mNet->runsWorkedOutOrder());
                TaskQueue* q = mNet->getTaskQueue();
                std::vector<const Task*> worked;
                for (uint32_t i = 0; i < q->runOrderLength(); ++i)
                    worked.push_back(q->runOrder()[i].m_task);
                // The same tasks handed out by the ready list, not run: which
                // one comes when follows from the graph alone.
                q->setRunOrder(nullptr, 0, nullptr, nullptr);
                ASSERT_TRUE(q->initReadyTasks(true));
                std::vector<const Task*> listed;
                while (Task* t = q->getExecutableTask()) {
                    listed.push_back(t);
                    ASSERT_TRUE(q->updateDependentTasks(t));
                }
                EXPECT_EQ(worked, listed);
                EXPECT_EQ(listed.size(), size_t(q->getNumTasks()));
                Task* external = nullptr;
                EXPECT_EQ(mNet->update(external), uint32_t(Network::kUpdateFinished));
            }
        }
    }
}

// Running a kept graph in its worked-out order gives each temporary pose
// back after its last consumer as running it through the ready list does:
// the heap hands the freed blocks out again, so the worked-out run ends with
// no more bytes in use than the listed one (which also takes its ready
// list's few). The measured updates step by nothing, so that each samples
// the same events: event buffers of other sizes would move the poses'
// 128-byte boundaries, and the heap's end with them.
TEST_F(TaskGraphReuse, AWorkedOutOrderGivesTemporaryPosesBackAsTheReadyListDoes)
{
    ASSERT_NO_FATAL_FAILURE(buildTree());
    for (uint32_t frame = 0; frame < 3; ++frame)
        ASSERT_NO_FATAL_FAILURE(stepBoth(0.05f));
    const auto heapUsed = [&](bool workedOut) -> uint32_t {
        EXPECT_TRUE(mNet->startUpdate(0.0f, false, true)) << mNet->getUpdateFailure();
        EXPECT_TRUE(mNet->runsWorkedOutOrder());
        TaskQueue* q = mNet->getTaskQueue();
        if (!workedOut) {
            q->setRunOrder(nullptr, 0, nullptr, nullptr);
            EXPECT_TRUE(q->initReadyTasks(true));
        }
        Task* external = nullptr;
        EXPECT_EQ(mDispatcher->execute(q, external), uint32_t(Dispatcher::kQueueFinished));
        EXPECT_EQ(q->failure(), nullptr);
        const QVP::FastHeapAllocator* heap = mNet->getTempMemoryAllocator();
        const auto used = uint32_t(heap->current() - heap->heapBase());
        (void)mNet->freeAllTempData();
        return used;
    };
    const uint32_t workedOut = heapUsed(true);
    const uint32_t listed = heapUsed(false);
    EXPECT_LE(workedOut, listed);
    EXPECT_GE(workedOut + 64, listed) << "poses are the blocks that count";
    EXPECT_EQ(heapUsed(true), workedOut);
}

// A task function standing in for a registered one: records which
// dispatcher called it, then does what the one it stands for does.
Dispatcher::TaskFn gStoodFor = nullptr;
std::vector<const Dispatcher*> gCallers;
uint32_t standIn(Dispatcher::TaskParameters* p)
{
    gCallers.push_back(p->m_dispatcher);
    return gStoodFor(p);
}

// A run in the worked-out order keeps each step's function from one run to
// the next: a registration since, or another dispatcher, must still be
// obeyed as a run through the ready list obeys it.
TEST_F(TaskGraphReuse, AWorkedOutRunCallsTheTaskTableAsItIsNow)
{
    ASSERT_NO_FATAL_FAILURE(buildTree());
    for (uint32_t frame = 0; frame < 3; ++frame)
        ASSERT_NO_FATAL_FAILURE(stepBoth(0.05f));
    // The id of the last step, where it first runs and how often.
    ASSERT_TRUE(mNet->startUpdate(0.05f, false, true)) << mNet->getUpdateFailure();
    ASSERT_TRUE(mNet->runsWorkedOutOrder());
    const TaskQueue* q = mNet->getTaskQueue();
    const uint32_t n = q->runOrderLength();
    ASSERT_GT(n, 1u);
    const Task* last = q->runOrder()[n - 1].m_task;
    const uint32_t id = last->m_taskid;
    gStoodFor = mDispatcher->getTaskFunctionPointer(last);
    const char* name = mDispatcher->getTaskName(id);
    uint32_t uses = 0, first = n;
    for (uint32_t i = 0; i < n; ++i)
        if (q->runOrder()[i].m_task->m_taskid == id) {
            first = i < first ? i : first;
            ++uses;
        }
    Task* external = nullptr;
    ASSERT_EQ(mNet->update(external), uint32_t(Network::kUpdateFinished));
    ASSERT_TRUE(mFresh->startUpdate(0.05f, false, true));
    ASSERT_EQ(mFresh->update(external), uint32_t(Network::kUpdateFinished));
    ASSERT_NE(gStoodFor, nullptr);

    struct Restore {
        uint32_t id;
        const char* name;
        ~Restore() { EXPECT_TRUE(DispatcherBasic::registerTask(gStoodFor, name, id, 0)); }
    } restore{id, name};
    const auto callsBy = [](const Dispatcher* d) { return uint32_t(std::count(gCallers.begin(), gCallers.end(), d)); };
    gCallers.clear();
    for (const bool standing : {true, false, true}) {
        SCOPED_TRACE(standing ? "stand-in registered" : "own function registered again");
        ASSERT_TRUE(DispatcherBasic::registerTask(standing ? standIn : gStoodFor, name, id, 0));
        const uint32_t before = callsBy(mDispatcher);
        ASSERT_NO_FATAL_FAILURE(stepBoth(0.05f));
        EXPECT_TRUE(mNet->runsWorkedOutOrder());
        EXPECT_EQ(callsBy(mDispatcher) - before, standing ? uses : 0u);
        ASSERT_NO_FATAL_FAILURE(expectSameOutputs("after the registration"));
    }

    // Another dispatcher of the same allocators runs the kept order.
    DispatcherBasic* other = DispatcherBasic::createAndInit();
    ASSERT_NE(other, nullptr);
    other->setTempMemoryAllocator(mDispatcher->getTempMemoryAllocator());
    other->setPersistentMemoryAllocator(mDispatcher->getPersistentMemoryAllocator());
    ASSERT_TRUE(mNet->startUpdate(0.05f, false, true)) << mNet->getUpdateFailure();
    EXPECT_TRUE(mNet->runsWorkedOutOrder());
    EXPECT_EQ(other->execute(mNet->getTaskQueue(), external), uint32_t(Dispatcher::kQueueFinished));
    EXPECT_EQ(mNet->getTaskQueue()->failure(), nullptr);
    EXPECT_EQ(callsBy(other), uses);
    EXPECT_EQ(other->getNumTasksExecuted(), n);
    (void)mNet->freeAllTempData();
    other->release();

    // With no function for the id the run stops at its first step, counted
    // as run, and the update fails.
    ASSERT_TRUE(DispatcherBasic::registerTask(nullptr, nullptr, id, 0));
    ASSERT_TRUE(mNet->startUpdate(0.05f, false, true)) << mNet->getUpdateFailure();
    EXPECT_TRUE(mNet->runsWorkedOutOrder());
    const uint32_t ranBefore = mDispatcher->getNumTasksExecuted();
    EXPECT_EQ(mNet->update(external), uint32_t(Network::kUpdateFailed));
    EXPECT_STREQ(mNet->getUpdateFailure(), "a queued task id has no registered task function");
    EXPECT_EQ(mDispatcher->getNumTasksExecuted() - ranBefore, first + 1);
}

TEST_F(TaskGraphReuse, RequestsThroughAStateMachineGiveWhatAFreshBuildGives)
{
    // Two states, each a two-way blend of clips, and a transit each way on
    // request.
    constexpr uint32_t kGo = 1, kBack = 2;
    NodeNetworkBuilder b;
    mX = b.controlFloat("x", 0.3f);
    const uint16_t machine = kxtest::stateMachineNode(b, "machine", 0);
    const uint16_t idle = b.blend2("idle", machine, mX);
    b.clip("i0", idle, 0, mAssets->rig());
    b.clip("i1", idle, 1, mAssets->rig());
    const uint16_t move = b.blend2("move", machine, mX);
    b.clip("m0", move, 2, mAssets->rig());
    b.clip("m1", move, 3, mAssets->rig());
    kxtest::TransitSpec t;
    t.duration = 0.25f;
    const uint16_t go = kxtest::transitNode(b, "go", machine, idle, move, t);
    const uint16_t back = kxtest::transitNode(b, "back", machine, move, idle, t);
    const std::vector<kxtest::SmState> states = {
        {idle, {0}, {{2, {0}}}}, {move, {1}, {{3, {1}}}}, {go, {}, {}}, {back, {}, {}}};
    kxtest::tieStateMachine(
        b, machine,
        kxtest::writeStateMachineDef(0, states, {kxtest::onRequestCondition(kGo), kxtest::onRequestCondition(kBack)}));
    ASSERT_NO_FATAL_FAILURE(instantiatePair(b));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    constexpr uint32_t kFrames = 200;
    bool sawMove = false, sawTransit = false;
    for (uint32_t frame = 0; frame < kFrames; ++frame) {
        const float r = unit(rng);
        if (r < 0.1f) {
            const uint32_t request = unit(rng) < 0.5f ? kGo : kBack;
            const bool set = unit(rng) < 0.7f;
            for (Network* n : {mNet, mFresh})
                (void)n->broadcastRequestToStateMachines(request, set);
        } else if (r < 0.2f) {
            ASSERT_NO_FATAL_FAILURE(setBoth(unit(rng)));
        }
        ASSERT_NO_FATAL_FAILURE(stepBoth(0.05f));
        const uint16_t state = mNet->getStateMachineCurrentStateNodeId(machine);
        EXPECT_EQ(state, mFresh->getStateMachineCurrentStateNodeId(machine));
        sawMove = sawMove || state == move;
        sawTransit = sawTransit || state == go || state == back;
        ASSERT_NO_FATAL_FAILURE(expectSameOutputs("frame " + std::to_string(frame)));
        if (HasFailure())
            return;
    }
    EXPECT_GT(mReused, kFrames / 4);
    EXPECT_TRUE(sawMove && sawTransit) << "the requests moved the machine";
}

TEST_F(TaskGraphReuse, RestoringAnEarlierFrameGivesWhatAFreshBuildGives)
{
    ASSERT_NO_FATAL_FAILURE(buildTree());
    for (uint32_t frame = 0; frame < 4; ++frame)
        ASSERT_NO_FATAL_FAILURE(stepBoth(0.05f));
    NetworkRestorePoint* pa = NetworkRestorePoint::create(mRecord->def());
    NetworkRestorePoint* pb = NetworkRestorePoint::create(mRecord->def());
    ASSERT_TRUE(pa && pb);
    ASSERT_TRUE(pa->setFromNetwork(*mNet));
    ASSERT_TRUE(pb->setFromNetwork(*mFresh));
    // Into the many-way blend's next pair, then back to the saved frame.
    ASSERT_NO_FATAL_FAILURE(setBoth(1.5f));
    for (uint32_t frame = 0; frame < 3; ++frame)
        ASSERT_NO_FATAL_FAILURE(stepBoth(0.05f));
    ASSERT_TRUE(pa->applyToNetwork(*mNet));
    ASSERT_TRUE(pb->applyToNetwork(*mFresh));
    for (uint32_t frame = 0; frame < 4; ++frame) {
        ASSERT_NO_FATAL_FAILURE(stepBoth(0.05f));
        ASSERT_NO_FATAL_FAILURE(expectSameOutputs("frame " + std::to_string(frame) + " after the restore"));
    }
    for (NetworkRestorePoint* p : {pa, pb}) {
        p->release();
        QVP::Memory::memFree(p);
    }
}

// A kept graph's look-ups and the entries its outputs replace are kept from
// replay to replay while their bins' entries stay put: entries filed in a
// bin or leaving it between updates (unrelated ones in front, a node's
// expiring ones dropped) must be seen as a fresh build sees them.
TEST_F(TaskGraphReuse, EntriesFiledOrDroppedBetweenUpdatesGiveWhatAFreshBuildGives)
{
    ASSERT_NO_FATAL_FAILURE(buildTree());
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    uint32_t filed = 0, dropped = 0;
    for (uint32_t frame = 0; frame < 150; ++frame) {
        const uint16_t node = mClips[rng() % mClips.size()];
        const float r = unit(rng);
        // Both networks file the same entry with the same lifespan, so their bins change alike.
        const uint16_t life = uint16_t(1 + rng() % 3);
        for (Network* n : {mNet, mFresh}) {
            if (r < 0.2f) {
                const AttribAddress a{node, AttribAddress::kNotTargeted, ATTRIB_SEMANTIC_CP_BOOL,
                                      AttribAddress::kAnyAnimSet, AttribAddress::kValidEveryFrame};
                ASSERT_TRUE(n->addAttribData(a, AttribDataBool::create(n->getPersistentMemoryAllocator()), life));
                filed += n == mNet ? 1 : 0;
            } else if (r < 0.3f) {
                n->deleteNodeAttribDataWithLimitedLifespan(node);
                dropped += n == mNet ? 1 : 0;
            }
        }
        ASSERT_NO_FATAL_FAILURE(stepBoth(0.01f + 0.09f * unit(rng)));
        ASSERT_NO_FATAL_FAILURE(expectSameOutputs("frame " + std::to_string(frame)));
        if (HasFailure())
            return;
    }
    EXPECT_GT(filed, 10u);
    EXPECT_GT(dropped, 5u);
    EXPECT_GT(mReused, 100u);
}

// Playback-start entries (of every frame or not, targeted or not,
// of a set or not) filed on clips under non-filter parents and dropped
// between updates: a replay must bind them as a fresh build does.
TEST_F(TaskGraphReuse, PlaybackStartsFiledOrDroppedGiveWhatAFreshBuildGives)
{
    ASSERT_NO_FATAL_FAILURE(buildTree());
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    uint32_t filed = 0, dropped = 0, ppiReplayed = 0;
    for (uint32_t frame = 0; frame < 300; ++frame) {
        const uint16_t node = mClips[rng() % mClips.size()];
        const float r = unit(rng);
        const uint16_t life = uint16_t(1 + rng() % 3);
        const uint16_t target = rng() % 3 == 0 ? uint16_t(mClips[0]) : AttribAddress::kNotTargeted;
        const uint16_t set = rng() % 3 == 0 ? uint16_t(rng() % 2) : AttribAddress::kAnyAnimSet;
        const uint32_t vf = rng() % 4 == 0 ? mNet->getCurrentFrameNo() + 1 : AttribAddress::kValidEveryFrame;
        const float start = unit(rng);
        const bool frac = rng() % 2;
        for (Network* n : {mNet, mFresh}) {
            if (r < 0.3f) {
                const AttribAddress a{node, target, ATTRIB_SEMANTIC_PLAYBACK_POS_INIT, set, vf};
                ASSERT_TRUE(n->addAttribData(a,
                                             AttribDataPlaybackPosInit::handleOf(AttribDataPlaybackPosInit::create(
                                                 n->getPersistentMemoryAllocator(), frac, start, 0, 0)),
                                             life));
                filed += n == mNet ? 1 : 0;
            } else if (r < 0.4f) {
                n->deleteNodeAttribDataWithLimitedLifespan(node);
                dropped += n == mNet ? 1 : 0;
            }
        }
        if (r > 0.9f)
            ASSERT_NO_FATAL_FAILURE(setBoth(-1.5f + 4.0f * unit(rng)));
        {
            const float dt = 0.01f + 0.09f * unit(rng);
            const bool pose = unit(rng) > 0.2f;
            uint32_t ppiBound[2] = {0, 0};
            std::vector<float> vals[2];
            Network* nets[2] = {mNet, mFresh};
            for (uint32_t w = 0; w < 2; ++w) {
                Network* n = nets[w];
                ASSERT_TRUE(n->startUpdate(dt, false, pose)) << n->getUpdateFailure();
                const TaskQueue* q = n->getTaskQueue();
                for (uint32_t i = 0; i < q->getNumTasks(); ++i)
                    for (uint32_t k = 0; k < q->getTask(i)->m_numParams; ++k) {
                        const TaskParameter& tp = q->getTask(i)->params()[k];
                        if (tp.m_attribAddress.m_semantic == ATTRIB_SEMANTIC_PLAYBACK_POS_INIT &&
                            tp.m_attribDataHandle.m_attribData) {
                            ++ppiBound[w];
                            vals[w].push_back(
                                static_cast<const AttribDataPlaybackPosInit*>(tp.m_attribDataHandle.m_attribData)
                                    ->m_startValue);
                        }
                    }
                if (w == 0 && n->reusedTaskGraph())
                    ppiReplayed += ppiBound[0];
                Task* external = nullptr;
                ASSERT_EQ(n->update(external), uint32_t(Network::kUpdateFinished)) << n->getUpdateFailure();
            }
            EXPECT_EQ(ppiBound[0], ppiBound[1]) << "frame " << frame;
            std::sort(vals[0].begin(), vals[0].end());
            std::sort(vals[1].begin(), vals[1].end());
            EXPECT_EQ(vals[0], vals[1]) << "frame " << frame;
            mReused += mNet->reusedTaskGraph() ? 1 : 0;
        }
        ASSERT_NO_FATAL_FAILURE(expectSameMotionAndEvents());
        if (HasFailure())
            return;
    }
    EXPECT_GT(filed, 10u);
    EXPECT_GT(dropped, 5u);
    EXPECT_GT(mReused, 100u);
    EXPECT_GT(ppiReplayed, 20u);
    printf("ppiReplayed %u reused %u\n", ppiReplayed, mReused);
}

TEST_F(TaskGraphReuse, ANetworkWithAnUnkeptNodeTypeBuildsEveryFrame)
{
    NodeNetworkBuilder b;
    const uint16_t x = b.controlFloat("x", 0.5f);
    const uint16_t blend = b.blend2SyncEvents("sync", 0, x);
    b.clip("walk", blend, 0, mAssets->rig());
    b.clip("run", blend, 1, mAssets->rig());
    ASSERT_NO_FATAL_FAILURE(instantiate(b));
    for (uint32_t frame = 0; frame < 5; ++frame) {
        step(0.05f);
        EXPECT_FALSE(mNet->reusedTaskGraph()) << "frame " << frame;
    }
}

} // namespace

// A kept run order run by another dispatcher, by one made anew at the same
// address, and again by the network's own at the same table generation.
TEST_F(TaskGraphReuse, AKeptRunFollowsTheDispatcherThatRunsIt)
{
    ASSERT_NO_FATAL_FAILURE(buildTree());
    for (uint32_t frame = 0; frame < 3; ++frame)
        ASSERT_NO_FATAL_FAILURE(stepBoth(0.05f));
    ASSERT_TRUE(mNet->startUpdate(0.05f, false, true));
    ASSERT_TRUE(mNet->runsWorkedOutOrder());
    const TaskQueue* q = mNet->getTaskQueue();
    const uint32_t n = q->runOrderLength();
    const Task* last = q->runOrder()[n - 1].m_task;
    const uint32_t id = last->m_taskid;
    gStoodFor = mDispatcher->getTaskFunctionPointer(last);
    const char* name = mDispatcher->getTaskName(id);
    uint32_t uses = 0;
    for (uint32_t i = 0; i < n; ++i)
        uses += q->runOrder()[i].m_task->m_taskid == id;
    Task* external = nullptr;
    ASSERT_EQ(mNet->update(external), uint32_t(Network::kUpdateFinished));
    ASSERT_TRUE(mFresh->startUpdate(0.05f, false, true));
    ASSERT_EQ(mFresh->update(external), uint32_t(Network::kUpdateFinished));
    struct Restore {
        uint32_t id;
        const char* name;
        ~Restore() { EXPECT_TRUE(DispatcherBasic::registerTask(gStoodFor, name, id, 0)); }
    } restore{id, name};
    ASSERT_TRUE(DispatcherBasic::registerTask(standIn, name, id, 0));
    ASSERT_NO_FATAL_FAILURE(stepBoth(0.05f));
    const auto callsBy = [](const Dispatcher* d) { return uint32_t(std::count(gCallers.begin(), gCallers.end(), d)); };
    const Dispatcher* prev = nullptr;
    for (int k = 0; k < 3; ++k) {
        alignas(64) static unsigned char buf[4096];
        QVP::Memory::Resource res{};
        res.ptr = buf;
        res.format.size = sizeof(buf);
        DispatcherBasic* other = DispatcherBasic::init(res);
        ASSERT_NE(other, nullptr);
        other->setTempMemoryAllocator(mDispatcher->getTempMemoryAllocator());
        other->setPersistentMemoryAllocator(mDispatcher->getPersistentMemoryAllocator());
        printf("other %p (prev %p)\n", (void*)other, (const void*)prev);
        gCallers.clear();
        ASSERT_TRUE(mNet->startUpdate(0.05f, false, true));
        EXPECT_TRUE(mNet->runsWorkedOutOrder());
        EXPECT_EQ(other->execute(mNet->getTaskQueue(), external), uint32_t(Dispatcher::kQueueFinished));
        EXPECT_EQ(callsBy(other), uses);
        EXPECT_EQ(gCallers.size(), uses);
        (void)mNet->freeAllTempData();
        prev = other;
        other->release();
        // and back to the own dispatcher, same generation
        if (k == 0)
            continue;
        gCallers.clear();
        ASSERT_TRUE(mNet->startUpdate(0.05f, false, true));
        EXPECT_TRUE(mNet->runsWorkedOutOrder());
        ASSERT_EQ(mNet->update(external), uint32_t(Network::kUpdateFinished));
        EXPECT_EQ(callsBy(mDispatcher), uses);
        EXPECT_EQ(gCallers.size(), uses);
    }
}

namespace {
// A handle a replay puts back that is not empty in the image. Built-in node
// types never leave one (their definition data is owned by no allocator, so
// listResets skips it); marking the clips' definition attributes as
// allocator-owned puts them on the reset list with their values.
TEST_F(TaskGraphReuse, ANonEmptyResetGivesWhatAFreshBuildGives)
{
    ASSERT_NO_FATAL_FAILURE(buildTree());
    std::vector<AttribData*> marked;
    for (uint16_t clip : mClips)
        for (uint16_t semantic = 0; semantic < ATTRIB_SEMANTIC_MAX; ++semantic) {
            const AttribDataHandle h =
                mNet->getDefinitionAttrib({clip, 0xFFFF, semantic, 0xFFFF, AttribAddress::kValidEveryFrame});
            if (h.m_attribData && !h.m_attribData->m_allocator) {
                h.m_attribData->m_allocator = mNet->getPersistentMemoryAllocator();
                marked.push_back(h.m_attribData);
            }
        }
    // Definition data is the bundle's: it goes back to no allocator however
    // the test ends, so tearing the network down never frees it.
    struct TUnmark {
        std::vector<AttribData*>& marked;
        ~TUnmark()
        {
            for (AttribData* a : marked)
                a->m_allocator = nullptr;
        }
    } unmark{marked};
    ASSERT_FALSE(marked.empty());
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (uint32_t frame = 0; frame < 120 && !HasFailure(); ++frame) {
        if (frame % 40 == 39)
            ASSERT_NO_FATAL_FAILURE(setBoth(-1.0f + 3.0f * unit(rng)));
        const bool pose = unit(rng) > 0.3f;
        ASSERT_NO_FATAL_FAILURE(stepBoth(0.01f + 0.09f * unit(rng), pose));
        ASSERT_NO_FATAL_FAILURE(expectSameOutputs("frame " + std::to_string(frame), pose));
    }
    EXPECT_GT(mInOrder, 60u);
}

// Changes to a replayed queue's task list go to the queue's own array and
// leave the kept graph's list as it was.
TEST_F(TaskGraphReuse, ChangingAReplayedQueueLeavesTheGraphsList)
{
    ASSERT_NO_FATAL_FAILURE(buildTree());
    for (uint32_t frame = 0; frame < 4; ++frame)
        ASSERT_NO_FATAL_FAILURE(stepBoth(0.05f));
    ASSERT_TRUE(mNet->startUpdate(0.05f, false, true)) << mNet->getUpdateFailure();
    ASSERT_TRUE(mNet->reusedTaskGraph());
    TaskQueue* q = mNet->getTaskQueue();
    std::vector<Task*> before;
    for (uint32_t i = 0; i < q->getNumTasks(); ++i)
        before.push_back(q->getTask(i));
    Task** graphList = q->m_tasks;
    q->clearTaskFromTasksArray(before[0]);
    EXPECT_NE(q->m_tasks, graphList) << "cleared in the queue's own array";
    EXPECT_EQ(graphList[0], before[0]) << "the graph's list is untouched";
    EXPECT_EQ(q->getTask(0), nullptr);
    for (uint32_t i = 1; i < before.size(); ++i)
        EXPECT_EQ(q->getTask(i), before[i]);
    Task* extra = q->createNewRootTaskOnQueue(CoreTaskIDs::TaskEmptyTask, 0, 1, false, false);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(q->getNumTasks(), before.size() + 1);
    EXPECT_EQ(q->getTask(uint32_t(before.size())), extra);
    (void)q->releaseTasks();
    EXPECT_EQ(q->getNumTasks(), 0u);
    Task* external = nullptr;
    (void)mNet->update(external);
    // The next replay hands the graph's whole list again.
    ASSERT_TRUE(mNet->startUpdate(0.05f, false, true)) << mNet->getUpdateFailure();
    ASSERT_TRUE(mNet->reusedTaskGraph());
    ASSERT_EQ(q->getNumTasks(), before.size());
    for (uint32_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(q->getTask(i), before[i]) << i;
    EXPECT_EQ(mNet->update(external), uint32_t(Network::kUpdateFinished));
}
} // namespace

} // namespace task_graph_reuse_test
