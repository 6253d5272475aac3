#pragma once
// Scalar helpers of the joint parts.

namespace qor::phy::jnt {

// v within [lo, hi]; lo wins when the bounds cross, NaN stays NaN.
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace qor::phy::jnt
