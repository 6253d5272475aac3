#pragma once
// The animation of one real-valued control property: the value shown now,
// the value aimed at and a cubic curve between them, advanced with the GUI's
// millisecond clock at every render of its control.
//
// A move runs from the start P0 to the target P3 over the duration, along
// (1 - t)^2 P0 + t (1 - t) (P1 + P2) + t^2 P3 with t the elapsed share of the
// duration. The curve type picks P1 and P2 when a target is set:
//   linear  P1 = 0.75 P0 + 0.25 P3, P2 = 0.25 P0 + 0.75 P3 (a straight line);
//   bezier  P1 = the previous target, P2 = P3 (a move interrupted by a new
//           target first bends towards the old one); when the current value
//           or the new target equals the previous target, P1 = 0.3 P0 + 0.7 P3;
//   none    P1 and P2 of the previous move are kept.
// A fixed record: it never allocates.

#include <bit>
#include <cstdint>

namespace qor::gui {

enum ECurveType : int {
    eCurveLinear = 0,
    eCurveBezier = 1,
    eCurveNone = 2,
};

namespace impl {

inline float Lerp(float a, float b, float t) { return a + t * (b - a); }

class CGuiPropAnimation {
public:
    // At rest at `value` (0 for the second form): every point equals it.
    CGuiPropAnimation(const float& value, ECurveType curve, int duration);
    CGuiPropAnimation(ECurveType curve, int duration) : CGuiPropAnimation(0.0f, curve, duration) {}
    // Copies the points, curve and duration; the copy's clock starts afresh,
    // so a copy made during a move snaps to its target at its first Update.
    CGuiPropAnimation(const CGuiPropAnimation& other);
    CGuiPropAnimation& operator=(const CGuiPropAnimation& other) = default;

    // A new target. Immediate: the shown value jumps there at once and the
    // next Update reports it. A target equal to the current one changes
    // nothing else.
    void Value(const float& v, bool immediate);
    const float& Value() const { return mCurrent; }
    float GetTarget() const { return mP3; }
    // Advances to the clock value `now` (ms). True when the shown value
    // changed or a jump is to be reported.
    bool Update(int now)
    {
        // Most animations rest: inline, that case only keeps the clock.
        if (!mJumped && mCurrent == mP3) {
            mLastTime = now;
            return false;
        }
        return _Advance(now);
    }
    bool IsFinished() const { return mCurrent == mP3; }
    // At rest at exactly `v`, every point with it bit for bit (-0 is not
    // +0): Init(v) would change nothing.
    bool RestsAt(float v) const
    {
        const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
        const std::uint32_t b = bits(v);
        return mRemaining == 0 && bits(mCurrent) == b && bits(mP0) == b && bits(mP1) == b && bits(mP2) == b &&
               bits(mP3) == b;
    }
    // Rests at `v` at once (no jump is reported); curve, duration and clock
    // stay.
    void Init(const float& v)
    {
        mCurrent = mP0 = mP1 = mP2 = mP3 = v;
        mRemaining = 0;
    }
    // New curve and duration; a move under way keeps its points and time.
    void SetParameters(ECurveType curve, int duration);
    ECurveType GetCurveType() const { return mCurve; }
    int GetDuration() const { return mDuration; }

private:
    // Update past the resting case.
    bool _Advance(int now);

    float mCurrent;
    float mP0;
    float mP1;
    float mP2;
    float mP3;
    ECurveType mCurve;
    int mDuration;
    int mRemaining = 0;
    int mLastTime = -1;
    bool mJumped = false;
};

} // namespace impl
} // namespace qor::gui
