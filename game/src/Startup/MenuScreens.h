#pragma once
// The front-end screens (game/menus) added to the module manager in their
// order, each handed a host over the application: the GUI system's
// controls, the settings, the game modes, the sound service, the resources
// and the game-state machine, each looked up when asked, so a service
// registered after the screens is still found.
#include "game/ZFAchievements.h"
#include "game/menus/MenuHost.h"

namespace qor {
class CGameApp;
class CPlayContext;
} // namespace qor

namespace qorhockey {

// It is also the achievement keeper's host: the same lookups.
class CAppMenuHost final : public qor::IMenuHost, public qor::IAchievementsHost {
public:
    using HStrNS = qor::IMenuHost::HStrNS;
    // `play`: the context whose generator the screens draw from (null:
    // every draw is 0).
    CAppMenuHost(qor::CGameApp& app, qor::CPlayContext* play) : mApp(&app), mPlay(play) {}

    [[nodiscard]] qor::gui::CControl* FindControl(const HStrNS& name) const override;
    [[nodiscard]] qor::gui::CSettings* GetSettings() const override;
    [[nodiscard]] qor::CZFGameModes* GetGameModes() const override;
    [[nodiscard]] qor::res::CResManager* GetResources() const override;
    void PlaySound(const HStrNS& name, float volume) override;
    void PlayInGameSound(unsigned int number, float volume) override;
    void SetMainVolume(float volume) override;
    [[nodiscard]] HStrNS GetCurrentStateName() const override;
    void RaiseAction(const HStrNS& name) override;
    void SetState(const HStrNS& name) override;
    [[nodiscard]] const char* Translate(const char* key) override;
    [[nodiscard]] int Draw() override;

private:
    qor::CGameApp* mApp;
    qor::CPlayContext* mPlay;
};

// Registers the achievement keeper (its announcements as the application
// configuration's "ShowAchievements" says) and hands it to the game modes;
// adds the screens, disabled (the game states enable them by name); the
// host lives as long as the application's modules. False, with a line in
// the log, when a screen could not be added.
[[nodiscard]] bool AddMenuScreens(qor::CGameApp& app, qor::CPlayContext* play);

} // namespace qorhockey
