#pragma once
// The settings screen ("SettingsMenu"): its controls are bound to settings
// keys, and every update hands "selected_volume" to the sound service so a
// move of the volume bar is heard at once. The mixer only ever gets a
// volume within 0 to 1: a stored value outside it is taken to the nearest
// end, and one that is not a number is not handed on.
#include "game/menus/MenuFrame.h"

namespace qor {

class CZFSettingsMenu final : public CZFMenuModule<CZFSettingsMenu> {
public:
    explicit CZFSettingsMenu(IMenuHost& host) : CZFMenuModule(host) {}

    void OnEnter() override { mEntrySound.Reset(); }
    void OnLeave() override {}
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

private:
    CEntrySound mEntrySound;
};

} // namespace qor
