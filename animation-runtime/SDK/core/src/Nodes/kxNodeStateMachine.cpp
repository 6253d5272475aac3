// The running state machine: each frame it applies a pending switch, lets
// the active state's conditions look at the previous update, takes the first
// state change they satisfy (or a breakout out of a running transition),
// wires a transition state between the states it blends, and follows a
// finished transition to the state it reports.
//
// Every state index and node id read from the definition or from a child is
// checked before use: a definition the locate check let through may still
// name a node that is no state, and the machine then keeps what it has.
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeInitData.h"
#include "kxNodeQueuing.h"
#include "kxNodeTransit.h"
#include "kxStateMachine.h"

namespace KX {

namespace {

// Stands for "no state". The code below passes it to getState without testing it first and relies
// on a null result.
constexpr uint32_t kNone = AttribDataStateMachine::kNone;
using nodeq::kNoNode;
using nodeq::setParent;
// Node type numbers the breakout rule compares.
constexpr uint32_t kTypeTransit = 400, kTypeTransitSyncEvents = 401, kTypeTransitPhysics = 402;

// Null for an index without a condition and for a condition without an entry. Callers test the
// result before they touch m_conditions[ci], which keeps a bad index away from that array.
const Manager::TransitCondRegistryEntry* entryOf(const AttribDataStateMachineDef* def, uint32_t ci)
{
    const TransitConditionDef* c = def->getCondition(ci);
    return c ? c->entry() : nullptr;
}

// The indexes are found from the address of the state itself, so s has to point into the
// definition and not at a copy.
const uint32_t* exitConditions(const StateDef* s) { return s->m_exitConditionIndexes.get(s); }

const NodeDef* nodeOf(const Network* net, uint16_t id) { return net->getNetworkDef()->getNodeDef(id); }

// A missing node gives 0, so a flag test on it simply fails.
uint32_t flagsOf(const Network* net, uint16_t id)
{
    const NodeDef* n = id != kNoNode ? nodeOf(net, id) : nullptr;
    return n ? n->getFlags() : 0;
}

// Whether the state machine's definition is the one its instance was laid
// out for (the instance indexes the definition's arrays).
const AttribDataStateMachineDef* definitionOf(const Network* net, uint16_t nodeId)
{
    const AttribData* d = net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, nodeId);
    return d && d->m_type == ATTRIB_TYPE_STATE_MACHINE_DEF ? static_cast<const AttribDataStateMachineDef*>(d) : nullptr;
}

} // namespace

uint32_t AttribDataStateMachine::destinationStateOf(const StateDef* state, const AttribDataStateMachineDef* def,
                                                    const Network* net) const
{
    const NodeConnections* c = state ? net->getActiveNodeConnections(state->m_nodeID) : nullptr;
    if (!c)
        return kNone;
    // A transition blending nodes 5 and 9 has them in slots 0 and 1, and its destination is the
    // state of node 9. With fewer than two active children the first one counts as the
    // destination.
    const uint16_t dest = c->m_numActiveChildNodes >= 2 ? c->m_activeChildNodeIDs[1] : c->getActiveChild(0);
    return dest == kNoNode ? kNone : def->findStateIndexOfNode(dest);
}

// Run-time conditions belong to the machine and share the index of their definitions, so two
// states that list the same condition also share its result. Resetting one state's list therefore
// affects the other state too.
void AttribDataStateMachine::resetStateConditions(uint32_t stateIndex, const AttribDataStateMachineDef* def)
{
    const StateDef* state = def->getState(stateIndex);
    for (uint32_t k = 0; state && k < state->m_numExitConditions; ++k) {
        const uint32_t ci = exitConditions(state)[k];
        const Manager::TransitCondRegistryEntry* e = entryOf(def, ci);
        if (e && e->m_resetFn)
            e->m_resetFn(m_conditions[ci], def->getCondition(ci));
    }
}

namespace {
void updateStateConditions(TransitCondition** conditions, const StateDef* state, const AttribDataStateMachineDef* def,
                           Network* net)
{
    for (uint32_t k = 0; state && k < state->m_numExitConditions; ++k) {
        const uint32_t ci = exitConditions(state)[k];
        const Manager::TransitCondRegistryEntry* e = entryOf(def, ci);
        // The return value is dropped because isConditionSatisfied later reads the outcome from
        // m_satisfied.
        if (e && e->m_updateFn)
            (void)e->m_updateFn(conditions[ci], def->getCondition(ci), net);
    }
}
} // namespace

