#include "Startup/GameModules.h"

#include "game/AppPlayServices.h"
#include "game/BrevinarGame.h"
#include "game/LoaderHost.h"
#include "game/WaveTestModes.h"
#include "game/ZFCustomizer.h"
#include "game/ZFGameLoader.h"
#include "gut/app/Engine.h"
#include "gut/app/GameApp.h"
#include "gut/app/GameModuleManager.h"
#include "gut/app/services/ProviderServices.h"
#include "sal/app/ShellLog.h"
#include "vyn/mem/memory.h"

namespace qorhockey {

namespace {

// The loader with the parts of the application it talks to.
class CAppGameLoader final : public qor::CZFGameLoader {
public:
    CAppGameLoader(qor::CGameApp& app, qor::CBrevinarGame& game) : mHost(app), mModes(app)
    {
        SetGame(&game);
        SetHost(&mHost);
        SetGameModes(&mModes);
        SetSettings(app.GetService<qor::CSettings>());
    }

private:
    qor::CAppLoaderHost mHost;
    qor::CWaveTestModes mModes;
};

} // namespace

bool AddGameModules(qor::CGameApp& app)
{
    qor::CGameModuleManager* modules = app.GetModuleManager();
    if (!modules) {
        qor::sal::app::ShellLog("the game cannot play: there is no module manager");
        return false;
    }
    // The team database comes first: loading dresses the rink from it.
    auto* customizer = qor::vyn::mem::New<qor::CZFCustomizer>(app.GetResManager());
    if (!customizer) {
        qor::sal::app::ShellLog("the customiser could not be made");
        return false;
    }
    (void)modules->AddGameModule(customizer);
    auto* game = qor::vyn::mem::New<qor::CBrevinarGame>();
    if (!game) {
        qor::sal::app::ShellLog("the game module could not be made");
        return false;
    }
    game->AdoptServices(new qor::CAppPlayServices(app, *game));
    game->SetSettings(app.GetService<qor::CSettings>());
    game->SetResources(app.GetResManager());
    game->SetCustomizer(customizer);
    if (qor::CEngine* engine = app.GetEngine()) {
        game->SetScene(engine->GetScene(), engine->GetManager());
        customizer->SetGraphics(engine->GetManager(), engine->GetRenderAPI());
    }
    auto* loader = qor::vyn::mem::New<CAppGameLoader>(app, *game);
    (void)modules->AddGameModule(game);
    if (!loader) {
        qor::sal::app::ShellLog("the loading module could not be made");
        return false;
    }
    (void)modules->AddGameModule(loader);
    game->CreatePlayerObject();
    return true;
}

} // namespace qorhockey
