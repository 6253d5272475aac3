#pragma once
// The game modes and progress service ("CZFGameModes", game-data provider
// "GameModes"): the single owner of the game's progress. It knows the three
// play modes and the wave test, the difficulties, the challenge list of
// "challenges.list", the lives of the running game, the records and
// trophies (skate levels) per challenge and difficulty, the games that can
// be continued, and the difficulties and teams opened to the player. It
// chooses the wave the game plays next and keeps the waves of the loaded
// challenge.
//
// "challenges.list": { .challenges [ { .waves [ { .file @"waves/x.wave" } ... ]
// .challenge_skates [4 scores] .timeattack_skates [4 reals, units of 20 ms] }
// ... ] .endurance_skates [4 scores] }. N, the number of challenges, is the
// length of "challenges" (0 without the file or the key).
//
// The service raises no action: the game's triggers call its operations and
// raise the answers. Every operation that ends or changes a game
// (WaveComplete, WaveFailed, UpdateGameModeLifes) saves the game data
// before it returns; the starts and continues do not save.
//
// Every index that comes from outside (settings, the saved block, the wave
// chooser) is checked before a record or a wave is read: a record getter
// asked for a difficulty of 3 or more or a challenge of N or more answers
// the record's default (0, 125000 ms, skate 4) and a wave that was not
// loaded is none. Main thread only.
#include <cstdint>

#include "dtl/vector.h"
#include "game/ModeAchievements.h"
#include "game/GameModeIds.h"
#include "game/GameModesPlay.h"
#include "game/OutboxInterfaces.h"
#include "game/ZFGameLoader.h"
#include "gui/game/IGameDataProvider.h"
#include "res/CResLock.h"
#include "vyn/app/AppService.h"

namespace qor::res {
class CResManager;
class EditResRef;
} // namespace qor::res
namespace qor::gui {
class CSettings;
}

namespace qor {

class CZFGameModes final : public CAppService<CZFGameModes>, public gui::IGameDataProvider, public ILoaderGameModes {
public:
    using HStrNS = IAppService::HStrNS;

    static constexpr const char* kChallengesFile = "challenges.list";
    // Waves per challenge in the running wave number.
    static constexpr std::uint32_t kWavesPerChallenge = 5;
    // The challenges that have an achievement and an "Endurance" setting.
    static constexpr std::uint32_t kNamedChallenges = 10;
    static constexpr std::uint32_t kDefaultTimeRecord = 125000; // ms
    static constexpr std::uint32_t kWaveTestLives = 9999999;
    // Saved blocks of older versions are not read.
    static constexpr float kFirstReadVersion = 414.0f;

    struct TChallengeState {
        std::uint32_t mCurrentChallenge = 0;
        std::uint32_t mCurrentWave = 0;
        std::uint32_t mAccumulatedScore = 0;
        std::uint32_t mDifficulty = 0;
        std::uint32_t mLastChallengeReached[kDifficultyCount] = {};
        std::uint8_t mLastDifficultyUnlocked = 0;
        bool mGameSaved = false;
        std::uint32_t mRemainingLives = 0;
    };
    struct TEnduranceState {
        std::uint32_t mCurrentChallenge = 0;
        std::uint32_t mCurrentWave = 0;
        std::uint32_t mAccumulatedScore = 0;
        std::uint32_t mDifficulty = 0;
        std::uint8_t mLastDifficultyUnlocked = 0;
        std::uint32_t mRemainingLives = 0;
        bool mGameSaved = false;
    };
    struct TTimeAttackState {
        std::uint32_t mCurrentChallenge = 0;
        std::uint32_t mCurrentWave = 0;
        std::uint32_t mAccumulatedTime = 0; // ms
        std::uint32_t mDifficulty = 0;
        std::uint32_t mLastChallengeReached[kDifficultyCount] = {};
        std::uint8_t mLastDifficultyUnlocked = 0;
        bool mGameSaved = false;
        std::uint32_t mRemainingLives = 0;
    };

    // Loads "challenges.list" through `resources` (null or a missing file:
    // no challenges).
    explicit CZFGameModes(res::CResManager* resources);
    // The same over a challenge list at hand; wave files are loaded through
    // `resources` (null: every wave is empty).
    CZFGameModes(const res::CResLock& challengesList, res::CResManager* resources);
    ~CZFGameModes() override;
    CZFGameModes(const CZFGameModes&) = delete;
    CZFGameModes& operator=(const CZFGameModes&) = delete;

