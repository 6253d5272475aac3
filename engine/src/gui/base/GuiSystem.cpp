// Set-up, frame, layers and accessors of the GUI system.
#include "gui/base/GuiSystem.h"

#include "GuiSystemImpl.h"
#include "gui/base/CAssetManager.h"
#include "gui/base/CContext.h"
#include "gui/base/CFontManager.h"
#include "gui/base/CTextProvider.h"
#include "gui/base/CCanvasPool.h"
#include "gui/game/GameDataManager.h"
#include "gui/game/StateManager.h"
#include "sal/display/CReferenceResolution.h"
#include "sal/libc/stringOps.h"
#include "vyn/mem/memory.h"

namespace qor::gui {

// Builds the GUI system, drives its frame and tears it down. Init creates the layers and the
// helper objects and ties them together through one shared context, so it has to run before
// canvases are requested. In a frame, Update runs the fixed-step ticks, PreRender hands the
// layouts their size and OnRender draws them. Open layouts live in mLayouts; closed ones stay in
// mLeaving and are still drawn until their animation ends, when OnRender destroys them.
TControlMetrics _ControlMetrics = nullptr;

namespace {

// Init creates layers "1" to "16" besides "0". LoadUI names a new layout's layer after its index
// in the request, so these names and that numbering have to stay in step.
constexpr std::int32_t kNumberedLayers = 16;

// Sends each named layer to the top in turn; names without a layer are
// skipped.
void SendToTop(const gfxGui& gui, const char* const* names, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) (void)gui.FindLayer(CGuiSystem::HStrNS(names[i])).SendThisToTop();
}

// Goes upwards from 1, so layer "16" ends on top.
void SendNumberedToTop(const gfxGui& gui)
{
    char name[32];
    for (std::int32_t i = 1; i <= kNumberedLayers; ++i) {
        sal::SPrintf(name, sizeof name, "%d", i);
        (void)gui.FindLayer(CGuiSystem::HStrNS(name)).SendThisToTop();
    }
}

} // namespace

// Takes the pointer by reference and clears it, so a second call on the same entry does nothing.
void CGuiSystem::Impl::DestroyLayout(ILayout*& layout)
{
    if (!layout) return;
    layout->Done();
    vyn::mem::Delete(layout);
    layout = nullptr;
}

// The creator and the reference resolution are kept as pointers and not owned, so both must
// outlive this object.
CGuiSystem::CGuiSystem(ILayoutCreator& layouts, const sal::CReferenceResolution& reference)
    : mImpl(vyn::mem::New<Impl>()), mReference(&reference)
{
    mImpl->mOwner = this;
    mImpl->mCreator = &layouts;
    (void)mImpl->mLayouts.reserve(12);
    (void)mImpl->mLeaving.reserve(12);
}

// Tears down users before the things they use: first the layouts, then the queries and layer
// contents, then the canvas pool, the text and font objects and the context. Keep that order when
// adding a member.
CGuiSystem::~CGuiSystem()
{
    Impl& d = *mImpl;
    for (Impl::TLayout& entry : d.mLayouts) Impl::DestroyLayout(entry.mLayout);
    d.mLayouts.clear();
    for (Impl::TLayout& entry : d.mLeaving) Impl::DestroyLayout(entry.mLayout);
    d.mLeaving.clear();
    for (Impl::TVirtualGUI& entry : d.mVirtualGUIs)
        vyn::mem::Delete(entry.mQuery); // its destructor hands it to its provider
    d.mVirtualGUIs.clear();
    for (std::uint32_t i = 0; i < d.mGui.GetNumLayers(); ++i) d.mGui.GetLayerByIdx(i).RemoveAllObjs();
    // The context borrows the pool, so its pointer is cleared before the pool is deleted.
    if (d.mContext) d.mContext->mCanvasPool = nullptr;
    vyn::mem::Delete(d.mCanvasPool);
    // The text provider was handed the font manager in Init, so it is finished and deleted first.
    if (d.mTextProvider) d.mTextProvider->Done();
    vyn::mem::Delete(d.mTextProvider);
    if (d.mFontManager) d.mFontManager->Done();
    vyn::mem::Delete(d.mFontManager);
    vyn::mem::Delete(d.mAssetManager);
    vyn::mem::Delete(d.mContext);
    // The asset manager and the context hold the addresses of mManager and mGui, so these handles
    // are reset after both objects are gone.
    d.mGui.Reset();
    d.mApi.Reset();
    d.mManager.Reset();
    vyn::mem::Delete(mImpl);
}

