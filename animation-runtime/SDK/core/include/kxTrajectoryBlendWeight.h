// The weight of a two-way trajectory-delta blend: the control value for the
// plain forms, times the channel weight of the rig's trajectory bone for
// the feathered forms, clamped to 0..1 in every form.
#pragma once

namespace KX {

class AnimRigDef;
struct AttribDataFloatArray;

// alpha clamped to 0..1 (NaN gives 0).
float trajectoryBlendWeight(float alpha);

// alpha times the trajectory bone's entry of channelWeights, clamped to
// 0..1. The trajectory bone index comes from the rig and is checked
// against the array: a bone the weights do not reach weighs 1, as any
// channel past them does in the pose blends, instead of reading past the
// array. Without weights or a rig the weight is 0.
float featheredTrajectoryBlendWeight(float alpha, const AttribDataFloatArray* channelWeights, const AnimRigDef* rig);

} // namespace KX
