// The triggers of the team set-up screen, saving and the reset of all
// progress.
#include "game/GameTriggers.h"
#include "game/TriggerSupport.h"
#include "gui/MultiPicture.h"

namespace qor::triggers {

namespace {

// The chosen team shown by the icon picture (only when the control of that
// name is one: a control of another type keeps its own state), then the
// skater dressed in it.
void ShowTeam(IGameTriggerHost& host, float team)
{
    if (auto* icons = dynamic_cast<gui::CMultiPicture*>(host.FindControl("VrelTeamIcons"))) {
        // The picture redraws every frame and rebuilds its sprite when the
        // index changed.
        icons->SetShownSlide(team >= 0.0f ? static_cast<unsigned>(team) : 0u);
    }
    host.UpdatePlayerModel();
}

void StepTeam(float step)
{
    IGameTriggerHost* host = Host();
    gui::CSettings* settings = Settings();
    if (!host || !settings) return;
    const HStrNS key("selected_team");
    float team = settings->GetTReal(key) + step;
    if (team > 2.0f) team = 0.0f;
    if (team < 0.0f) team = 2.0f;
    settings->SetTReal(key, team);
    ShowTeam(*host, team);
}

enum class EKind { Real, Integer, Text };

struct TReset {
    const char* mKey;
    EKind mKind;
    float mNumber;
    const char* mText;
};

// What a reset leaves, in the order it is written.
constexpr TReset kReset[] = {
    {"new_challenge_unlocked", EKind::Real, 0, nullptr},
    {"new_timeattack_challenge", EKind::Real, 0, nullptr},
    {"last_unlocked_team", EKind::Real, 2, nullptr},
    {"last_unlocked_team_backup", EKind::Real, 2, nullptr},
    {"selected_challenge", EKind::Real, 0, nullptr},
    {"selected_team", EKind::Real, 2, nullptr},
    {"selected_skin", EKind::Real, 1, nullptr},
    {"player_name", EKind::Text, 0, "PLAYER"},
    {"has_changed", EKind::Integer, 0, nullptr},
    {"challenge_skate", EKind::Integer, 4, nullptr},
    {"timeattack_skate", EKind::Integer, 4, nullptr},
    {"endurance_skate", EKind::Integer, 4, nullptr},
    {"last_challenge_stars_achieved_rookie", EKind::Integer, 4, nullptr},
    {"last_timeattack_stars_achieved_rookie", EKind::Integer, 4, nullptr},
    {"last_endurance_stars_achieved_rookie", EKind::Integer, 4, nullptr},
    {"last_challenge_stars_achieved_pro", EKind::Integer, 4, nullptr},
    {"last_timeattack_stars_achieved_pro", EKind::Integer, 4, nullptr},
    {"last_endurance_stars_achieved_pro", EKind::Integer, 4, nullptr},
    {"last_challenge_stars_achieved_hardcore", EKind::Integer, 4, nullptr},
    {"last_timeattack_stars_achieved_hardcore", EKind::Integer, 4, nullptr},
    {"last_endurance_stars_achieved_hardcore", EKind::Integer, 4, nullptr},
    {"pro_popup_state", EKind::Integer, 0, nullptr},
    {"hardcore_popup_state", EKind::Integer, 0, nullptr},
    {"endurance_unlocked", EKind::Integer, 0, nullptr},
    {"metrics_enabled", EKind::Integer, 1, nullptr},
    {"metrics_button_text", EKind::Text, 0, "METRICS ENABLED"},
    {"metrics_message", EKind::Text, 0, "Metrics will be uploaded when online"},
};

} // namespace

void UpButtonPressed() { StepTeam(1.0f); }
void DownButtonPressed() { StepTeam(-1.0f); }

void UpdateCustomizerModel()
{
    IGameTriggerHost* host = Host();
    if (!host) return;
    host->CloseTextInput();
    if (gui::CSettings* settings = Settings()) {
        if (!*settings->GetString(HStrNS("player_name"))) settings->SetString(HStrNS("player_name"), "PLAYER");
        if (!*settings->GetString(HStrNS("player_number"))) settings->SetString(HStrNS("player_number"), "99");
    }
    host->UpdatePlayerModel();
    host->SetState("GameSetup");
}

void SaveSettings()
{
    CZFGameModes* modes = Modes();
    if (!modes) return;
    (void)modes->SaveGameData();
    Raise("SAVED");
}

void ResetGameData()
{
    CZFGameModes* modes = Modes();
    gui::CSettings* settings = Settings();
    if (!modes) return;
    modes->ClearSavedData();
    // The settings first, so the one save holds cleared progress and the
    // reset unlocks together: a crash after it leaves no stale unlock.
    if (settings)
        for (const TReset& r : kReset) {
            const HStrNS key(r.mKey);
            if (r.mKind == EKind::Real) settings->SetTReal(key, r.mNumber);
            if (r.mKind == EKind::Integer) settings->SetInt(key, static_cast<int>(r.mNumber));
            if (r.mKind == EKind::Text) settings->SetString(key, r.mText);
        }
    (void)modes->SaveGameData();
    Raise("RESETDONE");
}

} // namespace qor::triggers
