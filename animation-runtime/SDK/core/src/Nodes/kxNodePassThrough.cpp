/*
 * Queues the tasks that let a node hand an attribute on unchanged instead of computing it. The
 * general routine refuses semantics that have no reference task, then creates a two-parameter
 * task: an input from a neighbour and an output under the node's own id. The neighbour depends on
 * where the request came from, so a request from above reads an active child and one from that
 * child or from below reads the parent. The child-index variants are thin wrappers that fix the
 * index or the minimum lifespan.
 */
#include "kxCoreTaskIDs.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeQueuing.h"
#include "kxNodeTransit.h"
#include "kxNodes.h"
#include "kxTaskGraphCache.h"
#include "kxTaskQueue.h"

namespace KX {

namespace {

// The reference tasks the core task table registers; every other semantic
// maps to an id nothing runs.
constexpr uint32_t kRegisteredReferenceTasks[] = {95,  96,  97,  100, 101, 102, 103, 106, 107,
                                                  108, 122, 123, 126, 127, 130, 132, 146};

} // namespace

bool semanticHasReferenceTask(uint16_t semantic)
{
    const uint32_t id = CoreTaskIDs::getCreateReferenceToInputTaskID(semantic);
    for (uint32_t r : kRegisteredReferenceTasks)
        if (r == id)
            return true;
    return false;
}

// The start node itself is not compared with the searched id, only what lies below it, so a caller
// that wants both must test the start separately.
bool nodeInChildHierarchy(const Network* net, uint16_t nodeID, uint16_t searchID)
{
    // Depth first over the active children; the depth is bounded by the node
    // count so a connection loop cannot recurse without end.
    const uint32_t numNodes = net->getNetworkDef()->getNumNodeDefs();
    uint16_t stack[64];
    uint32_t top = 0, visited = 0;
    stack[top++] = nodeID;
    // With 3 node definitions the counter lets 4 pops through (0 to 3) before the loop gives up
    // and the answer is false.
    while (top > 0 && visited++ <= numNodes) {
        const NodeConnections* c = net->getActiveNodeConnections(stack[--top]);
        if (!c)
            continue;
        // Walking backwards pushes child 0 last, so its subtree is popped and searched first.
        for (uint32_t i = c->m_numActiveChildNodes; i-- > 0;) {
            const uint16_t child = c->m_activeChildNodeIDs[i];
            if (child == searchID)
                return true;
            if (top < 64)
                stack[top++] = child;
        }
    }
    return false;
}

Task* queuePassThroughOnChildIndex(uint32_t childIndex, NodeDef* node, TaskQueue* queue, Network* net,
                                   Dependencies* deps, Task* parentTask, TaskParameter* parentParam)
{
    return queuePassThroughWithLifespan(childIndex, 0, node, queue, net, deps, parentTask, parentParam);
}

// The requesting parameter must not be null, because semantic, set and lifespan are read from it.
// Null is returned when the semantic or index is refused, with a failure recorded, or when no task
// could be created.
Task* queuePassThroughWithLifespan(uint32_t childIndex, uint16_t minLifespan, NodeDef* node, TaskQueue* queue,
                                   Network* net, Dependencies* deps, Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const uint16_t semantic = parentParam->m_attribAddress.m_semantic;
    const NodeConnections* c = net->getActiveNodeConnections(id);
    // Both refusals come before the task is created, so nothing half filled is left on the queue.
    if (!semanticHasReferenceTask(semantic)) {
        net->recordFailure("a pass-through was asked for a semantic without a reference task");
        return nullptr;
    }
    if (!c || childIndex >= c->m_numActiveChildNodes) {
        net->recordFailure("a pass-through has fewer active children than the index it hands on");
        return nullptr;
    }
    Task* t = queue->createNewTaskOnQueue(CoreTaskIDs::getCreateReferenceToInputTaskID(semantic), id, 2, parentTask,
                                          parentParam, false, true);
    if (!t)
        return nullptr;
    const uint16_t listed =
        net->getPostUpdateAccessAttribLifespan({id, nodeq::kNoNode, semantic, nodeq::kAnySet, 0}, 0);
    // The longer lifespan wins: listed 1 with a minimum of 3 gives 3, while a minimum of 0 leaves
    // the listed value.
    const uint16_t lifespan = listed > minLifespan ? listed : minLifespan;
    const uint16_t child = c->m_activeChildNodeIDs[childIndex];
    const uint16_t parent = c->m_activeParentNodeID;
    // A request without a parent task is treated as coming from above, which selects the child.
    const uint16_t asker = parentTask ? parentTask->m_owningNodeID : parent;
    uint16_t source = child;
    if (asker == parent)
        source = child;
    else if (asker == child)
        source = parent;
    else
        for (uint32_t i = 0; i < c->m_numActiveChildNodes; ++i) {
            const uint16_t a = c->m_activeChildNodeIDs[i];
            // An asker under any active child, not just the indexed one, is asking upwards. An
            // asker found nowhere below leaves the source at the child.
            if (a == asker || nodeInChildHierarchy(net, a, asker)) {
                source = parent;
                break;
            }
        }
    const uint16_t set = parentParam->m_attribAddress.m_animSetIndex;
    TaskParameter* p = t->params();
    nodeq::address(p[0], source, id, semantic, set, net->getCurrentFrameNo(), nodeq::kFlagsInput,
                   parentParam->m_lifespan);
    (void)net->resolveInput(p[0], deps);
    // The output keeps the requested semantic and set but carries this node's id, so the asker
    // finds it here and need not know the real source.
    nodeq::address(p[1], id, nodeq::kNoNode, semantic, set, net->getCurrentFrameNo(), nodeq::kFlagsOutput, lifespan);
    net->noteBinding(p[1], ParamBinding::kFixed);
    return t;
}

Task* queuePassThroughChild0(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                             TaskParameter* parentParam)
{
    return queuePassThroughOnChildIndex(0, node, queue, net, deps, parentTask, parentParam);
}

Task* queuePassThroughChild1(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                             TaskParameter* parentParam)
{
    return queuePassThroughOnChildIndex(1, node, queue, net, deps, parentTask, parentParam);
}

uint16_t PassThroughNodeHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net)
{
    return nodeq::passHasQueuingOn(fromParent, semantic, node, net);
}

AttribData* nodeControlParamFloatImmediateUpdateFloat(NodeDef*, Network*, uint16_t) { return nullptr; }
AttribData* nodeControlParamVector3ImmediateUpdateVector3(NodeDef*, Network*, uint16_t) { return nullptr; }
AttribData* nodeControlParamVector4ImmediateUpdateVector4(NodeDef*, Network*, uint16_t) { return nullptr; }
AttribData* nodeControlParamBoolImmediateUpdateBool(NodeDef*, Network*, uint16_t) { return nullptr; }
AttribData* nodeControlParamIntImmediateUpdateInt(NodeDef*, Network*, uint16_t) { return nullptr; }

} // namespace KX
