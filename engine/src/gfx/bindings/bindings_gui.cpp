// Inspection binders of the GUI tree: the GUI root's layers, a layer's
// objects, a GUI object's switches and a scene-draw object's parameters.
#include "BindingHelpers.h"
#include "gfx/bindings/bindings_scene.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/gui/CGui.h"
#include "gfx/gui/CGuiLayer.h"
#include "gfx/gui/CGuiObj.h"
#include "gfx/gui/CGuiSceneDrawObj.h"
#include "vyn/bindings/BindedObj.h"

namespace qor::gfx {

namespace {

using namespace binding;

const HStr& GuiKindName(std::uint32_t kind)
{
    // Kinds not listed here are shown as gid_Unknown, so a new kind needs its own case to get a
    // name.
    switch (kind) {
    case CGuiObj::eDebugObj: return gid_DebugObj;
    case CGuiObj::eSpriteBatch: return gid_SpriteBatch;
    case CGuiObj::eSceneDraw: return gid_SceneDraw;
    case CGuiObj::ePostProcess: return gid_PostProcess;
    default: return gid_Unknown;
    }
}

} // namespace

TGuiBindings::TGuiBindings() { mGetProperties = dtl::static_delegate<TGetProps, &TGuiBindings::GetProperties>(); }

bool TGuiBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<CGui>() || !object) return false;
    const auto* gui = static_cast<const CGui*>(object);
    for (std::uint32_t i = 0; i < gui->GetNumLayers(); ++i) {
        CGuiLayer* layer = gui->GetLayerByIdx(i).get();
        // Empty slots are skipped. AddRef takes its type from the pointer, so the entry is bound
        // as CGuiLayer, the id that the layer binder expects.
        if (layer && !AddRef(out, layer->GetName(), layer)) return false;
    }
    return true;
}

TGuiLayerBindings::TGuiLayerBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TGuiLayerBindings::GetProperties>();
}

bool TGuiLayerBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    // Another type or a null object is a failure here, as this binder has its id to itself.
    if (type != dtl::TypeId<CGuiLayer>() || !object) return false;
    const auto* layer = static_cast<const CGuiLayer*>(object);
    for (std::uint32_t i = 0; i < layer->GetNumObject(); ++i) {
        CGuiObj* obj = layer->GetObjectByIdx(i).get();
        // Each object is bound as CGuiObj whatever its real kind. Both binders registered under
        // that id then see it, and the scene-draw one sorts out its own kind.
        if (obj && !AddRef(out, obj->GetName(), obj)) return false;
    }
    return true;
}

TGuiObjBindings::TGuiObjBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TGuiObjBindings::GetProperties>();
    mSetProperties = dtl::static_delegate<TSetProps, &TGuiObjBindings::SetProperties>();
}

bool TGuiObjBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<CGuiObj>() || !object) return false;
    const auto* obj = static_cast<const CGuiObj*>(object);
    // Entries go in as name, enabled, type. A full table ends the chain, and the entries already
    // added remain.
    return Added(out.Add<HStr>(gid_Name, obj->GetName())) && Added(out.Add<bool>(gid_Enabled, obj->IsEnabled())) &&
           Added(out.Add<HStr>(gid_Type, GuiKindName(obj->GetType())));
}

bool TGuiObjBindings::SetProperties(dtl::TTypeId type, const CPropTable& in, void* object)
{
    if (type != dtl::TypeId<CGuiObj>() || !object) return false;
    // A table without the gid_Enabled entry falls back to false and so disables the object. The
    // name and type entries are not read back.
    static_cast<CGuiObj*>(object)->Enable(in.GetValue<bool>(gid_Enabled, false));
    return true;
}

namespace {

// The scene-draw object, and whether the object is one: under the GUI
// object id any other kind is simply not this binder's and lets the walk
// (and its result) stand.
CGuiSceneDrawObj* SceneDrawOf(dtl::TTypeId type, const void* object, bool& pass)
{
    // Set on every path, so the caller's value does not matter. It becomes true only for a real
    // GUI object of another kind.
    pass = false;
    auto* any = const_cast<void*>(object);
    // Under its own id the kind needs no check. A null object gives null with pass still false,
    // which callers report as a failure.
    if (type == dtl::TypeId<CGuiSceneDrawObj>()) return static_cast<CGuiSceneDrawObj*>(any);
    if (type != dtl::TypeId<CGuiObj>() || !object) return nullptr;
    auto* obj = static_cast<CGuiObj*>(any);
    // A sprite batch, for example, sets pass and returns null, so GetProperties adds nothing and
    // still returns true.
    if (obj->GetType() != CGuiObj::eSceneDraw) {
        pass = true;
        return nullptr;
    }
    // The kind was checked just above, which is what makes this downcast valid.
    return static_cast<CGuiSceneDrawObj*>(obj);
}

} // namespace

TSceneDrawBindings::TSceneDrawBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TSceneDrawBindings::GetProperties>();
    mSetProperties = dtl::static_delegate<TSetProps, &TSceneDrawBindings::SetProperties>();
}

bool TSceneDrawBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    bool pass = false;
    CGuiSceneDrawObj* draw = SceneDrawOf(type, object, pass);
    if (!draw) return pass;
    // The object's own table, not a copy: edits through the reference reach
    // the object at once.
    const CPropTable params = draw->GetParams();
    // The local "params" handle is still alive while AddRef takes its own count on the table
    // behind it.
    return AddRef(out, gid_SceneDrawParam, params.GetImp());
}

bool TSceneDrawBindings::SetProperties(dtl::TTypeId type, const CPropTable&, void* object)
{
    bool pass = false;
    // Nothing is written here, because edits go through the table reference that GetProperties
    // hands out. The result is true for a scene-draw object or another GUI kind, and false for a
    // wrong type or null.
    return SceneDrawOf(type, object, pass) != nullptr || pass;
}

} // namespace qor::gfx
