#pragma once
// The game's application object: one for the whole run (whoever made it
// holds it; nothing else reaches it). It is the program's composition root:
// Init builds, in a fixed order of stages, the engine (handed the graphics
// layer the application was made with), the GUI and the services, and hands
// each what it uses; it routes input and keeps the registry of application
// services.
//
// Stages of one initialisation pass (Initialize), in order; the first that
// fails ends the pass with mInitialized false, leaving what earlier stages
// built in place (a later pass reuses it):
//   1 application base (runtime core, file system on the data folder,
//     scheduler), 2 game utilities, 3 resource manager with its factories and
//     the configuration document, 4 application name, 5 package, 6 input,
//     7 engine (the character state-machine manager first, then the engine
//     on the graphics layer, that manager and the file system), 8 module
//     manager,
//     9 GUI system (handed to the engine, whose frame updates and draws
//     it), 10 debug console, 11 debug modules and the data-build service.
// Stages 2, 4, 5, 6, 10 and 11 cannot fail. A missing or unreadable
// configuration is no failure: mConfig stays empty and every reader takes
// its defaults.
//
// Configuration safety: a configuration named by the "cfg" start-up
// parameter is read only when its path stays below the data folder (relative,
// no ".." step, no drive); the package named by "Pak" likewise; the file log
// is written only below the save folder; the console program named by the
// configuration is never started.
//
// The object is made with vyn::mem::New; End destroys and frees it.
// Main thread only.
#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "gut/anm/CStateMachineMgr.h"
#include "gut/anm/StateMachineCommands.h"
#include "gut/app/StepRecord.h"
#include "sal/KeyCodes.h"
#include "vyn/app/AppService.h"
#include "res/CResLock.h"
#include "vyn/app/ApplicationBase.h"
#include "vyn/dbg/DebugServices.h"
#include "vyn/dbg/FileLogger.h"
#include "vyn/io/FileId.h"
#include "vyn/strings/HashString.h"
#include "gut/app/ModuleRoot.h"

namespace qor::vyn::io {
class IFileSystem;
}
namespace qor::vyn::dbg {
class CFileLogger;
}
namespace qor::vyn::input {
struct TInputEvent;
struct TKeyboardEvent;
} // namespace qor::vyn::input
namespace qor::res {
class CResManager;
}
namespace qor::gui {
class CGameDataManager;
class CGuiSystem;
class CControlFactory;
class CLayoutCreator;
} // namespace qor::gui

namespace qor {

class CEngine;
class CGameModuleManager;
class IEngineGraphics;

class CGameApp : public vyn::CApplicationBase {
public:
    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    using TExitCallback = dtl::delegate<void(CGameApp*)>;

    // Debug keys handled by OnKeyboardEvent (only with bit 0 of mFlags set).
    static constexpr unsigned int kKeyToggleGfxDebug = vyn::input::eKeyDebugToggle;
    static constexpr unsigned int kKeyTogglePause = 35;
    static constexpr unsigned int kKeyStep = 16;
    // The fixed step of the step key, in milliseconds.
    static constexpr unsigned int kStepMs = 33;

    // Each constructor stores its arguments and, when no application exists
    // yet, becomes the process's one application; Init starts it. A second
    // application is neither registered nor initialised. `graphics` is the
    // layer the engine draws through (it outlives the application); without
    // one the engine has no graphics device and draws nothing. `moduleRoot`
    // is the library started with the application (none by default).
    explicit CGameApp(const vyn::io::CFileId& configFile, IEngineGraphics* graphics = nullptr,
                      const TModuleRoot& moduleRoot = {});
    CGameApp(const vyn::io::CFileId& pakFile, const HStrNS& pakPlatform, IEngineGraphics* graphics = nullptr,
             const TModuleRoot& moduleRoot = {});
    explicit CGameApp(IEngineGraphics* graphics = nullptr, const TModuleRoot& moduleRoot = {});
    // Tears down in the reverse order of the stages (see GameApp.cpp), ends
    // the application base, and frees the process's one place for an
    // application when it is this object.
    ~CGameApp() override;

