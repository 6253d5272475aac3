/*
 * Small pure functions on three-float arrays: sums, scaling, products, length and unit vectors,
 * with no state between calls.
 */
#pragma once
// The few vector operations the mesh builders share.

#include <array>
#include <cmath>

namespace qor::tools::vec {

using V3 = std::array<float, 3>;
inline constexpr float kPi = 3.14159265358979f;

inline V3 Sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline V3 Add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline V3 Mul(const V3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline float Dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// Right-handed: x cross y gives z, so swapping the arguments flips the result.
inline V3 Cross(const V3& a, const V3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline float Length(const V3& a) { return std::sqrt(Dot(a, a)); }
// A zero vector has no direction and yields straight up, avoiding a division by zero.
inline V3 Normalize(const V3& a)
{
    const float l = Length(a);
    return l > 0 ? Mul(a, 1.0f / l) : V3{0, 1, 0};
}

} // namespace qor::tools::vec
