// Fast sine and arc cosine shared by the clip decoders and the blends.
#pragma once

#include <cmath>
#include <cstdint>

namespace QVP {

namespace fastmath {
inline constexpr float kPi = 3.1415927f;
inline constexpr float kHalfPi = 1.57079637f;
inline constexpr float kTwoOverPi = 0.63661975f;
inline constexpr float coefs[4] = {1.0f, -0.16665837f, 0.00831454f, -0.00018559901f};
inline constexpr float map_a[5] = {-1.0f, 1.0f, 1.0f, -1.0f, -1.0f};
inline constexpr float map_b[5] = {-kPi, 0.0f, 0.0f, kPi, kPi};

// Table index of x: truncation of x·2/π + 2, held to the tables for any
// argument (NaN and negatives give 0).
inline uint32_t sinIndex(float x)
{
    const float v = x * kTwoOverPi + 2.0f;
    if (!(v >= 0.0f))
        return 0;
    if (v >= 4.0f)
        return 4;
    return static_cast<uint32_t>(v);
}
} // namespace fastmath

// Sine to within 1e-5 on -π..π. Finite arguments outside that range are
// first reduced by whole turns, so no argument reads past the tables.
inline float fastSin(float x)
{
    if (x < -fastmath::kPi || x > fastmath::kPi)
        x = std::remainder(x, 2.0f * fastmath::kPi);
    const uint32_t i = fastmath::sinIndex(x);
    const float y = fastmath::map_a[i] * x + fastmath::map_b[i];
    const float y2 = y * y;
    return y * (fastmath::coefs[0] + y2 * (fastmath::coefs[1] + y2 * (fastmath::coefs[2] + y2 * fastmath::coefs[3])));
}

// Arc cosine of c in 0..1 to within 1e-4. Arguments outside 0..1 are held to
// it (the square root would otherwise see a negative number).
inline float fastArccos(float c)
{
    if (!(c > 0.0f))
        c = 0.0f;
    else if (c > 1.0f)
        c = 1.0f;
    const float n = c * (-2.144008f * c + 1.1030071f) + 1.5070951f;
    const float q = c * (c * (c * (-0.153578f * c + 0.28361824f) - 0.93152f) - 0.4089766f) + 1.5071716f;
    return fastmath::kHalfPi - n / q + std::sqrt(1.0f - c * c);
}

} // namespace QVP

namespace QVP {

// Float to unsigned by truncation toward zero, with what the cast leaves
// undefined held explicitly: NaN and negative values give 0, values past the
// range the largest unsigned.
inline uint32_t truncToUnsigned(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

// v with n subtracted while it is not below n (n > 0); bounded for any v.
inline float wrapBelow(float v, float n)
{
    for (int k = 0; k < 8 && v >= n; ++k)
        v -= n;
    if (v >= n)
        v = std::fmod(v, n);
    return v;
}

// v with n added while it is below 0 (n > 0); bounded for any v.
inline float wrapNonNegative(float v, float n)
{
    for (int k = 0; k < 8 && v < 0.0f; ++k)
        v += n;
    if (v < 0.0f) {
        v = std::fmod(v, n);
        if (v < 0.0f)
            v += n;
    }
    return v;
}

} // namespace QVP
