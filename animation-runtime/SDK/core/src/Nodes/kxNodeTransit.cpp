// The time-based transit: blends from its source (child 0) into its
// destination (child 1) over a duration, starts the destination where its
// definition says, hands a physical source over to the dead blend, and
// replaces itself by the surviving child one update after its time task
// reported completion (or reversal).
//
// The transit keeps nothing of its own: what it remembers lives in its
// entries (completion, reversal, its clock, the dead-blend state).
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

#include <cstring>

namespace KX {

using namespace nodeq;

namespace {

uint16_t definitionParent(const NodeDef* node) { return node->getParentNodeID(); }

// An id of kNoNode or one without a definition is ignored, so callers need not check first. The
// transit passes itself as the active parent, along with the parent from its definition.
void deleteChild(Network* net, const NodeDef* node, uint16_t child)
{
    if (const NodeDef* d = child != kNoNode ? net->getNetworkDef()->getNodeDef(child) : nullptr)
        d->deleteNodeInstance(net, node->getNodeID(), definitionParent(node));
}

const NodeDef* defOf(const Network* net, uint16_t id)
{
    return id != kNoNode ? net->getNetworkDef()->getNodeDef(id) : nullptr;
}

} // namespace

// These two read the definition's children, which stay fixed. The active connections can differ,
// since a started dead blend moves the destination into active slot 0.
uint16_t nodeTransitGetSourceState(const NodeDef* node) { return node->getChildNodeID(0); }
uint16_t nodeTransitGetDestinationState(const NodeDef* node) { return node->getChildNodeID(1); }

void nodeTransitInitInstance(NodeDef*, Network*, QVP::Memory::Resource&) {}

// The attribute comes back untyped and may be null, so callers compare m_type with
// ATTRIB_TYPE_TRANSIT_DEF before casting.
AttribData* getNodeSpecificAttribDefData(const NodeDef* node, const Network* net)
{
    return net->getNetworkDef()->getAttribData(ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, node->getNodeID());
}

// Finds what the last update left behind, by walking the node's entries for the semantic. A
// missing bin or no match gives null, which is normal on the first update.
NodeBinEntry* transitPreviousEntry(const Network* net, uint16_t node, uint16_t semantic)
{
    // The subtraction is unsigned, so at frame 0 it wraps to the largest 32-bit value instead of
    // going negative.
    const uint32_t previous = net->getCurrentFrameNo() - 1;
    const NodeBin* bin = net->getNodeBin(node);
    for (NodeBinEntry* e = bin ? bin->m_attributes : nullptr; e; e = e->m_next) {
        if (e->m_address.m_semantic != semantic)
            continue;
        const uint32_t f = e->m_address.m_validFrame;
        // An entry counts if it belongs to the previous frame or is valid in every frame. When the
        // previous frame number equals the any-frame marker, the first entry of the semantic is
        // taken.
        if (f == previous || f == AttribAddress::kValidEveryFrame || previous == AttribAddress::kAnyValidFrame)
            return e;
    }
    return nullptr;
}

// No entry, no data and data of another type all read as false, so a transit whose time task has
// not run yet counts as neither complete nor reversed.
bool transitPreviousFlag(const Network* net, uint16_t node, uint16_t semantic)
{
    const NodeBinEntry* e = transitPreviousEntry(net, node, semantic);
    const AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
    return a && a->m_type == ATTRIB_TYPE_BOOL && static_cast<const AttribDataBool*>(a)->getValue();
}

// Null means the destination starts without init data. That is the normal result when none is
// stored, and also the result when the span cannot be established or copied.
NodeInitDataArray* copyTransitInitData(Network* net, const NodeDef* node, const AttribData* def,
                                       const NodeInitDataArray* stored)
{
    if (!stored)
        return nullptr;
    // The array and its records lie between the array and the end of the
    // definition attribute; a copy of that span keeps every offset and has
    // a cursor of its own, so the located definition is never written.
    const AttribDataHandle h =
        net->getDefinitionAttrib({node->getNodeID(), kNoNode, ATTRIB_SEMANTIC_NODE_SPECIFIC_DEF, kAnySet, kEvery});
    const uint8_t* begin = reinterpret_cast<const uint8_t*>(stored);
    const uint8_t* end = def->bytes() + h.m_format.size;
    // The size comes from the handle and the pointer from def, so the two must describe the same
    // attribute, or the computed end would be meaningless. The array must also begin inside that
    // attribute.
    if (h.m_attribData != def || begin < def->bytes() || begin >= end)
        return nullptr;
    // For example, an array starting 64 bytes into a 256-byte attribute gives a copy of 192 bytes.
    const size_t n = size_t(end - begin);
    // The copy comes from the temporary allocator and is not freed here, so no pointer to it
    // should be stored beyond the update.
    void* copy = net->getTempMemoryAllocator()->memAlloc(n, 8);
    if (!copy) {
        net->recordFailure("a transition's init data could not be copied");
        return nullptr;
    }
    std::memcpy(copy, begin, n);
    auto* array = static_cast<NodeInitDataArray*>(copy);
    // The cursor was copied with everything else, so it is reset to make reading begin at the
    // first record.
    array->m_cursor = 0;
    return array;
}

// Places the destination's start position as an entry on the destination node. This happens only
// in the update in which the transit became active with both children present. A zero duration is
// skipped.
void initTransition(Network* net, const AttribDataTransitDef* def, NodeConnections* c)
{
    if (def->m_duration == 0.0f || !c->m_justBecameActive || c->m_numActiveChildNodes != 2)
        return;
    const uint16_t source = c->m_activeChildNodeIDs[0];
    const uint16_t dest = c->m_activeChildNodeIDs[1];
    bool fraction = true;
    float start = def->m_destinationStartFraction;
    // With the fraction method the start is the definition's fraction and the source is not
    // consulted. The other methods work in sync events and begin with the definition's start
    // event.
    if (def->m_destinationInitMethod != AttribDataTransitDef::kStartFraction) {
        fraction = false;
        start = def->m_destinationStartSyncEvent;
        // The source has not been updated in this frame yet, so its position has to come from the
        // previous frame's entry.
        NodeBinEntry* e = transitPreviousEntry(net, source, ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS);
        const NodeDef* s = defOf(net, source);
        const NodeConnections* sc = net->getActiveNodeConnections(source);
        // A filter node passes the position through and may hold no entry itself, so the search
        // goes on below its single child. If nothing is found, start keeps the definition's sync
        // event.
        if (!e && s && (s->getFlags() & NodeDef::kFilterNode) && sc && sc->m_numActiveChildNodes == 1)
            e = net->getAttribDataNodeBinEntryRecurseFilterNodes(ATTRIB_SEMANTIC_UPDATE_SYNC_EVENT_POS,
                                                                 sc->m_activeChildNodeIDs[0], source,
                                                                 net->getCurrentFrameNo() - 1, kAnySet, true);
        const AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
        if (a && a->m_type == ATTRIB_TYPE_UPDATE_SYNC_EVENT_PLAYBACK_POS) {
            const auto* pos = static_cast<const AttribDataUpdateSyncEventPlaybackPos*>(a);
            const float index = float(pos->m_absPosAdj.m_index);
            const float part = pos->m_absPosAdj.m_fraction;
            // With a source at event 2, fraction 0.25, and a definition start of 1, the three
            // cases give 2.25, 1.25 and 3. The first replaces the definition's value and the other
            // two add to it.
            switch (def->m_destinationInitMethod) {
            case AttribDataTransitDef::kSourceSyncEventPos: start = index + part; break;
            case AttribDataTransitDef::kStartSyncEventPlusSourceFraction: start += part; break;
            case AttribDataTransitDef::kStartSyncEventPlusSourceIndex: start += index; break;
            default: break;
            }
        }
    }
    // Allocated from persistent memory because the entry is valid in every frame and must outlive
    // this update. The flag records whether start is a fraction or a sync event position.
    AttribDataPlaybackPosInit* init =
        AttribDataPlaybackPosInit::create(net->getPersistentMemoryAllocator(), fraction, start, 0, 0);
    if (!init || !net->addAttribData({dest, kNoNode, ATTRIB_SEMANTIC_PLAYBACK_POS_INIT, kAnySet, kEvery},
                                     AttribDataPlaybackPosInit::handleOf(init), kKeep)) {
        // The entry was not added, so the object still belongs to this function and is returned to
        // the allocator that made it.
        if (init)
            init->m_allocator->memFree(init);
        net->recordFailure("a transition's destination start could not be placed");
    }
}

// Returns the state only when a dead blend has to start now. Null covers the rest: one is already
// running, the source is not physical, or the state could not be made. The caller drops the source
// on a non-null result, so a running blend must not return its state again.
AttribDataDeadBlendStateDefault* deadBlendStateToStart(const NodeDef* node, Network* net, bool sourcePhysical,
                                                       bool destinationPhysical, const AttribDataTransitDef* fill)
{
    if (AttribDataDeadBlendStateDefault* s = getDeadBlendStateDefault(node, net)) {
        // The dead blend has already started. Only the destination side can still change, so that
        // flag is refreshed and no new start is reported.
        if (s->m_blendingFromPhysics) {
            s->m_blendingToPhysics = destinationPhysical;
            return nullptr;
        }
        if (!sourcePhysical)
            return nullptr;
        // The source became physical after the state was made, for instance in a transit that
        // began by blending towards physics. The existing state is reused and the blend starts
        // now.
        s->m_blendingFromPhysics = 1;
        return s;
    }
    AttribDataDeadBlendStateDefault* state =
        AttribDataDeadBlendStateDefault::create(net->getPersistentMemoryAllocator(), 0);
    // Stored as valid in every frame, which is how the queuing functions look it up: they ask for
    // the entry with kEvery.
    if (!state || !net->addAttribData({node->getNodeID(), kNoNode, ATTRIB_SEMANTIC_DEAD_BLEND_STATE, kAnySet, kEvery},
                                      AttribDataDeadBlendStateDefault::handleOf(state), kKeep)) {
        if (state)
            state->m_allocator->memFree(state);
        net->recordFailure("a transition's dead-blend state could not be made");
        return nullptr;
    }
    // Without a transit definition the state keeps the values create gave it. The blend mode
    // copied here is the one the physics pose path reads later, in place of the definition's.
    if (fill) {
        state->m_duration = fill->m_duration;
        state->m_blendMode = fill->m_deadBlendValue;
        state->m_slerpTrajectoryPosition = fill->m_deadBlendFlag;
    }
    state->m_blendingToPhysics = destinationPhysical;
    state->m_blendingFromPhysics = sourcePhysical;
    // The state is kept in both cases, but a transit that only blends towards physics keeps its
    // source child and starts no dead blend.
    return sourcePhysical ? state : nullptr;
}

// The dead blend is initialised while the source child still exists. Deleting the source first
// would leave it without the node it takes over from.
void dropPhysicalSource(const NodeDef* node, Network* net, NodeConnections* c)
{
    (void)initialiseDeadBlend(node, net);
    if (c->m_numActiveChildNodes < 2)
        return;
    deleteChild(net, node, c->m_activeChildNodeIDs[0]);
    // The destination moves into slot 0 and the count drops to 1. That count is how later updates
    // and the time task recognise a running dead blend.
    c->m_activeChildNodeIDs[0] = c->m_activeChildNodeIDs[1];
    c->m_numActiveChildNodes = 1;
}

void updatePhysicalTransition(const NodeDef* node, Network* net, NodeConnections* c, bool sourcePhysical,
                              bool destinationPhysical)
{
    const AttribData* d = getNodeSpecificAttribDefData(node, net);
    const auto* def = d && d->m_type == ATTRIB_TYPE_TRANSIT_DEF ? static_cast<const AttribDataTransitDef*>(d) : nullptr;
    if (deadBlendStateToStart(node, net, sourcePhysical, destinationPhysical, def))
        dropPhysicalSource(node, net, c);
}

// Updates the active children in order, source first, and reports which sides are physical. The
// source gets the caller's init data and the destination gets the copy made for it.
TransitSides updateTransitChildren(const NodeDef* node, Network* net, NodeConnections* c, NodeInitDataArray* initData,
                                   NodeInitDataArray* destInit, bool reversible, uint16_t reverseNode)
{
    const uint16_t id = node->getNodeID();
    if (reversible && defOf(net, reverseNode)) {
        // Evaluated now so the time task finds this update's value.
        const AttribAddress a{reverseNode, kNoNode, ATTRIB_SEMANTIC_CP_BOOL, kAnySet, net->getCurrentFrameNo()};
        (void)net->updateAttributeImmediate(a);
    }
    TransitSides sides{};
    if (c->m_numActiveChildNodes == 0)
        return sides;
    const uint16_t first = net->updateNodeInstanceConnections(c->m_activeChildNodeIDs[0], initData);
    // The id is stored again because a child, such as a nested transit that has finished, may have
    // replaced itself. The new child then needs this node set as its parent.
    c->m_activeChildNodeIDs[0] = first;
    setParent(net, first, id);
    const NodeDef* f = defOf(net, first);
    const bool firstPhysical = f && net->isNodeOrChildPhysical(f);
    if (c->m_numActiveChildNodes == 1) {
        // A dead blend runs: the one child is the destination.
        sides.oneChild = true;
        // The source is already gone, but it is reported as physical so that the caller stays on
        // the physics path and deadBlendStateToStart keeps the destination flag up to date.
        sides.sourcePhysical = true;
        sides.destinationPhysical = firstPhysical;
        return sides;
    }
    const uint16_t dest = net->updateNodeInstanceConnections(c->m_activeChildNodeIDs[1], destInit);
    c->m_activeChildNodeIDs[1] = dest;
    setParent(net, dest, id);
    const NodeDef* d = defOf(net, dest);
    sides.sourcePhysical = firstPhysical;
    sides.destinationPhysical = d && net->isNodeOrChildPhysical(d);
    return sides;
}

void updateTransition(const NodeDef* node, Network* net, const AttribDataTransitDef* def, NodeConnections* c,
                      NodeInitDataArray* initData)
{
    // Init data is prepared only when the destination is first brought up. In later updates it
    // gets null and carries on from where it is.
    NodeInitDataArray* destInit = c->m_justBecameActive && c->m_numActiveChildNodes >= 2
                                      ? copyTransitInitData(net, node, def, def->getNodeInitData())
                                      : nullptr;
    const TransitSides sides =
        updateTransitChildren(node, net, c, initData, destInit, def->m_reversible, def->m_reverseInputCPConnection);
    // A transit with no physics on either side and both children present never creates a
    // dead-blend state.
    if (sides.oneChild || sides.sourcePhysical || sides.destinationPhysical)
        updatePhysicalTransition(node, net, c, sides.sourcePhysical, sides.destinationPhysical);
}

// Deletes the losing child, updates the survivor and returns its id for the parent to store in
// place of the transit. The result is kNoNode when there was no active child.
uint16_t completeTransitionKeeping(const NodeDef* node, Network* net, NodeConnections* c, NodeInitDataArray* initData,
                                   bool reversed)
{
    uint16_t result = kNoNode;
    if (c->m_numActiveChildNodes >= 2) {
        // Slot 0 is the source and slot 1 the destination. Normal completion deletes slot 0 and
        // keeps slot 1, and a reversed one does the opposite.
        deleteChild(net, node, c->m_activeChildNodeIDs[reversed ? 1 : 0]);
        result = net->updateNodeInstanceConnections(c->m_activeChildNodeIDs[reversed ? 0 : 1], initData);
    } else if (c->m_numActiveChildNodes == 1) {
        // After a dead blend only the destination is left, so it survives whatever the reversed
        // flag says.
        result = net->updateNodeInstanceConnections(c->m_activeChildNodeIDs[0], initData);
    }
    // Cleaning comes last because the child ids above are read from this node's connections.
    net->cleanNodeData(node->getNodeID());
    return result;
}

// The reversal flag is read before the node's data is cleaned, since it lives in one of the
// entries of this node.
uint16_t completeTransition(const NodeDef* node, Network* net, NodeConnections* c, NodeInitDataArray* initData)
{
    return completeTransitionKeeping(node, net, c, initData,
                                     transitPreviousFlag(net, node->getNodeID(), ATTRIB_SEMANTIC_TRANSIT_REVERSED));
}

// An existing completion entry decides by its value. The duration counts only while there is no
// entry, so a zero duration is finished before any time task has run.
bool transitionFinished(const NodeDef* node, const Network* net, const AttribDataTransitDef* def)
{
    const NodeBinEntry* e = transitPreviousEntry(net, node->getNodeID(), ATTRIB_SEMANTIC_TRANSIT_COMPLETE);
    if (e)
        return transitPreviousFlag(net, node->getNodeID(), ATTRIB_SEMANTIC_TRANSIT_COMPLETE);
    return def->m_duration == 0.0f;
}

// Runs once per update and returns either the transit's own id or, when it is finished, the id of
// the surviving child.
uint16_t nodeTransitUpdateConnections(NodeDef* node, Network* net, NodeInitDataArray* initData)
{
    const uint16_t id = node->getNodeID();
    // This node's own record is taken first, so that the child receiving the array next begins at
    // its own record.
    if (initData)
        (void)initData->takeNext();
    const AttribData* a = getNodeSpecificAttribDefData(node, net);
    NodeConnections* c = net->getActiveNodeConnections(id);
    if (!a || a->m_type != ATTRIB_TYPE_TRANSIT_DEF || !c) {
        net->recordFailure("a transit has no transit definition");
        return id;
    }
    const auto* def = static_cast<const AttribDataTransitDef*>(a);
    // This has to run before the children are updated: it reads the source's last position and
    // places the destination's start before the destination is first brought up.
    initTransition(net, def, c);
    // Completion is read from the previous frame's entry, so the frame in which the time task
    // reports it is still blended. A zero duration finishes in the first update without queuing
    // any task.
    if (transitPreviousFlag(net, id, ATTRIB_SEMANTIC_TRANSIT_COMPLETE) || def->m_duration == 0.0f)
        return completeTransition(node, net, c, initData);
    updateTransition(node, net, def, c, initData);
    return id;
}

// The transit answers the same way for both directions and passes nothing on. Any semantic not
// listed ends here with kNoNode, even if a child could produce it.
uint16_t nodeTransitHasQueuingFunctionForSemantic(bool, uint16_t semantic, NodeDef* node, Network*)
{
    switch (semantic) {
    case ATTRIB_SEMANTIC_UPDATE_TIME_POS:
    case ATTRIB_SEMANTIC_TRANSFORM_BUFFER:
    case ATTRIB_SEMANTIC_TRAJECTORY_DELTA_TRANSFORM:
    case ATTRIB_SEMANTIC_SAMPLED_EVENTS_BUFFER: return node->getNodeID();
    default: return kNoNode;
    }
}

} // namespace KX
