#pragma once
// The skate trophy screen ("ChallengeSkates") of the challenge centred in
// the challenge menu ("real_challenge_selected") at the selected difficulty
// and mode ("mode_id": 0 challenge, 1 time attack, 2 endurance): the trophy
// the record has earned ("SkateTrophy", "skate_trophy"), what each of the
// four levels requires ("diamond_label_score", "gold_label_score",
// "silver_label_score", "bronze_label_score") and the record
// ("current_challenge_hi_score"). Times are "mm:ss.hh"; the record that
// stands for none shows as it is (02:05.00).
#include <cstdint>

#include "game/menus/MenuFrame.h"

namespace qor {

class CZFChallengeSkates final : public CZFMenuModule<CZFChallengeSkates> {
public:
    explicit CZFChallengeSkates(IMenuHost& host);

    void OnEnter() override { mEntrySound.Reset(); }
    void OnLeave() override {}
    void Update(const TStepRecord& step) override;
    HStrNS GetName() const override;

    // "mm:ss.hh" with the hundredths cut off.
    [[nodiscard]] static HStrNS ConvertTimeToStrId(float seconds);

private:
    // The trophy names by skate level, and " " for none. Plain texts, not
    // interned names: an interned name keeps the first spelling the program
    // met, and the screen shows this one.
    static constexpr const char* kTrophyNames[] = {"BREVINAR", "GOLD", "SILVER", "BRONZE", " "};
    CEntrySound mEntrySound;
};

} // namespace qor
