// Inspection bindings of scene groups.
#include "gut/scene/dbg/GroupBinder.h"

#include "BinderKit.h"
#include "gfx/api/CScnFrame.h"
#include "vyn/io/FileId.h"

namespace qor {

using namespace scenedbg;
using TGroups = dtl::vector<CSceneManager::TGroupInfo>;

namespace {

// Shows the manager's groups in an inspector, and lets it add, remove, load, unload, enable and
// disable them. The list functions handle the whole table, and the others handle one record, whose
// frame hierarchy can be opened while the group is loaded. Changes go through the manager's own
// calls instead of editing the table here. Each action first checks the bound address against the
// current table, and a request that fails a check does nothing and still returns true.
const TConstName kAddGroup("Add group");
const TConstName kUnload("Unload");
const TConstName kEnable("Enable");
const TConstName kDisable("Disable");
const TConstName kOnSelected("_OnSelected");

} // namespace

bool CGroupBinder::GetListProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    return ListRecords<CSceneManager::TGroupInfo>(type, out, object);
}

// DoListAction takes entry 0 as the name and entry 1 as a resFileId. The entry type matters as
// much as the position, because a file given as another type reads as an empty one.
bool CGroupBinder::GetListActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<TGroups>() || !object) return true;
    CPropTable add;
    (void)add.Add(HStr("Name"), HStr());
    (void)add.Add(HStr("File"), resFileId());
    AddAction(out, kAddGroup, add);
    return true;
}

bool CGroupBinder::DoListAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                                const vyn::TBindName& action)
{
    CSceneManager* scenes = SceneService();
    if (type != dtl::TypeId<TGroups>() || !object || !scenes || !(action == kAddGroup)) return true;
    // Only the manager's own table: one listed from a manager since gone
    // or replaced is left alone.
    if (object != &scenes->EditGroups()) return true;
    const HStr name = ParamName(parameters, 0);
    const resFileId file = Param<resFileId>(parameters, 1, resFileId());
    // A file counts as missing only if folder, name and extension are all empty, so an id with
    // just a name passes.
    if (IsEmptyName(name) || (file.GetFolder().IsEmpty() && file.GetName().IsEmpty() && file.GetExtension().IsEmpty()))
        return true;
    // An index below the table size means that the name is in use, and the existing group is kept
    // as it is.
    if (scenes->FindGroup(name) < scenes->GetGroups().size()) return true;
    (void)scenes->AddGroup(name, file, 0);
    return true;
}

bool CGroupBinder::GetProperties(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<CSceneManager::TGroupInfo>() || !object) return true;
    const auto& g = *static_cast<const CSceneManager::TGroupInfo*>(object);
    (void)out.Add(HStr("Loaded"), g.mGroup.IsOk());
    (void)out.Add(HStr("File"), static_cast<vyn::io::CFileId>(g.mFile));
    // A group that is not loaded has no frame to show, so it gets only the two entries above.
    if (g.mGroup.IsOk()) {
        // Writable and held by its group's root frame, so that frames found
        // from here can be moved, shown and hidden, and outlive a removal
        // while the inspector holds them.
        auto* root = const_cast<gfx::CScnFrame*>(g.mGroup.GetFrame().Get());
        vynBindedObj hierarchy;
        hierarchy._init(dtl::TypeId<gfx::CScnFrame>(), root, root, root);
        (void)out.Add(HStr("Hierarchy"), hierarchy);
    }
    return true;
}

bool CGroupBinder::GetActions(dtl::TTypeId type, CPropTable& out, const void* object)
{
    if (type != dtl::TypeId<CSceneManager::TGroupInfo>() || !object) return true;
    // The loop takes pointers to HStr, which works because TConstName derives from it. A new
    // action needs its name in this list and a branch in DoAction.
    for (const HStr* name : {&kRemove, &kLoad, &kUnload, &kEnable, &kDisable, &kOnSelected}) AddAction(out, *name);
    return true;
}

bool CGroupBinder::DoAction(dtl::TTypeId type, const CPropTable&, void* object, const vyn::TBindName& action)
{
    CSceneManager* scenes = SceneService();
    if (type != dtl::TypeId<CSceneManager::TGroupInfo>() || !scenes || !IsElementOf(scenes->GetGroups(), object))
        return true;
    TGroups& groups = scenes->EditGroups();
    // The name is copied because the calls below may change the table that holds the record, and a
    // reference into it could then dangle.
    const HStr name = static_cast<const CSceneManager::TGroupInfo*>(object)->mName;
    // Removal passes an index to the manager, whereas the other actions pass the name. The index
    // is taken from `object`, which the element test above has already matched to this table.
    if (action == kRemove)
        scenes->RemoveGroupAt(IndexOf(groups, object));
    else if (action == kLoad)
        (void)scenes->ExecuteLoadGroup(name);
    else if (action == kUnload)
        (void)scenes->ExecuteUnloadGroup(name);
    else if (action == kEnable)
        (void)scenes->ExecuteSetFlags(name, 1u << CSceneManager::eEnabled, 1u << CSceneManager::eEnabled);
    else if (action == kDisable)
        (void)scenes->ExecuteSetFlags(name, 1u << CSceneManager::eEnabled, 0u);
    // "_OnSelected": the graphics debug module has no selection to take it.
    return true;
}

// With `add` false the same two holders are removed again. Both calls run before the results are
// combined, so one failure does not skip the other.
bool DefaultSceneGroupBindings(bool add)
{
    const bool list = Register<TGroups>(
        add, Holder<&CGroupBinder::GetListProperties, &CGroupBinder::GetListActions, &CGroupBinder::DoListAction>());
    const bool element = Register<CSceneManager::TGroupInfo>(
        add, Holder<&CGroupBinder::GetProperties, &CGroupBinder::GetActions, &CGroupBinder::DoAction>());
    return list && element;
}

} // namespace qor
