// The physics grouper: two subtrees merged channel by channel. Its table
// (per animation set) says which child supplies each channel; each child is
// handed the part of its parent's mask it owns, and the trajectory comes
// from the child whose root control method weighs more. Converting a child
// without a physics node to physics needs a referenced physics rig, which
// the null back end never has, so the configuration flags stay clear.
#include "kxAttribDataPhysics.h"
#include "kxAttribDataValues.h"
#include "kxCoreTaskIDs.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeInitData.h"
#include "kxNodePhysics.h"
#include "kxNodeQueuing.h"
#include "kxNodes.h"
#include "kxPhysicsNull.h"
#include "kxTaskQueue.h"

#include <algorithm>

namespace KX {

using namespace nodeq;

namespace {

constexpr uint32_t kTaskGroupTransforms = 75, kTaskGroupPrePhysics = 76, kTaskGroupTrajectory = 77, kTaskMaskBase = 78,
                   kTaskMaskOverride = 79;

uint16_t activeChild(Network* net, uint16_t node, uint32_t k)
{
    // A node without active connections gives kNoNode, which convertsWithRig accepts and answers
    // with false.
    const NodeConnections* c = net->getActiveNodeConnections(node);
    return c ? c->getActiveChild(k) : kNoNode;
}

// A child's weight in the trajectory choice: no method counts as the
// controller's.
uint32_t weighed(uint32_t method) { return method == 0 ? 2 : method; }

// True for a child that has a definition but nothing physical in it or beneath it. An absent child
// needs no conversion and gives false.
bool convertsWithRig(Network* net, uint16_t child)
{
    const NodeDef* d = child != kNoNode ? net->getNetworkDef()->getNodeDef(child) : nullptr;
    return d && !net->isNodeOrChildPhysical(d);
}

bool rigReferenced(const Network* net) { return net->getPhysicsRig() && net->getPhysicsRig()->isReferenced(); }

} // namespace

uint32_t recursivelyGetRootControlMethod(const NodeDef* start, const Network* net)
{
    // Iterative with a visit budget of the node count, so a definition
    // whose links loop cannot recurse without end.
    const NetworkDef* def = net->getNetworkDef();
    // The budget is four visits per definition plus four, so 10 nodes allow 44. It leaves room for
    // nodes reached by more than one path.
    uint32_t budget = def->getNumNodeDefs() * 4 + 4;
    struct Walker {
        const NetworkDef* def;
        const Network* net;
        // Held by reference, so all branches of the walk draw on one budget. A copy for each call
        // would let a loop multiply the work.
        uint32_t& budget;
        // This member calls itself for the children. A null node or a spent budget ends the branch
        // with 0, the same answer as finding no method.
        uint32_t of(const NodeDef* node)
        {
            if (!node || budget == 0)
                return 0;
            --budget;
            const uint32_t flags = node->getFlags();
            // A physics node ends its branch: its setup gives the answer and nothing below it is
            // examined.
            if (flags & NodeDef::kPhysicsNode) {
                const AttribData* a = def->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, node->getNodeID());
                return a && a->m_type == ATTRIB_TYPE_PHYSICS_SETUP
                           ? static_cast<const AttribDataPhysicsSetup*>(a)->m_rootControlMethod
                           : 0;
            }
            if (flags & NodeDef::kPhysicsGrouperNode) {
                // The children come from the definition here, not from the active connections used
                // for other nodes. A child without a method weighs 2, so methods 1 and 0 give 2,
                // and only two children of method 1 give 1.
                const uint32_t a =
                    weighed(node->getNumChildNodes() > 0 ? of(def->getNodeDef(node->getChildNodeID(0))) : 0);
                const uint32_t b =
                    weighed(node->getNumChildNodes() > 1 ? of(def->getNodeDef(node->getChildNodeID(1))) : 0);
                return std::max(a, b);
            }
            const NodeConnections* c = net->getActiveNodeConnections(node->getNodeID());
            uint32_t best = 0;
            for (uint32_t i = 0; c && i < c->m_numActiveChildNodes; ++i) {
                const uint32_t m = of(def->getNodeDef(c->m_activeChildNodeIDs[i]));
                // A 2 settles the result at once, which saves visiting the remaining children.
                if (m == 2)
                    return 2;
                best = std::max(best, m);
            }
            return best;
        }
    } walker{def, net, budget};
    return walker.of(start);
}

