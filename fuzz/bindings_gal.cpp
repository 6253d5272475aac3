// libFuzzer target: property tables and action parameters from untrusted
// bytes, handed to the graphics back end's binders and to the graphics
// root's (API, presets, manager, scenes and groups).
//
// The input is read as a list of entries: a key (one the binders know, or
// an unknown one), a value type (among them types larger than any parameter,
// file ids inside and outside the data, nested tables and references), the
// value's bytes and whether the entry is marked modified. The table goes,
// whole, to set properties and to every action of a texture, a geometry, a
// shader and its instance (a real, a counter and a texture parameter), the
// render API and its manager, the graphics root, its presets and manager, a
// scene and a group, on the stand-in display and GL (FuzzGfxRoot.h). Nothing
// may crash or write past a parameter; the instance's texture parameter
// never changes; "Load_Group" and "Load_Object" load only the group staged
// in the game's data: the file ids of the input name it or files outside
// the data ("/etc/passwd", "../rink.grp").
//
// Coverage: engine/src/gal/bindings/, engine/src/gfx/bindings/bindings.cpp,
// engine/src/gfx/root/bindings_api.cpp
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzBytes.h"
#include "FuzzGfxRoot.h"
#include "gal/Geometry.h"
#include "gal/OpenGL_ES/Texture.h"
#include "gal/RenderAPI.h"
#include "gal/RenderManager.h"
#include "gal/Shader.h"
#include "gal/ShaderInstance.h"
#include "gal/base/TextureBase.h"
#include "gal/bindings/galBindings.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/gfxScene.h"
#include "gfx/api/gfxWorld.h"
#include "gfx/gui/CGuiSpriteBatchObj.h"
#include "gfx/root/CAPI.h"
#include "res/resFileIdProp.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"