bool CGuiSystem::Init(gfxAPI api, gal::CRenderAPI* renderAPI, res::CResManager* resManager,
                      CGameDataManager* dataManager)
{
    mImpl->mApi = api;
    return Init(api.GetGui(), api.GetManager(), renderAPI, resManager, dataManager);
}

// An existing context marks a finished set-up; a repeated call then returns true and ignores its
// arguments. The layers are handled in the order SetLayersGuiMode uses: Background, 0, GfxScene,
// HUD, then 1 to 16. GfxScene is looked up here, not created.
bool CGuiSystem::Init(gfxGui gui, gfxManager manager, gal::CRenderAPI* renderAPI, res::CResManager* resManager,
                      CGameDataManager* dataManager)
{
    Impl& d = *mImpl;
    // The application may run its set-up pass again: keep the first one.
    if (d.mContext) return true;
    d.mGui = gui;
    d.mManager = manager;
    d.mRenderAPI = renderAPI;
    d.mResManager = resManager;

    (void)d.mGui.CreateLayer(HStrNS("Background"), false);
    (void)d.mGui.CreateLayer(HStrNS("0"), false);
    (void)d.mGui.FindLayer(HStrNS("GfxScene")).SendThisToTop();
    (void)d.mGui.CreateLayer(HStrNS("HUD"), false);
    char name[32];
    for (std::int32_t i = 1; i <= kNumberedLayers; ++i) {
        sal::SPrintf(name, sizeof name, "%d", i);
        (void)d.mGui.CreateLayer(HStrNS(name), false);
    }

    d.mAssetManager = vyn::mem::New<CAssetManager>();
    // Passes the address of the member, not of the parameter, which ends with this call.
    if (d.mAssetManager) d.mAssetManager->SetGfxManager(&d.mManager);
    d.mGameDataManager = dataManager;
    d.mFontManager = vyn::mem::New<CFontManager>();
    if (d.mFontManager) d.mFontManager->SetResManager(resManager);
    d.mTextProvider = vyn::mem::New<CTextProvider>();
    if (d.mTextProvider) d.mTextProvider->SetFontManager(d.mFontManager);
    d.mContext = vyn::mem::New<CContext>();
    // The context gathers borrowed pointers for the rest of the GUI; it is filled once the objects
    // it names exist. The canvas pool is made later and linked separately.
    if (d.mContext) {
        d.mContext->mAssetManager = d.mAssetManager;
        d.mContext->mResManager = resManager;
        d.mContext->mGfxGui = &d.mGui;
        d.mContext->mRenderAPI = renderAPI;
        d.mContext->mTextProvider = d.mTextProvider;
        d.mContext->mGuiSystem = this;
        d.mContext->mReference = mReference;
    }
    d.mCanvasPool = vyn::mem::New<CCanvasPool>();
    if (d.mContext) d.mContext->mCanvasPool = d.mCanvasPool;
    d.mClearColor = gal::TColor(0.0f, 0.0f, 0.0f, 0.0f);
    d.mClearActive = false;
    return true;
}

// Returns null when there is no pool, as before Init.
CCanvas* CGuiSystem::GetNewCanvas(gfxGuiLayer layer, GVec2<float> origin, GVec2<float> clipMin, GVec2<float> clipMax)
{
    Impl& d = *mImpl;
    return d.mCanvasPool ? d.mCanvasPool->GetNewCanvas(d.mContext, layer, origin, clipMin, clipMax) : nullptr;
}

