#include "Startup/GameModules.h"

#include <cstring>
#include <memory>

#include "Startup/CommunityStartup.h"
#include "Startup/GameModesHost.h"
#include "Startup/MenuScreens.h"
#include "Startup/Options.h"
#include "Startup/SetupScreenHost.h"
#include "Startup/TitleCameraHost.h"

#include "game/AppPlayServices.h"
#include "game/BrevinarGame.h"
#include "game/DebugLayers.h"
#include "game/LoaderHost.h"
#include "game/PlayContext.h"
#include "game/StuffToBeSentManager.h"
#include "game/ZFCustomizer.h"
#include "game/ZFGameLoader.h"
#include "game/ZFGameModes.h"
#include "game/entities/SkaterFigure.h"
#include "game/menus/ZFAchievementsMenu.h"
#include "game/menus/ZFChallengeMenu.h"
#include "game/menus/ZFChallengePopUp.h"
#include "game/menus/ZFChallengeSkates.h"
#include "game/menus/ZFChallengeStats.h"
#include "game/menus/ZFContinueGameModes.h"
#include "game/menus/ZFDummyModule.h"
#include "game/menus/ZFFacebookModule.h"
#include "game/menus/ZFGameModesMenu.h"
#include "game/menus/ZFGamePreview.h"
#include "game/menus/ZFHelpMenu.h"
#include "game/menus/ZFMainMenu.h"
#include "game/menus/ZFOnlineMenu.h"
#include "game/menus/ZFPopUpModule.h"
#include "game/menus/ZFSettingsMenu.h"
#include "game/menus/ZFTitleMenu.h"
#include "game/menus/ZFWaveStats.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/ProviderServices.h"
#include "gut/app/services/StateMachineSrv.h"
#include "sal/app/ShellLog.h"
#include "sal/display/CReferenceResolution.h"
#include "sound/SoundManager.h"
#include "vyn/mem/memory.h"

