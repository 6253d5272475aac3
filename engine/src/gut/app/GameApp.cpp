// The game application: construction, the initialisation stages, the service
// registry, input routing, debug keys and shut-down.
#include "gut/app/GameApp.h"

#include "ConfigPath.h"
#include "sal/DebugLog.h"
#include "gut/app/Engine.h"
#include "AppLinks.h"
#include "gui/game/GameDataManager.h"
#include "gui/base/CLayoutCreator.h"
#include "gui/base/ControlFactory.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/DbuildService.h"
#include "gut/app/GameStatesInput.h"
#include "res/CEditResFactory.h"
#include "res/CQDFFactory.h"
#include "res/CQDFTextFactory.h"
#include "res/CResManager.h"
#include "sal/libc/stringOps.h"
#include "sal/platform/Folders.h"
#include "vyn/mem/memory.h"
#include "gui/widgets/StockWidgets.h"

namespace qor {

CGameApp* CGameApp::sInstance = nullptr;

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

// The name an application answers until its configuration names another.
const char* const kDefaultAppName = "Qor_Application";
// Buffer of the "cfg" start-up parameter.
constexpr int kConfigNameSize = 512;

template <class F, class... TArgs> bool EnsureFactory(res::CResManager& manager, TArgs... args)
{
    if (manager.FindFactory(dtl::TypeId<F>())) return true;
    F* factory = vyn::mem::New<F>(args...);
    if (!factory) return false;
    if (!manager.AddFactory(dtl::TypeId<F>(), factory)) {
        vyn::mem::Delete(factory);
        return false;
    }
    return true;
}

} // namespace

CGameApp::CGameApp(const vyn::io::CFileId& configFile, IEngineGraphics* graphics, const TModuleRoot& moduleRoot)
    : mConfigFile(configFile), mAppName(kDefaultAppName), mGraphics(graphics), mModuleRoot(moduleRoot)
{
    Construct();
}

CGameApp::CGameApp(const vyn::io::CFileId& pakFile, const HStrNS& pakPlatform, IEngineGraphics* graphics,
                   const TModuleRoot& moduleRoot)
    : mPakFile(pakFile), mPakPlatform(pakPlatform), mAppName(kDefaultAppName), mGraphics(graphics),
      mModuleRoot(moduleRoot)
{
    Construct();
}

CGameApp::CGameApp(IEngineGraphics* graphics, const TModuleRoot& moduleRoot)
    : mAppName(kDefaultAppName), mGraphics(graphics), mModuleRoot(moduleRoot)
{
    Construct();
}

void CGameApp::Construct()
{
    // One application for the whole run: a second one neither replaces the
    // first nor starts anything.
    if (sInstance) return;
    sInstance = this;
    mDebugServices.SetNameQuery([](vyn::CApplicationBase* app) { return app->GetApplicationName(); });
    mDebugServices.SetParamQuery([](vyn::CApplicationBase* app, const char* name, int def) {
        int value = def;
        return app->GetAppParams().GetByName_Int(name, &value, def) ? value : def;
    });
    mPreviousDebugServices = vyn::dbg::SetDebugServices(&mDebugServices);
}

bool CGameApp::Init()
{
    if (!mInitStarted) {
        mInitStarted = true;
        Initialize();
    }
    return mInitialized;
}

const char* CGameApp::GetDataPath() const { return sal::GetAppReadPath(); }

sal::IDisplay* CGameApp::GetDisplay() const { return mEngine ? mEngine->GetDisplay() : nullptr; }

const sal::CReferenceResolution* CGameApp::GetReferenceResolution() const
{
    return mEngine ? &mEngine->GetReferenceResolution() : nullptr;
}

// ---- Initialisation -------------------------------------------------------------

void CGameApp::Initialize()
{
    mInitialized = false;
    if (sInstance != this) return;
    if (!CApplicationBase::Init()) return;
    if (mModuleRoot.mInit) {
        mModuleStarted = mModuleRoot.mInit();
        if (!mModuleStarted)
            QOR_LOG(eLibGut, eLogError, "%s", "the module started with the application did not start\n");
    }
    if (!InitResManager()) return;
    InitAppName();
    // The package and the input devices are optional: without them the game
    // starts on the working folder, or without touches (each stage says why).
    (void)InitPakFileSystem();
    // The log file is a debugging aid: the game runs without it.
    (void)InitFileLog();
    (void)InitInput();
    if (!InitEngine()) return;
    if (!InitGameMode()) return;
    if (!InitGuiSystem()) return;
    (void)InitDbgConsole(); // a debugging aid: the game runs without it
    InitDebugModules();
    mInitialized = true;
}

