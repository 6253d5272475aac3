/*
 * Builds the graphics root and tears it down. Create makes the manager, world and GUI around a
 * valid render API, publishes the inspection tables and the root itself, then registers passes and
 * three presets. It returns a root only when those parts and the renderers exist; otherwise its
 * reference is dropped, and the destructor withdraws what was published. Presets sit in one array,
 * a prefix sorted by name address followed by an unsorted tail: AddPreset maintains that split and
 * FindPreset depends on it.
 */
#include "gfx/root/CAPI.h"

#include "gfx/root/bindings_api.h"
#include "gfx/bindings/bindings.h"
#include "gfx/bindings/bindings_render.h"
#include "gfx/bindings/bindings_scene.h"

#include "anm/api/anmAPI.h"
#include "anm/codecs/CRawCodec.h"
#include "anm/util/CPropRegistry.h"
#include "dtl/heapsort.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gfx/api/ColorAnim.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/renderservices/CDefaultRenderer.h"
#include "gfx/renderservices/CPostprocessRenderer.h"
#include "gfx/renderservices/CScaledRenderer.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "gfx/visuals/CVisualPS.h"
#include "gfx/visuals/CVisualStd.h"
#include "res/CResManager.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/Notify.h"
#include "vyn/mem/memory.h"
#include "vyn/stats.h"

