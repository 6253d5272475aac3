#include "kxDispatcher.h"

#include "kxNetwork.h"
#include "kxTaskQueue.h"

#include <cstring>
#include <new>

namespace KX {

Dispatcher::TaskFn DispatcherBasic::sm_taskFnPtrs[DispatcherBasic::kMaxTasks];
const char* DispatcherBasic::sm_taskNames[DispatcherBasic::kMaxTasks];
uint32_t DispatcherBasic::sm_tableGeneration = 1;

DispatcherBasic* DispatcherBasic::createAndInit()
{
    void* block = QVP::Memory::memAllocAligned(sizeof(DispatcherBasic), alignof(DispatcherBasic));
    if (!block)
        return nullptr;
    DispatcherBasic* d = new (block) DispatcherBasic();
    d->m_ownsBlock = true;
    return d;
}

QVP::Memory::Format DispatcherBasic::getMemoryRequirements()
{
    return QVP::Memory::Format(sizeof(DispatcherBasic), alignof(DispatcherBasic));
}

DispatcherBasic* DispatcherBasic::init(QVP::Memory::Resource& resource)
{
    if (!resource.ptr || resource.format.size < sizeof(DispatcherBasic) ||
        !QVP::isAligned(resource.ptr, alignof(DispatcherBasic)))
        return nullptr;
    DispatcherBasic* d = new (resource.ptr) DispatcherBasic();
    resource.ptr += sizeof(DispatcherBasic);
    resource.format.size -= sizeof(DispatcherBasic);
    return d;
}

bool DispatcherBasic::registerTask(TaskFn fn, const char* name, uint32_t taskId, uint32_t)
{
    if (taskId >= kMaxTasks)
        return false;
    sm_taskFnPtrs[taskId] = fn;
    sm_taskNames[taskId] = name;
    ++sm_tableGeneration;
    return true;
}

void DispatcherBasic::release()
{
    const bool owns = m_ownsBlock;
    this->~DispatcherBasic();
    if (owns)
        QVP::Memory::memFree(this);
}

Dispatcher::TaskFn DispatcherBasic::getTaskFunctionPointer(const Task* task) const
{
    return task->m_taskid < kMaxTasks ? sm_taskFnPtrs[task->m_taskid] : nullptr;
}

const char* DispatcherBasic::getTaskName(uint32_t taskId) const
{
    const char* name = taskId < kMaxTasks ? sm_taskNames[taskId] : nullptr;
    return name ? name : "Unknown";
}

// Temporary transform buffers: each consumer gives back the reference its
// producer took for it, and the last one frees the buffer so the fast heap
// can hand the block out again within the update.
inline void DispatcherBasic::countPose(TaskParameter& p)
{
    AttribData* a = p.m_attribDataHandle.m_attribData;
    if (!a || !a->m_allocator || a->m_allocator != m_tempDataAllocator)
        return;
    if (p.isInput()) {
        --a->m_refCount;
        if (a->m_refCount == 1) {
            a->m_allocator->memFree(a);
            p.m_attribDataHandle.m_attribData = nullptr;
        }
    } else if (p.isOutput()) {
        a->m_refCount = static_cast<uint16_t>(a->m_refCount + p.m_numConsumers);
    }
}

void DispatcherBasic::afterTask(Task* task)
{
    for (uint32_t i = 0; i < task->m_numParams; ++i) {
        TaskParameter& p = task->params()[i];
        if (p.m_attribAddress.m_semantic == ATTRIB_SEMANTIC_TRANSFORM_BUFFER)
            countPose(p);
    }
}

// Inline in execute's ready-list loop: a call of its own costs a good part
// of what dispatching a small task costs.
[[gnu::always_inline]] inline bool DispatcherBasic::runTask(TaskQueue* queue, Task* t)
{
    const TaskFn fn = DispatcherBasic::getTaskFunctionPointer(t);
    if (!fn) {
        queue->recordFailure("a queued task id has no registered task function");
        queue->releaseTasks();
        return false;
    }
    TaskParameters params{t->params(), t->m_numParams, this};
    fn(&params);
    --queue->m_numTasksNotExecuted;
    afterTask(t);
    return true;
}

uint32_t DispatcherBasic::resolveRunOrder(TaskRunStep* steps, uint32_t numSteps, TaskRunResolution* resolution)
{
    for (uint32_t i = 0; i < numSteps; ++i) {
        TaskRunStep& step = steps[i];
        step.m_fn = getTaskFunctionPointer(step.m_task);
        if (!step.m_fn)
            return i;
        step.m_args = {step.m_task->params(), step.m_task->m_numParams, this};
    }
    if (resolution)
        *resolution = {this, sm_tableGeneration};
    return numSteps;
}

uint32_t DispatcherBasic::execute(TaskQueue* queue, Task*& externalTask)
{
    m_taskQueue = queue;
    if (TaskRunStep* steps = queue->runOrder()) {
        // Worked out ahead: no external task, every output a waiting input
        // needs is there, the ready list never overflows. Nothing here reads
        // a parameter's flags or a task's count, and nothing changes them:
        // a replay puts back only the handles.
        // The counting of poses walks only the parameters listed for it.
        // Each step calls the function it keeps, filled for this dispatcher
        // and table (a task's parameters stay where they are between runs).
        const TaskHandOver* h = queue->handOvers();
        TaskParameter* const* pose = queue->poseParams();
        const uint32_t n = queue->runOrderLength();
        const TaskRunResolution* r = queue->runResolution();
        const uint32_t runnable = r && r->m_dispatcher == this && r->m_generation == sm_tableGeneration
                                      ? n
                                      : resolveRunOrder(steps, n, queue->runResolution());
        // The counts of tasks run change once for the whole run: no task
        // reads them.
        for (uint32_t i = 0; i < runnable; ++i) {
            TaskRunStep& step = steps[i];
            step.m_fn(&step.m_args);
            for (TaskParameter* const* end = pose + step.m_numPoseParams; pose != end; ++pose)
                countPose(**pose);
            for (const TaskHandOver* end = h + step.m_numHandOvers; h != end; ++h)
                h->m_waiting->m_attribDataHandle = h->m_output->m_attribDataHandle;
        }
        m_numTasksExecuted += runnable;
        queue->m_numTasksNotExecuted -= runnable;
        if (runnable < n) {
            // The failing step counts as run, as a run through the list counts it.
            ++m_numTasksExecuted;
            queue->recordFailure("a queued task id has no registered task function");
        }
        queue->releaseTasks();
        return kQueueFinished;
    }
    while (Task* t = queue->getExecutableTask()) {
        ++m_numTasksExecuted;
        if (t->m_external) {
            externalTask = t;
            return kExternalTask;
        }
        if (!runTask(queue, t))
            return kQueueFinished;
        // A refusal is kept as the queue's failure(), which the update reads
        // once the queue has run.
        (void)queue->updateDependentTasks(t);
    }
    queue->releaseTasks();
    return kQueueFinished;
}

NodeBinEntry* DispatcherBasic::getAttribData(const AttribAddress& address)
{
    Network* net = m_taskQueue ? m_taskQueue->getNetwork() : nullptr;
    return net ? net->getAttribDataNodeBinEntry(address) : nullptr;
}

bool DispatcherBasic::addAttribData(const AttribAddress& address, const AttribDataHandle& handle, uint16_t lifespan)
{
    AttribData* a = handle.m_attribData;
    if (!a)
        return false;
    if (lifespan == 0) {
        if (a->m_allocator && a->m_allocator == m_tempDataAllocator)
            ++a->m_refCount;
        return false;
    }
    Network* net = m_taskQueue ? m_taskQueue->getNetwork() : nullptr;
    return net && net->addAttribData(address, handle, lifespan);
}

bool DispatcherBasic::replaceIn(Network& net, NodeBinEntry& e, const AttribAddress& address,
                                const AttribDataHandle& handle, bool keepSpare)
{
    AttribData* a = handle.m_attribData;
    AttribData* old = e.m_attribDataHandle.m_attribData;
    if (old == a)
        return true;
    if (old && old->m_refCount > 0 && --old->m_refCount == 0 &&
        !(keepSpare ? net.retireAttribData(e, old, e.m_attribDataHandle.m_format) : net.addToOrphanList(old))) {
        // No room to defer the free: keep the old attribute alive rather
        // than free it under a task that may still read it, and let the
        // update fail.
        ++old->m_refCount;
        m_taskQueue->recordFailure("more attributes dropped in one update than the orphan list holds (1024)");
        return false;
    }
    e.m_address.m_validFrame = address.m_validFrame;
    e.m_attribDataHandle = handle;
    ++a->m_refCount;
    return true;
}

bool DispatcherBasic::overwriteAttribData(const AttribAddress& address, const AttribDataHandle& handle,
                                          uint16_t lifespan)
{
    AttribData* a = handle.m_attribData;
    Network* net = m_taskQueue ? m_taskQueue->getNetwork() : nullptr;
    if (!a || !net)
        return false;
    if (NodeBinEntry* e = net->findIgnoringValidFrame(address))
        return replaceIn(*net, *e, address, handle, false);
    if (lifespan == 0) {
        ++a->m_refCount;
        return false;
    }
    return net->addAttribData(address, handle, lifespan);
}

AttribData* DispatcherBasic::createOverwriting(TaskParameter& output, uint16_t type, const QVP::Memory::Format& format,
                                               PlaceFn place, bool zeroedPayload)
{
    QVP::MemoryAllocator* allocator = allocatorFor(output.m_lifespan);
    Network* net = m_taskQueue ? m_taskQueue->getNetwork() : nullptr;
    NodeBinEntry* e = nullptr;
    TaskOutputHint* hint = net ? m_taskQueue->outputHint(output) : nullptr;
    if (hint) {
        // A kept graph's output: the entry it replaces is the one found the
        // last time while its bin's entries stay put.
        const NodeBin* bin = net->getNodeBin(output.m_attribAddress.m_owningNodeID);
        if (bin && hint->m_stamp == bin->m_layoutStamp) {
            e = hint->m_entry;
        } else {
            e = net->findIgnoringValidFrame(output.m_attribAddress);
            *hint = {&output, bin ? e : nullptr, bin ? bin->m_layoutStamp : 0, bin};
        }
    } else if (net) {
        e = net->findIgnoringValidFrame(output.m_attribAddress);
    }
    AttribData* a = nullptr;
    if (AttribData* old = e ? net->takeInPlace(*e, type, format, allocator) : nullptr) {
        // Placed over the value it replaces (a place that fits the format
        // does not fail): the entry keeps its reference and its spare.
        if (zeroedPayload && format.size >= AttribData::kHeaderSize) {
            // What place would write: the header it lays down is the one
            // there (same type; refCount and allocator set below).
            a = old;
            a->m_storedAllocatorWord = 0;
            std::memset(a->bytes() + AttribData::kHeaderSize, 0, format.size - AttribData::kHeaderSize);
        } else {
            QVP::Memory::Resource r{reinterpret_cast<uint8_t*>(old), format};
            a = place(r);
            if (!a)
                return nullptr;
        }
        a->m_allocator = allocator;
        a->m_refCount = 1;
        const AttribDataHandle h{a, format};
        e->m_attribDataHandle = h;
        e->m_address.m_validFrame = output.m_attribAddress.m_validFrame;
        e->m_touchGeneration = net->getTempDataGeneration();
        output.m_attribDataHandle = h;
        return a;
    }
    if (void* spare = e ? net->takeSpare(*e, type, format, allocator) : nullptr) {
        QVP::Memory::Resource r{static_cast<uint8_t*>(spare), format};
        a = place(r);
        if (!a) {
            allocator->memFree(spare);
            return nullptr;
        }
        a->m_allocator = allocator;
    } else {
        a = createWith<AttribData>(allocator, format, place);
        if (!a)
            return nullptr;
    }
    const AttribDataHandle h{a, format};
    if (e) {
        (void)replaceIn(*net, *e, output.m_attribAddress, h, true);
        e->m_touchGeneration = net->getTempDataGeneration();
    } else
        (void)overwriteAttribData(output.m_attribAddress, h, output.m_lifespan);
    output.m_attribDataHandle = h;
    return a;
}

} // namespace KX