void AttribDataStateMachine::updateConditionsForBreakoutTransits(const StateDef* state,
                                                                 const AttribDataStateMachineDef* def, Network* net)
{
    // While a breakout transition runs, the conditions of the state it leads to are updated as
    // well, since updateStateForBreakoutTransits judges the exits of that state.
    if (state && (flagsOf(net, state->m_nodeID) & NodeDef::kBreakoutTransition))
        updateStateConditions(m_conditions, def->getState(destinationStateOf(state, def, net)), def, net);
}

void AttribDataStateMachine::updateConditions(uint32_t stateIndex, const AttribDataStateMachineDef* def, Network* net)
{
    const StateDef* state = def->getState(stateIndex);
    updateStateConditions(m_conditions, state, def, net);
    updateConditionsForBreakoutTransits(state, def, net);
}

// An index out of range counts as not satisfied, so a state change that names it cannot be taken.
bool AttribDataStateMachine::isConditionSatisfied(uint32_t conditionIndex, const AttribDataStateMachineDef* def) const
{
    return conditionIndex < def->m_numConditions && m_conditions[conditionIndex]->m_satisfied != 0;
}

// Gives the destination index if every condition holds, otherwise kNone. A change with no
// conditions is satisfied at once. The destination is not checked here, so whoever uses it must
// look it up and test for null.
uint32_t AttribDataStateMachine::stateChangeConditionsSatisfied(const StateDef* state, uint32_t changeIndex,
                                                                const AttribDataStateMachineDef* def) const
{
    const StateChangeDef* change = def->getStateChange(state, changeIndex);
    if (!change)
        return kNone;
    const uint32_t* ix = change->m_conditionIndexes.get(change);
    for (uint32_t k = 0; k < change->m_numConditions; ++k)
        if (!isConditionSatisfied(ix[k], def))
            return kNone;
    return change->m_destinationStateIndex;
}

// Looks past the running transition to the exits of the state it is heading for. While going from
// A to B, an exit of B can be taken before B is reached, provided it leads through a breakout
// transition. The first match in definition order wins.
uint32_t AttribDataStateMachine::updateStateForBreakoutTransits(const StateDef* state,
                                                                const AttribDataStateMachineDef* def, Network* net,
                                                                bool& breakout)
{
    const NodeDef* running = state ? nodeOf(net, state->m_nodeID) : nullptr;
    if (!running || !(running->getFlags() & NodeDef::kTransitionNode))
        return kNone;
    const StateDef* dest = def->getState(destinationStateOf(state, def, net));
    if (!dest)
        return kNone;
    const uint32_t runningFrame = net->getNodeBin(state->m_nodeID)->m_lastUpdateFrame;
    for (uint32_t k = 0; k < dest->m_numExitTransitStates; ++k) {
        const StateChangeDef* change = def->getStateChange(dest, k);
        const StateDef* to = def->getState(change->m_destinationStateIndex);
        const NodeDef* x = to ? nodeOf(net, to->m_nodeID) : nullptr;
        if (!x || !(x->getFlags() & NodeDef::kBreakoutTransition))
            continue;
        if (x->getNodeTypeID() == kTypeTransitSyncEvents &&
            (running->getNodeTypeID() == kTypeTransitPhysics || running->getNodeTypeID() == kTypeTransit))
            continue;
        // A breakout into the node that runs together with this transition
        // would make one node the child of two parents.
        const NodeBin* xDest = x->getNumChildNodes() > 1 ? net->getNodeBin(x->getChildNodeID(1)) : nullptr;
        // Equal frame numbers mean both nodes were updated together. If the running transition was
        // last updated in frame 120, a target also at 120 is skipped, while one at 117 is free to
        // use.
        if (xDest && xDest->m_lastUpdateFrame == runningFrame)
            continue;
        if (stateChangeConditionsSatisfied(dest, k, def) == kNone)
            continue;
        // Tells switchTo to keep the running transition as the source of the new one.
        breakout = true;
        return change->m_destinationStateIndex;
    }
    return kNone;
}

uint32_t AttribDataStateMachine::updateState(uint32_t stateIndex, const AttribDataStateMachineDef* def, Network* net,
                                             bool& breakout)
{
    breakout = false;
    const StateDef* state = def->getState(stateIndex);
    // The order of the state changes is their priority. The state's own exits are tried before a
    // breakout, so they win when both are satisfied.
    for (uint32_t k = 0; state && k < state->m_numExitTransitStates; ++k) {
        const uint32_t to = stateChangeConditionsSatisfied(state, k, def);
        if (to != kNone)
            return to;
    }
    return updateStateForBreakoutTransits(state, def, net, breakout);
}

