// The network's physics side: node 0's attachments, the active physics and
// grouper nodes of a frame, and the network node's stage and merge tasks,
// whose inputs depend on who moves the character root.
#include "kxAttribDataPhysics.h"
#include "kxCoreTaskIDs.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxPhysicsNull.h"
#include "kxPoseBuffer.h"
#include "kxRig.h"
#include "kxTaskQueue.h"

namespace KX {

// Attaches the character controller and physics rig to node 0, and queues the tasks that update
// the controller, the physics and the root and merge the physics poses. findPhysicsAndGrouperNodes
// lists the active physical nodes below the root; the queuing functions size their tasks from
// those lists and then fill the parameters, so the lists must be current and must not change in
// between. The three update stages are chained through attributes of node 0: controller, then
// physics, then root. m_rootControlMethod decides which stage reads the pre-physics transforms and
// which the root node's trajectory delta.
bool Network::setNodeZeroPointer(uint16_t semantic, uint16_t type, void* object)
{
    // An attribute already in the bin is reused and only its pointer replaced, so repeated calls
    // add no entries. A null object is stored like any other.
    for (NodeBinEntry* e = getNodeBin(0)->m_attributes; e; e = e->m_next) {
        AttribData* a = e->m_attribDataHandle.m_attribData;
        if (e->m_address.m_semantic == semantic && e->m_address.m_validFrame == AttribAddress::kValidEveryFrame && a &&
            a->m_type == type) {
            // Any type but the character controller is handled as a physics rig, so a third kind
            // of attachment needs its own branch here and in the creation below.
            if (type == ATTRIB_TYPE_CHARACTER_CONTROLLER)
                static_cast<AttribDataCharacterController*>(a)->m_object = static_cast<CharacterController*>(object);
            else
                static_cast<AttribDataPhysicsRig*>(a)->m_object = static_cast<PhysicsRig*>(object);
            return true;
        }
    }
    AttribDataHandle h{};
    if (type == ATTRIB_TYPE_CHARACTER_CONTROLLER)
        h = AttribDataCharacterController::handleOf(AttribDataCharacterController::create(
            m_persistentDataAllocator, static_cast<CharacterController*>(object), 0));
    else
        h = AttribDataPhysicsRig::handleOf(
            AttribDataPhysicsRig::create(m_persistentDataAllocator, static_cast<PhysicsRig*>(object), 0));
    if (!h.m_attribData)
        return false;
    // The entry is valid every frame and never expires, which is also what lets the loop above
    // find it on the next call.
    if (!addAttribData({0, kNoNode, semantic, kNoNode, AttribAddress::kValidEveryFrame}, h,
                       NodeBinEntry::kNeverExpires)) {
        // The bin did not take the attribute, so it is still ours to give back to its allocator.
        h.m_attribData->m_allocator->memFree(h.m_attribData);
        return false;
    }
    return true;
}

bool Network::setCharacterController(CharacterController* controller)
{
    // The graph is invalidated before the attempt, so this happens even if the attachment fails,
    // while m_characterController changes only on success.
    invalidateTaskGraph();
    if (!setNodeZeroPointer(ATTRIB_SEMANTIC_CHARACTER_CONTROLLER, ATTRIB_TYPE_CHARACTER_CONTROLLER, controller))
        return false;
    m_characterController = controller;
    return true;
}

bool Network::setPhysicsRig(PhysicsRig* rig)
{
    invalidateTaskGraph();
    if (!setNodeZeroPointer(ATTRIB_SEMANTIC_PHYSICS_RIG_AND_RIG_DEF, ATTRIB_TYPE_PHYSICS_RIG, rig))
        return false;
    m_physicsRig = rig;
    return true;
}

const void* Network::getActivePhysicsRigDef() const { return m_networkDef->getPhysicsRigDef(getActiveAnimSet()); }
const SampleCharacterController* Network::getActiveCharacterControllerDef() const
{
    return m_networkDef->getCharacterControllerDef(getActiveAnimSet());
}

uint32_t Network::getCurrentTransformCount() const { return boneCount(getActiveRig()); }

// Takes the largest bone count over the animation sets, so the result is enough whichever of them
// is active: rigs of 60 and 90 bones give 90. Without sets it is 0.
uint32_t Network::getMaxTransformCount() const
{
    uint32_t most = 0;
    // The second bound keeps the cast to uint16_t exact and leaves out index 0xFFFF, which
    // addresses here use for no particular set.
    for (uint32_t s = 0; s < m_networkDef->getNumAnimSets() && s < 0xFFFF; ++s) {
        const uint32_t n = boneCount(m_networkDef->getRig(uint16_t(s)));
        most = n > most ? n : most;
    }
    return most;
}

// Adds to count instead of setting it, so the caller has to initialise it. A parent is listed
// before its children, and a match does not end the descent: physical nodes below a physical node
// are listed too. A node reached by two paths can appear twice.
void Network::findActiveNodesOfTypeInChildHierarchy(uint16_t nodeId, uint32_t mask, uint32_t& count, uint16_t* ids,
                                                    uint32_t capacity) const
{
    // An explicit stack bounds the walk by the node count even when the
    // connections form a cycle; pending siblings past its size are not visited.
    constexpr uint32_t kStackSize = 1024;
    const uint32_t n = m_networkDef->getNumNodeDefs();
    if (nodeId >= n)
        return;
    uint16_t stack[kStackSize];
    uint32_t depth = 0;
    uint32_t visited = 0;
    stack[depth++] = nodeId;
    while (depth > 0 && visited++ < n) {
        const uint16_t id = stack[--depth];
        if (m_networkDef->getNodeDef(id)->getFlags() & mask) {
            // Once ids is full, a further match is dropped without descending into it, but nodes
            // already on the stack are still walked.
            if (count >= capacity)
                continue;
            ids[count++] = id;
        }
        const NodeConnections* c = m_activeNodesConnections[id];
        // Pushed last child first so the first child is visited first.
        for (uint32_t k = c->m_numActiveChildNodes; k-- > 0;) {
            const uint16_t child = c->m_activeChildNodeIDs[k];
            // Ids outside the definition are dropped here, so the look-ups at the top of the loop
            // need no check.
            if (child < n && depth < kStackSize)
                stack[depth++] = child;
        }
    }
}

// Both counts are cleared before the root is checked, so without a valid root the lists are empty
// and not left over from an earlier call.
void Network::findPhysicsAndGrouperNodes()
{
    m_numActivePhysicsNodes = 0;
    m_numActiveGrouperNodes = 0;
    const uint16_t root = getRootNodeID();
    if (root >= m_networkDef->getNumNodeDefs())
        return;
    if (m_defNodeFlags & NodeDef::kPhysicsNode)
        findActiveNodesOfTypeInChildHierarchy(root, NodeDef::kPhysicsNode, m_numActivePhysicsNodes,
                                              m_activePhysicsNodeIDs, kMaxActivePhysicsNodes);
    if (m_defNodeFlags & NodeDef::kPhysicsGrouperNode)
        findActiveNodesOfTypeInChildHierarchy(root, NodeDef::kPhysicsGrouperNode, m_numActiveGrouperNodes,
                                              m_activeGrouperNodeIDs, kMaxActiveGrouperNodes);
}

// The node itself counts too. Room for one id is enough, because only whether count left zero
// matters.
bool Network::isNodeOrChildPhysical(const NodeDef* node) const
{
    uint32_t count = 0;
    uint16_t id;
    findActiveNodesOfTypeInChildHierarchy(node->getNodeID(), NodeDef::kPhysicsNode | NodeDef::kPhysicsGrouperNode,
                                          count, &id, 1);
    return count != 0;
}

// A grouper is physical when at least one active child is neither physics node nor grouper and has
// nothing physical below it. A grouper over a plain node with two plain children returns true; one
// whose only child is a physics node returns false.
bool Network::isNodePhysical(const NodeDef* node) const
{
    const uint32_t flags = node->getFlags();
    if (flags & NodeDef::kPhysicsNode)
        return true;
    if (!(flags & NodeDef::kPhysicsGrouperNode))
        return false;
    const NodeConnections* c = m_activeNodesConnections[node->getNodeID()];
    for (uint32_t i = 0; i < c->m_numActiveChildNodes; ++i) {
        const NodeDef* child = m_networkDef->getNodeDef(c->m_activeChildNodeIDs[i]);
        if (!child || (child->getFlags() & (NodeDef::kPhysicsNode | NodeDef::kPhysicsGrouperNode)))
            continue;
        const NodeConnections* cc = m_activeNodesConnections[child->getNodeID()];
        // addPhysicsDependancyOnChildTransforms uses the same test to choose the grouper children
        // whose poses are merged, so the two should change together.
        bool physicalBelow = false;
        for (uint32_t k = 0; k < cc->m_numActiveChildNodes && !physicalBelow; ++k)
            if (const NodeDef* g = m_networkDef->getNodeDef(cc->m_activeChildNodeIDs[k]))
                physicalBelow = isNodeOrChildPhysical(g);
        if (cc->m_numActiveChildNodes == 0 || !physicalBelow)
            return true;
    }
    return false;
}

namespace {

constexpr uint16_t kNoId = 0xFFFF;

// Fills the whole parameter for the current frame, with no particular target node or animation
// set. Callers that need either overwrite the address before resolving it.
void fillParam(Network* net, TaskParameter& p, uint16_t node, uint16_t semantic, bool output)
{
    p.m_attribAddress = {node, kNoId, semantic, kNoId, net->getCurrentFrameNo()};
    p.m_taskParamFlags = output ? TaskParameter::kOutput : TaskParameter::kInput;
    // outputLifespan is given the address, so the address has to be filled in first.
    p.m_lifespan = output ? net->outputLifespan(p.m_attribAddress) : TaskParameter::kInputLifespan;
    p.m_numConsumers = 1;
    p.m_attribDataHandle = {};
}

// Resolves at once, so it suits only inputs that keep the address fillParam gives them.
void fillInput(Network* net, Dependencies* deps, TaskParameter& p, uint16_t node, uint16_t semantic)
{
    fillParam(net, p, node, semantic, false);
    (void)net->resolveInput(p, deps);
}

// Decides the inputs of the three update stages. With 3 physics nodes and 1 grouper, the
// controller, physics and root tasks get 5, 2 and 3 parameters when this is true, and 2, 6 and 2
// when it is false.
bool rootByPhysics(const Network* net) { return net->m_rootControlMethod == 1; }

} // namespace

// Fills one slot for each active physics node and then one for each grouper, from firstIndex on.
// No bound is checked, so the task must have been created with that many slots left.
void addDependancyOnPrePhysicsTransforms(Dependencies* deps, Network* net, Task* task, uint32_t firstIndex)
{
    const uint16_t* ids;
    uint32_t i = firstIndex;
    for (uint32_t k = 0, n = net->getActivePhysicsNodes(ids); k < n; ++k)
        fillInput(net, deps, task->params()[i++], ids[k], ATTRIB_SEMANTIC_PRE_PHYSICS_TRANSFORMS);
    for (uint32_t k = 0, n = net->getActiveGrouperNodes(ids); k < n; ++k)
        fillInput(net, deps, task->params()[i++], ids[k], ATTRIB_SEMANTIC_PRE_PHYSICS_TRANSFORMS);
}

// Runs twice: with countOnly to learn how many parameters the merge task needs, then again to fill
// them. Both runs make the same choices, so the totals agree as long as the lists and connections
// stay the same. The counting run touches neither task nor deps, so task may be null. One
// qualifying physics node and a grouper with two qualifying children give 2 + 4 = 6.
uint32_t addPhysicsDependancyOnChildTransforms(Dependencies* deps, Network* net, Task* task, uint32_t index,
                                               uint16_t animSet, bool countOnly)
{
    const NetworkDef* def = net->getNetworkDef();
    uint32_t added = 0;
    const uint16_t* ids;
    for (uint32_t k = 0, n = net->getActivePhysicsNodes(ids); k < n; ++k) {
        const uint16_t p = ids[k];
        const NodeConnections* c = net->getActiveNodeConnections(p);
        // The pose is taken from a single child, so a physics node with none or several adds no
        // pair.
        if (c->m_numActiveChildNodes != 1)
            continue;
        // A physics node that hands the root to physics without its flag
        // byte set leaves its child's pose out of the merge.
        if (const AttribData* a = def->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, p);
            a && a->m_type == ATTRIB_TYPE_PHYSICS_SETUP) {
            const auto* setup = static_cast<const AttribDataPhysicsSetup*>(a);
            if (setup->m_rootControlMethod == 1 && setup->m_flags[1] == 0)
                continue;
        }
        // Parameters come in pairs, pose then mask, and are counted before the countOnly exit so
        // that both runs return the same total.
        added += 2;
        if (countOnly)
            continue;
        TaskParameter& pose = task->params()[index];
        fillParam(net, pose, c->m_activeChildNodeIDs[0], ATTRIB_SEMANTIC_TRANSFORM_BUFFER, false);
        pose.m_numConsumers = c->m_numActiveChildNodes;
        (void)net->resolveInput(pose, deps);
        TaskParameter& mask = task->params()[index + 1];
        fillParam(net, mask, p, ATTRIB_SEMANTIC_OUTPUT_MASK, false);
        // Target and set have to be in the address before resolveInput works with it, which is why
        // fillInput is not used for masks.
        mask.m_attribAddress.m_targetNodeID = 0;
        mask.m_attribAddress.m_animSetIndex = animSet;
        (void)net->resolveInput(mask, deps);
        index += 2;
    }
    for (uint32_t k = 0, n = net->getActiveGrouperNodes(ids); k < n; ++k) {
        const uint16_t g = ids[k];
        const NodeConnections* c = net->getActiveNodeConnections(g);
        for (uint32_t i = 0; i < c->m_numActiveChildNodes; ++i) {
            const uint16_t child = c->m_activeChildNodeIDs[i];
            const NodeDef* cd = def->getNodeDef(child);
            // Physics nodes and groupers below a grouper get their own turn through the active
            // lists, so they are not merged as its children.
            if (!cd || (cd->getFlags() & (NodeDef::kPhysicsNode | NodeDef::kPhysicsGrouperNode)))
                continue;
            const NodeConnections* cc = net->getActiveNodeConnections(child);
            bool physicalBelow = false;
            for (uint32_t j = 0; j < cc->m_numActiveChildNodes && !physicalBelow; ++j)
                if (const NodeDef* gd = def->getNodeDef(cc->m_activeChildNodeIDs[j]))
                    physicalBelow = net->isNodeOrChildPhysical(gd);
            if (physicalBelow)
                continue;
            added += 2;
            if (countOnly)
                continue;
            fillInput(net, deps, task->params()[index], child, ATTRIB_SEMANTIC_TRANSFORM_BUFFER);
            TaskParameter& mask = task->params()[index + 1];
            fillParam(net, mask, g, ATTRIB_SEMANTIC_OUTPUT_MASK, false);
            // A grouper has a separate mask for each child, told apart by target node; the mask of
            // a physics node above uses target 0.
            mask.m_attribAddress.m_targetNodeID = child;
            mask.m_attribAddress.m_animSetIndex = animSet;
            (void)net->resolveInput(mask, deps);
            index += 2;
        }
    }
    return added;
}

