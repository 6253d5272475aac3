#pragma once
// The numbers play hands the HUD, named: its eight text labels, the glow
// of the showboat control and the phases of the multiplier label. The
// values are the drawn HUD's own (CBrevinarHUD's EHUDLabel, EGlowStates and
// EMultFadeStep), which the adapters check.
#include <cstdint>

namespace qor::hud {

enum ELabel : std::uint32_t {
    LabelCentred = 0, // wave title, result, time-out and game-over messages
    LabelScore,       // the total score
    LabelMultiplier,  // "x2" and on
    LabelShotScore,   // the shot's bonus while shooting
    LabelAction,      // the action just scored ("NEAR MISS!")
    LabelRhythmBonus,
    LabelScoreGained, // the points just won, flying to the score
    LabelMultGained,  // the multiplier just won, flying to its place
};
inline constexpr std::uint32_t kLabelCount = 8;

enum EGlow : std::uint32_t {
    GlowOff = 0,
    GlowPulse,
    GlowOn,
};

enum EPhase : std::uint32_t {
    PhaseCounting = 0,
    PhaseLastSecond,
    PhaseWarning,
    PhaseExpiring,
    PhaseHidden,
    PhaseSteady,
};

} // namespace qor::hud
