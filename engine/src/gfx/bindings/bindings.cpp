// Inspection binders of the world, scenes and groups, and the registration
// of every scene-side binder of the graphics module.
#include "gfx/bindings/bindings.h"

#include "BindingHelpers.h"

#include "gfx/api/CManager.h"
#include "gfx/api/CMaterial.h"
#include "gfx/api/CScene.h"
#include "gfx/api/CScnCam.h"
#include "gfx/api/CScnGrp.h"
#include "gfx/api/CScnLight.h"
#include "gfx/api/CScnObj.h"
#include "gfx/api/CScnReflector.h"
#include "gfx/api/CVisual.h"
#include "gfx/api/CWorld.h"
#include "gfx/api/IGraphicsRoot.h"
#include "gfx/api/gfxScnGrp.h"
#include "gfx/api/gfxScnObj.h"
#include "gfx/bindings/bindings_scene.h"
#include "gfx/gfxGID/gfxGID.h"
#include "gfx/gui/CGui.h"
#include "gfx/gui/CGuiLayer.h"
#include "gfx/gui/CGuiSceneDrawObj.h"
#include "gfx/spatial/CSpatialMgr.h"
#include "gfx/visuals/CVisualLensFlare.h"
#include "gfx/visuals/CVisualPS.h"
#include "res/resFileIdProp.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/ptable/PropTypes.h"

namespace qor::gfx {

namespace {

using namespace binding;

// Follows world, graphics root and manager in turn. A null at any step gives null, so callers need
// one test only.
CManager* ManagerOf(const CWorld* world)
{
    IGraphicsRoot* root = world ? world->GetAPI() : nullptr;
    return root ? root->GetManager() : nullptr;
}

const CScene* SceneOf(dtl::TTypeId type, const void* object)
{
    // The type id must match exactly, as a void pointer carries no type of its own to check. A
    // null object also comes out as null, so callers need not test it separately.
    return type == dtl::TypeId<CScene>() ? static_cast<const CScene*>(object) : nullptr;
}

// The group the group binder answers for: a CScnGrp, or a scene frame of
// type Group; null otherwise.
const CScnGrp* GroupOf(dtl::TTypeId type, const void* object)
{
    if (!object) return nullptr;
    // A void pointer must be cast back to the type it was made from. A pointer registered as a
    // frame is therefore cast to CScnFrame first and only then down to CScnGrp; casting it
    // straight to CScnGrp would skip that step.
    if (type == dtl::TypeId<CScnGrp>()) return static_cast<const CScnGrp*>(object);
    if (type != dtl::TypeId<CScnFrame>()) return nullptr;
    const auto* frame = static_cast<const CScnFrame*>(object);
    return frame->GetType() == eFrameType_Group ? static_cast<const CScnGrp*>(frame) : nullptr;
}

} // namespace

// ---- World ----

TWorldBindings::TWorldBindings() { mGetProperties = dtl::static_delegate<TGetProps, &TWorldBindings::GetProperties>(); }

bool TWorldBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    // Tested before the cast, since the object is read as a CWorld from here on.
    if (type != dtl::TypeId<CWorld>() || !object) return false;
    const auto& world = *static_cast<const CWorld*>(object);
    for (std::uint32_t i = 0; i < world.GetSceneCount(); ++i) {
        CScene* scene = world.GetScene(i);
        // Stops at the first entry that the table does not take. Entries added before that stay in
        // the table, so a false result can come with a partly filled table.
        if (!AddRef<CScene>(out, scene->GetName(), scene)) return false;
    }
    return true;
}

// ---- Scene ----

TSceneBindings::TSceneBindings()
{
    // Each slot gets a function of this type bound at compile time. Scenes set no property writer
    // here; changes go through the actions.
    mGetProperties = dtl::static_delegate<TGetProps, &TSceneBindings::GetProperties>();
    mGetActions = dtl::static_delegate<TGetProps, &TSceneBindings::GetActions>();
    mDoAction = dtl::static_delegate<TDoAct, &TSceneBindings::DoAction>();
}

