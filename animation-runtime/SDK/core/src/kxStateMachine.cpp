/*
 * Checks state machine definitions, builds their running instances and passes transition requests
 * to them. A definition is one block of states, state changes and conditions linked by offsets and
 * indexes. An instance holds one condition object for each condition definition, under the same
 * index, and that shared index is how a request found in the definition reaches its live flag.
 * Condition types plug in through functions registered with Manager, so locating, building,
 * relocating and resetting go through the registry entry. Definitions must be located before
 * instances are built from them, and must outlive those instances.
 */
#include "kxStateMachine.h"

#include "kxNetwork.h"
#include "kxNetworkDef.h"

#include <new>

namespace KX {

// Refuses a type that is not registered or lacks the size or init function, since an instance
// could not be built without both. A type without a locate function of its own is accepted as it
// is.
bool TransitConditionDef::locate(TransitConditionDef* def, uint32_t size)
{
    if (!def || size < kCommonSize)
        return false;
    const Manager::TransitCondRegistryEntry* e = def->entry();
    if (!e || !e->m_memReqsFn || !e->m_initFn)
        return false;
    return !e->m_defLocateFn || e->m_defLocateFn(def, size);
}

// With no definition, no registered type or no function there is nothing to undo, and that counts
// as success.
bool TransitConditionDef::dislocate(TransitConditionDef* def)
{
    const Manager::TransitCondRegistryEntry* e = def ? def->entry() : nullptr;
    return !e || !e->m_defDislocateFn || e->m_defDislocateFn(def);
}

QVP::Memory::Format TransitConditionDef::defaultInstanceGetMemoryRequirements(const TransitConditionDef*)
{
    return QVP::Memory::Format(sizeof(TransitCondition), alignof(TransitCondition));
}
// Suits conditions whose flag is changed from outside, such as the on-request type: there is
// nothing to work out per update.
uint32_t TransitConditionDef::defaultInstanceUpdate(TransitCondition*, const TransitConditionDef*, Network*)
{
    return 0;
}
uint32_t TransitConditionDef::defaultInstanceQueueDeps(TransitCondition*, const TransitConditionDef*, Network*,
                                                       uint32_t, AttribAddress*)
{
    return 0;
}
// For types that rest unsatisfied. The on-request type needs its own reset because its resting
// value depends on the definition.
void TransitConditionDef::defaultInstanceReset(TransitCondition* cond, const TransitConditionDef*)
{
    cond->m_satisfied = 0;
}
bool TransitConditionDef::defaultDefLocate(TransitConditionDef* def, uint32_t size)
{
    return def && size >= kCommonSize;
}
bool TransitConditionDef::defaultDefDislocate(TransitConditionDef* def) { return def != nullptr; }

// Before any request arrives, a condition with m_onNotSet already counts as satisfied and one
// without it does not. The space taken must match the registered size function, because relocate
// finds the instances again by those sizes.
TransitCondition* TransitConditionDefOnRequest::instanceInit(const TransitConditionDef* def,
                                                             QVP::Memory::Resource& resource, Network*)
{
    void* at = resource.alignAndIncrease(defaultInstanceGetMemoryRequirements(def));
    if (!at)
        return nullptr;
    auto* c = new (at) TransitCondition{};
    c->m_typeID = kTypeID;
    c->m_satisfied = static_cast<const TransitConditionDefOnRequest*>(def)->m_onNotSet ? 1 : 0;
    return c;
}

// Must give the same value as instanceInit, so that a reset condition behaves like a new one.
void TransitConditionDefOnRequest::instanceReset(TransitCondition* cond, const TransitConditionDef* def)
{
    cond->m_satisfied = static_cast<const TransitConditionDefOnRequest*>(def)->m_onNotSet ? 1 : 0;
}

// The flag is set when m_onNotSet and set differ. Without m_onNotSet, set = true gives 1 and false
// gives 0; with it, true gives 0 and false gives 1.
void TransitConditionDefOnRequest::instanceSetState(TransitCondition* cond, const TransitConditionDef* def, bool set)
{
    const bool onNotSet = static_cast<const TransitConditionDefOnRequest*>(def)->m_onNotSet != 0;
    cond->m_satisfied = onNotSet != set ? 1 : 0;
}

// instanceSetState is not registered: the state machine calls it directly once it has matched
// kTypeID.
bool TransitConditionDefOnRequest::registerType()
{
    return Manager::registerTransitCondType(kTypeID, defLocate, defaultDefDislocate, nullptr,
                                            defaultInstanceGetMemoryRequirements, instanceInit, defaultInstanceUpdate,
                                            defaultInstanceQueueDeps, instanceReset);
}

// Definition.

const StateDef* AttribDataStateMachineDef::getState(uint32_t index) const
{
    return index < m_numStates ? m_stateDefs.get(this) + index : nullptr;
}

// m_exitTransitStateDefs counts from the state's own start, not from the definition's.
const StateChangeDef* AttribDataStateMachineDef::getStateChange(const StateDef* state, uint32_t index) const
{
    if (!state || index >= state->m_numExitTransitStates)
        return nullptr;
    return reinterpret_cast<const StateChangeDef*>(reinterpret_cast<const uint8_t*>(state) +
                                                   state->m_exitTransitStateDefs) +
           index;
}

// Here the stored offsets count from the start of the definition, unlike the lists inside a state.
const TransitConditionDef* AttribDataStateMachineDef::getCondition(uint32_t index) const
{
    if (index >= m_numConditions)
        return nullptr;
    return reinterpret_cast<const TransitConditionDef*>(bytes() + m_conditionDefs.get(this)[index]);
}

// If two states share a node, the lower index wins.
uint32_t AttribDataStateMachineDef::findStateIndexOfNode(uint16_t nodeId) const
{
    for (uint32_t i = 0; i < m_numStates; ++i)
        if (getState(i)->m_nodeID == nodeId)
            return i;
    return kNone;
}

// Lists request IDs in exit condition order and stops quietly at capacity, so a full array may not
// be the whole list. An ID used by two conditions appears twice. An unknown state gives 0.
uint32_t AttribDataStateMachineDef::getRequestsFromStateID(uint32_t stateIndex, uint32_t* ids, uint32_t capacity) const
{
    const StateDef* state = getState(stateIndex);
    uint32_t count = 0;
    for (uint32_t k = 0; state && k < state->m_numExitConditions && count < capacity; ++k) {
        const TransitConditionDef* c = getCondition(state->m_exitConditionIndexes.get(state)[k]);
        if (c && c->m_typeID == TransitConditionDefOnRequest::kTypeID)
            ids[count++] = static_cast<const TransitConditionDefOnRequest*>(c)->m_requestID;
    }
    return count;
}

uint32_t AttribDataStateMachineDef::getRequestsFromNodeID(uint16_t nodeId, uint32_t* ids, uint32_t capacity) const
{
    const uint32_t s = findStateIndexOfNode(nodeId);
    return s == kNone ? 0 : getRequestsFromStateID(s, ids, capacity);
}

// Walks all the exit conditions, so its answer does not depend on a caller's capacity as the list
// above does.
bool AttribDataStateMachineDef::isRequestValidFromStateID(uint32_t stateIndex, uint32_t requestId) const
{
    const StateDef* state = getState(stateIndex);
    for (uint32_t k = 0; state && k < state->m_numExitConditions; ++k) {
        const TransitConditionDef* c = getCondition(state->m_exitConditionIndexes.get(state)[k]);
        if (c && c->m_typeID == TransitConditionDefOnRequest::kTypeID &&
            static_cast<const TransitConditionDefOnRequest*>(c)->m_requestID == requestId)
            return true;
    }
    return false;
}

AttribDataStateMachineDef* AttribDataStateMachineDef::init(QVP::Memory::Resource& resource, uint16_t refCount)
{
    return static_cast<AttribDataStateMachineDef*>(placeHeader(resource, getMemoryRequirements(), sm_type, refCount));
}

// Proves each offset, count and index to be inside the block before it is used, so the accessors
// can follow them later without range checks. States and state changes are checked first, then the
// conditions are located one by one.
bool AttribDataStateMachineDef::locate(AttribData* data, uint32_t size)
{
    if (size < sizeof(AttribDataStateMachineDef) || !AttribData::locate(data, size) || data->m_type != sm_type)
        return false;
    auto* d = static_cast<AttribDataStateMachineDef*>(data);
    const uint32_t nStates = d->m_numStates, nConds = d->m_numConditions;
    // kNone is allowed and means that there is no default starting state.
    if (d->m_defaultStartingStateIndex >= nStates && d->m_defaultStartingStateIndex != kNone)
        return false;
    if (!QVP::rangeFits(d, size, d->m_stateDefs.m_offset, nStates, sizeof(StateDef), 4) ||
        !QVP::rangeFits(d, size, d->m_conditionDefs.m_offset, nConds, 4, 4))
        return false;
    // Tests the list's range before reading it, then requires each index to name an existing
    // condition. The 64-bit position keeps the added offsets from wrapping.
    auto indexesFit = [&](uint64_t at, uint32_t count) {
        if (!QVP::rangeFits(d, size, at, count, 4, 4))
            return false;
        const uint32_t* ix = reinterpret_cast<const uint32_t*>(d->bytes() + at);
        for (uint32_t i = 0; i < count; ++i)
            if (ix[i] >= nConds)
                return false;
        return true;
    };
    for (uint32_t s = 0; s < nStates; ++s) {
        const uint64_t at = d->m_stateDefs.m_offset + uint64_t(s) * sizeof(StateDef);
        const StateDef* st = d->getState(s);
        // List offsets count from the state that holds them: a state at byte 100 with offset 40
        // has its list at byte 140.
        if (!indexesFit(at + st->m_exitConditionIndexes.m_offset, st->m_numExitConditions))
            return false;
        const uint64_t changes = at + st->m_exitTransitStateDefs;
        if (!QVP::rangeFits(d, size, changes, st->m_numExitTransitStates, sizeof(StateChangeDef), 4))
            return false;
        for (uint32_t k = 0; k < st->m_numExitTransitStates; ++k) {
            const StateChangeDef* ch = d->getStateChange(st, k);
            // As with the starting state, kNone passes as a destination, so users of a state
            // change must expect it.
            if (ch->m_destinationStateIndex >= nStates && ch->m_destinationStateIndex != kNone)
                return false;
            // A state change's condition list is counted from the change itself, hence the
            // position of change k is added first.
            if (!indexesFit(changes + uint64_t(k) * sizeof(StateChangeDef) + ch->m_conditionIndexes.m_offset,
                            ch->m_numConditions))
                return false;
        }
    }
    // Conditions come last because their own locate functions may alter them. The state checks
    // above only read, so a refusal there has no conditions to put back.
    for (uint32_t i = 0; i < nConds; ++i) {
        const uint32_t at = d->m_conditionDefs.get(d)[i];
        // The range test comes first so that size - at cannot wrap. A condition is offered all the
        // bytes up to the end of the block, not just its own length.
        bool ok = QVP::rangeFits(d, size, at, 1, TransitConditionDef::kCommonSize, 4) &&
                  TransitConditionDef::locate(reinterpret_cast<TransitConditionDef*>(d->bytes() + at), size - at);
        if (!ok) {
            // Undoing after a refusal: a dislocate that fails here has
            // nothing left to report to.
            for (uint32_t k = 0; k < i; ++k)
                (void)TransitConditionDef::dislocate(
                    reinterpret_cast<TransitConditionDef*>(d->bytes() + d->m_conditionDefs.get(d)[k]));
            return false;
        }
    }
    return true;
}

bool AttribDataStateMachineDef::dislocate(AttribData* data)
{
    auto* d = static_cast<AttribDataStateMachineDef*>(data);
    bool ok = true;
    // Uses &= so that one failure does not keep the remaining conditions from being dislocated.
    for (uint32_t i = 0; i < d->m_numConditions; ++i)
        ok &= TransitConditionDef::dislocate(const_cast<TransitConditionDef*>(d->getCondition(i)));
    return ok;
}

// Instance.

namespace {
// A type without a size function gives alignment 0, which getMemoryRequirements takes as the sign
// to skip it.
QVP::Memory::Format conditionFormat(const TransitConditionDef* c)
{
    const Manager::TransitCondRegistryEntry* e = c->entry();
    return e && e->m_memReqsFn ? e->m_memReqsFn(c) : QVP::Memory::Format(0, 0);
}
} // namespace

// Adds up the header, the pointer array and the condition instances in definition order. init and
// relocate take their pieces in this same order, so a change to one of the three must be made in
// all. Three conditions need 24 bytes of array where pointers have 8.
QVP::Memory::Format AttribDataStateMachine::getMemoryRequirements(const AttribDataStateMachineDef* def)
{
    QVP::Memory::Format f(sizeof(AttribDataStateMachine), kAlignment);
    f.add(QVP::Memory::Format(uint32_t(sizeof(TransitCondition*) * def->m_numConditions), alignof(TransitCondition*)));
    for (uint32_t i = 0; i < def->m_numConditions; ++i) {
        const QVP::Memory::Format c = conditionFormat(def->getCondition(i));
        if (c.alignment)
            f.add(c);
    }
    // Rounds the total up to the block's alignment, which the added conditions may have raised.
    f.size = uint32_t(QVP::alignUp(f.size, f.alignment));
    return f;
}

// Needs a resource with the room given by getMemoryRequirements. Any condition that cannot be
// built makes the whole call return null, so a finished instance has no null conditions.
AttribDataStateMachine* AttribDataStateMachine::init(QVP::Memory::Resource& resource,
                                                     const AttribDataStateMachineDef* def, Network* net,
                                                     uint16_t refCount)
{
    AttribData* a =
        placeHeader(resource, QVP::Memory::Format(sizeof(AttribDataStateMachine), kAlignment), sm_type, refCount);
    if (!a)
        return nullptr;
    auto* sm = static_cast<AttribDataStateMachine*>(a);
    // The starting state is only a target at first. While no state is active, setTransitionRequest
    // turns requests down.
    sm->m_activeStateIndex = kNone;
    sm->m_targetStateIndex = def->m_defaultStartingStateIndex;
    sm->m_stateMachineDef = def;
    sm->m_conditions = static_cast<TransitCondition**>(resource.alignAndIncrease(
        QVP::Memory::Format(uint32_t(sizeof(TransitCondition*) * def->m_numConditions), alignof(TransitCondition*))));
    // A null array is a failure only if there are conditions to hold.
    if (def->m_numConditions && !sm->m_conditions)
        return nullptr;
    for (uint32_t i = 0; i < def->m_numConditions; ++i) {
        const TransitConditionDef* c = def->getCondition(i);
        const Manager::TransitCondRegistryEntry* e = c->entry();
        sm->m_conditions[i] = e && e->m_initFn ? e->m_initFn(c, resource, net) : nullptr;
        if (!sm->m_conditions[i])
            return nullptr;
    }
    return sm;
}

// Recomputes the pointers after the block has moved by taking the pieces again in init's order.
// The condition objects keep their contents, since nothing is constructed anew. The definition
// pointer is read as it stands and must still be valid.
bool AttribDataStateMachine::relocate(AttribData* data)
{
    auto* sm = static_cast<AttribDataStateMachine*>(data);
    const AttribDataStateMachineDef* def = sm->m_stateMachineDef;
    QVP::Memory::Resource r{sm->bytes() + sizeof(AttribDataStateMachine), getMemoryRequirements(def)};
    sm->m_conditions = static_cast<TransitCondition**>(r.alignAndIncrease(
        QVP::Memory::Format(uint32_t(sizeof(TransitCondition*) * def->m_numConditions), alignof(TransitCondition*))));
    for (uint32_t i = 0; i < def->m_numConditions; ++i) {
        const TransitConditionDef* c = def->getCondition(i);
        sm->m_conditions[i] = static_cast<TransitCondition*>(r.alignAndIncrease(conditionFormat(c)));
        const Manager::TransitCondRegistryEntry* e = c->entry();
        // Lets a condition type repair pointers of its own, now that its new address is known.
        if (e && e->m_relocateFn)
            e->m_relocateFn(sm->m_conditions[i]);
    }
    return true;
}

bool AttribDataStateMachine::setTransitionRequest(uint32_t requestId, bool set, const AttribDataStateMachineDef* def,
                                                  Network* net)
{
    if (m_activeStateIndex == kNone)
        return false;
    return setTransitionRequestFromState(m_activeStateIndex, requestId, set, def, net);
}

// Returns true if at least one condition listened for the request. All matching exit conditions
// are updated, not just the first, and set = false withdraws a request in the same way.
bool AttribDataStateMachine::setTransitionRequestFromState(uint32_t stateIndex, uint32_t requestId, bool set,
                                                           const AttribDataStateMachineDef* def, Network* net)
{
    bool taken = false;
    auto offer = [&](const StateDef* state) {
        for (uint32_t k = 0; state && k < state->m_numExitConditions; ++k) {
            const uint32_t ci = state->m_exitConditionIndexes.get(state)[k];
            const TransitConditionDef* c = def->getCondition(ci);
            if (!c || c->m_typeID != TransitConditionDefOnRequest::kTypeID ||
                static_cast<const TransitConditionDefOnRequest*>(c)->m_requestID != requestId)
                continue;
            // ci indexes the definition's conditions and the instance's array alike. A condition
            // listed by both states is simply given the same value twice.
            TransitConditionDefOnRequest::instanceSetState(m_conditions[ci], c, set);
            taken = true;
        }
    };
    const StateDef* state = def->getState(stateIndex);
    offer(state);
    // A running transition also listens with the state it leads into: its
    // second active child while it has two, else its first.
    const NodeDef* node = state ? net->getNetworkDef()->getNodeDef(state->m_nodeID) : nullptr;
    if (node && (node->getFlags() & NodeDef::kTransitionNode)) {
        const NodeConnections* c = net->getActiveNodeConnections(state->m_nodeID);
        const uint16_t dest = c->m_numActiveChildNodes >= 2 ? c->m_activeChildNodeIDs[1] : c->getActiveChild(0);
        // A child node that is not a state of this machine yields no state, and offer then does
        // nothing.
        offer(def->getState(def->findStateIndexOfNode(dest)));
    }
    return taken;
}

// Puts a state's request conditions back to their resting values, which for m_onNotSet means
// satisfied. Exit conditions of other types are left alone.
void AttribDataStateMachine::resetStateRequestConditions(uint32_t stateIndex, const AttribDataStateMachineDef* def)
{
    const StateDef* state = def->getState(stateIndex);
    for (uint32_t k = 0; state && k < state->m_numExitConditions; ++k) {
        const uint32_t ci = state->m_exitConditionIndexes.get(state)[k];
        const TransitConditionDef* c = def->getCondition(ci);
        if (!c || c->m_typeID != TransitConditionDefOnRequest::kTypeID)
            continue;
        const Manager::TransitCondRegistryEntry* e = c->entry();
        if (e && e->m_resetFn)
            e->m_resetFn(m_conditions[ci], c);
    }
}

// Only the first entry with the state semantic that is valid every frame is considered. If it has
// the wrong type or belongs to another definition the result is null, and later entries are not
// tried.
AttribDataStateMachine* findStateMachineInstance(const Network* net, uint16_t nodeId)
{
    const NodeBin* bin = net->getNodeBin(nodeId);
    const AttribData* d = net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, nodeId);
    // The type is checked before the cast; any other data under this semantic counts as no
    // definition, which makes the result null.
    const AttribDataStateMachineDef* def =
        d && d->m_type == ATTRIB_TYPE_STATE_MACHINE_DEF ? static_cast<const AttribDataStateMachineDef*>(d) : nullptr;
    for (NodeBinEntry* e = bin ? bin->m_attributes : nullptr; e; e = e->m_next) {
        if (e->m_address.m_semantic != ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE ||
            e->m_address.m_validFrame != AttribAddress::kValidEveryFrame)
            continue;
        AttribData* a = e->m_attribDataHandle.m_attribData;
        auto* sm = a && a->m_type == ATTRIB_TYPE_STATE_MACHINE ? static_cast<AttribDataStateMachine*>(a) : nullptr;
        // A state laid out for another definition must not index this one.
        return sm && def && sm->m_stateMachineDef == def ? sm : nullptr;
    }
    return nullptr;
}

// The instance type registers a relocate function but no locate or dislocate: it is built in place
// by init and holds real pointers, not offsets. If the first registration fails, the second is not
// attempted.
bool registerStateMachineTypes()
{
    return Manager::registerAttrDataType(ATTRIB_TYPE_STATE_MACHINE_DEF, AttribDataStateMachineDef::locate,
                                         AttribDataStateMachineDef::dislocate, AttribDataStateMachineDef::relocate,
                                         nullptr, nullptr) &&
           Manager::registerAttrDataType(ATTRIB_TYPE_STATE_MACHINE, nullptr, nullptr, AttribDataStateMachine::relocate,
                                         nullptr, nullptr);
}

StateMachineInitData* StateMachineInitData::init(QVP::Memory::Resource& resource, uint16_t initialStateNodeID)
{
    auto* d = static_cast<StateMachineInitData*>(resource.alignAndIncrease(getMemoryRequirements()));
    if (!d)
        return nullptr;
    // Must equal the type number that registerType passes to Manager below.
    d->m_typeID = 0;
    d->m_initialStateNodeID = initialStateNodeID;
    return d;
}

bool StateMachineInitData::registerType() { return Manager::registerNodeInitDataType(0, locate, dislocate); }

} // namespace KX
