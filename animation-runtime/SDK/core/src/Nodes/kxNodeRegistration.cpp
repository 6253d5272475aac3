// The registries' lists, by stored number. A null function marks a slot
// whose function is built by later work: a placeholder holds its number.
#include "kxNodeRegistration.h"

#include "kxAttribRegistration.h"
#include "kxClipFormats.h"
#include "kxManager.h"
#include "kxNetworkDef.h"
#include "kxNetworkNodeFns.h"
#include "kxNodeClosestAnim.h"
#include "kxNodeIK.h"
#include "kxNodePhysics.h"
#include "kxNodeTransit.h"
#include "kxNodes.h"
#include "kxStateMachine.h"
#include "kxTaskGraphCache.h"
#include "kxTransitConditions.h"

namespace KX {

namespace {

// Placeholders: one per kind of function; nothing calls them, since a
// definition naming one is refused at locate.
Task* placeholderQueuing(NodeDef*, TaskQueue*, Network*, Dependencies*, Task*, TaskParameter*) { return nullptr; }
// What counts is the address: isNodeLibraryFnPlaceholder recognises an unfilled slot by comparing
// the registered pointer with this function.
AttribData* placeholderImmediate(NodeDef*, Network*, uint16_t) { return nullptr; }
void placeholderDelete(const NodeDef*, Network*, uint16_t) {}
// Answers with the node's own id, as a node that stands for itself in the connections.
uint16_t placeholderConnections(NodeDef* node, Network*, NodeInitDataArray*) { return node->getNodeID(); }
// 0xFFFF is the "no node" answer, which passHasQueuingOn and parentSuppliesSyncEventPos take as a
// no.
uint16_t placeholderHasQueuing(bool, uint16_t, NodeDef*, Network*) { return 0xFFFF; }
QVP::Memory::Format placeholderMemReqs(NodeDef*, NetworkDef*) { return {0, 4}; }
void placeholderInit(NodeDef*, Network*, QVP::Memory::Resource&) {}

// One slot of a registry list. Fn differs from list to list, so a function with the wrong
// signature for its list does not compile.
template <typename Fn> struct Entry {
    const char* name;
    Fn fn;
};

// The string and the pointer come from the same token, so a name cannot drift from its function:
// FN(nodeDeleteInstanceNULL) gives "KX::nodeDeleteInstanceNULL" and the pointer to it. Renaming a
// function therefore also changes the name that getNodeLibraryFnName returns.
#define FN(name)                                                                                                       \
    {                                                                                                                  \
        "KX::" #name, name                                                                                             \
    }
#define LATER(name)                                                                                                    \
    {                                                                                                                  \
        "KX::" #name, nullptr                                                                                          \
    }

// The place in the list is the number: the first entry is 1, and
// nodeBlend2QueueBlend2TransformBuffsAddAttAddPos, at index 6, is 7. Add new entries at the end,
// since one put in the middle renumbers all that follow, and stored numbers would then pick other
// functions. A new entry is not marked reusable unless it is also added to kReusable. Both
// spellings, SyncEvents and SynchEvents, occur and must be kept as the functions have them.
const Entry<TaskQueuingFn> kQueuing[] = {
    FN(nodeAnimSyncEventsQueueTimePos),
    FN(nodeAnimSyncEventsQueueSampleTransformsFromAnimSource),
    FN(nodeAnimSyncEventsQueueTrajectoryDeltaTransform),
    FN(nodeAnimSyncEventsQueueSyncEventTrack),
    FN(nodeAnimSyncEventsQueueSampledEventsBuffer),
    FN(nodeAnimSyncEventsQueueDurationEventsTrackSet),
    FN(nodeBlend2QueueBlend2TransformBuffsAddAttAddPos),
    FN(nodeBlend2QueueBlend2TransformBuffsAddAttInterpPos),
    FN(nodeBlend2QueueBlend2TransformBuffsInterpAttAddPos),
    FN(nodeBlend2QueueBlend2TransformBuffsInterpAttInterpPos),
    FN(nodeBlend2QueueSampledEventsBuffers),
    FN(nodeBlend2QueueTrajectoryDeltaTransformAddAttAddPos),
    FN(nodeBlend2QueueTrajectoryDeltaTransformAddAttInterpPos),
    FN(nodeBlend2QueueTrajectoryDeltaTransformAddAttSlerpPos),
    FN(nodeBlend2QueueTrajectoryDeltaTransformInterpAttAddPos),
    FN(nodeBlend2QueueTrajectoryDeltaTransformInterpAttInterpPos),
    FN(nodeBlend2QueueTrajectoryDeltaTransformInterpAttSlerpPos),
    FN(nodeBlend2OptQueueBlend2TransformBuffsAddAttAddPos),
    FN(nodeBlend2OptQueueBlend2TransformBuffsAddAttInterpPos),
    FN(nodeBlend2OptQueueBlend2TransformBuffsInterpAttAddPos),
    FN(nodeBlend2OptQueueBlend2TransformBuffsInterpAttInterpPos),
    FN(nodeBlend2SyncEventsQueueTimePos),
    FN(nodeBlend2SyncEventsQueueSyncEventTrackControlParam0),
    FN(nodeBlend2SyncEventsQueueSyncEventTrackControlParam1),
    FN(nodeBlend2SyncEventsQueueSampledEventsBuffers),
    FN(nodeBlend2SyncEventsQueueBlend2DurationEventTrackSetsControlParam0),
    FN(nodeBlend2SyncEventsQueueBlend2DurationEventTrackSetsControlParam1),
    FN(nodeBlendNQueueBlend2TransformBuffsInterpAttInterpPos),
    FN(nodeBlendNQueueSampledEventsBuffers),
    FN(nodeBlendNQueueTrajectoryDeltaTransformInterpAttInterpPos),
    FN(nodeBlendNQueueTrajectoryDeltaTransformInterpAttSlerpPos),
    FN(queuePassThroughChild0),
    FN(queuePassThroughChild1),
    FN(nodeFilterTransformsQueueFilterTransforms),
    FN(nodeFilterTransformsQueueFilterTrajectoryDeltaTransform),
    FN(nodeApplyBindPoseQueueApplyBindPoseTransforms),
    FN(nodeApplyGlobalTimeQueueUpdateTimePos),
    FN(nodeBlendNSyncEventsQueueSyncEventTrack),
    FN(nodeBlendNSyncEventsQueueBlend2TransformBuffsInterpAttInterpPos),
    FN(nodeBlendNSyncEventsQueueSampledEventsBuffers),
    FN(nodeBlendNSyncEventsQueueTrajectoryDeltaTransformInterpAttSlerpPos),
    FN(nodeBlendNSyncEventsQueueTrajectoryDeltaTransformInterpAttInterpPos),
    FN(nodeBlendNSyncEventsQueueBlend2DurationEventTrackSets),
    FN(nodeFeatherBlend2QueueFeatherBlend2TransformBuffsAddAttAddPos),
    FN(nodeFeatherBlend2QueueFeatherBlend2TransformBuffsAddAttInterpPos),
    FN(nodeFeatherBlend2QueueFeatherBlend2TransformBuffsInterpAttAddPos),
    FN(nodeFeatherBlend2QueueFeatherBlend2TransformBuffsInterpAttInterpPos),
    FN(nodeFeatherBlend2QueueTrajectoryDeltaTransformAddAttAddPos),
    FN(nodeFeatherBlend2QueueTrajectoryDeltaTransformAddAttInterpPos),
    FN(nodeFeatherBlend2QueueTrajectoryDeltaTransformAddAttSlerpPos),
    FN(nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttAddPos),
    FN(nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttInterpPos),
    FN(nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttSlerpPos),
    FN(nodeHeadLookQueueHeadLookTransformBuffs),
    FN(nodeGunAimIKQueueGunAimIKTransformBuffs),
    FN(nodeTwoBoneIKQueueTwoBoneIKTransformBuffs),
    FN(nodeLockFootQueueLockFootTransformBuffs),
    FN(nodeClosestAnimQueueTransforms),
    FN(nodeClosestAnimQueueTrajectoryDeltaTransform),
    FN(nodePhysicsQueueUpdateTrajectory),
    FN(nodePhysicsQueueInitUnitLengthSyncEventTrack),
    FN(nodePhysicsQueueUpdateAnimatedTrajectory),
    FN(nodePhysicsQueueUpdatePhysicalTrajectoryPostPhysics),
    FN(nodePhysicsQueueUpdateTransformsPrePhysics),
    FN(nodePhysicsQueueUpdateTransformsPostPhysics),
    FN(nodePhysicsQueueSampledEventsBuffer),
    FN(nodePhysicsQueueInitEmptyEventTrackDurationSet),
    FN(nodePhysicsQueueGetOutputMask),
    FN(nodePhysicsGrouperQueuePassThrough),
    FN(nodePhysicsGrouperQueuePassThroughFromParent),
    FN(nodePhysicsGrouperQueueUpdateTransforms),
    FN(nodePhysicsGrouperQueueUpdateTrajectory),
    FN(nodePhysicsGrouperQueueGetOutputMask),
    FN(nodePhysicsGrouperQueueUpdateTransformsPrePhysics),
    FN(nodeSingleFrameQueueUpdateTimePos),
    FN(nodePlaySpeedModifierQueueUpdateTime),
    FN(nodePlaySpeedModifierQueueEventTrack),
    FN(nodeMirrorQueueTransformBuff),
    FN(nodeMirrorQueueTrajectoryDeltaTransform),
    FN(nodeMirrorQueueSampledEventsBuffer),
    FN(nodeMirrorQueueSyncEventsBuffer),
    FN(nodeMirrorQueueDurationEventsBuffer),
    FN(nodeMirrorQueueApplySyncOffset),
    FN(stateMachineNodeQueuePassThrough),
    FN(nodeNetworkQueueUpdateCharacterController),
    FN(nodeNetworkQueueUpdatePhysics),
    FN(nodeNetworkQueueUpdateRoot),
    FN(nodeNetworkQueueMergePhysicsRigTransformBuffer),
    FN(nodeTransitQueueUpdateTimePos),
    FN(nodeTransitBlend2QueueSampledEventsBuffers),
    FN(nodeTransitQueueTransformBuffs),
    FN(transitionQueueTrajectoryDeltaAddAttSlerpPos),
    FN(transitionQueueTrajectoryDeltaInterpAttSlerpPos),
    FN(transitionQueueTrajectoryDeltaAddAttAddPos),
    FN(transitionQueueTrajectoryDeltaAddAttInterpPos),
    FN(transitionQueueTrajectoryDeltaInterpAttAddPos),
    FN(transitionQueueTrajectoryDeltaInterpAttInterpPos),
    FN(nodeTransitSynchEventsQueueTransformBuffs),
    FN(nodeTransitSyncEventsQueueUpdateTimePos),
    FN(nodeTransitSyncEventsQueueSyncEventTrack),
    FN(nodeTransitSynchEventsQueueSampledEventsBuffers),
    FN(nodeTransitSynchEventsQueueBlend2DurationEventTrackSets),
};

// A function here serves one node type and one kind of value, so a node type giving two kinds
// takes two numbers: the ray cast operator is 10 for its float and 11 for its vector.
const Entry<ImmediateTaskFn> kImmediate[] = {
    FN(nodeControlParamFloatImmediateUpdateFloat),
    FN(nodeControlParamVector3ImmediateUpdateVector3),
    FN(nodeControlParamVector4ImmediateUpdateVector4),
    FN(nodeControlParamBoolImmediateUpdateBool),
    FN(nodeControlParamIntImmediateUpdateInt),
    FN(nodeOperatorFloatImmediateUpdateFloat),
    FN(nodeOperator2FloatImmediateUpdateFloat),
    FN(nodeOperatorConstImmediateUpdateFloat),
    FN(nodeOperatorNoiseGenImmediateUpdateFloat),
    FN(nodeOperatorRayCastImmediateUpdateFloat),
    FN(nodeOperatorRayCastImmediateUpdateVector),
    FN(nodeOperatorSmoothFloatImmediateUpdateFloat),
    FN(nodeOperatorFloatsToVector3ImmediateUpdateVector3),
    FN(nodeOperatorVector3ToFloatImmediateUpdateFloat),
};

// The order matters here as in kQueuing: a new entry placed after the first would move
// nodeNetworkDeleteInstance from 4 to 5. registerList would not notice, as it compares the numbers
// only with the list itself.
const Entry<DeleteNodeInstanceFn> kDelete[] = {
    FN(nodeDeleteInstanceNULL),
    FN(nodeDeleteInstanceDefaultNoChildren),
    FN(nodeDeleteInstanceDefaultWithChildren),
    FN(nodeNetworkDeleteInstance),
    FN(nodeStateMachineDeleteInstance),
    FN(nodePhysicsDeleteInstance),
    FN(nodeClosestAnimDeleteInstance),
    FN(nodeSwitchDeleteInstance),
    FN(nodeSequenceDeleteInstance),
};

// Some node types have two variants here, such as nodeClosestAnimUpdateConnections and its
// UseVelocity form. They are separate numbers, so the choice between them is made by the number
// and not by a flag passed to the call.
const Entry<UpdateNodeConnectionsFn> kConnections[] = {
    FN(nodeUpdateConnectionsNULL),
    FN(nodeUpdateConnectionsDefaultChildren),
    FN(nodeBlend2UpdateConnections),
    FN(nodeBlend2SyncEventsUpdateConnectionsControlParam0),
    FN(nodeBlend2SyncEventsUpdateConnectionsControlParam0and1),
    FN(nodeBlendNUpdateConnections),
    FN(nodeHeadLookUpdateConnections),
    FN(nodeGunAimIKUpdateConnections),
    FN(nodeTwoBoneIKUpdateConnections),
    FN(nodeStateMachineUpdateConnections),
    FN(nodeLockFootUpdateConnections),
    FN(nodeClosestAnimUpdateConnections),
    FN(nodeClosestAnimUpdateConnectionsUseVelocity),
    FN(nodePhysicsUpdateConnections),
    FN(nodePhysicsGrouperUpdateConnections),
    FN(nodePlaySpeedModifierUpdateConnections),
    FN(nodeTransitUpdateConnections),
    FN(nodeTransitSyncEventsUpdateConnections),
    FN(nodeSingleFrameUpdateConnections),
    FN(nodeSwitchUpdateConnections),
    FN(nodeSequenceUpdateConnections),
};

// These answer the question that passHasQueuingOn hands along the active tree: given the
// direction, the semantic and the node, return a node id, or 0xFFFF for none. An entry that passes
// the question on needs the depth guard of HasQueuingWalk, or connections that loop would recurse
// without end.
const Entry<NodeHasQueuingFunctionForSemanticFn> kHasQueuing[] = {
    FN(PassThroughNodeHasQueuingFunctionForSemantic),
    FN(filterNodeHasQueuingFunctionForSemanticTransformsOnly),
    FN(filterNodeHasQueuingFunctionForTransformsAndDeltaTrajectoryOnly),
    FN(nodeMirrorHasQueuingFunctionForSemantic),
    FN(nodeNetworkHasQueuingFunctionForSemantic),
    FN(nodeStateMachineHasQueuingFunctionForSemantic),
    FN(filterNodeHasQueuingFunctionForSemanticUpdateTimeOnly),
    FN(nodePhysicsHasQueuingFunctionForSemantic),
    FN(nodePhysicsGrouperHasQueuingFunctionForSemantic),
    FN(nodeClosestAnimHasQueuingFunctionForSemantic),
    FN(nodeAnimSyncEventsHasQueuingFunctionForSemantic),
    FN(nodeBlend2HasQueuingFunctionForSemantic),
    FN(nodeBlendNHasQueuingFunctionForSemantic),
    FN(nodeBlend2SyncEventsHasQueuingFunctionForSemantic),
    FN(nodeBlendNSyncEventsHasQueuingFunctionForSemantic),
    FN(nodeTransitSyncEventsHasQueuingFunctionForSemantic),
    FN(nodeTransitHasQueuingFunctionForSemantic),
    FN(nodeSwitchHasQueuingFunctionForSemantic),
    FN(nodeSequenceHasQueuingFunctionForSemantic),
    FN(nodePlaySpeedModifierHasQueuingFunctionForSemantic),
    FN(nodeApplyGlobalTimeHasQueuingFunctionForSemantic),
};

// Numbers have a meaning only within their registry: 2 is nodeControlParamInitInstance in kInit
// and nodeUpdateConnectionsDefaultChildren in kConnections, but is out of range here.
const Entry<GetNodeInstanceStaticMemReqsFn> kMemReqs[] = {
    FN(nodeStateMachineGetInstanceStaticMemReqs),
};

// Laid out in rows of three; the numbers run along each row, so nodeClosestAnimInitInstance is 3
// and nodeTransitInitInstance is 4.
const Entry<InitNodeInstanceFn> kInit[] = {
    FN(nodeStateMachineInitInstance), FN(nodeControlParamInitInstance), FN(nodeClosestAnimInitInstance),
    FN(nodeTransitInitInstance),      FN(nodeSwitchInitInstance),       FN(nodeSequenceInitInstance),
};

#undef FN
#undef LATER

// Takes the array by reference so that N is deduced; a list that had decayed to a pointer would
// not compile rather than give a wrong size.
template <typename Fn, size_t N> constexpr uint32_t count(const Entry<Fn> (&)[N]) { return uint32_t(N); }

// A view of a list without its function type. The lists are arrays of different Entry types and
// cannot share one table, but plain function pointers to their accessors can.
struct ListView {
    uint32_t size;
    // Takes an index from 0, one less than the number used outside, and does no range check of its
    // own.
    const char* (*name)(uint32_t index);
    bool (*placeholder)(uint32_t index);
};

// The list itself is the template argument, so each list gets its own ordinary function whose
// address fits in ListView. This needs arrays with static storage, as the lists here have.
template <const auto& List> const char* nameAt(uint32_t i) { return List[i].name; }
template <const auto& List> bool placeholderAt(uint32_t i) { return List[i].fn == nullptr; }

// Indexed by the value of NodeFnRegistry, so the rows must stand in the order of that enum. A new
// registry needs a row here, a case in isNodeLibraryFnPlaceholder, a member in the placeholders
// and a registerList call.
const ListView kLists[] = {
    {count(kQueuing), nameAt<kQueuing>, placeholderAt<kQueuing>},
    {count(kImmediate), nameAt<kImmediate>, placeholderAt<kImmediate>},
    {count(kDelete), nameAt<kDelete>, placeholderAt<kDelete>},
    {count(kConnections), nameAt<kConnections>, placeholderAt<kConnections>},
    {count(kHasQueuing), nameAt<kHasQueuing>, placeholderAt<kHasQueuing>},
    {count(kMemReqs), nameAt<kMemReqs>, placeholderAt<kMemReqs>},
    {count(kInit), nameAt<kInit>, placeholderAt<kInit>},
};

// Registers a list; every number must come out as its place in the list.
template <typename Fn, size_t N> bool registerList(const Entry<Fn> (&list)[N], uint32_t (*reg)(Fn), Fn placeholder)
{
    // A null slot is registered as the placeholder, so it still uses up its number and the entries
    // after it keep theirs. The check against i + 1 means the registry has to be empty at the
    // start: if a host had already registered one function, the first entry would come out as 2
    // and the registration would stop there. Entries registered before a mismatch stay registered.
    for (size_t i = 0; i < N; ++i)
        if (reg(list[i].fn ? list[i].fn : placeholder) != i + 1)
            return false;
    return true;
}

} // namespace

// The highest valid number of the registry's list, as numbers start at 1. It is the size of the
// list in this file and not a count of what has been registered.
uint32_t getNumNodeLibraryFns(NodeFnRegistry registry)
{
    const uint32_t r = uint32_t(registry);
    // Count itself and values above it give 0, so a loop from 1 to the result simply does nothing.
    return r < uint32_t(NodeFnRegistry::Count) ? kLists[r].size : 0;
}

const char* getNodeLibraryFnName(NodeFnRegistry registry, uint32_t id)
{
    const uint32_t r = uint32_t(registry);
    // The test for 0 has to come before the subtraction below, where 0 - 1 would wrap round to
    // 0xFFFFFFFF. The upper bound is inclusive: with 9 delete functions, 9 is valid and 10 gives
    // null.
    if (r >= uint32_t(NodeFnRegistry::Count) || id == 0 || id > kLists[r].size)
        return nullptr;
    // From number to index: 4 in kDelete reads index 3 and gives "KX::nodeNetworkDeleteInstance".
    return kLists[r].name(id - 1);
}

// Hands out the placeholder pointers, which otherwise have no name outside this file.
NodeLibraryPlaceholders getNodeLibraryPlaceholders()
{
    // Filled by position, in the same order as kLists. The seven signatures all differ, so two
    // swapped entries would not compile.
    return {placeholderQueuing,    placeholderImmediate, placeholderDelete, placeholderConnections,
            placeholderHasQueuing, placeholderMemReqs,   placeholderInit};
}

// Tells whether a number stands for a function not yet built. It asks the Manager for what is
// registered now, so the answer is meaningful only after registration.
bool isNodeLibraryFnPlaceholder(NodeFnRegistry registry, uint32_t id)
{
    const uint32_t r = uint32_t(registry);
    // The range is that of the list in this file: a number beyond it, such as one a host added
    // after the library's own, is not a placeholder.
    if (r >= uint32_t(NodeFnRegistry::Count) || id == 0 || id > kLists[r].size)
        return false;
    // Only a slot that really holds the placeholder counts: a host that
    // registered its own functions has no placeholders.
    switch (registry) {
    // The Manager takes the number as it is, from 1, so nothing is subtracted here as it is for
    // the names.
    case NodeFnRegistry::TaskQueuing: return Manager::getTaskQueuingFn(id) == placeholderQueuing;
    case NodeFnRegistry::Immediate: return Manager::getImmediateTask(id) == placeholderImmediate;
    case NodeFnRegistry::DeleteInstance: return Manager::getDeleteNodeInstanceFn(id) == placeholderDelete;
    case NodeFnRegistry::UpdateConnections: return Manager::getUpdateNodeConnectionsFn(id) == placeholderConnections;
    case NodeFnRegistry::HasQueuing: return Manager::getHasQueuingFunctionForSemanticFn(id) == placeholderHasQueuing;
    case NodeFnRegistry::StaticMemReqs: return Manager::getGetNodeInstanceStaticMemReqsFn(id) == placeholderMemReqs;
    case NodeFnRegistry::InitInstance: return Manager::getInitNodeInstanceFn(id) == placeholderInit;
    default: return false;
    }
}

// Queuing functions whose graphs an update may keep for the next ones: each
// binds every parameter through the queuing helpers, chooses its tasks by
// the active connections and the definition alone and changes nothing else.
// (The optimised two-way blend is not one: it picks its child by the
// control value of the frame. The pass-throughs', the state machine's among
// them, source and lifespan follow from the asking task and the post-update
// access list, whose changes drop a kept graph; a machine's state changes
// change its connections.)
const TaskQueuingFn kReusable[] = {
    nodeAnimSyncEventsQueueTimePos,
    nodeAnimSyncEventsQueueSampleTransformsFromAnimSource,
    nodeAnimSyncEventsQueueTrajectoryDeltaTransform,
    nodeAnimSyncEventsQueueSyncEventTrack,
    nodeAnimSyncEventsQueueSampledEventsBuffer,
    nodeAnimSyncEventsQueueDurationEventsTrackSet,
    nodeBlend2QueueBlend2TransformBuffsAddAttAddPos,
    nodeBlend2QueueBlend2TransformBuffsAddAttInterpPos,
    nodeBlend2QueueBlend2TransformBuffsInterpAttAddPos,
    nodeBlend2QueueBlend2TransformBuffsInterpAttInterpPos,
    nodeBlend2QueueSampledEventsBuffers,
    nodeBlend2QueueTrajectoryDeltaTransformAddAttAddPos,
    nodeBlend2QueueTrajectoryDeltaTransformAddAttInterpPos,
    nodeBlend2QueueTrajectoryDeltaTransformAddAttSlerpPos,
    nodeBlend2QueueTrajectoryDeltaTransformInterpAttAddPos,
    nodeBlend2QueueTrajectoryDeltaTransformInterpAttInterpPos,
    nodeBlend2QueueTrajectoryDeltaTransformInterpAttSlerpPos,
    nodeBlendNQueueBlend2TransformBuffsInterpAttInterpPos,
    nodeBlendNQueueSampledEventsBuffers,
    nodeBlendNQueueTrajectoryDeltaTransformInterpAttInterpPos,
    nodeBlendNQueueTrajectoryDeltaTransformInterpAttSlerpPos,
    queuePassThroughChild0,
    queuePassThroughChild1,
    stateMachineNodeQueuePassThrough,
    nodeFeatherBlend2QueueFeatherBlend2TransformBuffsAddAttAddPos,
    nodeFeatherBlend2QueueFeatherBlend2TransformBuffsAddAttInterpPos,
    nodeFeatherBlend2QueueFeatherBlend2TransformBuffsInterpAttAddPos,
    nodeFeatherBlend2QueueFeatherBlend2TransformBuffsInterpAttInterpPos,
    nodeFeatherBlend2QueueTrajectoryDeltaTransformAddAttAddPos,
    nodeFeatherBlend2QueueTrajectoryDeltaTransformAddAttInterpPos,
    nodeFeatherBlend2QueueTrajectoryDeltaTransformAddAttSlerpPos,
    nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttAddPos,
    nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttInterpPos,
    nodeFeatherBlend2QueueTrajectoryDeltaTransformInterpAttSlerpPos,
};

// Marks the reusable queuing functions, then registers the seven lists in turn. The first list
// that fails ends the chain: the later ones are not tried and the earlier ones stay registered, so
// false means a partly filled set of registries and not an untouched one.
bool registerQueuingFnsAndImmediateTasks()
{
    // Marks go by function pointer and not by number, so they can be set before the functions are
    // registered.
    for (TaskQueuingFn fn : kReusable)
        markQueuingFnReusable(fn);
    // Fn is deduced from the list, the register call and the placeholder together, so a list
    // paired with another registry's call or placeholder does not compile.
    return registerList(kQueuing, Manager::registerTaskQueuingFn, &placeholderQueuing) &&
           registerList(kImmediate, Manager::registerImmediateTask, &placeholderImmediate) &&
           registerList(kDelete, Manager::registerDeleteNodeInstanceFn, &placeholderDelete) &&
           registerList(kConnections, Manager::registerUpdateNodeConnectionsFn, &placeholderConnections) &&
           registerList(kHasQueuing, Manager::registerHasQueuingFunctionForSemanticFn, &placeholderHasQueuing) &&
           registerList(kMemReqs, Manager::registerGetNodeInstanceStaticMemReqsFn, &placeholderMemReqs) &&
           registerList(kInit, Manager::registerInitNodeInstanceFn, &placeholderInit);
}

// Sets up everything a definition's stored numbers and types refer to. It stops at the first step
// that fails and undoes nothing, so a caller must treat false as a library that cannot be used.
bool registerNodeLibrary()
{
    // Evaluated from left to right: the function lists come first, and the state machine's init
    // data type and the attribute types are registered only if the lists came out with the right
    // numbers.
    if (!registerQueuingFnsAndImmediateTasks() || !StateMachineInitData::registerType() || !registerAttribDatas())
        return false;
    if (!registerTransitConditionTypes())
        return false;
    // The format-specific functions have no entry in kQueuing and so no stored number of their
    // own; they are handed over as pairs instead. In each pair the function that samples
    // transforms comes first and the one for the trajectory delta second.
    const ClipFormatQueuingFns znc{nodeAnimSyncEventsQueueSampleTransformsFromAnimSourceZNC,
                                   nodeAnimSyncEventsQueueTrajectoryDeltaTransformZNC};
    const ClipFormatQueuingFns znb{nodeAnimSyncEventsQueueSampleTransformsFromAnimSourceZNB,
                                   nodeAnimSyncEventsQueueTrajectoryDeltaTransformZNB};
    const ClipFormatQueuingFns zna{nodeAnimSyncEventsQueueSampleTransformsFromAnimSourceZNA,
                                   nodeAnimSyncEventsQueueTrajectoryDeltaTransformZNA};
    // The three arguments have the same type, so the compiler would not catch a changed order: it
    // has to stay ZNC, ZNB, ZNA as passed here.
    if (!registerClipFormats(znc, znb, zna))
        return false;
    // Installed last, so this function sets the check only once every registration above has
    // succeeded; after an early return the check is left as it was.
    NetworkDef::setDefinitionCheck(checkNodeDefinitions);
    return true;
}

} // namespace KX
