#pragma once
// The dispatcher's view of the display and the reference resolution.

#include <cstdint>

namespace qor::sal {
class CReferenceResolution;
class IDisplay;
} // namespace qor::sal

namespace qor::vyn::input::detail {

// Turns a point of the device's drawable frame into `display`'s oriented
// frame. False, point unchanged, when there is no display (or it has no
// rotation to apply).
bool ConvertInputPoint(const sal::IDisplay* display, float& x, float& y);
// Scales a point of the oriented frame to the units of `reference`. False,
// point unchanged, without an enabled reference resolution (or without a
// display to scale against).
bool ConvertToReference(const sal::IDisplay* display, const sal::CReferenceResolution* reference, float& x, float& y);

// Toward zero, held inside the 32-bit range; not-a-number gives 0. Input
// positions come from outside and a degenerate display size can blow them up.
inline std::int32_t TruncateToInt(float v)
{
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483520; // the largest float below 2^31
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

} // namespace qor::vyn::input::detail
