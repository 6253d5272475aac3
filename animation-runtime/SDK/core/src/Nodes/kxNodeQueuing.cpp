/*
 * Fills task parameters for the node types' queuing functions. A filler first writes the address,
 * flags and lifespan, which also empties the data handle, then looks the data up in the network's
 * node bins or definition attributes, and last reports the kind of lookup through noteBinding.
 * Owners are found through the active connections, so these must be settled before anything is
 * queued. The has-queuing helpers step through those connections node by node and share a
 * per-thread depth counter that ends a looping walk.
 */
#include "kxNodeQueuing.h"

#include "kxAttribDataValues.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxTaskGraphCache.h"
#include "kxTaskQueue.h"

namespace KX::nodeq {

void definition(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint16_t set, uint32_t flags)
{
    // Must come before the lookup: address() empties the handle, and the lookup reads the address
    // it writes.
    address(p, owner, kNoNode, semantic, set, kEvery, flags, kKeep);
    p.m_attribDataHandle = net->getDefinitionAttrib(p.m_attribAddress);
    // A handle without data may still carry a format, so the whole handle is reset to the one
    // empty form.
    if (!p.m_attribDataHandle.m_attribData)
        p.m_attribDataHandle = {nullptr, {0, 0}};
    net->noteBinding(p, ParamBinding::kFixed);
}

void optionalEntry(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint16_t set, uint32_t frame,
                   uint16_t target)
{
    address(p, owner, target, semantic, set, frame, kFlagsOptional, kKeep);
    // A miss is no failure: the handle stays empty as address() left it.
    if (NodeBinEntry* e = net->getAttribDataNodeBinEntry(p.m_attribAddress))
        p.m_attribDataHandle = e->m_attribDataHandle;
    net->noteBinding(p, ParamBinding::kOptionalEntry);
}

void output(Network* net, TaskParameter& p, uint16_t node, uint16_t semantic, bool kept, uint16_t set,
            uint16_t defaultLifespan, uint32_t frame)
{
    // Asked with any set and frame 0, so the lifespan does not vary with the set or frame of the
    // output.
    const uint16_t lifespan =
        net->getPostUpdateAccessAttribLifespan({node, kNoNode, semantic, kAnySet, 0}, defaultLifespan);
    address(p, node, kNoNode, semantic, set, frame ? frame : net->getCurrentFrameNo(),
            kept ? kFlagsKeptOutput : kFlagsOutput, lifespan);
    net->noteBinding(p, ParamBinding::kFixed);
}

namespace {
void holdOrEmpty(Network* net, TaskParameter& p, NodeBinEntry* e)
{
    // The definition is tried only when there is no entry at all; an entry whose data is null
    // gives an empty handle.
    p.m_attribDataHandle = e ? e->m_attribDataHandle : net->getDefinitionAttrib(p.m_attribAddress);
    if (!p.m_attribDataHandle.m_attribData)
        p.m_attribDataHandle = {nullptr, {0, 0}};
}
} // namespace

void heldOrDefinition(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint16_t set, uint32_t frame,
                      uint32_t flags, uint16_t target)
{
    address(p, owner, target, semantic, set, frame, flags, kKeep);
    holdOrEmpty(net, p, net->getAttribDataNodeBinEntry(p.m_attribAddress));
    net->noteBinding(p, ParamBinding::kHeldOrDefinition);
}

void firstHeldOrDefinition(Network* net, TaskParameter& p, uint16_t owner, uint16_t semantic, uint32_t frame,
                           uint32_t flags)
{
    address(p, owner, kNoNode, semantic, kAnySet, frame, flags, kKeep);
    // The frame goes into the address only; this lookup compares nothing but the semantic.
    holdOrEmpty(net, p, firstEntryOfSemantic(net, owner, semantic));
    net->noteBinding(p, ParamBinding::kFirstHeldOrDefinition);
}

NodeBinEntry* firstEntryOfSemantic(Network* net, uint16_t node, uint16_t semantic)
{
    // The bin's held-semantic bits answer most asks without a walk.
    NodeBin* bin = net->getNodeBin(node);
    if (!bin || !bin->mayHold(semantic))
        return nullptr;
    // The held bits may say yes with no such entry left, so the walk can still end in null.
    for (NodeBinEntry* e = bin->m_attributes; e; e = e->m_next)
        if (e->m_address.m_semantic == semantic)
            return e;
    return nullptr;
}

AttribData* controlInput(Network* net, const NodeDef* node, uint32_t k, uint16_t semantic)
{
    const uint16_t source = node->getInputCPConnectionNodeID(k);
    // Stops both the unconnected mark and an id past the definition's nodes before it becomes an
    // address.
    if (source == kNoNode || source >= net->getNetworkDef()->getNumNodeDefs())
        return nullptr;
    const AttribAddress a{source, kNoNode, semantic, kAnySet, net->getCurrentFrameNo()};
    return net->updateAttributeImmediate(a);
}

float controlFloat(Network* net, const NodeDef* node, uint32_t k)
{
    const AttribData* a = controlInput(net, node, k, ATTRIB_SEMANTIC_CP_FLOAT);
    // The type test guards the cast below: a control of another type reads as 0.
    if (!a || a->m_type != ATTRIB_TYPE_FLOAT)
        return 0.0f;
    return finiteOr0(static_cast<const AttribDataFloat*>(a)->m_value);
}

uint16_t activeParent(Network* net, uint16_t node)
{
    const NodeConnections* c = net->getActiveNodeConnections(node);
    return c ? c->m_activeParentNodeID : kNoNode;
}

bool parentMaskInput(Network* net, Dependencies* deps, TaskParameter& p, uint16_t node, uint16_t set)
{
    const uint16_t parent = activeParent(net, node);
    // Frame 0 means the current one, and node is the target, so one parent can hold a separate
    // mask for each child.
    const bool ok = input(net, deps, p, parent, ATTRIB_SEMANTIC_OUTPUT_MASK, set, 0, kKeep, node);
    const NetworkDef* def = net->getNetworkDef();
    const NodeDef* owner = parent < def->getNumNodeDefs() ? def->getNodeDef(parent) : nullptr;
    // When the parent does queue masks the flag is left alone, and the task waits for that
    // producer.
    if (!(p.m_taskParamFlags & TaskParameter::kDependencyMet) &&
        !(owner && owner->getTaskQueuingFn(ATTRIB_SEMANTIC_OUTPUT_MASK)))
        p.m_taskParamFlags |= TaskParameter::kDependencyMet;
    return ok;
}

uint16_t activeChild0(Network* net, uint16_t node)
{
    const NodeConnections* c = net->getActiveNodeConnections(node);
    return c ? c->getActiveChild(0) : kNoNode;
}

bool parentSuppliesSyncEventPos(Network* net, uint16_t node)
{
    const uint16_t parent = activeParent(net, node);
    NodeDef* parentDef = parent != kNoNode ? net->getNetworkDef()->getNodeDef(parent) : nullptr;
    const NodeHasQueuingFunctionForSemanticFn fn =
        parentDef ? parentDef->getHasQueuingFunctionForSemanticFn() : nullptr;
    // False asks from below, as a child does; an answer other than kNoNode is a yes.
    return fn && fn(false, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, parentDef, net) != kNoNode;
}

namespace {
thread_local uint32_t sWalkDepth = 0;
}

// The depth is read before this step is added. With 3 nodes, nested steps see 0, 1, 2, 3 and pass;
// a fifth sees 4 and is looped.
HasQueuingWalk::HasQueuingWalk(const Network* net) : m_looped(sWalkDepth > net->getNetworkDef()->getNumNodeDefs())
{
    ++sWalkDepth;
}

HasQueuingWalk::~HasQueuingWalk() { --sWalkDepth; }

uint16_t passHasQueuingOn(bool fromParent, uint16_t semantic, NodeDef* node, Network* net)
{
    // Has to stay a named local: it must live through the call to fn below, so that nested steps
    // find the depth raised.
    const HasQueuingWalk walk(net);
    if (walk.looped())
        return kNoNode;
    const uint16_t id = node->getNodeID();
    const uint16_t next = fromParent ? activeChild0(net, id) : activeParent(net, id);
    NodeDef* nextDef = next != kNoNode ? net->getNetworkDef()->getNodeDef(next) : nullptr;
    const NodeHasQueuingFunctionForSemanticFn fn = nextDef ? nextDef->getHasQueuingFunctionForSemanticFn() : nullptr;
    return fn ? fn(fromParent, semantic, nextDef, net) : kNoNode;
}

void weightParam(Network* net, TaskParameter& p, uint16_t owner, uint16_t target)
{
    address(p, owner, target, ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, net->getCurrentFrameNo(), kFlagsResolved, kKeep);
    NodeBinEntry* e = owner != kNoNode ? net->getAttribDataNodeBinEntry(p.m_attribAddress) : nullptr;
    if (!e) {
        // Leaves with an empty handle and no binding noted.
        net->recordFailure("a blend was queued without its blend weight");
        return;
    }
    p.m_attribDataHandle = e->m_attribDataHandle;
    net->noteBinding(p, ParamBinding::kRequiredEntry);
}

Task* queueTwoChildBlend(uint32_t taskID, uint16_t semantic, bool outputFirst, BlendWeightFn weight, NodeDef* node,
                         TaskQueue* queue, Network* net, Dependencies* deps, Task* parentTask,
                         TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    Task* t = queue->createNewTaskOnQueue(taskID, id, 4, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    // Writes slot 0 and moves p on, so p[0] to p[2] below are slots 1 to 3; otherwise they are
    // slots 0 to 2 and the output takes slot 3.
    if (outputFirst)
        output(net, p++[0], id, semantic);
    (void)input(net, deps, p[0], c->getActiveChild(0), semantic);
    (void)input(net, deps, p[1], c->getActiveChild(1), semantic);
    weight(net, deps, p[2], id);
    if (!outputFirst)
        output(net, p[3], id, semantic);
    return t;
}

NodeBinEntry* findPlaybackPosInit(Network* net, uint16_t node)
{
    // Only entries valid in every frame count, which firstEntryOfSemantic would not test. With
    // targeted, an entry meant for another node is passed over.
    auto firstIn = [&](uint16_t owner, bool targeted) -> NodeBinEntry* {
        NodeBin* bin = net->getNodeBin(owner);
        if (!bin || !bin->mayHold(ATTRIB_SEMANTIC_PLAYBACK_POS_INIT))
            return nullptr;
        for (NodeBinEntry* e = bin->m_attributes; e; e = e->m_next)
            if (e->m_address.m_semantic == ATTRIB_SEMANTIC_PLAYBACK_POS_INIT && e->m_address.m_validFrame == kEvery &&
                (!targeted || e->m_address.m_targetNodeID == node || e->m_address.m_targetNodeID == kNoNode))
                return e;
        return nullptr;
    };
    NodeBinEntry* found = firstIn(node, false);
    const uint16_t parent = activeParent(net, node);
    const NodeDef* parentDef = parent != kNoNode ? net->getNetworkDef()->getNodeDef(parent) : nullptr;
    // The search goes upwards only through a filter parent; under another kind of parent the
    // node's own entries decide.
    if (!found && parentDef && (parentDef->getFlags() & NodeDef::kFilterNode)) {
        found = firstIn(parent, true);
        const uint16_t above = activeParent(net, parent);
        if (!found && above != kNoNode)
            found = net->getAttribDataNodeBinEntryRecurseFilterNodes(ATTRIB_SEMANTIC_PLAYBACK_POS_INIT, above, parent,
                                                                     kEvery, kAnySet, true);
    }
    return found;
}

void playbackPosInitParam(Network* net, TaskParameter& p, uint16_t node)
{
    address(p, node, kNoNode, ATTRIB_SEMANTIC_PLAYBACK_POS_INIT, kAnySet, kEvery, kFlagsOptional, kKeep);
    if (NodeBinEntry* found = findPlaybackPosInit(net, node))
        p.m_attribDataHandle = found->m_attribDataHandle;
    net->noteBinding(p, ParamBinding::kPlaybackPosInit);
}

} // namespace KX::nodeq
