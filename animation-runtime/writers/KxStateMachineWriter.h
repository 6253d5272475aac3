// Stored state-machine definitions and their conditions laid out from a
// short description, and the node functions of state machines added to a
// NodeNetworkBuilder. Free of the test framework, so the fuzz target and the
// benchmarks build the same machines.
#pragma once

#include "KxNodeNetwork.h"
#include "kxAttribDataDefs.h"
#include "kxNodeRegistration.h"
#include "kxNodeTypes.h"
#include "kxStateMachine.h"
#include "kxTransitConditions.h"

#include <cstring>
#include <string>
#include <vector>

namespace kxtest {

// The registry number of the node library function called name (without
// its namespace); 0 when there is none.
inline uint32_t libraryFnId(KX::NodeFnRegistry registry, const char* name)
{
    const std::string full = std::string("KX::") + name;
    for (uint32_t id = 1; id <= KX::getNumNodeLibraryFns(registry); ++id)
        if (full == KX::getNodeLibraryFnName(registry, id))
            return id;
    return 0;
}

struct SmChange {
    uint32_t destination;
    std::vector<uint32_t> conditions;
};
struct SmState {
    uint16_t node;
    std::vector<uint32_t> exitConditions;
    std::vector<SmChange> changes;
};

template <typename T> void putAt(std::vector<uint8_t>& b, size_t offset, const T& v)
{
    if (b.size() < offset + sizeof(T))
        b.resize(offset + sizeof(T), 0);
    std::memcpy(b.data() + offset, &v, sizeof(T));
}

// The stored definition: the 48-byte record, the states, each state's exit
// condition indexes, its changes and their condition indexes, the table of
// condition offsets and the conditions (each a stored record).
inline std::vector<uint8_t> writeStateMachineDef(uint32_t defaultState, const std::vector<SmState>& states,
                                                 const std::vector<std::vector<uint8_t>>& conditions)
{
    std::vector<uint8_t> b(48, 0);
    putAt<uint16_t>(b, 0, KX::ATTRIB_TYPE_STATE_MACHINE_DEF);
    putAt<uint32_t>(b, 16, defaultState);
    putAt<uint32_t>(b, 20, uint32_t(states.size()));
    putAt<uint32_t>(b, 24, 48);
    putAt<uint32_t>(b, 28, uint32_t(conditions.size()));
    b.resize(48 + 20 * states.size(), 0);
    for (size_t s = 0; s < states.size(); ++s) {
        const size_t at = 48 + 20 * s;
        putAt<uint16_t>(b, at, states[s].node);
        putAt<uint32_t>(b, at + 4, uint32_t(states[s].exitConditions.size()));
        putAt<uint32_t>(b, at + 8, uint32_t(b.size() - at));
        for (uint32_t c : states[s].exitConditions)
            putAt<uint32_t>(b, b.size(), c);
        putAt<uint32_t>(b, at + 12, uint32_t(states[s].changes.size()));
        const size_t changes = b.size();
        putAt<uint32_t>(b, at + 16, uint32_t(changes - at));
        b.resize(changes + 12 * states[s].changes.size(), 0);
        for (size_t k = 0; k < states[s].changes.size(); ++k) {
            const size_t ch = changes + 12 * k;
            putAt<uint32_t>(b, ch, states[s].changes[k].destination);
            putAt<uint32_t>(b, ch + 4, uint32_t(states[s].changes[k].conditions.size()));
            putAt<uint32_t>(b, ch + 8, uint32_t(b.size() - ch));
            for (uint32_t c : states[s].changes[k].conditions)
                putAt<uint32_t>(b, b.size(), c);
        }
    }
    const size_t table = b.size();
    putAt<uint32_t>(b, 32, uint32_t(table));
    b.resize(table + 4 * conditions.size(), 0);
    for (size_t i = 0; i < conditions.size(); ++i) {
        putAt<uint32_t>(b, table + 4 * i, uint32_t(b.size()));
        b.insert(b.end(), conditions[i].begin(), conditions[i].end());
        b.resize((b.size() + 3) / 4 * 4, 0);
    }
    b.resize((b.size() + 15) / 16 * 16, 0);
    return b;
}

inline std::vector<uint8_t> onRequestCondition(uint32_t requestId, bool onNotSet = false)
{
    std::vector<uint8_t> c(sizeof(KX::TransitConditionDefOnRequest), 0);
    putAt<uint32_t>(c, 0, KX::TransitConditionDefOnRequest::kTypeID);
    putAt<uint32_t>(c, 36, requestId);
    putAt<uint8_t>(c, 40, onNotSet ? 1 : 0);
    return c;
}
inline std::vector<uint8_t> falseCondition()
{
    std::vector<uint8_t> c(KX::TransitConditionDef::kCommonSize, 0);
    putAt<uint32_t>(c, 0, KX::TransitConditionDefFalse::kTypeID);
    return c;
}
// Satisfied while the float control parameter cp is above value.
inline std::vector<uint8_t> floatGreaterCondition(uint16_t cp, float value, bool orEqual = false)
{
    std::vector<uint8_t> c(sizeof(KX::TransitConditionDefControlParamFloatCompare), 0);
    putAt<uint32_t>(c, 0, KX::TransitConditionDefControlParamFloatGreater::kTypeID);
    putAt<KX::AttribAddress>(c, 36, {cp, 0xFFFF, KX::ATTRIB_SEMANTIC_CP_FLOAT, 0xFFFF, 0});
    putAt<float>(c, 48, value);
    putAt<uint8_t>(c, 52, orEqual ? 1 : 0);
    return c;
}
// Satisfied while the float control parameter cp is below value.
inline std::vector<uint8_t> floatLessCondition(uint16_t cp, float value, bool orEqual = false)
{
    std::vector<uint8_t> c = floatGreaterCondition(cp, value, orEqual);
    putAt<uint32_t>(c, 0, KX::TransitConditionDefControlParamFloatLess::kTypeID);
    return c;
}
// Satisfied when the node's playback position crossed the fraction.
inline std::vector<uint8_t> crossedFractionCondition(uint16_t node, float fraction)
{
    std::vector<uint8_t> c(sizeof(KX::TransitConditionDefCrossedDurationFraction), 0);
    putAt<uint32_t>(c, 0, KX::TransitConditionDefCrossedDurationFraction::kTypeID);
    putAt<KX::AttribAddress>(c, 36, {node, 0xFFFF, KX::ATTRIB_SEMANTIC_FRACTION_POS, 0xFFFF, 0});
    putAt<float>(c, 48, fraction);
    return c;
}

// A state machine node under parent; its states are the nodes added after
// it with it as parent, and its definition is tied by tieStateMachine.
inline uint16_t stateMachineNode(NodeNetworkBuilder& b, const std::string& name, uint16_t parent)
{
    using KX::NodeFnRegistry;
    const uint16_t id = b.add(name, parent);
    NodeSpec& n = b.node(id);
    n.flags = KX::NodeDef::kStateMachineNode;
    const uint32_t pass = libraryFnId(NodeFnRegistry::TaskQueuing, "stateMachineNodeQueuePassThrough");
    for (uint16_t s : {KX::ATTRIB_SEMANTIC_UPDATE_TIME_POS, KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER,
                       KX::ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM, KX::ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER})
        n.queuingIds[s] = pass;
    n.updateConnectionsId = libraryFnId(NodeFnRegistry::UpdateConnections, "nodeStateMachineUpdateConnections");
    n.hasQueuingId = libraryFnId(NodeFnRegistry::HasQueuing, "nodeStateMachineHasQueuingFunctionForSemantic");
    n.deleteId = libraryFnId(NodeFnRegistry::DeleteInstance, "nodeStateMachineDeleteInstance");
    n.initId = libraryFnId(NodeFnRegistry::InitInstance, "nodeStateMachineInitInstance");
    n.staticMemId = libraryFnId(NodeFnRegistry::StaticMemReqs, "nodeStateMachineGetInstanceStaticMemReqs");
    b.spec().stateMachineNodes.push_back(id);
    return id;
}
struct TransitSpec {
    float duration = 0.5f;
    uint32_t method = 0;
    float startFraction = 0.0f;
    float startSyncEvent = 0.0f;
    uint16_t reverseNode = 0xFFFF; // reversible when set
    uint32_t blendMode = 0;
    bool freezeSource = false, freezeDestination = false;
};

// A time-based transit from source into destination (both states already
// added) as a state of the machine parent.
inline uint16_t transitNode(NodeNetworkBuilder& b, const std::string& name, uint16_t parent, uint16_t source,
                            uint16_t destination, const TransitSpec& t)
{
    using KX::NodeFnRegistry;
    const uint16_t id = b.add(name, parent);
    NodeSpec& n = b.node(id);
    n.children = {source, destination};
    n.flags = KX::NodeDef::kTransitionNode;
    // A sync-event transit breaks out of a running transit of this type.
    n.type = KX::kNodeTypeTransit;
    const uint32_t time = libraryFnId(NodeFnRegistry::TaskQueuing, "nodeTransitQueueUpdateTimePos");
    for (uint16_t s : {KX::ATTRIB_SEMANTIC_UPDATE_TIME_POS, KX::ATTRIB_SEMANTIC_CP_FLOAT, KX::ATTRIB_SEMANTIC_TIME_POS,
                       KX::ATTRIB_SEMANTIC_TRANSIT_COMPLETE, KX::ATTRIB_SEMANTIC_TRANSIT_REVERSED})
        n.queuingIds[s] = time;
    n.queuingIds[KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER] =
        libraryFnId(NodeFnRegistry::TaskQueuing, "nodeTransitQueueTransformBuffs");
    n.queuingIds[KX::ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] =
        libraryFnId(NodeFnRegistry::TaskQueuing, "transitionQueueTrajectoryDeltaInterpAttInterpPos");
    n.queuingIds[KX::ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER] =
        libraryFnId(NodeFnRegistry::TaskQueuing, "nodeTransitBlend2QueueSampledEventsBuffers");
    n.updateConnectionsId = libraryFnId(NodeFnRegistry::UpdateConnections, "nodeTransitUpdateConnections");
    n.hasQueuingId = libraryFnId(NodeFnRegistry::HasQueuing, "nodeTransitHasQueuingFunctionForSemantic");
    n.initId = libraryFnId(NodeFnRegistry::InitInstance, "nodeTransitInitInstance");
    n.deleteId = libraryFnId(NodeFnRegistry::DeleteInstance, "nodeDeleteInstanceDefaultWithChildren");
    b.tie(id, KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, [&](auto& r) {
        return KX::AttribDataTransitDef::init(r, t.duration, t.method, t.startFraction, t.startSyncEvent,
                                              t.reverseNode != 0xFFFF, t.reverseNode, false, t.blendMode,
                                              t.freezeSource, t.freezeDestination, 0);
    });
    return id;
}

inline uint16_t syncTransitNode(NodeNetworkBuilder& b, const std::string& name, uint16_t parent, uint16_t source,
                                uint16_t destination, float durationInEvents, uint32_t startOffset);

// The stored record of the sync-event transit from B back to A: one event
// long, the destination started offset events on (or at the event index
// when one is given), reversed by "back" (node 7) when reversible.
inline std::vector<uint8_t> seedSyncTransitDef(uint32_t startOffset = 0, bool useStartIndex = false,
                                               uint32_t startIndex = 0, bool reversible = false)
{
    return attribBytes(48, [&](QVP::Memory::Resource& r) {
        return KX::AttribDataTransitSyncEventsDef::init(r, 1.0f, startOffset, startIndex, useStartIndex, reversible,
                                                        reversible ? 7 : 0xFFFF, false, 0, 0);
    });
}

// The machine the fuzz target and the seeds share: clips A (node 2) and B
// (node 3), a transit each way (node 4 by time, node 5 by sync events), a
// float control x (node 6) and a bool control "back" (node 7); machineDef,
// transitDef and syncTransitDef are the stored records of the machine, of
// the transit from A to B and of the sync-event transit from B to A.
inline void fuzzStateMachineNetwork(NodeNetworkBuilder& b, const KX::AnimRigDef* rig, std::vector<uint8_t> machineDef,
                                    std::vector<uint8_t> transitDef,
                                    std::vector<uint8_t> syncTransitDef = seedSyncTransitDef())
{
    const uint16_t m = stateMachineNode(b, "machine", 0);
    const uint16_t a = b.clip("a", m, 0, rig);
    const uint16_t z = b.clip("b", m, 1, rig);
    const uint16_t forward = transitNode(b, "forward", m, a, z, TransitSpec{});
    const uint16_t backward = syncTransitNode(b, "backward", m, z, a, 1.0f, 0);
    b.controlFloat("x", 0.0f);
    b.controlBool("back", false);
    // Whole 16-byte blocks, never empty: the writer copies every tie.
    for (std::vector<uint8_t>* d : {&machineDef, &transitDef, &syncTransitDef})
        d->resize(d->empty() ? 16 : (d->size() + 15) / 16 * 16, 0);
    for (TieSpec& t : b.spec().ties) {
        if (t.semantic != KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF)
            continue;
        if (t.node == forward)
            t.attrib = std::move(transitDef);
        else if (t.node == backward)
            t.attrib = std::move(syncTransitDef);
    }
    b.spec().ties.push_back({m, KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, std::move(machineDef)});
}

// The seeds' records for fuzzStateMachineNetwork: A goes to B through the
// forward transit while x is above 0.3 or on request 1, B back while x is
// below 0 or on request 2; the forward transit runs 0.3 s and is reversed
// by "back".
inline std::vector<uint8_t> seedMachineDef()
{
    return writeStateMachineDef(
        0, {{2, {0, 2}, {{2, {0}}, {2, {2}}}}, {3, {1, 3}, {{3, {1}}, {3, {3}}}}, {4, {}, {}}, {5, {}, {}}},
        {floatGreaterCondition(6, 0.3f), floatLessCondition(6, 0.0f), onRequestCondition(1), onRequestCondition(2)});
}
inline std::vector<uint8_t> seedTransitDef(uint32_t method = 0)
{
    return attribBytes(64, [&](QVP::Memory::Resource& r) {
        return KX::AttribDataTransitDef::init(r, 0.3f, method, 0.25f, 1.5f, true, 7, false, 0, false, false, 0);
    });
}

// A transit by sync events from source into destination (both states
// already added) as a state of the machine parent: duration in events, the
// destination started offset events on from the source's track start.
inline uint16_t syncTransitNode(NodeNetworkBuilder& b, const std::string& name, uint16_t parent, uint16_t source,
                                uint16_t destination, float durationInEvents, uint32_t startOffset)
{
    using KX::NodeFnRegistry;
    const uint16_t id = b.add(name, parent);
    NodeSpec& n = b.node(id);
    n.children = {source, destination};
    n.flags = KX::NodeDef::kTransitionNode;
    n.type = KX::kNodeTypeTransitSyncEvents;
    const uint32_t time = libraryFnId(NodeFnRegistry::TaskQueuing, "nodeTransitSyncEventsQueueUpdateTimePos");
    for (uint16_t s :
         {KX::ATTRIB_SEMANTIC_UPDATE_TIME_POS, KX::ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, KX::ATTRIB_SEMANTIC_TIME_POS,
          KX::ATTRIB_SEMANTIC_FRACTION_POS, KX::ATTRIB_SEMANTIC_CP_FLOAT, KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE})
        n.queuingIds[s] = time;
    n.queuingIds[KX::ATTRIB_SEMANTIC_SYNC_EVENT_TRACK] =
        libraryFnId(NodeFnRegistry::TaskQueuing, "nodeTransitSyncEventsQueueSyncEventTrack");
    n.queuingIds[KX::ATTRIB_SEMANTIC_TRANSFORM_BUFFER] =
        libraryFnId(NodeFnRegistry::TaskQueuing, "nodeTransitSynchEventsQueueTransformBuffs");
    n.queuingIds[KX::ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER] =
        libraryFnId(NodeFnRegistry::TaskQueuing, "nodeTransitSynchEventsQueueSampledEventsBuffers");
    n.queuingIds[KX::ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET] =
        libraryFnId(NodeFnRegistry::TaskQueuing, "nodeTransitSynchEventsQueueBlend2DurationEventTrackSets");
    n.queuingIds[KX::ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM] =
        libraryFnId(NodeFnRegistry::TaskQueuing, "transitionQueueTrajectoryDeltaInterpAttInterpPos");
    n.updateConnectionsId = libraryFnId(NodeFnRegistry::UpdateConnections, "nodeTransitSyncEventsUpdateConnections");
    n.hasQueuingId = libraryFnId(NodeFnRegistry::HasQueuing, "nodeTransitSyncEventsHasQueuingFunctionForSemantic");
    n.deleteId = libraryFnId(NodeFnRegistry::DeleteInstance, "nodeDeleteInstanceDefaultWithChildren");
    b.tie(id, KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, [&](auto& r) {
        return KX::AttribDataTransitSyncEventsDef::init(r, durationInEvents, startOffset, 0, false, false, 0xFFFF,
                                                        false, 0, 0);
    });
    b.tie(id, KX::ATTRIB_SEMANTIC_DURATION_EVENT_MATCHING_OP, 0xFFFF,
          [](auto& r) { return KX::AttribDataUInt::init(r, 0, 0); });
    b.tie(id, KX::ATTRIB_SEMANTIC_LOOP, 0xFFFF, [](auto& r) { return KX::AttribDataBool::init(r, true, 0); });
    return id;
}

inline void tieStateMachine(NodeNetworkBuilder& b, uint16_t machine, std::vector<uint8_t> def)
{
    b.spec().ties.push_back({machine, KX::ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, 0xFFFF, std::move(def)});
}

} // namespace kxtest
