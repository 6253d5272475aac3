// Inspection bindings of the runtime API and of property tables.
#include "vyn/bindings/bindings_api.h"

#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/stats.h"
#include "vyn/vynGID.h"

namespace qor::vyn {

namespace {

using TGetProps = bool(dtl::TTypeId, CPropTable&, const void*);
using TSetProps = bool(dtl::TTypeId, const CPropTable&, void*);
using TDoAct = bool(dtl::TTypeId, const CPropTable&, void*, const TBindName&);

// The API has no object of its own: this marker's address stands for it, the
// same at attachment and at detachment, which is how the expose registry
// finds the attachment again.
unsigned char sAPIMarker;

// The statistics manager as the statistics view shows it. Null while no
// manager exists: a bound object without pointers would compare equal to
// every other such object and detach them all.
bool MakeStatsObj(vynBindedObj& obj)
{
    if (!sStatManager) return false;
    obj._init(dtl::TypeId<CStatManager>(), nullptr, sStatManager, sStatManager);
    return true;
}

} // namespace

const vynBindedObj& GetAPIBindedObj()
{
    static const vynBindedObj sObj = [] {
        vynBindedObj obj;
        obj._init(dtl::TypeId<TAPIBindings>(), nullptr, &sAPIMarker, &sAPIMarker);
        return obj;
    }();
    return sObj;
}

TAPIBindings::TAPIBindings()
{
    mGetActions = dtl::static_delegate<TGetProps, &TAPIBindings::GetActions>();
    mDoAction = dtl::static_delegate<TDoAct, &TAPIBindings::DoAction>();
}

bool TAPIBindings::GetActions(dtl::TTypeId, CPropTable& out, const void*)
{
    if (!out.MakeImp()) return false;
    // Each action's value is an empty table: the action takes no arguments.
    const CPropTable noArguments;
    const TBindName* const actions[] = {&gid_ShowStats,     &gid_HideStats,  &gid_ShowProfiller,
                                        &gid_HideProfiller, &gid_ShowMemory, &gid_HideMemory};
    if (out.Add<TBindName>(gid_Category, gid_vynAPI) == CPropTable::INVALID_PROPERTY) return false;
    for (const TBindName* action : actions)
        if (out.Add(*action, noArguments) == CPropTable::INVALID_PROPERTY) return false;
    return true;
}

bool TAPIBindings::DoAction(dtl::TTypeId, const CPropTable&, void*, const TBindName& action)
{
    if (action == gid_ShowStats || action == gid_HideStats) {
        vynBindedObj stats;
        if (!MakeStatsObj(stats)) return false;
        if (action == gid_ShowStats)
            vynExpose::AttachObject(stats, gid_Tree, gid_vynStats, gid_Left);
        else
            vynExpose::DettachObject(stats);
        return true;
    }
    // The profiler and the memory view have no object in this engine: the
    // actions are listed, but showing or hiding them is not available.
    return false;
}

TPropTableBindings::TPropTableBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TPropTableBindings::GetProperties>();
    mSetProperties = dtl::static_delegate<TSetProps, &TPropTableBindings::SetProperties>();
}

// The table is reached through its storage, never through a temporary handle
// on it: a handle would release the implementation when it goes, and an
// implementation that no handle counts would be freed by that.
bool TPropTableBindings::GetProperties(dtl::TTypeId, CPropTable& out, const void* object)
{
    if (!object) return false;
    CPropTable copy;
    if (!copy.MakeImp() || !copy.GetPTable()->assign(static_cast<const TPropTableImp*>(object)->mTable)) return false;
    out = copy;
    return true;
}

bool TPropTableBindings::SetProperties(dtl::TTypeId, const CPropTable& in, void* object)
{
    if (!object) return false;
    const ptable* source = in.GetPTable();
    if (!source) return true;
    return static_cast<TPropTableImp*>(object)->mTable.assign(*source);
}

TptableBindings::TptableBindings()
{
    mGetProperties = dtl::static_delegate<TGetProps, &TptableBindings::GetProperties>();
    mSetProperties = dtl::static_delegate<TSetProps, &TptableBindings::SetProperties>();
}

bool TptableBindings::GetProperties(dtl::TTypeId, CPropTable& out, const void* object)
{
    if (!object) return false;
    if (!out.MakeImp()) return false;
    return out.GetPTable()->assign(*static_cast<const ptable*>(object));
}

bool TptableBindings::SetProperties(dtl::TTypeId, const CPropTable& in, void* object)
{
    if (!object) return false;
    const ptable* source = in.GetPTable();
    if (!source) return true;
    return static_cast<ptable*>(object)->assign(*source);
}

bool defaultBindings_api(bool add)
{
    const TAPIBindings api;
    const TPropTableBindings tables;
    const TptableBindings storage;
    // Each binding is tried even when one before it failed.
    bool ok;
    if (add) {
        ok = AddBind(dtl::TypeId<TAPIBindings>(), api);
        ok = AddBind(dtl::TypeId<TPropTableImp>(), tables) && ok;
        ok = AddBind(dtl::TypeId<ptable>(), storage) && ok;
        vynExpose::AttachObject(GetAPIBindedObj(), gid_Tree, gid_vynAPI, gid_Top);
    } else {
        ok = RemoveBind(dtl::TypeId<TAPIBindings>(), api);
        ok = RemoveBind(dtl::TypeId<TPropTableImp>(), tables) && ok;
        ok = RemoveBind(dtl::TypeId<ptable>(), storage) && ok;
        vynExpose::DettachObject(GetAPIBindedObj());
    }
    return ok;
}

bool extraBindings_api(bool) { return true; }

} // namespace qor::vyn
