// The network's control interface: control parameters, the active
// animation set, active-node queries and the condition addresses of a frame.
#include "kxAttribDataValues.h"
#include "kxManager.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxPhysicsNull.h"
#include "kxStateMachine.h"

namespace KX {

// Looks for a value valid in this frame or in every frame, then falls back to the definition's
// default. The target and the animation set are not compared, so the entry nearest the head wins.
AttribData* Network::getControlParameter(uint16_t semantic, uint16_t nodeId) const
{
    const NodeBin* bin = getNodeBin(nodeId);
    for (NodeBinEntry* e = bin ? bin->m_attributes : nullptr; e; e = e->m_next) {
        if (e->m_address.m_semantic == semantic && (e->m_address.m_validFrame == m_currentFrameNo ||
                                                    e->m_address.m_validFrame == AttribAddress::kValidEveryFrame))
            return e->m_attribDataHandle.m_attribData;
    }
    return m_networkDef->getAttribDataHandle(semantic, nodeId).m_attribData;
}

// Copies the value into the node's lasting attribute, the one nodeControlParamInitInstance files;
// the source stays with the caller. Entries valid for a single frame are passed over. Without a
// lasting entry, or when the types differ, it returns false and writes nothing.
bool Network::setControlParameter(uint16_t semantic, uint16_t nodeId, const AttribData* source)
{
    const NodeBin* bin = getNodeBin(nodeId);
    for (NodeBinEntry* e = bin ? bin->m_attributes : nullptr; e; e = e->m_next) {
        if (e->m_address.m_semantic != semantic || e->m_address.m_validFrame != AttribAddress::kValidEveryFrame)
            continue;
        AttribData* dest = e->m_attribDataHandle.m_attribData;
        AttribCopyFn copy = dest ? Manager::getAttribCopyFn(dest->m_type) : nullptr;
        if (!copy || !source || source->m_type != dest->m_type)
            return false;
        return copy(source, dest);
    }
    return false;
}

bool Network::setActiveAnimSetIndex(uint16_t animSet)
{
    invalidateTaskGraph();
    if (!m_activeAnimSetAttrib)
        return false;
    m_activeAnimSetAttrib->m_value = animSet;
    // The rig, the physics rig definition and the map between them belong to one set, so they are
    // switched together.
    if (m_physicsRig) {
        m_physicsRig->setRig(m_networkDef->getRig(animSet), m_networkDef->getPhysicsRigDef(animSet));
        m_physicsRig->setActiveAnimToPhysicsMap(m_networkDef->getAnimToPhysicsMap(animSet));
    }
    return true;
}

// Returns how many nodes are active, not how many ids were written: with 5 active and a capacity
// of 3 it writes 3 and returns 5, so callers must clamp before reading the array. A capacity of 0
// permits a null array, which is how the nodes are counted.
uint32_t Network::getActiveNodes(uint32_t* ids, uint32_t capacity) const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_networkDef->getNumNodeDefs(); ++i) {
        if (m_nodeBins[i].m_lastUpdateFrame != m_currentFrameNo)
            continue;
        if (n < capacity)
            ids[n] = i;
        ++n;
    }
    return n;
}

uint32_t Network::getActiveNodeCount() const { return getActiveNodes(nullptr, 0); }

uint32_t Network::getNumActiveControlParameterNodes() const { return getActiveControlParameterNodeIDs(nullptr, 0); }

// Follows the same rule as getActiveNodes. NetworkDef::getControlParameterNodeIDs differs: it
// stops at the capacity and returns the number written.
uint32_t Network::getActiveControlParameterNodeIDs(uint16_t* ids, uint32_t capacity) const
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < m_networkDef->getNumNodeDefs(); ++i) {
        if (m_nodeBins[i].m_lastUpdateFrame != m_currentFrameNo ||
            !(m_networkDef->getNodeDef(i)->getFlags() & NodeDef::kControlParamNode))
            continue;
        if (n < capacity)
            ids[n] = static_cast<uint16_t>(i);
        ++n;
    }
    return n;
}

// Takes all the addresses or none. With 250 held there is room for 6, so a batch of 7 fails and
// adds nothing.
bool Network::addConditionAttribs(const AttribAddress* addresses, uint32_t count)
{
    // Written as a subtraction because the sum of count and the number held could wrap; the number
    // held never passes the maximum here, so the difference cannot.
    if (count > kMaxConditionAttribs - m_numConditionAttribs) {
        fail("more condition addresses in one frame than the network holds (256)");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i)
        m_conditionAttribs[m_numConditionAttribs++] = addresses[i];
    return true;
}

namespace {

// The node's state (type 39, valid every frame) and its definition; both
// null when the node is no state machine.
struct Machine {
    AttribDataStateMachine* state = nullptr;
    const AttribDataStateMachineDef* def = nullptr;
    // Both pointers are needed, so callers can use state and def after this single test.
    explicit operator bool() const { return state && def; }
};

Machine machineOf(const Network* net, uint16_t nodeId)
{
    Machine m;
    m.state = findStateMachineInstance(net, nodeId);
    m.def = m.state ? m.state->m_stateMachineDef : nullptr;
    return m;
}

} // namespace

