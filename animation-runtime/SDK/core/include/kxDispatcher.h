// Runs the tasks of a queue in dependency order and files their outputs in
// the network's attribute store. DispatcherBasic runs every task on the
// calling thread through one task table shared by all basic dispatchers,
// indexed by task id.
#pragma once

#include "QVAllocator.h"
#include "QVFastHeapAllocator.h"
#include "kxAttribData.h"
#include "kxTask.h"

#include <cstdint>

namespace KX {

class TaskQueue;
struct TaskRunStep;
struct TaskRunResolution;
class Network;
struct NodeBinEntry;

class Dispatcher {
public:
    // What every task function is called with.
    struct TaskParameters {
        TaskParameter* m_parameters;
        uint32_t m_numParameters;
        Dispatcher* m_dispatcher;
    };
    using TaskFn = uint32_t (*)(TaskParameters* params);

    enum ExecuteResult : uint32_t {
        kQueueFinished = 0,
        kMoreToDo = 1, // never returned by the basic dispatcher
        kExternalTask = 2,
    };

    virtual ~Dispatcher() = default;
    virtual void release() = 0;
    // Runs ready tasks until the ready list is empty (kQueueFinished, the
    // queue's tasks released) or an external task comes up (kExternalTask,
    // the task in externalTask, not run). A task whose id has no function
    // is not run: the queue records the failure and execution stops with
    // kQueueFinished.
    virtual uint32_t execute(TaskQueue* queue, Task*& externalTask) = 0;
    // The network's newest entry matching the address; null when none.
    virtual NodeBinEntry* getAttribData(const AttribAddress& address) = 0;
    // Lifespan 0 files nothing (a temporary attribute gains a reference)
    // and answers false; otherwise a new entry holds a reference and the
    // answer is true. False too when the entry cannot be allocated.
    virtual bool addAttribData(const AttribAddress& address, const AttribDataHandle& handle, uint16_t lifespan) = 0;
    // Replaces the attribute of the entry stored for the address whatever
    // its frame (the old one goes to the orphan list at its last reference);
    // otherwise as addAttribData, except that lifespan 0 takes a reference
    // whatever the allocator.
    virtual bool overwriteAttribData(const AttribAddress& address, const AttribDataHandle& handle,
                                     uint16_t lifespan) = 0;
    // An attribute of the format made by place (its allocator set), filed
    // for the output parameter as overwriteAttribData files it and handed
    // to the parameter, except that the attribute it replaces is kept as
    // the entry's spare (Network::retireAttribData). Its memory is that
    // entry's spare when it fits (Network::takeSpare), else fresh from the
    // allocator of the parameter's lifespan. Null without memory or when
    // place refuses. zeroedPayload: place lays down the header and a
    // zeroed payload (a fixed-size type), so an attribute of the type and
    // format written over in place only has its payload cleared.
    using PlaceFn = AttribData* (*)(QVP::Memory::Resource& resource);
    virtual AttribData* createOverwriting(TaskParameter& output, uint16_t type, const QVP::Memory::Format& format,
                                          PlaceFn place, bool zeroedPayload = false) = 0;
    virtual TaskFn getTaskFunctionPointer(const Task* task) const = 0;
    virtual const char* getTaskName(uint32_t taskId) const = 0;

