// The registration of the game's triggers with the game-state machine, and
// the installed host they reach the game through.
#include "game/GameTriggerHost.h"
#include "game/GameTriggers.h"
#include "gut/app/services/GameStates.h"

namespace qor {

namespace {

// Set by the start-up on the main thread before the first state is entered.
IGameTriggerHost* sHost = nullptr;

// The trigger is a template argument, not a run-time value, so F has to be a function whose
// address is a compile-time constant and whose signature is exactly void(); a member function or a
// capturing lambda does not fit.
template <void (*F)()> dtl::delegate<void()> Fn() { return dtl::static_delegate<void(), F>(); }

} // namespace

// Keeps the bare pointer: the host is not owned, a previous one is not deleted, and null
// uninstalls it. There is no lock, so changing the host while another thread reads it would be a
// data race.
void SetGameTriggerHost(IGameTriggerHost* host) { sHost = host; }
IGameTriggerHost* GetGameTriggerHost() { return sHost; }

namespace triggers {

// Overwrites `count` whatever it held and returns a table that lives until the program ends, so
// callers may keep the pointer but must not free it.
const TGameTrigger* GameTriggerTable(std::size_t& count)
{
    // The string is what gets registered, not the function's name, and the two may differ:
    // "SkipReplay" runs SkipReplayTrigger and "LoadingWait" runs LoadingWaitTrigger. Renaming a
    // function is therefore harmless to the registered names, while editing a string changes them.
    static const TGameTrigger kTable[] = {
        {"SocialLibInit", Fn<&SocialLibInit>()},
        {"UpdateCustomizerModel", Fn<&UpdateCustomizerModel>()},
        {"UpButtonPressed", Fn<&UpButtonPressed>()},
        {"DownButtonPressed", Fn<&DownButtonPressed>()},
        {"SaveSettings", Fn<&SaveSettings>()},
        {"PauseGame", Fn<&PauseGame>()},
        {"ResumeGame", Fn<&ResumeGame>()},
        {"LifeLost", Fn<&LifeLost>()},
        {"StoreWavePlayTime", Fn<&StoreWavePlayTime>()},
        {"SetRookieDifficulty", Fn<&SetRookieDifficulty>()},
        {"SetProDifficulty", Fn<&SetProDifficulty>()},
        {"SetHardcoreDifficulty", Fn<&SetHardcoreDifficulty>()},
        {"StartChallenge", Fn<&StartChallenge>()},
        {"ContinueChallenge", Fn<&ContinueChallenge>()},
        {"StartEndurance", Fn<&StartEndurance>()},
        {"ContinueEndurance", Fn<&ContinueEndurance>()},
        {"StartTimeAttack", Fn<&StartTimeAttack>()},
        {"ContinueTimeAttack", Fn<&ContinueTimeAttack>()},
        {"StartWaveTest", Fn<&StartWaveTest>()},
        {"StartAppleDemoChallenge", Fn<&StartAppleDemoChallenge>()},
        {"WaveComplete", Fn<&WaveComplete>()},
        {"NextWave", Fn<&NextWave>()},
        {"LoadNextWave", Fn<&LoadNextWave>()},
        {"WaveFailed", Fn<&WaveFailed>()},
        {"QuickRestart", Fn<&QuickRestart>()},
        {"IsScoreZero", Fn<&IsScoreZero>()},
        {"AchievementsTrigger", Fn<&AchievementsTrigger>()},
        {"SkipReplay", Fn<&SkipReplayTrigger>()},
        {"LoadingWait", Fn<&LoadingWaitTrigger>()},
        {"ResetGameData", Fn<&ResetGameData>()},
        {"MoreGamesTrigger", Fn<&MoreGamesTrigger>()},
        {"RateThisGameTrigger", Fn<&RateThisGameTrigger>()},
        {"CheckRateAppConditions", Fn<&CheckRateAppConditions>()},
        {"ChallengeMailTrigger", Fn<&ChallengeMailTrigger>()},
        {"PlayMenuMusic", Fn<&PlayMenuMusic>()},
        {"StopMusic", Fn<&StopMusic>()},
        {"ChooseGameMenu", Fn<&ChooseGameMenu>()},
        {"StartGameModule", Fn<&StartGameModule>()},
        {"StopGameModule", Fn<&StopGameModule>()},
        {"ProceedToChallenge", Fn<&ProceedToChallenge>()},
        {"StopGameModuleForChallengeMenu", Fn<&StopGameModuleForChallengeMenu>()},
        {"SkateStatsTrigger", Fn<&SkateStatsTrigger>()},
        {"FriendsStatsTrigger", Fn<&FriendsStatsTrigger>()},
        {"RankingStatsTrigger", Fn<&RankingStatsTrigger>()},
        {"SystemPauseTrigger", Fn<&SystemPauseTrigger>()},
        {"SystemPauseTriggerCreateAccount", Fn<&SystemPauseTriggerCreateAccount>()},
        {"StartSendPendingStuffModule", Fn<&StartSendPendingStuffModule>()},
        {"StartLoginSequence", Fn<&StartLoginSequence>()},
        {"MetricsEnable", Fn<&MetricsEnable>()},
    };
    // Taken from the array itself, 49 rows now, so an added row is counted without a change here.
    // It works only where kTable is still an array and not a pointer to its first row.
    count = sizeof kTable / sizeof kTable[0];
    return kTable;
}

} // namespace triggers

// Only hands over names and delegates: no trigger runs and the host is not read, so registration
// does not depend on a host being installed already.
void RegisterGameTriggers(CGameStates* states)
{
    if (!states) return;
    std::size_t count = 0;
    const triggers::TGameTrigger* table = triggers::GameTriggerTable(count);
    for (std::size_t i = 0; i < count; ++i) states->AddTrigger(CGameStates::HStrNS(table[i].mName), table[i].mFunction);
}

} // namespace qor