bool TSceneBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    const CScene* scene = SceneOf(type, object);
    if (!scene) return false;
    // The manager is a part of the scene: no owner, valid while it lives.
    vynBindedObj spatial;
    CSpatialMgr* mgr = scene->GetSpatialMgr();
    spatial._init(dtl::TypeId<CSpatialMgr>(), nullptr, mgr, mgr);
    if (!Added(out.Add<vynBindedObj>(gid_SpatialMgr, spatial))) return false;
    for (unsigned i = 0; i < scene->GetGroupCount(); ++i) {
        // A local reference, so the group stays held while its name is read and its entry is
        // added.
        const CScene::TGroupRef group = scene->GetGroup(i);
        CScnFrame* frame = group.get();
        // Bound under the frame type, not the group type, so the binders registered for frames
        // answer for this entry. GroupOf then recognises it by its frame type.
        if (frame && !AddRef<CScnFrame>(out, frame->GetName(), frame)) return false;
    }
    return true;
}

bool TSceneBindings::GetActions(dtl::TTypeId, CPropTable& out, const void*)
{
    CPropTable load;
    const CPropTable none;
    // The parameter table is filled before it is added to "out", and && keeps that order. The
    // first entry that fails ends the chain and gives false.
    return Added(load.Add<resFileId>(gid_File, resFileId())) && Added(out.Add<HStr>(gid_Category, gid_Scene)) &&
           Added(out.Add<CPropTable>(gid_Load_Group, load)) && Added(out.Add<CPropTable>(gid_Clear_Scene, none));
}

bool TSceneBindings::DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                              const vyn::TBindName& action)
{
    // SceneOf returns a const pointer for the sake of the readers. The object came in as
    // non-const, so taking the const away again is allowed.
    auto* scene = const_cast<CScene*>(SceneOf(type, object));
    if (!scene) return false;
    if (action == gid_Load_Group) {
        const resFileId file = FirstFileId(parameters);
        // Three cases follow. No file makes an empty group under the name gid_Empty_Group, a name
        // that is not a data file is refused, and a valid name whose description comes back empty
        // is refused as well.
        const bool empty = file.IsEmpty();
        if (!empty && !IsDataFile(file)) return false;
        CManager* manager = ManagerOf(scene->GetWorld());
        if (!manager) return false;
        // A file that does not read makes no group (an empty one would
        // pass for it).
        const res::CResRef desc = manager->GetDesc(file);
        if (!empty && desc.IsEmpty()) return false;
        const HStr name = empty ? HStr(gid_Empty_Group) : file.GetFileName();
        // No handle on the scene itself: one that nothing else held would
        // go with it. The group's handle lets go of a group the scene did
        // not take.
        return gfxScnGrp(scene->CreateGroup(name, res::CResLock(desc), nullptr, false, true)).IsOk();
    }
    if (action == gid_Clear_Scene) {
        // The first group is removed until none is left, so an index is not disturbed by the list
        // getting shorter. A refused removal ends the loop, as the count would stop falling and
        // the loop would not end.
        while (scene->GetGroupCount() > 0)
            if (!scene->RemoveGroup(scene->GetGroup(0))) break;
        return true;
    }
    return false;
}

// ---- Group ----

TGroupBindings::TGroupBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TGroupBindings::GetProperties>();
    mSetProperties = dtl::static_delegate<TSetProps, &TGroupBindings::SetProperties>();
    mGetActions = dtl::static_delegate<TGetProps, &TGroupBindings::GetActions>();
    mDoAction = dtl::static_delegate<TDoAct, &TGroupBindings::DoAction>();
}

bool TGroupBindings::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    const CScnGrp* group = GroupOf(type, object);
    // The group binder is also registered under the frame id, so cameras, lights and other frames
    // reach it too. For those it adds nothing and returns true, which does not count as a failure.
    if (!group) return true;
    return Added(out.Add<HStr>(HStr("Category"), HStr("Group"))) &&
           Added(out.Add<bool>(HStr("Visible"), (group->GetFlags() & kFrameVisible) != 0)) &&
           Added(out.Add<std::uint32_t>(HStr("PolyCount"), group->GetPolyCount()));
}

bool TGroupBindings::SetProperties(dtl::TTypeId type, const CPropTable& in, void* object)
{
    auto* group = const_cast<CScnGrp*>(GroupOf(type, object));
    // The second argument is the fallback, so a table without a "Visible" entry hides the group.
    if (group) group->SetVisible(in.GetValue<bool>(HStr("Visible"), false));
    return true;
}

bool TGroupBindings::GetActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    // A frame that is not a group offers no actions from here, and that is not an error.
    if (!GroupOf(type, object)) return true;
    CPropTable load;
    const CPropTable none;
    return Added(load.Add<resFileId>(gid_File, resFileId())) && Added(load.Add<HStr>(gid_Name, gid_Name)) &&
           Added(out.Add<CPropTable>(gid_Load_Object, load)) && Added(out.Add<CPropTable>(gid_Remove_from_Scene, none));
}