// False when the node is no state machine or its state does not take the request.
// invalidateTaskGraph runs before the lookup, so it happens in those cases too.
bool Network::sendRequestToStateMachine(uint16_t nodeId, uint32_t requestId, bool set)
{
    invalidateTaskGraph();
    const Machine m = machineOf(this, nodeId);
    return m && m.state->setTransitionRequest(requestId, set, m.def, this);
}

bool Network::broadcastRequestToStateMachines(uint32_t requestId, bool set)
{
    invalidateTaskGraph();
    bool taken = false;
    // The compound assignment does not short-circuit, so each machine gets the request even after
    // one has taken it.
    for (uint32_t i = 0; i < m_networkDef->getNumStateMachineNodes(); ++i)
        taken |= sendRequestToStateMachine(m_networkDef->getStateMachineNodeID(i), requestId, set);
    return taken;
}

void Network::resetRequestsOnStateMachine(uint16_t nodeId)
{
    invalidateTaskGraph();
    const Machine m = machineOf(this, nodeId);
    // A machine with no active state has no conditions to reset, and kNone must not be used as a
    // state index.
    if (m && m.state->m_activeStateIndex != AttribDataStateMachine::kNone)
        m.state->resetStateRequestConditions(m.state->m_activeStateIndex, m.def);
}

void Network::resetRequestsOnAllStateMachines()
{
    invalidateTaskGraph();
    for (uint32_t i = 0; i < m_networkDef->getNumStateMachineNodes(); ++i)
        resetRequestsOnStateMachine(m_networkDef->getStateMachineNodeID(i));
}

// A result of 0 may mean no state machine, no active state or no requests; the caller cannot tell
// which.
uint32_t Network::getActiveRequestIDsFromActiveStateMachine(uint16_t nodeId, uint32_t* ids, uint32_t capacity) const
{
    const Machine m = machineOf(this, nodeId);
    if (!m || m.state->m_activeStateIndex == AttribDataStateMachine::kNone)
        return 0;
    return m.def->getRequestsFromStateID(m.state->m_activeStateIndex, ids, capacity);
}

uint32_t Network::getActiveRequestIDsFromAllActiveStateMachines(uint32_t* ids, uint32_t capacity) const
{
    uint32_t count = 0;
    // Each machine writes behind the last one's ids: with a capacity of 8 and 3 ids from the
    // first, the second starts at ids + 3 with room for 5. Machines not active are skipped, and an
    // id listed by two machines appears twice.
    for (uint32_t i = 0; i < m_networkDef->getNumStateMachineNodes() && count < capacity; ++i) {
        const uint16_t node = m_networkDef->getStateMachineNodeID(i);
        if (isNodeActive(node))
            count += getActiveRequestIDsFromActiveStateMachine(node, ids + count, capacity - count);
    }
    return count;
}

// Gives kNoNode both for a node that is no state machine and when there is no state for the active
// index.
uint16_t Network::getStateMachineCurrentStateNodeId(uint16_t nodeId) const
{
    const Machine m = machineOf(this, nodeId);
    const StateDef* s = m ? m.def->getState(m.state->m_activeStateIndex) : nullptr;
    return s ? s->m_nodeID : kNoNode;
}

// Only records the target; the active state is left as it is here. A later call replaces a target
// still waiting.
void Network::queueSetStateMachineStateByNodeID(uint16_t nodeId, uint16_t stateNodeId)
{
    invalidateTaskGraph();
    const Machine m = machineOf(this, nodeId);
    if (m)
        m.state->m_targetStateIndex = m.def->findStateIndexOfNode(stateNodeId);
}

// Gives a control parameter node its own writable copy of the definition's default, so that
// setting it leaves the definition untouched. The copy comes from the persistent allocator, which
// is why the resource goes unused.
void nodeControlParamInitInstance(NodeDef* node, Network* net, QVP::Memory::Resource&)
{
    uint16_t semantic;
    switch (node->getNodeTypeID()) {
    case 20: semantic = ATTRIB_SEMANTIC_CP_FLOAT; break;
    case 21: semantic = ATTRIB_SEMANTIC_CP_VECTOR3; break;
    case 22: semantic = ATTRIB_SEMANTIC_CP_VECTOR4; break;
    case 23: semantic = ATTRIB_SEMANTIC_CP_BOOL; break;
    case 24: semantic = ATTRIB_SEMANTIC_CP_UINT; break;
    default: return;
    }
    // Without a default nothing is filed, and setControlParameter then has no entry of this kind
    // to write to.
    const AttribData* def = net->getNetworkDef()->getAttribData(semantic, node->getNodeID());
    if (!def)
        return;
    AttribCreateFn create = Manager::getAttribCreateFn(def->m_type);
    AttribCopyFn copy = Manager::getAttribCopyFn(def->m_type);
    if (!create || !copy)
        return;
    const AttribDataHandle h = create(net->getPersistentMemoryAllocator());
    if (!h.m_attribData)
        return;
    copy(def, h.m_attribData);
    // Valid in every frame and never expiring: the first is what setControlParameter looks for,
    // the second keeps the value between updates. If filing fails, nothing else holds the copy, so
    // it is freed here.
    if (!net->addAttribData({node->getNodeID(), 0xFFFF, semantic, 0xFFFF, AttribAddress::kValidEveryFrame}, h,
                            NodeBinEntry::kNeverExpires))
        h.m_attribData->m_allocator->memFree(h.m_attribData);
}

} // namespace KX
