// The two-way blend: a control value mapped through the node's two child
// weights gives one blend weight per frame, kept in the node's own entry and
// shared by every blend task it queues. The optimised form copies the one
// child a control value at either end of the range selects.
#include "kxAttribDataArrays.h"
#include "kxAttribDataValues.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeInitData.h"
#include "kxNodeQueuing.h"
#include "kxNodes.h"
#include "kxTaskQueue.h"

namespace KX {

using namespace nodeq;

// Maps the control value to a weight from 0 to 1 across the span between the two child weights.
// With child weights 1 and 3, a control value of 2.5 gives 1.5 / 2 = 0.75; values outside the span
// are clamped to the nearer end.
float blend2WeightFromControl(float x, float w0, float w1)
{
    // A NaN would fail both comparisons below and reach the division, so the value is cleaned
    // before it is compared.
    x = finiteOr0(x);
    if (x < w0)
        return 0.0f;
    if (x > w1)
        return 1.0f;
    // Keeps a span of zero or nearly zero out of the division. With both weights at 2, a value of
    // 2 gives 0 here, while 2.1 has already returned 1 above.
    if (w1 - w0 < 0.0001f)
        return 0.0f;
    return (x - w0) / (w1 - w0);
}

// Returns false without touching weight when there are fewer than two child weights, so a caller
// has to give weight a value of its own beforehand or test the result.
bool findActiveSourceIndexBlendWeights(float x, const AttribDataFloatArray* weights, float& weight)
{
    if (!weights || weights->m_numValues < 2)
        return false;
    weight = blend2WeightFromControl(x, weights->getValues()[0], weights->getValues()[1]);
    return true;
}

namespace {

const AttribDataFloatArray* childWeights(Network* net, uint16_t node)
{
    const AttribData* a = net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_CHILD_NODE_WEIGHTS, node);
    return a && a->m_type == ATTRIB_TYPE_FLOAT_ARRAY ? static_cast<const AttribDataFloatArray*>(a) : nullptr;
}

// Copies of a playback-position initialisation the node holds (or, as a
// filter, finds above) for both children, in the frame it became active.
void handOnPlaybackPosInit(Network* net, const NodeDef* node, const NodeConnections* c)
{
    const uint16_t id = node->getNodeID();
    const uint32_t frame = net->getCurrentFrameNo();
    NodeBinEntry* found = nullptr;
    NodeBin* bin = net->getNodeBin(id);
    // The first entry for this frame or for every frame wins. The bin is used without a null test,
    // so the node must have one by the time its connections are updated.
    for (NodeBinEntry* e = bin->m_attributes; e && !found; e = e->m_next)
        if (e->m_address.m_semantic == ATTRIB_SEMANTIC_PLAYBACK_POS_INIT &&
            (e->m_address.m_validFrame == frame || e->m_address.m_validFrame == kEvery))
            found = e;
    // Only a filter node with an active parent looks further up, and only when it holds no entry
    // itself.
    if (!found && (node->getFlags() & NodeDef::kFilterNode) && c->m_activeParentNodeID != kNoNode)
        found = net->getAttribDataNodeBinEntryRecurseFilterNodes(ATTRIB_SEMANTIC_PLAYBACK_POS_INIT,
                                                                 c->m_activeParentNodeID, id, frame, kAnySet, true);
    const AttribData* a = found ? found->m_attribDataHandle.m_attribData : nullptr;
    if (!a || a->m_type != ATTRIB_TYPE_PLAYBACK_POS_INIT)
        return;
    const auto* init = static_cast<const AttribDataPlaybackPosInit*>(a);
    // Each child gets its own copy, since each filed attribute belongs to the node it is filed on.
    // The original stays where it was found.
    for (uint32_t k = 0; k < c->m_numActiveChildNodes && k < 2; ++k) {
        AttribDataPlaybackPosInit* copy = AttribDataPlaybackPosInit::create(
            net->getPersistentMemoryAllocator(), init->m_initWithDurationFraction != 0, init->m_startValue,
            init->m_adjustStartEventIndex, 0);
        // A failure ends the hand-over at once, so child 0 may already hold its copy when child 1
        // gets none.
        if (!copy) {
            net->recordFailure("a playback-position initialisation could not be copied");
            return;
        }
        const uint16_t child = c->m_activeChildNodeIDs[k];
        if (!net->addAttribData({child, kNoNode, ATTRIB_SEMANTIC_PLAYBACK_POS_INIT, kAnySet, kEvery},
                                AttribDataPlaybackPosInit::handleOf(copy), kKeep)) {
            // The copy was not filed, so nothing else holds it and it is freed here.
            copy->m_allocator->memFree(copy);
            net->recordFailure("a playback-position initialisation could not be filed");
            return;
        }
    }
}

// The blend weight its connection update wrote for this frame.
void ownWeight(Network* net, Dependencies*, TaskParameter& p, uint16_t id) { weightParam(net, p, id); }

// Thin wrapper that fixes the semantic and the source of the weight, so the four transform blends
// differ only in their task id.
Task* queueTransforms(uint32_t taskID, NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                      Task* parentTask, TaskParameter* parentParam)
{
    return queueTwoChildBlend(taskID, ATTRIB_SEMANTIC_TRANSFORM_BUFFER, false, ownWeight, node, queue, net, deps,
                              parentTask, parentParam);
}

Task* queueOutputFirst(uint32_t taskID, uint16_t semantic, NodeDef* node, TaskQueue* queue, Network* net,
                       Dependencies* deps, Task* parentTask, TaskParameter* parentParam)
{
    return queueTwoChildBlend(taskID, semantic, true, ownWeight, node, queue, net, deps, parentTask, parentParam);
}

// Chooses between a copy and a full blend. When one child is selected, only that child's pose is
// requested as an input, so this function asks for nothing from the other.
Task* queueOpt(uint32_t blendTaskID, NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
               Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t selected = nodeBlend2OptGetNodeIDIfOnlyOneActive(node, net);
    if (selected == kNoNode)
        return queueTransforms(blendTaskID, node, queue, net, deps, parentTask, parentParam);
    const uint16_t id = node->getNodeID();
    // The copy task takes two parameters, the selected child's pose and this node's output. The
    // output has the same semantic as in the full blend, so readers of this node need not know
    // which was queued.
    Task* t = queue->createNewTaskOnQueue(20, id, 2, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    (void)input(net, deps, p[0], selected, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    output(net, p[1], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return t;
}

} // namespace

// Updates this node for the frame and then its children. The weight is written before the children
// are visited and before any blend task reads it through ownWeight.
uint16_t nodeBlend2UpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    const uint16_t id = node->getNodeID();
    const float x = controlFloat(net, node, 0);
    // This node takes its item before the same array is passed to the children, so they continue
    // from the next one.
    if (initData)
        (void)initData->takeNext();
    const AttribDataFloatArray* weights = childWeights(net, id);
    // The creation function starts the stored weight at 0, which is what a blend reads until a
    // first weight has been computed.
    AttribDataFloat* weight = ownValue<AttribDataFloat>(
        net, id, ATTRIB_SEMANTIC_CP_FLOAT, [](QVP::MemoryAllocator* a) { return AttribDataFloat::create(a, 0.0f, 0); });
    NodeConnections* c = net->getActiveNodeConnections(id);
    // The count is the smaller of 2 and the node's maximum, so the loops over child slots below
    // stay in range.
    c->m_numActiveChildNodes = c->m_maxNumActiveChildNodes < 2 ? c->m_maxNumActiveChildNodes : 2;
    float w = 0.0f;
    // When the child weights are missing, the stored value is left alone and the weight from an
    // earlier frame stays in force.
    if (weight && findActiveSourceIndexBlendWeights(x, weights, w))
        weight->m_value = w;
    // Runs before the child loop for two reasons: the children find the initialisation in place
    // when they update, and the slots still name the direct children, not the ids their updates
    // return.
    if (c->m_justBecameActive)
        handOnPlaybackPosInit(net, node, c);
    // The id returned by the child's update replaces the one in the slot, so later queries and
    // tasks use whichever node the child answered with.
    for (uint32_t k = 0; k < c->m_numActiveChildNodes; ++k)
        c->m_activeChildNodeIDs[k] = net->updateNodeInstanceConnections(c->m_activeChildNodeIDs[k], initData);
    return id;
}

// Answers with the node's own id for the four semantics listed and kNoNode for others, which a
// caller can use to look elsewhere.
uint16_t nodeBlend2HasQueuingFunctionForSemantic(bool, uint16_t semantic, NodeDef* node, Network*)
{
    return semantic == ATTRIB_SEMANTIC_TIME_POS || semantic == ATTRIB_SEMANTIC_TRANSFORM_BUFFER ||
                   semantic == ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM ||
                   semantic == ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER
               ? node->getNodeID()
               : kNoNode;
}

// Common entry for the trajectory variants defined at the end, which differ only in the task id
// they pass.
Task* nodeBlend2QueueTrajectoryDeltaTransformWithControlParam(NodeDef* node, TaskQueue* queue, Network* net,
                                                              Dependencies* deps, Task* parentTask,
                                                              TaskParameter* parentParam, uint32_t taskID)
{
    return queueOutputFirst(taskID, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, node, queue, net, deps, parentTask,
                            parentParam);
}

Task* nodeBlend2QueueSampledEventsBuffers(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                          Task* parentTask, TaskParameter* parentParam)
{
    return queueOutputFirst(29, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER, node, queue, net, deps, parentTask, parentParam);
}

uint16_t nodeBlend2OptGetNodeIDIfOnlyOneActive(NodeDef* node, Network* net)
{
    const uint16_t source = node->getInputCPConnectionNodeID(0);
    const AttribData* a = source != kNoNode ? net->getControlParameter(ATTRIB_SEMANTIC_CP_FLOAT, source) : nullptr;
    // An unconnected or differently typed control counts as 0, which with weights 0 and 1 selects
    // child 0.
    const float x =
        a && a->m_type == ATTRIB_TYPE_FLOAT ? finiteOr0(static_cast<const AttribDataFloat*>(a)->m_value) : 0.0f;
    const AttribDataFloatArray* weights = childWeights(net, node->getNodeID());
    const NodeConnections* c = net->getActiveNodeConnections(node->getNodeID());
    // Without two weights or active connections no choice is made, and queueOpt falls back to the
    // full blend.
    if (!weights || weights->m_numValues < 2 || !c)
        return kNoNode;
    // Tested first, so child 0 wins when the weights are so close that both tests hold. With both
    // weights at 1, a value of 1 selects child 0, in line with the weight of 0 that
    // blend2WeightFromControl gives.
    if (x < weights->getValues()[0] + 0.0001f)
        return c->getActiveChild(0);
    if (x > weights->getValues()[1] - 0.0001f)
        return c->getActiveChild(1);
    return kNoNode;
}

// Each use defines a plain and an optimised function for the same blend task. The optimised one
// falls back to exactly the task the plain one queues.
#define KX_BLEND2_TRANSFORMS(NAME, TASK)                                                                               \
    Task* nodeBlend2QueueBlend2TransformBuffs##NAME(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, \
                                                    Task* parentTask, TaskParameter* parentParam)                      \
    {                                                                                                                  \
        return queueTransforms(TASK, node, queue, net, deps, parentTask, parentParam);                                 \
    }                                                                                                                  \
    Task* nodeBlend2OptQueueBlend2TransformBuffs##NAME(NodeDef* node, TaskQueue* queue, Network* net,                  \
                                                       Dependencies* deps, Task* parentTask,                           \
                                                       TaskParameter* parentParam)                                     \
    {                                                                                                                  \
        return queueOpt(TASK, node, queue, net, deps, parentTask, parentParam);                                        \
    }
