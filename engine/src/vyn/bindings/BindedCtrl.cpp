// Bound-object controllers: named sets of bound objects that tell both sides
// of every change.
#include "vyn/bindings/BindedCtrl.h"

#include "vyn/ptable/CPropTable.h"
#include "vyn/vynGID.h"

namespace qor::vyn {

// Keeps a named list of member objects for one controller object and tells both sides about
// changes. vynBindedCtrl is a handle: copies share one reference-counted controller, and an empty
// handle answers queries with defaults and refuses changes with false. A member's notification
// carries the controller's name, the controller object's carries the member. Because those
// notifications run handlers in the middle of an operation, the methods hold their own copies of
// the handle and the objects.
CBindedCtrl::CBindedCtrl(const TBindName& name, const vynBindedObj& controllerObj)
    : mControllerObj(controllerObj), mName(name)
{}

CBindedCtrl::~CBindedCtrl() = default;

} // namespace qor::vyn

namespace qor {

namespace {

// {"Name": controller name}, the parameters of a member's notification.
CPropTable NameTable(const vyn::TBindName& name)
{
    CPropTable t;
    t.Add(vyn::gid_Name, name);
    return t;
}

// {"Obj": member}, the parameters of the controller object's notification.
CPropTable ObjTable(const vynBindedObj& obj)
{
    CPropTable t;
    t.Add(vyn::gid_Obj, obj);
    return t;
}

bool IsMember(const vyn::CBindedCtrl& c, const vynBindedObj& obj)
{
    for (const vynBindedObj& m : c.mMembers)
        if (m == obj) return true;
    return false;
}

} // namespace

vynBindedCtrl::vynBindedCtrl(vyn::CBindedCtrl* ctrl) : mCtrl(ctrl) {}

// Starts a new controller with its own empty list; to share an existing one, copy a handle.
vynBindedCtrl::vynBindedCtrl(const vyn::TBindName& name, const vynBindedObj& controllerObj)
    : mCtrl(dtl::NewRefCounted<vyn::CBindedCtrl>(name, controllerObj))
{}

// Defined here, where the controller class is complete.
vynBindedCtrl::vynBindedCtrl(const vynBindedCtrl& other) = default;
vynBindedCtrl& vynBindedCtrl::operator=(const vynBindedCtrl& other) = default;

vynBindedCtrl::~vynBindedCtrl() = default;

vyn::TBindName vynBindedCtrl::GetName() const { return mCtrl ? mCtrl->mName : vyn::TBindName(); }

// Needs both a controller and a controller object that is still valid.
bool vynBindedCtrl::IsValid() const { return mCtrl && mCtrl->mControllerObj.IsValid(); }

vynBindedObj vynBindedCtrl::GetControllerObj() const { return mCtrl ? mCtrl->mControllerObj : vynBindedObj(); }

bool vynBindedCtrl::Exist(const vynBindedObj& obj) const { return mCtrl && IsMember(*mCtrl, obj); }

bool vynBindedCtrl::Add(const vynBindedObj& objIn)
{
    if (!mCtrl) return false;
    // Handlers run below may drop handles on this controller or change obj's
    // storage: hold both.
    const vynBindedCtrl self(*this);
    const vynBindedObj obj(objIn);
    vyn::CBindedCtrl& c = *self.mCtrl;
    // Adding a member again succeeds without a second notification, which keeps entries unique.
    if (IsMember(c, obj)) return true;

    // The member is told before it enters the list, so Exist called from its handler still gives
    // false; the controller object is told once the member is in.
    obj.DoAction(vyn::gid__OnControllerAdd, NameTable(c.mName));
    if (!c.mMembers.push_back(obj)) return false;
    const vynBindedObj controller(c.mControllerObj);
    controller.DoAction(vyn::gid__OnControllerAdd, ObjTable(obj));
    return true;
}

bool vynBindedCtrl::Remove(const vynBindedObj& objIn)
{
    if (!mCtrl) return false;
    const vynBindedCtrl self(*this);
    const vynBindedObj obj(objIn);
    vyn::CBindedCtrl& c = *self.mCtrl;
    // Removing an object that is not a member succeeds silently.
    if (!IsMember(c, obj)) return true;

    // Here the member is told while it is still listed, and the controller object after it is
    // gone.
    obj.DoAction(vyn::gid__OnControllerRemove, NameTable(c.mName));
    // The scan starts only after the handler has run, since that may have changed the list. After
    // an erase i stays put, because the next member has moved into its place.
    for (std::uint32_t i = 0; i < c.mMembers.size();) {
        if (c.mMembers[i] == obj)
            c.mMembers.erase(c.mMembers.begin() + i);
        else
            ++i;
    }
    const vynBindedObj controller(c.mControllerObj);
    controller.DoAction(vyn::gid__OnControllerRemove, ObjTable(obj));
    return true;
}

bool vynBindedCtrl::Clean()
{
    if (!mCtrl) return false;
    const vynBindedCtrl self(*this);
    vyn::CBindedCtrl& c = *self.mCtrl;
    const CPropTable names = NameTable(c.mName);
    // The size is read again on each turn, as a handler may add or remove members meanwhile.
    for (std::uint32_t i = 0; i < c.mMembers.size(); ++i) {
        // A copy, because a reference into mMembers could dangle once a handler changes the list.
        const vynBindedObj member(c.mMembers[i]);
        member.DoAction(vyn::gid__OnControllerRemove, names);
        const vynBindedObj controller(c.mControllerObj);
        controller.DoAction(vyn::gid__OnControllerRemove, ObjTable(member));
    }
    return true;
}

} // namespace qor