// The clip rectangle spans the display size of the reference resolution, which is separate from
// the layout size that PreRender uses.
CCanvas* CGuiSystem::CreateCanvas(const HStrNS& layerName)
{
    const GVec2<float> display(mReference->GetDisplayWidth(), mReference->GetDisplayHeight());
    return GetNewCanvas(GetLayer(layerName), GVec2<float>(0.0f, 0.0f), GVec2<float>(0.0f, 0.0f), display);
}

// The caller's pointer is cleared even when there is no pool to give the canvas back to.
void CGuiSystem::FreeCanvas(CCanvas*& canvas)
{
    if (canvas && mImpl->mCanvasPool) mImpl->mCanvasPool->FreeCanvas(canvas);
    canvas = nullptr;
}

CCanvasPool* CGuiSystem::GetCanvasPool() const { return mImpl->mCanvasPool; }

// The state manager runs once per call, before the ticks, while the layouts tick zero or more
// times depending on how much time has gathered since mLastStep.
void CGuiSystem::Update(std::uint32_t now)
{
    Impl& d = *mImpl;
    d.mFrameTime = static_cast<std::int32_t>(now);
    if (d.mStateManager) {
        d.mStateManager->PreUpdate(now);
        d.mStateManager->PostUpdate(now);
    }
    // A flag, not a zero time, marks the clock started: the engine clock
    // reads 0 at its first reading, and a first update then must still
    // start the step clock.
    if (!d.mStepStarted) {
        d.mStepStarted = true;
        // The first update only sets the starting point; ticks begin with a later one.
        d.mLastStep = now;
        return;
    }
    // After a long pause the excess time is dropped, so one frame cannot run an unbounded number
    // of ticks. The unsigned difference also holds across a wrap of the clock: from 4294967291 to
    // 5 is 10 ms.
    if (now - d.mLastStep > kMaxBacklogMs) d.mLastStep = now - kMaxBacklogMs;
    while (now - d.mLastStep >= kStepMs) {
        // The count is read again after each tick: a tick may change the stack.
        for (std::uint32_t i = 0; i < d.mLayouts.size(); ++i) d.mLayouts[i].mLayout->OnTick();
        // Advances by whole steps and not to now, so the remainder carries over: a frame two and a
        // half steps long ticks twice and leaves half a step for the next.
        d.mLastStep += kStepMs;
    }
}

void CGuiSystem::PreRender()
{
    PreRender(static_cast<std::uint32_t>(mReference->GetLayoutWidth()),
              static_cast<std::uint32_t>(mReference->GetLayoutHeight()));
}

// The size is stored as well as passed on, because LoadUI gives it to layouts created between
// frames. Leaving layouts are resized too, since they are still drawn.
void CGuiSystem::PreRender(std::uint32_t width, std::uint32_t height)
{
    Impl& d = *mImpl;
    d.mLayoutWidth = width;
    d.mLayoutHeight = height;
    for (std::uint32_t i = 0; i < d.mLayouts.size(); ++i)
        d.mLayouts[i].mLayout->Resize(d.mLayoutWidth, d.mLayoutHeight, false);
    for (std::uint32_t i = 0; i < d.mLeaving.size(); ++i)
        d.mLeaving[i].mLayout->Resize(d.mLayoutWidth, d.mLayoutHeight, false);
    // Runs after the resizing, so the state manager renders with the layouts at this frame's size.
    if (d.mStateManager) d.mStateManager->Render();
}

void CGuiSystem::OnRender(std::uint32_t now)
{
    Impl& d = *mImpl;
    d.mFrameTime = static_cast<std::int32_t>(now);
    for (std::uint32_t i = 0; i < d.mLayouts.size(); ++i) d.mLayouts[i].mLayout->OnRender(d.mFrameTime);
    // The index moves on only past a layout that stays; after an erase the next entry has slid
    // into the same place.
    for (std::uint32_t i = 0; i < d.mLeaving.size();) {
        ILayout* layout = d.mLeaving[i].mLayout;
        layout->OnRender(d.mFrameTime);
        if (!layout->IsAnimationFinished()) {
            ++i;
            continue;
        }
        Impl::DestroyLayout(d.mLeaving[i].mLayout);
        (void)d.mLeaving.erase(d.mLeaving.begin() + i);
        // Asks the gfx manager to collect once the layout that used its objects is destroyed.
        d.mManager.Garbage();
    }
}

