#pragma once
// The front-end screens (game/menus) added to the module manager in their
// order, each handed a host over the application: the GUI system's
// controls, the settings, the game modes, the sound service, the resources
// and the game-state machine, each looked up when asked, so a service
// registered after the screens is still found.
#include <utility>

#include "game/ZFAchievements.h"
#include "game/menus/MenuHost.h"
#include "gut/app/GameModuleManager.h"
#include "vyn/mem/memory.h"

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
    void SetPlay(qor::CPlayContext* play) { mPlay = play; }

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

// The screens' host over `app`, made anew for each application (one per
// program); it lives until the next call, past the application's modules.
CAppMenuHost& MakeMenuHost(qor::CGameApp& app, qor::CPlayContext* play);

// Adds a screen of type T, made over the host of the last MakeMenuHost
// with `args` after it, disabled (the game states enable it by name); its
// id, or kInvalidId with a line in the log when it could not be made.
template <class T, class... TArgs> int AddMenuScreen(qor::CGameModuleManager& modules, TArgs&&... args);

// The achievement keeper over the host (its announcements as the
// configuration's "ShowAchievements" says), reporting to `outbox`; made,
// not registered: the start-up registers it beside the game modes. Null,
// logged, when it could not be made.
[[nodiscard]] qor::CZFAchievements* MakeAchievements(qor::CGameApp& app, qor::IModeOutbox* outbox);

namespace detail {
CAppMenuHost* MenuHost();
void LogScreenNotMade();
} // namespace detail

template <class T, class... TArgs> int AddMenuScreen(qor::CGameModuleManager& modules, TArgs&&... args)
{
    CAppMenuHost* host = detail::MenuHost();
    const int id = host ? modules.AddGameModule(qor::vyn::mem::New<T>(*host, std::forward<TArgs>(args)...))
                        : qor::CGameModuleManager::kInvalidId;
    if (id == qor::CGameModuleManager::kInvalidId) detail::LogScreenNotMade();
    return id;
}

} // namespace qorhockey
