#pragma once
// The continue screen ("ContinueGameModes"): the challenge and endurance
// entries are available (full alpha, focusable, enabled) while that mode
// has a saved game, and dimmed to 0.2, unfocusable and disabled otherwise.
// Checked in every update, so a flag that changes shows in the next one.
#include "game/menus/MenuFrame.h"

namespace qor {

class CZFContinueGameModes final : public CZFMenuModule<CZFContinueGameModes> {
public:
    explicit CZFContinueGameModes(IMenuHost& host) : CZFMenuModule(host) {}

    void OnEnter() override { mEntrySound.Reset(); }
    void OnLeave() override {}
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

private:
    CEntrySound mEntrySound;
};

} // namespace qor
