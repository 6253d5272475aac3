#pragma once
// The engine service: the one object that owns the display, the graphics
// device, the graphics root with its world, GUI and default scene, the
// current camera, the GUI objects through which scene, sprites and debug
// drawing reach the screen, and the sound module; it starts and stops the
// keyframe animation and physics modules, configures the render presets,
// runs the default scene's logic update when the application's logic step
// calls it (UpdateScene), runs the frame (one function that lists a frame's
// steps in order and hands each the frame's context: see Render) and turns
// resource file ids into loaded resources.
//
// The game application makes exactly one, keeps it, and hands it to the
// parts that act on it when it makes them.
// It is configured by the "Engine" section of the application configuration:
//   .Display { .Width 1024 .Height 768 .EnableAutoRotation true
//              .Reference { .Width .. .Height .. } }
//   .Camera { .FOV 0.53 .NEAR 1.0 .FAR 2000.0 }       // reals only
//   .ClearColor [ r g b a ]                             // reals; default grey
//   .RenderPreset { .Name 'MyPreset' .Config { ... } }  // see EnginePresets.cpp
// A missing key is never an error: each has its default.
//
// The graphics device is reached through the IEngineGraphics layer the
// engine is made with (EngineGraphics.h). Made without one, or with one that
// has no graphics device, the engine runs with no render API and
// so with no graphics root: no world, scene, camera or GUI objects (their
// handles stay empty). Frames run sound and callbacks but draw nothing.
//
// Main thread only; no cache of its own: every load goes through the
// resource manager's factories, which share a loaded document.
#include <cstdint>

#include "dtl/delegate.h"
#include "dtl/vector.h"
#include "gal/base/Color.h"
#include "vyn/dbg/DebugDesktop.h"
#include "gfx/root/gfxAPI.h"
#include "gut/app/FrameContext.h"
#include "gut/app/StepRecord.h"
#include "gfx/gui/gfxGui.h"
#include "phy/world/Physics.h"
#include "snd/sndHandles.h"
#include "res/CResLock.h"
#include "res/CResRef.h"
#include "res/resFileId.h"
#include "sal/display/CReferenceResolution.h"

namespace qor::vyn::time {
class CScheduler;
}
namespace qor::vyn::io {
class CFileSystem;
}
namespace qor::vyn::input {
struct TKeyboardEvent;
struct TMouseEvent;
} // namespace qor::vyn::input
namespace qor::res {
class CResManager;
class CUnmanagedRes;
} // namespace qor::res
namespace qor::gal {
class CRenderAPI;
}
namespace qor::anm {
class CAPI;
class CModuleParts;
} // namespace qor::anm
namespace qor::sal {
class IDisplay;
}
namespace qor::gui {
class CGuiSystem;
}

namespace qor {

class IEngineGraphics;
class CStateMachineMgr;

class CEngine {
public:
    using TCallback = dtl::delegate<void(unsigned int)>;

    // One entry of the resolution stack: the display's size and the
    // reference size when pushed, and the size last asked of SetResolution.
    struct TResolution {
        std::int32_t mWidth = 0;
        std::int32_t mHeight = 0;
        std::int32_t mRefWidth = 0;
        std::int32_t mRefHeight = 0;
        std::int32_t mAskedWidth = 0;
        std::int32_t mAskedHeight = 0;
    };

    // The engine's scheduler process: the frame.
    static constexpr unsigned int kRenderPriority = 0x1000;
    // Id of a process that is not connected.
    static constexpr unsigned int kNoProcess = 0xFFFFFFFFu;
    // Buffer mask handed to the frame's clear: every buffer.
    static constexpr unsigned int kClearAll = 0xFFFF;

    // Debug keys (taken only with bit 0 of the event's mFlags set).
    static constexpr unsigned int kKeyFlipTimeScale = 36;   // pressed
    static constexpr unsigned int kKeyUnloadResources = 37; // released
    static constexpr unsigned int kKeyReloadResources = 38; // released
    static constexpr unsigned int kKeyEndContext = 39;      // released
    static constexpr unsigned int kKeyInitContext = 40;     // released

    // An engine without a graphics device. `machines` is the character
    // state-machine manager whose update counter the engine's update
    // advances and whose machines' poses its frame writes (null: none); it
    // outlives the engine.
    explicit CEngine(CStateMachineMgr* machines = nullptr);
    // An engine that draws through `graphics`, which outlives it.
    explicit CEngine(IEngineGraphics& graphics, CStateMachineMgr* machines = nullptr);
    // Calls End.
    ~CEngine();
    CEngine(const CEngine&) = delete;
    CEngine& operator=(const CEngine&) = delete;

