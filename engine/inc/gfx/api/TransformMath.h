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
GMat3x3<float> QuatToMatrix(const TQuatf& q);
// The unit quaternion of a rotation matrix (trace method, then normalised).
TQuatf MatrixToQuat(const GMat3x3<float>& m);
// Hamilton product a * b (b applied first).
TQuatf QuatMul(const TQuatf& a, const TQuatf& b);
TQuatf QuatConjugate(const TQuatf& q);
// m * v and transpose(m) * v.
TVec3f MulVec(const GMat3x3<float>& m, const TVec3f& v);
TVec3f MulVecTransposed(const GMat3x3<float>& m, const TVec3f& v);
// a then b inside a: the affine product a * b.
TAffinef Compose(const TAffinef& a, const TAffinef& b);

// Between the affine form and the 3x4 layout (translation in elements 3, 7, 11).
GMat3x4<float> ToMat3x4(const TAffinef& t);
TAffinef FromMat3x4(const GMat3x4<float>& m);

} // namespace qor::gfx
