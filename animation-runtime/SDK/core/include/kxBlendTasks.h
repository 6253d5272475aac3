// Tasks that blend two children's poses or trajectory deltas with a weight
// (and, feathered, a weight per channel), and the pass-through of one pose.
// Each creates its output, files it with the dispatcher and returns 1; it
// returns 0, nothing filed, when a parameter is missing or of the wrong type
// or the allocator is empty.
#pragma once

#include "kxDispatcher.h"

namespace KX {

// Parameters: 0 first pose, 1 second pose, 2 weight (float), [3 channel
// weights (float array), feathered only], then the output pose, which has
// the first pose's channel count. The second pose's quaternions may be
// negated in place (the blend's sign flip).
uint32_t TaskBlend2TransformBuffsAddAttAddPos(Dispatcher::TaskParameters* params);
uint32_t TaskBlend2TransformBuffsAddAttInterpPos(Dispatcher::TaskParameters* params);
uint32_t TaskBlend2TransformBuffsInterpAttAddPos(Dispatcher::TaskParameters* params);
uint32_t TaskBlend2TransformBuffsInterpAttInterpPos(Dispatcher::TaskParameters* params);
uint32_t TaskFeatherBlend2TransformBuffsAddAttAddPos(Dispatcher::TaskParameters* params);
uint32_t TaskFeatherBlend2TransformBuffsAddAttInterpPos(Dispatcher::TaskParameters* params);
uint32_t TaskFeatherBlend2TransformBuffsInterpAttAddPos(Dispatcher::TaskParameters* params);
uint32_t TaskFeatherBlend2TransformBuffsInterpAttInterpPos(Dispatcher::TaskParameters* params);
// Parameters: 0 source pose, 1 output: a copy of the source, used flags and
// full flag included.
uint32_t TaskBlend2OptPassThroughTransformBuffs(Dispatcher::TaskParameters* params);

// Parameters: 0 output delta, 1 first delta, 2 second delta, 3 weight; the
// feathered forms add 4 channel weights and 5 the rig, whose trajectory
// bone's channel weight scales the weight (a bone past the weights weighs
// 1). The weight is clamped to 0..1 in every form. A filtered-out source
// gives way to the other; both filtered out give a filtered-out identity.
uint32_t TaskBlend2TrajectoryDeltaTransformsAddAttAddPos(Dispatcher::TaskParameters* params);
uint32_t TaskBlend2TrajectoryDeltaTransformsAddAttInterpPos(Dispatcher::TaskParameters* params);
uint32_t TaskBlend2TrajectoryDeltaTransformsAddAttSlerpPos(Dispatcher::TaskParameters* params);
uint32_t TaskBlend2TrajectoryDeltaTransformsInterpAttAddPos(Dispatcher::TaskParameters* params);
uint32_t TaskBlend2TrajectoryDeltaTransformsInterpAttInterpPos(Dispatcher::TaskParameters* params);
uint32_t TaskBlend2TrajectoryDeltaTransformsInterpAttSlerpPos(Dispatcher::TaskParameters* params);
uint32_t TaskFeatherBlend2TrajectoryDeltaTransformsAddAttAddPos(Dispatcher::TaskParameters* params);
uint32_t TaskFeatherBlend2TrajectoryDeltaTransformsAddAttInterpPos(Dispatcher::TaskParameters* params);
uint32_t TaskFeatherBlend2TrajectoryDeltaTransformsAddAttSlerpPos(Dispatcher::TaskParameters* params);
uint32_t TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttAddPos(Dispatcher::TaskParameters* params);
uint32_t TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttInterpPos(Dispatcher::TaskParameters* params);
uint32_t TaskFeatherBlend2TrajectoryDeltaTransformsInterpAttSlerpPos(Dispatcher::TaskParameters* params);

} // namespace KX
