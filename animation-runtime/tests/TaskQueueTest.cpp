// Task records, the task queue and the dispatcher: linking dependents,
// readiness, the last-in-first-out ready list, every capacity refused
// visibly, execution order, external tasks, temporary transform buffers and
// the attribute store the tasks file into.
#include "KxNetworkFixture.h"
#include "kxAttribDataTransformBuffer.h"
#include "kxReferenceTasks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace task_queue_test {

namespace {

using namespace KX;

// Node ids in the order their tasks ran, filled by produce. It is shared by the whole program run,
// so SetUp empties it before each test. Two tasks on one node leave the same number: a producer on
// node 2 followed by two consumers on node 1 reads {2, 1, 1}.
std::vector<uint32_t> gRan;

// Produces a float (its own task id as value) for every output parameter
// and records that it ran.
uint32_t produce(Dispatcher::TaskParameters* p)
{
    for (uint32_t i = 0; i < p->m_numParameters; ++i) {
        TaskParameter& param = p->m_parameters[i];
        if (!param.isOutput())
            continue;
        // The value is the number of entries in gRan, which is how many tasks have recorded a run
        // so far: 0.0 for the first, 1.0 for the second. All outputs of one task get the same
        // value, because gRan grows only after the loop. The parameter's lifespan picks the
        // allocator.
        AttribDataFloat* f =
            AttribDataFloat::create(p->m_dispatcher->allocatorFor(param.m_lifespan), float(gRan.size()), 0);
        const AttribDataHandle h = AttribDataFloat::handleOf(f);
        p->m_dispatcher->addAttribData(param.m_attribAddress, h, param.m_lifespan);
        // Filing puts the attribute in the store. The parameter needs the handle as well, because
        // tests read the producer's result from there and expect to find the same attribute in the
        // consumers' inputs.
        param.m_attribDataHandle = h;
    }
    // Reads parameter 0 without looking at the count, so a task bound to this function must be
    // created with at least one parameter.
    gRan.push_back(uint32_t(p->m_parameters[0].m_attribAddress.m_owningNodeID));
    return 1;
}

// Binds ids 10, 11 and 12 to produce before each test. Doing it every time also undoes the
// rebinding of 10 and 11 by the transform buffer test. The queue, dispatcher and network, and the
// helpers that fill in parameters, come from the base fixture.
class TaskQueueTest : public kxtest::NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        gRan.clear();
        for (uint32_t id : {10u, 11u, 12u})
            EXPECT_TRUE(DispatcherBasic::registerTask(produce, "produce", id, 0));
    }

    // Writes value into a fresh output for node 1 through createOverwriting,
    // as a task replacing its output does, and checks the entry holds it.
    AttribDataFloat* makeOverwriting(float value)
    {
        TaskParameter out{};
        // The address is the same on every call, so the first call in a test makes the entry and
        // each later one replaces what the entry holds.
        out.m_attribAddress = {1, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, 5};
        out.m_lifespan = 2;
        // createOverwriting supplies the memory and this callback builds the attribute in it, with
        // a reference count of 0. The same callback therefore serves for new memory and for memory
        // taken over from an earlier value.
        const auto place = [](QVP::Memory::Resource& r) -> AttribData* { return AttribDataFloat::place(r, 0); };
        auto* a = static_cast<AttribDataFloat*>(mDispatcher->createOverwriting(
            out, AttribDataFloat::sm_type, AttribDataFloat::getMemoryRequirements(), place));
        EXPECT_NE(a, nullptr);
        if (!a)
            return nullptr;
        // Reused memory still held an earlier value such as 1.0, so reading 0.0 here shows that
        // the callback really built the attribute anew.
        EXPECT_EQ(a->m_value, 0.0f) << "written fresh";
        a->m_value = value;
        EXPECT_EQ(mDispatcher->getAttribData(out.m_attribAddress)->m_attribDataHandle.m_attribData, a);
        return a;
    }
};

TEST(TaskRecords, SizesFollowFromThePointerWidth)
{
    // A task is one block: the record, its parameters, then one inline dependent. Only dependents
    // after the first need a separate chunk.
    EXPECT_EQ(Task::getMemoryRequirements(3).size, sizeof(Task) + 3 * sizeof(TaskParameter) + sizeof(TaskDependent));
    EXPECT_EQ(Task::getMemoryRequirements(3).alignment, 128u);
    EXPECT_EQ(DependentChunk::kNumPairs, 15u);
    EXPECT_LE(sizeof(DependentChunk), 256u);
    EXPECT_EQ(sizeof(TaskParameter) % alignof(TaskParameter), 0u);
    EXPECT_EQ(TaskQueue::getMemoryRequirements().alignment, 128u);
    Dependencies d;
    TaskParameter p{};
    // The same parameter is added 32 times and accepted each time: add counts entries and does not
    // look for duplicates.
    for (uint32_t i = 0; i < Dependencies::kCapacity; ++i)
        ASSERT_TRUE(d.add(&p));
    EXPECT_FALSE(d.add(&p)) << "the 33rd dependency is refused, not dropped";
    // The refused add must leave the count at 32, or a loop over the dependencies would run past
    // the array.
    EXPECT_EQ(d.m_count, 32u);
}

