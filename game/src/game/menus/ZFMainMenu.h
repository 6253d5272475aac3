#pragma once
// The main menu ("MainMenu"): its buttons lead on by their own actions. On
// entering it stores the cross-sell count in "more_games_count" and resets
// the three skate keys to 4 (none earned); every update draws the next
// loading screen into "loading_id" (0 to 12) and shows "ContinueButton"
// only while a challenge or endurance game is saved. No entry sound.
#include "game/menus/MenuFrame.h"
#include "SocialLib/SocialLibrary.h"
#include "vyn/utils/CRandGenerator.h"

namespace qor {

class CZFMainMenu final : public CZFMenuModule<CZFMainMenu> {
public:
    // The generator's start: its draws run on across visits for the whole
    // run, so the loading screens follow one fixed sequence.
    static constexpr unsigned int kRandomSeed = 66;
    static constexpr unsigned int kLoadingScreens = 13;

    // `social` answers the cross-sell count (null: the social library); not
    // owned, it outlives the module.
    explicit CZFMainMenu(IMenuHost& host, const ISocialLibrary* social = nullptr)
        : CZFMenuModule(host), mSocial(social ? social : &GetSocialLibrary())
    {}

    void OnEnter() override;
    void OnLeave() override {}
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

private:
    const ISocialLibrary* mSocial;
    vyn::utils::CRandGenerator mRandom{kRandomSeed};
};

} // namespace qor
