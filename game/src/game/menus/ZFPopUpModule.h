#pragma once
// The pop-up module ("PopUpModule"): each time a pop-up opens it plays one
// of the two pop-up sounds (in-game 48 or 49), drawn from the game's seeded
// generator.
#include "game/menus/MenuFrame.h"

namespace qor {

class CZFPopUpModule final : public CZFMenuModule<CZFPopUpModule> {
public:
    static constexpr unsigned int kEvenSound = 48;
    static constexpr unsigned int kOddSound = 49;

    explicit CZFPopUpModule(IMenuHost& host) : CZFMenuModule(host) {}

    void OnEnter() override;
    void OnLeave() override {}
    void Update(const TStepRecord&) override {}
    HStrNS GetName() const override;
};

} // namespace qor
