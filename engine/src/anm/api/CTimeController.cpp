/*
 * Keeps an animation's playback position as integer time already divided by the speed, so that
 * elapsed milliseconds add to it directly. ApplySpeed rescales position and length together,
 * Update advances and stops at either end, and Loop wraps a clock that stopped there. CAnimState
 * derives frame positions and end tests from this clock.
 */
#include "anm/api/CTimeController.h"

#include <climits>
#include <cmath>

#include "TimeMath.h"
#include "anm/CAnimRes.h"
#include "dtl/type_id.h"

namespace qor::anm {

using timemath::Clamp01;
using timemath::ToInt;

// Needs mDuration set beforehand. Samples are fence posts: 31 of them span 30 intervals, and 0 or
// 1 sample leaves none.
void CTimeController::Init(std::uint32_t samples)
{
    mIntervals = samples ? samples - 1 : 0;
    mScaledDuration = mDuration;
    mInvDuration = mDuration > 0 ? 1.0f / static_cast<float>(mDuration) : 0.0f;
    mInvIntervals = mIntervals ? 1.0f / static_cast<float>(mIntervals) : 0.0f;
}

// Keeps the place in the animation while its time scale changes: with duration 1000, going from
// speed 1 at time 500 to speed 2 gives time 250 of 500.
void CTimeController::ApplySpeed(float speed)
{
    if (speed == 0.0f || speed == mSpeed) return;
    const float t = AtEnd() ? static_cast<float>(mDuration) : static_cast<float>(mTime) * std::fabs(mSpeed);
    mSpeed = speed;
    mTime = ToInt(t / std::fabs(speed));
    mScaledDuration = ToInt(std::fabs(static_cast<float>(mDuration) / speed));
}

// Returns the overshoot in animation time, or 0 if the move fits. At speed 2 with a scaled length
// of 500, 100 ms from 450 reaches 550, so the clock stops at 500 and 100 is returned.
int CTimeController::Update(int ms, float speed)
{
    if (speed == 0.0f) return 0;
    if (ms < 0) {
        speed = -speed;
        // Negating INT_MIN would overflow an int.
        ms = ms == INT_MIN ? INT_MAX : -ms;
    }
    ApplySpeed(speed);
    if (speed > 0.0f) {
        const long long t = static_cast<long long>(mTime) + ms;
        if (t > mScaledDuration) {
            mTime = mScaledDuration;
            return ToInt(static_cast<float>(t - mScaledDuration) * speed);
        }
        mTime = static_cast<int>(t);
    } else {
        const long long t = static_cast<long long>(mTime) - ms;
        if (t < 0) {
            mTime = 0;
            return ToInt(static_cast<float>(t) * speed);
        }
        mTime = static_cast<int>(t);
    }
    return 0;
}

bool CTimeController::Loop()
{
    if (mSpeed > 0.0f && mTime == mScaledDuration) {
        mTime = 0;
        return true;
    }
    if (mSpeed < 0.0f && mTime == 0) {
        mTime = mScaledDuration;
        return true;
    }
    return false;
}

float CTimeController::GetAverage() const
{
    // Rounding would miss the end: duration 1000 at speed 3 scales to 333, and 333 * 3 is only
    // 999.
    if (AtEnd()) return 1.0f;
    return Clamp01(static_cast<float>(mTime) * std::fabs(mSpeed) * mInvDuration);
}

int CTimeController::GetAnimTime() const
{
    if (AtEnd()) return mDuration;
    return ToInt(static_cast<float>(mTime) * std::fabs(mSpeed));
}

void CTimeController::SetAverage(float a) { mTime = ToInt(Clamp01(a) * static_cast<float>(mScaledDuration)); }

// With 30 intervals, an average of 0.25 gives 7.5, or frame 7 when not smooth.
float CAnimState::GetFramePos() const
{
    const float f = mClock.GetAverage() * static_cast<float>(mClock.mIntervals);
    return mInfo.mSmooth ? f : std::floor(f);
}

// Not const, because the clock must first be brought to the state's speed for the end comparison
// to hold.
bool CAnimState::IsFinished()
{
    if (mInfo.mLoop || mInfo.mSpeed == 0.0f) return false;
    mClock.ApplySpeed(mInfo.mSpeed);
    return mInfo.mSpeed > 0.0f ? mClock.mTime == mClock.mScaledDuration : mClock.mTime == 0;
}

int CAnimState::GetTimeToEnd()
{
    if (mInfo.mSpeed == 0.0f) return INT_MAX;
    mClock.ApplySpeed(mInfo.mSpeed);
    return mInfo.mSpeed > 0.0f ? mClock.mScaledDuration - mClock.mTime : mClock.mTime;
}

const CAnimRes* CAnimState::GetAnim() const { return AnimOf(mSource); }

const CAnimRes* AnimOf(const res::CResLock& lock)
{
    const res::CRes* res = lock.GetRes();
    if (!res || lock.IsEmpty() || res->GetTypeId() != dtl::TypeId<CAnimRes>()) return nullptr;
    return static_cast<const CAnimRes*>(res);
}

} // namespace qor::anm
