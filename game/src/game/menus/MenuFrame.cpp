/*
 * Holds the timing and property helpers that the front-end screens share: a delayed entry sound, a
 * blinking prompt and small setters. The setters accept a null control, so callers can pass on a
 * failed lookup directly.
 */
#include "game/menus/MenuFrame.h"

#include "gui/MultiPicture.h"
#include "gui/TouchButton.h"
#include "gui/base/CControl.h"

namespace qor {

bool CEntrySound::Step(IMenuHost& host, std::uint32_t elapsedMs)
{
    // The time is tested before it is added. With 100 ms updates, two bring the count to 200 and
    // the third plays the sound.
    if (mTimeSinceEnter < kEntrySoundDelayMs || mPlayed) {
        mTimeSinceEnter += elapsedMs;
        return false;
    }
    host.PlaySound(IMenuHost::HStrNS(kMenuSound), 1.0f);
    mPlayed = true;
    return true;
}

void BlinkControl(gui::CControl& control, std::uint32_t& timer, std::uint32_t holdMs, std::uint32_t elapsedMs)
{
    const float alpha = control.GetPropertyTReal(kMenuPropAlpha);
    const float step = static_cast<float>(elapsedMs) / 1000.0f;
    float next = 1.0f;
    // Zero alpha shares this branch with the hold, so the update that restores full alpha also
    // starts counting the next hold.
    if (alpha <= 0.0f || (alpha == 1.0f && timer <= holdMs)) {
        timer += elapsedMs;
    } else {
        next = alpha - step;
        if (next < 0.0f) next = 0.0f;
        // Cleared on each fading update, so the next hold starts from zero.
        timer = 0;
    }
    control.SetPropertyTReal(kMenuPropAlpha, next, false);
}

void SetMenuAlpha(gui::CControl* control, float alpha)
{
    if (control) control->SetPropertyTReal(kMenuPropAlpha, alpha, false);
}

void ShowMenuAlpha(gui::CControl* control, float alpha)
{
    if (control) control->SetVisiblePropertyTReal(kMenuPropAlpha, alpha);
}

void SetMenuFocusable(gui::CControl* control, bool focusable)
{
    if (control) control->SetPropertyBool(kMenuPropFocusable, focusable);
}

void EnableMenuButton(gui::CControl* control, bool enabled)
{
    // The cast gives null for a null control as well as for one of another type.
    if (auto* button = dynamic_cast<gui::CTouchButton*>(control)) button->SetEnabled(enabled);
}

void LockMenuButton(gui::CControl* control, bool locked)
{
    if (auto* button = dynamic_cast<gui::CTouchButton*>(control)) button->SetDimmed(locked);
}

void ShowMenuSlide(gui::CControl* control, unsigned int slide)
{
    if (auto* picture = dynamic_cast<gui::CMultiPicture*>(control)) picture->SetShownSlide(slide);
}

} // namespace qor
