// The transit by sync events: the transition measured in events of its own
// track (the blend of its children's tracks), the destination started at a
// chosen event so both sides stay in step, and the weight eased by the
// events run through. Completion and reversal come from the newest state
// its time task wrote, one update after the task reported them.
#include "kxAttribDataDefs.h"
#include "kxAttribDataIK.h"
#include "kxAttribDataValues.h"
#include "kxDeadBlend.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxNodeInitData.h"
#include "kxNodeQueuing.h"
#include "kxNodeTransit.h"
#include "kxTaskQueue.h"

#include <cmath>

namespace KX {

using namespace nodeq;

namespace {

using Def = AttribDataTransitSyncEventsDef;
using SyncPos = AttribDataUpdateSyncEventPlaybackPos;

// Each number goes to createNewTaskOnQueue with a fixed slot count: 12 for both time tasks, 4 for
// blending tracks, 5 for passing one, 8 for the two duration tasks. A task finds its data by slot,
// so changing the order in a queue function below means changing the task as well.
constexpr uint32_t kTaskViaSyncEventPos = 88, kTaskViaTimePos = 89, kTaskBlendTracks = 90, kTaskPassTrack = 91;
constexpr uint32_t kTaskCombineWithDuration = 30, kTaskBlendDurationSets = 31;

// The type tag is checked before the cast, so a definition of another kind comes back as null.
// Callers handle that themselves: the connection update records a failure, and the time task is
// not queued.
const Def* defOf(const NodeDef* node, const Network* net)
{
    const AttribData* a = getNodeSpecificAttribDefData(node, net);
    return a && a->m_type == ATTRIB_TYPE_TRANSIT_SYNC_EVENTS_DEF ? static_cast<const Def*>(a) : nullptr;
}

const NodeDef* nodeDefOf(const Network* net, uint16_t id)
{
    return id != kNoNode ? net->getNetworkDef()->getNodeDef(id) : nullptr;
}

// The source's attribute of the semantic from the previous update, looking
// through up to two filter nodes with a single active child.
const AttribData* sourcePrevious(Network* net, uint16_t source, uint16_t semantic, uint16_t type)
{
    // The subtraction is unsigned, so at frame 0 it wraps to 4294967295 rather than going
    // negative.
    const uint32_t previous = net->getCurrentFrameNo() - 1;
    NodeBinEntry* e = transitPreviousEntry(net, source, semantic);
    const NodeDef* s = nodeDefOf(net, source);
    const NodeConnections* sc = net->getActiveNodeConnections(source);
    // The search goes below the source only when the source has no entry itself, is a filter node
    // and has exactly one active child. With several children it would be unclear whose attribute
    // stands for the source.
    if (!e && s && (s->getFlags() & NodeDef::kFilterNode) && sc && sc->m_numActiveChildNodes == 1) {
        const uint16_t child = sc->m_activeChildNodeIDs[0];
        const NodeBin* bin = net->getNodeBin(child);
        // The loop stops at the first match, so list order decides between several. An entry
        // matches if it is addressed to the source or to no node in particular, and is valid for
        // the previous frame or for every frame.
        for (NodeBinEntry* c = bin ? bin->m_attributes : nullptr; c && !e; c = c->m_next) {
            const uint32_t f = c->m_address.m_validFrame;
            const uint16_t t = c->m_address.m_targetNodeID;
            if (c->m_address.m_semantic == semantic && (t == source || t == kNoNode) &&
                (f == previous || f == kEvery || previous == AttribAddress::kAnyValidFrame))
                e = c;
        }
        const NodeDef* cd = nodeDefOf(net, child);
        const NodeConnections* cc = net->getActiveNodeConnections(child);
        // The second level is tried only if the child is itself a filter with one active child.
        // The lookup then starts at the grandchild, with the child as the node asking.
        if (!e && cd && (cd->getFlags() & NodeDef::kFilterNode) && cc && cc->m_numActiveChildNodes == 1)
            e = net->getAttribDataNodeBinEntryRecurseFilterNodes(semantic, cc->m_activeChildNodeIDs[0], child, previous,
                                                                 kAnySet, true);
    }
    const AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
    // An entry whose data has another type counts as missing, which is what lets callers cast the
    // result with static_cast after a null check alone.
    return a && a->m_type == type ? a : nullptr;
}

// Hands a new attribute to the network under the given address. On failure the attribute is freed
// here, so a caller must not touch its pointer after a false result. A null attribute, as from a
// failed create, takes the same path and is recorded too.
template <typename T> bool file(Network* net, const AttribAddress& at, T* a)
{
    if (a && net->addAttribData(at, T::handleOf(a), kKeep))
        return true;
    if (a)
        a->m_allocator->memFree(a);
    net->recordFailure("a transition's start could not be placed");
    return false;
}

// The newest state the node holds (the first of its state entries).
AttribDataTransitSyncEvents* newestState(Network* net, uint16_t id)
{
    NodeBinEntry* e = firstEntryOfSemantic(net, id, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE);
    AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
    return a && a->m_type == ATTRIB_TYPE_TRANSIT_SYNC_EVENTS ? static_cast<AttribDataTransitSyncEvents*>(a) : nullptr;
}

// The state is stamped with the previous frame, as if the last update had written it. That keeps
// its address apart from the state the time task writes for the current frame. The result is null
// if it could not be filed.
AttribDataTransitSyncEvents* freshState(Network* net, uint16_t id)
{
    AttribDataTransitSyncEvents* s =
        AttribDataTransitSyncEvents::create(net->getPersistentMemoryAllocator(), 0.0f, false, false, 0);
    return file(net, {id, kNoNode, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, kAnySet, net->getCurrentFrameNo() - 1}, s)
               ? s
               : nullptr;
}

} // namespace

// Returns the state that decides whether the transit is complete, and on the first active update
// also sets the start. It files a fresh state, copies the source's last position to this node and
// to the destination, then files the destination's starting event. Whichever piece is missing, the
// remaining steps are skipped but the state is still returned, so the transit runs on without
// them.
AttribDataTransitSyncEvents* initSyncEventsTransition(const NodeDef* node, Network* net, const Def* def,
                                                      NodeConnections* c)
{
    const uint16_t id = node->getNodeID();
    if (!c->m_justBecameActive) {
        // A running transit always has a state; one whose entries were
        // cleaned starts counting afresh rather than reading nothing.
        AttribDataTransitSyncEvents* s = newestState(net, id);
        return s ? s : freshState(net, id);
    }
    AttribDataTransitSyncEvents* state = freshState(net, id);
    if (!state || c->m_numActiveChildNodes == 0)
        return state;
    // Active child 0 is the source and child 1 the destination throughout this code.
    const uint16_t source = c->m_activeChildNodeIDs[0];
    const auto* pos = static_cast<const SyncPos*>(
        sourcePrevious(net, source, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, ATTRIB_TYPE_UPDATE_SYNC_EVENT_PLAYBACK_POS));
    if (!pos)
        return state;
    // Moves whole events from the fraction into the index: index 2 with fraction 1.25 gives 3.25,
    // hence index 3 and fraction 0.25. A sum that is zero, negative or too large keeps index 0 and
    // leaves the whole value in the fraction, so -0.5 stays as index 0, fraction -0.5.
    auto normalised = [](SyncEventPos p) {
        const float x = float(p.m_index) + p.m_fraction;
        // Converting a float outside the range of uint32_t is undefined, so the bounds come first.
        // The upper one is the largest float below 2^32, and NaN fails both comparisons and yields
        // 0.
        const uint32_t i = x > 0.0f && x < 4294967040.0f ? uint32_t(x) : 0u;
        return SyncEventPos{i, x - float(i)};
    };
    SyncPos* copy =
        SyncPos::create(net->getPersistentMemoryAllocator(), pos->m_isAbs != 0, normalised(pos->m_absPosAdj),
                        normalised(pos->m_absPosReal), normalised(pos->m_deltaPos), 0);
    // The copy is dated one frame back and addressed from the node to itself, which is how the
    // time task's slot 5 looks up the previous position. On the first update the task therefore
    // continues from where the source was. If filing fails the copy is already freed, hence the
    // return before it is used again for the destination.
    const uint32_t previous = net->getCurrentFrameNo() - 1;
    if (!file(net, {id, id, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, kAnySet, previous}, copy))
        return state;
    if (c->m_numActiveChildNodes < 2)
        return state;
    const uint16_t dest = c->m_activeChildNodeIDs[1];
    // The same attribute for the destination: one more reference.
    if (!net->addAttribData({dest, kNoNode, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, kAnySet, previous},
                            SyncPos::handleOf(copy), kKeep))
        net->recordFailure("a transition's start could not be placed");
    const auto* track = static_cast<const AttribDataSyncEventTrack*>(
        sourcePrevious(net, source, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, ATTRIB_TYPE_SYNC_EVENT_TRACK));
    // Without a track the source is taken to start at event 0. The sums are done in 64 bits so
    // that unsigned indices can be subtracted without wrapping.
    const int64_t s = track ? int64_t(track->m_syncEventTrack.m_startEventIndex) : 0;
    const int64_t i = int64_t(pos->m_absPosAdj.m_index);
    const float f = pos->m_absPosAdj.m_fraction;
    // In both branches start equals adjust plus the source's index and fraction. The destination
    // thus begins at the source's fraction within its event, and adjust is the whole number of
    // events between the two sides.
    int64_t adjust;
    float start;
    if (def->m_usingDestinationStartEventIndex) {
        // With the source at index 3, fraction 0.25, and a destination start index of 5, adjust is
        // 2 and start is 5.25.
        adjust = int64_t(def->m_destinationStartEventIndex) - i;
        start = float(def->m_destinationStartEventIndex) + f;
    } else {
        // The offset is read as signed, so the destination can start behind the source. With a
        // track start of 1, a source at 3.25 and an offset of 2, adjust is 3 and start is 6.25; an
        // offset of -1 gives adjust 0 and start 3.25.
        adjust = s + int64_t(int32_t(def->m_destinationStartEventOffset));
        start = float(adjust + i) + f;
    }
    (void)file(
        net, {dest, kNoNode, ATTRIB_SEMANTIC_PLAYBACK_POS_INIT, kAnySet, kEvery},
        AttribDataPlaybackPosInit::create(net->getPersistentMemoryAllocator(), false, start, int32_t(adjust), 0));
    return state;
}

namespace {

// The remaining blend time of a dead blend, in seconds: from the source's
// last position on its track to the position the duration reaches; -1
// without the position or the track.
float remainingSeconds(Network* net, uint16_t source, const Def* def)
{
    const auto* pos = static_cast<const SyncPos*>(
        sourcePrevious(net, source, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, ATTRIB_TYPE_UPDATE_SYNC_EVENT_PLAYBACK_POS));
    const auto* track = static_cast<const AttribDataSyncEventTrack*>(
        sourcePrevious(net, source, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, ATTRIB_TYPE_SYNC_EVENT_TRACK));
    if (!pos || !track)
        return -1.0f;
    const EventTrackSync& t = track->m_syncEventTrack;
    const float at = float(pos->m_absPosAdj.m_index) + pos->m_absPosAdj.m_fraction;
    // Both positions are turned into fractions of the source's track before subtracting, because
    // events can differ in length and a count of events does not give a time by itself.
    float delta = t.getRealPosFractionFromAdjSyncEventPos(at + def->m_durationInEvents) -
                  t.getRealPosFractionFromAdjSyncEventPos(pos->m_absPosAdj);
    // A negative difference means the end position lies past the track's loop point. Going from
    // 0.9 to 0.2 gives -0.7, corrected to 0.3; on a track of 2 seconds that leaves 0.6 seconds.
    if (delta < 0.0f)
        delta += 1.0f;
    return delta * t.m_duration;
}

void updateSyncTransition(const NodeDef* node, Network* net, const Def* def, NodeConnections* c,
                          NodeInitDataArray* initData)
{
    // The destination's init data goes with every update of it.
    NodeInitDataArray* destInit =
        c->m_numActiveChildNodes >= 2 ? copyTransitInitData(net, node, def, def->getNodeInitData()) : nullptr;
    // The children are updated first because the result tells which sides are physical, and that
    // decides whether a dead blend has to start.
    const TransitSides sides =
        updateTransitChildren(node, net, c, initData, destInit, def->m_reversible, def->m_reverseInputCPConnection);
    if (!sides.oneChild && !sides.sourcePhysical && !sides.destinationPhysical)
        return;
    if (AttribDataDeadBlendStateDefault* s =
            deadBlendStateToStart(node, net, sides.sourcePhysical, sides.destinationPhysical, nullptr)) {
        // The duration is measured from child 0 as the source, so it has to be taken before
        // dropPhysicalSource is given the connections.
        s->m_duration = remainingSeconds(net, c->m_activeChildNodeIDs[0], def);
        dropPhysicalSource(node, net, c);
    }
}

} // namespace

// Runs once the node is reached in the connection update: it consumes its init data, gets or
// creates the state, then either finishes the transit or updates its children. The returned id is
// this node's while the transit runs; on completion it is whatever completeTransitionKeeping
// returns.
uint16_t nodeTransitSyncEventsUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    const uint16_t id = node->getNodeID();
    // This node's own entry is taken off the array even though its value is not used, so that the
    // children do not read it as theirs.
    if (initData)
        (void)initData->takeNext();
    const Def* def = defOf(node, net);
    NodeConnections* c = net->getActiveNodeConnections(id);
    if (!def || !c) {
        net->recordFailure("a transit has no transit definition");
        return id;
    }
    // This has to come before the completion test: on the first active update it files the fresh
    // state, so the test does not read one left from an earlier run.
    const AttribDataTransitSyncEvents* state = initSyncEventsTransition(node, net, def, c);
    // A duration of zero events completes at once, whatever the state says. The reversed flag is
    // passed on to the completion, and counts as false when there is no state.
    if ((state && state->m_completed) || def->m_durationInEvents == 0.0f)
        return completeTransitionKeeping(node, net, c, initData, state && state->m_reversed);
    updateSyncTransition(node, net, def, c, initData);
    return id;
}

