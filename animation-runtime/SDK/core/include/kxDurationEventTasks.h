// The core tasks that make and use duration events: a clip's stored
// duration tracks converted into a set in sync-event space, two sets
// blended, a set mirrored, and duration events sampled next to the
// discrete and curve events of the nodes that produce sampled events.
//
// Conventions as for the time tasks (kxTimeTasks.h). Duration samples of
// one pass go through a local buffer of kMaxSampledDurationEvents
// (kxEventTasks.h); more are dropped.
#pragma once

#include "kxAttribDataEvents.h"
#include "kxDispatcher.h"

namespace KX {

struct AttribDataMirroredAnimMapping;

uint32_t TaskSampleEventsFromSourceTracksIncDurationEvents(Dispatcher::TaskParameters* params);       // 13
uint32_t TaskInitEventTrackDurationSetFromSource(Dispatcher::TaskParameters* params);                 // 14
uint32_t TaskInitEmptyEventTrackDurationSet(Dispatcher::TaskParameters* params);                      // 15
uint32_t TaskCombine2SampledEventsBuffersAndSampleDurationEvents(Dispatcher::TaskParameters* params); // 30
uint32_t TaskBlend2DurationEventTrackSets(Dispatcher::TaskParameters* params);                        // 31
uint32_t TaskMirrorSampledAndSampleDurationEvents(Dispatcher::TaskParameters* params);                // 59
uint32_t TaskMirrorDurationEvents(Dispatcher::TaskParameters* params);                                // 62

// Mirrors the set's tracks in place: each track's runtime id through the
// mapping's track-id pairs and its user data through its event user-data
// pairs. Events are left as they are. Nothing happens without a mapping.
void subTaskMirrorDurationEvents(AttribDataDurationEventTrackSet* set, const AttribDataMirroredAnimMapping* mapping);

} // namespace KX
