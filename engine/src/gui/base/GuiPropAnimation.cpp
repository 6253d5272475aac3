// Property animations.
#include "gui/base/GuiPropAnimation.h"

namespace qor::gui::impl {

// Moves one float towards a target over a set time. Value stores the target and lays out four
// control points starting at the present value; _Advance, called with the current time, blends
// them by the share of time used and returns whether there is a new value to show.
CGuiPropAnimation::CGuiPropAnimation(const float& value, ECurveType curve, int duration)
    : mCurrent(value), mP0(value), mP1(value), mP2(value), mP3(value), mCurve(curve), mDuration(duration)
{}

CGuiPropAnimation::CGuiPropAnimation(const CGuiPropAnimation& other)
    : mCurrent(other.mCurrent), mP0(other.mP0), mP1(other.mP1), mP2(other.mP2), mP3(other.mP3), mCurve(other.mCurve),
      mDuration(other.mDuration)
{}

void CGuiPropAnimation::Value(const float& v, bool immediate)
{
    if (immediate) {
        mCurrent = v;
        // Makes the next _Advance report the change, which it would miss because the value already
        // equals the target.
        mJumped = true;
    }
    if (v == mP3) return;
    mP0 = mCurrent;
    if (mCurve == eCurveBezier) {
        // From rest at 0 to 100, mP1 is 70 and half time gives 67.5. In mid-flight the old target
        // becomes mP1.
        mP1 = (mP0 == mP3 || mP3 == v) ? 0.3f * mP0 + 0.7f * v : mP3;
        mP2 = v;
    } else if (mCurve == eCurveLinear) {
        // These points make the blend linear: 0 to 100 at half time mixes 12.5 and 87.5 into 50.
        mP1 = 0.75f * mP0 + 0.25f * v;
        mP2 = 0.25f * mP0 + 0.75f * v;
    }
    mP3 = v;
    mRemaining = immediate ? 0 : mDuration;
}

bool CGuiPropAnimation::_Advance(int now)
{
    const int previous = mLastTime == -1 ? now : mLastTime;
    // Recorded at rest too, so idle time is not charged to a later animation.
    mLastTime = now;
    if (mJumped) {
        mJumped = false;
        return true;
    }
    if (mCurrent == mP3) return false;
    // 64-bit so that a clock that jumped far cannot overflow the count.
    const long long left = static_cast<long long>(mRemaining) - (static_cast<long long>(now) - previous);
    if (left <= 0 || mDuration <= 0) {
        mRemaining = 0;
        mCurrent = mP0 = mP1 = mP2 = mP3;
        return true;
    }
    // A clock that steps back could leave more than the whole duration; the cap keeps t from going
    // below 0.
    mRemaining = left > mDuration ? mDuration : static_cast<int>(left);
    const float t = static_cast<float>(mDuration - mRemaining) / static_cast<float>(mDuration);
    const float a = Lerp(mP0, mP1, t);
    const float b = Lerp(mP2, mP3, t);
    mCurrent = Lerp(a, b, t);
    return true;
}

void CGuiPropAnimation::SetParameters(ECurveType curve, int duration)
{
    mCurve = curve;
    mDuration = duration;
}

} // namespace qor::gui::impl