TEST(TaskRecords, ReadyRingIsLastInFirstOutAndRefusesWhenFull)
{
    alignas(16) static uint8_t block[4096];
    // The ring lives inside this block, so the block must hold its header and 200 task pointers,
    // which take 1600 bytes where a pointer has eight.
    QVP::Memory::Resource r{block, {sizeof(block), 16}};
    auto* ring = QVP::RingBuffer<Task>::init(r, TaskQueue::kReadyCapacity);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->pop(), nullptr);
    EXPECT_TRUE(ring->empty());
    // 200 tasks to fill the ring and one more to be refused. The ring stores addresses only, so
    // the vector gets its full size at once and never moves its elements.
    std::vector<Task> tasks(201);
    for (uint32_t i = 0; i < 200; ++i)
        ASSERT_TRUE(ring->push(&tasks[i]));
    EXPECT_FALSE(ring->push(&tasks[200]));
    // Counts 199 down to 0. The test comes before the decrement, so the unsigned index stops at
    // zero without wrapping inside the loop.
    for (uint32_t i = 200; i-- > 0;)
        ASSERT_EQ(ring->pop(), &tasks[i]);
    EXPECT_EQ(ring->pop(), nullptr);
    // Interleaved: the most recent push always comes out first.
    ASSERT_TRUE(ring->push(&tasks[0]));
    ASSERT_TRUE(ring->push(&tasks[1]));
    EXPECT_EQ(ring->pop(), &tasks[1]);
    // Task 2 takes the place that task 1 just left, while task 0 waits underneath. The pops
    // therefore give 1, 2, 0.
    ASSERT_TRUE(ring->push(&tasks[2]));
    EXPECT_EQ(ring->pop(), &tasks[2]);
    EXPECT_EQ(ring->pop(), &tasks[0]);
}

TEST_F(TaskQueueTest, ASharedProducerIsQueuedOnceAndCountsEveryConsumer)
{
    Task* consumerA = mQueue->createNewRootTaskOnQueue(10, 1, 2, false, false);
    Task* consumerB = mQueue->createNewRootTaskOnQueue(11, 1, 2, false, false);
    ASSERT_NE(consumerA, nullptr);
    ASSERT_NE(consumerB, nullptr);
    // A null result has two meanings. With failure() also null, the task is already queued on that
    // node, which is a normal answer; with failure() set, a limit was hit or the request was
    // invalid. Callers have to check both.
    EXPECT_EQ(mQueue->createNewRootTaskOnQueue(10, 1, 2, false, false), nullptr) << "one task id per node";
    EXPECT_EQ(mQueue->failure(), nullptr);
    output(consumerA->params()[0], 1, ATTRIB_SEMANTIC_CP_FLOAT, 0);
    input(consumerA->params()[1], 2, ATTRIB_SEMANTIC_TIME_POS);
    output(consumerB->params()[0], 1, ATTRIB_SEMANTIC_CP_UINT, 0);
    input(consumerB->params()[1], 2, ATTRIB_SEMANTIC_TIME_POS);

    // Creating the producer with a consumer and one of its inputs also links them: that input now
    // waits for this task.
    Task* producer = mQueue->createNewTaskOnQueue(12, 2, 1, consumerA, &consumerA->params()[1], false, false);
    ASSERT_NE(producer, nullptr);
    output(producer->params()[0], 2, ATTRIB_SEMANTIC_TIME_POS, 0);
    // The task already exists on node 2, so no second one is made, yet consumerB's input is still
    // linked to it. This is why null must not be read as "nothing happened": the counts below rise
    // to two.
    EXPECT_EQ(mQueue->createNewTaskOnQueue(12, 2, 1, consumerB, &consumerB->params()[1], false, false), nullptr);
    EXPECT_EQ(mQueue->failure(), nullptr);
    EXPECT_EQ(producer->m_numDependents, 2u);
    EXPECT_EQ(producer->params()[0].m_numConsumers, 2);
    EXPECT_EQ(mQueue->getNumTasks(), 3u);

    // Collects the tasks that wait for nothing, here just the producer. It has to run after all
    // links are made and before execute, which takes its work from that list.
    ASSERT_TRUE(mQueue->initReadyTasks());
    EXPECT_FALSE(consumerA->isReady());
    Task* external = nullptr;
    EXPECT_EQ(mDispatcher->execute(mQueue, external), uint32_t(Dispatcher::kQueueFinished));
    // Node 2 has to come first, since both consumers wait for it. The consumers share node 1, so
    // this check does not tell which of them ran first.
    EXPECT_EQ(gRan, (std::vector<uint32_t>{2, 1, 1}));
    // Both inputs hold the very same attribute, so the producer's result is shared rather than
    // copied for each consumer.
    EXPECT_EQ(consumerA->params()[1].m_attribDataHandle.m_attribData,
              consumerB->params()[1].m_attribDataHandle.m_attribData);
    EXPECT_NE(consumerA->params()[1].m_attribDataHandle.m_attribData, nullptr);
    EXPECT_EQ(mQueue->getNumTasks(), 0u) << "a drained queue releases its tasks";
    EXPECT_EQ(mDispatcher->getNumTasksExecuted(), 3u);
}

// A node that is asked for a task in a frame in which it was never
// connected must not find the previous frame's task, whose memory the
// temporary allocator has handed out again.
TEST_F(TaskQueueTest, ANodeQueuedInALaterFrameStartsWithNoTasksOfTheFrameBefore)
{
    Task* first = mQueue->createNewRootTaskOnQueue(10, 3, 1, false, false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mQueue->createNewRootTaskOnQueue(10, 3, 1, false, false), nullptr) << "the same frame: once";
    (void)mQueue->releaseTasks();
    // The tasks were released first because this reset hands their memory out again. A queue that
    // still held them would point into reused memory.
    mNet->getTempMemoryAllocator()->reset();
    // Node 3's bin is deliberately not cleared by hand. The new frame number alone must make its
    // old task list count as out of date.
    ++mNet->m_currentFrameNo;
    Task* consumer = mQueue->createNewRootTaskOnQueue(11, 1, 1, false, false);
    ASSERT_NE(consumer, nullptr);
    input(consumer->params()[0], 3, ATTRIB_SEMANTIC_TIME_POS, mNet->getCurrentFrameNo());
    Task* again = mQueue->createNewTaskOnQueue(10, 3, 1, consumer, &consumer->params()[0], false, false);
    EXPECT_NE(again, nullptr) << "a new frame queues the task anew";
    EXPECT_EQ(mQueue->failure(), nullptr);
    // One, not two: the count starts over in the new frame instead of adding to the old one.
    EXPECT_EQ(mNet->getNodeBin(3)->m_numQueuedTasks, 1u);
    (void)mQueue->releaseTasks();
}

