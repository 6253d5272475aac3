// The tasks of the physics node and the physics grouper. Without a physics
// rig (the only case this runtime meets) they hand the animated pose,
// trajectory and masks on; the rig paths talk to the null back end, which
// leaves every pose as the animation made it. Each returns 1 once its
// outputs are filed, 0 (nothing filed) when a parameter it needs is missing
// or of another type or the allocator is empty.
#pragma once

#include "kxDispatcher.h"

namespace QVP {
class DataBuffer;
}

namespace KX {

// Copies the channels both position-quaternion buffers hold, with their used
// flags; channels of dst past src (or all, without src) are left unused.
void copyPoseChannels(QVP::DataBuffer* dst, const QVP::DataBuffer* src);

// 0 set-up, 1 output delta, 2 child's delta (only with a child).
uint32_t TaskPhysicsUpdateAnimatedTrajectory(Dispatcher::TaskParameters* params); // 69
// 0 physics rig, 1 controller, 2 physics updated, 3 output delta, 4 blend
// float (may be empty).
uint32_t TaskPhysicsUpdatePhysicalTrajectoryPostPhysics(Dispatcher::TaskParameters* params); // 70
// 0 rig, 1 physics rig, 2 controller, 3 marker out, 4 set-up, 5 previous
// state (may be empty), 6 state out, 7 and 8 control floats, 9
// initialisation, 10 mask, 11 map, then the child's pose and the merged
// physics pose when the node has a child, then the controller marker.
uint32_t TaskPhysicsUpdateTransformsPrePhysics(Dispatcher::TaskParameters* params); // 71
// 0 rig, 1 physics rig, 2 controller, 3 output pose, 4 pre-physics marker,
// 5 root updated, 6 set-up, 7 the child's pose (only with a child).
uint32_t TaskPhysicsUpdateTransformsPostPhysics(Dispatcher::TaskParameters* params); // 72
// 0 output: an empty sampled-events buffer.
uint32_t TaskPhysicsSampledEventsBuffer(Dispatcher::TaskParameters* params); // 73
// 0 the parent's mask, 1 output copy.
uint32_t TaskPhysicsGetOutputMask(Dispatcher::TaskParameters* params); // 74

// 0 rig, 1 physics rig, 2 output pose, 3 channel table, 4 and 5 the
// children's poses. Channels past either child's pose or the table keep
// child 0's (or stay unused).
uint32_t TaskPhysicsGrouperUpdateTransforms(Dispatcher::TaskParameters* params); // 75
// 0 physics rig, 1 controller, 2 marker out, 3 configuration, 4 map, then
// the merged pose, controller marker and a mask per converted child.
uint32_t TaskPhysicsGrouperUpdateTransformsPrePhysics(Dispatcher::TaskParameters* params); // 76
// 0 the chosen child's delta, 1 output copy.
uint32_t TaskPhysicsGrouperUpdateTrajectory(Dispatcher::TaskParameters* params); // 77
// 0 rig, 1 channel table, 2 the parent's mask, 3 output: the channels the
// base child (78) or the override child (79) owns.
uint32_t TaskPhysicsGrouperGetOutputMaskBase(Dispatcher::TaskParameters* params);     // 78
uint32_t TaskPhysicsGrouperGetOutputMaskOverride(Dispatcher::TaskParameters* params); // 79

} // namespace KX
