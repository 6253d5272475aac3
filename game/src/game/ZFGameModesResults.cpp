// A won wave and a lost game: the score or time added to the running game,
// the mode moved on, records and top skates taken when a challenge or a run
// is complete, the two lines of the wave result written, and challenges,
// difficulties and teams opened.
#include <cstdio>

#include "game/ZFGameModes.h"

namespace qor {

namespace {

// Both titles go into the "wave_text" setting. kNotScored is paired with an empty "wave_score", so
// a score line from an earlier wave doesn't stay beside it.
constexpr const char* kWaveCompleted = "WAVE COMPLETED";
constexpr const char* kNotScored = "YOU HAVEN'T SCORED!";

// "Endurance I" to "Endurance X" for challenges 0 to 9; null beyond.
const char* EnduranceSettingName(std::uint32_t challenge)
{
    static constexpr const char* kNames[CZFGameModes::kNamedChallenges] = {
        "Endurance I",  "Endurance II",  "Endurance III",  "Endurance IV", "Endurance V",
        "Endurance VI", "Endurance VII", "Endurance VIII", "Endurance IX", "Endurance X"};
    return challenge < CZFGameModes::kNamedChallenges ? kNames[challenge] : nullptr;
}

} // namespace

// Runs after a won wave. The mode's own handler adds the score or time and moves the progress on,
// then the achievements are checked and the result is saved, so the save holds the new progress.
// WaveTest has no handler and keeps its progress as it was.
void CZFGameModes::WaveComplete()
{
    QueueModeMetric("Shooting", mChallenge.mCurrentChallenge);
    // Taken before the handlers move the wave and challenge on, so they and WonWaveAchievements
    // all work from the same result.
    const TWaveResult result = WaveResult();
    switch (mMode) {
    case EGameMode::Challenge: ChallengeWaveWon(result); break;
    case EGameMode::Endurance: EnduranceWaveWon(result); break;
    case EGameMode::TimeAttack: TimeAttackWaveWon(); break;
    case EGameMode::WaveTest: break;
    }
    if (mMode != EGameMode::WaveTest) AchievementsDeEstrellas();
    WonWaveAchievements(result);
    (void)SaveGameData();
}

void CZFGameModes::ChallengeWaveWon(const TWaveResult& result)
{
    TChallengeState& s = mChallenge;
    // Copied before the state moves on; the record, top skate and unlock calls below all refer to
    // this challenge.
    const std::uint32_t c = s.mCurrentChallenge;
    const std::uint32_t d = s.mDifficulty;
    s.mAccumulatedScore += result.mTotalScore;
    ChallengeWaveAchievements(c, s.mCurrentWave);
    s.mCurrentWave += 1;
    // More waves are left, so only the score and wave number change. With 5 waves, the win that
    // raises mCurrentWave from 4 to 5 is the one that goes on to the records.
    if (s.mCurrentWave < GetWaveCount(c)) return;

    std::uint32_t* record = ChallengeRecordAt(d, c);
    // The record is compared with the score of the whole challenge, while the text shows the last
    // wave only. An equal score is no new record, and a null pointer skips the record.
    if (record && s.mAccumulatedScore > *record) {
        *record = s.mAccumulatedScore;
        std::uint32_t* top = ChallengeTopSkateAt(c);
        const std::uint32_t level = GetChallengeSkate(c, s.mAccumulatedScore);
        // A lower level is the better skate: a stored 3 gives way to 1, but a stored 1 isn't
        // replaced by 3.
        if (top && level < *top) *top = level;
        char text[64];
        std::snprintf(text, sizeof text, "CHALLENGE WAVE SCORE: %d", static_cast<int>(result.mTotalScore));
        SetSettingText("wave_text", kWaveCompleted);
        SetSettingText("wave_score", text);
    } else if (result.mTotalScore == 0) {
        SetSettingText("wave_text", kNotScored);
        SetSettingText("wave_score", "");
    }
    // The run is over, so there is no game left to continue.
    s.mGameSaved = false;
    ChallengeTeamUnlock(c);
    OpenChallenge(s.mLastChallengeReached, d, c);
    ChallengeDifficultyUnlock(c);
    CompletedChallengeAchievements();
}

void CZFGameModes::EnduranceWaveWon(const TWaveResult& result)
{
    TEnduranceState& s = mEndurance;
    const std::uint32_t c = s.mCurrentChallenge;
    s.mAccumulatedScore += result.mTotalScore;
    // The settings name ten challenges; a longer list keeps no count for
    // the ones after them.
    if (const char* name = EnduranceSettingName(c)) SetSetting(name, static_cast<float>(s.mCurrentWave + 1));
    EnduranceWaveAchievements();
    s.mCurrentWave += 1;
    if (s.mCurrentWave < GetWaveCount(c)) return;
    // An endurance run goes straight on to the next challenge at wave 0, with its score kept. Only
    // passing the last challenge of the list reaches the record and the unlock.
    s.mCurrentWave = 0;
    s.mCurrentChallenge += 1;
    if (s.mCurrentChallenge < mChallengeCount) return;
    s.mGameSaved = false;
    // No lost wave is passed, so the record can change here but the two text settings can't.
    EnduranceRecord(s.mDifficulty, nullptr);
    EnduranceDifficultyUnlock(s.mDifficulty);
}

void CZFGameModes::TimeAttackWaveWon()
{
    TTimeAttackState& s = mTimeAttack;
    const std::uint32_t c = s.mCurrentChallenge;
    const std::uint32_t d = s.mDifficulty;
    // Without a running game the wave counts as 0 and adds no time.
    const std::uint32_t t = mGame ? mGame->GetWaveClock() : 0u;
    s.mCurrentWave += 1;
    s.mAccumulatedTime += t;
    if (s.mCurrentWave < GetWaveCount(c)) return;

    TimeAttackTeamUnlock();
    std::uint32_t* record = TimeRecordAt(d, c);
    // For times the smaller one wins, the reverse of the score records.
    if (record && s.mAccumulatedTime < *record) {
        *record = s.mAccumulatedTime;
        std::uint32_t* top = TimeTopSkateAt(c);
        const std::uint32_t level = GetTimeAttackSkate(c, s.mAccumulatedTime);
        if (top && level < *top) *top = level;
        char text[64];
        std::snprintf(text, sizeof text, "TIMEATTACK WAVE SCORE: %s",
                      ConvertTimeToStrId(static_cast<float>(t) / 1000.0f).c_str());
        SetSettingText("wave_text", kWaveCompleted);
        SetSettingText("wave_score", text);
    } else if (t == 0) {
        SetSettingText("wave_text", kNotScored);
        SetSettingText("wave_score", "");
    }
    s.mGameSaved = false;
    // The difficulty opens once every challenge of this one is open.
    const bool allOpen =
        mChallengeCount == 0 || (d < kDifficultyCount && s.mLastChallengeReached[d] >= mChallengeCount - 1);
    if (!allOpen) {
        OpenChallenge(s.mLastChallengeReached, d, c);
    } else if (d < 2 && s.mLastDifficultyUnlocked < d + 1) {
        s.mLastDifficultyUnlocked = static_cast<std::uint8_t>(d + 1);
        mTimeAttackUnlockNotice = true;
    }
}

// Raises the highest open index for one difficulty and never lowers it. With 10 challenges,
// winning 2 while 2 is reached gives 3, and winning 0 again changes nothing.
void CZFGameModes::OpenChallenge(std::uint32_t (&lastReached)[kDifficultyCount], std::uint32_t difficulty,
                                 std::uint32_t challenge)
{
    // Only a challenge of the list opens the next (a saved block may name
    // one beyond it); never past the last one.
    if (challenge >= mChallengeCount || difficulty >= kDifficultyCount) return;
    std::uint32_t& r = lastReached[difficulty];
    if (r >= mChallengeCount - 1) return;
    const std::uint64_t next = static_cast<std::uint64_t>(challenge) + 1u;
    if (next > r) r = next > mChallengeCount - 1 ? mChallengeCount - 1 : static_cast<std::uint32_t>(next);
}

void CZFGameModes::ChallengeDifficultyUnlock(std::uint32_t challenge)
{
    TChallengeState& s = mChallenge;
    // Needs the reached index of the first difficulty, which OpenChallenge may just have raised;
    // that is why ChallengeWaveWon calls it first.
    if (s.mLastChallengeReached[0] >= 5 && s.mLastDifficultyUnlocked == 0) {
        s.mLastDifficultyUnlocked = 1;
        mChallengeUnlockNotice = true;
    }
    // Completing challenge 9 opens level 2 directly, even from level 0, and on whichever
    // difficulty it was played.
    if (challenge == 9 && s.mLastDifficultyUnlocked <= 1) {
        s.mLastDifficultyUnlocked = 2;
        mChallengeUnlockNotice = true;
    }
}

void CZFGameModes::EnduranceDifficultyUnlock(std::uint32_t difficulty)
{
    TEnduranceState& s = mEndurance;
    if (s.mLastDifficultyUnlocked > 1) return;
    mEnduranceUnlockNotice = true;
    // Stops at the last difficulty, so a win there gives that same index instead of one past the
    // end.
    const std::uint32_t next = difficulty + 1 < kDifficultyCount ? difficulty + 1 : kDifficultyCount - 1;
    if (next > s.mLastDifficultyUnlocked) s.mLastDifficultyUnlocked = static_cast<std::uint8_t>(next);
}

void CZFGameModes::ChallengeTeamUnlock(std::uint32_t challenge)
{
    if (challenge >= mChallengeCount) return;
    // Two challenges share a team: 0 and 1 give 3, 2 and 3 give 4, and 8 gives 7.
    const float team = static_cast<float>(challenge / 2 + 3);
    float unlocked = Setting("last_unlocked_team");
    if (!(unlocked < team)) return;
    unlocked = team;
    // Without teams there is no last team to stop at.
    const std::uint32_t teams = NumTeams();
    // Team numbers end at teams - 1: with 6 teams, challenge 6 asks for 6 and gets 5.
    if (teams > 0 && unlocked >= static_cast<float>(teams)) unlocked = static_cast<float>(teams - 1);
    SetSetting("last_unlocked_team", unlocked);
}

void CZFGameModes::TimeAttackTeamUnlock()
{
    const float team = static_cast<float>(GetCurrentModeOpponentTeam());
    // Written only when higher, so replaying an earlier opponent takes nothing back.
    if (Setting("last_unlocked_team") < team) SetSetting("last_unlocked_team", team);
}

// Takes the record from the accumulated score. The lost wave, null when the run was won to its
// end, serves only to write the texts.
void CZFGameModes::EnduranceRecord(std::uint32_t difficulty, const TWaveResult* lostWave)
{
    if (difficulty >= kDifficultyCount) return;
    const std::uint32_t score = mEndurance.mAccumulatedScore;
    if (score > mEnduranceRecords[difficulty]) {
        mEnduranceRecords[difficulty] = score;
        const std::uint32_t level = GetEnduranceSkate(score);
        if (level < mEnduranceTopSkate) mEnduranceTopSkate = level;
        if (lostWave) {
            char text[64];
            std::snprintf(text, sizeof text, "ENDURANCE WAVE SCORE: %d", static_cast<int>(lostWave->mTotalScore));
            SetSettingText("wave_text", kWaveCompleted);
            SetSettingText("wave_score", text);
        }
    } else if (lostWave && lostWave->mTotalScore == 0) {
        SetSettingText("wave_text", kNotScored);
        SetSettingText("wave_score", "");
    }
}

// A loss ends the saved game in the three scored modes. Endurance also takes its record here,
// because a run may set one without reaching the end; the other two take theirs only on
// completion.
void CZFGameModes::WaveFailed()
{
    switch (mMode) {
    case EGameMode::Challenge: mChallenge.mGameSaved = false; break;
    case EGameMode::TimeAttack: mTimeAttack.mGameSaved = false; break;
    case EGameMode::Endurance: {
        mEndurance.mGameSaved = false;
        const TWaveResult lost = WaveResult();
        EnduranceRecord(mEndurance.mDifficulty, &lost);
        break;
    }
    case EGameMode::WaveTest: break;
    }
    (void)SaveGameData();
}

} // namespace qor
