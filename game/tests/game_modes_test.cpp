// The game modes service: starts and continues per mode and difficulty,
// lives, the waves it selects and their numbers, the opponents, won waves
// and lost games per mode (records, skates, opening, unlocks, texts, saves),
// skate thresholds, leaderboards, metrics and achievements, and lists that
// are missing, empty or indexed from outside.
#include <gtest/gtest.h>

#include "game/BrevinarGame.h"
#include "game/GameModeIds.h"
#include "game_modes_fixture.h"
#include "gui/game/GameDataQuery.h"

namespace modestest {
namespace {

using GameModes = CModesTest;

TEST(GameModeIds, TheThreeNumberingsConvert)
{
    const struct {
        EGameMode mode;
        int menu; // -1: none
        int board;
    } cases[] = {
        {EGameMode::Challenge, 0, 0},
        {EGameMode::Endurance, 2, 2},
        {EGameMode::TimeAttack, 1, 1},
        {EGameMode::WaveTest, -1, -1},
    };
    for (const auto& c : cases) {
        EMenuModeId menu = EMenuModeId::Challenge;
        ELeaderboardType board = ELeaderboardType::Challenge;
        EXPECT_EQ(MenuModeIdOf(c.mode, menu), c.menu >= 0) << ToNumber(c.mode);
        EXPECT_EQ(LeaderboardTypeOf(c.mode, board), c.board >= 0) << ToNumber(c.mode);
        if (c.menu < 0) continue;
        EXPECT_EQ(static_cast<int>(menu), c.menu);
        EXPECT_EQ(static_cast<int>(board), c.board);
        EGameMode back = EGameMode::WaveTest;
        ASSERT_TRUE(GameModeOfMenuId(c.menu, back));
        EXPECT_EQ(back, c.mode);
    }
    EGameMode mode = EGameMode::Endurance;
    EXPECT_FALSE(GameModeOfMenuId(3, mode));
    EXPECT_FALSE(GameModeOfMenuId(-1, mode));
    EXPECT_FALSE(GameModeFromNumber(4, mode));
    EXPECT_EQ(mode, EGameMode::Endurance);
    EDifficulty d = EDifficulty::Pro;
    EXPECT_FALSE(DifficultyFromNumber(3, d));
    EXPECT_EQ(d, EDifficulty::Pro);
}

TEST_F(GameModes, AFreshServiceHoldsTheDefaults)
{
    CZFGameModes& m = Make();
    EXPECT_TRUE(m.GetName() == HStr("CZFGameModes"));
    EXPECT_TRUE(m.GetId() == HStr("GameModes"));
    EXPECT_EQ(m.GetTypeId(), CZFGameModes::GetClassType());
    EXPECT_EQ(m.mMode, EGameMode::WaveTest);
    EXPECT_EQ(m.GetChallengeCount(), 10u);
    for (std::uint32_t c = 0; c < 10; ++c) {
        EXPECT_EQ(m.GetChallengeTopSkate(c), 4u);
        EXPECT_EQ(m.GetTimeAttackTopSkate(c), 4u);
        for (std::uint32_t d = 0; d < 3; ++d) {
            EXPECT_EQ(m.GetChallengeTotalScore(c, d), 0u);
            EXPECT_EQ(m.GetTimeAttackTotalTime(c, d), 125000u);
        }
    }
    EXPECT_EQ(m.GetEnduranceTopSkate(), 4u);
    EXPECT_EQ(m.GetLoadedChallenge(), -1);
    EXPECT_TRUE(m.WavesNeedReload());
    EXPECT_FALSE(m.mNewGame);
}

TEST_F(GameModes, StartsSetModeDifficultyChallengeAndLives)
{
    const struct {
        const char* name;
        void (*start)(CZFGameModes&);
        float difficulty;
        int chooser;
        EGameMode mode;
        std::uint32_t challenge;
        std::uint32_t lives;
    } cases[] = {
        {"challenge rookie", [](CZFGameModes& m) { m.StartChallenge(false); }, 0, -1, EGameMode::Challenge, 0, 4},
        {"challenge pro chooser", [](CZFGameModes& m) { m.StartChallenge(false); }, 1, 6, EGameMode::Challenge, 6, 4},
        {"challenge hardcore", [](CZFGameModes& m) { m.StartChallenge(false); }, 2, 3, EGameMode::Challenge, 3, 1},
        {"challenge kept", [](CZFGameModes& m) { m.StartChallenge(true); }, 0, 6, EGameMode::Challenge, 2, 4},
        {"challenge beyond the list", [](CZFGameModes& m) { m.StartChallenge(false); }, 0, 10, EGameMode::Challenge, 0,
         4},
        // A difficulty beyond hardcore is rookie.
        {"challenge difficulty 7", [](CZFGameModes& m) { m.StartChallenge(false); }, 7, -1, EGameMode::Challenge, 0, 4},
        {"endurance pro", [](CZFGameModes& m) { m.StartEndurance(); }, 1, 6, EGameMode::Endurance, 0, 4},
        {"endurance hardcore", [](CZFGameModes& m) { m.StartEndurance(); }, 2, -1, EGameMode::Endurance, 0, 1},
        {"time attack chooser", [](CZFGameModes& m) { m.StartTimeAttack(); }, 0, 5, EGameMode::TimeAttack, 5, 4},
        {"time attack kept", [](CZFGameModes& m) { m.StartTimeAttack(); }, 2, -1, EGameMode::TimeAttack, 2, 1},
    };
    for (const auto& c : cases) {
        CZFGameModes& m = Make();
        m.mChallenge.mCurrentChallenge = 2;
        m.mTimeAttack.mCurrentChallenge = 2;
        m.mChallenge.mCurrentWave = m.mEndurance.mCurrentWave = m.mTimeAttack.mCurrentWave = 3;
        m.mChallenge.mAccumulatedScore = m.mEndurance.mAccumulatedScore = m.mTimeAttack.mAccumulatedTime = 99;
        mSettings.SetTReal(HStr("selected_difficulty"), c.difficulty);
        mHost.mChooser = c.chooser;
        mHost.mSaves = 0;
        c.start(m);
        EXPECT_EQ(m.mMode, c.mode) << c.name;
        EXPECT_TRUE(m.mNewGame) << c.name;
        EXPECT_EQ(mPlay.mLives, c.lives) << c.name;
        EXPECT_EQ(m.GetCurrentModePlayerLifes(), c.lives) << c.name;
        EXPECT_EQ(m.GetCurrentModeDifficulty(), c.difficulty > 2 ? 0u : static_cast<std::uint32_t>(c.difficulty))
            << c.name;
        std::uint32_t challenge = 0, wave = 0, sum = 0, lives = 0;
        bool saved = false;
        switch (c.mode) {
        case EGameMode::Challenge:
            challenge = m.mChallenge.mCurrentChallenge, wave = m.mChallenge.mCurrentWave;
            sum = m.mChallenge.mAccumulatedScore, saved = m.mChallenge.mGameSaved, lives = m.mChallenge.mRemainingLives;
            break;
        case EGameMode::Endurance:
            challenge = m.mEndurance.mCurrentChallenge, wave = m.mEndurance.mCurrentWave;
            sum = m.mEndurance.mAccumulatedScore, saved = m.mEndurance.mGameSaved, lives = m.mEndurance.mRemainingLives;
            break;
        default:
            challenge = m.mTimeAttack.mCurrentChallenge, wave = m.mTimeAttack.mCurrentWave;
            sum = m.mTimeAttack.mAccumulatedTime, saved = m.mTimeAttack.mGameSaved,
            lives = m.mTimeAttack.mRemainingLives;
        }
        EXPECT_EQ(challenge, c.challenge) << c.name;
        EXPECT_EQ(wave, 0u) << c.name;
        EXPECT_EQ(sum, 0u) << c.name;
        EXPECT_TRUE(saved) << c.name;
        EXPECT_EQ(lives, c.lives) << c.name;
        EXPECT_EQ(mHost.mSaves, 0) << c.name; // starts do not save
        // The loader takes the new-game flag once.
        EXPECT_TRUE(m.TakeNewRun()) << c.name;
        EXPECT_FALSE(m.TakeNewRun()) << c.name;
    }
}

TEST_F(GameModes, TheWaveTestAndContinuesKeepTheGame)
{
    CZFGameModes& m = Make();
    mPlay.mLives = 2;
    m.StartWaveTest();
    EXPECT_EQ(m.mMode, EGameMode::WaveTest);
    EXPECT_EQ(mPlay.mLives, 2u); // the start sets nothing else
    EXPECT_EQ(m.GetCurrentModePlayerLifes(), 9999999u);
    EXPECT_FALSE(m.mNewGame);
    // Every load of the wave test is a new run.
    EXPECT_TRUE(m.TakeNewRun());
    EXPECT_TRUE(m.TakeNewRun());

    m.mChallenge = {4, 2, 700, 1, {}, 0, true, 3};
    m.mEndurance.mRemainingLives = 1;
    m.mTimeAttack.mRemainingLives = 2;
    const struct {
        void (*go)(CZFGameModes&);
        EGameMode mode;
        std::uint32_t lives;
    } cases[] = {{[](CZFGameModes& x) { x.ContinueChallenge(); }, EGameMode::Challenge, 3},
                 {[](CZFGameModes& x) { x.ContinueEndurance(); }, EGameMode::Endurance, 1},
                 {[](CZFGameModes& x) { x.ContinueTimeAttack(); }, EGameMode::TimeAttack, 2}};
    for (const auto& c : cases) {
        c.go(m);
        EXPECT_EQ(m.mMode, c.mode);
        EXPECT_EQ(mPlay.mLives, c.lives);
        EXPECT_FALSE(m.mNewGame);
    }
    EXPECT_EQ(m.mChallenge.mCurrentChallenge, 4u);
    EXPECT_EQ(m.mChallenge.mCurrentWave, 2u);
    EXPECT_EQ(m.mChallenge.mAccumulatedScore, 700u);
    EXPECT_EQ(mHost.mSaves, 0);
}

TEST_F(GameModes, LostLivesAreKeptAndTheLastEndsTheGame)
{
    CZFGameModes& m = Make();
    m.StartChallenge(false);
    mPlay.mLives = 2;
    m.UpdateGameModeLifes();
    EXPECT_EQ(m.mChallenge.mRemainingLives, 2u);
    EXPECT_TRUE(m.mChallenge.mGameSaved);
    EXPECT_EQ(mHost.mSaves, 1);
    mPlay.mLives = 0;
    m.UpdateGameModeLifes();
    EXPECT_EQ(m.mChallenge.mRemainingLives, 0u);
    EXPECT_FALSE(m.mChallenge.mGameSaved);
    EXPECT_EQ(mHost.mSaves, 2);
    // The wave test keeps nothing and saves nothing.
    m.StartWaveTest();
    m.UpdateGameModeLifes();
    EXPECT_EQ(mHost.mSaves, 2);
}

TEST_F(GameModes, WaveNumbersOpponentsAndTheWaveTestsChoice)
{
    CZFGameModes& m = Make();
    m.StartChallenge(false);
    m.mChallenge.mCurrentChallenge = 2;
    m.mChallenge.mCurrentWave = 3;
    EXPECT_EQ(m.GetSelectedWaveNumber(), 14u);
    m.StartWaveTest();
    mSettings.SetTReal(HStr("selected_challenge"), 1.0f);
    mSettings.SetTReal(HStr("selected_wave"), 4.9f);
    EXPECT_EQ(m.GetSelectedWaveNumber(), 10u);
    EXPECT_EQ(m.GetCurrentModeDifficulty(), 0u);

    const struct {
        std::uint32_t teams;
        float player;
        std::uint32_t challenge;
        std::uint32_t opponents;
    } cases[] = {
        {8, 0, 7, 1},                // (0 + 7 + 1) mod 8 is the player's own team: the next one
        {8, 2, 1, 4}, {8, 3, 15, 4}, // (3 + 15 + 1) mod 8 = 3, the player's: 4
        {1, 0, 3, 0}, {0, 5, 3, 0},  // no teams: team 0, no division
    };
    for (const auto& c : cases) {
        mHost.mTeams = c.teams;
        mSettings.SetTReal(HStr("selected_team"), c.player);
        m.StartChallenge(true);
        m.mChallenge.mCurrentChallenge = c.challenge;
        EXPECT_EQ(m.GetCurrentModeOpponentTeam(), c.opponents) << c.teams << " " << c.player << " " << c.challenge;
    }
}

TEST_F(GameModes, WavesLoadPerChallengeAndAWaveBeyondThemIsNone)
{
    playtest::CLogCapture log;
    // Wave files that cannot be read keep their places as empty waves.
    CZFGameModes& m = Make(Doc("{ .challenges [ { .waves [ { .file @\"waves/a.wave\" } { } ] } { } ] }"));
    m.StartChallenge(false);
    EXPECT_TRUE(m.WavesNeedReload());
    m.LoadCurrentChallengeWaves();
    EXPECT_EQ(m.GetLoadedChallenge(), 0);
    EXPECT_EQ(m.GetLoadedWaveCount(), 2u);
    EXPECT_FALSE(m.WavesNeedReload());
    EXPECT_TRUE(m.GetSelectedWaveResource().IsEmpty());
    EXPECT_TRUE(log.Has({"wave 0 of challenge 0 could not be read"}));

    m.mChallenge.mCurrentWave = 2;
    EXPECT_TRUE(m.GetSelectedWaveResource().IsEmpty());
    EXPECT_TRUE(log.Has({"wave 2 of challenge 0 is not loaded"}));

    // A challenge without waves, and one beyond the list (a saved block's).
    m.mChallenge.mCurrentChallenge = 1;
    EXPECT_TRUE(m.WavesNeedReload());
    m.LoadCurrentChallengeWaves();
    EXPECT_EQ(m.GetLoadedWaveCount(), 0u);
    EXPECT_TRUE(m.ChallengeIsChallengeComplete());
    m.mChallenge.mCurrentChallenge = 0xFFFFFFF0u;
    m.LoadCurrentChallengeWaves();
    EXPECT_EQ(m.GetLoadedWaveCount(), 0u);
    EXPECT_TRUE(log.Has({"is not in challenges.list"}));
    EXPECT_TRUE(m.GetSelectedWaveResource().IsEmpty());
    EXPECT_STREQ(m.GetSelectedWaveFile(), "ERROR");
}

// Without a list, or with an empty one, nothing is indexed: every
// completion test reports complete, no wave is loaded, and a won wave or a
// lost game in every mode only saves.
TEST_F(GameModes, NoListOrAnEmptyListStartsNoWave)
{
    for (const char* list : {"{ }", "{ .challenges [ ] }", "{ .challenges 4 }"}) {
        playtest::CLogCapture log;
        CZFGameModes& m = Make(Doc(list));
        EXPECT_EQ(m.GetChallengeCount(), 0u) << list;
        EXPECT_TRUE(m.ChallengeIsChallengeComplete()) << list;
        EXPECT_TRUE(m.TimeAttackIsChallengeComplete()) << list;
        EXPECT_TRUE(m.EnduranceAllChallengesComplete()) << list;
        for (void (*start)(CZFGameModes&) :
             {+[](CZFGameModes& x) { x.StartChallenge(false); }, +[](CZFGameModes& x) { x.StartEndurance(); },
              +[](CZFGameModes& x) { x.StartTimeAttack(); }}) {
            mHost.mChooser = 3;
            start(m);
            m.LoadCurrentChallengeWaves();
            EXPECT_EQ(m.GetLoadedWaveCount(), 0u) << list;
            EXPECT_TRUE(m.GetSelectedWaveResource().IsEmpty()) << list;
            Win(5000);
            m.WaveFailed();
        }
        EXPECT_EQ(m.GetChallengeRecord(0), 0u) << list;
        EXPECT_EQ(m.GetChallengeTopSkate(0), 4u) << list;
        EXPECT_EQ(m.mChallenge.mLastChallengeReached[0], 0u) << list;
        EXPECT_EQ(m.mTimeAttack.mLastChallengeReached[0], 0u) << list;
    }
}

// Indexes that came from a saved block or the settings are checked before
// any record is read: a challenge beyond the list or a difficulty beyond
// hardcore takes no record and reads the defaults.
TEST_F(GameModes, OutOfRangeIndexesReadDefaultsAndTakeNoRecord)
{
    CZFGameModes& m = Make(3, 1);
    m.StartChallenge(false);
    m.mChallenge.mCurrentChallenge = 7;
    m.mChallenge.mDifficulty = 9;
    Win(9000);
    EXPECT_EQ(m.GetChallengeTotalScore(7, 9), 0u);
    EXPECT_EQ(m.GetChallengeRecord(7), 0u);
    EXPECT_EQ(m.GetTimeAttackTotalTime(3, 0), 125000u);
    EXPECT_EQ(m.GetChallengeTopSkate(3), 4u);
    EXPECT_EQ(m.GetEnduranceTotalScore(3), 0u);
    EXPECT_EQ(m.GetChallengeLastChallengeReached(3), 0u);
    EXPECT_EQ(m.CurrentModeLeaderboardScore(), 0u);
    for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t d = 0; d < 3; ++d) EXPECT_EQ(m.GetChallengeTotalScore(c, d), 0u);
    m.StartTimeAttack();
    m.mTimeAttack.mCurrentChallenge = 50;
    m.mTimeAttack.mDifficulty = 4;
    Win(0, 1000);
    EXPECT_EQ(m.mTimeAttack.mLastDifficultyUnlocked, 0u);
    m.StartEndurance();
    m.mEndurance.mDifficulty = 3;
    m.mEndurance.mAccumulatedScore = 100;
    m.WaveFailed();
    for (std::uint32_t d = 0; d < 3; ++d) EXPECT_EQ(m.GetEnduranceTotalScore(d), 0u);
}

// A challenge won wave by wave at rookie: the score adds up, the record
// and its skate are taken on the last wave with the texts, the next
// challenge and a team open, the game ends, and each wave saves.
TEST_F(GameModes, AChallengeWonTakesItsRecordAndOpensTheNext)
{
    CZFGameModes& m = Make();
    mSettings.SetTReal(HStr("last_unlocked_team"), 2.0f);
    mHost.mChooser = 4;
    m.StartChallenge(false);
    const std::uint32_t scores[] = {1000, 2000, 1500, 2500, 3000};
    for (std::uint32_t w = 0; w < 5; ++w) {
        EXPECT_EQ(m.mChallenge.mCurrentWave, w);
        EXPECT_FALSE(m.ChallengeIsChallengeComplete());
        Win(scores[w]);
        EXPECT_EQ(mHost.mSaves, static_cast<int>(w + 1));
        if (w < 4) {
            EXPECT_TRUE(m.mChallenge.mGameSaved);
            EXPECT_EQ(m.GetChallengeRecord(4), 0u);
        }
    }
    EXPECT_TRUE(m.ChallengeIsChallengeComplete());
    EXPECT_EQ(m.mChallenge.mAccumulatedScore, 10000u);
    EXPECT_EQ(m.GetChallengeRecord(4), 10000u);
    EXPECT_EQ(m.GetChallengeTopSkate(4), 0u);
    EXPECT_EQ(Text("wave_text"), "WAVE COMPLETED");
    EXPECT_EQ(Text("wave_score"), "CHALLENGE WAVE SCORE: 3000");
    EXPECT_FALSE(m.mChallenge.mGameSaved);
    EXPECT_EQ(m.GetChallengeLastChallengeReached(0), 5u);
    EXPECT_EQ(Real("last_unlocked_team"), 5.0f); // 4 / 2 + 3
    // Challenge 5 reached at rookie opens pro.
    EXPECT_EQ(m.mChallenge.mLastDifficultyUnlocked, 1u);
    EXPECT_TRUE(m.mChallengeUnlockNotice);
    // Achievement 32 counts the waves won of challenge 4; 25 a twentieth of all.
    EXPECT_EQ(mAchievements.GetProgress(32), 5.0f);
    EXPECT_FLOAT_EQ(mAchievements.GetProgress(25), 0.25f);

    // Equal to the record: nothing taken, texts kept; a last wave of 0
    // points says so.
    mSettings.SetString(HStr("wave_text"), "old");
    m.StartChallenge(true);
    for (std::uint32_t s : {2500u, 2500u, 2500u, 2500u}) Win(s);
    Win(0);
    EXPECT_EQ(m.GetChallengeRecord(4), 10000u);
    EXPECT_EQ(Text("wave_text"), "YOU HAVEN'T SCORED!");
    EXPECT_EQ(Text("wave_score"), "");
    m.StartChallenge(true);
    for (std::uint32_t s : {2500u, 2500u, 2500u, 2000u, 500u}) Win(s);
    EXPECT_EQ(Text("wave_text"), "YOU HAVEN'T SCORED!"); // unchanged
}

TEST_F(GameModes, TheLastChallengesOpenTheDifficultiesAndStopAtTheEnd)
{
    CZFGameModes& m = Make(10, 1);
    mHost.mTeams = 6;
    mSettings.SetTReal(HStr("selected_difficulty"), 0.0f);
    mHost.mChooser = 9;
    m.StartChallenge(false);
    Win(100);
    // Challenge 9 opens hardcore at once, whatever was open.
    EXPECT_EQ(m.mChallenge.mLastDifficultyUnlocked, 2u);
    EXPECT_TRUE(m.mChallengeUnlockNotice);
    EXPECT_EQ(m.GetChallengeLastChallengeReached(0), 9u);
    // The team stops at the last of the database's.
    EXPECT_EQ(Real("last_unlocked_team"), 5.0f);
    // Never past the last challenge.
    m.StartChallenge(true);
    Win(100);
    EXPECT_EQ(m.GetChallengeLastChallengeReached(0), 9u);
}

TEST_F(GameModes, AnEnduranceRunPlaysEveryChallengeAndTakesItsRecord)
{
    CZFGameModes& m = Make(3, 2);
    mSettings.SetTReal(HStr("selected_difficulty"), 1.0f);
    m.StartEndurance();
    for (std::uint32_t c = 0; c < 3; ++c)
        for (std::uint32_t w = 0; w < 2; ++w) {
            EXPECT_EQ(m.mEndurance.mCurrentChallenge, c);
            EXPECT_EQ(m.mEndurance.mCurrentWave, w);
            EXPECT_FALSE(m.EnduranceAllChallengesComplete());
            Win(6000);
        }
    EXPECT_TRUE(m.EnduranceAllChallengesComplete());
    EXPECT_FALSE(m.mEndurance.mGameSaved);
    EXPECT_EQ(m.GetEnduranceTotalScore(1), 36000u);
    EXPECT_EQ(m.GetEnduranceTopSkate(), 1u);
    EXPECT_EQ(Real("Endurance I"), 2.0f);
    EXPECT_EQ(Real("Endurance III"), 2.0f);
    EXPECT_EQ(Real("Endurance IV"), 0.0f);
    EXPECT_EQ(mAchievements.GetProgress(26), 6.0f);
    EXPECT_EQ(m.mEndurance.mLastDifficultyUnlocked, 2u);
    EXPECT_TRUE(m.mEnduranceUnlockNotice);
    EXPECT_EQ(Real("last_unlocked_team"), 0.0f); // endurance opens no team
    EXPECT_EQ(mHost.mSaves, 6);

    // At hardcore the unlock stops at hardcore.
    m.mEndurance.mLastDifficultyUnlocked = 1;
    mSettings.SetTReal(HStr("selected_difficulty"), 2.0f);
    m.StartEndurance();
    for (int w = 0; w < 6; ++w) Win(1);
    EXPECT_EQ(m.mEndurance.mLastDifficultyUnlocked, 2u);
    mSettings.SetTReal(HStr("selected_difficulty"), 1.0f);

    // A lost game: the lost wave's score stays out, but shows when the run
    // is a new record; otherwise a wave of 0 says so.
    m.StartEndurance();
    Win(30000);
    Win(7000);
    mPlay.mResult.mTotalScore = 1234;
    m.WaveFailed();
    EXPECT_FALSE(m.mEndurance.mGameSaved);
    EXPECT_EQ(m.GetEnduranceTotalScore(1), 37000u);
    EXPECT_EQ(Text("wave_text"), "WAVE COMPLETED");
    EXPECT_EQ(Text("wave_score"), "ENDURANCE WAVE SCORE: 1234");
    m.StartEndurance();
    mPlay.mResult.mTotalScore = 0;
    m.WaveFailed();
    EXPECT_EQ(Text("wave_text"), "YOU HAVEN'T SCORED!");
    EXPECT_EQ(Text("wave_score"), "");
}

TEST_F(GameModes, ATimeAttackTakesTheShorterTimeAndOpensTheNextDifficulty)
{
    CZFGameModes& m = Make(2, 2);
    mHost.mChooser = 0;
    m.StartTimeAttack();
    Win(0, 20000);
    EXPECT_EQ(m.mTimeAttack.mAccumulatedTime, 20000u);
    EXPECT_EQ(m.GetTimeAttackTotalTime(0, 0), 125000u);
    Win(0, 95250);
    EXPECT_EQ(m.GetTimeAttackTotalTime(0, 0), 115250u);
    EXPECT_EQ(m.GetTimeAttackTopSkate(0), 3u); // within 120000 ms
    EXPECT_EQ(Text("wave_text"), "WAVE COMPLETED");
    EXPECT_EQ(Text("wave_score"), "TIMEATTACK WAVE SCORE: 01:35.25");
    EXPECT_FALSE(m.mTimeAttack.mGameSaved);
    EXPECT_EQ(m.GetTimeAttackLastChallengeReached(0), 1u);
    EXPECT_EQ(m.mTimeAttack.mLastDifficultyUnlocked, 0u);
    // The opponents' team opens (player 0, challenge 0: team 1), never lower.
    EXPECT_EQ(Real("last_unlocked_team"), 1.0f);
    mSettings.SetTReal(HStr("last_unlocked_team"), 6.0f);

    // The same time again is no record; every challenge open: pro opens.
    m.StartTimeAttack();
    Win(0, 20000);
    Win(0, 95250);
    EXPECT_EQ(m.GetTimeAttackTotalTime(0, 0), 115250u);
    EXPECT_EQ(m.mTimeAttack.mLastDifficultyUnlocked, 1u);
    EXPECT_TRUE(m.mTimeAttackUnlockNotice);
    EXPECT_EQ(Real("last_unlocked_team"), 6.0f);
    // Hardcore after pro, nothing after hardcore.
    for (float d : {1.0f, 2.0f, 2.0f}) {
        mSettings.SetTReal(HStr("selected_difficulty"), d);
        m.StartTimeAttack();
        m.mTimeAttack.mLastChallengeReached[static_cast<int>(d)] = 1;
        Win(0, 1000);
        Win(0, 1000);
    }
    EXPECT_EQ(m.mTimeAttack.mLastDifficultyUnlocked, 2u);
    EXPECT_EQ(m.GetTimeAttackTopSkate(0), 0u);
}

TEST_F(GameModes, SkateLevelsFromTheThresholds)
{
    CZFGameModes& m = Make(1, 1);
    const struct {
        std::uint32_t score;
        std::uint32_t level;
    } scores[] = {{10000, 0}, {9999, 1}, {7000, 1}, {4000, 2}, {1000, 3}, {999, 4}, {0, 4}};
    for (const auto& s : scores) EXPECT_EQ(m.GetChallengeSkate(0, s.score), s.level) << s.score;
    const struct {
        std::uint32_t ms;
        std::uint32_t level;
    } times[] = {{60000, 0}, {60001, 1}, {80000, 1}, {100000, 2}, {120000, 3}, {120001, 4}, {125000, 4}};
    for (const auto& t : times) EXPECT_EQ(m.GetTimeAttackSkate(0, t.ms), t.level) << t.ms;
    EXPECT_EQ(m.GetTimeAttackSkateTimeNeeded(0, 2), 100000u);
    EXPECT_EQ(m.GetChallengeSkateScoreNeeded(0, 3), 1000u);
    EXPECT_EQ(m.GetEnduranceSkateScoreNeeded(0), 50000u);
    EXPECT_EQ(m.GetEnduranceSkate(50000), 0u);
    EXPECT_EQ(m.GetEnduranceSkate(9999), 4u);
    // Missing or short lists, a level beyond them, a challenge beyond the
    // list: never reached.
    CZFGameModes& bare = Make(Doc("{ .challenges [ { .challenge_skates [ 5 ] .timeattack_skates [ 1.5 ] } ] }"));
    EXPECT_EQ(bare.GetChallengeSkate(0, 5), 0u);
    EXPECT_EQ(bare.GetChallengeSkate(0, 4), 4u);
    EXPECT_EQ(bare.GetChallengeSkate(1, 1000000), 4u);
    EXPECT_EQ(bare.GetChallengeSkateScoreNeeded(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(bare.GetChallengeSkateScoreNeeded(0, 9), 0xFFFFFFFFu);
    EXPECT_EQ(bare.GetTimeAttackSkate(0, 30), 0u);
    EXPECT_EQ(bare.GetTimeAttackSkate(0, 31), 4u);
    EXPECT_EQ(bare.GetTimeAttackSkateTimeNeeded(0, 3), 0u);
    EXPECT_EQ(bare.GetEnduranceSkate(0xFFFFFFFFu), 4u);
}

TEST_F(GameModes, LeaderboardsAndMetricsGoToTheOutbox)
{
    CZFGameModes& m = Make();
    mSettings.SetTReal(HStr("selected_difficulty"), 1.0f);
    mHost.mChooser = 7;
    m.StartChallenge(false);
    m.SendScoreToLeaderBoards(7, 1);
    const std::vector<std::string> reports = {"report lb0_7_1_tab 0 gc", "report lb0_7_1 0 own", "request 0 3 1"};
    EXPECT_EQ(mOutbox.mLog, reports);
    mOutbox.mLog.clear();
    m.RetrieveLeaderBoards(9, 2);
    EXPECT_EQ(mOutbox.mLog, std::vector<std::string>{"request 0 5 2"});

    // The metric of a won wave names the mode and difficulty with the
    // challenge mode's challenge, in every mode.
    mOutbox.mLog.clear();
    m.StartEndurance();
    Win(10);
    ASSERT_FALSE(mOutbox.mLog.empty());
    EXPECT_EQ(mOutbox.mLog[0], "metric Shooting End,Pro 7");
    mOutbox.mLog.clear();
    m.mEndurance.mCurrentWave = 3;
    (void)m.GetSelectedWaveFile();
    EXPECT_EQ(mOutbox.mLog, std::vector<std::string>{"metric Challenge End,Pro 3"});

    // Time attack reports its time; the wave test nothing.
    mOutbox.mLog.clear();
    m.StartTimeAttack();
    m.SendScoreToLeaderBoards(0, 1);
    EXPECT_EQ(mOutbox.mLog[0], "report lb1_7_1_tab 125000 gc");
    mOutbox.mLog.clear();
    m.StartWaveTest();
    m.SendScoreToLeaderBoards(0, 0);
    m.RetrieveLeaderBoards(0, 0);
    EXPECT_TRUE(mOutbox.mLog.empty());
}

TEST_F(GameModes, WonWavesFeedTheAchievements)
{
    CZFGameModes& m = Make();
    m.StartChallenge(false);
    const struct {
        float multiplier;
        float shot;
        std::uint32_t remaining;
        std::vector<int> expected; // achievements advanced
    } cases[] = {
        {2.0f, 0.0f, 5000, {1, 9, 3}}, {5.0f, 0.8f, 999, {1, 10, 27, 4}}, {3.0f, 0.4f, 1000, {1, 5}},
        {1.0f, 0.6f, 0, {1, 27, 4}},   {1.0f, 0.3f, 2000, {1}},
    };
    for (const auto& c : cases) {
        mAchievements.mLog.clear();
        mPlay.mResult.mScoreMultiplier = c.multiplier;
        mPlay.mResult.mShotDistance = c.shot;
        mPlay.mRemaining = c.remaining;
        m.mChallenge.mCurrentWave = 0;
        Win(100);
        std::vector<int> advanced;
        for (const std::string& l : mAchievements.mLog)
            if (l.rfind("inc ", 0) == 0) advanced.push_back(std::stoi(l.substr(4)));
        EXPECT_EQ(advanced, c.expected) << c.multiplier << " " << c.shot;
    }
    // A check in the wave: no achievement 1.
    mAchievements.mLog.clear();
    mSettings.SetInt(HStr("AchvHelper_BeenChecked"), 1);
    Win(100);
    EXPECT_EQ(mAchievements.Increases(1), 0);

    // Six waves with the flow flag: the run stops at 5; one without resets.
    mPlay.mResult.mFlowFlag = 1;
    for (int i = 0; i < 6; ++i) Win(100);
    EXPECT_EQ(mSettings.GetInt(HStr("AchvHelper_GoWithTheFlow")), 5);
    mPlay.mResult.mFlowFlag = 0;
    Win(100);
    EXPECT_EQ(mSettings.GetInt(HStr("AchvHelper_GoWithTheFlow")), 0);
}

TEST_F(GameModes, CompletedChallengesAndStarsFeedTheirAchievements)
{
    CZFGameModes& m = Make(11, 5);
    mSettings.SetInt(HStr("AchvHelper_RightDequesSpins"), 1);
    mHost.mChooser = 1;
    m.StartChallenge(false);
    // The stars are not recounted while the wave counter is below 5, even
    // in endurance.
    for (int w = 0; w < 4; ++w) Win(2500);
    EXPECT_EQ(mAchievements.mProgress.count(40), 0u);
    Win(2500);
    EXPECT_EQ(mAchievements.GetProgress(40), 1.0f); // challenge 1 at level 0
    EXPECT_EQ(mAchievements.GetProgress(39), 1.0f);
    EXPECT_EQ(mAchievements.GetProgress(38), 1.0f);
    EXPECT_EQ(mAchievements.Increases(2), 1); // never checked in the challenge
    EXPECT_EQ(mAchievements.Increases(19), 1);
    EXPECT_EQ(mAchievements.Increases(18), 0);

    // A challenge beyond the tenth has no achievement of its own and no
    // "Endurance" setting.
    mAchievements.mProgress.clear();
    mHost.mChooser = 10;
    m.StartChallenge(false);
    Win(100);
    for (std::uint32_t a = 25; a <= 37; ++a) EXPECT_EQ(mAchievements.mProgress.count(a), 0u) << a;
    m.StartEndurance();
    m.mEndurance.mCurrentChallenge = 10;
    Win(100);
    EXPECT_EQ(mAchievements.GetProgress(26), 0.0f);
}

// The game module as the modes see it: its lives counter both ways (kept
// within its signed word), its wave clock and its player's result.
TEST_F(GameModes, TheGameModuleAnswersForItsRun)
{
    CBrevinarGame game;
    game.CreatePlayerObject();
    CBrevinarGameModesPlay play(game);
    CZFGameModes& m = Make();
    m.SetGame(&play);
    mSettings.SetTReal(HStr("selected_difficulty"), 2.0f);
    m.StartChallenge(false);
    EXPECT_EQ(game.GetLives(), 1);
    EXPECT_EQ(m.mChallenge.mRemainingLives, 1u);
    play.SetLives(0xFFFFFFFFu);
    EXPECT_EQ(game.GetLives(), 0x7FFFFFFF);
    game.SetLives(-2);
    EXPECT_EQ(play.GetLives(), 0u);
    m.UpdateGameModeLifes();
    EXPECT_FALSE(m.mChallenge.mGameSaved);
    EXPECT_EQ(play.GetWaveClock(), 0u);
    const TWaveResult result = play.GetWaveResult();
    EXPECT_EQ(result.mTotalScore, 0u);
    EXPECT_EQ(result.mScoreMultiplier, 1.0f);
    EXPECT_EQ(result.mFlowFlag, 0u);
    m.SetGame(nullptr);
}

TEST_F(GameModes, TimeTextsAndQueries)
{
    const struct {
        float seconds;
        const char* text;
    } cases[] = {{95.25f, "01:35.25"}, {0.0f, "00:00.00"},  {59.99f, "00:59.99"},
                 {600.5f, "10:00.50"}, {-3.0f, "00:00.00"}, {6000.0f, "100:00.0"}};
    for (const auto& c : cases) EXPECT_STREQ(CZFGameModes::ConvertTimeToStrId(c.seconds).c_str(), c.text) << c.seconds;

    CZFGameModes& m = Make();
    gui::CGameDataQuery dummy, debug, other;
    m.CreateQuery(&dummy, Doc("[ GameModes dummyQuery ]"));
    debug.mKind = 7;
    m.CreateQuery(&debug, Doc("[ GameModes isDebug ]"));
    other.mKind = 3;
    m.CreateQuery(&other, Doc("[ GameModes somethingElse ]"));
    EXPECT_EQ(m.QueryTReal(&dummy), 12345.0f);
    EXPECT_EQ(m.QueryTReal(&debug), 0.0f);
    EXPECT_EQ(other.mKind, 3);
    EXPECT_EQ(m.QueryTReal(nullptr), 0.0f);
    // Rate the app once challenge 2 is open at rookie in either mode.
    EXPECT_FALSE(m.AreRateAppConditionsFullfilled());
    m.mTimeAttack.mLastChallengeReached[0] = 2;
    EXPECT_TRUE(m.AreRateAppConditionsFullfilled());
}

} // namespace
} // namespace modestest
