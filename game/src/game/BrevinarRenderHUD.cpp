/*
 * Passes drawing requests on to the HUD, turning plain numbers into its enums and layout keys into
 * points. Label, part and glow numbers are checked against the last enum value before the cast,
 * and larger ones are dropped. The message phase, timer text and visibility flags are written
 * straight into the HUD's fields, so this class keeps no copy that could fall out of step.
 */
#include "game/BrevinarRenderHUD.h"

#include "game/BrevinarHUD.h"
#include "game/HUDConfig.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
constexpr float kWideDisplay = 480.0f;

} // namespace

GVec2<float> CBrevinarRenderHUD::Point(const char* key) const
{
    // The HUD's values, not the file's: they hold the places anchored to
    // the screen's width, the same the HUD draws its own parts at.
    const GVec2<float>* p = HUDConfigPair(mHUD, key);
    return p ? *p : GVec2<float>(0.0f, 0.0f);
}

// The place, target and speed are layout keys looked up through Point, so a missing one becomes
// (0, 0). Null text is shown as an empty string.
void CBrevinarRenderHUD::ShowMessage(std::uint32_t label, const char* text, const char* place, GVec2<float> box,
                                     std::uint32_t font, float value, const char* target, const char* speed)
{
    if (label > CBrevinarHUD::HUD_LABEL_MULT_GAINED) return;
    mHUD.ShowMessage(static_cast<CBrevinarHUD::EHUDLabel>(label), HStrNS(text ? text : ""), Point(place), box, font,
                     value, Point(target), Point(speed));
}

void CBrevinarRenderHUD::HideMessage(std::uint32_t label)
{
    if (label <= CBrevinarHUD::HUD_LABEL_MULT_GAINED) mHUD.HideMessage(static_cast<CBrevinarHUD::EHUDLabel>(label));
}

void CBrevinarRenderHUD::HideInGameMessages() { mHUD.HideInGameMessages(); }

void CBrevinarRenderHUD::SetHUDAlpha(std::uint32_t part, float alpha)
{
    if (part <= CBrevinarHUD::HUD_PART_TIMER) mHUD.SetHUDAlpha(static_cast<CBrevinarHUD::EHUDPart>(part), alpha);
}

float CBrevinarRenderHUD::GetHUDAlpha(std::uint32_t part) const
{
    // An out-of-range part reads as 0, the same answer as a fully transparent one.
    return part <= CBrevinarHUD::HUD_PART_TIMER ? mHUD.GetHUDAlpha(static_cast<CBrevinarHUD::EHUDPart>(part)) : 0.0f;
}

void CBrevinarRenderHUD::SetGlowState(std::uint32_t state)
{
    if (state <= CBrevinarHUD::GLOW_ON) mHUD.SetGlowState(static_cast<CBrevinarHUD::EGlowStates>(state));
}

void CBrevinarRenderHUD::SetMessagePhase(std::uint32_t phase)
{
    // The phase is stored without a range check. Setting it also restarts the elapsed time of each
    // label, even when the phase is unchanged.
    mHUD.mMultFadeStep = phase;
    for (float& e : mHUD.mLabelElapsed) e = 0.0f;
}

std::uint32_t CBrevinarRenderHUD::GetMessagePhase() const { return mHUD.mMultFadeStep; }

void CBrevinarRenderHUD::SetTimerText(const char* text) { mHUD.mTimerText = HStrNS(text ? text : ""); }

void CBrevinarRenderHUD::SetShown(const TShown& shown)
{
    mHUD.mControlsShown = shown.mPlayParts;
    mHUD.mTopBarShown = shown.mTimerAllowed;
    mHUD.mTimerShown = shown.mTimerWanted;
    mHUD.mTimerWarning = shown.mTimerWarning;
}

IRenderHUD::TShown CBrevinarRenderHUD::GetShown() const
{
    // Filled by position, so the order must follow TShown's members and mirror the pairs in
    // SetShown.
    return TShown{mHUD.mControlsShown, mHUD.mTopBarShown, mHUD.mTimerShown, mHUD.mTimerWarning};
}

bool CBrevinarRenderHUD::IsHighRes() const { return mHUD.mHighRes; }

// A width of exactly 480 does not count as wide.
bool CBrevinarRenderHUD::IsWideDisplay() const { return mHUD.mServices.mDisplayWidth > kWideDisplay; }

void CBrevinarRenderHUD::Render(float seconds) { mHUD.Render(seconds); }

void CBrevinarRenderHUD::AddTimerSprites(float seconds) { mHUD.AddTimerSprites(seconds); }

} // namespace qor
