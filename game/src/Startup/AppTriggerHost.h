#pragma once
// The game-state triggers' host over the application: every part looked up
// when asked (services by type or by name, modules from the module
// manager), so parts registered after the host are found too.
#include <string>

#include "Startup/PlatformLibsBridge.h"
#include "game/GameTriggerHost.h"

namespace qor {
class CGameApp;
class CBrevinarGame;
} // namespace qor

namespace qorhockey {

class CAppTriggerHost final : public qor::IGameTriggerHost {
public:
    // The mail's addresses are the configuration's "Mail" entry's
    // "StoreAddress" and "PictureAddress" (empty without them).
    explicit CAppTriggerHost(qor::CGameApp& app);

    void RaiseAction(const char* action) override;
    void SetState(const char* state) override;
    [[nodiscard]] qor::gui::CSettings* GetSettings() override;
    [[nodiscard]] qor::CZFGameModes* GetGameModes() override;
    [[nodiscard]] qor::CZFGameModes* GetGameModesProvider() override;
    [[nodiscard]] qor::IPlatformLibs& GetPlatform() override { return mPlatform; }
    [[nodiscard]] bool IsInternetReachable() const override;
    [[nodiscard]] qor::gui::CControl* FindControl(const char* name) override;
    [[nodiscard]] bool HasGame() const override { return Game() != nullptr; }
    void SetGamePaused(bool paused) override;
    void StoreGamePlayTime() override;
    void SetGameLives(std::uint32_t lives) override;
    void LoadGameWave(const qor::res::CResLock& wave, std::uint32_t waveNumber) override;
    void ResetRinkScoreDisplay() override;
    void SkipGameReplay() override;
    void EnableModule(EModule module, bool enabled) override;
    void QueueStartLogin() override;
    void QueueAchievementRequest(bool flag) override;
    void IncreaseAchievement(std::uint32_t achievement) override;
    void PlayMusic(const char* name, std::uint32_t slot, bool loop) override;
    void StopMusic(std::uint32_t slot) override;
    void PauseAllMusic() override;
    void ResumeAllMusic() override;
    void UpdatePlayerModel() override;
    void CloseTextInput() override;
    [[nodiscard]] const char* GetStoreAddress() const override { return mStoreAddress.c_str(); }
    [[nodiscard]] const char* GetMailPictureAddress() const override { return mPictureAddress.c_str(); }

private:
    [[nodiscard]] qor::CBrevinarGame* Game() const;
    qor::CGameApp& mApp;
    CPlatformLibsBridge mPlatform;
    std::string mStoreAddress;
    std::string mPictureAddress;
};

} // namespace qorhockey
