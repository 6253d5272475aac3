// One wave played by the whole program, headless, with a fixed step of one
// game update per frame: the play states the game module passes through
// and the screens of the game-state machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "GIDs/GameGID.h"
#include "game/BrevinarGame.h"
#include "game/ZFGameModes.h"
#include "game/entities/Defender.h"
#include "game/entities/GoalKeeper.h"
#include "game/entities/Player.h"
#include "game/entities/SkaterFigure.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "gut/app/services/StateMachineSrv.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "vyn/app/IApplication.h"
#include "play_test_access.h"

namespace game_e2e_test {

namespace {

using headlesstest::Lower;
using qor::sal::app::sdl::CSdlShell;
using HStr = qor::CGameApp::HStrNS;

struct TPlayRun {
    int mLives = 1;
    // A wave file name the game modes load when play starts, in place of
    // the one the program was given (null: none).
    const char* mSwapWave = nullptr;
    std::vector<std::uint32_t> mPlayStates; // each change
    std::vector<std::string> mScreens;      // each change, lower case
    // The player's human state when play failed (state 7), or -1.
    int mFailedAs = -1;
    bool mLivesSet = false;
    // While loaded: the opponents frame by frame (enabled defenders on the
    // entity list, their states and places, the goalkeeper's state).
    std::vector<std::string> mOpponents;
    std::size_t mMostDefenders = 0;
    bool mKeeperPlayed = false;
    // Frames since play reached its final state with the title back.
    std::uint32_t mFramesSettled = 0;
};

// A run ends this many frames after play has reached its final state (13)
// and the title is back: nothing in the trace changes after that, and the
// frames up to the run's limit would only draw the title again.
constexpr std::uint32_t kSettledFrames = 30;

void RecordOpponents(const qor::CBrevinarGame& game, TPlayRun& run)
{
    std::string line;
    std::size_t defenders = 0;
    for (const qor::IEntity* e : qor::TPlayTestAccess::Entities(game)) {
        if (e->GetType() != qor::gid_CDefender || !e->mEnabled) continue;
        const auto* d = static_cast<const qor::CDefender*>(e);
        ++defenders;
        line += std::to_string(d->mState) + "@" + std::to_string(d->mPos.x) + "," + std::to_string(d->mPos.y) + " ";
    }
    run.mMostDefenders = std::max(run.mMostDefenders, defenders);
    if (const qor::CGoalKeeper* k = qor::TPlayTestAccess::GoalKeeper(game)) {
        line += "k" + std::to_string(k->mState) + (k->mEnabled ? "" : "off");
        run.mKeeperPlayed = run.mKeeperPlayed || (k->mEnabled && k->mState != qor::HS_Idle);
    }
    run.mOpponents.push_back(line);
}

void OnPlayFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    auto& run = *static_cast<TPlayRun*>(user);
    auto* states = app->GetService<qor::CGameStates>();
    if (frame == 2 && states) (void)states->RaiseAction(HStr("PLAY"));
    if (states) {
        const std::string screen = Lower(states->GetCurrentStateName().c_str());
        if (run.mScreens.empty() || run.mScreens.back() != screen) run.mScreens.push_back(screen);
    }
    qor::CGameModuleManager* modules = app->GetModuleManager();
    const int id = modules ? modules->GetGameModuleIDFromName(HStr("Game")) : -1;
    auto* game = modules ? static_cast<qor::CBrevinarGame*>(modules->GetGameModule(id)) : nullptr;
    if (frame == 1 && run.mSwapWave)
        if (auto* modes = app->GetService<qor::CZFGameModes>()) modes->SetWaveTestFile(run.mSwapWave);
    // The wave test gives a run all the lives it can hold: the run's own
    // count is set once the wave is loaded, before anything is played.
    if (game && !run.mLivesSet && game->Snapshot().mLoaded) {
        game->SetLives(run.mLives);
        run.mLivesSet = true;
    }
    // After the wave the module is left (not loaded) in its final state.
    if (game && (game->Snapshot().mLoaded || !run.mPlayStates.empty())) {
        const std::uint32_t s = qor::PlayStateNumber(game->GetState());
        if (run.mPlayStates.empty() || run.mPlayStates.back() != s) run.mPlayStates.push_back(s);
        const qor::CPlayer* player = qor::TPlayTestAccess::Player(*game);
        if (s == 7 && run.mFailedAs < 0 && player) run.mFailedAs = static_cast<int>(player->mState);
    }
    if (game && game->Snapshot().mLoaded) RecordOpponents(*game, run);
    const bool settled = !run.mPlayStates.empty() && run.mPlayStates.back() == 13 && run.mScreens.size() > 1 &&
                         run.mScreens.back() == "title";
    if (settled && ++run.mFramesSettled == kSettledFrames) shell.Quit();
}

class GamePlay : public headlesstest::CHeadlessGameTest {
protected:
    TPlayRun Play(const char* wave, int lives, std::uint32_t frames, const char* seed = "66",
                  const char* swapWave = nullptr)
    {
        TPlayRun run;
        run.mLives = lives;
        run.mSwapWave = swapWave;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnPlayFrame, &run);
        EXPECT_EQ(headlesstest::RunHeadless(shell, frames, 64, 48, {"--seed", seed, "--wave", wave}, 50, {}, true),
                  0); // one game update per frame, none drawn
        return run;
    }
};

