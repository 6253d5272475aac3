/*
 * Plays an animation over a base animation, with a weight that fades in at the start and out at
 * the end. Two ramps hold the fades: the fade-in counts as its value, the fade-out as one minus
 * its value, and the smaller is the layer's weight. Setting an animation or adding a transition
 * calls the base class first, then rebuilds both ramps from the resource's length. UpdateTime
 * advances the queue and the ramps and blends the root motion; UpdateOutput then blends the pose
 * with the weight the ramps have reached.
 */
#include "gfx/api/animation/CAnimLayer.h"

#include <climits>
#include <cmath>

#include "anm/CAnimRes.h"
#include "anm/api/CTimeController.h"
#include "gfx/api/CHierarchyRoot.h"

namespace qor::gfx {

namespace {

// A ramp without a fade time does not count as complete, even when its time equals its end, so a
// layer with no fade-out is not taken for a finished one.
bool IsComplete(const anm::CFadeController& ramp) { return ramp.mFadeTime > 0 && ramp.mTime == ramp.mEndTime; }

// The ramp's value: its start until its delay, then rising by its slope.
float ValueOf(const anm::CFadeController& ramp)
{
    // With start 0, delay 700 and slope 1/300, time 600 gives 0 and time 850 gives 150/300 = 0.5.
    if (ramp.mTime < ramp.mDelay) return ramp.mStartWeight;
    return ramp.mStartWeight + static_cast<float>(ramp.mTime - ramp.mDelay) * ramp.mSlope;
}

anm::CFadeController Ramp(float start, int delay, int duration)
{
    return anm::CFadeController(start, static_cast<unsigned>(delay < 0 ? 0 : delay),
                                static_cast<unsigned>(duration < 0 ? 0 : duration));
}

// A zero-length animation and a resource that is no animation both give 0; isAnim tells them
// apart.
int LengthOf(const res::CResRef& ref, bool& isAnim)
{
    const anm::CAnimRes* anim = anm::AnimOf(res::CResLock(ref));
    isAnim = anim != nullptr;
    if (!anim) return 0;
    const std::uint32_t l = anim->GetLength();
    return l > static_cast<std::uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(l);
}

int Frac(float f, int length)
{
    // NaN fails f == f and becomes 0; other values are clamped to 0..1. A fraction of 0.25 of
    // length 1000 gives 250.
    const float c = !(f == f) ? 0.0f : (f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f));
    return static_cast<int>(c * static_cast<float>(length));
}

} // namespace

CAnimLayer::CAnimLayer() { ResetFades(); }

// Names the base's Done because this class's own only resets the fades.
CAnimLayer::~CAnimLayer() { CHierarchyAnimBase::Done(); }

void CAnimLayer::ResetFades()
{
    mFadeIn = Ramp(1.0f, 0, 0);
    mFadeOut = Ramp(0.0f, 0, 0);
}

void CAnimLayer::Done() { ResetFades(); }

int CAnimLayer::WithFades(int id, const res::CResRef& ref, int fadeIn, int fadeOut)
{
    bool isAnim = false;
    const int length = LengthOf(ref, isAnim);
    if (!isAnim) {
        ResetFades();
        return id;
    }
    // Neither fade may outlast the animation, and the fade-out is delayed so that it ends with it.
    // For length 1000, a fade-in of 200 runs from 0 to 200 and a fade-out of 300 starts at 700.
    // Without a fade-in the ramp starts at 1, at full weight.
    const int fi = fadeIn < length ? fadeIn : length;
    const int fo = fadeOut < length ? fadeOut : length;
    mFadeIn = Ramp(fi < 1 ? 1.0f : 0.0f, 0, fi);
    mFadeOut = Ramp(0.0f, length - (fo < 0 ? 0 : fo), fo);
    return id;
}

int CAnimLayer::WithFadesFrac(int id, const res::CResRef& ref, float fadeIn, float fadeOut)
{
    bool isAnim = false;
    const int length = LengthOf(ref, isAnim);
    if (!isAnim) {
        ResetFades();
        return id;
    }
    return WithFades(id, ref, Frac(fadeIn, length), Frac(fadeOut, length));
}

int CAnimLayer::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, int fadeIn, int fadeOut)
{
    return WithFades(CHierarchyAnimBase::SetAnimation(ref, source), ref, fadeIn, fadeOut);
}

int CAnimLayer::AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition,
                              int fadeIn, int fadeOut)
{
    return WithFades(CHierarchyAnimBase::AddTransition(ref, source, transition), ref, fadeIn, fadeOut);
}

int CAnimLayer::SetAnimation(const res::CResRef& ref, const anmSourceInfo& source, float fadeIn, float fadeOut)
{
    return WithFadesFrac(CHierarchyAnimBase::SetAnimation(ref, source), ref, fadeIn, fadeOut);
}

int CAnimLayer::AddTransition(const res::CResRef& ref, const anmSourceInfo& source, const anmTransitionInfo& transition,
                              float fadeIn, float fadeOut)
{
    return WithFadesFrac(CHierarchyAnimBase::AddTransition(ref, source, transition), ref, fadeIn, fadeOut);
}

void CAnimLayer::SetFadeOut(int ms)
{
    if (IsQueueEmpty() || IsFadedOut()) return;
    // The new ramp starts at the value the old one has reached, so the weight does not jump: at
    // 0.4 the weight is 0.6 and falls from there.
    mFadeOut = Ramp(ValueOf(mFadeOut), 0, ms);
}

