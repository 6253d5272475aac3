#pragma once
// The quaternion product the geoms and the rigid bodies turn their
// orientations with, and the conjugate. The product's terms are summed in
// this order; the joints have their own (jnt::Mul), summed in another.

#include "numeric/quaternion.h"

namespace qor::phy::quat {

using Q = numeric::TQuaternion<float>;

inline Q Mul(const Q& a, const Q& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

inline Q Conj(const Q& a) { return {-a.x, -a.y, -a.z, a.w}; }

} // namespace qor::phy::quat
