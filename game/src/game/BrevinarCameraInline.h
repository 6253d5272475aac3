#pragma once
// The helpers every camera rule calls each frame, inline in the rules' own
// code: a call per helper cost about as much as the work of a simple rule.
// Only the rule files include this.

#include <cmath>
#include <math.h>

#include "game/BrevinarCamera.h"
#include "game/CameraPlayerInfo.h"
#include "game/CameraRink.h"
#include "game/Playfield.h"
#include "game/entities/Entity.h"
#include "numeric/lanes.h"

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
// at a time in four lanes (the fourth lane is never read). Every lane makes
// the scalar form's products and sums in its order: a difference is the sum
// with the negated term, 1 - t is 1 + (-t), and an entry off the diagonal
// is -0 + t, which is t for every t, a zero's sign included.
class CCameraTurn {
public:
    explicit CCameraTurn(const TQuatF& q)
    {
        using numeric::Lanes;
        using numeric::LanesPick;
        using numeric::TLanes4;
        const TLanes4 v = Lanes(q.x, q.y, q.z, q.w);
        constexpr int X = 0, Y = 1, Z = 2, W = 3;
        const TLanes4 two = numeric::LanesSplat(2.0f);
        // k + (2 (a + b with the bSign lanes negated)) with the tSign lanes negated.
        const auto column = [&](TLanes4 a, TLanes4 b, TLanes4 bSign, TLanes4 tSign, TLanes4 k) {
            const TLanes4 t = numeric::LanesMul(two, numeric::LanesAdd(a, numeric::LanesXor(b, bSign)));
            return numeric::LanesAdd(k, numeric::LanesXor(t, tSign));
        };
        const auto mul = [](TLanes4 a, TLanes4 b) { return numeric::LanesMul(a, b); };
        const float n = -0.0f;
        // (1 - 2(yy + zz), 2(xy + wz), 2(xz - wy))
        mColumn[0] = column(mul(LanesPick<Y, X, X, W>(v), LanesPick<Y, Y, Z, W>(v)),
                            mul(LanesPick<Z, W, W, W>(v), LanesPick<Z, Z, Y, W>(v)), Lanes(0.0f, 0.0f, n, 0.0f),
                            Lanes(n, 0.0f, 0.0f, 0.0f), Lanes(1.0f, n, n, n));
        // (2(xy - wz), 1 - 2(xx + zz), 2(yz + wx))
        mColumn[1] = column(mul(LanesPick<X, X, Y, W>(v), LanesPick<Y, X, Z, W>(v)),
                            mul(LanesPick<W, Z, W, W>(v), LanesPick<Z, Z, X, W>(v)), Lanes(n, 0.0f, 0.0f, 0.0f),
                            Lanes(0.0f, n, 0.0f, 0.0f), Lanes(n, 1.0f, n, n));
        // (2(xz + wy), 2(yz - wx), 1 - 2(xx + yy))
        mColumn[2] = column(mul(LanesPick<X, Y, X, W>(v), LanesPick<Z, Z, X, W>(v)),
                            mul(LanesPick<W, W, Y, W>(v), LanesPick<Y, X, Y, W>(v)), Lanes(0.0f, n, 0.0f, 0.0f),
                            Lanes(0.0f, 0.0f, n, 0.0f), Lanes(n, n, 1.0f, n));
    }
    // MulMat3(QuatToMat3(q), v).
    [[nodiscard]] GVec3<float> Turned(const GVec3<float>& v) const { return numeric::LanesXyz(TurnedLanes(v)); }
    // p + MulMat3(QuatToMat3(q), v), each component p's first.
    [[nodiscard]] GVec3<float> Placed(const GVec3<float>& p, const GVec3<float>& v) const
    {
        return numeric::LanesXyz(numeric::LanesAdd(numeric::Lanes(p.x, p.y, p.z, 0.0f), TurnedLanes(v)));
    }

private:
    // Each row's (m0 x + m1 y) + m2 z, the rows in the lanes.
    [[nodiscard]] numeric::TLanes4 TurnedLanes(const GVec3<float>& v) const
    {
        using numeric::LanesAdd;
        using numeric::LanesMul;
        using numeric::LanesSplat;
        const numeric::TLanes4 xy =
            LanesAdd(LanesMul(mColumn[0], LanesSplat(v.x)), LanesMul(mColumn[1], LanesSplat(v.y)));
        return LanesAdd(xy, LanesMul(mColumn[2], LanesSplat(v.z)));
    }
    numeric::TLanes4 mColumn[3];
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
    if ((MaxY != -1.0f && eye.y > MaxY) || (!eyeClear && rink && !CameraEyeClear(*rink, eye, 0.5f))) KeepEyeInside(eye);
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

inline bool CBrevinarCamera::GetTargetPositionAndRotation(bool /*useEntityPosition*/, GVec3<float>& pos, TQuatF& rot)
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

inline void CBrevinarCamera::TargetPlacing(const TCameraPlayerReading* reading, GVec3<float>& pos, TQuatF& rot)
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
