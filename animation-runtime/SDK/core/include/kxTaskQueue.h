// The tasks of one network update: queued by the node functions, handed out
// once every input they wait for has been produced, the most recently ready
// first.
//
// Every fixed capacity (tasks per queue, ready tasks, tasks per node and
// update, dependent chunks from the temporary allocator) is checked: a task
// the queue cannot take is never dropped silently. The first refusal is
// recorded (failure()) and the network's update reports it.
#pragma once

#include "QVMemory.h"
#include "QVRingBuffer.h"
#include "kxDispatcher.h"
#include "kxTask.h"

#include <cstdint>

namespace KX {

class Network;
struct NodeBin;
struct NodeBinEntry;

// A run of the queue worked out ahead (a kept graph's, whose order the
// graph alone decides): the tasks in the order the ready list would hand
// them out, each followed by the inputs its finishing hands on, in the order
// updateDependentTasks would hand them, and by its pose parameters.
struct TaskHandOver {
    const TaskParameter* m_output;
    TaskParameter* m_waiting;
};
// Where a kept graph's output goes in its owner's bin: the entry an output
// of that address replaces (null for none), as found under the bin's layout
// stamp. Which entry that is ignores frames, so it holds while the stamp
// does. Stamp 0: nothing found yet. The bin is the owner's, kept with an
// entry so that a check of the stamp need not find the bin again.
struct TaskOutputHint {
    const TaskParameter* m_param;
    NodeBinEntry* m_entry;
    uint64_t m_stamp;
    const NodeBin* m_bin = nullptr; // set whenever the entry is
};
struct TaskRunStep {
    Task* m_task;
    uint32_t m_numHandOvers; // the next ones of the hand-over array
    // The next ones of the pose-parameter array: the task's parameters, in
    // their order, that take part in the reference counting of temporary
    // poses after the run (an address's semantic never changes between runs).
    uint32_t m_numPoseParams;
    // The task's function and the arguments it is called with, as the
    // dispatcher named by the run order's TaskRunResolution looked them up;
    // valid only while that resolution holds.
    Dispatcher::TaskFn m_fn = nullptr;
    Dispatcher::TaskParameters m_args{};
};
// Which dispatcher filled a run order's functions and arguments, at which
// generation of its task table; a dispatcher of another table, or a table
// changed since, fills them again. Cleared whenever the steps are made anew.
struct TaskRunResolution {
    const Dispatcher* m_dispatcher = nullptr;
    uint32_t m_generation = 0;
};

class TaskQueue {
public:
    static constexpr uint32_t kMaxTasks = 1000;
    static constexpr uint32_t kReadyCapacity = 200;
    static constexpr uint32_t kAlignment = 128;

    // The queue object, the ready ring at the next 128-byte boundary and the
    // task array, as one block.
    static QVP::Memory::Format getMemoryRequirements();
    // Lays the queue out at the resource's position (which must be aligned
    // as getMemoryRequirements says; the copy passed is not advanced).
    [[nodiscard]] static TaskQueue* init(QVP::Memory::Resource resource, Network* net);
    TaskQueue(Task** tasks, uint32_t numTasks, QVP::RingBuffer<Task>* readyList);

    // A task of the node with no dependents. Null when the node already
    // queued that task id this update, or when a capacity refuses it (then
    // failure() says which).
    Task* createNewRootTaskOnQueue(uint32_t taskId, uint16_t nodeId, uint32_t numParams, bool external,
                                   bool secondFlag);
    // A task that (dependentTask, dependentParam) waits for. When the node
    // already queued taskId this update, the existing task gains the
    // dependent and its serving output a consumer, and null is returned
    // (the caller fills nothing). Null with failure() set when refused.
    Task* createNewTaskOnQueue(uint32_t taskId, uint16_t nodeId, uint32_t numParams, Task* dependentTask,
                               TaskParameter* dependentParam, bool external, bool secondFlag);

