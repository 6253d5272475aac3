// The loading module: the ten stages in order and what each hands between
// the game modes and the game, "LOADED" on the tenth update, the loading
// screen's mode settings, the hint icon's timing, and a restart on every
// entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/PlayContext.h"
#include "game/ZFGameLoader.h"
#include "gui/game/Settings.h"
#include "play_fixture.h"
#include "vyn/InputEvents.h"
#include "vyn/time/CScheduler.h"

namespace {

using HStr = qor::vyn::HashString<qor::vyn::CHStrMgrNS>;
using Log = std::vector<std::string>;

// Stands in for the game and turns each call into one line of text, so a test can compare calls,
// arguments and order at once. The wave resource is not recorded, only its number.
class CGame : public qor::IGameLoadTarget {
public:
    explicit CGame(Log& log) : mLog(log) {}
    void LoadProcessStart() override { mLog.push_back("LoadProcessStart"); }
    void LoadPlayer() override { mLog.push_back("LoadPlayer"); }
    void LoadGoalkeeper() override { mLog.push_back("LoadGoalkeeper"); }
    void LoadDefenders() override { mLog.push_back("LoadDefenders"); }
    void LoadPlayfield() override { mLog.push_back("LoadPlayfield"); }
    void LoadWaveFromRes(const qor::res::CResLock&, std::uint32_t n) override
    {
        mLog.push_back("LoadWaveFromRes " + std::to_string(n));
    }
    void LoadProcessEnd() override { mLog.push_back("LoadProcessEnd"); }
    void SetNewRun(bool v) override { mLog.push_back(std::string("NewRun ") + (v ? "1" : "0")); }
    void SetOpponentTeam(std::uint32_t t) override { mLog.push_back("OpponentTeam " + std::to_string(t)); }
    void SetDifficulty(std::uint32_t d) override { mLog.push_back("Difficulty " + std::to_string(d)); }
    void SetAccumulatedScore(std::uint32_t s) override { mLog.push_back("AccumulatedScore " + std::to_string(s)); }
    // A reference to the fixture's log, shared with the modes and the host, so calls to different
    // objects appear in the one order in which they happened.
    Log& mLog;
};

class CModes : public qor::ILoaderGameModes {
public:
    explicit CModes(Log& log) : mLog(log) {}
    std::uint32_t GetCurrentMode() const override { return mMode; }
    // Reading the flag clears it: the first load logs "NewRun 1" and a later one "NewRun 0",
    // unless a test sets the flag again.
    bool TakeNewRun() override
    {
        const bool v = mNewRun;
        mNewRun = false;
        return v;
    }
    std::uint32_t GetCurrentModeOpponentTeam() const override { return 5; }
    std::uint32_t GetCurrentModeDifficulty() const override { return 2; }
    void LoadCurrentChallengeWaves() override { mLog.push_back("LoadCurrentChallengeWaves"); }
    // Scores and time all differ, so the logged number tells which source the loader used: 900 for
    // mode 0, 1200 for any other mode, 61500 for the time.
    std::uint32_t GetAccumulatedScore(std::uint32_t mode) const override { return mode == 0 ? 900 : 1200; }
    std::uint32_t GetAccumulatedTime() const override { return 61500; }
    // An empty lock is enough here, since the recording game never looks into it.
    qor::res::CResLock GetSelectedWaveResource() const override { return qor::res::CResLock(); }
    std::uint32_t GetSelectedWaveNumber() const override { return 3; }
    Log& mLog;
    std::uint32_t mMode = 0;
    bool mNewRun = true;
};

class CIcon : public qor::IHintIcon {
public:
    std::uint32_t GetSelected() const override { return mPicture; }
    void SetSelected(std::uint32_t p) override { mPicture = p; }
    std::uint32_t mPicture = 0;
};

class CHost : public qor::ILoaderHost {
public:
    explicit CHost(Log& log) : mLog(log) {}
    HStrNS GetCurrentStateName() const override { return HStrNS(mState.c_str()); }
    void RaiseAction(const HStrNS& a) override { mLog.push_back(std::string("Raise ") + a.c_str()); }
    qor::IHintIcon* FindHintIcon() override { return mHasIcon ? &mIcon : nullptr; }
    // Counted rather than logged, so entering the loader leaves no line among the stage calls.
    void MoveFirstLayerDown() override { ++mLayerMoves; }
    // The returned pointer refers to a member that the next call overwrites, so a caller must copy
    // the text to keep it. The "t:" prefix shows that a text went through translation.
    const char* Translate(const char* key) override
    {
        mTranslated = std::string("t:") + key;
        return mTranslated.c_str();
    }
    void LoadMusic(const HStrNS& name, std::uint32_t slot) override
    {
        mLog.push_back(std::string("Music ") + name.c_str() + " " + std::to_string(slot));
    }
    Log& mLog;
    std::string mState = "MovementLoading";
    bool mHasIcon = true;
    CIcon mIcon;
    int mLayerMoves = 0;
    std::string mTranslated;
};

class GameLoader : public playtest::CPlayTest {
protected:
    void SetUp() override
    {
        CPlayTest::SetUp();
        // The settings are made after the base set-up and released before the base tear-down, so
        // they exist only while the base fixture is up.
        mSettings = std::make_unique<qor::gui::CSettings>(HStr("Option"));
        mLoader.SetGame(&mGame);
        mLoader.SetGameModes(&mModes);
        mLoader.SetHost(&mHost);
        mLoader.SetSettings(mSettings.get());
        mLoader.SetContext(&mContext);
    }
    void TearDown() override
    {
        mSettings.reset();
        CPlayTest::TearDown();
    }
    // The calls of one update.
    Log Step(unsigned elapsed = 50)
    {
        // Clearing first limits the result to this update's calls; anything logged while entering
        // is dropped too.
        mLog.clear();
        mLoader.Update(qor::MakeStepRecord(elapsed));
        return mLog;
    }

