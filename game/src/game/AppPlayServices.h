#pragma once
// The game module's services on the running application: the game-state
// machine, the translation tables, the scene manager, the sound service and
// the lens flares, each found when used, so a service that is missing
// leaves its part undone. The game modes serve the wave test only: the
// starting lives come from the setting "life_count_start" (3 when unset),
// there is no endurance run, and achievements record nothing. The HUD it
// makes is the drawn one, on the GUI's layer "HUD", with the program's
// text provider, settings, translations and game states, its time-out sound
// played through the sound service.
#include "game/HUDServices.h"
#include "game/PlayServices.h"

namespace qor {

class CBrevinarGame;
class CGameApp;

class CAppPlayServices final : public IPlayServices, public IHUDSound {
public:
    CAppPlayServices(CGameApp& app, CBrevinarGame& game) : mApp(app), mGame(game) {}

    void RaiseAction(const HStrNS& action) override;
    HStrNS GetCurrentStateName() const override;
    std::uint32_t GetCurrentMode() const override { return 3; }
    std::int32_t GetCurrentModePlayerLifes() const override;
    std::uint32_t GetEnduranceTotalScore(std::uint32_t) const override { return 0; }
    std::uint32_t GetEnduranceAccumulatedScore() const override { return 0; }
    std::uint32_t GetEnduranceWaveIndex() const override { return 0; }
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
    IPlayHUD* MakeHUD(CInputManager* input, const CPlayContext& context) override;
    void IncreaseAchievement(std::int32_t) override {}
    void ShowFirstAchievement() override {}

private:
    CGameApp& mApp;
    CBrevinarGame& mGame;
};

} // namespace qor
