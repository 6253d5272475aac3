// The two-bone IK node: one transform task over its child's pose.
#include "kxAttribSemantics.h"
#include "kxNetwork.h"
#include "kxNodeDef.h"
#include "kxNodeIK.h"
#include "kxNodeIKParams.h"
#include "kxTaskQueue.h"

namespace KX {

namespace {
constexpr uint32_t kTaskTwoBoneIKTransforms = 27;
// Entry i gives the semantic of control connection i, which the task takes as p[2 + i]. Order and
// length must agree with the loop below and with the refresh, which both count to 5.
constexpr uint16_t kTwoBoneControlSemantics[] = {ATTRIB_SEMANTIC_CP_VECTOR3, ATTRIB_SEMANTIC_CP_VECTOR4,
                                                 ATTRIB_SEMANTIC_CP_FLOAT, ATTRIB_SEMANTIC_CP_FLOAT,
                                                 ATTRIB_SEMANTIC_CP_FLOAT};
} // namespace

Task* nodeTwoBoneIKQueueTwoBoneIKTransformBuffs(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                Task* dependentTask, TaskParameter* dependentParam)
{
    using namespace ik;
    const uint16_t id = node->getNodeID();
    // The 11 parameters are 0 and 1 from queueIKTask, 2 to 6 for controls, 7 to 9 for definition
    // data and 10 for the output.
    Task* task = queueIKTask(node, queue, net, deps, dependentTask, dependentParam, kTaskTwoBoneIKTransforms, 11);
    if (!task)
        return nullptr;
    TaskParameter* p = task->params();
    const uint16_t set = net->getActiveAnimSet();
    // A control that is not connected still gets its flags, with an empty handle, so the later
    // parameters keep their places.
    for (uint32_t i = 0; i < 5; ++i)
        fillControlParam(net, p[2 + i], node->getInputCPConnectionNodeID(i), kTwoBoneControlSemantics[i]);
    fillDefData(net, p[7], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kNone);
    fillDefData(net, p[8], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, set);
    fillDefData(net, p[9], 0, ATTRIB_SEMANTIC_RIG, set);
    fillOutput(net, p[10], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return task;
}

uint16_t nodeTwoBoneIKUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    ik::refreshControlParams(net, node, kTwoBoneControlSemantics, 5);
    return ik::updateChild(node, net, initData, true);
}

} // namespace KX
