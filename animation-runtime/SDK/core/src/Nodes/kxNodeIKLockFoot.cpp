// The foot-lock node: one transform task over its child's pose, which also
// writes the node's state for the next frame and reads last frame's back.
#include "kxAttribSemantics.h"
#include "kxNetwork.h"
#include "kxNodeConnections.h"
#include "kxNodeDef.h"
#include "kxNodeIK.h"
#include "kxNodeIKParams.h"
#include "kxTaskQueue.h"

namespace KX {

namespace {
constexpr uint32_t kTaskLockFootTransforms = 28;
constexpr uint16_t kLockFootControlSemantics[] = {ATTRIB_SEMANTIC_CP_FLOAT, ATTRIB_SEMANTIC_CP_FLOAT};
} // namespace

Task* nodeLockFootQueueLockFootTransformBuffs(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                              Task* dependentTask, TaskParameter* dependentParam)
{
    using namespace ik;
    const uint16_t id = node->getNodeID();
    Task* task = queueIKTask(node, queue, net, deps, dependentTask, dependentParam, kTaskLockFootTransforms, 12);
    if (!task)
        return nullptr;
    TaskParameter* p = task->params();
    const uint16_t child = firstActiveChild(net, id);
    const NodeConnections* c = net->getActiveNodeConnections(id);
    const uint16_t parent = c ? c->m_activeParentNodeID : kNone;
    const uint16_t set = net->getActiveAnimSet();
    fillControlParam(net, p[2], node->getInputCPConnectionNodeID(0), kLockFootControlSemantics[0]);
    fillControlParam(net, p[3], node->getInputCPConnectionNodeID(1), kLockFootControlSemantics[1]);
    fillDefData(net, p[4], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kNone);
    fillDefData(net, p[5], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, set);
    fillDefData(net, p[6], 0, ATTRIB_SEMANTIC_RIG, set);
    (void)fillInput(net, deps, p[7], child, id, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    (void)fillInput(net, deps, p[8], parent, id, ATTRIB_SEMANTIC_UPDATE_TIME_POS);
    // The new state replaces the old entry every frame and never expires.
    setAddress(p[9], id, kNone, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, kNone, net->getCurrentFrameNo(), 9, kNone);
    // Last frame's state: this node's entry of any frame, or none.
    setAddress(p[10], id, kNone, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, kNone, kAnyFrame, 22, kNone);
    if (const NodeBinEntry* e = net->findIgnoringValidFrame(p[10].m_attribAddress))
        p[10].m_attribDataHandle = e->m_attribDataHandle;
    fillOutput(net, p[11], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return task;
}

uint16_t nodeLockFootUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    ik::refreshControlParams(net, node, kLockFootControlSemantics, 2);
    return ik::updateChild(node, net, initData, false);
}

} // namespace KX
