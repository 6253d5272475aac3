#pragma once
// The weight of an animation over its cross-fade: the start weight until a
// delay has passed, then rising linearly to exactly 1 at the end time.
// Times are integer milliseconds, scaled by the absolute playback speed like
// the playback clock.

#include "res/CResRef.h"

namespace qor {

// How a waiting animation takes over from the running one.
struct anmTransitionInfo {
    float mTransition = -1.0f; // position in the running animation (fraction) to start at; negative: next update
    float mStartWeight = 0.0f; // weight when the fade begins
    float mFade = 0.0f;        // fade length as a fraction of the faded-out animation
};

} // namespace qor

namespace qor::anm {

class CFadeController {
public:
    // No fade: weight 0, never used without an older animation.
    CFadeController() = default;
    CFadeController(float startWeight, unsigned delay, unsigned fadeTime);
    // The fade length as a fraction of `ref`'s duration; a fade of 0 ms has
    // slope 0 (complete at once).
    CFadeController(const anmTransitionInfo& info, const res::CResRef& ref);

    // Advances by `ms` at |speed|; answers the overflow past either end (0 at speed 0).
    int Update(int ms, float speed);
    // Rescales time and end time to |speed| when it differs.
    void ApplySpeed(float speed);
    float GetWeight() const;
    bool IsComplete() const { return mTime >= mEndTime; }

    float mStartWeight = 0.0f;
    float mSlope = 0.0f;
    float mSpeed = 1.0f;
    int mFadeTime = 0;
    int mDelay = 0;
    int mEndTime = 0;
    int mTime = 0;
};

} // namespace qor::anm
