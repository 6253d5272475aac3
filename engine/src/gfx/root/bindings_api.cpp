// Inspection binders of the graphics API, its presets and its manager.
#include "gfx/root/bindings_api.h"

#include "gfx/bindings/BindingHelpers.h"
#include "gal/Geometry.h"
#include "gal/RenderAPI.h"
#include "gal/Shader.h"
#include "gal/BakedTexture.h"
#include "gal/base/TextureBase.h"
#include "gfx/bindings/bindings_render.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gfx {

using namespace binding;

namespace {

// The owner is the object whose count the reference holds, which need not be the object referred
// to; null holds none. With writable false the write pointer is null and only the read pointer is
// set.
template <class T> vynBindedObj Ref(dtl::CRefCount* owner, T* object, bool writable = true)
{
    vynBindedObj ref;
    ref._init(dtl::TypeId<T>(), owner, writable ? object : nullptr, object);
    return ref;
}

// A nested table of the resources by name, each holding a count; an empty
// list gives an empty reference.
template <class T, class TGet> vynBindedObj ResourceTable(std::uint32_t count, TGet get)
{
    CPropTable table;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The local reference keeps the resource alive while its entry is made. Empty slots are
        // skipped, so the table can be shorter than count.
        const dtl::CRefPtr<T> resource = get(i);
        if (resource) (void)table.Add<vynBindedObj>(resource->GetName(), Ref<T>(resource.get(), resource.get()));
    }
    // The nested table is its own owner here, so it outlives the local table that built it.
    TPropTableImp* imp = table.GetImp();
    return imp ? Ref<TPropTableImp>(imp, imp) : vynBindedObj();
}

// Unlike the root's own entry, this reference names the root as owner, so an entry attached with
// it holds a count on the root.
vynBindedObj Self(CAPI& api) { return Ref<CAPI>(&api, &api); }

} // namespace

bool TAPIBinder::_GetProperties(CPropTable& out, const CAPI& api)
{
    auto& self = const_cast<CAPI&>(api);
    // The chain stops at the first entry that is not added, and the preset loop is then skipped.
    bool ok = Added(out.Add<vynBindedObj>(HStr("World"), Ref<CWorld>(api.GetWorld(), api.GetWorld()))) &&
              Added(out.Add<vynBindedObj>(HStr("Manager"), Ref<CManager>(api.GetManager(), api.GetManager()))) &&
              Added(out.Add<vynBindedObj>(HStr("Gui"), Ref<CGui>(api.GetGui(), api.GetGui()))) &&
              Added(out.Add<vynBindedObj>(HStr("RenderAPI"), Ref<gal::CRenderAPI>(&self, api.GetRenderAPI()))) &&
              Added(out.Add<HStr>(HStr("CurrentPreset"), api.GetCurrentPreset())) &&
              Added(out.Add<bool>(HStr("RenderSprites"), CGuiSpriteBatchObj::mRenderEnabled)) &&
              Added(out.Add<HStr>(HStr("Category"), HStr("RenderPresets")));
    for (std::uint32_t i = 0; ok && i < api.GetPresetCount(); ++i) {
        // A preset is a value inside the root's array without a count of its own, so the root
        // stands as owner. The reference is read-only, though the preset's own table hands out
        // writable parameters.
        const CAPI::TPresetEntry& entry = api.GetPreset(i);
        ok = Added(out.Add<vynBindedObj>(
            entry.first, Ref<CAPI::CRenderPreset>(&self, const_cast<CAPI::CRenderPreset*>(&entry.second), false)));
    }
    return ok;
}

bool TAPIBinder::_SetProperties(const CPropTable& in, CAPI& api)
{
    // A key missing from the table takes its default instead of leaving the setting alone: no
    // CurrentPreset passes an empty name, and no RenderSprites turns sprites off. Callers changing
    // one value must supply both.
    api.SetCurrentPreset(in.GetValue<HStr>(HStr("CurrentPreset"), HStr()));
    CGuiSpriteBatchObj::mRenderEnabled = in.GetValue<bool>(HStr("RenderSprites"), false);
    return true;
}