TEST_F(TaskQueueTest, TheSeventeenthDependentGoesToTheSecondChunk)
{
    Task* producer = mQueue->createNewRootTaskOnQueue(12, 2, 1, false, false);
    ASSERT_NE(producer, nullptr);
    output(producer->params()[0], 2, ATTRIB_SEMANTIC_TIME_POS, 0);
    // Seventeen is the smallest number that needs a second chunk: one inline slot, 15 pairs in the
    // first chunk, and one left over. The vector is sized up front because the producer keeps
    // pointers to its elements.
    std::vector<TaskParameter> waiting(17);
    for (auto& w : waiting)
        input(w, 2, ATTRIB_SEMANTIC_TIME_POS);
    // No task is given for these dependents. The queue is never run in this test, so just the
    // place where each link is stored matters.
    for (uint32_t i = 0; i < 17; ++i)
        ASSERT_TRUE(producer->addDependent(nullptr, &waiting[i]));
    EXPECT_EQ(producer->m_numDependents, 17u);
    EXPECT_EQ(producer->m_numDependentChunks, 2u);
    const DependentChunk* first = producer->m_firstDependentChunk;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(producer->getDependent(0)->m_param, &waiting[0]) << "inline slot";
    // Index 0 is the inline slot, and index i from 1 to 15 is pair i - 1 of the first chunk. Index
    // 16 is then pair 0 of the second chunk.
    EXPECT_EQ(producer->getDependent(1), &first->m_pairs[0]);
    EXPECT_EQ(producer->getDependent(15), &first->m_pairs[14]);
    ASSERT_NE(first->m_next, nullptr);
    EXPECT_EQ(producer->getDependent(16), &first->m_next->m_pairs[0]);
    EXPECT_EQ(producer->getDependent(16)->m_param, &waiting[16]);
    // An index equal to the number of dependents gives null, so a caller can walk the links until
    // it gets null.
    EXPECT_EQ(producer->getDependent(17), nullptr);
}

TEST_F(TaskQueueTest, ReadyTasksRunMostRecentFirst)
{
    Task* a = mQueue->createNewRootTaskOnQueue(10, 1, 1, false, false);
    Task* b = mQueue->createNewRootTaskOnQueue(11, 1, 1, false, false);
    output(a->params()[0], 1, ATTRIB_SEMANTIC_CP_FLOAT, 0);
    output(b->params()[0], 1, ATTRIB_SEMANTIC_CP_UINT, 0);
    ASSERT_TRUE(mQueue->initReadyTasks());
    // Getting a task also removes it from the ready list, so the second call gives a and the third
    // finds nothing.
    EXPECT_EQ(mQueue->getExecutableTask(), b);
    EXPECT_EQ(mQueue->getExecutableTask(), a);
    EXPECT_EQ(mQueue->getExecutableTask(), nullptr);
}

// Random task graphs, some inputs met before the queue runs and some
// producers with more dependents than the inline slot and a chunk hold:
// every task runs once, never before a scan of its parameters finds it
// ready, and after every producer it waits for.
std::vector<const TaskParameter*> gRanParams;
// Files no output, so the inputs of later tasks keep empty handles: these graphs test order, not
// data. A task is recorded by the address of its parameter array, because eight tasks share each
// node and the node id would not tell them apart.
uint32_t runWhenReady(Dispatcher::TaskParameters* p)
{
    for (uint32_t i = 0; i < p->m_numParameters; ++i)
        EXPECT_FALSE(p->m_parameters[i].blocks()) << "ran with an input still waiting";
    gRanParams.push_back(p->m_parameters);
    return 1;
}

TEST_F(TaskQueueTest, RandomGraphsRunEachTaskOnceAfterItsProducers)
{
    // Eight tasks on each of four nodes make 32, with ids 200 to 231. That fills every bin exactly
    // and stays below 256, the first id that registerTask refuses.
    constexpr uint32_t kTasks = 4 * NodeBin::kMaxQueuedTasks, kBaseId = 200;
    for (uint32_t i = 0; i < kTasks; ++i)
        ASSERT_TRUE(DispatcherBasic::registerTask(runWhenReady, "runWhenReady", kBaseId + i, 0));
    // The fixed seed makes every run build the same graphs, so the round number in a failure
    // message is enough to find the case again.
    std::mt19937 rng(7);
    for (int round = 0; round < 40; ++round) {
        gRanParams.clear();
        for (uint16_t n = 0; n < 4; ++n)
            mNet->getNodeBin(n)->m_numQueuedTasks = 0;
        // Reusing the memory is allowed here because the round before ran its queue until it
        // finished, which released its tasks.
        mNet->getTempMemoryAllocator()->reset();
        // Task i may wait on any earlier task; its parameter 0 is its output.
        std::vector<Task*> tasks;
        std::vector<std::vector<uint32_t>> producers(kTasks);
        for (uint32_t i = 0; i < kTasks; ++i) {
            // Task 0 has no earlier task to wait for, so it gets no inputs; the others get 0 to 4.
            // Links only lead back to earlier tasks, so a graph can't contain a cycle that would
            // never become ready.
            const uint32_t inputs = i == 0 ? 0 : rng() % 5;
            Task* t = mQueue->createNewRootTaskOnQueue(kBaseId + i, uint16_t(i % 4), 1 + inputs, false, false);
            ASSERT_NE(t, nullptr);
            output(t->params()[0], uint16_t(i % 4), ATTRIB_SEMANTIC_CP_FLOAT, 0);
            for (uint32_t k = 1; k <= inputs; ++k) {
                TaskParameter& in = t->params()[k];
                // The address names node 0 whichever producer is drawn. The wait itself is set up
                // by addDependent below.
                input(in, 0, ATTRIB_SEMANTIC_CP_FLOAT);
                // Mostly the first few tasks, so some gather many dependents.
                const uint32_t from = rng() % 3 == 0 ? rng() % i : rng() % std::min(i, 3u);
                if (rng() % 4 == 0) {
                    // About a quarter of the inputs count as already met. They are neither linked
                    // nor listed in producers, so they must not hold the task back.
                    in.m_taskParamFlags |= TaskParameter::kDependencyMet;
                    continue;
                }
                ASSERT_TRUE(tasks[from]->addDependent(t, &in));
                // The same producer may be drawn twice for one task. Each input then has its own
                // link, and the task is ready only when both are met.
                producers[i].push_back(from);
            }
            tasks.push_back(t);
        }
        ASSERT_TRUE(mQueue->initReadyTasks());
        Task* external = nullptr;
        ASSERT_EQ(mDispatcher->execute(mQueue, external), uint32_t(Dispatcher::kQueueFinished));
        ASSERT_EQ(mQueue->failure(), nullptr);
        ASSERT_EQ(gRanParams.size(), size_t(kTasks)) << "round " << round;
        // kTasks means "has not run", as real positions go from 0 to 31. It exposes a second run
        // below, and a producer that never ran fails the order check, since 32 is not less than
        // any position.
        std::vector<size_t> at(kTasks, kTasks);
        for (size_t k = 0; k < gRanParams.size(); ++k)
            for (uint32_t i = 0; i < kTasks; ++i)
                if (tasks[i]->params() == gRanParams[k]) {
                    EXPECT_EQ(at[i], size_t(kTasks)) << "task " << i << " ran twice";
                    at[i] = k;
                }
        for (uint32_t i = 0; i < kTasks; ++i)
            for (uint32_t from : producers[i])
                EXPECT_LT(at[from], at[i]) << "round " << round << ": task " << i << " before its producer " << from;
    }
}

