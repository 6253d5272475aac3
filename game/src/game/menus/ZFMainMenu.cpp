/*
 * Publishes the main menu's values through the settings store, some once per visit and the loading
 * screen number again on each update, then sets the continue button from the saved games. Without
 * settings the writes are skipped, but an update still reaches the button.
 */
#include "game/menus/ZFMainMenu.h"

#include <cstdio>

#include "GIDs/GameGID.h"
#include "game/ZFGameModes.h"
#include "gui/game/Settings.h"

namespace qor {

IGameModule::HStrNS CZFMainMenu::GetName() const { return HStrNS(gid_MainMenu); }

void CZFMainMenu::OnEnter()
{
    gui::CSettings* settings = mHost.GetSettings();
    if (!settings) return;
    char count[20];
    std::snprintf(count, sizeof count, "%d", static_cast<int>(mSocial->GetNewCrossSellCount()));
    settings->SetString(HStrNS("more_games_count"), count);
    settings->SetInt(HStrNS("challenge_skate"), 4);
    settings->SetInt(HStrNS("timeattack_skate"), 4);
    settings->SetInt(HStrNS("endurance_skate"), 4);
}

void CZFMainMenu::Update(const TStepRecord&)
{
    gui::CSettings* settings = mHost.GetSettings();
    // Drawn before settings are tested, so the sequence advances by one per update either way. A
    // Rand of 0.5 gives 50, and 50 % 13 stores 11.
    const auto drawn = static_cast<unsigned int>(mRandom.Rand() * 100.0f);
    if (settings) settings->SetInt(HStrNS("loading_id"), static_cast<int>(drawn % kLoadingScreens));
    const CZFGameModes* modes = mHost.GetGameModes();
    if (!modes) return;
    // The time attack's saved game is not continued from here.
    const bool saved = modes->mChallenge.mGameSaved || modes->mEndurance.mGameSaved;
    if (gui::CControl* button = Find("ContinueButton")) {
        SetMenuFocusable(button, saved);
        SetMenuAlpha(button, saved ? kAvailableAlpha : 0.0f);
    }
}

} // namespace qor
