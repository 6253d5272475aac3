// The core tasks that produce and transform the events of a playing
// network: a clip's source tracks sampled over one update, two children's
// sampled events combined by the blend weight, and the mirroring of sampled
// events, sync event tracks and sync-event positions.
//
// Conventions as for the time tasks (kxTimeTasks.h): inputs by parameter
// position, outputs created by lifespan and filed, 1 on success, 0 with
// nothing more created when a required input is missing or memory runs out.
#pragma once

#include "kxDispatcher.h"

namespace KX {

// The stack arrays of one sampling pass: triggered discrete events in all,
// discrete source tracks that contribute events, and duration samples.
// Events past the first bound are not reported; a track past the second
// reports none; samples past the third are dropped.
constexpr uint32_t kMaxSampledDiscreteEvents = 64;
constexpr uint32_t kMaxSampledEventGroups = 24;
constexpr uint32_t kMaxSampledDurationEvents = 64;

uint32_t TaskSampleEventsFromSourceTracks(Dispatcher::TaskParameters* params);         // 12
uint32_t TaskCombine2SampledEventsBuffers(Dispatcher::TaskParameters* params);         // 29
uint32_t TaskMirrorSampledEvents(Dispatcher::TaskParameters* params);                  // 58
uint32_t TaskMirrorSyncEvents(Dispatcher::TaskParameters* params);                     // 60
uint32_t TaskMirrorSyncEventsAndOffset(Dispatcher::TaskParameters* params);            // 61
uint32_t TaskMirrorApplySyncOffsetViaSyncEventPos(Dispatcher::TaskParameters* params); // 63
uint32_t TaskMirrorApplySyncOffsetViaTimePos(Dispatcher::TaskParameters* params);      // 64

} // namespace KX
