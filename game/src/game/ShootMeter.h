#pragma once
// The game's interface to the timing meter of a shot. Started on a shot area
// (its values copied), it records the player's steering, sprint and showboat
// keys and answers the trick-shot test; the motion, the success test, the
// drawing and the restart belong to the implementing meter.

#include <cstdint>

#include "game/InputListener.h"
#include "game/WaveRecords.h"
#include "gut/app/StepRecord.h"
#include "gfx/gui/CGuiDebugObj.h"
#include "vyn/InputEvents.h"

namespace qor {

class IShootMeter : public IInputListener {
public:
    IShootMeter() = default;
    ~IShootMeter() override = default;

    // "Press" of "left" / "right": mPrevSteer = mSteer, mSteer = -value /
    // +value; of "showboat" / "sprint": held. "Release" of "left" or "right":
    // mSteer = 0; of "showboat" / "sprint": not held. True for these keys,
    // false (nothing changed) for any other key or event. Recorded whether
    // or not the meter is active.
    bool OnVirtualKeyEvent(HStrNS key, HStrNS event, float value) override;
    // Clears mShotDecided and mActive; with `reset` the cursor goes to 0 and
    // the target and trick-shot window to the area's starting positions;
    // always copies sizes, speeds, noises and score. `area` is not null.
    // An override calls this first.
    virtual void StartUp(const TShootArea* area, bool reset);
    // One step of the play module that runs the meter.
    virtual void Update(const TStepRecord& step) = 0;
    virtual void Restart() = 0;
    virtual void Render(gfxGuiDebugObj debug) = 0;
    virtual bool IsSuccessTime() = 0;
    // |mCursorPos - mTrickShotPos| < mTrickShotSize * 0.5 (strict).
    virtual bool IsTrickShootTime();
    // The interface takes no touches.
    virtual bool OnMouseEvent(const vyn::input::TMouseEvent& event);
    virtual bool DisplayShootAreaScore() { return false; }

    float mCursorPos = 0.0f;
    float mCursorSpeed = 0.0f;
    float mTargetPos = 0.0f;
    float mTargetSize = 0.0f;
    float mTrickShotPos = 0.0f;
    float mTrickShotSize = 0.0f;
    float mTargetSpeed = 0.0f;
    float mTrickShotSpeed = 0.0f;
    std::uint32_t mAreaScore = 0;
    float mTargetNoise = 0.0f;
    std::uint32_t mTrickShotNoise = 0;
    float mSteer = 0.0f;
    float mPrevSteer = 0.0f;
    bool mShowboatHeld = false;
    bool mSprintHeld = false;
    bool mShotDecided = false;
    bool mActive = false;
};

} // namespace qor