    // ---- Set-up and shut-down (Engine.cpp) --------------------------------------
    // Builds everything from the scheduler, the resource manager and the
    // "Engine" section of the configuration (an empty lock when absent):
    // connects the render process, makes the display, the
    // render API (through the installed graphics layer), the graphics root,
    // the animation module, the render presets, the physics module, the
    // scene, camera, GUI objects, clear colour and sound, and takes the
    // debug desktop. True on success. On failure nothing is left: the
    // process is disconnected, everything built is released (End), the
    // failing step is written to the log, and false is returned. A running
    // engine is ended first.
    // `fileSystem` is the stack whose plain files GetResFromStdFS reads
    // (without one those reads find nothing).
    [[nodiscard]] bool Init(vyn::time::CScheduler* scheduler, res::CResManager* resManager, const res::CResLock& config,
                            vyn::io::CFileSystem* fileSystem = nullptr);
    // The second half of Init: clear colour, then (with a graphics root)
    // scene, camera and GUI objects, then sound. False at the first step
    // that fails; Init then tears down.
    [[nodiscard]] bool InitQor();
    // The default scene "Default", the camera "Camera" with the configured
    // projection, and the GUI layers in drawing order: "SceneDraw" with the
    // scene-drawing object "Render" (render service "Default") on the scene
    // and camera, "SpriteGui" with the sprite batch "SpriteGui", "DebugGui"
    // with the debug-draw object, registered as the program's debug drawing.
    // False when the scene, camera or scene-drawing object cannot be made.
    [[nodiscard]] bool InitScene();
    // Releases everything Init built, disconnects the process and forgets
    // the scheduler. Safe on a partly built, never started or ended engine.
    void End();
    // True between a successful Init and End.
    bool IsRunning() const { return mRunning; }

    // ---- Render presets (EnginePresets.cpp) -------------------------------------
    // Reads "RenderPreset" of the configuration: none changes nothing; an
    // existing name is made current ("Config" is not read); a new name gets
    // a copy of the current preset with "Config" applied, stored and made
    // current. False, with the table and current preset unchanged, on a
    // missing or non-name "Name", a malformed "Config", or an entry with no
    // graphics root to hold it (no graphics layer).
    [[nodiscard]] bool InitRenderPresets();
    // "BlendSorter": missing leaves the field; "None" 0, "SortByZ" 1,
    // "SortByLayer" 2; anything else false.
    [[nodiscard]] static bool ParseRPBlendSorter(gfx::TRenderParams& params, const res::CResLock& node);
    // "Reflection": "Enabled", "Render2Texture", "Scale" (each defaulting to
    // the present value) and "ClearColor" (missing: unchanged; else an array
    // of exactly four numbers, or false).
    [[nodiscard]] static bool ParseRPReflection(gfx::TRenderParams& params, const res::CResLock& node);
    // "Lighting": "Enabled", "LightsPerObject"; always true.
    [[nodiscard]] static bool ParseRPLighting(gfx::TRenderParams& params, const res::CResLock& node);
    // "Shadows": missing node true (unchanged); "Type" "None" 0, "ShadowMap"
    // 1, "Plannar" 2; any other or missing "Type" false.
    [[nodiscard]] static bool ParseRPShadows(gfx::TRenderParams& params, const res::CResLock& node);
    // Sets the reflection scale of the current preset only; nothing when the
    // table has no entry of the current name.
    void SetReflectionResolutionParam(float scale);

    // ---- Frame (EngineFrame.cpp) ------------------------------------------------
    // The scene's logic update, the last part of the application's logic
    // step: advances the default scene by the step's length times the time
    // scale (truncated toward zero). Nothing on an engine that is not
    // running.
    void UpdateScene(const TStepRecord& step);
    // Scheduler process (every pass, after the periodic ones): the frame.
    // Its context is gathered once (MakeFrameContext) and the steps run in
    // this order (RunFrame): the scene's render update, the writing of the
    // poses of the state machines the logic update stepped, the sound
    // device's update (handed the frame's clock reading, which its channels
    // go by), the pre-render callbacks, the GUI's update and the queuing of
    // its drawing; then, when the render target can begin a frame: clear to
    // the clear colour, the render callbacks, texture bakes, the GUI layers
    // with the scene, sprite and debug resets, and the frame is presented.
    // Input was gathered before the pass, at the same clock reading. Nothing
    // on an engine that is not running.
    void Render(unsigned int elapsed, vyn::time::CScheduler& scheduler);
    // What a frame covering `elapsed` ms of `scheduler`'s pass knows.
    TFrameContext MakeFrameContext(unsigned int elapsed, const vyn::time::CScheduler& scheduler) const;
    void RunFrame(const TFrameContext& frame);
    // True when this frame's draw calls are left out: its display will not
    // show it and nothing needs its picture. A frame its display did not
    // want that must be drawn all the same is made wanted.
    [[nodiscard]] bool SkipsDrawing(IEngineGraphics& graphics);
    // The GUI whose screens the frame updates and draws (null: none); the
    // application hands it over once it has made it, and takes it back
    // before destroying it.
    void SetGui(gui::CGuiSystem* gui) { mGuiSystem = gui; }

