#pragma once
// What the debug drawing of geoms and rigid systems shares: the colour that
// draws nothing (a sphere with only an outline or only a fill) and the
// alphas of the four steps of a trail or a predicted path, oldest first.

#include "numeric/vector.h"

namespace qor::phy::dbgdraw {

inline const GVec4<float> kNoColour{0, 0, 0, 0};
inline constexpr float kStepAlphas[4] = {0.2f, 0.4f, 0.6f, 0.8f};

} // namespace qor::phy::dbgdraw