namespace {

using namespace qor;
using qorfuzz::Check;
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

constexpr std::size_t kMaxInput = 1u << 12;

using CReader = qorfuzz::CByteReader;

const char* const kKeys[] = {"Position",      "Size",       "File", "Category", "CurrentPreset",
                             "RenderSprites", "Gloss",      "Mode", "Diffuse",  "Shader",
                             "Visible",       "Reflection", "ID",   "Valid",    "Handle"};

void AddEntry(CReader& in, CPropTable& table)
{
    const std::uint8_t k = in.Byte();
    const HStr key(k < sizeof kKeys / sizeof kKeys[0] ? kKeys[k] : "Unknown");
    switch (in.Byte() % 11) {
    case 0: (void)table.Add<bool>(key, (in.Byte() & 1) != 0); break;
    case 1: (void)table.Add<std::uint32_t>(key, static_cast<std::uint32_t>(in.Byte()) << (in.Byte() % 25)); break;
    case 2: (void)table.Add<std::uint16_t>(key, static_cast<std::uint16_t>(in.Byte() * 257u)); break;
    case 3: (void)table.Add<float>(key, in.Float()); break;
    case 4: (void)table.Add<GVec2<float>>(key, GVec2<float>(in.Float(), in.Float())); break;
    case 5: (void)table.Add<HStr>(key, (in.Byte() & 1) ? HStr("Default") : HStr("Nowhere")); break;
    case 6: {
        const std::uint8_t which = in.Byte() % 4;
        (void)table.Add<resFileId>(key, which == 0   ? resFileId("/etc", "passwd", "grp")
                                        : which == 1 ? resFileId("../rink.grp")
                                        : which == 2 ? resFileId("missing.grp")
                                                     : resFileId("rink.grp"));
        break;
    }
    case 7: {
        GMat4x4<float> m;
        for (float& f : m.m) f = in.Float();
        (void)table.Add<GMat4x4<float>>(key, m);
        break;
    }
    case 8: (void)table.Add<vynBindedObj>(key, vynBindedObj()); break;
    case 9: (void)table.Add<CPropTable>(key, CPropTable()); break;
    default: (void)table.Add<GVec4<float>>(key, GVec4<float>{in.Float(), in.Float(), in.Float(), in.Float()}); break;
    }
}

template <class T> vynBindedObj Bound(T* object, dtl::CRefCount* owner)
{
    vynBindedObj b;
    b._init(dtl::TypeId<T>(), owner, object, object);
    return b;
}

bool NoLoader(gal::CResource* resource, const dtl::any&) { return resource->Init(); }

gal::CTextureBase* sTexture = nullptr;

// The shader's loader gives it its parameters again on every reload (the
// manager's "ReloadResources" runs it): a real, a counter and a texture.
bool LoadShader(gal::CResource* resource, const dtl::any&)
{
    auto* shader = static_cast<gal::CShader*>(resource);
    if (!shader->Init()) return false;
    shader->AddConstant(true, HStr("Gloss"), 0.5f, false);
    shader->AddConstant(true, HStr("Mode"), 1u, false);
    shader->AddConstant(true, HStr("Diffuse"), dtl::CRefPtrConst<gal::CTextureBase>(sTexture), false);
    return true;
}

struct TStage {
    gfx::CAPI* mApi = nullptr;
    dtl::CRefPtr<gal::CShader> mShader;
    dtl::CRefPtr<gal::CGeometry> mGeometry;
    dtl::CRefPtr<gal::CTextureBase> mTexture;
    gfxScene mScene;
};

const TStage& Stage()
{
    static qorfuzz::CGfxRoot sRoot("qorbindingsgal");
    static TStage sStage;
    static const bool staged =
        sRoot.WriteDoc("quad.vis", "{ .Mesh @\"quad.geo\" .Materials { .Skin { .ShaderType @\"unlit.shd\" } } }") &&
        sRoot.WriteDoc("rink.grp", "{ .Childs { .boards { .Type 'Object' .Visuals { .body @\"quad.vis\" } } } }");
    if (!staged || !sRoot.Get() || sStage.mApi) return sStage;
    sStage.mApi = sRoot.Get();
    gal::CRenderManager* manager = sStage.mApi->GetRenderAPI()->GetRenderManager();
    const gal::TResourceLoader loader = dtl::static_delegate<bool(gal::CResource*, const dtl::any&), &NoLoader>();
    sStage.mTexture.assign(manager->CreateTexture(HStr("FuzzTexture"), loader, dtl::any(), true));
    sTexture = sStage.mTexture.get();
    sStage.mShader.assign(manager->CreateShader(
        HStr("FuzzLit"), dtl::static_delegate<bool(gal::CResource*, const dtl::any&), &LoadShader>(), dtl::any(),
        true));
    sStage.mGeometry.assign(manager->CreateGeometry(HStr("FuzzQuad"), loader, dtl::any(), true));
    sStage.mScene = gfxWorld(sStage.mApi->GetWorld()).CreateScene(HStr("fuzz"));
    return sStage;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TStage& stage = Stage();
    Check(stage.mApi != nullptr && stage.mShader && stage.mGeometry && stage.mTexture && stage.mScene.IsOk());
    if (size > kMaxInput) return 0;
    gfx::CAPI* const api = stage.mApi;
    gal::CRenderAPI* const render = api->GetRenderAPI();
    gal::CRenderManager* const manager = render->GetRenderManager();

    CReader in(data, size);
    CPropTable table;
    while (in.More() && table.GetSize() < 64) AddEntry(in, table);
    table.ClearAllModified();
    for (std::uint32_t i = 0; i < table.GetSize(); ++i)
        if ((static_cast<unsigned>(data[i % (size ? size : 1)]) >> (i % 8)) & 1u) (void)table.GetValuePtr(i);

    const dtl::CRefPtrConst<gal::CShaderInstance> instance = stage.mShader->GetInstance(CPropTable());
    Check(static_cast<bool>(instance));
    auto* writable = const_cast<gal::CShaderInstance*>(instance.get());
    // The instance's texture parameter (by its type).
    const ptable_raw& params = instance->GetParams().mRaw;
    const dtl::CRefPtrConst<gal::CTextureBase>* texture = nullptr;
    for (std::uint32_t i = 0; i < params.size() && !texture; ++i)
        if (IsPropTypeOf<dtl::CRefPtrConst<gal::CTextureBase>>(params.type(i)))
            texture = static_cast<const dtl::CRefPtrConst<gal::CTextureBase>*>(params.value(i));
    Check(texture != nullptr);
    const gal::CTextureBase* const before = texture->get();

    const gfxScene& scene = stage.mScene;
    const bool sprites = gfx::CGuiSpriteBatchObj::mRenderEnabled;
    const HStr preset = api->GetCurrentPreset();

    std::vector<vynBindedObj> targets;
    gal::CTextureBase* own = stage.mTexture.get();
    targets.push_back(Bound(own, own));
    targets.push_back(Bound(stage.mGeometry.get(), stage.mGeometry.get()));
    targets.push_back(Bound(stage.mShader.get(), stage.mShader.get()));
    targets.push_back(Bound(writable, writable));
    targets.push_back(Bound(render, nullptr));
    targets.push_back(Bound(manager, nullptr));
    targets.push_back(Bound(api, api));
    targets.push_back(Bound(api->GetManager(), api->GetManager()));
    for (std::uint32_t i = 0; i < api->GetPresetCount(); ++i)
        targets.push_back(Bound(const_cast<gfx::CAPI::CRenderPreset*>(&api->GetPreset(i).second), api));
    targets.push_back(Bound(scene.Get(), scene.Get()));

    const HStr actions[] = {HStr("Reload"),      HStr("Show"),        HStr("Hide"),
                            HStr("Load_Group"),  HStr("Load_Object"), HStr("Remove_from_Scene"),
                            HStr("Clear_Scene"), HStr("Unknown")};
    const resFileId* first = table.GetSize() ? table.GetValueAs<resFileId>(0) : nullptr;
    const bool namesGroup = first && *first == resFileId("rink.grp");
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const unsigned before = scene.Get()->GetGroupCount();
        (void)targets[t].SetProperties(table);
        for (const HStr& action : actions) {
            if (action == HStr("Clear_Scene")) continue; // run last, after the load checks
            (void)targets[t].DoAction(action, table);
        }
        // A group comes only from the staged file of the game's data (or an
        // empty one, when the table names no file at all).
        const unsigned added = scene.Get()->GetGroupCount() - before;
        Check(added <= 1u);
        if (added == 1u) {
            const HStr name = scene.Get()->GetGroup(before).get()->GetName();
            Check(name == HStr("rink.grp") ? namesGroup : !first);
        }
        CPropTable out;
        (void)targets[t].GetProperties(out);
        (void)targets[t].GetActions(out);
    }
    // The groups the scene took, reached as groups.
    for (unsigned g = 0; g < scene.Get()->GetGroupCount(); ++g) {
        gfx::CScnGrp* group = scene.Get()->GetGroup(g).get();
        const vynBindedObj asGroup = Bound(group, group);
        (void)asGroup.SetProperties(table);
        (void)asGroup.DoAction(HStr("Load_Object"), table);
        CPropTable out;
        (void)asGroup.GetProperties(out);
    }
    Check(texture->get() == before);
    (void)Bound(scene.Get(), scene.Get()).DoAction(HStr("Clear_Scene"), CPropTable());
    Check(scene.Get()->GetGroupCount() == 0u);
    gfx::CGuiSpriteBatchObj::mRenderEnabled = sprites;
    api->SetCurrentPreset(preset);
    return 0;
}
