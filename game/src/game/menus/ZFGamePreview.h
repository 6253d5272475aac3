#pragma once
// The screen before play ("GamePreviewMenu"): it names the opponent team
// in "team_name", shows that team's logo on "PreviewTeamLogo" and a radial
// background on "PreviewRadial" (picture 1 for team 2, else 0), and makes
// "TapToBegin" blink. The team names are read once, when the module is
// made, from the customiser's "customizer.config"; an opponent whose number
// is beyond them is named " " and gets no logo.
#include <cstdint>
#include <vector>

#include "game/menus/MenuFrame.h"

namespace qor::res {
class CResLock;
}

namespace qor {

class CZFGamePreview final : public CZFMenuModule<CZFGamePreview> {
public:
    static constexpr std::uint32_t kBlinkHoldMs = 500;
    static constexpr std::uint32_t kRadialTeam = 2;

    // Reads the names of "teams" of "customizer.config" through the host's
    // resources (none: an empty list, and the screen stays as its layout
    // opened it).
    explicit CZFGamePreview(IMenuHost& host);
    // The same from a configuration at hand: one name a team, in order; a
    // team without an id "name" is the empty name. Anything but an array
    // "teams" gives an empty list.
    CZFGamePreview(IMenuHost& host, const res::CResLock& config);

    void OnEnter() override;
    void OnLeave() override { mBlinkTime = 0; }
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

    [[nodiscard]] const std::vector<HStrNS>& GetTeamNames() const { return mTeamNames; }

private:
    std::vector<HStrNS> mTeamNames;
    std::uint32_t mBlinkTime = 0;
    CEntrySound mEntrySound;
};

} // namespace qor
