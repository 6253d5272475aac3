#pragma once
// Inspection bindings of the runtime API and of property tables.
//
// The runtime API is published in the expose registry as a bound object
// (type id of TAPIBindings) under "Tree", "vynAPI", "Top"; its actions show
// and hide the statistics view. Property tables, whether reached as a table
// implementation (TPropTableImp) or as bare typed storage (ptable), can be
// read and written as a whole.
//
// Every binding function ignores its type id argument and refuses a null
// object with false, changing nothing. Main thread only.

#include "vyn/bindings/bindings.h"

namespace qor {
class CPropTable;
class TPropTableImp;
class ptable;
class vynBindedObj;
} // namespace qor

namespace qor::vyn {

// Actions of the runtime API: get actions and do action; no properties.
struct TAPIBindings : TBindHolder {
    TAPIBindings();

    // Gives `out` an implementation when it has none and appends, after what
    // it holds, "Category" (case-insensitive hash string "vynAPI") and the
    // actions "ShowStats", "HideStats", "ShowProfiller", "HideProfiller",
    // "ShowMemory", "HideMemory", each with an empty table as its value (no
    // arguments). False when the entries cannot be added (no property
    // registry, or no memory); what was appended until then stays.
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // "ShowStats" attaches the statistics manager to the expose registry
    // under "Tree", "vynStats", "Left" (once more on every call); "HideStats"
    // detaches every attachment of it. Both are false, doing nothing, while no
    // statistics manager exists. The profiler and memory actions are not
    // available (no such view exists): false, nothing done; so is any other
    // action. Parameters and object unused.
    [[nodiscard]] static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                                       const TBindName& action);
};

// A table implementation (TPropTableImp) read and written as a whole.
struct TPropTableBindings : TBindHolder {
    TPropTableBindings();

    // `out` becomes a handle on a new copy of the table (entries clean), so
    // later changes of either do not reach the other. False when the copy
    // cannot be made; `out` is then unchanged.
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // The table takes copies of the entries of `in` in place of its own; an
    // `in` without implementation leaves it unchanged. False when memory runs
    // out (the table is then empty).
    [[nodiscard]] static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
};

// Bare typed storage (ptable) read and written as a whole.
struct TptableBindings : TBindHolder {
    TptableBindings();

    // Gives `out` an implementation when it has none and makes its storage a
    // copy of the object's (shared with every other handle on that table).
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    // The object's storage becomes a copy of the storage of `in`; an `in`
    // without implementation leaves it unchanged.
    [[nodiscard]] static bool SetProperties(dtl::TTypeId type, const CPropTable& in, void* object);
};

// Registers (true) or removes (false) the three holders above under the type
// ids of TAPIBindings, TPropTableImp and ptable, then attaches (detaches) the
// runtime API's bound object. Always true.
bool defaultBindings_api(bool add);
// Nothing to register; always true.
bool extraBindings_api(bool add);

// The runtime API's bound object: the same one for every call.
const vynBindedObj& GetAPIBindedObj();

} // namespace qor::vyn
