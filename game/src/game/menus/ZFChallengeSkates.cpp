/*
 * Fills the trophy screen for one challenge by turning its record and thresholds into settings
 * texts. Update picks the record by mode, asks the game modes for the skate level it earns,
 * formats four thresholds and the record into local buffers, and writes them to the settings at
 * the end. The challenge comes from "real_challenge_selected", which the challenge menu keeps
 * current. Any early return leaves the previous texts in place, so the screen is never half
 * updated.
 */
#include "game/menus/ZFChallengeSkates.h"

#include <cstdio>
#include <iterator>

#include "GIDs/GameGID.h"
#include "game/ZFGameModes.h"
#include "game/menus/ChallengeRankings.h"
#include "gui/game/Settings.h"

namespace qor {

CZFChallengeSkates::CZFChallengeSkates(IMenuHost& host) : CZFMenuModule(host) {}

IGameModule::HStrNS CZFChallengeSkates::GetName() const { return HStrNS(gid_ChallengeSkates); }

IGameModule::HStrNS CZFChallengeSkates::ConvertTimeToStrId(float seconds)
{
    return CZFGameModes::ConvertTimeToStrId(seconds);
}

void CZFChallengeSkates::Update(const TStepRecord& step)
{
    (void)mEntrySound.Step(mHost, step.mStepMs);
    CZFGameModes* modes = mHost.GetGameModes();
    gui::CSettings* settings = mHost.GetSettings();
    if (!modes || !settings) return;
    const int selected = settings->GetInt(HStrNS("real_challenge_selected"));
    // A negative challenge reads as none: no record, no thresholds.
    const std::uint32_t c = selected < 0 ? 0xffffffffu : static_cast<std::uint32_t>(selected);
    const std::uint32_t difficulty = SelectedDifficulty(settings);
    gui::CControl* trophy = Find("SkateTrophy");
    // The texts depend on the trophy control too: without it nothing on the screen is refreshed.
    if (!trophy) return;
    const int mode = settings->GetInt(HStrNS("mode_id"));

    // The rows run from the best level to the lowest, matching both the threshold index k and the
    // order of kNeedKeys.
    char needs[4][50];
    char record[50];
    std::uint32_t level = kSkateNone;
    if (mode == 0) {
        const std::uint32_t score = modes->GetChallengeTotalScore(c, difficulty);
        level = modes->GetChallengeSkate(c, score);
        for (std::uint32_t k = 0; k < 4; ++k)
            std::snprintf(needs[k], sizeof needs[k], "%d", static_cast<int>(modes->GetChallengeSkateScoreNeeded(c, k)));
        std::snprintf(record, sizeof record, "current hi-score: %d", static_cast<int>(score));
    } else if (mode == 1) {
        const std::uint32_t ms = modes->GetTimeAttackTotalTime(c, difficulty);
        level = modes->GetTimeAttackSkate(c, ms);
        for (std::uint32_t k = 0; k < 4; ++k) {
            // Thresholds are kept in milliseconds: 75000 becomes 75 seconds, shown as 01:15.00.
            const float seconds = static_cast<float>(modes->GetTimeAttackSkateTimeNeeded(c, k)) / 1000.0f;
            std::snprintf(needs[k], sizeof needs[k], "%s", ConvertTimeToStrId(seconds).c_str());
        }
        std::snprintf(record, sizeof record, "%s", ConvertTimeToStrId(static_cast<float>(ms) / 1000.0f).c_str());
    } else if (mode == 2) {
        // Endurance looks up its record by difficulty alone; the challenge number plays no part.
        const std::uint32_t score = modes->GetEnduranceTotalScore(difficulty);
        level = modes->GetEnduranceSkate(score);
        for (std::uint32_t k = 0; k < 4; ++k)
            std::snprintf(needs[k], sizeof needs[k], "%d", static_cast<int>(modes->GetEnduranceSkateScoreNeeded(k)));
        std::snprintf(record, sizeof record, "current hi-score: %d", static_cast<int>(score));
    } else {
        // The buffers are still unset for an unknown mode, so the method must not go on to the
        // writes below.
        return;
    }
    // The level indexes kTrophyNames, so it is checked against the array's size as well as the
    // highest valid level.
    if (level > kSkateNone || level >= std::size(kTrophyNames)) return;
    ShowMenuSlide(trophy, level);
    settings->SetString(HStrNS("skate_trophy"), kTrophyNames[level]);
    static constexpr const char* kNeedKeys[4] = {"diamond_label_score", "gold_label_score", "silver_label_score",
                                                 "bronze_label_score"};
    for (std::uint32_t k = 0; k < 4; ++k) settings->SetString(HStrNS(kNeedKeys[k]), needs[k]);
    settings->SetString(HStrNS("current_challenge_hi_score"), record);
}

} // namespace qor