TEST_F(TaskQueueTest, EveryCapacityIsRefusedVisibly)
{
    // Eight tasks per node and update.
    for (uint32_t id = 0; id < NodeBin::kMaxQueuedTasks; ++id)
        ASSERT_NE(mQueue->createNewRootTaskOnQueue(id, 3, 0, false, false), nullptr);
    // Node 3 now holds ids 0 to 7, so id 8 is the ninth task. Unlike a repeated id, this refusal
    // sets a failure.
    EXPECT_EQ(mQueue->createNewRootTaskOnQueue(8, 3, 0, false, false), nullptr);
    ASSERT_NE(mQueue->failure(), nullptr);
    EXPECT_NE(std::string(mQueue->failure()).find("(8)"), std::string::npos);
    // The failure is kept until it is cleared. Without this the next check would pass on the old
    // message.
    mQueue->clearFailure();

    // A node past the definition.
    EXPECT_EQ(mQueue->createNewRootTaskOnQueue(1, 9, 0, false, false), nullptr);
    EXPECT_NE(mQueue->failure(), nullptr);
    mQueue->clearFailure();

    // A thousand tasks per queue (the bins are reset between the batches as
    // an update would, to stay within eight per node).
    for (uint32_t i = 8; i < TaskQueue::kMaxTasks; ++i) {
        if (i % 8 == 0)
            for (uint16_t n = 0; n < 4; ++n)
                mNet->getNodeBin(n)->m_numQueuedTasks = 0;
        // The node changes every eight tasks: ids 8 to 15 go to node 1, 16 to 23 to node 2.
        ASSERT_NE(mQueue->createNewRootTaskOnQueue(i, uint16_t(i / 8 % 4), 0, false, false), nullptr) << i;
    }
    // The last batch, 992 to 999, filled node 0, since 124 % 4 is 0. Emptying that bin makes sure
    // the next refusal comes from the queue's limit and not from the node's.
    mNet->getNodeBin(0)->m_numQueuedTasks = 0;
    EXPECT_EQ(mQueue->createNewRootTaskOnQueue(5000, 0, 0, false, false), nullptr);
    ASSERT_NE(mQueue->failure(), nullptr);
    EXPECT_NE(std::string(mQueue->failure()).find("1000"), std::string::npos);
    mQueue->clearFailure();

    // All of them ready at once overflow the 200-slot ready list.
    EXPECT_FALSE(mQueue->initReadyTasks());
    EXPECT_NE(std::string(mQueue->failure()).find("200"), std::string::npos);
    mQueue->releaseTasks();
}

TEST_F(TaskQueueTest, AnExternalTaskStopsExecutionUntilCalledAgain)
{
    Task* a = mQueue->createNewRootTaskOnQueue(10, 1, 1, false, false);
    // The fourth argument marks the task as external: the dispatcher hands it to the caller
    // instead of running it.
    Task* ext = mQueue->createNewRootTaskOnQueue(CoreTaskIDs::TaskNetworkUpdateRoot, 2, 1, true, false);
    output(a->params()[0], 1, ATTRIB_SEMANTIC_CP_FLOAT, 0);
    output(ext->params()[0], 2, ATTRIB_SEMANTIC_ROOT_UPDATED, 0);
    ASSERT_TRUE(mQueue->initReadyTasks());
    Task* got = nullptr;
    EXPECT_EQ(mDispatcher->execute(mQueue, got), uint32_t(Dispatcher::kExternalTask));
    // The external task was created last, so it comes off the ready list first and a has not run
    // yet.
    EXPECT_EQ(got, ext);
    EXPECT_TRUE(gRan.empty()) << "stopped before running anything else";
    // The caller takes over the step that the dispatcher does after running a task itself: telling
    // the dependents. Only then is execute called again to go on with the rest.
    EXPECT_TRUE(mQueue->updateDependentTasks(got));
    EXPECT_EQ(mDispatcher->execute(mQueue, got), uint32_t(Dispatcher::kQueueFinished));
    EXPECT_EQ(gRan, (std::vector<uint32_t>{1}));
}

