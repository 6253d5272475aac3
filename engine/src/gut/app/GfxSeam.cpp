// The scene graph's stand-ins used by the engine service (see GfxSeam.h).
#include "gut/app/GfxSeam.h"

#include "vyn/mem/memory.h"

namespace qor {

namespace gfx {

// Plain linear scan, with -1 for an unknown name. SetPreset overwrites an entry of the same name
// instead of adding a second, so the first match is enough.
int CAPI::FindPreset(const HStrNS& name) const
{
    for (std::uint32_t i = 0; i < mPresets.size(); ++i)
        if (mPresets[i].first == name)
            return static_cast<int>(i);
    return -1;
}

// The pointer leads into the preset list itself: writing through it changes the stored preset, and
// it should not be kept across a SetPreset that adds an entry.
CAPI::CRenderPreset* CAPI::GetPreset(const HStrNS& name)
{
    const int i = FindPreset(name);
    return i < 0 ? nullptr : &mPresets[static_cast<std::uint32_t>(i)].second;
}

// Replacing a preset keeps its index and needs no room in the list, so false can only mean that a
// new entry could not be added.
bool CAPI::SetPreset(const HStrNS& name, const CRenderPreset& preset)
{
    if (CRenderPreset* existing = GetPreset(name)) {
        *existing = preset;
        return true;
    }
    TPresetEntry entry;
    entry.first = name;
    entry.second = preset;
    return mPresets.push_back(entry) != nullptr;
}

// An unknown name leaves the current choice as it was. The name is stored rather than an index, so
// a preset replaced later under that name stays the current one.
bool CAPI::SetCurrentPreset(const HStrNS& name)
{
    if (FindPreset(name) < 0)
        return false;
    mCurrentPreset = name;
    return true;
}

} // namespace gfx

namespace {

// A failed allocation gives an empty reference, which callers must test or pass on as an empty
// handle.
template <class T, class... Args>
dtl::CRefPtr<T> Make(Args&&... args)
{
    return dtl::CRefPtr<T>(vyn::mem::New<T>(static_cast<Args&&>(args)...));
}

} // namespace

// The handle is const but the object behind it is changed, so every handle to that object sees the
// new camera. An empty handle does nothing.
void gfxGuiSceneDrawObj::SetCamera(const gfxScnCam& camera) const
{
    if (mObject)
        mObject->mCamera = camera.Get();
}

void gfxGuiSceneDrawObj::SetScene(const gfxScene& scene) const
{
    if (mObject)
        mObject->mScene = scene.Get();
}

void gfxGuiDebugObj::InitText(const gfxManager&, unsigned int font, const GVec4<float>& color, const unsigned int& mode) const
{
    if (!mObject)
        return;
    mObject->mFont = font;
    mObject->mTextColor = color;
    mObject->mTextMode = mode;
    mObject->mTextReady = true;
}

void gfxGuiDebugObj::SetCamera(const gfxScnCam& camera) const
{
    if (mObject)
        mObject->mCamera = camera.Get();
}

// Only tells the call observer; the text settings made by InitText stay.
void gfxGuiDebugObj::Reset() const
{
    if (mObject)
        seam::NoteCall(mObject.get(), "Reset");
}

// Duplicates are not filtered: an object added twice is rendered twice per frame.
void gfxGuiLayer::AddObj(const gfxGuiObj& object) const
{
    if (mObject && object.Get())
        (void)mObject->mObjects.push_back( // without room the object is not in the layer
            dtl::CRefPtr<gfx::CGuiObj>(object.Get()));
}

// Asking again for a name returns the layer already made, with its objects, so a name stands for
// one layer within this GUI.
gfxGuiLayer gfxGui::CreateLayer(const vyn::HashString<vyn::CHStrMgrNS>& name, bool) const
{
    if (!mObject)
        return gfxGuiLayer();
    for (std::uint32_t i = 0; i < mObject->mLayers.size(); ++i)
        if (mObject->mLayers[i]->mName == name)
            return gfxGuiLayer(mObject->mLayers[i].get());
    dtl::CRefPtr<gfx::CGuiLayer> layer = Make<gfx::CGuiLayer>(name);
    // If the list has no room, the local reference drops the new layer and the caller gets an
    // empty handle.
    if (!layer || !mObject->mLayers.push_back(layer))
        return gfxGuiLayer();
    return gfxGuiLayer(layer.get());
}

gfxGuiSceneDrawObj gfxGui::CreateSceneDrawObj(const vyn::HashString<vyn::CHStrMgrNS>& name,
                                              const vyn::HashString<vyn::CHStrMgrNS>& renderService) const
{
    // The temporary reference lives to the end of the full expression, so the handle takes its own
    // before the object could be freed. The object belongs to no layer until AddObj.
    return mObject ? gfxGuiSceneDrawObj(Make<gfx::CGuiSceneDrawObj>(name, renderService).get()) : gfxGuiSceneDrawObj();
}

gfxGuiSpriteBatchObj gfxGui::CreateSpriteBatchObj(const vyn::HashString<vyn::CHStrMgrNS>& name) const
{
    return mObject ? gfxGuiSpriteBatchObj(Make<gfx::CGuiSpriteBatchObj>(name).get()) : gfxGuiSpriteBatchObj();
}

gfxGuiDebugObj gfxGui::CreateDebugObj(const vyn::HashString<vyn::CHStrMgrNS>& name) const
{
    return mObject ? gfxGuiDebugObj(Make<gfx::CGuiDebugObj>(name).get()) : gfxGuiDebugObj();
}

// Layers are drawn in the order they were created, and objects in the order they were added.
void gfxGui::Render() const
{
    if (!mObject)
        return;
    seam::NoteCall(mObject.get(), "Render");
    // Read the sizes afresh: an object may add layers or objects while it draws.
    for (std::uint32_t i = 0; i < mObject->mLayers.size(); ++i) {
        // A copy of the reference, not an alias into the list: the list may move its elements if
        // it grows during a draw.
        const dtl::CRefPtr<gfx::CGuiLayer> layer = mObject->mLayers[i];
        for (std::uint32_t j = 0; j < layer->mObjects.size(); ++j) {
            const dtl::CRefPtr<gfx::CGuiObj> object = layer->mObjects[j];
            object->Render();
        }
    }
}

// The world keeps no list of its scenes, so the scene lives only as long as some handle or draw
// object refers to it.
gfxScene gfxWorld::CreateScene(const vyn::HashString<vyn::CHStrMgrNS>& name) const
{
    return mObject ? gfxScene(Make<gfx::CScene>(name).get()) : gfxScene();
}

gfxScnCam gfxWorld::CreateCamera(const vyn::HashString<vyn::CHStrMgrNS>& name) const
{
    return mObject ? gfxScnCam(Make<gfx::CCamera>(name).get()) : gfxScnCam();
}

// Every early return gives an empty handle and lets the local root release whatever was built so
// far, so callers never get a half-built API.
gfxAPI gfxAPI::Create(gal::CRenderAPI* renderAPI, res::CResManager* resManager)
{
    dtl::CRefPtr<gfx::CAPI> root = Make<gfx::CAPI>();
    if (!root)
        return gfxAPI();
    root->mRenderAPI = renderAPI;
    root->mResManager = resManager;
    root->mManager = Make<gfx::CManager>();
    root->mWorld = Make<gfx::CWorld>();
    root->mGui = Make<gfx::CGui>();
    if (!root->mManager || !root->mWorld || !root->mGui)
        return gfxAPI();

    using HStrNS = vyn::HashString<vyn::CHStrMgrNS>;
    gfx::CAPI::CRenderPreset preset;
    preset.mRenderer = Make<gfx::CRenderer>();
    if (!preset.mRenderer || !root->SetPreset(HStrNS("Default"), preset))
        return gfxAPI();
    // The scaled preset draws the scene into a smaller target first.
    gfx::CAPI::CRenderPreset scaled;
    scaled.mRenderer = Make<gfx::CRenderer>();
    scaled.mParams.mReflectionScale = 0.25f;
    gfx::CAPI::CRenderPreset postprocess;
    postprocess.mRenderer = Make<gfx::CRenderer>();
    postprocess.mParams.mReflectionRender2Texture = true;
    // Both renderers are tested before either preset is added.
    if (!scaled.mRenderer || !postprocess.mRenderer || !root->SetPreset(HStrNS("Scaled"), scaled) ||
        !root->SetPreset(HStrNS("Postprocess"), postprocess))
        return gfxAPI();
    (void)root->SetCurrentPreset(HStrNS("Default")); // added above, so found
    return gfxAPI(root.get());
}

// Each call wraps the one manager built in Create, so all handles share it.
gfxManager gfxAPI::GetManager() const { return mObject ? gfxManager(mObject->mManager.get()) : gfxManager(); }

gfxWorld gfxAPI::GetWorld() const { return mObject ? gfxWorld(mObject->mWorld.get()) : gfxWorld(); }

gfxGui gfxAPI::GetGui() const { return mObject ? gfxGui(mObject->mGui.get()) : gfxGui(); }

} // namespace qor