void CAnimLayer::CancelFadeIn() { mFadeIn = Ramp(1.0f, 0, 0); }
void CAnimLayer::CancelFadeOut() { mFadeOut = Ramp(0.0f, 0, 0); }
void CAnimLayer::CancelFading()
{
    CancelFadeIn();
    CancelFadeOut();
}

void CAnimLayer::ReleaseAnimation()
{
    CScnAnim::ReleaseAnimation();
    ResetFades();
}

float CAnimLayer::GetFadeInWeight() const { return IsComplete(mFadeIn) ? 1.0f : ValueOf(mFadeIn); }
float CAnimLayer::GetFadeOutWeight() const { return IsComplete(mFadeOut) ? 0.0f : 1.0f - ValueOf(mFadeOut); }

float CAnimLayer::GetWeight() const
{
    const float a = GetFadeInWeight();
    const float b = GetFadeOutWeight();
    // The smaller weight wins where the fades overlap: 0.5 and 0.8 give 0.5, not their product.
    return a < b ? a : b;
}

bool CAnimLayer::IsFadedOut() const { return IsComplete(mFadeOut) || GetFadeOutWeight() == 0.0f; }

bool CAnimLayer::IsFinished() const { return IsQueueEmpty() || IsFadedOut(); }

void CAnimLayer::UpdateTime(int ms, anm::TTransform& root)
{
    if (IsQueueEmpty()) {
        ResetFades();
        return;
    }
    if (IsFadedOut()) return;
    // The base class moves a separate step, so the layer's motion reaches root only through
    // SyncRoot, by weight. The ramps advance before that, at the speed of the queue's state, so
    // the blend uses the new weight.
    anm::TTransform step = anm::TTransform::Identity();
    CHierarchyAnimBase::UpdateTime(ms, step);
    const anm::CAnimState* state = mQueue->GetState();
    const float speed = state ? state->mInfo.mSpeed : 1.0f;
    (void)mFadeIn.Update(ms, speed);
    (void)mFadeOut.Update(ms, speed);
    if (!IsQueueEmpty() && !IsFadedOut())
        SyncRoot(root, step);
    else
        CScnAnim::ReleaseAnimation();
}

void CAnimLayer::SyncRoot(anm::TTransform& root, const anm::TTransform& step) const
{
    // Without an entry in mDesc the weight is 0 and root stays as it was.
    const float w = GetWeight() * (mDesc.size() ? mDesc.begin()->mWeight : 0.0f);
    if (!(w > 0.0f)) return;
    if (w >= 1.0f) {
        root = step;
        return;
    }
    const float k = 1.0f - w;
    // With w = 0.25, a root x of 4 and a step x of 8 give 3 + 2 = 5.
    root.mPosition = {k * root.mPosition.x + w * step.mPosition.x, k * root.mPosition.y + w * step.mPosition.y,
                      k * root.mPosition.z + w * step.mPosition.z};
    numeric::TQuaternion<float> r = step.mRotation;
    const numeric::TQuaternion<float>& q = root.mRotation;
    // A quaternion and its negative are the same rotation; flipping the sign makes the blend take
    // the shorter way round.
    if (q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w < 0.0f) r = {-r.x, -r.y, -r.z, -r.w};
    numeric::TQuaternion<float> m{k * q.x + w * r.x, k * q.y + w * r.y, k * q.z + w * r.z, k * q.w + w * r.w};
    const float n = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z + m.w * m.w);
    root.mRotation = n > 0.0f ? numeric::TQuaternion<float>{m.x / n, m.y / n, m.z / n, m.w / n} : q;
}

namespace {

// Milliseconds left to the ramp's end at the current speed, or INT_MAX.
int TimeLeft(anm::CFadeController ramp, float speed)
{
    // At speed 0 the end is not reached, and a ramp already at its end has none ahead; both give
    // INT_MAX, which drops out of the caller's minimum. The ramp is a copy, so ApplySpeed leaves
    // the layer's own untouched.
    if (speed == 0.0f) return INT_MAX;
    ramp.ApplySpeed(speed);
    return ramp.mTime < ramp.mEndTime ? ramp.mEndTime - ramp.mTime : INT_MAX;
}

} // namespace

int CAnimLayer::GetSynchroTime() const
{
    if (IsQueueEmpty() || IsFadedOut()) return INT_MAX;
    int t = CHierarchyAnimBase::GetSynchroTime();
    const anm::CAnimState* state = mQueue->GetState();
    const float speed = state ? state->mInfo.mSpeed : 1.0f;
    const int in = TimeLeft(mFadeIn, speed);
    const int out = TimeLeft(mFadeOut, speed);
    if (in < t) t = in;
    if (out < t) t = out;
    return t;
}

void CAnimLayer::UpdateOutput(const CHierarchyAnimBase& base)
{
    if (!mRoot || IsHidden(mRoot) || IsQueueEmpty() || IsFadedOut()) return;
    // The order matters: mTable takes the base's values, the queue writes over them, and a pose is
    // made local before the mixer blends the two tables.
    PrepareOutput();
    // What the layer's animation does not write must not pull the base
    // anywhere: those entries start from the base's values.
    RefreshFrom(base);
    mQueue->UpdateOutput();
    if (mPose) TransformToLocal();
    // The layer's values blend through the registry of its queue's module.
    mMixer.UseParts(&mQueue->GetParts());
    mMixer.SetTables(base.GetTable(), mTable);
    mMixer.Update(GetWeight());
}

} // namespace qor::gfx