std::string Trace(const TPlayRun& run)
{
    std::string trace;
    for (std::uint32_t s : run.mPlayStates) trace += std::to_string(s) + " ";
    trace += "|";
    for (const std::string& s : run.mScreens) trace += " " + s;
    return trace;
}

// The intro, the announcement, skating until the three seconds are spent,
// the failure, the defeat and the final state; the screens follow: loading,
// play, the defeat screen and, ten seconds later, the title. A second run
// with the same seed goes the same way.
TEST_F(GamePlay, OneLifeAndNoInputEndInDefeat)
{
    const std::string golden = "0 1 2 7 12 13 | title play game defeat title";
    EXPECT_EQ(Trace(Play("short.wave", 1, 900)), golden);
    EXPECT_EQ(Trace(Play("short.wave", 1, 900)), golden);
}

// A wave file that cannot be read when play loads it plays an empty wave of
// 25 seconds with no defenders but the goalkeeper: the player skates up to
// it unhindered and is checked with time left, so the failure replay runs
// before the defeat. (The program refuses a wave its data does not hold, so
// the missing name is handed to the game modes after the start.)
TEST_F(GamePlay, AWaveThatCannotBeReadPlaysAnEmptyOne)
{
    const TPlayRun run = Play("short.wave", 1, 1200, "66", "nowhere.wave");
    EXPECT_EQ(Trace(run), "0 1 2 7 10 12 13 | title play game gamereplay game defeat title");
    EXPECT_EQ(run.mFailedAs, static_cast<int>(qor::HS_Checked));
    EXPECT_EQ(run.mMostDefenders, 0u);
    EXPECT_TRUE(run.mKeeperPlayed);
}

// Two defenders patrol ahead of the player and the goalkeeper guards the
// goal: the defenders are taken from the pool onto the wave's path (linked
// by name in another letter case, from after them in the file), they go
// for the player and miss, he reaches the shot area, the goalkeeper checks
// him and play ends in a defeat; the same seed replays the opponents frame
// for frame.
TEST_F(GamePlay, DefendersAndGoalkeeperPlayTheWaveToAnOutcome)
{
    // A seed whose draws take the player past the defenders to the keeper.
    const TPlayRun a = Play("defenders.wave", 1, 1000, "2");
    EXPECT_EQ(Trace(a), "0 1 2 3 7 12 13 | title play game defeat title");
    EXPECT_EQ(a.mFailedAs, static_cast<int>(qor::HS_Checked));
    EXPECT_EQ(a.mMostDefenders, 2u);
    bool patrolled = false, checked = false, missed = false, keeperChecked = false;
    for (const std::string& line : a.mOpponents) {
        patrolled = patrolled || line.find(std::to_string(qor::HS_FollowPolyline) + "@") != std::string::npos;
        checked = checked || line.find(std::to_string(qor::HS_Check) + "@") != std::string::npos;
        missed = missed || line.find(std::to_string(qor::HS_CheckMissed) + "@") != std::string::npos;
        keeperChecked = keeperChecked || line.find("k" + std::to_string(qor::HS_Check)) != std::string::npos;
    }
    EXPECT_TRUE(patrolled) << "a defender follows the path";
    EXPECT_TRUE(checked) << "a defender went for a check";
    EXPECT_TRUE(missed);
    EXPECT_TRUE(keeperChecked);
    const TPlayRun b = Play("defenders.wave", 1, 1000, "2");
    EXPECT_EQ(Trace(b), Trace(a));
    ASSERT_EQ(b.mOpponents.size(), a.mOpponents.size());
    for (std::size_t i = 0; i < a.mOpponents.size(); ++i) ASSERT_EQ(b.mOpponents[i], a.mOpponents[i]) << "frame " << i;
}

} // namespace