    // The first call runs the first initialisation pass; every call answers
    // whether the application is initialised (a failed start is not retried
    // by asking again).
    [[nodiscard]] bool Init() override;
    // One initialisation pass from stage 1 (again, on a started application).
    void Initialize();
    // The exit callback (when set), then destroys and frees this object.
    void End() override;
    const char* GetApplicationName() const override { return mAppName.c_str(); }
    // The read-only data folder.
    const char* GetDataPath() const override;
    // The engine's display; null before the engine has one.
    sal::IDisplay* GetDisplay() const override;
    const sal::CReferenceResolution* GetReferenceResolution() const override;

    // Input: key events to the debug keys, the debug desktop (while the
    // graphics debug module shows it) then the engine, pointer events to the
    // desktop then the engine; what they do not take goes to the game
    // modules and then the GUI system.
    void OnInputEvent(const vyn::input::TInputEvent& event);
    // The application's debug keys; false unless bit 0 of mFlags is set.
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent& event);
    // While time is paused: advances the scheduler by exactly `ms`.
    void UpdateStep(unsigned int ms);
    // One logic step (AppLogicStep.cpp). The module manager's fixed-step
    // process runs it once per period with the step's record; it hands the
    // record to each part in this order: the input devices promote the
    // events gathered for the step, the game states' clock (the registered
    // CGameStates service), the enabled modules, the default scene's logic
    // update.
    void RunLogicStep(const TStepRecord& step);
    void ShowGfxDebugModule();
    void HideGfxDebugModule();

    // Service registry, in registration order; it owns its services.
    // Null is ignored; no duplicate check.
    void RegisterService(IAppService* service);
    // Removes the first entry that is `service`, without destroying it.
    void UnregisterService(IAppService* service);
    // Index of the first entry that is `service`, or the entry count.
    int FindService(const IAppService* service) const;
    // The first service whose GetTypeId() is `type`, or null.
    IAppService* GetServiceFromType(TAppTypeId type) const;
    // The first service whose GetName() is the same interned name (so letter
    // case does not matter), or null.
    IAppService* GetServiceFromName(const HStrNS& name) const;
    template <class T> T* GetService() const { return static_cast<T*>(GetServiceFromType(T::GetClassType())); }
    unsigned int GetServiceCount() const { return mServices.size(); }
    IAppService* GetServiceAt(unsigned int i) const { return i < mServices.size() ? mServices[i] : nullptr; }

    // Package, console and file log (PakMount.cpp).
    // Opens `file` (extension forced to "pakh"; no folder: the file system's
    // working folder) with `platform` and mounts it on top of the file-system
    // stack, replacing the package mounted before, whose working folder
    // becomes the stack's. False, leaving the mounted package in place, when
    // `file` is empty or its header does not exist.
    [[nodiscard]] bool MountPakFS(const vyn::io::CFileId& file, const HStrNS& platform);
    // Unmounts and destroys the mounted package; always true.
    bool UnmountPakFS();
    // Makes the log file the "FileLog" section names, below the save folder;
    // always true. Not called by the initialisation.
    bool InitFileLog();

    // The stages.
    [[nodiscard]] bool InitResManager();
    bool InitAppName();
    [[nodiscard]] bool InitPakFileSystem();
    [[nodiscard]] bool InitInput();
    [[nodiscard]] bool InitEngine();
    [[nodiscard]] bool InitGameMode();
    [[nodiscard]] bool InitGuiSystem();
    [[nodiscard]] bool InitDbgConsole();

    void SetExitCallback(const TExitCallback& callback) { mExitCallback = callback; }

    // What the application built, for whoever composes the game on it.
    CEngine* GetEngine() const { return mEngine; }
    // The character state-machine manager the engine's frame steps (empty
    // before the engine stage, or when the character runtime cannot start):
    // what the state-machine service is made over.
    const gutStateMachineMgr& GetStateMachines() const { return mStateMachines; }
    gui::CGuiSystem* GetGuiSystem() const { return mGuiSystem; }
    gui::CGameDataManager* GetGameDataManager() const { return mGameDataManager; }
    CGameModuleManager* GetModuleManager() const { return mModuleManager; }
    const res::CResLock& GetConfig() const { return mConfig; }
    // The configuration file the application was made on (or that its
    // start-up options named in its place).
    const vyn::io::CFileId& GetConfigFile() const { return mConfigFile; }
    // The package the configuration names: none named, opened and read, or
    // named but not opened, or opened with a header that could not be read.
    enum EPackage { eNoPackage, ePackageRead, ePackageNotOpened, ePackageDamaged };
    EPackage GetPackageState() const;

