/*
 * Carries the saved-game flags of the challenge and endurance modes over to the look and input
 * state of their two entries. Each update reads the flags and finds the controls by name again, so
 * neither is held from one update to the next; only the entry sound keeps state.
 */
#include "game/menus/ZFContinueGameModes.h"

#include "GIDs/GameGID.h"
#include "game/ZFGameModes.h"

namespace qor {

IGameModule::HStrNS CZFContinueGameModes::GetName() const { return HStrNS(gid_ContinueGameModes); }

void CZFContinueGameModes::Update(const TStepRecord& step)
{
    (void)mEntrySound.Step(mHost, step.mStepMs);
    const CZFGameModes* modes = mHost.GetGameModes();
    if (!modes) return;
    struct TEntry {
        gui::CControl* mButton;
        gui::CControl* mPicture;
        gui::CControl* mLabel;
        bool mSaved;
    };
    const TEntry entries[2] = {
        {Find("ChallengeButton"), Find("ChallengePicture"), Find("ChallengeLabel"), modes->mChallenge.mGameSaved},
        {Find("EnduranceButton"), Find("EndurancePicture"), Find("EnduranceLabel"), modes->mEndurance.mGameSaved},
    };
    // The screen is left as the layout opened it unless both entries can
    // be shown.
    for (const TEntry& e : entries)
        if (!e.mButton || !e.mPicture) return;
    // Both entries are written in full in each update, so one dimmed earlier gets its alpha and
    // focus back once its flag is set.
    for (const TEntry& e : entries) {
        SetMenuFocusable(e.mButton, e.mSaved);
        SetMenuFocusable(e.mPicture, e.mSaved);
        EnableMenuButton(e.mButton, e.mSaved);
        const float alpha = e.mSaved ? kAvailableAlpha : kUnavailableAlpha;
        SetMenuAlpha(e.mButton, alpha);
        SetMenuAlpha(e.mPicture, alpha);
        SetMenuAlpha(e.mLabel, alpha);
    }
}

} // namespace qor
