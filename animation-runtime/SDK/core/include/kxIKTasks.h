// The IK task functions (core tasks 25 to 28) and the two-bone arm solve the
// gun-aim task uses. Each task copies its input pose into a new output pose
// of the rig's joint count and changes only joint rotations. Whatever their
// data, they finish: a chain that does not fit the rig, a missing set-up or
// chain, or an input pose of another shape gives the input pose unchanged.
// Each returns 1, or 0 when an output could not be allocated.
#pragma once

#include "QVBuffer.h"
#include "QVVector3.h"
#include "kxDispatcher.h"

#include <cstdint>

namespace KX {

class AnimRigDef;

// Parameters: 0 pose, 1 trajectory delta, 2 effector target, 3 target
// orientation, 4 swivel angle, 5 blend weight, 6 swivel orientation weight,
// 7 set-up, 8 chain, 9 rig, 10 output pose.
uint32_t TaskTwoBoneIKTransforms(Dispatcher::TaskParameters* params);
// Parameters: 0 pose, 1 trajectory delta, 2 blend weight, 3 target, 4 chain,
// 5 set-up, 6 rig, 7 output pose.
uint32_t TaskHeadLookTransforms(Dispatcher::TaskParameters* params);
// Parameters: 0 pose, 1 trajectory delta, 2 target, 3 weight, 4 chain,
// 5 rig, 6 output pose. Without a target the pose passes through; without a
// weight the full solve is taken. A spine end whose frame cannot be
// inverted passes the pose through too.
uint32_t TaskGunAimTransforms(Dispatcher::TaskParameters* params);
// Parameters: 0 pose, 1 trajectory delta, 2 blend weight, 3 swivel
// orientation weight, 4 set-up, 5 chain, 6 rig, 7 sampled events, 8 time
// update, 9 new state (output), 10 previous state, 11 output pose.
uint32_t TaskLockFootTransforms(Dispatcher::TaskParameters* params);

// Bends the arm ending at endJointIndex (its parent the middle joint, whose
// parent the root) in transforms so that the end joint takes the target
// frame (character space), blended by weight. Does nothing when the arm
// does not fit the rig or the buffer (see armFitsRig).
void TwoBoneArmIKTransforms(const AnimRigDef* rig, int32_t endJointIndex, float weight, const QVP::Vector3& hingeAxis,
                            QVP::DataBuffer* transforms, const QVP::Matrix34& target);

} // namespace KX
