// The game modes end to end over real parts: the packaged "challenges.list"
// and its waves, the packaged team database, the game-data manager saving
// "settings.dat" into a save folder of the test's own, and a scripted game
// and player. Runs won wave by wave take their records, skates, openings,
// unlocks and texts, and a fresh service loads every record back; lost
// lives and a lost game end their runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/ZFCustomizer.h"
#include "game/ZFGameLoader.h"
#include "game/ZFGameModes.h"
#include "game_modes_fixture.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/Settings.h"
#include "packed_fixture.h"
#include "vyn/io/FileId.h"
#include "gut/app/StepRecord.h"

namespace modestest {
namespace {

// "settings.dat" in a folder of its own, saved by the real manager.
class CFileHost : public IGameModesHost {
public:
    CFileHost(gui::CGameDataManager& data, const std::string& path, std::uint32_t teams)
        : mData(data), mPath(path), mTeams(teams)
    {}
    bool GetWaveChooserOption(std::uint32_t&) const override { return false; }
    std::uint32_t GetNumTeams() const override { return mTeams; }
    bool SaveGameData() override
    {
        ++mSaves;
        return mData.Save(vyn::io::CFileId(mPath.c_str()));
    }
    gui::CGameDataManager& mData;
    std::string mPath;
    std::uint32_t mTeams;
    int mSaves = 0;
};

// One run of the program: settings and modes over one manager, as the
// start-up registers them.
struct TProgram {
    TProgram(res::CResManager& resources, const std::string& path, std::uint32_t teams)
        : mData(vyn::io::CFileSystem::GetInstance()), mModes(&resources), mHost(mData, path, teams)
    {
        mData.SetVersion(10000.0f);
        EXPECT_TRUE(mData.AddProvider(&mSettings));
        EXPECT_TRUE(mData.AddProvider(&mModes));
        mModes.SetSettings(&mSettings);
        mModes.SetGame(&mPlay);
        mModes.SetHost(&mHost);
    }
    // Plays the selected wave (it must be a packaged one) and wins it.
    void Win(std::uint32_t score, std::uint32_t ms)
    {
        if (mModes.WavesNeedReload()) mModes.LoadCurrentChallengeWaves();
        EXPECT_FALSE(mModes.GetSelectedWaveResource().IsEmpty()) << mModes.GetSelectedWaveFile();
        mPlay.mResult.mTotalScore = score;
        mPlay.mClock = ms;
        mModes.WaveComplete();
    }
    std::string Text(const char* key) const { return mSettings.GetString(HStr(key)); }

