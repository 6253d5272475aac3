// The triggers of play: pause, lives, difficulty, the starts and continues
// of the modes, and the waves.
#include "game/GameTriggers.h"
#include "game/TriggerSupport.h"

namespace qor::triggers {

// Both callers have already checked the host and the modes, hence references instead of pointers.
// The waves are reloaded only when the modes ask for it; the host's lives are refreshed on each
// call.
void LoadSelectedWave(IGameTriggerHost& host, CZFGameModes& modes)
{
    if (modes.WavesNeedReload()) modes.LoadCurrentChallengeWaves();
    host.SetGameLives(modes.GetCurrentModePlayerLifes());
}

void PauseGame()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    host->SetGamePaused(true);
    host->PauseAllMusic();
}

void ResumeGame()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    host->SetGamePaused(false);
    host->ResumeAllMusic();
    // Raised last, when the pause flag and the music are already restored. PauseGame has no such
    // answer.
    host->RaiseAction("RESUMED");
}

void LifeLost()
{
    if (CZFGameModes* modes = Modes()) modes->UpdateGameModeLifes();
}

void StoreWavePlayTime()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    host->StoreGamePlayTime();
    host->RaiseAction("PLAYTIMESTORED");
}

namespace {

void SetDifficulty(float difficulty)
{
    // Without settings only the write is skipped; the answer below is raised either way.
    if (gui::CSettings* settings = Settings()) settings->SetTReal(HStrNS("selected_difficulty"), difficulty);
    Raise("DIFFICULTYSET");
}

// A start or continue of the service, then its answer; nothing without it.
template <void (CZFGameModes::*Start)()> void StartMode(const char* answer)
{
    CZFGameModes* modes = Modes();
    if (!modes) return;
    (modes->*Start)();
    Raise(answer);
}

// CZFGameModes::StartChallenge takes a bool, so it does not fit StartMode's pointer to a member
// without parameters. This path passes false, QuickRestart passes true.
void StartChallengeMode()
{
    CZFGameModes* modes = Modes();
    if (!modes) return;
    modes->StartChallenge(false);
    Raise("CHALLENGESTARTED");
}

// Reports the finished run to the leaderboards: `challenge` only chooses
// which boards are asked for back.
void Report(CZFGameModes& modes, std::uint32_t challenge)
{
    // The difficulty is read from the current mode at the moment of the report, so callers report
    // before anything changes the mode.
    modes.SendScoreToLeaderBoards(challenge, modes.GetCurrentModeDifficulty());
}

} // namespace

// The three levels are the reals 0, 1 and 2 under one setting, so each choice replaces the last.
void SetRookieDifficulty() { SetDifficulty(0.0f); }
void SetProDifficulty() { SetDifficulty(1.0f); }
void SetHardcoreDifficulty() { SetDifficulty(2.0f); }

void StartChallenge() { StartChallengeMode(); }
void ContinueChallenge() { StartMode<&CZFGameModes::ContinueChallenge>("CHALLENGECONTINUED"); }
void StartEndurance() { StartMode<&CZFGameModes::StartEndurance>("ENDURANCESTARTED"); }
void ContinueEndurance() { StartMode<&CZFGameModes::ContinueEndurance>("ENDURANCECONTINUED"); }
void StartTimeAttack() { StartMode<&CZFGameModes::StartTimeAttack>("TIMEATTACKSTARTED"); }
void ContinueTimeAttack() { StartMode<&CZFGameModes::ContinueTimeAttack>("TIMEATTACKCONTINUED"); }
void StartWaveTest() { StartMode<&CZFGameModes::StartWaveTest>("WAVETESTSTARTED"); }

void StartAppleDemoChallenge()
{
    // Written directly instead of through SetRookieDifficulty, which would also raise
    // DIFFICULTYSET; here CHALLENGESTARTED is the single answer. The write comes first so that the
    // setting is in place when the challenge starts.
    if (gui::CSettings* settings = Settings()) settings->SetTReal(HStrNS("selected_difficulty"), 0.0f);
    StartChallengeMode();
}

void WaveComplete()
{
    CZFGameModes* modes = Modes();
    if (!modes) return;
    modes->WaveComplete();
    Raise("WAVECOMPLETEDONE");
}

