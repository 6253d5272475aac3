#pragma once
// What the in-game HUD uses of the application, handed to it rather than
// looked up, so that it runs over stand-ins in tests and without graphics
// when fuzzed. Every pointer may be null: a missing service is passed over
// (no text, no translation, no sound, no state test).

#include "gfx/gui/gfxGui.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {
class CContext;
class CSettings;
class CTranslate;
} // namespace qor::gui

namespace qor {

class CGameStates;

// The one sound the HUD plays: the multiplier's time-out.
class IHUDSound {
public:
    virtual ~IHUDSound() = default;
    virtual void PlayInGameSound(unsigned int sound, float volume) = 0;
};

struct THUDServices {
    gfxGui mGui;                           // holds the layer "HUD"
    gui::CContext* mContext = nullptr;     // text provider and textures
    gui::CSettings* mSettings = nullptr;   // "life_count", "current_wave", "multiplier_time_out"
    gui::CTranslate* mTranslate = nullptr; // the action words
    const CGameStates* mStates = nullptr;  // the preview states hide the top bar
    IHUDSound* mSound = nullptr;
    float mDisplayWidth = 0.0f; // the reference display's width
    // The GUI layout's width in reference units: past mDisplayWidth on a
    // wider screen, where the top bar keeps to the middle (0: as the
    // reference).
    float mLayoutWidth = 0.0f;
};

} // namespace qor