namespace qor::gfx {

bool DefaultBindings(bool add)
{
    // The scene-side table first, then the spatial manager's, the render
    // parameters' and the API's sets; a set that fails stops the later ones.
    // Removal goes in the same order.
    DefaultBindings_Graphics(add);
    static constexpr TBindingSet kSets[] = {&DefaultBindings_Scene, &DefaultBindings_Render, &DefaultBindings_API};
    return RunBindingSets(add, kSets, sizeof(kSets) / sizeof(kSets[0]));
}

bool RegisterColorAnimation(anm::CAPI* animation)
{
    // A null animation API or one without a registry gives false. Create ignores the result, so a
    // root can be made without animation.
    anm::CPropRegistry* registry = animation ? animation->mPropRegistry : nullptr;
    if (!registry) return false;
    if (!registry->AddType<gal::TColor>(&anm::CRawCodec<gal::TColor>::Create,
                                        &anm::CRawStaticCodec<gal::TColor>::Create))
        return false;
    // The property name is tied to the colour type only after the registry has accepted the codecs
    // for that type.
    registry->AddPropType(CAPI::HStr(gid_Color), PropTypeOf<gal::TColor>());
    return true;
}

namespace {

// The root as its inspection tools reach it: writable, without an owner.
vynBindedObj ExposedSelf(CAPI& api)
{
    // The null owner means no count is taken. Both pointers name the root, the first for writing
    // and the second for reading.
    vynBindedObj self;
    self._init(dtl::TypeId<CAPI>(), nullptr, &api, &api);
    return self;
}

} // namespace

void ExposeRoot(CAPI& api)
{
    vynExpose::AttachObject(ExposedSelf(api), CAPI::HStr("Tree"), CAPI::HStr("gfxApi"), CAPI::HStr("Top"));
}

CAPI::CAPI() = default;

// Bindings and the exposed entry go first, while the parts they refer to still exist. The parts
// are then released in the reverse of the order Create made them.
CAPI::~CAPI()
{
    (void)DefaultBindings(false);
    vynExpose::DettachObject(ExposedSelf(*this));
    mGui.reset();
    mWorld.reset();
    mManager.reset();
    // A second root made on the same render API overwrites mKeeper, so the first root clears it
    // only if it still points here.
    if (mRender && mRender->mKeeper == this) mRender->mKeeper = nullptr;
    mRender = nullptr;
    mPresets.clear();
    mCurrent = HStr();
}

dtl::CRefPtr<CAPI> CAPI::Create(gal::CRenderAPI* render, res::CResManager* resManager, vyn::io::CFileSystem* files,
                                anm::CAPI* animation)
{
    // Both checks run before either result is tested, so a call lacking both arguments reports
    // both.
    const bool haveRender = QOR_CHECK(render != nullptr, "CAPI::Create - need an initialized gal::CRenderAPI!!!");
    const bool haveRes = QOR_CHECK(resManager != nullptr, "CAPI::Create - need an initialized res::CResManager!!!");
    if (!haveRender || !haveRes || !render->IsValid()) return {};

    const unsigned group = vyn::Stats_AddGroup(HStr("RenderService_Hints"));
    if (group != vyn::kStatInvalid) vyn::Stats_SetGroupHold(group, true);

    dtl::CRefPtr<CAPI> api(vyn::mem::New<CAPI>());
    if (!api) return {};
    api->mRender = render;
    // The back end's inspection references to its manager and target hold
    // the root, as the root's own reference to the render API does.
    render->mKeeper = api.get();

    api->mManager = vyn::mem::New<CManager>();
    if (api->mManager) {
        const bool ready = api->mManager->Init(api.get(), resManager, files);
        // The manager is handed the stock visual kinds, initialised or not.
        (void)CVisualStd::RegisterFactory(api->mManager.get());
        (void)CVisualPS::RegisterFactory(api->mManager.get());
        (void)CVisualLensFlare::RegisterFactory(api->mManager.get());
        // Dropping the manager here does not end Create; the world and GUI are still attempted,
        // and the test after the bindings decides.
        if (!ready) api->mManager.reset();
    }
    api->mWorld = vyn::mem::New<CWorld>();
    if (api->mWorld && !api->mWorld->Init(api.get())) api->mWorld.reset();
    api->mGui = vyn::mem::New<CGui>();
    if (api->mGui && !api->mGui->Init(api.get())) api->mGui.reset();

    (void)DefaultBindings(true);
    // The expose registry holds no count on the root (that would keep it
    // alive for ever); the root takes itself back when it goes.
    ExposeRoot(*api);
    (void)RegisterColorAnimation(animation);

    // By now the bindings are added and the root is exposed. Returning empty releases the local
    // reference, which leaves the undoing to the destructor.
    if (!api->mManager || !api->mWorld || !api->mGui) return {};

    gal::CRenderManager* rm = render->GetRenderManager();
    TRenderParams params;
    params.Passes.Opaque = rm->AddPass(HStr("DiffuseOpaque"));
    params.Passes.Blend = rm->AddPass(HStr("DiffuseBlend"));
    params.Passes.Test = rm->AddPass(HStr("DiffuseTest"));
    params.Passes.ZFill = rm->AddPass(HStr("ZFill"));
    params.Passes.Postprocess = rm->AddPass(HStr("Postprocess"));
    params.Lighting.Enabled = true;
    params.Lighting.LightsPerObject = 1;
    params.Shadows.ShadowType = TRenderParams::Shadows::eShadowMap;
    params.Shadows.ShadowMap.Size = 256;
    params.Shadows.ShadowMap.DepthBias = 1.0f / 256.0f;
    params.Shadows.ShadowMap.ProjectionType = TRenderParams::Shadows::ShadowMap::eLightView;
    params.Fog.Enabled = false;
    params.Shadows.ShadowMap.Pass = rm->AddPass(HStr("Shadow"));
    params.Reflection.Enabled = true;
    params.Reflection.ZFillPass = rm->AddPass(HStr("ReflectionZFill"));
    params.Reflection.OpaquePass = rm->AddPass(HStr("ReflectionOpaque"));
    params.Reflection.BlendPass = rm->AddPass(HStr("ReflectionBlend"));
    params.Reflection.TestPass = rm->AddPass(HStr("ReflectionTest"));
    params.Reflection.Render2Texure = true;
    params.Reflection.ClearColor = gal::TColor{0.5f, 0.5f, 0.5f, 0.0f};

    // "Scaled" and "Postprocess" wrap the one default renderer.
    CRenderPreset preset;
    api->mDefaultRenderer = dtl::CRefPtr<CDefaultRenderer>(vyn::mem::New<CDefaultRenderer>(api.get()));
    if (!api->mDefaultRenderer) return {};
    preset.Renderer = dtl::CRefPtr<CRenderer>(api->mDefaultRenderer.get());
    preset.Params = params;
    // Copying the preset copies its parameters too, so each of the three presets can be tuned
    // apart from the others while drawing through the same default renderer.
    CRenderPreset scaled = preset;
    scaled.Renderer = dtl::CRefPtr<CRenderer>(vyn::mem::New<CScaledRenderer>(api.get(), preset.Renderer));
    CRenderPreset post = preset;
    post.Renderer = dtl::CRefPtr<CRenderer>(vyn::mem::New<CPostprocessRenderer>(api.get(), preset.Renderer));
    if (!scaled.Renderer || !post.Renderer) return {};
    api->AddPreset(HStr("Default"), preset);
    api->AddPreset(HStr("Scaled"), scaled);
    api->AddPreset(HStr("Postprocess"), post);
    api->SetCurrentPreset(HStr(gid_Default));
    return api;
}

// The switch lives in the default renderer and not in a preset, so changing the current preset
// leaves it as it was. Without that renderer the setter does nothing and the getter returns false.
void CAPI::SetDrawShadowFocus(bool on)
{
    if (mDefaultRenderer) mDefaultRenderer->SetDrawShadowFocus(on);
}

bool CAPI::GetDrawShadowFocus() const { return mDefaultRenderer && mDefaultRenderer->GetDrawShadowFocus(); }

namespace {

// Any strict order over interned identities serves: the item's address.
bool NameLess(const CAPI::HStr& a, const CAPI::HStr& b) { return a.GetItem() < b.GetItem(); }

struct TPresetLess {
    bool operator()(const CAPI::TPresetEntry& a, const CAPI::TPresetEntry& b) const
    {
        return NameLess(a.first, b.first);
    }
};

} // namespace

// The result points into mPresets, so it must not be kept across an AddPreset, which can sort or
// grow the array.
const CAPI::TPresetEntry* CAPI::FindPreset(const HStr& name) const
{
    // A lower-bound search: entries before lo have smaller addresses than name, and those from hi
    // up to mSorted do not.
    std::uint32_t lo = 0, hi = mSorted;
    while (lo < hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (NameLess(mPresets[mid].first, name))
            lo = mid + 1;
        else
            hi = mid;
    }
    // lo equals mSorted when every sorted name is smaller, so the range is tested before the entry
    // is read.
    if (lo < mSorted && mPresets[lo].first == name) return &mPresets[lo];
    // Entries added since the last sort are in no order and have to be scanned one by one.
    for (std::uint32_t i = mSorted; i < mPresets.size(); ++i)
        if (mPresets[i].first == name) return &mPresets[i];
    return nullptr;
}

void CAPI::AddPreset(const HStr& name, const CRenderPreset& preset)
{
    if (const TPresetEntry* found = FindPreset(name)) {
        // Only the value is replaced. The name stays, so the sorted prefix remains in order and a
        // name never appears twice.
        const_cast<TPresetEntry*>(found)->second = preset;
        return;
    }
    const std::uint32_t n = mPresets.size();
    // Sorting waits until the tail exceeds a quarter of the array, which keeps additions cheap and
    // the scan short. With nothing sorted, it first happens at n = 17 (17 > 4). The next is at n =
    // 23, where the tail of 6 exceeds 5; at 22 it is 5 against 5. The new entry is pushed
    // afterwards and so starts the next tail.
    if (n > 16 && n - mSorted > n / 4) {
        dtl::__heapsort(mPresets.data(), n, TPresetLess());
        mSorted = n;
    }
    (void)mPresets.push_back(TPresetEntry(name, preset));
}

} // namespace qor::gfx
