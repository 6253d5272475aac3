#pragma once
// The achievements screens: the grid of all 42 ("AchievementsMenu") and the
// detail of one ("AchievementsPopup").
//
// In the grid each achievement's cell of the stats view "AchievementsTable"
// (entry = its row, item = its column) shows a bar filled to its progress
// and its icon at full alpha once completed (a quarter before); the count
// of completed ones goes to "total_completed" and the three page dots show
// the table's page. The detail shows the title, the description and the
// large picture of the achievement that "achievement_selected" names; the
// grid takes no touches meanwhile. A selected number outside the table
// writes nothing.
#include <cstdint>

#include "dtl/vector.h"
#include "game/menus/MenuFrame.h"
#include "res/resFileId.h"

namespace qor::res {
class CResLock;
}

namespace qor {

class CZFAchievements;

class CZFAchievementsMenu final : public CZFMenuModule<CZFAchievementsMenu> {
public:
    static constexpr float kLockedIconAlpha = 0.25f;

    // The large pictures come from "achievement.list" ("achievements_icons");
    // `keeper`: the progress shown (null: the screen shows no progress).
    // Not owned.
    CZFAchievementsMenu(IMenuHost& host, CZFAchievements* keeper);
    // The same with the list's root given.
    CZFAchievementsMenu(IMenuHost& host, CZFAchievements* keeper, const res::CResLock& list);

    void OnEnter() override { mEntrySound.Reset(); }
    void OnLeave() override {}
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

    [[nodiscard]] const dtl::svector<resFileId>& GetIconFiles() const { return mIconFiles; }

private:
    void UpdateGrid();
    void UpdateDetail();

    dtl::svector<resFileId> mIconFiles;
    CEntrySound mEntrySound;
    CZFAchievements* mKeeper;
};

} // namespace qor
