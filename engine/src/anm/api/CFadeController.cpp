/*
 * Turns elapsed milliseconds into a blend weight that goes from a start weight to 1 after an
 * optional delay. Update moves a clock, held between 0 and the end time, and hands back the time
 * it could not use. ApplySpeed first restates that clock for the current playback speed.
 */
#include "anm/api/CFadeController.h"

#include <climits>
#include <cmath>

#include "anm/api/CTimeController.h"
#include "anm/api/TimeMath.h"
#include "anm/CAnimRes.h"

namespace qor::anm {

using timemath::ToInt;

namespace {
int Clip(unsigned v) { return v > 0x7FFFFFFFu ? INT_MAX : static_cast<int>(v); }
} // namespace

CFadeController::CFadeController(float startWeight, unsigned delay, unsigned fadeTime)
    : mStartWeight(startWeight), mFadeTime(Clip(fadeTime)), mDelay(Clip(delay))
{
    const long long end = static_cast<long long>(mDelay) + mFadeTime;
    mEndTime = end > INT_MAX ? INT_MAX : static_cast<int>(end);
    // The slope is weight per millisecond: a start of 0.2 over 400 ms gives 0.002. Without a fade
    // it is 0, which also avoids dividing by zero.
    mSlope = mFadeTime > 0 ? (1.0f - startWeight) / static_cast<float>(mFadeTime) : 0.0f;
}

CFadeController::CFadeController(const anmTransitionInfo& info, const res::CResRef& ref)
    : mStartWeight(info.mStartWeight)
{
    const CAnimRes* anim = AnimOf(res::CResLock(ref));
    if (!anim) {
        mStartWeight = 0.0f;
        return;
    }
    mFadeTime = mEndTime = ToInt(static_cast<float>(anim->GetLength()) * info.mFade);
    if (mFadeTime < 0) mFadeTime = mEndTime = 0;
    mSlope = mFadeTime > 0 ? (1.0f - mStartWeight) / static_cast<float>(mFadeTime) : 0.0f;
}

void CFadeController::ApplySpeed(float speed)
{
    const float s = std::fabs(speed);
    if (s == 0.0f || s == mSpeed) return;
    const float total = static_cast<float>(mDelay) + static_cast<float>(mFadeTime);
    // A completed fade maps to the full total rather than its rounded clock, so it is still
    // complete after the change. Going from speed 1 to 2, clock 100 of 300 becomes 50 of 150.
    const float t = mTime == mEndTime ? total : mSpeed * static_cast<float>(mTime);
    mSpeed = s;
    mTime = ToInt(t / s);
    mEndTime = ToInt(std::fabs(total / s));
}

int CFadeController::Update(int ms, float speed)
{
    if (speed == 0.0f) return 0;
    ApplySpeed(speed);
    const long long t = static_cast<long long>(mTime) + ms;
    if (t > mEndTime) {
        mTime = mEndTime;
        return ToInt(static_cast<float>(t - mEndTime) * mSpeed);
    }
    if (t < 0) {
        mTime = 0;
        return static_cast<int>(-t > INT_MAX ? INT_MAX : -t);
    }
    mTime = static_cast<int>(t);
    return 0;
}

float CFadeController::GetWeight() const
{
    if (mTime == mEndTime && mFadeTime > 0) return 1.0f;
    if (mTime < mDelay) return mStartWeight;
    return mStartWeight + static_cast<float>(mTime - mDelay) * mSlope;
}

} // namespace qor::anm
