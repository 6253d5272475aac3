#pragma once
// Bound-object controller: a named, reference-counted set of bound objects
// with a controller object of its own. Adding or removing a member tells both
// sides by running actions on them:
//   member:            "_OnControllerAdd" / "_OnControllerRemove" with {"Name": controller name}
//   controller object: "_OnControllerAdd" / "_OnControllerRemove" with {"Obj": member}
// The results of those actions are not examined; an object without a
// do-action binding, or a constant one, simply does not react.
//
// The action handlers may use the controller (even drop the last handle on
// it) while it notifies: each operation keeps the controller alive and works
// on copies of the objects it passes on.

#include "dtl/refcount.h"
#include "dtl/vector.h"
#include "vyn/bindings/BindedObj.h"

namespace qor::vyn {

class CBindedCtrl : public dtl::CRefCount {
public:
    CBindedCtrl(const TBindName& name, const vynBindedObj& controllerObj);
    // Releases the name, the controller object and every member; sends no
    // notifications.
    ~CBindedCtrl() override;

    dtl::svector<vynBindedObj> mMembers; // in order of addition
    vynBindedObj mControllerObj;
    TBindName mName;
};

} // namespace qor::vyn

namespace qor {

// Handle on a controller (empty handle: no controller).
class vynBindedCtrl {
public:
    vynBindedCtrl() = default;
    // Handle on an existing controller, adding a reference.
    explicit vynBindedCtrl(vyn::CBindedCtrl* ctrl);
    // A new controller with that name and a copy of the object, without
    // members. The handle stays empty when its memory cannot be had.
    vynBindedCtrl(const vyn::TBindName& name, const vynBindedObj& controllerObj);
    vynBindedCtrl(const vynBindedCtrl& other);
    vynBindedCtrl& operator=(const vynBindedCtrl& other);
    ~vynBindedCtrl();

    // The name, or the empty name for the empty handle.
    vyn::TBindName GetName() const;
    // A controller whose controller object has a nonzero type id.
    bool IsValid() const;
    // A copy of the controller object (empty for the empty handle).
    vynBindedObj GetControllerObj() const;
    vyn::CBindedCtrl* Get() const { return mCtrl.get(); }

    // True when a member equals obj (same constant pointer).
    bool Exist(const vynBindedObj& obj) const;
    // Adds obj unless it is a member already (true either way); tells obj,
    // then the controller object. False for the empty handle, and when the
    // member list cannot grow (obj has then been told, the controller not).
    [[nodiscard]] bool Add(const vynBindedObj& obj);
    // Removes every member equal to obj (true also when obj is no member);
    // tells obj, then the controller object. False for the empty handle.
    [[nodiscard]] bool Remove(const vynBindedObj& obj);
    // Tells every member and the controller object of a removal, but keeps the
    // members. False for the empty handle.
    [[nodiscard]] bool Clean();

    friend bool operator==(const vynBindedCtrl& a, const vynBindedCtrl& b) { return a.mCtrl == b.mCtrl; }

private:
    dtl::CRefPtr<vyn::CBindedCtrl> mCtrl;
};

} // namespace qor
