#pragma once
// What every trigger does first: finds the host and the part it needs, and
// answers through the host's state machine.
#include "game/GameTriggerHost.h"
#include "game/ZFGameModes.h"
#include "gui/game/Settings.h"

namespace qor::triggers {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

[[nodiscard]] inline IGameTriggerHost* Host() { return GetGameTriggerHost(); }

inline void Raise(const char* action)
{
    if (IGameTriggerHost* host = Host()) host->RaiseAction(action);
}

inline void Enter(const char* state)
{
    if (IGameTriggerHost* host = Host()) host->SetState(state);
}

[[nodiscard]] inline gui::CSettings* Settings()
{
    IGameTriggerHost* host = Host();
    return host ? host->GetSettings() : nullptr;
}

[[nodiscard]] inline CZFGameModes* Modes()
{
    IGameTriggerHost* host = Host();
    return host ? host->GetGameModes() : nullptr;
}

// An integer setting; `missing` without the settings service.
[[nodiscard]] inline int SettingInt(const char* key, int missing = 0)
{
    const gui::CSettings* settings = Settings();
    return settings ? settings->GetInt(HStrNS(key)) : missing;
}

// The mode the service runs, wave test when it cannot be told.
[[nodiscard]] inline EGameMode CurrentMode(const CZFGameModes& modes)
{
    EGameMode mode = EGameMode::WaveTest;
    (void)GameModeFromNumber(modes.GetCurrentMode(), mode);
    return mode;
}

// The wave the game modes chose, loaded into the running game with the
// mode's lives: what "LoadNextWave" and "QuickRestart" share.
void LoadSelectedWave(IGameTriggerHost& host, CZFGameModes& modes);

// The loading screen's state for a "loading_id" (any number).
[[nodiscard]] const char* LoadingStateFor(int loadingId);

} // namespace qor::triggers
