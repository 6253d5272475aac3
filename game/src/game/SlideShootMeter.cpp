/*
 * Turns the held state of showboat and sprint, step by step, into the moment of a shot and the
 * time held before it.
 */
#include "game/SlideShootMeter.h"

namespace qor {

void CQVSlideShootMeter::StartUp(const TShootArea* area, bool reset)
{
    IShootMeter::StartUp(area, reset);
    mHolding = false;
    mSprintReleased = false;
    mHoldTime = 0;
}

void CQVSlideShootMeter::Update(const TStepRecord& step)
{
    if (!mActive) return;
    if (!mHolding && mShowboatHeld) {
        mShotDecided = false;
        mHolding = true;
    }
    // A sprint already held at the start does not count until an update has seen it up.
    if (!mSprintHeld) mSprintReleased = true;
    const bool again = mSprintHeld && mSprintReleased;
    if (mHolding) {
        if (!mShowboatHeld) {
            // Letting go of showboat fires the shot; the time held stays.
            mShotDecided = true;
            mHolding = false;
            return;
        }
        if (again) mShotDecided = true;
        // The releasing step returned above and adds nothing.
        mHoldTime += step.mStepMs;
        return;
    }
    if (again) mShotDecided = true;
}

void CQVSlideShootMeter::Restart()
{
    mHolding = false;
    mSprintReleased = false;
    mShotDecided = false;
}

} // namespace qor
