#pragma once
// The game module's services on the running application: the game-state
// machine, the translation tables, the scene manager, the sound service and
// the lens flares, each found when used, so a service that is missing
// leaves its part undone. The mode answers are the game modes service's
// (none: the wave test with one life); achievements go to the
// achievement keeper registered on the application (none: nothing). The HUD it
// makes is the drawn one, on the GUI's layer "HUD", with the program's
// text provider, settings, translations and game states, its time-out sound
// played through the sound service.
#include "game/HUDServices.h"
#include "game/PlayServices.h"

namespace qor {

class CBrevinarGame;
class CGameApp;
class CZFGameModes;

class CAppPlayServices final : public IPlayServices, public IHUDSound {
public:
    // `modes`: the game modes service (not owned; null: the wave test).
    CAppPlayServices(CGameApp& app, CBrevinarGame& game, const CZFGameModes* modes)
        : mApp(app), mGame(game), mModes(modes)
    {}

    void RaiseAction(const HStrNS& action) override;
    HStrNS GetCurrentStateName() const override;
    std::uint32_t GetCurrentMode() const override;
    std::int32_t GetCurrentModePlayerLifes() const override;
    std::uint32_t GetEnduranceTotalScore(std::uint32_t difficulty) const override;
    std::uint32_t GetEnduranceAccumulatedScore() const override;
    std::uint32_t GetEnduranceWaveIndex() const override;
    const char* Translate(const char* key) override;
    void PlaySequence(const char* name) override;
    void StopSequence(const char* name) override;
    void SendTrigger(const char* name) override;
    void SetLensFlaresEnabled(bool enabled) override;
    void SetSceneCallbacks(bool registered) override;
    gfxScnGrp GetSceneGroup(const char* name) const override;
    void PlayInGameSound(std::uint32_t number, float volume) override;
    void PlayMusic(const HStrNS& name, std::uint32_t slot, bool loop) override;
    void StartLoadedMusic(std::uint32_t slot, bool loop) override;
    void StopMusic(std::uint32_t slot) override;
    float GetMusicVolume(std::uint32_t slot) const override;
    void SetMusicVolume(std::uint32_t slot, float volume) override;
    bool IsSystemPlayingMusic() const override;
    gui::CAssetManager* GetAssetManager() const override;
    float GetLayoutWidth() const override;
    IPlayHUD* MakeHUD(CInputManager* input, const CPlayContext& context) override;
    void IncreaseAchievement(std::int32_t achievement) override;
    void ShowFirstAchievement() override;
    void ClearCompletedAchievements() override;

private:
    CGameApp& mApp;
    CBrevinarGame& mGame;
    const CZFGameModes* mModes;
};

} // namespace qor
