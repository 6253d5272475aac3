// Core tasks over whole poses (bind pose, filtering) and the network's own
// stage tasks, with the conversions between local and character space.
// Channel indices from a rig or a bone list are bounded by the buffers'
// lengths: what lies past them is left alone.
#pragma once

#include "QVBuffer.h"
#include "kxDispatcher.h"

namespace KX {

class AnimRigDef;

uint32_t TaskFilterTransforms(Dispatcher::TaskParameters* params);
uint32_t TaskFilterTrajectoryDelta(Dispatcher::TaskParameters* params);
uint32_t TaskApplyBindPoseTransforms(Dispatcher::TaskParameters* params);
uint32_t TaskGetBindPoseTransforms(Dispatcher::TaskParameters* params);
uint32_t TaskMirrorTransforms(Dispatcher::TaskParameters* params);
uint32_t TaskMirrorTrajectoryDelta(Dispatcher::TaskParameters* params);
uint32_t TaskNetworkUpdateCharacterController(Dispatcher::TaskParameters* params);
uint32_t TaskNetworkUpdatePhysics(Dispatcher::TaskParameters* params);
uint32_t TaskNetworkUpdateRoot(Dispatcher::TaskParameters* params);
// One pose of the rig's bones, unused and holding the bind pose, into which
// every (pose, flag array) pair of parameters 2 onward copies the channels
// that are used in its pose and flagged; later pairs win.
uint32_t TaskNetworkMergePhysicsRigTransformBuffers(Dispatcher::TaskParameters* params);
// A copy of the input pose (parameter 0) as output (1). Not in the core
// task table: a switch node registers it where it needs a copy rather
// than a reference.
uint32_t TaskSwitchPassThroughTransformBuffers(Dispatcher::TaskParameters* params);

// Channels of a position-and-quaternion buffer that are not used take the
// rig's bind pose and become used; the full flag is recomputed. False, with
// the buffer untouched, when either is not of positions and quaternions.
bool applyBindPose(const AnimRigDef* rig, QVP::DataBuffer* buffer);

// Position-and-quaternion buffers, parents before children. False when a
// buffer is not of that layout.
[[nodiscard]] bool calculateCharSpaceTransforms(const AnimRigDef* rig, const QVP::DataBuffer* local,
                                                QVP::DataBuffer* charSpace);
// The inverse; the buffers may be the same one.
[[nodiscard]] bool calculateLocalSpaceTransforms(const AnimRigDef* rig, const QVP::DataBuffer* charSpace,
                                                 QVP::DataBuffer* local);

struct AttribDataMirroredAnimMapping;
// Mirrors a character-space pose in place: every used channel reflected
// across the plane normal to the axis (0 x, 1 y, 2 z; another value reflects
// nothing), then the mapping's bone pairs and offsets applied.
void subTaskMirrorTransformsWithMapping(uint32_t boneCount, uint32_t axis, const AttribDataMirroredAnimMapping* mapping,
                                        QVP::DataBuffer* buffer);

} // namespace KX