void AttribDataStateMachine::queueConditionDeps(uint32_t stateIndex, const AttribDataStateMachineDef* def, Network* net,
                                                uint32_t capacity, AttribAddress* out, uint32_t& count)
{
    const StateDef* state = def->getState(stateIndex);
    for (uint32_t k = 0; state && k < state->m_numExitConditions && count < capacity; ++k) {
        const uint32_t ci = exitConditions(state)[k];
        const Manager::TransitCondRegistryEntry* e = entryOf(def, ci);
        if (!e || !e->m_queueDepsFn)
            continue;
        const uint32_t added =
            e->m_queueDepsFn(m_conditions[ci], def->getCondition(ci), net, capacity - count, out + count);
        // The function may report more addresses than it had room for. With a capacity of 8, a
        // count of 6 and 5 reported, only 2 are added, so count stops at 8 and the caller does not
        // read past the array.
        count += added < capacity - count ? added : capacity - count;
    }
}

namespace {

// The switch into state s chosen by the frame update (A the state left).
void switchTo(AttribDataStateMachine* sm, const AttribDataStateMachineDef* def, Network* net, NodeConnections* c,
              uint16_t machine, uint32_t s, bool breakout)
{
    const uint32_t left = sm->m_activeStateIndex;
    const StateDef* a = def->getState(left);
    const StateDef* to = def->getState(s);
    // Tested before anything is changed, so an unknown state leaves the machine in the one it had.
    if (!to)
        return;
    sm->resetStateConditions(left, def);
    const uint16_t t = to->m_nodeID;
    NodeConnections* tc = net->getActiveNodeConnections(t);
    if ((flagsOf(net, t) & NodeDef::kTransitionNode) && tc && tc->m_maxNumActiveChildNodes > 0) {
        // Breaking out of T1, which goes from A to B, into T2 puts T1 in slot 0 of T2 and keeps
        // T2's own target in slot 1. The conditions of B led to this choice, so they are reset
        // along with those of T1.
        if (breakout && a) {
            sm->resetStateConditions(sm->destinationStateOf(a, def, net), def);
            // The running transition becomes the source of the new one.
            if (tc->m_numActiveChildNodes == 0)
                tc->m_numActiveChildNodes = 1;
            tc->m_activeChildNodeIDs[0] = a->m_nodeID;
            setParent(net, a->m_nodeID, t);
        } else {
            // Without a breakout the transition keeps the children already in its slots; only
            // their parent is set.
            setParent(net, tc->getActiveChild(0), t);
        }
        setParent(net, tc->getActiveChild(1), t);
    }
    // The index and the machine's child slot must change together, because conditions are chosen
    // by the index while the update goes through the slot.
    sm->m_activeStateIndex = s;
    c->m_activeChildNodeIDs[0] = t;
    setParent(net, t, machine);
}

} // namespace