    // ---- Wiring (none owned; each must outlive the service) ---------------
    // Null: starts set no lives and won waves score 0.
    void SetGame(IGameModesPlay* game) { mGame = game; }
    // Null: every setting reads 0 and writes are dropped.
    void SetSettings(gui::CSettings* settings) { mSettings = settings; }
    // Null: no wave chooser, no teams, nothing saved.
    void SetHost(IGameModesHost* host) { mHost = host; }
    // Null: no achievement is fed.
    void SetAchievements(IModeAchievements* achievements) { mAchievements = achievements; }
    // Null: the outbox's stand-in (nothing queued).
    void SetOutbox(IModeOutbox* outbox);
    // The wave the program's options name for the wave test (a file of
    // "waves/"); null or empty: the wave the settings select. Copied.
    void SetWaveTestFile(const char* name);

    // ---- Service and provider ----------------------------------------------
    HStrNS GetName() const override { return HStrNS("CZFGameModes"); }
    HStrNS GetId() const override { return HStrNS("GameModes"); }
    // Element 1 an id: "dummyQuery" binds the query to 12345, "isDebug" to 0.
    void CreateQuery(gui::CGameDataQuery* query, const res::CResLock& description) override;
    float QueryTReal(const gui::CGameDataQuery* query) override;
    // The "GameModes" block (ZFGameModesSave.cpp). Reading always succeeds:
    // a block of a version below 414 is ignored, and an entry that is
    // missing, not a number, or out of its range keeps the value held.
    [[nodiscard]] bool UnSerialize(const res::CResLock& block, float version) override;
    void Serialize(res::EditResRef& block) override;
    // Records, top skates, last challenges reached, unlocks and saved games
    // back to their defaults; the current challenges, waves, scores,
    // difficulties and lives stay. Does not save.
    void ClearSavedData();
    // Saves all game data through the host; false when it was not saved.
    bool SaveGameData();

    // ---- Starts, continues, lives -------------------------------------------
    void StartChallenge(bool keepCurrentChallenge);
    void StartEndurance();
    void StartTimeAttack();
    void StartWaveTest() { mMode = EGameMode::WaveTest; }
    void ContinueChallenge();
    void ContinueEndurance();
    void ContinueTimeAttack();
    // The game's lives counter into the current mode; at 0 the game ends.
    void UpdateGameModeLifes();
    [[nodiscard]] std::uint32_t GetCurrentModePlayerLifes() const;

    // ---- Results (ZFGameModesResults.cpp) ------------------------------------
    void WaveComplete();
    void WaveFailed();

    // ---- Waves -----------------------------------------------------------------
    void LoadCurrentChallengeWaves() override;
    [[nodiscard]] bool WavesNeedReload() const;
    // The wave to play; an empty lock (reported) when it was not loaded.
    [[nodiscard]] res::CResLock GetSelectedWaveResource() const override;
    [[nodiscard]] std::uint32_t GetSelectedWaveNumber() const override;
    // The full name of the wave file to play, after the usage metric of the
    // mode; "ERROR" when the list names no file for that wave. The text
    // lives in a buffer of the service until the next call.
    const char* GetSelectedWaveFile();
    [[nodiscard]] bool ChallengeIsChallengeComplete() const;
    [[nodiscard]] bool TimeAttackIsChallengeComplete() const;
    [[nodiscard]] bool EnduranceAllChallengesComplete() const;
    [[nodiscard]] std::uint32_t GetChallengeCount() const { return mChallengeCount; }
    // The waves of a challenge in the list (0 for one beyond it).
    [[nodiscard]] std::uint32_t GetWaveCount(std::uint32_t challenge) const;
    [[nodiscard]] std::uint32_t GetLoadedWaveCount() const { return mWaves.size(); }
    [[nodiscard]] std::int32_t GetLoadedChallenge() const { return mLoadedChallenge; }
    // "selected_difficulty", checked: a value beyond hardcore is rookie.
    [[nodiscard]] std::uint32_t SelectedDifficulty() const;
    // The current challenge of `mode`'s own run, whichever mode runs (the
    // wave test: the setting "selected_challenge").
    [[nodiscard]] std::uint32_t GetModeCurrentChallenge(EGameMode mode) const;