    // Puts every ready task on the ready list, in task-array order; false
    // (with failure() set) when the ready list overflows. counted: the
    // tasks' unmet inputs are counted already (a replayed graph's are).
    // With a run order set the ready list stays empty: the order is the run.
    [[nodiscard]] bool initReadyTasks(bool counted = false);
    // How many times a ready list was made (without a run order): a run
    // through it changes the tasks' counts and flags, which a run in a
    // worked-out order leaves as they are.
    [[nodiscard]] uint32_t numListedRuns() const { return m_numListedRuns; }
    // The run of the queued tasks, worked out ahead; kept (not copied) until
    // releaseTasks.
    // The resolution (kept with the steps, not copied) lets a dispatcher
    // fill the steps' functions once for many runs; without one it fills
    // them on every run.
    void setRunOrder(TaskRunStep* steps, uint32_t numSteps, const TaskHandOver* handOvers,
                     TaskParameter* const* poseParams, TaskRunResolution* resolution = nullptr)
    {
        m_runOrder = steps;
        m_runOrderLength = numSteps;
        m_handOvers = handOvers;
        m_poseParams = poseParams;
        m_runResolution = resolution;
    }
    // The output hints of the kept graph the queued tasks were replayed
    // from; kept (not copied) until releaseTasks.
    void setOutputHints(TaskOutputHint* hints, uint32_t numHints)
    {
        m_outputHints = hints;
        m_numOutputHints = numHints;
    }
    // The output's hint; null when it has none in the queued graph.
    [[nodiscard]] TaskOutputHint* outputHint(const TaskParameter& output) const
    {
        const uint32_t i = output.m_entryHint - 1;
        return i < m_numOutputHints && m_outputHints[i].m_param == &output ? &m_outputHints[i] : nullptr;
    }
    [[nodiscard]] const TaskRunStep* runOrder() const { return m_runOrder; }
    [[nodiscard]] TaskRunStep* runOrder() { return m_runOrder; }
    [[nodiscard]] TaskRunResolution* runResolution() const { return m_runResolution; }
    [[nodiscard]] uint32_t runOrderLength() const { return m_runOrderLength; }
    [[nodiscard]] const TaskHandOver* handOvers() const { return m_handOvers; }
    [[nodiscard]] TaskParameter* const* poseParams() const { return m_poseParams; }
    // The most recently ready task; null when none.
    Task* getExecutableTask() { return m_readyList->pop(); }
    // Hands the finished task's outputs to its dependents and readies those
    // that no longer wait; false (failure() set) when the ready list
    // overflows or an output serving a dependent is missing.
    [[nodiscard]] bool updateDependentTasks(Task* finished);
    void clearTaskFromTasksArray(const Task* task);
    // The tasks of a replayed graph, in queue order: the queue reads the
    // array given (kept, not copied, until releaseTasks) rather than a copy
    // in its own; a change to the task list copies it over first.
    void setReplayedTasks(Task** tasks, uint32_t numTasks)
    {
        m_tasks = tasks;
        m_numTasks = numTasks;
    }
    // Forgets the tasks (their memory belongs to the temporary allocator or
    // to the kept graph they were replayed from).
    bool releaseTasks();
    void debugOutputQueueContents(const char* const*) const {}
    void debugOutputTaskContents(const Task*, const char* const*) const {}

    // The first capacity refused since the last clearFailure, or null.
    const char* failure() const { return m_failure; }
    void clearFailure() { m_failure = nullptr; }
    // Keeps the first failure until cleared; what must be a static text.
    void recordFailure(const char* what)
    {
        if (!m_failure)
            m_failure = what;
    }

    uint32_t getNumTasks() const { return m_numTasks; }
    Task* getTask(uint32_t index) const { return index < m_numTasks ? m_tasks[index] : nullptr; }
    Network* getNetwork() const { return m_net; }
    [[nodiscard]] bool readyListEmpty() const { return m_readyList->empty(); }

    Task** m_tasks;
    uint32_t m_numTasks;
    uint32_t m_numTasksNotExecuted;
    QVP::RingBuffer<Task>* m_readyList;
    Network* m_net;

private:
    // The node's bin, its queued-task record emptied when it is from an
    // earlier frame.
    NodeBin* binForQueuing(uint16_t nodeId);
    // The task list in the queue's own array, for a change to it.
    void ownTasks();
    Task* newTask(uint32_t taskId, uint16_t nodeId, uint32_t numParams, bool external, bool secondFlag);

    Task** m_ownTasks; // the queue's own array (m_tasks may name a replayed graph's)
    const char* m_failure = nullptr;
    TaskRunStep* m_runOrder = nullptr;
    TaskRunResolution* m_runResolution = nullptr;
    uint32_t m_runOrderLength = 0;
    const TaskHandOver* m_handOvers = nullptr;
    TaskParameter* const* m_poseParams = nullptr;
    uint32_t m_numListedRuns = 0;
    TaskOutputHint* m_outputHints = nullptr;
    uint32_t m_numOutputHints = 0;
};

} // namespace KX
