#pragma once
// The triggers that "game.states" names at the end of a won wave:
// "WaveComplete" lets the game modes record the wave (score, records,
// trophies, unlocks, achievements, the save) and answers "WAVECOMPLETEDONE";
// "NextWave" answers, by the current mode, "NEXTWAVE" or the end of the run
// ("CHALLENGECOMPLETE", "ENDURANCECOMPLETE", "TIMEATTACKCOMPLETE"), after
// reporting a finished run's record to the leaderboards.
#include "vyn/app/AppService.h"

namespace qor {
class CGameApp;
class CGameStates;
} // namespace qor

namespace qorhockey {

class CWaveTriggers final : public qor::CAppService<CWaveTriggers> {
public:
    explicit CWaveTriggers(qor::CGameApp& app) : mApp(app) {}

    HStrNS GetName() const override { return HStrNS("WaveTriggers"); }

    void WaveComplete();
    void NextWave();

private:
    qor::CGameApp& mApp;
};

// Registers the service and binds its triggers in `states`. False, with a
// line in the log, when it cannot be made: a won wave then leads nowhere
// the table does not name itself.
bool AddWaveTriggers(qor::CGameApp& app, qor::CGameStates& states);

} // namespace qorhockey