bool TGroupBindings::DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                              const vyn::TBindName& action)
{
    // The answer for whatever this binder does not handle. Under the frame id it is true, because
    // other binders share that id; under the group's own id an unknown action gives false.
    const bool asFrame = type == dtl::TypeId<CScnFrame>();
    auto* group = const_cast<CScnGrp*>(GroupOf(type, object));
    if (!group) return asFrame;
    if (action == gid_Load_Object) {
        // The "Name" parameter is offered but not read: the object takes the
        // file's name.
        const resFileId file = FirstFileId(parameters);
        // There is no exception for an empty file here, unlike the scene's gid_Load_Group, because
        // an object is only made from a description that was read.
        if (!IsDataFile(file)) return false;
        CManager* manager = ManagerOf(group->GetWorld());
        if (!manager) return false;
        const res::CResRef desc = manager->GetDesc(file);
        if (desc.IsEmpty()) return false;
        // The temporary handle only serves to test the result: IsOk() is false when no object was
        // created.
        return gfxScnObj(group->CreateObject(file.GetFileName(), res::CResLock(desc), false)).IsOk();
    }
    if (action == gid_Remove_from_Scene) {
        // The scene may hold the last reference to the group, so the group is not used after this
        // call.
        group->RemoveFromScene();
        return true;
    }
    return asFrame;
}

// ---- Registration ----

void DefaultBindings_Graphics(bool add)
{
    const dtl::TTypeId frameId = dtl::TypeId<CScnFrame>();
    const dtl::TTypeId visualId = dtl::TypeId<CVisual>();
    const dtl::TTypeId guiObjId = dtl::TypeId<CGuiObj>();
    const TWorldBindings world;
    const TGuiBindings gui;
    const TGuiLayerBindings layer;
    const TGuiObjBindings guiObj;
    const TSceneDrawBindings sceneDraw;
    const TSceneBindings scene;
    const TGroupBindings group;
    const TFrameBindings frame;
    const TObjectBindings object;
    const TCameraBindings camera;
    const TLightBindings light;
    const TReflectorBindings reflector;
    const TVisualBindings visual;
    const TVisualPSBindings particles;
    const TVisualLensFlareBindings flare;
    const TMaterialBindings material;
    // The order under one id is the order of the sections in its table: the
    // frame binder first, so that its pose stays at entries 2 and 3 of a
    // frame's table.
    const struct {
        // The id that selects the binder. One holder can stand under several ids: the camera
        // binder is listed for frames and for CScnCam, since a camera can be presented as either.
        dtl::TTypeId type;
        const vyn::TBindHolder* holder;
    } records[] = {{dtl::TypeId<CWorld>(), &world},
                   {dtl::TypeId<CGui>(), &gui},
                   {dtl::TypeId<CGuiLayer>(), &layer},
                   {guiObjId, &guiObj},
                   {guiObjId, &sceneDraw},
                   {dtl::TypeId<CScene>(), &scene},
                   {dtl::TypeId<CScnGrp>(), &group},
                   {frameId, &frame},
                   {frameId, &object},
                   {frameId, &camera},
                   {frameId, &group},
                   {frameId, &light},
                   {frameId, &reflector},
                   {dtl::TypeId<CScnObj>(), &object},
                   {dtl::TypeId<CScnCam>(), &camera},
                   {dtl::TypeId<CScnLight>(), &light},
                   {dtl::TypeId<CScnReflector>(), &reflector},
                   {visualId, &visual},
                   {visualId, &particles},
                   {visualId, &flare},
                   {dtl::TypeId<CVisualPS>(), &particles},
                   {dtl::TypeId<CVisualLensFlare>(), &flare},
                   {dtl::TypeId<CMaterial>(), &material},
                   {dtl::TypeId<CGuiSceneDrawObj>(), &sceneDraw}};
    // The same list serves both directions, so what is added with true is taken away with false.
    // Results are ignored, so one refused record does not keep the rest from being handled.
    for (const auto& r : records) (void)(add ? vyn::AddBind(r.type, *r.holder) : vyn::RemoveBind(r.type, *r.holder));
}

bool RunBindingSets(bool add, const TBindingSet* sets, unsigned count)
{
    // Sets run in array order and stop at the first failure, with no undo. If the second of three
    // fails, the first has taken effect, the third is not called and the result is false. A count
    // of 0 gives true.
    for (unsigned i = 0; i < count; ++i)
        if (!sets[i](add)) return false;
    return true;
}

} // namespace qor::gfx
