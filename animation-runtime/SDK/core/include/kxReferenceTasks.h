// Reference tasks: a pass-through node files its child's attribute again
// under its own address, sharing the attribute (parameter 0 the input,
// parameter 1 the output). A temporary input that must outlive the update
// is copied into persistent memory first.
#pragma once

#include "kxDispatcher.h"

namespace KX {

uint32_t TaskCreateReferenceToInputAttribTypeUpdatePlaybackPos(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeUpdateSyncEventPlaybackPos(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypePlaybackPos(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeBool(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeTransformBuffer(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeTrajectoryDeltaTransform(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeTransform(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeSyncEventTrack(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeSampledEvents(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeDurationEventTrackSet(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeUInt(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeFloat(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeVector3(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeVector4(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeFloatArray(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeUIntArray(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeIntArray(Dispatcher::TaskParameters* params);
uint32_t TaskCreateReferenceToInputAttribTypeBoolArray(Dispatcher::TaskParameters* params);

} // namespace KX
