#pragma once
// The game's triggers: the named steps of "game.states" that need code
// rather than a change of screen. Each does one piece of work through the
// installed trigger host (GameTriggerHost.h) and answers by raising an
// upper-case action or entering a state, inside its own call, so the state
// file decides the next screen. Without a host, or without the part a
// trigger needs, it does nothing.
#include <cstddef>
#include <cstdint>

#include "dtl/delegate.h"

namespace qor {

class CGameStates;

namespace triggers {

// ---- Play: modes, waves, lives, difficulty (PlayTriggers.cpp) -------------------
void PauseGame();
void ResumeGame();
void LifeLost();
void StoreWavePlayTime();
void SetRookieDifficulty();
void SetProDifficulty();
void SetHardcoreDifficulty();
void StartChallenge();
void ContinueChallenge();
void StartEndurance();
void ContinueEndurance();
void StartTimeAttack();
void ContinueTimeAttack();
void StartWaveTest();
void StartAppleDemoChallenge();
void WaveComplete();
void NextWave();
void LoadNextWave();
void WaveFailed();
void QuickRestart();
void IsScoreZero();
void SkipReplayTrigger();

// ---- Modules, music, menus of the modes, loading screens (ModuleTriggers.cpp) ----
void PlayMenuMusic();
void StopMusic();
void ChooseGameMenu();
void StartGameModule();
void StopGameModule();
void StopGameModuleForChallengeMenu();
void ProceedToChallenge();
void LoadingWaitTrigger();

// ---- Statistics screens, pauses, outbox, social (MenuTriggers.cpp) -------------------
void SkateStatsTrigger();
void FriendsStatsTrigger();
void RankingStatsTrigger();
void AchievementsTrigger();
void SystemPauseTrigger();
void SystemPauseTriggerCreateAccount();
void StartSendPendingStuffModule();
void StartLoginSequence();
void SocialLibInit();
void MoreGamesTrigger();
void RateThisGameTrigger();
void CheckRateAppConditions();
void MetricsEnable();

// ---- Challenge mail (MailTrigger.cpp) --------------------------------------------------
void ChallengeMailTrigger();

// ---- Customiser, saving, reset (SetupTriggers.cpp) ---------------------------------------
void UpButtonPressed();
void DownButtonPressed();
void UpdateCustomizerModel();
void SaveSettings();
void ResetGameData();

// ---- Registration (GameTriggerTable.cpp) -----------------------------------------------
struct TGameTrigger {
    const char* mName;
    dtl::delegate<void()> mFunction;
};
// The game's 49 triggers in registration order.
[[nodiscard]] const TGameTrigger* GameTriggerTable(std::size_t& count);

} // namespace triggers

// Adds the 49 triggers to `states` in the table's order (names match in any
// letter case); nothing for null. Called once, before "game.states" loads.
void RegisterGameTriggers(CGameStates* states);

// The social library's call when the player accepted the rating request:
// one more of achievement 41, then the game data saved.
void UserRatedGameCallback();
// The game's store address (a setting; empty by default).
[[nodiscard]] const char* GetAppStoreGameURL();
// Queues the two achievement-progress requests in the community outbox.
void GetAchievementsFromServer();

} // namespace qor
