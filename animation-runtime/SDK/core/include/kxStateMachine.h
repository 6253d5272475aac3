// What the network needs of state machines: the stored definition (states,
// their state changes and a pool of transition conditions), the run-time
// state a state-machine node keeps, the common part of a transition
// condition with its registered functions, and the on-request condition
// that requests reach. The state-machine node's own functions (connection
// update, deletion, init) belong to the node library, which builds on these.
//
// Stored references stay byte offsets in the located form (from the record,
// a state or a state change, as the format gives them); a condition finds
// its functions through its type id in the manager's registry on each use.
#pragma once

#include "QVRelocatable.h"
#include "kxAttribData.h"
#include "kxManager.h"
#include "kxNodeInitData.h"

#include <cstdint>

namespace KX {

class Network;
class NodeDef;
struct NodeConnections;

// The common 36-byte part of a stored condition: its type, then eight
// function words that the 32-bit layout filled at locate; here they keep
// their stored value and the registry answers instead.
struct TransitConditionDef {
    static constexpr uint32_t kCommonSize = 36;
    uint32_t m_typeID;
    uint32_t m_functionWords[8];

    // False when the type is not registered or its definition locate
    // refuses the size bytes the condition may use.
    [[nodiscard]] static bool locate(TransitConditionDef* def, uint32_t size);
    [[nodiscard]] static bool dislocate(TransitConditionDef* def);
    const Manager::TransitCondRegistryEntry* entry() const { return Manager::getTransitCondRegistryEntry(m_typeID); }

    // The shared defaults of the condition types.
    static QVP::Memory::Format defaultInstanceGetMemoryRequirements(const TransitConditionDef* def);
    static uint32_t defaultInstanceUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net);
    static uint32_t defaultInstanceQueueDeps(TransitCondition* cond, const TransitConditionDef* def, Network* net,
                                             uint32_t capacity, AttribAddress* out);
    static void defaultInstanceReset(TransitCondition* cond, const TransitConditionDef* def);
    [[nodiscard]] static bool defaultDefLocate(TransitConditionDef* def, uint32_t size);
    [[nodiscard]] static bool defaultDefDislocate(TransitConditionDef* def);
};
static_assert(sizeof(TransitConditionDef) == TransitConditionDef::kCommonSize);

// A condition's instance: 8 bytes at alignment 4 for most types.
struct TransitCondition {
    uint8_t m_satisfied;
    uint32_t m_typeID;
};

// Satisfied from the moment its request is sent until it is reset or the
// request cleared; with onNotSet the other way round.
struct TransitConditionDefOnRequest : TransitConditionDef {
    static constexpr uint32_t kTypeID = 601;
    uint32_t m_requestID;
    uint8_t m_onNotSet;

    [[nodiscard]] static bool defLocate(TransitConditionDef* def, uint32_t size)
    {
        return size >= sizeof(TransitConditionDefOnRequest) && def;
    }
    static TransitCondition* instanceInit(const TransitConditionDef* def, QVP::Memory::Resource& resource,
                                          Network* net);
    static void instanceReset(TransitCondition* cond, const TransitConditionDef* def);
    static void instanceSetState(TransitCondition* cond, const TransitConditionDef* def, bool set);
    // Registers type 601 with these functions and the defaults.
    [[nodiscard]] static bool registerType();
};

// A state: 20 bytes.
struct StateDef {
    uint16_t m_nodeID;
    uint16_t m_pad;
    uint32_t m_numExitConditions;
    QVP::Offset32<uint32_t> m_exitConditionIndexes; // from this state
    uint32_t m_numExitTransitStates;
    uint32_t m_exitTransitStateDefs; // from this state: 12-byte state changes
};
static_assert(sizeof(StateDef) == 20);

// A state change: 12 bytes.
struct StateChangeDef {
    uint32_t m_destinationStateIndex;
    uint32_t m_numConditions;
    QVP::Offset32<uint32_t> m_conditionIndexes; // from this change
};
static_assert(sizeof(StateChangeDef) == 12);