TEST_F(TaskQueueTest, ATaskWithoutAFunctionIsNotRunAndTheFailureIsKept)
{
    Task* t = mQueue->createNewRootTaskOnQueue(48, 1, 1, false, false); // an unused core id
    output(t->params()[0], 1, ATTRIB_SEMANTIC_CP_FLOAT, 0);
    ASSERT_TRUE(mQueue->initReadyTasks());
    Task* got = nullptr;
    // The result is still kQueueFinished although the task could not be run. Only failure() tells
    // the difference, so the result alone does not show success.
    EXPECT_EQ(mDispatcher->execute(mQueue, got), uint32_t(Dispatcher::kQueueFinished));
    ASSERT_NE(mQueue->failure(), nullptr);
    EXPECT_EQ(mQueue->getNumTasks(), 0u);
}

TEST_F(TaskQueueTest, ATemporaryTransformBufferIsFreedAfterItsLastConsumer)
{
    Task* c1 = mQueue->createNewRootTaskOnQueue(10, 1, 2, false, false);
    Task* c2 = mQueue->createNewRootTaskOnQueue(11, 1, 2, false, false);
    output(c1->params()[0], 1, ATTRIB_SEMANTIC_CP_FLOAT, 0);
    input(c1->params()[1], 2, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    output(c2->params()[0], 1, ATTRIB_SEMANTIC_CP_UINT, 0);
    input(c2->params()[1], 2, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    Task* p = mQueue->createNewTaskOnQueue(12, 2, 1, c1, &c1->params()[1], false, false);
    output(p->params()[0], 2, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 0);
    // Null because the producer is already queued; the call is made for its link, which gives the
    // buffer its second consumer.
    ASSERT_EQ(mQueue->createNewTaskOnQueue(12, 2, 1, c2, &c2->params()[1], false, false), nullptr);
    ASSERT_TRUE(mQueue->initReadyTasks());

    // Static, so that the lambda can use them without capturing: only a lambda with no captures
    // converts to the plain function pointer that registerTask takes.
    static std::vector<uint32_t> sCounts;
    static TaskParameter* sFromProducer;
    sCounts.clear();
    sFromProducer = &p->params()[0];
    auto consume = [](Dispatcher::TaskParameters* prm) -> uint32_t {
        // Read before produce runs, so it is the count at the moment this consumer starts, before
        // its own reference is given back.
        sCounts.push_back(sFromProducer->m_attribDataHandle.m_attribData->m_refCount);
        return produce(prm);
    };
    // The tasks were created before this rebinding and still run the new function, because it is
    // looked up by task id at the time of execution.
    EXPECT_TRUE(DispatcherBasic::registerTask(consume, "consume", 10, 0));
    EXPECT_TRUE(DispatcherBasic::registerTask(consume, "consume", 11, 0));
    Task* external = nullptr;
    EXPECT_EQ(mDispatcher->execute(mQueue, external), uint32_t(Dispatcher::kQueueFinished));
    EXPECT_EQ(gRan, (std::vector<uint32_t>{2, 1, 1}));
    // Filed with lifespan 0 (1), raised by its two consumers (3), one given
    // back by the first consumer (2); the second frees it.
    EXPECT_EQ(sCounts, (std::vector<uint32_t>{3, 2}));
    // The ready list is last in, first out: c2 became ready last, ran first.
    EXPECT_NE(c2->params()[1].m_attribDataHandle.m_attribData, nullptr) << "not freed after the first consumer";
    EXPECT_EQ(c1->params()[1].m_attribDataHandle.m_attribData, nullptr) << "freed after the last";
}

TEST_F(TaskQueueTest, StoreFilingFollowsLifespanAndAllocator)
{
    QVP::MemoryAllocator* persistent = mNet->getPersistentMemoryAllocator();
    AttribDataFloat* p = AttribDataFloat::create(persistent, 1.0f, 0);
    const AttribAddress addr{1, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, 5};
    // False means that no entry was made, so the caller still owns the attribute. That is why p
    // can be filed again below.
    EXPECT_FALSE(mDispatcher->addAttribData(addr, AttribDataFloat::handleOf(p), 0));
    EXPECT_EQ(p->m_refCount, 0) << "lifespan 0 of a persistent attribute: nothing filed, count unchanged";
    EXPECT_EQ(mDispatcher->getAttribData(addr), nullptr);

    // With no entry at this address yet, overwriting adds one and takes a reference for it.
    EXPECT_TRUE(mDispatcher->overwriteAttribData(addr, AttribDataFloat::handleOf(p), 2));
    EXPECT_EQ(p->m_refCount, 1);
    AttribAddress other = addr;
    other.m_validFrame = 6;
    EXPECT_EQ(mDispatcher->getAttribData(other), nullptr);
    other.m_validFrame = AttribAddress::kAnyValidFrame;
    EXPECT_NE(mDispatcher->getAttribData(other), nullptr) << "0xFFFFFFFD finds any frame";

    AttribDataFloat* q = AttribDataFloat::create(persistent, 2.0f, 0);
    const AttribAddress uAddr{1, 0xFFFF, ATTRIB_SEMANTIC_CP_UINT, 0xFFFF, 5};
    EXPECT_FALSE(mDispatcher->overwriteAttribData(uAddr, AttribDataFloat::handleOf(q), 0));
    EXPECT_EQ(q->m_refCount, 1) << "overwrite with lifespan 0 and no entry takes a reference anyway";
    // Never filed, so no entry will free it; the test has to do so despite the count of 1.
    persistent->memFree(q);

    // Replacing: the old attribute at its last reference waits on the orphan
    // list until the update's end.
    AttribDataFloat* r = AttribDataFloat::create(persistent, 3.0f, 0);
    other.m_validFrame = 9;
    // The entry was filed for frame 5 and is replaced through an address of frame 9. Overwriting
    // does not need the frames to match, and afterwards the entry answers to frame 9.
    EXPECT_TRUE(mDispatcher->overwriteAttribData(other, AttribDataFloat::handleOf(r), 2));
    EXPECT_EQ(mNet->getNumOrphanedAttribs(), 1u);
    EXPECT_EQ(mDispatcher->getAttribData(other)->m_attribDataHandle.m_attribData, r);
    mNet->freeAllTempData();

    AttribDataFloat* e = AttribDataFloat::create(persistent, 4.0f, 0);
    const AttribAddress every{2, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, AttribAddress::kValidEveryFrame};
    ASSERT_TRUE(mDispatcher->addAttribData(every, AttribDataFloat::handleOf(e), NodeBinEntry::kNeverExpires));
    AttribAddress anyFrame = every;
    anyFrame.m_validFrame = 1234;
    EXPECT_NE(mDispatcher->getAttribData(anyFrame), nullptr) << "an entry valid every frame matches any frame";
}

// Tasks file their outputs through fileOutput, which answers lifespan 0 in
// place of the dispatcher's addAttribData: both must answer alike and leave
// the same reference counts and entries, for every kind of attribute.
TEST_F(TaskQueueTest, FilingAnOutputAnswersAsAddAttribData)
{
    QVP::MemoryAllocator* temp = mDispatcher->getTempMemoryAllocator();
    QVP::MemoryAllocator* persistent = mNet->getPersistentMemoryAllocator();
    struct Case {
        const char* what;
        QVP::MemoryAllocator* allocator; // null: laid out in memory no allocator owns
        bool null;                       // an empty handle
        uint16_t refCount;
        uint16_t lifespan;
    };
    // The rows cover both allocators, memory without an owner and empty handles. Most have
    // lifespan 0, the case fileOutput answers itself; the lifespan 2 rows check that it otherwise
    // does the same as addAttribData.
    const Case cases[] = {
        {"temporary, lifespan 0", temp, false, 0, 0},        {"temporary, held already", temp, false, 3, 0},
        {"persistent, lifespan 0", persistent, false, 0, 0}, {"no allocator, lifespan 0", nullptr, false, 1, 0},
        {"empty handle, lifespan 0", nullptr, true, 0, 0},   {"persistent, lifespan 2", persistent, false, 0, 2},
        {"empty handle, lifespan 2", nullptr, true, 0, 2},
    };
    uint32_t frame = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One block for each way, alive for a single case. It is used only with lifespan 0, as an
        // entry made from it would outlive the memory.
        alignas(16) uint8_t bytes[2][64] = {};
        AttribDataFloat* made[2] = {};
        bool answers[2] = {};
        const NodeBinEntry* entries[2] = {};
        for (int way = 0; way < 2; ++way) {
            AttribDataFloat* a = nullptr;
            if (!c.null) {
                if (c.allocator) {
                    a = AttribDataFloat::create(c.allocator, 1.0f, c.refCount);
                } else {
                    QVP::Memory::Resource r{bytes[way], QVP::Memory::Format(sizeof(bytes[way]), 16)};
                    a = AttribDataFloat::init(r, 1.0f, c.refCount);
                }
                ASSERT_NE(a, nullptr);
            }
            // For an empty handle the attribute is null but the size is still filled in, so the
            // pointer alone marks the handle as empty.
            const AttribDataHandle h{a, AttribDataFloat::getMemoryRequirements()};
            // Each way files under a node of its own and each case at a frame
            // of its own, so the entries compare.
            const AttribAddress addr{uint16_t(1 + way), 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, frame};
            answers[way] = way == 0 ? mDispatcher->addAttribData(addr, h, c.lifespan)
                                    : mDispatcher->fileOutput(addr, h, c.lifespan);
            made[way] = a;
            entries[way] = mDispatcher->getAttribData(addr);
        }
        EXPECT_EQ(answers[0], answers[1]);
        EXPECT_EQ(entries[0] != nullptr, entries[1] != nullptr);
        if (!c.null)
            EXPECT_EQ(made[0]->m_refCount, made[1]->m_refCount);
        // A persistent attribute that got no entry still belongs to the test and is freed here.
        // One that was filed belongs to its entry, and freeing it here would free it twice.
        for (int way = 0; way < 2; ++way)
            if (c.allocator == persistent && !entries[way])
                persistent->memFree(made[way]);
        // A new frame for each case, so the lookup can't find an entry left on the same node by an
        // earlier one.
        ++frame;
    }
    mNet->freeAllTempData();
}

TEST_F(TaskQueueTest, AReplacedOutputIsWrittenIntoMemoryOnlyOnceAnUpdateHasEnded)
{
    // A task's output replaced twice in one update: the first replacement's
    // old value may still be read by a task of that update, so it must not
    // be reused before the update ends.
    (void)makeOverwriting(1.0f);
    mNet->freeAllTempData();
    // The value 1.0 is replaced here and becomes the entry's spare. It was retired in this very
    // update, so the next call may not build in it, and 2.0 has to go to the orphan list instead.
    AttribDataFloat* second = makeOverwriting(2.0f);
    (void)makeOverwriting(3.0f);
    EXPECT_EQ(second->m_value, 2.0f) << "replaced in this update, still readable";
    EXPECT_EQ(mNet->getNumSparesTaken(), 0u) << "the first update's value was replaced in this update";
    EXPECT_EQ(mNet->getNumOrphanedAttribs(), 1u) << "the spare is of this update: the second value is an orphan";
    // Ends the update: from here on, the spare may be written over and the orphan is freed.
    mNet->freeAllTempData();
    // Each pass is an update of its own with a single replacement. The spare retired in an earlier
    // update is taken for the new value, and the value just replaced becomes the next spare.
    for (float v : {4.0f, 5.0f, 6.0f}) {
        (void)makeOverwriting(v);
        mNet->freeAllTempData();
    }
    EXPECT_EQ(mNet->getNumSparesTaken(), 3u) << "one for each later update's replacement";

    // Off, nothing is kept or taken: each replaced attribute waits on the
    // orphan list.
    mNet->setSpareReuse(false);
    (void)makeOverwriting(7.0f);
    (void)makeOverwriting(8.0f);
    EXPECT_EQ(mNet->getNumSparesTaken(), 3u);
    // The two orphans are 6.0, replaced by 7.0, and 7.0, replaced by 8.0.
    EXPECT_EQ(mNet->getNumOrphanedAttribs(), 2u);
    mNet->freeAllTempData();
}

TEST_F(TaskQueueTest, AFullOrphanListKeepsTheReplacedAttributeAndFailsVisibly)
{
    QVP::MemoryAllocator* persistent = mNet->getPersistentMemoryAllocator();
    const AttribAddress addr{1, 0xFFFF, ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, 5};
    AttribDataFloat* old = AttribDataFloat::create(persistent, 1.0f, 0);
    ASSERT_TRUE(mDispatcher->overwriteAttribData(addr, AttribDataFloat::handleOf(old), 2));

    // 1024 attributes dropped earlier in the update fill the list.
    std::vector<AttribDataFloat> dropped(Network::kMaxOrphanedAttribs);
    for (AttribDataFloat& d : dropped) {
        // These attributes are elements of the vector. With no allocator set, emptying the list
        // has nowhere to return their memory to.
        d.m_allocator = nullptr;
        ASSERT_TRUE(mNet->addToOrphanList(&d));
    }
    AttribDataFloat* extra = &dropped[0];
    EXPECT_FALSE(mNet->addToOrphanList(extra)) << "the 1025th";

    AttribDataFloat* replacement = AttribDataFloat::create(persistent, 2.0f, 0);
    // The old attribute can't be parked on the full list, so the replacement is refused as a
    // whole: the entry keeps the old value, and the new one still belongs to the caller.
    EXPECT_FALSE(mDispatcher->overwriteAttribData(addr, AttribDataFloat::handleOf(replacement), 2));
    ASSERT_NE(mQueue->failure(), nullptr);
    EXPECT_NE(std::string(mQueue->failure()).find("(1024)"), std::string::npos);
    EXPECT_EQ(old->m_refCount, 1) << "not freed under a task that may still read it";
    EXPECT_EQ(mDispatcher->getAttribData(addr)->m_attribDataHandle.m_attribData, old);
    mQueue->clearFailure();
    // Has to come before the test ends, because the orphan list holds pointers into the local
    // vector.
    mNet->freeAllTempData();
    persistent->memFree(replacement);
}

TEST_F(TaskQueueTest, ASpareRetiredThisUpdateOutlivesItsEntryWhenTheOrphanListIsFull)
{
    AttribDataFloat* first = makeOverwriting(1.0f);
    ASSERT_NE(first, nullptr);
    mNet->freeAllTempData();
    // Replaced in this update, the first value becomes the entry's spare
    // while a task of the update may still hold it.
    ASSERT_NE(makeOverwriting(2.0f), nullptr);

    // Fills the orphan list completely, so the removal below can't use it for the spare.
    std::vector<AttribDataFloat> dropped(Network::kMaxOrphanedAttribs);
    for (AttribDataFloat& d : dropped) {
        d.m_allocator = nullptr;
        ASSERT_TRUE(mNet->addToOrphanList(&d));
    }
    mNet->deleteAllNodeAttribData(1);
    // Attributes made after the removal must not take its memory.
    QVP::MemoryAllocator* persistent = mNet->getPersistentMemoryAllocator();
    std::vector<AttribDataFloat*> later;
    // If the removal had freed the first value's memory, one of these attributes of the same size
    // would likely land in it and the check below would read 3.0.
    for (int i = 0; i < 8; ++i)
        later.push_back(AttribDataFloat::create(persistent, 3.0f, 0));
    EXPECT_EQ(first->m_value, 1.0f) << "still readable until the update ends";
    for (AttribDataFloat* a : later)
        persistent->memFree(a);
    EXPECT_EQ(mQueue->failure(), nullptr) << "kept without failing the update";
    // Freed with the orphans; the leak check sees it otherwise.
    mNet->freeAllTempData();
}

TEST_F(TaskQueueTest, CoreTaskTableAndReferenceTaskSharing)
{
    struct Row {
        uint32_t id;
        const char* name;
        uint32_t group;
    };
    // A sample of the table. Ids without a name are included on purpose: they must give a null
    // name and group 0.
    const Row rows[] = {{0, "TaskAnimSyncEventsUpdateTimePos", 0},
                        {3, "TaskSampleTransformsFromAnimSourceZNA", 2},
                        {9, "TaskUpdateDeltaTrajectoryFromTrajectorySourceZNC", 4},
                        {31, "TaskBlend2DurationEventTrackSets", 5},
                        {43, "TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttSlerpPos", 11},
                        {48, nullptr, 0},
                        {49, "TaskScaleUpdateSyncEventTrack", 0},
                        {66, "TaskClosestAnimTrajectoryDelta", 6},
                        {67, nullptr, 0},
                        {68, nullptr, 0},
                        {79, "TaskPhysicsGrouperGetOutputMaskOverride", 15},
                        {85, "TaskEmptyTask", 0},
                        {94, "TaskFeatherBlendToPhysicsTransformBuffs", 12}};
    for (const Row& r : rows) {
        if (r.name) {
            EXPECT_STREQ(CoreTaskIDs::getCoreTaskName(r.id), r.name) << r.id;
            EXPECT_STREQ(mDispatcher->getTaskName(r.id), r.name) << r.id;
        } else {
            EXPECT_EQ(CoreTaskIDs::getCoreTaskName(r.id), nullptr) << r.id;
        }
        EXPECT_EQ(CoreTaskIDs::getCoreTaskGroup(r.id), r.group) << r.id;
    }
    struct Ref {
        uint32_t semantic;
        uint32_t id;
        bool hasFn;
    };
    // The usual id is 95 plus the semantic, as in 6 to 101 and 64 to 159. Some semantics share
    // another one's task: 3 and 4 use 97 like 2, and 14, 15 and 30 use 100 like 5. Ids 104 and 159
    // are expected to have no function.
    const Ref refs[] = {{0, 95, true},   {1, 96, true},   {2, 97, true},   {3, 97, true},   {4, 97, true},
                        {5, 100, true},  {6, 101, true},  {9, 104, false}, {13, 108, true}, {14, 100, true},
                        {15, 100, true}, {27, 122, true}, {28, 123, true}, {29, 122, true}, {30, 100, true},
                        {35, 130, true}, {36, 130, true}, {37, 132, true}, {51, 146, true}, {64, 159, false}};
    for (const Ref& r : refs) {
        EXPECT_EQ(CoreTaskIDs::getCreateReferenceToInputTaskID(r.semantic), r.id) << r.semantic;
        Task t{};
        // The function lookup needs only the task id, so an otherwise empty task record is enough.
        t.m_taskid = r.id;
        EXPECT_EQ(mDispatcher->getTaskFunctionPointer(&t) != nullptr, r.hasFn) << r.semantic;
    }
    // 64 is the highest semantic in the table above; 65 must give the invalid id and not 95 + 65 =
    // 160.
    EXPECT_EQ(CoreTaskIDs::getCreateReferenceToInputTaskID(65), CoreTaskIDs::kInvalidTaskID);
    EXPECT_STREQ(mDispatcher->getTaskName(255), "Unknown");
    // 255 is still a valid id to ask about, though nothing is registered there; 256 is the first
    // that can't be registered.
    EXPECT_FALSE(DispatcherBasic::registerTask(produce, "x", 256, 0));
}

TEST_F(TaskQueueTest, ReferenceTasksShareOrCopyByLifespanAndAllocator)
{
    QVP::MemoryAllocator* temp = mNet->getTempMemoryAllocator();
    QVP::MemoryAllocator* persistent = mNet->getPersistentMemoryAllocator();
    struct Case {
        const char* what;
        bool temporary;
        uint16_t lifespan;
        bool copied;
    };
    // Only a temporary attribute whose reference must live past the update is copied, since its
    // memory is reused when the update ends. In the other three cases both parameters can share
    // one attribute.
    const Case cases[] = {{"temporary, lifespan 0", true, 0, false},
                          {"temporary, lifespan 1", true, 1, true},
                          {"persistent, lifespan 1", false, 1, false},
                          {"persistent, lifespan 0", false, 0, false}};
    for (const Case& c : cases) {
        AttribDataFloat* a = AttribDataFloat::create(c.temporary ? temp : persistent, 0.5f, 0);
        TaskParameter params[2] = {};
        input(params[0], 2, ATTRIB_SEMANTIC_CP_FLOAT);
        params[0].m_attribDataHandle = AttribDataFloat::handleOf(a);
        output(params[1], 1, ATTRIB_SEMANTIC_CP_FLOAT, c.lifespan);
        // The task function is called directly with hand-made parameters, input first and output
        // second, so no queue or ready list takes part.
        Dispatcher::TaskParameters tp{params, 2, mDispatcher};
        EXPECT_EQ(TaskCreateReferenceToInputAttribTypeFloat(&tp), 1u);
        AttribData* out = params[1].m_attribDataHandle.m_attribData;
        EXPECT_EQ(out != a, c.copied) << c.what;
        EXPECT_EQ(static_cast<AttribDataFloat*>(out)->m_value, 0.5f) << c.what;
        if (c.copied)
            EXPECT_EQ(out->m_allocator, persistent) << c.what;
        // With lifespan 1 the output gets one reference from its entry, whether it is the copy or
        // the shared original. Lifespan 0 is left out of this check.
        if (c.lifespan)
            EXPECT_EQ(out->m_refCount, 1) << c.what << ": filed once";
    }
}

TEST_F(TaskQueueTest, AReferencedTemporaryPoseIsCopiedWholeIntoPersistentMemory)
{
    AttribDataTransformBuffer* pose = AttribDataTransformBuffer::createPosQuat(mNet->getTempMemoryAllocator(), 5);
    ASSERT_NE(pose, nullptr);
    *pose->getTransformBuffer()->getChannel<QVP::Vector3>(0, 4) = QVP::Vector3(7, 0, 0);
    TaskParameter params[2] = {};
    input(params[0], 2, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    // The size covers the whole block including the transform arrays, not just the attribute's own
    // record. With the smaller size, a copy would lose the pose data.
    params[0].m_attribDataHandle = {pose, pose->getInstanceMemoryRequirements()};
    output(params[1], 1, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, 1);
    Dispatcher::TaskParameters tp{params, 2, mDispatcher};
    ASSERT_EQ(TaskCreateReferenceToInputAttribTypeTransformBuffer(&tp), 1u);
    auto* copy = static_cast<AttribDataTransformBuffer*>(params[1].m_attribDataHandle.m_attribData);
    ASSERT_NE(copy, pose);
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(copy);
    // The buffer reaches its arrays through pointers. A plain byte copy would leave them pointing
    // into the temporary pose, where the values still look right until that memory is reused, so
    // the address is checked as well as the value.
    const uint8_t* element = static_cast<const uint8_t*>(copy->getTransformBuffer()->getElementData(0));
    EXPECT_GE(element, begin);
    EXPECT_LT(element, begin + params[1].m_attribDataHandle.m_format.size) << "the copy's arrays lie in the copy";
    // Index 4 is the last of the five transforms, so finding its 7.0 shows that the copy reaches
    // the end of the position array.
    EXPECT_EQ(copy->getTransformBuffer()->getChannel<QVP::Vector3>(0, 4)->x, 7.0f);
    EXPECT_EQ(copy->m_allocator, mNet->getPersistentMemoryAllocator());
}

} // namespace

} // namespace task_queue_test
