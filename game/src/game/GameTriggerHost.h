#pragma once
// What the game-state triggers reach of the game: the state machine, the
// settings, the game modes service, the game module, the community outbox,
// the sound service, the customiser, the layout's controls and the platform
// libraries. The start-up installs the one host over the application
// (SetGameTriggerHost); the tests install a recording one. Every operation
// on a part the application does not hold does nothing.
#include <cstdint>

#include "res/CResLock.h"

namespace qor {

class CZFGameModes;
class IPlatformLibs;
namespace gui {
class CControl;
class CSettings;
} // namespace gui

class IGameTriggerHost {
public:
    virtual ~IGameTriggerHost() = default;

    // ---- State machine -----------------------------------------------------
    // Both handled before they return, inside the trigger's call.
    virtual void RaiseAction(const char* action) = 0;
    virtual void SetState(const char* state) = 0;

    // ---- Services (null when the application holds none) -------------------
    [[nodiscard]] virtual gui::CSettings* GetSettings() = 0;
    [[nodiscard]] virtual CZFGameModes* GetGameModes() = 0;
    // The game modes service as the game-data provider "GameModes"; null
    // when it is not registered as one.
    [[nodiscard]] virtual CZFGameModes* GetGameModesProvider() = 0;
    [[nodiscard]] virtual IPlatformLibs& GetPlatform() = 0;
    // The internet is reachable over a wide-area link or Wi-Fi.
    [[nodiscard]] virtual bool IsInternetReachable() const = 0;
    // The layout control of that name among the shown layouts, or null.
    [[nodiscard]] virtual gui::CControl* FindControl(const char* name) = 0;

    // ---- The game module "Game" ----------------------------------------------
    [[nodiscard]] virtual bool HasGame() const = 0;
    virtual void SetGamePaused(bool paused) = 0;
    // The current wave's play time added to the setting "gameplay_length".
    virtual void StoreGamePlayTime() = 0;
    virtual void SetGameLives(std::uint32_t lives) = 0;
    virtual void LoadGameWave(const res::CResLock& wave, std::uint32_t waveNumber) = 0;
    virtual void ResetRinkScoreDisplay() = 0;
    virtual void SkipGameReplay() = 0;

    // ---- Modules by name -------------------------------------------------------
    enum class EModule { Game, Outbox };
    virtual void EnableModule(EModule module, bool enabled) = 0;

    // ---- Community outbox --------------------------------------------------------
    virtual void QueueStartLogin() = 0;
    virtual void QueueAchievementRequest(bool flag) = 0;
    // One more of achievement `achievement`'s progress.
    virtual void IncreaseAchievement(std::uint32_t achievement) = 0;

    // ---- Sound -------------------------------------------------------------------
    virtual void PlayMusic(const char* name, std::uint32_t slot, bool loop) = 0;
    virtual void StopMusic(std::uint32_t slot) = 0;
    virtual void PauseAllMusic() = 0;
    virtual void ResumeAllMusic() = 0;

    // ---- Customiser and text entry -------------------------------------------------
    virtual void UpdatePlayerModel() = 0;
    virtual void CloseTextInput() = 0;

    // ---- Addresses the challenge mail links to (settings, empty by default) --------
    [[nodiscard]] virtual const char* GetStoreAddress() const = 0;
    [[nodiscard]] virtual const char* GetMailPictureAddress() const = 0;
};

// The host the triggers use; null (the start) makes every trigger do
// nothing. The caller keeps the host alive while it is installed.
void SetGameTriggerHost(IGameTriggerHost* host);
[[nodiscard]] IGameTriggerHost* GetGameTriggerHost();

} // namespace qor