    TaskQueue* getTaskQueue() const { return m_taskQueue; }
    void setTaskQueue(TaskQueue* queue) { m_taskQueue = queue; }
    QVP::FastHeapAllocator* getTempMemoryAllocator() const { return m_tempDataAllocator; }
    QVP::MemoryAllocator* getPersistentMemoryAllocator() const { return m_persistentDataAllocator; }
    void setTempMemoryAllocator(QVP::FastHeapAllocator* a) { m_tempDataAllocator = a; }
    void setPersistentMemoryAllocator(QVP::MemoryAllocator* a) { m_persistentDataAllocator = a; }
    // addAttribData for a task's output, with lifespan 0 (most outputs: read
    // within the update only) answered here as addAttribData answers it,
    // without a call.
    bool fileOutput(const AttribAddress& address, const AttribDataHandle& handle, uint16_t lifespan)
    {
        if (lifespan != 0)
            return addAttribData(address, handle, lifespan);
        AttribData* a = handle.m_attribData;
        if (a && a->m_allocator && a->m_allocator == m_tempDataAllocator)
            ++a->m_refCount;
        return false;
    }
    // The allocator a task creates an output of this lifespan from.
    QVP::MemoryAllocator* allocatorFor(uint16_t lifespan) const
    {
        return lifespan == 0 ? static_cast<QVP::MemoryAllocator*>(m_tempDataAllocator) : m_persistentDataAllocator;
    }

protected:
    TaskQueue* m_taskQueue = nullptr;
    QVP::FastHeapAllocator* m_tempDataAllocator = nullptr;
    QVP::MemoryAllocator* m_persistentDataAllocator = nullptr;
};

class DispatcherBasic final : public Dispatcher {
public:
    static constexpr uint32_t kMaxTasks = 256;

    // Null when the memory hooks have no memory.
    [[nodiscard]] static DispatcherBasic* createAndInit();
    static QVP::Memory::Format getMemoryRequirements();
    // Constructs at the resource's current pointer (no alignment step) and
    // advances it; null for a null resource or one with too little room.
    [[nodiscard]] static DispatcherBasic* init(QVP::Memory::Resource& resource);
    // The callback for CoreTaskIDs::registerQVCoreTasks: stores function
    // and name at the id; false for an id past the table. The group is not
    // used.
    [[nodiscard]] static bool registerTask(TaskFn fn, const char* name, uint32_t taskId, uint32_t group);

    void release() override;
    uint32_t execute(TaskQueue* queue, Task*& externalTask) override;
    NodeBinEntry* getAttribData(const AttribAddress& address) override;
    bool addAttribData(const AttribAddress& address, const AttribDataHandle& handle, uint16_t lifespan) override;
    bool overwriteAttribData(const AttribAddress& address, const AttribDataHandle& handle, uint16_t lifespan) override;
    AttribData* createOverwriting(TaskParameter& output, uint16_t type, const QVP::Memory::Format& format,
                                  PlaceFn place, bool zeroedPayload = false) override;
    TaskFn getTaskFunctionPointer(const Task* task) const override;
    const char* getTaskName(uint32_t taskId) const override;

    uint32_t getNumTasksExecuted() const { return m_numTasksExecuted; }

private:
    // Runs the task and what follows its run but handing its outputs on
    // (the pose reference counting); false, the queue failed and released,
    // when its id has no function.
    [[nodiscard]] bool runTask(TaskQueue* queue, Task* task);
    void afterTask(Task* task);
    // The reference counting of one pose parameter after its task's run.
    void countPose(TaskParameter& p);
    // Replaces the attribute of an entry found for the address; the old one
    // at its last reference becomes the entry's spare when keepSpare
    // (Network::retireAttribData), otherwise an orphan.
    bool replaceIn(Network& net, NodeBinEntry& entry, const AttribAddress& address, const AttribDataHandle& handle,
                   bool keepSpare);

    uint32_t m_numTasksExecuted = 0;
    bool m_ownsBlock = false;

    // Fills the run order's functions and arguments for this dispatcher,
    // stopping at the first task whose id has no function; answers how many
    // steps were filled. Marks the resolution only when all were.
    uint32_t resolveRunOrder(TaskRunStep* steps, uint32_t numSteps, TaskRunResolution* resolution);

    static TaskFn sm_taskFnPtrs[kMaxTasks];
    // Bumped by every registration: run orders filled before it fill again.
    static uint32_t sm_tableGeneration;
    static const char* sm_taskNames[kMaxTasks];
};

} // namespace KX
