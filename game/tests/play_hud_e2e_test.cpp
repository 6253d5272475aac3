// The drawn HUD in a wave played by the whole program, headless: loading
// gives the game module the HUD of the package behind play's face, and the
// play states' messages reach its labels: the wave's title, the score, the
// time-out; leaving the wave drops it.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "game/BrevinarGame.h"
#include "game/BrevinarHUD.h"
#include "game/PlayHUD.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "vyn/app/IApplication.h"
#include "play_test_access.h"

namespace play_hud_e2e_test {

namespace {

using qor::sal::app::sdl::CSdlShell;
using HStr = qor::CGameApp::HStrNS;

struct THUDRun {
    bool mLivesSet = false;
    bool mHadHUD = false;
    bool mLeftWithoutHUD = false;
    std::set<std::string> mCentred; // texts of the centred label while shown
    std::set<std::string> mScores;
    std::uint32_t mFinalState = 0;
    // What the frame's drawing put on the same HUD: the clock's texts and
    // the top bar shown while skating.
    std::set<std::string> mTimerTexts;
    bool mTopBarWhileSkating = false;
    bool mFaceLeftWithHUD = false;
    std::uint32_t mFramesAfterPlay = 0; // frames since the wave was left in its final state
};

// The run ends this many frames after the wave was left in its final state
// (13): what the test reads has settled by then, and the frames up to the
// run's limit would only draw the screens after play.
constexpr std::uint32_t kFramesAfterPlay = 30;

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    if (!app) return;
    auto& run = *static_cast<THUDRun*>(user);
    auto* states = app->GetService<qor::CGameStates>();
    if (frame == 2 && states) (void)states->RaiseAction(HStr("PLAY"));
    qor::CGameModuleManager* modules = app->GetModuleManager();
    const int id = modules ? modules->GetGameModuleIDFromName(HStr("Game")) : -1;
    auto* game = modules ? static_cast<qor::CBrevinarGame*>(modules->GetGameModule(id)) : nullptr;
    if (!game) return;
    // One life: the wave test's own count is set once the wave is loaded.
    if (!run.mLivesSet && game->Snapshot().mLoaded) {
        game->SetLives(1);
        run.mLivesSet = true;
    }
    qor::CBrevinarHUD* hud = qor::TPlayTestAccess::HUD(*game) ? qor::TPlayTestAccess::HUD(*game)->GetHUD() : nullptr;
    if (hud) {
        run.mHadHUD = true;
        const auto& centred = hud->mLabels[qor::CBrevinarHUD::HUD_LABEL_CENTERED];
        if (centred.mAlpha == 1.0f) run.mCentred.insert(centred.mText.c_str());
        const auto& score = hud->mLabels[qor::CBrevinarHUD::HUD_LABEL_SCORE];
        if (score.mAlpha == 1.0f) run.mScores.insert(score.mText.c_str());
        if (const char* timer = hud->mTimerText.c_str(); timer && *timer) run.mTimerTexts.insert(timer);
        run.mTopBarWhileSkating =
            run.mTopBarWhileSkating || (game->GetState() == qor::EPlayState::Skating && hud->mTopBarShown);
    }
    if (run.mHadHUD && !game->Snapshot().mLoaded) {
        run.mLeftWithoutHUD = qor::TPlayTestAccess::HUD(*game) == nullptr;
        run.mFaceLeftWithHUD = qor::TPlayTestAccess::RenderHUD(*game) == nullptr;
        run.mFinalState = qor::PlayStateNumber(game->GetState());
        if (run.mFinalState == 13 && ++run.mFramesAfterPlay == kFramesAfterPlay) shell.Quit();
    }
}

using PlayHUDEndToEnd = headlesstest::CHeadlessGameTest;

TEST_F(PlayHUDEndToEnd, AShortWavesMessagesReachTheDrawnHUD)
{
    THUDRun run;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnFrame, &run);
    EXPECT_EQ(headlesstest::RunHeadless(shell, 900, 96, 64, {"--seed", "66", "--wave", "short.wave"}, 50), 0);
    if (!run.mHadHUD) GTEST_SKIP() << "the engine made no GUI: no HUD is drawn";
    // Labels are stored as play spelled them; the drawn text is upper case.
    auto has = [](const std::set<std::string>& texts, const char* text) {
        for (const std::string& t : texts)
            if (HStr(t.c_str()) == HStr(text)) return true;
        return false;
    };
    EXPECT_TRUE(has(run.mCentred, "WAVE 1")) << "the announcement's title";
    EXPECT_TRUE(has(run.mCentred, "TIME EXPIRED")) << "the failure's message";
    EXPECT_TRUE(has(run.mScores, "0")) << "skating shows the empty score";
    EXPECT_TRUE(run.mLeftWithoutHUD) << "leaving the wave drops the HUD";
    EXPECT_TRUE(run.mFaceLeftWithHUD) << "and the frame's face of it";
    // The frame's drawing drives the HUD play drives: the wave clock's
    // text and the top bar while skating.
    EXPECT_TRUE(run.mTopBarWhileSkating);
    bool clock = false;
    for (const std::string& t : run.mTimerTexts)
        clock = clock || (t.size() == 5 && t[2] == ':' && std::isdigit(static_cast<unsigned char>(t[0])));
    EXPECT_TRUE(clock) << run.mTimerTexts.size() << " timer texts";
    EXPECT_EQ(run.mFinalState, 13u);
}

} // namespace

} // namespace play_hud_e2e_test
