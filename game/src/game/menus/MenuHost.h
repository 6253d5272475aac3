#pragma once
// What a front-end screen reaches of the game: the controls of the open
// layouts by name, the settings, the game modes' progress, the sound
// service, the translations and the game-state machine. The start-up hands every screen one
// host over the application (Startup/MenuScreens.h); tests hand a fake
// over controls they made. A screen looks each of these up again on every
// update and never keeps a control, since the game states open and close
// the layouts between updates.
#include "vyn/strings/HashString.h"

namespace qor::gui {
class CControl;
class CSettings;
} // namespace qor::gui

namespace qor::res {
class CResManager;
}

namespace qor {

class CZFGameModes;

class IMenuHost {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

    virtual ~IMenuHost() = default;

    // The first control of that name in the open layouts, the topmost
    // layout first; null when none holds one.
    [[nodiscard]] virtual gui::CControl* FindControl(const HStrNS& name) const = 0;
    // The settings store; null when the game has none.
    [[nodiscard]] virtual gui::CSettings* GetSettings() const = 0;
    // The game modes' progress; null when the game has none.
    [[nodiscard]] virtual CZFGameModes* GetGameModes() const = 0;
    // The resources the screens read their own data through; null: none.
    [[nodiscard]] virtual res::CResManager* GetResources() const = 0;
    // The sound service's calls; each does nothing without a sound service.
    virtual void PlaySound(const HStrNS& name, float volume) = 0;
    virtual void PlayInGameSound(unsigned int number, float volume) = 0;
    virtual void SetMainVolume(float volume) = 0;
    // The game-state machine's current state; the empty name without one.
    [[nodiscard]] virtual HStrNS GetCurrentStateName() const = 0;
    // Raises an action to the game-state machine; nothing without one.
    virtual void RaiseAction(const HStrNS& name) = 0;
    // Enters a state of the game-state machine; nothing without one.
    virtual void SetState(const HStrNS& name) = 0;
    // The text of `key` in the current language; the key itself without a
    // translation service or a text for it. Never null.
    [[nodiscard]] virtual const char* Translate(const char* key) = 0;
    // The next draw (0 or more) of the game's one seeded generator, so a
    // seeded run makes the same choices every time.
    [[nodiscard]] virtual int Draw() = 0;
};

} // namespace qor
