/*
 * Plays one sound per entry, chosen by whether the host's draw is even or odd.
 */
#include "game/menus/ZFPopUpModule.h"

#include "GIDs/GameGID.h"

namespace qor {

IGameModule::HStrNS CZFPopUpModule::GetName() const { return HStrNS(gid_PopUpModule); }

void CZFPopUpModule::OnEnter() { mHost.PlayInGameSound(mHost.Draw() % 2 == 0 ? kEvenSound : kOddSound, 1.0f); }

} // namespace qor