AttribDataPhysicsGrouperConfig* getPhysicsGrouperConfig(Network* net, NodeDef* node)
{
    const uint16_t id = node->getNodeID();
    // The same address serves the lookup and the filing below. Its frame is kEvery, so one
    // configuration is shared by all frames.
    const AttribAddress a{id, kNoNode, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, kAnySet, kEvery};
    if (NodeBinEntry* e = net->getAttribDataNodeBinEntry(a)) {
        AttribData* d = e->m_attribDataHandle.m_attribData;
        // An entry of another type is not reused; a new configuration is then created and filed at
        // the address.
        if (d && d->m_type == ATTRIB_TYPE_PHYSICS_GROUPER_CONFIG)
            return static_cast<AttribDataPhysicsGrouperConfig*>(d);
    }
    AttribDataPhysicsGrouperConfig* c = AttribDataPhysicsGrouperConfig::create(net->getPersistentMemoryAllocator(), 0);
    if (!c) {
        net->recordFailure("a physics grouper's configuration could not be allocated");
        return nullptr;
    }
    // Filed with kKeep so that the next call finds this object instead of creating another. The
    // caller gets a pointer to stored data, and what it writes there is what the queued task is
    // given.
    net->getDispatcher()->overwriteAttribData(a, {c, AttribDataPhysicsGrouperConfig::getMemoryRequirements()}, kKeep);
    return c;
}

Task* nodePhysicsGrouperQueuePassThrough(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                         Task* dependentTask, TaskParameter* dependentParam)
{
    return queuePassThroughChild0(node, queue, net, deps, dependentTask, dependentParam);
}

// The counterpart of the pass-through above that always reads from the active parent, whoever
// asks. The requesting parameter must not be null, since semantic, set and lifespan come from it.
Task* nodePhysicsGrouperQueuePassThroughFromParent(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                   Task* dependentTask, TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    const uint16_t semantic = dependentParam->m_attribAddress.m_semantic;
    // Tested before queuing, because the mapping also yields ids that no task is registered for.
    if (!semanticHasReferenceTask(semantic)) {
        net->recordFailure("a grouper was asked to hand on a semantic without a reference task");
        return nullptr;
    }
    Task* t = queue->createNewTaskOnQueue(CoreTaskIDs::getCreateReferenceToInputTaskID(semantic), id, 2, dependentTask,
                                          dependentParam, false, true);
    if (!t)
        return nullptr;
    const uint16_t set = dependentParam->m_attribAddress.m_animSetIndex;
    TaskParameter* p = t->params();
    // The input names this node as target, so a parent that makes separate outputs for its
    // children supplies the one meant for this node.
    address(p[0], activeParent(net, id), id, semantic, set, net->getCurrentFrameNo(), kFlagsInput,
            dependentParam->m_lifespan);
    (void)net->resolveInput(p[0], deps);
    const uint16_t lifespan = net->getPostUpdateAccessAttribLifespan({id, kNoNode, semantic, kAnySet, 0}, 0);
    address(p[1], id, kNoNode, semantic, set, net->getCurrentFrameNo(), kFlagsOutput, lifespan);
    return t;
}

