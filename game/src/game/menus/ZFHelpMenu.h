#pragma once
// The help pages ("HelpMenu"), one module through all of them; the page is
// the current state's: the movement and hard-stop pages swap their icon's
// picture every second, the help index shows page dots after its chooser,
// and the shooting and showboat pages blink their glowing icons. The
// timers run on across pages and restart with each visit.
#include <cstdint>

#include "game/menus/MenuFrame.h"

namespace qor {

class CZFHelpMenu final : public CZFMenuModule<CZFHelpMenu> {
public:
    static constexpr std::uint32_t kIconPeriodMs = 1000;
    static constexpr std::uint32_t kGlowHoldMs = 300;

    explicit CZFHelpMenu(IMenuHost& host) : CZFMenuModule(host) {}

    void OnEnter() override;
    void OnLeave() override { mIconTime = 0; }
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

    // One step of the movement icon: once a second has passed it shows its
    // other picture; without the icon the timer still runs.
    void MoveIcon(std::uint32_t elapsedMs);

private:
    void ShowPageDots();
    void BlinkGlows(bool withSprint, std::uint32_t elapsedMs);

    std::uint32_t mIconTime = 0;
    std::uint32_t mGlowBlinkTime = 0;
    CEntrySound mEntrySound;
};

} // namespace qor
