// The dead-blend tasks of transitions and what they share: the blend of
// two trajectory deltas with the fast cubic quaternion slerp, and the ease
// weight of a transition's progress.
#pragma once

#include "QVVector3.h"
#include "kxDispatcher.h"

#include <cstdint>

namespace KX {

struct AttribDataTrajectoryDeltaTransform;

// The fast slerp of the transitions: cubic in the cosine of the angle, not
// normalised. q is taken the short way round (a copy is negated when the
// dot product is negative).
QVP::Quat transitionFastSlerp(const QVP::Quat& p, QVP::Quat q, float w);

// Blends b into a by weight (clamped to 0..1) and the blend mode (0 to 3:
// interpolate or add attitude, interpolate or add position); out may be a.
// A filtered-out delta gives way to the other; two give a filtered-out
// identity. Neither input is written unless it is out.
void blend2TrajectoryDeltaTransform(const AttribDataTrajectoryDeltaTransform* a,
                                    const AttribDataTrajectoryDeltaTransform* b, uint32_t blendMode, bool slerp,
                                    float weight, AttribDataTrajectoryDeltaTransform* out);

struct AttribDataTransitSyncEvents;
struct AttribDataUpdateSyncEventPlaybackPos;
struct EventTrackSync;

// The weight of a transition measured in events: the ease curve of
// eventCount / duration; above 1 completes, below 0 completes reversed
// (weight -1); a duration of 0 completes at once.
float updateWeightingFromTransitionEventCount(float duration, AttribDataTransitSyncEvents* state);
// The events run through from previous to current (a wrap counts the rest
// of the track), added to the previous count, or taken off when reversing.
void updateTransitSyncEventsCount(const AttribDataTransitSyncEvents* previous, AttribDataTransitSyncEvents* current,
                                  const AttribDataUpdateSyncEventPlaybackPos* previousPos,
                                  const AttribDataUpdateSyncEventPlaybackPos* currentPos, const EventTrackSync& track,
                                  bool reversing);
// The start index of a track of numEvents events for a stored offset: the
// offset (signed) brought into 0..numEvents - 1; 0 for a track without
// events.
uint32_t reduceStartEventIndex(int32_t offset, uint32_t numEvents);

uint32_t TaskTransitSyncEventsUpdateTimeViaSyncEventPos(Dispatcher::TaskParameters* params); // 88
uint32_t TaskTransitSyncEventsUpdateTimeViaTimePos(Dispatcher::TaskParameters* params);      // 89
uint32_t TaskTransitSyncEventsBlendSyncEventTracks(Dispatcher::TaskParameters* params);      // 90
uint32_t TaskTransitSyncEventsPassThroughSyncEventTrack(Dispatcher::TaskParameters* params); // 91
uint32_t TaskDeadBlendTransformBuffs(Dispatcher::TaskParameters* params);                    // 92
uint32_t TaskDeadBlendTrajectory(Dispatcher::TaskParameters* params);                        // 93
uint32_t TaskFeatherBlendToPhysicsTransformBuffs(Dispatcher::TaskParameters* params);        // 94

} // namespace KX
