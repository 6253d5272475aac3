#pragma once
// What the scene binders share: the holder slots' signatures and the check
// of an appended entry.

#include "dtl/type_id.h"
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

} // namespace qor::gfx::binding
