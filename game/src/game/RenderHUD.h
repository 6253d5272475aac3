#pragma once
// The HUD as the frame's presentation of play drives it: labels placed at
// points of the HUD's layout named by their "hud.config" keys (moving ones
// with a target and a speed named the same way), the alpha of its parts,
// the glow, the in-game message phase, the timer's text and the four
// switches of what shows, and its drawing. The game module's OnRender
// talks to this face only; the running game puts the real HUD behind it.
#include <cstdint>

#include "game/HUDIds.h"
#include "numeric/vector.h"

namespace qor {

class IRenderHUD {
public:
    static constexpr std::uint32_t kParts = 13;

    // What shows: the play parts (panels and controls), whether the timer
    // may show, whether it is wanted, and its warning colour.
    struct TShown {
        bool mPlayParts = false;
        bool mTimerAllowed = false;
        bool mTimerWanted = false;
        bool mTimerWarning = false;
    };

    // Labels, glow states and message phases (HUDIds.h).
    using ELabel = hud::ELabel;
    using EGlow = hud::EGlow;
    using EPhase = hud::EPhase;
    virtual ~IRenderHUD() = default;

    // `target` and `speed` null: a label that stays.
    virtual void ShowMessage(std::uint32_t label, const char* text, const char* place, GVec2<float> box,
                             std::uint32_t font, float value, const char* target, const char* speed) = 0;
    virtual void HideMessage(std::uint32_t label) = 0;
    virtual void HideInGameMessages() = 0;
    virtual void SetHUDAlpha(std::uint32_t part, float alpha) = 0;
    [[nodiscard]] virtual float GetHUDAlpha(std::uint32_t part) const = 0;
    virtual void SetGlowState(std::uint32_t state) = 0;
    // Setting the phase also clears its timing.
    virtual void SetMessagePhase(std::uint32_t phase) = 0;
    [[nodiscard]] virtual std::uint32_t GetMessagePhase() const = 0;
    virtual void SetTimerText(const char* text) = 0;
    virtual void SetShown(const TShown& shown) = 0;
    [[nodiscard]] virtual TShown GetShown() const = 0;
    // The display is exactly 960 pixels wide.
    [[nodiscard]] virtual bool IsHighRes() const = 0;
    // The display is wider than 480 pixels.
    [[nodiscard]] virtual bool IsWideDisplay() const = 0;
    // Sprites, timer and in-game messages.
    virtual void Render(float seconds) = 0;
    virtual void AddTimerSprites(float seconds) = 0;
};

} // namespace qor
