// The gun-aim node: one transform task over its child's pose. Its target and
// weight fall back on the node's own default values in the definition.
#include "kxAttribSemantics.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeIK.h"
#include "kxNodeIKParams.h"
#include "kxTaskQueue.h"

namespace KX {

namespace {

constexpr uint32_t kTaskGunAimTransforms = 26;
constexpr uint16_t kGunAimControlSemantics[] = {ATTRIB_SEMANTIC_CP_VECTOR3, ATTRIB_SEMANTIC_CP_FLOAT};

// A connected control parameter's entry for this node; otherwise the node's
// own default from the definition.
void fillControlOrDefault(Network* net, TaskParameter& p, uint16_t cpNode, uint16_t nodeId, uint16_t semantic)
{
    using namespace ik;
    if (cpNode == kNone) {
        setAddress(p, nodeId, kNone, semantic, kNone, kEveryFrame, 6, kNone);
        p.m_attribDataHandle = net->getNetworkDef()->getAttribDataHandle(p.m_attribAddress);
        return;
    }
    setAddress(p, cpNode, nodeId, semantic, kNone, net->getCurrentFrameNo(), 6, kNone);
    if (const NodeBinEntry* e = net->getAttribDataNodeBinEntry(p.m_attribAddress))
        p.m_attribDataHandle = e->m_attribDataHandle;
}

} // namespace

Task* nodeGunAimIKQueueGunAimIKTransformBuffs(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                              Task* dependentTask, TaskParameter* dependentParam)
{
    using namespace ik;
    const uint16_t id = node->getNodeID();
    Task* task = queueIKTask(node, queue, net, deps, dependentTask, dependentParam, kTaskGunAimTransforms, 7);
    if (!task)
        return nullptr;
    TaskParameter* p = task->params();
    const uint16_t set = net->getActiveAnimSet();
    fillControlOrDefault(net, p[2], node->getInputCPConnectionNodeID(0), id, kGunAimControlSemantics[0]);
    fillControlOrDefault(net, p[3], node->getInputCPConnectionNodeID(1), id, kGunAimControlSemantics[1]);
    fillDefData(net, p[4], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, set);
    fillDefData(net, p[5], 0, ATTRIB_SEMANTIC_RIG, set);
    fillOutput(net, p[6], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return task;
}

uint16_t nodeGunAimIKUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    ik::refreshControlParams(net, node, kGunAimControlSemantics, 2);
    return ik::updateChild(node, net, initData, true);
}

} // namespace KX
