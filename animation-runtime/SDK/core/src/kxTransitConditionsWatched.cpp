// The conditions that watch another node's output (602, 603, 610, 611):
// they read what the network filed in the previous update.
#include "kxTransitConditions.h"

#include "kxAttribDataEvents.h"
#include "kxAttribDataValues.h"
#include "kxEventTrack.h"
#include "kxEventTrackCurve.h"
#include "kxNetwork.h"
#include "kxNetworkDef.h"
#include "kxNodeDef.h"
#include "kxTransitConditionInstance.h"

namespace KX {

// Looks for what the node filed under this semantic in the previous frame for the active animation
// set. If the node filed nothing itself but is a filter node, the search carries on through its
// one active child. Null means nothing was found either way.
NodeBinEntry* findPreviousUpdateEntry(const AttribAddress& address, Network* net)
{
    // Unsigned arithmetic: in frame 0 this wraps to 4294967295.
    const uint32_t previous = net->getCurrentFrameNo() - 1;
    const uint16_t animSet = net->getActiveAnimSet();
    // Frame and animation set are replaced on a copy, as the address belongs to the condition's
    // record and is used again in later updates.
    AttribAddress lookup = address;
    lookup.m_validFrame = previous;
    lookup.m_animSetIndex = animSet;
    if (NodeBinEntry* e = net->getAttribDataNodeBinEntry(lookup))
        return e;
    const NetworkDef* def = net->getNetworkDef();
    const uint16_t owner = address.m_owningNodeID;
    // The range check has to come first, since the owner's id is then used to fetch its
    // definition.
    if (owner >= def->getNumNodeDefs() || !(def->getNodeDef(owner)->getFlags() & NodeDef::kFilterNode))
        return nullptr;
    const NodeConnections* c = net->getActiveNodeConnections(owner);
    // With no active child, or with several, there is no single source to follow.
    if (!c || c->m_numActiveChildNodes != 1)
        return nullptr;
    return net->getAttribDataNodeBinEntryRecurseFilterNodes(address.m_semantic, c->m_activeChildNodeIDs[0], owner,
                                                            previous, animSet, true);
}

namespace {

// The watched attribute of the previous update when it is of type T.
template <typename T> const T* previousAttrib(const AttribAddress& address, Network* net)
{
    const NodeBinEntry* e = findPreviousUpdateEntry(address, net);
    // The type is compared before the cast, so callers get either the type they asked for or null,
    // which they handle as no value in that update.
    const AttribData* a = e ? e->m_attribDataHandle.m_attribData : nullptr;
    return a && a->m_type == T::sm_type ? static_cast<const T*>(a) : nullptr;
}

// Whether the watched node will produce the address's semantic when asked
// from above.
bool willBeProduced(const AttribAddress& address, Network* net)
{
    NetworkDef* def = net->getNetworkDef();
    if (address.m_owningNodeID >= def->getNumNodeDefs())
        return false;
    NodeDef* node = def->getNodeDef(address.m_owningNodeID);
    NodeHasQueuingFunctionForSemanticFn fn = node->getHasQueuingFunctionForSemanticFn();
    // A node that has no such function counts as not producing the semantic, as does one whose
    // function answers kNoNode.
    return fn && fn(true, address.m_semantic, node, net) != Network::kNoNode;
}

// Returns how many addresses were written, 0 or 1. An output the node will not produce is left out
// instead of being requested.
uint32_t queueOne(const AttribAddress& address, Network* net, uint32_t capacity, AttribAddress* out)
{
    if (capacity < 1 || !out || !willBeProduced(address, net))
        return 0;
    out[0] = address;
    return 1;
}

// A null instance is passed straight through without registering an access, which lets callers
// hand over the placement result unchecked and lets rangeInit chain two calls.
TransitCondition* initWatching(const AttribAddress& address, TransitCondition* c, Network* net)
{
    // Kept one update longer, so it is still there when the condition reads.
    return c && net->addPostUpdateAccessAttrib(address, 2, true) ? c : nullptr;
}

// Only for types whose instance is a TransitConditionWithLastValue, as the cast is unchecked. The
// last value must go too: compared with the first value after the reset, it could show a crossing
// that never took place.
void resetWithLastValue(TransitCondition* cond, const TransitConditionDef*)
{
    cond->m_satisfied = 0;
    static_cast<TransitConditionWithLastValue*>(cond)->m_lastValue = TransitConditionWithLastValue::kNoValue;
}

// Has to match the record and the alignment of 4 that placeConditionInstance uses for these types.
QVP::Memory::Format withLastValueFormat(const TransitConditionDef*)
{
    return QVP::Memory::Format(sizeof(TransitConditionWithLastValue), 4);
}

// The types that watch one source address (602, 603, 610), with instance
// record Instance.
template <typename Def, typename Instance>
TransitCondition* sourceInit(const TransitConditionDef* def, QVP::Memory::Resource& r, Network* net)
{
    // Instance must be the record that the type's registered memory format reserves room for.
    return initWatching(static_cast<const Def*>(def)->m_sourceAttribAddress,
                        placeConditionInstance<Instance>(r, Def::kTypeID), net);
}

template <typename Def>
uint32_t sourceQueueDeps(TransitCondition*, const TransitConditionDef* def, Network* net, uint32_t capacity,
                         AttribAddress* out)
{
    return queueOne(static_cast<const Def*>(def)->m_sourceAttribAddress, net, capacity, out);
}

} // namespace

// 602

namespace {
using DiscreteDef = TransitConditionDefDiscreteEventTriggered;

// Satisfied when the previous update's discrete events include one with the wanted user data. Each
// update decides afresh, so no last value is needed.
uint32_t discreteUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net)
{
    const auto* d = static_cast<const DiscreteDef*>(def);
    cond->m_satisfied = 0;
    // The cast is there to call the buffer getter; this function itself writes nothing to the
    // events.
    auto* events =
        const_cast<AttribDataSampledEvents*>(previousAttrib<AttribDataSampledEvents>(d->m_sourceAttribAddress, net));
    const TriggeredDiscreteEventsBuffer* buffer = events ? events->getDiscreteBuffer() : nullptr;
    if (buffer && buffer->findIndexOfEventWithSourceEventUserData(0, d->m_eventUserData) != -1)
        cond->m_satisfied = 1;
    return 0;
}
} // namespace

