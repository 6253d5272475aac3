// The locate-time check of state machines and transition nodes: the
// definition records their node functions read are there, and every node
// a state names exists, so the frame update can follow the states without
// a presence test.
#include "kxAttribDataDefs.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeTransit.h"
#include "kxStateMachine.h"

#include <cstdio>

namespace KX {

namespace {

// Compares what a node's connection update will read with what the network definition holds.
// checkStateMachineAndTransitNode selects the check from the connection function,
// checkStateMachine walks the machine's state table, and checkTransit serves both kinds of
// transit. The first mismatch ends the check through refuse, which writes the reason into the
// caller's buffer and returns false, so callers can return its result directly. The definitions
// are only read, and nothing is kept between calls.
bool refuse(const NetworkDef& def, const NodeDef& node, char* why, size_t capacity, const char* what)
{
    const uint16_t id = node.getNodeID();
    std::snprintf(why, capacity, "node %u (%s): %s", unsigned(id), def.getNodeNameFromNodeID(id), what);
    return false;
}

bool checkStateMachine(const NetworkDef& def, const NodeDef& node, char* why, size_t capacity)
{
    const AttribData* a = def.getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, node.getNodeID());
    // The type tag has to be tested before the cast below: several node kinds file their own
    // definition type under this one semantic.
    if (!a || a->m_type != ATTRIB_TYPE_STATE_MACHINE_DEF)
        return refuse(def, node, why, capacity, "a state machine without its state machine definition");
    if (node.getNumChildNodes() == 0)
        return refuse(def, node, why, capacity, "a state machine without children");
    const auto* sm = static_cast<const AttribDataStateMachineDef*>(a);
    for (uint32_t s = 0; s < sm->m_numStates; ++s) {
        const uint16_t state = sm->getState(s)->m_nodeID;
        const NodeDef* n = def.getNodeDef(state);
        if (!n || state == node.getNodeID())
            return refuse(def, node, why, capacity, "a state names a node the network does not have");
        // A state's node hangs under the machine: anything else (an
        // ancestor, another machine's node) could make the active tree loop.
        if (n->getParentNodeID() != node.getNodeID())
            return refuse(def, node, why, capacity, "a state names a node that is not the machine's child");
        // Only the child count is tested here. That there are exactly two children, and that both
        // exist, is tested by checkTransit when the transit itself is checked.
        if ((n->getFlags() & NodeDef::kTransitionNode) && n->getNumChildNodes() < 2)
            return refuse(def, node, why, capacity, "a transition state without source and destination");
    }
    return true;
}

bool checkTransit(const NetworkDef& def, const NodeDef& node, char* why, size_t capacity, bool bySyncEvents)
{
    const AttribData* a = def.getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, node.getNodeID());
    if (!a || a->m_type != (bySyncEvents ? ATTRIB_TYPE_TRANSIT_SYNC_EVENTS_DEF : ATTRIB_TYPE_TRANSIT_DEF))
        return refuse(def, node, why, capacity, "a transit without its transit definition");
    // The count comes first, so child 1 is asked for only when there are two. The existence tests
    // are what lets the loop below use getNodeDef(child) without a null test.
    if (node.getNumChildNodes() != 2 || !def.getNodeDef(node.getChildNodeID(0)) ||
        !def.getNodeDef(node.getChildNodeID(1)))
        return refuse(def, node, why, capacity, "a transit needs a source and a destination");
    // Source and destination are states of the machine the transit is one of.
    for (uint32_t k = 0; k < 2; ++k) {
        const uint16_t child = node.getChildNodeID(k);
        // For a transit 7 under machine 3 that leads from state 5 to state 6, both 5 and 6 must
        // have parent 3. A child hanging under the transit itself has parent 7 and is refused.
        if (child == node.getNodeID() || def.getNodeDef(child)->getParentNodeID() != node.getParentNodeID())
            return refuse(def, node, why, capacity, "a transit's source or destination is no sibling state");
    }
    uint32_t blendMode;
    bool reversible;
    uint16_t reverse;
    // The two definitions are unrelated types with differently named fields, so the values are
    // copied out first and one set of tests serves both.
    if (bySyncEvents) {
        const auto* t = static_cast<const AttribDataTransitSyncEventsDef*>(a);
        blendMode = t->m_transitValue;
        reversible = t->m_reversible != 0;
        reverse = t->m_reverseInputCPConnection;
    } else {
        const auto* t = static_cast<const AttribDataTransitDef*>(a);
        blendMode = t->m_deadBlendValue;
        reversible = t->m_reversible != 0;
        reverse = t->m_reverseInputCPConnection;
    }
    if (blendMode > 3)
        return refuse(def, node, why, capacity, "a transit's blend mode is not one of 0 to 3");
    // The connection is looked up only for a reversible transit; otherwise its value is ignored
    // and may name no node.
    if (reversible && !def.getNodeDef(reverse))
        return refuse(def, node, why, capacity, "a reversible transit without its reversing control parameter");
    return true;
}

} // namespace

bool checkStateMachineAndTransitNode(const NetworkDef& def, const NodeDef& node, UpdateNodeConnectionsFn connections,
                                     char* why, size_t capacity)
{
    // The function pointer decides, not a node type. A node with any other connection function
    // passes unexamined, so a new transit variant needs a branch of its own here.
    if (!connections)
        return true;
    if (connections == nodeStateMachineUpdateConnections)
        return checkStateMachine(def, node, why, capacity);
    if (connections == nodeTransitUpdateConnections)
        return checkTransit(def, node, why, capacity, false);
    if (connections == nodeTransitSyncEventsUpdateConnections)
        return checkTransit(def, node, why, capacity, true);
    return true;
}

} // namespace KX
