// The core task table: the id of every task the runtime's node functions
// queue, and the registration that files each task's function and name in
// a dispatcher's table. The ids are fixed: stored networks and node
// functions rely on them.
#pragma once

#include "kxDispatcher.h"

#include <cstdint>

namespace KX {

class CoreTaskIDs {
public:
    using RegisterTaskFn = bool (*)(Dispatcher::TaskFn fn, const char* name, uint32_t taskId, uint32_t group);

    static constexpr uint32_t kNumCoreTasks = 95;         // ids 0 to 94 (48, 67 and 68 unused)
    static constexpr uint32_t kFirstReferenceTaskID = 95; // + semantic, before sharing
    static constexpr uint32_t kNumSemantics = 65;

    enum : uint32_t {
        TaskAnimSyncEventsUpdateTimePos = 0,
        TaskAnimSyncEventsUpdateSyncEventPos = 1,
        TaskSampleTransformsFromAnimSourceZND = 2,
        TaskSampleTransformsFromAnimSourceZNA = 3,
        TaskSampleTransformsFromAnimSourceZNB = 4,
        TaskSampleTransformsFromAnimSourceZNC = 5,
        TaskUpdateDeltaTrajectoryFromTrajectorySourceZND = 6,
        TaskUpdateDeltaTrajectoryFromTrajectorySourceZNA = 7,
        TaskUpdateDeltaTrajectoryFromTrajectorySourceZNB = 8,
        TaskUpdateDeltaTrajectoryFromTrajectorySourceZNC = 9,
        TaskBlend2TransformBuffsAddAttAddPos = 16,
        TaskBlend2TransformBuffsInterpAttInterpPos = 19,
        TaskApplyBindPoseTransforms = 53,
        TaskGetBindPoseTransforms = 55,
        TaskNetworkUpdateCharacterController = 80,
        TaskNetworkUpdatePhysics = 81,
        TaskNetworkUpdateRoot = 82,
        TaskNetworkMergePhysicsRigTransformBuffers = 83,
        TaskNetworkDummyTask = 84,
        TaskEmptyTask = 85,
    };

    // A task function for a core id, installed before registerQVCoreTasks
    // runs (the tasks of this runtime's other parts install theirs; an id
    // without one is registered by name only, and a dispatcher refuses to
    // run it). False for an id outside the core range.
    [[nodiscard]] static bool setCoreTaskFn(uint32_t taskId, Dispatcher::TaskFn fn);

    // Calls registerFn for every core task (function, name, id, group), then
    // for the reference tasks, and fixes the per-semantic reference ids.
    // Writing the same entries again for every character is harmless.
    [[nodiscard]] static bool registerQVCoreTasks(RegisterTaskFn registerFn);
    // The reference task for the semantic; kInvalidTaskID past semantic 64.
    static uint32_t getCreateReferenceToInputTaskID(uint32_t semantic);
    static constexpr uint32_t kInvalidTaskID = 0xFFFFFFFF;

    // The name of a core task id (0 to 94); null for unused ids.
    static const char* getCoreTaskName(uint32_t taskId);
    static uint32_t getCoreTaskGroup(uint32_t taskId);

private:
    static uint32_t sm_taskIDsCreateReferenceToInput[kNumSemantics];
};

} // namespace KX
