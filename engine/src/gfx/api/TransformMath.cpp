/*
 * Moves transforms between a 3x3 rotation with a position, a 3x4 matrix and a unit quaternion. The
 * functions keep no state. ToMat3x4 and FromMat3x4 undo each other, with the position in the
 * fourth column, and copy values without checking that the 3x3 part is a rotation.
 */
#include "gfx/api/TransformMath.h"

#include <cmath>

namespace qor::gfx {

TAffinef IdentityAffine() { return TAffinef{GMat3x3<float>{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, TVec3f{0, 0, 0}}; }

TQuatf MatrixToQuat(const GMat3x3<float>& m)
{
    TQuatf q;
    const float t = m(0, 0) + m(1, 1) + m(2, 2);
    // Each branch first takes the root of a component large enough to divide by: a positive trace
    // gives a w above 0.5, otherwise the largest diagonal entry picks x, y or z. A half turn about
    // x has the diagonal 1, -1, -1 and trace -1, so q.x = 0.5 * sqrt(4) = 1 and w = 0.
    if (t > 1e-6f) {
        q.w = 0.5f * std::sqrt(t + 1);
        const float s = 0.25f / q.w;
        q.x = (m(2, 1) - m(1, 2)) * s;
        q.y = (m(0, 2) - m(2, 0)) * s;
        q.z = (m(1, 0) - m(0, 1)) * s;
    } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        q.x = 0.5f * std::sqrt(1 + m(0, 0) - m(1, 1) - m(2, 2));
        const float s = 0.25f / q.x;
        q.y = (m(0, 1) + m(1, 0)) * s;
        q.z = (m(0, 2) + m(2, 0)) * s;
        q.w = (m(2, 1) - m(1, 2)) * s;
    } else if (m(1, 1) > m(2, 2)) {
        q.y = 0.5f * std::sqrt(1 + m(1, 1) - m(0, 0) - m(2, 2));
        const float s = 0.25f / q.y;
        q.x = (m(0, 1) + m(1, 0)) * s;
        q.z = (m(1, 2) + m(2, 1)) * s;
        q.w = (m(0, 2) - m(2, 0)) * s;
    } else {
        q.z = 0.5f * std::sqrt(1 + m(2, 2) - m(0, 0) - m(1, 1));
        const float s = 0.25f / q.z;
        q.x = (m(0, 2) + m(2, 0)) * s;
        q.y = (m(1, 2) + m(2, 1)) * s;
        q.w = (m(1, 0) - m(0, 1)) * s;
    }
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return TQuatf{q.x / len, q.y / len, q.z / len, q.w / len};
}

// A rotation's transpose is its inverse, so for a rotation this undoes m * v without a matrix
// inversion.
TVec3f MulVecTransposed(const GMat3x3<float>& m, const TVec3f& v)
{
    return TVec3f{m(0, 0) * v.x + m(1, 0) * v.y + m(2, 0) * v.z, m(0, 1) * v.x + m(1, 1) * v.y + m(2, 1) * v.z,
                  m(0, 2) * v.x + m(1, 2) * v.y + m(2, 2) * v.z};
}

GMat3x4<float> ToMat3x4(const TAffinef& t)
{
    const auto& m = t.mRot;
    return GMat3x4<float>{{m(0, 0), m(0, 1), m(0, 2), t.mPos.x, m(1, 0), m(1, 1), m(1, 2), t.mPos.y, m(2, 0), m(2, 1),
                           m(2, 2), t.mPos.z}};
}

TAffinef FromMat3x4(const GMat3x4<float>& m)
{
    return TAffinef{GMat3x3<float>{{m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2)}},
                    TVec3f{m(0, 3), m(1, 3), m(2, 3)}};
}

} // namespace qor::gfx