    // ---- Loader ------------------------------------------------------------------
    std::uint32_t GetCurrentMode() const override { return ToNumber(mMode); }
    // The new-game flag, cleared. The wave test keeps no run between two
    // loads, so each of its loads is a new one.
    bool TakeNewRun() override;
    std::uint32_t GetCurrentModeOpponentTeam() const override;
    std::uint32_t GetCurrentModeDifficulty() const override;
    std::uint32_t GetAccumulatedScore(std::uint32_t mode) const override;
    std::uint32_t GetAccumulatedTime() const override { return mTimeAttack.mAccumulatedTime; }

    // ---- Records -------------------------------------------------------------------
    [[nodiscard]] std::uint32_t CurrentModeLeaderboardScore() const;
    [[nodiscard]] std::uint32_t GetChallengeTotalScore(std::uint32_t challenge, std::uint32_t difficulty) const;
    [[nodiscard]] std::uint32_t GetChallengeRecord(std::uint32_t challenge) const;
    [[nodiscard]] std::uint32_t GetTimeAttackTotalTime(std::uint32_t challenge, std::uint32_t difficulty) const;
    [[nodiscard]] std::uint32_t GetEnduranceTotalScore(std::uint32_t difficulty) const;
    [[nodiscard]] std::uint32_t GetChallengeTopSkate(std::uint32_t challenge) const;
    [[nodiscard]] std::uint32_t GetTimeAttackTopSkate(std::uint32_t challenge) const;
    [[nodiscard]] std::uint32_t GetEnduranceTopSkate() const { return mEnduranceTopSkate; }
    [[nodiscard]] std::uint32_t GetChallengeLastChallengeReached(std::uint32_t difficulty) const;
    [[nodiscard]] std::uint32_t GetTimeAttackLastChallengeReached(std::uint32_t difficulty) const;
    [[nodiscard]] gui::CSettings* GetSettings() const { return mSettings; }
    // x seconds as "mm:ss.hh" (at most 8 characters).
    [[nodiscard]] static HStrNS ConvertTimeToStrId(float seconds);

    // ---- Trophies, leaderboards, achievements (ZFGameModesTrophies.cpp) -----
    // A missing threshold (no list, a short list, a level of 4 or more, a
    // challenge beyond the list) is never reached.
    [[nodiscard]] std::uint32_t GetChallengeSkateScoreNeeded(std::uint32_t challenge, std::uint32_t level) const;
    [[nodiscard]] std::uint32_t GetChallengeSkate(std::uint32_t challenge, std::uint32_t score) const;
    [[nodiscard]] std::uint32_t GetEnduranceSkateScoreNeeded(std::uint32_t level) const;
    [[nodiscard]] std::uint32_t GetEnduranceSkate(std::uint32_t score) const;
    [[nodiscard]] std::uint32_t GetTimeAttackSkateTimeNeeded(std::uint32_t challenge, std::uint32_t level) const;
    [[nodiscard]] std::uint32_t GetTimeAttackSkate(std::uint32_t challenge, std::uint32_t ms) const;
    // Reports the current mode's record to its two boards and asks for the
    // boards of challenge number request mod 5 + 1.
    void SendScoreToLeaderBoards(std::uint32_t request, std::uint32_t difficulty);
    void RetrieveLeaderBoards(std::uint32_t request, std::uint32_t difficulty);
    // The star achievements 38, 39 and 40, recounted from the records once
    // the challenge mode's wave counter is 5 or more.
    void AchievementsDeEstrellas();
    [[nodiscard]] bool AreRateAppConditionsFullfilled() const;
    void UpdateLastAppRateQuestionTime() {}