    // True while this object is the process's one application: the first
    // made of those still alive.
    bool IsTheApplication() const { return sInstance == this; }
    // True while an application exists in the process.
    static bool HasApplication() { return sInstance != nullptr; }
    // The process's application, or null.
    static CGameApp* GetInstance() { return sInstance; }

    // The mounted package (null without one), the file it was opened from
    // and its platform name.
    vyn::io::IFileSystem* GetPakFS() const { return mPakFS; }
    const vyn::io::CFileId& GetPakFile() const { return mPakFile; }
    const HStrNS& GetPakPlatform() const { return mPakPlatform; }
    // The file log sink InitFileLog made; null before.
    vyn::dbg::CFileLogger* GetFileLogger() const { return mFileLogger; }
    // The debug services the runtime's start-up brings up for this application.
    vyn::dbg::CDebugServices& GetDebugServices() { return mDebugServices; }
    res::CResManager* GetResManager() const { return mResManager; }
    gui::CLayoutCreator* GetLayoutCreator() const { return mLayoutCreator; }
    // The factory of the controls layouts are made of (null before the GUI
    // starts): the game adds its own widget types to it before the first
    // layout loads.
    gui::CControlFactory* GetControlFactory() const { return mControlFactory; }
    // Puts `gui` (made with vyn::mem::New; the application owns it) in place
    // of the GUI system, which is destroyed; the engine feeds and draws the
    // new one.
    void ReplaceGuiSystem(gui::CGuiSystem* gui);

private:
    // The process's one application: what keeps a second one from starting
    // or stopping what the first one uses.
    static CGameApp* sInstance;

    vyn::io::IFileSystem* mPakFS = nullptr;
    CEngine* mEngine = nullptr;
    gutStateMachineMgr mStateMachines;
    CGameModuleManager* mModuleManager = nullptr;
    gui::CGameDataManager* mGameDataManager = nullptr;
    gui::CGuiSystem* mGuiSystem = nullptr;
    // The stock widgets that UI files' layouts build; outlives the GUI system.
    gui::CControlFactory* mControlFactory = nullptr;
    // Makes the layouts of UI files over that factory; outlives the GUI system.
    gui::CLayoutCreator* mLayoutCreator = nullptr;
    res::CResManager* mResManager = nullptr;
    vyn::io::CFileId mConfigFile;
    vyn::io::CFileId mPakFile;
    HStrNS mPakPlatform;
    res::CResLock mConfig;
    HStrNS mAppName;
    vyn::dbg::CFileLogger* mFileLogger = nullptr;
    // The start-up that was in place before this application's.
    vyn::dbg::CDebugServices mDebugServices;
    vyn::dbg::IDebugServices* mPreviousDebugServices = nullptr;
    dtl::svector<IAppService*> mServices;
    // Answers the character state machines' commands with the graphics debug
    // module's selection; handed to the manager where the module is made.
    class CModuleSelection final : public IDbgSelection {
    public:
        explicit CModuleSelection(const CGameApp& app) : mApp(app) {}
        bool GetDbgSelection(gfxScnFrame& frame) const override;

    private:
        const CGameApp& mApp;
    };
    CModuleSelection mModuleSelection{*this};
    bool mInitialized = false;
    TExitCallback mExitCallback;
    void Construct();
    void InitDebugModules();
    IEngineGraphics* mGraphics = nullptr; // not owned
    TModuleRoot mModuleRoot;
    bool mModuleStarted = false;
    bool mInitStarted = false;
    // The delegate under which OnInputEvent is registered with the dispatcher.
    bool mInputRegistered = false;
};

} // namespace qor
