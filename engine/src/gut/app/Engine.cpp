// The engine service: set-up and shut-down.
#include "gut/app/Engine.h"

#include "anm/api/anmAPI.h"
#include "anm/codecs/AnimCodecLayer.h"
#include "gut/app/EngineGraphics.h"
#include "sal/DebugLog.h"
#include "sal/display/IDisplay.h"
#include "snd/base/API.h"
#include "sal/libc/stringOps.h"
#include "vyn/bindings/Expose.h"
#include "vyn/GuiDebug.h"
#include "vyn/time/CScheduler.h"

namespace qor {

namespace {

using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;

constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
constexpr float kDefaultFOV = 0.53f;
constexpr float kDefaultNear = 1.0f;
constexpr float kDefaultFar = 2000.0f;
constexpr float kDefaultClearComponent = 0.5f;

// A size is taken only from an unsigned-integer node, and only when it fits
// the display's int sizes; anything else keeps the default.
int ReadSize(const res::CResLock& node, int def)
{
    if (node.GetType() != res::eUnsigned) return def;
    const std::uint32_t value = node.AsUnsigned(0);
    return value <= 0x7FFFFFFFu ? static_cast<int>(value) : def;
}

// A real is taken only from a float node: an integer 1 does not count as 1.0.
float ReadReal(const res::CResLock& node, float def) { return node.GetType() == res::eFloat ? node.AsFloat(def) : def; }

// "ClearColor": an array of exactly four elements, each taken when it is a
// real and 0.5 otherwise (a typed array of four reals counts as well);
// anything else gives (0.5, 0.5, 0.5, 0.0).
gal::TColor ReadClearColor(const res::CResLock& node)
{
    const float d = kDefaultClearComponent;
    if (node.GetCount() != 4) return gal::TColor(d, d, d, 0.0f);
    if (node.GetType() == res::eArray && node.GetSize() == 0) {
        float c[4];
        for (std::uint32_t i = 0; i < 4; ++i) c[i] = ReadReal(node.ArrayVal(i), d);
        return gal::TColor(c[0], c[1], c[2], c[3]);
    }
    if (node.GetNode() && node.GetNode()->IsNumberArray()) {
        if (node.GetType() != res::eFloat) return gal::TColor(d, d, d, d);
        const GVec4<float> c = node.AsVec4(GVec4<float>(d, d, d, d));
        return gal::TColor(c.x, c.y, c.z, c.w);
    }
    return gal::TColor(d, d, d, 0.0f);
}

// The layer of an engine made without one: it has no graphics device and
// holds no state, so every such engine may share it.
IEngineGraphics& NoGraphics()
{
    static IEngineGraphics sNone;
    return sNone;
}

} // namespace

CEngine::CEngine(CStateMachineMgr* machines) : mGraphics(&NoGraphics()), mStateMachines(machines) {}

CEngine::CEngine(IEngineGraphics& graphics, CStateMachineMgr* machines) : mGraphics(&graphics), mStateMachines(machines)
{}

CEngine::~CEngine() { End(); }

bool CEngine::ConnectProcesses()
{
    mRenderProcess = mScheduler->Connect(dtl::bind_method<&CEngine::Render>(this), vyn::time::CScheduler::eVariableStep,
                                         0, kRenderPriority);
    return mRenderProcess != kNoProcess;
}

void CEngine::DisconnectProcesses()
{
    if (mScheduler) {
        mScheduler->Disconnect(mRenderProcess);
    }
    mRenderProcess = kNoProcess;
}

bool CEngine::Fail(const char* reason)
{
    char line[160];
    sal::SPrintf(line, sizeof line, "CEngine::Init failed: %s\n", reason);
    QOR_LOG(eLibGut, eLogWarning, "%s", line);
    End();
    return false;
}

void CEngine::InitDisplay()
{
    const res::CResLock display = mConfig(HStrNS("Display"));
    const int width = ReadSize(display(HStrNS("Width")), kDefaultWidth);
    const int height = ReadSize(display(HStrNS("Height")), kDefaultHeight);
    const bool autoRotate = display(HStrNS("EnableAutoRotation")).AsBool(true);
    mAskedWidth = width;
    mAskedHeight = height;

    mDisplay = sal::CreateDisplay();
    if (!mDisplay) return;
    // Absent, each display keeps its own choice (a window multisamples, a
    // headless display does not); given, it holds for both, so headless
    // pictures can be drawn as the window draws them.
    const res::CResLock multisample = display(HStrNS("Multisample"));
    if (!multisample.IsEmpty()) mDisplay->SetMultisample(multisample.AsBool(false));
    mDisplay->SetAutoRotate(autoRotate);
    mDisplay->Resize(width, height);

    if (mGraphics->IsAvailable()) mRenderAPI = mGraphics->CreateRenderAPI(mDisplay);

    mDisplay->SetPos(0, 0);
    mDisplay->SetOrientation(sal::IDisplay::eLandscape);

    // Without a "Reference" entry the reference resolution is the display's
    // own size. "KeepAspect" scales both axes alike (CReferenceResolution).
    const res::CResLock reference = display(HStrNS("Reference"));
    mReference = sal::CReferenceResolution(mDisplay);
    mReference.mKeepAspect = reference(HStrNS("KeepAspect")).AsBool(false);
    mReference.SetResolution(ReadSize(reference(HStrNS("Width")), mDisplay->GetWidth()),
                             ReadSize(reference(HStrNS("Height")), mDisplay->GetHeight()));
}

bool CEngine::Init(vyn::time::CScheduler* scheduler, res::CResManager* resManager, const res::CResLock& config,
                   vyn::io::CFileSystem* fileSystem)
{
    // A second Init starts from nothing rather than leaking the first.
    if (mRunning || mScheduler || mDisplay) End();
    if (!scheduler || !resManager) return Fail("no scheduler or no resource manager");
    mScheduler = scheduler;
    mResManager = resManager;
    mConfig = config;
    mFileSystem = fileSystem;

    if (!ConnectProcesses()) return Fail("the render process cannot be connected");

    InitDisplay();
    if (!mDisplay) return Fail("no display");
    if (!mRenderAPI && mGraphics->IsAvailable()) return Fail("the graphics device cannot be opened on the display");
    if (!mRenderAPI) {
        // Frames still run (logic, sound, input), but nothing reaches the
        // screen: whoever reads the log must not take a blank screen for a
        // drawing fault.
        QOR_LOG(eLibGut, eLogWarning, "%s", "CEngine::Init: no graphics layer was given: frames run without drawing\n");
    }

    // The keyframe animation module, before the graphics root, which is
    // handed it. It is made on the engine's module parts, which the engine
    // keeps across its ends: what an earlier start loaded is served again.
    // Without memory for it the engine runs without keyframe animation.
    if (!mAnimParts) mAnimParts = anm::CModuleParts::Create();
    if (mAnimParts) mAnimation = anm::CAPI::Create(*mAnimParts, mResManager, anm::AnimCodecLayer());

    // The graphics root lives on the render API: without one there is
    // nothing to draw with and nothing is built of it.
    if (mRenderAPI) {
        if (!mAPI.Create(mRenderAPI, mResManager, mFileSystem, mAnimation)) return Fail("no graphics root");
        mManager = mAPI.GetManager();
        mWorld = mAPI.GetWorld();
        mGui = mAPI.GetGui();
        if (gfx::CGui* gui = mAPI.Get() ? mAPI.Get()->GetGui() : nullptr) gui->SetReferenceResolution(&mReference);
        if (!mManager.IsOk() || !mWorld.IsOk() || !mGui.IsOk())
            return Fail("the graphics root has no manager, world or GUI");
    }

    if (!InitRenderPresets()) return Fail("malformed \"RenderPreset\" in the engine configuration");
    if (!mPhysics.Init(mResManager)) return Fail("the physics module cannot start");
    if (!InitQor()) return Fail("the scene, camera, GUI objects or sound cannot be made");

    mDebugDesktop = vynGetDebugDesktop();
    mRunning = true;
    return true;
}

bool CEngine::InitQor()
{
    mClearColor = ReadClearColor(mConfig(HStrNS("ClearColor")));
    if (mAPI.IsOk() && !InitScene()) return false;

    mSndAPI = sndAPI::Create(mFileSystem);
    // The platform's audio starts with the first sound played, not here: the
    // first frames need none, and a run that plays nothing neither waits for
    // the audio driver to start nor for it to wind down at the exit.
    if (snd::CAPI* module = mSndAPI.Get()) module->SetOutputOnFirstPlay(true);
    mSndDevice = mSndAPI.GetDevice(0);
    mMediaLibrary = mSndAPI.GetMediaLibrary(mSndDevice);
    return !mSndAPI.IsEmpty() && mSndDevice.IsOk() && !mMediaLibrary.IsEmpty();
}

bool CEngine::InitScene()
{
    mScene = mWorld.CreateScene(HStrNS("Default"));
    if (!mScene.IsOk()) return false;
    mCamera = mWorld.CreateCamera(HStrNS("Camera"));
    if (!mCamera.IsOk()) return false;

    const res::CResLock camera = mConfig(HStrNS("Camera"));
    const float fov = ReadReal(camera(HStrNS("FOV")), kDefaultFOV);
    const float nearPlane = ReadReal(camera(HStrNS("NEAR")), kDefaultNear);
    const float farPlane = ReadReal(camera(HStrNS("FAR")), kDefaultFar);
    // The frame the engine draws in is the display turned to its orientation.
    const int frameWidth = mDisplay ? mDisplay->GetOrientedWidth() : 0;
    const int frameHeight = mDisplay ? mDisplay->GetOrientedHeight() : 0;
    const float aspect = frameHeight > 0 ? static_cast<float>(frameWidth) / static_cast<float>(frameHeight) : 1.0f;
    mCamera.SetProjectionFOV(fov, aspect, nearPlane, farPlane, true);

    // Layers draw in the order they are made: scene, sprites, debug on top.
    // A layer or object that cannot be made leaves its handle empty; only the
    // scene-drawing object is required.
    const gfxGuiLayer sceneLayer = mGui.CreateLayer(HStrNS("SceneDraw"), false);
    mSceneDrawObj = mGui.CreateSceneDrawObj(HStrNS("Render"), HStrNS("Default"));
    (void)sceneLayer.AddObj(mSceneDrawObj);
    mSceneDrawObj.SetCamera(mCamera);
    mSceneDrawObj.SetScene(mScene);
    if (!mSceneDrawObj.IsOk()) return false;

    const gfxGuiLayer spriteLayer = mGui.CreateLayer(HStrNS("SpriteGui"), false);
    mSpriteBatchObj = mGui.CreateSpriteBatchObj(HStrNS("SpriteGui"));
    (void)spriteLayer.AddObj(mSpriteBatchObj);

    const gfxGuiLayer debugLayer = mGui.CreateLayer(HStrNS("DebugGui"), false);
    mDebugObj = mGui.CreateDebugObj(HStrNS());
    // Built-in font 0, white with alpha 0, mode 1.
    const unsigned int textMode = 1;
    mDebugObj.InitText(mManager, 0, GVec4<float>(1.0f, 1.0f, 1.0f, 0.0f), textMode);
    mDebugObj.SetCamera(mCamera);
    (void)debugLayer.AddObj(mDebugObj);
    if (mDebugObj.IsOk()) vyn::dbg::AddGuiDebug(&mDebugObj);
    return true;
}

void CEngine::End()
{
    mRunning = false;
    vynExpose::DettachAll();
    mCamera.Reset();
    // The desktop and its windows draw through the debug-draw object: they
    // go before it.
    (void)mDebugDesktop.Destroy();
    vyn::dbg::RemoveGuiDebug(&mDebugObj);
    // Dropped as a handle: its own Reset only clears what was drawn, and the
    // object would keep the camera it was given (and the camera's
    // animations) past the end of the animation module below.
    mDebugObj = gfxGuiDebugObj();
    mSceneDrawObj.Reset();
    mSpriteBatchObj.Reset();
    mGui.Reset();
    mScene.Reset();
    mWorld.Reset();
    mManager.Reset();
    mAPI.Reset();
    // Library, device, module: the module drops its own references last.
    mMediaLibrary = sndMediaLibrary();
    mSndDevice = sndDevice();
    mSndAPI = sndAPI();

    if (mRenderAPI) {
        mGraphics->DestroyRenderAPI(mRenderAPI);
        mRenderAPI = nullptr;
    }
    // The display goes whether or not a render API was made on it.
    if (mDisplay) {
        mReference.SetDisplay(nullptr);
        sal::DestroyDisplay(mDisplay);
        mDisplay = nullptr;
    }
    anm::CAPI::Destroy(mAnimation);
    mAnimation = nullptr;
    (void)mPhysics.Shutdown();

    // The process would otherwise run on an empty engine.
    DisconnectProcesses();
    mScheduler = nullptr;
    mFileSystem = nullptr;
    mConfig.Reset();
    mResolutions.clear();
}

} // namespace qor
