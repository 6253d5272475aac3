// The many-way blend: the control value picks the two neighbouring children
// whose weights bracket it; only that pair is active and is blended with
// the two-way blend's tasks. Children leaving the pair lose their data.
#include "kxAttribDataArrays.h"
#include "kxAttribDataValues.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeInitData.h"
#include "kxNodeQueuing.h"
#include "kxNodes.h"

namespace KX {

using namespace nodeq;

// Finds the neighbouring pair by a linear search and gives the upper child's share, from 0 at the
// lower weight to 1 at the upper one; the weights are taken to ascend. For weights 0, 1, 3 and x =
// 2 the pair is 1 and 2 with weight (2 - 1) / 2 = 0.5. With fewer than two weights it returns
// false and leaves the outputs untouched.
bool findActiveSourceIndexesAndBlendWeight(float x, const AttribDataFloatArray* weights, float& weight, uint16_t& lower,
                                           uint16_t& upper)
{
    // A null array counts as empty. The count is cut to 16 bits to match the index type, just as
    // blendN() cuts it when it checks the definition.
    const uint32_t n = weights ? uint16_t(weights->m_numValues) : 0;
    if (n < 2)
        return false;
    const float* v = weights->getValues();
    // The tests below need an ordered number: a NaN would fail both range tests and carry itself
    // into the weight.
    x = finiteOr0(x);
    if (x < v[0]) {
        lower = 0, upper = 1, weight = 0.0f;
    } else if (x > v[n - 1]) {
        lower = uint16_t(n - 2), upper = uint16_t(n - 1), weight = 1.0f;
    } else {
        uint32_t i = 1;
        // An x equal to an inner weight stops there, so it takes the pair below with weight 1. The
        // bound on i keeps v[i] inside the array.
        while (i < n - 1 && !(x <= v[i]))
            ++i;
        lower = uint16_t(i - 1), upper = uint16_t(i);
        const float d = v[i] - v[i - 1];
        // Two equal or nearly equal weights would divide by about zero, so such a pair stays on
        // its lower child.
        weight = d >= 0.0001f ? (x - v[i - 1]) / d : 0.0f;
    }
    return true;
}

uint16_t nodeBlendNUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    const uint16_t id = node->getNodeID();
    const float x = controlFloat(net, node, 0);
    const AttribData* a = net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_CHILD_NODE_WEIGHTS, id);
    // The type is tested before the downcast; a wrong type becomes null and ends in the recorded
    // failure below.
    const auto* weights =
        a && a->m_type == ATTRIB_TYPE_FLOAT_ARRAY ? static_cast<const AttribDataFloatArray*>(a) : nullptr;
    AttribDataFloat* weight = ownValue<AttribDataFloat>(
        net, id, ATTRIB_SEMANTIC_CP_FLOAT, [](QVP::MemoryAllocator* m) { return AttribDataFloat::create(m, 0.0f, 0); });
    NodeConnections* c = net->getActiveNodeConnections(id);
    float w = 0.0f;
    uint16_t lower = 0, upper = 1;
    // The locate-time check makes sure of two to as many weights as children;
    // the pair is tested again so a child index never leaves the list.
    if (!findActiveSourceIndexesAndBlendWeight(x, weights, w, lower, upper) || upper >= node->getNumChildNodes() ||
        c->m_maxNumActiveChildNodes < 2) {
        // This exit comes before any change to the active list, so the previous pair and weight
        // stay as they were.
        net->recordFailure("a many-way blend has fewer children or weights than its pair needs");
        return id;
    }
    // Copied before the two entries are overwritten, as the loop below still has to know who was
    // active.
    const uint16_t previous[2] = {c->getActiveChild(0), c->getActiveChild(1)};
    c->m_numActiveChildNodes = 2;
    if (weight)
        weight->m_value = w;
    c->m_activeChildNodeIDs[0] = node->getChildNodeID(lower);
    c->m_activeChildNodeIDs[1] = node->getChildNodeID(upper);
    // Each old child is compared with both new ones, so one that merely changes its place keeps
    // its data: going from pair (1, 2) to (2, 3) deletes child 1's instance alone.
    for (uint16_t old : previous)
        if (old != kNoNode && old != c->m_activeChildNodeIDs[0] && old != c->m_activeChildNodeIDs[1])
            if (const NodeDef* oldDef = net->getNetworkDef()->getNodeDef(old))
                oldDef->deleteNodeInstance(net, id, id);
    // This node's entry is taken, though not used, before the children are handed the same array.
    if (initData)
        (void)initData->takeNext();
    // The active entry is replaced by the id the child's update returns, which need not be the
    // child's own.
    for (uint32_t k = 0; k < 2; ++k)
        c->m_activeChildNodeIDs[k] = net->updateNodeInstanceConnections(c->m_activeChildNodeIDs[k], initData);
    return id;
}

uint16_t nodeBlendNHasQueuingFunctionForSemantic(bool, uint16_t semantic, NodeDef* node, Network*)
{
    return semantic == ATTRIB_SEMANTIC_UPDATE_TIME_POS || semantic == ATTRIB_SEMANTIC_TRANSFORM_BUFFER ||
                   semantic == ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM ||
                   semantic == ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER
               ? node->getNodeID()
               : kNoNode;
}

// The pair sits in active entries 0 and 1, which is where the two-way
// blend's queuing reads its children: the same bodies serve.
Task* nodeBlendNQueueBlend2TransformBuffsInterpAttInterpPos(NodeDef* node, TaskQueue* queue, Network* net,
                                                            Dependencies* deps, Task* parentTask,
                                                            TaskParameter* parentParam)
{
    return nodeBlend2QueueBlend2TransformBuffsInterpAttInterpPos(node, queue, net, deps, parentTask, parentParam);
}

Task* nodeBlendNQueueTrajectoryDeltaTransformInterpAttInterpPos(NodeDef* node, TaskQueue* queue, Network* net,
                                                                Dependencies* deps, Task* parentTask,
                                                                TaskParameter* parentParam)
{
    // This body and the slerp one below differ in nothing but the task id they pass, 36 here and
    // 37 there.
    return nodeBlend2QueueTrajectoryDeltaTransformWithControlParam(node, queue, net, deps, parentTask, parentParam, 36);
}

Task* nodeBlendNQueueTrajectoryDeltaTransformInterpAttSlerpPos(NodeDef* node, TaskQueue* queue, Network* net,
                                                               Dependencies* deps, Task* parentTask,
                                                               TaskParameter* parentParam)
{
    return nodeBlend2QueueTrajectoryDeltaTransformWithControlParam(node, queue, net, deps, parentTask, parentParam, 37);
}

Task* nodeBlendNQueueSampledEventsBuffers(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                          Task* parentTask, TaskParameter* parentParam)
{
    return nodeBlend2QueueSampledEventsBuffers(node, queue, net, deps, parentTask, parentParam);
}

} // namespace KX
