#include "Startup/GameModules.h"

#include <cstring>
#include <memory>

#include "Startup/GameModesHost.h"
#include "Startup/Options.h"
#include "Startup/SetupScreenHost.h"
#include "Startup/TitleCameraHost.h"

#include "game/AppPlayServices.h"
#include "game/BrevinarGame.h"
#include "game/LoaderHost.h"
#include "game/DebugLayers.h"
#include "game/PlayContext.h"
#include "sound/SoundManager.h"
#include "game/ZFGameModes.h"
#include "game/ZFCustomizer.h"
#include "game/ZFGameLoader.h"
#include "game/entities/SkaterFigure.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/ProviderServices.h"
#include "gui/base/GuiSystem.h"
#include "sal/app/ShellLog.h"
#include "vyn/mem/memory.h"

namespace qorhockey {

namespace {

// The loader with the parts of the application it talks to. It also holds
// what the game modes service sees of the game and the program, so these
// live as long as the modules.
class CAppGameLoader final : public qor::CZFGameLoader {
public:
    CAppGameLoader(qor::CGameApp& app, qor::CBrevinarGame& game, qor::CZFCustomizer* customizer)
        : mHost(app), mModesPlay(game), mModesHost(app, customizer)
    {
        SetGame(&game);
        SetContext(&game.Context());
        SetHost(&mHost);
        SetSettings(app.GetService<qor::CSettings>());
        if (auto* modes = app.GetService<qor::CZFGameModes>()) {
            mModes = modes;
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

} // namespace

qor::CPlayContext* AddGameModules(qor::CGameApp& app, const TOptions& options)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    if (!modules) {
        qor::sal::app::ShellLog("the game cannot play: there is no module manager");
        return nullptr;
    }
    // The team database comes first: loading dresses the rink from it.
    auto* customizer = qor::vyn::mem::New<qor::CZFCustomizer>(app.GetResManager());
    if (!customizer) {
        qor::sal::app::ShellLog("the customiser could not be made");
        return nullptr;
    }
    (void)modules->AddGameModule(customizer);
    auto* game = qor::vyn::mem::New<qor::CBrevinarGame>();
    if (!game) {
        qor::sal::app::ShellLog("the game module could not be made");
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
    context->mSettings = app.GetService<qor::CSettings>();
    context->mEngine = app.GetEngine();
    context->mSound = app.GetService<qor::CSoundManager>();
    if (qor::gui::CGuiSystem* gui = app.GetGuiSystem()) context->mTextProvider = gui->GetTextProvider();
    qor::CPlayContext& made = *context;
    game->AdoptContext(std::move(context));
    auto* services = new qor::CAppPlayServices(app, *game, app.GetService<qor::CZFGameModes>());
    game->AdoptServices(services);
    made.mServices = services;
    game->SetSettings(made.mSettings);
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
    // The slow move behind the front end's screens; without an engine there
    // is no camera to move, and the states naming it run without it.
    if (app.GetEngine()) {
        sTitleCameraHost = std::make_unique<CEngineTitleCameraHost>(app);
        if (modules->AddGameModule(qor::vyn::mem::New<qor::CTitleCamera>(
                app.GetResManager(), sTitleCameraHost.get())) == qor::CGameModuleManager::kInvalidId)
            qor::sal::app::ShellLog("the title's camera move could not be made; the title's camera stands still");
    }
    auto* loader = qor::vyn::mem::New<CAppGameLoader>(app, *game, customizer);
    (void)modules->AddGameModule(game);
    if (!loader) {
        qor::sal::app::ShellLog("the loading module could not be made");
        return nullptr;
    }
    (void)modules->AddGameModule(loader);
    // The state-machine service stands from here, with the inspector's
    // actions it registers, before the player is made.
    made.mStateMachines = qor::StateMachineService(&app);
    game->CreatePlayerObject();
    return &made;
}

} // namespace qorhockey