// The number is the id of the blend task. Task 20, the copy, is shared by the four optimised forms
// and is set in queueOpt.
KX_BLEND2_TRANSFORMS(AddAttAddPos, 16)
KX_BLEND2_TRANSFORMS(AddAttInterpPos, 17)
KX_BLEND2_TRANSFORMS(InterpAttAddPos, 18)
KX_BLEND2_TRANSFORMS(InterpAttInterpPos, 19)
#undef KX_BLEND2_TRANSFORMS

#define KX_BLEND2_TRAJECTORY(NAME, TASK)                                                                               \
    Task* nodeBlend2QueueTrajectoryDeltaTransform##NAME(NodeDef* node, TaskQueue* queue, Network* net,                 \
                                                        Dependencies* deps, Task* parentTask,                          \
                                                        TaskParameter* parentParam)                                    \
    {                                                                                                                  \
        return nodeBlend2QueueTrajectoryDeltaTransformWithControlParam(node, queue, net, deps, parentTask,             \
                                                                       parentParam, TASK);                             \
    }
KX_BLEND2_TRAJECTORY(AddAttAddPos, 32)
KX_BLEND2_TRAJECTORY(AddAttInterpPos, 33)
KX_BLEND2_TRAJECTORY(AddAttSlerpPos, 34)
KX_BLEND2_TRAJECTORY(InterpAttAddPos, 35)
KX_BLEND2_TRAJECTORY(InterpAttInterpPos, 36)
KX_BLEND2_TRAJECTORY(InterpAttSlerpPos, 37)
#undef KX_BLEND2_TRAJECTORY

} // namespace KX
