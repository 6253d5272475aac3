#pragma once
// A pose: a position followed by a rotation quaternion (seven components,
// x, y, z then x, y, z, w). Storage only.

#include "numeric/quaternion.h"
#include "numeric/vector.h"

namespace qor {

template <class T> struct GPosQuat {
    GVec3<T> p;
    numeric::TQuaternion<T> q;

    GPosQuat() = default;
    constexpr GPosQuat(const GVec3<T>& p_, const numeric::TQuaternion<T>& q_) : p(p_), q(q_) {}

    friend constexpr bool operator==(const GPosQuat&, const GPosQuat&) = default;
};

} // namespace qor
