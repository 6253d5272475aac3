#pragma once
// A rotation quaternion stored x, y, z, w (w last). Storage only.

namespace qor::numeric {

template <class T> struct TQuaternion {
    T x, y, z, w;

    TQuaternion() = default; // uninitialised
    constexpr TQuaternion(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

    friend constexpr bool operator==(const TQuaternion&, const TQuaternion&) = default;
};

} // namespace qor::numeric
