// Inspection entry of the community layer.
#include "vyn/bindings/bindings_Community.h"

#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/Expose.h"
#include "vyn/ptable/CPropTable.h"
#include "vyn/vynGID.h"

namespace qor::vyn {

namespace {

// Stands for the community entry, which has no object of its own.
unsigned char sCommunityMarker;

} // namespace

const vynBindedObj& GetCommunityBindedObj()
{
    // Built on the first call and then shared. The fixed marker address makes the object passed at
    // detachment equal to the one attached.
    static const vynBindedObj sObj = [] {
        vynBindedObj obj;
        obj._init(dtl::TypeId<TCommunityBindings>(), nullptr, &sCommunityMarker, &sCommunityMarker);
        return obj;
    }();
    return sObj;
}

TCommunityBindings::TCommunityBindings()
{
    // The property delegates stay empty, and dispatch skips empty delegates.
    mGetActions = dtl::static_delegate<bool(dtl::TTypeId, CPropTable&, const void*), &TCommunityBindings::GetActions>();
    mDoAction = dtl::static_delegate<bool(dtl::TTypeId, const CPropTable&, void*, const TBindName&),
                                     &TCommunityBindings::DoAction>();
}

bool TCommunityBindings::GetActions(dtl::TTypeId, CPropTable& out, const void*)
{
    if (!out.MakeImp()) return false;
    // Adds only the category, so the entry has a heading but offers no action.
    return out.Add<TBindName>(gid_Category, gid_Community) != CPropTable::INVALID_PROPERTY;
}

bool TCommunityBindings::DoAction(dtl::TTypeId, const CPropTable&, void*, const TBindName&) { return false; }

bool defaultBindings_Community(bool add)
{
    // A temporary holder is enough: AddBind copies it, and RemoveBind searches by equality, so a
    // fresh instance matches the registered one.
    const TCommunityBindings community;
    bool ok;
    if (add) {
        ok = AddBind(dtl::TypeId<TCommunityBindings>(), community);
        // Attached after binding, so an exposer can query the actions as soon as it is notified.
        vynExpose::AttachObject(GetCommunityBindedObj(), gid_Tree, gid_Community, gid_Top);
    } else {
        ok = RemoveBind(dtl::TypeId<TCommunityBindings>(), community);
        vynExpose::DettachObject(GetCommunityBindedObj());
    }
    return ok;
}

bool extraBindings_Community(bool) { return true; }

} // namespace qor::vyn
