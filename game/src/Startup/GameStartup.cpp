// The game's start-up: builds the one game application around its
// configuration.
#include "Startup/GameStartup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Startup/AppTriggerHost.h"
#include "Startup/CommunityStartup.h"
#include "Startup/DebugToolBar.h"
#include "Startup/FirstScene.h"
#include "Startup/FocusHook.h"
#include "Startup/GameExit.h"
#include "Startup/LightingLookup.h"
#include "Startup/FontSlots.h"
#include "Startup/GameDataFile.h"
#include "Startup/GameDefaults.h"
#include "Startup/GameModules.h"
#include "Startup/InitPasses.h"
#include "Startup/KeyActions.h"
#include "Startup/MenuScreens.h"
#include "Startup/Options.h"
#include "Startup/Scenery.h"
#include "Startup/ScreenshotGraphics.h"
#include "Startup/SkaterScene.h"
#include "Startup/ViewsDemo.h"
#include "SocialLib/PlatformLibsModule.h"
#include "Startup/WidgetsDemo.h"

#include "dtl/delegate.h"
#include "game/BrevinarDebugCommands.h"
#include "game/GameTriggers.h"
#include "game/PlayContext.h"
#include "gui/GameWidgets.h"
#include "sound/SoundManager.h"
#include "game/BrevinarGame.h"
#include "game/StuffToBeSentManager.h"
#include "game/ZFAchievements.h"
#include "game/ZFGameModes.h"
#include "game/entities/ScorePatch.h"
#include "game/entities/SkaterFigure.h"
#include "gut/app/DeviceGraphics.h"
#include "gut/app/GameApp.h"
#include "gut/app/Engine.h"
#include "gut/gutRoot.h"
#include "gut/scene/CSceneManager.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CFontManager.h"
#include "gui/base/GuiSystem.h"
#include "gui/game/GameDataManager.h"
#include "gut/app/services/GameStates.h"
#include "gut/app/services/ProviderServices.h"
#include "gut/app/services/TelephonyService.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/CUnmanagedRes.h"
#include "res/EditRes.h"
#include "res/util_io.h"
#include "res/resFileId.h"
#include "sal/app/AppViews.h"
#include "sal/app/ShellLog.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/display/ScreenInfo.h"
#include "sal/libc/stringOps.h"
#include "sal/net/avahi/CNetZeroConfAvahi.h"
#include "sal/net/inproc/CNetZeroConfInProc.h"
#include "sal/net/posix/CNetReachability_Posix.h"
#include "sal/net/zeroconf/CNetZeroConfService.h"
#include "sal/platform/Folders.h"
#include "vyn/app/IApplication.h"
#include "vyn/io/FileId.h"
#include "vyn/io/FileSystem.h"
#include "vyn/mem/memory.h"
#include "vyn/net/msg/NetMsgLog.h"
#include "vyn/net/msg/NetScrambleKey.h"
#include "vyn/net/msg/vynNetLayer.h"
#include "vyn/net/socket/vynNetListenerFactory.h"
#include "vyn/net/vynNet.h"
#include "vyn/streams/DynamicMemOutputStream.h"

