#pragma once
// Small arithmetic on the plain vectors of vector.h, kept apart so the
// storage types stay free of behaviour. Everything is inline and exact to the
// order of operations written here (callers compare results bit for bit).

#include <cmath>

#include "numeric/vector.h"

namespace qor::numeric {

template <class T> constexpr GVec3<T> Add(const GVec3<T>& a, const GVec3<T>& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
template <class T> constexpr GVec3<T> Sub(const GVec3<T>& a, const GVec3<T>& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
template <class T> constexpr GVec3<T> Scale(const GVec3<T>& a, T s) { return {a.x * s, a.y * s, a.z * s}; }
template <class T> constexpr T Dot(const GVec3<T>& a, const GVec3<T>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
template <class T> constexpr GVec3<T> Cross(const GVec3<T>& a, const GVec3<T>& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
template <class T> inline T Length(const GVec3<T>& a) { return std::sqrt(Dot(a, a)); }
// a / |a|; a zero vector gives non-finite components.
template <class T> inline GVec3<T> Normalize(const GVec3<T>& a) { return Scale(a, T(1) / Length(a)); }

// The plane part (x, y, z) of a GVec4 plane.
template <class T> constexpr GVec3<T> Xyz(const GVec4<T>& p) { return {p.x, p.y, p.z}; }

// Component-wise equality within 1e-6.
inline bool approx_eq(const GVec3<float>& a, const GVec3<float>& b)
{
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.z - b.z) <= 1e-6f;
}

} // namespace qor::numeric
