#pragma once
// Shared arithmetic of the skinning routines. Every result is made of
// separately rounded products and sums in a fixed order, so skinned vertices
// come out bit for bit the same whatever the processor: the files that
// include this (after every other header) switch off the fusing of
// multiplies and adds.

#include <cstdint>
#include <cstring>

#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

namespace qor::gal::skin {

// The bit pattern of a float: the zero tests of the weights compare bits, so
// -0.0 is not zero.
inline std::uint32_t Bits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// M.P for a 3x4 matrix of twelve floats (rows of three coefficients and a
// translation): translation + x term + y term + z term, in that order.
inline void Transform(const float* m, float x, float y, float z, float& ox, float& oy, float& oz)
{
    ox = m[3] + m[0] * x + m[1] * y + m[2] * z;
    oy = m[7] + m[4] * x + m[5] * y + m[6] * z;
    oz = m[11] + m[8] * x + m[9] * y + m[10] * z;
}

} // namespace qor::gal::skin