// The order matters: a pending state is started before conditions are judged, a switch is wired
// before the child is updated, and the attributes to read are collected last, for the state the
// machine ends up in. One call takes at most one satisfied state change.
void AttribDataStateMachine::updateConnections(NodeDef* node, const AttribDataStateMachineDef* def, Network* net,
                                               NodeInitDataArray* initData)
{
    const uint16_t id = node->getNodeID();
    NodeConnections* c = net->getActiveNodeConnections(id);
    if (!c || c->m_maxNumActiveChildNodes == 0) {
        net->recordFailure("a state machine has no room for its active state");
        return;
    }
    c->m_numActiveChildNodes = 1;

    // The start-up state named by the init data; a record naming no state
    // leaves the pending start as it was.
    if (c->m_justBecameActive && initData) {
        // A record is taken only when the machine has just become active, and it is cast only when
        // its type is 0.
        const NodeInitData* d = initData->takeNext();
        if (d && d->m_typeID == 0) {
            const uint32_t s =
                def->findStateIndexOfNode(static_cast<const StateMachineInitData*>(d)->m_initialStateNodeID);
            if (s != kNone)
                m_targetStateIndex = s;
        }
    }

    if (const StateDef* target = def->getState(m_targetStateIndex)) {
        if (m_activeStateIndex != kNone) {
            // The deletion fills in the default start only when no target is pending, so the
            // target being applied here survives it.
            nodeStateMachineDeleteInstance(node, net, id);
            // Deleting marks the bin as not updated, but the machine itself goes on running in
            // this frame, so the frame number is put back.
            net->getNodeBin(id)->m_lastUpdateFrame = net->getCurrentFrameNo();
        }
        c->m_activeChildNodeIDs[0] = target->m_nodeID;
        setParent(net, target->m_nodeID, id);
        m_activeStateIndex = m_targetStateIndex;
    }
    // Cleared even when the target was no state, so a bad index is not tried again in the next
    // frame.
    m_targetStateIndex = kNone;
    const StateDef* active = def->getState(m_activeStateIndex);
    if (!active) {
        // Never started and nothing to start in: no active child.
        c->m_numActiveChildNodes = 0;
        return;
    }

    // Has to run before updateState, which only reads the stored results.
    updateConditions(m_activeStateIndex, def, net);
    bool breakout = false;
    const uint32_t next = updateState(m_activeStateIndex, def, net, breakout);
    if (next != kNone)
        switchTo(this, def, net, c, id, next, breakout);

    // Read after switchTo, which may have put another node in the slot.
    const uint16_t child = c->m_activeChildNodeIDs[0];
    const uint16_t reported = net->updateNodeInstanceConnections(child, initData);
    if (reported != child && reported != kNoNode) {
        // A finished transition hands over the child that survives it.
        const uint32_t s = def->findStateIndexOfNode(reported);
        // When a transition between nodes 5 and 9 is finished and reports 9, the index moves to
        // the state of node 9. kNone is not stored, since it would make the machine look as if it
        // had never started.
        if (s != kNone)
            m_activeStateIndex = s;
        c->m_activeChildNodeIDs[0] = reported;
        setParent(net, reported, id);
    }

    AttribAddress addresses[Network::kMaxConditionAttribs];
    uint32_t count = 0;
    // Uses the index as it stands after any switch or hand-over, because the next frame updates
    // the conditions of that state.
    queueConditionDeps(m_activeStateIndex, def, net, Network::kMaxConditionAttribs, addresses, count);
    if (count && !net->addConditionAttribs(addresses, count))
        net->recordFailure("a state machine's conditions read more attributes than a frame holds");
}

// Applies the state at once instead of leaving it pending. Returns the node id of the state, or
// kNoNode with nothing changed when the state is unknown or there is no slot for it.
uint16_t AttribDataStateMachine::setStateByStateID(uint32_t stateIndex, NodeDef* node, Network* net,
                                                   NodeConnections* connections)
{
    const AttribDataStateMachineDef* def = m_stateMachineDef;
    const StateDef* state = def->getState(stateIndex);
    if (!state || !connections || connections->m_maxNumActiveChildNodes == 0)
        return kNoNode;
    const uint16_t id = node->getNodeID();
    if (m_activeStateIndex != kNone) {
        nodeStateMachineDeleteInstance(node, net, id);
        // As in updateConnections, this undoes the "not updated" mark that the deletion leaves on
        // a machine that keeps running.
        net->getNodeBin(id)->m_lastUpdateFrame = net->getCurrentFrameNo();
    }
    // Deleting leaves the default start pending; a state set directly is
    // meant to stay.
    m_targetStateIndex = kNone;
    connections->m_numActiveChildNodes = 1;
    connections->m_activeChildNodeIDs[0] = state->m_nodeID;
    setParent(net, state->m_nodeID, id);
    m_activeStateIndex = stateIndex;
    return state->m_nodeID;
}

// The index is looked up in def but applied through m_stateMachineDef, so def must be the
// machine's own definition.
uint32_t AttribDataStateMachine::setStateByNodeID(uint16_t nodeId, const AttribDataStateMachineDef* def, NodeDef* node,
                                                  Network* net, NodeConnections* connections)
{
    const uint32_t s = def->findStateIndexOfNode(nodeId);
    if (s == kNone || setStateByStateID(s, node, net, connections) == kNoNode)
        return kNone;
    return s;
}

// The machine reports its own id whichever state is active, so a change of state stays hidden from
// the parent's connections.
uint16_t nodeStateMachineUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    const uint16_t id = node->getNodeID();
    AttribDataStateMachine* sm = findStateMachineInstance(net, id);
    if (!sm) {
        net->recordFailure("a state machine has no run-time state");
        return id;
    }
    sm->updateConnections(node, sm->m_stateMachineDef, net, initData);
    return id;
}