// Ends the leaving layouts at once, without waiting for their animations as OnRender does.
void CGuiSystem::KillLeaving()
{
    Impl& d = *mImpl;
    for (Impl::TLayout& entry : d.mLeaving) Impl::DestroyLayout(entry.mLayout);
    d.mLeaving.clear();
}

// Puts GfxScene beneath Background and 0, so both lie over the scene. The last name sent ends
// highest, hence the numbered layers follow.
void CGuiSystem::SetLayersGameMode()
{
    static const char* const kFirst[] = {"GfxScene", "Background", "0", "HUD"};
    SendToTop(mImpl->mGui, kFirst, 4);
    SendNumberedToTop(mImpl->mGui);
}

// Differs from the game mode in the place of GfxScene: it goes above Background and 0 but stays
// under the HUD.
void CGuiSystem::SetLayersGuiMode()
{
    static const char* const kFirst[] = {"Background", "0", "GfxScene", "HUD"};
    SendToTop(mImpl->mGui, kFirst, 4);
    SendNumberedToTop(mImpl->mGui);
}

// Records the setting for IsClearActive and GetClearColor to report; nothing is cleared here.
void CGuiSystem::SetClearActive(bool active, const gal::TColor& color)
{
    mImpl->mClearActive = active;
    mImpl->mClearColor = color;
}

bool CGuiSystem::IsClearActive() const { return mImpl->mClearActive; }
const gal::TColor& CGuiSystem::GetClearColor() const { return mImpl->mClearColor; }

// This and the height are the layout size last given to PreRender, or 480 by 320 before the first
// call, not the display size.
std::uint32_t CGuiSystem::GetScreenWidth() const { return mImpl->mLayoutWidth; }
std::uint32_t CGuiSystem::GetScreenHeight() const { return mImpl->mLayoutHeight; }
std::uint32_t CGuiSystem::GetLayoutCount() const { return mImpl->mLayouts.size(); }
// The index is not checked: it must be below GetLayoutCount(). GetLayoutFile has the same rule.
ILayout* CGuiSystem::GetLayout(std::uint32_t index) const { return mImpl->mLayouts[index].mLayout; }
std::uint32_t CGuiSystem::GetLeavingCount() const { return mImpl->mLeaving.size(); }
const vyn::io::CFileId& CGuiSystem::GetLayoutFile(std::uint32_t index) const { return mImpl->mLayouts[index].mFile; }
res::CResManager* CGuiSystem::GetResManager() const { return mImpl->mResManager; }
gfxGui* CGuiSystem::GetGfxGui() const { return &mImpl->mGui; }
CGameDataManager* CGuiSystem::GetGameDataManager() const { return mImpl->mGameDataManager; }
CContext* CGuiSystem::GetContext() const { return mImpl->mContext; }
CFontManager* CGuiSystem::GetFontManager() const { return mImpl->mFontManager; }
CTextProvider* CGuiSystem::GetTextProvider() const { return mImpl->mTextProvider; }
// The manager is not owned; passing null stops the calls to it from Update, PreRender and
// RaiseAction.
void CGuiSystem::SetStateManager(CStateManager* manager) { mImpl->mStateManager = manager; }

// Looked up on first use and then cached. A failed lookup leaves null, so the next call tries
// again.
IGameDataProvider* CGuiSystem::GetTranslations() const
{
    Impl& d = *mImpl;
    if (!d.mTranslations && d.mGameDataManager) d.mTranslations = d.mGameDataManager->FindProvider(HStrNS("translate"));
    return d.mTranslations;
}

} // namespace qor::gui