namespace qorhockey {

namespace {

// The loader with the parts of the application it talks to. It also holds
// what the game modes service sees of the game and the program, so these
// live as long as the modules.
class CAppGameLoader final : public qor::CZFGameLoader {
public:
    CAppGameLoader(qor::CGameApp& app, qor::CBrevinarGame& game, qor::CZFCustomizer* customizer,
                   qor::CZFGameModes* modes)
        : mHost(app), mModesPlay(game), mModesHost(app, customizer), mModes(modes)
    {
        SetGame(&game);
        SetContext(&game.Context());
        SetHost(&mHost);
        if (modes) {
            // The game modes are given the game before they are registered.
            modes->SetGame(&mModesPlay);
            modes->SetHost(&mModesHost);
            modes->SetWaveTestFile(game.Context().mWave);
            SetGameModes(modes);
        }
    }
    ~CAppGameLoader() override
    {
        if (mModes) {
            mModes->SetGame(nullptr);
            mModes->SetHost(nullptr);
        }
    }
    CAppGameLoader(const CAppGameLoader&) = delete;
    CAppGameLoader& operator=(const CAppGameLoader&) = delete;

private:
    qor::CAppLoaderHost mHost;
    qor::CBrevinarGameModesPlay mModesPlay;
    CAppGameModesHost mModesHost;
    qor::CZFGameModes* mModes = nullptr;
};

// The set-up screen's view of the program: one application per program,
// which ends its modules before this goes.
std::unique_ptr<CAppSetupScreenHost> sSetupHost;
// The title's camera move's view of the engine camera, likewise.
std::unique_ptr<CEngineTitleCameraHost> sTitleCameraHost;

// The game module over its context of play, with the customiser it dresses
// the rink from; null, logged, when either could not be made.
qor::CBrevinarGame* MakeGame(qor::CGameApp& app, const TOptions& options, TGameParts& parts)
{
    auto* customizer = qor::vyn::mem::New<qor::CZFCustomizer>(app.GetResManager());
    auto* game = customizer ? qor::vyn::mem::New<qor::CBrevinarGame>() : nullptr;
    if (!game) {
        if (customizer) qor::vyn::mem::Delete(customizer);
        qor::sal::app::ShellLog("the game cannot play: its module or the customiser could not be made");
        return nullptr;
    }
    auto context = std::make_unique<qor::CPlayContext>(options.mSeed ? options.mSeed : qor::CPlayContext::kDefaultSeed);
    if (options.mWave) std::strncpy(context->mWave, options.mWave, sizeof(context->mWave) - 1);
    context->mDebugLayers = options.mDebugDraw;
    if (qor::CEngine* engine = app.GetEngine()) {
        if (engine->GetDebugObj().IsOk()) context->mDebugDraw = &engine->GetDebugObj();
        // The shadow phase's focus volume is drawn by the engine's own
        // renderer, told here as the layers are chosen.
        engine->GetAPI().SetDrawShadowFocus((options.mDebugDraw & qor::DebugLayerBit(qor::EDebugLayer::Shadows)) != 0);
    }
    context->mEngine = app.GetEngine();
    qor::CPlayContext& made = *context;
    game->AdoptContext(std::move(context));
    auto* services = new qor::CAppPlayServices(app, *game, parts.mModes);
    game->AdoptServices(services);
    made.mServices = services;
    game->SetResources(app.GetResManager());
    game->SetCustomizer(customizer);
    customizer->SetFileSystem(app.GetFileSystem());
    customizer->SetPlayContext(&made);
    sSetupHost = std::make_unique<CAppSetupScreenHost>(app, *game);
    customizer->SetScreenHost(sSetupHost.get());
    if (qor::CEngine* engine = app.GetEngine()) {
        game->SetScene(engine->GetScene(), engine->GetManager());
        customizer->SetGraphics(engine->GetManager(), engine->GetRenderAPI());
    }
    parts.mCustomizer = customizer;
    parts.mPlay = &made;
    return game;
}

} // namespace

void AddGameModuleTable(qor::CGameApp& app, const TOptions& options, TGameParts& parts)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    if (!modules) return; // the start-up checked it before making anything
    using Modules = qor::CGameModuleManager;
    if (qor::CBrevinarGame* game = MakeGame(app, options, parts);
        game && modules->AddGameModule(game) != Modules::kInvalidId) {
        parts.mGame = game;
        auto* loader = qor::vyn::mem::New<CAppGameLoader>(app, *game, parts.mCustomizer, parts.mModes);
        if (loader && modules->AddGameModule(loader) != Modules::kInvalidId)
            parts.mLoader = loader;
        else
            qor::sal::app::ShellLog("the loading module could not be made");
    }
    // The screens, each over the one host (MakeMenuHost) that looks the
    // services up when asked, so those registered after the table are found;
    // their draws come from play's generator.
    if (CAppMenuHost* host = detail::MenuHost()) host->SetPlay(parts.mPlay);
    qor::CZFAchievements* keeper = parts.mKeeper;
    qor::gui::CGuiSystem* gui = app.GetGuiSystem();
    const bool wide = gui && gui->GetReferenceResolution().GetDisplayWidth() == 1024.0f;
    (void)AddMenuScreen<qor::CZFChallengeMenu>(*modules, ScreenLeaderboards(app), ScreenCommunities(app));
    (void)AddMenuScreen<qor::CZFAchievementsMenu>(*modules, keeper);
    (void)AddMenuScreen<qor::CZFGameModesMenu>(*modules);
    (void)AddMenuScreen<qor::CZFMainMenu>(*modules);
    (void)AddMenuScreen<qor::CZFGamePreview>(*modules);
    (void)AddMenuScreen<qor::CZFTitleMenu>(*modules);
    (void)AddMenuScreen<qor::CZFChallengeSkates>(*modules);
    (void)AddMenuScreen<qor::CZFHelpMenu>(*modules);
    (void)AddMenuScreen<qor::CZFContinueGameModes>(*modules);
    (void)AddMenuScreen<qor::CZFWaveStats>(*modules, keeper);
    (void)AddOutbox(app, parts.mOutbox);
    (void)AddMenuScreen<qor::CZFChallengeStats>(*modules, app.GetConfig()(qor::IMenuHost::HStrNS("Unlocks")),
                                                ScreenLeaderboards(app), ScreenCommunities(app));
    (void)AddMenuScreen<qor::CZFOnlineMenu>(*modules, ScreenCommunities(app));
    (void)AddMenuScreen<qor::CZFChallengePopUp>(*modules, wide, ScreenCommunities(app));
    (void)AddMenuScreen<qor::CZFDummyModule>(*modules);
    (void)AddMenuScreen<qor::CZFPopUpModule>(*modules);
    (void)AddMenuScreen<qor::CZFSettingsMenu>(*modules);
    (void)AddMenuScreen<qor::CZFFacebookModule>(*modules);
}

void CompletePlay(qor::CGameApp& app, TGameParts& parts)
{
    auto* settings = app.GetService<qor::CSettings>();
    if (parts.mLoader) parts.mLoader->SetSettings(settings);
    if (!parts.mGame || !parts.mPlay) return;
    qor::CPlayContext& play = *parts.mPlay;
    play.mSettings = settings;
    play.mSound = app.GetService<qor::CSoundManager>();
    play.mStateMachines = app.GetService<qor::CStateMachineSrv>();
    if (qor::gui::CGuiSystem* gui = app.GetGuiSystem()) play.mTextProvider = gui->GetTextProvider();
    parts.mGame->SetSettings(settings);
}

void AddCustomizer(qor::CGameApp& app, TGameParts& parts)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    if (!parts.mCustomizer) return;
    // Only a table that cannot grow refuses it: the game and the loader
    // still use it, so it stays made rather than destroyed under them.
    if (!modules || modules->AddGameModule(parts.mCustomizer) == qor::CGameModuleManager::kInvalidId)
        qor::sal::app::ShellLog("the customiser could not be added; the set-up screen does not run");
}

void AddTitleCamera(qor::CGameApp& app)
{
    // The slow move behind the front end's screens; without an engine there
    // is no camera to move, and the states naming it run without it.
    qor::CGameModuleManager* modules = app.GetModuleManager();
    if (!modules || !app.GetEngine()) return;
    sTitleCameraHost = std::make_unique<CEngineTitleCameraHost>(app);
    if (modules->AddGameModule(qor::vyn::mem::New<qor::CTitleCamera>(app.GetResManager(), sTitleCameraHost.get())) ==
        qor::CGameModuleManager::kInvalidId)
        qor::sal::app::ShellLog("the title's camera move could not be made; the title's camera stands still");
}

} // namespace qorhockey