namespace qorhockey {

namespace {

// The message of a refused option; written only by AddGame, on the main
// thread, before any frame.
char sStartOptionError[1024] = "";

} // namespace

namespace {

// The saved setting "debug_tools": a number of 1 or more (an integer not 0)
// turns the debug tools on, as --debug-tools does.
bool DebugToolsSetting(qor::CGameApp& app)
{
    const auto* settings = app.GetService<qor::CSettings>();
    if (!settings) return false;
    const qor::CGameApp::HStrNS key(kDebugToolsSetting);
    return settings->GetInt(key) != 0 || settings->GetTReal(key) >= 1.0f;
}

bool RemoteDebugSetting(qor::CGameApp& app)
{
    const auto* settings = app.GetService<qor::CSettings>();
    if (!settings) return false;
    const qor::CGameApp::HStrNS key(kRemoteDebugSetting);
    return settings->GetInt(key) != 0 || settings->GetTReal(key) >= 1.0f;
}

// The sound service, registered for every user to find by its type.
void AddSound(qor::CGameApp& app)
{
    auto* sound = qor::vyn::mem::New<qor::CSoundManager>();
    if (!sound) {
        qor::sal::app::ShellLog("the sound service could not be made; the game stays silent");
        return;
    }
    sound->Init(app.GetEngine(), app.GetResManager());
    app.RegisterService(sound);
}

// The main volume is the user's saved "selected_volume", kept within 0..1;
// the setting itself stays as saved.
void SetMainVolume(qor::CGameApp& app)
{
    auto* sound = app.GetService<qor::CSoundManager>();
    auto* settings = app.GetService<qor::CSettings>();
    if (!sound || !settings) return;
    float volume = settings->GetTReal(qor::CGameApp::HStrNS("selected_volume"));
    volume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
    sound->SetMainVolume(volume == volume ? volume : 1.0f);
}

// What the game's widgets use of the game, handed to their creators; it
// outlives every layout of the application that filled it.
qor::gui::TGameWidgetServices sWidgetServices;

// The game's own widget types, before the first layout loads.
void AddWidgets(qor::CGameApp& app)
{
    qor::gui::CControlFactory* factory = app.GetControlFactory();
    if (!factory) return;
    sWidgetServices.mSound = app.GetService<qor::CSoundManager>();
    sWidgetServices.mSettings = app.GetService<qor::CSettings>();
    if (!qor::gui::RegisterGameWidgets(*factory, &sWidgetServices))
        qor::sal::app::ShellLog("the game's widget types could not all be registered");
}

// The widgets' atlas, before the first layout asks for a picture. Without
// it each picture is looked for as a texture of its own (the reason is in
// the log).
void AddWidgetsAtlas(qor::CGameApp& app)
{
    qor::gui::CGuiSystem* gui = app.GetGuiSystem();
    qor::gui::CContext* context = gui ? gui->GetContext() : nullptr;
    qor::gui::CAssetManager* assets = context ? context->mAssetManager : nullptr;
    if (!assets) return;
    qor::gui::CAtlas atlas(app.GetResManager(), assets->GetGfxManager(), qor::CGameApp::HStrNS(kWidgetsAtlasName));
    if (!atlas.Load(qor::resFileId(kWidgetsAtlasFile)) || !assets->AddAtlas(atlas))
        qor::sal::app::ShellLog("the widgets' atlas (%s) could not be added", kWidgetsAtlasFile);
}

// The configuration the UI files are opened with, chosen for the size the
// GUI lays its screens out at (the reference resolution, or the display),
// before the first screen opens.
void ChooseUIConfiguration(qor::CGameApp& app)
{
    if (!app.GetGuiSystem()) return;
    const qor::GVec2<float> layout = app.GetGuiSystem()->GetReferenceResolution().GetLayoutSize();
    const float width = layout.x;
    const float height = layout.y;
    qor::dtl::vector<qor::CGameApp::HStrNS> names;
    if (const char* name = UIConfigurationFor(width, height))
        (void)names.push_back(qor::CGameApp::HStrNS(name)); // without room the first configuration serves
    app.GetGuiSystem()->Reconfigure(kUIDesignWidth, kUIDesignHeight, names);
}

// The translations, the fonts, the five language tables in language order
// (the first becomes current), the settings with the fifty defaults
// (before the saved data are read over them), English until the saved data
// name another language, and the formatted texts. The settings service, or
// null when it could not be made.
qor::CSettings* AddTextsAndSettings(qor::CGameApp& app)
{
    qor::gui::CGameDataManager* data = app.GetGameDataManager();
    auto* translate = qor::vyn::mem::New<qor::CTranslate>(data);
    app.RegisterService(translate);
    // Before any screen opens: a label drawn without its font shows nothing.
    (void)AddFontSlots(app);
    if (translate)
        for (unsigned i = 0; i < sizeof kLanguageTables / sizeof kLanguageTables[0]; ++i)
            translate->AddLanguageTable(i, qor::vyn::io::CFileId(kLanguageTables[i]));
    auto* settings = qor::vyn::mem::New<qor::CSettings>(data, qor::CGameApp::HStrNS(kSettingsProvider));
    app.RegisterService(settings);
    if (settings) WriteDefaultSettings(*settings);
    if (translate) translate->SetLanguage(0);
    app.RegisterService(qor::vyn::mem::New<qor::CFormat>(data));
    return settings;
}

// What the triggers reach of the application; one application per program.
std::unique_ptr<CAppTriggerHost> sTriggerHost;

// The game-state machine with the game's triggers, reaching the application
// through one host, registered before the table that names them is read.
qor::CGameStates* AddGameStates(qor::CGameApp& app)
{
    auto* states = qor::vyn::mem::New<qor::CGameStates>(app.GetGuiSystem(), app.GetModuleManager());
    if (!states) {
        qor::sal::app::ShellLog("the game-state machine could not be made");
        return nullptr;
    }
    app.RegisterService(states);
    states = app.GetService<qor::CGameStates>();
    sTriggerHost = std::make_unique<CAppTriggerHost>(app);
    qor::SetGameTriggerHost(sTriggerHost.get());
    qor::RegisterGameTriggers(states);
    return states;
}

// The game's own modules beside the table, after the community controller:
// the keys of every screen, the title's camera move, the demonstration
// screens and the platform libraries with their screens (each logs why it
// is missing).
void AddOwnModules(qor::CGameApp& app, qor::CGameStates& states)
{
    (void)AddKeyActions(app, states);
    AddTitleCamera(app);
    (void)AddWidgetsDemo(app);
    (void)AddViewsDemo(app);
    // The platform libraries' screens are modules the states name; the
    // player's yes to the rating request advances the fan achievement.
    (void)qor::AddPlatformLibs(app, states, &qor::UserRatedGameCallback);
}

// Reads "game.states" and enters "start", then the state `state` names
// when given. Without its screens, or without the screen it starts in, the
// game has nothing to show: false, logged, rather than running blank.
bool StartGameStates(qor::CGameApp& app, qor::CGameStates& states, const char* state)
{
    qor::res::CResRef table;
    if (qor::CEngine* engine = app.GetEngine()) table = engine->GetRes(qor::resFileId(kStatesFile));
    if (table.IsEmpty()) {
        qor::sal::app::ShellLog("the game's screens (%s) could not be read", kStatesFile);
        return false;
    }
    states.Load(qor::res::CResLock(table));
    if (states.FindState(qor::CGameApp::HStrNS(kFirstState)) < 0) {
        qor::sal::app::ShellLog("the game's screens (%s) hold no state %s", kStatesFile, kFirstState);
        return false;
    }
    states.SetState(qor::CGameApp::HStrNS(kFirstState));
    if (!state) return true;
    if (states.FindState(qor::CGameApp::HStrNS(state)) < 0) {
        std::snprintf(sStartOptionError, sizeof sStartOptionError, "--state: %s holds no state %s", kStatesFile, state);
        return false;
    }
    return states.SetState(qor::CGameApp::HStrNS(state));
}

// The services made before the module table that holds them, owned here
// until the start-up registers each in its place (a start that ends before
// then frees them).
struct TUnregistered {
    ~TUnregistered()
    {
        if (mModes) qor::vyn::mem::Delete(mModes);
        if (mKeeper) qor::vyn::mem::Delete(mKeeper);
    }
    qor::CZFGameModes* mModes = nullptr;
    qor::CZFAchievements* mKeeper = nullptr;
};

// A scene named by --scene is shown alone: the services its figures use,
// no screens over it and no intro flying the camera away from it. The saved
// game data are read, never written: without the modes' and the outbox's
// providers a save would drop their blocks.
bool AddScene(qor::CGameApp& app)
{
    app.RegisterService(qor::vyn::mem::New<qor::CBrevinarDebugCommands>(app.GetModuleManager()));
    (void)AddTextsAndSettings(app);
    AddSound(app);
    app.RegisterService(qor::vyn::mem::New<qor::CTelephonyService>(&app.GetScheduler(), app.GetEngine()));
    (void)LoadGameDataFile(app);
    SetMainVolume(app);
    AddWidgets(app);
    AddWidgetsAtlas(app);
    ChooseUIConfiguration(app);
    if (qor::CEngine* engine = app.GetEngine()) {
        (void)LoadFirstScene(*engine);
        (void)StartSkaterScene(app, *engine);
    }
    return true;
}

} // namespace

const char* UIConfigurationFor(float width, float height)
{
    if (!(width > 0.0f && height > 0.0f)) return nullptr;
    // A few hundredths over the design shape are rounding of a display
    // size, not a wider screen.
    const float design = static_cast<float>(kUIDesignWidth) / static_cast<float>(kUIDesignHeight);
    return width / height > design + 0.02f ? kWideConfiguration : nullptr;
}

bool GameDataIsThere(const qor::CGameApp& app)
{
    if (app.GetConfig().IsEmpty()) {
        qor::sal::app::ShellLog("the configuration %s in %s could not be read", kConfigFile,
                                qor::sal::GetAppReadPath());
        return false;
    }
    // The engine goes on from the plain folder when its package does not
    // open; the game has nothing to show without it.
    const qor::CGameApp::EPackage package = app.GetPackageState();
    if (package == qor::CGameApp::eNoPackage || package == qor::CGameApp::ePackageRead) return true;
    const qor::vyn::io::CFileId named =
        app.GetConfig()(qor::CGameApp::HStrNS("Pak"))(qor::CGameApp::HStrNS("File")).AsFile(qor::resFileId());
    char name[1024];
    if (!named.GetFullName(name, sizeof name)) name[0] = 0;
    qor::sal::app::ShellLog("the package %s named by %s could not be %s", name, kConfigFile,
                            package == qor::CGameApp::ePackageDamaged ? "read (it is damaged)" : "opened");
    return false;
}

bool WaveIsInData(qor::CGameApp& app, const char* name)
{
    char path[128];
    qor::vyn::io::CFileSystem* fs = app.GetFileSystem();
    const int length = std::snprintf(path, sizeof path, "%s%s", kWaveFolder, name ? name : "");
    return fs && name && *name && length > 0 && static_cast<unsigned>(length) < sizeof path &&
           fs->FileExists(qor::vyn::io::CFileId(path));
}

void ListDataWaves(qor::CGameApp& app, char* out, unsigned size)
{
    if (!out || size == 0) return;
    out[0] = 0;
    qor::vyn::io::CFileSystem* fs = app.GetFileSystem();
    if (!fs) return;
    // The folder is listed by the file system that serves it: the package
    // when one is mounted, else the data folder.
    qor::vyn::io::CPath served;
    qor::vyn::io::IFileSystem* owner = fs->SearchFileSystem(qor::vyn::io::CPath(kWaveFolder, true), served);
    qor::dtl::vector<qor::vyn::io::CFileName> files;
    qor::dtl::vector<qor::vyn::io::CPath> folders;
    if (!owner || !owner->EnumeratePath(served, files, folders)) return;
    std::vector<std::string> names;
    for (const qor::vyn::io::CFileName& file : files) names.emplace_back(file.GetFullName().c_str());
    std::sort(names.begin(), names.end());
    std::string list;
    for (const std::string& n : names) list += (list.empty() ? "" : ", ") + n;
    if (list.size() >= size) list = list.substr(0, size > 4 ? size - 4 : 0) + (size > 4 ? "..." : "");
    std::snprintf(out, size, "%s", list.c_str());
}

const char* StartOptionError() { return sStartOptionError; }

bool AddGame(qor::CGameApp& app, const TOptions& options)
{
    sStartOptionError[0] = 0;
    if (!GameDataIsThere(app)) return false;
    // A wave that is not there would play as an empty one: a bad option,
    // refused with the waves there are before anything is added.
    if (options.mWave && !WaveIsInData(app, options.mWave)) {
        char waves[768];
        ListDataWaves(app, waves, sizeof waves);
        std::snprintf(sStartOptionError, sizeof sStartOptionError, "--wave: the data holds no wave %s (%s%s)",
                      options.mWave, waves[0] ? "the waves: " : "it holds no wave in ", waves[0] ? waves : kWaveFolder);
        return false;
    }
    qor::gui::CGameDataManager* data = app.GetGameDataManager();
    if (!app.GetModuleManager() || !data) {
        qor::sal::app::ShellLog("the game cannot run: the application has no module manager or no game data");
        return false;
    }
    data->SetVersion(kGameDataVersion);
    if (IsSceneName(options.mScene)) return AddScene(app);
    // A turn of the device reaches play's input; the exit saves the game.
    // The hook object is the first service the game registers, so it ends
    // before the system-event service that calls its focus hook.
    if (!AddOrientationHook(app)) qor::sal::app::ShellLog("the game does not hear of turns of the device");
    app.SetExitCallback(qor::dtl::static_delegate<void(qor::CGameApp*), &OnExitCallback>());

    // The module table (ids 1 to 20). What its modules are made with comes
    // first, each service registered later in its own place.
    TUnregistered own;
    TGameParts parts;
    own.mModes = qor::vyn::mem::New<qor::CZFGameModes>(app.GetResManager());
    parts.mModes = own.mModes;
    parts.mOutbox = MakeOutbox(app);
    if (parts.mModes && parts.mOutbox) parts.mModes->SetOutbox(parts.mOutbox);
    // The keeper's titles are translated again once the languages stand.
    MakeMenuHost(app, nullptr);
    own.mKeeper = MakeAchievements(app, parts.mOutbox);
    parts.mKeeper = own.mKeeper;
    AddGameModuleTable(app, options, parts);

    // The services: the character state machines, the console commands, the
    // game states with the game's triggers, the translations.
    (void)qor::StateMachineService(&app);
    app.RegisterService(qor::vyn::mem::New<qor::CBrevinarDebugCommands>(app.GetModuleManager()));
    qor::CGameStates* states = AddGameStates(app);
    qor::CSettings* settings = AddTextsAndSettings(app);
    if (qor::CEngine* engine = app.GetEngine()) (void)AddScenery(app, *engine);
    // The game modes: their provider before the file is read, so the saved
    // progress replaces the defaults.
    if (qor::CZFGameModes* modes = own.mModes) {
        own.mModes = nullptr;
        modes->SetSettings(settings);
        if (!data->AddProvider(modes)) qor::sal::app::ShellLog("the game modes' progress will not be saved");
        app.RegisterService(modes);
        if (own.mKeeper) modes->SetAchievements(own.mKeeper);
    }
    if (qor::CZFAchievements* keeper = own.mKeeper) {
        own.mKeeper = nullptr;
        app.RegisterService(keeper);
    }
    if (parts.mOutbox) parts.mOutbox->SetSettings(settings);
    AddCustomizer(app, parts);
    AddSound(app);
    CompletePlay(app, parts);
    // The system-event service: focus, resolution and graphics-context
    // events reach the engine, the scheduler and the game module through it.
    app.RegisterService(qor::vyn::mem::New<qor::CTelephonyService>(&app.GetScheduler(), app.GetEngine()));
    if (!AddFocusHook(app)) qor::sal::app::ShellLog("no system-event service: the game does not hear of focus changes");
    // The community controller (22), enabled at once, then the game's own
    // modules; the game goes on offline without it (the reason is in the log).
    if (states) {
        (void)AddCommunity(app, *states);
        AddOwnModules(app, *states);
    }

    // The saved game data over the defaults, this launch counted and saved
    // at once.
    (void)LoadGameDataFile(app);
    if (settings) CountPlaySession(*settings);
    (void)SaveGameDataFile(app);
    SetMainVolume(app);
    if (qor::CZFAchievements* keeper = app.GetService<qor::CZFAchievements>()) keeper->TranslateTexts();

    AddWidgets(app);
    AddWidgetsAtlas(app);
    ChooseUIConfiguration(app);
    if (parts.mGame) parts.mGame->CreatePlayerObject();
    // What every wave's score patches wear, loaded once; the exit releases
    // it.
    if (qor::CEngine* engine = app.GetEngine()) qor::CScorePatch::LoadTextures(engine->GetManager());
    // The "Debug" tool bar waits on the desktop until F12 shows it. The
    // setting serves as the option does; the shell started before the
    // settings were read, so the debug keys are turned on from here.
    if (options.mDebugTools || DebugToolsSetting(app)) {
        qor::sal::app::SetDebugKeys(true);
        if (!AddDebugToolBar(app, parts.mPlay)) qor::sal::app::ShellLog("the debug tool bar could not be made");
    }
    if (!states || !StartGameStates(app, *states, options.mState)) return false;
    AddAnalytics(app);
    if (qor::CEngine* engine = app.GetEngine()) {
        (void)AddLightingLookup(*engine);
        // The rink behind the first screens, and its scenery; the game goes
        // on without them (the reason is in the log).
        (void)LoadFirstScene(*engine);
        (void)StartScenery(app, *engine);
    }
    // The scenery's scene manager, which play plays sequences on.
    if (parts.mPlay) parts.mPlay->mScenes = app.GetService<qor::CSceneManager>();
    return true;
}

} // namespace qorhockey

