// The whole front end and a challenge end to end through the program,
// headless at 240 x 160 with a fixed step and seed and one input script:
// the title, the main menu, the game modes, the challenge's difficulties,
// the challenges (the first chosen), the team set-up, the preview, the
// loading screen that "loading_id" picks, the short challenge of the game's
// data won wave by wave, its results and their pop-ups, and the challenges
// again with the second one open; a second run on the same save folder
// finds it open. Pause and resume, the quick restart and a lost game that
// leads back to the main menu have scripts of their own. The states, the
// triggers and the actions the game-state machine logs, and the pictures at
// the checkpoints, are the same bytes in two runs. And the save file: a
// first launch writes it; a damaged one is refused, kept beside it, and the
// defaults stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "Startup/InputScript.h"
#include "game/GameTriggers.h"
#include "game/ZFGameModes.h"
#include "gui/SliderChooser.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "headless_fixture.h"
#include "play_test_access.h"
#include "sal/app/PngWriter.h"
#include "sal/app/sdl/SdlShell.h"
#include "sal/display/IDisplay.h"
#include "vyn/app/IApplication.h"

namespace flow_e2e_test {
namespace {

using qor::sal::app::sdl::CSdlShell;
using HStr = qor::CGameApp::HStrNS;

constexpr unsigned kW = 240, kH = 160;

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What one run saw: the flow as the game-state machine logs it (each line
// with the frame it happened after), the pictures of the checkpoints, and
// probes by frame.
struct TRun {
    qorhockey::CInputScriptPlayer* mPlayer = nullptr;
    std::uint32_t mFrame = 0;
    std::vector<std::string> mFlow;
    std::map<std::uint32_t, std::string> mPictures; // frame -> PNG path to write
    std::function<void(qor::CGameApp&, std::uint32_t)> mProbe;
    void Hear(const char* label, const char* text)
    {
        const std::string what(label);
        // The flow: states entered, triggers called and actions taken;
        // "ignored" lines are the machine's chatter.
        const char* tag = what == "Entering state"     ? "state"
                          : what == "Executed trigger" ? "trigger"
                          : what == "Raised action"    ? "action"
                                                       : nullptr;
        if (!tag) return;
        std::string t = text;
        while (!t.empty() && t.front() == ' ') t.erase(t.begin());
        // Clock rows are logged by their second; a state's clock is only
        // ever a number.
        mFlow.push_back(std::to_string(mFrame) + " " + tag + " " + t);
    }
};

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    run.mFrame = frame;
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (app && run.mProbe) run.mProbe(*app, frame);
    const auto picture = run.mPictures.find(frame);
    if (picture != run.mPictures.end() && qor::sal::IDisplay::GetMainDisplay()) {
        std::vector<unsigned char> raw(std::size_t(kW) * kH * 4u);
        if (shell.ReadFrame(raw.data(), kW, kH))
            EXPECT_TRUE(qor::sal::app::WritePng(picture->second.c_str(), raw.data(), kW, kH, true));
    }
    run.mPlayer->Feed(frame, shell);
}

// Only the checkpoints' frames are drawn: nothing else of a run is looked at.
bool DrawsFrame(void* user, std::uint32_t frame)
{
    const auto& run = *static_cast<const TRun*>(user);
    return run.mPictures.count(frame) != 0;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// The lines of `flow` of one kind ("state", "trigger" or "action"), without
// their frames.
std::vector<std::string> Only(const std::vector<std::string>& flow, const std::string& kind)
{
    std::vector<std::string> out;
    for (const std::string& l : flow) {
        const std::size_t at = l.find(' ');
        if (l.compare(at + 1, kind.size() + 1, kind + " ") == 0) out.push_back(l.substr(at + kind.size() + 2));
    }
    return out;
}

class Flow : public headlesstest::CHeadlessGameTest {
protected:
    TRun Run(const std::string& script, std::uint32_t frames, std::vector<std::string> args, TRun run = {})
    {
        std::vector<qorhockey::TScriptEvent> events;
        std::string error;
        EXPECT_TRUE(qorhockey::ReadInputScript(script.data(), script.size(), events, error)) << error;
        qorhockey::CInputScriptPlayer player(events);
        run.mPlayer = &player;
        qor::CGameStates::SetLogSink(qor::CGameStates::TLogSink(&run, &TRun::Hear));
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &run);
        shell.SetDrawQuery(&DrawsFrame, &run);
        args.insert(args.end(), {"--seed", "7"});
        EXPECT_EQ(headlesstest::RunHeadless(shell, frames, kW, kH, args, 50, {}, true), 0);
        qor::CGameStates::SetLogSink(qor::CGameStates::TLogSink());
        run.mPlayer = nullptr;
        // QOR_FLOW_TRACE=1 prints the flow with its frames: what a change to
        // a script (or to the screens it walks) needs to find its frames.
        if (std::getenv("QOR_FLOW_TRACE")) std::fprintf(stderr, "%s", Join(run.mFlow).c_str());
        return run;
    }
    void ResetSave() { (void)std::system(("rm -rf '" + mSave + "'*").c_str()); }
};

const std::string kScripts = QOR_FLOW_SCRIPTS;

// The loading screen "LoadingWait" enters for "loading_id" in the challenge
// mode.
std::string LoadingScreenFor(int id)
{
    static const char* const kScreens[] = {"scoringloading",    "checkalleyloading", "loadingstage",
                                           "checkalleyloading", "movementloading",   "sprintloading",
                                           "shootingloading",   "shootingloading",   "dekeloading",
                                           "spinloading",       "hardstoploading",   "hardstoploading"};
    return id >= 0 && id < 12 ? kScreens[id] : "showboatmenuloading";
}

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The flow's lines in lower case: the machine logs each name as the game
// first spelt it, which another test of the same process may have done.
std::vector<std::string> Lowered(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(Lower(l));
    return out;
}

// What the challenge run reads as it goes: each loading screen entered with
// the "loading_id" it was chosen by, and the challenge menu's chooser.
struct TChallengeSeen {
    std::vector<std::pair<std::string, int>> mLoadings;
    std::string mLastState;
    std::uint32_t mReached = 99; // the challenge mode's last challenge reached at rookie
    int mSecondLocked = -1;      // the chooser's second option, at the end
    float mSessions = 0.0f;
};

std::function<void(qor::CGameApp&, std::uint32_t)> WatchChallenge(TChallengeSeen& seen)
{
    return [&seen](qor::CGameApp& app, std::uint32_t) {
        auto* states = app.GetService<qor::CGameStates>();
        auto* settings = app.GetService<qor::CSettings>();
        if (!states || !settings) return;
        const std::string state = Lower(states->GetCurrentStateName().c_str());
        if (state != seen.mLastState && state.find("loading") != std::string::npos)
            seen.mLoadings.emplace_back(state, settings->GetInt(HStr("loading_id")));
        seen.mLastState = state;
        if (auto* modes = app.GetService<qor::CZFGameModes>())
            seen.mReached = modes->GetChallengeLastChallengeReached(0);
        auto* gui = app.GetGuiSystem();
        auto* chooser = gui ? dynamic_cast<qor::gui::CSliderChooser*>(gui->FindControl(HStr("WaveChooser"))) : nullptr;
        if (chooser && chooser->GetOption(1)) seen.mSecondLocked = chooser->GetOption(1)->mLocked ? 1 : 0;
        seen.mSessions = settings->GetTReal(HStr("play_sessions"));
    };
}

constexpr std::uint32_t kChallengeFrames = 1640;
// Checkpoints: the challenges (a challenge chosen), the set-up, the
// preview, the first wave's loading screen, play, the wave statistics, the
// results and the challenges at the end.
constexpr std::uint32_t kCheckpoints[] = {70, 150, 195, 205, 360, 450, 1460, 1640};

TEST_F(Flow, FromTheTitleThroughAWonChallengeToTheNextOneOpen)
{
    const std::string script = ReadText(kScripts + "challenge.txt");
    ASSERT_FALSE(script.empty());
    const std::string pictures = headlesstest::MakeTempFolder();
    ASSERT_FALSE(pictures.empty());
    const auto picture = [&](const char* tag, std::uint32_t f) { return pictures + tag + std::to_string(f) + ".png"; };
    const auto play = [&](const char* tag, TChallengeSeen& seen) {
        TRun run;
        for (std::uint32_t f : kCheckpoints) run.mPictures[f] = picture(tag, f);
        run.mProbe = WatchChallenge(seen);
        return Run(script, kChallengeFrames, {"--state", "TitleMenu"}, run);
    };
    TChallengeSeen seen;
    const TRun first = play("a", seen);
    const std::vector<std::string> states = Only(Lowered(first.mFlow), "state");
    const std::vector<std::string> triggers = Only(Lowered(first.mFlow), "trigger");
    // The front end, the set-up and the preview, through their triggers.
    const std::vector<std::string> frontEnd = {"titlemenu",           "mainmenu",      "gamemodes",
                                               "challengedifficulty", "challengemenu", "gamesetupload",
                                               "gamesetup",           "nextgamesetup", "gamepreview"};
    ASSERT_GE(states.size(), 12u) << Join(first.mFlow);
    EXPECT_TRUE(std::search(states.begin(), states.end(), frontEnd.begin(), frontEnd.end()) != states.end())
        << Join(states);
    for (const char* t :
         {"playmenumusic", "setrookiedifficulty", "proceedtochallenge", "startchallenge", "loadingwait",
          "startgamemodule", "skipreplay", "wavecomplete", "nextwave", "stopgamemodule", "choosegamemenu"})
        EXPECT_NE(std::find(triggers.begin(), triggers.end(), t), triggers.end()) << t;
    // Five waves won: five loading screens, each the one its "loading_id"
    // picks, five wave statistics, then the results with their pop-ups and
    // the challenges again.
    ASSERT_EQ(seen.mLoadings.size(), 5u);
    for (const auto& [screen, id] : seen.mLoadings) EXPECT_EQ(screen, LoadingScreenFor(id)) << id;
    EXPECT_EQ(std::count(triggers.begin(), triggers.end(), "wavecomplete"), 5);
    EXPECT_EQ(std::count(states.begin(), states.end(), "showwaveresults"), 5);
    EXPECT_EQ(std::count(states.begin(), states.end(), "defeat"), 0) << "no wave lost";
    const auto results = std::find(states.begin(), states.end(), "challengestats");
    ASSERT_NE(results, states.end());
    EXPECT_NE(std::find(results, states.end(), "finishchallengestatspopup"), states.end());
    EXPECT_EQ(states.back(), "challengemenu");
    EXPECT_EQ(seen.mReached, 1u) << "the second challenge is open";
    EXPECT_EQ(seen.mSecondLocked, 0) << "and the chooser shows it open";
    EXPECT_EQ(seen.mSessions, 1.0f);
    EXPECT_TRUE(std::ifstream(mSave + "settings.dat").good()) << "a first launch writes the save";

    // The same bytes again, from a fresh save folder: the flow and every
    // checkpoint's picture.
    ResetSave();
    TChallengeSeen again;
    const TRun second = play("b", again);
    EXPECT_EQ(Join(Lowered(second.mFlow)), Join(Lowered(first.mFlow)));
    for (std::uint32_t f : kCheckpoints) {
        const std::string a = ReadText(picture("a", f));
        if (a.empty()) GTEST_SKIP() << "the engine made no display: no picture to read";
        EXPECT_TRUE(a == ReadText(picture("b", f))) << "checkpoint " << f;
    }
    (void)std::system(("rm -rf '" + pictures + "'").c_str());

    // The next launch on that save folder shows the second challenge open
    // from the start.
    TChallengeSeen later;
    TRun menu;
    menu.mProbe = WatchChallenge(later);
    const std::string toMenu = script.substr(0, script.find("75 touch began"));
    (void)Run(toMenu, 70, {"--state", "TitleMenu"}, menu);
    EXPECT_EQ(later.mLastState, "challengemenu");
    EXPECT_EQ(later.mSecondLocked, 0);
    EXPECT_EQ(later.mSessions, 2.0f);
}

// Pause and resume, the quick restart, and a lost game: escape pauses the
// first wave (play and its music stop), RESUME goes on, escape and RESTART
// start the wave over; then the wave is lost with its last life (the test
// leaves it one life and three seconds), and the game goes back to the
// main menu, the game module stopped.
TEST_F(Flow, PauseResumeQuickRestartAndALostGameBackToTheMainMenu)
{
    const std::string script = ReadText(kScripts + "pause.txt");
    ASSERT_FALSE(script.empty());
    std::map<std::uint32_t, bool> paused;
    TRun run;
    run.mProbe = [&paused](qor::CGameApp& app, std::uint32_t frame) {
        qor::CBrevinarGame* game = headlesstest::Game(app);
        if (!game || !game->Snapshot().mLoaded) return;
        paused[frame] = game->Snapshot().mPaused;
        // After the restart: one life left and three seconds of it.
        if (frame == 300) {
            qor::TPlayTestAccess::SetLives(*game, 1);
            qor::TPlayTestAccess::SetWaveTime(*game, 3000);
        }
    };
    const TRun played = Run(script, 560, {"--state", "TitleMenu"}, run);
    const std::vector<std::string> flow = Lowered(played.mFlow);
    const auto at = [&flow](const std::string& line) {
        const auto it = std::find_if(flow.begin(), flow.end(), [&](const std::string& l) {
            return l.compare(l.find(' ') + 1, std::string::npos, line) == 0;
        });
        return it == flow.end() ? -1 : std::atoi(it->c_str());
    };
    // Play entered, then the pause menu's answers in order, each through its
    // trigger.
    const std::vector<std::string> expected = {
        "state game",         "action pause",   "state gamepaused",     "trigger pausegame", "action resume",
        "trigger resumegame", "action resumed", "state game",           "action pause",      "state gamepaused",
        "trigger pausegame",  "action restart", "trigger quickrestart", "action restarted",  "trigger resumegame",
        "action resumed",     "state game"};
    std::vector<std::string> seen;
    for (const std::string& l : flow) {
        const std::string what = l.substr(l.find(' ') + 1);
        if (std::find(expected.begin(), expected.end(), what) != expected.end() && at("trigger startgamemodule") >= 0 &&
            std::atoi(l.c_str()) >= at("trigger startgamemodule") && std::atoi(l.c_str()) < 300)
            seen.push_back(what);
    }
    EXPECT_EQ(Join(seen), Join(expected));
    const int pausedAt = at("trigger pausegame");
    const int resumedAt = at("trigger resumegame");
    ASSERT_GT(pausedAt, 0);
    ASSERT_GT(resumedAt, pausedAt);
    EXPECT_TRUE(paused.at(static_cast<std::uint32_t>(pausedAt) + 5)) << "play stops behind the menu";
    EXPECT_FALSE(paused.at(static_cast<std::uint32_t>(resumedAt) + 5)) << "and goes on";
    // The lost game: the failed wave recorded, back to the main menu.
    const int lost = at("trigger wavefailed");
    ASSERT_GT(lost, 300) << Join(flow);
    EXPECT_GT(at("state defeat"), 300);
    EXPECT_EQ(at("action mainmenu"), lost);
    EXPECT_EQ(at("trigger stopgamemodule"), lost);
    EXPECT_EQ(flow.back().substr(flow.back().find(' ') + 1), "state mainmenu");
}

// The save file: a first launch writes "settings.dat"; a damaged one is
// refused and kept beside it as "settings.dat.damaged", and the defaults
// stay.
TEST_F(Flow, AFirstLaunchWritesTheSaveAndADamagedOneIsKeptAsideWithTheDefaults)
{
    std::string name;
    const char* rename = nullptr;
    TRun run;
    run.mProbe = [&name, &rename](qor::CGameApp& app, std::uint32_t frame) {
        auto* settings = app.GetService<qor::CSettings>();
        if (!settings) return;
        if (frame == 1) name = settings->GetString(HStr("player_name"));
        if (frame == 1 && rename) settings->SetString(HStr("player_name"), rename);
    };
    // The first launch: the defaults; the player's name changed is saved.
    rename = "ZED";
    (void)Run("", 3, {"--state", "MainMenu"}, run);
    EXPECT_EQ(name, "PLAYER");
    const std::string written = ReadText(mSave + "settings.dat");
    EXPECT_FALSE(written.empty()) << "a first launch writes the save";
    struct stat info {};
    ASSERT_EQ(::stat((mSave + "settings.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777u, 0600u) << "readable by its owner only";
    rename = nullptr;
    (void)Run("", 3, {"--state", "MainMenu"}, run);
    EXPECT_EQ(name, "ZED") << "the next launch reads it";

    const std::string damaged = written.substr(0, written.size() / 2) + "not a game-data document";
    std::ofstream(mSave + "settings.dat", std::ios::binary) << damaged;
    name.clear();
    (void)Run("", 3, {"--state", "MainMenu"}, run);
    EXPECT_EQ(ReadText(mSave + "settings.dat.damaged"), damaged) << "kept as it was";
    EXPECT_EQ(name, "PLAYER") << "the defaults stay";
}

// The shipped "game.states" holds every screen the triggers enter, names
// no state as a trigger, every row leads to a state or a trigger, and rows
// reach every trigger a screen of the game has a way to.
TEST_F(Flow, TheShippedStatesHoldEveryScreenTheTriggersEnter)
{
    std::vector<std::string> problems;
    std::uint32_t entries = 0;
    TRun run;
    run.mProbe = [&](qor::CGameApp& app, std::uint32_t frame) {
        auto* states = app.GetService<qor::CGameStates>();
        if (frame != 1 || !states) return;
        entries = states->GetStateCount();
        const auto isState = [&](const HStr& name) {
            for (std::uint32_t i = 0; i < states->GetStateCount(); ++i)
                if (states->GetStateAt(i).mName == name && !states->GetStateAt(i).IsTrigger()) return true;
            return false;
        };
        const auto isTrigger = [&](const HStr& name) {
            for (std::uint32_t i = 0; i < states->GetStateCount(); ++i)
                if (states->GetStateAt(i).mName == name && states->GetStateAt(i).IsTrigger()) return true;
            return false;
        };
        for (const char* screen : {"ScoringLoading",
                                   "CheckAlleyLoading",
                                   "EnduranceLoading",
                                   "LoadingStage",
                                   "MovementLoading",
                                   "GameMovementLoading",
                                   "SprintLoading",
                                   "ShootingLoading",
                                   "GameShootingLoading",
                                   "DekeLoading",
                                   "SpinLoading",
                                   "HardStopLoading",
                                   "ShowboatMenuLoading",
                                   "ChallengeStatsSkates",
                                   "TimeattackStatsSkates",
                                   "EnduranceStatsSkates",
                                   "ChallengeStatsRankings",
                                   "TimeattackStatsRankings",
                                   "EnduranceStatsRankings",
                                   "FinishChallengeRankings_GCenter",
                                   "FinishEnduranceRankings_GCenter",
                                   "ChallengeMenu",
                                   "EnduranceMenu",
                                   "TimeAttackMenu",
                                   "WaveTestMenu",
                                   "GameSetup",
                                   "AchievementsPopup",
                                   "FinishChallengeStatsPopUp",
                                   "FinishChallengeStatsPopUpFailed",
                                   "FinishEnduranceStatsFailed",
                                   "GameModes",
                                   "ChallengeDifficulty",
                                   "TimeAttackDifficulty",
                                   "EnduranceDifficulty",
                                   "CreateAccount_Wyndell",
                                   "start"})
            if (!isState(HStr(screen))) problems.push_back(std::string("no state ") + screen);
        for (std::uint32_t i = 0; i < states->GetStateCount(); ++i) {
            const qor::CGameStates::TState& entry = states->GetStateAt(i);
            if (entry.IsTrigger()) continue;
            if (isTrigger(entry.mName))
                problems.push_back(std::string("a state named as a trigger: ") + entry.mName.c_str());
            for (const qor::CGameStates::TAction& row : entry.mActions)
                if (!isState(row.mTarget) && !isTrigger(row.mTarget))
                    problems.push_back(std::string(entry.mName.c_str()) + " leads to nothing: " + row.mTarget.c_str());
        }
        // Every trigger is reached by a row, but those no screen of the game
        // has a way to: the team arrows of a set-up screen that chooses the
        // team on its chooser, the continue of a time attack (no time attack
        // is continued), the closing of a system pause (play's system pause
        // opens the pause menu), and those play and the rating reach by
        // other ways.
        std::set<std::string> reached, expectedUnreached = {"upbuttonpressed",
                                                            "downbuttonpressed",
                                                            "continuetimeattack",
                                                            "systempausetrigger",
                                                            "systempausetriggercreateaccount",
                                                            "storewaveplaytime",
                                                            "loadnextwave",
                                                            "startappledemochallenge",
                                                            "checkrateappconditions"};
        for (std::uint32_t i = 0; i < states->GetStateCount(); ++i)
            for (const qor::CGameStates::TAction& row : states->GetStateAt(i).mActions)
                reached.insert(Lower(row.mTarget.c_str()));
        std::set<std::string> unreachedTriggers;
        std::size_t count = 0;
        const qor::triggers::TGameTrigger* table = qor::triggers::GameTriggerTable(count);
        for (std::size_t i = 0; i < count; ++i)
            if (!reached.count(Lower(table[i].mName))) unreachedTriggers.insert(Lower(table[i].mName));
        if (unreachedTriggers != expectedUnreached) {
            std::string names;
            for (const std::string& n : unreachedTriggers) names += n + " ";
            problems.push_back("triggers no row reaches: " + names);
        }
    };
    (void)Run("", 2, {"--state", "MainMenu"}, run);
    EXPECT_GT(entries, 49u + 90u) << "the 49 triggers and the screens";
    EXPECT_EQ(Join(problems), "");
}

// The triggers the screens reach through a row of their own, each run on
// the running game from its screen: an achievement's icon opens its detail,
// the pause menu leaves for the mode's challenges with the game module
// stopped (no run started: the wave test's), and the failed endurance run's friends' rankings ask first
// whether it scored (a fresh game's did not: the mode's rankings instead).
TEST_F(Flow, TheScreensReachTheirTriggersThroughTheirRows)
{
    const struct {
        const char* mState;
        const char* mAction;
        std::vector<std::string> mFlow; // after the action, lower case
    } cases[] = {
        {"AchievementsMenu", "Action3", {"trigger achievementstrigger", "state achievementspopup"}},
        {"AchievementsMenu", "Action41", {"trigger achievementstrigger", "state achievementspopup"}},
        {"GamePaused",
         "CHALLENGES",
         {"trigger stopgamemoduleforchallengemenu", "action gamestoppedforchallengemenu", "trigger choosegamemenu",
          "state wavetestmenu"}},
        {"FinishEnduranceStatsFailed",
         "FRIENDS",
         {"trigger isscorezero", "action scorezero", "trigger rankingstatstrigger", "state challengestatsrankings"}},
    };
    // Case k runs at frame 2k + 2: its screen entered, its action raised.
    std::vector<int> gameEnabled(std::size(cases), -1);
    TRun run;
    run.mProbe = [&](qor::CGameApp& app, std::uint32_t frame) {
        auto* states = app.GetService<qor::CGameStates>();
        const std::size_t k = frame / 2 - 1;
        if (!states || frame % 2 != 0 || frame < 2 || k >= std::size(cases)) return;
        (void)states->SetState(HStr(cases[k].mState));
        (void)states->RaiseAction(HStr(cases[k].mAction));
        qor::CGameModuleManager* modules = app.GetModuleManager();
        const int game = modules ? modules->GetGameModuleIDFromName(HStr("Game")) : -1;
        if (game >= 0) gameEnabled[k] = modules->GetModuleState(game) == qor::CGameModuleManager::eEnabled;
    };
    const TRun played = Run("", 2 * std::size(cases) + 2, {"--state", "MainMenu"}, run);
    // What followed each action within its frame.
    std::vector<std::vector<std::string>> seen(std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const std::string frame = std::to_string(2 * k + 2) + " ";
        bool after = false;
        for (const std::string& l : Lowered(played.mFlow)) {
            if (l.rfind(frame, 0) != 0) continue;
            const std::string what = l.substr(frame.size());
            if (after) seen[k].push_back(what);
            after = after || what == "action " + Lower(cases[k].mAction);
        }
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Join(seen[i]), Join(cases[i].mFlow)) << cases[i].mState << " " << cases[i].mAction;
        EXPECT_EQ(gameEnabled[i], 0) << cases[i].mState << ": play is not running";
    }
}

} // namespace
} // namespace flow_e2e_test
