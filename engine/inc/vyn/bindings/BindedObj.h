#pragma once
// Bound object: an object's address paired with the type id of its bindings,
// so that generic code (the expose registry, the bound-object controllers, any
// inspector) can read, edit and act on an object without knowing its class.
//
// Fields: the type id (0: empty), an optional owner that the bound object
// keeps alive with one reference, the constant pointer (handed to the read
// operations) and the pointer (handed to the writes and actions; null for a
// read-only binding).
//
// A bound object is a property value type, so it can travel in a property
// table; it stays valid when its bytes move, as the containers require.

#include "dtl/refcount.h"
#include "dtl/type_id.h"
#include "vyn/bindings/bindings.h"
#include "vyn/ptable/CPropType.h"

namespace qor {

class vynBindedObj {
public:
    vynBindedObj() = default;
    vynBindedObj(const vynBindedObj& other);
    vynBindedObj& operator=(const vynBindedObj& other);
    ~vynBindedObj();

    // Sets the four fields and takes one reference on the owner (when given).
    // A reference the object held before is released after the new one is
    // taken, so re-initialising a bound object does not leak its old owner.
    void _init(dtl::TTypeId type, dtl::CRefCount* owner, void* ptr, const void* constPtr);

    bool IsValid() const { return mType != 0; }
    // Read-only: no pointer, but a constant pointer.
    bool IsConstant() const { return mPtr == nullptr && mConstPtr != nullptr; }
    dtl::TTypeId GetBindedType() const { return mType; }
    void* GetBindedPtr() const { return mPtr; }
    const void* GetBindedConstPtr() const { return mConstPtr; }
    dtl::CRefCount* GetOwner() const { return mOwner.get(); }

    // Bound objects stand for the same object when their constant pointers are
    // equal; type id, owner and pointer are not compared.
    friend bool operator==(const vynBindedObj& a, const vynBindedObj& b) { return a.mConstPtr == b.mConstPtr; }
    friend bool operator!=(const vynBindedObj& a, const vynBindedObj& b) { return !(a == b); }

    // Through the bindings registry with the constant pointer; false for an
    // empty bound object.
    bool GetProperties(CPropTable& out) const;
    bool GetActions(CPropTable& out) const;
    // Through the bindings registry with the pointer (null for an object bound
    // with neither pointer); false for an empty or a constant bound object,
    // without calling anything.
    [[nodiscard]] bool SetProperties(const CPropTable& in) const;
    bool DoAction(const vyn::TBindName& action, const CPropTable& parameters) const;

private:
    dtl::TTypeId mType = 0;
    dtl::CRefPtr<dtl::CRefCount> mOwner;
    const void* mConstPtr = nullptr;
    void* mPtr = nullptr;
};

} // namespace qor

// No text form of its own: a bound object prints the fixed "not specialized" text.
QOR_PROP_TYPE_EXTERN(::qor::vynBindedObj);