// Attribute type 38, 48 bytes then its tables.
struct alignas(16) AttribDataStateMachineDef : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_STATE_MACHINE_DEF;
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    uint32_t m_defaultStartingStateIndex;
    uint32_t m_numStates;
    QVP::Offset32<StateDef> m_stateDefs; // from the record
    uint32_t m_numConditions;
    QVP::Offset32<uint32_t> m_conditionDefs; // offsets from the record, one per condition
    uint8_t m_pad[12];

    static QVP::Memory::Format getMemoryRequirements() { return QVP::Memory::Format(48, 16); }
    // Takes the record's 48 bytes at the resource's next 16-byte boundary
    // and writes its header (type 38, the count); the tables and counts are
    // the writer's to fill. Null when the resource has no room.
    [[nodiscard]] static AttribDataStateMachineDef* init(QVP::Memory::Resource& resource, uint16_t refCount);
    // Checks every table, index and condition against the size bytes the
    // record may use, then locates each condition; false (conditions located
    // so far dislocated again) when anything does not hold.
    [[nodiscard]] static bool locate(AttribData* data, uint32_t size);
    [[nodiscard]] static bool dislocate(AttribData* data);
    static bool relocate(AttribData*) { return true; }

    // Null past the count.
    const StateDef* getState(uint32_t index) const;
    const StateChangeDef* getStateChange(const StateDef* state, uint32_t index) const;
    const TransitConditionDef* getCondition(uint32_t index) const;
    // kNone when no state has the node.
    uint32_t findStateIndexOfNode(uint16_t nodeId) const;
    // The request ids of the state's on-request exit conditions, in
    // condition order; at most capacity written, the count written returned.
    uint32_t getRequestsFromStateID(uint32_t stateIndex, uint32_t* ids, uint32_t capacity) const;
    // The same for the first state whose node is nodeId; 0 when none.
    uint32_t getRequestsFromNodeID(uint16_t nodeId, uint32_t* ids, uint32_t capacity) const;
    [[nodiscard]] bool isRequestValidFromStateID(uint32_t stateIndex, uint32_t requestId) const;
};
static_assert(sizeof(AttribDataStateMachineDef) == 48);

// Attribute type 39: a state-machine node's run-time state, with one
// condition instance per condition of the definition in the same block.
struct alignas(16) AttribDataStateMachine : AttribData {
    static constexpr uint16_t sm_type = ATTRIB_TYPE_STATE_MACHINE;
    static constexpr uint32_t kNone = 0xFFFFFFFF;

    uint32_t m_activeStateIndex;
    uint32_t m_targetStateIndex;
    const AttribDataStateMachineDef* m_stateMachineDef;
    TransitCondition** m_conditions;

    static QVP::Memory::Format getMemoryRequirements(const AttribDataStateMachineDef* def);
    // No state active, the default starting state pending, every condition
    // made by its type's instance init. Null when the resource is too small
    // or a condition type is missing.
    [[nodiscard]] static AttribDataStateMachine*
    init(QVP::Memory::Resource& resource, const AttribDataStateMachineDef* def, Network* net, uint16_t refCount);
    // Re-points the condition array and the conditions after the block moved.
    [[nodiscard]] static bool relocate(AttribData* data);

    // False when no state is active; otherwise whether any on-request
    // condition of the active state (and, for a transition, of its
    // destination state) took the request.
    [[nodiscard]] bool setTransitionRequest(uint32_t requestId, bool set, const AttribDataStateMachineDef* def,
                                            Network* net);
    [[nodiscard]] bool setTransitionRequestFromState(uint32_t stateIndex, uint32_t requestId, bool set,
                                                     const AttribDataStateMachineDef* def, Network* net);
    // Resets the state's on-request exit conditions.
    void resetStateRequestConditions(uint32_t stateIndex, const AttribDataStateMachineDef* def);

