/*
 * Keeps the state of the three play modes and answers the loader, the triggers and the screens
 * from it. A start or continue sets mMode and the lives; nearly all later answers switch on mMode
 * to find that mode's own challenge, wave and difficulty, while the wave test takes its position
 * from the settings. LoadCurrentChallengeWaves fills mWaves for the current challenge, and
 * GetSelectedWaveResource then indexes it, so the load has to come first. Records sit in tables
 * sized once from the challenge list, and the lookups check their indices against those sizes.
 */
#include "game/ZFGameModes.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/BrevinarGame.h"
#include "game/GameDocs.h"
#include "game/Report.h"
#include "gui/game/GameDataQuery.h"
#include "gui/game/Settings.h"
#include "res/CQDFFactory.h"
#include "res/CResRef.h"
#include "res/resFileId.h"

namespace qor {

CZFGameModes::CZFGameModes(res::CResManager* resources)
    : CZFGameModes(LoadGameDocument(resources, kChallengesFile), resources)
{}

// The count and the array are set together, and only when "challenges" is an array. Otherwise the
// count stays 0, which the index checks treat as an empty list. The records are sized last because
// they need the count.
CZFGameModes::CZFGameModes(const res::CResLock& challengesList, res::CResManager* resources)
    : mResources(resources), mChallengesRes(challengesList)
{
    const res::CResLock challenges = mChallengesRes(HStrNS("challenges"));
    if (challenges.GetType() == res::eArray) {
        mChallenges = challenges;
        mChallengeCount = challenges.GetCount();
    }
    AllocateRecords();
}

CZFGameModes::~CZFGameModes() = default;

void CZFGameModes::AllocateRecords()
{
    const std::uint32_t n = mChallengeCount;
    // The && chain stops at the first resize that fails, so the tables may then differ in length;
    // the clean-up below brings them all back to empty. Fresh entries hold no trophy, a score of 0
    // and a time of 125000 ms.
    bool ok = mChallengeTopSkates.resize(n, kSkateNone) && mTimeAttackTopSkates.resize(n, kSkateNone);
    for (std::uint32_t d = 0; d < kDifficultyCount; ++d)
        ok = ok && mChallengeRecords[d].resize(n, 0u) && mTimeAttackRecords[d].resize(n, kDefaultTimeRecord);
    if (ok) return;
    // Without room for the records the list cannot be played: no challenge
    // is indexed rather than some records missing.
    ReportPlayProblem("game modes: no memory for the records of %u challenges; none is played", n);
    // A count of 0 makes ChallengeAt answer an empty lock, and the cleared tables make the record
    // getters answer their defaults, so no caller has to know about the failure.
    mChallengeCount = 0;
    mChallenges = res::CResLock();
    mChallengeTopSkates.clear();
    mTimeAttackTopSkates.clear();
    for (std::uint32_t d = 0; d < kDifficultyCount; ++d) {
        mChallengeRecords[d].clear();
        mTimeAttackRecords[d].clear();
    }
}

void CZFGameModes::SetOutbox(IModeOutbox* outbox) { mOutbox = outbox; }

// The buffer is emptied first, so null and an empty name both switch the override off. A name
// longer than 64 characters is cut.
void CZFGameModes::SetWaveTestFile(const char* name)
{
    mWaveTestFile[0] = 0;
    if (name) std::snprintf(mWaveTestFile, sizeof mWaveTestFile, "%s", name);
}

// ---- Provider queries ----------------------------------------------------------

void CZFGameModes::CreateQuery(gui::CGameDataQuery* query, const res::CResLock& description)
{
    if (!query) return;
    // Only the kind is stored in the query; QueryTReal later answers from it. A description
    // without an id in element 1, or with an unknown name, leaves the query's kind as it was.
    const res::CResLock id = description.ArrayVal(1);
    if (id.GetType() != res::eId) return;
    const HStrNS name = id.AsStrId(HStrNS());
    if (name == HStrNS("dummyQuery"))
        query->mKind = 0;
    else if (name == HStrNS("isDebug"))
        query->mKind = 1;
}

float CZFGameModes::QueryTReal(const gui::CGameDataQuery* query)
{
    // Kind 0 is the "dummyQuery" binding. A null query and every other kind read 0.
    return query && query->mKind == 0 ? 12345.0f : 0.0f;
}

// ---- Settings ----------------------------------------------------------------------

float CZFGameModes::Setting(const char* key) const { return mSettings ? mSettings->GetTReal(HStrNS(key)) : 0.0f; }

std::uint32_t CZFGameModes::SettingIndex(const char* key) const { return SettingAsIndex(Setting(key)); }

// The setting helpers tolerate a missing settings object: reads give 0 and writes do nothing, so
// the callers need no check of their own.
int CZFGameModes::SettingInt(const char* key) const { return mSettings ? mSettings->GetInt(HStrNS(key)) : 0; }

void CZFGameModes::SetSetting(const char* key, float value)
{
    if (mSettings) mSettings->SetTReal(HStrNS(key), value);
}

void CZFGameModes::SetSettingInt(const char* key, int value)
{
    if (mSettings) mSettings->SetInt(HStrNS(key), value);
}

void CZFGameModes::SetSettingText(const char* key, const char* text)
{
    if (mSettings) mSettings->SetString(HStrNS(key), text);
}

std::uint32_t CZFGameModes::SelectedDifficulty() const
{
    // The conversion's result is ignored on purpose: d already holds the rookie level that a
    // number out of range is to give.
    EDifficulty d = EDifficulty::Rookie;
    (void)DifficultyFromNumber(SettingIndex("selected_difficulty"), d);
    return ToNumber(d);
}

bool CZFGameModes::SaveGameData() { return mHost && mHost->SaveGameData(); }

// ---- The running game ----------------------------------------------------------------

void CZFGameModes::SetGameLives(std::uint32_t lives)
{
    if (mGame) mGame->SetLives(lives);
}

std::uint32_t CZFGameModes::GameLives() const { return mGame ? mGame->GetLives() : 0u; }

// Without a game the result is a default-constructed one, so the code that scores a wave needs no
// null check.
TWaveResult CZFGameModes::WaveResult() const { return mGame ? mGame->GetWaveResult() : TWaveResult(); }

bool CZFGameModes::WaveChooserOption(std::uint32_t& option) const
{
    return mHost && mHost->GetWaveChooserOption(option);
}

// ---- Starts and continues --------------------------------------------------------------

std::uint32_t CZFGameModes::GetCurrentModePlayerLifes() const
{
    // Hardcore gives one life, the other difficulties four. The difficulty comes from the mode's
    // own state, not from the setting, so a start must write mMode and mDifficulty before it asks
    // for the lives.
    switch (mMode) {
    case EGameMode::Challenge: return mChallenge.mDifficulty == ToNumber(EDifficulty::Hardcore) ? 1u : 4u;
    case EGameMode::Endurance: return mEndurance.mDifficulty == ToNumber(EDifficulty::Hardcore) ? 1u : 4u;
    case EGameMode::TimeAttack: return mTimeAttack.mDifficulty == ToNumber(EDifficulty::Hardcore) ? 1u : 4u;
    case EGameMode::WaveTest: return kWaveTestLives;
    }
    return 1u;
}

// Resets the run to its first wave with no score. The run is marked as one that can be continued,
// and the new-game flag waits for TakeNewRun at the next load. Nothing is saved here.
void CZFGameModes::StartChallenge(bool keepCurrentChallenge)
{
    mMode = EGameMode::Challenge;
    mChallenge.mDifficulty = SelectedDifficulty();
    if (!keepCurrentChallenge) {
        std::uint32_t option = 0;
        // No chooser, or an option beyond the list, falls back to challenge 0. With 10 challenges,
        // option 9 is taken and option 10 becomes 0.
        mChallenge.mCurrentChallenge = WaveChooserOption(option) && option < mChallengeCount ? option : 0u;
    }
    mChallenge.mCurrentWave = 0;
    mChallenge.mAccumulatedScore = 0;
    mChallenge.mGameSaved = true;
    mNewGame = true;
    SetGameLives(GetCurrentModePlayerLifes());
    // Read back from the game, so the stored number is what the game really holds. Without a game
    // GameLives would answer 0, so the starting number is stored instead.
    mChallenge.mRemainingLives = mGame ? GameLives() : GetCurrentModePlayerLifes();
}

void CZFGameModes::StartEndurance()
{
    mMode = EGameMode::Endurance;
    mEndurance.mDifficulty = SelectedDifficulty();
    // Endurance always begins at the first challenge and does not ask the wave chooser.
    mEndurance.mCurrentChallenge = 0;
    mEndurance.mCurrentWave = 0;
    mEndurance.mAccumulatedScore = 0;
    mEndurance.mGameSaved = true;
    mNewGame = true;
    SetGameLives(GetCurrentModePlayerLifes());
    mEndurance.mRemainingLives = mGame ? GameLives() : GetCurrentModePlayerLifes();
}

void CZFGameModes::StartTimeAttack()
{
    mMode = EGameMode::TimeAttack;
    mTimeAttack.mDifficulty = SelectedDifficulty();
    // Without the chooser the previous challenge is played again.
    std::uint32_t option = 0;
    if (WaveChooserOption(option) && option < mChallengeCount) mTimeAttack.mCurrentChallenge = option;
    mTimeAttack.mCurrentWave = 0;
    mTimeAttack.mAccumulatedTime = 0;
    mTimeAttack.mGameSaved = true;
    mNewGame = true;
    SetGameLives(GetCurrentModePlayerLifes());
    mTimeAttack.mRemainingLives = mGame ? GameLives() : GetCurrentModePlayerLifes();
}

// Brings back only the mode and the lives; challenge, wave, score and difficulty are still in the
// mode's state. mNewGame is not set, so once an earlier start's flag has been taken, the next load
// is not a new run.
void CZFGameModes::ContinueChallenge()
{
    mMode = EGameMode::Challenge;
    SetGameLives(mChallenge.mRemainingLives);
}

void CZFGameModes::ContinueEndurance()
{
    mMode = EGameMode::Endurance;
    SetGameLives(mEndurance.mRemainingLives);
}

void CZFGameModes::ContinueTimeAttack()
{
    mMode = EGameMode::TimeAttack;
    SetGameLives(mTimeAttack.mRemainingLives);
}

// Picks the current mode's two fields by pointer, so the copy, the end-of-game rule and the save
// are written once. The wave test has no stored lives and returns before any of them.
void CZFGameModes::UpdateGameModeLifes()
{
    std::uint32_t* remaining = nullptr;
    bool* saved = nullptr;
    switch (mMode) {
    case EGameMode::Challenge:
        remaining = &mChallenge.mRemainingLives;
        saved = &mChallenge.mGameSaved;
        break;
    case EGameMode::Endurance:
        remaining = &mEndurance.mRemainingLives;
        saved = &mEndurance.mGameSaved;
        break;
    case EGameMode::TimeAttack:
        remaining = &mTimeAttack.mRemainingLives;
        saved = &mTimeAttack.mGameSaved;
        break;
    case EGameMode::WaveTest: return;
    }
    *remaining = GameLives();
    // A run without lives can no longer be continued. The flag changes before the save, so the
    // saved data already show the game as ended.
    if (*remaining == 0) *saved = false;
    (void)SaveGameData();
}

bool CZFGameModes::TakeNewRun()
{
    // The flag is cleared in the wave test too, so one left over from an earlier start does not
    // survive a test load.
    const bool newRun = mNewGame || mMode == EGameMode::WaveTest;
    mNewGame = false;
    return newRun;
}

// ---- Challenges and waves ------------------------------------------------------------------

res::CResLock CZFGameModes::ChallengeAt(std::uint32_t challenge) const
{
    return challenge < mChallengeCount ? mChallenges.ArrayVal(challenge) : res::CResLock();
}

std::uint32_t CZFGameModes::GetWaveCount(std::uint32_t challenge) const
{
    // An index beyond the list gives an empty lock, and anything that is not an array counts as no
    // waves.
    const res::CResLock waves = ChallengeAt(challenge)(HStrNS("waves"));
    return waves.GetType() == res::eArray ? waves.GetCount() : 0u;
}

std::uint32_t CZFGameModes::CurrentChallenge() const { return GetModeCurrentChallenge(mMode); }

// Each play mode keeps its own position, so playing one mode does not move the others.
std::uint32_t CZFGameModes::GetModeCurrentChallenge(EGameMode mode) const
{
    switch (mode) {
    case EGameMode::Challenge: return mChallenge.mCurrentChallenge;
    case EGameMode::Endurance: return mEndurance.mCurrentChallenge;
    case EGameMode::TimeAttack: return mTimeAttack.mCurrentChallenge;
    case EGameMode::WaveTest: return SettingIndex("selected_challenge");
    }
    return 0;
}

std::uint32_t CZFGameModes::CurrentWave() const
{
    switch (mMode) {
    case EGameMode::Challenge: return mChallenge.mCurrentWave;
    case EGameMode::Endurance: return mEndurance.mCurrentWave;
    case EGameMode::TimeAttack: return mTimeAttack.mCurrentWave;
    case EGameMode::WaveTest: return SettingIndex("selected_wave");
    }
    return 0;
}

void CZFGameModes::LoadCurrentChallengeWaves()
{
    // Read once, so the number remembered, the waves loaded and the problems reported all belong
    // to the same challenge.
    const std::uint32_t challenge = CurrentChallenge();
    // Kept within the signed field: a challenge that large is beyond any list.
    mLoadedChallenge = challenge > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(challenge);
    // The old waves go before anything is read. If this challenge has none, the list stays empty
    // instead of keeping another challenge's waves.
    mWaves.clear();
    const res::CResLock waves = ChallengeAt(challenge)(HStrNS("waves"));
    const std::uint32_t count = waves.GetType() == res::eArray ? waves.GetCount() : 0u;
    // Such a challenge also has a count of 0, so the loop below does not run.
    if (challenge >= mChallengeCount)
        ReportPlayProblem("game modes: challenge %u is not in %s (%u challenges); no wave is loaded", challenge,
                          kChallengesFile, mChallengeCount);
    for (std::uint32_t i = 0; i < count; ++i) {
        const res::CResLock file = waves.ArrayVal(i)(HStrNS("file"));
        res::CResLock wave;
        // Without a file id or a resource manager the lock stays empty and is reported and stored
        // like an unreadable file.
        if (file.GetType() == res::eFileId && mResources) {
            res::CResIdQDF<res::CBinRes> loader(mResources, file.AsFile(resFileId()));
            wave = res::CResLock(res::CResRef(loader.Load()));
        }
        // An unreadable wave keeps its place, so the numbers of the waves
        // after it stay; it plays as an empty wave.
        if (wave.IsEmpty())
            ReportPlayProblem("game modes: wave %u of challenge %u could not be read; it plays empty", i, challenge);
        // When memory runs out the waves stored so far stay usable, and a later wave is reported
        // as not loaded when it is selected.
        if (!mWaves.push_back(wave)) {
            ReportPlayProblem("game modes: no memory for the waves of challenge %u", challenge);
            return;
        }
    }
}

bool CZFGameModes::WavesNeedReload() const
{
    // -1 means nothing has been loaded yet. It is tested first, so the cast never sees a negative
    // number.
    return mLoadedChallenge < 0 || CurrentChallenge() != static_cast<std::uint32_t>(mLoadedChallenge);
}

res::CResLock CZFGameModes::GetSelectedWaveResource() const
{
    // A named test file bypasses mWaves and is read again on each call. The name has at most 64
    // characters, so with "waves/" and the terminator it needs 71 of the 80 bytes.
    if (mMode == EGameMode::WaveTest && mWaveTestFile[0]) {
        char path[80];
        std::snprintf(path, sizeof path, "waves/%s", mWaveTestFile);
        const res::CResLock wave = LoadGameDocument(mResources, path);
        if (wave.IsEmpty()) ReportPlayProblem("game: the wave %s could not be read; an empty wave is played", path);
        return wave;
    }
    const std::uint32_t wave = CurrentWave();
    // The wave counter can stand at the number of waves once a challenge is complete, and a
    // setting can hold any index, so it is checked before the access.
    if (wave >= mWaves.size()) {
        ReportPlayProblem("game modes: wave %u of challenge %u is not loaded (%u waves); an empty wave is played", wave,
                          CurrentChallenge(), mWaves.size());
        return res::CResLock();
    }
    return mWaves[wave];
}

// Numbers the waves through the whole list, starting at 1, with five for each challenge: challenge
// 2, wave 3 gives 2 * 5 + 3 + 1 = 14.
std::uint32_t CZFGameModes::GetSelectedWaveNumber() const
{
    // Wraps like the unsigned arithmetic it is; the number only names the wave.
    return CurrentChallenge() * kWavesPerChallenge + CurrentWave() + 1u;
}

// Not a plain getter: outside the wave test each call queues a usage metric, even when the answer
// is "ERROR". The name is read from the challenge list and not from mWaves, so it does not depend
// on a load. It is cut to 49 characters.
const char* CZFGameModes::GetSelectedWaveFile()
{
    if (mMode != EGameMode::WaveTest) QueueModeMetric("Challenge", CurrentWave());
    const res::CResLock file = ChallengeAt(CurrentChallenge())(HStrNS("waves")).ArrayVal(CurrentWave())(HStrNS("file"));
    if (file.GetType() != res::eFileId) {
        std::snprintf(mWaveFile, sizeof mWaveFile, "%s", "ERROR");
        return mWaveFile;
    }
    const char* name = file.AsChar("ERROR");
    std::snprintf(mWaveFile, sizeof mWaveFile, "%s", name);
    return mWaveFile;
}

bool CZFGameModes::ChallengeIsChallengeComplete() const
{
    // Waves count from 0, so with five waves the counter runs from 0 to 4 and 5 means complete. A
    // challenge without waves is complete at once.
    return mChallenge.mCurrentWave >= GetWaveCount(mChallenge.mCurrentChallenge);
}

bool CZFGameModes::TimeAttackIsChallengeComplete() const
{
    return mTimeAttack.mCurrentWave >= GetWaveCount(mTimeAttack.mCurrentChallenge);
}

// Endurance runs through the whole list, so here the challenge counter is compared, not the wave.
// An empty list is complete from the start.
bool CZFGameModes::EnduranceAllChallengesComplete() const { return mEndurance.mCurrentChallenge >= mChallengeCount; }

// ---- Loader answers ------------------------------------------------------------------------

std::uint32_t CZFGameModes::GetCurrentModeDifficulty() const
{
    // The difficulty fixed at the run's start is returned, so changing the setting during a run
    // does not affect it. The wave test is always at 0.
    switch (mMode) {
    case EGameMode::Challenge: return mChallenge.mDifficulty;
    case EGameMode::Endurance: return mEndurance.mDifficulty;
    case EGameMode::TimeAttack: return mTimeAttack.mDifficulty;
    case EGameMode::WaveTest: return 0;
    }
    return 0;
}

// Moves one team on for each challenge and steps over the player's own. With 8 teams and player
// team 2, challenge 0 gives (2 + 0 + 1) % 8 = 3. Challenge 7 gives 10 % 8 = 2, the player's own,
// so team 3 plays instead.
std::uint32_t CZFGameModes::GetCurrentModeOpponentTeam() const
{
    const std::uint32_t teams = NumTeams();
    // Also keeps the remainders below from dividing by zero.
    if (teams == 0) return 0;
    const std::uint32_t player = SettingIndex("selected_team");
    const std::uint32_t challenge = mMode == EGameMode::WaveTest ? 0u : CurrentChallenge();
    // In 64 bits: a saved challenge near the top of the range must not wrap
    // onto the player's own team.
    const std::uint64_t sum = static_cast<std::uint64_t>(player) + challenge + 1u;
    const std::uint32_t team = static_cast<std::uint32_t>(sum % teams);
    return team == player ? static_cast<std::uint32_t>((static_cast<std::uint64_t>(player) + 1u) % teams) : team;
}

// Time attack gathers milliseconds instead of a score and answers 0 here; its total comes from
// GetAccumulatedTime.
std::uint32_t CZFGameModes::GetAccumulatedScore(std::uint32_t mode) const
{
    if (mode == ToNumber(EGameMode::Challenge)) return mChallenge.mAccumulatedScore;
    if (mode == ToNumber(EGameMode::Endurance)) return mEndurance.mAccumulatedScore;
    return 0;
}

// ---- Records -------------------------------------------------------------------------------

std::uint32_t* CZFGameModes::ChallengeRecordAt(std::uint32_t difficulty, std::uint32_t challenge)
{
    // The difficulty is tested first because it picks the table whose size the second test reads.
    // Note the order of the arguments: these lookups take the difficulty first, the public getters
    // take the challenge first.
    if (difficulty >= kDifficultyCount || challenge >= mChallengeRecords[difficulty].size()) return nullptr;
    return &mChallengeRecords[difficulty][challenge];
}

std::uint32_t* CZFGameModes::TimeRecordAt(std::uint32_t difficulty, std::uint32_t challenge)
{
    if (difficulty >= kDifficultyCount || challenge >= mTimeAttackRecords[difficulty].size()) return nullptr;
    return &mTimeAttackRecords[difficulty][challenge];
}

std::uint32_t* CZFGameModes::ChallengeTopSkateAt(std::uint32_t challenge)
{
    // The pointer leads into the table itself, so a caller can write through it; it holds only
    // until the table is resized.
    return challenge < mChallengeTopSkates.size() ? &mChallengeTopSkates[challenge] : nullptr;
}

std::uint32_t* CZFGameModes::TimeTopSkateAt(std::uint32_t challenge)
{
    return challenge < mTimeAttackTopSkates.size() ? &mTimeAttackTopSkates[challenge] : nullptr;
}

std::uint32_t CZFGameModes::GetChallengeTotalScore(std::uint32_t challenge, std::uint32_t difficulty) const
{
    // The cast lets a const getter share the lookup that also serves writers; the value is only
    // read here.
    const std::uint32_t* r = const_cast<CZFGameModes*>(this)->ChallengeRecordAt(difficulty, challenge);
    return r ? *r : 0u;
}

std::uint32_t CZFGameModes::GetChallengeRecord(std::uint32_t challenge) const
{
    // Uses the challenge mode's own difficulty, whichever mode is running.
    return GetChallengeTotalScore(challenge, mChallenge.mDifficulty);
}

std::uint32_t CZFGameModes::GetTimeAttackTotalTime(std::uint32_t challenge, std::uint32_t difficulty) const
{
    const std::uint32_t* r = const_cast<CZFGameModes*>(this)->TimeRecordAt(difficulty, challenge);
    // The fallback equals the value fresh tables are filled with, so a challenge out of range and
    // one without a record look the same.
    return r ? *r : kDefaultTimeRecord;
}

std::uint32_t CZFGameModes::GetEnduranceTotalScore(std::uint32_t difficulty) const
{
    // Endurance has one record per difficulty in a fixed array, so no challenge index is involved.
    return difficulty < kDifficultyCount ? mEnduranceRecords[difficulty] : 0u;
}

std::uint32_t CZFGameModes::GetChallengeTopSkate(std::uint32_t challenge) const
{
    return challenge < mChallengeTopSkates.size() ? mChallengeTopSkates[challenge] : kSkateNone;
}

std::uint32_t CZFGameModes::GetTimeAttackTopSkate(std::uint32_t challenge) const
{
    return challenge < mTimeAttackTopSkates.size() ? mTimeAttackTopSkates[challenge] : kSkateNone;
}

std::uint32_t CZFGameModes::GetChallengeLastChallengeReached(std::uint32_t difficulty) const
{
    return difficulty < kDifficultyCount ? mChallenge.mLastChallengeReached[difficulty] : 0u;
}

std::uint32_t CZFGameModes::GetTimeAttackLastChallengeReached(std::uint32_t difficulty) const
{
    return difficulty < kDifficultyCount ? mTimeAttack.mLastChallengeReached[difficulty] : 0u;
}

// The unit depends on the mode: points for challenge and endurance, milliseconds for time attack.
// It is the stored record, not the score of the run in progress.
std::uint32_t CZFGameModes::CurrentModeLeaderboardScore() const
{
    switch (mMode) {
    case EGameMode::Challenge: return GetChallengeTotalScore(mChallenge.mCurrentChallenge, mChallenge.mDifficulty);
    case EGameMode::Endurance: return GetEnduranceTotalScore(mEndurance.mDifficulty);
    case EGameMode::TimeAttack: return GetTimeAttackTotalTime(mTimeAttack.mCurrentChallenge, mTimeAttack.mDifficulty);
    case EGameMode::WaveTest: return 0;
    }
    return 0;
}

CZFGameModes::HStrNS CZFGameModes::ConvertTimeToStrId(float seconds)
{
    // Written as a negated test so that NaN, which fails every comparison, becomes 0 along with
    // negative times.
    if (!(seconds >= 0.0f)) seconds = 0.0f;
    // Beyond what the text shows (99 minutes and more) the minutes are
    // still written in full; the buffer cuts them at 8 characters.
    if (seconds > 1.0e7f) seconds = 1.0e7f;
    // Splits the time by cutting, never rounding up: 83.25 s gives 1 minute, a rest of 23.25, then
    // 23 seconds and 25 hundredths, written "01:23.25". The limit of 1.0e7 s keeps the minutes at
    // 166666, so they fit an int and the text fits its buffer.
    const int minutes = static_cast<int>(seconds / 60.0f);
    const float rest = seconds - 60.0f * static_cast<float>(minutes);
    const int whole = static_cast<int>(rest);
    const int hundredths = static_cast<int>((rest - std::floor(rest)) * 100.0f);
    // "%.2d:%.2d.%.2d" cut to 8 characters, written by hand (the screens
    // format thousands of these); every part is 0 or more here.
    char text[24];
    char* out = text;
    // Takes the digits from the last to the first, then copies them out backwards. The do loop
    // gives 0 one digit, and a single digit is padded, so 5 becomes "05"; longer numbers are
    // written whole.
    const auto two = [&](int v) {
        if (v < 0) v = 0;
        char reversed[12];
        int n = 0;
        do {
            reversed[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        if (n < 2) reversed[n++] = '0';
        while (n) *out++ = reversed[--n];
    };
    two(minutes);
    *out++ = ':';
    two(whole);
    *out++ = '.';
    two(hundredths);
    // From 100 minutes on the text is longer than 8 characters and loses its end: 6005.25 s is
    // written "100:05.25" and cut to "100:05.2".
    text[out - text < 8 ? out - text : 8] = '\0';
    return HStrNS(text);
}

} // namespace qor
