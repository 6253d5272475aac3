#pragma once
// Small arithmetic the fonts, the laid-out texts and the text styles share:
// the larger or smaller of two ints, and a colour channel as a byte.

#include <cstdint>

namespace qor::gui::basemath {

inline int Max(int a, int b) { return a > b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }

// A channel of 0..1 as a byte, truncated; below 0 or not a number gives 0,
// 1 and above give 255.
inline std::uint32_t Channel(float v)
{
    if (!(v > 0.0f)) return 0;
    return v >= 1.0f ? 255u : static_cast<std::uint32_t>(v * 255.0f);
}

} // namespace qor::gui::basemath
