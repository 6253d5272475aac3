// The head-look node: one transform task over its child's pose.
#include "kxAttribSemantics.h"
#include "kxNetwork.h"
#include "kxNodeDef.h"
#include "kxNodeIK.h"
#include "kxNodeIKParams.h"
#include "kxTaskQueue.h"

namespace KX {

namespace {
constexpr uint32_t kTaskHeadLookTransforms = 25;
// Indexed by control connection: input 0 is a float, input 1 a vector. Queuing and refreshing both
// read this table, so the value refreshed is the one the task then looks up.
constexpr uint16_t kHeadLookControlSemantics[] = {ATTRIB_SEMANTIC_CP_FLOAT, ATTRIB_SEMANTIC_CP_VECTOR3};
} // namespace

Task* nodeHeadLookQueueHeadLookTransformBuffs(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                              Task* dependentTask, TaskParameter* dependentParam)
{
    using namespace ik;
    const uint16_t id = node->getNodeID();
    // Of the 8 parameters, queueIKTask fills 0 and 1; 2 to 7 must be filled below.
    Task* task = queueIKTask(node, queue, net, deps, dependentTask, dependentParam, kTaskHeadLookTransforms, 8);
    if (!task)
        return nullptr;
    TaskParameter* p = task->params();
    const uint16_t set = net->getActiveAnimSet();
    fillControlParam(net, p[2], node->getInputCPConnectionNodeID(0), kHeadLookControlSemantics[0]);
    fillControlParam(net, p[3], node->getInputCPConnectionNodeID(1), kHeadLookControlSemantics[1]);
    fillDefData(net, p[4], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, set);
    // This definition data is addressed without an animation set, unlike p[4] and p[6], which
    // follow the active set.
    fillDefData(net, p[5], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kNone);
    fillDefData(net, p[6], 0, ATTRIB_SEMANTIC_RIG, set);
    fillOutput(net, p[7], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return task;
}

uint16_t nodeHeadLookUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    ik::refreshControlParams(net, node, kHeadLookControlSemantics, 2);
    // Passing true takes one entry from initData before the child is updated.
    return ik::updateChild(node, net, initData, true);
}

} // namespace KX
