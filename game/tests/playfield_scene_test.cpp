// The rink of play in the running game, headless: the packaged scenery has
// the objects and groups play names and runs every trigger play sends; the
// rink stage of loading brings in the team flags, keeps the scoreboard's
// picture and dresses the rink in the teams' colours from the customiser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/BrevinarGame.h"
#include "game/Playfield.h"
#include "game/ZFCustomizer.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/gfxMaterial.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/api/gfxScnReflector.h"
#include "gfx/api/gfxVisual.h"
#include "gui/game/Settings.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/ProviderServices.h"
#include "gut/scene/CSceneManager.h"
#include "headless_fixture.h"
#include "sal/app/sdl/SdlShell.h"
#include "vyn/app/IApplication.h"
#include "play_test_access.h"

namespace playfield_scene_test {

namespace {

using qor::CSceneManager;
using qor::sal::app::sdl::CSdlShell;
using HStr = CSceneManager::HStr;

constexpr std::uint32_t kOpponentTeam = 5;
constexpr float kSelectedTeam = 2.0f;

struct TSeen {
    bool mHadScenery = false;
    std::vector<std::string> mMissing; // names play uses that the scene lacks
    std::vector<std::string> mFailedTriggers;
    bool mFlagsBeforeInit = true; // "rink_2" loaded before "Init20"
    bool mFlagsAfterInit = false;
    bool mLogoKept = false;
    bool mCentreLogo = false; // the opponent's logo at centre ice
    bool mLogoLayer = false;
    bool mPlayerFlag = false;
    bool mOpponentFlag = false;
    bool mBoardShowsKeptLogo = false; // the scoreboard's logo is the one the rink stage kept
};

const qor::gal::CTextureBase* MapOf(const qor::gfxScnObj& object, const char* parameter)
{
    if (object.GetNumVisuals() < 1) return nullptr;
    const qor::gfxVisual visual = object.GetVisual(0);
    const int m = visual.FindMaterial(HStr("default"));
    if (m < 0) return nullptr;
    const qor::gfxMaterial material = visual.GetMaterial(static_cast<unsigned>(m));
    return material.GetTexture(material.FindTexture(HStr(parameter))).Get();
}

void OnFrame(void* user, std::uint32_t frame, CSdlShell& shell)
{
    if (frame != 2) return;
    auto& seen = *static_cast<TSeen*>(user);
    auto* app = dynamic_cast<qor::CGameApp*>(shell.GetApplication());
    CSceneManager* s = app ? app->GetService<CSceneManager>() : nullptr;
    qor::CGameModuleManager* modules = app ? app->GetModuleManager() : nullptr;
    if (!s || !app->GetEngine() || !modules) return;
    seen.mHadScenery = true;

    const qor::gfxScnGrp rink = s->GetGroupByName(HStr("rink"));
    if (!rink.FindObject(HStr("Scoreboard"), false).IsOk()) seen.mMissing.push_back("Scoreboard");
    if (!rink.FindObject(HStr("plane02"), true).IsOk()) seen.mMissing.push_back("plane02");
    if (!qor::CPlayfield::GetReflector(rink).IsOk()) seen.mMissing.push_back("ice_reflector");
    seen.mFlagsBeforeInit = s->GetGroupByName(HStr("rink_2")).IsOk();

    // The game module and the customiser the start-up registered.
    const int gameId = modules->GetGameModuleIDFromType(qor::CBrevinarGame::GetClassType());
    const int customizerId = modules->GetGameModuleIDFromType(qor::CZFCustomizer::GetClassType());
    auto* game = static_cast<qor::CBrevinarGame*>(modules->GetGameModule(gameId));
    auto* customizer = static_cast<qor::CZFCustomizer*>(modules->GetGameModule(customizerId));
    if (!game || !customizer) {
        seen.mMissing.push_back(game ? "the customiser module" : "the game module");
        return;
    }
    if (qor::CSettings* settings = app->GetService<qor::CSettings>())
        settings->SetTReal(HStr("selected_team"), kSelectedTeam);

    // The rink stage of loading, as the loader runs it.
    game->SetOpponentTeam(kOpponentTeam);
    game->LoadProcessStart();
    game->LoadPlayfield();
    const qor::gfxScnGrp flags = s->GetGroupByName(HStr("rink_2"));
    seen.mFlagsAfterInit =
        flags.FindObject(HStr("teama"), false).IsOk() && flags.FindObject(HStr("teamb"), false).IsOk();
    seen.mLogoKept = game->Snapshot().mHasRinkLogo;
    qor::gfxManager manager = app->GetEngine()->GetManager();
    const qor::gfxScnObj plane = rink.FindObject(HStr("plane02"), true);
    seen.mCentreLogo = MapOf(plane, "diffuse") == manager.GetTexture(customizer->GetTeamRinkLogo(kOpponentTeam)).Get();
    seen.mLogoLayer =
        plane.IsOk() && ((plane.Get()->GetFlags() & qor::gfx::kFrameLayerMask) >> qor::gfx::kFrameLayerShift) == 2u;
    seen.mPlayerFlag = MapOf(flags.FindObject(HStr("teama"), false), "texture0") ==
                       manager.GetTexture(customizer->GetTeamRinkFlag(2)).Get();
    seen.mOpponentFlag = MapOf(flags.FindObject(HStr("teamb"), false), "texture0") ==
                         manager.GetTexture(customizer->GetTeamRinkFlag(kOpponentTeam)).Get();

    // The scoreboard takes the logo the rink stage keeps rather than its
    // own: a picture kept in its place is what the board goes back to.
    const qor::galTexture kept = manager.GetTexture(customizer->GetTeamRinkLogo(kOpponentTeam));
    qor::TPlayTestAccess::SetRinkLogo(*game, kept);
    game->LoadProcessEnd();
    game->ResetRinkScoreDisplayTexture();
    seen.mBoardShowsKeptLogo =
        !kept.IsEmpty() && MapOf(rink.FindObject(HStr("Scoreboard"), false), "texture0") == kept.Get();

    // Every trigger play sends runs all its actions.
    for (const char* trigger : {"Show20", "PauseAnimations20", "ResumeAnimations20", "StopIntro20", "Init20"})
        if (!s->SendTrigger(HStr(trigger))) seen.mFailedTriggers.push_back(trigger);
    game->OnLeave();
}

using PlayfieldScene = headlesstest::CHeadlessGameTest;

TEST_F(PlayfieldScene, TheRinkStageBringsInTheFlagsAndDressesTheRinkForTheTeams)
{
    TSeen seen;
    CSdlShell shell(&qor::vyn::app::IApplication::Create, &qor::vyn::app::IApplication::GetParams);
    shell.SetFrameHook(&OnFrame, &seen);
    ASSERT_EQ(headlesstest::RunHeadless(shell, 4, 96, 64), 0);
    if (!seen.mHadScenery) GTEST_SKIP() << "the engine made no scene: no scenery to load";
    EXPECT_TRUE(seen.mMissing.empty()) << "missing: " << (seen.mMissing.empty() ? "" : seen.mMissing[0]);
    EXPECT_TRUE(seen.mFailedTriggers.empty())
        << "a trigger failed: " << (seen.mFailedTriggers.empty() ? "" : seen.mFailedTriggers[0]);
    EXPECT_FALSE(seen.mFlagsBeforeInit) << "the flags come with play, not with the title";
    EXPECT_TRUE(seen.mFlagsAfterInit);
    EXPECT_TRUE(seen.mLogoKept);
    EXPECT_TRUE(seen.mCentreLogo);
    EXPECT_TRUE(seen.mLogoLayer);
    EXPECT_TRUE(seen.mPlayerFlag) << "the selected team's flag";
    EXPECT_TRUE(seen.mOpponentFlag);
    EXPECT_TRUE(seen.mBoardShowsKeptLogo);
}

} // namespace

} // namespace playfield_scene_test
