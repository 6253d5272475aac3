#pragma once
// What the tests against Bullet share: the step both engines take and the
// engine's vectors in Bullet's form.
#include <LinearMath/btVector3.h>

#include "numeric/vector.h"

namespace qortest {

// The fixed step both solvers advance by.
constexpr float kStep = 1.0f / 64.0f;

inline btVector3 Bt(const qor::GVec3<float>& v) { return {v.x, v.y, v.z}; }

} // namespace qortest
