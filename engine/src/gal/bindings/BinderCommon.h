#pragma once
// What the back end's binders share: the entry check and the kind test of
// the binders that also answer under the plain resource id.
#include <cstdint>

#include "dtl/type_id.h"
#include "gal/base/Resource.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gal::binding {

using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// An entry was appended (a full table reports the invalid index).
inline bool Added(std::uint32_t index) { return index != CPropTable::INVALID_PROPERTY; }

// The object when it was bound under T's own id, or under the plain resource
// id and is of T's kind; else null.
template <class T> T* OfKind(dtl::TTypeId type, const void* object, std::uint32_t kind)
{
    if (!object) return nullptr;
    if (type == dtl::TypeId<T>()) return static_cast<T*>(const_cast<void*>(object));
    auto* resource = static_cast<CResource*>(const_cast<void*>(object));
    return type == dtl::TypeId<CResource>() && resource->GetKind() == kind ? static_cast<T*>(resource) : nullptr;
}

} // namespace qor::gal::binding
