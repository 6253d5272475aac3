#pragma once
// Plain vectors of two, three and four components. Storage only: no
// behaviour beyond construction and comparison, so they copy as raw bytes
// and lay out exactly as their components (x, y[, z[, w]]).

namespace qor {

template <class T> struct GVec2 {
    T x, y;

    GVec2() = default; // components left uninitialised, like the scalars they hold
    constexpr GVec2(T x_, T y_) : x(x_), y(y_) {}

    friend constexpr bool operator==(const GVec2&, const GVec2&) = default;
};

template <class T> struct GVec3 {
    T x, y, z;

    GVec3() = default;
    constexpr GVec3(T x_, T y_, T z_) : x(x_), y(y_), z(z_) {}

    friend constexpr bool operator==(const GVec3&, const GVec3&) = default;
};

template <class T> struct GVec4 {
    T x, y, z, w;

    GVec4() = default;
    constexpr GVec4(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}

    friend constexpr bool operator==(const GVec4&, const GVec4&) = default;
};

} // namespace qor
