/*
 * Builds the table that ties the runtime's fixed task ids to names, groups and functions, and
 * hands it to a dispatcher through a registration callback. Functions gather in one shared array:
 * setCoreTaskFn may fill slots first, then registerQVCoreTasks fills those still empty from its
 * own list and from the clip and blend list, and registers the named ids. The same call registers
 * the tasks that create references to inputs and works out which of them serves which attribute
 * semantic. Call it before getCreateReferenceToInputTaskID, whose answers come from the map it
 * writes.
 */
#include "kxCoreTaskIDs.h"

#include "kxClipTasks.h"
#include "kxCommonTasks.h"
#include "kxDurationEventTasks.h"
#include "kxEventTasks.h"
#include "kxIKTasks.h"
#include "kxNetworkTasks.h"
#include "kxPhysicsTasks.h"
#include "kxReferenceTasks.h"
#include "kxTimeTasks.h"
#include "kxTransitionTasks.h"

namespace KX {

// Indexed by attribute semantic; holds the id of the task that creates a reference to an input of
// that semantic. Being static it starts out as zeros, and zero is itself a real task id, so an
// entry means something only after registerQVCoreTasks has run.
uint32_t CoreTaskIDs::sm_taskIDsCreateReferenceToInput[CoreTaskIDs::kNumSemantics];

namespace {

// One row of the table below. The row's position is the task id, so a row cannot be inserted,
// removed or moved without renumbering those after it. The nameless row at 48, for example, is
// what keeps TaskScaleUpdateSyncEventTrack at 49, the id under which registerQVCoreTasks installs
// its function.
struct CoreTask {
    // Null marks an id that is not in use: setCoreTaskFn refuses it and registration skips it.
    const char* name;
    // Passed through to the registration callback unchanged. DispatcherBasic::registerTask takes
    // this argument but does not use it, so there the number has no effect on how a task is stored
    // or run.
    uint32_t group;
};

// By id; unused ids have no name.
const CoreTask kCoreTasks[CoreTaskIDs::kNumCoreTasks] = {
    {"TaskAnimSyncEventsUpdateTimePos", 0},
    {"TaskAnimSyncEventsUpdateSyncEventPos", 0},
    {"TaskSampleTransformsFromAnimSourceZND", 1},
    {"TaskSampleTransformsFromAnimSourceZNA", 2},
    {"TaskSampleTransformsFromAnimSourceZNB", 3},
    {"TaskSampleTransformsFromAnimSourceZNC", 4},
    {"TaskUpdateDeltaTrajectoryFromTrajectorySourceZND", 1},
    {"TaskUpdateDeltaTrajectoryFromTrajectorySourceZNA", 2},
    {"TaskUpdateDeltaTrajectoryFromTrajectorySourceZNB", 3},
    {"TaskUpdateDeltaTrajectoryFromTrajectorySourceZNC", 4},
    {"TaskInitSyncEventTrackFromDiscreteEventTrack", 0},
    {"TaskInitUnitLengthSyncEventTrack", 0},
    {"TaskSampleEventsFromSourceTracks", 0},
    {"TaskSampleEventsFromSourceTracksIncDurationEvents", 5},
    {"TaskInitEventTrackDurationSetFromSource", 5},
    {"TaskInitEmptyEventTrackDurationSet", 5},
    {"TaskBlend2TransformBuffsAddAttAddPos", 6},
    {"TaskBlend2TransformBuffsAddAttInterpPos", 6},
    {"TaskBlend2TransformBuffsInterpAttAddPos", 6},
    {"TaskBlend2TransformBuffsInterpAttInterpPos", 6},
    {"TaskBlend2OptPassThroughTransformBuffs", 6},
    {"TaskFeatherBlend2TransformBuffsAddAttAddPos", 6},
    {"TaskFeatherBlend2TransformBuffsAddAttInterpPos", 6},
    {"TaskFeatherBlend2TransformBuffsInterpAttAddPos", 6},
    {"TaskFeatherBlend2TransformBuffsInterpAttInterpPos", 6},
    {"TaskHeadLookTransforms", 7},
    {"TaskGunAimTransforms", 8},
    {"TaskTwoBoneIKTransforms", 9},
    {"TaskLockFootTransforms", 10},
    {"TaskCombine2SampledEventsBuffers", 0},
    {"TaskCombine2SampledEventsBuffersAndSampleDurationEvents", 5},
    {"TaskBlend2DurationEventTrackSets", 5},
    {"TaskBlend2TrajectoryDeltaTransformsAddAttAddPos", 11},
    {"TaskBlend2TrajectoryDeltaTransformsAddAttInterpPos", 11},
    {"TaskBlend2TrajectoryDeltaTransformsAddAttSlerpPos", 11},
    {"TaskBlend2TrajectoryDeltaTransformsInterpAttAddPos", 11},
    {"TaskBlend2TrajectoryDeltaTransformsInterpAttInterpPos", 11},
    {"TaskBlend2TrajectoryDeltaTransformsInterpAttSlerpPos", 11},
    {"TaskFeatherBlend2TrajectoryDeltaTransformsAddAttAddPos", 11},
    {"TaskFeatherBlend2TrajectoryDeltaTransformsAddAttInterpPos", 11},
    {"TaskFeatherBlend2TrajectoryDeltaTransformsAddAttSlerpPos", 11},
    {"TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttAddPos", 11},
    {"TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttInterpPos", 11},
    {"TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttSlerpPos", 11},
    {"TaskBlend2SyncEventsUpdateTimeViaTimePos", 0},
    {"TaskBlend2SyncEventsUpdateTimeViaSyncEventPos", 0},
    {"TaskBlend2SyncEventTracks", 0},
    {"TaskScaleUpdateTime", 0},
    {nullptr, 0},
    {"TaskScaleUpdateSyncEventTrack", 0},
    {"TaskSetUpdateTimeViaControlParam", 0},
    {"TaskFilterTransforms", 0},
    {"TaskFilterTrajectoryDelta", 0},
    {"TaskApplyBindPoseTransforms", 0},
    {"TaskApplyGlobalTimeUpdateTimePos", 0},
    {"TaskGetBindPoseTransforms", 0},
    {"TaskMirrorTransforms", 0},
    {"TaskMirrorTrajectoryDelta", 0},
    {"TaskMirrorSampledEvents", 0},
    {"TaskMirrorSampledAndSampleDurationEvents", 5},
    {"TaskMirrorSyncEvents", 0},
    {"TaskMirrorSyncEventsAndOffset", 0},
    {"TaskMirrorDurationEvents", 5},
    {"TaskMirrorApplySyncOffsetViaSyncEventPos", 0},
    {"TaskMirrorApplySyncOffsetViaTimePos", 0},
    {"TaskClosestAnimTransforms", 6},
    {"TaskClosestAnimTrajectoryDelta", 6},
    {nullptr, 0},
    {nullptr, 0},
    {"TaskPhysicsUpdateAnimatedTrajectory", 14},
    {"TaskPhysicsUpdatePhysicalTrajectoryPostPhysics", 14},
    {"TaskPhysicsUpdateTransformsPrePhysics", 14},
    {"TaskPhysicsUpdateTransformsPostPhysics", 14},
    {"TaskPhysicsSampledEventsBuffer", 14},
    {"TaskPhysicsGetOutputMask", 14},
    {"TaskPhysicsGrouperUpdateTransforms", 15},
    {"TaskPhysicsGrouperUpdateTransformsPrePhysics", 15},
    {"TaskPhysicsGrouperUpdateTrajectory", 15},
    {"TaskPhysicsGrouperGetOutputMaskBase", 15},
    {"TaskPhysicsGrouperGetOutputMaskOverride", 15},
    {"TaskNetworkUpdateCharacterController", 0},
    {"TaskNetworkUpdatePhysics", 0},
    {"TaskNetworkUpdateRoot", 0},
    {"TaskNetworkMergePhysicsRigTransformBuffers", 0},
    {"TaskNetworkDummyTask", 0},
    {"TaskEmptyTask", 0},
    {"TaskTransitUpdateTimePos", 0},
    {"TaskTransitDeadBlendUpdateTimePos", 0},
    {"TaskTransitSyncEventsUpdateTimeViaSyncEventPos", 12},
    {"TaskTransitSyncEventsUpdateTimeViaTimePos", 12},
    {"TaskTransitSyncEventsBlendSyncEventTracks", 12},
    {"TaskTransitSyncEventsPassThroughSyncEventTrack", 12},
    {"TaskDeadBlendTransformBuffs", 12},
    {"TaskDeadBlendTrajectory", 12},
    {"TaskFeatherBlendToPhysicsTransformBuffs", 12},
};

// The function chosen so far for each core id, null while nobody has supplied one. It is shared by
// the whole process and keeps its contents between registrations, so a function installed once is
// still there when registerQVCoreTasks runs again.
Dispatcher::TaskFn gCoreTaskFns[CoreTaskIDs::kNumCoreTasks];

// A task that creates a reference to an input, with its function fixed in the row. These ids lie
// outside the core table, so setCoreTaskFn cannot replace them and the row is the place to change
// one.
struct ReferenceTask {
    uint32_t id;
    const char* name;
    Dispatcher::TaskFn fn;
    uint32_t group;
    // Semantics pointed at this task once it is registered.
    uint32_t sharedBy[4];
    // How many entries of sharedBy count. The rest are zero, which is also a valid semantic index,
    // so the loop must stop here or it would redirect semantic 0 to this row's task.
    uint32_t numShared;
};

// In registration order; the sharing happens as each row is registered.
const ReferenceTask kReferenceTasks[] = {
    {95,
     "TaskCreateReferenceToInputAttribTypeUpdatePlaybackPos",
     TaskCreateReferenceToInputAttribTypeUpdatePlaybackPos,
     13,
     {},
     0},
    {96,
     "TaskCreateReferenceToInputAttribTypeUpdateSyncEventPlaybackPos",
     TaskCreateReferenceToInputAttribTypeUpdateSyncEventPlaybackPos,
     13,
     {},
     0},
    {97,
     "TaskCreateReferenceToInputAttribTypePlaybackPos",
     TaskCreateReferenceToInputAttribTypePlaybackPos,
     13,
     {3, 4},
     2},
    {100, "TaskCreateReferenceToInputAttribTypeBool", TaskCreateReferenceToInputAttribTypeBool, 13, {}, 0},
    {101,
     "TaskCreateReferenceToInputAttribTypeTransformBuffer",
     TaskCreateReferenceToInputAttribTypeTransformBuffer,
     13,
     {},
     0},
    {102,
     "TaskCreateReferenceToInputAttribTypeTrajectoryDeltaTransform",
     TaskCreateReferenceToInputAttribTypeTrajectoryDeltaTransform,
     13,
     {},
     0},
    {103, "TaskCreateReferenceToInputAttribTypeTransform", TaskCreateReferenceToInputAttribTypeTransform, 13, {}, 0},
    {106,
     "TaskCreateReferenceToInputAttribTypeSyncEventTrack",
     TaskCreateReferenceToInputAttribTypeSyncEventTrack,
     13,
     {},
     0},
    {107,
     "TaskCreateReferenceToInputAttribTypeSampledEvents",
     TaskCreateReferenceToInputAttribTypeSampledEvents,
     13,
     {},
     0},
    // 14 and 15 share the boolean task (registered at 100).
    {108,
     "TaskCreateReferenceToInputAttribTypeDurationEventTrackSet",
     TaskCreateReferenceToInputAttribTypeDurationEventTrackSet,
     5,
     {},
     0},
    {122, "TaskCreateReferenceToInputAttribTypeUInt", TaskCreateReferenceToInputAttribTypeUInt, 13, {}, 0},
    {123, "TaskCreateReferenceToInputAttribTypeFloat", TaskCreateReferenceToInputAttribTypeFloat, 13, {}, 0},
    {126, "TaskCreateReferenceToInputAttribTypeVector3", TaskCreateReferenceToInputAttribTypeVector3, 13, {}, 0},
    {127, "TaskCreateReferenceToInputAttribTypeVector4", TaskCreateReferenceToInputAttribTypeVector4, 13, {}, 0},
    {130,
     "TaskCreateReferenceToInputAttribTypeFloatArray",
     TaskCreateReferenceToInputAttribTypeFloatArray,
     13,
     {36},
     1},
    {132, "TaskCreateReferenceToInputAttribTypeUIntArray", TaskCreateReferenceToInputAttribTypeUIntArray, 13, {}, 0},
    {146, "TaskCreateReferenceToInputAttribTypeBoolArray", TaskCreateReferenceToInputAttribTypeBoolArray, 13, {}, 0},
};

} // namespace

// Installs a caller's function for a core id, ahead of the built-in one. It only fills the slot
// and tells no dispatcher, so the choice takes effect at the next registerQVCoreTasks. Passing
// null empties the slot, and that next registration then puts the default back if there is one.
bool CoreTaskIDs::setCoreTaskFn(uint32_t taskId, Dispatcher::TaskFn fn)
{
    // The range test has to come first, as it guards the table read after it. Id 48 is in range
    // but has no name, so it is refused just as an id past the end is.
    if (taskId >= kNumCoreTasks || !kCoreTasks[taskId].name)
        return false;
    gCoreTaskFns[taskId] = fn;
    return true;
}

// Returns null both for an id past the table and for an unused one inside it, so callers must be
// ready for null before they print the name.
const char* CoreTaskIDs::getCoreTaskName(uint32_t taskId)
{
    return taskId < kNumCoreTasks ? kCoreTasks[taskId].name : nullptr;
}

// Zero comes back for an id out of range and for an unused one, but many real tasks, such as id 0,
// are in group 0 too. To find out whether an id exists, test its name instead.
uint32_t CoreTaskIDs::getCoreTaskGroup(uint32_t taskId)
{
    return taskId < kNumCoreTasks ? kCoreTasks[taskId].group : 0;
}

// Works in a fixed order: fill empty function slots, register the core tasks, set a default id for
// each semantic, then register the reference tasks while redirecting the semantics that share one.
// A refused registration does not stop the run; the remaining tasks are still offered and the
// result is false at the end. It can be called again, for instance with another dispatcher's
// callback, and keeps the functions already in the slots.
bool CoreTaskIDs::registerQVCoreTasks(RegisterTaskFn registerFn)
{
    // Stays true only if the callback accepts each task offered to it.
    bool ok = true;
    // The tasks this runtime builds itself, unless a caller installed others.
    const struct {
        // Used directly as an index into gCoreTaskFns, so it must be below kNumCoreTasks, and it
        // must match the row of kCoreTasks that carries the function's name.
        uint32_t id;
        // The KX:: prefix in the rows matters: inside this member function the bare name, as in
        // TaskEmptyTask, finds the class's id constant, while the qualified name finds the
        // function.
        Dispatcher::TaskFn fn;
    } builtIn[] = {{51, KX::TaskFilterTransforms},
                   {52, KX::TaskFilterTrajectoryDelta},
                   {TaskApplyBindPoseTransforms, KX::TaskApplyBindPoseTransforms},
                   {TaskGetBindPoseTransforms, KX::TaskGetBindPoseTransforms},
                   {56, KX::TaskMirrorTransforms},
                   {57, KX::TaskMirrorTrajectoryDelta},
                   {TaskNetworkUpdateCharacterController, KX::TaskNetworkUpdateCharacterController},
                   {TaskNetworkUpdatePhysics, KX::TaskNetworkUpdatePhysics},
                   {TaskNetworkUpdateRoot, KX::TaskNetworkUpdateRoot},
                   {TaskNetworkMergePhysicsRigTransformBuffers, KX::TaskNetworkMergePhysicsRigTransformBuffers},
                   {TaskNetworkDummyTask, KX::TaskNetworkDummyTask},
                   {TaskEmptyTask, KX::TaskEmptyTask},
                   // Time, playback and event tasks.
                   {0, KX::TaskAnimSyncEventsUpdateTimePos},
                   {1, KX::TaskAnimSyncEventsUpdateSyncEventPos},
                   {10, KX::TaskInitSyncEventTrackFromDiscreteEventTrack},
                   {11, KX::TaskInitUnitLengthSyncEventTrack},
                   {12, KX::TaskSampleEventsFromSourceTracks},
                   {13, KX::TaskSampleEventsFromSourceTracksIncDurationEvents},
                   {14, KX::TaskInitEventTrackDurationSetFromSource},
                   {15, KX::TaskInitEmptyEventTrackDurationSet},
                   {29, KX::TaskCombine2SampledEventsBuffers},
                   {30, KX::TaskCombine2SampledEventsBuffersAndSampleDurationEvents},
                   {31, KX::TaskBlend2DurationEventTrackSets},
                   {44, KX::TaskBlend2SyncEventsUpdateTimeViaTimePos},
                   {45, KX::TaskBlend2SyncEventsUpdateTimeViaSyncEventPos},
                   {46, KX::TaskBlend2SyncEventTracks},
                   {47, KX::TaskScaleUpdateTime},
                   {49, KX::TaskScaleUpdateSyncEventTrack},
                   {50, KX::TaskSetUpdateTimeViaControlParam},
                   {54, KX::TaskApplyGlobalTimeUpdateTimePos},
                   {58, KX::TaskMirrorSampledEvents},
                   {59, KX::TaskMirrorSampledAndSampleDurationEvents},
                   {60, KX::TaskMirrorSyncEvents},
                   {61, KX::TaskMirrorSyncEventsAndOffset},
                   {62, KX::TaskMirrorDurationEvents},
                   {63, KX::TaskMirrorApplySyncOffsetViaSyncEventPos},
                   {64, KX::TaskMirrorApplySyncOffsetViaTimePos},
                   // Inverse kinematics.
                   {25, KX::TaskHeadLookTransforms},
                   {26, KX::TaskGunAimTransforms},
                   {27, KX::TaskTwoBoneIKTransforms},
                   {28, KX::TaskLockFootTransforms},
                   // Physics node and grouper.
                   {69, KX::TaskPhysicsUpdateAnimatedTrajectory},
                   {70, KX::TaskPhysicsUpdatePhysicalTrajectoryPostPhysics},
                   {71, KX::TaskPhysicsUpdateTransformsPrePhysics},
                   {72, KX::TaskPhysicsUpdateTransformsPostPhysics},
                   {73, KX::TaskPhysicsSampledEventsBuffer},
                   {74, KX::TaskPhysicsGetOutputMask},
                   {75, KX::TaskPhysicsGrouperUpdateTransforms},
                   {76, KX::TaskPhysicsGrouperUpdateTransformsPrePhysics},
                   {77, KX::TaskPhysicsGrouperUpdateTrajectory},
                   {78, KX::TaskPhysicsGrouperGetOutputMaskBase},
                   {79, KX::TaskPhysicsGrouperGetOutputMaskOverride},
                   {86, KX::TaskTransitUpdateTimePos},
                   {87, KX::TaskTransitDeadBlendUpdateTimePos},
                   {88, KX::TaskTransitSyncEventsUpdateTimeViaSyncEventPos},
                   {89, KX::TaskTransitSyncEventsUpdateTimeViaTimePos},
                   {90, KX::TaskTransitSyncEventsBlendSyncEventTracks},
                   {91, KX::TaskTransitSyncEventsPassThroughSyncEventTrack},
                   {92, KX::TaskDeadBlendTransformBuffs},
                   {93, KX::TaskDeadBlendTrajectory},
                   {94, KX::TaskFeatherBlendToPhysicsTransformBuffs}};
    // Only empty slots are written, so a function installed through setCoreTaskFn before this call
    // wins over the default. Without the test each registration would undo the caller's choices.
    for (const auto& b : builtIn)
        if (!gCoreTaskFns[b.id])
            gCoreTaskFns[b.id] = b.fn;
    // The clip and blend tasks come from a list kept with their code, which returns its length and
    // sets this pointer. It is applied second, so if both lists named the same id, the entry from
    // builtIn would stay.
    const CoreTaskEntry* clipTasks = nullptr;
    for (uint32_t i = 0, n = getClipAndBlendCoreTasks(&clipTasks); i < n; ++i)
        if (!gCoreTaskFns[clipTasks[i].id])
            gCoreTaskFns[clipTasks[i].id] = clipTasks[i].fn;
    // Runs after both lists have been merged, since the callback receives whatever the slot holds
    // at this moment. A named id that still has no function is registered with null;
    // DispatcherBasic accepts that, and a queue that later reaches such a task records a failure
    // and stops. Nameless ids such as 48, 67 and 68 are not offered at all.
    for (uint32_t id = 0; id < kNumCoreTasks; ++id)
        if (kCoreTasks[id].name)
            ok &= registerFn(gCoreTaskFns[id], kCoreTasks[id].name, id, kCoreTasks[id].group);
    // The default is one task id per semantic, in step with the semantic's number. This must
    // finish before the loop below, whose redirections would otherwise be overwritten. A semantic
    // with neither a row nor a redirection keeps its computed id even though no task is registered
    // under it here.
    for (uint32_t s = 0; s < kNumSemantics; ++s)
        sm_taskIDsCreateReferenceToInput[s] = kFirstReferenceTaskID + s;
    for (const ReferenceTask& r : kReferenceTasks) {
        // The call stands on the right of the assignment, so it is made even when ok is already
        // false.
        ok &= registerFn(r.fn, r.name, r.id, r.group);
        // Points further semantics at the task just registered. The row for 97, for example, lists
        // 3 and 4, so both now answer 97 in place of the default each was given above.
        for (uint32_t k = 0; k < r.numShared; ++k)
            sm_taskIDsCreateReferenceToInput[r.sharedBy[k]] = r.id;
        // These redirections lead to a task from an earlier row, which sharedBy cannot express
        // because it always points at its own row's id. Looping and backwards play are both
        // booleans, so they use task 100, already registered by the time 108 is reached.
        if (r.id == 108) {
            sm_taskIDsCreateReferenceToInput[ATTRIB_SEMANTIC_LOOP] = 100;
            sm_taskIDsCreateReferenceToInput[ATTRIB_SEMANTIC_PLAY_BACKWARDS] = 100;
        } else if (r.id == 123) {
            // The unsigned control parameter goes to the task registered just before this one, and
            // the boolean one to task 100 again. If ids 100 or 122 are renumbered, these literals
            // must change with the table.
            sm_taskIDsCreateReferenceToInput[ATTRIB_SEMANTIC_CP_UINT] = 122;
            sm_taskIDsCreateReferenceToInput[ATTRIB_SEMANTIC_CP_BOOL] = 100;
        }
    }
    return ok;
}

// An unknown semantic gives kInvalidTaskID. A known one gives the id last written to the map,
// which may be shared: ATTRIB_SEMANTIC_LOOP and ATTRIB_SEMANTIC_CP_BOOL both answer 100.
uint32_t CoreTaskIDs::getCreateReferenceToInputTaskID(uint32_t semantic)
{
    return semantic < kNumSemantics ? sm_taskIDsCreateReferenceToInput[semantic] : kInvalidTaskID;
}

} // namespace KX