    // Callback lists: registration order, each delegate at most once; a
    // callback may register or unregister callbacks while its list runs (one
    // added is called in the same pass).
    void RegisterOnPreRenderCallback(TCallback callback);
    void UnRegisterOnPreRenderCallback(TCallback callback);
    // Index of the callback, or the list's size when it is not registered.
    int FindOnPreRenderCallback(TCallback callback) const;
    void RegisterOnRenderCallback(TCallback callback);
    void UnRegisterOnRenderCallback(TCallback callback);
    int FindOnRenderCallback(TCallback callback) const;

    // Resizes the display to width x height, landscape when width > height
    // (else portrait), sets the matching custom video mode and, with
    // `setReference`, makes the display's size the reference resolution.
    void SetResolution(int width, int height, bool setReference);
    // Saves the display size and reference resolution on the stack.
    void PushResolution();
    // Restores the last saved entry and removes it; nothing when empty.
    void PopResolution();
    // mWidth, mHeight (and mAsked...): the size last asked of SetResolution
    // (or of the configuration, or restored by PopResolution); mRefWidth,
    // mRefHeight: the current reference size.
    TResolution GetResolution() const;
    // Makes `camera` the current camera of the scene drawing and the debug
    // drawing; its projection is not changed.
    void SetCamera(gfxScnCam& camera);

    // Gives the graphics context up and takes it back through the engine's
    // graphics layer; false when that did not happen (or there is no render
    // API).
    [[nodiscard]] bool EndGraphicsContext();
    [[nodiscard]] bool InitGraphicsContext();

    // Debug keys (see kKey...): true when the engine took the event.
    bool OnKeyboardEvent(const vyn::input::TKeyboardEvent& event);
    // Always false.
    bool OnMouseEvent(const vyn::input::TMouseEvent& event);

    // Priority of the render process.
    void SetRenderPriority(unsigned int priority);
    // From the scheduler's record of the render process; 0 when not connected.
    unsigned int GetRenderPriority() const;

    // ---- Resource access (EngineRes.cpp) ----------------------------------------
    // The binary document of `id`, loaded once and shared: two ids the file
    // system places at the same bytes share one resource. Empty when the file
    // is missing or unreadable, or without the binary factory.
    res::CResRef GetRes(const resFileId& id);
    // The text document of `id`, parsed and converted once and shared. Empty
    // when missing, unparsable, or without the text factory.
    res::CResRef GetTextRes(const resFileId& id);
    // A file-reference node: a lock on the root of the binary document it
    // names (empty when that cannot be loaded). Any other node, or an empty
    // lock: a copy of `lock`.
    res::CResLock GetAsRes(const res::CResLock& lock);
    res::CResRef GetAsRes(const res::CResRef& ref);
    // The same through GetTextRes.
    res::CResLock GetAsTextRes(const res::CResLock& lock);
    res::CResRef GetAsTextRes(const res::CResRef& ref);
    // Reads the binary (text) document straight from the operating system's
    // files, past the mounted packages, into `res`, outside the resource
    // manager, and answers a reference to it. When the file cannot be opened
    // or read, `res` is left empty and so is the reference's content.
    res::CResRef GetResFromStdFS(const resFileId& id, res::CUnmanagedRes& res);
    res::CResRef GetTextResFromStdFS(const resFileId& id, res::CUnmanagedRes& res);
    // The keyframe animation of `id`; empty while the animation module does
    // not exist.
    res::CResRef GetAnim(const resFileId& id);