    gui::CGameDataManager mData;
    gui::CSettings mSettings{HStr("Option")};
    CZFGameModes mModes;
    CScriptedPlay mPlay;
    CFileHost mHost;
};

class GameModesE2E : public playtest::CPackedData {
protected:
    void SetUp() override
    {
        CPackedData::SetUp();
        char name[] = "/tmp/qor_modes_XXXXXX";
        const char* made = ::mkdtemp(name);
        ASSERT_NE(made, nullptr);
        mFolder = made;
        mPath = mFolder + "/settings.dat";
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(mFolder, ignored);
        CPackedData::TearDown();
    }
    std::uint32_t Teams()
    {
        CZFCustomizer customizer(&mResManager);
        return customizer.GetNumTeams();
    }
    std::string mFolder;
    std::string mPath;
};

TEST_F(GameModesE2E, RunsWonWaveByWaveAreSavedAndLoadedBack)
{
    const std::uint32_t teams = Teams();
    ASSERT_EQ(teams, 8u);
    {
        TProgram p(mResManager, mPath, teams);
        CZFGameModes& m = p.mModes;
        ASSERT_EQ(m.GetChallengeCount(), 10u);
        for (std::uint32_t c = 0; c < 10; ++c) ASSERT_EQ(m.GetWaveCount(c), 5u) << c;

        // The first challenge at rookie.
        m.StartChallenge(false);
        ASSERT_EQ(p.mPlay.mLives, 4u);
        EXPECT_TRUE(m.TakeNewRun());
        for (std::uint32_t w = 0; w < 5; ++w) {
            EXPECT_EQ(m.GetSelectedWaveNumber(), w + 1);
            p.Win(1800, 3000);
        }
        EXPECT_EQ(m.GetChallengeRecord(0), 9000u);
        EXPECT_EQ(m.GetChallengeTopSkate(0), 0u);
        EXPECT_EQ(m.GetChallengeLastChallengeReached(0), 1u);
        EXPECT_EQ(p.mSettings.GetTReal(HStr("last_unlocked_team")), 3.0f);
        EXPECT_EQ(p.Text("wave_text"), "WAVE COMPLETED");
        EXPECT_EQ(p.Text("wave_score"), "CHALLENGE WAVE SCORE: 1800");
        EXPECT_FALSE(m.mChallenge.mGameSaved);
        EXPECT_TRUE(std::filesystem::exists(mPath));

        // The time attack of the same challenge: 50 s in all.
        m.StartTimeAttack();
        for (std::uint32_t w = 0; w < 5; ++w) p.Win(0, 10000);
        EXPECT_EQ(m.GetTimeAttackTotalTime(0, 0), 50000u);
        EXPECT_EQ(m.GetTimeAttackTopSkate(0), 0u);
        EXPECT_EQ(p.Text("wave_score"), "TIMEATTACK WAVE SCORE: 00:10.00");
        EXPECT_EQ(m.GetTimeAttackLastChallengeReached(0), 1u);

        // The endurance run at pro through all fifty waves.
        p.mSettings.SetTReal(HStr("selected_difficulty"), 1.0f);
        m.StartEndurance();
        for (std::uint32_t wave = 0; wave < 50; ++wave) {
            EXPECT_EQ(m.GetSelectedWaveNumber(), wave + 1);
            p.Win(6000, 20000);
        }
        EXPECT_TRUE(m.EnduranceAllChallengesComplete());
        EXPECT_EQ(m.GetEnduranceTotalScore(1), 300000u);
        EXPECT_EQ(m.GetEnduranceTopSkate(), 0u);
        EXPECT_EQ(p.mSettings.GetTReal(HStr("Endurance X")), 5.0f);
        EXPECT_EQ(m.mEndurance.mLastDifficultyUnlocked, 2u);
        EXPECT_EQ(p.mHost.mSaves, 60);
    }

    // A fresh program loads every record back.
    TProgram q(mResManager, mPath, teams);
    ASSERT_TRUE(q.mData.Load(vyn::io::CFileId(mPath.c_str())));
    CZFGameModes& m = q.mModes;
    EXPECT_EQ(m.GetChallengeRecord(0), 9000u);
    EXPECT_EQ(m.GetChallengeTopSkate(0), 0u);
    EXPECT_EQ(m.GetChallengeLastChallengeReached(0), 1u);
    EXPECT_EQ(m.GetTimeAttackTotalTime(0, 0), 50000u);
    EXPECT_EQ(m.GetTimeAttackTopSkate(0), 0u);
    EXPECT_EQ(m.GetEnduranceTotalScore(1), 300000u);
    EXPECT_EQ(m.mEndurance.mLastDifficultyUnlocked, 2u);
    EXPECT_EQ(q.mSettings.GetTReal(HStr("last_unlocked_team")), 3.0f);
    EXPECT_FALSE(m.mChallenge.mGameSaved || m.mEndurance.mGameSaved || m.mTimeAttack.mGameSaved);
}

// What the loading stages take from the service into the game.
class CLoadRecord : public IGameLoadTarget {
public:
    void LoadProcessStart() override {}
    void LoadPlayer() override {}
    void LoadGoalkeeper() override {}
    void LoadDefenders() override {}
    void LoadPlayfield() override {}
    void LoadWaveFromRes(const res::CResLock& wave, std::uint32_t number) override
    {
        mWave = wave;
        mNumber = number;
    }
    void LoadProcessEnd() override {}
    void SetNewRun(bool newRun) override { mNewRun = newRun; }
    void SetOpponentTeam(std::uint32_t team) override { mTeam = team; }
    void SetDifficulty(std::uint32_t difficulty) override { mDifficulty = difficulty; }
    void SetAccumulatedScore(std::uint32_t score) override { mScore = score; }
    res::CResLock mWave;
    std::uint32_t mNumber = 0, mTeam = 99, mDifficulty = 99, mScore = 99;
    bool mNewRun = false;
};

// The loader over the service: a continued challenge loads its waves and
// hands the game the selected packaged wave, its number, the difficulty,
// the score so far and the opponents; the new-run flag only after a start.
TEST_F(GameModesE2E, TheLoaderTakesTheSelectedWaveFromTheService)
{
    TProgram p(mResManager, mPath, Teams());
    CZFGameModes& m = p.mModes;
    p.mSettings.SetTReal(HStr("selected_difficulty"), 1.0f);
    p.mSettings.SetTReal(HStr("selected_team"), 2.0f);
    m.StartChallenge(false);
    p.Win(400, 3000);
    p.Win(500, 3000);
    CLoadRecord game;
    CZFGameLoader loader;
    loader.SetGame(&game);
    loader.SetGameModes(&m);
    for (bool continued : {false, true}) {
        if (continued) m.ContinueChallenge();
        game.mWave = res::CResLock();
        loader.OnEnter();
        for (int i = 0; i < 10; ++i) loader.Update(MakeStepRecord(16));
        EXPECT_EQ(game.mNewRun, !continued);
        EXPECT_FALSE(game.mWave.IsEmpty());
        EXPECT_EQ(game.mNumber, 3u);
        EXPECT_EQ(game.mDifficulty, 1u);
        EXPECT_EQ(game.mScore, 900u);
        EXPECT_EQ(game.mTeam, 3u);
        EXPECT_EQ(m.GetLoadedChallenge(), 0);
    }
    EXPECT_FALSE(m.mNewGame);
}

TEST_F(GameModesE2E, LostLivesAndALostGameEndTheirRuns)
{
    const std::uint32_t teams = Teams();
    {
        TProgram p(mResManager, mPath, teams);
        CZFGameModes& m = p.mModes;
        m.StartChallenge(false);
        p.Win(500, 3000);
        p.mPlay.mLives = 3;
        m.UpdateGameModeLifes();
        m.StartTimeAttack();
        p.Win(0, 4000);
        m.StartEndurance();
        p.Win(700, 3000);
    }
    {
        // Continued after a restart: the challenge loses its last life, the
        // time attack its game; the endurance run goes on.
        TProgram p(mResManager, mPath, teams);
        ASSERT_TRUE(p.mData.Load(vyn::io::CFileId(mPath.c_str())));
        CZFGameModes& m = p.mModes;
        ASSERT_TRUE(m.mChallenge.mGameSaved);
        EXPECT_EQ(m.mChallenge.mCurrentWave, 1u);
        EXPECT_EQ(m.mChallenge.mAccumulatedScore, 500u);
        m.ContinueChallenge();
        EXPECT_EQ(p.mPlay.mLives, 3u);
        p.Win(600, 3000);
        p.mPlay.mLives = 0;
        m.UpdateGameModeLifes();
        EXPECT_FALSE(m.mChallenge.mGameSaved);
        ASSERT_TRUE(m.mTimeAttack.mGameSaved);
        m.ContinueTimeAttack();
        EXPECT_EQ(m.mTimeAttack.mAccumulatedTime, 4000u);
        m.WaveFailed();
        EXPECT_FALSE(m.mTimeAttack.mGameSaved);
        ASSERT_TRUE(m.mEndurance.mGameSaved);
    }
    TProgram p(mResManager, mPath, teams);
    ASSERT_TRUE(p.mData.Load(vyn::io::CFileId(mPath.c_str())));
    EXPECT_FALSE(p.mModes.mChallenge.mGameSaved);
    EXPECT_FALSE(p.mModes.mTimeAttack.mGameSaved);
    EXPECT_TRUE(p.mModes.mEndurance.mGameSaved);
    EXPECT_EQ(p.mModes.mEndurance.mAccumulatedScore, 700u);
    // No record was taken by a run that did not end in a win.
    EXPECT_EQ(p.mModes.GetChallengeRecord(0), 0u);
    EXPECT_EQ(p.mModes.GetTimeAttackTotalTime(0, 0), 125000u);
}

} // namespace
} // namespace modestest
