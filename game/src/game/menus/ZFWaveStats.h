#pragma once
// The screen after a played wave ("WaveStats"): the menu sound of the visit
// and, on every update, the announcement of the oldest achievement
// completed, which the keeper makes only in "Game" and "ShowWaveResults".
#include "game/menus/MenuFrame.h"

namespace qor {

class CZFAchievements;

class CZFWaveStats final : public CZFMenuModule<CZFWaveStats> {
public:
    // `keeper`: the achievements announced (null: none); not owned.
    CZFWaveStats(IMenuHost& host, CZFAchievements* keeper) : CZFMenuModule(host), mKeeper(keeper) {}

    void OnEnter() override { mEntrySound.Reset(); }
    void OnLeave() override {}
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

private:
    CEntrySound mEntrySound;
    CZFAchievements* mKeeper;
};

} // namespace qor