    // The frame update of the machine's node: applies a pending switch,
    // updates the active state's conditions, takes the first state change
    // they satisfy (or a breakout out of a running transition), updates the
    // active child and names the attributes the conditions read next frame.
    void updateConnections(NodeDef* node, const AttribDataStateMachineDef* def, Network* net,
                           NodeInitDataArray* initData);
    void resetStateConditions(uint32_t stateIndex, const AttribDataStateMachineDef* def);
    // Updates the state's exit conditions, then those of the destination of
    // a running breakout transition.
    void updateConditions(uint32_t stateIndex, const AttribDataStateMachineDef* def, Network* net);
    void updateConditionsForBreakoutTransits(const StateDef* state, const AttribDataStateMachineDef* def, Network* net);
    // The next state, or kNone; breakout tells whether it interrupts a
    // running transition.
    uint32_t updateState(uint32_t stateIndex, const AttribDataStateMachineDef* def, Network* net, bool& breakout);
    uint32_t updateStateForBreakoutTransits(const StateDef* state, const AttribDataStateMachineDef* def, Network* net,
                                            bool& breakout);
    // The change's destination when all its conditions hold, else kNone.
    uint32_t stateChangeConditionsSatisfied(const StateDef* state, uint32_t changeIndex,
                                            const AttribDataStateMachineDef* def) const;
    [[nodiscard]] bool isConditionSatisfied(uint32_t conditionIndex, const AttribDataStateMachineDef* def) const;
    // Appends the addresses the state's exit conditions read, never more
    // than capacity in all.
    void queueConditionDeps(uint32_t stateIndex, const AttribDataStateMachineDef* def, Network* net, uint32_t capacity,
                            AttribAddress* out, uint32_t& count);
    // Make the state active at once (its node the machine's child); the
    // set stays: no pending switch is left behind. setStateByStateID
    // returns the state's node id (0xFFFF past the states),
    // setStateByNodeID the state index (kNone when no state has the node).
    uint16_t setStateByStateID(uint32_t stateIndex, NodeDef* node, Network* net, NodeConnections* connections);
    uint32_t setStateByNodeID(uint16_t nodeId, const AttribDataStateMachineDef* def, NodeDef* node, Network* net,
                              NodeConnections* connections);
    // The state a running transition leads into: its second active child
    // while it has two, else its first; kNone when that is no state.
    uint32_t destinationStateOf(const StateDef* state, const AttribDataStateMachineDef* def, const Network* net) const;
};

// Node-init-data type 0: the state a state machine starts in when it has
// just become active.
struct StateMachineInitData : NodeInitData {
    uint16_t m_initialStateNodeID;
    uint16_t m_unused;
    static QVP::Memory::Format getMemoryRequirements() { return QVP::Memory::Format(8, 4); }
    // Takes 8 bytes at the resource's next 4-byte boundary and writes the
    // type and the initial state; the padding words are left as they were.
    // Null when the resource has no room.
    [[nodiscard]] static StateMachineInitData* init(QVP::Memory::Resource& resource, uint16_t initialStateNodeID);
    [[nodiscard]] static bool locate(NodeInitData* data, uint32_t size)
    {
        return size >= 8 && NodeInitData::locate(data, size);
    }
    [[nodiscard]] static bool dislocate(NodeInitData* data) { return NodeInitData::dislocate(data); }
    // Registers these as node-init-data type 0.
    [[nodiscard]] static bool registerType();
};

// The machine's run-time state filed on its node (its state entry valid in
// every frame, laid out for the node's definition); null when the node is
// no state machine or has none.
AttribDataStateMachine* findStateMachineInstance(const Network* net, uint16_t nodeId);

// Registers attribute types 38 and 39 (registerAttribDatas calls it).
[[nodiscard]] bool registerStateMachineTypes();

} // namespace KX