// Decides whether the run is over by asking the current mode's own completion test, and answers
// with exactly one action. For example, a challenge with waves left keeps `done` null and raises
// NEXTWAVE without a report; a finished one is reported and then raises CHALLENGECOMPLETE.
void NextWave()
{
    IGameTriggerHost* host = Host();
    CZFGameModes* modes = Modes();
    if (!host || !modes) return;
    const char* done = nullptr;
    // Endurance keeps this number too, as in WaveFailed; only time attack replaces it with its
    // own.
    std::uint32_t challenge = modes->GetModeCurrentChallenge(EGameMode::Challenge);
    switch (CurrentMode(*modes)) {
    case EGameMode::Challenge: done = modes->ChallengeIsChallengeComplete() ? "CHALLENGECOMPLETE" : nullptr; break;
    case EGameMode::Endurance: done = modes->EnduranceAllChallengesComplete() ? "ENDURANCECOMPLETE" : nullptr; break;
    case EGameMode::TimeAttack:
        done = modes->TimeAttackIsChallengeComplete() ? "TIMEATTACKCOMPLETE" : nullptr;
        challenge = modes->GetModeCurrentChallenge(EGameMode::TimeAttack);
        break;
    case EGameMode::WaveTest:
        // The test wave is played again from its start: the results screen
        // leads back to play, whose loader starts it afresh (restarting it
        // in the game module without an answer would leave the results
        // screen with no way on).
        break;
    }
    if (!done) {
        host->RaiseAction("NEXTWAVE");
        return;
    }
    // The score goes out before the action, so it is sent while the finished run is still the
    // current one.
    Report(*modes, challenge);
    host->RaiseAction(done);
}

void LoadNextWave()
{
    IGameTriggerHost* host = Host();
    CZFGameModes* modes = Modes();
    if (!host || !modes) return;
    // Must come before the wave's resource and number are read below, since it may reload the
    // waves they are taken from.
    LoadSelectedWave(*host, *modes);
    modes->UpdateGameModeLifes();
    host->LoadGameWave(modes->GetSelectedWaveResource(), modes->GetSelectedWaveNumber());
    host->RaiseAction("LOADNEXTWAVEDONE");
}

void WaveFailed()
{
    CZFGameModes* modes = Modes();
    if (!modes) return;
    modes->WaveFailed();
    switch (CurrentMode(*modes)) {
    case EGameMode::Challenge:
    case EGameMode::TimeAttack: Raise("MAINMENU"); break;
    case EGameMode::Endurance:
        // An endurance run that scored nothing is not reported, but the retry question follows in
        // both cases.
        if (modes->GetAccumulatedScore(ToNumber(EGameMode::Endurance)) != 0)
            Report(*modes, modes->GetModeCurrentChallenge(EGameMode::Challenge));
        Raise("RETRYASKENDURANCE");
        break;
    case EGameMode::WaveTest: break;
    }
}

void QuickRestart()
{
    IGameTriggerHost* host = Host();
    CZFGameModes* modes = Modes();
    if (!host || !modes) return;
    // The mode is started over before the load, so the wave selected below is the restarted run's.
    // The test wave has no restart of its own and is simply loaded again.
    switch (CurrentMode(*modes)) {
    case EGameMode::Challenge: modes->StartChallenge(true); break;
    case EGameMode::Endurance: modes->StartEndurance(); break;
    case EGameMode::TimeAttack: modes->StartTimeAttack(); break;
    case EGameMode::WaveTest: break;
    }
    LoadSelectedWave(*host, *modes);
    host->LoadGameWave(modes->GetSelectedWaveResource(), modes->GetSelectedWaveNumber());
    host->ResetRinkScoreDisplay();
    host->RaiseAction("RESTARTED");
}

// Asks for endurance's score whatever the current mode is, and answers through one of two actions
// because a trigger returns nothing. WaveFailed uses the same test to decide on its report.
void IsScoreZero()
{
    CZFGameModes* modes = Modes();
    if (!modes) return;
    Raise(modes->GetAccumulatedScore(ToNumber(EGameMode::Endurance)) != 0 ? "SCORENOZERO" : "SCOREZERO");
}

void SkipReplayTrigger()
{
    if (IGameTriggerHost* host = Host()) host->SkipGameReplay();
}

} // namespace qor::triggers