    // ---- Parts ------------------------------------------------------------------
    // What Init made or was handed, for whoever composes the game on the
    // engine; each is empty (or null) before Init and after End.
    res::CResManager* GetResManager() const { return mResManager; }
    sal::IDisplay* GetDisplay() const { return mDisplay; }
    // The reference resolution of the display, set from the configuration's
    // "Display" section; what the GUI lays out at, its sprites are placed in
    // and touches are scaled to. Converts for no display before Init and
    // after End.
    sal::CReferenceResolution& GetReferenceResolution() { return mReference; }
    const sal::CReferenceResolution& GetReferenceResolution() const { return mReference; }
    gal::CRenderAPI* GetRenderAPI() const { return mRenderAPI; }
    vyn::time::CScheduler* GetScheduler() const { return mScheduler; }
    const gfxAPI& GetAPI() const { return mAPI; }
    const gfxManager& GetManager() const { return mManager; }
    gfxWorld& GetWorld() { return mWorld; }
    const gfxWorld& GetWorld() const { return mWorld; }
    const gfxGui& GetGfxGui() const { return mGui; }
    gfxScene& GetScene() { return mScene; }
    const gfxScene& GetScene() const { return mScene; }
    gfxGuiDebugObj& GetDebugObj() { return mDebugObj; }
    gfxGuiSceneDrawObj& GetSceneDrawObj() { return mSceneDrawObj; }
    const gfxGuiSpriteBatchObj& GetSpriteBatchObj() const { return mSpriteBatchObj; }
    gfxScnCam& GetCamera() { return mCamera; }
    const gfxScnCam& GetCamera() const { return mCamera; }
    // The physics module this engine starts and ends: whatever makes physics
    // worlds is handed it and makes them from it.
    phy::CPhysics& GetPhysics() { return mPhysics; }
    const phy::CPhysics& GetPhysics() const { return mPhysics; }
    // The keyframe animation module (null before Init, after End, or
    // without memory for it) and the parts everything made of it is handed.
    anm::CAPI* GetAnimation() const { return mAnimation; }
    anm::CModuleParts* GetAnimationParts() const { return mAnimParts.get(); }
    // The sound parts; a caller may put others (or none) in their place.
    sndAPI& GetSndAPI() { return mSndAPI; }
    sndDevice& GetSndDevice() { return mSndDevice; }
    sndMediaLibrary& GetMediaLibrary() { return mMediaLibrary; }
    const vynDebugDesktop& GetDebugDesktop() const { return mDebugDesktop; }
    // The state-machine manager the engine was made with (null: none).
    CStateMachineMgr* GetStateMachines() const { return mStateMachines; }
    // The colour each frame starts from.
    const gal::TColor& GetClearColor() const { return mClearColor; }
    void SetClearColor(const gal::TColor& color) { mClearColor = color; }
    // How fast the scene's clock runs against the frame's.
    float GetTimeScale() const { return mTimeScale; }
    void SetTimeScale(float scale) { mTimeScale = scale; }
    // The scheduler's id of the render process (kNoProcess while not
    // connected).
    unsigned int GetRenderProcess() const { return mRenderProcess; }
    // The "Engine" section the engine reads its settings from.
    const res::CResLock& GetConfig() const { return mConfig; }
    void SetConfig(const res::CResLock& config) { mConfig = config; }
    const dtl::svector<TResolution>& GetResolutions() const { return mResolutions; }
    const dtl::svector<TCallback>& GetPreRenderCallbacks() const { return mPreRenderCallbacks; }
    const dtl::svector<TCallback>& GetRenderCallbacks() const { return mRenderCallbacks; }

private:
    res::CResManager* mResManager = nullptr; // not owned
    sal::IDisplay* mDisplay = nullptr;       // owned (CreateDisplay / DestroyDisplay)
    sal::CReferenceResolution mReference;    // of mDisplay
    gal::CRenderAPI* mRenderAPI = nullptr;   // owned, through the graphics layer
    gfxAPI mAPI;
    gfxManager mManager;
    gfxWorld mWorld;
    gfxGui mGui;
    gfxScene mScene; // "Default"
    gfxGuiDebugObj mDebugObj;
    gfxGuiSceneDrawObj mSceneDrawObj;
    gfxGuiSpriteBatchObj mSpriteBatchObj;
    gfxScnCam mCamera;
    phy::CPhysics mPhysics; // started by Init, ended by End
    sndAPI mSndAPI;
    sndDevice mSndDevice;
    sndMediaLibrary mMediaLibrary;
    gal::TColor mClearColor;
    dtl::svector<TCallback> mPreRenderCallbacks;
    dtl::svector<TCallback> mRenderCallbacks;
    vynDebugDesktop mDebugDesktop;
    float mTimeScale = 1.0f;
    vyn::time::CScheduler* mScheduler = nullptr; // not owned
    vyn::io::CFileSystem* mFileSystem = nullptr; // not owned
    unsigned int mRenderProcess = kNoProcess;
    res::CResLock mConfig; // the "Engine" section
    dtl::svector<TResolution> mResolutions;

    // Connects the render process; false when it cannot be.
    [[nodiscard]] bool ConnectProcesses();
    void DisconnectProcesses();
    // Logs why Init failed and ends the engine; always false.
    bool Fail(const char* reason);
    void InitDisplay();
    // Sets the display size, orientation and custom mode for width x height.
    void ApplyDisplaySize(int width, int height);

    IEngineGraphics* mGraphics;
    CStateMachineMgr* mStateMachines;      // not owned
    gui::CGuiSystem* mGuiSystem = nullptr; // not owned
    bool mRunning = false;
    // The keyframe animation module Init made (End destroys it), on the
    // engine's module parts.
    dtl::CRefPtr<anm::CModuleParts> mAnimParts;
    anm::CAPI* mAnimation = nullptr;
    std::int32_t mAskedWidth = 0;
    std::int32_t mAskedHeight = 0;
};

} // namespace qor
