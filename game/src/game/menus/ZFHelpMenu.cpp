/*
 * Animates the help screens, with one helper for each kind: an icon of two slides, a pair of page
 * dots, or pulsing glows. Update only chooses the helper by state, and the helpers find their
 * controls by name each time. Icon and glows have separate timers, both set to zero on entry.
 */
#include "game/menus/ZFHelpMenu.h"

#include "GIDs/GameGID.h"
#include "gui/MultiPicture.h"
#include "gui/SliderChooser.h"
#include "gui/base/CControl.h"

namespace qor {

IGameModule::HStrNS CZFHelpMenu::GetName() const { return HStrNS(gid_HelpMenu); }

void CZFHelpMenu::OnEnter()
{
    mIconTime = 0;
    mGlowBlinkTime = 0;
    mEntrySound.Reset();
}

void CZFHelpMenu::MoveIcon(std::uint32_t elapsedMs)
{
    auto* icon = dynamic_cast<gui::CMultiPicture*>(Find("HelpIconMovement"));
    // The flip comes in the first update that finds the period already reached, and that update's
    // own time is not counted.
    if (icon && mIconTime >= kIconPeriodMs) {
        icon->SetShownSlide((icon->GetShownSlide() + 1) % 2);
        mIconTime = 0;
        return;
    }
    mIconTime += elapsedMs;
}

void CZFHelpMenu::ShowPageDots()
{
    auto* contents = dynamic_cast<gui::CSliderChooser*>(Find("HelpContents"));
    gui::CControl* first = Find("FirstPageDot");
    gui::CControl* second = Find("SecondPageDot");
    if (!contents || !first || !second) return;
    const int shown = contents->GetCurrentOption();
    // A negative option counts as page 0. Page 0 sets the dots to slides 1 and 0, page 1 to 0 and
    // 1; from page 2 on the first dot gets 0, because the unsigned 1 - page would wrap.
    const unsigned page = shown > 0 ? static_cast<unsigned>(shown) : 0u;
    ShowMenuSlide(first, page <= 1 ? 1 - page : 0);
    ShowMenuSlide(second, page);
}

void CZFHelpMenu::BlinkGlows(bool withSprint, std::uint32_t elapsedMs)
{
    gui::CControl* glow = Find("HelpIconMovementGlow");
    gui::CControl* sprint = Find("HelpIconMovementGlowSprint");
    // The sprint glow is required only where it is used, so the showboat screen can do without it.
    if (!glow || (withSprint && !sprint)) return;
    BlinkControl(*glow, mGlowBlinkTime, kGlowHoldMs, elapsedMs);
    // The sprint glow pulses with the movement glow, from its value.
    if (withSprint) sprint->SetPropertyTReal(kMenuPropAlpha, glow->GetPropertyTReal(kMenuPropAlpha), false);
}

void CZFHelpMenu::Update(const TStepRecord& step)
{
    (void)mEntrySound.Step(mHost, step.mStepMs);
    if (InState("MovementMenu") || InState("HardStopsMenu"))
        MoveIcon(step.mStepMs);
    else if (InState("HelpMenu"))
        ShowPageDots();
    else if (InState("ShootingMenu"))
        BlinkGlows(true, step.mStepMs);
    else if (InState("ShowboatMenu"))
        BlinkGlows(false, step.mStepMs);
}

} // namespace qor