namespace qor::vyn::app {

IApplication* IApplication::Create(int argc, char** argv)
{
    // The program checked its options before the shell started; a scene
    // they name is what the game shows.
    qorhockey::TOptions options;
    const char* error = "";
    if (!qorhockey::ParseOptions(argc, argv, options, error)) options = qorhockey::TOptions();
    // The engine draws through the graphics device; the layer holds no
    // state and outlives every application of the process.
    static CDeviceGraphics sDevice;
    // Frames answer the device information library's screenshot requests.
    static qorhockey::CScreenshotGraphics sGraphics(sDevice);
    // The network protocol core's layer goes into the runtime's slot before
    // the application starts the runtime, which starts and stops it.
    static net::CNetLayer sNetLayer;
    (void)net::SetNetLayer(&sNetLayer);
    // The reachability watch goes into the runtime's slot the same way; it
    // probes no host until the configuration names one.
    static sal::CPosixReachabilityWatch sReachability;
    (void)sal::CNetReachability::SetWatch(&sReachability);
    // Services are announced within the process unless the configuration
    // names the system's discovery daemon.
    static sal::CNetZeroConfInProc sZeroConfLocal;
    (void)sal::CNetZeroConf::SetBackEnd(&sZeroConfLocal);
    // The graphics debug module's start content, from the checked options.
    qorhockey::SetDebugContentParams(options);
    // The tablet's configuration on a display 1024 pixels wide.
    const sal::TScreenInfo& screen = sal::GetScreenInfo();
    const auto displayWidth = static_cast<unsigned>(static_cast<float>(screen.mWidthPoints) * screen.mRenderFactor);
    CGameApp* app = vyn::mem::New<CGameApp>(vyn::io::CFileId(qorhockey::ConfigurationFor(displayWidth)), &sGraphics,
                                            kGutModuleRoot);
    // Remote debugging starts with the runtime when the option asks for it.
    vyn::dbg::CDebugServices::TRemoteDebug remote;
    remote.mEnabled = options.mRemoteDebug;
    remote.mPort = options.mDebugPort;
    remote.mListen = options.mDebugListen;
    remote.mPortFolder = sal::GetAppWritePath();
    if (app) app->GetDebugServices().SetRemoteDebug(remote);
    // An initialisation that keeps failing is the shell's to report and end.
    if (!app || !qorhockey::InitialiseInPasses(*app)) {
        if (app) sal::app::ShellLog("the application did not initialise in %d passes", qorhockey::kInitPasses);
        return app;
    }
    // Peers agree on the payload scrambler's key: the configuration may name
    // one, and a value that is no byte is reported and the default kept.
    if (!ReadNetScrambleKey(app->GetConfig()(res::CResLock::HStrNS("Net"))))
        sal::app::ShellLog("the configuration's Net ScrambleKey is not a number from 0 to 255; the default is used");
    // Message log lines show payload bytes (which may hold credentials) only
    // when the configuration asks for it; anything but a bool keeps them off.
    if (!ReadNetLogSettings(app->GetConfig()(res::CResLock::HStrNS("Net"))))
        sal::app::ShellLog("the configuration's Net DumpPayloads is not true or false; payload dumps stay off");
    // Listeners bind loopback; the empty address reaches every local address
    // only when the configuration allows it.
    if (!ReadNetListenerSettings(app->GetConfig()(res::CResLock::HStrNS("Net"))))
        sal::app::ShellLog("the configuration's Net ListenEveryAddress is not true or false; it stays off");
    if (!sal::ReadNetReachabilitySettings(app->GetConfig()(res::CResLock::HStrNS("Net")), sReachability))
        sal::app::ShellLog("the configuration's Net ReachabilityHost is not a host name; no host is watched");
    sal::CNetZeroConf::EBackEnd discovery = sal::CNetZeroConf::eLocal;
    if (!sal::CNetZeroConf::ReadSetting(app->GetConfig()(res::CResLock::HStrNS("Net")), &discovery))
        sal::app::ShellLog("the configuration's Net Discovery is not local or avahi; services stay in this process");
    // Avahi announces beyond loopback: only when the setting says so, and
    // only while its daemon answers.
    static sal::CNetZeroConfAvahi sZeroConfAvahi;
    if (discovery == sal::CNetZeroConf::eAvahi) {
        if (sal::CNetZeroConfAvahi::IsDaemonRunning())
            (void)sal::CNetZeroConf::SetBackEnd(&sZeroConfAvahi);
        else
            sal::app::ShellLog("no Avahi daemon answers; services stay in this process");
    }
    if (!qorhockey::AddGame(*app, options)) {
        app->End(); // which also deletes the application
        return nullptr;
    }
    // The user's setting turns remote debugging on as the option does; and
    // a listener on another address than loopback is announced through the
    // discovery daemon once the configuration has chosen it, so the
    // services start again then.
    const bool setting = !options.mRemoteDebug && qorhockey::RemoteDebugSetting(*app);
    const bool announce =
        options.mRemoteDebug && options.mDebugListen && std::strcmp(options.mDebugListen, kNetListenLoopback) != 0 &&
        std::strcmp(options.mDebugListen, "::1") != 0 && sal::CNetZeroConf::GetBackEnd() == &sZeroConfAvahi;
    if (setting || announce) {
        remote.mEnabled = true;
        app->GetDebugServices().SetRemoteDebug(remote);
        (void)app->GetDebugServices().Init(app);
    }
    return app;
}

void IApplication::GetParams(bool& defaultLogger, bool& defaultProfiler)
{
    (void)defaultLogger;
    (void)defaultProfiler;
}

} // namespace qor::vyn::app