namespace {

// One run of the player's dressing: what was there at the first frame, then
// the player frame by frame while loaded (state, place, level shown, the
// figure's bone root) and the scene's groups in order at the first loaded
// frame.
struct TDressRun {
    bool mDressAtFirstFrame = false;
    bool mPendingAtFirstFrame = false;
    bool mFigureAtFirstFrame = true;
    bool mGroupAtFirstFrame = false;
    bool mServiceAtFirstFrame = false;
    std::string mGroups;
    std::vector<std::string> mPlayer;
};

void OnDressFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    auto& run = *static_cast<TDressRun*>(user);
    qor::CGameModuleManager* modules = app->GetModuleManager();
    const int id = modules ? modules->GetGameModuleIDFromName(HStr("Game")) : -1;
    auto* game = modules ? static_cast<qor::CBrevinarGame*>(modules->GetGameModule(id)) : nullptr;
    if (!game || !qor::TPlayTestAccess::Player(*game)) return;
    qor::CPlayer& player = *qor::TPlayTestAccess::Player(*game);
    const qor::CSkaterFigures* figures = qor::TPlayTestAccess::Figures(*game);
    const qor::CSkaterFigure* figure = figures ? figures->Find(&player) : nullptr;
    if (frame == 1) {
        run.mPendingAtFirstFrame = game->Snapshot().mPlayerDressPending;
        run.mFigureAtFirstFrame = figure != nullptr;
        run.mGroupAtFirstFrame = qor::TPlayTestAccess::Scene(*game).FindGroup(HStr(qor::CSkaterFigures::kGroup)).IsOk();
        run.mServiceAtFirstFrame = app->GetService<qor::CStateMachineSrv>() != nullptr;
        // As the player was dressed at start-up, before any frame's update.
        if (run.mDressAtFirstFrame) game->DressPlayer();
    }
    if (frame == 2)
        if (auto* states = app->GetService<qor::CGameStates>()) (void)states->RaiseAction(HStr("PLAY"));
    if (!game->Snapshot().mLoaded) return;
    qor::gfxScene scene = qor::TPlayTestAccess::Scene(*game);
    if (run.mGroups.empty())
        for (unsigned g = 0; g < scene.GetGroupCount(); ++g) {
            // Names keep the letter case they were first made with, which
            // depends on what ran before in the process.
            std::string name = scene.GetGroup(g).GetName().c_str();
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            run.mGroups += name + " ";
        }
    std::string line = std::to_string(player.mState) + "@" + std::to_string(player.mPos.x) + "," +
                       std::to_string(player.mPos.y) + (player.mVisible ? " shown" : " hidden");
    if (const qor::ISkaterBody* body = player.GetBody()) {
        const qor::GVec3<float> p = body->GetFramePos();
        line += " body " + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.z);
    }
    line += figure ? " figure" : " no figure";
    line += player.IsAnimationLoaded() ? " animated" : " still";
    run.mPlayer.push_back(line);
}

class PlayerDressing : public headlesstest::CHeadlessGameTest {
protected:
    TDressRun Run(bool dressAtFirstFrame)
    {
        TDressRun run;
        run.mDressAtFirstFrame = dressAtFirstFrame;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnDressFrame, &run);
        EXPECT_EQ(
            headlesstest::RunHeadless(shell, 120, 64, 48, {"--seed", "66", "--wave", "defenders.wave"}, 50, {}, true),
            0); // one game update per frame, none drawn
        return run;
    }
};

// The title never shows the player: he is dressed at the first load, not at
// start-up, and plays from then on exactly as a player dressed before the
// first frame (the skaters' group keeps its place among the scene's groups).
TEST_F(PlayerDressing, ThePlayerDressedAtTheFirstLoadPlaysAsOneDressedAtStartUp)
{
    const TDressRun lazy = Run(false);
    EXPECT_TRUE(lazy.mPendingAtFirstFrame);
    EXPECT_FALSE(lazy.mFigureAtFirstFrame);
    EXPECT_TRUE(lazy.mGroupAtFirstFrame);
    EXPECT_TRUE(lazy.mServiceAtFirstFrame) << "the state-machine service and its inspector actions stand from start-up";
    const TDressRun eager = Run(true);
    EXPECT_FALSE(eager.mFigureAtFirstFrame);
    ASSERT_GT(lazy.mPlayer.size(), 20u) << "play was reached";
    EXPECT_NE(lazy.mPlayer.back().find(" figure animated"), std::string::npos) << lazy.mPlayer.back();
    EXPECT_EQ(lazy.mGroups, eager.mGroups);
    EXPECT_EQ(lazy.mGroups.rfind("characters rink ", 0), 0u)
        << "the skaters' group ahead of the rink's: " << lazy.mGroups;
    ASSERT_EQ(lazy.mPlayer.size(), eager.mPlayer.size());
    for (std::size_t i = 0; i < lazy.mPlayer.size(); ++i) ASSERT_EQ(lazy.mPlayer[i], eager.mPlayer[i]) << "frame " << i;
}

} // namespace

} // namespace game_e2e_test
