#pragma once
// Affine 3x4 matrices (a rotation in the first three columns, a translation
// in the fourth, acting on column vectors): the rigid inverse and the
// product, as objects, cameras and root controllers use them.

#include "numeric/matrix.h"
#include "numeric/vector.h"

namespace qor::gla {

// Rigid inverse: the transposed rotation and -(R^T t). The rotation is taken
// to be orthonormal. The flag is unused.
inline void Inverse_Mat3x4(GMat3x4<float>& out, const GMat3x4<float>& m, bool flag = false)
{
    (void)flag;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c) out(r, c) = m(c, r);
    for (unsigned r = 0; r < 3; ++r) out(r, 3) = -(m(0, r) * m(0, 3) + m(1, r) * m(1, 3) + m(2, r) * m(2, 3));
}

// out = a o b (b applied first). out must be distinct from a and b. The flag
// is unused.
inline void Mul_Mat3x4_Mat3x4(GMat3x4<float>& out, const GMat3x4<float>& a, const GMat3x4<float>& b, bool flag = false)
{
    (void)flag;
    for (unsigned r = 0; r < 3; ++r) {
        for (unsigned c = 0; c < 4; ++c) out(r, c) = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c);
        out(r, 3) += a(r, 3);
    }
}

// m applied to the point p.
inline GVec3<float> MulPoint(const GMat3x4<float>& m, const GVec3<float>& p)
{
    return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
            m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
            m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)};
}

inline GMat3x4<float> Identity3x4() { return GMat3x4<float>{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}}; }

} // namespace qor::gla
