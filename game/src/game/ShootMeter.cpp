/*
 * Keeps the state that implementing shot meters share: steering and held keys from the input
 * events, and the positions, sizes and speeds that StartUp copies from a shot area. Nothing here
 * moves the cursor or sets mActive to true; that is left to the implementation.
 */
#include "game/ShootMeter.h"

#include <cmath>

#include "GIDs/GameGID.h"

namespace qor {

bool IShootMeter::OnVirtualKeyEvent(HStrNS key, HStrNS event, float value)
{
    if (event == gid_Press) {
        if (key == gid_left || key == gid_right) {
            mPrevSteer = mSteer;
            mSteer = key == gid_left ? -value : value;
        } else if (key == gid_showboat) {
            mShowboatHeld = true;
        } else if (key == gid_sprint) {
            mSprintHeld = true;
        } else {
            return false;
        }
        return true;
    }
    // Letting go of either direction zeroes mSteer, even with the other one still held; mPrevSteer
    // keeps its value.
    if (event == gid_Release) {
        if (key == gid_left || key == gid_right)
            mSteer = 0.0f;
        else if (key == gid_showboat)
            mShowboatHeld = false;
        else if (key == gid_sprint)
            mSprintHeld = false;
        else
            return false;
        return true;
    }
    return false;
}

void IShootMeter::StartUp(const TShootArea* area, bool reset)
{
    mShotDecided = false;
    mActive = false;
    // A null area leaves the two flags cleared and every other value as it was.
    if (!area) return;
    if (reset) {
        mCursorPos = 0.0f;
        mTargetPos = static_cast<float>(area->mInitialTargetPos);
        mTrickShotPos = static_cast<float>(area->mInitialTrickShotPos);
    }
    mCursorSpeed = area->mCursorMoveSpeed;
    mTargetSize = static_cast<float>(area->mInitialTargetSize);
    mTrickShotSize = static_cast<float>(area->mInitialTrickShotSize);
    mTargetSpeed = area->mTargetMoveSpeed;
    mTrickShotSpeed = area->mTrickShotMoveSpeed;
    mAreaScore = area->mScore;
    mTargetNoise = area->mTargetMoveNoise;
    mTrickShotNoise = area->mTrickShotMoveNoise;
}

// A window centred on 50 with size 10 accepts a cursor above 45 and below 55; the edges themselves
// miss.
bool IShootMeter::IsTrickShootTime() { return std::fabs(mCursorPos - mTrickShotPos) < mTrickShotSize * 0.5f; }

bool IShootMeter::OnMouseEvent(const vyn::input::TMouseEvent& event)
{
    (void)event;
    return false;
}

} // namespace qor
