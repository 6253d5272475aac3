#pragma once
// What the scene binders share: the holder slots' signatures and the check
// of an appended entry.

#include "dtl/type_id.h"
#include "vyn/bindings/BindedObj.h"
#include "vyn/bindings/bindings.h"
#include "vyn/ptable/CPropTable.h"

namespace qor::gfx::binding {

using TGetProps = bool(dtl::TTypeId, CPropTable&, const void*);
using TSetProps = bool(dtl::TTypeId, const CPropTable&, void*);
using TDoAct = bool(dtl::TTypeId, const CPropTable&, void*, const vyn::TBindName&);
using HStr = vyn::HashString<vyn::CHStrMgrNS>;

// An entry was appended (a full table or a refused definition reports the
// invalid index).
inline bool Added(std::uint32_t index) { return index != CPropTable::INVALID_PROPERTY; }

// Appends a writable reference to a counted object, bound under T's type id;
// the entry holds a count on it while it lives.
template <class T> bool AddRef(CPropTable& out, const HStr& key, T* target)
{
    vynBindedObj ref;
    ref._init(dtl::TypeId<T>(), target, target, target);
    return Added(out.Add<vynBindedObj>(key, ref));
}

} // namespace qor::gfx::binding
