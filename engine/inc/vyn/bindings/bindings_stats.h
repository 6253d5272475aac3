#pragma once
// Inspection bindings of the statistics manager: its properties are its
// groups, each a read-only bound object of the group's current values.

#include "vyn/bindings/bindings.h"

namespace qor::vyn {

struct TStatManagerBindings : TBindHolder {
    TStatManagerBindings();

    // For each group in creation order, appends to `out` an entry named after
    // the group holding a read-only bound object (type of TPropTableImp) whose
    // owner and constant pointer are the group's current-value table. False
    // when `object` (the manager) is null.
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
};

// Registers (true) or removes (false) the statistics manager's bindings under
// the type id of CStatManager. Always true.
bool defaultBindings_stats(bool add);
// Nothing to register; always true.
bool extraBindings_stats(bool add);

} // namespace qor::vyn
