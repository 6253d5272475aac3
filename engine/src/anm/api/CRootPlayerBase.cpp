/*
 * Turns the root channels of a playing animation into a transform measured from a movable
 * reference pose. GetOutput binds to the state's head, samples position, rotation and scale
 * through the codec providers and carries the first two into the reference's frame, caching the
 * result by frame position. The Synchronize methods return that output, or a blend with it, and
 * then take the current pose as the new reference, so successive calls hand out successive pieces
 * of motion.
 */
#include "anm/api/CRootPlayerBase.h"

#include <cmath>
#include <cstring>

#include "anm/CAnimRes.h"
#include "anm/util/anmGID.h"
#include "anm/api/CMemPoolManager.h"
#include "anm/api/anmAPI.h"
#include "anm/codecs/CCodecMgr.h"
#include "anm/api/CTimeController.h"
#include "vyn/strings/HashString.h"

namespace qor::anm {

namespace {
const TPoolObject<CRootPlayerBase> sRootPlayerPool(CMemPoolManager::ePoolRootBasePlayers);

using Quat = numeric::TQuaternion<float>;
using Vec3 = GVec3<float>;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// Registry indices of the root channels' properties: the registry always
// puts them first.
constexpr std::uint32_t kPositions = 0, kRotations = 1, kScales = 2;

// The offset counts elements, not bytes: with a 12-byte T, offset 2 reads from byte 24. A missing
// provider, another element size or an offset past the frame gives false and leaves out untouched.
template <class T> bool Read(CCodecMgr& codecs, std::uint32_t provider, std::uint32_t offset, float f, T& out)
{
    CAnimProvider* p = codecs.GetProvider(provider);
    if (!p) return false;
    if (p->GetLastPosition() != f) p->BuildFrame(f);
    const TArray<void>& frame = p->GetFrame();
    if (!frame.mData || frame.mElemSize != sizeof(T) || offset >= frame.mCount) return false;
    std::memcpy(static_cast<void*>(&out),
                static_cast<const unsigned char*>(frame.mData) + std::size_t(offset) * sizeof(T), sizeof(T));
    return true;
}
} // namespace

const TTransform& TTransform::Identity()
{
    static const TTransform sIdentity;
    return sIdentity;
}

// Hamilton product: the result applies b first and then a, so the arguments cannot be swapped.
Quat QuatMul(const Quat& a, const Quat& b)
{
    return Quat(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// Row-major, for column vectors, and a pure rotation only while q has unit length. A quarter turn
// about z, q = (0, 0, 0.7071, 0.7071), gives m[0] = 0, m[1] = -1 and m[3] = 1, which takes the x
// axis to y.
void QuatToMatrix(const Quat& q, float m[9])
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    m[0] = 1 - 2 * (yy + zz), m[1] = 2 * (xy - wz), m[2] = 2 * (xz + wy);
    m[3] = 2 * (xy + wz), m[4] = 1 - 2 * (xx + zz), m[5] = 2 * (yz - wx);
    m[6] = 2 * (xz - wy), m[7] = 2 * (yz + wx), m[8] = 1 - 2 * (xx + yy);
}

CRootPlayerBase* CRootPlayerBase::Create(CModuleParts& parts)
{
    CAPI* api = parts.GetAPI();
    return api && api->mPools ? api->mPools->mRootBasePlayers.New(parts) : nullptr;
}

// Accepts null. When the pools cannot be reached, only the destructor runs and the storage is not
// released here.
void CRootPlayerBase::Destroy(CRootPlayerBase* player)
{
    if (!player) return;
    CAPI* api = player->mParts ? player->mParts->GetAPI() : nullptr;
    if (api && api->mPools)
        api->mPools->mRootBasePlayers.Delete(player);
    else
        player->~CRootPlayerBase();
}

void CRootPlayerBase::DeleteMe() { Destroy(this); }

bool CRootPlayerBase::UpdateBinding(const CAnimState& state)
{
    if (mHead == state.mHead) return mValid;
    mValid = false;
    const anmHeadChunk character = state.mHead.FindChunk(gid_Character);
    if (character.IsEmpty()) {
        // A head without this chunk is not remembered, so the next call searches it again. One
        // that has the chunk but lacks a channel is remembered as invalid.
        mHead = anmHeadChunk();
        return false;
    }
    mHead = state.mHead;
    mValid = character.FindOffset(gid_Positions, mPositions) && character.FindOffset(gid_Rotations, mRotations) &&
             character.FindOffset(gid_Scales, mScales);
    // Frame positions are not negative, so -1 matches none of them and forces a fresh sample for
    // the new head.
    mLastFrame = -1.0f;
    return mValid;
}

// Reading stops at the first channel that fails, so p and q may already be written when this
// returns false. Callers sample into locals for that reason.
bool CRootPlayerBase::Sample(const CAnimState& state, float f, Vec3& p, Quat& q, Vec3& s) const
{
    const CAnimRes* anim = state.GetAnim();
    CCodecMgr* codecs = anim ? anim->GetCodecMgr() : nullptr;
    if (!codecs) return false;
    return Read(*codecs, kPositions, mPositions, f, p) && Read(*codecs, kRotations, mRotations, f, q) &&
           Read(*codecs, kScales, mScales, f, s);
}

const TTransform& CRootPlayerBase::GetOutput(const CAnimState& state)
{
    const float f = state.GetFramePos();
    if (!UpdateBinding(state) || f == mLastFrame) return mOutput;
    Vec3 p, s;
    Quat q;
    // A failed sample keeps the previous output and leaves mLastFrame alone, so the same frame is
    // tried again on the next call.
    if (!Sample(state, f, p, q, s)) return mOutput;
    mLastFrame = f;
    const float* r = mRef.mRot;
    mOutput.mPosition = {r[0] * p.x + r[1] * p.y + r[2] * p.z + mRef.mPos.x,
                         r[3] * p.x + r[4] * p.y + r[5] * p.z + mRef.mPos.y,
                         r[6] * p.x + r[7] * p.y + r[8] * p.z + mRef.mPos.z};
    mOutput.mRotation = QuatMul(mRefRotation, q);
    mOutput.mScale = s;
    return mOutput;
}

void CRootPlayerBase::ResetReference(CAnimState& state)
{
    // A looping clock that rests at its end wraps first, so the reference is taken where the next
    // pass begins. The zero-length update moves no time but brings the clock to the state's
    // nonzero speed.
    if (state.mInfo.mLoop) state.mClock.Loop();
    state.mClock.Update(0, state.mInfo.mSpeed);
    Vec3 p, s;
    Quat q;
    if (!Sample(state, state.GetFramePos(), p, q, s)) return;
    // The conjugate inverts a unit quaternion, so multiplying it with the reference rotation
    // itself gives identity.
    mRefRotation = Quat(-q.x, -q.y, -q.z, q.w);
    QuatToMatrix(mRefRotation, mRef.mRot);
    // The translation is the negated position itself, not rotated: the
    // motion is measured from the reference position in the reference's axes
    // relative to the origin.
    mRef.mPos = {-p.x, -p.y, -p.z};
    mOutput = TTransform::Identity();
}

TTransform CRootPlayerBase::Synchronize(CAnimState& state)
{
    // This must be a copy: ResetReference overwrites the mOutput that GetOutput refers to.
    const TTransform result = GetOutput(state);
    if (!mValid) return result;
    ResetReference(state);
    return result;
}

TTransform CRootPlayerBase::BlendOutput(const CAnimState& state, TTransform t, float w)
{
    if (!UpdateBinding(state)) return t;
    // Evaluated before the weight is tested, so the cached output follows the state even at weight
    // 0.
    const TTransform o = GetOutput(state);
    if (!(w > 0.0f)) return t;
    if (w >= 1.0f) return o;
    const float v = 1.0f - w;
    t.mPosition = {t.mPosition.x * v + o.mPosition.x * w, t.mPosition.y * v + o.mPosition.y * w,
                   t.mPosition.z * v + o.mPosition.z * w};
    Quat b = o.mRotation;
    const Quat& a = t.mRotation;
    // q and -q are the same rotation. Flipping b when the dot product is negative makes the blend
    // take the shorter way round.
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f) b = Quat(-b.x, -b.y, -b.z, -b.w);
    Quat r(a.x * v + b.x * w, a.y * v + b.y * w, a.z * v + b.z * w, a.w * v + b.w * w);
    const float len2 = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
    if (len2 > 0.0f) {
        const float inv = 1.0f / std::sqrt(len2);
        r = Quat(r.x * inv, r.y * inv, r.z * inv, r.w * inv);
        t.mRotation = r;
    }
    return t;
}

TTransform CRootPlayerBase::Synchronize(CAnimState& state, TTransform t, float w)
{
    w = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
    const TTransform result = BlendOutput(state, t, w);
    if (!mValid) return result;
    ResetReference(state);
    return result;
}

} // namespace qor::anm
