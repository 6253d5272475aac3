/*
 * Lays a task out in one block and keeps the list of tasks and parameters that wait on it. The
 * block holds the task, its parameters, then a fixed number of dependent slots; later dependents
 * go into linked chunks from the task's allocator. addDependent fills places strictly in order,
 * and getDependent finds them by the same index arithmetic.
 */
#include "kxTask.h"

#include <cstring>

namespace KX {

QVP::Memory::Format Task::getMemoryRequirements(uint32_t numParams)
{
    // init lays the block out to this size, so the block it gets must be sized for the same
    // numParams.
    return QVP::Memory::Format(
        uint32_t(sizeof(Task) + sizeof(TaskParameter) * numParams + sizeof(TaskDependent) * kInlineDependents),
        kAlignment);
}

Task* Task::init(void* block, QVP::MemoryAllocator* allocator, uint32_t taskId, uint16_t nodeId, uint32_t numParams,
                 bool external, bool secondFlag)
{
    Task* t = static_cast<Task*>(block);
    t->m_allocator = allocator;
    t->m_taskid = taskId;
    t->m_owningNodeID = nodeId;
    t->m_external = external ? 1 : 0;
    t->m_secondFlag = secondFlag ? 1 : 0;
    t->m_numParams = numParams;
    t->m_numDependents = 0;
    t->m_inlineDependentCapacity = kInlineDependents;
    t->m_numDependentChunks = 0;
    t->m_numUnmetInputs = 0;
    t->m_firstDependentChunk = nullptr;
    std::memset(t->params(), 0, sizeof(TaskParameter) * numParams);
    // The slots themselves stay unwritten; m_numDependents bounds what may be read.
    t->m_inlineDependents = reinterpret_cast<TaskDependent*>(t->params() + numParams);
    return t;
}

const TaskDependent* Task::getDependent(uint32_t index) const
{
    if (index >= m_numDependents)
        return nullptr;
    if (index < m_inlineDependentCapacity)
        return &m_inlineDependents[index];
    // An index equal to the inline capacity gives 0 here: the first pair of the first chunk.
    const uint32_t past = index - m_inlineDependentCapacity;
    const DependentChunk* c = m_firstDependentChunk;
    for (uint32_t k = past / DependentChunk::kNumPairs; k > 0; --k)
        c = c->m_next;
    return &c->m_pairs[past % DependentChunk::kNumPairs];
}

bool Task::addDependent(Task* task, TaskParameter* param)
{
    const uint32_t index = m_numDependents;
    TaskDependent* slot = nullptr;
    if (index < m_inlineDependentCapacity) {
        slot = &m_inlineDependents[index];
    } else {
        const uint32_t past = index - m_inlineDependentCapacity;
        const uint32_t chunkIndex = past / DependentChunk::kNumPairs;
        // Holding the link, not the chunk, lets a new chunk hang on the head field or the last
        // m_next alike.
        DependentChunk** link = &m_firstDependentChunk;
        for (uint32_t k = 0; k < chunkIndex; ++k)
            link = &(*link)->m_next;
        if (!*link) {
            void* block =
                m_allocator ? m_allocator->memAlloc(sizeof(DependentChunk), DependentChunk::kAlignment) : nullptr;
            // Nothing has been counted or linked yet, so a failed add leaves the list as it was.
            if (!block)
                return false;
            *link = static_cast<DependentChunk*>(block);
            (*link)->m_next = nullptr;
            ++m_numDependentChunks;
        }
        slot = &(*link)->m_pairs[past % DependentChunk::kNumPairs];
    }
    slot->m_task = task;
    slot->m_param = param;
    ++m_numDependents;
    return true;
}

} // namespace KX
