#include "Startup/GameModesHost.h"

#include "Startup/GameStartup.h"
#include "game/ZFCustomizer.h"

namespace qorhockey {

bool CAppGameModesHost::GetWaveChooserOption(std::uint32_t& option) const
{
    (void)option;
    return false;
}

std::uint32_t CAppGameModesHost::GetNumTeams() const { return mCustomizer ? mCustomizer->GetNumTeams() : 0u; }

bool CAppGameModesHost::SaveGameData() { return SaveGameDataFile(mApp); }

} // namespace qorhockey
