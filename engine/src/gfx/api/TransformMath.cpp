#include "gfx/api/TransformMath.h"

#include <cmath>

namespace qor::gfx {

TAffinef IdentityAffine()
{
    return TAffinef{GMat3x3<float>{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, TVec3f{0, 0, 0}};
}

GMat3x3<float> QuatToMatrix(const TQuatf& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return GMat3x3<float>{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w),
                           2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                           2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
}

TQuatf MatrixToQuat(const GMat3x3<float>& m)
{
    TQuatf q;
    const float t = m(0, 0) + m(1, 1) + m(2, 2);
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

TQuatf QuatMul(const TQuatf& a, const TQuatf& b)
{
    return TQuatf{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                  a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                  a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

TQuatf QuatConjugate(const TQuatf& q) { return TQuatf{-q.x, -q.y, -q.z, q.w}; }

TVec3f MulVec(const GMat3x3<float>& m, const TVec3f& v)
{
    return TVec3f{m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                  m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}

TVec3f MulVecTransposed(const GMat3x3<float>& m, const TVec3f& v)
{
    return TVec3f{m(0, 0) * v.x + m(1, 0) * v.y + m(2, 0) * v.z, m(0, 1) * v.x + m(1, 1) * v.y + m(2, 1) * v.z,
                  m(0, 2) * v.x + m(1, 2) * v.y + m(2, 2) * v.z};
}

TAffinef Compose(const TAffinef& a, const TAffinef& b)
{
    TAffinef out;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            out.mRot(r, c) = a.mRot(r, 0) * b.mRot(0, c) + a.mRot(r, 1) * b.mRot(1, c) + a.mRot(r, 2) * b.mRot(2, c);
    const TVec3f p = MulVec(a.mRot, b.mPos);
    out.mPos = TVec3f{p.x + a.mPos.x, p.y + a.mPos.y, p.z + a.mPos.z};
    return out;
}

GMat3x4<float> ToMat3x4(const TAffinef& t)
{
    const auto& m = t.mRot;
    return GMat3x4<float>{{m(0, 0), m(0, 1), m(0, 2), t.mPos.x, m(1, 0), m(1, 1), m(1, 2), t.mPos.y, m(2, 0),
                           m(2, 1), m(2, 2), t.mPos.z}};
}

TAffinef FromMat3x4(const GMat3x4<float>& m)
{
    return TAffinef{GMat3x3<float>{{m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2)}},
                    TVec3f{m(0, 3), m(1, 3), m(2, 3)}};
}

} // namespace qor::gfx