bool CGameApp::InitResManager()
{
    if (!mResManager) {
        mResManager = vyn::mem::New<res::CResManager>();
        if (!mResManager) return false;
    }
    // A manager from an earlier pass keeps its factories and documents.
    if (!mResManager->IsInitialized() && !mResManager->Init()) return false;
    const bool ok = EnsureFactory<res::CEditResFactory>(*mResManager) &&
                    EnsureFactory<res::CQDFFactory>(*mResManager, mFileSystem) &&
                    EnsureFactory<res::CQDFTextFactory>(*mResManager, mFileSystem);

    // The "cfg" start-up parameter may name another configuration, read only
    // from below the data folder: a name that leaves it keeps the default.
    char current[kConfigNameSize];
    char name[kConfigNameSize];
    // A value too long for the buffer is not copied, so the buffer starts
    // out holding the default.
    if (mConfigFile.GetFullName(current, sizeof current) && sal::StrCopy(name, sizeof name, current, -1) &&
        mParams.GetByName_Str("cfg", name, kConfigNameSize, current)) {
        vyn::io::CFileId asked;
        asked.SetFullName(name);
        if (asked != mConfigFile && app_detail::StaysBelow(asked)) mConfigFile = asked;
    }
    if (mConfigFile.IsEmpty() || !mConfig.IsEmpty()) return ok;

    if (mResManager->FindFactory(dtl::TypeId<res::CQDFTextFactory>())) {
        resFileId file;
        file.SetFileId(mConfigFile);
        res::CResIdQDFText<res::CBinRes> id(mResManager, file);
        if (res::CBinRes* document = id.Load()) mConfig = res::CResLock(static_cast<const res::CRes*>(document));
    }
    return ok;
}

bool CGameApp::InitAppName()
{
    mAppName = mConfig(HStrNS("AppName")).AsStrId(HStrNS(kDefaultAppName));
    return true;
}

bool CGameApp::InitEngine()
{
    if (!mEngine) {
        // The engine's frame steps the characters of this manager; the
        // state-machine service is made over it. Without the character
        // runtime the game runs without characters.
        if (mStateMachines.IsEmpty()) mStateMachines = gutStateMachineMgr::Create();
        CStateMachineMgr* machines = mStateMachines.Get();
        mEngine = mGraphics ? vyn::mem::New<CEngine>(*mGraphics, machines) : vyn::mem::New<CEngine>(machines);
        if (!mEngine) return false;
    } else {
        // A repeated pass starts the engine again from nothing.
        mEngine->End();
    }
    return mEngine->Init(&GetScheduler(), mResManager, mConfig(HStrNS("Engine")), mFileSystem);
}

bool CGameApp::InitGuiSystem()
{
    if (!mGameDataManager) {
        mGameDataManager = vyn::mem::New<gui::CGameDataManager>(mFileSystem);
        if (!mGameDataManager) return false;
        mGameDataManager->mResManager = mResManager;
    }
    if (!mControlFactory) {
        mControlFactory = vyn::mem::New<gui::CControlFactory>();
        if (!mControlFactory || !gui::RegisterStockWidgets(*mControlFactory)) return false;
    }
    if (!mLayoutCreator) {
        // UI files open as layouts whose controls are the stock widgets.
        mLayoutCreator = vyn::mem::New<gui::CLayoutCreator>(mControlFactory);
        if (!mLayoutCreator) return false;
    }
    if (!mEngine) return false;
    if (!mGuiSystem) {
        // The GUI lays out at the engine's reference resolution.
        mGuiSystem = vyn::mem::New<gui::CGuiSystem>(*mLayoutCreator, mEngine->GetReferenceResolution());
        if (!mGuiSystem) return false;
        // A GUI state machine handed to the GUI reads the frame's input
        // devices through it.
        mGuiSystem->SetFrameInput(&CGameStatesInput::Devices());
    }
    if (!mGuiSystem->Init(mEngine ? mEngine->GetAPI() : gfxAPI(), mEngine ? mEngine->GetRenderAPI() : nullptr,
                          mResManager, mGameDataManager))
        return false;
    // The engine's frame updates the GUI's screens and draws them.
    if (mEngine) mEngine->SetGui(mGuiSystem);
    return true;
}

void CGameApp::InitDebugModules()
{
    // Built once: a later pass keeps them.
    if (GetServiceFromName(HStrNS("CGfxDbgCommands"))) return;
    app_detail::AddGfxDebugModule(mModuleManager);
    if (CStateMachineMgr* machines = mStateMachines.Get()) machines->SetDbgSelection(&mModuleSelection);
    RegisterService(app_detail::CreateGfxDbgCommands(this));
    CDbuildService* build = vyn::mem::New<CDbuildService>(mConfig(HStrNS("DBuild")));
    // The service is kept for the inspector when the configuration names a
    // build library; BuildAll cannot say so, since nothing ever builds here.
    if (build && build->HasLibrary())
        RegisterService(build);
    else
        vyn::mem::Delete(build);
}