// Answers with this node's id for the semantics it queues itself and kNoNode for the rest. The
// weight is among them because the time task writes it as a CP_FLOAT.
uint16_t nodeTransitSyncEventsHasQueuingFunctionForSemantic(bool, uint16_t semantic, NodeDef* node, Network*)
{
    switch (semantic) {
    case ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS:
    case ATTRIB_SEMANTIC_TIME_POS:
    case ATTRIB_SEMANTIC_TRANSFORM_BUFFER:
    case ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM:
    case ATTRIB_SEMANTIC_SYNC_EVENT_TRACK:
    case ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER:
    case ATTRIB_SEMANTIC_CP_FLOAT: return node->getNodeID();
    default: return kNoNode;
    }
}

namespace {

// A frame of 0 stands for the current frame, so callers pass a value only for a different
// validity, as the track pass does with kEvery.
void keptOutput(Network* net, TaskParameter& p, uint16_t id, uint16_t semantic, uint32_t frame = 0)
{
    address(p, id, kNoNode, semantic, kAnySet, frame ? frame : net->getCurrentFrameNo(), kFlagsKeptOutput, kKeep);
}

// The node's entry valid in every frame, else the definition's attribute,
// else empty; never waited for.
void everyFrameOrDefinition(Network* net, TaskParameter& p, uint16_t id, uint16_t semantic, bool definitionToo)
{
    // The address is filled in before the search because the fallback to the definition looks the
    // attribute up by that same address.
    address(p, id, kNoNode, semantic, kAnySet, kEvery, kFlagsOptional, kKeep);
    const NodeBin* bin = net->getNodeBin(id);
    for (NodeBinEntry* e = bin ? bin->m_attributes : nullptr; e; e = e->m_next)
        if (e->m_address.m_semantic == semantic && e->m_address.m_validFrame == kEvery) {
            p.m_attribDataHandle = e->m_attribDataHandle;
            return;
        }
    if (definitionToo)
        p.m_attribDataHandle = net->getDefinitionAttrib(p.m_attribAddress);
}

bool parentGivesSyncEventPos(Network* net, uint16_t id) { return parentSuppliesSyncEventPos(net, id); }

} // namespace

