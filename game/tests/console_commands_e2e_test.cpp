// The engine's console commands on the whole game running headless, sent as
// a remote tool sends them ("RemoteCommand" documents) to the command
// service on a manager that records the answers: the game's own states and
// settings change, a state is named by a string as by an id (a remote
// tool sends text), and "Quit" stops the frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbg_fixture.h"
#include "gut/app/GameApp.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "gut/dbg/DbgCommands.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "vyn/app/IApplication.h"

namespace console_commands_e2e_test {

namespace {

using qor::sal::app::sdl::CSdlShell;
using qortest::CRecordingMgr;
using qortest::HStrNS;
using qortest::TSentMsg;

struct TStep {
    std::string mRequest;
    std::vector<std::string> mLines; // "kind text" (1 normal, 2 title, 3 error)
    std::string mState;              // the game states' current state after it
};

struct TRun {
    CRecordingMgr mMgr;
    int mClient = 0;
    bool mUp = false;
    std::vector<TStep> mSteps;
    float mVolume = -1.0f;
    bool mExitRequested = false;
    std::string mStateAtEnd;
};

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto& run = *static_cast<TRun*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    auto* states = app->GetService<qor::CGameStates>();
    if (frame == 2) {
        // The services again on the recording manager; the console commands
        // join its command service as they join the one of the start-up.
        qor::vyn::dbg::CDebugServices& services = app->GetDebugServices();
        services.SetMgrFactory([](void* mgr) -> qor::vyn::dbg::CDebugMgr* { return static_cast<CRecordingMgr*>(mgr); },
                               &run.mMgr);
        run.mUp = services.Init(app) == 1;
        run.mMgr.Connect(&run.mClient);
        run.mUp = run.mUp && run.mMgr.SuscribeClient(HStrNS("Command"), &run.mClient);
        auto* commands = app->GetService<qor::qortest::CDbgCommands>();
        run.mUp = run.mUp && commands;
        for (const char* name : qor::qortest::CDbgCommands::kCommands)
            run.mUp = run.mUp && qor::vynDebugCommand_Add(HStrNS(name), commands) == commands;
    }
    if (frame == 3 && run.mUp && states) {
        const char* requests[] = {
            "{ .Command SetState .Params [ TitleMenu ] }",
            "{ .Command raiseaction .Params [ OK ] }",
            "{ .Command SetState .Params [ \"TitleMenu\" ] }",
            "{ .Command SetSettings .Params { .data { .selected_volume 0.25 } } }",
            "{ .Command Quit }",
        };
        for (const char* request : requests) {
            run.mMgr.mSent.clear();
            TStep step;
            step.mRequest = request;
            EXPECT_TRUE(run.mMgr.Deliver("RemoteCommand", &run.mClient, request)) << request;
            for (const TSentMsg& msg : run.mMgr.Sent("CommandOutput"))
                for (const auto& line : msg.mLines)
                    step.mLines.push_back(std::to_string(line.first) + " " + line.second);
            step.mState = states->GetCurrentStateName().c_str();
            run.mSteps.push_back(step);
        }
        if (auto* settings = app->GetService<qor::CSettings>())
            run.mVolume = settings->GetTReal(HStrNS("selected_volume"));
        run.mExitRequested = app->IsExitRequested();
    }
    if (states) run.mStateAtEnd = states->GetCurrentStateName().c_str();
}

class ConsoleCommandsE2E : public headlesstest::CHeadlessGameTest {};

TEST_F(ConsoleCommandsE2E, RemoteCommandsDriveTheGamesStatesAndSettingsAndQuit)
{
    TRun run;
    {
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnFrame, &run);
        ASSERT_EQ(headlesstest::RunHeadless(shell, 6, 160, 120, {}, 16), 0);
    }
    ASSERT_TRUE(run.mUp);
    ASSERT_EQ(run.mSteps.size(), 5u);
    const TStep expected[] = {
        {"", {}, "TitleMenu"}, {"", {}, "MainMenu"}, {"", {}, "TitleMenu"}, {"", {"1 Settings merged!"}, "TitleMenu"},
        {"", {}, "TitleMenu"},
    };
    for (std::size_t i = 0; i < run.mSteps.size(); ++i) {
        EXPECT_EQ(run.mSteps[i].mLines, expected[i].mLines) << run.mSteps[i].mRequest;
        EXPECT_STRCASEEQ(run.mSteps[i].mState.c_str(), expected[i].mState.c_str()) << run.mSteps[i].mRequest;
    }
    EXPECT_FLOAT_EQ(run.mVolume, 0.25f);
    EXPECT_TRUE(run.mExitRequested);
    // The frames stood still after "Quit": no state changed by the clock.
    EXPECT_STRCASEEQ(run.mStateAtEnd.c_str(), "TitleMenu");
}

} // namespace

} // namespace console_commands_e2e_test
