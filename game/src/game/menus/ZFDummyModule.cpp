#include "game/menus/ZFDummyModule.h"

#include "GIDs/GameGID.h"
#include "gui/game/Settings.h"

namespace qor {

IGameModule::HStrNS CZFDummyModule::GetName() const { return HStrNS(gid_DummyModule); }

void CZFDummyModule::Update(const TStepRecord& step)
{
    (void)mEntrySound.Step(mHost, step.mStepMs);
    if (!InState("CreateAccount_Wyndell")) return;
    gui::CSettings* settings = mHost.GetSettings();
    if (!settings) return;
    // Only an empty nick is replaced; the start-up's " " stands for a field
    // not yet touched.
    const HStrNS key(kNickKey);
    if (HStrNS(settings->GetString(key)) == HStrNS("")) settings->SetString(key, kDefaultNick);
}

} // namespace qor