bool CGameApp::CModuleSelection::GetDbgSelection(gfxScnFrame& frame) const
{
    return app_detail::GetGfxDebugSelection(mApp.mModuleManager, frame);
}

// ---- Services ----------------------------------------------------------------------

void CGameApp::RegisterService(IAppService* service)
{
    if (service) (void)mServices.push_back(service); // without room the service is not registered
}

void CGameApp::UnregisterService(IAppService* service)
{
    const int at = FindService(service);
    if (at < static_cast<int>(mServices.size())) mServices.erase(mServices.begin() + at);
}

int CGameApp::FindService(const IAppService* service) const
{
    const unsigned int count = mServices.size();
    for (unsigned int i = 0; i < count; ++i)
        if (mServices[i] == service) return static_cast<int>(i);
    return static_cast<int>(count);
}

IAppService* CGameApp::GetServiceFromType(TAppTypeId type) const
{
    for (unsigned int i = 0; i < mServices.size(); ++i)
        if (mServices[i]->GetTypeId() == type) return mServices[i];
    return nullptr;
}

IAppService* CGameApp::GetServiceFromName(const HStrNS& name) const
{
    for (unsigned int i = 0; i < mServices.size(); ++i)
        if (mServices[i]->GetName() == name) return mServices[i];
    return nullptr;
}

// ---- Frame helpers -----------------------------------------------------------------

void CGameApp::UpdateStep(unsigned int ms)
{
    if (GetScheduler().IsInitialized() && GetScheduler().IsTimePaused()) GetScheduler().UpdateFixedStep(ms);
}

void CGameApp::ShowGfxDebugModule() { app_detail::EnableGfxDebugModule(mModuleManager, true); }

void CGameApp::HideGfxDebugModule() { app_detail::EnableGfxDebugModule(mModuleManager, false); }

void CGameApp::ReplaceGuiSystem(gui::CGuiSystem* gui)
{
    if (mEngine) mEngine->SetGui(nullptr);
    vyn::mem::Delete(mGuiSystem);
    mGuiSystem = gui;
    if (mEngine) mEngine->SetGui(mGuiSystem);
}

// ---- Shut-down ---------------------------------------------------------------------

void CGameApp::End()
{
    if (mExitCallback) mExitCallback(this);
    vyn::mem::Delete(this);
}

CGameApp::~CGameApp()
{
    // A second application never started anything, so it must not stop
    // what the running one uses (runtime, file system, input).
    if (sInstance != this) return;
    if (mInputRegistered) {
        app_detail::UnregisterInputHandler(this);
        mInputRegistered = false;
    }
    // The manager may outlive the application: its commands stop asking it.
    if (CStateMachineMgr* machines = mStateMachines.Get()) machines->SetDbgSelection(nullptr);
    app_detail::DestroyModuleManager(mModuleManager);
    mModuleManager = nullptr;
    if (mGuiSystem) {
        if (mEngine) mEngine->SetGui(nullptr);
        vyn::mem::Delete(mGuiSystem);
        mGuiSystem = nullptr;
    }
    vyn::mem::Delete(mLayoutCreator);
    mLayoutCreator = nullptr;
    vyn::mem::Delete(mControlFactory);
    mControlFactory = nullptr;
    vyn::mem::Delete(mGameDataManager);
    mGameDataManager = nullptr;
    for (unsigned int i = 0; i < mServices.size(); ++i) vyn::mem::Delete(mServices[i]);
    mServices.clear();
    if (mModuleStarted && mModuleRoot.mEnd) mModuleRoot.mEnd();
    mModuleStarted = false;
    if (mEngine) {
        mEngine->End();
        vyn::mem::Delete(mEngine);
        mEngine = nullptr;
    }
    // The manager lives on while bundles and machines hold it; they have
    // gone with the engine's scenes and the services.
    mStateMachines = gutStateMachineMgr();
    if (mFileLogger) {
        vyn::dbg::RemoveLogger(mFileLogger);
        vyn::mem::Delete(mFileLogger);
        mFileLogger = nullptr;
    }
    mConfig.Reset();
    if (mResManager) {
        while (mResManager->Garbage(-1) != 0) {}
        mResManager->Done();
        vyn::mem::Delete(mResManager);
        mResManager = nullptr;
    }
    app_detail::EndInput();
    UnmountPakFS();
    CApplicationBase::End();
    (void)vyn::dbg::SetDebugServices(mPreviousDebugServices);
    sInstance = nullptr;
}

} // namespace qor
