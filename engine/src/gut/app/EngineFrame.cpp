// The engine service's frame: the scene's logic update, the render process,
// the callback lists, resolution and camera, debug keys and process tuning.
#include <climits>
#include <optional>

#include "gut/app/Engine.h"
#include "gut/anm/CStateMachineMgr.h"
#include "gal/RenderAPI.h"
#include "gfx/api/CScene.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gui/base/GuiSystem.h"
#include "gut/app/EngineGraphics.h"
#include "sal/display/IDisplay.h"
#include "sal/gles/DrawsLeftOut.h"
#include "vyn/InputEvents.h"
#include "vyn/time/CScheduler.h"

namespace qor {

namespace {

// elapsed x scale, truncated toward zero, held inside int.
int ScaleTime(unsigned int elapsed, float scale)
{
    if (scale == 1.0f) return elapsed > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(elapsed);
    const float scaled = scale * static_cast<float>(elapsed);
    if (!(scaled == scaled)) return 0;
    if (scaled >= 2147483520.0f) return INT_MAX;
    if (scaled <= -2147483520.0f) return INT_MIN;
    return static_cast<int>(scaled);
}

using TCallbackList = dtl::svector<CEngine::TCallback>;

// Reads the size afresh after every call: a callback may change the list.
void RunCallbacks(const TCallbackList& list, unsigned int elapsed)
{
    for (std::uint32_t i = 0; i < list.size(); ++i) {
        const CEngine::TCallback callback = list[i];
        if (callback) callback(elapsed);
    }
}

int FindCallback(const TCallbackList& list, const CEngine::TCallback& callback)
{
    for (std::uint32_t i = 0; i < list.size(); ++i)
        if (list[i] == callback) return static_cast<int>(i);
    return static_cast<int>(list.size());
}

void AddCallback(TCallbackList& list, const CEngine::TCallback& callback)
{
    if (static_cast<std::uint32_t>(FindCallback(list, callback)) == list.size())
        (void)list.push_back(callback); // without room the callback is not registered
}

void RemoveCallback(TCallbackList& list, const CEngine::TCallback& callback)
{
    const int i = FindCallback(list, callback);
    if (static_cast<std::uint32_t>(i) < list.size()) list.erase(list.begin() + i);
}

} // namespace

// ---- Logic update and render process ----------------------------------------------

void CEngine::UpdateScene(const TStepRecord& step)
{
    mScene.UpdateMili(ScaleTime(step.mStepMs, mTimeScale));
    // Root-only character state machines spread their full steps over the
    // engine's updates by this count.
    if (mStateMachines) mStateMachines->AdvanceUpdateCounter();
}

void CEngine::Render(unsigned int elapsed, vyn::time::CScheduler& scheduler)
{
    if (!mRunning) return;
    RunFrame(MakeFrameContext(elapsed, scheduler));
}

TFrameContext CEngine::MakeFrameContext(unsigned int elapsed, const vyn::time::CScheduler& scheduler) const
{
    TFrameContext frame;
    frame.mClockMs = scheduler.GetClockReading();
    frame.mElapsedMs = elapsed;
    frame.mTimePaused = scheduler.IsTimePaused();
    frame.mScreenWidth = mDisplay ? mDisplay->GetWidth() : 0;
    frame.mScreenHeight = mDisplay ? mDisplay->GetHeight() : 0;
    // The size layouts are placed in: the reference size, grown along the
    // screen's longer side when the reference keeps its aspect.
    frame.mRefWidth = mReference.GetLayoutWidth();
    frame.mRefHeight = mReference.GetLayoutHeight();
    frame.mRenderAPI = mRenderAPI;
    frame.mTarget = mRenderAPI ? mRenderAPI->GetRenderTarget() : nullptr;
    if (const gfx::CAPI* api = mAPI.Get()) {
        frame.mHasPreset = true;
        if (const gfx::CAPI::TPresetEntry* entry = api->FindPreset(api->GetCurrentPreset()))
            frame.mPreset = entry->second;
    }
    return frame;
}

bool CEngine::SkipsDrawing(IEngineGraphics& graphics)
{
    if (!mDisplay || mDisplay->IsFrameWanted()) return false;
    // A texture waiting to be baked is drawn from the scene as it is now:
    // a later frame would bake another picture.
    const gfx::CManager* manager = mAPI.IsOk() ? mAPI.Get()->GetManager() : nullptr;
    if ((!manager || manager->GetBakeQueueSize() == 0) && graphics.MaySkipDraws(mRenderAPI)) return true;
    // Drawn after all, and so shown: the display presents what it is told
    // is wanted, now or at a delayed swap.
    mDisplay->SetFrameWanted(true);
    return false;
}

void CEngine::RunFrame(const TFrameContext& frame)
{
    // Without a graphics root there is no scene: the frame still runs sound,
    // callbacks and the GUI's logic.
    if (gfx::CScene* scene = mScene.Get()) scene->UpdateForRender(static_cast<int>(frame.mElapsedMs));
    // The scene's render update steps a character only with time the logic
    // update has not already covered, and only that step writes its pose:
    // the characters stepped by the logic update alone write theirs here,
    // once a frame, before anything is drawn.
    if (mStateMachines) mStateMachines->WritePendingPoses();
    // The sound channels go by the frame's clock reading: they read no
    // clock of their own.
    if (mSndDevice.IsOk()) mSndDevice.Update(static_cast<double>(frame.mClockMs) / 1000.0);
    // Game drawing runs here, before the frame begins and before the clear.
    RunCallbacks(mPreRenderCallbacks, frame.mElapsedMs);
    // The scene's spatial index draws what its debug switches ask for (an
    // inspector or a debug layer turns them on); with every switch off, as
    // a scene starts, it queues nothing and the frame is unchanged.
    if (const gfx::CScene* scene = mScene.Get())
        if (const gfx::CSpatialMgr* spatial = scene->GetSpatialMgr()) spatial->DrawDebug();
    // The GUI's screens advance (not while time stands still) and queue
    // their sprites before the frame draws them.
    if (mGuiSystem) {
        if (!frame.mTimePaused) mGuiSystem->Update(frame.mClockMs);
        mGuiSystem->PreRender(frame.mRefWidth > 0 ? static_cast<std::uint32_t>(frame.mRefWidth) : 0u,
                              frame.mRefHeight > 0 ? static_cast<std::uint32_t>(frame.mRefHeight) : 0u);
        mGuiSystem->OnRender(frame.mClockMs);
    }

    // A callback may have ended the engine.
    IEngineGraphics& graphics = *mGraphics;
    if (!mRunning || !mRenderAPI) return;
    // A frame nobody looks at runs every step of its drawing but the
    // library's drawing itself: whatever the drawing code keeps from frame
    // to frame (caches, counters, the state the library is told) advances
    // as in a drawn frame, and the next drawn frame is the same picture.
    std::optional<sal::gles::CDrawsLeftOut> leftOut;
    if (SkipsDrawing(graphics)) leftOut.emplace();
    if (!graphics.BeginFrame(mRenderAPI)) return;
    graphics.Clear(mRenderAPI, mClearColor, 1.0f, 0, kClearAll);
    RunCallbacks(mRenderCallbacks, frame.mElapsedMs);
    // Textures that materials asked to have baked are drawn once, before the
    // GUI draws the scene that samples them, the sprites and the debug
    // drawing.
    if (gfx::CManager* manager = mAPI.IsOk() ? mAPI.Get()->GetManager() : nullptr) manager->RenderBakedTextures();
    gfx::TGuiDraw draw;
    draw.mTarget = frame.mTarget;
    draw.mHasPreset = frame.mHasPreset;
    draw.mRenderer = frame.mPreset.Renderer.get();
    draw.mParams = &frame.mPreset.Params;
    (void)mGui.Render(draw);
    // Sprites are queued anew every frame.
    mSpriteBatchObj.Clear();
    mSpriteBatchObj.SetMode(1, true);
    mDebugObj.Reset();
    graphics.EndFrame(mRenderAPI);
}

// ---- Callbacks --------------------------------------------------------------------

void CEngine::RegisterOnPreRenderCallback(TCallback callback) { AddCallback(mPreRenderCallbacks, callback); }

void CEngine::UnRegisterOnPreRenderCallback(TCallback callback) { RemoveCallback(mPreRenderCallbacks, callback); }

int CEngine::FindOnPreRenderCallback(TCallback callback) const { return FindCallback(mPreRenderCallbacks, callback); }

void CEngine::RegisterOnRenderCallback(TCallback callback) { AddCallback(mRenderCallbacks, callback); }

void CEngine::UnRegisterOnRenderCallback(TCallback callback) { RemoveCallback(mRenderCallbacks, callback); }

int CEngine::FindOnRenderCallback(TCallback callback) const { return FindCallback(mRenderCallbacks, callback); }

// ---- Resolution and camera ----------------------------------------------------------

void CEngine::ApplyDisplaySize(int width, int height)
{
    mDisplay->Resize(width, height);
    mDisplay->SetOrientation(width > height ? sal::IDisplay::eLandscape : sal::IDisplay::ePortrait);
    // A negative size asks for no mode at all rather than a huge one.
    // A display that refuses the mode keeps the one it has, and the frame
    // goes on at that size: there is nothing better to fall back to.
    (void)mDisplay->SetCustomVideoMode(width > 0 ? static_cast<unsigned int>(width) : 0u,
                                       height > 0 ? static_cast<unsigned int>(height) : 0u, sal::IDisplay::eAnyFormat);
}

void CEngine::SetResolution(int width, int height, bool setReference)
{
    mAskedWidth = width;
    mAskedHeight = height;
    if (!mDisplay) return;
    ApplyDisplaySize(width, height);
    if (setReference) mReference.SetResolution(mDisplay->GetWidth(), mDisplay->GetHeight());
}

CEngine::TResolution CEngine::GetResolution() const
{
    TResolution r;
    r.mWidth = mAskedWidth;
    r.mHeight = mAskedHeight;
    r.mRefWidth = mReference.GetLayoutWidth();
    r.mRefHeight = mReference.GetLayoutHeight();
    r.mAskedWidth = mAskedWidth;
    r.mAskedHeight = mAskedHeight;
    return r;
}

void CEngine::PushResolution()
{
    TResolution r = GetResolution();
    r.mWidth = mDisplay ? mDisplay->GetWidth() : 0;
    r.mHeight = mDisplay ? mDisplay->GetHeight() : 0;
    (void)mResolutions.push_back(r); // without room the resolution is not kept
}

void CEngine::PopResolution()
{
    if (mResolutions.empty()) return;
    const TResolution top = mResolutions.back();
    if (mDisplay) ApplyDisplaySize(top.mWidth, top.mHeight);
    mReference.SetResolution(top.mRefWidth, top.mRefHeight);
    mAskedWidth = top.mAskedWidth;
    mAskedHeight = top.mAskedHeight;
    mResolutions.pop_back();
}

void CEngine::SetCamera(gfxScnCam& camera)
{
    mSceneDrawObj.SetCamera(camera);
    mDebugObj.SetCamera(camera);
    mCamera = camera;
}

bool CEngine::EndGraphicsContext() { return mGraphics->EndContext(mRenderAPI); }

bool CEngine::InitGraphicsContext() { return mGraphics->InitContext(mRenderAPI); }

// ---- Input --------------------------------------------------------------------------

bool CEngine::OnKeyboardEvent(const vyn::input::TKeyboardEvent& event)
{
    if ((event.mFlags & 1u) == 0) return false;
    const unsigned int key = static_cast<unsigned int>(event.mKey);
    const bool pressed = event.mEvent == vyn::input::eKeyPressed;
    const bool released = event.mEvent == vyn::input::eKeyReleased;
    if (key == kKeyFlipTimeScale && pressed) {
        mTimeScale = -mTimeScale;
        return true;
    }
    if (!released) return false;
    switch (key) {
    case kKeyUnloadResources:
        if (gfx::CManager* manager = mManager.Get()) (void)manager->UnloadResources();
        return true;
    case kKeyReloadResources:
        if (gfx::CManager* manager = mManager.Get()) (void)manager->ReloadResources();
        return true;
    case kKeyEndContext:
        (void)EndGraphicsContext(); // a key press has no one to tell of a refusal
        return true;
    case kKeyInitContext: (void)InitGraphicsContext(); return true;
    default: return false;
    }
}

bool CEngine::OnMouseEvent(const vyn::input::TMouseEvent&) { return false; }

// ---- Process tuning ----------------------------------------------------------------

void CEngine::SetRenderPriority(unsigned int priority)
{
    if (mScheduler) mScheduler->ChangePriority(mRenderProcess, priority);
}

unsigned int CEngine::GetRenderPriority() const
{
    const auto* info = mScheduler ? mScheduler->GetInfo(mRenderProcess) : nullptr;
    return info ? info->mPriority : 0;
}

} // namespace qor
