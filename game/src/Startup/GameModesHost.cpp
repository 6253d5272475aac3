/*
 * Answers the game modes' questions by looking things up in the application at each call, keeping
 * no copy, so a changed screen shows at once.
 */
#include "Startup/GameModesHost.h"

#include "Startup/GameDataFile.h"
#include "Startup/GameStartup.h"
#include "game/ZFCustomizer.h"
#include "gui/SliderChooser.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/GameApp.h"

namespace qorhockey {

bool CAppGameModesHost::GetWaveChooserOption(std::uint32_t& option) const
{
    qor::gui::CGuiSystem* gui = mApp.GetGuiSystem();
    const auto* chooser =
        gui ? dynamic_cast<const qor::gui::CSliderChooser*>(gui->FindControl(qor::CGameApp::HStrNS("WaveChooser")))
            : nullptr;
    // Tested before the cast, since -1 would turn into 4294967295; on false, `option` keeps the
    // caller's value.
    if (!chooser || chooser->GetCurrentOption() < 0) return false;
    option = static_cast<std::uint32_t>(chooser->GetCurrentOption());
    return true;
}

std::uint32_t CAppGameModesHost::GetNumTeams() const { return mCustomizer ? mCustomizer->GetNumTeams() : 0u; }

bool CAppGameModesHost::SaveGameData() { return SaveGameDataFile(mApp); }

} // namespace qorhockey
