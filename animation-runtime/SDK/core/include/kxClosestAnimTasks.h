// The two tasks of a closest-animation node's transition: the pose blended
// from the extrapolated dead-blend pose to the chosen source with an eased
// weight, the character root bone blended in character space; and the
// source's trajectory delta with a growing share of the root rotation
// offset. Both return 1 once their outputs are filed, 0 (nothing filed)
// when a required parameter is missing or of the wrong type or the
// allocator is empty.
#pragma once

#include "kxDispatcher.h"

namespace KX {

// The eased progress (sin((t - 0.5) pi) + 1) / 2 of t held to 0..1.
float closestAnimEase(float t);

// Parameters: 0 source pose, 1 output pose, 2 rig, 3 update time, 4 clip
// info, 5 sample position, 6 root rotation offset, 7 set-up, 8 velocity
// scale (may be absent), 9 transform rates, 10 previous dead-blend state,
// 11 new dead-blend state (overwritten), 12 trajectory delta, 13 blend
// complete in, 14 blend complete out (overwritten). Channels are walked
// within every buffer's length; a root bone outside them is not re-rooted.
uint32_t TaskClosestAnimTransforms(Dispatcher::TaskParameters* params);
// Parameters: 0 output delta, 1 source delta, 2 clip info, 3 sample
// position, 4 root rotation offset, 5 set-up, 6 blend complete.
uint32_t TaskClosestAnimTrajectoryDelta(Dispatcher::TaskParameters* params);

} // namespace KX
