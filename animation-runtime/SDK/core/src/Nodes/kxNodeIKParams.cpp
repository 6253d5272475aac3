/*
 * Fills task parameters for the IK nodes and passes connection updates down to their child. When
 * connections are updated, refreshControlParams brings the control values up to date and
 * updateChild goes on to the child. When work is queued, queueIKTask creates the task and fills
 * parameters 0 and 1, and the node fills the rest with the other functions. Each fill goes through
 * setAddress first, because that clears the data handle, and only then looks for data. Control
 * values must be refreshed before queuing, since fillControlParam only looks up an entry or
 * definition data and queues no work.
 */
#include "kxNodeIKParams.h"

#include "kxAttribSemantics.h"
#include "kxNetworkDef.h"
#include "kxNodeConnections.h"
#include "kxNodeDef.h"
#include "kxNodeInitData.h"

namespace KX::ik {

uint16_t firstActiveChild(const Network* net, uint16_t nodeId)
{
    const NodeConnections* c = net->getActiveNodeConnections(nodeId);
    return c ? c->getActiveChild(0) : kNone;
}

void setAddress(TaskParameter& p, uint16_t owner, uint16_t target, uint16_t semantic, uint16_t animSet, uint32_t frame,
                uint32_t flags, uint16_t lifespan)
{
    p.m_attribAddress = {owner, target, semantic, animSet, frame};
    p.m_taskParamFlags = flags;
    p.m_lifespan = lifespan;
    p.m_numConsumers = 1;
    p.m_attribDataHandle = {};
}

bool fillInput(Network* net, Dependencies* deps, TaskParameter& p, uint16_t owner, uint16_t target, uint16_t semantic)
{
    setAddress(p, owner, target, semantic, kNone, net->getCurrentFrameNo(), TaskParameter::kInput, kNone);
    return net->resolveInput(p, deps);
}

void fillControlParam(Network* net, TaskParameter& p, uint16_t cpNode, uint16_t semantic)
{
    setAddress(p, cpNode, kNone, semantic, kNone, net->getCurrentFrameNo(), 22, kNone);
    if (cpNode == kNone)
        return;
    if (const NodeBinEntry* e = net->getAttribDataNodeBinEntry(p.m_attribAddress)) {
        p.m_attribDataHandle = e->m_attribDataHandle;
        return;
    }
    p.m_attribDataHandle = net->getNetworkDef()->getAttribDataHandle(p.m_attribAddress);
}

void fillDefData(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint16_t animSet)
{
    setAddress(p, owner, kNone, semantic, animSet, kEveryFrame, 6, kNone);
    p.m_attribDataHandle = net->getNetworkDef()->getAttribDataHandle(p.m_attribAddress);
}

void fillOutput(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic)
{
    setAddress(p, owner, kNone, semantic, kNone, net->getCurrentFrameNo(), TaskParameter::kOutput, 0);
    // The lifespan query takes the address, so it can only come after setAddress; the 0 passed
    // there is replaced here.
    p.m_lifespan = net->getPostUpdateAccessAttribLifespan(p.m_attribAddress, 0);
}

Task* queueIKTask(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps, Task* dependentTask,
                  TaskParameter* dependentParam, uint32_t taskId, uint32_t numParams)
{
    const uint16_t id = node->getNodeID();
    Task* task = queue->createNewTaskOnQueue(taskId, id, numParams, dependentTask, dependentParam, false, true);
    if (!task)
        return nullptr;
    // With no active child both inputs get kNone as their owner. The two fills below need
    // numParams to be at least 2.
    const uint16_t child = firstActiveChild(net, id);
    // A full dependency list has failed the frame already; the task stays
    // as filled.
    (void)fillInput(net, deps, task->params()[0], child, kNone, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    (void)fillInput(net, deps, task->params()[1], child, kNone, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    return task;
}

void refreshControlParams(Network* net, const NodeDef* node, const uint16_t* semantics, uint32_t count)
{
    // Both limits count: a node with fewer connections than the semantics table has entries ends
    // the loop early.
    for (uint32_t i = 0; i < count && i < node->getNumInputCPConnections(); ++i) {
        const uint16_t cp = node->getInputCPConnectionNodeID(i);
        if (cp == kNone)
            continue;
        const AttribAddress a{cp, kNone, semantics[i], kNone, net->getCurrentFrameNo()};
        (void)net->updateAttributeImmediate(a);
    }
}

uint16_t updateChild(NodeDef* node, Network* net, NodeInitDataArray* initData, bool stepCursor)
{
    // The cursor has to move before the child is updated, as the child is handed the same
    // initData.
    if (initData && stepCursor)
        (void)initData->takeNext();
    const uint16_t child = firstActiveChild(net, node->getNodeID());
    if (child != kNone)
        net->updateNodeInstanceConnections(child, initData);
    return node->getNodeID();
}

} // namespace KX::ik
