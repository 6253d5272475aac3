#pragma once
// The choice of game mode ("GameModes") and of difficulty for the chosen
// mode ("ChallengeDifficulty", "TimeAttackDifficulty",
// "EnduranceDifficulty"), all run by the module "GameModesMenu".
//
// Locks: the endurance entry stays locked until the player has gone past
// the first challenge at rookie; pro and hardcore stay locked until the
// chosen mode's record has unlocked them. After a challenge result has set
// "endurance_unlocked" to 2, the first visit to "GameModes" shows the entry
// locked for one second of update time, then reveals it once (in-game
// sound 49) and records 3. A difficulty state stores the chosen mode in
// "mode_id" (0 challenge, 1 time attack, 2 endurance) and its lives in
// "life_count" ("4", or "5" for endurance).
#include <cstdint>

#include "game/menus/MenuFrame.h"

namespace qor {

class CZFGameModesMenu final : public CZFMenuModule<CZFGameModesMenu> {
public:
    static constexpr std::uint32_t kRevealDelayMs = 1000;
    static constexpr unsigned int kRevealSound = 49;
    // "endurance_unlocked": waiting to be revealed, and revealed.
    static constexpr int kEnduranceToReveal = 2;
    static constexpr int kEnduranceRevealed = 3;

    explicit CZFGameModesMenu(IMenuHost& host) : CZFMenuModule(host) {}

    void OnEnter() override;
    void OnLeave() override {}
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

    // The difficulty locks of `mode` (0 challenge, 1 time attack, 2
    // endurance; any other locks pro and hardcore) on the three difficulty
    // buttons and their lock pictures; a pair with a missing control is
    // skipped.
    void CheckLocks(std::uint32_t mode);

    [[nodiscard]] std::uint32_t GetUnlockTime() const { return mUnlockTime; }

private:
    void ShowEnduranceLocked(gui::CControl* button, gui::CControl* lock, gui::CControl* picture, gui::CControl* label);
    // A difficulty state: the chosen mode's button disabled, the two
    // others enabled, its locks, mode and lives stored.
    void ChooseMode(std::uint32_t mode, const char* lives);

    CEntrySound mEntrySound;
    std::uint32_t mUnlockTime = 0;
};

} // namespace qor
