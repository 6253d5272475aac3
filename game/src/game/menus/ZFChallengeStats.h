#pragma once
// The results screen after a challenge, a time-attack challenge or an
// endurance run ("ChallengeStats"), for the mode of "mode_id" (0 challenge,
// 1 time attack, 2 endurance).
//
// It publishes the run's result and the record ("main_big_label",
// "current_score", "personal_best_score", "current_challenge"), lights the
// stars of the record's skate level and sets the ranking controls. Then it
// announces what the run changed, one event per visit, in the mode's order:
// a better skate level, an unlocked team, an unlocked challenge, the
// unlocked endurance mode, an unlocked difficulty. An event writes its
// texts into "unlock_text_alternative", "score_data", "congrats_label" and
// "unlock_text" (" " is empty), makes the veil "GreyRect" opaque and enters
// the pop-up state ("FinishChallengeStatsPopUp", after a failed endurance
// run "FinishChallengeStatsPopUpFailed"); coming back, the next update
// fires the next event, until none is left and the veil clears.
#include <cstddef>
#include <cstdint>

#include "game/menus/ChallengeRankings.h"
#include "game/menus/MenuFrame.h"
#include "res/CResLock.h"

namespace qor {

class CZFGameModes;

class CZFChallengeStats final : public CZFMenuModule<CZFChallengeStats> {
public:
    // `unlocks`: the application configuration's "Unlocks", read on each
    // entry (ReadEnabledEntry); `boards`, `community` as for the rankings.
    CZFChallengeStats(IMenuHost& host, const res::CResLock& unlocks, IMenuLeaderboards* boards = nullptr,
                      ICommunityUsers* community = nullptr)
        : CZFMenuModule(host), mUnlocks(unlocks), mRankings(host, boards, community)
    {}

    void OnEnter() override;
    void OnLeave() override {}
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

    // The results' rank text: "1.0K+" for 1050 where the menu writes "1K+".
    [[nodiscard]] static HStrNS GetPlayerRank(std::uint32_t rank) { return RankText(rank, ERankRule::Results); }
    // `key` + "_rookie" (any difficulty but 1 and 2), "_pro" or "_hardcore",
    // in place (cut to `size`); the integer stored under the completed key.
    [[nodiscard]] int GetSkateData(char* key, std::size_t size, std::uint32_t difficulty) const;
    void IsComAvailable(std::uint32_t mode, int challenge, std::uint32_t difficulty);

    [[nodiscard]] bool AreUnlocksEnabled() const { return mUnlocksEnabled; }

private:
    struct TEventTexts {
        const char* mAlternative = nullptr; // null: the key keeps its value
        const char* mScore = nullptr;
        const char* mCongrats = nullptr;
        const char* mUnlock = nullptr;
    };
    void Fire(const TEventTexts& texts, bool endurance);
    // A single-line announcement ("unlock_text_alternative"), the other
    // three texts empty.
    void AnnounceLine(const char* text, bool endurance);
    void AnnounceChallenge(std::uint32_t reached);
    [[nodiscard]] bool InPopUp() const;
    // Better skate level: `level` of the record; `nextNeed` the texts of what
    // levels 0 and 1 still need.
    void SkateEvent(std::uint32_t mode, std::uint32_t level, std::uint32_t difficulty, const char (&nextNeed)[2][16],
                    bool stateTest);
    void DifficultyEvent(std::uint32_t lastUnlocked, bool& flag, bool endurance);
    void ChallengeMode(CZFGameModes& modes, std::uint32_t challenge, std::uint32_t difficulty);
    void TimeAttackMode(CZFGameModes& modes, std::uint32_t challenge, std::uint32_t difficulty);
    void EnduranceMode(CZFGameModes& modes, std::uint32_t difficulty);
    void SetText(const char* key, const char* text);

    res::CResLock mUnlocks;
    CChallengeRankings mRankings;
    CEntrySound mEntrySound;
    bool mUnlocksEnabled = true;
    // Per update: the state the events compare with, and whether one fired.
    HStrNS mWorkingState;
    bool mFired = false;
};

} // namespace qor