// 603

namespace {
using FractionDef = TransitConditionDefCrossedDurationFraction;

// Fires when the position passes the trigger fraction between two updates. With a trigger of 0.5,
// going from 0.4 to 0.6 fires, and going on to 0.7 does not, because the last position is no
// longer below 0.5. Going from 0.4 to 0.1 also fires: the clip wrapped and passed 0.5 on its way
// to the end.
uint32_t fractionUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net)
{
    const auto* d = static_cast<const FractionDef*>(def);
    auto* c = static_cast<TransitConditionWithLastValue*>(cond);
    c->m_satisfied = 0;
    const AttribDataPlaybackPos* pos = previousAttrib<AttribDataPlaybackPos>(d->m_sourceAttribAddress, net);
    if (!pos) {
        // A gap forgets the last position, so the one found when the output returns is not
        // compared with one from before the gap.
        c->m_lastValue = TransitConditionWithLastValue::kNoValue;
        return 0;
    }
    const float v = pos->m_currentPosAdj, t = d->m_triggerFraction, last = c->m_lastValue;
    // With nothing to compare against, only landing exactly on the trigger counts.
    if (last == TransitConditionWithLastValue::kNoValue)
        c->m_satisfied = v == t;
    else
        c->m_satisfied = last < t && (v >= t || v < last); // v < last: the position wrapped
    c->m_lastValue = v;
    return 0;
}
} // namespace

// 610

