#pragma once
// The game modes as the loader sees them while only the wave test exists:
// every load starts a new run of the wave named by the program's options
// ("waves/NAME", or "waves/sample.wave" when none was named), wave 1, at the
// difficulty and opponent team of the settings "selected_difficulty" and
// "opponent_team" (reals; 0 when unset).
#include "game/ZFGameLoader.h"

namespace qor {

class CGameApp;

class CWaveTestModes final : public ILoaderGameModes {
public:
    // `wave`: the name the program's options give (null or empty: none);
    // kept, so it must outlive the modes.
    CWaveTestModes(CGameApp& app, const char* wave) : mApp(app), mWave(wave) {}

    std::uint32_t GetCurrentMode() const override { return 3; }
    bool TakeNewRun() override { return true; }
    std::uint32_t GetCurrentModeOpponentTeam() const override;
    std::uint32_t GetCurrentModeDifficulty() const override;
    void LoadCurrentChallengeWaves() override {}
    std::uint32_t GetAccumulatedScore(std::uint32_t) const override { return 0; }
    std::uint32_t GetAccumulatedTime() const override { return 0; }
    res::CResLock GetSelectedWaveResource() const override;
    std::uint32_t GetSelectedWaveNumber() const override { return 1; }

    // The file the wave is read from, "waves/NAME".
    static void WavePath(const char* name, char* out, unsigned size);

private:
    CGameApp& mApp;
    const char* mWave = nullptr;
};

} // namespace qor
