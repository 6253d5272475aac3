#pragma once
// The helpers every camera rule calls each frame, inline in the rules' own
// code: a call per helper cost about as much as the work of a simple rule.
// Only the rule files include this.

#include <cmath>
#include <math.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define QOR_CAMERA_TURN_SSE 1
#else
#define QOR_CAMERA_TURN_SSE 0
#endif

#include "game/BrevinarCamera.h"
#include "game/CameraPlayerInfo.h"
#include "game/CameraRink.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"

namespace qor {

// The sine and cosine of one angle in one call where the C library offers
// it: its results are those of the two calls, bit for bit, and the angle is
// reduced once instead of twice.
inline void CameraSinCos(float radians, float& s, float& c)
{
#if defined(__GLIBC__)
    ::sincosf(radians, &s, &c);
#else
    s = std::sin(radians);
    c = std::cos(radians);
#endif
}

// |trunc(x)| without a library call (the build's instruction set has no
// rounding instruction): below 2^23 a float converts to int and back
// exactly; at or above it, and for infinities and NaNs, x is its own
// integral part.
inline float CameraWholeMagnitude(float x)
{
    const float a = std::fabs(x);
    return a < 8388608.0f ? static_cast<float>(static_cast<int>(a)) : a;
}

// Whether the remaining way, in whole units, is more than one whole step:
// |trunc(remaining)| > |trunc(step)|, with the remaining way left
// untruncated. For a whole number w, |trunc(r)| > w is |r| >= w + 1 while
// w + 1 is exact (below 2^24); from there on every float is whole, w + 1
// rounds to w or to the next float above it, and |r| > w decides alone.
// An infinite or NaN w gives false, as the truncated form does.
inline bool CameraMoreThanAStep(float remaining, float step)
{
    const float w = CameraWholeMagnitude(step);
    const float r = std::fabs(remaining);
    return r > w && r >= w + 1.0f;
}

// The component-wise sum of two points or offsets.
inline GVec3<float> CameraPlus(const GVec3<float>& a, const GVec3<float>& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// The rotation of a heading quaternion, for turning offsets by it: the
// same values as QuatToMat3 and MulMat3, bit for bit, worked out a column
// at a time in four-lane vectors (the fourth lane is never read). Every
// lane makes the scalar form's products and sums in its order: a
// difference is the sum with the negated term, 1 - t is 1 + (-t), and an
// entry off the diagonal is -0 + t, which is t for every t, a zero's sign
// included. Intrinsics are never fused into multiply-adds.
class CCameraTurn {
public:
    explicit CCameraTurn(const TQuatF& q)
    {
#if QOR_CAMERA_TURN_SSE
        const __m128 v = _mm_setr_ps(q.x, q.y, q.z, q.w);
        // Lanes (a, b, c) of v, w in the fourth.
#define QOR_LANES(a, b, c) _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, c, b, a))
        constexpr int X = 0, Y = 1, Z = 2, W = 3;
        const __m128 two = _mm_set1_ps(2.0f);
        const auto column = [&](__m128 a, __m128 b, __m128 bSign, __m128 tSign, __m128 k) {
            const __m128 t = _mm_mul_ps(two, _mm_add_ps(a, _mm_xor_ps(b, bSign)));
            return _mm_add_ps(k, _mm_xor_ps(t, tSign));
        };
        const float n = -0.0f;
        // (1 - 2(yy + zz), 2(xy + wz), 2(xz - wy))
        mColumn[0] = column(_mm_mul_ps(QOR_LANES(Y, X, X), QOR_LANES(Y, Y, Z)),
                            _mm_mul_ps(QOR_LANES(Z, W, W), QOR_LANES(Z, Z, Y)), _mm_setr_ps(0.0f, 0.0f, n, 0.0f),
                            _mm_setr_ps(n, 0.0f, 0.0f, 0.0f), _mm_setr_ps(1.0f, n, n, n));
        // (2(xy - wz), 1 - 2(xx + zz), 2(yz + wx))
        mColumn[1] = column(_mm_mul_ps(QOR_LANES(X, X, Y), QOR_LANES(Y, X, Z)),
                            _mm_mul_ps(QOR_LANES(W, Z, W), QOR_LANES(Z, Z, X)), _mm_setr_ps(n, 0.0f, 0.0f, 0.0f),
                            _mm_setr_ps(0.0f, n, 0.0f, 0.0f), _mm_setr_ps(n, 1.0f, n, n));
        // (2(xz + wy), 2(yz - wx), 1 - 2(xx + yy))
        mColumn[2] = column(_mm_mul_ps(QOR_LANES(X, Y, X), QOR_LANES(Z, Z, X)),
                            _mm_mul_ps(QOR_LANES(W, W, Y), QOR_LANES(Y, X, Y)), _mm_setr_ps(0.0f, n, 0.0f, 0.0f),
                            _mm_setr_ps(0.0f, 0.0f, n, 0.0f), _mm_setr_ps(n, n, 1.0f, n));
#undef QOR_LANES
#else
        mMatrix = QuatToMat3(q);
#endif
    }
    // MulMat3(QuatToMat3(q), v).
    [[nodiscard]] GVec3<float> Turned(const GVec3<float>& v) const
    {
#if QOR_CAMERA_TURN_SSE
        return Out(TurnedLanes(v));
#else
        return MulMat3(mMatrix, v);
#endif
    }
    // p + MulMat3(QuatToMat3(q), v), each component p's first.
    [[nodiscard]] GVec3<float> Placed(const GVec3<float>& p, const GVec3<float>& v) const
    {
#if QOR_CAMERA_TURN_SSE
        return Out(_mm_add_ps(_mm_setr_ps(p.x, p.y, p.z, 0.0f), TurnedLanes(v)));
#else
        const GVec3<float> r = MulMat3(mMatrix, v);
        return {p.x + r.x, p.y + r.y, p.z + r.z};
#endif
    }

private:
#if QOR_CAMERA_TURN_SSE
    // Each row's (m0 x + m1 y) + m2 z, the rows in the lanes.
    [[nodiscard]] __m128 TurnedLanes(const GVec3<float>& v) const
    {
        const __m128 xy = _mm_add_ps(_mm_mul_ps(mColumn[0], _mm_set1_ps(v.x)), _mm_mul_ps(mColumn[1], _mm_set1_ps(v.y)));
        return _mm_add_ps(xy, _mm_mul_ps(mColumn[2], _mm_set1_ps(v.z)));
    }
    static GVec3<float> Out(__m128 r)
    {
        alignas(16) float f[4];
        _mm_store_ps(f, r);
        return {f[0], f[1], f[2]};
    }
    __m128 mColumn[3];
#else
    GMat3x3<float> mMatrix;
#endif
};

inline const CPlayfield* CBrevinarCamera::Rink() const { return Target ? Target->mPlayfield : nullptr; }

inline const ICameraPlayerInfo* CBrevinarCamera::PlayerInfo() const
{
    if (Target == mInfoFor) return mInfo;
    return LookUpPlayerInfo();
}

inline const CBrevinarCamera::HStrNS& CBrevinarCamera::TypeOf(int which, const IEntity* entity) const
{
    if (entity != mTypeFor[which]) {
        mType[which] = entity->GetType();
        mTypeFor[which] = entity;
    }
    return mType[which];
}

inline bool CBrevinarCamera::TargetIs(const HStrNS& type) const { return Target && TypeOf(0, Target) == type; }

inline CBrevinarCamera::TCameraFrame CBrevinarCamera::Finish(GVec3<float>& eye, unsigned int ms, bool ruleSmooth,
                                                                bool eyeClear)
{
    TCameraFrame frame;
    frame.HasView = true;
    if (VibrationLeft > 0) {
        Shake(ms);
        frame.Shaking = true;
    }
    frame.Smooth = (JustStarted && !SmoothOnStart) ? false : ruleSmooth;
    JustStarted = false;
    // The eye is written back only when it moves: above the height limit or
    // too near the boards. An eye the rule found clear of the boards by 1
    // is clear by 0.5.
    const CPlayfield* rink = Rink();
    if ((MaxY != -1.0f && eye.y > MaxY) || (!eyeClear && rink && !CameraEyeClear(*rink, eye, 0.5f)))
        KeepEyeInside(eye);
    return frame;
}

inline CBrevinarCamera::TFollowOffsets CBrevinarCamera::FollowOffsets(bool fast) const
{
    if (fast)
        return {EyeWhenFast, LookAtWhenFast, AddToEyeAfterRotateWhenFast, InclineUpWhenFast && DisplacementWhenFast};
    return {Eye, LookAt, AddToEyeAfterRotate, Type != eTargetGoalKeeper && InclineUp && Displacement};
}

inline bool CBrevinarCamera::GetTargetPosition(bool /*useEntityPosition*/, GVec3<float>& out) const
{
    // Entities carry no scene object of their own here: both sources are the
    // entity's position.
    if (!Target) return false;
    out = GVec3<float>(Target->mPos.x + AddToEyeAfterRotate.x, Target->mPos.y + AddToEyeAfterRotate.y,
                       Target->mPos.z + AddToEyeAfterRotate.z);
    return true;
}

inline bool CBrevinarCamera::GetTargetPositionAndRotation(bool /*useEntityPosition*/, GVec3<float>& pos,
                                                            TQuatF& rot)
{
    if (!Target) return false;
    pos = Target->mPos;
    const ICameraPlayerInfo* player = PlayerInfo();
    if (Type == eTargetGoalKeeper || Type == eTargetDefender || !player)
        rot = Target->mRot;
    else
        rot = player->GetHeadingRot();
    if (Type == eGamePlay && player) {
        AddFastBlendOffset(player->GetCameraState(), pos);
        return true;
    }
    pos.x += AddToEyeAfterRotate.x;
    pos.y += AddToEyeAfterRotate.y;
    pos.z += AddToEyeAfterRotate.z;
    if (Type != eGamePlay) Fast = false;
    return true;
}

inline void CBrevinarCamera::TargetPlacing(const TCameraPlayerReading* reading, GVec3<float>& pos,
                                             TQuatF& rot)
{
    pos = Target->mPos;
    if (Type == eTargetGoalKeeper || Type == eTargetDefender || !reading)
        rot = Target->mRot;
    else
        rot = reading->Heading;
    if (Type == eGamePlay && reading) {
        AddFastBlendOffset(reading->State, pos);
        return;
    }
    pos.x += AddToEyeAfterRotate.x;
    pos.y += AddToEyeAfterRotate.y;
    pos.z += AddToEyeAfterRotate.z;
    if (Type != eGamePlay) Fast = false;
}

} // namespace qor
