/*
 * Collects the tasks of a network update, tracks how many inputs each still waits for, and feeds
 * those with none left to a ready list. A new task is filed both in the queue's array and in its
 * node's bin, and the bin is where a second request for the same task finds it. Once the tasks are
 * in, initReadyTasks seeds the ready list; updateDependentTasks then hands a finished task's
 * output to its waiting tasks and pushes those that became ready. releaseTasks empties the queue.
 * Since m_tasks can point at an array other than the queue's own, writers call ownTasks first.
 */
#include "kxTaskQueue.h"

#include "kxNetwork.h"

#include <cstring>
#include <new>

namespace KX {

namespace {
// Used for both sizing and init, so the bytes reserved for the ring and the bytes handed to it
// agree.
QVP::Memory::Format readyFormat() { return QVP::RingBuffer<Task>::getMemoryRequirements(TaskQueue::kReadyCapacity); }
} // namespace

// Queue, ring, task array: the same blocks in the same order as init takes them from the resource,
// so the two functions must change together.
QVP::Memory::Format TaskQueue::getMemoryRequirements()
{
    QVP::Memory::Format f(0, kAlignment);
    f.add(QVP::Memory::Format(sizeof(TaskQueue), alignof(TaskQueue)));
    f.add(QVP::Memory::Format(readyFormat().size, kAlignment));
    f.add(QVP::Memory::Format(uint32_t(sizeof(Task*) * kMaxTasks), alignof(Task*)));
    return f;
}

TaskQueue* TaskQueue::init(QVP::Memory::Resource resource, Network* net)
{
    void* at = resource.alignAndIncrease(QVP::Memory::Format(sizeof(TaskQueue), alignof(TaskQueue)));
    void* ringAt = resource.alignAndIncrease(QVP::Memory::Format(readyFormat().size, kAlignment));
    void* tasks = resource.alignAndIncrease(QVP::Memory::Format(uint32_t(sizeof(Task*) * kMaxTasks), alignof(Task*)));
    if (!at || !ringAt || !tasks)
        return nullptr;
    QVP::Memory::Resource ringRes{static_cast<uint8_t*>(ringAt), readyFormat()};
    QVP::RingBuffer<Task>* ring = QVP::RingBuffer<Task>::init(ringRes, kReadyCapacity);
    TaskQueue* q = new (at) TaskQueue(static_cast<Task**>(tasks), 0, ring);
    q->m_numTasksNotExecuted = 0;
    q->m_net = net;
    return q;
}

// The array passed in becomes both the current one and the queue's own storage, so a new queue can
// be written to without a copy.
TaskQueue::TaskQueue(Task** tasks, uint32_t numTasks, QVP::RingBuffer<Task>* readyList)
    : m_tasks(tasks), m_numTasks(numTasks), m_numTasksNotExecuted(0), m_readyList(readyList), m_net(nullptr),
      m_ownTasks(tasks)
{}

// Copy on write: a foreign array is left unaltered and its pointers move to the queue's own
// storage at the same indices. It copies m_numTasks entries, so it has to run before the count is
// raised for a new task.
void TaskQueue::ownTasks()
{
    if (m_tasks == m_ownTasks)
        return;
    std::memcpy(m_ownTasks, m_tasks, sizeof(Task*) * m_numTasks);
    m_tasks = m_ownTasks;
}

// The bin's list of queued tasks is emptied here, on first use in a frame, instead of by a sweep
// over all nodes; otherwise its count would still cover an earlier frame's tasks. Null means no
// network or no bin for the node.
NodeBin* TaskQueue::binForQueuing(uint16_t nodeId)
{
    NodeBin* bin = m_net ? m_net->getNodeBin(nodeId) : nullptr;
    if (bin && bin->m_queuedTasksFrame != m_net->getCurrentFrameNo()) {
        bin->m_numQueuedTasks = 0;
        bin->m_queuedTasksFrame = m_net->getCurrentFrameNo();
    }
    return bin;
}

// Does not look for a task already queued under this id; the two create methods do that first.
// Array and bin are written only once the task exists, so a refused task leaves no entry in
// either.
Task* TaskQueue::newTask(uint32_t taskId, uint16_t nodeId, uint32_t numParams, bool external, bool secondFlag)
{
    NodeBin* bin = binForQueuing(nodeId);
    if (!bin) {
        recordFailure("a task was queued for a node the network does not have");
        return nullptr;
    }
    if (m_numTasks >= kMaxTasks) {
        recordFailure("more tasks than a task queue holds (1000)");
        return nullptr;
    }
    if (bin->m_numQueuedTasks >= NodeBin::kMaxQueuedTasks) {
        recordFailure("more tasks for one node in one update than its bin records (8)");
        return nullptr;
    }
    const QVP::Memory::Format f = Task::getMemoryRequirements(numParams);
    // The network cannot be null here, because the bin was obtained through it.
    QVP::FastHeapAllocator* heap = m_net->getTempMemoryAllocator();
    void* block = heap ? heap->memAlloc(f.size, f.alignment) : nullptr;
    if (!block) {
        recordFailure("the temporary allocator has no room for a task");
        return nullptr;
    }
    Task* t = Task::init(block, heap, taskId, nodeId, numParams, external, secondFlag);
    ownTasks();
    m_tasks[m_numTasks++] = t;
    bin->m_queuedTaskIDs[bin->m_numQueuedTasks] = taskId;
    bin->m_queuedTasks[bin->m_numQueuedTasks] = t;
    ++bin->m_numQueuedTasks;
    return t;
}

// Null has two meanings: the task is already queued on this node in this frame, for which no
// failure is recorded, or newTask refused it and recorded why.
Task* TaskQueue::createNewRootTaskOnQueue(uint32_t taskId, uint16_t nodeId, uint32_t numParams, bool external,
                                          bool secondFlag)
{
    NodeBin* bin = binForQueuing(nodeId);
    if (bin && bin->findQueuedTask(taskId))
        return nullptr;
    return newTask(taskId, nodeId, numParams, external, secondFlag);
}

// Returns a task only when this call made it. If one with this id is already queued on the node,
// the dependent is linked to it and null comes back, so null alone is not a failure.
// dependentParam must point to a parameter in that case, as it is dereferenced to find the
// matching output.
Task* TaskQueue::createNewTaskOnQueue(uint32_t taskId, uint16_t nodeId, uint32_t numParams, Task* dependentTask,
                                      TaskParameter* dependentParam, bool external, bool secondFlag)
{
    NodeBin* bin = binForQueuing(nodeId);
    if (Task* existing = bin ? bin->findQueuedTask(taskId) : nullptr) {
        TaskParameter* output = existing->findOutputFor(*dependentParam);
        if (!output) {
            recordFailure("a dependent was linked to a task that does not produce its input");
            return nullptr;
        }
        if (!existing->addDependent(dependentTask, dependentParam)) {
            recordFailure("the temporary allocator has no room for a dependent chunk");
            return nullptr;
        }
        // Raised after the link is made, so a failed link leaves the count unchanged.
        ++output->m_numConsumers;
        return nullptr;
    }
    Task* t = newTask(taskId, nodeId, numParams, external, secondFlag);
    if (t) {
        // The inline slot always has room for the first dependent.
        (void)t->addDependent(dependentTask, dependentParam);
    }
    return t;
}

// With counted set, the tasks must already carry their number of unmet inputs; otherwise it is
// worked out here. A full ready list does not end the loop: the remaining tasks still get their
// counts, and the failure is returned at the end.
bool TaskQueue::initReadyTasks(bool counted)
{
    m_numTasksNotExecuted = m_numTasks;
    // With a run order set, the ready list is not filled.
    if (m_runOrder)
        return true;
    ++m_numListedRuns;
    bool ok = true;
    for (uint32_t i = 0; i < m_numTasks; ++i) {
        Task* t = m_tasks[i];
        // clearTaskFromTasksArray leaves such holes.
        if (!t)
            continue;
        if (!counted)
            t->m_numUnmetInputs = t->countUnmetInputs();
        if (t->m_numUnmetInputs == 0 && !m_readyList->push(t)) {
            recordFailure("more tasks ready at once than the ready list holds (200)");
            ok = false;
        }
    }
    return ok;
}

// A task with two blocking inputs goes from 2 to 1 when the first producer finishes and from 1 to
// 0 when the second does, and that second call pushes it.
bool TaskQueue::updateDependentTasks(Task* finished)
{
    bool ok = true;
    auto serve = [&](const TaskDependent& d) {
        if (!d.m_task || !d.m_param)
            return; // a root task's slot holds no one
        TaskParameter* waiting = d.m_param;
        const TaskParameter* output = finished->findOutputFor(*waiting);
        if (!output) {
            recordFailure("a finished task has no output for a task waiting on it");
            ok = false;
            return;
        }
        if (waiting->blocks() && d.m_task->m_numUnmetInputs > 0)
            --d.m_task->m_numUnmetInputs;
        // The waiting parameter receives the output's handle before its task is pushed, so a task
        // on the ready list already has this input.
        waiting->m_taskParamFlags |= TaskParameter::kDependencyMet;
        waiting->m_attribDataHandle = output->m_attribDataHandle;
        if (d.m_task->m_numUnmetInputs == 0 && !m_readyList->push(d.m_task)) {
            recordFailure("more tasks ready at once than the ready list holds (200)");
            ok = false;
        }
    };
    // The inline slots, then the chunks in order: the order getDependent
    // numbers them, without walking the chunk chain again for each one.
    const uint32_t n = finished->m_numDependents;
    // Were there 1 inline slot and 3 pairs to a chunk, 5 dependents would be served as 1 inline, 3
    // from the first chunk and 1 from the second.
    const uint32_t inlined = n < finished->m_inlineDependentCapacity ? n : finished->m_inlineDependentCapacity;
    for (uint32_t i = 0; i < inlined; ++i)
        serve(finished->m_inlineDependents[i]);
    uint32_t left = n - inlined;
    for (const DependentChunk* c = finished->m_firstDependentChunk; c && left > 0; c = c->m_next) {
        const uint32_t k = left < DependentChunk::kNumPairs ? left : DependentChunk::kNumPairs;
        for (uint32_t i = 0; i < k; ++i)
            serve(c->m_pairs[i]);
        left -= k;
    }
    return ok;
}

// Leaves a hole instead of closing the gap, so the other tasks keep their indices. The array is
// taken over only once the task is found, and the task's memory is not freed here.
void TaskQueue::clearTaskFromTasksArray(const Task* task)
{
    for (uint32_t i = 0; i < m_numTasks; ++i) {
        if (m_tasks[i] == task) {
            ownTasks();
            m_tasks[i] = nullptr;
            return;
        }
    }
}

// The tasks are only forgotten, not freed one by one; their memory came from the network's
// temporary allocator. The run order has to be dropped as well, or the next initReadyTasks would
// return before filling the ready list.
bool TaskQueue::releaseTasks()
{
    m_numTasks = 0;
    m_tasks = m_ownTasks;
    m_readyList->clear();
    m_runOrder = nullptr;
    m_runOrderLength = 0;
    m_handOvers = nullptr;
    m_poseParams = nullptr;
    m_outputHints = nullptr;
    m_numOutputHints = 0;
    return true;
}

} // namespace KX
