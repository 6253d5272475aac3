#pragma once
// The transform arithmetic the scene graph shares. Quaternions are x, y, z, w;
// R(q) is the rotation matrix for column vectors; a transform (p, q) maps v to
// R(q)v + p, and a parent composes on the left. Nothing here normalises unless
// it says so.

#include "anm/util/TAffineTranform.h"
#include "numeric/matrix.h"
#include "numeric/quaternion.h"
#include "numeric/vector.h"

namespace qor::gfx {

using TQuatf = numeric::TQuaternion<float>;
using TVec3f = GVec3<float>;
using TAffinef = anm::TAffineTranform<GMat3x3<float>, GVec3<float>>;

constexpr TQuatf kIdentityQuat{0.f, 0.f, 0.f, 1.f};

// The identity transform.
TAffinef IdentityAffine();
// R(q), from q as stored (an unnormalised q gives a scaled, sheared matrix).
inline GMat3x3<float> QuatToMatrix(const TQuatf& q)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    return GMat3x3<float>{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 2 * (x * y + z * w),
                           1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 2 * (x * z - y * w), 2 * (y * z + x * w),
                           1 - 2 * (x * x + y * y)}};
}
// The unit quaternion of a rotation matrix (trace method, then normalised).
TQuatf MatrixToQuat(const GMat3x3<float>& m);
// Hamilton product a * b (b applied first).
inline TQuatf QuatMul(const TQuatf& a, const TQuatf& b)
{
    return TQuatf{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                  a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline TQuatf QuatConjugate(const TQuatf& q) { return TQuatf{-q.x, -q.y, -q.z, q.w}; }
// m * v and transpose(m) * v.
inline TVec3f MulVec(const GMat3x3<float>& m, const TVec3f& v)
{
    return TVec3f{m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z, m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                  m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}
TVec3f MulVecTransposed(const GMat3x3<float>& m, const TVec3f& v);
// a then b inside a: the affine product a * b.
inline TAffinef Compose(const TAffinef& a, const TAffinef& b)
{
    TAffinef out;
    for (unsigned r = 0; r < 3; ++r)
        for (unsigned c = 0; c < 3; ++c)
            out.mRot(r, c) = a.mRot(r, 0) * b.mRot(0, c) + a.mRot(r, 1) * b.mRot(1, c) + a.mRot(r, 2) * b.mRot(2, c);
    const TVec3f p = MulVec(a.mRot, b.mPos);
    out.mPos = TVec3f{p.x + a.mPos.x, p.y + a.mPos.y, p.z + a.mPos.z};
    return out;
}

// Between the affine form and the 3x4 layout (translation in elements 3, 7, 11).
GMat3x4<float> ToMat3x4(const TAffinef& t);
TAffinef FromMat3x4(const GMat3x4<float>& m);

} // namespace qor::gfx