Task* stateMachineNodeQueuePassThrough(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                       Task* parentTask, TaskParameter* parentParam)
{
    // The machine's outputs outlive a switch by a few updates, so a
    // transition that starts can still read what the state left.
    return queuePassThroughWithLifespan(0, 3, node, queue, net, deps, parentTask, parentParam);
}

uint16_t nodeStateMachineHasQueuingFunctionForSemantic(bool fromParent, uint16_t semantic, NodeDef* node, Network* net)
{
    // The walk object lives until the function returns and so covers the calls made below; a walk
    // that has come round in a loop ends here with kNoNode.
    const nodeq::HasQueuingWalk walk(net);
    if (walk.looped())
        return kNoNode;
    if (!fromParent)
        return nodeq::passHasQueuingOn(false, semantic, node, net);
    const AttribDataStateMachine* sm = findStateMachineInstance(net, node->getNodeID());
    // Until updateConnections applies a pending state, the child slot still names the old one. A
    // question from the parent is therefore answered by the pending state's node.
    const StateDef* pending = sm ? sm->m_stateMachineDef->getState(sm->m_targetStateIndex) : nullptr;
    if (!pending)
        return nodeq::passHasQueuingOn(true, semantic, node, net);
    NodeDef* next = net->getNetworkDef()->getNodeDef(pending->m_nodeID);
    const NodeHasQueuingFunctionForSemanticFn fn = next ? next->getHasQueuingFunctionForSemanticFn() : nullptr;
    return fn ? fn(true, semantic, next, net) : kNoNode;
}

void nodeStateMachineDeleteInstance(const NodeDef* node, Network* net, uint16_t rootId)
{
    const uint16_t id = node->getNodeID();
    net->deleteNodeAttribDataWithLimitedLifespan(id);
    NodeBin* bin = net->getNodeBin(id);
    bin->m_numQueuedTasks = 0;
    // Marks the bin as not updated. Callers in this file that keep the machine running set the
    // current frame again right after the call.
    bin->m_lastUpdateFrame = 0xFFFFFFFF;
    AttribDataStateMachine* sm = findStateMachineInstance(net, id);
    if (!sm)
        return;
    const AttribDataStateMachineDef* def = sm->m_stateMachineDef;
    const StateDef* active = def->getState(sm->m_activeStateIndex);
    // A machine that never started has no child to delete and keeps whatever start is pending.
    if (!active)
        return;
    sm->resetStateConditions(sm->m_activeStateIndex, def);
    // With the default pending, the next updateConnections starts the machine afresh. A target
    // already set is kept, which the switch to a pending state depends on.
    if (sm->m_targetStateIndex == kNone)
        sm->m_targetStateIndex = def->m_defaultStartingStateIndex;
    if (const NodeDef* child = nodeOf(net, active->m_nodeID))
        child->deleteNodeInstance(net, id, rootId);
}

QVP::Memory::Format nodeStateMachineGetInstanceStaticMemReqs(NodeDef* node, NetworkDef* def)
{
    const AttribData* d = def->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, node->getNodeID());
    // Without a usable definition nothing is asked for; nodeStateMachineInitInstance then records
    // the failure.
    if (!d || d->m_type != ATTRIB_TYPE_STATE_MACHINE_DEF)
        return {0, 4};
    return AttribDataStateMachine::getMemoryRequirements(static_cast<const AttribDataStateMachineDef*>(d));
}

void nodeStateMachineInitInstance(NodeDef* node, Network* net, QVP::Memory::Resource& resource)
{
    const uint16_t id = node->getNodeID();
    const AttribDataStateMachineDef* def = definitionOf(net, id);
    if (!def) {
        net->recordFailure("a state machine has no definition");
        return;
    }
    // Must come from the same function as the static memory request, so that the size registered
    // here agrees with the memory set aside.
    const QVP::Memory::Format f = AttribDataStateMachine::getMemoryRequirements(def);
    AttribDataStateMachine* sm = AttribDataStateMachine::init(resource, def, net, 0);
    // The state is registered to never expire because it has to last from frame to frame. It must
    // also outlive nodeStateMachineDeleteInstance, since updateConnections goes on using it after
    // that call.
    if (!sm || !net->addAttribData({id, kNoNode, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, AttribAddress::kAnyAnimSet,
                                    AttribAddress::kValidEveryFrame},
                                   {sm, f}, NodeBinEntry::kNeverExpires))
        net->recordFailure("a state machine's run-time state could not be made");
}

} // namespace KX
