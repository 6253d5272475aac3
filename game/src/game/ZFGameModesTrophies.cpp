// Trophies (skate levels) from the thresholds of "challenges.list",
// leaderboard reports, the achievement hooks of a won wave and the usage
// metrics of the game modes.
#include <cstdio>

#include "game/GameDocs.h"
#include "game/ZFGameModes.h"
#include "gui/game/Settings.h"

namespace qor {

namespace {

using HStrNS = CZFGameModes::HStrNS;

// Achievement numbers fed here.
enum EModeAchievement : std::uint32_t {
    kAchvNeverChecked = 1,
    kAchvNinja = 2,
    kAchvShotClose = 3,
    kAchvShotFar = 4,
    kAchvShotMiddle = 5,
    kAchvMultiplier2 = 9,
    kAchvMultiplier5 = 10,
    kAchvLeftDekes = 18,
    kAchvRightDekes = 19,
    kAchvChallengeWaves = 25,
    kAchvEnduranceWaves = 26,
    kAchvLastSecond = 27,
    kAchvFirstChallenge = 28, // 28 to 37: challenges 0 to 9
    kAchvSilverStars = 38,
    kAchvGoldStars = 39,
    kAchvAllGold = 40,
};

// The usage-metric text of a mode at its difficulty; null for the wave
// test or a difficulty beyond hardcore.
const char* MetricModeText(EGameMode mode, std::uint32_t difficulty)
{
    // Rows are indexed by the numeric value of EGameMode and columns by difficulty, so the order
    // here has to follow both. The wave test has no row and is turned away before the lookup.
    static constexpr const char* kTexts[3][kDifficultyCount] = {
        {"Chl,Rke", "Chl,Pro", "Chl,Hdc"}, {"End,Rke", "End,Pro", "End,Hdc"}, {"TmT,Rke", "TmT,Pro", "TmT,Hdc"}};
    if (mode == EGameMode::WaveTest || difficulty >= kDifficultyCount) return nullptr;
    return kTexts[ToNumber(mode)][difficulty];
}

// A real threshold in units of 20 ms as milliseconds, truncated and kept
// within the unsigned range (NaN and negatives give 0).
std::uint32_t TwentiethsToMs(float units)
{
    const float ms = units * 20.0f;
    // Written as a negated comparison because a comparison with NaN is false, so NaN leaves here
    // together with zero and negative values.
    if (!(ms > 0.0f)) return 0;
    // 4294967040 is the largest float below 2 to the power 32. Converting a larger float to an
    // unsigned number is undefined, so the result is pinned to the maximum first. An ordinary
    // value such as 1500 units becomes 30000 ms.
    if (ms >= 4294967040.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(ms);
}

} // namespace

// ---- Skate levels ------------------------------------------------------------------------

std::uint32_t CZFGameModes::SkateThreshold(const res::CResLock& list, std::uint32_t level, bool& found) const
{
    // The flag is separate from the returned number because 0 is a possible threshold. Callers
    // must test it before they use the value.
    found = false;
    if (level >= kSkateLevelCount || list.GetType() != res::eArray || level >= list.GetCount()) return 0;
    const res::CResLock value = list.ArrayVal(level);
    // An entry that has elements of its own is refused even when its type is a number type, so a
    // nested list is not read as a threshold.
    if (value.GetCount() != 0 || !IsNumberType(value.GetType())) return 0;
    found = true;
    return value.AsUnsigned(0u);
}

// A threshold that cannot be read gives the highest unsigned number. A 0 here would look like a
// trophy that every score earns.
std::uint32_t CZFGameModes::GetChallengeSkateScoreNeeded(std::uint32_t challenge, std::uint32_t level) const
{
    bool found = false;
    const std::uint32_t v = SkateThreshold(ChallengeAt(challenge)(HStrNS("challenge_skates")), level, found);
    return found ? v : 0xFFFFFFFFu;
}

// Levels are tried from 0 upwards and the first one met is returned, so the list must run from the
// highest score to the lowest. With thresholds 300, 200 and 100, a score of 250 fails level 0 and
// returns 1, while 50 returns kSkateNone. An unreadable entry is skipped and the later levels are
// still tried.
std::uint32_t CZFGameModes::GetChallengeSkate(std::uint32_t challenge, std::uint32_t score) const
{
    const res::CResLock list = ChallengeAt(challenge)(HStrNS("challenge_skates"));
    for (std::uint32_t k = 0; k < kSkateLevelCount; ++k) {
        bool found = false;
        const std::uint32_t needed = SkateThreshold(list, k, found);
        if (found && score >= needed) return k;
    }
    return kSkateNone;
}

// Endurance has one list at the root of the challenges document instead of one per challenge, so
// no challenge number is needed.
std::uint32_t CZFGameModes::GetEnduranceSkateScoreNeeded(std::uint32_t level) const
{
    bool found = false;
    const std::uint32_t v = SkateThreshold(mChallengesRes(HStrNS("endurance_skates")), level, found);
    return found ? v : 0xFFFFFFFFu;
}

// Same first-match search as GetChallengeSkate, with the same need for descending thresholds.
std::uint32_t CZFGameModes::GetEnduranceSkate(std::uint32_t score) const
{
    const res::CResLock list = mChallengesRes(HStrNS("endurance_skates"));
    for (std::uint32_t k = 0; k < kSkateLevelCount; ++k) {
        bool found = false;
        const std::uint32_t needed = SkateThreshold(list, k, found);
        if (found && score >= needed) return k;
    }
    return kSkateNone;
}

// The fallback is 0 here, the opposite of the score modes, because a lower time is better: no time
// above 0 ms can meet it.
std::uint32_t CZFGameModes::GetTimeAttackSkateTimeNeeded(std::uint32_t challenge, std::uint32_t level) const
{
    const res::CResLock list = ChallengeAt(challenge)(HStrNS("timeattack_skates"));
    if (level >= kSkateLevelCount || list.GetType() != res::eArray || level >= list.GetCount()) return 0;
    float units = 0.0f;
    return ReadNumber(list.ArrayVal(level), units) ? TwentiethsToMs(units) : 0u;
}

// The comparison is turned round for times, so the list must run from the shortest time to the
// longest. Entries of 1500 and 2000 units mean 30000 and 40000 ms; a run of 35000 ms misses level
// 0 and returns 1.
std::uint32_t CZFGameModes::GetTimeAttackSkate(std::uint32_t challenge, std::uint32_t ms) const
{
    const res::CResLock list = ChallengeAt(challenge)(HStrNS("timeattack_skates"));
    for (std::uint32_t k = 0; k < kSkateLevelCount; ++k) {
        float units = 0.0f;
        // The order of the conditions matters: type and length are tested before the element is
        // fetched, and the number is converted only after ReadNumber has filled it.
        if (list.GetType() == res::eArray && k < list.GetCount() && ReadNumber(list.ArrayVal(k), units) &&
            ms <= TwentiethsToMs(units))
            return k;
    }
    return kSkateNone;
}

// ---- Leaderboards ----------------------------------------------------------------------------

void CZFGameModes::SendScoreToLeaderBoards(std::uint32_t request, std::uint32_t difficulty)
{
    // The starting value is a placeholder that LeaderboardTypeOf replaces. A mode for which that
    // call fails reports nothing.
    ELeaderboardType type = ELeaderboardType::Challenge;
    if (!mOutbox || !LeaderboardTypeOf(mMode, type)) return;
    char score[20];
    std::snprintf(score, sizeof score, "%d", static_cast<int>(CurrentModeLeaderboardScore()));
    const std::uint32_t challenge = CurrentChallenge();
    // The same score text is queued twice, under the name obtained with the flag true and the one
    // obtained with false. Each report carries the flag its name was built with, so the two must
    // be changed together.
    mOutbox->QueueLeaderboardReport(mOutbox->GetLeaderboardName(type, challenge, difficulty, true), score, true);
    mOutbox->QueueLeaderboardReport(mOutbox->GetLeaderboardName(type, challenge, difficulty, false), score, false);
    // The request number is wrapped into the range 1 to kWavesPerChallenge: 0 becomes 1, and
    // kWavesPerChallenge itself becomes 1 again.
    mOutbox->QueueLeaderboardRequest(type, request % kWavesPerChallenge + 1, difficulty);
}

void CZFGameModes::RetrieveLeaderBoards(std::uint32_t request, std::uint32_t difficulty)
{
    // Queues the same wrapped request as SendScoreToLeaderBoards but reports no score.
    ELeaderboardType type = ELeaderboardType::Challenge;
    if (mOutbox && LeaderboardTypeOf(mMode, type))
        mOutbox->QueueLeaderboardRequest(type, request % kWavesPerChallenge + 1, difficulty);
}

// ---- Achievements ------------------------------------------------------------------------------

void CZFGameModes::AchievementsDeEstrellas()
{
    if (!mAchievements) return;
    // Nothing is counted until the challenge wave counter has reached the full number of waves.
    if (mChallenge.mCurrentWave < kWavesPerChallenge) return;
    // Per difficulty, a counts challenge records at level 0, 1 or 2, b those at level 0, and c is
    // 1 when the endurance record is at level 0. They are rebuilt from the stored records on each
    // call, so calling again does not count a trophy twice.
    std::uint32_t a[kDifficultyCount] = {};
    std::uint32_t b[kDifficultyCount] = {};
    std::uint32_t c[kDifficultyCount] = {};
    for (std::uint32_t d = 0; d < kDifficultyCount; ++d) {
        for (std::uint32_t k = 0; k < mChallengeRecords[d].size(); ++k) {
            const std::uint32_t level = GetChallengeSkate(k, mChallengeRecords[d][k]);
            a[d] += level <= 2 ? 1u : 0u;
            b[d] += level == 0 ? 1u : 0u;
        }
        c[d] = GetEnduranceSkate(mEnduranceRecords[d]) == 0 ? 1u : 0u;
    }
    if (mMode == EGameMode::Challenge) {
        // Gold stars take the best single difficulty, whereas silver stars add up all three. With
        // b = 4, 7, 2 the gold progress is 7; with c = 1, 0, 0 the all-gold progress below is 13 +
        // 1 = 14.
        std::uint32_t most = b[0];
        for (std::uint32_t d = 1; d < kDifficultyCount; ++d) most = b[d] > most ? b[d] : most;
        mAchievements->SetProgress(kAchvGoldStars, static_cast<float>(most));
        mAchievements->SetProgress(kAchvSilverStars, static_cast<float>(a[0] + a[1] + a[2]));
    }
    mAchievements->SetProgress(kAchvAllGold, static_cast<float>(b[0] + b[1] + b[2] + c[0] + c[1] + c[2]));
}

void CZFGameModes::ChallengeWaveAchievements(std::uint32_t challenge, std::uint32_t wave)
{
    if (!mAchievements) return;
    // Ten challenges have an achievement each; a longer list has none for
    // the ones after them.
    if (challenge >= kNamedChallenges) return;
    // Waves count from 0, so winning wave 4 of challenge 3 sets achievement 31 to 5.
    mAchievements->SetProgress(kAchvFirstChallenge + challenge, static_cast<float>(wave + 1));
    // The sum reads back the progress set just above, so it has to come after that call to include
    // this wave. A sum of 100 over the ten challenges gives a progress of 5.
    float sum = 0.0f;
    for (std::uint32_t k = 0; k < kNamedChallenges; ++k) sum += mAchievements->GetProgress(kAchvFirstChallenge + k);
    mAchievements->SetProgress(kAchvChallengeWaves, 0.05f * sum);
}

void CZFGameModes::EnduranceWaveAchievements()
{
    if (!mAchievements) return;
    // These texts are the setting keys that are read below, not display names; changing one would
    // lose the progress stored under it.
    static constexpr const char* kNames[kNamedChallenges] = {
        "Endurance I",  "Endurance II",  "Endurance III",  "Endurance IV", "Endurance V",
        "Endurance VI", "Endurance VII", "Endurance VIII", "Endurance IX", "Endurance X"};
    float sum = 0.0f;
    for (const char* name : kNames) sum += Setting(name);
    mAchievements->SetProgress(kAchvEnduranceWaves, sum);
}

void CZFGameModes::CompletedChallengeAchievements()
{
    if (!mAchievements) return;
    if (SettingInt("AchvHelper_BeenChecked_Ninja") == 0) mAchievements->IncreaseProgress(kAchvNinja);
    const int right = SettingInt("AchvHelper_RightDequesSpins");
    const int left = SettingInt("AchvHelper_LeftDequesSpins");
    // Needs exactly one spin to one side and none to the other. Counts of 2 and 0, or 1 and 1,
    // advance neither achievement.
    if (right == 1 && left == 0) mAchievements->IncreaseProgress(kAchvRightDekes);
    if (right == 0 && left == 1) mAchievements->IncreaseProgress(kAchvLeftDekes);
}

void CZFGameModes::WonWaveAchievements(const TWaveResult& result)
{
    if (!mAchievements) return;
    if (SettingInt("AchvHelper_BeenChecked") == 0) mAchievements->IncreaseProgress(kAchvNeverChecked);
    // Both multipliers are compared exactly, so a value such as 3 or 2.5 advances neither
    // achievement.
    if (result.mScoreMultiplier == 2.0f) mAchievements->IncreaseProgress(kAchvMultiplier2);
    if (result.mScoreMultiplier == 5.0f) mAchievements->IncreaseProgress(kAchvMultiplier5);
    const std::uint32_t left = mGame ? mGame->GetWaveRemainingTime() : 0u;
    // The remaining time is in milliseconds: 999 ms left earns the achievement, 1000 ms does not.
    if (static_cast<float>(left) * 0.001f < 1.0f) mAchievements->IncreaseProgress(kAchvLastSecond);
    const float shot = result.mShotDistance;
    // The distance is matched against exact float literals, so it has to be a stored category
    // value and not a computed length. A value outside the five listed advances none of the three
    // achievements.
    if (shot == 0.0f)
        mAchievements->IncreaseProgress(kAchvShotClose);
    else if (shot == 0.8f || shot == 0.6f)
        mAchievements->IncreaseProgress(kAchvShotFar);
    else if (shot == 0.2f || shot == 0.4f)
        mAchievements->IncreaseProgress(kAchvShotMiddle);
    // A run of waves with the flag set is counted in the settings and stops at 5: a stored 4
    // becomes 5, and 5 is left alone. One wave without the flag sets it back to 0.
    const int flow = SettingInt("AchvHelper_GoWithTheFlow");
    if (result.mFlowFlag == 0)
        SetSettingInt("AchvHelper_GoWithTheFlow", 0);
    else if (flow <= 4)
        SetSettingInt("AchvHelper_GoWithTheFlow", flow + 1);
}

bool CZFGameModes::AreRateAppConditionsFullfilled() const
{
    // Entry 0 of either mode is enough, but its value must be at least 2.
    return mChallenge.mLastChallengeReached[0] > 1 || mTimeAttack.mLastChallengeReached[0] > 1;
}

// ---- Usage metrics -----------------------------------------------------------------------------

void CZFGameModes::QueueModeMetric(const char* category, std::uint32_t number)
{
    // The text of the last mode stays for the wave test, as a metric of it
    // is queued with the text the buffer holds.
    std::uint32_t difficulty = 0;
    switch (mMode) {
    case EGameMode::Challenge: difficulty = mChallenge.mDifficulty; break;
    case EGameMode::Endurance: difficulty = mEndurance.mDifficulty; break;
    case EGameMode::TimeAttack: difficulty = mTimeAttack.mDifficulty; break;
    // kDifficultyCount is out of range on purpose: it makes MetricModeText return null, which
    // leaves mMetricText untouched.
    case EGameMode::WaveTest: difficulty = kDifficultyCount; break;
    }
    if (const char* text = MetricModeText(mMode, difficulty))
        std::snprintf(mMetricText, sizeof mMetricText, "%s", text);
    // Sixteen characters hold the ten digits of the largest 32-bit number and the terminator.
    char parameter[16];
    std::snprintf(parameter, sizeof parameter, "%u", number);
    if (mOutbox) mOutbox->QueueMetric(category, mMetricText, parameter);
}

} // namespace qor
