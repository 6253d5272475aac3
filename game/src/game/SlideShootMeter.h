#pragma once
// The game's shoot meter for sliding shots: while the player skates through
// a shot area it times how long "showboat" is held, notices "sprint" being
// pressed again after a release, and decides the moment of the shot. A hold
// grows by the length of each step handed to Update. Nothing happens while
// mActive is false; the game sets it when shooting begins.

#include <cstdint>

#include "game/ShootMeter.h"

namespace qor {

class CQVSlideShootMeter : public IShootMeter {
public:
    static constexpr std::uint32_t kSuccessMs = 500;

    // The hold time and the sprint flag start cleared, as StartUp leaves
    // them, so a meter read before its first start answers "nothing yet".
    CQVSlideShootMeter() = default;
    ~CQVSlideShootMeter() override = default;

    // The interface's start (which clears mShotDecided and mActive), then
    // no hold, no sprint release seen and no hold time.
    void StartUp(const TShootArea* area, bool reset) override;
    void Update(const TStepRecord& step) override;
    // Ends a hold and the decision; the hold time stays.
    void Restart() override;
    void Render(gfxGuiDebugObj debug) override { (void)debug; }
    [[nodiscard]] bool IsSuccessTime() override { return mHoldTime >= kSuccessMs; }
    // Every touch is taken while this meter runs.
    bool OnMouseEvent(const vyn::input::TMouseEvent& event) override
    {
        (void)event;
        return true;
    }
    [[nodiscard]] bool DisplayShootAreaScore() override { return mHoldTime >= kSuccessMs; }
    // Sprint is held again after having been released since the start.
    [[nodiscard]] bool HasBeenSprintButtonPressedInsideArea() const { return mSprintHeld && mSprintReleased; }

    bool mHolding = false;
    bool mSprintReleased = false;
    std::uint32_t mHoldTime = 0; // milliseconds
};

} // namespace qor
