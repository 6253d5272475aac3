#pragma once
// The title screen ("TitleMenu"): the white cover "WhiteRect" fades away
// within a second of the title appearing and the "PressToPlayButton"
// prompt blinks. The layout's own buttons lead on; no entry sound.
#include <cstdint>

#include "game/menus/MenuFrame.h"

namespace qor {

class CZFTitleMenu final : public CZFMenuModule<CZFTitleMenu> {
public:
    static constexpr std::uint32_t kBlinkHoldMs = 300;

    explicit CZFTitleMenu(IMenuHost& host) : CZFMenuModule(host) {}

    void OnEnter() override { mBlinkTime = 0; }
    void OnLeave() override { mBlinkTime = 0; }
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

private:
    std::uint32_t mBlinkTime = 0;
};

} // namespace qor
