/*
 * Drives the mode choice and the three difficulty screens from one update, which picks its work by
 * the current menu state. Progress comes from the game modes, while the stage of the endurance
 * reveal is kept in the settings and so outlasts a visit; the reveal's timer does not. The
 * difficulty screens share ChooseMode, which sets the mode buttons, has CheckLocks apply the locks
 * and stores the choice.
 */
#include "game/menus/ZFGameModesMenu.h"

#include "GIDs/GameGID.h"
#include "game/ZFGameModes.h"
#include "gui/base/CControl.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

constexpr const char* kEnduranceUnlocked = "endurance_unlocked";

// The mode buttons in "mode_id" order.
constexpr const char* kModeButtons[3] = {"ChallengeButton", "TimeAttackButton", "EnduranceButton"};

// Row order matters in the table of these: CheckLocks compares the row index with the last
// unlocked difficulty.
struct TDifficultyControls {
    const char* mButton;
    const char* mLock;
};
constexpr TDifficultyControls kDifficulties[3] = {
    {"RookieButton", "RookieButtonPicture"},
    {"ProButton", "ProButtonPicture"},
    {"HardcoreButton", "HardcoreButtonPicture"},
};

} // namespace

IGameModule::HStrNS CZFGameModesMenu::GetName() const { return HStrNS(gid_GameModesMenu); }

// The delay starts again on each entry, so a reveal cut short by leaving the screen runs in full
// on the next visit.
void CZFGameModesMenu::OnEnter()
{
    mEntrySound.Reset();
    mUnlockTime = 0;
}

// One locked look for the entry check, the locked state and the wait before the reveal, so the
// entry does not change between them.
void CZFGameModesMenu::ShowEnduranceLocked(gui::CControl* button, gui::CControl* lock, gui::CControl* picture,
                                           gui::CControl* label)
{
    EnableMenuButton(button, false);
    ShowMenuAlpha(lock, kAvailableAlpha);
    ShowMenuAlpha(picture, kUnavailableAlpha);
    SetMenuFocusable(picture, false);
    ShowMenuAlpha(label, kUnavailableAlpha);
}

void CZFGameModesMenu::Update(const TStepRecord& step)
{
    gui::CSettings* settings = mHost.GetSettings();
    gui::CControl* button = Find("EnduranceButton");
    gui::CControl* lock = Find("EnduranceLock");
    gui::CControl* picture = Find("EndurancePicture");
    gui::CControl* label = Find("EnduranceLabel");
    CZFGameModes* modes = mHost.GetGameModes();
    // Without the progress there is nothing to lock or reveal by.
    if (!modes) return;
    // Asked for difficulty 0, rookie. A result of 0 keeps endurance locked whatever the setting
    // says.
    const std::uint32_t reached = modes->GetChallengeLastChallengeReached(0);
    const HStrNS unlockedKey(kEnduranceUnlocked);
    // Without settings this is 0, neither 2 nor 3, so once the first challenge is passed the entry
    // is left as it stands.
    const int unlocked = settings ? settings->GetInt(unlockedKey) : 0;

    // A setting of 2 matches neither branch here, since the timed reveal below deals with it.
    if (mEntrySound.Step(mHost, step.mStepMs) && lock) {
        if (reached == 0) {
            ShowEnduranceLocked(button, lock, picture, label);
        } else if (unlocked == kEnduranceRevealed) {
            EnableMenuButton(button, true);
            ShowMenuAlpha(lock, 0.0f);
            SetMenuFocusable(picture, true);
        }
    }

    if (InState("GameModes")) {
        if (!button) return;
        // The delay is tested before this update's time is added. With updates of 400 ms the timer
        // reads 400, 800 and 1200 after three locked updates, and the fourth reveals the entry.
        if (reached == 0) {
            ShowEnduranceLocked(button, lock, picture, label);
        } else if (mUnlockTime >= kRevealDelayMs && unlocked == kEnduranceToReveal) {
            mHost.PlayInGameSound(kRevealSound, 1.0f);
            EnableMenuButton(button, true);
            ShowMenuAlpha(lock, 0.0f);
            SetMenuAlpha(picture, kAvailableAlpha);
            SetMenuFocusable(picture, true);
            SetMenuAlpha(label, kAvailableAlpha);
            // Storing 3 ends the reveal: the next update reads it and takes none of these
            // branches, so the sound is not played again.
            if (settings) settings->SetInt(unlockedKey, kEnduranceRevealed);
        } else if (unlocked == kEnduranceToReveal) {
            ShowEnduranceLocked(button, lock, picture, label);
            mUnlockTime += step.mStepMs;
        }
    } else if (InState("ChallengeDifficulty")) {
        ChooseMode(0, "4");
    } else if (InState("TimeAttackDifficulty")) {
        ChooseMode(1, "4");
    } else if (InState("EnduranceDifficulty")) {
        ChooseMode(2, "5");
    }
}

void CZFGameModesMenu::ChooseMode(std::uint32_t mode, const char* lives)
{
    gui::CControl* buttons[3];
    // The mode buttons change only when all three are found; the locks and the settings are
    // written either way.
    bool all = true;
    for (std::uint32_t i = 0; i < 3; ++i) {
        buttons[i] = Find(kModeButtons[i]);
        all = all && buttons[i];
    }
    // The chosen mode is the current choice; the others lead to their own
    // difficulties, whatever the endurance lock shows.
    if (all)
        for (std::uint32_t i = 0; i < 3; ++i) EnableMenuButton(buttons[i], i != mode);
    CheckLocks(mode);
    if (gui::CSettings* settings = mHost.GetSettings()) {
        settings->SetInt(HStrNS("mode_id"), static_cast<int>(mode));
        settings->SetString(HStrNS("life_count"), lives);
    }
}

void CZFGameModesMenu::CheckLocks(std::uint32_t mode)
{
    // Stays 0 without game modes, which leaves only rookie open.
    std::uint32_t unlocked = 0;
    if (const CZFGameModes* modes = mHost.GetGameModes()) {
        if (mode == 0) unlocked = modes->mChallenge.mLastDifficultyUnlocked;
        if (mode == 1) unlocked = modes->mTimeAttack.mLastDifficultyUnlocked;
        if (mode == 2) unlocked = modes->mEndurance.mLastDifficultyUnlocked;
    }
    for (std::uint32_t d = 0; d < 3; ++d) {
        gui::CControl* button = Find(kDifficulties[d].mButton);
        gui::CControl* lock = Find(kDifficulties[d].mLock);
        if (!button || !lock) continue;
        // Difficulties open in order: with 1 unlocked, rookie (0) and pro (1) are open and
        // hardcore (2) stays locked.
        const bool open = d <= unlocked;
        LockMenuButton(button, !open);
        SetMenuFocusable(button, open);
        SetMenuAlpha(lock, open ? 0.0f : kAvailableAlpha);
    }
}

} // namespace qor
