#pragma once
// The HUD as play drives it: labels shown at named places of the HUD's
// layout, the glow of the showboat control, the multiplier phase and the
// four switches play sets directly. The game module talks to this face
// only; the running game puts the real HUD behind it.
#include <cstdint>

#include "game/HUDIds.h"
#include "game/ShotAreas.h"
#include "numeric/vector.h"

namespace qor {

class CBrevinarHUD;

class IPlayHUD {
public:
    // The places of the HUD's own layout that play names.
    enum EPlace : std::uint32_t {
        WaveTitle = 0,
        Score,
        Bonus,
        Result,
        TimeExpired,
        OutOfBounds,
    };
    // Labels, glow states and multiplier phases (HUDIds.h).
    using ELabel = hud::ELabel;
    using EGlow = hud::EGlow;
    using EPhase = hud::EPhase;
    virtual ~IPlayHUD() = default;

    virtual void ShowMessage(std::uint32_t label, const char* text, EPlace place, GVec2<float> box,
                             std::uint32_t font) = 0;
    virtual void HideMessage(std::uint32_t label) = 0;
    virtual void SetGlowState(std::uint32_t state) = 0;
    // Setting the phase also clears its timers.
    virtual void SetMultiplierPhase(std::uint32_t phase) = 0;
    virtual std::uint32_t GetMultiplierPhase() const = 0;
    virtual void SetMultiplierHold(bool hold) = 0;
    virtual void SetShowboatPanel(bool show, bool slideOut) = 0;
    virtual void SetShooting(bool shooting) = 0;
    [[nodiscard]] virtual bool IsLargeScreen() const = 0;
    // The layout's box for a place (the wave title, time-out and
    // out-of-bounds places have one).
    [[nodiscard]] virtual GVec2<float> GetBox(EPlace place) const = 0;
    // The display is wider than 480 reference pixels.
    [[nodiscard]] virtual bool IsWideDisplay() const = 0;
    // A point of the layout by its configuration name ("patchMessagePos").
    [[nodiscard]] virtual GVec2<float> GetPoint(const char* name) const = 0;
    // A flying message with its own hold time, target and speed.
    virtual void ShowFlyingMessage(const TPatchMessage& message) = 0;
    // The drawn HUD behind this face, for the frame's drawing (its timer,
    // its parts' alpha, Render); null when nothing is drawn.
    virtual CBrevinarHUD* GetHUD() { return nullptr; }
};

} // namespace qor