namespace {
using CurveDef = TransitConditionDefCrossedCurveEventValueDecreasing;

// Fires only on the way down. With a monitored value of 0.5, a curve going from 0.7 to 0.5 fires;
// from 0.5 to 0.3 it does not, as the last value was not above 0.5.
uint32_t curveUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net)
{
    const auto* d = static_cast<const CurveDef*>(def);
    auto* c = static_cast<TransitConditionWithLastValue*>(cond);
    c->m_satisfied = 0;
    auto* events =
        const_cast<AttribDataSampledEvents*>(previousAttrib<AttribDataSampledEvents>(d->m_sourceAttribAddress, net));
    const SampledCurveEventsBuffer* buffer = events ? events->getCurveBuffer() : nullptr;
    // A missing buffer gives the same -1 as a missing sample, so both take the branch that forgets
    // the last value, and the index is known to be non-negative when it is cast below.
    const int32_t i =
        buffer ? buffer->findIndexOfSampleWithSourceUserData(0, d->m_eventTrackUserData, d->m_eventUserData) : -1;
    if (i < 0) {
        c->m_lastValue = TransitConditionWithLastValue::kNoValue;
        return 0;
    }
    const float v = buffer->getSample(uint32_t(i)).m_value, m = d->m_monitoringValue, last = c->m_lastValue;
    // The first sample after a reset or a gap cannot fire, whatever its value; it only sets the
    // value to compare with.
    c->m_satisfied = last != TransitConditionWithLastValue::kNoValue && last > m && v <= m;
    c->m_lastValue = v;
    return 0;
}
} // namespace

// 611

namespace {
using RangeDef = TransitConditionDefInSyncEventRange;

TransitCondition* rangeInit(const TransitConditionDef* def, QVP::Memory::Resource& r, Network* net)
{
    const auto* d = static_cast<const RangeDef*>(def);
    TransitCondition* c = placeConditionInstance<TransitConditionWithLastValue>(r, RangeDef::kTypeID);
    // Both attributes must be kept, as rangeUpdate reads the position and then its track. A
    // failure here passes through the second call as null.
    c = initWatching(d->m_syncEventPosAttribAddress, c, net);
    return initWatching(d->m_syncEventTrackAttribAddress, c, net);
}

// Whether position u (last position L, kNoValue when none) is in or passed
// through [a, b] on a track of n events (0 when the track is not known).
bool inOrThroughRange(float u, float L, float a, float b, uint32_t n)
{
    const bool haveLast = L != TransitConditionWithLastValue::kNoValue;
    // For a range from 3.5 to 0.5, positions 3.7 and 0.2 are inside. Going from 3.2 to 1.0 also
    // counts, since a position that dropped must have crossed the end, and the range lies around
    // it.
    if (a > b) // the range wraps around the end of the track
        return u >= a || u <= b || (haveLast && u < L);
    // The last position counts as well, so the condition still holds in the update that leaves the
    // range: for 1 to 2, going from 1.9 to 2.4 is satisfied.
    if ((a <= u && u <= b) || (a <= L && L <= b))
        return true;
    if (!haveLast)
        return false;
    // For a range from 1 to 2, this is a step such as 0.8 to 2.3.
    if (L <= a && u > b)
        return true;  // jumped over the range
    if (u < L && n) { // wrapped around the end
        const float end = float(n);
        // Take 4 events and a range from 1 to 2. From 0.5 to 0.2 the position ran through the
        // range before the end; from 3 to 2.5 it ran through it after starting over. From 3 to 0.5
        // it has not reached the range, so neither part holds.
        return (L <= a && a <= end) || (L > a && b <= u && b <= end);
    }
    return false;
}

uint32_t rangeUpdate(TransitCondition* cond, const TransitConditionDef* def, Network* net)
{
    const auto* d = static_cast<const RangeDef*>(def);
    auto* c = static_cast<TransitConditionWithLastValue*>(cond);
    c->m_satisfied = 0;
    const auto* pos = previousAttrib<AttribDataUpdateSyncEventPlaybackPos>(d->m_syncEventPosAttribAddress, net);
    if (!pos) {
        c->m_lastValue = TransitConditionWithLastValue::kNoValue;
        return 0;
    }
    const uint32_t i = pos->m_absPosReal.m_index;
    const float f = pos->m_absPosReal.m_fraction;
    const auto* track = previousAttrib<AttribDataSyncEventTrack>(d->m_syncEventTrackAttribAddress, net);
    uint32_t n = 0;
    // Used as it stands when there is no track. The event count then stays 0, and for a range that
    // does not wrap, a drop in position is not taken as passing the end.
    float u = float(i) + f;
    if (track) {
        n = track->m_syncEventTrack.m_numEvents;
        if (n == 0) {
            // A track without events gives no position on it.
            c->m_lastValue = TransitConditionWithLastValue::kNoValue;
            return 0;
        }
        // Places the position on the track: index 5 with fraction 0.25, a start offset of 2 and 4
        // events gives (5 + 2) % 4 = 3, so 3.25. Adding in 64 bits keeps a large index from
        // overflowing before the remainder is taken.
        u = float((uint64_t(i) + track->m_startEventOffset) % n) + f;
    }
    c->m_satisfied = inOrThroughRange(u, c->m_lastValue, d->m_eventRangeStart, d->m_eventRangeEnd, n);
    c->m_lastValue = u;
    return 0;
}

// Only the position's node is asked whether it will produce; the track is requested along with it,
// and rangeUpdate can do without one.
uint32_t rangeQueueDeps(TransitCondition*, const TransitConditionDef* def, Network* net, uint32_t capacity,
                        AttribAddress* out)
{
    const auto* d = static_cast<const RangeDef*>(def);
    // Both addresses or neither: the position is read on its track.
    if (capacity < 2 || !out || !willBeProduced(d->m_syncEventPosAttribAddress, net))
        return 0;
    out[0] = d->m_syncEventPosAttribAddress;
    out[1] = d->m_syncEventTrackAttribAddress;
    return 2;
}
} // namespace