bool TAPIBinder::_GetActions(CPropTable& out, const CAPI&)
{
    // Each action is listed with an empty table, and _DoAction ignores the table it receives.
    const CPropTable none;
    return Added(out.Add<HStr>(HStr("Category"), HStr("gfxAPI"))) && Added(out.Add<CPropTable>(HStr("Show"), none)) &&
           Added(out.Add<CPropTable>(HStr("Hide"), none));
}

// The names compared here must match those listed by _GetActions. An unknown name does nothing and
// still returns true.
bool TAPIBinder::_DoAction(const CPropTable&, CAPI& api, const vyn::TBindName& action)
{
    if (action == HStr("Show"))
        vynExpose::AttachObject(Self(api), HStr("Tree"), HStr("gfxAPI"), HStr("Left"));
    else if (action == HStr("Hide")) {
        // Detaching goes by the object, so it takes the root's own "gfxApi"
        // entry too: that one stays while the root lives.
        vynExpose::DettachObject(Self(api));
        ExposeRoot(api);
    }
    return true;
}

bool TRenderPresetBinder::_GetProperties(CPropTable& out, const CAPI::CRenderPreset& preset)
{
    CRenderer* renderer = preset.Renderer.get();
    // The parameters are part of the preset and have no count, hence the null owner and the cast:
    // edits made through this reference change the preset in place.
    auto* params = const_cast<TRenderParams*>(&preset.Params);
    return Added(out.Add<vynBindedObj>(HStr("Renderer"), Ref<CRenderer>(renderer, renderer))) &&
           Added(out.Add<vynBindedObj>(HStr("Params"), Ref<TRenderParams>(nullptr, params)));
}

bool TManagerBinder::_GetProperties(CPropTable& out, const CManager& m)
{
    // The four tables are built afresh on every call, so they show the resources held at that
    // moment. A kind with no resources still gets its entry, holding an empty reference.
    const vynBindedObj shaders =
        ResourceTable<gal::CShader>(m.GetShaderCount(), [&](std::uint32_t i) { return m.GetShader(i); });
    const vynBindedObj textures =
        ResourceTable<gal::CTextureBase>(m.GetTextureCount(), [&](std::uint32_t i) { return m.GetTexture(i); });
    const vynBindedObj baked = ResourceTable<gal::CBakedTexture>(m.GetBakedTextureCount(),
                                                                 [&](std::uint32_t i) { return m.GetBakedTexture(i); });
    const vynBindedObj meshes =
        ResourceTable<gal::CGeometry>(m.GetMeshCount(), [&](std::uint32_t i) { return m.GetMesh(i); });
    return Added(out.Add<vynBindedObj>(HStr("Meshes"), meshes)) &&
           Added(out.Add<vynBindedObj>(HStr("Textures"), textures)) &&
           Added(out.Add<vynBindedObj>(HStr("BakedTextures"), baked)) &&
           Added(out.Add<vynBindedObj>(HStr("Shaders"), shaders));
}

bool TManagerBinder::_GetActions(CPropTable& out, const CManager&)
{
    const CPropTable none;
    return Added(out.Add<HStr>(HStr("Category"), HStr("Manager"))) &&
           Added(out.Add<CPropTable>(HStr("Garbage"), none)) &&
           Added(out.Add<CPropTable>(HStr("UnloadResources"), none)) &&
           Added(out.Add<CPropTable>(HStr("ReloadResources"), none));
}

// True is returned for any name, and the results of unloading and reloading are not passed on.
bool TManagerBinder::_DoAction(const CPropTable&, CManager& manager, const vyn::TBindName& action)
{
    if (action == HStr("Garbage"))
        manager.Garbage();
    else if (action == HStr("UnloadResources"))
        (void)manager.UnloadResources();
    else if (action == HStr("ReloadResources"))
        (void)manager.ReloadResources();
    return true;
}

bool DefaultBindings_API(bool add)
{
    // The binders run in this order for adding and removing alike, and the first to return false
    // stops those after it.
    return TAPIBinder::Bind(add) && TRenderPresetBinder::Bind(add) && TManagerBinder::Bind(add);
}

} // namespace qor::gfx
