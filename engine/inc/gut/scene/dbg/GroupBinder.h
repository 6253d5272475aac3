#pragma once
// Inspection bindings of the scene manager's groups: the table lists its
// groups and offers "Add group"; a group shows "Loaded", "File" and, while
// loaded, its frame hierarchy, and offers "Remove", "Load", "Unload",
// "Enable", "Disable" and "_OnSelected".

#include "vyn/bindings/bindings.h"

namespace qor {

class CPropTable;

struct CGroupBinder {
    static bool GetListProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool GetListActions(dtl::TTypeId type, CPropTable& out, const void* object);
    // "Add group" (0: "Name", 1: "File"): a new group record, not loaded;
    // nothing without a name or a file, or for a name already used.
    static bool DoListAction(dtl::TTypeId type, const CPropTable& parameters, void* object,
                             const vyn::TBindName& action);
    static bool GetProperties(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool GetActions(dtl::TTypeId type, CPropTable& out, const void* object);
    static bool DoAction(dtl::TTypeId type, const CPropTable& parameters, void* object, const vyn::TBindName& action);
};

// The list holder under the group table's type id, then the element holder.
bool DefaultSceneGroupBindings(bool add);

} // namespace qor