    // Declared before the three recorders because they hold references to it: it is built before
    // them and destroyed after them.
    Log mLog;
    CGame mGame{mLog};
    CModes mModes{mLog};
    CHost mHost{mLog};
    std::unique_ptr<qor::gui::CSettings> mSettings;
    qor::vyn::time::CScheduler mScheduler;
    // The seed must match the one the stage test uses to work out the expected tune.
    qor::CPlayContext mContext{7};
    qor::CZFGameLoader mLoader;
};

TEST_F(GameLoader, TenStagesRunInOrderAndTheTenthRaisesLoaded)
{
    // The tune is play's first draw on the context's seed.
    const int tune = qor::CPlayContext(7).Draw(4);
    mLoader.OnEnter();
    // One entry per update, holding all its calls in order. The tune's number is the draw plus
    // one, so a draw of 2 expects "introtune3". Mode 0 gives the score of 900.
    const Log stages[] = {
        {"LoadProcessStart", "NewRun 1"},
        {"LoadPlayer"},
        {"OpponentTeam 5", "LoadGoalkeeper"},
        {"LoadDefenders"},
        {"LoadCurrentChallengeWaves"},
        {"LoadPlayfield"},
        {"Difficulty 2", "AccumulatedScore 900", "LoadWaveFromRes 3"},
        {"LoadProcessEnd"},
        {"Music cheering1 1", "Music introtune" + std::to_string(tune + 1) + " 0"},
        {"Raise LOADED"},
    };
    for (std::size_t i = 0; i < std::size(stages); ++i) EXPECT_EQ(Step(), stages[i]) << "update " << i + 1;
    EXPECT_FALSE(mModes.mNewRun) << "the modes' new-run flag is cleared once taken";
    // An eleventh update runs no stage but still writes the settings and
    // animates the icon.
    mSettings->SetString(HStr("menu_name"), "");
    // The settings and the icon are changed without logging, so an empty log means only that no
    // stage ran.
    EXPECT_TRUE(Step().empty());
    EXPECT_STREQ(mSettings->GetString(HStr("menu_name")), "t:CHALLENGE MENU");
    // The counter moves on even when no stage is left: eleven updates from 0 give 11.
    EXPECT_EQ(mLoader.GetStage(), 11u);

    // Entering again restarts at stage 0: a full load every time.
    mLoader.OnEnter();
    EXPECT_EQ(mHost.mLayerMoves, 2);
    // The flag was taken during the first load, so the same stage now passes 0.
    EXPECT_EQ(Step(), (Log{"LoadProcessStart", "NewRun 0"}));
}

TEST_F(GameLoader, ModeSettingsAndAccumulatedScoreFollowTheMode)
{
    // The mode and the stored id are not the same number: mode 1 stores 2 and mode 2 stores 1.
    // Modes 3 and 9 leave the id alone, fall back to the challenge menu text and set no score.
    const struct {
        std::uint32_t mode;
        int modeId; // 77: left as it was
        const char* menu;
        const char* score; // null: not set
    } cases[] = {{0, 0, "t:CHALLENGE MENU", "AccumulatedScore 900"},
                 {1, 2, "t:ENDURANCE MENU", "AccumulatedScore 1200"},
                 {2, 1, "t:TIMEATTACK MENU", "AccumulatedScore 61500"},
                 {3, 77, "t:CHALLENGE MENU", nullptr},
                 {9, 77, "t:CHALLENGE MENU", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        mModes.mMode = c.mode;
        // Reset for every case, so an id written by the previous mode cannot pass for this one's.
        mSettings->SetInt(HStr("mode_id"), 77);
        mLoader.OnEnter();
        Log all;
        // Seven updates are enough, because the score is handed over in the seventh stage.
        for (int i = 0; i < 7; ++i) {
            const Log l = Step();
            // Each step clears the log, so the lines are gathered here.
            all.insert(all.end(), l.begin(), l.end());
        }
        EXPECT_EQ(mSettings->GetInt(HStr("mode_id")), c.modeId);
        EXPECT_STREQ(mSettings->GetString(HStr("menu_name")), c.menu);
        // For a null score the search is for an empty text, which no recorder ever logs, so
        // nothing is found.
        const bool scored = std::find(all.begin(), all.end(), c.score ? c.score : "") != all.end();
        EXPECT_EQ(scored, c.score != nullptr);
        // Counts every score line whatever its number, so a second or a wrong score fails too.
        EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& s) { return s.rfind("Accum", 0) == 0; }),
                  c.score ? 1 : 0);
    }
}

