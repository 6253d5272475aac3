#pragma once
// The pop-up over the results ("ChallengePopUp"): it shows the labels of
// the announcement the results screen wrote ("unlock_text_alternative" in
// "UnlockLabelAlt", "unlock_text" in "UnlockLabel" with the big icon
// "UnlockBigSkateIcon", "score_data" in "ScoreLabel", "congrats_label" in
// "CongratsLabel"; " " hides one), puts the skate trophy of a better level
// or the emblem of an unlocked team into the big icon, moves the line under
// it for an emblem, marks the endurance difficulty announcements shown and,
// on leaving, the unlocked team announced. The ranking buttons stay lit
// only for the communities the community module serves.
#include <cstdint>

#include "game/CommunityUsers.h"
#include "game/menus/MenuFrame.h"

namespace qor {

class CZFChallengePopUp final : public CZFMenuModule<CZFChallengePopUp> {
public:
    // Label places under the big icon for a team emblem (teams above 2 and
    // the others), on a display 1024 points wide and on any other.
    static constexpr float kWideTeamY = 474.0f;
    static constexpr float kWideOtherY = 398.0f;
    static constexpr float kTeamY = 215.0f;
    static constexpr float kOtherY = 177.0f;

    // `wideDisplay`: the display is 1024 points wide. `community`: null
    // takes the registered module (none yet). Not owned.
    CZFChallengePopUp(IMenuHost& host, bool wideDisplay, ICommunityUsers* community = nullptr)
        : CZFMenuModule(host), mCommunity(community), mWide(wideDisplay)
    {}

    void OnEnter() override;
    void OnLeave() override;
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

    void IsComAvailable();
    [[nodiscard]] bool HasShownTeam() const { return mTeamShown; }

private:
    ICommunityUsers* mCommunity;
    CEntrySound mEntrySound;
    bool mWide;
    bool mTeamShown = false;
};

} // namespace qor
