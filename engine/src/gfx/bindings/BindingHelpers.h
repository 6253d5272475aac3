#pragma once
// What the scene binders share: the holder slots' signatures and the check
// of an appended entry.

#include "dtl/type_id.h"
#include "res/resFileId.h"
#include "res/resFileIdProp.h"
#include "vyn/io/DataFileName.h"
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

// The file id of an action's first parameter: empty when the table has no
// entry or its first entry holds another type (its key is not read).
inline resFileId FirstFileId(const CPropTable& parameters)
{
    const resFileId* given = parameters.GetValueAs<resFileId>(0);
    return given ? *given : resFileId();
}

// File parameters may come from a remote tool: only a name inside the
// game's data is read (relative, no ".." step), as the scene manager's
// "Load" takes it.
inline bool IsDataFile(const resFileId& file)
{
    char name[resFileId::kFullNameSize];
    return file.GetFullName(name, sizeof(name)) && IsDataFileName(name);
}

} // namespace qor::gfx::binding