Task* nodePhysicsGrouperQueueUpdateTrajectory(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                              Task* dependentTask, TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(kTaskGroupTrajectory, id, 2, dependentTask, dependentParam, false, false);
    if (!t)
        return nullptr;
    const NetworkDef* def = net->getNetworkDef();
    // Reads children 0 and 1 from the definition, so the node must have been defined with both.
    const uint32_t a = weighed(recursivelyGetRootControlMethod(def->getNodeDef(node->getChildNodeID(0)), net));
    const uint32_t b = weighed(recursivelyGetRootControlMethod(def->getNodeDef(node->getChildNodeID(1)), net));
    const AttribData* prefer = def->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, id);
    const bool preferBase =
        prefer && prefer->m_type == ATTRIB_TYPE_BOOL && static_cast<const AttribDataBool*>(prefer)->m_value;
    // Methods 1 and 0 weigh 1 and 2, so child 1 is chosen. Methods 0 and 2 both weigh 2, and the
    // tie goes to child 0 if the node's flag is set and to child 1 if it is clear or missing.
    const uint32_t chosen = a > b ? 0 : a < b ? 1 : preferBase ? 0 : 1;
    TaskParameter* p = t->params();
    (void)input(net, deps, p[0], activeChild(net, id, chosen), ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, kAnySet, 0,
                kKeep);
    output(net, p[1], id, ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    return t;
}

