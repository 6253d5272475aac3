// Bound objects: an address with the type id of its bindings.
#include "vyn/bindings/BindedObj.h"

#include "vyn/bindings/bindings.h"

namespace qor {

vynBindedObj::vynBindedObj(const vynBindedObj& other)
    : mType(other.mType), mOwner(other.mOwner), mConstPtr(other.mConstPtr), mPtr(other.mPtr)
{
    if (mOwner) mOwner->AddRef();
}

vynBindedObj& vynBindedObj::operator=(const vynBindedObj& other)
{
    // The new reference first: releasing the old owner may destroy the object
    // that holds `other`.
    dtl::CRefCount* owner = other.mOwner;
    if (owner) owner->AddRef();
    dtl::CRefCount* old = mOwner;
    mType = other.mType;
    mOwner = owner;
    mConstPtr = other.mConstPtr;
    mPtr = other.mPtr;
    if (old) old->Release();
    return *this;
}

vynBindedObj::~vynBindedObj()
{
    if (mOwner) mOwner->Release();
}

void vynBindedObj::_init(dtl::TTypeId type, dtl::CRefCount* owner, void* ptr, const void* constPtr)
{
    if (owner) owner->AddRef();
    dtl::CRefCount* old = mOwner;
    mType = type;
    mOwner = owner;
    mPtr = ptr;
    mConstPtr = constPtr;
    if (old) old->Release();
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
