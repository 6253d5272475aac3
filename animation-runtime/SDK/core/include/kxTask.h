// The records of a queued task: its parameters (one attribute each, read or
// written), the task with its dependents (the parameters of other tasks that
// wait for its outputs) and the list of inputs a queuing function leaves for
// its caller to find producers for. Tasks live in the network's temporary
// allocator for one update, or, replayed from a kept graph, in that graph.
#pragma once

#include "QVAllocator.h"
#include "kxAttribData.h"

#include <cstdint>

namespace KX {

struct Task;

struct TaskParameter {
    enum Flags : uint32_t {
        kOutput = 1,       // the task produces this attribute
        kInput = 2,        // an input that waits for a dependency
        kDependencyMet = 4 // the attribute is in the handle
    };
    static constexpr uint16_t kInputLifespan = 0xFFFF;

    AttribAddress m_attribAddress;
    uint32_t m_taskParamFlags;
    uint16_t m_lifespan;
    uint16_t m_numConsumers;
    // An output of a kept graph's task: which of the graph's output hints
    // (TaskQueue::outputHint) is its own, plus one; 0 for none. Tasks are
    // made zeroed, so a built task's outputs have none.
    uint32_t m_entryHint;
    AttribDataHandle m_attribDataHandle;

    [[nodiscard]] bool isOutput() const { return (m_taskParamFlags & kOutput) != 0; }
    [[nodiscard]] bool isInput() const { return (m_taskParamFlags & kInput) != 0; }
    [[nodiscard]] bool blocks() const { return (m_taskParamFlags & (kInput | kDependencyMet)) == kInput; }
    // Whether this output serves a waiting parameter: same semantic, and the
    // same target or either one 0xFFFF.
    [[nodiscard]] bool serves(const TaskParameter& waiting) const
    {
        const uint16_t a = m_attribAddress.m_targetNodeID;
        const uint16_t b = waiting.m_attribAddress.m_targetNodeID;
        return isOutput() && m_attribAddress.m_semantic == waiting.m_attribAddress.m_semantic &&
               (a == b || a == AttribAddress::kNotTargeted || b == AttribAddress::kNotTargeted);
    }
};

static_assert(sizeof(TaskParameter) == 40, "the hint sits where the handle's alignment left room");

struct TaskDependent {
    Task* m_task;
    TaskParameter* m_param;
};

// Dependents past the inline one, in chunks taken from the task's allocator.
struct DependentChunk {
    static constexpr uint32_t kNumPairs = 15;
    static constexpr uint32_t kAlignment = 128;
    TaskDependent m_pairs[kNumPairs];
    DependentChunk* m_next;
};

struct alignas(8) Task {
    static constexpr uint32_t kAlignment = 128;
    static constexpr uint32_t kInlineDependents = 1;

    QVP::MemoryAllocator* m_allocator;
    uint32_t m_taskid;
    uint16_t m_owningNodeID;
    uint8_t m_external;
    uint8_t m_secondFlag;
    uint32_t m_numParams;
    uint32_t m_numDependents;
    uint32_t m_inlineDependentCapacity;
    uint32_t m_numDependentChunks;
    // The inputs still waiting for a producer, counted when the queue is
    // made ready and counted down as producers finish, so finding out
    // whether a task became ready does not rescan its parameters.
    uint32_t m_numUnmetInputs;
    DependentChunk* m_firstDependentChunk;
    TaskDependent* m_inlineDependents;

    // The header, numParams parameters and the inline dependent slot.
    static QVP::Memory::Format getMemoryRequirements(uint32_t numParams);
    // Lays a task out in a block of getMemoryRequirements(numParams):
    // parameters zeroed, no dependents.
    [[nodiscard]] static Task* init(void* block, QVP::MemoryAllocator* allocator, uint32_t taskId, uint16_t nodeId,
                                    uint32_t numParams, bool external, bool secondFlag);

    TaskParameter* params() { return reinterpret_cast<TaskParameter*>(this + 1); }
    const TaskParameter* params() const { return reinterpret_cast<const TaskParameter*>(this + 1); }
    // Null past the count.
    const TaskDependent* getDependent(uint32_t index) const;
    // Appends a dependent, taking a chunk from the task's allocator when the
    // last one is full; false, nothing added, when that allocation fails.
    [[nodiscard]] bool addDependent(Task* task, TaskParameter* param);
    // The first output serving the waiting parameter; null when none does.
    TaskParameter* findOutputFor(const TaskParameter& waiting)
    {
        for (uint32_t i = 0; i < m_numParams; ++i)
            if (params()[i].serves(waiting))
                return &params()[i];
        return nullptr;
    }
    // No input waits for a dependency that is not met.
    [[nodiscard]] bool isReady() const { return countUnmetInputs() == 0; }
    [[nodiscard]] uint32_t countUnmetInputs() const
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < m_numParams; ++i)
            n += params()[i].blocks() ? 1 : 0;
        return n;
    }
};
static_assert(sizeof(Task) % alignof(TaskParameter) == 0);

// The inputs of a freshly queued task that still need a producer.
struct Dependencies {
    static constexpr uint32_t kCapacity = 32;
    TaskParameter* m_params[kCapacity];
    uint32_t m_count = 0;

    // False, nothing added, when full.
    [[nodiscard]] bool add(TaskParameter* param)
    {
        if (m_count >= kCapacity)
            return false;
        m_params[m_count++] = param;
        return true;
    }
};

} // namespace KX
