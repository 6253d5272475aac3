#pragma once
// What the debug overlays of the scheduler, its queues and their tasks share:
// the text size and the background of a line (red, green, blue, alpha).
#include "numeric/vector.h"

namespace qor::timeoverlay {

inline const GVec4<float> kLineBackground(0.5f, 0.5f, 0.5f, 1.0f);
inline constexpr float kTextSize = 1.0f;

} // namespace qor::timeoverlay
