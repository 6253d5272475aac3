// Bound objects: an address with the type id of its bindings.
#include "vyn/bindings/BindedObj.h"

#include "vyn/bindings/bindings.h"

namespace qor {

vynBindedObj::vynBindedObj(const vynBindedObj& other) = default;

vynBindedObj& vynBindedObj::operator=(const vynBindedObj& other)
{
    // The owner last: releasing the old one may destroy the object that
    // holds `other`, so nothing may be read from it afterwards.
    mType = other.mType;
    mConstPtr = other.mConstPtr;
    mPtr = other.mPtr;
    mOwner = other.mOwner;
    return *this;
}

vynBindedObj::~vynBindedObj() = default;

void vynBindedObj::_init(dtl::TTypeId type, dtl::CRefCount* owner, void* ptr, const void* constPtr)
{
    mType = type;
    mPtr = ptr;
    mConstPtr = constPtr;
    mOwner = owner; // the new reference is taken before the old one goes
}

bool vynBindedObj::GetProperties(CPropTable& out) const
{
    return mType != 0 && vyn::GetProperties(mType, out, mConstPtr);
}

bool vynBindedObj::GetActions(CPropTable& out) const { return mType != 0 && vyn::GetActions(mType, out, mConstPtr); }

bool vynBindedObj::SetProperties(const CPropTable& in) const
{
    if (mType == 0 || IsConstant()) return false;
    return vyn::SetProperties(mType, in, mPtr);
}

bool vynBindedObj::DoAction(const vyn::TBindName& action, const CPropTable& parameters) const
{
    if (mType == 0 || IsConstant()) return false;
    return vyn::DoAction(mType, parameters, mPtr, action);
}

} // namespace qor
