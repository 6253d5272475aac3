// The common queuing pattern every node type follows: fill a task's
// parameters in order as inputs (resolved from the producer's entries, left
// to the producer's queuing function, or taken from the definition),
// definition data, optional inputs and outputs; and the small reads of a
// node's own entries that several node types share.
#pragma once

#include "kxAttribData.h"
#include "kxNetwork.h"
#include "kxNodeBin.h"
#include "kxTask.h"

#include <cstdint>

namespace KX {

class NodeDef;

namespace nodeq {

constexpr uint16_t kAnySet = 0xFFFF;
constexpr uint16_t kNoNode = 0xFFFF;
constexpr uint32_t kEvery = 0xFFFFFFFF;
constexpr uint16_t kKeep = 0xFFFF;
constexpr uint32_t kTaskCombineEvents = 29;

// Flag combinations a queuing function sets.
enum : uint32_t {
    kFlagsOutput = 1,
    kFlagsInput = 2,
    kFlagsResolved = 6,
    kFlagsKeptOutput = 9,
    kFlagsOptional = 22,
};

inline void address(TaskParameter& p, uint16_t owner, uint16_t target, uint16_t semantic, uint16_t set, uint32_t frame,
                    uint32_t flags, uint16_t lifespan)
{
    p.m_attribAddress = {owner, target, semantic, set, frame};
    p.m_taskParamFlags = flags;
    p.m_lifespan = lifespan;
    p.m_numConsumers = 1;
    p.m_attribDataHandle = {nullptr, {0, 0}};
}

// An input from owner: the owner's matching entry, else a dependency when the
// owner queues the semantic, else the definition's attribute. False only when
// the dependencies are full (the frame then fails).
inline bool input(Network* net, Dependencies* deps, TaskParameter& p, uint16_t owner, uint16_t semantic,
                  uint16_t set = kAnySet, uint32_t frame = 0, uint16_t lifespan = 0, uint16_t target = kNoNode)
{
    address(p, owner, target, semantic, set, frame ? frame : net->getCurrentFrameNo(), kFlagsInput, lifespan);
    return net->resolveInput(p, deps);
}

// Definition data, copied at queuing time; the locate-time check has made
// sure every definition attribute a node reads is there.
void definition(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint16_t set,
                uint32_t flags = kFlagsResolved);

// An optional input from the owner's own entries that may stay empty and is
// never left to a producer.
void optionalEntry(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint16_t set, uint32_t frame,
                   uint16_t target = kNoNode);

// An output of node for this frame, its lifespan the post-update access
// list's (default given).
void output(Network* net, TaskParameter& p, uint16_t node, uint16_t semantic, bool kept = false, uint16_t set = kAnySet,
            uint16_t defaultLifespan = 0, uint32_t frame = 0);

// The owner's entry for the address, else the owner's definition
// attribute, else nothing.
void heldOrDefinition(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint16_t set, uint32_t frame,
                      uint32_t flags = kFlagsResolved, uint16_t target = kNoNode);
// The owner's first entry of the semantic whatever its frame, else its
// definition attribute, else nothing.
void firstHeldOrDefinition(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint32_t frame,
                           uint32_t flags = kFlagsResolved);

// The first of the node's own entries with the semantic (no other test).
NodeBinEntry* firstEntryOfSemantic(Network* net, uint16_t node, uint16_t semantic);

// The node's own value attribute of the semantic for this frame: the first
// entry with the semantic, revalidated for the current frame, or a new one
// (created by make from the persistent allocator, never expiring). Null when
// it cannot be allocated (the frame then fails).
template <typename T, typename Make> T* ownValue(Network* net, uint16_t node, uint16_t semantic, Make make)
{
    if (NodeBinEntry* e = firstEntryOfSemantic(net, node, semantic)) {
        e->m_address.m_validFrame = net->getCurrentFrameNo();
        return static_cast<T*>(e->m_attribDataHandle.m_attribData);
    }
    T* value = make(net->getPersistentMemoryAllocator());
    if (!value) {
        net->recordFailure("a node's value attribute could not be allocated");
        return nullptr;
    }
    const AttribDataHandle h = T::handleOf(value);
    if (!net->addAttribData({node, kNoNode, semantic, kAnySet, net->getCurrentFrameNo()}, h, kKeep)) {
        value->m_allocator->memFree(value);
        net->recordFailure("a node's value attribute could not be filed");
        return nullptr;
    }
    return value;
}

// The float control value on input k of node, read when the node function
// runs (an operator computes it on demand); 0 when the input is not
// connected or gives nothing, and a NaN or infinite value counts as 0.
float controlFloat(Network* net, const NodeDef* node, uint32_t k);
// The same read of a control attribute of any semantic; null when absent.
AttribData* controlInput(Network* net, const NodeDef* node, uint32_t k, uint16_t semantic);

// The node's active parent and first active child; 0xFFFF when none.
uint16_t activeParent(Network* net, uint16_t node);
uint16_t activeChild0(Network* net, uint16_t node);
// Makes parent the active parent of child (nothing for kNoNode or a node
// without connections).
inline void setParent(Network* net, uint16_t child, uint16_t parent)
{
    if (NodeConnections* c = child != kNoNode ? net->getActiveNodeConnections(child) : nullptr)
        c->m_activeParentNodeID = parent;
}
// The active parent's output mask for node, of the animation set. Only
// physics nodes and groupers produce masks: a parent that neither holds nor
// queues one, nor has one in the definition (the network node above the
// tree's top), gives none, and the parameter is left empty but met so the
// task is not held back forever. The grouper reads an absent parent mask as
// every channel; the physics node's mask task then files none, and the
// network's merge leaves that node's pose out.
bool parentMaskInput(Network* net, Dependencies* deps, TaskParameter& p, uint16_t node, uint16_t set);
// Whether the active parent supplies a sync-event position, so the node is
// driven by sync events rather than by time.
bool parentSuppliesSyncEventPos(Network* net, uint16_t node);
// One step of a has-queuing question walking the active tree; a walk
// deeper than the network's node count has met connections that loop and
// gets no answer (looped()).
class HasQueuingWalk {
public:
    explicit HasQueuingWalk(const Network* net);
    ~HasQueuingWalk();
    HasQueuingWalk(const HasQueuingWalk&) = delete;
    HasQueuingWalk& operator=(const HasQueuingWalk&) = delete;
    [[nodiscard]] bool looped() const { return m_looped; }

private:
    bool m_looped;
};
// The answer of the node's first active child (asked from above) or of its
// active parent (asked from below) to the same question.
uint16_t passHasQueuingOn(bool fromParent, uint16_t semantic, NodeDef* node, Network* net);
// The blend weight of owner for this frame as a task parameter (target as
// given); the frame fails when update connections left none.
void weightParam(Network* net, TaskParameter& p, uint16_t owner, uint16_t target = kNoNode);
// How a blend of two children finds its weight parameter.
using BlendWeightFn = void (*)(Network* net, Dependencies* deps, TaskParameter& p, uint16_t node);
// A task blending the node's two active children's `semantic` by a weight
// into the node's own `semantic`: parameters child 0, child 1, weight,
// output, or with `outputFirst` output, child 0, child 1, weight.
Task* queueTwoChildBlend(uint32_t taskID, uint16_t semantic, bool outputFirst, BlendWeightFn weight, NodeDef* node,
                         TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                         TaskParameter* parentParam);
// A playback-position initialisation placed for the node (valid in every
// frame): its own, else one its filter parent holds for it or finds above.
NodeBinEntry* findPlaybackPosInit(Network* net, uint16_t node);
void playbackPosInitParam(Network* net, TaskParameter& p, uint16_t node);

// A finite value, or 0.
inline float finiteOr0(float v) { return (v - v) == 0.0f ? v : 0.0f; }

} // namespace nodeq
} // namespace KX
