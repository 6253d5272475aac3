#include "game/menus/ZFTitleMenu.h"

#include "GIDs/GameGID.h"
#include "gui/base/CControl.h"

namespace qor {

IGameModule::HStrNS CZFTitleMenu::GetName() const { return HStrNS(gid_TitleMenu); }

void CZFTitleMenu::Update(const TStepRecord& step)
{
    gui::CControl* cover = Find("WhiteRect");
    gui::CControl* prompt = Find("PressToPlayButton");
    const float fade = static_cast<float>(step.mStepMs) / 1000.0f;
    if (prompt) BlinkControl(*prompt, mBlinkTime, kBlinkHoldMs, step.mStepMs);
    if (cover) {
        // Not clamped: a cover fainter than one step's fade goes below 0 for
        // one update, then rests at 0.
        const float alpha = cover->GetPropertyTReal(kMenuPropAlpha);
        cover->SetPropertyTReal(kMenuPropAlpha, alpha > 0.0f ? alpha - fade : 0.0f, false);
    }
}

} // namespace qor