    // ---- Fields read by the triggers, the loader and the screens ------------
    EGameMode mMode = EGameMode::WaveTest;
    TChallengeState mChallenge;
    TEnduranceState mEndurance;
    TTimeAttackState mTimeAttack;
    bool mNewGame = false;
    bool mChallengeUnlockNotice = false;
    bool mTimeAttackUnlockNotice = false;
    bool mEnduranceUnlockNotice = false;

private:
    // The list entry of challenge c, followed (empty beyond the list).
    [[nodiscard]] res::CResLock ChallengeAt(std::uint32_t challenge) const;
    // The challenge and wave of the current mode (wave test: the settings).
    [[nodiscard]] std::uint32_t CurrentChallenge() const;
    [[nodiscard]] std::uint32_t CurrentWave() const;
    [[nodiscard]] float Setting(const char* key) const;
    [[nodiscard]] std::uint32_t SettingIndex(const char* key) const;
    [[nodiscard]] int SettingInt(const char* key) const;
    void SetSetting(const char* key, float value);
    void SetSettingInt(const char* key, int value);
    void SetSettingText(const char* key, const char* text);
    // The records of (difficulty, challenge), or null out of range.
    [[nodiscard]] std::uint32_t* ChallengeRecordAt(std::uint32_t difficulty, std::uint32_t challenge);
    [[nodiscard]] std::uint32_t* TimeRecordAt(std::uint32_t difficulty, std::uint32_t challenge);
    [[nodiscard]] std::uint32_t* ChallengeTopSkateAt(std::uint32_t challenge);
    [[nodiscard]] std::uint32_t* TimeTopSkateAt(std::uint32_t challenge);
    void SetGameLives(std::uint32_t lives);
    [[nodiscard]] std::uint32_t GameLives() const;
    [[nodiscard]] TWaveResult WaveResult() const;
    [[nodiscard]] std::uint32_t NumTeams() const { return mHost ? mHost->GetNumTeams() : 0u; }
    [[nodiscard]] bool WaveChooserOption(std::uint32_t& option) const;
    // Records allocated for mChallengeCount challenges; on failure none.
    void AllocateRecords();

    // Results (ZFGameModesResults.cpp).
    void ChallengeWaveWon(const TWaveResult& result);
    void EnduranceWaveWon(const TWaveResult& result);
    void TimeAttackWaveWon();
    void OpenChallenge(std::uint32_t (&lastReached)[kDifficultyCount], std::uint32_t difficulty,
                       std::uint32_t challenge);
    void ChallengeDifficultyUnlock(std::uint32_t challenge);
    void EnduranceDifficultyUnlock(std::uint32_t difficulty);
    void ChallengeTeamUnlock(std::uint32_t challenge);
    void TimeAttackTeamUnlock();
    void EnduranceRecord(std::uint32_t difficulty, const TWaveResult* lostWave);

    // Trophies and metrics (ZFGameModesTrophies.cpp).
    void ChallengeWaveAchievements(std::uint32_t challenge, std::uint32_t wave);
    void EnduranceWaveAchievements();
    void CompletedChallengeAchievements();
    void WonWaveAchievements(const TWaveResult& result);
    void QueueModeMetric(const char* category, std::uint32_t number);
    [[nodiscard]] std::uint32_t SkateThreshold(const res::CResLock& list, std::uint32_t level, bool& found) const;

    res::CResManager* mResources = nullptr;
    res::CResLock mChallengesRes;
    res::CResLock mChallenges;
    std::uint32_t mChallengeCount = 0;
    IGameModesPlay* mGame = nullptr;
    gui::CSettings* mSettings = nullptr;
    IGameModesHost* mHost = nullptr;
    IModeAchievements* mAchievements = nullptr;
    IModeOutbox* mOutbox = nullptr; // null: nothing is queued

    dtl::vector<std::uint32_t> mChallengeRecords[kDifficultyCount];
    std::uint32_t mEnduranceRecords[kDifficultyCount] = {};
    std::uint32_t mEnduranceTopSkate = kSkateNone;
    dtl::vector<std::uint32_t> mTimeAttackRecords[kDifficultyCount];
    dtl::vector<std::uint32_t> mChallengeTopSkates;
    dtl::vector<std::uint32_t> mTimeAttackTopSkates;

    dtl::vector<res::CResLock> mWaves;
    std::int32_t mLoadedChallenge = -1;
    char mWaveTestFile[65] = {};
    // The usage-metric text of the mode, kept between metrics.
    char mMetricText[256] = {};
    char mWaveFile[50] = {};
};

} // namespace qor
