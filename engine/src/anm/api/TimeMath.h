#pragma once
// Conversions the time controllers and the transition queue share.
#include <climits>

namespace qor::anm::timemath {

inline float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// float -> int that saturates instead of being undefined out of range (NaN
// gives 0).
inline int ToInt(float v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483647.0f) return INT_MAX;
    if (v <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(v);
}

} // namespace qor::anm::timemath