TEST_F(GameLoader, HintIconSwitchesOnceASecondInTheLoadingStatesOnly)
{
    mLoader.OnEnter();
    (void)Step(999);
    // The timer is tested before the elapsed time is added, so a switch comes one update after the
    // period is reached: 999, then 1039, then the switch and 0.
    EXPECT_EQ(mLoader.GetIconTimer(), 999u);
    (void)Step(40);
    EXPECT_EQ(mLoader.GetIconTimer(), 1039u) << "below the period at the start of the update: only added";
    EXPECT_EQ(mHost.mIcon.mPicture, 0u);
    (void)Step(40);
    EXPECT_EQ(mHost.mIcon.mPicture, 1u);
    EXPECT_EQ(mLoader.GetIconTimer(), 0u) << "this update's time is not added";

    // Outside the four loading states: nothing changes.
    mHost.mState = "Game";
    (void)Step(5000);
    // The 5000 ms are not counted, so time spent in other states does not bring the next switch
    // closer.
    EXPECT_EQ(mLoader.GetIconTimer(), 0u);
    EXPECT_EQ(mHost.mIcon.mPicture, 1u);
    // Every loading state animates; without the control the timer still runs.
    for (const char* s : {"GameMovementLoading", "shootingloading", "GameShootingLoading"}) {
        mHost.mState = s;
        // The first call takes the timer from 0 to 1000, which already counts as a full period;
        // the second then switches and returns it to 0 without adding its 1 ms.
        mLoader.MoveIcon(1000);
        mLoader.MoveIcon(1);
        EXPECT_EQ(mLoader.GetIconTimer(), 0u) << s;
    }
    mHost.mHasIcon = false;
    mLoader.MoveIcon(1500);
    mLoader.MoveIcon(1500);
    // Only a switch resets the timer. With no icon to switch, the second call adds to a period
    // already passed: 1500 + 1500 = 3000.
    EXPECT_EQ(mLoader.GetIconTimer(), 3000u);
    // Leaving drops the 3000 ms, so they do not carry over into the next loading screen.
    mLoader.OnLeave();
    EXPECT_EQ(mLoader.GetIconTimer(), 0u);
}

TEST_F(GameLoader, TakesEveryEvent)
{
    // The loader has not been entered here, so its answer to events does not depend on a load
    // being under way.
    EXPECT_TRUE(mLoader.OnKeyboardEvent(qor::vyn::input::TKeyboardEvent()));
    EXPECT_TRUE(mLoader.OnMouseEvent(qor::vyn::input::TMouseEvent()));
    EXPECT_TRUE(mLoader.OnAccelerometerEvent(qor::vyn::input::TAccelerometerEvent()));
    EXPECT_EQ(mLoader.GetName(), HStr("gameloader"));
    EXPECT_EQ(mLoader.GetType(), qor::CZFGameLoader::GetClassType());
}

} // namespace