// Queues the task that advances the transit. It reads the parent's position, the node's track and
// the previous state, and writes the new position, weight and state. The next connection update
// picks that state up to decide on completion.
Task* nodeTransitSyncEventsQueueUpdateTimePos(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                              Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    const Def* def = defOf(node, net);
    if (!c || !def)
        return nullptr;
    // Both variants share the same twelve slots; only slot 0 differs, holding the parent's sync
    // event position or its time position.
    const bool viaSync = parentGivesSyncEventPos(net, id);
    Task* t = queue->createNewTaskOnQueue(viaSync ? kTaskViaSyncEventPos : kTaskViaTimePos, id, 12, parentTask,
                                          parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    const uint32_t frame = net->getCurrentFrameNo();
    (void)input(net, deps, p[0], c->m_activeParentNodeID,
                viaSync ? ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS : ATTRIB_SEMANTIC_UPDATE_TIME_POS, kAnySet, 0, kKeep,
                id);
    output(net, p[1], id, ATTRIB_SEMANTIC_TIME_POS);
    output(net, p[2], id, ATTRIB_SEMANTIC_FRACTION_POS);
    (void)input(net, deps, p[3], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK, kAnySet, 0, kKeep);
    definition(net, p[4], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet);
    // Slot 5 is the position of the previous update, or on the first update the copy of the
    // source's position filed by initSyncEventsTransition. Slot 6 receives the position for the
    // current frame.
    optionalEntry(net, p[5], id, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS, kAnySet, frame - 1, id);
    keptOutput(net, p[6], id, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS);
    address(p[7], id, kNoNode, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE, kAnySet, AttribAddress::kAnyValidFrame,
            kFlagsResolved, kKeep);
    // The handle is filled in now with the first state entry the node holds, whatever its frame.
    // The new state goes to slot 8 under the current frame, so the task reads one state and writes
    // another.
    if (NodeBinEntry* e = firstEntryOfSemantic(net, id, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE))
        p[7].m_attribDataHandle = e->m_attribDataHandle;
    keptOutput(net, p[8], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_STATE);
    keptOutput(net, p[9], id, ATTRIB_SEMANTIC_CP_FLOAT);
    // A transit that is not reversible asks for no control node, which also skips the fallback
    // below. A reversible one uses this frame's value of the control, or the value in its
    // definition when there is none yet.
    const uint16_t reverse = def->m_reversible ? def->m_reverseInputCPConnection : kNoNode;
    optionalEntry(net, p[10], reverse, ATTRIB_SEMANTIC_CP_BOOL, kAnySet, frame);
    if (!p[10].m_attribDataHandle.m_attribData && reverse != kNoNode)
        p[10].m_attribDataHandle = net->getDefinitionAttrib(p[10].m_attribAddress);
    keptOutput(net, p[11], id, ATTRIB_SEMANTIC_UPDATE_TIME_POS);
    return t;
}

Task* nodeTransitSyncEventsQueueSyncEventTrack(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                               Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    if (!c || c->m_numActiveChildNodes == 0)
        return nullptr;
    // The two-sided blend and the single-child pass use different tasks with different slots, and
    // with no active child there is no track to queue at all.
    if (c->m_numActiveChildNodes >= 2) {
        Task* t = queue->createNewTaskOnQueue(kTaskBlendTracks, id, 4, parentTask, parentParam, false, true);
        if (!t)
            return nullptr;
        TaskParameter* p = t->params();
        keptOutput(net, p[0], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
        (void)input(net, deps, p[1], c->m_activeChildNodeIDs[0], ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
        (void)input(net, deps, p[2], c->m_activeChildNodeIDs[1], ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
        // The weight the time task wrote last: the track is needed before
        // this update's weight exists, and an every-frame entry never does.
        address(p[3], id, kNoNode, ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, AttribAddress::kAnyValidFrame, kFlagsOptional,
                kKeep);
        // On the first update there may be no weight entry yet; the slot is optional, so the task
        // can still be queued.
        if (NodeBinEntry* e = firstEntryOfSemantic(net, id, ATTRIB_SEMANTIC_CP_FLOAT))
            p[3].m_attribDataHandle = e->m_attribDataHandle;
        return t;
    }
    Task* t = queue->createNewTaskOnQueue(kTaskPassTrack, id, 5, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    keptOutput(net, p[0], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    (void)input(net, deps, p[1], c->m_activeChildNodeIDs[0], ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    definition(net, p[2], id, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet);
    // Slots 3 and 4 carry one value across updates: the task writes it valid for every frame, and
    // the next update finds that entry here. There is no fallback to the definition, so the slot
    // is empty until something has been written.
    everyFrameOrDefinition(net, p[3], id, ATTRIB_SEMANTIC_CP_UINT, false);
    keptOutput(net, p[4], id, ATTRIB_SEMANTIC_CP_UINT, kEvery);
    return t;
}

Task* nodeTransitSynchEventsQueueTransformBuffs(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                Task* parentTask, TaskParameter* parentParam)
{
    // While either side is physical the pose comes from the physics blend, so this test must
    // precede the ordinary two-child blend.
    if (isBlendingToOrFromPhysics(node, net))
        return nodePhysicsBlendTransitionQueueUpdateTransforms(node, queue, net, deps, parentTask, parentParam);
    const Def* def = defOf(node, net);
    return nodeTransitQueueBlend2TransformBuffs(node, queue, net, deps, parentTask, parentParam,
                                                def ? def->m_transitValue : 0xFFFFFFFF);
}

Task* nodeTransitSynchEventsQueueSampledEventsBuffers(NodeDef* node, TaskQueue* queue, Network* net, Dependencies* deps,
                                                      Task* parentTask, TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    // Unless exactly two children are active there is nothing to combine, and child 0's events
    // pass through unchanged.
    if (!c || c->m_numActiveChildNodes != 2)
        return queuePassThroughChild0(node, queue, net, deps, parentTask, parentParam);
    // When the parent supplies sync event positions the short task with four slots is enough.
    // Otherwise the duration events, track, fraction and loop setting are needed as well, which
    // makes eight.
    const bool withDuration = !parentGivesSyncEventPos(net, id);
    Task* t = queue->createNewTaskOnQueue(withDuration ? kTaskCombineWithDuration : kTaskCombineEvents, id,
                                          withDuration ? 8 : 4, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    output(net, p[0], id, ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    (void)input(net, deps, p[1], c->m_activeChildNodeIDs[0], ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    (void)input(net, deps, p[2], c->m_activeChildNodeIDs[1], ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER);
    // The weight sits in slot 3 of the short task but in slot 6 of the long one, where slots 3 to
    // 5 hold the duration inputs. Unlike the track blend, which takes the last weight written,
    // this one requests it through the dependencies.
    TaskParameter& weight = p[withDuration ? 6 : 3];
    (void)input(net, deps, weight, id, ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, 0, 0, id);
    if (withDuration) {
        (void)input(net, deps, p[3], id, ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
        (void)input(net, deps, p[4], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
        (void)input(net, deps, p[5], id, ATTRIB_SEMANTIC_FRACTION_POS, kAnySet, 0, kKeep);
        everyFrameOrDefinition(net, p[7], id, ATTRIB_SEMANTIC_LOOP, true);
    }
    return t;
}

Task* nodeTransitSynchEventsQueueBlend2DurationEventTrackSets(NodeDef* node, TaskQueue* queue, Network* net,
                                                              Dependencies* deps, Task* parentTask,
                                                              TaskParameter* parentParam)
{
    const uint16_t id = node->getNodeID();
    const NodeConnections* c = net->getActiveNodeConnections(id);
    if (!c || c->m_numActiveChildNodes != 2)
        return queuePassThroughChild0(node, queue, net, deps, parentTask, parentParam);
    Task* t = queue->createNewTaskOnQueue(kTaskBlendDurationSets, id, 8, parentTask, parentParam, false, true);
    if (!t)
        return nullptr;
    TaskParameter* p = t->params();
    output(net, p[0], id, ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
    (void)input(net, deps, p[1], c->m_activeChildNodeIDs[0], ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
    (void)input(net, deps, p[2], c->m_activeChildNodeIDs[1], ATTRIB_SEMANTIC_DURATION_EVENT_TRACK_SET);
    (void)input(net, deps, p[3], id, ATTRIB_SEMANTIC_SYNC_EVENT_TRACK);
    (void)input(net, deps, p[4], id, ATTRIB_SEMANTIC_CP_FLOAT, kAnySet, 0, 0, id);
    // The matching operation comes straight from the definition, whereas the loop setting and the
    // CP_UINT value first look for an entry valid in every frame. For CP_UINT that can be the one
    // the track pass wrote while a single child was active.
    definition(net, p[5], id, ATTRIB_SEMANTIC_DURATION_EVENT_MATCHING_OP, kAnySet);
    everyFrameOrDefinition(net, p[6], id, ATTRIB_SEMANTIC_LOOP, true);
    everyFrameOrDefinition(net, p[7], id, ATTRIB_SEMANTIC_CP_UINT, true);
    return t;
}

} // namespace KX