Task* nodeNetworkQueueUpdateCharacterController(NodeDef*, TaskQueue* q, Network* net, Dependencies* deps, Task* parent,
                                                TaskParameter* pp)
{
    const uint16_t* ids;
    // Only the counts are used. Both calls write to ids, and the helper that fills the inputs
    // fetches the lists again.
    const uint32_t physical = net->getActivePhysicsNodes(ids) + net->getActiveGrouperNodes(ids);
    const bool r = rootByPhysics(net);
    Task* t = q->createNewTaskOnQueue(CoreTaskIDs::TaskNetworkUpdateCharacterController, 0, r ? physical + 1 : 2,
                                      parent, pp, true, true);
    if (!t)
        return nullptr;
    fillParam(net, t->params()[0], 0, ATTRIB_SEMANTIC_CHARACTER_CONTROLLER_UPDATED, true);
    // When physics moves the root, the controller needs the pre-physics transforms of the physical
    // nodes; otherwise the root node's trajectory delta is its only input.
    if (r)
        addDependancyOnPrePhysicsTransforms(deps, net, t, 1);
    else
        fillInput(net, deps, t->params()[1], net->getRootNodeID(), ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    return t;
}

Task* nodeNetworkQueueUpdatePhysics(NodeDef*, TaskQueue* q, Network* net, Dependencies* deps, Task* parent,
                                    TaskParameter* pp)
{
    const uint16_t* ids;
    const uint32_t physical = net->getActivePhysicsNodes(ids) + net->getActiveGrouperNodes(ids);
    const bool r = rootByPhysics(net);
    Task* t =
        q->createNewTaskOnQueue(CoreTaskIDs::TaskNetworkUpdatePhysics, 0, r ? 2 : physical + 2, parent, pp, true, true);
    if (!t)
        return nullptr;
    fillParam(net, t->params()[0], 0, ATTRIB_SEMANTIC_PHYSICS_UPDATED, true);
    fillInput(net, deps, t->params()[1], 0, ATTRIB_SEMANTIC_CHARACTER_CONTROLLER_UPDATED);
    // When physics moves the root, the controller stage has already taken these transforms, and
    // this task depends on them only through its input in slot 1.
    if (!r)
        addDependancyOnPrePhysicsTransforms(deps, net, t, 2);
    return t;
}

Task* nodeNetworkQueueUpdateRoot(NodeDef*, TaskQueue* q, Network* net, Dependencies* deps, Task* parent,
                                 TaskParameter* pp)
{
    const bool r = rootByPhysics(net);
    Task* t = q->createNewTaskOnQueue(CoreTaskIDs::TaskNetworkUpdateRoot, 0, r ? 3 : 2, parent, pp, true, true);
    if (!t)
        return nullptr;
    fillParam(net, t->params()[0], 0, ATTRIB_SEMANTIC_ROOT_UPDATED, true);
    fillInput(net, deps, t->params()[1], 0, ATTRIB_SEMANTIC_PHYSICS_UPDATED);
    // The trajectory delta is read here only when physics moves the root; in the other mode the
    // controller stage has read it.
    if (r)
        fillInput(net, deps, t->params()[2], net->getRootNodeID(), ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM);
    return t;
}

Task* nodeNetworkQueueMergePhysicsRigTransformBuffer(NodeDef*, TaskQueue* q, Network* net, Dependencies* deps,
                                                     Task* parent, TaskParameter* pp)
{
    const uint16_t set = net->getActiveAnimSet();
    // The count is needed before the task exists: 6 from this run makes a task of 8 parameters,
    // with the pairs in slots 2 to 7.
    const uint32_t k = addPhysicsDependancyOnChildTransforms(deps, net, nullptr, 2, set, true);
    Task* t = q->createNewTaskOnQueue(CoreTaskIDs::TaskNetworkMergePhysicsRigTransformBuffers, 0, k + 2, parent, pp,
                                      false, true);
    if (!t)
        return nullptr;
    TaskParameter& rig = t->params()[0];
    fillParam(net, rig, 0, ATTRIB_SEMANTIC_RIG, false);
    // The rig is taken straight from the definition. Its set and frame go into the address before
    // that look-up, and the parameter is marked as met because no task has to produce it.
    rig.m_attribAddress.m_animSetIndex = set;
    rig.m_attribAddress.m_validFrame = AttribAddress::kValidEveryFrame;
    rig.m_attribDataHandle = net->getNetworkDef()->getAttribDataHandle(rig.m_attribAddress);
    rig.m_taskParamFlags = TaskParameter::kInput | TaskParameter::kDependencyMet;
    // The output is in slot 1 here, after the rig, and not in slot 0 as in the update stages.
    fillParam(net, t->params()[1], 0, ATTRIB_SEMANTIC_MERGED_PHYSICS_TRANS_BUFFER, true);
    addPhysicsDependancyOnChildTransforms(deps, net, t, 2, set, false);
    return t;
}

} // namespace KX
