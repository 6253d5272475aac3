// One wave played by the whole program, headless, with a fixed step of one
// game update per frame: the play states the game module passes through
// and the screens of the game-state machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/BrevinarGame.h"
#include "game/PlayOptions.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "vyn/app/IApplication.h"

namespace {

using qor::sal::app::sdl::CSdlShell;
using HStr = qor::CGameApp::HStrNS;

struct TPlayRun {
    int mLives = 1;
    std::vector<std::uint32_t> mPlayStates;   // each change
    std::vector<std::string> mScreens;        // each change, lower case
};

std::string Lower(const char* s)
{
    std::string out = s ? s : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void OnPlayFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    auto& run = *static_cast<TPlayRun*>(user);
    auto* states = app->GetService<qor::CGameStates>();
    if (frame == 2 && states) {
        if (auto* settings = app->GetService<qor::CSettings>()) settings->SetInt(HStr("life_count_start"), run.mLives);
        (void)states->RaiseAction(HStr("PLAY"));
    }
    if (states) {
        const std::string screen = Lower(states->GetCurrentStateName().c_str());
        if (run.mScreens.empty() || run.mScreens.back() != screen) run.mScreens.push_back(screen);
    }
    qor::CGameModuleManager* modules = app->GetModuleManager();
    const int id = modules ? modules->GetGameModuleIDFromName(HStr("Game")) : -1;
    auto* game = modules ? static_cast<qor::CBrevinarGame*>(modules->GetGameModule(id)) : nullptr;
    // After the wave the module is left (not loaded) in its final state.
    if (game && (game->mLoaded || !run.mPlayStates.empty())) {
        const std::uint32_t s = game->GetState();
        if (run.mPlayStates.empty() || run.mPlayStates.back() != s) run.mPlayStates.push_back(s);
    }
}

class GamePlay : public headlesstest::CHeadlessGameTest {
protected:
    TPlayRun Play(const char* wave, int lives, std::uint32_t frames)
    {
        qor::SetPlayOptions(66, wave);
        TPlayRun run;
        run.mLives = lives;
        CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
        shell.SetFrameHook(&OnPlayFrame, &run);
        qor::sal::app::sdl::TShellOptions options;
        options.mHeadless = true;
        options.mFrames = frames;
        options.mWidth = 64;
        options.mHeight = 48;
        options.mStepMs = 50;   // one game update per frame
        char name[] = "qorhockey";
        char* argv[] = {name, nullptr};
        EXPECT_EQ(shell.Run(1, argv, options), 0);
        qor::SetPlayOptions(0, nullptr);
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

// A missing wave file plays an empty wave of 25 seconds: the same states.
TEST_F(GamePlay, AMissingWavePlaysAnEmptyOne)
{
    EXPECT_EQ(Trace(Play("nowhere.wave", 1, 1200)), "0 1 2 7 12 13 | title play game defeat title");
}

} // namespace