// Memory format, init and reset belong together for each type: those that remember a last value
// reserve, place and clear a TransitConditionWithLastValue. With the default reset, a last value
// could outlive the reset. False for an id outside this group lets the caller try the value
// conditions.
bool registerWatchingTransitConditionType(uint32_t typeID)
{
    using D = TransitConditionDef;
    switch (typeID) {
    case DiscreteDef::kTypeID:
        return Manager::registerTransitCondType(typeID, defFits<DiscreteDef>, D::defaultDefDislocate, nullptr,
                                                D::defaultInstanceGetMemoryRequirements,
                                                sourceInit<DiscreteDef, TransitCondition>, discreteUpdate,
                                                sourceQueueDeps<DiscreteDef>, D::defaultInstanceReset);
    case FractionDef::kTypeID:
        return Manager::registerTransitCondType(typeID, defFits<FractionDef>, D::defaultDefDislocate, nullptr,
                                                withLastValueFormat,
                                                sourceInit<FractionDef, TransitConditionWithLastValue>, fractionUpdate,
                                                sourceQueueDeps<FractionDef>, resetWithLastValue);
    case CurveDef::kTypeID:
        return Manager::registerTransitCondType(typeID, defFits<CurveDef>, D::defaultDefDislocate, nullptr,
                                                withLastValueFormat,
                                                sourceInit<CurveDef, TransitConditionWithLastValue>, curveUpdate,
                                                sourceQueueDeps<CurveDef>, resetWithLastValue);
    case RangeDef::kTypeID:
        return Manager::registerTransitCondType(typeID, defFits<RangeDef>, D::defaultDefDislocate, nullptr,
                                                withLastValueFormat, rangeInit, rangeUpdate, rangeQueueDeps,
                                                resetWithLastValue);
    default: return false;
    }
}

} // namespace KX
