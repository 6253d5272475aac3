// The triggers of the game module and the outbox, the music, the menus of
// the modes and the loading screens.
#include "game/GameTriggers.h"
#include "game/TriggerSupport.h"
#include "gui/SliderChooser.h"

namespace qor::triggers {

// MUSICPLAYED is raised as soon as the request returns, not when the track ends.
void PlayMenuMusic()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    host->PlayMusic("menu_music", 0, true);
    host->RaiseAction("MUSICPLAYED");
}

void StopMusic()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    host->StopMusic(0);
    host->RaiseAction("MUSICSTOPPED");
}

// Each mode has its own menu state. Without game modes no state is entered, and there is no
// default case, so a new mode needs its own line here.
void ChooseGameMenu()
{
    CZFGameModes* modes = Modes();
    if (!modes) return;
    switch (CurrentMode(*modes)) {
    case EGameMode::Challenge: Enter("ChallengeMenu"); break;
    case EGameMode::Endurance: Enter("EnduranceMenu"); break;
    case EGameMode::TimeAttack: Enter("TimeAttackMenu"); break;
    case EGameMode::WaveTest: Enter("WaveTestMenu"); break;
    }
}

// Nothing is sent to the communities while a wave is played.
void StartGameModule()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    host->EnableModule(IGameTriggerHost::EModule::Game, true);
    host->EnableModule(IGameTriggerHost::EModule::Outbox, false);
    host->RaiseAction("GAMESTARTED");
}

// Undoes StartGameModule. The game is switched off before the outbox is switched on, so the two
// are not enabled together in between.
void StopGameModule()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    host->EnableModule(IGameTriggerHost::EModule::Game, false);
    host->EnableModule(IGameTriggerHost::EModule::Outbox, true);
    host->RaiseAction("GAMESTOPPED");
}

// Leaves the outbox as it is. After StartGameModule it therefore stays disabled until something
// else enables it.
void StopGameModuleForChallengeMenu()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    host->EnableModule(IGameTriggerHost::EModule::Game, false);
    host->RaiseAction("GAMESTOPPEDFORCHALLENGEMENU");
}

// Raises PLAY only if the option on the wave slider is no further than the player has reached in
// the chosen mode and difficulty. In every other case it ends without an action.
void ProceedToChallenge()
{
    IGameTriggerHost* host = Host();
    gui::CSettings* settings = Settings();
    CZFGameModes* modes = host ? host->GetGameModesProvider() : nullptr;
    // The cast gives null both for a missing control and for one of another type, so one test
    // below covers the two.
    const auto* chooser = host ? dynamic_cast<const gui::CSliderChooser*>(host->FindControl("WaveChooser")) : nullptr;
    if (!settings || !modes || !chooser) return;
    const int mode = settings->GetInt(HStrNS("mode_id"));
    const std::uint32_t difficulty = modes->SelectedDifficulty();
    const int option = chooser->GetCurrentOption();
    std::uint32_t reached = 0;
    if (mode == 0)
        reached = modes->GetChallengeLastChallengeReached(difficulty);
    else if (mode == 1)
        reached = modes->GetTimeAttackLastChallengeReached(difficulty);
    else
        return;
    // The sign is tested before the cast, since -1 would turn into 4294967295. With 4 reached,
    // options 0 to 4 play and 5 does not.
    if (option >= 0 && reached >= static_cast<std::uint32_t>(option)) host->RaiseAction("PLAY");
}

namespace {

// The loading screen of the tips shown for "loading_id" 1 and 3: the
// mode's own.
const char* ModeLoadingState()
{
    const CZFGameModes* modes = Modes();
    // Missing game modes are treated as the wave test, which like time attack ends at
    // "LoadingStage".
    const EGameMode mode = modes ? CurrentMode(*modes) : EGameMode::WaveTest;
    if (mode == EGameMode::Challenge) return "CheckAlleyLoading";
    if (mode == EGameMode::Endurance) return "EnduranceLoading";
    return "LoadingStage";
}

} // namespace

// Gives a state name for every number: those outside 0 to 11, negative ones included, get
// "ShowboatMenuLoading". The answer for 1 and 3 depends on the current mode, so it can differ
// between calls and should not be cached.
const char* LoadingStateFor(int loadingId)
{
    switch (loadingId) {
    case 0: return "ScoringLoading";
    case 1:
    case 3: return ModeLoadingState();
    case 2: return "LoadingStage";
    case 4: return "MovementLoading";
    case 5: return "SprintLoading";
    case 6:
    case 7: return "ShootingLoading";
    case 8: return "DekeLoading";
    case 9: return "SpinLoading";
    case 10:
    case 11: return "HardStopLoading";
    default: return "ShowboatMenuLoading";
    }
}

void LoadingWaitTrigger()
{
    // Needed here because LoadingStateFor does not look at the host and would still name a state
    // to enter.
    if (!Host()) return;
    Enter(LoadingStateFor(SettingInt("loading_id")));
}

} // namespace qor::triggers
