// The tasks of nodes that play clips of each format: a full pose sampled into a
// new transform buffer, and the trajectory's change over one update (through
// the clip's ends when playback wrapped). Each returns 1 once its output is
// filed, 0 (nothing filed) when a parameter is missing or of the wrong type,
// the clip is not located as the task's format, or the allocator is empty.
#pragma once

#include "kxDispatcher.h"

namespace KX {

// Parameters: 0 sample position (playback position, current time; or a
// float), 1 source animation, 2 rig, 3 rig-to-animation map, 4 output pose
// (one channel per rig channel of the map).
uint32_t TaskSampleTransformsFromAnimSourceZNB(Dispatcher::TaskParameters* params);
uint32_t TaskSampleTransformsFromAnimSourceZNC(Dispatcher::TaskParameters* params);

// Parameters: 0 sample position (as above), 1 source animation, 2
// rig-to-animation map, 3 output pose (one channel per rig channel of the
// map). These formats take no rig: their rotations are stored local.
uint32_t TaskSampleTransformsFromAnimSourceZND(Dispatcher::TaskParameters* params);
uint32_t TaskSampleTransformsFromAnimSourceZNA(Dispatcher::TaskParameters* params);

// Parameters: 0 output delta, 1 trajectory source, 2 its transforms at the
// clip's start and end, 3 playing backwards, 4 playback position (current
// and previous time, set absolutely), 5 looped on this update. Without a
// source the delta is the identity, filtered out; absent booleans are false.
uint32_t TaskUpdateDeltaTrajectoryFromTrajectorySourceZND(Dispatcher::TaskParameters* params);
uint32_t TaskUpdateDeltaTrajectoryFromTrajectorySourceZNA(Dispatcher::TaskParameters* params);
uint32_t TaskUpdateDeltaTrajectoryFromTrajectorySourceZNB(Dispatcher::TaskParameters* params);
uint32_t TaskUpdateDeltaTrajectoryFromTrajectorySourceZNC(Dispatcher::TaskParameters* params);

} // namespace KX

namespace KX {

struct CoreTaskEntry {
    uint32_t id;
    Dispatcher::TaskFn fn;
};
// The core tasks of clip sampling, blending and closest-animation nodes,
// by core task id; the count is returned.
uint32_t getClipAndBlendCoreTasks(const CoreTaskEntry** entries);

} // namespace KX
