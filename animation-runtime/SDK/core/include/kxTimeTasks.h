// The core tasks that push time down the network: clip nodes with sync
// events, two-way sync-event blends, transitions and the small time
// operators, and the tasks that build the sync event tracks those nodes use.
//
// Each task reads its inputs by parameter position, creates its outputs
// from the allocator its lifespan asks for and files them (add, or
// overwrite for positions kept between updates), and returns 1. A task
// whose required input is missing or of another type, or whose output
// cannot be allocated, creates nothing more and returns 0. Optional inputs
// that are absent take the defaults the node functions rely on.
#pragma once

#include "kxAttribDataDefs.h"
#include "kxAttribDataValues.h"
#include "kxDispatcher.h"

namespace KX {

uint32_t TaskAnimSyncEventsUpdateTimePos(Dispatcher::TaskParameters* params);               // 0
uint32_t TaskAnimSyncEventsUpdateSyncEventPos(Dispatcher::TaskParameters* params);          // 1
uint32_t TaskInitSyncEventTrackFromDiscreteEventTrack(Dispatcher::TaskParameters* params);  // 10
uint32_t TaskInitUnitLengthSyncEventTrack(Dispatcher::TaskParameters* params);              // 11
uint32_t TaskBlend2SyncEventsUpdateTimeViaTimePos(Dispatcher::TaskParameters* params);      // 44
uint32_t TaskBlend2SyncEventsUpdateTimeViaSyncEventPos(Dispatcher::TaskParameters* params); // 45
uint32_t TaskBlend2SyncEventTracks(Dispatcher::TaskParameters* params);                     // 46
uint32_t TaskScaleUpdateTime(Dispatcher::TaskParameters* params);                           // 47
uint32_t TaskScaleUpdateSyncEventTrack(Dispatcher::TaskParameters* params);                 // 49
uint32_t TaskSetUpdateTimeViaControlParam(Dispatcher::TaskParameters* params);              // 50
uint32_t TaskApplyGlobalTimeUpdateTimePos(Dispatcher::TaskParameters* params);              // 54
uint32_t TaskTransitUpdateTimePos(Dispatcher::TaskParameters* params);                      // 86
uint32_t TaskTransitDeadBlendUpdateTimePos(Dispatcher::TaskParameters* params);             // 87

// The position in the source animation of a time t seconds into the clip.
float calcAnimSamplePos(float t, const AttribDataSourceAnimClipInfo* clip, bool backwards);
// out's current (adjusted and real) = calcAnimSamplePos of time's current
// real; the previous form does the same for the previous values.
void calcCurrentAnimSamplePos(AttribDataPlaybackPos* out, const AttribDataPlaybackPos* time,
                              const AttribDataSourceAnimClipInfo* clip, bool backwards);
void calcPreviousAnimSamplePos(AttribDataPlaybackPos* out, const AttribDataPlaybackPos* time,
                               const AttribDataSourceAnimClipInfo* clip, bool backwards);

// The delta-time step of a sync-events node. previous is the node's sync
// position of the last update (null on its first update, when one is built
// from init, or from event 0 without it); it is only read. childUpdate may
// be null.
void subTaskUpdateDeltaTimeOnSyncEventsNode(
    const AttribDataUpdateSyncEventPlaybackPos* previous, const AttribDataSyncEventTrack* track, bool loop,
    AttribDataPlaybackPos* timePos, AttribDataUpdateSyncEventPlaybackPos* syncPos, AttribDataPlaybackPos* fractionPos,
    const AttribDataUpdatePlaybackPos* parent, const AttribDataPlaybackPosInit* init,
    AttribDataUpdatePlaybackPos* childUpdate);

// The eased weight of a transition t of the way through: (1 + sin(pi (t -
// 0.5))) / 2 with the fast sine.
float transitionWeight(float t);

} // namespace KX
