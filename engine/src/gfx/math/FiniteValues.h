#pragma once
// Whether a value read from outside data, or computed from it, is usable:
// no component infinite or not a number.

#include <cmath>

#include "numeric/vector.h"

namespace qor::gfx::checks {

inline bool Finite(float f) { return std::isfinite(f); }
inline bool Finite(const GVec2<float>& v) { return Finite(v.x) && Finite(v.y); }
inline bool Finite(const GVec3<float>& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

} // namespace qor::gfx::checks