Task* nodePhysicsGrouperQueueUpdateTransforms(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                              Task* dependentTask, TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    Task* t = queue->createNewTaskOnQueue(kTaskGroupTransforms, id, 6, dependentTask, dependentParam, false, false);
    if (!t)
        return nullptr;
    const uint16_t set = net->getActiveAnimSet();
    TaskParameter* p = t->params();
    definition(net, p[0], 0, ATTRIB_SEMANTIC_RIG, set);
    heldOrDefinition(net, p[1], 0, ATTRIB_SEMANTIC_PHYSICS_RIG_AND_RIG_DEF, kAnySet, net->getCurrentFrameNo());
    output(net, p[2], id, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    // The channel table is taken for the active set, the same set as the rig, so that its channels
    // match the rig's. The children's poses follow in the order 0, 1, which the merge depends on.
    definition(net, p[3], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, set);
    (void)input(net, deps, p[4], activeChild(net, id, 0), ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    (void)input(net, deps, p[5], activeChild(net, id, 1), ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
    return t;
}

Task* nodePhysicsGrouperQueueGetOutputMask(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                           Task* dependentTask, TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    const uint16_t target = dependentParam ? dependentParam->m_attribAddress.m_targetNodeID : kNoNode;
    // Only a request from the defined child 0 selects the base task. Every other target, including
    // none, gets the override task.
    const bool base = node->getNumChildNodes() > 0 && target == node->getChildNodeID(0);
    Task* t = queue->createNewTaskOnQueue(base ? kTaskMaskBase : kTaskMaskOverride, id, 4, dependentTask,
                                          dependentParam, false, false);
    if (!t)
        return nullptr;
    const uint16_t set = net->getActiveAnimSet();
    TaskParameter* p = t->params();
    definition(net, p[0], 0, ATTRIB_SEMANTIC_RIG, set);
    definition(net, p[1], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF_ANIM_SET, kAnySet);
    (void)parentMaskInput(net, deps, p[2], id, set);
    const uint16_t lifespan =
        net->getPostUpdateAccessAttribLifespan({id, target, ATTRIB_SEMANTIC_OUTPUT_MASK, kAnySet, 0}, 0);
    // The target is part of the address, so the masks for the two children can exist in the same
    // frame without replacing each other.
    address(p[3], id, target, ATTRIB_SEMANTIC_OUTPUT_MASK, kAnySet, net->getCurrentFrameNo(), kFlagsOutput, lifespan);
    return t;
}

Task* nodePhysicsGrouperQueueUpdateTransformsPrePhysics(NodeDef* node, TaskQueue* queue, Network* net,
                                                        Dependencies* deps, Task* dependentTask,
                                                        TaskParameter* dependentParam)
{
    const uint16_t id = node->getNodeID();
    // Fetched before the task is created, because its flags decide how many parameters the task
    // needs.
    AttribDataPhysicsGrouperConfig* config = getPhysicsGrouperConfig(net, node);
    if (!config)
        return nullptr;
    // The configuration outlives the frame, so flags from an earlier call have to be cleared
    // before they are worked out again.
    config->m_baseNonPhysical = config->m_overrideNonPhysical = 0;
    const uint16_t child0 = activeChild(net, id, 0), child1 = activeChild(net, id, 1);
    if (rigReferenced(net)) {
        config->m_baseNonPhysical = convertsWithRig(net, child0);
        config->m_overrideNonPhysical = convertsWithRig(net, child1);
    }
    const bool any = config->m_baseNonPhysical || config->m_overrideNonPhysical;
    // Five slots suffice when nothing is converted. Otherwise there are seven plus one mask for
    // each converted child, so one child gives 8 and both give 9.
    const uint32_t n = any ? 7u + config->m_baseNonPhysical + config->m_overrideNonPhysical : 5u;
    Task* t = queue->createNewTaskOnQueue(kTaskGroupPrePhysics, id, n, dependentTask, dependentParam, false, false);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    const uint32_t now = net->getCurrentFrameNo();
    heldOrDefinition(net, p[0], 0, ATTRIB_SEMANTIC_PHYSICS_RIG_AND_RIG_DEF, kAnySet, now);
    heldOrDefinition(net, p[1], 0, ATTRIB_SEMANTIC_CHARACTER_CONTROLLER, kAnySet, now);
    output(net, p[2], id, ATTRIB_SEMANTIC_PRE_PHYSICS_TRANSFORMS);
    // The configuration is passed as held data at the address where getPhysicsGrouperConfig filed
    // it, so the flags must be final by now.
    heldOrDefinition(net, p[3], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, kAnySet, kEvery);
    definition(net, p[4], 0, ATTRIB_SEMANTIC_ANIM_TO_PHYSICS_MAP, net->getActiveAnimSet());
    // The task has only five slots in this case, so filling any further would write past them.
    if (!any)
        return t;
    (void)input(net, deps, p[5], 0, ATTRIB_SEMANTIC_MERGED_PHYSICS_TRANS_BUFFER, kAnySet, 0, kKeep);
    (void)input(net, deps, p[6], 0, ATTRIB_SEMANTIC_CHARACTER_CONTROLLER_UPDATED, kAnySet, 0, kKeep);
    // Masks are packed from slot 7. If only the override child is converted, its mask takes slot
    // 7, and the task has to read the flags to tell whose mask it is.
    uint32_t next = 7;
    if (config->m_baseNonPhysical)
        (void)input(net, deps, p[next++], id, ATTRIB_SEMANTIC_OUTPUT_MASK, kAnySet, 0, kKeep, child0);
    if (config->m_overrideNonPhysical)
        (void)input(net, deps, p[next], id, ATTRIB_SEMANTIC_OUTPUT_MASK, kAnySet, 0, kKeep, child1);
    return t;
}

uint16_t nodePhysicsGrouperUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    const uint16_t id = node->getNodeID();
    // This node's entry is taken before the children are updated, the same parent-first order the
    // physics node uses.
    if (initData)
        (void)initData->takeNext();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    for (uint32_t i = 0; c && i < c->m_numActiveChildNodes; ++i)
        net->updateNodeInstanceConnections(c->m_activeChildNodeIDs[i], initData);
    // Runs after the children, since physics nodes below set the network's method during their own
    // update. A child being converted to physics asks for method 2 on top of that.
    if (rigReferenced(net) &&
        (convertsWithRig(net, activeChild(net, id, 0)) || convertsWithRig(net, activeChild(net, id, 1))))
        (void)net->setRootControlMethod(2);
    return id;
}

uint16_t nodePhysicsGrouperHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node,
                                                         Network* net)
{
    // These are the outputs the grouper makes itself. Pre-physics transforms are not among them
    // and follow the general pass-through rule with the rest.
    if (semantic == ATTRIB_SEMANTIC_TRANSFORM_BUFFER || semantic == ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM ||
        semantic == ATTRIB_SEMANTIC_OUTPUT_MASK)
        return node->getNodeID();
    return passHasQueuingOn(fromParent, semantic, node, net);
}

} // namespace KX
