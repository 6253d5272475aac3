#pragma once
// What the game module asks of the running application while a wave plays:
// the game-state machine, the game modes, translation, the scene manager's
// sequences and triggers, lens flares and the sound service. The start-up
// gives the module one host over the real services; a test gives it a
// recorder. Every call is fire-and-forget: a missing service or name is the
// host's affair and play goes on.
#include <cstdint>

#include "gfx/api/gfxScnGrp.h"
#include "vyn/strings/HashString.h"

namespace qor::gui {
class CAssetManager;
}

namespace qor {

class CInputManager;
class CPlayContext;
class IPlayHUD;

class IPlayServices {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    virtual ~IPlayServices() = default;

    // Game-state machine.
    virtual void RaiseAction(const HStrNS& action) = 0;
    virtual HStrNS GetCurrentStateName() const = 0;

    // Game modes: 0 challenge, 1 endurance, 2 time attack, 3 wave test.
    virtual std::uint32_t GetCurrentMode() const = 0;
    virtual std::int32_t GetCurrentModePlayerLifes() const = 0;
    virtual std::uint32_t GetEnduranceTotalScore(std::uint32_t difficulty) const = 0;
    virtual std::uint32_t GetEnduranceAccumulatedScore() const = 0;
    virtual std::uint32_t GetEnduranceWaveIndex() const = 0;

    // The key itself when there is no translation.
    virtual const char* Translate(const char* key) = 0;

    // Scene manager and lens flares.
    virtual void PlaySequence(const char* name) = 0;
    virtual void StopSequence(const char* name) = 0;
    virtual void SendTrigger(const char* name) = 0;
    virtual void SetLensFlaresEnabled(bool enabled) = 0;
    // Registers (true) or unregisters the game's scene pre- and post-update
    // delegates; called only when that changes.
    virtual void SetSceneCallbacks(bool registered) = 0;
    // The scene manager's loaded group of that name ("rink", "rink_2");
    // empty when there is none (a host without scenery has none).
    virtual gfxScnGrp GetSceneGroup(const char* name) const
    {
        (void)name;
        return gfxScnGrp();
    }

    // Sound: slot 0 tunes, 1 crowd, 2 crowd loop.
    virtual void PlayInGameSound(std::uint32_t number, float volume) = 0;
    virtual void PlayMusic(const HStrNS& name, std::uint32_t slot, bool loop) = 0;
    virtual void StartLoadedMusic(std::uint32_t slot, bool loop) = 0;
    virtual void StopMusic(std::uint32_t slot) = 0;
    virtual float GetMusicVolume(std::uint32_t slot) const = 0;
    virtual void SetMusicVolume(std::uint32_t slot, float volume) = 0;
    // The device's own music player is playing.
    virtual bool IsSystemPlayingMusic() const = 0;

    // The GUI's pictures, where the controls' atlas comes from (null: the
    // controls draw nothing).
    virtual gui::CAssetManager* GetAssetManager() const { return nullptr; }
    // The width of the GUI's layout in reference units: wider than the
    // reference's on a screen wider than it, as the GUI keeps the
    // reference's aspect by its height. 0 when unknown.
    virtual float GetLayoutWidth() const { return 0.0f; }
    // A drawn HUD over `input` for the wave being loaded, its sprites
    // loaded (owned by the caller), reading play's settings and engine from
    // `context`; null where nothing is drawn.
    virtual IPlayHUD* MakeHUD(CInputManager* input, const CPlayContext& context)
    {
        (void)input;
        (void)context;
        return nullptr;
    }

    // Achievements: progress one, and show the first newly completed; a
    // wave that starts forgets the completed ones not shown yet.
    virtual void IncreaseAchievement(std::int32_t achievement) = 0;
    virtual void ShowFirstAchievement() = 0;
    virtual void ClearCompletedAchievements() {}
};

} // namespace qor
