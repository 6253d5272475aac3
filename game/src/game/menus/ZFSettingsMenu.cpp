#include "game/menus/ZFSettingsMenu.h"

#include "GIDs/GameGID.h"
#include "gui/game/Settings.h"

namespace qor {

IGameModule::HStrNS CZFSettingsMenu::GetName() const { return HStrNS(gid_SettingsMenu); }

void CZFSettingsMenu::Update(const TStepRecord& step)
{
    (void)mEntrySound.Step(mHost, step.mStepMs);
    const gui::CSettings* settings = mHost.GetSettings();
    // A missing key reads 0, and so silences the game while the screen is
    // open, as the bar it shows would say.
    const float volume = settings ? settings->GetTReal(HStrNS("selected_volume")) : 0.0f;
    if (volume != volume) return;
    mHost.SetMainVolume(volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume));
}

} // namespace qor
